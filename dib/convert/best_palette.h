// The palette of the Best reduction: a start palette refined to a picture's
// weighted colours by k-means (Lloyd's iteration), in a space where a
// colour counts as much as it is seen: premultiplied by its opacity.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// A colour as it is fitted: red, green and blue premultiplied by the
// opacity, and the opacity, in quarters of a level (0 .. 1020). An opaque
// colour is four times its levels, so among opaque colours the distance is
// plain RGB distance.
struct TBestColor {
  int32_t V[4];
};

inline TBestColor BestColorOf(uint32_t Red, uint32_t Green, uint32_t Blue, uint32_t Alpha) {
  auto premultiplied = [Alpha](uint32_t C) { return int32_t((4 * C * Alpha + 127) / 255); };
  return TBestColor{{premultiplied(Red), premultiplied(Green), premultiplied(Blue), int32_t(4 * Alpha)}};
}

// Squared distance as the colours are seen over black or over white,
// whichever differs more, channel by channel (libimagequant's measure):
// over black only the premultiplied channels differ, over white each also
// by the alpha difference. Opaque colours: plain RGB distance. Below 2^24;
// its square root is a norm, so the triangle inequality holds.
inline uint32_t BestDistance(const TBestColor& X, const TBestColor& Y) {
  const int32_t a = X.V[3] - Y.V[3];
  uint32_t d = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t black = X.V[c] - Y.V[c], white = black - a;
    d += uint32_t(std::max(black * black, white * white));
  }
  return d;
}

// BestDistance of two colours of the same alpha (two opaque ones): then
// the difference over white is the difference over black, and the measure
// is the plain squared distance of the channels, with less work.
inline uint32_t SameAlphaDistance(const TBestColor& X, const TBestColor& Y) {
  const int32_t r = X.V[0] - Y.V[0], g = X.V[1] - Y.V[1], b = X.V[2] - Y.V[2];
  return uint32_t(r * r + g * g + b * b);
}

// One distinct colour of a picture (straight) and how many pixels have it.
// Fully transparent pixels are never samples.
struct TBestSample {
  uint8_t Red, Green, Blue, Alpha;
  uint32_t Weight;
};

struct TBestEntry {
  uint8_t Red, Green, Blue, Alpha;
};

struct TBestPalette {
  // The transparent entry (0, 0, 0, 0) first when the picture has fully
  // transparent pixels, then the entries with alpha below 255 by decreasing
  // use, then the opaque ones in the order they started in. Entries no
  // sample is nearest to are left out.
  std::vector<TBestEntry> Entries;
  bool HasTransparent = false;
  // The fitted error (pixel-weighted squared distance to the entry each
  // colour is given) of the start palette, then after every iteration kept:
  // an iteration is kept only when it lowers the error, so the list falls.
  std::vector<uint64_t> Errors;
};

// Refines Start, which holds at most MaxEntries entries (one less when
// AnyTransparent: the transparent entry is added), at least one opaque
// entry when a sample is opaque. Opaque samples are only ever given opaque
// entries and the others keep alpha below 255, so kinds never mix. Runs
// until an iteration no longer lowers the error or the iteration budget is
// spent. The same for any LuWorkerThreads().
TBestPalette RefineBestPalette(std::span<const TBestSample> Samples, bool AnyTransparent,
                               std::vector<TBestEntry> Start, int32_t MaxEntries);

// A start for samples with alpha: Fine's division of their premultiplied
// colours to MaxDepth, one entry per leaf and kind (opaque or not), the
// least used merged away until at most MaxEntries are left (keeping one
// opaque entry when a sample is opaque). Progress as the division calls it.
std::vector<TBestEntry> DivisionStart(const std::vector<TBestSample>& Samples, int32_t MaxDepth, int32_t MaxEntries,
                                      const TLuProgressProc& Progress);
