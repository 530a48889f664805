// The "Best" reduction: Fine's division refined to the picture by weighted
// k-means, for 24-bit pictures and for 32-bit pictures with straight alpha,
// the pixels mapped to their nearest entry or by selective error diffusion.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuPixelFormat.h"
#include "dib/convert/best_palette.h"

// Src is uncompressed (BI_RGB) 24-bit or 32-bit (blue, green, red, alpha a
// pixel, alpha straight, not premultiplied), bottom-up, or top-down when
// biHeight < 0. Dst becomes an uncompressed BitCount-bit (8, 4 or 1) record
// of Src's geometry with at most 2^BitCount entries in Colors and
// biClrUsed; Alpha[i] is entry i's opacity (all 255 for a 24-bit Src, and
// for entries past biClrUsed). Dst and Alpha are written only on success.
//
// What it promises about alpha: every fully transparent pixel (alpha 0)
// takes one entry, whatever its colour, and only transparent and partly
// transparent pixels take an entry whose alpha is not 255; an opaque pixel
// always takes an opaque entry, dithered or not. Entries are ordered
// transparent first, then the partly transparent ones, then the opaque ones,
// so a PNG tRNS chunk ends at the last non-opaque entry.
//
// Options: KeepColors as for the other methods, counting RGBA colours (all
// fully transparent pixels as one): when they fit, every pixel keeps its
// colour and opacity exactly; lkcRequired refuses more with
// ELuDIBTooManyColors "N colours do not fit in an 8-bit palette" (or "a 4-bit
// palette", "a 1-bit palette"). Dither maps by error diffusion that spares
// edges and noise (alpha diffused too) instead of to the nearest entry; for
// a 24-bit Src and 16 entries or fewer, the outermost entries are first
// moved a little toward the colours beyond them, which diffusion could not
// reach otherwise.
//
// Progress is called 2^BitCount times while the palette is chosen and, when
// dithering, 2^BitCount times more while the pixels are mapped, always from
// the calling thread. The result is the same for any LuWorkerThreads().
// Refusals: another bit count, compression or BitCount raises
// ELuDIBBadDIBType "ReduceBest: Invalid Bitcount".
void ReduceBest(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                uint8_t Alpha[256], const TLuProgressProc& Progress);

// The palette ReduceBest gives Src without KeepColors and undithered,
// without mapping the pixels; Progress is called 2^BitCount times. Refusals as ReduceBest's.
TBestPalette BuildBestPalette(const TLuDIBData& Src, int BitCount, const TLuProgressProc& Progress);
