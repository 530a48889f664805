// Eight-bit to four-bit reduction: which colours count, the record it hands
// over, the conversion contract, and agreement with the literal reference.
#include "dib/convert/reduce_8to4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/DivideReference.h"
#include "tests/support/Records.h"
#include "tests/support/ReductionChecks.h"

namespace {

using namespace testing_support;

// Packs 0xRRGGBB into an RGBQUAD, blue in the low byte and the reserved byte zero: 0x123456 gives
// blue 0x56, green 0x34, red 0x12.
RGBQUAD Rgb(uint32_t c) { return RGBQUAD{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0}; }

// One table-driven case: which colour-table entries get fixed colours, the pixel pattern to paint,
// and the palette and indices the reduction must produce.
struct TTableCase {
  std::string Name;
  int32_t Width, Height;
  std::vector<std::pair<int, uint32_t>> Table;  // entries set, the rest random
  DWORD ClrUsed;
  std::vector<uint8_t> Pixels;  // repeated in storage order
  std::vector<uint32_t> Palette;
  std::vector<uint8_t> Indices;  // of the first pixels, one per Pixels value
};

// gtest calls PrintTo when it shows a parameter in a failure message, so only the case name is
// printed, not the vectors.
void PrintTo(const TTableCase& c, std::ostream* os) { *os << c.Name; }

class TableReduction : public testing::TestWithParam<TTableCase> {};

TEST_P(TableReduction, PaletteIndicesAndRecord) {
  const TTableCase& c = GetParam();
  // A fixed seed makes the random rest of the table the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(1);
  OwnedRecord src = RandomRecord(rng, c.Width, c.Height, 8);  // random colour table
  // The "entries past biClrUsed" case sets this to 2 while its pixels use index 7, so the
  // conversion must read beyond the declared count.
  src.Data.Header.biClrUsed = c.ClrUsed;
  for (const auto& [i, color] : c.Table) src.Data.Colors[i] = Rgb(color);
  size_t n = 0;
  // The counter n carries on from row to row, so a row starts where the previous one stopped
  // unless the width is a multiple of the pattern length.
  for (int32_t y = 0; y < src.Height(); ++y)
    for (int32_t x = 0; x < c.Width; ++x) SetPixel(src.Data, x, y, c.Pixels[n++ % c.Pixels.size()]);
  OwnedRecord dst;
  int calls = 0;
  Convert8BitRGBTo4BitRGB(src.Data, dst.Data, [&](int32_t) { ++calls; });
  // Recovers the palette and the per-pixel indices from the converted record, so they can be
  // compared with the case's expectations.
  const TReferenceReduction r = ReductionOf(dst.Data);
  EXPECT_EQ(r.Palette, c.Palette);
  // Expected indices repeat with a period of the Indices length; ASSERT stops at the first
  // mismatch and reports its position.
  for (size_t i = 0; i < r.Indices.size(); ++i) ASSERT_EQ(r.Indices[i], c.Indices[i % c.Indices.size()]) << i;
  // Every case expects 16 progress calls, even the one that uses a single colour.
  EXPECT_EQ(calls, 16);
  ExpectReducedRecord(dst.Data, src.Data, 4);
  ExpectRowEndsZero(dst.Data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableReduction,
    testing::Values(
        TTableCase{"a single index gives one entry", 4, 3, {{9, 0x123456}}, 256, {9}, {0x123456}, {0}},
        TTableCase{"equal use of red 0 and red 255, red 255 first",
                   2, 2, {{0, 0x00407F}, {1, 0xFF407F}}, 256, {0, 1}, {0xFF407F, 0x00407F}, {1, 0}},
        // The random rest of the table would split the colours differently
        // if it counted.
        TTableCase{"unused entries have no influence",
                   3, 1, {{3, 0x102030}, {5, 0x102031}}, 256, {3, 5, 5}, {0x102031, 0x102030}, {1, 0, 0}},
        TTableCase{"entries of one colour share an index",
                   4, 1, {{1, 0x640000}, {2, 0x640000}, {3, 0x000000}}, 256, {1, 2, 3, 3}, {0x640000, 0x000000},
                   {0, 0, 1, 1}},
        TTableCase{"entries past biClrUsed are read", 2, 1, {{7, 0xABCDEF}}, 2, {7}, {0xABCDEF}, {0}},
        TTableCase{"odd width packs high nibble first and leaves the last low nibble 0",
                   5, -3, {{0, 0x000000}, {1, 0x0000FF}}, 256, {0, 1, 1, 0, 1}, {0x0000FF, 0x000000},
                   {1, 0, 0, 1, 0}}),
    [](const testing::TestParamInfo<TTableCase>& info) {
      // gtest parameter names may contain only letters, digits and underscores, so every other
      // character becomes '_'; the cast avoids passing a negative char to isalnum.
      std::string n;
      for (char ch : info.param.Name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(TableReduction, MatchesTheLiteralReferenceOnRandomImages) {
  std::mt19937 rng(99);
  struct TShape {
    int32_t Width, Height;
    int Levels;  // distinct indices used
  };
  // The shapes cover one pixel, odd widths, negative (top-down) heights and a very wide image.
  for (const TShape s : {TShape{1, 1, 256}, TShape{7, 5, 3}, TShape{33, -17, 20}, TShape{301, 203, 256},
                         TShape{64, 64, 17}, TShape{1000, -3, 256}}) {
    OwnedRecord src = RandomRecord(rng, s.Width, s.Height, 8, s.Levels);
    // Few colour levels make equal colours, ties and .5 means common.
    std::uniform_int_distribution<int> level(0, 3);
    // With fewer than 256 levels, every channel of every table entry is redrawn from 0, 85, 170 or
    // 255, so equal colours and ties occur often.
    if (s.Levels < 256)
      for (auto& c : src.Data.Colors) c = RGBQUAD{uint8_t(level(rng) * 85), uint8_t(level(rng) * 85), uint8_t(level(rng) * 85), 0};
    OwnedRecord dst;
    int calls = 0;
    Convert8BitRGBTo4BitRGB(src.Data, dst.Data, [&](int32_t) { ++calls; });
    const TReferenceReduction expected = ReferenceReduceTableColors(src.Data);
    const TReferenceReduction actual = ReductionOf(dst.Data);
    ASSERT_EQ(actual.Palette, expected.Palette) << s.Width << "x" << s.Height;
    ASSERT_EQ(actual.Indices, expected.Indices) << s.Width << "x" << s.Height;
    EXPECT_EQ(calls, expected.ProgressCalls);
    ExpectReducedRecord(dst.Data, src.Data, 4);
    ExpectRowEndsZero(dst.Data);
  }
}

// The map is prefilled with 0xEE and Count with -1, so any value left unwritten by
// BuildReducedPalette shows up. White at entry 10 gets index 0 even though black at entry 20 is
// used twice.
TEST(TableReduction, BuildReducedPaletteMapsUnusedIndicesToZero) {
  OwnedRecord src = MakeRecord(3, 1, 8);
  src.Data.Colors[10] = Rgb(0xFFFFFF);
  src.Data.Colors[20] = Rgb(0x000000);
  SetPixel(src.Data, 0, 0, 20);
  SetPixel(src.Data, 1, 0, 10);
  SetPixel(src.Data, 2, 0, 20);
  uint8_t map[256];
  std::fill(map, map + 256, 0xEE);
  TPalette palette;
  palette.Count = -1;
  BuildReducedPalette(src.Data, palette, map, [](int32_t) {});
  ASSERT_EQ(palette.Count, 2);
  EXPECT_EQ(map[10], 0);
  EXPECT_EQ(map[20], 1);
  for (int i = 0; i < 256; ++i)
    if (i != 10 && i != 20) {
      EXPECT_EQ(map[i], 0) << i;
    }
}

TEST(TableReduction, RefusesEverySourceButUncompressed8Bit) {
  const std::string message = "Convert8BitRGBTo4BitRGB: Invalid Bitcount or Compression";
  // Sources of 1, 4 and 24 bits and an RLE8 stream must all be refused with the same message.
  for (int bits : {1, 4, 24}) {
    const OwnedRecord src = MakeRecord(4, 4, bits);
    ExpectRefusedSource(Convert8BitRGBTo4BitRGB, src.Data, message);
  }
  const OwnedRecord rle8 = MakeStreamRecord(2, 1, 8, BI_RLE8, {2, 0, 0, 1});
  ExpectRefusedSource(Convert8BitRGBTo4BitRGB, rle8.Data, message);
}

TEST(TableReduction, ProgressExceptionReleasesEverything) {
  std::mt19937 rng(12);
  const OwnedRecord src = RandomRecord(rng, 31, 9, 8);
  // Progress fails on the first, the ninth and the sixteenth (last) of the sixteen calls.
  for (int call : {1, 9, 16}) ExpectProgressFailureReleasesAll(Convert8BitRGBTo4BitRGB, src.Data, call);
}

}  // namespace
