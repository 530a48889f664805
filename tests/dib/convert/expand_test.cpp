// Depth expansion: every routine against a plain per-pixel reference on
// random images (with garbage in the source's row padding), plus the layout
// edges the fast paths are most likely to get wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/convert/expand.h"
#include "tests/support/Records.h"

using namespace testing_support;

namespace {

using TExpand = void (*)(const TLuDIBData&, TLuDIBData&);

// One row of the parametrised table: the name becomes the test's suffix, and the two depths pick
// the reference's target depth and how the random source is padded.
struct Expansion {
  const char* Name;
  TExpand Routine;
  int SourceBits, TargetBits;
};

// Each entry runs all three ExpandRoutines tests; the depths must match what the routine reads and
// writes, since the reference is built from them and not from the routine.
const Expansion kExpansions[] = {
    {"Convert1BitRGBTo4BitRGB", Convert1BitRGBTo4BitRGB, 1, 4},
    {"Convert1BitRGBTo8BitRGB", Convert1BitRGBTo8BitRGB, 1, 8},
    {"Convert4BitRGBTo8BitRGB", Convert4BitRGBTo8BitRGB, 4, 8},
    {"Convert1BitRGBToTrueColor", Convert1BitRGBToTrueColor, 1, 24},
    {"Convert4BitRGBToTrueColor", Convert4BitRGBToTrueColor, 4, 24},
    {"Convert8BitRGBToTrueColor", Convert8BitRGBToTrueColor, 8, 24},
};

// The expected target block, pixel by pixel: the index kept, or its table
// colour for 24 bits; everything past the row's last pixel 0.
std::vector<uint8_t> ReferenceBlock(const Expansion& E, const TLuDIBData& Src) {
  // The source's signed biHeight is passed on, so the reference keeps the source's row order
  // whether it is bottom-up or top-down.
  OwnedRecord want = MakeRecord(Src.Header.biWidth, Src.Header.biHeight, E.TargetBits);
  for (int32_t y = 0; y < want.Height(); ++y)
    for (int32_t x = 0; x < want.Width(); ++x)
      SetPixel(want.Data, x, y, E.TargetBits == 24 ? PixelColor(Src, x, y) : GetPixel(Src, x, y));
  // The whole block is copied, padding included, so the comparison also checks what the routine
  // writes past each row's last pixel.
  return std::vector<uint8_t>(want.Data.Pixels(), want.Data.Pixels() + want.Data.BitsSize);
}

class ExpandRoutines : public testing::TestWithParam<Expansion> {};

TEST_P(ExpandRoutines, MatchesThePerPixelReferenceOnRandomImages) {
  const Expansion& e = GetParam();
  // The seed differs per routine but is fixed, so failures repeat: for 1 to 24 bits it is 1234 +
  // 240 + 1 = 1475.
  std::mt19937 rng(1234 + e.TargetBits * 10 + e.SourceBits);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 150; ++i) {
    const int32_t w = std::uniform_int_distribution<int32_t>(1, 300)(rng);
    // Heights run from 1 to 5 rows, with odd i negative, so top-down and bottom-up sources
    // alternate.
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 5)(rng) * (i % 2 ? -1 : 1);
    OwnedRecord src = RandomRecord(rng, w, h, e.SourceBits);
    // Row padding holds garbage in the wild: it must not reach the target.
    for (int32_t y = 0; y < src.Height(); ++y)
      for (int64_t b = (int64_t(w) * e.SourceBits + 7) / 8; b < src.Stride(); ++b) src.Row(y)[b] = uint8_t(byte(rng));
    // For 1 and 4 bits the unused bits inside the last pixel byte are filled as well, up to the
    // next multiple of 8 pixels. For example, w = 9 at 1 bit fills pixels 9 to 15, the rest of
    // byte 1.
    for (int32_t x = w; x % 8 != 0 && e.SourceBits < 8; ++x) {
      for (int32_t y = 0; y < src.Height(); ++y) SetPixel(src.Data, x, y, uint32_t(byte(rng)));
    }
    // Snapshot of the source block, checked afterwards to prove the routine reads its source
    // without writing to it.
    const std::vector<uint8_t> before(src.Data.Pixels(), src.Data.Pixels() + src.Data.BitsSize);

    TLuDIBData out{};
    e.Routine(src.Data, out);
    OwnedRecord dst(out);
    ASSERT_EQ(std::vector<uint8_t>(dst.Data.Pixels(), dst.Data.Pixels() + dst.Data.BitsSize),
              ReferenceBlock(e, src.Data))
        << w << " x " << h;
    ASSERT_EQ(std::vector<uint8_t>(src.Data.Pixels(), src.Data.Pixels() + src.Data.BitsSize), before);
  }
}

