// The fine ("Fine") adaptive reduction of 24-bit images.
//
// Design record
// - What it computes: the division (divide_engine.h) of every pixel's exact
//   colour, weight 1 each, and for each pixel the palette entry of the set
//   it was averaged into. BuildDivideTree and DivideTreeIndex do exactly
//   that, pixel by pixel, with a division tree.
// - The conversions get the same palette and the same indices without
//   dividing pixels: the division depends only on the multiset of colours,
//   so they divide the image's distinct colours weighted by their pixel
//   counts, and a pixel's index is the leaf of its colour. A photograph has
//   far fewer distinct colours than pixels, and the mapping becomes a lookup
//   by colour rank instead of eight extended comparisons per pixel.
// - Distinct colours are found with a presence bit per 24-bit colour
//   (distinct_colors.h), which needs no sorting and no hashing; three passes
//   read the pixels: mark, count, map.
// - Memory while running: 3 MB for the colour set plus 8 bytes (colour and
//   weight) and 1 byte (index) per distinct colour, against 3 bytes per
//   pixel for dividing the pixels themselves.
#include "dib/reduce_fine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dib/distinct_colors.h"
#include "dib/divide_engine.h"
#include "dib/reduce_rows.h"
#include "dib/source_rows.h"

// The rank lookups are population counts; every x86-64 processor of the
// last fifteen years has an instruction for that, the baseline ABI does not.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PALETTRA_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define PALETTRA_POPCOUNT_CLONES
#endif

namespace {

using namespace lu_divide;

constexpr const char* kInvalidDivideID = "ConvertTrueColorTo8BitRGBHigh: Invalid DivideID";

// One distinct colour: its weight while it is divided, then its palette index.
struct TColorWeight {
  uint32_t Color;
  int32_t Count;
};

struct TColorWeightTraits {
  template <int Ch>
  static unsigned Value(const TColorWeight& e) {
    if constexpr (Ch == kRed) return (e.Color >> 16) & 255;
    else if constexpr (Ch == kGreen) return (e.Color >> 8) & 255;
    else return e.Color & 255;
  }
  static uint64_t Weight(const TColorWeight& e) { return uint32_t(e.Count); }
};

void MarkColors(const TSourceRows& Rows, TDistinctColors& Colors) {
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* p = Rows.Row(y);
    for (int32_t x = 0; x < Rows.Width; ++x, p += 3) Colors.Add(TDistinctColors::ColorOf(p));
  }
}

PALETTRA_POPCOUNT_CLONES
void CountColors(const TSourceRows& Rows, const TDistinctColors& Colors, TColorWeight* Elements) {
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* p = Rows.Row(y);
    for (int32_t x = 0; x < Rows.Width; ++x, p += 3) ++Elements[Colors.RankOf(TDistinctColors::ColorOf(p))].Count;
  }
}

PALETTRA_POPCOUNT_CLONES
void IndexByRank(const TDistinctColors& Colors, const std::vector<TColorWeight>& Elements, uint8_t* IndexOfRank) {
  for (const TColorWeight& e : Elements) IndexOfRank[Colors.RankOf(e.Color)] = uint8_t(e.Count);
}

PALETTRA_POPCOUNT_CLONES
void MapPixels(const TSourceRows& Rows, const TDistinctColors& Colors, const uint8_t* IndexOfRank, int BitCount,
               uint8_t* Dst) {
  const int64_t stride = DibStride(Rows.Width, BitCount);
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* src = Rows.Row(y);
    WriteIndexRow(BitCount, Rows.Width, Dst + y * stride, [src, &Colors, IndexOfRank](int32_t x) {
      return IndexOfRank[Colors.RankOf(TDistinctColors::ColorOf(src + 3 * x))];
    });
  }
}

void ReduceByColors(const char* Name, const TLuDIBData& Src, TLuDIBData& Dst, int BitCount,
                    const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 24) throw ELuDIBBadDIBType(std::string(Name) + ": Invalid Bitcount");
  const TSourceRows rows = SourceRows(Src, Name);
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));

  TDistinctColors colors;
  MarkColors(rows, colors);
  colors.Number();
  std::vector<TColorWeight> elements;
  elements.reserve(colors.Count());
  colors.ForEach([&elements](uint32_t c) { elements.push_back(TColorWeight{c, 0}); });
  CountColors(rows, colors, elements.data());

  RGBQUAD palette[256];
  int32_t paletteCount = 0;
  TIndexInCountSink<TColorWeight> sink;
  TDivision<TColorWeight, TColorWeightTraits, TIndexInCountSink<TColorWeight>> division(
      elements.data(), BitCount == 8 ? 8 : 4, palette, paletteCount, Progress, sink);
  division.Run(0, int32_t(elements.size()), 0, {});

  std::vector<uint8_t> indexOfRank(elements.size());
  IndexByRank(colors, elements, indexOfRank.data());
  MapPixels(rows, colors, indexOfRank.data(), BitCount, block.Bits());
  Dst = CommitReduction(block, Src, BitCount, palette, paletteCount);
}

}  // namespace

void BuildDivideTree(const TLuDIBData& Src, int32_t& PaletteCount, RGBQUAD* Palette, TLuDivideTree& Tree,
                     int32_t MaxDepth, const TLuProgressProc& Progress) {
  const TSourceRows rows = SourceRows(Src, "BuildDivideTree");
  Tree.NodeCount = 1;
  PaletteCount = 0;
  const int64_t rowBytes = rows.Width > 0 ? 3 * int64_t(rows.Width) : 0;
  const int64_t pixelCount = rows.Width > 0 ? int64_t(rows.Width) * rows.Height : 0;
  const std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(rowBytes * rows.Height)]);
  for (int64_t y = 0; y < rows.Height; ++y)
    std::copy(rows.Row(y), rows.Row(y) + rowBytes, pixels.get() + rowBytes * y);
  DividePixels(0, int32_t(pixelCount), 0, MaxDepth, pixels.get(), Palette, PaletteCount, Tree, 0, Progress);
}

uint8_t DivideTreeIndex(const TLuDivideTree& Tree, uint8_t Blue, uint8_t Green, uint8_t Red) {
  int32_t n = 0;
  for (int comparisons = 0;; ++comparisons) {
    const TLuDivideNode& node = Tree.Nodes[n];
    long double v;
    switch (node.DivideID) {
      case 0: v = Red; break;
      case 1: v = Green; break;
      case 2: v = Blue; break;
      case 3: return node.PaletteIndex;
      default: throw ELuDIBAssert(kInvalidDivideID);
    }
    n = v <= node.Threshold ? node.LowerChild : node.UpperChild;
    // A tree of the division is at most 8 levels deep and never points back
    // to the root; anything else is a damaged tree, not a place to read.
    DIBAssert(comparisons < 8 && n > 0 && n < 512, kInvalidDivideID);
  }
}

void ConvertTrueColorTo8BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByColors("ConvertTrueColorTo8BitRGBHigh", Src, Dst, 8, Progress);
}

void ConvertTrueColorTo4BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress) {
  ReduceByColors("ConvertTrueColorTo4BitRGBHigh", Src, Dst, 4, Progress);
}
