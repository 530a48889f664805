// The statistics of the variance-split division and its two public forms:
// weighted colour samples and pixel triples with a division tree. The
// division itself, and why it is computed the way it is, is in
// divide_engine.h.
#include "dib/convert/divide.h"

#include <cmath>
#include <string>

#include "dib/convert/divide_engine.h"

namespace lu_divide {

TSetMoments Moments(const TSetSums& Sums) {
  TSetMoments m;
  const long double w = static_cast<long double>(Sums.W);
  for (int c = 0; c < 3; ++c) {
    m.Mean[c] = static_cast<long double>(Sums.S[c]) / w;
    m.Var[c] = static_cast<long double>(Sums.Q[c]) / w - m.Mean[c] * m.Mean[c];
  }
  return m;
}

int ChooseChannel(const TSetMoments& M) {
  const long double r = 3.0L * M.Var[kRed];
  const long double g = 4.0L * M.Var[kGreen];
  const long double b = 2.0L * M.Var[kBlue];
  if (r >= g && r >= b) return kRed;
  if (g >= r && g >= b) return kGreen;
  return kBlue;
}

BYTE RoundMean(long double Mean) {
  // Written out rather than left to the current rounding mode. The negated
  // test also catches NaN, which only a zero total weight could produce.
  if (!(Mean > 0.0L)) return 0;
  if (Mean >= 255.0L) return 255;
  const long double whole = std::floor(Mean);
  const long double fraction = Mean - whole;  // exact: both lie in [0, 256)
  unsigned v = unsigned(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (v & 1u) != 0)) ++v;
  return BYTE(v);
}

int ThresholdBound(long double T) {
  if (!(T >= 0.0L)) return -1;
  if (T >= 255.0L) return 255;
  return int(std::floor(T));
}

void ReportEmptySet(int32_t Depth, int32_t MaxDepth, const TLuProgressProc& Progress) {
  if (!Progress) return;
  for (int32_t n = int32_t(1) << (MaxDepth - Depth); n > 0; --n) Progress(0);
}

void CheckDivision(int32_t Depth, int32_t MaxDepth, int32_t PaletteCount, const char* Routine) {
  const bool depthsOk = Depth >= 0 && Depth <= MaxDepth && MaxDepth <= 8;
  DIBAssert(depthsOk && PaletteCount >= 0 && PaletteCount <= 256 - (int32_t(1) << (MaxDepth - Depth)),
            std::string(Routine) + ": Invalid Arguments");
}

}  // namespace lu_divide

namespace {

using namespace lu_divide;

struct TSampleTraits {
  template <int Ch>
  static unsigned Value(const TLuColorSample& s) {
    if constexpr (Ch == kRed) return unsigned(s.Red);
    else if constexpr (Ch == kGreen) return unsigned(s.Green);
    else return unsigned(s.Blue);
  }
  static uint64_t Weight(const TLuColorSample& s) { return uint32_t(s.Count); }
};

struct TPixelTriple {
  uint8_t Blue, Green, Red;
};
static_assert(sizeof(TPixelTriple) == 3);

struct TTripleTraits {
  template <int Ch>
  static unsigned Value(const TPixelTriple& p) {
    if constexpr (Ch == kRed) return p.Red;
    else if constexpr (Ch == kGreen) return p.Green;
    else return p.Blue;
  }
  static uint64_t Weight(const TPixelTriple&) { return 1; }
};

class TTreeSink {
 public:
  using Node = int32_t;
  explicit TTreeSink(TLuDivideTree& Tree) : FTree(Tree) {}

  void Inner(Node At, int Channel, long double Threshold) {
    TLuDivideNode& n = FTree.Nodes[At];
    n.DivideID = uint8_t(Channel);
    n.Threshold = Threshold;
    n.PaletteIndex = 0;
  }
  Node Upper(Node At) { return FTree.Nodes[At].UpperChild = FTree.NodeCount++; }
  Node Lower(Node At) { return FTree.Nodes[At].LowerChild = FTree.NodeCount++; }
  void Leaf(TPixelTriple*, TPixelTriple*, BYTE Index, Node At) {
    TLuDivideNode& n = FTree.Nodes[At];
    n.DivideID = 3;
    n.Threshold = 0;
    n.PaletteIndex = Index;
    n.LowerChild = 0;
    n.UpperChild = 0;
  }

 private:
  TLuDivideTree& FTree;
};

}  // namespace

void DivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                        RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress) {
  CheckDivision(Depth, MaxDepth, PaletteCount, "DivideColorSamples");
  DIBAssert(0 <= Lo && Lo <= Hi, "DivideColorSamples: Invalid Arguments");
  TIndexInCountSink<TLuColorSample> sink;
  TDivision<TLuColorSample, TSampleTraits, TIndexInCountSink<TLuColorSample>> division(
      Samples, MaxDepth, Palette, PaletteCount, Progress, sink);
  division.Run(Lo, Hi, Depth, {});
}

void DividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels, RGBQUAD* Palette,
                  int32_t& PaletteCount, TLuDivideTree& Tree, int32_t NodeIndex, const TLuProgressProc& Progress) {
  CheckDivision(Depth, MaxDepth, PaletteCount, "DividePixels");
  // A division below Depth takes at most two numbers per divided set.
  const int32_t numbersTaken = (int32_t(2) << (MaxDepth - Depth)) - 2;
  DIBAssert(0 <= Lo && Lo <= Hi && 0 <= NodeIndex && NodeIndex < 512 && Tree.NodeCount >= 0 &&
                Tree.NodeCount <= 512 - numbersTaken,
            "DividePixels: Invalid Arguments");
  TTreeSink sink(Tree);
  TDivision<TPixelTriple, TTripleTraits, TTreeSink> division(reinterpret_cast<TPixelTriple*>(Pixels), MaxDepth,
                                                             Palette, PaletteCount, Progress, sink);
  division.Run(Lo, Hi, Depth, NodeIndex);
}
