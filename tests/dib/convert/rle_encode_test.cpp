// RLE8 / RLE4 encoding: the worked line codes, the exact space rule, row
// order, and round trips against a plain reference built from maximal runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/rle.h"
#include "tests/support/Records.h"

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

// Gives the prefix each encoder puts before ": Compression Failed" in its failure message, so
// tests can compare whole messages.
const char* EncoderName(int Bits) { return Bits == 8 ? "Convert8BitRGBTo8BitRLE" : "Convert4BitRGBTo4BitRLE"; }

// Any Bits other than 8 goes to the 4-bit encoder.
void Encode(int Bits, const TLuDIBData& Src, TLuDIBData& Dst) {
  if (Bits == 8) Convert8BitRGBTo8BitRLE(Src, Dst);
  else Convert4BitRGBTo4BitRLE(Src, Dst);
}

// The stream, or the failure's message.
struct Outcome {
  // An empty Error means the encoder succeeded and Stream holds its bytes. A failure has an empty
  // Stream, so the defaulted == compares both cases at once.
  std::string Error;
  Bytes Stream;
  bool operator==(const Outcome&) const = default;
};

// gtest prints this on a mismatch: either the quoted message, or the stream length followed by
// every byte in decimal.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (!o.Error.empty()) return os << "error \"" << o.Error << "\"";
  os << o.Stream.size() << " bytes:";
  for (uint8_t b : o.Stream) os << ' ' << int(b);
  return os;
}

Outcome EncodeOutcome(int Bits, const TLuDIBData& Src) {
  TLuDIBData dst{};
  dst.BitsSize = -7;  // sentinel: a failure must leave Dst alone
  // Counting live file maps before the call lets a failure be checked for leaving no mapping
  // behind.
  const int64_t live = LiveFileMapCount();
  try {
    Encode(Bits, Src, dst);
  } catch (const ELuDIBCompressionFailed& e) {
    EXPECT_EQ(dst.BitsSize, -7);
    EXPECT_EQ(LiveFileMapCount(), live);
    return {e.Message(), {}};
  }
  // The stream is read from the result's Pixels() for exactly BitsSize bytes.
  OwnedRecord out(dst);
  return {"", Bytes(out.Data.Pixels(), out.Data.Pixels() + out.Data.BitsSize)};
}

