// The fine ("Fine") reduction of 24-bit images to 256 or 16 colours: the
// exact colours of all pixels are divided, nothing is merged beforehand.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/color.h"
#include "dib/convert/color_counts.h"
#include "dib/convert/divide.h"
#include "dib/convert/source_rows.h"

#include <vector>

// The palette the conversions below give the 24-bit Src, the same entries
// in the same order, without mapping the pixels. Progress is called exactly
// 2^MaxDepth times. A source whose biBitCount is not 24 raises
// ELuDIBBadDIBType "BuildFinePalette: Invalid Bitcount".
void BuildFinePalette(const TLuDIBData& Src, int32_t MaxDepth, TPalette& Palette, const TLuProgressProc& Progress);

// Reduce a 24-bit Src to an uncompressed 8-bit (at most 256 colours) or 4-bit
// (at most 16 colours) image in a new block, with exactly the palette and the
// indices that dividing every pixel and walking the division tree give. Dst is written only on
// success; the source is never changed. A source whose biBitCount is not 24
// raises ELuDIBBadDIBType "ConvertTrueColorTo8BitRGBHigh: Invalid Bitcount"
// (resp. "ConvertTrueColorTo4BitRGBHigh: Invalid Bitcount") before anything
// is allocated. An exception from Progress releases everything and passes on.
// Works on the image's distinct colours; while it runs it needs 1 MB, 256
// bytes per quarter of the blues of one red and green the image uses and 8
// bytes per distinct colour.
void ConvertTrueColorTo8BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress);
void ConvertTrueColorTo4BitRGBHigh(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress);

// Counts the colours of the 24-bit Rows into Counts and divides them as the
// reductions above do: fills Palette and returns every colour with its
// palette index in Count. Progress is
// called exactly 2^MaxDepth times.
TColorList DivideCountedColors(const TSourceRows& Rows, TColorCounts& Counts, int32_t MaxDepth, TPalette& Palette,
                               const TLuProgressProc& Progress);

// Writes the BitCount-bit (8, 4 or 1) index rows of the 24-bit Rows to Dst,
// each pixel taking the value its colour's slot in Indices holds.
void MapPixelsBySlot(const TSourceRows& Rows, const TColorCounts& Indices, int BitCount, uint8_t* Dst);
