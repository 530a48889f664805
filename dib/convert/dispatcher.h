// Pixel-format classification and the conversion of a record between pixel
// formats through the chain of routines for the pair.
#pragma once

#include "palettra/LuDIBRecord.h"
#include "palettra/LuPixelFormat.h"
#include "palettra/toolkit/core/WinTypes.h"

// How converting Source to Target reports progress: the conversion calls
// its progress callback Steps times (the palette search's, and as many again
// for a dithered mapping) and is announced with Notice. Steps 0 (Notice
// null): it reports nothing, as does a pair that cannot be converted.
struct TConversionProgress {
  int32_t Steps = 0;
  const char* Notice = nullptr;
};
TConversionProgress ProgressOf(TLuPixelFormat Source, TLuPixelFormat Target, bool Dither);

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