// The stream the encoders must write, stated as the state machine's outcome
// on maximal runs of equal source bytes: a run of two or more is written as
// encoded runs of at most K (a single byte left over joins what follows);
// lone bytes gather into literals of at most K, written as an absolute run
// from 3 bytes on (RLE4: from 2) and as encoded runs of 1 below. No space
// checks: its length says whether the image may be compressed.
Bytes ReferenceStream(int Bits, const TLuDIBData& Img) {
  // AbsHeight makes a top-down image, which has a negative biHeight, count its lines like a
  // bottom-up one.
  const int32_t w = Img.Header.biWidth, h = AbsHeight(Img);
  const bool rle4 = Bits == 4;
  // k is the most source bytes one code may cover. For RLE4, 127 bytes are 254 pixels, which still
  // fits the count byte.
  const size_t k = rle4 ? 127 : 255;
  const int64_t stride = DibStride(w, Bits);
  // RLE4 packs two pixels per byte, so 9 pixels scan 5 bytes. Row padding beyond lineBytes is
  // never read.
  const int32_t lineBytes = rle4 ? (w + 1) / 2 : w;
  Bytes out;
  for (int32_t line = 0; line < h; ++line) {
    // The stream is written bottom line first. Bottom-up storage reads rows in order; top-down
    // storage with h = 3 reads rows 2, 1, 0.
    const int32_t row = Img.Header.biHeight > 0 ? line : h - 1 - line;
    const uint8_t* p = Img.Pixels() + row * stride;
    int32_t pixelsLeft = w;
    // Turns a number of source bytes into a count byte. For RLE8 it is the byte count. For RLE4 it
    // is two pixels per byte, clamped to the pixels left on the line: width 17 with 5 bytes of
    // 0x66 gives 10, then 4 lone bytes give min(8, 7) = 7. It must be called in stream order
    // because it uses up pixelsLeft.
    auto count = [&](size_t units) {
      if (!rle4) return uint8_t(units);
      const int32_t n = std::min<int32_t>(int32_t(2 * units), pixelsLeft);
      pixelsLeft -= n;
      return uint8_t(n);
    };
    Bytes lone;
    auto flushLone = [&] {
      // Escape counts 0, 1 and 2 mean end of line, end of bitmap and delta. So one lone byte, or
      // two for RLE8, is written as encoded runs of 1. Longer groups become an absolute run,
      // padded with a zero byte when their byte count is odd.
      if (lone.size() == 1 || (lone.size() == 2 && !rle4)) {
        for (uint8_t v : lone) out.insert(out.end(), {count(1), v});
      } else if (!lone.empty()) {
        out.insert(out.end(), {0, count(lone.size())});
        out.insert(out.end(), lone.begin(), lone.end());
        if (lone.size() % 2) out.push_back(0);
      }
      lone.clear();
    };
    // Each pass measures one maximal run of equal bytes from i up to j.
    for (int32_t i = 0; i < lineBytes;) {
      int32_t j = i;
      while (j < lineBytes && p[j] == p[i]) ++j;
      size_t len = size_t(j - i);
      if (len == 1) {
        lone.push_back(p[i]);
        // Lone bytes are flushed once k have gathered, so a literal never exceeds the count byte's
        // range.
        if (lone.size() == k) flushLone();
      } else {
        flushLone();
        // A long run is cut into codes of k. A remainder of two or more is one more code, and a
        // remainder of one joins the lone bytes. For RLE8, 300 bytes of 9 give 255,9 then 45,9; a
        // run of 256 leaves one 7 that starts the literal 0,5,7,1,2,3,4 and its pad.
        for (; len >= k; len -= k) out.insert(out.end(), {count(k), p[i]});
        if (len >= 2) out.insert(out.end(), {count(len), p[i]});
        if (len == 1) lone.push_back(p[i]);
      }
      i = j;
    }
    flushLone();
    // Each line ends with the end-of-line escape 0,0.
    out.insert(out.end(), {0, 0});
  }
  // The whole stream ends with the end-of-bitmap escape 0,1.
  out.insert(out.end(), {0, 1});
  return out;
}

// Rows are copied in storage order with a positive height, so Rows[0] is the bottom line. Only
// Rows[y].size() bytes of each row are written.
OwnedRecord ImageFromRows(int Bits, int32_t W, const std::vector<Bytes>& Rows) {
  OwnedRecord r = MakeRecord(W, int32_t(Rows.size()), Bits);
  for (size_t y = 0; y < Rows.size(); ++y) std::memcpy(r.Row(int32_t(y)), Rows[y].data(), Rows[y].size());
  return r;
}

