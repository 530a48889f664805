// The six storage formats an image is classified as, the two conversion-only
// targets, and the reduction methods. The values are fixed: the program's
// format list passes its item index straight through.
#pragma once

#include <cstdint>

enum TLuPixelFormat : uint8_t {
  lpf1Bit = 0,
  lpf4Bit = 1,
  lpf4BitRLE = 2,
  lpf8Bit = 3,
  lpf8BitRLE = 4,
  lpf24Bit = 5,
  lpfHalftone = 6,
  lpfHalftoneBW = 7,
};

enum TLuConvertMode : uint8_t {
  lcmLow = 0,   // "Normal"
  lcmHigh = 1,  // "Fine"
};
