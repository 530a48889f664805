// PNG image data inflated and undone as a stream: the filters undone (in
// place, or into other rows with red and blue swapped, whole or a stretch at
// a time from a ring) against the writer's own filters, the stream inflated
// in stretches from one or many chunks, both together on one or two
// threads, and whole 8-bit RGB and RGBA files (made by libpng, its adaptive
// filters and many IDAT chunks) read as libpng reads them, this way or, for
// files laid out otherwise, through libspng.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
struct TFilteredPicture {
  Bytes Picture, Stored;
};
TFilteredPicture FilteredRows(size_t Bytes_, uint32_t RowCount, int Bpp, std::mt19937& Rng) {
  TFilteredPicture r;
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

TEST(PngUnfilter, EveryFilterAtEveryPixelSizeIsUndoneWholeOrStretchByStretch) {
  std::mt19937 rng(24);
  // 1 row and odd counts leave a last row without a pair; stretches of an
  // odd number of rows cut pairs apart, and a ring of two stretches is
  // overwritten while the rows above are still needed as the prior row.
  for (const int bpp : {1, 2, 3, 4, 6, 8})
    for (const size_t width : {size_t(1), size_t(2), size_t(37), size_t(1500)})
      for (const uint32_t rowCount : {1u, 2u, 15u, 16u, 51u})
        for (const TLayout layout : {TLayout::InPlace, TLayout::Apart, TLayout::BottomUpSwapped})
          for (const uint32_t stretch : {0u, 1u, 3u, 8u}) {  // 0: all rows in one call
            const bool swapped = layout == TLayout::BottomUpSwapped;
            if (swapped && bpp != 3 && bpp != 4) continue;
            SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel, " + std::to_string(width) + " wide, " +
                         std::to_string(rowCount) + " rows, layout " + std::to_string(int(layout)) + ", stretches of " +
                         std::to_string(stretch));
            const size_t bytes = width * size_t(bpp);
            TFilteredPicture rows = FilteredRows(bytes, rowCount, bpp, rng);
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
            const uint32_t step = stretch == 0 ? rowCount : stretch;
            // Rows undone in place are their own ring; others come through
            // one of two stretches, filled just before they are undone.
            const bool ring = layout != TLayout::InPlace && stretch != 0;
            Bytes ringRows(ring ? (bytes + 1) * 2 * step : 0, 0x5A);
            const TFilteredRows from = ring ? TFilteredRows{ringRows.data(), bytes, 2 * step}
                                            : TFilteredRows{rows.Stored.data(), bytes, rowCount};
            for (uint32_t y = 0; y < rowCount; y += step) {
              const uint32_t end = std::min(rowCount, y + step);
              for (uint32_t r = y; ring && r < end; ++r)
                std::memcpy(const_cast<uint8_t*>(from.Row(r)), &rows.Stored[(bytes + 1) * r], bytes + 1);
              ASSERT_TRUE(UnfilterRows(from, y, end, bpp, target));
            }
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

TEST(PngUnfilter, AnUnknownFilterTypeFails) {
  std::mt19937 rng(5);
  for (const uint32_t bad : {0u, 7u, 20u, 34u}) {
    SCOPED_TRACE("row " + std::to_string(bad));
    constexpr size_t kBytes = 3 * 1500;
    TFilteredPicture rows = FilteredRows(kBytes, 35, 3, rng);
    rows.Stored[(kBytes + 1) * bad] = 5;
    Bytes out(kBytes * 35);
    EXPECT_FALSE(UnfilterRows({rows.Stored.data(), kBytes, 35}, 0, 35, 3, {out.data(), ptrdiff_t(kBytes), true}));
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

// The stream of Png (whose image data is Expected bytes) inflated in
// stretches of Stretch bytes; empty when it fails.
Bytes InflatedInStretches(const Bytes& Png, size_t Expected, size_t Stretch) {
  TImageDataStream stream(Png.data(), Png.size());
  if (!stream) return {};
  Bytes out(Expected);
  for (size_t at = 0; at < Expected; at += Stretch)
    if (!stream.Inflate(out.data() + at, std::min(Stretch, Expected - at))) return {};
  return stream.Ends() ? out : Bytes{};
}

TEST(PngUnfilter, ImageDataIsInflatedInStretchesFromOneOrManyChunks) {
  std::mt19937 rng(7);
  PngPicture layout{97, 61, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}};
  for (int i = 0; i < 97 * 61 * 3; ++i) layout.Samples.push_back(uint16_t(i % 97 < 50 ? i / 7 % 256 : rng() % 256));
  const TImageData data = ImageDataOf(EncodePng(layout));
  Bytes rows(size_t(97 * 3 + 1) * 61);
  uLongf length = uLongf(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &length, data.Stream.data(), uLong(data.Stream.size())), Z_OK);
  ASSERT_EQ(length, rows.size());
  // Chunks of one byte put even the zlib header across two of them.
  for (const size_t piece : {data.Stream.size(), size_t(1000), size_t(1)})
    for (const size_t stretch : {rows.size(), size_t(4096), size_t(7)}) {
      SCOPED_TRACE("chunks of " + std::to_string(piece) + ", stretches of " + std::to_string(stretch));
      EXPECT_EQ(InflatedInStretches(WithImageData(data, piece), rows.size(), stretch), rows);
    }
  // What the streamed decode leaves to libspng.
  const Bytes png = WithImageData(data, 1000);
  for (const size_t expected : {rows.size() - 1, rows.size() + 1})
    EXPECT_EQ(InflatedInStretches(png, expected, 4096), Bytes{}) << "a stream of " << rows.size() << " bytes, "
                                                                  << expected << " expected";
  TImageData damaged = data;
  damaged.Stream.back() ^= 1;  // the Adler-32
  EXPECT_EQ(InflatedInStretches(WithImageData(damaged, 1000), rows.size(), 4096), Bytes{}) << "a wrong Adler-32";
  TImageData longer = data;
  longer.Stream.push_back(0);
  EXPECT_EQ(InflatedInStretches(WithImageData(longer, 1000), rows.size(), 4096), Bytes{}) << "a byte after the stream";
  Bytes badCrc = png;
  badCrc[data.Head.size() + 8 + 1000] ^= 1;  // the first IDAT's CRC
  EXPECT_FALSE(TImageDataStream(badCrc.data(), badCrc.size())) << "a wrong CRC";
  // Headers zlib refuses: a preset dictionary, a window over 32 KB.
  for (const auto& header : {std::pair<uint8_t, uint8_t>{0x78, 0xBB}, {0x88, 0x98}}) {
    ASSERT_EQ((header.first << 8 | header.second) % 31, 0);
    TImageData other = data;
    other.Stream[0] = header.first;
    other.Stream[1] = header.second;
    const Bytes file = WithImageData(other, 1000);
    EXPECT_FALSE(TImageDataStream(file.data(), file.size())) << "header " << int(header.first);
  }
}

// Rows of 4500 bytes (as 1500 RGB pixels) filtered, then deflated by zlib
// into the IDAT chunks of a file, with what inflating it and undoing the
// filters into bottom-up swapped rows, or in place, must give.
struct TStreamedRows {
  TFilteredPicture Rows;
  Bytes Png;
};
TStreamedRows StreamedRows(uint32_t RowCount, uint32_t Streamed, std::mt19937& Rng) {
  constexpr size_t kBytes = 4500;
  TStreamedRows r{FilteredRows(kBytes, RowCount, 3, Rng), {}};
  // The head of any file: the stream only skips it.
  PngPicture any{1, 1, PNG_COLOR_TYPE_RGB, 8, false, {0, 0, 0}, {}, {}, {}};
  TImageData data{ImageDataOf(EncodePng(any)).Head, {}};
  Bytes stored = r.Rows.Stored;
  stored.resize((kBytes + 1) * Streamed, 0);
  uLongf length = compressBound(uLong(stored.size()));
  data.Stream.resize(length);
  EXPECT_EQ(compress(data.Stream.data(), &length, stored.data(), uLong(stored.size())), Z_OK);
  data.Stream.resize(length);
  r.Png = WithImageData(data, 5000);
  return r;
}

TEST(PngUnfilter, StreamIsInflatedAndUndoneOnOneOrTwoThreadsThroughARingOrInPlace) {
  std::mt19937 rng(31);
  constexpr size_t kBytes = 4500;
  // 300 rows pass the ring several times; 3 fit in one stretch.
  for (const uint32_t rowCount : {3u, 300u})
    for (const bool inPlace : {false, true})
      for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(rowCount) + " rows, " + (inPlace ? "in place, " : "into a record, ") +
                     std::to_string(threads) + " threads");
        const TStreamedRows streamed = StreamedRows(rowCount, rowCount, rng);
        TImageDataStream stream(streamed.Png.data(), streamed.Png.size());
        ASSERT_TRUE(stream);
        Bytes block((kBytes + 1) * rowCount), record(kBytes * rowCount);
        const TUnfilterTarget target = inPlace ? TUnfilterTarget{block.data() + 1, ptrdiff_t(kBytes + 1)}
                                               : TUnfilterTarget{record.data() + kBytes * (rowCount - 1),
                                                                 -ptrdiff_t(kBytes), true};
        ASSERT_TRUE(InflateAndUnfilter(stream, kBytes, rowCount, 3, target, threads, inPlace ? block.data() : nullptr));
        for (uint32_t y = 0; y < rowCount; ++y) {
          const uint8_t* got = target.First + target.Stride * ptrdiff_t(y);
          Bytes expected(streamed.Rows.Picture.begin() + long(kBytes * y),
                         streamed.Rows.Picture.begin() + long(kBytes * (y + 1)));
          if (!inPlace)
            for (size_t x = 0; x < kBytes; x += 3) std::swap(expected[x], expected[x + 2]);
          ASSERT_EQ(Bytes(got, got + kBytes), expected) << "row " << y;
        }
      }
}

