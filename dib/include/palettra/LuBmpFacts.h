// What a BMP file said about itself, beside the image the reader made of it
// (which is always stored with a 40-byte header, 16- and 32-bit pixels widened
// to 24 bits).
#pragma once

#include <cstdint>
#include <string>

struct TLuBmpFacts {
  uint32_t HeaderSize = 0;    // 12, 40, 52, 56, 64, 108 or 124
  uint16_t BitCount = 0;      // as stored in the file
  uint32_t Compression = 0;   // as stored in the file
  int64_t TableEntries = 0;   // colour-table entries the header declares
  int32_t Width = 0;          // as stored (a negative height: top-down rows)
  int32_t Height = 0;
};

// Whether a packed DIB (CF_DIB) may begin with a header of HeaderSize
// bytes: the 40-byte info header or the 12-byte core header.
bool IsPackedDibHeaderSize(uint32_t HeaderSize);

// "core header", "info header", "V2 info header", "V3 info header",
// "OS/2 2.x header", "V4 header", "V5 header"; "header" for any other size.
std::string BmpHeaderKindName(uint32_t HeaderSize);
