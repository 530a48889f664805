/*
 * Splits colours recursively, each step at the mean of the channel with the largest weighted
 * variance, down to MaxDepth. Each leaf's rounded means become one palette entry. There are two
 * forms: a weighted-sample form, whose leaves overwrite Count with the palette index, and a pixel
 * form, which also builds a TDivideTree that ReferenceTreeWalk follows. The upper half is always
 * visited first, which fixes the palette order. The three reductions run these over 5-6-5 colour
 * cells, raw pixels, or the used entries of a 256-colour table, then map every pixel to an index.
 */
#include "tests/support/DivideReference.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace testing_support {

namespace {

// Nearest, ties to even, as the palette values need.
uint8_t RoundToByte(const TExtended& Mean) {
  using std::floor;
  const TExtended below = floor(Mean);
  const int v = static_cast<int>(below);
  const TExtended above = Mean - below;
  // Rounds to the nearest value with ties to even: 2.5 gives 2 and 3.5 gives 4.
  return uint8_t(above > TExtended(0.5) || (above == TExtended(0.5) && v % 2 == 1) ? v + 1 : v);
}

struct TMoments {
  TExtended Mean[3];
  TExtended Var[3];
};

// Channel 0 red, 1 green, 2 blue; ties to red, then green.
int Choose(const TMoments& m) {
  // Variances are weighted 3, 4 and 2. With variances 10, 7.5 and 15, all three products are 30,
  // and red wins the tie.
  const TExtended r = 3 * m.Var[0], g = 4 * m.Var[1], b = 2 * m.Var[2];
  if (r >= g && r >= b) return 0;
  if (g >= r && g >= b) return 1;
  return 2;
}

int SampleValue(const TLuColorSample& s, int Channel) {
  return Channel == 0 ? s.Red : Channel == 1 ? s.Green : s.Blue;
}

// Pixel triples are blue, green, red.
int PixelValue(const uint8_t* p, int Channel) { return p[2 - Channel]; }

}  // namespace

void ReferenceDivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                                 RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress) {
  // An empty range still recurses to MaxDepth without adding entries. So every call tree reaches
  // 2^MaxDepth leaves, and Progress is called exactly that many times.
  if (Lo == Hi) {
    if (Depth == MaxDepth) {
      Progress(0);
      return;
    }
    ReferenceDivideColorSamples(Lo, Hi, Depth + 1, MaxDepth, Samples, Palette, PaletteCount, Progress);
    ReferenceDivideColorSamples(Lo, Hi, Depth + 1, MaxDepth, Samples, Palette, PaletteCount, Progress);
    return;
  }
  int32_t W = 0;
  TExtended S[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  for (int32_t i = Lo; i < Hi; ++i) {
    // Sums are weighted by each sample's count. A non-empty range is assumed to have a positive
    // total weight.
    W += Samples[i].Count;
    for (int c = 0; c < 3; ++c) {
      const TExtended x = SampleValue(Samples[i], c), w = Samples[i].Count;
      S[c] += x * w;
      Q[c] += x * x * w;
    }
  }
  TMoments m;
  for (int c = 0; c < 3; ++c) {
    m.Mean[c] = S[c] / W;
    // This is population variance: the mean of the squares minus the square of the mean.
    m.Var[c] = Q[c] / W - m.Mean[c] * m.Mean[c];
  }
  if (Depth == MaxDepth) {
    const int32_t k = PaletteCount;
    Palette[k] = RGBQUAD{RoundToByte(m.Mean[2]), RoundToByte(m.Mean[1]), RoundToByte(m.Mean[0]), 0};
    // From here on, Count holds the leaf's palette index, and the reductions read it back by Key.
    for (int32_t i = Lo; i < Hi; ++i) Samples[i].Count = k;
    PaletteCount = k + 1;
    Progress(0);
    return;
  }
  const int ch = Choose(m);
  const TExtended T = m.Mean[ch];
  int32_t i = Lo, j = Hi;
  // A two-pointer partition: i skips values at or below T and j skips values above it, and the two
  // stray samples are swapped. It ends with [Lo, M) at or below T and [M, Hi) above it. If every
  // value equals T, M is Hi and the upper half is empty.
  while (j > i) {
    while (i < j && TExtended(SampleValue(Samples[i], ch)) <= T) ++i;
    while (j > i && TExtended(SampleValue(Samples[j - 1], ch)) > T) --j;
    if (i != j) std::swap(Samples[i], Samples[j - 1]);
  }
  const int32_t M = i;
  // The upper half is recursed first, so its leaves take the lower palette indices.
  ReferenceDivideColorSamples(M, Hi, Depth + 1, MaxDepth, Samples, Palette, PaletteCount, Progress);
  ReferenceDivideColorSamples(Lo, M, Depth + 1, MaxDepth, Samples, Palette, PaletteCount, Progress);
}

void ReferenceDividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels,
                           RGBQUAD* Palette, int32_t& PaletteCount, TDivideTree& Tree, int32_t NodeIndex,
                           const TLuProgressProc& Progress) {
  if (Lo == Hi) {
    if (Depth == MaxDepth) {
      Progress(0);
      return;
    }
    ReferenceDividePixels(Lo, Hi, Depth + 1, MaxDepth, Pixels, Palette, PaletteCount, Tree, NodeIndex, Progress);
    ReferenceDividePixels(Lo, Hi, Depth + 1, MaxDepth, Pixels, Palette, PaletteCount, Tree, NodeIndex, Progress);
    return;
  }
  const int32_t W = Hi - Lo;
  TExtended S[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  for (int32_t i = Lo; i < Hi; ++i)
    for (int c = 0; c < 3; ++c) {
      const TExtended x = PixelValue(Pixels + 3 * i, c);
      S[c] += x;
      Q[c] += x * x;
    }
  TMoments m;
  for (int c = 0; c < 3; ++c) {
    m.Mean[c] = S[c] / W;
    m.Var[c] = Q[c] / W - m.Mean[c] * m.Mean[c];
  }
  TDivideNode& node = Tree.Nodes[NodeIndex];
  if (Depth == MaxDepth) {
    const int32_t k = PaletteCount;
    Palette[k] = RGBQUAD{RoundToByte(m.Mean[2]), RoundToByte(m.Mean[1]), RoundToByte(m.Mean[0]), 0};
    // DivideID 3 marks a leaf, and ReferenceTreeWalk stops there.
    node.DivideID = 3;
    node.Threshold = 0;
    node.PaletteIndex = uint8_t(k);
    node.LowerChild = 0;
    node.UpperChild = 0;
    PaletteCount = k + 1;
    Progress(0);
    return;
  }
  const int ch = Choose(m);
  const TExtended T = m.Mean[ch];
  node.DivideID = uint8_t(ch);
  node.Threshold = T;
  node.PaletteIndex = 0;
  int32_t i = Lo, j = Hi;
  while (j > i) {
    while (i < j && TExtended(PixelValue(Pixels + 3 * i, ch)) <= T) ++i;
    while (j > i && TExtended(PixelValue(Pixels + 3 * (j - 1), ch)) > T) --j;
    if (i != j)
      for (int b = 0; b < 3; ++b) std::swap(Pixels[3 * i + b], Pixels[3 * (j - 1) + b]);
  }
  const int32_t M = i;
  // The upper child's node is numbered before recursing and the lower child's only after the upper
  // subtree is done. This gives a pre-order numbering, upper side first.
  const int32_t U = Tree.NodeCount++;
  node.UpperChild = U;
  ReferenceDividePixels(M, Hi, Depth + 1, MaxDepth, Pixels, Palette, PaletteCount, Tree, U, Progress);
  const int32_t L = Tree.NodeCount++;
  Tree.Nodes[NodeIndex].LowerChild = L;
  ReferenceDividePixels(Lo, M, Depth + 1, MaxDepth, Pixels, Palette, PaletteCount, Tree, L, Progress);
}

uint8_t ReferenceTreeWalk(const TDivideTree& Tree, uint8_t Blue, uint8_t Green, uint8_t Red) {
  int32_t n = 0;
  while (Tree.Nodes[n].DivideID != 3) {
    const int id = Tree.Nodes[n].DivideID;
    const TExtended v = id == 0 ? Red : id == 1 ? Green : Blue;
    // Values equal to the threshold go to the lower child, matching the partition.
    n = v <= Tree.Nodes[n].Threshold ? Tree.Nodes[n].LowerChild : Tree.Nodes[n].UpperChild;
  }
  return Tree.Nodes[n].PaletteIndex;
}

namespace {

const uint8_t* SourceRow(const TLuDIBData& Src, int32_t y) {
  // y counts rows in storage order, RecordStride bytes apart.
  return static_cast<const uint8_t*>(Src.Bits) + RecordStride(Src) * y;
}

std::vector<uint32_t> Colors(const RGBQUAD* Palette, int32_t Count) {
  std::vector<uint32_t> out;
  for (int32_t k = 0; k < Count; ++k)
    out.push_back((uint32_t(Palette[k].rgbRed) << 16) | (uint32_t(Palette[k].rgbGreen) << 8) | Palette[k].rgbBlue);
  return out;
}

}  // namespace

TReferenceReduction ReferenceReduceByCells(const TLuDIBData& Src, int32_t MaxDepth) {
  const int32_t w = Src.Header.biWidth, h = AbsHeight(Src);
  std::vector<TLuColorSample> cells(65536);
  for (int32_t c = 0; c < 65536; ++c) cells[c] = TLuColorSample{0, 0, 0, 0, c};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = SourceRow(Src, y) + 3 * x;
      const int B = p[0], G = p[1], R = p[2];
      // The cell key is 5 bits of red, 6 of green and 5 of blue, so 65536 cells cover every key.
      // Only the dropped low bits are summed.
      TLuColorSample& s = cells[(R >> 3) * 2048 + (G >> 2) * 32 + (B >> 3)];
      s.Red += R & 7;
      s.Green += G & 3;
      s.Blue += B & 7;
      s.Count += 1;
    }
  std::vector<TLuColorSample> samples;
  for (int32_t c = 0; c < 65536; ++c) {
    TLuColorSample s = cells[c];
    if (s.Count == 0) continue;
    // Each cell's colour is the integer mean of its low bits plus its base. For example, reds 13
    // and 15 in red cell 1 give (5 + 7) / 2 + 8 = 14.
    s.Red = s.Red / s.Count + (c >> 11) * 8;
    s.Green = s.Green / s.Count + ((c >> 5) & 63) * 4;
    s.Blue = s.Blue / s.Count + (c & 31) * 8;
    samples.push_back(s);
  }
  TReferenceReduction r;
  RGBQUAD palette[256]{};
  int32_t count = 0;
  ReferenceDivideColorSamples(0, int32_t(samples.size()), 0, MaxDepth, samples.data(), palette, count,
                              [&](int32_t) { ++r.ProgressCalls; });
  std::vector<uint8_t> cellTable(65536, 0);
  // After the split, each used cell's Count is its palette index. Unused cells map to 0.
  for (const auto& s : samples) cellTable[s.Key] = uint8_t(s.Count);
  r.Palette = Colors(palette, count);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = SourceRow(Src, y) + 3 * x;
      r.Indices.push_back(cellTable[(p[2] >> 3) * 2048 + (p[1] >> 2) * 32 + (p[0] >> 3)]);
    }
  return r;
}

