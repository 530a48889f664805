// The drawing primitives of our GDI: lines, rectangles, pattern fills and
// pixels, on true-colour and palette surfaces, clipped to the surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Surfaces.h"
#include "toolkit/core/Gdi.h"

using testing_support::ColorQuad;
using testing_support::TestSurface;

namespace {

// The surface as text, one character per pixel: '#' where the value is
// On, '.' elsewhere; rows top to bottom.
std::vector<std::string> Picture(const TestSurface& s, uint32_t On) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < s.Height(); ++y) {
    std::string row;
    // Compares each whole pixel value with On, so any other colour prints as '.'.
    for (int32_t x = 0; x < s.Width(); ++x) row += s.Value(x, y) == On ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

struct LineCase {
  std::string Name;
  TPoint From, To;
  std::vector<std::string> Expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }

class LineToTest : public testing::TestWithParam<LineCase> {};

// Each case draws in red on a 5 x 4 surface; the end point itself is never painted.
TEST_P(LineToTest, DrawsUpToButExcludingTheEndPoint) {
  const auto& c = GetParam();
  TestSurface s(5, 4, 24);
  SetDCPenColor(s.DC(), RGB(255, 0, 0));
  MoveToEx(s.DC(), c.From.X, c.From.Y, nullptr);
  EXPECT_TRUE(LineTo(s.DC(), c.To.X, c.To.Y));
  EXPECT_EQ(Picture(s, 0xFF0000), c.Expected);
  TPoint position;
  MoveToEx(s.DC(), 0, 0, &position);
  // After LineTo, the current position is the end point, read back as the position that MoveToEx
  // replaces.
  EXPECT_EQ(position, c.To);
}

// Pixels outside the surface are dropped, so "clipped_at_the_edges" paints only x 0 to 4. Lines
// running far outside must be clipped before walking, not stepped pixel by pixel.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineToTest,
    testing::Values(LineCase{"horizontal", {0, 1}, {4, 1}, {".....", "####.", ".....", "....."}},
                    LineCase{"leftwards", {4, 2}, {0, 2}, {".....", ".....", ".####", "....."}},
                    LineCase{"vertical", {2, 0}, {2, 4}, {"..#..", "..#..", "..#..", "..#.."}},
                    LineCase{"diagonal", {0, 0}, {3, 3}, {"#....", ".#...", "..#..", "....."}},
                    LineCase{"clipped_at_the_edges", {-2, 3}, {9, 3}, {".....", ".....", ".....", "#####"}},
                    LineCase{"zero_length", {1, 1}, {1, 1}, {".....", ".....", ".....", "....."}},
                    // Walking these pixel by pixel would take seconds.
                    LineCase{"far_away_beside_the_surface", {-2000000000, 0}, {-5, 3}, {".....", ".....", ".....", "....."}},
                    LineCase{"from_inside_to_far_away", {1, 2}, {2000000000, 2}, {".....", ".....", ".####", "....."}}),
    [](const auto& info) { return info.param.Name; });

TEST(Rectangle, PenOutlineBrushInsideRightAndBottomEdgesExcluded) {
  // An 8-bit surface whose table is black, red and blue, so values 0 to 2 name the colours.
  TestSurface s(6, 5, 8, {ColorQuad(0), ColorQuad(0xFF0000), ColorQuad(0x0000FF)});
  SetDCPenColor(s.DC(), RGB(255, 0, 0));   // entry 1
  SetDCBrushColor(s.DC(), RGB(0, 0, 250));  // nearest: entry 2
  // Rectangle(1, 0, 5, 4) outlines x 1 to 4 and y 0 to 3 with pen index 1, and fills x 2 to 3 and
  // y 1 to 2 with brush index 2; column 5 and row 4 stay 0.
  EXPECT_TRUE(Rectangle(s.DC(), 1, 0, 5, 4));
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 5; ++y) {
    std::string row;
    for (int32_t x = 0; x < 6; ++x) row += char('0' + s.Value(x, y));
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"011110", "012210", "012210", "011110", "000000"}));
}

TEST(PatBlt, PatternAndDestinationOperationsOnPaletteIndices) {
  TestSurface s(4, 1, 4, std::vector<RGBQUAD>(16, ColorQuad(0)));
  for (int32_t x = 0; x < 4; ++x) s.SetValue(x, 0, uint32_t(x));
  // On a 4-bit surface DSTINVERT flips the index bits: 1 becomes 14 and 2 becomes 13, while x 0
  // and 3 lie outside the 2-wide rectangle.
  EXPECT_TRUE(PatBlt(s.DC(), 1, 0, 2, 1, DSTINVERT));
  EXPECT_EQ(s.Value(0, 0), 0u);
  EXPECT_EQ(s.Value(1, 0), 14u) << "index bits inverted";
  EXPECT_EQ(s.Value(2, 0), 13u);
  EXPECT_EQ(s.Value(3, 0), 3u);
  // SRCCOPY reads a source, which PatBlt does not have, so the call fails.
  EXPECT_FALSE(PatBlt(s.DC(), 0, 0, 4, 1, SRCCOPY)) << "needs a source";
}

TEST(PatBlt, NegativeExtentsReachLeftAndUp) {
  TestSurface s(4, 3, 32);
  SetDCBrushColor(s.DC(), RGB(1, 2, 3));
  // Starting at x 3 with width -2 covers x 1 to 2; starting at y 2 with height -1 covers y 1.
  EXPECT_TRUE(PatBlt(s.DC(), 3, 2, -2, -1, PATCOPY));
  EXPECT_EQ(Picture(s, 0x010203), (std::vector<std::string>{"....", ".##.", "...."}));
}

TEST(Pixels, PaletteSurfaceTakesTheFirstNearestEntry) {
  TestSurface s(2, 1, 8, {ColorQuad(0x000000), ColorQuad(0x808080), ColorQuad(0x808080), ColorQuad(0xFFFFFF)});
  // Grey 0x90 is 0x10 per channel from the 0x80 entries, the nearest. SetPixel returns the colour
  // actually stored.
  EXPECT_EQ(SetPixel(s.DC(), 1, 0, RGB(0x90, 0x90, 0x90)), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(s.Value(1, 0), 1u) << "entries 1 and 2 tie; the first wins";
  EXPECT_EQ(GetPixel(s.DC(), 1, 0), RGB(0x80, 0x80, 0x80));
  // x 2 lies outside the 2-wide surface, so SetPixel fails.
  EXPECT_EQ(SetPixel(s.DC(), 2, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(s.DC(), -1, 0), CLR_INVALID);
}

TEST(Pixels, IndicesPastTheTableReadAsBlack) {
  TestSurface s(1, 1, 8, {ColorQuad(0xFFFFFF)});
  // Index 7 is past the one-entry table.
  s.SetValue(0, 0, 7);
  EXPECT_EQ(GetPixel(s.DC(), 0, 0), RGB(0, 0, 0));
}

TEST(Pixels, TopDownAndBottomUpSurfacesAgreeOnPictureRows) {
  for (const bool topDown : {false, true}) {
    TestSurface s(1, 2, 24, {}, topDown);
    SetPixel(s.DC(), 0, 0, RGB(9, 8, 7));
    const uint8_t* firstStored = s.Bitmap()->Bits;
    // A 24-bit DIB stores blue first, so 7 leads the buffer only when row 0 is stored first, which
    // is the top-down case.
    EXPECT_EQ(firstStored[0] == 7, topDown) << (topDown ? "top row stored first" : "bottom row stored first");
  }
}

}  // namespace
