// Eight-bit to four-bit adaptive reduction.
//
// Design record
// - What it computes: the colours to keep are the source's colour-table
//   entries, each weighted by the number of pixels using it; they are divided
//   to depth 4 (divide_engine.h), and a 256-entry map from old to new index
//   converts the pixels. Entries no pixel uses have no say in the palette;
//   two entries of one colour stay separate samples but always share a leaf.
// - The division sees at most 256 samples whatever the image's size, so the
//   cost is two passes over the pixels: a histogram, then the mapping.
// - The histogram is kept in four interleaved copies: consecutive pixels of
//   one colour (the common case in palette images) would otherwise wait on
//   each other's increments of the same counter.
#include "dib/convert/reduce_8to4.h"

#include "dib/LuFileMap.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dib/convert/divide.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"

namespace {

constexpr const char* kConvertName = "Convert8BitRGBTo4BitRGB";

}  // namespace

void BuildReducedPalette(const TLuDIBData& Src, TPalette& Palette, uint8_t* IndexMap, const TLuProgressProc& Progress) {
  const TSourceRows rows = SourceRows(Src, "BuildReducedPalette");
  // Four interleaved copies per band of rows, summed afterwards.
  const int bands = RowBandCount(rows.Height, rows.Stride);
  std::vector<std::array<std::array<uint64_t, 256>, 4>> counts(static_cast<size_t>(bands));
  RunRowBands(bands, rows.Height, [&](int Band, int64_t First, int64_t End) {
    auto& c = counts[size_t(Band)];
    for (int64_t y = First; y < End; ++y) {
      const uint8_t* p = rows.Row(y);
      int32_t x = 0;
      for (; x + 4 <= rows.Width; x += 4) {
        ++c[0][p[x]];
        ++c[1][p[x + 1]];
        ++c[2][p[x + 2]];
        ++c[3][p[x + 3]];
      }
      for (; x < rows.Width; ++x) ++c[0][p[x]];
    }
  });
  TLuColorSample samples[256];
  int32_t used = 0;
  for (int32_t i = 0; i < 256; ++i) {
    uint64_t n = 0;
    for (const auto& c : counts) n += c[0][size_t(i)] + c[1][size_t(i)] + c[2][size_t(i)] + c[3][size_t(i)];
    if (n == 0) continue;
    const RGBQUAD& c = Src.Colors[i];
    samples[used++] = TLuColorSample{c.rgbRed, c.rgbGreen, c.rgbBlue, int32_t(n), i};
  }
  Palette.Count = 0;
  DivideColorSamples(0, used, 0, 4, samples, Palette.Entries, Palette.Count, Progress);
  std::fill(IndexMap, IndexMap + 256, uint8_t(0));
  for (int32_t i = 0; i < used; ++i) IndexMap[samples[i].Key] = uint8_t(samples[i].Count);
}

void Convert8BitRGBTo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 8 || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(kConvertName) + ": Invalid Bitcount or Compression");
  const TSourceRows rows = SourceRows(Src, kConvertName);
  TLuPixelBlock block(ReductionBlockSize(Src, 4));
  TPalette palette;
  uint8_t indexMap[256];
  BuildReducedPalette(Src, palette, indexMap, Progress);
  const int64_t stride = DibStride(rows.Width, 4);
  ForEachRowBand(rows.Height, rows.Stride, [&](int64_t First, int64_t End) {
    for (int64_t y = First; y < End; ++y) {
      const uint8_t* src = rows.Row(y);
      WriteIndexRow(4, rows.Width, block.Bits() + y * stride, [src, &indexMap](int32_t x) { return indexMap[src[x]]; });
    }
  });
  Dst = CommitReduction(block, Src, 4, palette.View());
}
