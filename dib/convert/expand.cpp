// Depth expansion: 1 -> 4, 1 -> 8, 4 -> 8 bits keep the indices; 1, 4, 8 -> 24
// bits look each index up in the colour table.
//
// Choices that matter:
// - One table lookup per source byte wherever a whole byte of pixels is
//   inside the row: a 1-bit byte becomes 8 index bytes (one 64-bit word) or 4
//   nibble-pair bytes (one 32-bit word), a 4-bit byte 2 index bytes. The
//   partial last byte of a row is done pixel by pixel, so bits and nibbles
//   past the width never reach the target.
// - The target block comes zero-filled, so the row padding (and the low
//   nibble after an odd 4-bit row) needs no writing.
// - Target rows follow source rows in storage order; the record keeps its
//   height sign and its whole colour table.
#include "dib/convert/expand.h"

#include "dib/LuFileMap.h"

#include <array>
#include <cstring>
#include <string>

#include "dib/convert/palette_row.h"
#include "dib/convert/row_bands.h"
#include "dib/convert/source_rows.h"

namespace {

// The tables hold bytes in memory order, so a lookup is one copy of 8, 4 or
// 2 bytes whatever the host's byte order.
template <size_t N>
using TBytes = std::array<uint8_t, N>;

// Source byte of 1-bit pixels -> eight bytes of 0 or 1, leftmost first.
constexpr auto kBitsToBytes = [] {
  std::array<TBytes<8>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) t[b][k] = uint8_t((b >> (7 - k)) & 1);
  return t;
}();

// Source byte of 1-bit pixels -> four bytes of two 4-bit pixels each.
constexpr auto kBitsToNibbles = [] {
  std::array<TBytes<4>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 4; ++k) {
      const int hi = (b >> (7 - 2 * k)) & 1, lo = (b >> (6 - 2 * k)) & 1;
      t[b][k] = uint8_t((hi << 4) | lo);
    }
  return t;
}();

// Source byte of two 4-bit pixels -> two bytes, high nibble first.
constexpr auto kNibblesToBytes = [] {
  std::array<TBytes<2>, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = {uint8_t(b >> 4), uint8_t(b & 15)};
  return t;
}();

inline uint8_t Bit(const uint8_t* Row, int32_t x) { return (Row[x >> 3] >> (7 - (x & 7))) & 1; }

void BitsToNibbles(const uint8_t* Src, int32_t Width, uint8_t* Dst) {
  int32_t x = 0;
  for (; x + 8 <= Width; x += 8) std::memcpy(Dst + (x >> 1), kBitsToNibbles[Src[x >> 3]].data(), 4);
  for (; x < Width; ++x) {
    if (x & 1) Dst[x >> 1] |= Bit(Src, x);
    else Dst[x >> 1] = uint8_t(Bit(Src, x) << 4);
  }
}

void BitsToBytes(const uint8_t* Src, int32_t Width, uint8_t* Dst) {
  int32_t x = 0;
  for (; x + 8 <= Width; x += 8) std::memcpy(Dst + x, kBitsToBytes[Src[x >> 3]].data(), 8);
  for (; x < Width; ++x) Dst[x] = Bit(Src, x);
}

void NibblesToBytes(const uint8_t* Src, int32_t Width, uint8_t* Dst) {
  int32_t x = 0;
  for (; x + 2 <= Width; x += 2) std::memcpy(Dst + x, kNibblesToBytes[Src[x >> 1]].data(), 2);
  if (x < Width) Dst[x] = Src[x >> 1] >> 4;
}

// The steps all six share; ExpandRow(source row, width, target row) does the
// pixels of one row.
template <class TExpandRow>
void Expand(const char* Name, int SourceBits, int TargetBits, const TLuDIBData& Src, TLuDIBData& Dst,
            const TExpandRow& ExpandRow) {
  if (Src.Header.biBitCount != SourceBits || Src.Header.biCompression != BI_RGB)
    throw ELuDIBBadDIBType(std::string(Name) + ": Invalid Bitcount & Compression Combination");
  const TSourceRows rows = SourceRows(Src, Name);
  const int64_t stride = DibStride(rows.Width, TargetBits);
  TLuPixelBlock block(stride * rows.Height);
  ForEachRowBand(rows.Height, stride, [&](int64_t First, int64_t End) {
    for (int64_t y = First; y < End; ++y) ExpandRow(rows.Row(y), rows.Width, block.Bits() + y * stride);
  });
  Dst = block.Commit(Src, TargetBits, BI_RGB, 0);
}

void ExpandToTrueColor(const char* Name, int SourceBits, const TLuDIBData& Src, TLuDIBData& Dst) {
  const TPaletteRow palette(SourceBits, Src.Colors);
  Expand(Name, SourceBits, 24, Src, Dst,
         [&](const uint8_t* s, int32_t w, uint8_t* d) { palette.ToTrueColor(s, w, d); });
}

}  // namespace

void Convert1BitRGBTo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst) {
  Expand("Convert1BitRGBTo4BitRGB", 1, 4, Src, Dst, BitsToNibbles);
}

void Convert1BitRGBTo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst) {
  Expand("Convert1BitRGBTo8BitRGB", 1, 8, Src, Dst, BitsToBytes);
}

void Convert4BitRGBTo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst) {
  Expand("Convert4BitRGBTo8BitRGB", 4, 8, Src, Dst, NibblesToBytes);
}

void Convert1BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst) {
  ExpandToTrueColor("Convert1BitRGBToTrueColor", 1, Src, Dst);
}

void Convert4BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst) {
  ExpandToTrueColor("Convert4BitRGBToTrueColor", 4, Src, Dst);
}

void Convert8BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst) {
  ExpandToTrueColor("Convert8BitRGBToTrueColor", 8, Src, Dst);
}
