// PNG output: every target depth read back by libpng (not by our reader) has
// the bit depth and colour type of the target, exactly the colour table the
// BMP output carries, and the same pixels as the BMP output of the same
// conversion; top-down images keep their row order; run-length images are
// refused and a refused save leaves the old file as it was.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <random>
#include <vector>

#include "palettra/LuDIB.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/TempDir.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

Bytes RandomRgbPng(int Width, int Height) {
  std::mt19937 rng(5);
  PngPicture layout{Width, Height, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < Width * Height * 3; ++i) layout.Samples.push_back(uint16_t(rng() & 255));
  return EncodePng(layout);
}

std::vector<uint32_t> Colors(const Bytes& Rgb) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < Rgb.size(); i += 3) out.push_back(uint32_t(Rgb[i]) << 16 | uint32_t(Rgb[i + 1]) << 8 | Rgb[i + 2]);
  return out;
}

Bytes SavedPng(TLuDIB& Dib) {
  TMemoryStream out;
  Dib.SavePngToStream(&out);
  return out.Bytes();
}

TEST(PngWriter, EveryTargetMatchesTheBmpOutputOfTheSameConversion) {
  struct Case {
    TLuPixelFormat Target;
    int BitDepth, ColorType;
  } cases[] = {
      {lpf1Bit, 1, PNG_COLOR_TYPE_PALETTE},     {lpf4Bit, 4, PNG_COLOR_TYPE_PALETTE},
      {lpf8Bit, 8, PNG_COLOR_TYPE_PALETTE},     {lpf24Bit, 8, PNG_COLOR_TYPE_RGB},
      {lpfHalftone, 8, PNG_COLOR_TYPE_PALETTE}, {lpfHalftoneBW, 1, PNG_COLOR_TYPE_PALETTE},
  };
  const Bytes source = RandomRgbPng(37, 23);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Target));
    TLuDIB dib;
    TMemoryStream in(source);
    dib.LoadPictureFromStream(&in);
    dib.SetPixelFormat(c.Target);
    const Bytes png = SavedPng(dib);

    TMemoryStream bmpFile;
    dib.SaveToStream(&bmpFile);
    TLuDIB fromBmp;
    bmpFile.SetPosition(0);
    fromBmp.LoadFromStream(&bmpFile);
    const TLuDIBData& bmp = fromBmp.InternalDIB->Data;

    const DecodedPng read = DecodePngWithLibpng(png);
    EXPECT_EQ(read.Width, 37);
    EXPECT_EQ(read.Height, 23);
    EXPECT_EQ(read.BitDepth, c.BitDepth);
    EXPECT_EQ(read.ColorType, c.ColorType);
    EXPECT_EQ(Colors(read.Rgb), PictureColors(bmp));
    if (c.ColorType == PNG_COLOR_TYPE_PALETTE) {
      ASSERT_EQ(read.Palette.size(), size_t(bmp.Header.biClrUsed));
      for (size_t i = 0; i < read.Palette.size(); ++i) {
        const RGBQUAD& e = bmp.Colors[i];
        EXPECT_EQ(read.Palette[i], (std::array<uint8_t, 3>{e.rgbRed, e.rgbGreen, e.rgbBlue})) << i;
      }
    }
    // Our own reader takes the PNG back as the same image.
    TLuDIB again;
    TMemoryStream pngStream(png);
    again.LoadPictureFromStream(&pngStream);
    EXPECT_EQ(again.GetBitCount(), bmp.Header.biBitCount);
    EXPECT_EQ(PictureColors(again.InternalDIB->Data), PictureColors(bmp));
  }
}

TEST(PngWriter, TopDownImagesKeepTheirRowOrder) {
  BmpLayout layout;
  layout.Width = 3;
  layout.Height = -4;
  layout.BitCount = 8;
  layout.ClrUsed = 4;
  layout.Colors = RampColors(4);
  for (uint8_t row : {0, 1, 2, 3})
    for (uint8_t v : {row, row, row, uint8_t(0)}) layout.Pixels.push_back(v);
  TLuDIB dib;
  LoadBmp(dib, layout);
  const DecodedPng read = DecodePngWithLibpng(SavedPng(dib));
  ASSERT_EQ(read.Height, 4);
  EXPECT_EQ(Colors(read.Rgb), PictureColors(dib.InternalDIB->Data));
  // The top row is index 0, entry (0, 255, 0) of the ramp.
  EXPECT_EQ(Colors(read.Rgb)[0], 0x00FF00u);
}

TEST(PngWriter, RunLengthImagesAreRefusedAndTheOldFileStays) {
  // Flat rows, so that the encoding pays.
  TLuDIB dib;
  BmpLayout flat;
  flat.Width = 64;
  flat.Height = 8;
  flat.BitCount = 8;
  flat.ClrUsed = 2;
  flat.Colors = RampColors(2);
  flat.Pixels.assign(64 * 8, 1);
  LoadBmp(dib, flat);
  dib.SetPixelFormat(lpf8BitRLE);

  TempDir dir;
  const std::string target = dir.Write("old.png", {1, 2, 3});
  try {
    dib.SavePngToFile(target);
    ADD_FAILURE() << "saved a run-length image as PNG";
  } catch (const ELuDIBBadDIBType& e) {
    EXPECT_STREQ(e.what(), "WritePng: run-length compression is a BMP storage format");
  }
  EXPECT_EQ(std::filesystem::file_size(target), 3u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(PngWriter, SaveToFileWritesTheWholePng) {
  TLuDIB dib;
  TMemoryStream in(RandomRgbPng(9, 5));
  dib.LoadPictureFromStream(&in);
  dib.SetPixelFormat(lpf4Bit);
  TempDir dir;
  const std::string target = dir.Write("out.png", {9});
  dib.SavePngToFile(target);
  TMemoryStream written;
  written.LoadFromFile(target);
  EXPECT_EQ(written.Bytes(), SavedPng(dib));
}

}  // namespace
