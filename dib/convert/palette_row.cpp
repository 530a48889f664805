// Palette rows to colour triples by table. Each index's triple is packed into
// a 32-bit word so that a pixel is one load and one (overlapping) 4-byte
// store; only the row's last pixel is stored as 3 single bytes, so nothing is
// written past 3 x Width. A 1-bit source goes a whole source byte (8 pixels,
// 24 bytes) per lookup.
#include "dib/convert/palette_row.h"

#include <cstring>

#include "toolkit/core/LittleEndian.h"

namespace {

inline void Store4(uint8_t* p, uint32_t v) { le::Store32(p, v); }
inline void Store3(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

}  // namespace

TPaletteRow::TPaletteRow(int BitCount, const RGBQUAD* Colors) : FBitCount(BitCount) {
  for (int i = 0; i < 256; ++i)
    FColor[i] = uint32_t(Colors[i].rgbBlue) | (uint32_t(Colors[i].rgbGreen) << 8) | (uint32_t(Colors[i].rgbRed) << 16);
  if (BitCount == 1)
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) Store3(&FOctet[b][3 * k], FColor[(b >> (7 - k)) & 1]);
}

void TPaletteRow::ToTrueColor(const uint8_t* Src, int32_t Width, uint8_t* Dst) const {
  if (Width <= 0) return;
  int32_t x = 0;
  switch (FBitCount) {
    case 8:
      for (; x + 1 < Width; ++x) Store4(Dst + 3 * x, FColor[Src[x]]);
      break;
    case 4:
      // Pairs while a second pixel follows the pair, so the 4-byte stores
      // stay inside the row.
      for (; x + 2 < Width; x += 2) {
        const uint8_t b = Src[x >> 1];
        Store4(Dst + 3 * x, FColor[b >> 4]);
        Store4(Dst + 3 * x + 3, FColor[b & 15]);
      }
      for (; x + 1 < Width; ++x) Store4(Dst + 3 * x, FColor[(x & 1) ? (Src[x >> 1] & 15) : (Src[x >> 1] >> 4)]);
      break;
    case 1:
      for (; x + 8 <= Width; x += 8) std::memcpy(Dst + 3 * x, FOctet[Src[x >> 3]], 24);
      for (; x + 1 < Width; ++x) Store4(Dst + 3 * x, FColor[(Src[x >> 3] >> (7 - (x & 7))) & 1]);
      break;
    default: return;
  }
  if (x < Width) {
    uint32_t index;
    switch (FBitCount) {
      case 8: index = Src[x]; break;
      case 4: index = (x & 1) ? (Src[x >> 1] & 15) : (Src[x >> 1] >> 4); break;
      default: index = (Src[x >> 3] >> (7 - (x & 7))) & 1; break;
    }
    Store3(Dst + 3 * x, FColor[index]);
  }
}
