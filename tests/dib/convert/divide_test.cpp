// The variance-split division: its rules case by case, its tree, its progress
// order, and agreement with the literal reference on random sets.
#include "dib/convert/divide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/DivideReference.h"
#include "tests/support/DivideTree.h"

namespace {

using testing_support::DividePixels;
using testing_support::ReferenceDivideColorSamples;
using testing_support::ReferenceDividePixels;
using testing_support::TDivideNode;
using testing_support::TDivideTree;

struct TColor {
  int Red, Green, Blue;
  // The defaulted equality lets whole palettes compare with EXPECT_EQ, and operator<< below prints
  // them in failure messages.
  bool operator==(const TColor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TColor& c) {
  return os << "(" << c.Red << "," << c.Green << "," << c.Blue << ")";
}

struct TWeighted {
  int Red, Green, Blue, Count;
};

// What one division leaves behind, in a form that compares whole.
struct TOutcome {
  std::vector<TColor> Palette;
  std::vector<int32_t> IndexByKey;
  // The number of palette entries already written when each progress call came, which records the
  // order of leaves and calls.
  std::vector<int32_t> PaletteCountAtEachCall;
  bool operator==(const TOutcome&) const = default;
};

using TSampleDivider = void (*)(int32_t, int32_t, int32_t, int32_t, TLuColorSample*, RGBQUAD*, int32_t&,
                                const TLuProgressProc&);

// Each set element becomes a sample whose Key is its position in Set. After the division each
// sample's Count holds its palette index, read back through Key. Reordered, when given, receives
// the samples in the order the division left them.
TOutcome DivideSamples(const std::vector<TWeighted>& Set, int32_t MaxDepth, TSampleDivider Divider = DivideColorSamples,
                       std::vector<TLuColorSample>* Reordered = nullptr) {
  std::vector<TLuColorSample> samples;
  for (size_t i = 0; i < Set.size(); ++i)
    samples.push_back(TLuColorSample{Set[i].Red, Set[i].Green, Set[i].Blue, Set[i].Count, int32_t(i)});
  RGBQUAD palette[256];
  // The 0xAB fill shows any entry written past the returned count.
  std::memset(palette, 0xAB, sizeof palette);
  int32_t count = 0;
  TOutcome out;
  Divider(0, int32_t(samples.size()), 0, MaxDepth, samples.data(), palette, count,
          [&](int32_t arg) {
            // Every progress call made by the division passes 0.
            EXPECT_EQ(arg, 0);
            out.PaletteCountAtEachCall.push_back(count);
          });
  for (int32_t k = 0; k < count; ++k) {
    EXPECT_EQ(palette[k].rgbReserved, 0);
    out.Palette.push_back(TColor{palette[k].rgbRed, palette[k].rgbGreen, palette[k].rgbBlue});
  }
  for (int32_t k = count; k < 256; ++k) EXPECT_EQ(palette[k].rgbRed, 0xAB) << "entry past PaletteCount written";
  out.IndexByKey.assign(samples.size(), -1);
  // Count now holds the palette index, and Key maps it back to input order.
  for (const auto& s : samples) out.IndexByKey[s.Key] = s.Count;
  if (Reordered) *Reordered = samples;
  return out;
}

struct TDivideCase {
  std::string Name;
  std::vector<TWeighted> Set;
  int32_t MaxDepth;
  std::vector<TColor> Palette;
  std::vector<int32_t> IndexByKey;
};

void PrintTo(const TDivideCase& c, std::ostream* os) { *os << c.Name; }

class DivideColorSamplesRules : public testing::TestWithParam<TDivideCase> {};

TEST_P(DivideColorSamplesRules, PaletteAndIndicesAsTheRulesGive) {
  const TDivideCase& c = GetParam();
  const TOutcome out = DivideSamples(c.Set, c.MaxDepth);
  EXPECT_EQ(out.Palette, c.Palette);
  EXPECT_EQ(out.IndexByKey, c.IndexByKey);
  // There is one progress call per leaf position, including empty ones, so depth 8 gives 256 calls
  // and depth 0 gives 1.
  EXPECT_EQ(out.PaletteCountAtEachCall.size(), size_t(1) << c.MaxDepth);
  int64_t total = 0;
  for (const auto& s : c.Set) total += s.Count;
  // The reference is compared only when the total weight fits in int32, so the beyond-32-bit case
  // is checked against the expected values alone.
  if (total <= INT32_MAX) {
    EXPECT_EQ(out, DivideSamples(c.Set, c.MaxDepth, ReferenceDivideColorSamples));
  }
}

const int32_t kBig = INT32_MAX;

// IndexByKey lists each input's palette index in input order. In the blue pair, blue 200 becomes
// entry 0, so the inputs read {1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, DivideColorSamplesRules,
    testing::Values(
        TDivideCase{"one colour is one entry", {{10, 20, 30, 5}}, 8, {{10, 20, 30}}, {0}},
        TDivideCase{"no elements", {}, 8, {}, {}},
        TDivideCase{"no elements at depth 4", {}, 4, {}, {}},
        TDivideCase{"two colours differing in blue, larger blue first",
                    {{5, 5, 10, 1}, {5, 5, 200, 1}}, 8, {{5, 5, 200}, {5, 5, 10}}, {1, 0}},
        // Red 0, 10, 20 has mean 10: the 10 joins the 0 below the threshold.
        TDivideCase{"value equal to the threshold goes lower",
                    {{0, 7, 7, 1}, {10, 7, 7, 1}, {20, 7, 7, 1}}, 1, {{20, 7, 7}, {5, 7, 7}}, {1, 1, 0}},
        // var(red) 4 and var(green) 3: 3 x 4 = 4 x 3 = 12, red wins and
        // splits at 2; green would have split off (0, 4) alone.
        TDivideCase{"equal weighted variances of red and green choose red",
                    {{0, 4, 9, 1}, {0, 0, 9, 1}, {4, 0, 9, 1}, {4, 0, 9, 1}}, 1, {{4, 0, 9}, {0, 2, 9}},
                    {1, 1, 0, 0}},
        // var(green) 1 and var(blue) 2: 4 x 1 = 2 x 2 = 4 > 0, green wins and
        // splits at 1; blue would have split at 2.
        TDivideCase{"equal weighted variances of green and blue choose green",
                    {{50, 0, 0, 1}, {50, 0, 3, 2}, {50, 2, 3, 2}, {50, 2, 0, 1}}, 1, {{50, 2, 2}, {50, 0, 2}},
                    {1, 1, 0, 0}},
        TDivideCase{"mean 10.5 rounds to even 10", {{10, 0, 0, 1}, {11, 0, 0, 1}}, 0, {{10, 0, 0}}, {0, 0}},
        TDivideCase{"mean 11.5 rounds to even 12", {{11, 0, 0, 1}, {12, 0, 0, 1}}, 0, {{12, 0, 0}}, {0, 0}},
        TDivideCase{"weighted mean 63.75 rounds to 64", {{0, 0, 0, 3}, {255, 0, 0, 1}}, 0, {{64, 0, 0}}, {0, 0}},
        // Blue (2 x 16256.25) outweighs red (3 x 7112.1...): the red pair
        // stays together below the blue threshold and averages to 63.75.
        TDivideCase{"weighted mean 63.75 at the leaf of a division",
                    {{0, 0, 0, 3}, {255, 0, 0, 1}, {0, 0, 255, 4}}, 1, {{0, 0, 255}, {64, 0, 0}}, {1, 1, 0}},
        // Three samples of weight 2^31 - 1: a 32-bit total would wrap.
        TDivideCase{"total weight beyond 32 bits", {{0, 0, 0, kBig}, {0, 0, 0, kBig}, {255, 3, 0, kBig}}, 0,
                    {{85, 1, 0}}, {0, 0, 0}},
        TDivideCase{"one colour in many samples stays one entry",
                    {{7, 8, 9, 1}, {7, 8, 9, 4}, {7, 8, 9, 2}}, 4, {{7, 8, 9}}, {0, 0, 0}}),
    [](const testing::TestParamInfo<TDivideCase>& info) {
      std::string n;
      // Every non-alphanumeric character becomes an underscore, so each case name is a valid test
      // name.
      for (char ch : info.param.Name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(DivideColorSamples, ProgressComesInLeafOrderWithEmptyBranches) {
  // Two colours at depth 4 split on blue; below that each half is one
  // colour whose empty upper parts (4, 2 and 1 positions) report before its
  // leaf emits an entry.
  const TOutcome out = DivideSamples({{0, 0, 0, 1}, {0, 0, 100, 1}}, 4);
  // The upper half, blue 100, makes 7 empty calls that see 0 entries, then its leaf call sees 1.
  // The lower half makes 7 empty calls that see 1, then its leaf call sees 2. That gives 7 zeros,
  // 8 ones and a final 2.
  const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2};
  EXPECT_EQ(out.PaletteCountAtEachCall, expected);
}

TEST(DivideColorSamples, ProgressExceptionAbandonsTheDivision) {
  // Fields are red, green, blue, count and key.
  std::vector<TLuColorSample> samples = {{0, 0, 0, 5, 0}, {0, 0, 100, 5, 1}};
  RGBQUAD palette[256]{};
  int32_t count = 0, calls = 0;
  EXPECT_THROW(DivideColorSamples(0, 2, 0, 4, samples.data(), palette, count,
                                  [&](int32_t) {
                                    // The 8th call is the upper half's leaf call, after its 7
                                    // empty-branch calls, so exactly one entry has been written
                                    // when it throws.
                                    if (++calls == 8) throw ELuDIBCompressionFailed("stop");
                                  }),
               ELuDIBCompressionFailed);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(count, 1) << "the first leaf is emitted before its progress call";
  EXPECT_EQ(samples[1].Count, 0) << "the upper sample has its index";
  EXPECT_EQ(samples[0].Count, 5) << "the lower leaf never came";
}

TEST(DivideColorSamples, EmptyProgressCallbackIsAllowed) {
  std::vector<TLuColorSample> samples = {{1, 2, 3, 1, 0}};
  RGBQUAD palette[256]{};
  int32_t count = 0;
  // A default-constructed TLuProgressProc is accepted, and the division still writes its one
  // entry.
  DivideColorSamples(0, 1, 0, 8, samples.data(), palette, count, TLuProgressProc{});
  EXPECT_EQ(count, 1);
}

TEST(DivideColorSamples, RefusesDepthsWhoseLeavesCannotFitThePalette) {
  struct TRow {
    int32_t Depth, MaxDepth, PaletteCount;
  };
  // Each row is refused. Depth 9 allows 512 leaves, more than 256. Depth -1 is negative, and depth
  // 5 lies past MaxDepth 4. At depth 0 of 8, 256 leaves plus 1 already used overflow. At depth 4
  // of 8, 16 leaves plus 241 give 257.
  for (const TRow& r : {TRow{0, 9, 0}, TRow{-1, 8, 0}, TRow{5, 4, 0}, TRow{0, 8, 1}, TRow{4, 8, 241}}) {
    std::vector<TLuColorSample> samples = {{1, 2, 3, 1, 0}};
    RGBQUAD palette[256]{};
    int32_t count = r.PaletteCount;
    try {
      DivideColorSamples(0, 1, r.Depth, r.MaxDepth, samples.data(), palette, count, [](int32_t) {});
      ADD_FAILURE() << "depth " << r.Depth << " of " << r.MaxDepth << " accepted";
    } catch (const ELuDIBAssert& e) {
      EXPECT_EQ(e.Message(), "DivideColorSamples: Invalid Arguments");
    }
    // A refused call leaves the sample's count untouched.
    EXPECT_EQ(samples[0].Count, 1);
  }
  // A sub-division that still fits is fine.
  std::vector<TLuColorSample> samples = {{1, 2, 3, 1, 0}};
  RGBQUAD palette[256]{};
  // Depth 4 of 8 leaves 16 positions, and 240 + 16 = 256 still fits, so the one colour becomes
  // entry 240.
  int32_t count = 240;
  DivideColorSamples(0, 1, 4, 8, samples.data(), palette, count, [](int32_t) {});
  EXPECT_EQ(count, 241);
  EXPECT_EQ(samples[0].Count, 240);
}

// Random sets whose few channel levels make ties, .5 means and thresholds
// that fall on values common.
std::vector<TWeighted> RandomSet(std::mt19937& rng, int Size, int Levels, int MaxWeight) {
  // Levels spread over 0..255 as l × 255 / (Levels - 1): 2 levels give 0 and 255, and 3 give 0,
  // 127 and 255.
  std::uniform_int_distribution<int> level(0, Levels - 1), weight(1, MaxWeight);
  std::vector<TWeighted> set;
  for (int i = 0; i < Size; ++i)
    set.push_back({level(rng) * 255 / (Levels - 1), level(rng) * 255 / (Levels - 1), level(rng) * 255 / (Levels - 1),
                   weight(rng)});
  return set;
}

TEST(DivideColorSamples, MatchesTheLiteralReferenceOnRandomSets) {
  std::mt19937 rng(20240611);
  struct TShape {
    int Size, Levels, MaxWeight;
  };
  // Sizes run from a single sample to 65536. Weights reach 70000, so sums exceed 16 bits.
  for (const TShape shape : {TShape{1, 2, 1}, TShape{3, 2, 3}, TShape{40, 3, 4}, TShape{300, 5, 1000},
                             TShape{2000, 256, 1}, TShape{5000, 256, 70000}, TShape{65536, 256, 30}})
    for (int32_t maxDepth : {4, 8})
      for (int rep = 0; rep < 4; ++rep) {
        const auto set = RandomSet(rng, shape.Size, shape.Levels, shape.MaxWeight);
        std::vector<TLuColorSample> fast, literal;
        const TOutcome a = DivideSamples(set, maxDepth, DivideColorSamples, &fast);
        const TOutcome b = DivideSamples(set, maxDepth, ReferenceDivideColorSamples, &literal);
        ASSERT_EQ(a, b) << "size " << shape.Size << " levels " << shape.Levels << " depth " << maxDepth;
        // Beyond equal outcomes, the sample arrays must match byte for byte, which also fixes
        // their order.
        ASSERT_EQ(0, std::memcmp(fast.data(), literal.data(), fast.size() * sizeof(TLuColorSample)))
            << "arrays come back in another order";
      }
}

// --- The tree variant ---

// What a node the division never wrote still holds.
const TDivideNode kUnwritten{0xCD, -7, 0xCD, -0x32323233, -0x32323233};

struct TTreeOutcome {
  std::vector<TColor> Palette;
  TDivideTree Tree;
  std::vector<uint8_t> Pixels;
  int ProgressCalls = 0;
};

using TPixelDivider = void (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*, RGBQUAD*, int32_t&, TDivideTree&,
                               int32_t, const TLuProgressProc&);

TTreeOutcome DivideTriples(const std::vector<TColor>& Colors, int32_t MaxDepth, TPixelDivider Divider = DividePixels) {
  TTreeOutcome out;
  // Each colour is stored as three bytes in blue, green, red order.
  for (const TColor& c : Colors) out.Pixels.insert(out.Pixels.end(), {uint8_t(c.Blue), uint8_t(c.Green), uint8_t(c.Red)});
  // Every node starts as kUnwritten so the tests can tell which nodes the division filled.
  // NodeCount 1 counts the root as taken.
  std::fill(std::begin(out.Tree.Nodes), std::end(out.Tree.Nodes), kUnwritten);
  out.Tree.NodeCount = 1;
  RGBQUAD palette[256]{};
  int32_t count = 0;
  Divider(0, int32_t(Colors.size()), 0, MaxDepth, out.Pixels.data(), palette, count, out.Tree, 0,
          [&](int32_t) { ++out.ProgressCalls; });
  for (int32_t k = 0; k < count; ++k) out.Palette.push_back(TColor{palette[k].rgbRed, palette[k].rgbGreen, palette[k].rgbBlue});
  return out;
}

bool NodeUnwritten(const TDivideNode& n) { return n == kUnwritten; }

TEST(DividePixels, OneColourDividesOnRedAtItsValueWithEmptyUpperChildren) {
  for (int32_t maxDepth : {4, 8}) {
    const TTreeOutcome out = DivideTriples({{37, 90, 200}, {37, 90, 200}, {37, 90, 200}}, maxDepth);
    EXPECT_EQ(out.Palette, (std::vector<TColor>{{37, 90, 200}}));
    EXPECT_EQ(out.ProgressCalls, 1 << maxDepth);
    // Each of the maxDepth levels adds two child numbers to the root, so depth 4 gives 9 nodes and
    // depth 8 gives 17.
    EXPECT_EQ(out.Tree.NodeCount, 2 * maxDepth + 1);
    int32_t n = 0;
    for (int d = 0; d < maxDepth; ++d) {
      const TDivideNode& node = out.Tree.Nodes[n];
      EXPECT_EQ(node.DivideID, 0) << "depth " << d;
      EXPECT_EQ(node.Threshold, TExtended(37));
      EXPECT_EQ(node.UpperChild, 2 * d + 1) << "upper child numbered first";
      EXPECT_EQ(node.LowerChild, 2 * d + 2);
      EXPECT_TRUE(NodeUnwritten(out.Tree.Nodes[node.UpperChild])) << "empty set's node written";
      n = node.LowerChild;
    }
    // The final lower child is a leaf, marked by DivideID 3, with palette index 0 and threshold 0.
    EXPECT_EQ(out.Tree.Nodes[n].DivideID, 3);
    EXPECT_EQ(out.Tree.Nodes[n].PaletteIndex, 0);
    EXPECT_EQ(out.Tree.Nodes[n].Threshold, TExtended(0));
  }
}

TEST(DividePixels, TwoColoursDifferingInBlueDivideOnBlueAtTheRoot) {
  const TTreeOutcome out = DivideTriples({{5, 5, 10}, {5, 5, 200}, {5, 5, 10}, {5, 5, 200}}, 8);
  EXPECT_EQ(out.Tree.Nodes[0].DivideID, 2);
  // Two colours with equal counts split on blue at their mean, (10 + 200) / 2 = 105.
  EXPECT_EQ(out.Tree.Nodes[0].Threshold, TExtended(105));
  EXPECT_EQ(out.Palette, (std::vector<TColor>{{5, 5, 200}, {5, 5, 10}}));
  // Walking the tree sends the blue-200 colour to entry 0 and the blue-10 colour to entry 1.
  EXPECT_EQ(testing_support::ReferenceTreeWalk(out.Tree, 200, 5, 5), 0);
  EXPECT_EQ(testing_support::ReferenceTreeWalk(out.Tree, 10, 5, 5), 1);
}

TEST(DividePixels, NoPixelsWriteNothingButReportEveryLeaf) {
  const TTreeOutcome out = DivideTriples({}, 8);
  EXPECT_TRUE(out.Palette.empty());
  // With no pixels every one of the 256 leaf positions still reports progress, while the root node
  // stays unwritten.
  EXPECT_EQ(out.ProgressCalls, 256);
  EXPECT_EQ(out.Tree.NodeCount, 1);
  EXPECT_TRUE(NodeUnwritten(out.Tree.Nodes[0]));
}

TEST(DividePixels, RefusesATreeTooSmallForTheDivision) {
  std::vector<uint8_t> pixels = {1, 2, 3};
  RGBQUAD palette[256]{};
  TDivideTree tree{};
  tree.NodeCount = 3;  // the root call may find only 1 or 2 numbers taken
  int32_t count = 0;
  try {
    DividePixels(0, 1, 0, 8, pixels.data(), palette, count, tree, 0, [](int32_t) {});
    ADD_FAILURE() << "tree overflow accepted";
  } catch (const ELuDIBAssert& e) {
    EXPECT_EQ(e.Message(), "DividePixels: Invalid Arguments");
  }
}

// Nodes left unwritten are compared by DivideID only, since their other fields are just the fill.
void ExpectSameTree(const TTreeOutcome& a, const TTreeOutcome& b) {
  ASSERT_EQ(a.Palette, b.Palette);
  ASSERT_EQ(a.ProgressCalls, b.ProgressCalls);
  ASSERT_EQ(a.Tree.NodeCount, b.Tree.NodeCount);
  for (int32_t n = 0; n < a.Tree.NodeCount; ++n) {
    const TDivideNode &x = a.Tree.Nodes[n], &y = b.Tree.Nodes[n];
    ASSERT_EQ(x.DivideID, y.DivideID) << "node " << n;
    if (NodeUnwritten(x)) continue;
    ASSERT_EQ(x.Threshold, y.Threshold) << "node " << n;
    ASSERT_EQ(x.PaletteIndex, y.PaletteIndex) << "node " << n;
    ASSERT_EQ(x.LowerChild, y.LowerChild) << "node " << n;
    ASSERT_EQ(x.UpperChild, y.UpperChild) << "node " << n;
  }
  ASSERT_EQ(a.Pixels, b.Pixels) << "arrays come back in another order";
}

TEST(DividePixels, MatchesTheLiteralReferenceOnRandomPixels) {
  std::mt19937 rng(77);
  for (int levels : {2, 3, 6, 256})
    for (int size : {1, 2, 17, 1000, 30000})
      for (int32_t maxDepth : {4, 8}) {
        std::vector<TColor> colors;
        for (const auto& w : RandomSet(rng, size, levels, 1)) colors.push_back({w.Red, w.Green, w.Blue});
        ExpectSameTree(DivideTriples(colors, maxDepth), DivideTriples(colors, maxDepth, ReferenceDividePixels));
      }
}

TEST(DividePixels, AgreesWithTheSampleDivisionOfTheSameColours) {
  // The same multiset as weight-1 pixels and as weighted samples gives the
  // same palette: the division depends on colours and weights only.
  std::mt19937 rng(5);
  // 500 weighted samples are expanded into one pixel per unit of weight and shuffled, so input
  // order cannot explain an agreement.
  const auto set = RandomSet(rng, 500, 4, 5);
  std::vector<TColor> pixels;
  for (const auto& w : set)
    for (int i = 0; i < w.Count; ++i) pixels.push_back({w.Red, w.Green, w.Blue});
  std::shuffle(pixels.begin(), pixels.end(), rng);
  EXPECT_EQ(DivideTriples(pixels, 8).Palette, DivideSamples(set, 8).Palette);
}

}  // namespace
