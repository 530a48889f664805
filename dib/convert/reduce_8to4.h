// Reduction of 8-bit palette images to 4 bits with a palette of at most 16
// colours fitted to the colours the image actually uses.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/color.h"

// Fills Palette (at most 16 entries) and IndexMap (256
// bytes, old index -> new index) for the uncompressed 8-bit Src: every
// colour-table entry that some pixel uses is one sample, weighted by its
// pixel count, divided to depth 4. All 256 entries of Src.Colors are read,
// whatever biClrUsed says. Unused old indices map to 0. Progress is called
// exactly 16 times.
void BuildReducedPalette(const TLuDIBData& Src, TPalette& Palette, uint8_t* IndexMap, const TLuProgressProc& Progress);

// Reduces an uncompressed 8-bit Src to an uncompressed 4-bit image in a new
// block. Dst is written only on success; the source is never changed. Any
// other bit count or compression raises ELuDIBBadDIBType
// "Convert8BitRGBTo4BitRGB: Invalid Bitcount or Compression" before anything
// is allocated. An exception from Progress releases everything and passes on.
void Convert8BitRGBTo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst, const TLuProgressProc& Progress);
