#include "tests/support/NearestColorReference.h"

#include "dib/convert/color.h"

namespace testing_support {

// Only a strictly smaller distance replaces the best, so ties go to the lower index. An empty
// palette returns 0.
uint8_t NearestColorByScan(std::span<const RGBQUAD> Palette, int32_t Red, int32_t Green, int32_t Blue) {
  size_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (size_t i = 0; i < Palette.size(); ++i) {
    const RGBQUAD& e = Palette[i];
    const int32_t d = SquaredDistance(e.rgbRed, e.rgbGreen, e.rgbBlue, Red, Green, Blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return uint8_t(best);
}

}  // namespace testing_support
