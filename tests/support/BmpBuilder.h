// Builds BMP files in memory for tests: any header kind, masks, colour table,
// a gap before the pixels, and overridable file-header fields.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "palettra/toolkit/core/WinTypes.h"

namespace testing_support {

struct BmpLayout {
  uint16_t Type = 0x4D42;
  uint32_t HeaderSize = 40;  // 12 (core), 40, 52, 56, 64, 108, 124
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t BitCount = 8;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
  // Written after a 40-byte header, or into a larger header at offset 40.
  std::vector<uint32_t> Masks;
  // Colour entries as written: 4 bytes each, 3 for a core header.
  std::vector<RGBQUAD> Colors;
  std::vector<uint8_t> Gap;
  std::vector<uint8_t> Pixels;
  std::optional<uint32_t> FileSize;  // bfSize; default: the true length
  std::optional<uint32_t> OffBits;   // bfOffBits; default: where the pixels start
};

std::vector<uint8_t> BuildBmp(const BmpLayout& Layout);

// A grey ramp table of Count entries: entry i = (i, 255 - i, i / 2).
std::vector<RGBQUAD> RampColors(int Count);

// A 24-bit BMP file, rows bottom-up and padded, from a colour function of
// (x, y) with y counted from the top of the picture; Rgb returns 0xRRGGBB.
template <typename F>
std::vector<uint8_t> Bmp24(int32_t W, int32_t H, F Rgb) {
  BmpLayout layout;
  layout.Width = W;
  layout.Height = H;
  layout.BitCount = 24;
  const int32_t stride = (W * 3 + 3) / 4 * 4;
  layout.Pixels.assign(size_t(stride) * size_t(H), 0);
  for (int32_t row = 0; row < H; ++row)
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t c = Rgb(x, H - 1 - row);
      uint8_t* p = layout.Pixels.data() + size_t(row) * size_t(stride) + size_t(x) * 3;
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  return BuildBmp(layout);
}

// An RLE8 file of a few dozen bytes that declares Width x Height pixels: its
// stream is the end-of-bitmap code alone, so every pixel is index 0.
inline std::vector<uint8_t> TinyRle8(int32_t Width, int32_t Height) {
  BmpLayout layout;
  layout.Width = Width;
  layout.Height = Height;
  layout.BitCount = 8;
  layout.Compression = 1;
  layout.ClrUsed = 2;
  layout.Colors = RampColors(2);
  layout.Pixels = {0, 1};
  return BuildBmp(layout);
}

}  // namespace testing_support
