// What a caller may ask of a reader beyond the file itself.
#pragma once

#include <cstdint>

struct TLuLoadOptions {
  // Largest width x height a reader accepts; 0 means no ceiling. Checked as
  // soon as the header is read, before any pixel block is made, so a small
  // file declaring a huge image costs nothing.
  int64_t MaxPixels = 0;
  // 0xRRGGBB that transparency of the non-BMP picture formats is composited over.
  uint32_t Background = 0xFFFFFF;
};

// Raises ELuDIBTooLarge when Width x Height exceeds Options.MaxPixels.
void CheckPixelCeiling(int64_t Width, int64_t Height, const TLuLoadOptions& Options);
