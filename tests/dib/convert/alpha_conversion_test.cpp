// Conversions of pictures that kept their alpha: every target without alpha
// gives exactly what compositing on load gives, so BMP outputs cannot tell
// the two roads apart; palette targets keep each entry's alpha, which a PNG
// save writes and libpng reads back; widening to 32 bits is opaque; and the
// entries' alpha goes with the image it belongs to.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "dib/convert/dispatcher.h"
#include "palettra/LuDIB.h"
#include "palettra/LuPicture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// At 24 bits a row of 37 pixels is 111 bytes, which is not a multiple of 4, so every row carries
// padding. kBackground is the colour that compositing on load blends onto, and the conversions are
// given the same colour.
constexpr int kWidth = 37, kHeight = 23;
constexpr uint32_t kBackground = 0x3366CC;

// Smooth enough that run-length targets pay; alpha 0, partial and 255 in bands.
Bytes GradientRgbaPng() {
  // Each pixel pushes R, G, B and A samples. Red runs up to 216, green up to 220 and blue falls
  // from 200 to 92. In the middle band alpha runs from 40 to 220 as x goes from 0 to 36, so every
  // value fits in 8 bits.
  PngPicture png{kWidth, kHeight, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int v : {x * 6, y * 10, 200 - x * 3, y < 5 ? 0 : y < 12 ? 40 + x * 5 : 255}) png.Samples.push_back(uint16_t(v));
  return EncodePng(png);
}

// With KeepAlpha false the decoder composites onto kBackground; with KeepAlpha true it keeps a
// 32-bit picture. OwnedRecord takes ownership of the decoded block.
OwnedRecord Load(const Bytes& File, bool KeepAlpha) {
  TLuLoadOptions options;
  options.Background = kBackground;
  options.KeepAlpha = KeepAlpha;
  return OwnedRecord(DecodePicture(File.data(), File.size(), options));
}

// Two images count as the same only when the header bytes, the whole colour array, the pixel block
// size and every pixel byte all match.
bool SameImage(const TLuDIBData& A, const TLuDIBData& B) {
  return std::memcmp(&A.Header, &B.Header, sizeof A.Header) == 0 &&
         std::memcmp(A.Colors, B.Colors, sizeof A.Colors) == 0 && A.BitsSize == B.BitsSize &&
         std::memcmp(A.Bits, B.Bits, size_t(A.BitsSize)) == 0;
}

// For each target and mode, converting the kept-alpha picture must equal converting the picture
// composited on load. A 24-bit target is compared directly with the composited picture, because
// that picture is already 24-bit.
TEST(AlphaConversion, TargetsWithoutAlphaEqualCompositingOnLoad) {
  const Bytes file = GradientRgbaPng();
  const OwnedRecord composited = Load(file, false), kept = Load(file, true);
  ASSERT_EQ(kept.Data.Header.biBitCount, 32);
  TLuConvertOptions options;
  options.Background = kBackground;
  for (TLuPixelFormat target : {lpf1Bit, lpf4BitRLE, lpf8BitRLE, lpf24Bit, lpfHalftone, lpfHalftoneBW})
    for (TLuConvertMode mode : {lcmLow, lcmHigh}) {
      SCOPED_TRACE(testing::Message() << int(target) << " mode " << int(mode));
      OwnedRecord got(ConvertPixelFormat(kept.Data, target, mode, RGB(255, 255, 255), {}, options));
      if (target == lpf24Bit) {
        EXPECT_TRUE(SameImage(got.Data, composited.Data));
        continue;
      }
      OwnedRecord want(ConvertPixelFormat(composited.Data, target, mode, RGB(255, 255, 255), {}, options));
      EXPECT_TRUE(SameImage(got.Data, want.Data));
    }
}