Bytes Repeat(uint8_t V, int N) { return Bytes(size_t(N), V); }
Bytes Concat(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const Bytes& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct EncodeCase {
  const char* Name;
  int Bits;
  int32_t W;
  std::vector<Bytes> Rows;  // storage rows, bottom line first
  Bytes Stream;             // empty: refused with "Compression Failed"
};

// 256 bytes without equal neighbours (or the first Count of them).
Bytes Zigzag256(int Count = 256) {
  Bytes b(static_cast<size_t>(Count));
  // Odd positions get 200 to 206 and even ones get i % 97, which is below 97, so no two neighbours
  // can match.
  for (int i = 0; i < Count; ++i) b[size_t(i)] = uint8_t(i % 2 ? 200 + i % 7 : i % 97);
  return b;
}

// Each refused case has a reference longer than the uncompressed size. For example, the 4-wide
// flat RLE8 image needs 4 bytes per line plus 2, which is 14 against 12. The RLE4 15 x 2 case is
// exactly 16 bytes against a stride of 8 times 2, so equal length is accepted.
const EncodeCase kEncodeCases[] = {
    {"rle8 300 equal bytes", 8, 300, {Repeat(9, 300)}, {255, 9, 45, 9, 0, 0, 0, 1}},
    {"rle8 three lone bytes then a run", 8, 23, {Concat({{1, 2, 3}, Repeat(4, 20)})},
     {0, 3, 1, 2, 3, 0, 20, 4, 0, 0, 0, 1}},
    {"rle8 two lone bytes then a run", 8, 22, {Concat({{1, 2}, Repeat(3, 20)})}, {1, 1, 1, 2, 20, 3, 0, 0, 0, 1}},
    {"rle8 lone byte, pair, run", 8, 23, {Concat({{1, 2, 2}, Repeat(3, 20)})}, {1, 1, 2, 2, 20, 3, 0, 0, 0, 1}},
    {"rle8 256 wide literal line and uniform line", 8, 256, {Zigzag256(), Repeat(5, 256)},
     Concat({{0, 255}, Zigzag256(255), {0, 1, Zigzag256()[255], 0, 0},
             {255, 5, 1, 5, 0, 0, 0, 1}})},
    {"rle8 run of 256 leaves a lone byte for the literal", 8, 260, {Concat({Repeat(7, 256), {1, 2, 3, 4}})},
     {255, 7, 0, 5, 7, 1, 2, 3, 4, 0, 0, 0, 0, 1}},
    {"rle4 9 pixels of 11", 4, 9, {Repeat(0x11, 5), Repeat(0x11, 5)}, {9, 0x11, 0, 0, 9, 0x11, 0, 0, 0, 1}},
    {"rle4 15 x 2 of exactly the uncompressed size", 4, 15,
     {Concat({{0x12, 0x34, 0x56}, Repeat(0x77, 5)}), Repeat(0x77, 8)},
     {0, 6, 0x12, 0x34, 0x56, 0, 9, 0x77, 0, 0, 15, 0x77, 0, 0, 0, 1}},
    {"rle4 two lone bytes are an absolute run", 4, 12, {Concat({{0x12, 0x34}, Repeat(0x55, 4)}), Repeat(0, 6)},
     {0, 4, 0x12, 0x34, 8, 0x55, 0, 0, 12, 0, 0, 0, 0, 1}},
    {"rle4 literal count clamped at odd width", 4, 17,
     {Concat({Repeat(0x66, 5), {0x12, 0x34, 0x56, 0x70}}), Repeat(0, 9)},
     {10, 0x66, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 17, 0, 0, 0, 0, 1}},
    {"rle8 1 x 1 never fits", 8, 1, {{5}}, {}},
    {"rle8 4 x 1 of four different pixels", 8, 4, {{1, 2, 3, 4}}, {}},
    {"rle8 4 wide flat image never fits", 8, 4, {Repeat(3, 4), Repeat(3, 4), Repeat(3, 4)}, {}},
    {"rle4 8 wide flat image never fits", 4, 8, {Repeat(0x33, 4), Repeat(0x33, 4)}, {}},
};

class RleEncodeCases : public testing::TestWithParam<EncodeCase> {};

TEST_P(RleEncodeCases, WritesTheLineCodesOrRefuses) {
  const EncodeCase& c = GetParam();
  const OwnedRecord img = ImageFromRows(c.Bits, c.W, c.Rows);
  // An empty Stream in a case stands for the expected refusal message.
  const Outcome want = c.Stream.empty() ? Outcome{EncoderName(c.Bits) + std::string(": Compression Failed"), {}}
                                        : Outcome{"", c.Stream};
  EXPECT_EQ(EncodeOutcome(c.Bits, img.Data), want);
  // The reference agrees with every row: on the stream, or on its not fitting.
  const Bytes ref = ReferenceStream(c.Bits, img.Data);
  // A refused case must have a reference stream longer than BitsSize, so refusal happens exactly
  // when the stream would not fit.
  if (c.Stream.empty()) EXPECT_GT(int64_t(ref.size()), int64_t(img.Data.BitsSize));
  else EXPECT_EQ(ref, c.Stream);
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(Lines, RleEncodeCases, testing::ValuesIn(kEncodeCases), [](const auto& info) {
  std::string n = info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(RleEncodeRecord, ResultIsABottomUpStreamRecordOfExactSize) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    // The source is 40 wide and top-down (height -3). The output record must come out bottom-up.
    OwnedRecord src = MakeRecord(40, -3, bits, 9);
    for (int i = 0; i < 256; ++i) src.Data.Colors[i] = RGBQUAD{BYTE(i), BYTE(3 * i), BYTE(255 - i), 0};
    src.Data.Header.biYPelsPerMeter = 3780;
    const TLuDIBData before = src.Data;
    TLuDIBData out{};
    Encode(bits, src.Data, out);
    OwnedRecord dst(out);

    // Three zero lines: each one run and an end of line, then the end of bitmap.
    const int32_t n = 4 * 3 + 2;
    // The expected record is the source with a positive height, the RLE compression flag and a
    // size of 14. MapHandle and Bits are taken from the result, so memcmp checks the palette,
    // resolution and all other fields byte for byte.
    TLuDIBData want = before;
    want.Header.biHeight = 3;
    want.Header.biCompression = bits == 8 ? BI_RLE8 : BI_RLE4;
    want.Header.biSizeImage = n;
    want.BitsSize = n;
    want.MapHandle = dst.Data.MapHandle;
    want.Bits = dst.Data.Bits;
    EXPECT_EQ(std::memcmp(&dst.Data, &want, sizeof want), 0);
    // The encoder must leave its source record unchanged.
    EXPECT_EQ(std::memcmp(&src.Data, &before, sizeof before), 0);
  }
}

TEST(RleEncodeRecord, TopDownSourceGivesTheStreamOfItsBottomUpTwin) {
  for (int bits : {8, 4}) {
    OwnedRecord topDown = MakeRecord(50, -7, bits);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 50; ++x) SetPixel(topDown.Data, x, y, uint32_t(x / 10 + y + (x == y ? 5 : 0)) % 16);
    OwnedRecord bottomUp = MakeRecord(50, 7, bits);
    // The bottom-up twin holds the same rows in reverse storage order.
    for (int32_t y = 0; y < 7; ++y) std::memcpy(bottomUp.Row(6 - y), topDown.Row(y), size_t(topDown.Stride()));
    const Outcome a = EncodeOutcome(bits, topDown.Data), b = EncodeOutcome(bits, bottomUp.Data);
    // Requiring success first keeps two equal refusals from passing as equal streams.
    ASSERT_EQ(a.Error, "");
    EXPECT_EQ(a, b);
  }
}

TEST(RleEncodeRecord, ImageWithoutPixelsIsRefused) {
  for (int bits : {8, 4})
    for (int32_t w : {0, 5}) {
      TLuDIBData src{};
      src.Header.biSize = 40;
      src.Header.biWidth = w;
      // Width 0 with 4 lines and width 5 with 0 lines both hold no pixels, and both must be
      // refused with the same message.
      src.Header.biHeight = w == 0 ? 4 : 0;
      src.Header.biBitCount = WORD(bits);
      EXPECT_EQ(EncodeOutcome(bits, src).Error, EncoderName(bits) + std::string(": Compression Failed"));
    }
}

// Random pictures built from runs of random lengths over a few values, so
// that some compress and some do not.
OwnedRecord RandomRunImage(std::mt19937& rng, int Bits) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Width is 1 to 300 and there are 1 to 6 lines. The sign of the height picks bottom-up or
  // top-down at random.
  const int32_t w = pick(1, 300), h = pick(1, 6) * (pick(0, 1) ? 1 : -1);
  OwnedRecord img = MakeRecord(w, h, Bits);
  // At most 16 distinct values for 4 bits and 64 for 8 bits, so runs recur.
  const int values = pick(1, 1 << std::min(Bits, 6));
  const int meanRun = pick(1, 24);
  const uint32_t maxIndex = (1u << Bits) - 1;
  for (int32_t y = 0; y < img.Height(); ++y)
    for (int32_t x = 0; x < w;) {
      // Multiplying by 37 modulo the index range spreads the few chosen values across the palette.
      const uint32_t v = std::min<uint32_t>(uint32_t(pick(0, values - 1)) * 37 % (maxIndex + 1), maxIndex);
      // Each run lasts 1 to 2·meanRun pixels, cut short at the line's end by x < w.
      const int len = std::uniform_int_distribution<int>(1, 2 * meanRun)(rng);
      for (int k = 0; k < len && x < w; ++k, ++x) SetPixel(img.Data, x, y, v);
    }
  return img;
}

