// The adaptive reductions as the convert options ask for them: the palette
// the mode builds or the picture's own colours, each pixel mapped to its
// entry or dithered onto the palette. With the default options each is
// exactly the mode's reduction.
#pragma once

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuPixelFormat.h"

// The 24-bit Src to an uncompressed BitCount-bit (8 or 4) image. Progress is
// called 2^BitCount times while the palette is chosen and, when dithering,
// 2^BitCount times more while the pixels are mapped. Refusals: a source
// that is not 24-bit raises the mode's routine's ELuDIBBadDIBType message;
// lkcRequired with more colours than 2^BitCount raises ELuDIBTooManyColors
// "N colours do not fit in an 8-bit palette" (or "a 4-bit palette").
void ReduceTrueColor(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TLuConvertMode Mode,
                     const TLuConvertOptions& Options, const TLuProgressProc& Progress);

// The uncompressed 8-bit Src to an uncompressed 4-bit image; with lkcNever
// exactly Convert8BitRGBTo4BitRGB, whose refusals it shares. Progress is
// called 16 times, and 16 more when dithering.
void ReducePaletteImage(const TLuDIBData& Src, TLuDIBData& Dst, const TLuConvertOptions& Options,
                        const TLuProgressProc& Progress);

// The picture's own colours as Options.KeepColors asks, when they fit: true
// when Dst was made of them (Progress called as a reduction with Options
// would call it), false when another palette must be chosen. lkcRequired
// refuses too many colours as ReduceTrueColor says.
bool ReduceWithoutDivision(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                           const TLuProgressProc& Progress);

// Progress called 2^BitCount times: a pass that has nothing to search.
void ProgressSteps(const TLuProgressProc& Progress, int BitCount);
