#include "dib/convert/composite.h"

#include "dib/LuFileMap.h"

void CompositeTrueColorAlpha(const TLuDIBData& Src, TLuDIBData& Dst, uint32_t Background) {
  const int32_t width = Src.Header.biWidth, height = AbsHeight(Src);
  const uint32_t red = Background >> 16 & 255, green = Background >> 8 & 255, blue = Background & 255;
  TLuPixelBlock block(UncompressedSize(width, height, 24));
  const int64_t from = RecordStride(Src), to = DibStride(width, 24);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Src.Pixels() + from * y;
    uint8_t* d = block.Bits() + to * y;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = OverBackground(s[0], s[3], blue);
      d[1] = OverBackground(s[1], s[3], green);
      d[2] = OverBackground(s[2], s[3], red);
    }
  }
  Dst = block.Commit(Src, 24, BI_RGB, 0);
  Dst.Header.biClrUsed = 0;
}

void WidenTrueColorOpaque(const TLuDIBData& Src, TLuDIBData& Dst) {
  const int32_t width = Src.Header.biWidth, height = AbsHeight(Src);
  TLuPixelBlock block(UncompressedSize(width, height, 32));
  const int64_t from = RecordStride(Src), to = DibStride(width, 32);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = Src.Pixels() + from * y;
    uint8_t* d = block.Bits() + to * y;
    for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  }
  Dst = block.Commit(Src, 32, BI_RGB, 0);
  Dst.Header.biClrUsed = 0;
}
