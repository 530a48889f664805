// Normal drawing of a TLuDIB onto a canvas: RLE images decoded and stretched,
// the palette realized in the background and given back, copy modes,
// mirrored rectangles, top-down images and the modes that draw nothing.
#include <gtest/gtest.h>

#include <vector>

#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Canvas.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibFixtures.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Gdi.h"

using testing_support::BmpLayout;
using testing_support::ColorQuad;
using testing_support::LoadBmp;
using testing_support::TestSurface;

namespace {

// Gives each palette index a distinct colour, stepping each channel. For example, Colour(2) =
// 0x112233 + 0x060A0E = 0x172C41.
uint32_t Colour(int i) { return 0x112233u + 0x030507u * uint32_t(i); }

// 3 x 2, RLE8: the top row is 2 3 4, the bottom row 1 1 1.
BmpLayout Rle8Image() {
  BmpLayout s;
  s.Width = 3;
  s.Height = 2;
  s.BitCount = 8;
  s.Compression = BI_RLE8;
  for (int i = 0; i < 256; ++i) s.Colors.push_back(ColorQuad(Colour(i)));
  // The RLE8 bytes are a run of three 1s for the bottom row, end of line, an absolute run of 2 3 4
  // padded to even length, end of line, then end of bitmap.
  s.Pixels = {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 0, 0, 1};
  return s;
}

// 3 x 2, 24 bits, pixel (x, y) = 0x10 * (y * 3 + x) + 0x0A0B0C, stored in
// the order the height's sign gives.
BmpLayout TrueColourImage(bool topDown) {
  BmpLayout s;
  s.Width = 3;
  s.Height = topDown ? -2 : 2;
  s.BitCount = 24;
  // Each row is 3 pixels of 3 bytes, 9 bytes padded to 12, so two rows take 24 bytes.
  s.Pixels.assign(24, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      testing_support::SetRowValue(s.Pixels.data() + 12 * (topDown ? y : 1 - y), 24, x,
                                   0x0A0B0Cu + 0x10u * uint32_t(y * 3 + x));
  return s;
}
uint32_t TrueColourPixel(int x, int y) { return 0x0A0B0Cu + 0x10u * uint32_t(y * 3 + x); }

class DrawTest : public testing::Test {
 protected:
  // The canvas draws onto an 8 x 6 24-bit test surface that starts all zero.
  DrawTest() : surface(8, 6, 24) { canvas.SetHandle(surface.DC()); }
  TestSurface surface;
  TCanvas canvas;
  TLuDIB dib;
};

TEST_F(DrawTest, Rle8ImageEnlargedWithItsPaletteRealizedInTheBackground) {
  LoadBmp(dib, Rle8Image());
  HPALETTE stock = surface.DC()->Palette;
  // The 6 x 4 target doubles each source pixel. Surface (x, y) shows picture row (y-1)/2 and
  // column (x-1)/2, so (5, 2) shows row 0, column 2, which is index 4.
  canvas.StretchDraw({1, 1, 7, 5}, &dib);
  const int picture[2][3] = {{2, 3, 4}, {1, 1, 1}};
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 5;
      EXPECT_EQ(surface.Value(x, y), inside ? Colour(picture[(y - 1) / 2][(x - 1) / 2]) : 0u) << x << "," << y;
    }
  // The image's palette is realized in the background. Afterwards the palette it displaced and the
  // stretch mode are both put back on the DC.
  EXPECT_EQ(surface.DC()->RealizedPalette, dib.GetPalette());
  EXPECT_TRUE(surface.DC()->RealizedInBackground);
  EXPECT_EQ(surface.DC()->Palette, stock) << "the displaced palette is selected back";
  EXPECT_EQ(GetStretchBltMode(surface.DC()), BLACKONWHITE) << "the stretch mode is restored";
}

TEST_F(DrawTest, TrueColourImageWithoutTableSelectsNoPalette) {
  LoadBmp(dib, TrueColourImage(false));
  canvas.Draw(0, 0, &dib);
  EXPECT_EQ(surface.DC()->RealizedPalette, nullptr);
  EXPECT_EQ(surface.Value(2, 1), TrueColourPixel(2, 1));
}

TEST_F(DrawTest, TopDownAndBottomUpImagesBothDrawUpright) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    LoadBmp(dib, TrueColourImage(topDown));
    canvas.Draw(0, 0, &dib);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(surface.Value(x, y), TrueColourPixel(x, y));
  }
}

TEST_F(DrawTest, InvertingCopyModeDrawsTheInvertedImage) {
  LoadBmp(dib, TrueColourImage(false));
  // NOTSRCCOPY inverts the source, so each pixel reads as its value XOR 0xFFFFFF.
  canvas.CopyMode = NOTSRCCOPY;
  canvas.Draw(0, 0, &dib);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(surface.Value(x, y), TrueColourPixel(x, y) ^ 0xFFFFFFu);
}

TEST_F(DrawTest, RightLeftOfLeftDrawsMirrored) {
  LoadBmp(dib, TrueColourImage(false));
  // The right edge is left of the left edge, so the image is mirrored. Surface column x shows
  // picture column 2-x.
  canvas.StretchDraw({3, 0, 0, 2}, &dib);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(surface.Value(x, y), TrueColourPixel(2 - x, y)) << x << "," << y;
}

TEST_F(DrawTest, UnknownDrawModeDrawsNothing) {
  LoadBmp(dib, TrueColourImage(false));
  // Mode value 3 leaves the zero surface untouched everywhere.
  dib.DrawMode = TLuDrawMode(3);
  canvas.Draw(0, 0, &dib);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(surface.Value(x, y), 0u);
}

TEST_F(DrawTest, BrokenRleStreamDrawsNothingAndRaisesNothing) {
  BmpLayout s = Rle8Image();
  s.Pixels = {5, 1, 0, 1};  // a run past the 4-byte row
  LoadBmp(dib, s);
  // The bad run is swallowed while drawing, and the row stays black.
  EXPECT_NO_THROW(canvas.Draw(0, 0, &dib));
  EXPECT_EQ(surface.Value(0, 1), 0u);
}

}  // namespace