TEST(RleEncodeRandom, AcceptsExactlyWhatFitsAndDecodesBackToTheSamePixels) {
  std::mt19937 rng(424242);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const int bits = i % 2 ? 8 : 4;
    const OwnedRecord img = RandomRunImage(rng, bits);
    const Bytes ref = ReferenceStream(bits, img.Data);
    // The reference length decides acceptance: it fits when it is no longer than the uncompressed
    // pixel bytes.
    const bool fits = int64_t(ref.size()) <= img.Data.BitsSize;
    SCOPED_TRACE(testing::Message() << "image " << i << ", " << bits << " bits, " << img.Width() << " x "
                                    << img.Data.Header.biHeight);
    TLuDIBData out{};
    try {
      Encode(bits, img.Data, out);
    } catch (const ELuDIBCompressionFailed& e) {
      EXPECT_EQ(e.Message(), EncoderName(bits) + std::string(": Compression Failed"));
      EXPECT_FALSE(fits) << "refused a stream of " << ref.size() << " bytes for " << img.Data.BitsSize;
      ++refused;
      continue;
    }
    OwnedRecord rle(out);
    ASSERT_TRUE(fits) << "accepted a stream of " << ref.size() << " bytes for " << img.Data.BitsSize;
    // An accepted stream must match the reference byte for byte, and decoding it must give back
    // the source's colours.
    ASSERT_EQ(Bytes(rle.Data.Pixels(), rle.Data.Pixels() + rle.Data.BitsSize), ref);
    TLuDIBData back{};
    if (bits == 8) Convert8BitRLETo8BitRGB(rle.Data, back);
    else Convert4BitRLETo4BitRGB(rle.Data, back);
    OwnedRecord decoded(back);
    ASSERT_EQ(PictureColors(decoded.Data), PictureColors(img.Data));
    ++accepted;
  }
  // Both branches must run many times, or the rule would go untested on one side.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(refused, 300);
}

TEST(RleEncodeRandom, StreamOfExactlyTheUncompressedSizeIsAccepted) {
  // Widen a line of lone bytes until its stream reaches the uncompressed size.
  for (int bits : {8, 4}) {
    bool found = false;
    for (int32_t w = 1; w < 600 && !found; ++w) {
      OwnedRecord img = MakeRecord(w, 2, bits);
      for (int32_t x = 0; x < w; ++x) SetPixel(img.Data, x, 0, uint32_t(x % 3 + 1));
      // Only widths where the reference equals BitsSize exactly test the equal-size boundary.
      if (int64_t(ReferenceStream(bits, img.Data).size()) != img.Data.BitsSize) continue;
      found = true;
      EXPECT_EQ(EncodeOutcome(bits, img.Data), (Outcome{"", ReferenceStream(bits, img.Data)})) << "width " << w;
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
