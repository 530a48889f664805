// The fine ("Fine") reduction: the division tree and its walk as the rules
// give them, the conversions that reach the same result by distinct colours,
// the record they hand over and the conversion contract.
#include "dib/convert/reduce_fine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/DivideReference.h"
#include "tests/support/DivideTree.h"
#include "tests/support/Records.h"
#include "tests/support/ReductionChecks.h"

namespace {

using namespace testing_support;

// Each routine is paired with its name and target bit count. The bit count is also passed as the
// tree depth in ByTree.
const TRoutine k8Bit{"ConvertTrueColorTo8BitRGBHigh", ConvertTrueColorTo8BitRGBHigh, 8};
const TRoutine k4Bit{"ConvertTrueColorTo4BitRGBHigh", ConvertTrueColorTo4BitRGBHigh, 4};

// The palette and indices the Part's own way gives: the division tree of all
// pixels, then the tree walk for every source pixel.
struct TTreeReduction {
  // The palette, the indices and the progress-call count that the tree route gives.
  TReferenceReduction Result;
  // Kept so that tests can inspect individual nodes, such as the root's split.
  TDivideTree Tree;
};

// Builds the division tree over all pixels with the bit count as its depth and counts the progress
// calls. It then packs each palette entry as 0xRRGGBB, like the case tables, and walks the tree
// once per pixel, row by row with x fastest.
TTreeReduction ByTree(const TLuDIBData& Src, int32_t MaxDepth) {
  TTreeReduction t;
  RGBQUAD palette[256]{};
  // The count starts at -1; only the value BuildDivideTree leaves there decides how many palette
  // entries are read.
  int32_t count = -1;
  BuildDivideTree(Src, count, palette, t.Tree, MaxDepth, [&](int32_t) { ++t.Result.ProgressCalls; });
  for (int32_t k = 0; k < count; ++k)
    t.Result.Palette.push_back((uint32_t(palette[k].rgbRed) << 16) | (uint32_t(palette[k].rgbGreen) << 8) |
                               palette[k].rgbBlue);
  // AbsHeight makes top-down sources (negative height) walk the same number of rows as bottom-up
  // ones.
  for (int32_t y = 0; y < AbsHeight(Src); ++y)
    for (int32_t x = 0; x < Src.Header.biWidth; ++x) {
      const uint32_t c = GetPixel(Src, x, y);
      // The walk receives the pixel's low byte first, then bits 8 to 15, then bits 16 to 23.
      t.Result.Indices.push_back(ReferenceTreeWalk(t.Tree, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)));
    }
  return t;
}

class FineReduction : public testing::TestWithParam<TReductionCase> {};

// Besides the routine's own output, the independent tree route must reproduce the same palette,
// indices and progress count.
TEST_P(FineReduction, PaletteIndicesAndRecord) {
  const TReductionCase& c = GetParam();
  const OwnedRecord src = TrueColorImage(c.Width, c.Height, c.Pixels);
  const TConverted out = Convert(c.Routine, src.Data);
  const TReferenceReduction r = ReductionOf(out.Dst.Data);
  EXPECT_EQ(r.Palette, c.Palette);
  EXPECT_EQ(r.Indices, c.Indices);
  EXPECT_EQ(out.ProgressCalls, 1 << c.Routine.BitCount);
  ExpectReducedRecord(out.Dst.Data, src.Data, c.Routine.BitCount);
  ExpectRowEndsZero(out.Dst.Data);
  const TTreeReduction byTree = ByTree(src.Data, c.Routine.BitCount);
  EXPECT_EQ(byTree.Result.Palette, c.Palette);
  EXPECT_EQ(byTree.Result.Indices, c.Indices);
  EXPECT_EQ(byTree.Result.ProgressCalls, 1 << c.Routine.BitCount);
}

