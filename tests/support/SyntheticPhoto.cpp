/*
 * Builds 24-bit test pictures. SyntheticPhoto fills a record from MakeRecord with a smooth colour
 * field plus Gaussian noise. BenchPicture first tries to load a BMP whose path comes from an
 * environment variable. It falls back to SyntheticPhoto when opening or reading throws, or when
 * the loaded picture has the wrong size or depth.
 */
#include "tests/support/SyntheticPhoto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "palettra/LuInternalDIB.h"
#include "toolkit/core/Stream.h"

namespace testing_support {

OwnedRecord SyntheticPhoto(int32_t Width, int32_t Height, float NoiseSigma) {
  OwnedRecord r = MakeRecord(Width, Height, 24);
  // A fixed seed gives the same noise on every run, so a given size and sigma always yields the
  // same picture.
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, NoiseSigma);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* p = r.Row(y);
    for (int32_t x = 0; x < Width; ++x, p += 3) {
      const float u = float(x) / float(Width), v = float(y) / float(Height);
      const float shade = 0.5f + 0.5f * std::sin(9.0f * u + 4.0f * v) * std::cos(5.0f * v - 3.0f * u);
      const float ch[3] = {40 + 150 * shade * v, 70 + 120 * shade, 90 + 100 * (1 - v) * shade};
      // Clamping before the cast keeps noisy values past 0 or 255 from wrapping around.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(ch[c] + noise(rng), 0.0f, 255.0f));
    }
  }
  return r;
}

OwnedRecord BenchPicture(const char* Program, const char* Variable, const char* Default, int32_t Width,
                         int32_t Height, float NoiseSigma) {
  const char* env = std::getenv(Variable);
  // An unset variable and an empty one both fall back to Default.
  const std::string path = env && *env ? env : Default;
  // Any std::exception from opening, reading or wrapping the file is swallowed, so a missing or
  // unreadable file only leads to the synthetic picture.
  try {
    TLuInternalDIB storage;
    TFileStream stream(path, TFileMode::fmOpenRead);
    storage.LoadFromStream(&stream);
    OwnedRecord r(storage.Data);
    storage.Data.Bits = nullptr;
    storage.Data.MapHandle = nullptr;
    if (r.Width() == Width && r.Height() == Height && r.Data.Header.biBitCount == 24) {
      std::fprintf(stderr, "%s: %s\n", Program, path.c_str());
      return r;
    }
  } catch (const std::exception&) {
  }
  std::fprintf(stderr, "%s: no picture at %s; using a SYNTHETIC photo-like image\n", Program, path.c_str());
  return SyntheticPhoto(Width, Height, NoiseSigma);
}

}  // namespace testing_support
