// On-disk constants of the BMP format for its readers.
#pragma once

#include <cstdint>

#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/core/BmpHeaders.h"
#include "toolkit/core/LittleEndian.h"

namespace bmp {

inline constexpr uint16_t kSignature = kBmpSignature;
inline constexpr int kFileHeaderSize = kBmpFileHeaderSize;
inline constexpr int kCoreHeaderSize = 12;      // OS/2 1.x BITMAPCOREHEADER
inline constexpr int kInfoHeaderSize = kBmpInfoHeaderSize;
inline constexpr int kInfoHeaderV2Size = 52;    // + RGB masks
inline constexpr int kInfoHeaderV3Size = 56;    // + alpha mask
inline constexpr int kOs2HeaderV2Size = 64;     // OS/2 2.x BITMAPINFOHEADER2
inline constexpr int kInfoHeaderV4Size = 108;   // BITMAPV4HEADER
inline constexpr int kInfoHeaderV5Size = 124;   // BITMAPV5HEADER
inline constexpr int kMaskBytes = 12;           // red, green, blue masks after a 40-byte header

// In an OS/2 2.x header these compression values mean Huffman 1D and RLE24.
inline constexpr uint32_t kOs2Huffman = 3;
inline constexpr uint32_t kOs2Rle24 = 4;

using le::ReadI32;
using le::ReadU16;
using le::ReadU32;
using le::WriteU16;
using le::WriteU32;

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
