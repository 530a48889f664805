// The fast ("Normal") reduction: cell merging, the record it hands over, the
// conversion contract, and agreement with the literal reference.
#include "dib/convert/reduce_fast.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/DivideReference.h"
#include "tests/support/Records.h"
#include "tests/support/ReductionChecks.h"

namespace {

using namespace testing_support;

// Each routine is paired with its name, used in failure messages, and its target bit count, which
// sets how many progress calls the tests expect: 1 << 8 = 256 for the 8-bit routine and 1 << 4 =
// 16 for the 4-bit one.
const TRoutine k8Bit{"ConvertTrueColorTo8BitRGBLow", ConvertTrueColorTo8BitRGBLow, 8};
const TRoutine k4Bit{"ConvertTrueColorTo4BitRGBLow", ConvertTrueColorTo4BitRGBLow, 4};

class CellReduction : public testing::TestWithParam<TReductionCase> {};

// Builds a small true-colour image from the case, converts it, reads the palette and per-pixel
// indices back from the result, and compares both with the case table before checking the record
// fields and row padding.
TEST_P(CellReduction, PaletteIndicesAndRecord) {
  const TReductionCase& c = GetParam();
  const OwnedRecord src = TrueColorImage(c.Width, c.Height, c.Pixels);
  const TConverted out = Convert(c.Routine, src.Data);
  const TReferenceReduction r = ReductionOf(out.Dst.Data);
  EXPECT_EQ(r.Palette, c.Palette);
  EXPECT_EQ(r.Indices, c.Indices);
  // The count does not depend on how many colours the image has: even the one-colour cases expect
  // 256 or 16 calls.
  EXPECT_EQ(out.ProgressCalls, 1 << c.Routine.BitCount);
  ExpectReducedRecord(out.Dst.Data, src.Data, c.Routine.BitCount);
  ExpectRowEndsZero(out.Dst.Data);
}

// In these cases close colours merge into one cell colour: 10,10,10 and 12,10,10 give 11,10,10,
// and red 8 and 15 give 11 because their mean of 11.5 rounds down. With two colours that differ in
// blue, the larger blue 0xC8 takes index 0, so the pixels read 1,0. At width 5 and 4 bits they
// read 1,0,1,0,1. A negative height covers top-down storage.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellReduction,
    testing::Values(
        TReductionCase{"one colour to 8 bits", k8Bit, 3, 2, {0xC86432}, {0xC86432}, {0, 0, 0, 0, 0, 0}},
        TReductionCase{"one colour to 4 bits, odd width", k4Bit, 3, -2, {0xC86432}, {0xC86432}, {0, 0, 0, 0, 0, 0}},
        TReductionCase{"10,10,10 and 12,10,10 share a cell of 11,10,10", k8Bit, 2, 2, {0x0A0A0A, 0x0C0A0A}, {0x0B0A0A},
                  {0, 0, 0, 0}},
        TReductionCase{"cell colours round down: red 8 and 15 give 11", k8Bit, 2, 1, {0x080000, 0x0F0000}, {0x0B0000},
                  {0, 0}},
        TReductionCase{"two colours differing in blue, larger blue first", k8Bit, 2, 1, {0x05050A, 0x0505C8},
                  {0x0505C8, 0x05050A}, {1, 0}},
        TReductionCase{"two colours to 4 bits, odd width packs high nibble first", k4Bit, 5, 1, {0x05050A, 0x0505C8},
                  {0x0505C8, 0x05050A}, {1, 0, 1, 0, 1}}),
    [](const testing::TestParamInfo<TReductionCase>& info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // case name becomes '_'.
      std::string n;
      for (char ch : info.param.Name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Random images are compared with the literal cell-by-cell reference for both routines. The fixed
// seed makes every run draw the same images.
TEST(CellReduction, MatchesTheLiteralReferenceOnRandomImages) {
  std::mt19937 rng(31337);
  struct TShape {
    int32_t Width, Height;
    int Levels;
  };
  // The shapes include a single pixel, odd widths, and negative heights.
  for (const TShape s : {TShape{1, 1, 256}, TShape{7, 5, 2}, TShape{33, -17, 5}, TShape{64, 48, 256},
                         TShape{301, 203, 256}, TShape{120, -90, 9}})
    for (const TRoutine& routine : {k8Bit, k4Bit}) {
      const OwnedRecord src = RandomRecord(rng, s.Width, s.Height, 24, s.Levels);
      const TConverted out = Convert(routine, src.Data);
      const TReferenceReduction expected = ReferenceReduceByCells(src.Data, routine.BitCount);
      const TReferenceReduction actual = ReductionOf(out.Dst.Data);
      // ASSERT stops at the first mismatch, so the streamed routine name and size identify the
      // image that failed.
      ASSERT_EQ(actual.Palette, expected.Palette) << routine.Name << " " << s.Width << "x" << s.Height;
      ASSERT_EQ(actual.Indices, expected.Indices) << routine.Name << " " << s.Width << "x" << s.Height;
      EXPECT_EQ(out.ProgressCalls, expected.ProgressCalls);
      ExpectReducedRecord(out.Dst.Data, src.Data, routine.BitCount);
      ExpectRowEndsZero(out.Dst.Data);
    }
}

// The conversion must not write to its source: the pixel bytes are copied before the call and
// compared after it, and the Bits pointer must be unchanged.
TEST(CellReduction, TheSourceRecordKeepsItsBlockAndPixels) {
  std::mt19937 rng(4);
  OwnedRecord src = RandomRecord(rng, 9, 4, 24);
  // Non-default header values and a colour-table entry give the record check values that a
  // conversion could overwrite.
  src.Data.Header.biXPelsPerMeter = 2835;
  src.Data.Header.biClrImportant = 7;
  src.Data.Colors[200] = RGBQUAD{1, 2, 3, 4};
  const std::vector<uint8_t> pixels(src.Row(0), src.Row(0) + src.Data.BitsSize);
  const TLuDIBData before = src.Data;
  const TConverted out = Convert(k8Bit, src.Data);
  EXPECT_EQ(std::vector<uint8_t>(src.Row(0), src.Row(0) + src.Data.BitsSize), pixels);
  EXPECT_EQ(src.Data.Bits, before.Bits);
  ExpectReducedRecord(out.Dst.Data, src.Data, 8);
}

// Calls BuildCellPalette directly. The table is pre-filled with 0xEE and the palette count starts
// at -1, so the test sees which entries the call actually writes.
TEST(CellReduction, BuildCellPaletteFillsTheTableForOccupiedCellsOnly) {
  const OwnedRecord src = TrueColorImage(2, 1, {0xFF0000, 0x0000FF});
  std::vector<uint8_t> table(65536, 0xEE);
  TPalette palette;
  palette.Count = -1;
  BuildCellPalette(src.Data, palette, table.data(), 8, [](int32_t) {});
  ASSERT_EQ(palette.Count, 2);
  // Red is weighted by 2048 (shifted 11 bits) and blue is unweighted, so pure red 255 lands in
  // cell 31 * 2048 = 63488 and pure blue 255 in cell 31.
  const int32_t redCell = 31 * 2048, blueCell = 31;
  EXPECT_EQ(table[redCell], 0);  // red has the larger variance weight: red 255 is the upper part
  EXPECT_EQ(table[blueCell], 1);
  // Every cell that holds no pixel must be reset to 0, not left at the fill value 0xEE.
  for (int32_t c = 0; c < 65536; ++c)
    if (c != redCell && c != blueCell) {
      ASSERT_EQ(table[c], 0) << "cell " << c;
    }
}

// Each routine accepts only 24-bit sources. For 1, 4, 8 and 32 bits it must refuse with its own
// exact message.
TEST(CellReduction, RefusesSourcesThatAreNot24Bit) {
  for (int bits : {1, 4, 8, 32}) {
    const OwnedRecord src = MakeRecord(4, 4, bits);
    ExpectRefusedSource(k8Bit.Convert, src.Data, "ConvertTrueColorTo8BitRGBLow: Invalid Bitcount");
    ExpectRefusedSource(k4Bit.Convert, src.Data, "ConvertTrueColorTo4BitRGBLow: Invalid Bitcount");
  }
}

// Throwing from the progress callback at the first, a middle and the last call (256 calls for 8
// bits, 16 for 4 bits) must release every resource the conversion acquired.
TEST(CellReduction, ProgressExceptionReleasesEverything) {
  std::mt19937 rng(8);
  const OwnedRecord src = RandomRecord(rng, 40, 30, 24);
  for (int call : {1, 100, 256}) ExpectProgressFailureReleasesAll(k8Bit.Convert, src.Data, call);
  for (int call : {1, 16}) ExpectProgressFailureReleasesAll(k4Bit.Convert, src.Data, call);
}

}  // namespace
