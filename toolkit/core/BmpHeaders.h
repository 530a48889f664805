// The headers in front of the pixels of every BMP file written here (by the
// DIB library and by TBitmap alike): a 14-byte file header, a 40-byte info
// header and the colour table. No masks are ever written.
#pragma once

#include <cstdint>

#include "palettra/toolkit/core/WinTypes.h"

class TStream;

inline constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpInfoHeaderSize = 40;

// The 40-byte info header of Header at Out, little-endian as on disk and on
// the clipboard.
void WriteInfoHeader(uint8_t* Out, const BITMAPINFOHEADER& Header);

// Writes the headers for Header with ColorCount (at most 256) entries of
// Colors, followed by PixelBytes bytes that the caller writes next.
void WriteBmpHeaders(TStream* Stream, const BITMAPINFOHEADER& Header, const RGBQUAD* Colors, uint32_t ColorCount,
                     uint32_t PixelBytes);
