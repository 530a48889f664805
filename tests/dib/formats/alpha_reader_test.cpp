// Pictures read with their transparency kept: every reader hands a picture
// with any pixel less than opaque on as 32 bits (blue, green, red, straight
// alpha), exactly as the file held it, and a picture that only declares
// alpha (every pixel opaque) as it would without keeping it. Files are made
// by each format's own library (and BMPs byte by byte), and the expected
// pixels are worked out independently from the samples they were made of.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "palettra/LuPicture.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

constexpr int kWidth = 13, kHeight = 7;  // odd: row padding and every interlace pass

OwnedRecord DecodeKeepingAlpha(const Bytes& File) {
  TLuLoadOptions options;
  options.KeepAlpha = true;
  // A distinct Background makes any pixel blended onto it, instead of keeping its alpha, differ
  // from the expected straight colours.
  options.Background = 0x3366CC;
  return OwnedRecord(DecodePicture(File.data(), File.size(), options));
}

OwnedRecord ReadBmpKeepingAlpha(const Bytes& File) {
  TMemoryStream stream;
  // The file is written into the stream and then rewound, so ReadPicture starts at its header.
  stream.WriteBuffer(File.data(), int64_t(File.size()));
  stream.SetPosition(0);
  TLuLoadOptions options;
  options.KeepAlpha = true;
  return OwnedRecord(ReadPicture(&stream, options));
}

// Packs as 0xAARRGGBB, the form PictureColors results are compared in.
uint32_t Argb(uint32_t A, uint32_t R, uint32_t G, uint32_t B) { return A << 24 | R << 16 | G << 8 | B; }
uint8_t To8(uint32_t V, int Bits) {
  // 16-bit samples scale with rounding. Smaller depths scale exactly with a floor: a 2-bit 2 gives
  // 2·255/3 = 170, and a 1-bit 1 gives 255.
  return Bits == 16 ? uint8_t((V * 255 + 32767) / 65535) : uint8_t(V * 255 / ((1u << Bits) - 1));
}

// ---- PNG ----------------------------------------------------------------

struct PngAlphaCase {
  const char* Name;
  int ColorType, BitDepth;
  bool Interlaced;
  bool Keyed;  // tRNS: a key colour for grey and RGB, entry alpha for palettes
};

class PngAlpha : public ::testing::TestWithParam<PngAlphaCase> {};