TReferenceReduction ReferenceReduceByPixels(const TLuDIBData& Src, int32_t MaxDepth) {
  const int32_t w = Src.Header.biWidth, h = AbsHeight(Src);
  std::vector<uint8_t> pixels(size_t(3) * w * h);
  // The pixels are copied into a tightly packed array, because the partition reorders them in
  // place.
  for (int32_t y = 0; y < h; ++y) std::memcpy(&pixels[size_t(3) * w * y], SourceRow(Src, y), size_t(3) * w);
  TReferenceReduction r;
  RGBQUAD palette[256]{};
  int32_t count = 0;
  TDivideTree tree{};
  // Node 0 is the root, and children are numbered from 1.
  tree.NodeCount = 1;
  ReferenceDividePixels(0, w * h, 0, MaxDepth, pixels.data(), palette, count, tree, 0,
                        [&](int32_t) { ++r.ProgressCalls; });
  r.Palette = Colors(palette, count);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = SourceRow(Src, y) + 3 * x;
      r.Indices.push_back(ReferenceTreeWalk(tree, p[0], p[1], p[2]));
    }
  return r;
}

TReferenceReduction ReferenceReduceTableColors(const TLuDIBData& Src) {
  const int32_t w = Src.Header.biWidth, h = AbsHeight(Src);
  std::vector<TLuColorSample> entries(256);
  for (int32_t i = 0; i < 256; ++i)
    entries[i] = TLuColorSample{Src.Colors[i].rgbRed, Src.Colors[i].rgbGreen, Src.Colors[i].rgbBlue, 0, i};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) entries[SourceRow(Src, y)[x]].Count += 1;
  std::vector<TLuColorSample> used;
  for (const auto& e : entries)
    if (e.Count > 0) used.push_back(e);
  TReferenceReduction r;
  RGBQUAD palette[256]{};
  int32_t count = 0;
  // Depth 4 limits the palette to at most 16 entries.
  ReferenceDivideColorSamples(0, int32_t(used.size()), 0, 4, used.data(), palette, count,
                              [&](int32_t) { ++r.ProgressCalls; });
  uint8_t indexMap[256]{};
  // Only indices that some pixel uses are ever looked up, so the zero default for unused ones is
  // never read.
  for (const auto& s : used) indexMap[s.Key] = uint8_t(s.Count);
  r.Palette = Colors(palette, count);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) r.Indices.push_back(indexMap[SourceRow(Src, y)[x]]);
  return r;
}

}  // namespace testing_support
