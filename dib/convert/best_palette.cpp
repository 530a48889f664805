// Refining a palette by weighted k-means.
//
// Design record
// - What it computes: Lloyd's iteration over a picture's weighted colours.
//   Each colour is given its nearest entry (smallest distance, then lowest
//   entry number), each entry moves to the weighted mean of its colours,
//   rounded to the bytes it will be written as; an iteration is kept only
//   when the error it leaves (pixel-weighted squared distances, an exact
//   64-bit integer) is lower than before. So the error falls at every kept
//   step and the result is never worse than the start, rounding included.
// - The space: premultiplied red, green, blue and alpha (libimagequant's
//   choice). A nearly invisible pixel weighs little whatever its colour, so
//   it cannot claim entries; among opaque colours the distance is plain RGB
//   distance, which is what PSNR counts; the channels weigh alike (a
//   weighting toward green would trade that PSNR for a luma figure). With
//   alpha, each channel counts the larger of its difference over black and
//   over white (BestDistance): a weighted alpha difference left the icon
//   sheet 0.4-1.6 dB short over white; this measure puts it 1.2-1.6 dB
//   higher there for at most 0.7 dB over black. The means stay the
//   premultiplied means, as in libimagequant.
// - Kinds: opaque colours are only given opaque entries, and an entry of
//   colours with alpha below 255 keeps its alpha below 255 (clamped to
//   1 .. 254), so an opaque pixel never becomes see-through and a palette
//   PNG keeps its tRNS short. Fully transparent pixels are no samples: they
//   all take one fixed entry.
// - Speed: a photograph has around a million distinct colours. Beyond
//   kMostPoints they are gathered into boxes of 4 levels a side (of 8 when
//   still too many), each box one point with its exact sums, so the means
//   are exact and only the choice of entry is made per box. The nearest
//   entry is searched from the one the point had (in the first assignment
//   from the previous point's: on the benchmark photograph that spares two
//   thirds of its time, which was a third of the k-means), among the
//   entries close to it (sorted by distance): an entry farther from it
//   than twice the point's distance cannot be nearer (triangle
//   inequality), and stopping only past that keeps ties to the lowest
//   number, so the answer does not depend on where the search starts.
// - Threads: each worker takes stretches of points from a shared counter
//   and sums into its own integer totals, added afterwards. Integer sums do
//   not depend on the split, so the palette is the same for any worker
//   count and whichever thread took which stretch.
// - Entries left without colours move to the colours worst served
//   (largest weighted error), one each, before the next assignment.
// - Lloyd's iteration settles in a local optimum that keeps the start's
//   share-out of entries (Fine's division gives every branch the same
//   number of leaves). Rounds of moving the entries cheapest to lose into
//   the clusters with the largest error, each settled again and kept only
//   when the error fell, gained 0.2 to 0.3 dB of PSNR on the benchmark
//   photographs and put the palette ahead of pngquant's.
#include "dib/convert/best_palette.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>
#include <unordered_map>

#include "dib/convert/divide.h"
#include "dib/convert/row_bands.h"

