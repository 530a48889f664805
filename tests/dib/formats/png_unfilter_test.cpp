// PNG image data decoded in one call: the filters undone (in place, or into
// other rows with red and blue swapped, on one or more threads) against the
// writer's own filters, and whole 8-bit RGB and RGBA files (made by
// libpng, its adaptive filters and many IDAT chunks) read as libpng reads
// them, in one call or, for files laid out otherwise, through libspng.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dib/convert/row_bands.h"
#include "dib/formats/png_filters.h"
#include "dib/formats/png_unfilter.h"
#include "palettra/LuPicture.h"
#include "palettra/LuWorkerThreads.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

// Rows of Bytes bytes (Bpp a pixel) filtered by the writer's filters, every
// pair of filters on rows 2k and 2k + 1 (rows undone two at a time) within
// 50 rows: smooth with noise, and rows of four levels, where Paeth's ties
// decide. Picture holds the rows as they were.
struct TFilteredRows {
  Bytes Picture, Stored;
};
TFilteredRows FilteredRows(size_t Bytes_, uint32_t RowCount, int Bpp, std::mt19937& Rng) {
  TFilteredRows r;
  r.Picture.resize(Bytes_ * RowCount);
  for (size_t i = 0; i < r.Picture.size(); ++i)
    r.Picture[i] = uint8_t(i / Bytes_ % 2 ? Rng() % 4 * 85 : i / 3 + (i / Bytes_) * 7 + Rng() % 9);
  const Bytes zeros(Bytes_);
  for (uint32_t y = 0; y < RowCount; ++y) {
    const uint32_t pair = y / 2;
    const auto filter = TPngFilter(y % 2 == 0 ? pair % 5 : (pair / 5 + pair) % 5);
    r.Stored.push_back(uint8_t(filter));
    r.Stored.resize(r.Stored.size() + Bytes_);
    FilterRow(filter, r.Picture.data() + Bytes_ * y, y == 0 ? zeros.data() : r.Picture.data() + Bytes_ * (y - 1),
              Bytes_, Bpp, r.Stored.data() + r.Stored.size() - Bytes_);
  }
  return r;
}

// Where the rows are undone to: in place, into separate rows top-down, or
// bottom-up with red and blue swapped (as the reader fills a record).
enum class TLayout { InPlace, Apart, BottomUpSwapped };

TEST(PngUnfilter, EveryFilterAtEveryPixelSizeIsUndoneOnAnyNumberOfThreads) {
  std::mt19937 rng(24);
  // 1500 pixels make rows wide enough to be cut into columns, one a
  // thread or more, at any pixel size; 1 row and odd counts leave threads
  // with little or unequal work, and a last row without a pair.
  for (const int bpp : {1, 2, 3, 4, 6, 8})
    for (const size_t width : {size_t(1), size_t(2), size_t(37), size_t(1500)})
      for (const uint32_t rowCount : {1u, 2u, 15u, 16u, 51u})
        for (const TLayout layout : {TLayout::InPlace, TLayout::Apart, TLayout::BottomUpSwapped})
          for (const int threads : {1, 2, 3}) {
            const bool swapped = layout == TLayout::BottomUpSwapped;
            if (swapped && bpp != 3 && bpp != 4) continue;
            SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel, " + std::to_string(width) + " wide, " +
                         std::to_string(rowCount) + " rows, layout " + std::to_string(int(layout)) + ", " +
                         std::to_string(threads) + " threads");
            const size_t bytes = width * size_t(bpp);
            TFilteredRows rows = FilteredRows(bytes, rowCount, bpp, rng);
            // Rows apart are 3 bytes longer, which stay as they were.
            const size_t stride = layout == TLayout::InPlace ? bytes + 1 : bytes + 3;
            Bytes out(layout == TLayout::InPlace ? 0 : stride * rowCount, 0xA5);
            TUnfilterTarget target{rows.Stored.data() + 1, ptrdiff_t(stride)};
            if (layout == TLayout::Apart) target.First = out.data();
            if (swapped) target = {out.data() + stride * (rowCount - 1), -ptrdiff_t(stride), true};
            // Each stretch is told once, when its pixels are final.
            Bytes told(bytes * rowCount);
            target.Done = [&](uint32_t Y, size_t Start, size_t Length) {
              const uint8_t* got = target.First + target.Stride * ptrdiff_t(Y) + Start;
              for (size_t i = 0; i < Length; ++i) {
                const size_t x = Start + i, lane = x % size_t(bpp);
                const size_t from = swapped && lane < 3 ? x - lane + 2 - lane : x;
                EXPECT_EQ(got[i], rows.Picture[bytes * Y + from]) << "row " << Y << ", byte " << x << " when told";
                ++told[bytes * Y + x];
              }
            };
            ASSERT_TRUE(UnfilterRows(rows.Stored.data(), bytes, rowCount, bpp, target, threads));
            EXPECT_EQ(told, Bytes(bytes * rowCount, 1));
            for (uint32_t y = 0; y < rowCount; ++y) {
              const uint8_t* got = target.First + target.Stride * ptrdiff_t(y);
              Bytes expected(rows.Picture.begin() + long(bytes * y), rows.Picture.begin() + long(bytes * (y + 1)));
              if (swapped)
                for (size_t x = 0; x < bytes; x += size_t(bpp)) std::swap(expected[x], expected[x + 2]);
              ASSERT_EQ(Bytes(got, got + bytes), expected) << "row " << y;
              if (layout != TLayout::InPlace) {
                ASSERT_EQ(Bytes(got + bytes, got + stride), Bytes(3, 0xA5)) << "row " << y;
              }
            }
          }
}

