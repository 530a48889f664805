#include "palettra/LuDIBErrors.h"

#include "palettra/LuLoadOptions.h"

namespace {

std::string TooLargeMessage(int64_t Width, int64_t Height, int64_t Ceiling) {
  return "Image of " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels exceeds the ceiling of " +
         std::to_string(Ceiling) + " pixels";
}

}  // namespace

ELuDIBTooLarge::ELuDIBTooLarge(int64_t AWidth, int64_t AHeight, int64_t ACeiling)
    : ELuDIBInvalidDIB(TooLargeMessage(AWidth, AHeight, ACeiling)), Width(AWidth), Height(AHeight), Ceiling(ACeiling) {}

void DIBAssert(bool Condition, const std::string& Message) {
  if (!Condition) throw ELuDIBAssert(Message);
}

void CheckPixelCeiling(int64_t Width, int64_t Height, const TLuLoadOptions& Options) {
  if (Options.MaxPixels <= 0) return;
  const int64_t w = Width < 0 ? -Width : Width;
  const int64_t h = Height < 0 ? -Height : Height;
  // Both factors are at most 2^31, so the product fits in 64 bits.
  if (w * h > Options.MaxPixels) throw ELuDIBTooLarge(w, h, Options.MaxPixels);
}
