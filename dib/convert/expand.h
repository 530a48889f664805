// Depth expansion of uncompressed palette images: the same picture stored at a
// greater depth, not a single colour changed.
//
// Every routine takes the source read only and writes Dst only on success: a
// copy of the source record (colour table, biClrUsed, biHeight with its sign
// and row order included) with a new zero-filled block of target stride x
// |height| bytes, the target bit count, biCompression 0 and biSizeImage 0.
// Bytes and nibbles past the last pixel of a target row are 0; bits or
// nibbles past the last pixel of a source row are never read. A source of the
// wrong bit count, or compressed, raises ELuDIBBadDIBType "<routine>: Invalid
// Bitcount & Compression Combination" before anything is allocated.
#pragma once

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// Indices kept: 1 bit to 4 bits, 1 bit to 8 bits, 4 bits to 8 bits.
void Convert1BitRGBTo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst);
void Convert1BitRGBTo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst);
void Convert4BitRGBTo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst);

// Each index replaced by Colors[index] as blue, green, red bytes; indices are
// not compared with biClrUsed (the whole 256-entry table is addressable).
void Convert1BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst);
void Convert4BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst);
void Convert8BitRGBToTrueColor(const TLuDIBData& Src, TLuDIBData& Dst);
