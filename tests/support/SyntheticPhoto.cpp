#include "tests/support/SyntheticPhoto.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testing_support {

OwnedRecord SyntheticPhoto(int32_t Width, int32_t Height, float NoiseSigma) {
  OwnedRecord r = MakeRecord(Width, Height, 24);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, NoiseSigma);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* p = r.Row(y);
    for (int32_t x = 0; x < Width; ++x, p += 3) {
      const float u = float(x) / float(Width), v = float(y) / float(Height);
      const float shade = 0.5f + 0.5f * std::sin(9.0f * u + 4.0f * v) * std::cos(5.0f * v - 3.0f * u);
      const float ch[3] = {40 + 150 * shade * v, 70 + 120 * shade, 90 + 100 * (1 - v) * shade};
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(ch[c] + noise(rng), 0.0f, 255.0f));
    }
  }
  return r;
}

}  // namespace testing_support
