// RLE8 / RLE4 decoding: the numbered bounds, padding spill, stream ends, and a
// plain per-pixel reference decoder compared on random streams.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/rle.h"
#include "tests/support/GuardedBlock.h"
#include "tests/support/Records.h"

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

// Every message carries the routine's name as a prefix, so the reference decoder and the table use
// this to build the text they expect.
const char* RoutineName(int Bits) { return Bits == 8 ? "Convert8BitRLETo8BitRGB" : "Convert4BitRLETo4BitRGB"; }

// A compressed source whose stream ends right before an inaccessible page.
TLuDIBData GuardedSource(const GuardedBlock& Block, int Bits, int32_t W, int32_t H) {
  // The header states the block's exact size in both biSizeImage and BitsSize, so any read past
  // the stream reaches the inaccessible page.
  TLuDIBData d{};
  d.Header.biSize = 40;
  d.Header.biWidth = W;
  d.Header.biHeight = H;
  d.Header.biPlanes = 1;
  d.Header.biBitCount = WORD(Bits);
  d.Header.biCompression = Bits == 8 ? BI_RLE8 : BI_RLE4;
  d.Header.biSizeImage = DWORD(Block.Size());
  d.Bits = Block.Data();
  d.BitsSize = int32_t(Block.Size());
  return d;
}

// What a decode produced: the whole target block, or the failure's message.
struct Outcome {
  // Empty when the decode succeeded.
  std::string Error;
  // The full target block, storage rows in order. It is empty on failure.
  Bytes Block;
  // A defaulted comparison lets EXPECT_EQ compare an outcome with an expected one, and the printer
  // below shows both sides when they differ.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (!o.Error.empty()) return os << "error \"" << o.Error << "\"";
  os << "block";
  // Bytes are printed in hex, and the stream is switched back to decimal after each one.
  for (uint8_t b : o.Block) os << ' ' << std::hex << int(b) << std::dec;
  return os;
}

// Runs the routine on a guarded copy of Stream. Any exception other than ELuDIBInvalidDIB
// propagates and fails the test.
Outcome Decode(int Bits, int32_t W, int32_t H, const Bytes& Stream) {
  GuardedBlock block(Stream);
  const TLuDIBData src = GuardedSource(block, Bits, W, H);
  TLuDIBData dst{};
  // -7 is a value no decode would store, so if it is still there after a refusal, the routine did
  // not touch Dst.
  dst.BitsSize = -7;  // sentinel: a failure must leave Dst alone
  // The number of live file maps is recorded before the call, so a refusal that leaks its block
  // shows up as a different count afterwards.
  const int64_t live = LiveFileMapCount();
  try {
    if (Bits == 8) Convert8BitRLETo8BitRGB(src, dst);
    else Convert4BitRLETo4BitRGB(src, dst);
  } catch (const ELuDIBInvalidDIB& e) {
    EXPECT_EQ(dst.BitsSize, -7);
    EXPECT_EQ(LiveFileMapCount(), live) << "block leaked on failure";
    return {e.Message(), {}};
  }
  // The result takes over the decoded record so its block is released when Decode returns.
  OwnedRecord result(dst);
  return {"", Bytes(result.Data.Pixels(), result.Data.Pixels() + result.Data.BitsSize)};
}

