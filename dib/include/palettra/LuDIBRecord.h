// The image record every conversion takes and returns, and the size rules of
// its pixel rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "palettra/toolkit/core/WinTypes.h"

struct TLuDIBData {
  int32_t BitsSize = 0;
  HANDLE MapHandle = nullptr;
  void* Bits = nullptr;
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[256]{};
  uint8_t TableOverflow[16]{};

  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&Header); }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(&Header); }
  const uint8_t* Pixels() const { return static_cast<const uint8_t*>(Bits); }
  uint8_t* Pixels() { return static_cast<uint8_t*>(Bits); }
};
// Header followed by Colors must be one BITMAPINFO, and a bit-field load spills
// 12 mask bytes plus 256 colours past the start of Colors.
static_assert(offsetof(TLuDIBData, Colors) == offsetof(TLuDIBData, Header) + sizeof(BITMAPINFOHEADER));
static_assert(offsetof(TLuDIBData, TableOverflow) == offsetof(TLuDIBData, Colors) + 1024);
static_assert(sizeof(TLuDIBData::TableOverflow) >= 12);

// A method bound to an object, called once per palette-search step.
using TLuProgressProc = std::function<void(int32_t)>;

// 2, 16, 256 for 1, 4, 8 bits; 0 for every other bit count.
int32_t ColorsForBitCount(int32_t BitCount);

// The depths a record keeps pixels in as a BMP stores them: 1, 4, 8 and 24
// bits. Readers widen 16- and 32-bit pixels to 24 bits (to 32 only when
// transparency is kept); a blank image, a packed DIB's pixels and a halftone's
// source are of these depths.
constexpr bool IsStoredBitCount(int32_t BitCount) {
  return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 24;
}

// Row stride of the record's bit count and width, and the uncompressed size of
// its pixels (stride x |height|, saturating at the int64_t maximum); both in
// 64 bits so callers can refuse what does not fit the 32-bit BitsSize.
int64_t RecordStride(const TLuDIBData& Data);
int64_t UncompressedSize(int32_t Width, int32_t Height, int32_t BitCount);
inline int32_t AbsHeight(const TLuDIBData& Data) {
  return Data.Header.biHeight < 0 ? -Data.Header.biHeight : Data.Header.biHeight;
}
