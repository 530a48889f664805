// Pixel-format classification and the conversion of a record between pixel
// formats through the chain of routines for the pair.
#pragma once

#include "palettra/LuDIBRecord.h"
#include "palettra/LuPixelFormat.h"
#include "toolkit/core/WinTypes.h"

// One of lpf1Bit .. lpf24Bit, or ELuDIBInvalidDIB for a record that fits none.
TLuPixelFormat PixelFormatOf(const TLuDIBData& Data);

// A new record holding Data in PixelFormat (which owns its new block; the
// caller commits or releases it). Options apply to the reductions to 4 and 8
// bits. Data and its block are never changed; every
// intermediate block is released whatever happens.
TLuDIBData ConvertPixelFormat(const TLuDIBData& Data, TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode,
                              COLORREF MaskColor, const TLuProgressProc& Progress,
                              const TLuConvertOptions& Options = {});