TEST(PngUnfilter, WorkCutForSeveralThreadsIsDoneByWhicheverThreadsCome) {
  std::mt19937 rng(9);
  constexpr size_t kBytes = 3 * 1500;
  const TFilteredRows rows = FilteredRows(kBytes, 21, 3, rng);
  for (const int comers : {1, 2}) {
    SCOPED_TRACE(std::to_string(comers) + " threads for work cut for 4");
    Bytes out(kBytes * 21);
    TUnfilterJob job(rows.Stored.data(), kBytes, 21, 3, {out.data(), ptrdiff_t(kBytes)}, 4);
    RunRowBands(comers, comers, [&](int, int64_t, int64_t) { EXPECT_TRUE(job.Work()); });
    EXPECT_TRUE(job.Work()) << "nothing left";
    EXPECT_EQ(out, rows.Picture);
  }
}

TEST(PngUnfilter, AnUnknownFilterTypeFailsOnAnyNumberOfThreads) {
  std::mt19937 rng(5);
  for (const uint32_t bad : {0u, 7u, 20u, 34u})
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE("row " + std::to_string(bad) + ", " + std::to_string(threads) + " threads");
      constexpr size_t kBytes = 3 * 1500;
      TFilteredRows rows = FilteredRows(kBytes, 35, 3, rng);
      rows.Stored[(kBytes + 1) * bad] = 5;
      Bytes out(kBytes * 35);
      EXPECT_FALSE(UnfilterRows(rows.Stored.data(), kBytes, 35, 3, {out.data(), ptrdiff_t(kBytes), true}, threads));
    }
}

// A file cut into what comes before its image data and the zlib stream of
// its IDAT chunks joined.
struct TImageData {
  Bytes Head, Stream;
};
TImageData ImageDataOf(const Bytes& Png) {
  TImageData d;
  for (size_t at = 8; at < Png.size(); at += 12 + PngWord(Png, at)) {
    const uint8_t* data = &Png[at + 8];
    if (std::memcmp(&Png[at + 4], "IDAT", 4) == 0) d.Stream.insert(d.Stream.end(), data, data + PngWord(Png, at));
    else if (d.Stream.empty()) d.Head.insert(d.Head.end(), &Png[at == 8 ? 0 : at], data + PngWord(Png, at) + 4);
  }
  return d;
}
// The file again with its stream in IDAT chunks of at most Piece bytes,
// then Tail (an empty IEND unless given).
Bytes WithImageData(const TImageData& D, size_t Piece, const Bytes& Tail = PngChunk("IEND", Bytes{})) {
  Bytes out = D.Head;
  for (size_t at = 0; at < D.Stream.size(); at += Piece) {
    const Bytes idat = PngChunk("IDAT", Bytes(D.Stream.begin() + long(at),
                                           D.Stream.begin() + long(std::min(at + Piece, D.Stream.size()))));
    out.insert(out.end(), idat.begin(), idat.end());
  }
  out.insert(out.end(), Tail.begin(), Tail.end());
  return out;
}

