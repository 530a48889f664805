// PNG output: every target depth read back by libpng (not by our reader) has
// the bit depth and colour type of the target, exactly the colour table the
// BMP output carries, and the same pixels as the BMP output of the same
// conversion; every kind of record (palettes with and without alpha, RGB,
// RGBA, grey with alpha) reads back through libpng as it was, with every CRC
// and the Adler-32 checked by zlib (and at max, 24 bits of 256 colours or
// fewer as a palette); the bytes are the same at any thread
// count, for pictures of one piece and of several; a palette picture of
// icons is no larger than zlib's level 9 makes its rows, and dithered rows
// are within a percent of its level 6; top-down images keep
// their row order; run-length images are refused and a refused save leaves
// the old file as it was.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <vector>

#include "palettra/LuDIB.h"
#include "palettra/LuWorkerThreads.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/SyntheticPhoto.h"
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

struct Chunk {
  std::string Type;
  Bytes Data;
};

// The chunks after the signature, each CRC checked by zlib (the writer
// computes them with libdeflate).
std::vector<Chunk> ChunksCheckedByZlib(const Bytes& Png) {
  std::vector<Chunk> chunks;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(Png.size() >= 8 && std::equal(signature, signature + 8, Png.begin()));
  auto word = [&](size_t At) {
    return uint32_t(Png[At]) << 24 | uint32_t(Png[At + 1]) << 16 | uint32_t(Png[At + 2]) << 8 | Png[At + 3];
  };
  for (size_t at = 8; at + 12 <= Png.size();) {
    const uint32_t length = word(at);
    if (at + 12 + length > Png.size()) break;
    Chunk c{std::string(Png.begin() + long(at) + 4, Png.begin() + long(at) + 8),
            Bytes(Png.begin() + long(at) + 8, Png.begin() + long(at + 8 + length))};
    EXPECT_EQ(word(at + 8 + length), uint32_t(crc32(0, Png.data() + at + 4, uInt(length + 4)))) << c.Type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  EXPECT_TRUE(!chunks.empty() && chunks.back().Type == "IEND");
  return chunks;
}

// The IDAT chunks joined and inflated by zlib, which checks the Adler-32.
Bytes InflatedByZlib(const std::vector<Chunk>& Chunks, size_t Expected) {
  Bytes stream;
  for (const Chunk& c : Chunks)
    if (c.Type == "IDAT") stream.insert(stream.end(), c.Data.begin(), c.Data.end());
  Bytes out(Expected + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, stream.data(), uLong(stream.size())), Z_OK);
  out.resize(length);
  return out;
}

size_t CountOf(const std::vector<Chunk>& Chunks, const std::string& Type) {
  return size_t(std::count_if(Chunks.begin(), Chunks.end(), [&](const Chunk& c) { return c.Type == Type; }));
}

Bytes Written(const TLuDIBData& Data, const TLuPngOptions& Options = {}) {
  TMemoryStream out;
  WritePng(Data, &out, Options);
  return out.Bytes();
}

// The record's pixels as libpng's RGBA decode gives them: palette entries
// with their alpha (255 without Alpha), 24-bit pixels opaque.
Bytes ExpectedRgba(const TLuDIBData& Data, const std::vector<uint8_t>& Alpha) {
  Bytes out;
  const int32_t height = AbsHeight(Data);
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = Data.Header.biHeight > 0 ? height - 1 - row : row;
    for (int32_t x = 0; x < Data.Header.biWidth; ++x) {
      const uint32_t c = PixelColor(Data, x, y);
      uint8_t a = 255;
      if (Data.Header.biBitCount == 32) a = uint8_t(c >> 24);
      else if (Data.Header.biBitCount <= 8 && !Alpha.empty()) a = Alpha[GetPixel(Data, x, y)];
      for (uint8_t v : {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), a}) out.push_back(v);
    }
  }
  return out;
}

