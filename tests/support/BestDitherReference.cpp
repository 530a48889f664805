/*
 * Dithers each pixel onto a palette with serpentine error diffusion, one band of kBestDitherBand
 * rows at a time, and error is never carried from one band into the next. An opaque pixel that
 * exactly matches an opaque entry takes that entry. Any other opaque pixel adds its received
 * error, is clamped to the opaque entries' range and is matched by BestNearestByScan. A
 * translucent pixel is matched over all entries by premultiplied distance. The share of error a
 * pixel receives shrinks as its local contrast grows. Each pixel's residual is then spread 7/16
 * ahead, and 3/16, 5/16 and 1/16 to the next row.
 */
#include "tests/support/BestDitherReference.h"

#include <algorithm>
#include <cstdlib>

#include "dib/convert/best_mapping.h"
#include "dib/convert/dither.h"
#include "tests/support/BestNearestReference.h"

namespace testing_support {

namespace {

// Premultiplied channels and alpha in sixteenths of a level.
void Sixteenths(int32_t Out[4], const TBestEntry& E) {
  // BestColorOf's quarter-level channels are multiplied by 4, turning them into sixteenths, the
  // unit the error is worked in.
  const TBestColor c = BestColorOf(E.Red, E.Green, E.Blue, E.Alpha);
  for (int k = 0; k < 4; ++k) Out[k] = 4 * c.V[k];
}

}  // namespace

std::vector<uint8_t> BestDitherByScan(const TSourceRows& Rows, int SourceBits, const std::vector<TBestEntry>& Entries) {
  const int32_t w = Rows.Width;
  const int64_t h = Rows.Height;
  const int bytes = SourceBits / 8;
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  // The opaque entries' range and step limit (all entries' when none is opaque).
  std::vector<RGBQUAD> steps;
  // The bounds start inverted and are tightened to the opaque entries' channels in sixteenths.
  // This keeps an opaque pixel plus its error inside the span of colours the palette covers.
  int32_t low[3] = {16 * 255, 16 * 255, 16 * 255}, high[3] = {0, 0, 0};
  for (const TBestEntry& e : Entries)
    if (e.Alpha == 255) {
      steps.push_back(RGBQUAD{e.Blue, e.Green, e.Red, 0});
      const int32_t v[3] = {e.Red, e.Green, e.Blue};
      for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], 16 * v[k]), high[k] = std::max(high[k], 16 * v[k]);
    }
  if (steps.empty())
    for (const TBestEntry& e : Entries) steps.push_back(RGBQUAD{e.Blue, e.Green, e.Red, 0});
  // Every received error is clamped to plus or minus this limit.
  const int32_t limit = 4 * CarriedLimit(steps);
  const bool fine = Entries.size() > 16;
  // Worked example with more than 16 entries: contrast 30 gives 14 - 20 * 8 / 20 = 6. Contrast 0
  // gives 14 + 4 = 18, which is clamped to 14. With 16 entries or fewer, contrast 18 gives 13 - 12
  // * 9 / 12 = 4.
  const int32_t most = fine ? 14 : 13, least = fine ? 6 : 4, start = fine ? 10 : 6, span = fine ? 20 : 12;

  // Each band starts with no carried error, so bands are dithered independently of one another.
  for (int64_t band = 0; band < h; band += kBestDitherBand) {
    // Errors passed to each column of the next row, in 256ths of a level.
    std::vector<int32_t> carried(4 * size_t(w), 0);
    for (int64_t y = band; y < std::min(h, band + kBestDitherBand); ++y) {
      std::vector<int32_t> next(4 * size_t(w), 0);
      // Even rows run left to right and odd rows right to left. The step then flips, so "ahead"
      // and the diagonals follow the direction of travel.
      const bool forward = y % 2 == 0;
      int32_t ahead[4] = {0, 0, 0, 0};
      for (int32_t n = 0; n < w; ++n) {
        const int32_t x = forward ? n : w - 1 - n;
        auto level = [&](int64_t Y, int32_t X, int k) {
          // Coordinates are clamped to the image, so an edge pixel compares itself with itself.
          // Rows above and below are read across band borders.
          return int32_t(Rows.Row(std::clamp<int64_t>(Y, 0, h - 1))[bytes * std::clamp(X, 0, w - 1) + k]);
        };
        const uint8_t* p = Rows.Row(y) + bytes * x;
        const uint8_t alpha = bytes == 4 ? p[3] : 255;
        int32_t contrast = 0;
        for (int k = 0; k < 3; ++k) {
          const int32_t c = 2 * level(y, x, k);
          contrast = std::max({contrast, std::abs(c - level(y, x - 1, k) - level(y, x + 1, k)),
                               std::abs(c - level(y - 1, x, k) - level(y + 1, x, k))});
        }
        // Contrast is the largest second difference, horizontal or vertical, over the three
        // channels.
        const int32_t share = std::clamp(most - (contrast - start) * (most - least) / span, least, most);
        int32_t error[4] = {0, 0, 0, 0};
        uint8_t index = 0;
        const auto own = std::find_if(Entries.begin(), Entries.end(), [p](const TBestEntry& e) {
          return e.Alpha == 255 && e.Red == p[2] && e.Green == p[1] && e.Blue == p[0];
        });
        // An opaque pixel matching an opaque entry takes the first such entry and passes on no
        // error. A pixel of alpha 0 keeps index 0 and also passes on none.
        if (alpha == 255 && own != Entries.end()) {
          index = uint8_t(own - Entries.begin());
        } else if (alpha != 0) {
          int32_t received[4], a[4], entry[4];
          for (int k = 0; k < 4; ++k)
            received[k] = std::clamp((((carried[4 * size_t(x) + k] + ahead[k] + 8) >> 4) * share) >> 4, -limit, limit);
          if (alpha == 255) {
            const int32_t v[3] = {p[2], p[1], p[0]};
            for (int k = 0; k < 3; ++k) a[k] = std::clamp(16 * v[k] + received[k], low[k], high[k]);
            // The adjusted colour is rounded back to whole levels for the opaque-only search. The
            // error is still measured in sixteenths against the chosen entry.
            index = BestNearestByScan(Entries, uint8_t((a[0] + 8) >> 4), uint8_t((a[1] + 8) >> 4),
                                      uint8_t((a[2] + 8) >> 4), 255);
            Sixteenths(entry, Entries[index]);
            for (int k = 0; k < 3; ++k) error[k] = a[k] - entry[k];
          } else {
            Sixteenths(a, TBestEntry{p[2], p[1], p[0], alpha});
            for (int k = 0; k < 4; ++k) a[k] = std::clamp(a[k] + received[k], 0, 16 * 255);
            // The search takes quarters of a level, premultiplied.
            const TBestColor q{{(a[0] + 2) >> 2, (a[1] + 2) >> 2, (a[2] + 2) >> 2, (a[3] + 2) >> 2}};
            uint32_t bestDistance = UINT32_MAX;
            for (size_t i = 0; i < Entries.size(); ++i) {
              const TBestEntry& e = Entries[i];
              const uint32_t d = BestDistance(q, BestColorOf(e.Red, e.Green, e.Blue, e.Alpha));
              if (d < bestDistance) bestDistance = d, index = uint8_t(i);
            }
            Sixteenths(entry, Entries[index]);
            for (int k = 0; k < 4; ++k) error[k] = a[k] - entry[k];
          }
        }
        out[size_t(y) * size_t(w) + size_t(x)] = index;
        const int32_t step = forward ? 1 : -1;
        for (int k = 0; k < 4; ++k) {
          // The four weights add up to 16, so a whole residual is passed on, kept in 256ths of a
          // level.
          ahead[k] = 7 * error[k];
          auto add = [&](int32_t X, int32_t Share) {
            if (X >= 0 && X < w) next[4 * size_t(X) + k] += Share * error[k];
          };
          add(x - step, 3);
          add(x, 5);
          add(x + step, 1);
        }
      }
      carried.swap(next);
    }
  }
  return out;
}

}  // namespace testing_support