namespace {

constexpr int32_t kMostPoints = 1 << 16;
// Lloyd's iterations in all, rounds of moving entries, and the share of the
// entries (1 / kRelocatedShare) one round moves.
constexpr int kMostIterations = 40;
constexpr int kMostRounds = 3;
constexpr size_t kRelocatedShare = 16;
// An iteration that lowers the error by less than this share (0.5 %) ends
// a settling: on the benchmark photographs further ones gain below 0.01 dB.
constexpr uint64_t kSettled = 200;

struct TFitPoint {
  TBestColor Color;  // the mean, rounded
  int64_t Sum[4];    // exact sums of the premultiplied colours of its pixels
  uint64_t Weight;
  bool Opaque;
};

bool IsOpaque(const TBestEntry& E) { return E.Alpha == 255; }

TBestColor ColorOf(const TBestEntry& E) { return BestColorOf(E.Red, E.Green, E.Blue, E.Alpha); }

// Rounded Num / Den for Num >= 0, Den > 0.
int64_t RoundedQuotient(int64_t Num, int64_t Den) { return (2 * Num + Den) / (2 * Den); }

// The entry the colours with these sums are best given, in bytes.
TBestEntry EntryOf(const int64_t Sum[4], uint64_t Weight, bool Opaque) {
  const int64_t w = int64_t(Weight);
  if (Opaque) {
    auto level = [w](int64_t S) { return uint8_t(std::clamp<int64_t>(RoundedQuotient(S, 4 * w), 0, 255)); };
    return TBestEntry{level(Sum[0]), level(Sum[1]), level(Sum[2]), 255};
  }
  const int64_t alpha = std::clamp<int64_t>(RoundedQuotient(Sum[3], 4 * w), 1, 254);
  auto level = [w, alpha](int64_t S) {
    return uint8_t(std::clamp<int64_t>(RoundedQuotient(S * 255, 4 * w * alpha), 0, 255));
  };
  return TBestEntry{level(Sum[0]), level(Sum[1]), level(Sum[2]), uint8_t(alpha)};
}

void AddSample(TFitPoint& P, const TBestSample& S) {
  const TBestColor c = BestColorOf(S.Red, S.Green, S.Blue, S.Alpha);
  for (int ch = 0; ch < 4; ++ch) P.Sum[ch] += int64_t(c.V[ch]) * S.Weight;
  P.Weight += S.Weight;
}

std::vector<TFitPoint> PointsOf(std::span<const TBestSample> Samples) {
  std::vector<TFitPoint> points;
  if (int64_t(Samples.size()) <= kMostPoints) {
    for (const TBestSample& s : Samples) {
      points.push_back(TFitPoint{{}, {0, 0, 0, 0}, 0, s.Alpha == 255});
      AddSample(points.back(), s);
    }
  }
  // Boxes of 4 levels a side, of 8 when still too many. A box holds colours
  // of one kind: opaque ones (found by position), or those whose alpha falls
  // in one box-wide range (found by key: pictures have few of them).
  for (int shift = 2; points.empty() && shift <= 3; ++shift) {
    const int bits = 8 - shift;
    std::vector<int32_t> opaque(size_t(1) << (3 * bits), -1);
    std::unordered_map<uint32_t, int32_t> others;
    for (const TBestSample& s : Samples) {
      const uint32_t box = (uint32_t(s.Red >> shift) << (2 * bits)) | (uint32_t(s.Green >> shift) << bits) |
                           uint32_t(s.Blue >> shift);
      int32_t& slot = s.Alpha == 255 ? opaque[box] : others.try_emplace(box << 8 | (s.Alpha >> shift), -1).first->second;
      if (slot < 0) {
        slot = int32_t(points.size());
        points.push_back(TFitPoint{{}, {0, 0, 0, 0}, 0, s.Alpha == 255});
      }
      AddSample(points[size_t(slot)], s);
    }
    if (int64_t(points.size()) > kMostPoints && shift < 3) points.clear();
  }
  for (TFitPoint& p : points)
    for (int ch = 0; ch < 4; ++ch) p.Color.V[ch] = int32_t(RoundedQuotient(p.Sum[ch], int64_t(p.Weight)));
  return points;
}

// The entries of one palette with, for each, its kNearby nearest entries
// by increasing distance: the nearest-entry search of the iteration. A
// point farther out than they reach is compared with every entry.
class TEntryNeighbours {
 public:
  static constexpr int32_t kNearby = 32;

