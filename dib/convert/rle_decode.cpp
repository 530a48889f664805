// RLE8 / RLE4 decoding into a fresh uncompressed block.
//
// The stream itself is walked by DecodeRle (toolkit/core/RleDecode.h), the
// same walker our StretchDIBits uses, so converting and drawing accept and
// refuse exactly the same streams. This file adds what belongs to the
// conversion routines: the type check before anything is allocated, a
// zero-filled target block (pixels the stream skips stay index 0, which the
// walker relies on), the mapping of the walker's verdicts to the numbered
// messages, and the record copy on success.
//
// Choices that matter:
// - Only Src.BitsSize bytes are read. A stream that stops before its
//   end-of-bitmap code is malformed data, not a short read, hence
//   ELuDIBInvalidDIB "Unexpected End of RLE Data".
// - The target size is computed in 64 bits and refused by the pixel block
//   when it does not fit the 32-bit BitsSize.
#include "dib/LuFileMap.h"
#include "dib/convert/rle.h"

#include <string>

#include "toolkit/core/RleDecode.h"

namespace {

struct TRleDecoder {
  const char* Name;
  int BitCount;
  DWORD Compression;
  // Message numbers for end of line, delta, absolute run, encoded run.
  int FirstCheck;
};

constexpr TRleDecoder kRle8{"Convert8BitRLETo8BitRGB", 8, BI_RLE8, 1};
constexpr TRleDecoder kRle4{"Convert4BitRLETo4BitRGB", 4, BI_RLE4, 5};

[[noreturn]] void RaiseBadData(const TRleDecoder& Decoder, TRleResult Result) {
  int offset = 0;
  switch (Result) {
    case TRleResult::EndOfData:
      throw ELuDIBInvalidDIB(std::string(Decoder.Name) + ": Unexpected End of RLE Data");
    case TRleResult::BadEndOfLine: offset = 0; break;
    case TRleResult::BadDelta: offset = 1; break;
    case TRleResult::BadAbsoluteRun: offset = 2; break;
    case TRleResult::BadEncodedRun: offset = 3; break;
    case TRleResult::Complete: break;
  }
  throw ELuDIBInvalidDIB(std::string(Decoder.Name) + ": Bad RLE Data " + std::to_string(Decoder.FirstCheck + offset));
}

void Decode(const TRleDecoder& Decoder, const TLuDIBData& Src, TLuDIBData& Dst) {
  if (Src.Header.biBitCount != Decoder.BitCount || Src.Header.biCompression != Decoder.Compression)
    throw ELuDIBBadDIBType(std::string(Decoder.Name) + ": Invalid Bitcount & Compression Combination");
  const int64_t stride = DibStride(Src.Header.biWidth, Decoder.BitCount);
  const int64_t rows = Src.Header.biHeight < 0 ? -int64_t(Src.Header.biHeight) : int64_t(Src.Header.biHeight);
  // Holds the new block until the record takes it; releases it on every throw.
  TLuPixelBlock block(stride * rows);
  const size_t streamSize = Src.BitsSize > 0 ? size_t(Src.BitsSize) : 0;
  const TRleResult result = DecodeRle(Src.Pixels(), streamSize, Decoder.BitCount, Src.Header.biWidth,
                                      int32_t(rows), block.Bits(), size_t(stride));
  if (result != TRleResult::Complete) RaiseBadData(Decoder, result);
  Dst = block.Commit(Src, Decoder.BitCount, BI_RGB, 0);
}

}  // namespace

void Convert8BitRLETo8BitRGB(const TLuDIBData& Src, TLuDIBData& Dst) { Decode(kRle8, Src, Dst); }

void Convert4BitRLETo4BitRGB(const TLuDIBData& Src, TLuDIBData& Dst) { Decode(kRle4, Src, Dst); }