// The decoding rules written out pixel by pixel: every check before the write
// it guards; runs refused past the stride (in pixels) and cut at the width
// (RLE4: the width rounded up to even); deltas bounded by that width and h.
// Consumed, when given, receives the stream bytes read up to the end of bitmap.
Outcome ReferenceDecode(int Bits, int32_t W, int32_t H, const Bytes& S, size_t* Consumed = nullptr) {
  const std::string name = RoutineName(Bits);
  const bool rle4 = Bits == 4;
  // kept is the column limit for writes: W for RLE8, and W rounded up to even for RLE4 (7 gives
  // 8). limit is the run bound: the stride in pixels, which is bytes for RLE8 and twice the bytes
  // in nibbles for RLE4. For RLE8 at width 3 the stride is 4, so a run of 4 is accepted with its
  // last pixel dropped, and a run of 5 is refused.
  const int64_t stride = DibStride(W, Bits);
  const int64_t kept = rle4 ? (W + 1) / 2 * 2 : W;
  const int64_t limit = rle4 ? 2 * stride : stride;
  // Message numbers start at 1 for RLE8 and 5 for RLE4. Adding 0 to 3 gives the end-of-line,
  // delta, absolute-run and encoded-run bounds: "Bad RLE Data 2" is the RLE8 delta bound and "Bad
  // RLE Data 8" the RLE4 run bound.
  const int first = rle4 ? 5 : 1;
  auto bad = [&](int k) { return Outcome{name + ": Bad RLE Data " + std::to_string(first + k), {}}; };
  const Outcome end{name + ": Unexpected End of RLE Data", {}};
  // The block starts zeroed, so pixels skipped by a delta, padding, and rows after an early end of
  // bitmap stay 0.
  Bytes block(size_t(stride * H), 0);
  // Pixels at or beyond kept are dropped. In RLE4 an even column sets the high nibble and clears
  // the low one, and an odd column ORs in the low nibble. A delta to an odd column therefore
  // leaves that byte's high nibble 0.
  auto put = [&](int64_t x, int64_t y, uint8_t p) {
    if (x >= kept) return;
    uint8_t& b = block[size_t(y * stride + (rle4 ? x / 2 : x))];
    if (!rle4) b = p;
    else if (x % 2 == 0) b = uint8_t(p << 4);
    else b |= p;
  };
  const int64_t n = int64_t(S.size());
  int64_t pos = 0, x = 0, y = 0;
  for (;;) {
    // Every code needs two bytes, so a stream that stops between codes, or after one byte, ends
    // unexpectedly.
    if (pos + 2 > n) return end;
    const int a = S[pos], b = S[pos + 1];
    pos += 2;
    if (a > 0) {
      // The bound is checked before any pixel is written, and a row equal to H (reached by a delta
      // or the last end of line) refuses any run.
      if (x + a > limit || y >= H) return bad(3);
      // The nibbles of b alternate from the high one whatever the column parity. For example, a
      // run of 3 of 0xAB from column 1 after 0x90 writes A, B, A and gives the bytes 0x9A and
      // 0xBA.
      for (int k = 0; k < a; ++k) put(x + k, y, uint8_t(!rle4 ? b : (k % 2 == 0 ? b >> 4 : b & 15)));
      x += a;
    } else if (b == 0) {
      ++y;
      x = 0;
      // Only an end of line beyond row H is refused, so H of them are allowed; the last one moves
      // to row H, where later writes are refused.
      if (y > H) return bad(0);
    } else if (b == 1) {
      // Consumed covers the bytes up to and including this code; anything after it is never read.
      if (Consumed) *Consumed = size_t(pos);
      return {"", block};
    } else if (b == 2) {
      if (pos + 2 > n) return end;
      // Both offsets are unsigned bytes. The new column is checked against kept rather than limit,
      // so x may land exactly on kept or y on H. After a run of 4 at width 3, x is 4 > 3 and even
      // a zero delta is refused.
      x += S[pos];
      y += S[pos + 1];
      pos += 2;
      if (x > kept || y > H) return bad(1);
    } else {
      // The bound is checked before the data length, so {0, 9, 1} is refused as bad data, not as
      // an early end.
      if (x + b > limit || y >= H) return bad(2);
      // The data length check leaves out the padding. RLE8 advances to an even count: 3 pixels
      // take 3 bytes plus 1 padding byte. RLE4 advances (b + 3) / 4 * 2 bytes: 3 or 4 pixels take
      // 2 bytes and 5 pixels take 4. A missing padding byte is reported at the next code's
      // two-byte check.
      const int64_t data = rle4 ? (b + 1) / 2 : b;
      if (pos + data > n) return end;
      for (int k = 0; k < b; ++k)
        put(x + k, y, uint8_t(!rle4 ? S[pos + k] : (k % 2 == 0 ? S[pos + k / 2] >> 4 : S[pos + k / 2] & 15)));
      pos += rle4 ? (b + 3) / 4 * 2 : (b + 1) / 2 * 2;
      x += b;
    }
  }
}

struct DecodeCase {
  const char* Name;
  int Bits;
  int32_t W, H;
  Bytes Stream;
  // Compared as the routine's name, ": ", and this text.
  std::string Error;  // after "<routine>: "; empty when the stream decodes
  Bytes Block;        // the whole target block, storage rows in order
};

class RleDecodeCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(RleDecodeCases, DecodesOrRefusesWithItsNumberedMessage) {
  const DecodeCase& c = GetParam();
  const Outcome got = Decode(c.Bits, c.W, c.H, c.Stream);
  // A refusal expects the prefixed message and an empty block; a success expects no message and
  // the case's block.
  const Outcome want = c.Error.empty() ? Outcome{"", c.Block} : Outcome{RoutineName(c.Bits) + (": " + c.Error), {}};
  EXPECT_EQ(got, want);
  // The reference decoder must agree with every row of this table.
  EXPECT_EQ(ReferenceDecode(c.Bits, c.W, c.H, c.Stream), want);
}

// Block sizes follow the stride: RLE8 width 3 by 2 rows is 2 * 4 = 8 bytes, and RLE4 width 7 is 4
// bytes per row.
const DecodeCase kDecodeCases[] = {
    // RLE8
    {"rle8 end of bitmap only", 8, 3, 2, {0, 1}, "", Bytes(8, 0)},
    {"rle8 every line closed then end", 8, 2, 2, {2, 5, 0, 0, 2, 6, 0, 0, 0, 1}, "", {5, 5, 0, 0, 6, 6, 0, 0}},
    {"rle8 one end of line too many", 8, 2, 2, {0, 0, 0, 0, 0, 0, 0, 1}, "Bad RLE Data 1", {}},
    {"rle8 run to last column", 8, 4, 1, {4, 7, 0, 1}, "", {7, 7, 7, 7}},
    {"rle8 run one past last column without padding", 8, 4, 1, {5, 7, 0, 1}, "Bad RLE Data 4", {}},
    {"rle8 absolute run to last column", 8, 4, 1, {0, 4, 1, 2, 3, 4, 0, 1}, "", {1, 2, 3, 4}},
    {"rle8 absolute run one past without padding", 8, 4, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, "Bad RLE Data 3", {}},
    {"rle8 run into padding of width 3 is cut", 8, 3, 1, {4, 9, 0, 1}, "", {9, 9, 9, 0}},
    {"rle8 absolute run into padding of width 3 is cut", 8, 3, 1, {0, 4, 1, 2, 3, 4, 0, 1}, "", {1, 2, 3, 0}},
    {"rle8 run past stride of width 3", 8, 3, 1, {5, 9, 0, 1}, "Bad RLE Data 4", {}},
    {"rle8 absolute run past stride of width 3", 8, 3, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, "Bad RLE Data 3", {}},
    {"rle8 run after filling the padding", 8, 3, 1, {4, 9, 1, 9, 0, 1}, "Bad RLE Data 4", {}},
    {"rle8 delta after filling the padding", 8, 3, 1, {4, 9, 0, 2, 0, 0, 0, 1}, "Bad RLE Data 2", {}},
    {"rle8 delta to column w on row h then end", 8, 3, 2, {0, 2, 3, 2, 0, 1}, "", Bytes(8, 0)},
    {"rle8 run after delta to row h", 8, 3, 2, {0, 2, 0, 2, 1, 5, 0, 1}, "Bad RLE Data 4", {}},
    {"rle8 absolute run after delta to row h", 8, 3, 2, {0, 2, 0, 2, 0, 3, 1, 2, 3, 0, 0, 1}, "Bad RLE Data 3", {}},
    {"rle8 delta past width", 8, 3, 2, {0, 2, 4, 0, 0, 1}, "Bad RLE Data 2", {}},
    {"rle8 delta past last row", 8, 3, 2, {0, 2, 0, 3, 0, 1}, "Bad RLE Data 2", {}},
    {"rle8 delta skips pixels", 8, 4, 2, {1, 5, 0, 2, 1, 1, 1, 6, 0, 1}, "", {5, 0, 0, 0, 0, 0, 6, 0}},
    {"rle8 odd absolute run skips its padding byte", 8, 4, 1, {0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 1}, "", {1, 2, 3, 4}},
    {"rle8 run on row h after last end of line", 8, 1, 1, {1, 1, 0, 0, 1, 1, 0, 1}, "Bad RLE Data 4", {}},
    {"rle8 early end of bitmap leaves later rows 0", 8, 2, 3, {2, 8, 0, 1}, "", {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"rle8 empty stream", 8, 2, 1, {}, "Unexpected End of RLE Data", {}},
    {"rle8 stream ends after a run", 8, 2, 1, {1, 5}, "Unexpected End of RLE Data", {}},
    {"rle8 stream ends inside a delta", 8, 2, 2, {0, 2, 1}, "Unexpected End of RLE Data", {}},
    {"rle8 stream ends inside absolute data", 8, 4, 1, {0, 4, 1, 2}, "Unexpected End of RLE Data", {}},
    {"rle8 stream ends at a missing padding byte", 8, 4, 1, {0, 3, 1, 2, 3}, "Unexpected End of RLE Data", {}},
    {"rle8 bound checked before stream end", 8, 2, 1, {0, 9, 1}, "Bad RLE Data 3", {}},
    // RLE4
    {"rle4 end of bitmap only", 4, 3, 1, {0, 1}, "", Bytes(4, 0)},
    {"rle4 run into padding nibble of odd width", 4, 7, 1, {8, 0x12, 0, 1}, "", {0x12, 0x12, 0x12, 0x12}},
    {"rle4 run one past padding nibble without padding", 4, 7, 1, {9, 0x12, 0, 1}, "Bad RLE Data 8", {}},
    {"rle4 absolute run one past padding nibble without padding", 4, 7, 1,
     {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1}, "Bad RLE Data 7", {}},
    {"rle4 run into row padding of width 3 is cut", 4, 3, 1, {7, 0x12, 0, 1}, "", {0x12, 0x12, 0, 0}},
    {"rle4 run past stride of width 3", 4, 3, 1, {9, 0x12, 0, 1}, "Bad RLE Data 8", {}},
    {"rle4 absolute run of 3 takes 2 data bytes", 4, 4, 1, {0, 3, 0x12, 0x30, 1, 0x40, 0, 1}, "", {0x12, 0x34, 0, 0}},
    {"rle4 absolute run of 4 takes 2 data bytes", 4, 5, 1, {0, 4, 0x12, 0x34, 1, 0x50, 0, 1}, "", {0x12, 0x34, 0x50, 0}},
    {"rle4 absolute run of 5 takes 4 data bytes", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0xEE, 1, 0x60, 0, 1}, "",
     {0x12, 0x34, 0x56, 0}},
    {"rle4 encoded run of 3 from an odd column", 4, 4, 1, {1, 0x90, 3, 0xAB, 0, 1}, "", {0x9A, 0xBA, 0, 0}},
    {"rle4 delta to an odd column leaves high nibble 0", 4, 4, 2, {0, 2, 3, 1, 1, 0x70, 0, 1}, "",
     {0, 0, 0, 0, 0, 0x07, 0, 0}},
    {"rle4 delta to even width on row h then end", 4, 3, 1, {0, 2, 4, 1, 0, 1}, "", Bytes(4, 0)},
    {"rle4 delta past even width", 4, 3, 1, {0, 2, 5, 0, 0, 1}, "Bad RLE Data 6", {}},
    {"rle4 one end of line too many", 4, 2, 1, {0, 0, 0, 0, 0, 1}, "Bad RLE Data 5", {}},
    {"rle4 run after delta to row h", 4, 2, 1, {0, 2, 0, 1, 1, 0x10, 0, 1}, "Bad RLE Data 8", {}},
    {"rle4 absolute run after delta to row h", 4, 4, 1, {0, 2, 0, 1, 0, 3, 0x12, 0x30, 0, 1}, "Bad RLE Data 7", {}},
    {"rle4 stream ends inside absolute data", 4, 8, 1, {0, 5, 0x12}, "Unexpected End of RLE Data", {}},
    {"rle4 stream ends before end of bitmap", 4, 2, 1, {2, 0x12, 0, 0}, "Unexpected End of RLE Data", {}},
};

