// What the three adaptive reductions share once each pixel has an index:
// writing index rows at 8 or 4 bits and handing over the finished record.
#pragma once

#include <cstdint>
#include <span>

#include "dib/LuFileMap.h"

// Writes Width indices, IndexAt(x) for x = 0 .. Width - 1, as one row of
// BitCount (8, 4 or 1) bits. The left pixel takes the high bits of a byte;
// the bits of a last, partly filled byte past the pixels are 0. Nothing past
// the pixels (the row's padding) is written.
template <class TIndexAt>
inline void WriteIndexRow(int BitCount, int32_t Width, uint8_t* Dst, TIndexAt&& IndexAt) {
  if (BitCount == 8) {
    for (int32_t x = 0; x < Width; ++x) Dst[x] = uint8_t(IndexAt(x));
    return;
  }
  if (BitCount == 1) {
    for (int32_t x = 0; x < Width; x += 8) {
      uint8_t byte = 0;
      for (int32_t k = 0; k < 8 && x + k < Width; ++k) byte |= uint8_t((IndexAt(x + k) & 1) << (7 - k));
      Dst[x >> 3] = byte;
    }
    return;
  }
  int32_t x = 0;
  for (; x + 1 < Width; x += 2) Dst[x >> 1] = uint8_t((IndexAt(x) << 4) | (IndexAt(x + 1) & 15));
  if (x < Width) Dst[x >> 1] = uint8_t(IndexAt(x) << 4);
}

// The destination record of a reduction: a copy of Src with Block as its
// uncompressed BitCount-bit pixels, biClrUsed the palette's size and as
// many colour entries replaced by the palette's; entries past them stay the
// source's.
TLuDIBData CommitReduction(TLuPixelBlock& Block, const TLuDIBData& Src, int BitCount,
                           std::span<const RGBQUAD> Palette);

// The size of an uncompressed BitCount-bit copy of Src's geometry as the
// 32-bit block size; a size that does not fit is passed on as -1, which the
// block allocation refuses like any other size it cannot map.
int32_t ReductionBlockSize(const TLuDIBData& Src, int BitCount);
