// The Best reduction: the picture's weighted colours, Fine's division as
// the start (of the premultiplied colours when there is alpha), k-means
// (best_palette.h), then the mapping (best_mapping.h).
//
// Design record
// - 24-bit pictures are counted in the sparse colour table the Fine
//   reduction uses (color_counts.h), so the start is exactly Fine's
//   palette, and each colour's slot takes its entry for the mapping: one
//   nearest search per distinct colour, a table lookup per pixel.
// - 32-bit pictures (icons, sprites: few pixels, alpha) are counted by RGBA
//   value in an open-addressing table; fully transparent pixels are one
//   count, whatever their colour.
#include "dib/convert/reduce_best.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/best_mapping.h"
#include "dib/convert/best_palette.h"
#include "dib/convert/color_counts.h"
#include "dib/convert/reduce_exact.h"
#include "dib/convert/reduce_fine.h"
#include "dib/convert/reduce_options.h"
#include "dib/convert/reduce_rows.h"
#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"
#include "dib/convert/uninitialized_vector.h"

namespace {

constexpr const char* kName = "ReduceBest";

// A 32-bit pixel as one word: blue | green << 8 | red << 16 | alpha << 24.
uint32_t PixelOf(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// Pixel counts of the RGBA values of a picture, fully transparent pixels
// apart; a value can be replaced by the pixel's entry once counted.
class TRgbaCounts {
 public:
  TRgbaCounts() : FKeys(kFirstSize, 0), FValues(kFirstSize, 0) {}

  void Add(uint32_t Pixel) {
    if ((Pixel >> 24) == 0) {
      ++FTransparent;
      return;
    }
    size_t s = SlotOf(Pixel);
    if (FKeys[s] == 0) {
      if (2 * (FCount + 1) > FKeys.size()) {
        Grow();
        s = SlotOf(Pixel);
      }
      FKeys[s] = Pixel;
      ++FCount;
    }
    ++FValues[s];
  }
  // A counted, not fully transparent pixel's value.
  uint32_t& Value(uint32_t Pixel) { return FValues[SlotOf(Pixel)]; }
  uint64_t Transparent() const { return FTransparent; }
  // Colours, fully transparent pixels counted as one.
  int64_t Colors() const { return int64_t(FCount) + (FTransparent > 0 ? 1 : 0); }
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (size_t s = 0; s < FKeys.size(); ++s)
      if (FKeys[s] != 0) Visit(FKeys[s], FValues[s]);
  }
  template <class TVisit>
  void ForEachValue(TVisit&& Visit) {
    for (size_t s = 0; s < FKeys.size(); ++s)
      if (FKeys[s] != 0) Visit(FKeys[s], FValues[s]);
  }

 private:
  static constexpr size_t kFirstSize = 1024;
  // The slot holding Pixel, or the free slot where it would go. A key of
  // 0 is free: it is a transparent pixel, never stored.
  size_t SlotOf(uint32_t Pixel) const {
    const size_t mask = FKeys.size() - 1;
    for (size_t s = (Pixel * 2654435761u) & mask;; s = (s + 1) & mask)
      if (FKeys[s] == Pixel || FKeys[s] == 0) return s;
  }
  void Grow() {
    std::vector<uint32_t> keys(2 * FKeys.size(), 0), values(2 * FKeys.size(), 0);
    keys.swap(FKeys);
    values.swap(FValues);
    for (size_t s = 0; s < keys.size(); ++s)
      if (keys[s] != 0) {
        const size_t t = SlotOf(keys[s]);
        FKeys[t] = keys[s];
        FValues[t] = values[s];
      }
  }

  std::vector<uint32_t> FKeys, FValues;
  size_t FCount = 0;
  uint64_t FTransparent = 0;
};

int64_t PixelCount(const TSourceRows& Rows) { return Rows.Width > 0 ? int64_t(Rows.Width) * Rows.Height : 0; }

void Commit(TLuPixelBlock& Block, const TLuDIBData& Src, int BitCount, const std::vector<TBestEntry>& Entries,
            TLuDIBData& Dst, uint8_t Alpha[256]) {
  RGBQUAD colors[256];
  uint8_t alpha[256];
  std::fill(alpha, alpha + 256, uint8_t(255));
  for (size_t i = 0; i < Entries.size(); ++i) {
    colors[i] = RGBQUAD{Entries[i].Blue, Entries[i].Green, Entries[i].Red, 0};
    alpha[i] = Entries[i].Alpha;
  }
  Dst = CommitReduction(Block, Src, BitCount, {colors, Entries.size()});
  std::copy(alpha, alpha + 256, Alpha);
}

// Each counted colour's slot set to its entry, the colours shared out among
// the worker threads (each has its own search).
void SlotsToEntries(const TColorList& Colors, TColorCounts& Counts, const TBestPalette& Palette) {
  const int64_t n = int64_t(Colors.size());
  RunRowBands(int(std::clamp<int64_t>(n / 65536, 1, LuWorkerThreads())), n, [&](int, int64_t First, int64_t End) {
    TBestNearest nearest(Palette);
    for (int64_t i = First; i < End; ++i) {
      const uint32_t c = Colors[size_t(i)].Color;
      Counts.Slot(c) = nearest.Opaque(int32_t(c >> 16), int32_t((c >> 8) & 255), int32_t(c & 255));
    }
  });
}

// Error diffusion mixes entries, so it can give an area no colour outside
// the span of the entries; the k-means entries, each its colours' mean, sit
// inside their colours' span. With few entries the outermost ones stand for
// wide ranges, and the picture's extremes lose most: on the Infinite-Sea
// photograph at 16 colours, the sun's glare (0.5% of the picture) made a
// fifth of the blurred error. So before diffusing, each outermost entry is
// moved a tenth of the way toward the mean of its colours that lie beyond
// it. Measured at 16 colours: blurred PSNR +0.15 dB on that photograph and
// +0.06 on the nuthatch, for 0.001-0.002 of SSIM; a fifth gave +0.29 dB
// there but cost the nuthatch 0.007 of SSIM. 256 entries span a picture
// already.
constexpr size_t kMostSpreadEntries = 16;
constexpr int64_t kSpreadShare = 10;  // the step: 1/kSpreadShare of the way

// An entry is outermost when no entry lies farther than it along the line
// from the picture's mean colour through it; its colours beyond it are
// those farther along that line. Integer arithmetic, so the same everywhere.
void SpreadForDithering(const TColorList& Colors, TColorCounts& Counts, TBestPalette& Palette) {
  const size_t n = Palette.Entries.size();
  if (n < 2) return;
  // Each colour's pixel count, before its slot is given its entry.
  std::vector<int64_t> counts(Colors.size());
  for (size_t i = 0; i < Colors.size(); ++i) counts[i] = Counts.Slot(Colors[i].Color);
  SlotsToEntries(Colors, Counts, Palette);
  auto levels = [](uint32_t C) { return std::array<int64_t, 3>{C >> 16, (C >> 8) & 255, C & 255}; };
  auto entryLevels = [&Palette](size_t E) {
    const TBestEntry& e = Palette.Entries[E];
    return std::array<int64_t, 3>{e.Red, e.Green, e.Blue};
  };
  std::array<int64_t, 3> sum{};
  int64_t weight = 0;
  for (size_t i = 0; i < Colors.size(); ++i) {
    const std::array<int64_t, 3> v = levels(Colors[i].Color);
    for (int k = 0; k < 3; ++k) sum[k] += counts[i] * v[k];
    weight += counts[i];
  }
  if (weight == 0) return;
  // The mean in 256ths of a level, and each entry's direction from it.
  std::array<int64_t, 3> mean;
  for (int k = 0; k < 3; ++k) mean[k] = 256 * sum[k] / weight;
  std::vector<std::array<int64_t, 3>> away(n);
  for (size_t e = 0; e < n; ++e)
    for (int k = 0; k < 3; ++k) away[e][k] = 256 * entryLevels(e)[k] - mean[k];
  auto along = [&away](size_t E, const std::array<int64_t, 3>& V) {
    return away[E][0] * V[0] + away[E][1] * V[1] + away[E][2] * V[2];
  };
  std::vector<bool> outermost(n, true);
  for (size_t e = 0; e < n; ++e)
    for (size_t o = 0; o < n && outermost[e]; ++o)
      if (along(e, away[o]) > along(e, away[e])) outermost[e] = false;
  std::vector<std::array<int64_t, 4>> beyond(n, {0, 0, 0, 0});  // level sums, then weight
  for (size_t i = 0; i < Colors.size(); ++i) {
    const size_t e = Counts.Slot(Colors[i].Color);
    if (!outermost[e]) continue;
    const std::array<int64_t, 3> v = levels(Colors[i].Color), entry = entryLevels(e);
    if (along(e, {v[0] - entry[0], v[1] - entry[1], v[2] - entry[2]}) <= 0) continue;
    for (int k = 0; k < 3; ++k) beyond[e][k] += counts[i] * v[k];
    beyond[e][3] += counts[i];
  }
  for (size_t e = 0; e < n; ++e) {
    const int64_t w = beyond[e][3];
    if (w == 0) continue;
    TBestEntry& entry = Palette.Entries[e];
    // entry + (mean beyond - entry) / kSpreadShare, rounded: every term
    // is positive.
    auto moved = [w, &beyond, e](int64_t Level, int k) {
      const int64_t num = (kSpreadShare - 1) * Level * w + beyond[e][size_t(k)], den = kSpreadShare * w;
      return uint8_t((2 * num + den) / (2 * den));
    };
    entry.Red = moved(entry.Red, 0);
    entry.Green = moved(entry.Green, 1);
    entry.Blue = moved(entry.Blue, 2);
  }
}

// Counts Rows' colours into Counts (Colors: each once) and fits the palette,
// starting from Fine's.
TBestPalette TrueColorPalette(const TSourceRows& Rows, TColorCounts& Counts, TColorList& Colors, int BitCount,
                              const TLuProgressProc& Progress) {
  TPalette fine;
  Colors = DivideCountedColors(Rows, Counts, BitCount, fine, Progress);
  // The division has put entries in the list's counts: each colour's
  // count is in its slot, one lookup in the table each, on the workers.
  const int64_t n = int64_t(Colors.size());
  TUninitializedVector<TBestSample> samples(Colors.size());
  RunRowBands(int(std::clamp<int64_t>(n / 65536, 1, LuWorkerThreads())), n, [&](int, int64_t First, int64_t End) {
    for (int64_t i = First; i < End; ++i) {
      const uint32_t c = Colors[size_t(i)].Color;
      samples[size_t(i)] = TBestSample{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255, Counts.Slot(c)};
    }
  });
  std::vector<TBestEntry> start;
  for (const RGBQUAD& e : fine.View()) start.push_back({e.rgbRed, e.rgbGreen, e.rgbBlue, 255});
  return RefineBestPalette(samples, false, start, 1 << BitCount);
}

void CountRgba(const TSourceRows& Rows, TRgbaCounts& Counts) {
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* p = Rows.Row(y);
    for (int32_t x = 0; x < Rows.Width; ++x, p += 4) Counts.Add(PixelOf(p));
  }
}

