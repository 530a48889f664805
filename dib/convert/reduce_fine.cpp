// The fine ("Fine") adaptive reduction of 24-bit images.
//
// Design record
// - What it computes: the division (divide_engine.h) of every pixel's exact
//   colour, weight 1 each, and for each pixel the palette entry of the set
//   it was averaged into. The tests' BuildDivideTree (tests/support/
//   DivideTree.h) does exactly that, pixel by pixel, with a division tree.
// - The conversions get the same palette and the same indices without
//   dividing pixels: the division depends only on the multiset of colours,
//   so they divide the image's distinct colours weighted by their pixel
//   counts, and a pixel's index is the leaf of its colour. A photograph has
//   far fewer distinct colours than pixels, and the mapping becomes a table
//   lookup instead of eight extended comparisons per pixel.
// - Distinct colours are counted in a sparse colour table (color_counts.h):
//   no sorting, no hashing, two dependent loads per pixel. After the
//   division each colour's counter is overwritten with its palette index, so
//   the same table maps the pixels: two passes over the pixels in all.
// - Memory while running: 1 MB of directory, 256 bytes per quarter of the
//   blues of one red and green the image uses (about 9 MB for a 4000 x 3000
//   photograph, at most 64 MB) and 8 bytes per distinct colour for the
//   division, against 3 bytes per pixel (36 MB for that photograph) for
//   dividing the pixels themselves.
#include "dib/convert/reduce_fine.h"

#include "dib/LuFileMap.h"

#include <string>
#include <vector>

#include "dib/convert/color_counts.h"
#include "dib/convert/divide_engine.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"

namespace {

using namespace lu_divide;

struct TWeightedColorTraits {
  template <int Ch>
  static unsigned Value(const TWeightedColor& e) {
    if constexpr (Ch == kRed) return (e.Color >> 16) & 255;
    else if constexpr (Ch == kGreen) return (e.Color >> 8) & 255;
    else return e.Color & 255;
  }
  static uint64_t Weight(const TWeightedColor& e) { return uint32_t(e.Count); }
};

}  // namespace

void MapPixelsBySlot(const TSourceRows& Rows, const TColorCounts& Indices, int BitCount, uint8_t* Dst) {
  const int64_t stride = DibStride(Rows.Width, BitCount);
  ForEachRowBand(Rows.Height, Rows.Stride, [&](int64_t First, int64_t End) {
    for (int64_t y = First; y < End; ++y) {
      const uint8_t* src = Rows.Row(y);
      WriteIndexRow(BitCount, Rows.Width, Dst + y * stride,
                    [src, &Indices](int32_t x) { return uint8_t(Indices.Slot(TColorCounts::ColorOf(src + 3 * x))); });
    }
  });
}

TColorList DivideCountedColors(const TSourceRows& Rows, TColorCounts& Counts, int32_t MaxDepth, TPalette& Palette,
                               const TLuProgressProc& Progress) {
  TColorList elements = CountAndListColors(Rows, Counts);
  Palette.Count = 0;
  TIndexInCountSink<TWeightedColor> sink;
  TDivision<TWeightedColor, TWeightedColorTraits, TIndexInCountSink<TWeightedColor>> division(
      elements.data(), MaxDepth, Palette.Entries, Palette.Count, Progress, sink);
  division.Run(0, int32_t(elements.size()), 0, {});
  return elements;
}

namespace {

int64_t PixelCount(const TSourceRows& Rows) { return Rows.Width > 0 ? int64_t(Rows.Width) * Rows.Height : 0; }

void ReduceByColors(const char* Name, const TLuDIBData& Src, TLuDIBData& Dst, int BitCount,
                    const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 24) throw ELuDIBBadDIBType(std::string(Name) + ": Invalid Bitcount");
  const TSourceRows rows = SourceRows(Src, Name);
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));

  TColorCounts counts(PixelCount(rows));
  TPalette palette;
  const TColorList elements = DivideCountedColors(rows, counts, BitCount == 8 ? 8 : 4, palette, Progress);
  for (const TWeightedColor& e : elements) counts.Slot(e.Color) = uint32_t(e.Count);
  MapPixelsBySlot(rows, counts, BitCount, block.Bits());
  Dst = CommitReduction(block, Src, BitCount, palette.View());
}

}  // namespace

void BuildFinePalette(const TLuDIBData& Src, int32_t MaxDepth, TPalette& Palette, const TLuProgressProc& Progress) {
  constexpr const char* kName = "BuildFinePalette";
  if (Src.Header.biBitCount != 24) throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount");
  const TSourceRows rows = SourceRows(Src, kName);
  TColorCounts counts(PixelCount(rows));
  DivideCountedColors(rows, counts, MaxDepth, Palette, Progress);
}

void ConvertTrueColorTo8BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByColors("ConvertTrueColorTo8BitRGBHigh", Src, Dst, 8, Progress);
}

void ConvertTrueColorTo4BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByColors("ConvertTrueColorTo4BitRGBHigh", Src, Dst, 4, Progress);
}
