// Stand-in for the library's load options until they land with the layout.
#pragma once

#include <cstdint>
#include <string>

#include "dib/LuDIBData.h"

struct TLuLoadOptions {
  int64_t MaxPixels = 0;  // 0 = no ceiling
  uint32_t Background = 0xFFFFFF;  // 0xRRGGBB that transparency is composited over
};

class ELuDIBTooLarge : public ELuDIBInvalidDIB {
 public:
  ELuDIBTooLarge(int64_t AWidth, int64_t AHeight, int64_t ACeiling)
      : ELuDIBInvalidDIB("Image of " + std::to_string(AWidth) + " x " + std::to_string(AHeight) +
                         " pixels exceeds the ceiling of " + std::to_string(ACeiling) + " pixels"),
        Width(AWidth), Height(AHeight), Ceiling(ACeiling) {}
  int64_t Width, Height, Ceiling;
};

inline void CheckPixelCeiling(int64_t Width, int64_t Height, const TLuLoadOptions& Options) {
  if (Options.MaxPixels > 0 && Width > 0 && Height > 0 && Width > Options.MaxPixels / Height)
    throw ELuDIBTooLarge(Width, Height, Options.MaxPixels);
}
