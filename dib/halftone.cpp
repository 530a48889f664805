// Error-diffusion halftones onto the fixed 215-colour palette and onto black
// and white.
//
// Both share one diffusion scheme: a serpentine scan in which each pixel
// gathers 12/32 of the error of the pixel before it in the scan (left error),
// 12/32 of the pixel above and 5/32 of the pixel above and behind; an error is
// the chosen level minus the adjusted value, per channel. The weights sum to
// 29/32, so an error fades instead of building up.
//
// Choices that matter:
// - Integer arithmetic only, the weighted sum divided by 32 truncating towards
//   zero. Errors live in two rows of w + 2 signed 16-bit triples: entries 0
//   and w + 1 are never written and stay 0, so the borders need no tests.
//   The rows are swapped, not copied, at each new row: every entry the new
//   row reads from its "current" row is written first.
// - Colour levels come from tables indexed by the adjusted value + 256. In
//   the colour halftone no error exceeds 32 in magnitude (the widest level
//   step is blue's 64), so adjusted values stay within -29 .. 284, well
//   inside the tables' -256 .. 512. The black-and-white errors reach a few
//   thousand at most (fixed point 255 x 32 / 3), still inside 16 bits; its
//   sums are taken in 32 bits.
// - Palette sources are turned into colour triples a row at a time, so the
//   memory beside the output grows with the width, not the image.
#include "dib/halftone.h"

#include <string>
#include <utility>
#include <vector>

#include "dib/palette_row.h"
#include "dib/source_rows.h"