TEST(PngUnfilter, ImageDataIsInflatedWholeFromOneOrManyChunks) {
  std::mt19937 rng(7);
  PngPicture layout{97, 61, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < 97 * 61 * 3; ++i) layout.Samples.push_back(uint16_t(i % 97 < 50 ? i / 7 % 256 : rng() % 256));
  const TImageData data = ImageDataOf(EncodePng(layout));
  Bytes rows(size_t(97 * 3 + 1) * 61);
  uLongf length = uLongf(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &length, data.Stream.data(), uLong(data.Stream.size())), Z_OK);
  ASSERT_EQ(length, rows.size());
  // One chunk is inflated where it lies; several are joined in the spare
  // block when they fit there, else in a buffer of their own.
  for (const size_t piece : {data.Stream.size(), size_t(1000), size_t(1)})
    for (const size_t spare : {data.Stream.size(), data.Stream.size() - 1, size_t(0)}) {
      SCOPED_TRACE("chunks of " + std::to_string(piece) + ", spare of " + std::to_string(spare));
      const Bytes png = WithImageData(data, piece);
      Bytes spareBlock(spare, 0x5A);
      TInflatedRows inflated(png.data(), png.size(), rows.size());
      ASSERT_TRUE(inflated);
      ASSERT_TRUE(inflated.Inflate(spareBlock.data(), spare));
      EXPECT_EQ(Bytes(inflated.Bytes(), inflated.Bytes() + rows.size()), rows);
      if (piece < data.Stream.size() && spare >= data.Stream.size()) {
        EXPECT_EQ(spareBlock, data.Stream);
      } else {
        EXPECT_EQ(spareBlock, Bytes(spare, 0x5A));
      }
    }
  // What the one-call decode leaves to libspng.
  const Bytes png = WithImageData(data, 1000);
  for (const size_t expected : {rows.size() - 1, rows.size() + 1}) {
    TInflatedRows inflated(png.data(), png.size(), expected);
    ASSERT_TRUE(inflated);
    EXPECT_FALSE(inflated.Inflate(nullptr, 0)) << "a stream of " << rows.size() << " bytes, " << expected << " expected";
  }
  TImageData damaged = data;
  damaged.Stream.back() ^= 1;  // the Adler-32
  const Bytes badSum = WithImageData(damaged, 1000);
  TInflatedRows inflated(badSum.data(), badSum.size(), rows.size());
  ASSERT_TRUE(inflated);
  EXPECT_FALSE(inflated.Inflate(nullptr, 0)) << "a wrong Adler-32";
  Bytes badCrc = png;
  badCrc[data.Head.size() + 8 + 1000] ^= 1;  // the first IDAT's CRC
  EXPECT_FALSE(TInflatedRows(badCrc.data(), badCrc.size(), rows.size())) << "a wrong CRC";
}

// Png with a tEXt chunk after its image data, or bytes after IEND: files the
// one-call decode leaves to libspng.
Bytes WithTextAfterImageData(const Bytes& Png) {
  const Bytes chunk = PngChunk("tEXt", std::string("a\0bcd", 5));
  Bytes out = Png;
  out.insert(out.end() - 12, chunk.begin(), chunk.end());
  return out;
}
Bytes WithBytesAfterTheEnd(const Bytes& Png) {
  Bytes out = Png;
  out.insert(out.end(), {1, 2, 3});
  return out;
}

// The reader's message refusing Png, or its pixels as 0xRRGGBB words.
std::string Outcome(const Bytes& Png) {
  try {
    const OwnedRecord r(DecodePicture(Png.data(), Png.size(), TLuLoadOptions{}));
    std::string pixels;
    for (const uint32_t p : PictureColors(r.Data)) pixels += std::to_string(p) + " ";
    return pixels;
  } catch (const ELuDIBInvalidDIB& e) {
    return e.what();
  }
}