// Unlike the fast reduction, 10,10,10 and 12,10,10 keep separate entries. The larger red 0x0C0A0A
// comes first, so the pixels read 1,0,1,0. A 3 by 3 image at 4 bits gives nine alternating
// indices.
INSTANTIATE_TEST_SUITE_P(
    Cases, FineReduction,
    testing::Values(
        TReductionCase{"one colour to 8 bits", k8Bit, 3, 2, {0xC86432}, {0xC86432}, {0, 0, 0, 0, 0, 0}},
        TReductionCase{"one colour to 4 bits", k4Bit, 3, -2, {0xC86432}, {0xC86432}, {0, 0, 0, 0, 0, 0}},
        TReductionCase{"10,10,10 and 12,10,10 stay apart", k8Bit, 2, 2, {0x0A0A0A, 0x0C0A0A}, {0x0C0A0A, 0x0A0A0A},
                  {1, 0, 1, 0}},
        TReductionCase{"odd width to 4 bits packs high nibble first", k4Bit, 3, 3, {0x0A0A0A, 0x0C0A0A},
                  {0x0C0A0A, 0x0A0A0A}, {1, 0, 1, 0, 1, 0, 1, 0, 1}}),
    [](const testing::TestParamInfo<TReductionCase>& info) {
      std::string n;
      for (char ch : info.param.Name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The two colours differ only in red (10 and 12), so the root divides with DivideID 0 at the
// threshold 11, halfway between them, and its upper child is node 1.
TEST(FineReduction, TwoCloseColoursDivideOnRedAtThreshold11) {
  const OwnedRecord src = TrueColorImage(2, 2, {0x0A0A0A, 0x0C0A0A});
  const TTreeReduction t = ByTree(src.Data, 8);
  EXPECT_EQ(t.Tree.Nodes[0].DivideID, 0);
  EXPECT_EQ(t.Tree.Nodes[0].Threshold, TExtended(11));
  EXPECT_EQ(t.Tree.Nodes[0].UpperChild, 1);
}

// Three results must agree on every random image: the routine's output, the tree route, and the
// literal pixel-by-pixel reference.
TEST(FineReduction, MatchesTheTreeWalkAndTheLiteralReferenceOnRandomImages) {
  std::mt19937 rng(2718);
  struct TShape {
    int32_t Width, Height;
    int Levels;
  };
  for (const TShape s : {TShape{1, 1, 256}, TShape{5, 3, 2}, TShape{33, -17, 4}, TShape{64, 48, 256},
                         TShape{301, 203, 256}, TShape{150, -99, 7}})
    for (const TRoutine& routine : {k8Bit, k4Bit}) {
      const OwnedRecord src = RandomRecord(rng, s.Width, s.Height, 24, s.Levels);
      const TConverted out = Convert(routine, src.Data);
      const TReferenceReduction actual = ReductionOf(out.Dst.Data);
      const TReferenceReduction literal = ReferenceReduceByPixels(src.Data, routine.BitCount);
      const TReferenceReduction byTree = ByTree(src.Data, routine.BitCount).Result;
      const std::string shape = std::string(routine.Name) + " " + std::to_string(s.Width) + "x" +
                                std::to_string(s.Height) + " levels " + std::to_string(s.Levels);
      ASSERT_EQ(actual.Palette, literal.Palette) << shape;
      ASSERT_EQ(actual.Indices, literal.Indices) << shape;
      ASSERT_EQ(byTree.Palette, literal.Palette) << shape;
      ASSERT_EQ(byTree.Indices, literal.Indices) << shape;
      EXPECT_EQ(out.ProgressCalls, literal.ProgressCalls);
      EXPECT_EQ(byTree.ProgressCalls, literal.ProgressCalls);
      ExpectReducedRecord(out.Dst.Data, src.Data, routine.BitCount);
      ExpectRowEndsZero(out.Dst.Data);
    }
}

// With at most eight distinct colours, far fewer than 256 entries, the 8-bit result must show
// exactly the colours of the source.
TEST(FineReduction, EveryPixelOfAFewColourImageKeepsItsColour) {
  std::mt19937 rng(3);
  const OwnedRecord src = RandomRecord(rng, 50, 40, 24, 2);  // at most 8 colours
  const TConverted out = Convert(k8Bit, src.Data);
  EXPECT_EQ(PictureColors(out.Dst.Data), PictureColors(src.Data));
}

// Each routine accepts only 24-bit sources. For 1, 4, 8 and 32 bits it must refuse with its own
// exact message.
TEST(FineReduction, RefusesSourcesThatAreNot24Bit) {
  for (int bits : {1, 4, 8, 32}) {
    const OwnedRecord src = MakeRecord(4, 4, bits);
    ExpectRefusedSource(k8Bit.Convert, src.Data, "ConvertTrueColorTo8BitRGBHigh: Invalid Bitcount");
    ExpectRefusedSource(k4Bit.Convert, src.Data, "ConvertTrueColorTo4BitRGBHigh: Invalid Bitcount");
  }
}

// Throwing at the first, a middle or the last progress call (of 256 for 8 bits, 16 for 4 bits)
// must leave nothing allocated.
TEST(FineReduction, ProgressExceptionReleasesEverything) {
  std::mt19937 rng(8);
  const OwnedRecord src = RandomRecord(rng, 40, 30, 24);
  for (int call : {1, 100, 256}) ExpectProgressFailureReleasesAll(k8Bit.Convert, src.Data, call);
  for (int call : {1, 16}) ExpectProgressFailureReleasesAll(k4Bit.Convert, src.Data, call);
}

}  // namespace