INSTANTIATE_TEST_SUITE_P(Streams, RleDecodeCases, testing::ValuesIn(kDecodeCases), [](const auto& info) {
  // Non-alphanumeric characters become underscores so the case names are valid test names.
  std::string n = info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(RleDecodeRecord, KeepsEverythingButTheReplacedFields) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    // The stream is a run of 3 of 0x21, an end of line, and an end of bitmap, decoded at width 5
    // and height -3.
    OwnedRecord src = MakeStreamRecord(5, -3, bits, bits == 8 ? BI_RLE8 : BI_RLE4, {3, 0x21, 0, 0, 0, 1});
    src.Data.Header.biClrUsed = 7;
    src.Data.Header.biXPelsPerMeter = 2835;
    src.Data.Header.biClrImportant = 3;
    // Distinct colour-table entries let the whole-struct comparison below show that the table is
    // carried over unchanged.
    for (int i = 0; i < 256; ++i) src.Data.Colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), BYTE(i)};
    const TLuDIBData before = src.Data;
    TLuDIBData out{};
    if (bits == 8) Convert8BitRLETo8BitRGB(src.Data, out);
    else Convert4BitRLETo4BitRGB(src.Data, out);
    OwnedRecord dst(out);

    // Apart from compression, image size, pixel size and the new map handle and pointer, the
    // target must equal the source byte for byte. For width 5 the expected size is the stride
    // times the 3 rows of the absolute height.
    TLuDIBData want = before;
    want.Header.biCompression = BI_RGB;
    want.Header.biSizeImage = 0;
    want.BitsSize = int32_t(DibStride(5, bits) * 3);
    want.MapHandle = dst.Data.MapHandle;
    want.Bits = dst.Data.Bits;
    EXPECT_EQ(std::memcmp(&dst.Data, &want, sizeof want), 0);
    EXPECT_NE(dst.Data.Bits, src.Data.Bits);
    EXPECT_EQ(std::memcmp(&src.Data, &before, sizeof before), 0);
    // Storage row 0 holds the stream's first line, whatever the height's sign.
    EXPECT_EQ(GetPixel(dst.Data, 0, 0), bits == 8 ? 0x21u : 0x2u);
    EXPECT_EQ(GetPixel(dst.Data, 1, 0), bits == 8 ? 0x21u : 0x1u);
    EXPECT_EQ(GetPixel(dst.Data, 3, 0), 0u);
  }
}

