// BMP writer: the stored image with a 40-byte info header, exactly as held in
// memory (compression, negative height and biSizeImage included), followed by
// biClrUsed colour entries and the pixel block. No masks are ever written.
#include <algorithm>

#include "dib/BmpFormat.h"
#include "dib/LuInternalDIB.h"
#include "toolkit/core/Stream.h"

void TLuInternalDIB::SaveToStream(TStream* Stream) const {
  const BITMAPINFOHEADER& h = Data.Header;
  const uint32_t colors = std::min<uint32_t>(h.biClrUsed, 256);
  const uint32_t offBits = bmp::kFileHeaderSize + bmp::kInfoHeaderSize + 4 * colors;

  uint8_t fileHeader[bmp::kFileHeaderSize] = {};
  bmp::WriteU16(fileHeader, bmp::kSignature);
  bmp::WriteU32(fileHeader + 2, offBits + uint32_t(Data.BitsSize));
  bmp::WriteU32(fileHeader + 10, offBits);
  Stream->WriteBuffer(fileHeader, sizeof fileHeader);

  uint8_t info[bmp::kInfoHeaderSize + 256 * 4];
  bmp::WriteU32(info, bmp::kInfoHeaderSize);
  bmp::WriteU32(info + 4, uint32_t(h.biWidth));
  bmp::WriteU32(info + 8, uint32_t(h.biHeight));
  bmp::WriteU16(info + 12, h.biPlanes);
  bmp::WriteU16(info + 14, h.biBitCount);
  bmp::WriteU32(info + 16, h.biCompression);
  bmp::WriteU32(info + 20, h.biSizeImage);
  bmp::WriteU32(info + 24, uint32_t(h.biXPelsPerMeter));
  bmp::WriteU32(info + 28, uint32_t(h.biYPelsPerMeter));
  bmp::WriteU32(info + 32, h.biClrUsed);
  bmp::WriteU32(info + 36, h.biClrImportant);
  for (uint32_t i = 0; i < colors; ++i) {
    const RGBQUAD& c = Data.Colors[i];
    uint8_t* e = info + bmp::kInfoHeaderSize + 4 * i;
    e[0] = c.rgbBlue;
    e[1] = c.rgbGreen;
    e[2] = c.rgbRed;
    e[3] = c.rgbReserved;
  }
  Stream->WriteBuffer(info, bmp::kInfoHeaderSize + 4 * colors);
  if (Data.Bits != nullptr) Stream->WriteBuffer(Data.Bits, Data.BitsSize);
}