TEST(PngWriter, EveryKindOfRecordReadsBackThroughLibpng) {
  struct Case {
    const char* Name;
    int BitCount, ClrUsed;
    std::vector<uint8_t> Alpha;  // per entry; empty: no PaletteAlpha
    bool Grey, TopDown;
    int Depth, ColorType;
    size_t TransparencyEntries;  // tRNS length, 0: no tRNS
  } cases[] = {
      {"1-bit, first entry clear", 1, 2, {0, 255}, false, false, 1, PNG_COLOR_TYPE_PALETTE, 1},
      {"4-bit, all opaque", 4, 16, std::vector<uint8_t>(16, 255), false, false, 4, PNG_COLOR_TYPE_PALETTE, 0},
      {"4-bit, top-down, no alpha", 4, 11, {}, false, true, 4, PNG_COLOR_TYPE_PALETTE, 0},
      {"8-bit, three translucent", 8, 200, [] {
         std::vector<uint8_t> a(200, 255);
         a[0] = 0, a[1] = 90, a[2] = 254;
         return a;
       }(), false, false, 8, PNG_COLOR_TYPE_PALETTE, 3},
      {"8-bit, full table", 8, 0, {}, false, false, 8, PNG_COLOR_TYPE_PALETTE, 0},
      {"24-bit", 24, 0, {}, false, false, 8, PNG_COLOR_TYPE_RGB, 0},
      {"24-bit, top-down", 24, 0, {}, false, true, 8, PNG_COLOR_TYPE_RGB, 0},
      {"32-bit", 32, 0, {}, false, false, 8, PNG_COLOR_TYPE_RGBA, 0},
      {"32-bit grey, top-down", 32, 0, {}, true, true, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 0},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t width = 37, height = 23;
    OwnedRecord record = MakeRecord(width, c.TopDown ? -height : height, c.BitCount, c.ClrUsed);
    const int entries = c.BitCount <= 8 ? (c.ClrUsed == 0 ? 1 << c.BitCount : c.ClrUsed) : 0;
    for (int i = 0; i < entries; ++i)
      record.Data.Colors[i] = RGBQUAD{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = entries != 0 ? uint32_t(rng() % uint32_t(entries)) : uint32_t(rng());
        if (c.Grey) v = (v & 0xFF000000u) | (v & 0xFF) * 0x010101u;
        // Some fully transparent and some opaque pixels among the translucent.
        if (c.BitCount == 32 && x % 5 == 0) v = (v & 0xFFFFFF) | (x % 10 == 0 ? 0u : 0xFF000000u);
        SetPixel(record.Data, x, y, v);
      }
    TLuPngOptions options;
    options.PaletteAlpha = c.Alpha.empty() ? nullptr : c.Alpha.data();
    const Bytes png = Written(record.Data, options);

    const DecodedPng read = DecodePngRgbaWithLibpng(png);
    EXPECT_EQ(read.BitDepth, c.Depth);
    EXPECT_EQ(read.ColorType, c.ColorType);
    EXPECT_EQ(read.Palette.size(), size_t(entries));
    EXPECT_TRUE(read.Rgb == ExpectedRgba(record.Data, c.Alpha));
    const std::vector<Chunk> chunks = ChunksCheckedByZlib(png);
    size_t transparency = 0;
    for (const Chunk& k : chunks)
      if (k.Type == "tRNS") transparency = k.Data.size();
    EXPECT_EQ(transparency, c.TransparencyEntries);
    EXPECT_EQ(CountOf(chunks, "tRNS"), c.TransparencyEntries == 0 ? 0u : 1u);
  }
}

