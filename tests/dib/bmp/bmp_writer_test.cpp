// BMP writer: the file header fields, the stored header written as held,
// and read -> write -> read keeping header, colour table and pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dib/bmp/format.h"
#include "palettra/LuInternalDIB.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// Writes the DIB into a fresh memory stream through SaveToStream and returns every byte written,
// so the tests can check a whole file byte by byte.
std::vector<uint8_t> Save(const TLuInternalDIB& dib) {
  TMemoryStream out;
  dib.SaveToStream(&out);
  return out.Bytes();
}

// Wraps the bytes in a memory stream and reads them into dib through LoadFromStream.
void Load(TLuInternalDIB& dib, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  dib.LoadFromStream(&stream);
}

}  // namespace

// Expected sizes: a 14-byte file header, a 40-byte info header and 2 colour entries of 4 bytes
// give offset 62. Three 1-bit pixels fill one byte, and that row is padded to 4 bytes, giving 66
// in all.
TEST(BmpWriter, OneBitFileGetsFullTableAndOffset62) {
  BmpLayout s;
  s.Width = 3;
  s.Height = 1;
  s.BitCount = 1;
  s.Colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  s.Pixels = {0xA0, 0, 0, 0};
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  const auto file = Save(dib);
  // This is an ASSERT rather than an EXPECT so that the fixed offsets read below stay inside the
  // vector.
  ASSERT_EQ(file.size(), 66u);
  EXPECT_EQ(bmp::ReadU16(file.data()), 0x4D42);
  EXPECT_EQ(bmp::ReadU32(file.data() + 2), 66u);
  EXPECT_EQ(bmp::ReadU32(file.data() + 6), 0u);
  EXPECT_EQ(bmp::ReadU32(file.data() + 10), 62u);
  EXPECT_EQ(bmp::ReadU32(file.data() + 14), 40u);
  // Offset 46 is biClrUsed (14 + 32), so the writer records both entries. Byte 58 is the blue byte
  // of the second entry (54 + 4), and byte 62 is the first pixel byte, where 0xA0 holds the bits
  // 1, 0, 1.
  EXPECT_EQ(bmp::ReadU32(file.data() + 46), 2u);
  EXPECT_EQ(file[58], 255);
  EXPECT_EQ(file[62], 0xA0);
}

// The RLE8 bytes {4, 9, 0, 0, 0, 1} are a run of four pixels of index 9, an end of line and an end
// of bitmap, which is exactly the six bytes that SizeImage states.
TEST(BmpWriter, TopDownAndCompressionAreWrittenAsHeld) {
  BmpLayout s;
  s.Width = 4;
  s.Height = -1;
  s.BitCount = 8;
  s.Compression = BI_RLE8;
  s.SizeImage = 6;
  s.ClrUsed = 256;
  s.Colors = RampColors(256);
  s.Pixels = {4, 9, 0, 0, 0, 1};
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  const auto file = Save(dib);
  // Offsets 22, 30 and 34 are biHeight, biCompression and biSizeImage. The last check proves the
  // writer adds or changes nothing anywhere in the file.
  EXPECT_EQ(bmp::ReadI32(file.data() + 22), -1);
  EXPECT_EQ(bmp::ReadU32(file.data() + 30), BI_RLE8);
  EXPECT_EQ(bmp::ReadU32(file.data() + 34), 6u);
  EXPECT_EQ(file, BuildBmp(s));
}

// A 12-byte core header goes in and a 40-byte info header comes out. The 3-byte core entries are
// widened to 4-byte RGBQUADs, so the file is 14 + 40 + 2×4 plus one padded 4-byte row.
TEST(BmpWriter, CoreHeaderComesBackAsInfoHeader) {
  BmpLayout s;
  s.HeaderSize = 12;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 1;
  s.Colors = {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}};
  s.Pixels = {0x40, 0, 0, 0};
  TLuInternalDIB dib;
  Load(dib, BuildBmp(s));
  const auto file = Save(dib);
  EXPECT_EQ(bmp::ReadU32(file.data() + 14), 40u);
  EXPECT_EQ(file.size(), 14u + 40 + 8 + 4);
}

// The fixed seed 7 makes the random widths, heights, tables and pixels the same on every run. Odd
// trials use a negative height, so top-down files are covered too.
TEST(BmpWriter, ReadWriteReadKeepsEverything) {
  std::mt19937 rng(7);
  for (int bits : {1, 4, 8, 24}) {
    for (int trial = 0; trial < 5; ++trial) {
      BmpLayout s;
      s.Width = int32_t(rng() % 40 + 1);
      s.Height = int32_t(rng() % 20 + 1) * (trial % 2 ? -1 : 1);
      s.BitCount = uint16_t(bits);
      s.XPelsPerMeter = 2835;
      s.ClrImportant = 3;
      const int n = ColorsForBitCount(bits);
      // A table of 1..n random entries is built only when n is non-zero.
      if (n) {
        s.ClrUsed = uint32_t(rng() % n + 1);
        for (uint32_t i = 0; i < s.ClrUsed; ++i)
          s.Colors.push_back(RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0});
      }
      // Rows are padded to DibStride bytes, and the height is taken as an absolute value because
      // top-down files store it as a negative number.
      const int64_t size = DibStride(s.Width, bits) * std::abs(s.Height);
      for (int64_t i = 0; i < size; ++i) s.Pixels.push_back(uint8_t(rng()));
      const auto original = BuildBmp(s);
      TLuInternalDIB a, b;
      Load(a, original);
      const auto written = Save(a);
      // The first load followed by a save must give back the built file exactly. The second load
      // must then match the first in its header, its full colour array and its pixel bytes.
      EXPECT_EQ(written, original) << bits;
      Load(b, written);
      EXPECT_EQ(0, std::memcmp(&a.Data.Header, &b.Data.Header, sizeof a.Data.Header));
      EXPECT_EQ(0, std::memcmp(a.Data.Colors, b.Data.Colors, sizeof a.Data.Colors));
      EXPECT_EQ(0, std::memcmp(a.Data.Bits, b.Data.Bits, size_t(a.Data.BitsSize)));
    }
  }
}

TEST(BmpWriter, WriteFailureIsTheStreamWriteError) {
  class TFullStream : public TMemoryStream {
   public:
    // Writes nothing and returns 0 as soon as a write would take the stream past 60 bytes;
    // otherwise it writes normally.
    int64_t Write(const void* Buffer, int64_t Count) override {
      return Size() + Count > 60 ? 0 : TMemoryStream::Write(Buffer, Count);
    }
  } full;
  // The short write must come out of SaveToStream as an EWriteError with this exact message;
  // returning without an exception counts as a failure.
  TLuInternalDIB dib;
  try {
    dib.SaveToStream(&full);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}
