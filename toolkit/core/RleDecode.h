// The one walker over BI_RLE8 and BI_RLE4 streams. The library's decoders and
// our StretchDIBits both expand RLE through it, so a stream is accepted or
// refused identically whether it is converted or drawn.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TRleResult {
  Complete,          // end-of-bitmap code reached
  EndOfData,         // the block ended before the end-of-bitmap code
  BadEndOfLine,      // an end of line took the row past the last row + 1
  BadDelta,          // a delta ended right of the width or below the rows
  BadAbsoluteRun,    // an absolute run starting below the rows or ending past the row
  BadEncodedRun,     // an encoded run starting below the rows or ending past the row
};

// Expands Source[0 .. SourceSize) (RLE8 when BitCount is 8, RLE4 when it is 4)
// into Target, which holds Rows rows of Stride bytes and must be zero-filled:
// pixels the stream does not write stay index 0. Rows are in storage order.
// Runs may spill into the row padding (a common writer encodes the padding as
// pixels): they are refused only past Stride bytes' worth of pixels, and the
// pixels past the width (RLE4: past the width rounded up to even) are dropped.
// Nothing is read outside Source or written outside Target. On a failure the
// rows decoded so far stay in Target.
TRleResult DecodeRle(const uint8_t* Source, size_t SourceSize, int BitCount, int32_t Width, int32_t Rows,
                     uint8_t* Target, size_t Stride);