TEST(PngWriter, TheBytesAreTheSameAtAnyThreadCount) {
  // Pieces hold about a megabyte of rows: the photographs span two and four,
  // the palette image three, the small one fits in one.
  struct Case {
    const char* Name;
    OwnedRecord Record;
    size_t Pieces;
  };
  std::mt19937 rng(4);
  std::vector<Case> cases;
  cases.push_back({"24-bit photo, 2 pieces", SyntheticPhoto(640, 700, 2.0f), 2});
  cases.push_back({"8-bit, 3 pieces", RandomRecord(rng, 1500, 1500, 8, 6), 3});
  cases.push_back({"24-bit, 1 piece", SyntheticPhoto(90, 70, 2.0f), 1});
  {
    OwnedRecord rgba = MakeRecord(1000, -1000, 32);
    const OwnedRecord photo = SyntheticPhoto(1000, 1000, 2.0f);
    for (int32_t y = 0; y < 1000; ++y)
      for (int32_t x = 0; x < 1000; ++x)
        SetPixel(rgba.Data, x, y, GetPixel(photo.Data, x, y) | uint32_t((x + y) & 255) << 24);
    cases.push_back({"32-bit, 4 pieces", std::move(rgba), 4});
  }
  for (const Case& c : cases)
    for (TLuPngCompression level : {TLuPngCompression::Fast, TLuPngCompression::Default, TLuPngCompression::Max}) {
      SCOPED_TRACE(std::string(c.Name) + ", level " + std::to_string(int(level)));
      if (level == TLuPngCompression::Max && c.Pieces > 1) continue;  // slow; the join is the same
      const TLuDIBData& data = c.Record.Data;
      TLuPngOptions options;
      options.Compression = level;
      Bytes alone;
      {
        const TLuWorkerThreads one(1);
        alone = Written(data, options);
      }
      for (int threads : {2, 8}) {
        const TLuWorkerThreads workers(threads);
        EXPECT_TRUE(Written(data, options) == alone) << threads << " threads";
      }
      const std::vector<Chunk> chunks = ChunksCheckedByZlib(alone);
      EXPECT_EQ(CountOf(chunks, "IDAT"), c.Pieces);
      const DecodedPng read = DecodePngRgbaWithLibpng(alone);
      EXPECT_TRUE(read.Rgb == ExpectedRgba(data, {}));
      const int channels = data.Header.biBitCount == 32 ? 4 : data.Header.biBitCount == 24 ? 3 : 1;
      const size_t rowBytes = size_t(c.Record.Width()) * size_t(channels) + 1;
      EXPECT_EQ(InflatedByZlib(chunks, rowBytes * size_t(c.Record.Height())).size(),
                rowBytes * size_t(c.Record.Height()));
    }
}

TEST(PngWriter, AtMaxA24BitPictureOfFewColoursIsWrittenAsAPalette) {
  struct Case {
    int Colours, Depth, ColorType;
  } cases[] = {{3, 4, PNG_COLOR_TYPE_PALETTE}, {256, 8, PNG_COLOR_TYPE_PALETTE}, {257, 8, PNG_COLOR_TYPE_RGB}};
  std::mt19937 rng(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Colours);
    OwnedRecord record = MakeRecord(61, 40, 24);
    std::vector<uint32_t> colours;
    for (int i = 0; i < c.Colours; ++i) colours.push_back(uint32_t(rng()) & 0xFFFFFF);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 61; ++x) SetPixel(record.Data, x, y, colours[size_t(y * 61 + x) % colours.size()]);
    TLuPngOptions options;
    options.Compression = TLuPngCompression::Max;
    const Bytes png = Written(record.Data, options);
    const DecodedPng read = DecodePngRgbaWithLibpng(png);
    EXPECT_EQ(read.BitDepth, c.Depth);
    EXPECT_EQ(read.ColorType, c.ColorType);
    EXPECT_TRUE(read.Rgb == ExpectedRgba(record.Data, {}));
    ChunksCheckedByZlib(png);
    // The default level keeps RGB.
    EXPECT_EQ(DecodePngRgbaWithLibpng(Written(record.Data)).ColorType, PNG_COLOR_TYPE_RGB);
  }
}
// The bytes of image data the default level writes for Data, a picture of
// two pieces whose filtered rows are Rows: the same on one thread and two,
// every CRC right, and inflated by zlib to Rows.
size_t ImageDataOfTwoPieces(const TLuDIBData& Data, const Bytes& Rows) {
  Bytes png;
  {
    const TLuWorkerThreads one(1);
    png = Written(Data);
  }
  const TLuWorkerThreads two(2);
  EXPECT_TRUE(Written(Data) == png);
  const std::vector<Chunk> chunks = ChunksCheckedByZlib(png);
  size_t stream = 0;
  for (const Chunk& c : chunks)
    if (c.Type == "IDAT") stream += c.Data.size();
  EXPECT_EQ(CountOf(chunks, "IDAT"), 2u);
  EXPECT_TRUE(InflatedByZlib(chunks, Rows.size()) == Rows);
  return stream;
}

