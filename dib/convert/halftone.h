// Halftoning by error diffusion onto fixed palettes: any uncompressed 1, 4, 8
// or 24-bit image to 8 bits on the 215-colour halftone palette, or to 1 bit
// black and white.
#pragma once

#include <array>
#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// Channel levels of the colour halftone grid (6 red x 7 green x 5 blue).
inline constexpr std::array<uint8_t, 6> kHalftoneRedLevels{0, 51, 102, 153, 204, 255};
inline constexpr std::array<uint8_t, 7> kHalftoneGreenLevels{0, 43, 85, 128, 171, 214, 255};
inline constexpr std::array<uint8_t, 5> kHalftoneBlueLevels{0, 64, 128, 192, 255};

// The halftone palette: entry 35 i + 5 j + k is (red level i, green level j,
// blue level k); entries 210..214 are five further colours that no pixel is
// mapped to. The DIB graphic object reports this same palette in its halftone
// drawing mode.
inline constexpr std::array<RGBQUAD, 215> kHalftonePalette = [] {
  std::array<RGBQUAD, 215> p{};
  for (size_t i = 0; i < kHalftoneRedLevels.size(); ++i)
    for (size_t j = 0; j < kHalftoneGreenLevels.size(); ++j)
      for (size_t k = 0; k < kHalftoneBlueLevels.size(); ++k)
        p[35 * i + 5 * j + k] = RGBQUAD{kHalftoneBlueLevels[k], kHalftoneGreenLevels[j], kHalftoneRedLevels[i], 0};
  p[210] = RGBQUAD{0, 0, 128, 0};
  p[211] = RGBQUAD{0, 128, 128, 0};
  p[212] = RGBQUAD{128, 0, 128, 0};
  p[213] = RGBQUAD{192, 192, 192, 0};
  p[214] = RGBQUAD{128, 128, 128, 0};
  return p;
}();

// The black-and-white halftone's table: black, white.
inline constexpr std::array<RGBQUAD, 2> kHalftoneMonoPalette{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

// Both take the source read only and write Dst only on success: a copy of the
// source record (biHeight with its sign, storage row order) with a new block,
// biCompression 0, biSizeImage 0, and the palette above in Colors (entries
// past it kept from the source). Rows are scanned in serpentine order (even
// storage rows left to right, odd ones right to left); each pixel takes 12/32
// of the error of the pixel before it in the scan, 12/32 of the pixel above
// and 5/32 of the pixel above and behind.
//
// A compressed source raises ELuDIBAssert "<routine>: Invalid DIB Format"
// before anything is allocated; a bit count other than 1, 4, 8, 24 raises
// ELuDIBAssert "<routine>: Invalid Bit Count" (an image without pixels fails
// on its empty block first).

// 8 bits per pixel, biClrUsed 215, Colors[0..214] = kHalftonePalette.
void ConvertToHalfTone(const TLuDIBData& Src, TLuDIBData& Dst);
// 1 bit per pixel, biClrUsed 2, Colors[0..1] = kHalftoneMonoPalette: a pixel
// is white when its adjusted red + green + blue reach 384.
void ConvertToHalfToneBW(const TLuDIBData& Src, TLuDIBData& Dst);