// The palette of the counted RGBA colours, from Fine's division of their
// premultiplied colours.
TBestPalette AlphaPalette(const TRgbaCounts& Counts, int BitCount, const TLuProgressProc& Progress) {
  std::vector<TBestSample> samples;
  Counts.ForEach([&samples](uint32_t p, uint32_t n) {
    samples.push_back({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24), n});
  });
  const bool transparent = Counts.Transparent() > 0;
  const int32_t most = 1 << BitCount;
  const std::vector<TBestEntry> start = DivisionStart(samples, BitCount, most - (transparent ? 1 : 0), Progress);
  return RefineBestPalette(samples, transparent, start, most);
}

void CheckSource(const TLuDIBData& Src, int BitCount) {
  const int bits = Src.Header.biBitCount;
  if ((bits != 24 && bits != 32) || Src.Header.biCompression != BI_RGB ||
      (BitCount != 8 && BitCount != 4 && BitCount != 1))
    throw ELuDIBBadDIBType(std::string(kName) + ": Invalid Bitcount");
}

void ReduceTrueColorBest(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                         uint8_t Alpha[256], const TLuProgressProc& Progress) {
  if (ReduceWithoutDivision(Src, Dst, BitCount, Options, Progress)) {
    std::fill(Alpha, Alpha + 256, uint8_t(255));
    return;
  }
  const TSourceRows rows = SourceRows(Src, kName);
  if (Options.Dither) {
    TBestPalette palette;
    {
      TColorCounts counts(PixelCount(rows));
      TColorList colors;
      palette = TrueColorPalette(rows, counts, colors, BitCount, Progress);
      if (palette.Entries.size() <= kMostSpreadEntries) SpreadForDithering(colors, counts, palette);
    }
    // Made once the counts are given back: the output block then takes the
    // front of theirs, whose pages the counting touched already (first
    // touches are the dear part under a hypervisor).
    TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
    DitherToBestPalette(rows, 24, palette, BitCount, block.Bits(), Progress);
    return Commit(block, Src, BitCount, palette.Entries, Dst, Alpha);
  }
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
  TColorCounts counts(PixelCount(rows));
  TColorList colors;
  TBestPalette palette = TrueColorPalette(rows, counts, colors, BitCount, Progress);
  if (!palette.Entries.empty()) {
    SlotsToEntries(colors, counts, palette);
    MapPixelsBySlot(rows, counts, BitCount, block.Bits());
  }
  Commit(block, Src, BitCount, palette.Entries, Dst, Alpha);
}