// A failure on either thread ends both, whether the inflate or the filters
// meet it, early or late.
TEST(PngUnfilter, DamagedStreamsFailOnOneOrTwoThreads) {
  std::mt19937 rng(37);
  constexpr size_t kBytes = 4500;
  constexpr uint32_t kRows = 300;
  struct TCase {
    std::string Name;
    Bytes Png;
  };
  std::vector<TCase> cases;
  cases.push_back({"a row short", StreamedRows(kRows, kRows - 1, rng).Png});
  cases.push_back({"a row more", StreamedRows(kRows, kRows + 1, rng).Png});
  for (const uint32_t bad : {0u, 150u, kRows - 1}) {
    TStreamedRows s = StreamedRows(kRows, kRows, rng);
    s.Rows.Stored[(kBytes + 1) * bad] = 5;
    TImageData data = ImageDataOf(s.Png);
    uLongf length = compressBound(uLong(s.Rows.Stored.size()));
    data.Stream.resize(length);
    compress(data.Stream.data(), &length, s.Rows.Stored.data(), uLong(s.Rows.Stored.size()));
    data.Stream.resize(length);
    cases.push_back({"filter type 5 on row " + std::to_string(bad), WithImageData(data, 5000)});
  }
  TImageData cut = ImageDataOf(StreamedRows(kRows, kRows, rng).Png);
  for (size_t i = cut.Stream.size() / 2; i < cut.Stream.size() / 2 + 64; ++i) cut.Stream[i] = uint8_t(rng());
  cases.push_back({"garbage in the middle", WithImageData(cut, 5000)});
  for (const TCase& c : cases)
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(c.Name + ", " + std::to_string(threads) + " threads");
      TImageDataStream stream(c.Png.data(), c.Png.size());
      ASSERT_TRUE(stream);
      Bytes record(kBytes * kRows);
      EXPECT_FALSE(InflateAndUnfilter(stream, kBytes, kRows, 3, {record.data(), ptrdiff_t(kBytes), true}, threads));
    }
}

// Png with a tEXt chunk after its image data, or bytes after IEND: files
// whose tail the streamed decode leaves to libspng to judge.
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

// What follows the image data of a file decoded as a stream is judged by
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
  // Noise takes libpng's filters and deflate down other paths than smooth
  // rows do.
  for (const int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    for (const bool noise : {false, true}) {
      const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
      // Tall enough that the rows pass the ring of stretches several times.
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