// What follows the image data of a file decoded in one call is judged by
// libspng as in any other file: the same tail after the picture stored
// interlaced (which libspng decodes row by row) is refused with the same
// message, or read as the same pixels.
TEST(PngUnfilter, WhatFollowsTheImageDataIsJudgedAsLibspngJudgesIt) {
  std::mt19937 rng(11);
  PngPicture layout{57, 33, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < 57 * 33 * 3; ++i) layout.Samples.push_back(uint16_t(rng() % 256));
  const TImageData plain = ImageDataOf(EncodePng(layout));
  layout.Interlaced = true;
  const TImageData interlaced = ImageDataOf(EncodePng(layout));
  auto join = [](std::initializer_list<Bytes> Parts) {
    Bytes out;
    for (const Bytes& p : Parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes iend = PngChunk("IEND", Bytes{}), text = PngChunk("tEXt", std::string("date:create\0" "2026", 16));
  const struct {
    const char* Name;
    Bytes Tail;
  } cases[] = {
      {"a text chunk", join({text, iend})},
      {"a text chunk with a bad keyword", join({PngChunk("tEXt", std::string(" bad\0x", 6)), iend})},
      {"an ancillary chunk under a wrong CRC", join({PngChunk("tEXt", std::string("k\0v", 3), false), iend})},
      {"an unknown critical chunk", join({PngChunk("ABCD", "x"), iend})},
      {"PLTE after the image data", join({PngChunk("PLTE", std::string(3, '\0')), iend})},
      {"IDAT after a text chunk", join({text, PngChunk("IDAT", "x"), iend})},
      {"IEND under a wrong CRC", PngChunk("IEND", "", false)},
      {"IEND not empty", PngChunk("IEND", "ab")},
      {"no IEND", text},
      {"cut in a text chunk", Bytes(text.begin(), text.end() - 5)},
      {"bytes after IEND", join({iend, Bytes{1, 2, 3}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string expected = Outcome(WithImageData(interlaced, 1000, c.Tail));
    EXPECT_EQ(Outcome(WithImageData(plain, 1000, c.Tail)), expected);
    EXPECT_EQ(Outcome(WithImageData(plain, plain.Stream.size(), c.Tail)), expected) << "one IDAT chunk";
  }
}

// Straight RGB or RGBA samples of the record, top row first; each row's
// padding must be zeros.
Bytes Samples(const TLuDIBData& Record) {
  const OwnedRecord r(Record);
  const int bytes = r.Data.Header.biBitCount / 8;
  Bytes out;
  for (int32_t y = r.Height() - 1; y >= 0; --y) {
    for (int32_t x = 0; x < r.Width(); ++x) {
      const uint8_t* p = r.Row(y) + x * bytes;
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (bytes == 4) out.push_back(p[3]);
    }
    const uint8_t* end = r.Row(y) + r.Width() * bytes;
    const uint8_t* next = r.Row(y) + r.Stride();
    EXPECT_EQ(Bytes(end, next), Bytes(size_t(next - end), 0)) << "row " << y;
  }
  return out;
}

TEST(PngUnfilter, RgbAndRgbaFilesReadAsLibpngReadsThem) {
  std::mt19937 rng(2024);
  // Noise compresses to more than the picture's own rows: its image data is
  // joined in a buffer of its own rather than in the record's block.
  for (const int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    for (const bool noise : {false, true}) {
      const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
      // Wide and tall enough that two threads each take a column of the rows.
      PngPicture layout{345, 300, colorType, 8, false, {}, {}, {}, {}};
      for (int y = 0; y < layout.Height; ++y)
        for (int x = 0; x < layout.Width; ++x)
          for (int c = 0; c < channels; ++c)  // gradients, flat stretches and noise: each filter is chosen somewhere
            layout.Samples.push_back(uint16_t(noise    ? rng() % 256
                                              : c == 3 ? (x < 40 ? 255 : x < 60 ? 0 : rng() % 256)
                                              : y < 40 ? (x * (c + 1) + y) & 255
                                              : y < 80 ? (x / 16 * 40 + c * 50) & 255
                                                       : (x + y + rng() % 24) & 255));
      const Bytes png = EncodePng(layout);
      const DecodedPng reference = DecodePngRgbaWithLibpng(png);
      for (const Bytes& file : {png, WithTextAfterImageData(png), WithBytesAfterTheEnd(png)})
        for (const bool keep : {false, true})
          for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + (noise ? "noise, " : "") +
                         std::to_string(file.size() - png.size()) + " bytes added" + (keep ? ", alpha kept, " : ", ") +
                         std::to_string(threads) + " threads");
            const TLuWorkerThreads workers(threads);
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
