// Pixel-format classification and the conversion of a record between pixel
// formats through the chain of routines for the pair.
#pragma once

#include "palettra/LuDIBRecord.h"
#include "palettra/LuPixelFormat.h"
#include "toolkit/core/WinTypes.h"

// One of lpf1Bit .. lpf24Bit or lpf32Bit, or ELuDIBInvalidDIB for a record that fits none.
TLuPixelFormat PixelFormatOf(const TLuDIBData& Data);

// A new record holding Data in PixelFormat (which owns its new block; the
// caller commits or releases it). Options apply to the reductions to 4 and 8
// bits. Data and its block are never changed; every
// intermediate block is released whatever happens. A 32-bit Data (alpha
// kept) goes to 4 and 8 bits with alpha per palette entry, written to
// PaletteAlpha (256 values) when given; to 32 bits nothing converts.
TLuDIBData ConvertPixelFormat(const TLuDIBData& Data, TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode,
                              COLORREF MaskColor, const TLuProgressProc& Progress,
                              const TLuConvertOptions& Options = {}, uint8_t* PaletteAlpha = nullptr);