// Each geometry must be refused with the file-map message: a block of over five billion bytes, a
// height whose absolute value does not fit in 32 bits, and zero or negative widths. Nothing may be
// left mapped, and dst.Bits must stay null.
TEST(RleDecodeRecord, RefusesATargetTooLargeForA32BitBlock) {
  struct Geometry {
    int32_t W, H;
  };
  for (int bits : {8, 4})
    for (Geometry g : {Geometry{131072, 40000}, Geometry{1, INT32_MIN}, Geometry{0, 5}, Geometry{-8, 5}}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << g.W << " x " << g.H);
      GuardedBlock stream(Bytes{0, 1});
      const TLuDIBData src = GuardedSource(stream, bits, g.W, g.H);
      TLuDIBData dst{};
      const int64_t live = LiveFileMapCount();
      try {
        if (bits == 8) Convert8BitRLETo8BitRGB(src, dst);
        else Convert4BitRLETo4BitRGB(src, dst);
        // If a block is accepted anyway, wrapping it releases the block before the failure is
        // recorded.
        OwnedRecord leak(dst);
        ADD_FAILURE() << "accepted";
      } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "GetFileMap: Cannot Make File Mapping Object");
      }
      EXPECT_EQ(LiveFileMapCount(), live);
      EXPECT_EQ(dst.Bits, nullptr);
    }
}