namespace {

// Adjusted channel value -> level and its share of the palette index.
struct TLevelTable {
  int16_t Level[769];
  uint8_t IndexPart[769];
};

// First adjusted value of each level above the lowest, and the index weight.
template <size_t N>
constexpr TLevelTable MakeLevelTable(const std::array<uint8_t, N + 1>& Levels, const std::array<int, N>& Starts,
                                     int Weight) {
  TLevelTable t{};
  for (int v = -256; v <= 512; ++v) {
    size_t i = 0;
    while (i < N && v >= Starts[i]) ++i;
    t.Level[v + 256] = Levels[i];
    t.IndexPart[v + 256] = uint8_t(i * Weight);
  }
  return t;
}

// Red's top level begins at 231 and green's at 234, not at the midpoints.
constexpr TLevelTable kRed = MakeLevelTable<5>(kHalftoneRedLevels, {26, 77, 128, 179, 231}, 35);
constexpr TLevelTable kGreen = MakeLevelTable<6>(kHalftoneGreenLevels, {22, 64, 107, 150, 193, 234}, 5);
constexpr TLevelTable kBlue = MakeLevelTable<4>(kHalftoneBlueLevels, {32, 96, 160, 224}, 1);

// One row of the serpentine scan. Bgr holds the row's source colours (blue,
// green, red per pixel); Prev and Cur are the error rows, triples in red,
// green, blue order with entry x + 1 for column x. Decide(x, r, g, b, er, eg,
// eb) picks the output for the adjusted values and sets the new errors.
template <bool Backward, class TDecide>
inline void DiffuseRow(const uint8_t* Bgr, int32_t Width, const int16_t* Prev, int16_t* Cur, TDecide& Decide) {
  int32_t leftR = 0, leftG = 0, leftB = 0;
  for (int32_t n = 0; n < Width; ++n) {
    const int32_t x = Backward ? Width - 1 - n : n;
    const int16_t* up = Prev + 3 * (x + 1);
    const int16_t* behind = Backward ? up + 3 : up - 3;
    const uint8_t* c = Bgr + 3 * x;
    const int32_t r = c[2] - (12 * up[0] + 12 * leftR + 5 * behind[0]) / 32;
    const int32_t g = c[1] - (12 * up[1] + 12 * leftG + 5 * behind[1]) / 32;
    const int32_t b = c[0] - (12 * up[2] + 12 * leftB + 5 * behind[2]) / 32;
    Decide(x, r, g, b, leftR, leftG, leftB);
    int16_t* e = Cur + 3 * (x + 1);
    e[0] = int16_t(leftR);
    e[1] = int16_t(leftG);
    e[2] = int16_t(leftB);
  }
}

// The steps both halftones share. Decide(targetRow) yields the per-row
// decision functor; Palette is written to Colors.
template <class TRowDecider, size_t N>
void Halftone(const char* Name, int TargetBits, const std::array<RGBQUAD, N>& Palette, const TLuDIBData& Src,
              TLuDIBData& Dst, const TRowDecider& RowDecider) {
  DIBAssert(Src.Header.biCompression == BI_RGB, std::string(Name) + ": Invalid DIB Format");
  const int32_t width = Src.Header.biWidth;
  const int64_t rows = Src.Header.biHeight < 0 ? -int64_t(Src.Header.biHeight) : int64_t(Src.Header.biHeight);
  const int64_t stride = DibStride(width, TargetBits);
  TLuPixelBlock block(stride * rows);
  // A block exists only when there are pixels, so this is "at the first pixel".
  const int bits = Src.Header.biBitCount;
  DIBAssert(bits == 1 || bits == 4 || bits == 8 || bits == 24, std::string(Name) + ": Invalid Bit Count");
  const TSourceRows source = SourceRows(Src, Name);

  std::vector<int16_t> prev(3 * (size_t(width) + 2)), cur(3 * (size_t(width) + 2));
  std::vector<uint8_t> colours(bits == 24 ? 0 : 3 * size_t(width));
  const TPaletteRow palette(bits == 24 ? 8 : bits, Src.Colors);
  for (int64_t y = 0; y < rows; ++y) {
    std::swap(prev, cur);
    const uint8_t* bgr = source.Row(y);
    if (bits != 24) {
      palette.ToTrueColor(bgr, width, colours.data());
      bgr = colours.data();
    }
    auto decide = RowDecider(block.Bits() + y * stride);
    if (y & 1) DiffuseRow<true>(bgr, width, prev.data(), cur.data(), decide);
    else DiffuseRow<false>(bgr, width, prev.data(), cur.data(), decide);
  }
  TLuDIBData result = block.Commit(Src, TargetBits, BI_RGB, 0);
  result.Header.biClrUsed = DWORD(N);
  for (size_t i = 0; i < N; ++i) result.Colors[i] = Palette[i];
  Dst = result;
}

}  // namespace

void ConvertToHalfTone(const TLuDIBData& Src, TLuDIBData& Dst) {
  Halftone("ConvertToHalfTone", 8, kHalftonePalette, Src, Dst, [](uint8_t* Row) {
    return [Row](int32_t x, int32_t r, int32_t g, int32_t b, int32_t& er, int32_t& eg, int32_t& eb) {
      er = kRed.Level[r + 256] - r;
      eg = kGreen.Level[g + 256] - g;
      eb = kBlue.Level[b + 256] - b;
      Row[x] = uint8_t(kRed.IndexPart[r + 256] + kGreen.IndexPart[g + 256] + kBlue.IndexPart[b + 256]);
    };
  });
}

void ConvertToHalfToneBW(const TLuDIBData& Src, TLuDIBData& Dst) {
  Halftone("ConvertToHalfToneBW", 1, kHalftoneMonoPalette, Src, Dst, [](uint8_t* Row) {
    return [Row](int32_t x, int32_t r, int32_t g, int32_t b, int32_t& er, int32_t& eg, int32_t& eb) {
      // Without a branch: on mid-tones the choice flips unpredictably.
      const int32_t white = r + g + b >= 384;
      const int32_t level = -white & 255;
      er = level - r;
      eg = level - g;
      eb = level - b;
      Row[x >> 3] |= uint8_t(white << (7 - (x & 7)));
    };
  });
}