  TEntryNeighbours(const std::vector<TBestEntry>& Entries)
      : FCount(int32_t(Entries.size())), FNearby(std::min(FCount, kNearby)) {
    for (const TBestEntry& e : Entries) {
      FColors.push_back(ColorOf(e));
      FOpaque.push_back(IsOpaque(e));
    }
    FOrder.resize(size_t(FCount) * size_t(FNearby));
    FReach.resize(size_t(FCount));
    // Built anew at every iteration, row by row on the worker threads: the
    // nearest selected before they are sorted, which took this from a third
    // of the assignment's time, as keys (distance << 8 | entry, below 2^32
    // as distances are below 2^24): nearest first, the lower entry first
    // among equals. Each distance is computed twice (the measure is
    // symmetric), which costs less than keeping a table of them.
    const size_t n = size_t(FCount);
    const bool opaque = std::all_of(FOpaque.begin(), FOpaque.end(), [](uint8_t O) { return O != 0; });
    const int bands = int(std::clamp<int64_t>(FCount / 64, 1, LuWorkerThreads()));
    RunRowBands(bands, FCount, [&](int, int64_t First, int64_t End) {
      std::vector<uint32_t> keys(n);
      for (int64_t i = First; i < End; ++i) {
        const TBestColor& c = FColors[size_t(i)];
        if (opaque)
          for (size_t j = 0; j < n; ++j) keys[j] = SameAlphaDistance(c, FColors[j]) << 8 | uint32_t(j);
        else
          for (size_t j = 0; j < n; ++j) keys[j] = BestDistance(c, FColors[j]) << 8 | uint32_t(j);
        if (FNearby < FCount) std::nth_element(keys.begin(), keys.begin() + (FNearby - 1), keys.end());
        std::sort(keys.begin(), keys.begin() + FNearby);
        for (int32_t k = 0; k < FNearby; ++k)
          FOrder[size_t(i) * size_t(FNearby) + size_t(k)] = TNeighbour{keys[size_t(k)] >> 8, keys[size_t(k)] & 255};
        // Entries past the list are at least this far: up to it the list is
        // complete, and ties at it may lie outside, so only closer counts.
        FReach[size_t(i)] = FNearby < FCount ? keys[size_t(FNearby - 1)] >> 8 : UINT32_MAX;
      }
    });
    for (int32_t j = 0; j < FCount; ++j)
      if (FOpaque[size_t(j)]) {
        FFirstOpaque = j;
        break;
      }
  }

  bool Allowed(const TFitPoint& P, uint32_t Entry) const { return !P.Opaque || FOpaque[Entry]; }
  // A start for a point that has none.
  uint32_t AnyFor(const TFitPoint& P) const { return P.Opaque ? uint32_t(FFirstOpaque) : 0; }

  // The nearest allowed entry (lowest number on ties) and its distance.
  uint32_t Nearest(const TFitPoint& P, uint32_t Guess, uint32_t& Distance) const {
    return P.Opaque ? Search<true>(P, Guess, Distance) : Search<false>(P, Guess, Distance);
  }

 private:
  // An opaque point is only compared with opaque entries, of its own alpha.
  template <bool Opaque>
  uint32_t Search(const TFitPoint& P, uint32_t Guess, uint32_t& Distance) const {
    auto distance = [&P, this](uint32_t Entry) {
      if constexpr (Opaque) return SameAlphaDistance(P.Color, FColors[Entry]);
      else return BestDistance(P.Color, FColors[Entry]);
    };
    auto allowed = [this](uint32_t Entry) { return !Opaque || FOpaque[Entry]; };
    uint32_t best = Guess, bestDistance = distance(Guess);
    const uint32_t reach = 4 * bestDistance;
    if (reach >= FReach[Guess]) {
      for (uint32_t j = 0; j < uint32_t(FCount); ++j) {
        if (!allowed(j)) continue;
        const uint32_t d = distance(j);
        if (d < bestDistance || (d == bestDistance && j < best)) {
          best = j;
          bestDistance = d;
        }
      }
      Distance = bestDistance;
      return best;
    }
    const TNeighbour* row = &FOrder[size_t(Guess) * size_t(FNearby)];
    for (int32_t k = 0; k < FNearby && row[k].Distance <= reach; ++k) {
      const uint32_t j = row[k].Entry;
      if (!allowed(j)) continue;
      const uint32_t d = distance(j);
      if (d < bestDistance || (d == bestDistance && j < best)) {
        best = j;
        bestDistance = d;
      }
    }
    Distance = bestDistance;
    return best;
  }

