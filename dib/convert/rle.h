// Run-length coding of palette images: BI_RLE8 / BI_RLE4 streams to and from
// uncompressed 8-bit / 4-bit images.
//
// All four take the source read only, leave its block alone, and write Dst only
// on success, as a copy of the source record with a new block of its own.
#pragma once

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// Decodes an RLE8 image (8 bits, biCompression 1) into an uncompressed 8-bit
// image of the same size, row order and colour table. Pixels the stream does
// not write are index 0. Only Src.BitsSize bytes of the stream are read.
// Raises ELuDIBBadDIBType "...: Invalid Bitcount & Compression Combination"
// for any other source (before allocating), ELuDIBInvalidDIB "...: Bad RLE
// Data 1".."4" for a code that would leave the image (end of line, delta,
// absolute run, encoded run), and ELuDIBInvalidDIB "...: Unexpected End of RLE
// Data" when the block ends before the end-of-bitmap code. Runs may spill into
// the row padding; their pixels past the width are dropped.
void Convert8BitRLETo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst);
// The same for RLE4 (4 bits, biCompression 2), with "Bad RLE Data 5".."8".
// Column bounds use the width rounded up to even, so an odd row's padding
// nibble may be written; spilled pixels past it are dropped.
void Convert4BitRLETo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst);

// Encodes an uncompressed 8-bit image as a bottom-up RLE8 stream (biHeight
// becomes positive; biSizeImage and BitsSize the stream length). Raises
// ELuDIBBadDIBType "...: Invalid Bitcount & Compression Combination" for any
// other source, and ELuDIBCompressionFailed "Convert8BitRGBTo8BitRLE:
// Compression Failed" exactly when the stream would be longer than the
// uncompressed pixel data, as soon as that is certain. A stream of exactly
// that length is accepted; an image without pixels is refused.
void Convert8BitRGBTo8BitRLE(const TLuDIBData& Src, TLuDIBData& Dst);
// The same for 4-bit images and RLE4 ("Convert4BitRGBTo4BitRLE: ...").
void Convert4BitRGBTo4BitRLE(const TLuDIBData& Src, TLuDIBData& Dst);
