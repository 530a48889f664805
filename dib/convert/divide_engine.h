// The one variance-split division, for every kind of element the reductions
// divide (weighted colour samples, pixel triples, weighted packed colours).
//
// Design record
// - What it computes: a complete binary division of fixed depth. Each set is
//   split at the mean of the channel whose weighted variance (3 x red,
//   4 x green, 2 x blue) is largest, ties to red, then green; the part above
//   the mean is divided first, so palette entries and node numbers come in
//   depth-first order, upper before lower. Every non-empty set at the last
//   level becomes one palette entry, its means rounded half to even.
// - Exactness: the statistics are defined in 80-bit extended arithmetic over
//   per-element sums. Those sums are integers below 2^64, so they are kept as
//   exact 64-bit integers here and converted to the extended real (exactly)
//   only for the divisions: means, variances and thresholds come out bit for
//   bit as the per-element extended sums would give them.
// - The extended real is the x87's long double on x86 and an exact software
//   equivalent elsewhere (toolkit/core/Extended.h), so every architecture
//   makes the same palette. Exact rational arithmetic on the sums would be
//   simpler but is not the same: the rounded variances break exact ties
//   differently, and on 2,000,000 random sets of up to 12 colours of few
//   levels the exact comparison chose another channel 892 times.
// - Speed: a byte compares with an extended threshold T exactly as it
//   compares with floor(T), so the partition compares integers. The sums of
//   the upper part are gathered while the partition steps over its elements,
//   and the lower part's are the parent's minus those (exact integers), so
//   every level costs one pass instead of two.
// - The partition is the classic in-place two-ended exchange. It is kept
//   exactly, not replaced by a branch-free one, so that the element arrays
//   come back in the same order as well, not only the results.
// - Empty sets make no entries and take no node numbers, but still report
//   progress for each leaf position below them, so the number of progress
//   calls never depends on the data.
#pragma once

#include <cmath>
#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/divide.h"
#include "toolkit/core/Extended.h"

namespace lu_divide {

enum : int { kRed = 0, kGreen = 1, kBlue = 2 };

// Exact sums of one set: total weight, sum of value x weight and of
// value^2 x weight per channel (red, green, blue). 255^2 x weight stays below
// 2^64 for any total weight below 2^48.
struct TSetSums {
  uint64_t W = 0;
  uint64_t S[3] = {};
  uint64_t Q[3] = {};

  void Add(unsigned Red, unsigned Green, unsigned Blue, uint64_t Weight) {
    W += Weight;
    S[kRed] += Red * Weight;
    S[kGreen] += Green * Weight;
    S[kBlue] += Blue * Weight;
    Q[kRed] += Red * Red * Weight;
    Q[kGreen] += Green * Green * Weight;
    Q[kBlue] += Blue * Blue * Weight;
  }
  TSetSums Minus(const TSetSums& Part) const {
    TSetSums r;
    r.W = W - Part.W;
    for (int c = 0; c < 3; ++c) {
      r.S[c] = S[c] - Part.S[c];
      r.Q[c] = Q[c] - Part.Q[c];
    }
    return r;
  }
};

// Means and variances of a set in the extended real Real (toolkit/core/
// Extended.h; a parameter so that tests can set the hardware and software
// types side by side), exactly as the per-element extended sums define them.
template <class Real>
struct TSetMoments {
  Real Mean[3];
  Real Var[3];
};

template <class Real>
TSetMoments<Real> Moments(const TSetSums& Sums) {
  TSetMoments<Real> m;
  const Real w = Real(Sums.W);
  for (int c = 0; c < 3; ++c) {
    m.Mean[c] = Real(Sums.S[c]) / w;
    m.Var[c] = Real(Sums.Q[c]) / w - m.Mean[c] * m.Mean[c];
  }
  return m;
}

// The channel with the largest weighted variance, ties to red, then green.
template <class Real>
int ChooseChannel(const TSetMoments<Real>& M) {
  const Real r = Real(3) * M.Var[kRed];
  const Real g = Real(4) * M.Var[kGreen];
  const Real b = Real(2) * M.Var[kBlue];
  if (r >= g && r >= b) return kRed;
  if (g >= r && g >= b) return kGreen;
  return kBlue;
}

// A mean rounded to the nearest byte, ties to even. Written out rather than
// left to the current rounding mode. The negated test also catches NaN,
// which only a zero total weight could produce.
template <class Real>
BYTE RoundMean(const Real& Mean) {
  if (!(Mean > Real(0))) return 0;
  if (Mean >= Real(255)) return 255;
  using std::floor;
  const Real whole = floor(Mean);
  const Real fraction = Mean - whole;  // exact: both lie in [0, 256)
  unsigned v = static_cast<unsigned>(whole);
  if (fraction > Real(0.5) || (fraction == Real(0.5) && (v & 1u) != 0)) ++v;
  return BYTE(v);
}

// The largest byte value v with v <= T, or -1 when there is none.
template <class Real>
int ThresholdBound(const Real& T) {
  if (!(T >= Real(0))) return -1;
  if (T >= Real(255)) return 255;
  using std::floor;
  return static_cast<int>(floor(T));
}

// Progress once per leaf position under an empty set at Depth.
void ReportEmptySet(int32_t Depth, int32_t MaxDepth, const TLuProgressProc& Progress);
// Refuses, with ELuDIBAssert "<Routine>: Invalid Arguments", a division whose
// leaves could not all fit the 256-entry palette: the checks that keep every
// later write in bounds are made once, before anything is written.
void CheckDivision(int32_t Depth, int32_t MaxDepth, int32_t PaletteCount, const char* Routine);

// Element access: Traits::Value<Ch>(e) is the channel value (0..255) of e and
// Traits::Weight(e) its weight. Sink receives the division's results:
//   Inner(node, channel, threshold)   a set is divided
//   Upper(node), Lower(node)          the node of a child, taken just before
//                                     that child is divided
//   Leaf(first, last, index, node)    a non-empty set at the last level
template <class E, class Traits, class Sink, class Real = TExtended>
class TDivision {
 public:
  using Node = typename Sink::Node;

