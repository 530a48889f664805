#include "palettra/LuDIBErrors.h"

#include "palettra/LuLoadOptions.h"

namespace {

std::string TooLargeMessage(int64_t Width, int64_t Height, int64_t Ceiling) {
  return "Image of " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels exceeds the ceiling of " +
         std::to_string(Ceiling) + " pixels";
}

std::string InputTooLongMessage(int64_t Limit, int64_t Ceiling) {
  return "Input longer than " + std::to_string(Limit >> 20) + " MB, more than a picture within the ceiling of " +
         std::to_string(Ceiling) + " pixels holds";
}

std::string Megabytes(int64_t Bytes) {
  constexpr int64_t kMegabyte = int64_t(1) << 20;
  return std::to_string(Bytes / kMegabyte + (Bytes % kMegabyte != 0)) + " MB";
}

std::string OverBudgetMessage(int64_t Width, int64_t Height, int64_t Bytes, int64_t Budget, int64_t Ceiling) {
  return "Image of " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels needs " + Megabytes(Bytes) +
         " to load, more than the " + Megabytes(Budget) + " the ceiling of " + std::to_string(Ceiling) +
         " pixels allows";
}

}  // namespace

ELuDIBTooLarge::ELuDIBTooLarge(int64_t AWidth, int64_t AHeight, int64_t ACeiling)
    : ELuDIBInvalidDIB(TooLargeMessage(AWidth, AHeight, ACeiling)), Width(AWidth), Height(AHeight), Ceiling(ACeiling) {}

ELuDIBInputTooLong::ELuDIBInputTooLong(int64_t ALimit, int64_t ACeiling)
    : ELuDIBInvalidDIB(InputTooLongMessage(ALimit, ACeiling)), Limit(ALimit), Ceiling(ACeiling) {}

ELuDIBOverBudget::ELuDIBOverBudget(int64_t AWidth, int64_t AHeight, int64_t ABytes, int64_t ABudget,
                                   int64_t ACeiling)
    : ELuDIBInvalidDIB(OverBudgetMessage(AWidth, AHeight, ABytes, ABudget, ACeiling)),
      Width(AWidth),
      Height(AHeight),
      Bytes(ABytes),
      Budget(ABudget),
      Ceiling(ACeiling) {}

namespace {

// BytesPerPixel for each pixel of the ceiling plus 64 MB for what does not
// grow with the picture; 0 (no bound) without a ceiling or past int64_t.
int64_t ScaledByCeiling(int64_t MaxPixels, int64_t BytesPerPixel) {
  constexpr int64_t kMargin = int64_t(64) << 20;
  if (MaxPixels <= 0 || MaxPixels > (INT64_MAX - kMargin) / BytesPerPixel) return 0;
  return MaxPixels * BytesPerPixel + kMargin;
}

}  // namespace

// Twice the 24-bit image of the largest picture the ceiling admits: the
// record and one full-size buffer of a library's beside it (a progressive
// JPEG's coefficients), or a 32-bit record and half of one. The margin
// covers rows, tables and what the libraries keep whatever the size.
int64_t LoadBudget(int64_t MaxPixels) { return ScaledByCeiling(MaxPixels, 6); }

// 8 bytes a pixel is the widest any reader takes (16-bit RGBA stored
// uncompressed); the margin covers metadata, palettes, filter bytes and the
// frames of a short animation.
int64_t PictureInputLimit(int64_t MaxPixels) { return ScaledByCeiling(MaxPixels, 8); }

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

void CheckLoadBudget(int64_t Width, int64_t Height, int64_t PeakBytes, const TLuLoadOptions& Options) {
  const int64_t budget = LoadBudget(Options.MaxPixels);
  if (budget > 0 && PeakBytes > budget)
    throw ELuDIBOverBudget(Width < 0 ? -Width : Width, Height < 0 ? -Height : Height, PeakBytes, budget,
                           Options.MaxPixels);
}
