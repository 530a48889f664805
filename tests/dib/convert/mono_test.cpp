// Reduction to monochrome by an exact mask colour: worked cases, the record,
// and every routine against a per-pixel reference on random images.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/mono.h"
#include "tests/support/Records.h"

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

using TReduce = void (*)(const TLuDIBData&, TLuDIBData&, COLORREF);

// 24 and 8 pick their own routines; any other depth maps to the 4-bit one.
TReduce RoutineFor(int Bits) {
  return Bits == 24 ? ConvertTrueColorTo1BitRGB : Bits == 8 ? Convert8BitTo1BitRGB : Convert4BitRGBTo1BitRGB;
}

struct MonoCase {
  const char* Name;
  int Bits;
  std::vector<uint32_t> Pixels;  // one row: 0xRRGGBB for 24 bits, indices otherwise
  std::vector<std::pair<int, uint32_t>> Colors;  // table entries as 0xRRGGBB
  COLORREF Mask;
  Bytes Row;  // the whole target row, padding included
};

// 0xRRGGBB is laid out in RGBQUAD's blue, green, red order.
RGBQUAD Quad(uint32_t Rgb, BYTE Reserved = 0) {
  return RGBQUAD{BYTE(Rgb), BYTE(Rgb >> 8), BYTE(Rgb >> 16), Reserved};
}

// Rows are bit strings, high bit first, padded to 4 bytes. White mask: 1,0,0,1,0 → 0x90. 8-bit:
// indices 1 and 200 match at positions 1, 5 and 8 → 0x44 0x80, while 9 is off by one blue step.
// Width 10: ten set bits → 0xFF 0xC0.
const MonoCase kMonoCases[] = {
    {"24 bit white mask keeps only exact white", 24, {0xFFFFFF, 0xFFFFFE, 0xFEFFFF, 0xFFFFFF, 0xFFFEFF}, {},
     RGB(255, 255, 255), {0x90, 0, 0, 0}},
    {"24 bit red mask makes red white and white black", 24, {0xFF0000, 0xFFFFFF, 0x000000, 0xFF0000}, {},
     RGB(255, 0, 0), {0x90, 0, 0, 0}},
    {"mask top byte is ignored", 24, {0x102030, 0x102031}, {}, RGB(0x10, 0x20, 0x30) | 0xFF000000u,
     {0x80, 0, 0, 0}},
    {"8 bit mask colour at two indices", 8, {0, 1, 2, 3, 2, 1, 0, 9, 200}, {{1, 0x123456}, {200, 0x123456}, {9, 0x123457}},
     RGB(0x12, 0x34, 0x56), {0x44, 0x80, 0, 0}},
    {"8 bit reserved byte plays no part", 8, {7}, {{7, 0xABCDEF}}, RGB(0xAB, 0xCD, 0xEF), {0x80, 0, 0, 0}},
    {"4 bit odd width reads the high nibble of the last byte", 4, {1, 0, 1}, {{1, 0xFFFFFF}}, RGB(255, 255, 255),
     {0xA0, 0, 0, 0}},
    {"width 10 leaves the last 6 bits and the padding 0", 8, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {{5, 0}}, RGB(0, 0, 0),
     {0xFF, 0xC0, 0, 0}},
};

class MonoCases : public testing::TestWithParam<MonoCase> {};

