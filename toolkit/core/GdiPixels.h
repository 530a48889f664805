// Inside our GDI: pixel values of a surface, colour matching onto colour
// tables and raster operations. A surface's pixel value is a palette index on
// 1-, 4- and 8-bit surfaces and a 24-bit colour laid out as the bytes are
// stored (blue in the low byte, then green, then red) on 24- and 32-bit ones,
// so raster operations work on exactly the bits the surface holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/core/Gdi.h"

namespace gdi_detail {

// Blue in the low byte, green, red: the order pixels and RGBQUADs are stored in.
inline uint32_t QuadValue(const RGBQUAD& q) {
  return uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
}
inline uint32_t ColorRefToBgr(COLORREF c) {
  return uint32_t(GetBValue(c)) | (uint32_t(GetGValue(c)) << 8) | (uint32_t(GetRValue(c)) << 16);
}
inline COLORREF BgrToColorRef(uint32_t v) { return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v)); }

// Index of the entry nearest to the colour (squared distance in RGB), the
// first one on ties; 0 for an empty table.
uint32_t NearestIndex(const RGBQUAD* Table, size_t Count, uint32_t Bgr);

// Remembers recent nearest-entry answers: true-colour pictures repeat their
// colours, and a full table search per pixel would dominate.
class TNearestCache {
 public:
  TNearestCache(const RGBQUAD* Table, size_t Count);
  uint32_t Map(uint32_t Bgr) {
    Slot& s = FSlots[(Bgr * 2654435761u) >> 20];
    if (s.Key != Bgr) {
      s.Key = Bgr;
      s.Index = NearestIndex(FTable, FCount, Bgr);
    }
    return s.Index;
  }

 private:
  struct Slot {
    uint32_t Key = 0xFFFFFFFF;  // never a 24-bit colour
    uint32_t Index = 0;
  };
  const RGBQUAD* FTable;
  size_t FCount;
  std::vector<Slot> FSlots;
};

inline bool IsPaletteSurface(const TGdiBitmap& Surface) { return Surface.BitCount <= 8; }
// The bits a pixel value of the surface may hold.
inline uint32_t ValueMask(const TGdiBitmap& Surface) {
  return Surface.BitCount <= 8 ? (1u << Surface.BitCount) - 1 : 0xFFFFFFu;
}
// The pixel value that shows Color on the surface, and the colour a value shows.
uint32_t ColorToValue(const TGdiBitmap& Surface, COLORREF Color);
COLORREF ValueToColor(const TGdiBitmap& Surface, uint32_t Value);

// Values of N pixels of a row from column X on, read or written in the
// surface's packing; 32-bit pixels are written with a zero top byte.
void ReadValues(const uint8_t* Row, int BitCount, int32_t X, size_t N, uint32_t* Values);
void WriteValues(uint8_t* Row, int BitCount, int32_t X, size_t N, const uint32_t* Values);

// A raster operation in effect: its ternary code (bits 16 to 23 of the ROP)
// and the operands that do not come from the rows.
struct TRop {
  uint8_t Code = 0xCC;
  uint32_t Pattern = 0;  // the brush as a pixel value
  uint32_t Black = 0;    // BLACKNESS and WHITENESS paint these values
  uint32_t White = 0;
  uint32_t Mask = 0;     // ValueMask of the destination

  TRop(const TGdiBitmap& Surface, DWORD Rop, COLORREF Brush);
  // The code's bit at P * 4 + S * 2 + D is the result for those operand bits.
  bool UsesSource() const { return (Code & 0x33) != ((Code >> 2) & 0x33); }
  bool UsesDest() const { return (Code & 0x55) != ((Code >> 1) & 0x55); }
  // Out[k] := the operation on S[k] and D[k] (either may be null when the
  // operation does not read it).
  void Apply(const uint32_t* S, const uint32_t* D, uint32_t* Out, size_t N) const;
};

}  // namespace gdi_detail
