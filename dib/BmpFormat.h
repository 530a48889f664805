// On-disk constants of the BMP format and little-endian field access. Header
// fields are always read from and written to byte buffers explicitly, never by
// overlaying structs on file bytes.
#pragma once

#include <cstdint>

#include "toolkit/core/WinTypes.h"

namespace bmp {

inline constexpr uint16_t kSignature = 0x4D42;  // "BM"
inline constexpr int kFileHeaderSize = 14;
inline constexpr int kCoreHeaderSize = 12;      // OS/2 1.x BITMAPCOREHEADER
inline constexpr int kInfoHeaderSize = 40;      // BITMAPINFOHEADER
inline constexpr int kInfoHeaderV2Size = 52;    // + RGB masks
inline constexpr int kInfoHeaderV3Size = 56;    // + alpha mask
inline constexpr int kOs2HeaderV2Size = 64;     // OS/2 2.x BITMAPINFOHEADER2
inline constexpr int kInfoHeaderV4Size = 108;   // BITMAPV4HEADER
inline constexpr int kInfoHeaderV5Size = 124;   // BITMAPV5HEADER
inline constexpr int kMaskBytes = 12;           // red, green, blue masks after a 40-byte header

// In an OS/2 2.x header these compression values mean Huffman 1D and RLE24.
inline constexpr uint32_t kOs2Huffman = 3;
inline constexpr uint32_t kOs2Rle24 = 4;

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The first 40 bytes of an info header (of any version) at p.
inline void ParseInfoHeader(const uint8_t* p, BITMAPINFOHEADER& h) {
  h.biSize = ReadU32(p);
  h.biWidth = ReadI32(p + 4);
  h.biHeight = ReadI32(p + 8);
  h.biPlanes = ReadU16(p + 12);
  h.biBitCount = ReadU16(p + 14);
  h.biCompression = ReadU32(p + 16);
  h.biSizeImage = ReadU32(p + 20);
  h.biXPelsPerMeter = ReadI32(p + 24);
  h.biYPelsPerMeter = ReadI32(p + 28);
  h.biClrUsed = ReadU32(p + 32);
  h.biClrImportant = ReadU32(p + 36);
}

}  // namespace bmp