  struct TNeighbour {
    uint32_t Distance;
    uint32_t Entry;
  };
  int32_t FCount;
  int32_t FNearby;
  int32_t FFirstOpaque = 0;
  std::vector<uint32_t> FReach;
  std::vector<TBestColor> FColors;
  std::vector<uint8_t> FOpaque;
  std::vector<TNeighbour> FOrder;
};

// The sums of the points given each entry, and the error.
struct TTotals {
  std::vector<int64_t> Sum;  // 4 per entry
  std::vector<uint64_t> Weight;
  std::vector<uint64_t> EntryError;
  uint64_t Error = 0;
  explicit TTotals(size_t Entries) : Sum(4 * Entries), Weight(Entries), EntryError(Entries) {}
};

// How the search for a point's nearest entry starts: from the entry the
// point was given before, or, when it has none yet, from the one the point
// before it was just given (points come in colour order, so neighbours lie
// close; started from any one entry, most points would be compared with
// every entry). The answer is the same either way: only the work differs.
enum class TStart { Given, Previous };

// Gives every point its nearest entry and returns the totals of the
// assignment.
TTotals Assign(const std::vector<TFitPoint>& Points, const std::vector<TBestEntry>& Entries,
               std::vector<uint8_t>& Given, TStart Start = TStart::Given) {
  const TEntryNeighbours neighbours(Entries);
  const int64_t count = int64_t(Points.size());
  const int bands = int(std::clamp<int64_t>(count / 4096, 1, LuWorkerThreads()));
  std::vector<TTotals> parts(size_t(bands), TTotals(Entries.size()));
  // Points far from the entries, or among many close ones, take more
  // comparisons, and they gather in parts of the colour order (halves of
  // the benchmark photograph's points took 1.1 and 0.5 ms); and a thread
  // made for the pass may start a millisecond late on a busy machine. So
  // each thread takes the next stretch of points as it finishes one.
  constexpr int64_t kStretch = 256;
  std::atomic<int64_t> next = 0;
  RunRowBands(bands, bands, [&](int Band, int64_t, int64_t) {
    TTotals& t = parts[size_t(Band)];
    for (int64_t first; (first = next.fetch_add(kStretch, std::memory_order_relaxed)) < count;)
      for (int64_t i = first, end = std::min(first + kStretch, count); i < end; ++i) {
        const TFitPoint& p = Points[size_t(i)];
        uint32_t guess = Start == TStart::Given || i == first ? Given[size_t(i)] : Given[size_t(i) - 1];
        if (guess >= Entries.size() || !neighbours.Allowed(p, guess)) guess = neighbours.AnyFor(p);
        uint32_t distance;
        const uint32_t e = neighbours.Nearest(p, guess, distance);
        Given[size_t(i)] = uint8_t(e);
        t.Error += p.Weight * distance;
        t.EntryError[e] += p.Weight * distance;
        t.Weight[e] += p.Weight;
        for (int c = 0; c < 4; ++c) t.Sum[4 * e + c] += p.Sum[c];
      }
  });
  TTotals total = std::move(parts[0]);
  for (size_t b = 1; b < parts.size(); ++b) {
    total.Error += parts[b].Error;
    for (size_t k = 0; k < total.Sum.size(); ++k) total.Sum[k] += parts[b].Sum[k];
    for (size_t k = 0; k < total.Weight.size(); ++k) {
      total.Weight[k] += parts[b].Weight[k];
      total.EntryError[k] += parts[b].EntryError[k];
    }
  }
  return total;
}

// Each entry moved to the mean of its points; an entry without points to
// the worst served point of its kind not yet taken. The fixed transparent
// entry stays.
std::vector<TBestEntry> Moved(const std::vector<TFitPoint>& Points, const std::vector<TBestEntry>& Entries,
                              const std::vector<uint8_t>& Given, const TTotals& Totals, size_t Fixed) {
  std::vector<TBestEntry> moved = Entries;
  std::vector<size_t> empty;
  for (size_t e = Fixed; e < Entries.size(); ++e) {
    if (Totals.Weight[e] == 0) {
      empty.push_back(e);
      continue;
    }
    moved[e] = EntryOf(&Totals.Sum[4 * e], Totals.Weight[e], IsOpaque(Entries[e]));
  }
  if (empty.empty()) return moved;
  std::vector<std::pair<uint64_t, uint32_t>> worst;  // (weighted error, point)
  for (size_t i = 0; i < Points.size(); ++i) {
    const TFitPoint& p = Points[i];
    worst.push_back({p.Weight * BestDistance(p.Color, ColorOf(Entries[Given[i]])), uint32_t(i)});
  }
  const size_t n = std::min(worst.size(), empty.size());
  std::partial_sort(worst.begin(), worst.begin() + ptrdiff_t(n), worst.end(),
                    [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  for (size_t k = 0; k < n && worst[k].first > 0; ++k) {
    const TFitPoint& p = Points[worst[k].second];
    const int64_t sum[4] = {p.Color.V[0], p.Color.V[1], p.Color.V[2], p.Color.V[3]};
    moved[empty[k]] = EntryOf(sum, 1, p.Opaque);
  }
  return moved;
}

// Transparent first, then the others with alpha below 255 by decreasing use
// (ties by value), then the opaque ones in their order; unused ones dropped.
std::vector<TBestEntry> Ordered(const std::vector<TBestEntry>& Entries, const TTotals& Totals, size_t Fixed) {
  std::vector<size_t> order;
  for (size_t e = Fixed; e < Entries.size(); ++e)
    if (Totals.Weight[e] > 0) order.push_back(e);
  auto value = [&](size_t e) {
    const TBestEntry& x = Entries[e];
    return uint32_t(x.Alpha) << 24 | uint32_t(x.Red) << 16 | uint32_t(x.Green) << 8 | x.Blue;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const bool oa = IsOpaque(Entries[a]), ob = IsOpaque(Entries[b]);
    if (oa != ob) return ob;
    if (oa) return false;
    if (Totals.Weight[a] != Totals.Weight[b]) return Totals.Weight[a] > Totals.Weight[b];
    return value(a) < value(b);
  });
  std::vector<TBestEntry> result(Entries.begin(), Entries.begin() + ptrdiff_t(Fixed));
  for (size_t e : order) result.push_back(Entries[e]);
  return result;
}

struct TFit {
  std::vector<TBestEntry> Entries;
  std::vector<uint8_t> Given;  // each point's entry
  TTotals Totals;              // of that assignment
};

// Lloyd's iterations from an assigned Fit, each kept only when it lowers
// the error (appended to Trace when given), until one lowers it by less
// than a 1 / kSettled share or Budget (decremented) is spent.
void Settle(const std::vector<TFitPoint>& Points, TFit& Fit, size_t Fixed, int& Budget,
            std::vector<uint64_t>* Trace) {
  while (Budget > 0 && Fit.Totals.Error > 0) {
    --Budget;
    TFit next{Moved(Points, Fit.Entries, Fit.Given, Fit.Totals, Fixed), Fit.Given, TTotals(0)};
    next.Totals = Assign(Points, next.Entries, next.Given);
    if (next.Totals.Error >= Fit.Totals.Error) return;
    const bool settled = (Fit.Totals.Error - next.Totals.Error) < Fit.Totals.Error / kSettled;
    Fit = std::move(next);
    if (Trace) Trace->push_back(Fit.Totals.Error);
    if (settled) return;
  }
}

// Lloyd's iteration only moves entries locally. This moves the entries that
// are cheapest to lose (their colours' weight times the distance to the
// nearest other entry of their kind: what giving their colours to it
// would add) into the clusters with the largest error, each to the
// cluster's worst served colour, when the first costs less than half the
// second, and assigns again. False when nothing moved.
bool Relocate(const std::vector<TFitPoint>& Points, TFit& Fit, size_t Fixed) {
  const size_t count = Fit.Entries.size();
  std::vector<TBestColor> colors(count);
  for (size_t e = 0; e < count; ++e) colors[e] = ColorOf(Fit.Entries[e]);
  std::vector<uint64_t> cost(count, UINT64_MAX);
  for (size_t e = Fixed; e < count; ++e) {
    uint32_t nearest = UINT32_MAX;
    for (size_t f = Fixed; f < count; ++f)
      if (f != e && IsOpaque(Fit.Entries[f]) == IsOpaque(Fit.Entries[e]))
        nearest = std::min(nearest, BestDistance(colors[e], colors[f]));
    if (nearest != UINT32_MAX) cost[e] = Fit.Totals.Weight[e] * nearest;
  }
  // The worst served point of every cluster.
  std::vector<uint64_t> worstError(count, 0);
  std::vector<uint32_t> worstPoint(count, UINT32_MAX);
  for (size_t i = 0; i < Points.size(); ++i) {
    const uint32_t e = Fit.Given[i];
    const uint64_t err = Points[i].Weight * BestDistance(Points[i].Color, colors[e]);
    if (err > worstError[e]) {
      worstError[e] = err;
      worstPoint[e] = uint32_t(i);
    }
  }
  std::vector<uint32_t> donors, receivers;
  for (size_t e = Fixed; e < count; ++e) {
    donors.push_back(uint32_t(e));
    receivers.push_back(uint32_t(e));
  }
  std::sort(donors.begin(), donors.end(), [&](uint32_t a, uint32_t b) { return cost[a] != cost[b] ? cost[a] < cost[b] : a < b; });
  std::sort(receivers.begin(), receivers.end(), [&](uint32_t a, uint32_t b) {
    const uint64_t x = Fit.Totals.EntryError[a], y = Fit.Totals.EntryError[b];
    return x != y ? x > y : a < b;
  });
  const size_t moves = std::max<size_t>(1, count / kRelocatedShare);
  std::vector<bool> touched(count, false);
  size_t moved = 0;
  for (size_t d = 0, r = 0; d < donors.size() && r < receivers.size() && moved < moves; ++r) {
    const uint32_t receiver = receivers[r];
    if (touched[receiver] || worstPoint[receiver] == UINT32_MAX) continue;
    while (d < donors.size() && (touched[donors[d]] || donors[d] == receiver ||
                                 IsOpaque(Fit.Entries[donors[d]]) != Points[worstPoint[receiver]].Opaque))
      ++d;
    if (d == donors.size() || cost[donors[d]] >= Fit.Totals.EntryError[receiver] / 2) break;
    const uint32_t donor = donors[d];
    const TFitPoint& p = Points[worstPoint[receiver]];
    const int64_t sum[4] = {p.Color.V[0], p.Color.V[1], p.Color.V[2], p.Color.V[3]};
    Fit.Entries[donor] = EntryOf(sum, 1, p.Opaque);
    touched[donor] = touched[receiver] = true;
    ++moved;
  }
  if (moved == 0) return false;
  Fit.Totals = Assign(Points, Fit.Entries, Fit.Given);
  return true;
}

}  // namespace

TBestPalette RefineBestPalette(std::span<const TBestSample> Samples, bool AnyTransparent,
                               std::vector<TBestEntry> Start, int32_t MaxEntries) {
  TBestPalette result;
  result.HasTransparent = AnyTransparent;
  const size_t fixed = AnyTransparent ? 1 : 0;
  DIBAssert(int64_t(Start.size() + fixed) <= MaxEntries, "RefineBestPalette: Invalid Arguments");
  std::vector<TBestEntry> entries;
  if (AnyTransparent) entries.push_back(TBestEntry{0, 0, 0, 0});
  entries.insert(entries.end(), Start.begin(), Start.end());
  if (Samples.empty() || Start.empty()) {
    result.Entries = AnyTransparent ? entries : std::vector<TBestEntry>{};
    result.Errors.push_back(0);
    return result;
  }
  const std::vector<TFitPoint> points = PointsOf(Samples);
  TFit fit{entries, std::vector<uint8_t>(points.size(), 0), TTotals(0)};
  fit.Totals = Assign(points, fit.Entries, fit.Given, TStart::Previous);
  result.Errors.push_back(fit.Totals.Error);
  int budget = kMostIterations;
  Settle(points, fit, fixed, budget, &result.Errors);
  for (int round = 0; round < kMostRounds && budget > 0; ++round) {
    TFit trial = fit;
    if (!Relocate(points, trial, fixed)) break;
    Settle(points, trial, fixed, budget, nullptr);
    if (trial.Totals.Error >= fit.Totals.Error) break;
    fit = std::move(trial);
    result.Errors.push_back(fit.Totals.Error);
  }
  result.Entries = Ordered(fit.Entries, fit.Totals, fixed);
  return result;
}

std::vector<TBestEntry> DivisionStart(const std::vector<TBestSample>& Samples, int32_t MaxDepth, int32_t MaxEntries,
                                      const TLuProgressProc& Progress) {
  std::vector<TLuColorSample> divided(Samples.size());
  for (size_t i = 0; i < Samples.size(); ++i) {
    const TBestSample& s = Samples[i];
    const TBestColor c = BestColorOf(s.Red, s.Green, s.Blue, s.Alpha);
    // Premultiplied levels, rounded.
    divided[i] = TLuColorSample{(c.V[0] + 2) / 4, (c.V[1] + 2) / 4, (c.V[2] + 2) / 4, int32_t(s.Weight), int32_t(i)};
  }
  RGBQUAD palette[256];
  int32_t paletteCount = 0;
  DivideColorSamples(0, int32_t(divided.size()), 0, MaxDepth, divided.data(), palette, paletteCount, Progress);
  // Per leaf, the sums of its opaque samples and of its others.
  struct TGroup {
    int64_t Sum[4] = {0, 0, 0, 0};
    uint64_t Weight = 0;
  };
  std::vector<TGroup> groups(2 * size_t(paletteCount));
  for (const TLuColorSample& d : divided) {
    const TBestSample& s = Samples[size_t(d.Key)];
    TGroup& g = groups[2 * size_t(d.Count) + (s.Alpha == 255 ? 0 : 1)];
    const TBestColor c = BestColorOf(s.Red, s.Green, s.Blue, s.Alpha);
    for (int ch = 0; ch < 4; ++ch) g.Sum[ch] += int64_t(c.V[ch]) * s.Weight;
    g.Weight += s.Weight;
  }
  struct TCandidate {
    TBestEntry Entry;
    uint64_t Weight;
  };
  std::vector<TCandidate> candidates;
  for (size_t k = 0; k < groups.size(); ++k)
    if (groups[k].Weight > 0) candidates.push_back({EntryOf(groups[k].Sum, groups[k].Weight, k % 2 == 0), groups[k].Weight});
  // Merge away the least used (the last of equals) until they fit, keeping
  // the last opaque one.
  while (int64_t(candidates.size()) > MaxEntries) {
    int64_t opaque = 0;
    for (const TCandidate& c : candidates) opaque += c.Entry.Alpha == 255;
    size_t victim = candidates.size();
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (opaque == 1 && candidates[k].Entry.Alpha == 255) continue;
      if (victim == candidates.size() || candidates[k].Weight <= candidates[victim].Weight) victim = k;
    }
    candidates.erase(candidates.begin() + ptrdiff_t(victim));
  }
  std::vector<TBestEntry> start;
  for (const TCandidate& c : candidates) start.push_back(c.Entry);
  return start;
}
