/*
 * Reduces a 1, 4, 8 or 24-bit image to the fixed halftone palette by error diffusion, pixel by
 * pixel. Each channel has a level table that maps a value, error included, to its allowed level
 * and to that level's share of the palette index. Rows run in alternate directions. The errors of
 * the row above live in prev and those of the current row in cur, and the two are swapped at every
 * row.
 */
#include "dib/LuFileMap.h"
#include "tests/support/HalftoneReference.h"

#include <array>
#include <utility>
#include <vector>

#include "dib/convert/halftone.h"
#include "dib/convert/palette_row.h"
#include "dib/convert/source_rows.h"

namespace testing_support {

namespace {

struct TLevelTable {
  int16_t Level[769];
  uint8_t IndexPart[769];
};

template <size_t N>
TLevelTable MakeLevelTable(const std::array<uint8_t, N + 1>& Levels, const std::array<int, N>& Starts, int Weight) {
  TLevelTable t{};
  // The table covers -256..512, stored at offset 256, and a value at or above Starts[i] moves past
  // level i. The three weights make the index red*35 + green*5 + blue, so levels 1, 2 and 3 give
  // 48.
  for (int v = -256; v <= 512; ++v) {
    size_t i = 0;
    while (i < N && v >= Starts[i]) ++i;
    t.Level[v + 256] = Levels[i];
    t.IndexPart[v + 256] = uint8_t(i * Weight);
  }
  return t;
}

}  // namespace

void PerPixelHalftone(const TLuDIBData& Src, TLuDIBData& Dst) {
  static const TLevelTable red = MakeLevelTable<5>(kHalftoneRedLevels, {26, 77, 128, 179, 231}, 35);
  static const TLevelTable green = MakeLevelTable<6>(kHalftoneGreenLevels, {22, 64, 107, 150, 193, 234}, 5);
  static const TLevelTable blue = MakeLevelTable<4>(kHalftoneBlueLevels, {32, 96, 160, 224}, 1);

  const int32_t width = Src.Header.biWidth;
  const int bits = Src.Header.biBitCount;
  const TSourceRows source = SourceRows(Src, "PerPixelHalftone");
  const int64_t stride = DibStride(width, 8);
  TLuPixelBlock block(stride * source.Height);
  // One zero column pads each side and is never written, so the diagonal neighbour of the first or
  // last pixel reads zero.
  std::vector<int16_t> prev(3 * (size_t(width) + 2)), cur(prev.size());
  std::vector<uint8_t> colours(3 * size_t(width));
  const TPaletteRow palette(bits == 24 ? 8 : bits, Src.Colors);
  for (int64_t y = 0; y < source.Height; ++y) {
    std::swap(prev, cur);
    const uint8_t* bgr = source.Row(y);
    if (bits != 24) {
      palette.ToTrueColor(bgr, width, colours.data());
      bgr = colours.data();
    }
    uint8_t* row = block.Bits() + y * stride;
    const bool backward = y & 1;
    int32_t leftR = 0, leftG = 0, leftB = 0;
    for (int32_t n = 0; n < width; ++n) {
      const int32_t x = backward ? width - 1 - n : n;
      const int16_t* up = prev.data() + 3 * (x + 1);
      // The diagonal neighbour lies on the side already visited, and that side flips with the
      // direction.
      const int16_t* behind = backward ? up + 3 : up - 3;
      const uint8_t* c = bgr + 3 * x;
      // The division truncates toward zero. The stored errors are level minus value, so they are
      // subtracted here.
      const int32_t r = c[2] - (12 * up[0] + 12 * leftR + 5 * behind[0]) / 32;
      const int32_t g = c[1] - (12 * up[1] + 12 * leftG + 5 * behind[1]) / 32;
      const int32_t b = c[0] - (12 * up[2] + 12 * leftB + 5 * behind[2]) / 32;
      leftR = red.Level[r + 256] - r;
      leftG = green.Level[g + 256] - g;
      leftB = blue.Level[b + 256] - b;
      row[x] = uint8_t(red.IndexPart[r + 256] + green.IndexPart[g + 256] + blue.IndexPart[b + 256]);
      int16_t* e = cur.data() + 3 * (x + 1);
      e[0] = int16_t(leftR);
      e[1] = int16_t(leftG);
      e[2] = int16_t(leftB);
    }
  }
  TLuDIBData result = block.Commit(Src, 8, BI_RGB, 0);
  result.Header.biClrUsed = DWORD(kHalftonePalette.size());
  for (size_t i = 0; i < kHalftonePalette.size(); ++i) result.Colors[i] = kHalftonePalette[i];
  Dst = result;
}

}  // namespace testing_support