// The picture's own RGBA values, transparent first, then the other
// non-opaque ones, then the opaque ones, each by decreasing use (ties by
// value); every pixel given its own.
std::vector<TBestEntry> OwnEntries(TRgbaCounts& Counts) {
  struct TUse {
    uint32_t Pixel;
    uint32_t Count;
  };
  std::vector<TUse> uses;
  Counts.ForEach([&uses](uint32_t p, uint32_t n) { uses.push_back({p, n}); });
  std::sort(uses.begin(), uses.end(), [](const TUse& a, const TUse& b) {
    const bool oa = (a.Pixel >> 24) == 255, ob = (b.Pixel >> 24) == 255;
    if (oa != ob) return ob;
    return a.Count != b.Count ? a.Count > b.Count : a.Pixel < b.Pixel;
  });
  std::vector<TBestEntry> entries;
  if (Counts.Transparent() > 0) entries.push_back({0, 0, 0, 0});
  for (const TUse& u : uses) {
    Counts.Value(u.Pixel) = uint32_t(entries.size());
    entries.push_back({uint8_t(u.Pixel >> 16), uint8_t(u.Pixel >> 8), uint8_t(u.Pixel), uint8_t(u.Pixel >> 24)});
  }
  return entries;
}

void MapByCounts(const TSourceRows& Rows, TRgbaCounts& Entries, int BitCount, uint8_t* Dst) {
  const int64_t stride = DibStride(Rows.Width, BitCount);
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* src = Rows.Row(y);
    WriteIndexRow(BitCount, Rows.Width, Dst + y * stride, [src, &Entries](int32_t x) {
      const uint32_t p = PixelOf(src + 4 * x);
      return (p >> 24) == 0 ? uint8_t(0) : uint8_t(Entries.Value(p));
    });
  }
}

