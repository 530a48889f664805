// Reduction to 1 bit per pixel by one exact colour: a pixel whose red, green
// and blue all equal MaskColor's becomes 1 (white), every other pixel 0
// (black). No nearness, no dithering.
//
// Every routine takes the source read only and writes Dst only on success: a
// copy of the source record with a new block of ((w + 31) div 32) x 4 x |h|
// bytes (rows in the source's storage order, biHeight keeps its sign),
// biBitCount 1, biCompression 0, biSizeImage 0, biClrUsed 2, Colors[0] black
// and Colors[1] white (Colors[2..255] kept). Bits past a row's last pixel and
// the row padding are 0. MaskColor is a COLORREF (red in the low byte); its
// top byte is ignored, as is every colour's rgbReserved. Palette indices are
// looked up in the whole 256-entry table, whatever biClrUsed says.
#pragma once

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// Any 24-bit source, whatever its biCompression; otherwise ELuDIBBadDIBType
// "ConvertTrueColorTo1BitRGB: Invalid Bitcount".
void ConvertTrueColorTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor);
// Uncompressed 8-bit sources; otherwise ELuDIBBadDIBType
// "Convert8BitTo1BitRGB: Invalid Bitcount or Compression".
void Convert8BitTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor);
// Uncompressed 4-bit sources; otherwise ELuDIBBadDIBType
// "Convert4BitRGBTo1BitRGB: Invalid Bitcount".
void Convert4BitRGBTo1BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, COLORREF MaskColor);
