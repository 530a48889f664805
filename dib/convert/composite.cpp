/*
 * Converts uncompressed true-colour pictures between 32 and 24 bits: MapRows allocates the new
 * pixel block, passes each source row with its destination row to a per-pixel lambda, then commits
 * the block.
 */
#include "dib/convert/composite.h"

#include "dib/LuFileMap.h"

namespace {

// A copy of Src at BitCount bits whose rows Map fills from Src's rows.
template <typename TMap>
void MapRows(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TMap Map) {
  const int32_t width = Src.Header.biWidth, height = AbsHeight(Src);
  TLuPixelBlock block(UncompressedSize(width, height, BitCount));
  // Source and destination strides are computed separately, since row padding differs with the bit
  // count.
  const int64_t from = RecordStride(Src), to = DibStride(width, BitCount);
  for (int32_t y = 0; y < height; ++y) Map(Src.Pixels() + from * y, block.Bits() + to * y, width);
  // Dst is assigned only once every row is mapped; the palette count is then cleared.
  Dst = block.Commit(Src, BitCount, BI_RGB, 0);
  Dst.Header.biClrUsed = 0;
}

}  // namespace

void CompositeTrueColorAlpha(const TLuDIBData& Src, TLuDIBData& Dst, uint32_t Background) {
  const uint32_t red = Background >> 16 & 255, green = Background >> 8 & 255, blue = Background & 255;
  MapRows(Src, Dst, 24, [=](const uint8_t* s, uint8_t* d, int32_t Width) {
    for (int32_t x = 0; x < Width; ++x, s += 4, d += 3) {
      // Bytes run blue, green, red, alpha.
      d[0] = OverBackground(s[0], s[3], blue);
      d[1] = OverBackground(s[1], s[3], green);
      d[2] = OverBackground(s[2], s[3], red);
    }
  });
}

void WidenTrueColorOpaque(const TLuDIBData& Src, TLuDIBData& Dst) {
  MapRows(Src, Dst, 32, [](const uint8_t* s, uint8_t* d, int32_t Width) {
    for (int32_t x = 0; x < Width; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  });
}