TEST(PngWriter, AnIconSheetOnAPaletteIsNoLargerThanZlibsBestMakesIt) {
  // Discs of banded shading on a transparent ground, as a sheet of icons
  // reduced to 256 colours is: the rows shrink some twenty times, and
  // libdeflate's default level left them larger than zlib's level 9 (what
  // libpng and pngquant write at their best).
  constexpr int32_t kWidth = 1100, kHeight = 1000;  // two pieces
  OwnedRecord record = MakeRecord(kWidth, kHeight, 8, 256);
  Bytes rows;
  for (int32_t y = 0; y < kHeight; ++y) {
    rows.push_back(0);  // the filter byte: none, as palette rows go
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t icon = x / 160 + 7 * (y / 160), dx = x % 160 - 80, dy = y % 160 - 80;
      const int32_t radius = 30 + icon * 7 % 40, distance2 = dx * dx + dy * dy;
      uint8_t v = 0;
      if (distance2 <= radius * radius)
        v = uint8_t(1 + (x % 160 * (icon % 5 + 1) + y % 160 * (icon % 3 + 2) + (distance2 >> 6) + icon * 37) / 8 % 254);
      SetPixel(record.Data, x, kHeight - 1 - y, v);
      rows.push_back(v);
    }
  }
  uLongf zlibBest = compressBound(uLong(rows.size()));
  Bytes zlibStream(zlibBest);
  ASSERT_EQ(compress2(zlibStream.data(), &zlibBest, rows.data(), uLong(rows.size()), 9), Z_OK);

  EXPECT_LE(ImageDataOfTwoPieces(record.Data, rows), zlibBest);
}

TEST(PngWriter, DitheredPaletteRowsStayWithinAPercentOfZlibsDefault) {
  // A photograph dithered onto a palette: smooth shading broken up by
  // error diffusion, rows that shrink only two to three times, in the first
  // piece; flat bands in the second. The pieces take different levels and
  // must still join into one stream that zlib inflates to the rows.
  constexpr int32_t kWidth = 1100, kHeight = 1000;
  OwnedRecord record = MakeRecord(kWidth, kHeight, 8, 256);
  std::mt19937 rng(11);
  Bytes rows;
  for (int32_t y = 0; y < kHeight; ++y) {
    rows.push_back(0);
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t shade = (x * 3 + y * 2) / 11 % 200;
      const auto v = uint8_t(y < 900 ? shade + int32_t(rng() % 3) : y / 20);
      SetPixel(record.Data, x, kHeight - 1 - y, v);
      rows.push_back(v);
    }
  }
  uLongf zlibDefault = compressBound(uLong(rows.size()));
  Bytes zlibStream(zlibDefault);
  ASSERT_EQ(compress2(zlibStream.data(), &zlibDefault, rows.data(), uLong(rows.size()), 6), Z_OK);
  ASSERT_GT(rows.size(), 2 * zlibDefault);  // noise-like, as dithered rows are

  EXPECT_LE(ImageDataOfTwoPieces(record.Data, rows) * 100, zlibDefault * 101);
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