  TDivision(E* Elements, int32_t MaxDepth, RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress,
            Sink& Results)
      : FElements(Elements),
        FMaxDepth(MaxDepth),
        FPalette(Palette),
        FPaletteCount(PaletteCount),
        FProgress(Progress),
        FSink(Results) {}

  void Run(int32_t Lo, int32_t Hi, int32_t Depth, Node Root) {
    TSetSums sums;
    for (int32_t i = Lo; i < Hi; ++i) {
      const E& e = FElements[i];
      sums.Add(Traits::template Value<kRed>(e), Traits::template Value<kGreen>(e), Traits::template Value<kBlue>(e),
               Traits::Weight(e));
    }
    Divide(Lo, Hi, Depth, sums, Root);
  }

 private:
  void Divide(int32_t Lo, int32_t Hi, int32_t Depth, const TSetSums& Sums, Node At) {
    if (Lo == Hi) {
      ReportEmptySet(Depth, FMaxDepth, FProgress);
      return;
    }
    const TSetMoments<Real> m = Moments<Real>(Sums);
    if (Depth >= FMaxDepth) {
      const int32_t k = FPaletteCount;
      FPalette[k] = RGBQUAD{RoundMean(m.Mean[kBlue]), RoundMean(m.Mean[kGreen]), RoundMean(m.Mean[kRed]), 0};
      FSink.Leaf(FElements + Lo, FElements + Hi, BYTE(k), At);
      FPaletteCount = k + 1;
      if (FProgress) FProgress(0);
      return;
    }
    const int ch = ChooseChannel(m);
    const Real threshold = m.Mean[ch];
    FSink.Inner(At, ch, threshold);
    const int bound = ThresholdBound(threshold);
    TSetSums upper;
    int32_t mid;
    switch (ch) {
      case kRed: mid = Partition<kRed>(Lo, Hi, bound, upper); break;
      case kGreen: mid = Partition<kGreen>(Lo, Hi, bound, upper); break;
      default: mid = Partition<kBlue>(Lo, Hi, bound, upper); break;
    }
    const TSetSums lower = Sums.Minus(upper);
    const Node u = FSink.Upper(At);
    Divide(mid, Hi, Depth + 1, upper, u);
    const Node l = FSink.Lower(At);
    Divide(Lo, mid, Depth + 1, lower, l);
  }

  // Elements with channel value <= Bound to the front, the others behind;
  // returns the boundary and the sums of the part behind it, gathered as the
  // back end steps over each of its elements exactly once.
  template <int Ch>
  int32_t Partition(int32_t Lo, int32_t Hi, int Bound, TSetSums& Upper) {
    E* const a = FElements;
    int32_t i = Lo, j = Hi;
    for (;;) {
      while (i < j && int(Traits::template Value<Ch>(a[i])) <= Bound) ++i;
      while (j > i && int(Traits::template Value<Ch>(a[j - 1])) > Bound) {
        --j;
        const E& e = a[j];
        Upper.Add(Traits::template Value<kRed>(e), Traits::template Value<kGreen>(e),
                  Traits::template Value<kBlue>(e), Traits::Weight(e));
      }
      if (j <= i) return i;
      const E t = a[i];
      a[i] = a[j - 1];
      a[j - 1] = t;
    }
  }

  E* FElements;
  int32_t FMaxDepth;
  RGBQUAD* FPalette;
  int32_t& FPaletteCount;
  const TLuProgressProc& FProgress;
  Sink& FSink;
};

// Weighted colour samples as elements.
struct TSampleTraits {
  template <int Ch>
  static unsigned Value(const TLuColorSample& s) {
    if constexpr (Ch == kRed) return unsigned(s.Red);
    else if constexpr (Ch == kGreen) return unsigned(s.Green);
    else return unsigned(s.Blue);
  }
  static uint64_t Weight(const TLuColorSample& s) { return uint32_t(s.Count); }
};

// For divisions that leave the leaf index in each element and build no tree.
template <class E>
struct TIndexInCountSink {
  struct Node {};
  template <class Real>
  void Inner(Node, int, const Real&) {}
  Node Upper(Node) { return {}; }
  Node Lower(Node) { return {}; }
  void Leaf(E* First, E* Last, BYTE Index, Node) {
    for (E* e = First; e != Last; ++e) e->Count = Index;
  }
};

}  // namespace lu_divide
