// Inside our GDI: the one routine that stretches a DIB onto a surface, shared
// by StretchDIBits and GetDIBits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/core/Gdi.h"

namespace gdi_detail {

// A rectangle with positive extents; X and Y may lie anywhere.
struct TArea {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
};

// Stretches the picture rectangle Source of the DIB (Info, Bits, BitsSize)
// onto the rectangle Dest of the surface, both in picture coordinates (row 0
// at the top), mirrored on the axes asked for. Checks the DIB first and
// returns false, drawing nothing, when it is not one StretchDIBits accepts.
bool BlitDIB(TGdiBitmap& Surface, const TArea& Dest, const TArea& Source, bool MirrorX, bool MirrorY,
             const BITMAPINFO* Info, const uint8_t* Bits, size_t BitsSize, DWORD Rop, COLORREF Brush);

}  // namespace gdi_detail
