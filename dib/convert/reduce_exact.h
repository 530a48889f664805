// Reductions that keep a picture's own colours: a picture with no more
// distinct colours than the target's palette holds gets exactly those colours
// as its palette, and every pixel keeps its colour.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/color.h"

// The distinct colours of the uncompressed 24-bit or 8-bit Src, when there
// are at most MaxColors (at most 256) of them: Palette holds them, most used first, ties by their 0xRRGGBB value, and the result
// is true. Counting stops at the first colour past MaxColors (the result is
// then false and Palette undefined), so a photograph costs a few rows. An
// 8-bit source's colours are those of the table entries its pixels use; two
// entries of one colour are one colour. Any other bit count raises
// ELuDIBBadDIBType "FindExactPalette: Invalid Bitcount".
bool FindExactPalette(const TLuDIBData& Src, int32_t MaxColors, TPalette& Palette);

// The number of distinct colours of the uncompressed 24-bit or 8-bit Src,
// all pixels counted.
int64_t CountDistinctColors(const TLuDIBData& Src);

// An uncompressed BitCount-bit (8 or 4) copy of the 24-bit or 8-bit Src whose
// palette is Palette and whose pixels are the entries of
// their own colours; every colour of Src must be in Palette (ELuDIBAssert
// "ConvertToExactPalette: Colour Not In Palette" otherwise). Dst is written
// only on success.
void ConvertToExactPalette(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, std::span<const RGBQUAD> Palette);

// "N colours do not fit in an 8-bit palette" (or 4-bit, 1-bit) as ELuDIBTooManyColors.
[[noreturn]] void RefuseTooManyColors(int64_t Colors, int BitCount);