TEST_P(PngAlpha, KeepsEveryPixelsColourAndAlpha) {
  const PngAlphaCase& c = GetParam();
  // The seed comes from type and depth, so each case gets its own repeatable samples.
  std::mt19937 rng(uint32_t(c.ColorType * 100 + c.BitDepth));
  const bool palette = c.ColorType == PNG_COLOR_TYPE_PALETTE;
  const int channels = c.ColorType == PNG_COLOR_TYPE_RGB         ? 3
                       : c.ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : c.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  PngPicture png{kWidth, kHeight, c.ColorType, c.BitDepth, c.Interlaced, {}, {}, {}, {}};
  const uint32_t top = (1u << c.BitDepth) - 1;
  // 2^depth entries capped at 40: 1-bit gets 2, 4-bit gets 16, 8-bit gets 40.
  const int entries = palette ? int(std::min<uint32_t>(top + 1, 40)) : 0;
  for (int i = 0; i < entries; ++i) png.Palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  // Palette samples are drawn only up to the last entry, so every index has a colour.
  const uint32_t sampleTop = palette ? uint32_t(entries - 1) : top;
  for (int i = 0; i < kWidth * kHeight * channels; ++i)
    png.Samples.push_back(uint16_t(std::uniform_int_distribution<uint32_t>(0, sampleTop)(rng)));
  if (c.Keyed && palette)
    for (int i = 0; i < std::min(entries, 6); ++i) png.TrnsAlpha.push_back(uint8_t(i == 0 ? 0 : i == 1 ? 255 : rng()));
  else if (c.Keyed)
    png.TrnsKey.assign(png.Samples.begin(), png.Samples.begin() + channels);

  std::vector<uint32_t> expected;
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint16_t* s = png.Samples.data() + size_t(p) * channels;
    // A pixel is keyed only when all its channels equal the key.
    const bool keyed = c.Keyed && !palette && std::equal(s, s + channels, png.TrnsKey.begin());
    if (palette) {
      const auto& e = png.Palette[s[0]];
      expected.push_back(Argb(s[0] < png.TrnsAlpha.size() ? png.TrnsAlpha[s[0]] : 255, e[0], e[1], e[2]));
    } else if (channels <= 2) {
      const uint8_t v = To8(s[0], c.BitDepth);
      expected.push_back(Argb(keyed ? 0 : channels == 2 ? To8(s[1], c.BitDepth) : 255, v, v, v));
    } else {
      const uint32_t a = keyed ? 0 : channels == 4 ? To8(s[3], c.BitDepth) : 255;
      expected.push_back(Argb(a, To8(s[0], c.BitDepth), To8(s[1], c.BitDepth), To8(s[2], c.BitDepth)));
    }
  }

  const OwnedRecord r = DecodeKeepingAlpha(EncodePng(png));
  EXPECT_EQ(r.Data.Header.biBitCount, 32);
  EXPECT_EQ(r.Data.Header.biCompression, DWORD(BI_RGB));
  // A positive height means the result is stored bottom-up.
  EXPECT_GT(r.Data.Header.biHeight, 0);
  EXPECT_EQ(PictureColors(r.Data), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Png, PngAlpha,
    ::testing::Values(PngAlphaCase{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
                      PngAlphaCase{"palette4_trns_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
                      PngAlphaCase{"palette1_trns", PNG_COLOR_TYPE_PALETTE, 1, false, true},
                      PngAlphaCase{"grey8_key", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      PngAlphaCase{"grey2_key", PNG_COLOR_TYPE_GRAY, 2, false, true},
                      PngAlphaCase{"grey16_key", PNG_COLOR_TYPE_GRAY, 16, false, true},
                      PngAlphaCase{"rgb8_key", PNG_COLOR_TYPE_RGB, 8, false, true},
                      PngAlphaCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      PngAlphaCase{"grey_alpha16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
                      PngAlphaCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      PngAlphaCase{"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
                      PngAlphaCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false}),
    [](const ::testing::TestParamInfo<PngAlphaCase>& info) { return std::string(info.param.Name); });

TEST(PngAlpha, APictureThatIsOpaqueEverywhereLoadsAsWithoutKeepingAlpha) {
  PngPicture png{kWidth, kHeight, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}};
  // Every alpha is 255 and the colour values stay within 0 to 255 for all 91 pixels.
  for (int p = 0; p < kWidth * kHeight; ++p)
    for (int v : {p, 2 * p, 255 - p, 255}) png.Samples.push_back(uint16_t(v));
  const Bytes file = EncodePng(png);
  const OwnedRecord kept = DecodeKeepingAlpha(file);
  const OwnedRecord plain(DecodePicture(file.data(), file.size(), TLuLoadOptions{}));
  // An all-opaque picture must drop to 24 bits with the same colours as a load without KeepAlpha.
  EXPECT_EQ(kept.Data.Header.biBitCount, 24);
  EXPECT_EQ(PictureColors(kept.Data), PictureColors(plain.Data));
}

// ---- GIF, WebP, TIFF ----------------------------------------------------

TEST(GifAlpha, TheTransparentIndexBecomesAlphaZeroAndKeepsItsColour) {
  std::mt19937 rng(5);
  std::vector<std::array<uint8_t, 3>> palette(16);
  for (auto& e : palette) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  Bytes indices(size_t(kWidth) * kHeight);
  for (auto& i : indices) i = uint8_t(rng() % 16);
  // Index 3 is given to EncodeGif as the transparent one. Its pixels must get alpha 0 but keep
  // their palette colour.
  const OwnedRecord r = DecodeKeepingAlpha(EncodeGif(kWidth, kHeight, palette, {indices}, 3));
  ASSERT_EQ(r.Data.Header.biBitCount, 32);
  const std::vector<uint32_t> colors = PictureColors(r.Data);
  for (size_t p = 0; p < indices.size(); ++p) {
    const auto& e = palette[indices[p]];
    ASSERT_EQ(colors[p], Argb(indices[p] == 3 ? 0 : 255, e[0], e[1], e[2])) << p;
  }
}

TEST(WebPAlpha, LosslessKeepsEveryPixelAndItsAlpha) {
  std::mt19937 rng(6);
  Raster image{kWidth, kHeight, 4, Bytes(size_t(kWidth) * kHeight * 4)};
  for (auto& v : image.Samples) v = uint8_t(rng());
  // libwebp's lossless encoder may change the colour of invisible pixels.
  for (size_t i = 3; i < image.Samples.size(); i += 4) image.Samples[i] = std::max<uint8_t>(image.Samples[i], 1);
  const OwnedRecord r = DecodeKeepingAlpha(EncodeWebP(image, true));
  ASSERT_EQ(r.Data.Header.biBitCount, 32);
  std::vector<uint32_t> expected;
  for (size_t i = 0; i < image.Samples.size(); i += 4)
    expected.push_back(Argb(image.Samples[i + 3], image.Samples[i], image.Samples[i + 1], image.Samples[i + 2]));
  EXPECT_EQ(PictureColors(r.Data), expected);
}

TEST(TiffAlpha, AssociatedAndUnassociatedAlphaComeOutStraight) {
  struct Case {
    const char* Name;
    int Bits, Extra;
    int Tolerance;  // libtiff's 8-bit road premultiplies, which rounds faint colours
  } cases[] = {{"rgba16 unassociated", 16, EXTRASAMPLE_UNASSALPHA, 0},
               {"rgba8 associated", 8, EXTRASAMPLE_ASSOCALPHA, 0},
               {"rgba8 unassociated", 8, EXTRASAMPLE_UNASSALPHA, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::mt19937 rng(uint32_t(c.Bits + c.Extra));
    TiffPage page{kWidth, kHeight, c.Bits, 4, PHOTOMETRIC_RGB, c.Extra, {}, {}, COMPRESSION_LZW};
    std::vector<uint32_t> expected;
    // top is the full-scale sample for the depth, used for alpha and unassociated colours.
    const uint32_t top = c.Bits == 16 ? 65535 : 255;
    for (int p = 0; p < kWidth * kHeight; ++p) {
      // Opaque enough that straight colours survive premultiplying to 8 bits.
      const uint32_t a = p % 5 == 0 ? 0 : std::uniform_int_distribution<uint32_t>(top / 2, top)(rng);
      uint32_t s[3];
      for (uint32_t& v : s) {
        // Associated samples are premultiplied, so a colour is drawn no higher than its alpha.
        v = std::uniform_int_distribution<uint32_t>(0, c.Extra == EXTRASAMPLE_ASSOCALPHA ? a : top)(rng);
        page.Samples.push_back(uint16_t(v));
      }
      page.Samples.push_back(uint16_t(a));
      auto straight = [&](uint32_t v) {
        if (c.Extra != EXTRASAMPLE_ASSOCALPHA) return To8(v, c.Bits);
        // Unpremultiplies with rounding, capped at 255: with a = 200 and v = 100, (25500 + 100) /
        // 200 = 128.
        return a == 0 ? uint8_t(0) : uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
      };
      // Fully transparent pixels expect 0, but only their alpha is checked.
      expected.push_back(a == 0 ? 0 : Argb(To8(a, c.Bits), straight(s[0]), straight(s[1]), straight(s[2])));
    }
    const OwnedRecord r = DecodeKeepingAlpha(EncodeTiff({page}));
    ASSERT_EQ(r.Data.Header.biBitCount, 32);
    const std::vector<uint32_t> got = PictureColors(r.Data);
    for (size_t p = 0; p < expected.size(); ++p) {
      // Alpha must match exactly, while each colour channel may differ by up to Tolerance.
      ASSERT_EQ(got[p] >> 24, expected[p] >> 24) << p;
      if (expected[p] >> 24 == 0) continue;  // invisible: any colour
      for (int shift = 0; shift < 24; shift += 8)
        ASSERT_LE(std::abs(int(got[p] >> shift & 255) - int(expected[p] >> shift & 255)), c.Tolerance) << p;
    }
  }
}

// ---- BMP ----------------------------------------------------------------

// A 32-bit BMP whose pixels are 0xAARRGGBB words, with the given header and
// masks; alpha mask Alpha at the V3+ header's alpha field.
Bytes Bmp32(uint32_t HeaderSize, uint32_t Compression, std::vector<uint32_t> Masks,
            const std::vector<uint32_t>& Pixels) {
  BmpLayout layout;
  layout.HeaderSize = HeaderSize;
  layout.Width = kWidth;
  layout.Height = kHeight;
  layout.BitCount = 32;
  layout.Compression = Compression;
  layout.Masks = std::move(Masks);
  // Pixels are given top row first. Writing rows from kHeight - 1 down produces the bottom-up
  // order of a positive-height BMP, and each word goes out little-endian as B, G, R, A.
  for (int32_t row = kHeight - 1; row >= 0; --row)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int i = 0; i < 4; ++i) layout.Pixels.push_back(uint8_t(Pixels[size_t(row) * kWidth + x] >> (8 * i)));
  return BuildBmp(layout);
}

TEST(BmpAlpha, AnAlphaMaskKeepsAlphaAndAChannelOfZerosIsOpaque) {
  std::mt19937 rng(9);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (auto& p : pixels) p = rng() | 0x01000000u;  // every alpha at least 1
  std::vector<uint32_t> clear = pixels;
  // The same colours with alpha zeroed: a channel that is all zeros must read as opaque 24 bits.
  for (auto& p : clear) p &= 0x00FFFFFF;
  const std::vector<uint32_t> bgra{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  struct Case {
    const char* Name;
    Bytes File;
    int ExpectedBits;
  } cases[] = {
      {"V5 bit fields", Bmp32(124, BI_BITFIELDS, bgra, pixels), 32},
      {"V4 bit fields", Bmp32(108, BI_BITFIELDS, bgra, pixels), 32},
      {"V3 bit fields", Bmp32(56, BI_BITFIELDS, bgra, pixels), 32},
      {"V5 BI_RGB with the usual alpha field", Bmp32(124, BI_RGB, bgra, pixels), 32},
      {"info header, alpha bit fields", Bmp32(40, BI_ALPHABITFIELDS, bgra, pixels), 32},
      {"V5 with an alpha channel of zeros", Bmp32(124, BI_BITFIELDS, bgra, clear), 24},
      {"info header without alpha", Bmp32(40, BI_RGB, {}, pixels), 24},
      {"V5 with no alpha mask", Bmp32(124, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, pixels), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const OwnedRecord r = ReadBmpKeepingAlpha(c.File);
    ASSERT_EQ(r.Data.Header.biBitCount, c.ExpectedBits);
    const std::vector<uint32_t> got = PictureColors(r.Data);
    for (size_t p = 0; p < pixels.size(); ++p)
      ASSERT_EQ(got[p], c.ExpectedBits == 32 ? pixels[p] : pixels[p] & 0xFFFFFF) << p;
  }
}

}  // namespace