void ReduceAlphaBest(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                     uint8_t Alpha[256], const TLuProgressProc& Progress) {
  const TSourceRows rows = SourceRows(Src, kName);
  TRgbaCounts counts;
  CountRgba(rows, counts);
  const int32_t most = 1 << BitCount;
  TLuPixelBlock block(ReductionBlockSize(Src, BitCount));
  if (Options.KeepColors != lkcNever) {
    if (counts.Colors() <= most) {
      ProgressSteps(Progress, BitCount);
      const std::vector<TBestEntry> entries = OwnEntries(counts);
      MapByCounts(rows, counts, BitCount, block.Bits());
      if (Options.Dither) ProgressSteps(Progress, BitCount);
      return Commit(block, Src, BitCount, entries, Dst, Alpha);
    }
    if (Options.KeepColors == lkcRequired) RefuseTooManyColors(counts.Colors(), BitCount);
  }
  const TBestPalette palette = AlphaPalette(counts, BitCount, Progress);
  if (Options.Dither) {
    DitherToBestPalette(rows, 32, palette, BitCount, block.Bits(), Progress);
  } else {
    TBestNearest nearest(palette);
    counts.ForEachValue([&nearest](uint32_t p, uint32_t& v) {
      v = nearest.Find(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24));
    });
    MapByCounts(rows, counts, BitCount, block.Bits());
  }
  Commit(block, Src, BitCount, palette.Entries, Dst, Alpha);
}

}  // namespace

void ReduceBest(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                uint8_t Alpha[256], const TLuProgressProc& Progress) {
  CheckSource(Src, BitCount);
  if (Src.Header.biBitCount == 24) return ReduceTrueColorBest(Src, Dst, BitCount, Options, Alpha, Progress);
  ReduceAlphaBest(Src, Dst, BitCount, Options, Alpha, Progress);
}

TBestPalette BuildBestPalette(const TLuDIBData& Src, int BitCount, const TLuProgressProc& Progress) {
  CheckSource(Src, BitCount);
  const TSourceRows rows = SourceRows(Src, kName);
  if (Src.Header.biBitCount == 32) {
    TRgbaCounts counts;
    CountRgba(rows, counts);
    return AlphaPalette(counts, BitCount, Progress);
  }
  TColorCounts counts(PixelCount(rows));
  TColorList colors;
  return TrueColorPalette(rows, counts, colors, BitCount, Progress);
}
