/*
 * Builds a reduction's destination record from its filled pixel block, and sizes that block as a
 * 32-bit count.
 */
#include "dib/convert/reduce_rows.h"

#include "dib/LuFileMap.h"

#include <cstring>

TLuDIBData CommitReduction(TLuPixelBlock& Block, const TLuDIBData& Src, int BitCount,
                           std::span<const RGBQUAD> Palette) {
  TLuDIBData result = Block.Commit(Src, BitCount, BI_RGB, 0);
  result.Header.biClrUsed = DWORD(Palette.size());
  // Only Palette.size() entries are copied; any later entries stay as Commit left them.
  std::memcpy(result.Colors, Palette.data(), sizeof(RGBQUAD) * Palette.size());
  return result;
}

int32_t ReductionBlockSize(const TLuDIBData& Src, int BitCount) {
  const int64_t size = UncompressedSize(Src.Header.biWidth, Src.Header.biHeight, BitCount);
  // A size above INT32_MAX becomes -1 rather than wrapping when narrowed to 32 bits.
  return size <= INT32_MAX ? int32_t(size) : -1;
}