// Streams made of codes near every bound: mostly plausible, often wrong.
Bytes RandomStream(std::mt19937& rng, int Bits, int32_t W, int32_t H) {
  // Returns a uniform integer in the closed range lo to hi.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // span is a row's length in pixels plus 2, so runs and deltas reach just past the bound. It is
  // capped at 255 because a count must fit in one byte.
  const int span = std::min(int(Bits == 8 ? DibStride(W, 8) : 2 * DibStride(W, 4)) + 2, 255);
  // Half the runs short (the bulk of a noisy picture), half anywhere up to past the row.
  auto count = [&](int lo) { return pick(0, 1) ? pick(lo, std::min(span, lo + 14)) : pick(lo, std::max(span, lo)); };
  Bytes s;
  // Up to 16 codes, and zero codes is possible.
  const int codes = pick(0, 16);
  for (int i = 0; i < codes; ++i) {
    // Out of ten draws: three encoded runs, two absolute runs, two ends of line, one delta up to
    // span and H + 1, one lone byte that misaligns the codes after it, and one end of bitmap in
    // mid-stream.
    switch (pick(0, 9)) {
      case 0: case 1: case 2:
        s.push_back(uint8_t(count(1)));
        s.push_back(uint8_t(pick(0, 255)));
        break;
      case 3: case 4: {
        const int n = count(3);
        s.push_back(0);
        s.push_back(uint8_t(n));
        // Absolute data is padded the way the decoder reads it: to an even byte count, for RLE4
        // two bytes per four pixels.
        const int data = Bits == 8 ? (n + 1) / 2 * 2 : (n + 3) / 4 * 2;
        for (int k = 0; k < data; ++k) s.push_back(uint8_t(pick(0, 255)));
        break;
      }
      case 5: case 6:
        s.push_back(0);
        s.push_back(0);
        break;
      case 7:
        s.insert(s.end(), {0, 2, uint8_t(pick(0, span)), uint8_t(pick(0, H + 1))});
        break;
      case 8:
        s.push_back(uint8_t(pick(0, 255)));
        break;
      default:
        s.insert(s.end(), {0, 1});
        break;
    }
  }
  // Three streams in four get a final end of bitmap; the rest must end unexpectedly unless an
  // earlier one stopped them.
  if (pick(0, 3) != 0) s.insert(s.end(), {0, 1});
  return s;
}

// 12000 streams alternate between RLE4 and RLE8 at heights 1 to 4. Widths go up to 21, and up to
// 90 on every third stream. Both results must match exactly, and each outcome must occur more than
// 500 times.
TEST(RleDecodeRandom, AgreesWithThePlainReferenceAndStaysInsideTheStream) {
  std::mt19937 rng(20240611);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 12000; ++i) {
    const int bits = i % 2 ? 8 : 4;
    const int32_t w = std::uniform_int_distribution<int32_t>(1, i % 3 ? 21 : 90)(rng);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    Bytes s = RandomStream(rng, bits, w, h);
    // Every seventh stream is replaced by up to 39 random bytes, about a fifth of them forced to 0
    // so that escape codes occur.
    if (i % 7 == 0) {
      std::uniform_int_distribution<int> byte(0, 255);
      s.resize(size_t(byte(rng) % 40));
      for (auto& b : s) b = uint8_t(byte(rng) % 5 == 0 ? 0 : byte(rng));
    }
    const Outcome want = ReferenceDecode(bits, w, h, s);
    ASSERT_EQ(Decode(bits, w, h, s), want) << "case " << i << ", " << bits << " bits, " << w << " x " << h;
    (want.Error.empty() ? decoded : refused)++;
  }
  EXPECT_GT(decoded, 500);
  EXPECT_GT(refused, 500);
}

// Only streams the reference decodes are kept, with used counting the bytes through the end of
// bitmap. Eighty such streams are checked.
TEST(RleDecodeRandom, EveryCutBeforeTheEndOfBitmapEndsUnexpectedly) {
  std::mt19937 rng(77);
  int checked = 0;
  while (checked < 80) {
    const int bits = checked % 2 ? 8 : 4;
    const int32_t w = std::uniform_int_distribution<int32_t>(1, 30)(rng);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    const Bytes s = RandomStream(rng, bits, w, h);
    size_t used = 0;
    if (!ReferenceDecode(bits, w, h, s, &used).Error.empty()) continue;
    const Outcome whole = Decode(bits, w, h, s);
    ASSERT_EQ(whole.Error, "");
    // Ending the block right after the end of bitmap changes nothing.
    EXPECT_EQ(Decode(bits, w, h, Bytes(s.begin(), s.begin() + std::ptrdiff_t(used))), whole);
    // Every shorter prefix, including the empty one, must be refused as an unexpected end, not as
    // bad data or a read past the block.
    for (size_t cut = 0; cut < used; ++cut)
      EXPECT_EQ(Decode(bits, w, h, Bytes(s.begin(), s.begin() + std::ptrdiff_t(cut))).Error,
                RoutineName(bits) + std::string(": Unexpected End of RLE Data"))
          << "cut at " << cut << " of " << used;
    ++checked;
  }
}

}  // namespace
