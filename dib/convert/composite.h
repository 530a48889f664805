// Transparency over a background colour: the one rounding every reader and
// the 32-to-24-bit conversion share, so a picture composited on load and one
// composited after keeping its alpha come out byte for byte the same.
#pragma once

#include <cstdint>

#include "palettra/LuDIBRecord.h"

// Colour C at alpha A over background level B, rounded.
inline uint8_t OverBackground(uint32_t C, uint32_t A, uint32_t B) {
  return uint8_t((C * A + B * (255 - A) + 127) / 255);
}

// A 24-bit copy of the uncompressed 32-bit Src (blue, green, red, straight
// alpha) over Background (0xRRGGBB). Dst is written only on success.
void CompositeTrueColorAlpha(const TLuDIBData& Src, TLuDIBData& Dst, uint32_t Background);
// A 32-bit copy of the uncompressed 24-bit Src with every pixel opaque.
void WidenTrueColorOpaque(const TLuDIBData& Src, TLuDIBData& Dst);
