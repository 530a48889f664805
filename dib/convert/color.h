// The words the reductions, the nearest-colour search and dithering share:
// how far apart two colours are, a colour with its pixel count, and a
// palette with its number of entries. A palette is read as a span of its
// entries; it is built into a TPalette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "palettra/toolkit/core/WinTypes.h"

// Squared distance in RGB between (R1, G1, B1) and (R2, G2, B2): below 2^18
// for levels 0 .. 255, below 2^26 for sixteenths of a level.
constexpr int32_t SquaredDistance(int32_t R1, int32_t G1, int32_t B1, int32_t R2, int32_t G2, int32_t B2) {
  const int32_t dr = R1 - R2, dg = G1 - G2, db = B1 - B2;
  return dr * dr + dg * dg + db * db;
}

constexpr int32_t SquaredDistance(const RGBQUAD& A, const RGBQUAD& B) {
  return SquaredDistance(A.rgbRed, A.rgbGreen, A.rgbBlue, B.rgbRed, B.rgbGreen, B.rgbBlue);
}

// How near and how far the colour (R, G, B) lies from the box of colours
// whose channels run over [Lo[c], Lo[c] + Side - 1]: the squared distance
// to the box's nearest colour and to its farthest. An entry whose Near
// exceeds another entry's Far is never the nearest anywhere in the box.
struct TBoxReach {
  int32_t Near, Far;
};

inline TBoxReach BoxReach(const int32_t Lo[3], int32_t Side, const int32_t Color[3]) {
  TBoxReach reach{0, 0};
  for (int c = 0; c < 3; ++c) {
    const int32_t a = Lo[c], b = Lo[c] + Side - 1, v = Color[c];
    const int32_t below = v < a ? a - v : v > b ? v - b : 0;
    const int32_t across = v - a > b - v ? v - a : b - v;
    reach.Near += below * below;
    reach.Far += across * across;
  }
  return reach;
}

// One distinct colour of a picture, 0xRRGGBB, and how many pixels have it
// (after a division: the palette index of its set).
struct TWeightedColor {
  uint32_t Color;
  int32_t Count;
};

// Up to 256 entries, Entries[0 .. Count) in use.
struct TPalette {
  RGBQUAD Entries[256];
  int32_t Count = 0;

  std::span<const RGBQUAD> View() const { return {Entries, size_t(Count)}; }
};
