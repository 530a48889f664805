// PNG image data decoded in one call: the filters undone in place against
// the writer's own filters, and whole 8-bit RGB and RGBA files (made by
// libpng, its adaptive filters and many IDAT chunks) read as libpng reads
// them, in one call or, for files laid out otherwise, through libspng.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "dib/formats/png_filters.h"
#include "dib/formats/png_unfilter.h"
#include "palettra/LuPicture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

TEST(PngUnfilter, EveryFilterAtEveryPixelSizeIsUndone) {
  std::mt19937 rng(24);
  for (const int bpp : {1, 2, 3, 4, 6, 8})
    for (const size_t width : {size_t(1), size_t(2), size_t(37)}) {
      SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel, " + std::to_string(width) + " wide");
      const size_t bytes = width * size_t(bpp);
      constexpr uint32_t kRows = 15;  // each filter three times, after each other one
      Bytes picture(bytes * kRows);
      // Smooth with noise, and rows of four levels, where Paeth's ties decide.
      for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i / bytes % 2 ? rng() % 4 * 85 : i / 3 + (i / bytes) * 7 + rng() % 9);
      Bytes stored;
      const Bytes zeros(bytes);
      for (uint32_t y = 0; y < kRows; ++y) {
        const auto filter = TPngFilter((y * 3 + y / 5) % 5);
        stored.push_back(uint8_t(filter));
        stored.resize(stored.size() + bytes);
        FilterRow(filter, picture.data() + bytes * y, y == 0 ? zeros.data() : picture.data() + bytes * (y - 1), bytes,
                  bpp, stored.data() + stored.size() - bytes);
      }
      ASSERT_TRUE(UnfilterRows(stored.data(), bytes, kRows, bpp));
      for (uint32_t y = 0; y < kRows; ++y)
        ASSERT_EQ(Bytes(stored.begin() + long((bytes + 1) * y + 1), stored.begin() + long((bytes + 1) * (y + 1))),
                  Bytes(picture.begin() + long(bytes * y), picture.begin() + long(bytes * (y + 1))))
            << "row " << y;
      stored[(bytes + 1) * 4] = 5;
      EXPECT_FALSE(UnfilterRows(stored.data(), bytes, kRows, bpp)) << "filter type 5";
    }
}

// Png with a tEXt chunk after its image data, or bytes after IEND: files the
// one-call decode leaves to libspng.
Bytes WithTextAfterImageData(const Bytes& Png) {
  Bytes chunk = {0, 0, 0, 5, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 'd'};
  const uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, 9));
  for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(crc >> (24 - 8 * i)));
  Bytes out = Png;
  out.insert(out.end() - 12, chunk.begin(), chunk.end());
  return out;
}
Bytes WithBytesAfterTheEnd(const Bytes& Png) {
  Bytes out = Png;
  out.insert(out.end(), {1, 2, 3});
  return out;
}

// Straight RGB or RGBA samples of the record, top row first.
Bytes Samples(const TLuDIBData& Record) {
  const OwnedRecord r(Record);
  const int bytes = r.Data.Header.biBitCount / 8;
  Bytes out;
  for (int32_t y = r.Height() - 1; y >= 0; --y)
    for (int32_t x = 0; x < r.Width(); ++x) {
      const uint8_t* p = r.Row(y) + x * bytes;
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (bytes == 4) out.push_back(p[3]);
    }
  return out;
}

TEST(PngUnfilter, RgbAndRgbaFilesReadAsLibpngReadsThem) {
  std::mt19937 rng(2024);
  for (const int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    PngPicture layout{161, 123, colorType, 8, false, {}, {}, {}, {}};
    for (int y = 0; y < layout.Height; ++y)
      for (int x = 0; x < layout.Width; ++x)
        for (int c = 0; c < channels; ++c)  // gradients, flat stretches and noise: each filter is chosen somewhere
          layout.Samples.push_back(uint16_t(c == 3 ? (x < 40 ? 255 : x < 60 ? 0 : rng() % 256)
                                            : y < 40 ? (x * (c + 1) + y) & 255
                                            : y < 80 ? (x / 16 * 40 + c * 50) & 255
                                                     : (x + y + rng() % 24) & 255));
    const Bytes png = EncodePng(layout);
    const DecodedPng reference = DecodePngRgbaWithLibpng(png);
    for (const Bytes& file : {png, WithTextAfterImageData(png), WithBytesAfterTheEnd(png)})
      for (const bool keep : {false, true}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(file.size() - png.size()) +
                     " bytes added" + (keep ? ", alpha kept" : ""));
        TLuLoadOptions options;
        options.Background = 0x3366CC;
        options.KeepAlpha = keep;
        const Bytes got = Samples(DecodePicture(file.data(), file.size(), options, nullptr));
        Bytes expected;
        for (size_t i = 0; i < reference.Rgb.size(); i += 4) {
          const uint32_t a = reference.Rgb[i + 3];
          const uint32_t background[3] = {0x33, 0x66, 0xCC};
          for (int c = 0; c < 3; ++c)
            expected.push_back(keep && channels == 4
                                   ? reference.Rgb[i + c]
                                   : uint8_t((reference.Rgb[i + c] * a + background[c] * (255 - a) + 127) / 255));
          if (keep && channels == 4) expected.push_back(uint8_t(a));
        }
        EXPECT_EQ(got, expected);
      }
  }
}

}  // namespace
