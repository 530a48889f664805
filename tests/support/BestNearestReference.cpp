/*
 * Finds the nearest entry by checking every one in turn, and the strict comparison keeps the first
 * entry on ties. Colours of alpha 0 or 255 consider only entries of the same alpha. If no entry
 * qualifies, best stays -1 and is returned as 255.
 */
#include "tests/support/BestNearestReference.h"

#include <algorithm>
#include <cstdint>

namespace testing_support {

namespace {

// Premultiplied red, green, blue and alpha in quarters of a level.
void Premultiplied(int64_t Out[4], int64_t R, int64_t G, int64_t B, int64_t A) {
  const int64_t c[3] = {R, G, B};
  // Colour channels are rounded to the nearest quarter level: R 255 with A 128 gives (130560 +
  // 127) / 255 = 512, and alpha becomes 4 * 128 = 512.
  for (int k = 0; k < 3; ++k) Out[k] = (4 * c[k] * A + 127) / 255;
  Out[3] = 4 * A;
}

}  // namespace

uint8_t BestNearestByScan(const std::vector<TBestEntry>& Entries, uint8_t Red, uint8_t Green, uint8_t Blue,
                          uint8_t Alpha) {
  int64_t best = -1, bestDistance = INT64_MAX;
  for (size_t i = 0; i < Entries.size(); ++i) {
    const TBestEntry& e = Entries[i];
    int64_t d;
    if (Alpha == 0) {
      if (e.Alpha != 0) continue;
      d = 0;
    } else if (Alpha == 255) {
      if (e.Alpha != 255) continue;
      d = (e.Red - Red) * (e.Red - Red) + (e.Green - Green) * (e.Green - Green) + (e.Blue - Blue) * (e.Blue - Blue);
    } else {
      int64_t x[4], y[4];
      Premultiplied(x, Red, Green, Blue, Alpha);
      Premultiplied(y, e.Red, e.Green, e.Blue, e.Alpha);
      // Each channel as seen over black or over white, whichever differs more.
      d = 0;
      for (int k = 0; k < 3; ++k) {
        // Over white each colour gains 1020 minus its alpha in quarters, so the white difference
        // is the black difference minus the alpha difference.
        const int64_t black = x[k] - y[k], white = black - (x[3] - y[3]);
        d += std::max(black * black, white * white);
      }
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = int64_t(i);
    }
  }
  return uint8_t(best);
}

}  // namespace testing_support
