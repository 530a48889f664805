/*
 * Serializes BMP headers byte by byte through the little-endian helpers, so the on-disk layout is
 * the same on any host. WriteInfoHeader fills the 40-byte info header at a caller's buffer and
 * serves clipboard blocks too; WriteBmpHeaders writes the 14-byte file header, then the info
 * header with the colour table in a second write.
 */
#include "toolkit/core/BmpHeaders.h"

#include "toolkit/core/LittleEndian.h"
#include "toolkit/core/Stream.h"

void WriteInfoHeader(uint8_t* Out, const BITMAPINFOHEADER& Header) {
  le::WriteU32(Out, kBmpInfoHeaderSize);
  le::WriteU32(Out + 4, uint32_t(Header.biWidth));
  le::WriteU32(Out + 8, uint32_t(Header.biHeight));
  le::WriteU16(Out + 12, Header.biPlanes);
  le::WriteU16(Out + 14, Header.biBitCount);
  le::WriteU32(Out + 16, Header.biCompression);
  le::WriteU32(Out + 20, Header.biSizeImage);
  le::WriteU32(Out + 24, uint32_t(Header.biXPelsPerMeter));
  le::WriteU32(Out + 28, uint32_t(Header.biYPelsPerMeter));
  le::WriteU32(Out + 32, Header.biClrUsed);
  le::WriteU32(Out + 36, Header.biClrImportant);
}

void WriteBmpHeaders(TStream* Stream, const BITMAPINFOHEADER& Header, const RGBQUAD* Colors, uint32_t ColorCount,
                     uint32_t PixelBytes) {
  // The pixels start after both headers and the table: 8 bits with 256 colours gives 14 + 40 +
  // 1024 = 1078.
  const uint32_t offBits = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * ColorCount;
  uint8_t fileHeader[kBmpFileHeaderSize] = {};
  le::WriteU16(fileHeader, kBmpSignature);
  // The file size is the pixel offset plus the pixel bytes; bytes 6 to 9 stay zero from the
  // initializer.
  le::WriteU32(fileHeader + 2, offBits + PixelBytes);
  le::WriteU32(fileHeader + 10, offBits);
  Stream->WriteBuffer(fileHeader, sizeof fileHeader);

  // The buffer is sized for the 256-entry maximum the header promises.
  uint8_t info[kBmpInfoHeaderSize + 256 * 4];
  WriteInfoHeader(info, Header);
  for (uint32_t i = 0; i < ColorCount; ++i) {
    const RGBQUAD& c = Colors[i];
    uint8_t* e = info + kBmpInfoHeaderSize + 4 * i;
    e[0] = c.rgbBlue;
    e[1] = c.rgbGreen;
    e[2] = c.rgbRed;
    e[3] = c.rgbReserved;
  }
  Stream->WriteBuffer(info, kBmpInfoHeaderSize + 4 * ColorCount);
}
