// Test fixtures for our GDI: a memory context with a DIB section of its own
// selected, and raw pixel access that knows the surface layouts without
// going through the GDI's own pixel code.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/core/Gdi.h"

namespace testing_support {

class TestSurface {
 public:
  // A zero-filled surface; Table is the colour table of 1-, 4- and 8-bit
  // surfaces (empty: the full table, all black).
  TestSurface(int32_t Width, int32_t Height, int BitCount, const std::vector<RGBQUAD>& Table = {},
              bool TopDown = false);
  ~TestSurface();
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;

  HDC DC() const { return FDC; }
  HBITMAP Bitmap() const { return FBitmap; }
  int32_t Width() const { return FBitmap->Width; }
  int32_t Height() const { return FBitmap->Height; }
  // The stored value at picture position (X, Y): an index, or 0xRRGGBB.
  uint32_t Value(int32_t X, int32_t Y) const;
  void SetValue(int32_t X, int32_t Y, uint32_t Value);
  // The colour shown at (X, Y), as 0xRRGGBB (black for indices past the table).
  uint32_t Color(int32_t X, int32_t Y) const;

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
};

// 0xRRGGBB of an RGBQUAD.
inline uint32_t QuadColor(const RGBQUAD& q) {
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}
inline RGBQUAD ColorQuad(uint32_t rgb) { return RGBQUAD{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0}; }

// The value at column X of a stored row of the given depth (an index, or
// 0xRRGGBB for 24 and 32 bits), and its inverse.
uint32_t RowValue(const uint8_t* Row, int BitCount, int32_t X);
void SetRowValue(uint8_t* Row, int BitCount, int32_t X, uint32_t Value);

}  // namespace testing_support
