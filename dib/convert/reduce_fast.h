// The fast ("Normal") reduction of 24-bit images to 256 or 16 colours: pixels
// are merged into 5-6-5 colour cells first, and the cells are divided.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/color.h"

// Fills Palette and CellTable (65,536 bytes, cell number
// (R >> 3) * 2048 + (G >> 2) * 32 + (B >> 3) -> palette index) for the 24-bit
// Src, dividing every occupied cell (its mean colour rounded down, weighted
// by its pixel count) to MaxDepth (8 or 4). Cells without pixels map to 0.
// Progress is called exactly 2^MaxDepth times. Cell sums are 64-bit, so any
// image that fits a pixel block is counted exactly.
void BuildCellPalette(const TLuDIBData& Src, TPalette& Palette, uint8_t* CellTable, int32_t MaxDepth,
                      const TLuProgressProc& Progress);

// Reduce a 24-bit Src to an uncompressed 8-bit (at most 256 colours) or 4-bit
// (at most 16 colours) image in a new block. Dst is written only on success;
// the source is never changed. A source whose biBitCount is not 24 raises
// ELuDIBBadDIBType "ConvertTrueColorTo8BitRGBLow: Invalid Bitcount" (resp.
// "ConvertTrueColorTo4BitRGBLow: Invalid Bitcount") before anything is
// allocated. An exception from Progress releases everything and passes on.
void ConvertTrueColorTo8BitRGBLow(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress);
void ConvertTrueColorTo4BitRGBLow(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress);
