// Error diffusion onto an adaptive palette.
//
// Design record
// - What it computes: serpentine Floyd-Steinberg (7/16 ahead, 3/16, 5/16,
//   1/16 on the next row). A pixel's adjusted colour is kept in sixteenths
//   of a level and so is the error it passes on; the shares are summed
//   exactly (in 256ths) and rounded once, where a pixel receives them.
//   Integer arithmetic only, so the bytes are the same on every machine and
//   every run.
// - The colour a pixel is compared with is its own plus what it received,
//   held inside the palette's range per channel: error that no entry can
//   absorb (dark pixels under a palette without black) would otherwise pile
//   up and spill as a smear into the next bright area.
// - What a pixel receives is also limited per channel to 7/8 of the
//   palette's step (the median distance from an entry to its nearest other
//   entry): enough to move it to a neighbouring entry, never across
//   several, so a sharp edge does not spill far into the other side and
//   strong errors do not snowball into worm-like streaks. Coarse palettes
//   have large steps and keep their full diffusion.
// - A pixel whose own colour is in the palette takes that entry exactly and
//   passes nothing on: flat areas, text and line art stay clean, and a
//   picture the palette represents exactly comes back as itself.
// - The nearest entry is exact (nearest_color.h).
#include "dib/LuFileMap.h"
#include "dib/convert/dither.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "dib/convert/color_counts.h"
#include "dib/convert/palette_row.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/source_rows.h"

int32_t CarriedLimit(std::span<const RGBQUAD> Palette) {
  const int32_t count = int32_t(Palette.size());
  if (count < 2) return 255;
  std::vector<int32_t> nearest(size_t(count), INT32_MAX);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < count; ++j) {
      if (i == j) continue;
      nearest[size_t(i)] = std::min(nearest[size_t(i)], SquaredDistance(Palette[size_t(i)], Palette[size_t(j)]));
    }
  std::nth_element(nearest.begin(), nearest.begin() + count / 2, nearest.end());
  const double step = std::sqrt(double(nearest[size_t(count / 2)]));
  return std::max(16, int32_t(16 * step * 7 / 8));
}

TErrorDiffusion::TErrorDiffusion(std::span<const RGBQUAD> Palette, int32_t Width)
    : FNearest(Palette), FLimit(CarriedLimit(Palette)), FWidth(Width) {
  const int32_t count = int32_t(Palette.size());
  FLow[0] = FLow[1] = FLow[2] = 16 * 255;
  FHigh[0] = FHigh[1] = FHigh[2] = 0;
  for (int32_t i = 0; i < count; ++i) {
    FRed[i] = Palette[i].rgbRed;
    FGreen[i] = Palette[i].rgbGreen;
    FBlue[i] = Palette[i].rgbBlue;
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    for (int c = 0; c < 3; ++c) {
      FLow[c] = std::min(FLow[c], 16 * v[c]);
      FHigh[c] = std::max(FHigh[c], 16 * v[c]);
    }
    FExact.Insert((uint32_t(FRed[i]) << 16) | (uint32_t(FGreen[i]) << 8) | uint32_t(FBlue[i]), uint32_t(i));
  }
}

void TErrorDiffusion::Row(int64_t RowNumber, const uint8_t* Colors, const int32_t* Carried, int32_t* Next,
                          uint8_t* Indices) {
  std::fill(Next, Next + CarriedSize(), 0);
  const bool forward = (RowNumber & 1) == 0;
  const int32_t step = forward ? 1 : -1;
  int32_t x = forward ? 0 : FWidth - 1;
  int32_t aheadR = 0, aheadG = 0, aheadB = 0;  // 7/16 of the previous pixel's error, in 256ths
  for (int32_t n = 0; n < FWidth; ++n, x += step) {
    const uint8_t* p = Colors + 3 * x;
    const int32_t r = p[2], g = p[1], b = p[0];
    if (const uint32_t* own = FExact.Find(TColorCounts::ColorOf(p))) {
      Indices[x] = uint8_t(*own);
      aheadR = aheadG = aheadB = 0;
      continue;
    }
    const int32_t* in = Carried + 3 * (x + 1);
    // What the pixel receives, in sixteenths of a level (>> 4 floors, so + 8
    // rounds half up), limited; the colour compared is rounded to levels,
    // while the error passed on keeps its sixteenths.
    const int32_t er = std::clamp((in[0] + aheadR + 8) >> 4, -FLimit, FLimit);
    const int32_t eg = std::clamp((in[1] + aheadG + 8) >> 4, -FLimit, FLimit);
    const int32_t eb = std::clamp((in[2] + aheadB + 8) >> 4, -FLimit, FLimit);
    const int32_t ar = std::clamp(16 * r + er, FLow[0], FHigh[0]);
    const int32_t ag = std::clamp(16 * g + eg, FLow[1], FHigh[1]);
    const int32_t ab = std::clamp(16 * b + eb, FLow[2], FHigh[2]);
    const uint8_t index = FNearest.Find((ar + 8) >> 4, (ag + 8) >> 4, (ab + 8) >> 4);
    Indices[x] = index;
    const int32_t dr = ar - 16 * FRed[index], dg = ag - 16 * FGreen[index], db = ab - 16 * FBlue[index];
    aheadR = 7 * dr;
    aheadG = 7 * dg;
    aheadB = 7 * db;
    int32_t* behind = Next + 3 * (x + 1 - step);
    int32_t* below = Next + 3 * (x + 1);
    int32_t* beyond = Next + 3 * (x + 1 + step);
    behind[0] += 3 * dr;
    behind[1] += 3 * dg;
    behind[2] += 3 * db;
    below[0] += 5 * dr;
    below[1] += 5 * dg;
    below[2] += 5 * db;
    beyond[0] += dr;
    beyond[1] += dg;
    beyond[2] += db;
  }
}

void DitherToPalette(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, std::span<const RGBQUAD> Palette,
                     const TLuProgressProc& Progress) {
  constexpr const char* kName = "DitherToPalette";
  const int bits = Src.Header.biBitCount;
  if ((bits != 24 && bits != 8) || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount");
  const TSourceRows rows = SourceRows(Src, kName);
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
  const int32_t width = std::max(rows.Width, 0);
  // A picture without pixels has no palette to diffuse onto.
  std::optional<TErrorDiffusion> diffusion;
  if (width > 0 && rows.Height > 0) diffusion.emplace(Palette, width);
  std::vector<int32_t> carried(3 * (size_t(width) + 2)), next(carried.size());
  std::vector<uint8_t> colors(bits == 8 ? 3 * size_t(width) : 0);
  std::vector<uint8_t> indices(static_cast<size_t>(width));
  const std::unique_ptr<TPaletteRow> expand(bits == 8 ? new TPaletteRow(8, Src.Colors) : nullptr);
  const int64_t stride = DibStride(width, BitCount);
  const int64_t steps = int64_t(1) << BitCount;
  int64_t called = 0;
  for (int64_t y = 0; y < rows.Height; ++y) {
    const uint8_t* rowColors = rows.Row(y);
    if (expand) {
      expand->ToTrueColor(rowColors, width, colors.data());
      rowColors = colors.data();
    }
    diffusion->Row(y, rowColors, carried.data(), next.data(), indices.data());
    carried.swap(next);
    WriteIndexRow(BitCount, width, block.Bits() + y * stride, [&indices](int32_t x) { return indices[size_t(x)]; });
    for (; Progress && called < steps * (y + 1) / rows.Height; ++called) Progress(0);
  }
  for (; Progress && called < steps; ++called) Progress(0);
  Dst = CommitReduction(block, Src, BitCount, Palette);
}