// memcmp over the whole record: apart from the bit count, BitsSize, MapHandle and Bits, every
// field must come through unchanged. The distinct palette, the non-zero reserved bytes and the set
// resolution and important count make any overwritten field show.
TEST_P(ExpandRoutines, KeepsTheWholeRecordButTheReplacedFields) {
  const Expansion& e = GetParam();
  OwnedRecord src = MakeRecord(9, -2, e.SourceBits, 0);
  for (int i = 0; i < 256; ++i) src.Data.Colors[i] = RGBQUAD{BYTE(i), BYTE(i ^ 0x5A), BYTE(255 - i), BYTE(i)};
  src.Data.Header.biXPelsPerMeter = 100;
  src.Data.Header.biClrImportant = 1;
  const TLuDIBData before = src.Data;
  TLuDIBData out{};
  e.Routine(src.Data, out);
  OwnedRecord dst(out);
  TLuDIBData want = before;
  want.Header.biBitCount = WORD(e.TargetBits);
  // The size is two rows of the target stride. For 24 bits, 9 pixels take 27 bytes, which pad to
  // 28, so BitsSize is 56.
  want.BitsSize = int32_t(DibStride(9, e.TargetBits) * 2);
  want.MapHandle = dst.Data.MapHandle;
  want.Bits = dst.Data.Bits;
  EXPECT_EQ(std::memcmp(&dst.Data, &want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(&src.Data, &before, sizeof before), 0);
}

// Each source row is 65536 bytes, and h is the smallest row count whose target block passes
// INT32_MAX. For 8 to 24 bits the stride is 196608 and h = 10922 + 1 = 10923, which needs
// 2147549184 bytes.
TEST_P(ExpandRoutines, RefusesATargetTooLargeForA32BitBlock) {
  const Expansion& e = GetParam();
  // The source fits its block; the target would need more than 2^31 - 1 bytes.
  // Nothing is touched, so the large source costs no memory.
  const int32_t w = 65536 * 8 / e.SourceBits;
  const int32_t h = int32_t((int64_t(INT32_MAX) / DibStride(w, e.TargetBits)) + 1);
  OwnedRecord src = MakeRecord(w, h, e.SourceBits);
  TLuDIBData dst{};
  // The file map count taken before the call must be the same after the exception, so the refusal
  // has to come before any mapping is created.
  const int64_t live = LiveFileMapCount();
  try {
    e.Routine(src.Data, dst);
    OwnedRecord leak(dst);
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& ex) {
    EXPECT_EQ(ex.Message(), "GetFileMap: Cannot Make File Mapping Object");
  }
  EXPECT_EQ(LiveFileMapCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Family, ExpandRoutines, testing::ValuesIn(kExpansions),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nine 1-bit pixels, high bit first, become 4-bit indices two to a byte, high nibble first. Bits
// 1,0,1,1,0,0,0,1 then 1 give 0x10 0x11 0x00 0x01, and the ninth pixel fills the high nibble of
// 0x10. Five data bytes pad to a stride of 8.
TEST(ExpandLayout, OneBitWidth9ToFourBits) {
  OwnedRecord src = MakeRecord(9, 1, 1);
  src.Row(0)[0] = 0b10110001;
  src.Row(0)[1] = 0b11111111;  // only its first bit is a pixel
  TLuDIBData out{};
  Convert1BitRGBTo4BitRGB(src.Data, out);
  OwnedRecord dst(out);
  const std::vector<uint8_t> want{0x10, 0x11, 0x00, 0x01, 0x10, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(dst.Row(0), dst.Row(0) + 8), want);
}

// The bytes 0x12 and 0x3F hold pixels 1, 2 and 3; the nibble F is padding and must not turn into a
// fourth pixel, so byte 3 of the target is 0.
TEST(ExpandLayout, OddWidthFourBitsReadsOnlyTheHighNibbleOfTheLastByte) {
  OwnedRecord src = MakeRecord(3, 1, 4);
  src.Row(0)[0] = 0x12;
  src.Row(0)[1] = 0x3F;
  TLuDIBData out{};
  Convert4BitRGBTo8BitRGB(src.Data, out);
  OwnedRecord dst(out);
  EXPECT_EQ(std::vector<uint8_t>(dst.Row(0), dst.Row(0) + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
}

// Only two colours are declared used, yet index 255 still takes entry 255. The 24-bit target
// stores blue, green, red (10, 20, 30), drops the reserved 99, and keeps biClrUsed at 2.
TEST(ExpandLayout, IndexBeyondTheUsedColoursTakesTheTableEntry) {
  OwnedRecord src = MakeRecord(2, 1, 8, 2);
  src.Data.Colors[255] = RGBQUAD{10, 20, 30, 99};
  src.Row(0)[0] = 255;
  TLuDIBData out{};
  Convert8BitRGBToTrueColor(src.Data, out);
  OwnedRecord dst(out);
  EXPECT_EQ(std::vector<uint8_t>(dst.Row(0), dst.Row(0) + 8), (std::vector<uint8_t>{10, 20, 30, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dst.Data.Header.biClrUsed, 2u);
}

}  // namespace
