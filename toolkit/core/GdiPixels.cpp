/*
 * Converts between colours and a surface's pixel values, moves runs of values in and out of packed
 * rows, and evaluates raster operations on those values. A caller reads source and destination
 * rows with ReadValues, combines them through a TRop built for the destination surface, and writes
 * the result back with WriteValues. On palette surfaces, colours map to the nearest colour-table
 * entry.
 */
#include "toolkit/core/GdiPixels.h"

#include "toolkit/core/LittleEndian.h"

namespace gdi_detail {

uint32_t NearestIndex(const RGBQUAD* Table, size_t Count, uint32_t Bgr) {
  const int b = int(Bgr & 0xFF), g = int((Bgr >> 8) & 0xFF), r = int((Bgr >> 16) & 0xFF);
  uint32_t best = 0;
  // Any real distance is at most 3 * 255 * 255 = 195075, so the first entry always replaces this
  // start value; with Count 0 the loop never runs and index 0 is returned.
  int bestDistance = 0x7FFFFFFF;
  for (size_t i = 0; i < Count; ++i) {
    const int db = int(Table[i].rgbBlue) - b, dg = int(Table[i].rgbGreen) - g, dr = int(Table[i].rgbRed) - r;
    const int d = db * db + dg * dg + dr * dr;
    if (d < bestDistance) {
      bestDistance = d;
      best = uint32_t(i);
      // An exact match cannot be beaten, so the search stops early; the strict < above keeps the
      // first of several equal entries.
      if (d == 0) break;
    }
  }
  return best;
}

// 4096 slots: a picture's distinct colours rarely exceed that in one row band,
// and the table stays in the first-level cache.
TNearestCache::TNearestCache(const RGBQUAD* Table, size_t Count) : FTable(Table), FCount(Count), FSlots(4096) {}

uint32_t ColorToValue(const TGdiBitmap& Surface, COLORREF Color) {
  const uint32_t bgr = ColorRefToBgr(Color);
  if (!IsPaletteSurface(Surface)) return bgr;
  return NearestIndex(Surface.ColorTable.data(), Surface.ColorTable.size(), bgr);
}

COLORREF ValueToColor(const TGdiBitmap& Surface, uint32_t Value) {
  if (!IsPaletteSurface(Surface)) return BgrToColorRef(Value);
  // An index beyond the colour table reads as 0 rather than past the table.
  if (Value >= Surface.ColorTable.size()) return 0;
  return BgrToColorRef(QuadValue(Surface.ColorTable[Value]));
}

void ReadValues(const uint8_t* Row, int BitCount, int32_t X, size_t N, uint32_t* Values) {
  switch (BitCount) {
    case 1:
      for (size_t k = 0; k < N; ++k) {
        const size_t c = size_t(X) + k;
        // The leftmost pixel is the byte's high bit: column 10 is byte 1, shifted right by 7 - 2 =
        // 5.
        Values[k] = (Row[c >> 3] >> (7 - (c & 7))) & 1;
      }
      break;
    case 4:
      for (size_t k = 0; k < N; ++k) {
        const size_t c = size_t(X) + k;
        Values[k] = (c & 1) ? (Row[c >> 1] & 15) : (Row[c >> 1] >> 4);
      }
      break;
    case 8:
      for (size_t k = 0; k < N; ++k) Values[k] = Row[size_t(X) + k];
      break;
    case 24: {
      const uint8_t* p = Row + size_t(X) * 3;
      for (size_t k = 0; k < N; ++k, p += 3) Values[k] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      break;
    }
    // 32-bit surfaces and any other bit count take this path; the fourth byte of each pixel is not
    // read.
    default: {
      const uint8_t* p = Row + size_t(X) * 4;
      for (size_t k = 0; k < N; ++k, p += 4) Values[k] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      break;
    }
  }
}

void WriteValues(uint8_t* Row, int BitCount, int32_t X, size_t N, const uint32_t* Values) {
  switch (BitCount) {
    case 1:
      for (size_t k = 0; k < N; ++k) {
        const size_t c = size_t(X) + k;
        const uint8_t bit = uint8_t(0x80 >> (c & 7));
        // Only this pixel's bit changes, so neighbours sharing the byte survive; column 10 uses
        // mask 0x80 >> 2 = 0x20 in byte 1.
        Row[c >> 3] = (Values[k] & 1) ? uint8_t(Row[c >> 3] | bit) : uint8_t(Row[c >> 3] & ~bit);
      }
      break;
    case 4:
      for (size_t k = 0; k < N; ++k) {
        const size_t c = size_t(X) + k;
        uint8_t& byte = Row[c >> 1];
        byte = (c & 1) ? uint8_t((byte & 0xF0) | (Values[k] & 15)) : uint8_t((byte & 0x0F) | ((Values[k] & 15) << 4));
      }
      break;
    case 8:
      for (size_t k = 0; k < N; ++k) Row[size_t(X) + k] = uint8_t(Values[k]);
      break;
    case 24: {
      uint8_t* p = Row + size_t(X) * 3;
      for (size_t k = 0; k < N; ++k, p += 3) {
        p[0] = uint8_t(Values[k]);
        p[1] = uint8_t(Values[k] >> 8);
        p[2] = uint8_t(Values[k] >> 16);
      }
      break;
    }
    default: {
      // Pixel values carry no top byte, so a row of values stored as
      // little-endian words is the surface's byte layout.
      uint8_t* p = Row + size_t(X) * 4;
      for (size_t k = 0; k < N; ++k, p += 4) le::Store32(p, Values[k] & 0xFFFFFFu);
      break;
    }
  }
}

// The ternary code is bits 16 to 23 of the ROP, so 0x00CC0020 gives 0xCC; brush, black and white
// become pixel values of this surface once, here, rather than per pixel.
TRop::TRop(const TGdiBitmap& Surface, DWORD Rop, COLORREF Brush)
    : Code(uint8_t(Rop >> 16)),
      Pattern(ColorToValue(Surface, Brush)),
      Black(ColorToValue(Surface, RGB(0, 0, 0))),
      White(ColorToValue(Surface, RGB(255, 255, 255))),
      Mask(ValueMask(Surface)) {}

namespace {

// Any of the 256 codes, one minterm at a time; the named operations below
// avoid this per-pixel loop.
uint32_t Ternary(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t result = 0;
  // Bit i of the code, with i = P * 4 + S * 2 + D, adds the bits where the operands match that
  // minterm: 0xCC sets bits 2, 3, 6 and 7, all with S set, so the result is S.
  for (int i = 0; i < 8; ++i)
    if (code & (1 << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return result;
}

}  // namespace

void TRop::Apply(const uint32_t* S, const uint32_t* D, uint32_t* Out, size_t N) const {
  // Complementing sets bits above the value's width, so results that invert anything are cut back
  // to Mask: on a 4-bit surface ~3 & 15 is 12. The cases without the mask only copy or AND their
  // operands.
  const uint32_t m = Mask;
  switch (Code) {
    case 0xCC: for (size_t k = 0; k < N; ++k) Out[k] = S[k]; break;                  // SRCCOPY
    case 0x33: for (size_t k = 0; k < N; ++k) Out[k] = ~S[k] & m; break;             // NOTSRCCOPY
    case 0x66: for (size_t k = 0; k < N; ++k) Out[k] = (S[k] ^ D[k]) & m; break;     // SRCINVERT
    case 0x88: for (size_t k = 0; k < N; ++k) Out[k] = S[k] & D[k]; break;           // SRCAND
    case 0xEE: for (size_t k = 0; k < N; ++k) Out[k] = (S[k] | D[k]) & m; break;     // SRCPAINT
    case 0x44: for (size_t k = 0; k < N; ++k) Out[k] = S[k] & ~D[k] & m; break;      // SRCERASE
    case 0x11: for (size_t k = 0; k < N; ++k) Out[k] = ~(S[k] | D[k]) & m; break;    // NOTSRCERASE
    case 0xBB: for (size_t k = 0; k < N; ++k) Out[k] = (~S[k] | D[k]) & m; break;    // MERGEPAINT
    case 0x55: for (size_t k = 0; k < N; ++k) Out[k] = ~D[k] & m; break;             // DSTINVERT
    case 0xAA: for (size_t k = 0; k < N; ++k) Out[k] = D[k]; break;
    case 0xF0: for (size_t k = 0; k < N; ++k) Out[k] = Pattern; break;               // PATCOPY
    case 0x5A: for (size_t k = 0; k < N; ++k) Out[k] = (Pattern ^ D[k]) & m; break;  // PATINVERT
    case 0x00: for (size_t k = 0; k < N; ++k) Out[k] = Black; break;                 // BLACKNESS
    case 0xFF: for (size_t k = 0; k < N; ++k) Out[k] = White; break;                 // WHITENESS
    default: {
      // An unused operand is passed as 0, so a null S or D is never read; the code ignores that
      // operand's bit anyway.
      const bool s = UsesSource(), d = UsesDest();
      for (size_t k = 0; k < N; ++k) Out[k] = Ternary(Code, Pattern, s ? S[k] : 0, d ? D[k] : 0) & m;
      break;
    }
  }
}

}  // namespace gdi_detail