TEST_P(MonoCases, SetsExactlyTheMatchingBits) {
  const MonoCase& c = GetParam();
  OwnedRecord src = MakeRecord(int32_t(c.Pixels.size()), 1, c.Bits);
  for (const auto& [index, rgb] : c.Colors) src.Data.Colors[index] = Quad(rgb, 0x77);
  for (size_t x = 0; x < c.Pixels.size(); ++x) SetPixel(src.Data, int32_t(x), 0, c.Pixels[x]);
  // The padding nibble is index 15, made white below, so a routine that read it would set an extra
  // bit in the white-mask case.
  if (c.Bits == 4 && c.Pixels.size() % 2) src.Row(0)[c.Pixels.size() / 2] |= 0x0F;  // padding nibble: index 15
  src.Data.Colors[15] = Quad(0xFFFFFF);
  TLuDIBData out{};
  RoutineFor(c.Bits)(src.Data, out, c.Mask);
  OwnedRecord dst(out);
  EXPECT_EQ(Bytes(dst.Row(0), dst.Row(0) + dst.Stride()), c.Row);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonoCases, testing::ValuesIn(kMonoCases), [](const auto& info) {
  std::string n = info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

class MonoRoutines : public testing::TestWithParam<int> {};

TEST_P(MonoRoutines, WritesBlackAndWhiteAndKeepsTheRest) {
  const int bits = GetParam();
  // 10 × 3 top-down; at 1 bit one row is 2 bytes padded to 4, so BitsSize is 12.
  OwnedRecord src = MakeRecord(10, -3, bits, bits == 24 ? 0 : 16);
  // Distinct colours with non-zero reserved bytes, which the target must replace with pure black
  // and white.
  for (int i = 0; i < 256; ++i) src.Data.Colors[i] = Quad(uint32_t(i * 0x010203), BYTE(i));
  src.Data.Header.biYPelsPerMeter = 77;
  src.Data.Header.biClrImportant = 4;
  if (bits == 24) src.Data.Header.biCompression = BI_BITFIELDS;  // not examined for 24 bits
  const TLuDIBData before = src.Data;
  TLuDIBData out{};
  RoutineFor(bits)(src.Data, out, RGB(1, 2, 3));
  OwnedRecord dst(out);
  TLuDIBData want = before;
  want.Header.biBitCount = 1;
  want.Header.biCompression = BI_RGB;
  want.Header.biClrUsed = 2;
  want.Colors[0] = RGBQUAD{0, 0, 0, 0};
  want.Colors[1] = RGBQUAD{255, 255, 255, 0};
  want.BitsSize = 12;
  want.MapHandle = dst.Data.MapHandle;
  want.Bits = dst.Data.Bits;
  EXPECT_EQ(std::memcmp(&dst.Data, &want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(&src.Data, &before, sizeof before), 0);
}

TEST_P(MonoRoutines, MatchesThePerPixelReferenceOnRandomImages) {
  const int bits = GetParam();
  std::mt19937 rng(99 + bits);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 150; ++i) {
    const int32_t w = std::uniform_int_distribution<int32_t>(1, 300)(rng);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 4)(rng) * (i % 2 ? -1 : 1);
    OwnedRecord src = RandomRecord(rng, w, h, bits, bits == 24 ? 3 : 256);
    // Duplicate colours in the table, so one mask matches several indices.
    for (int k = 0; k < 256; k += 3) src.Data.Colors[k] = src.Data.Colors[0];
    for (int32_t y = 0; y < src.Height(); ++y)
      for (int64_t b = (int64_t(w) * bits + 7) / 8; b < src.Stride(); ++b) src.Row(y)[b] = uint8_t(byte(rng));
    if (bits == 4 && w % 2)
      for (int32_t y = 0; y < src.Height(); ++y) src.Row(y)[w / 2] |= 0x0F;
    // The target is taken from a real pixel in row 0, so at least one bit is set.
    const uint32_t target = PixelColor(src.Data, std::uniform_int_distribution<int32_t>(0, w - 1)(rng), 0);
    // A random top byte is added to the mask; the routine must match on the low three bytes only.
    const COLORREF mask = RGB(BYTE(target >> 16), BYTE(target >> 8), BYTE(target)) | (uint32_t(byte(rng)) << 24);

    // Expected result: bit 1 exactly where a pixel's colour equals the target.
    OwnedRecord want = MakeRecord(w, h, 1);
    for (int32_t y = 0; y < want.Height(); ++y)
      for (int32_t x = 0; x < w; ++x) SetPixel(want.Data, x, y, PixelColor(src.Data, x, y) == target ? 1 : 0);
    TLuDIBData out{};
    RoutineFor(bits)(src.Data, out, mask);
    OwnedRecord dst(out);
    ASSERT_EQ(Bytes(dst.Data.Pixels(), dst.Data.Pixels() + dst.Data.BitsSize),
              Bytes(want.Data.Pixels(), want.Data.Pixels() + want.Data.BitsSize))
        << w << " x " << h;
  }
}

// The depths become the suffixes "24bit", "8bit" and "4bit".
INSTANTIATE_TEST_SUITE_P(Family, MonoRoutines, testing::Values(24, 8, 4),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

}  // namespace
