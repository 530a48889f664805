// BMP writer: the stored image with a 40-byte info header, exactly as held in
// memory (compression, negative height and biSizeImage included), followed by
// biClrUsed colour entries and the pixel block.
#include <algorithm>

#include "dib/bmp/bmp_io.h"
#include "toolkit/core/BmpHeaders.h"
#include "toolkit/core/Stream.h"

void WriteBmp(const TLuDIBData& Data, TStream* Stream) {
  const uint32_t colors = std::min<uint32_t>(Data.Header.biClrUsed, 256);
  WriteBmpHeaders(Stream, Data.Header, Data.Colors, colors, uint32_t(Data.BitsSize));
  if (Data.Bits != nullptr) Stream->WriteBuffer(Data.Bits, Data.BitsSize);
}
