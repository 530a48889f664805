// sample_photo FILE [WIDTH HEIGHT]: writes the synthetic photograph of the
// test support as a 24-bit BMP, for tests that drive programs from outside.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/BmpBuilder.h"
#include "tests/support/SyntheticPhoto.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: sample_photo FILE [WIDTH HEIGHT]\n");
    return 2;
  }
  const int32_t width = argc == 4 ? std::atoi(argv[2]) : 120;
  const int32_t height = argc == 4 ? std::atoi(argv[3]) : 90;
  const testing_support::OwnedRecord photo = testing_support::SyntheticPhoto(width, height, 6.0f);
  testing_support::BmpLayout layout;
  layout.Width = photo.Data.Header.biWidth;
  layout.Height = photo.Data.Header.biHeight;
  layout.BitCount = 24;
  const uint8_t* bits = photo.Data.Pixels();
  layout.Pixels.assign(bits, bits + photo.Stride() * photo.Height());
  const std::vector<uint8_t> bytes = testing_support::BuildBmp(layout);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return out.good() ? 0 : 1;
}