// Only source pixels that are fully transparent or fully opaque must read back with the same alpha
// through the PNG palette; partial alpha values are not compared.
TEST(AlphaConversion, PaletteTargetsKeepEachEntrysAlphaThroughPng) {
  const Bytes file = GradientRgbaPng();
  const OwnedRecord kept = Load(file, true);
  for (TLuPixelFormat target : {lpf4Bit, lpf8Bit}) {
    SCOPED_TRACE(int(target));
    TLuDIB image;
    image.LoadOptions.KeepAlpha = true;
    TMemoryStream in(file);
    image.LoadPictureFromStream(&in);
    ASSERT_EQ(image.GetPixelFormat(), lpf32Bit);
    image.SetPixelFormat(target);
    ASSERT_TRUE(image.InternalDIB->PaletteAlpha.has_value());
    TMemoryStream out;
    image.SavePngToStream(&out);
    // png.Rgb holds four bytes per pixel in RGBA order, so index 4p + 3 is that pixel's alpha.
    const DecodedPng png = DecodePngRgbaWithLibpng(out.Bytes());
    EXPECT_EQ(png.ColorType, PNG_COLOR_TYPE_PALETTE);
    const std::vector<uint32_t> source = PictureColors(kept.Data);
    for (size_t p = 0; p < source.size(); ++p) {
      // PictureColors puts alpha in the top byte of each value.
      const uint32_t alpha = source[p] >> 24;
      if (alpha == 0 || alpha == 255) {
        ASSERT_EQ(png.Rgb[4 * p + 3], alpha) << "pixel " << p;
      }
    }
  }
}

// Widening a random 8-bit record to 32 bits must keep every colour and set its alpha to 0xFF.
// Writing that record as PNG gives RGBA, with red in byte 4p and alpha 255.
TEST(AlphaConversion, WideningTo32BitsIsOpaqueAndWritesRgba) {
  std::mt19937 rng(3);
  const OwnedRecord eight = RandomRecord(rng, kWidth, kHeight, 8);
  OwnedRecord wide(ConvertPixelFormat(eight.Data, lpf32Bit, lcmLow, 0, {}));
  ASSERT_EQ(wide.Data.Header.biBitCount, 32);
  const std::vector<uint32_t> colours = PictureColors(eight.Data);
  EXPECT_EQ(PictureColors(wide.Data), [&] {
    std::vector<uint32_t> opaque;
    for (uint32_t c : colours) opaque.push_back(c | 0xFF000000u);
    return opaque;
  }());
  TMemoryStream out;
  WritePng(wide.Data, &out);
  const DecodedPng png = DecodePngRgbaWithLibpng(out.Bytes());
  EXPECT_EQ(png.ColorType, PNG_COLOR_TYPE_RGB_ALPHA);
  for (size_t p = 0; p < colours.size(); ++p) {
    const uint32_t c = colours[p];
    ASSERT_EQ(png.Rgb[4 * p], c >> 16 & 255);
    ASSERT_EQ(png.Rgb[4 * p + 3], 255);
  }
}

// PaletteAlpha belongs to one internal image. A private copy made by Assign and then UniqueDIB
// keeps it. Converting to 24 bits drops it, and so does loading a new picture.
TEST(AlphaConversion, TheEntriesAlphaLeavesWithItsImage) {
  const Bytes file = GradientRgbaPng();
  TLuDIB image;
  image.LoadOptions.KeepAlpha = true;
  TMemoryStream in(file);
  image.LoadPictureFromStream(&in);
  image.SetPixelFormat(lpf8Bit);
  ASSERT_TRUE(image.InternalDIB->PaletteAlpha.has_value());
  TLuDIB shared;
  shared.Assign(&image);
  shared.UniqueDIB();
  EXPECT_EQ(shared.InternalDIB->PaletteAlpha, image.InternalDIB->PaletteAlpha) << "a private copy keeps it";
  image.SetPixelFormat(lpf24Bit);
  EXPECT_FALSE(image.InternalDIB->PaletteAlpha.has_value()) << "a new image drops it";
  TMemoryStream again(file);
  shared.LoadPictureFromStream(&again);
  EXPECT_FALSE(shared.InternalDIB->PaletteAlpha.has_value());
}

}  // namespace
