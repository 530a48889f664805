// The six stored pixel formats, and 32-bit pictures that kept their alpha,
// are told apart by bit count and compression alone; anything else is an
// image no conversion accepts.
#include "dib/convert/dispatcher.h"
#include "dib/messages.h"
#include "palettra/LuDIBErrors.h"

TLuPixelFormat PixelFormatOf(const TLuDIBData& Data) {
  const DWORD c = Data.Header.biCompression;
  switch (Data.Header.biBitCount) {
    case 1:
      if (c == BI_RGB) return lpf1Bit;
      throw ELuDIBInvalidDIB(msg::kInvalidDIB1Bit);
    case 4:
      if (c == BI_RGB) return lpf4Bit;
      if (c == BI_RLE4) return lpf4BitRLE;
      throw ELuDIBInvalidDIB(msg::kInvalidDIB4Bit);
    case 8:
      if (c == BI_RGB) return lpf8Bit;
      if (c == BI_RLE8) return lpf8BitRLE;
      throw ELuDIBInvalidDIB(msg::kInvalidDIB8Bit);
    case 24:
      if (c == BI_RGB) return lpf24Bit;
      throw ELuDIBInvalidDIB(msg::kInvalidDIB24Bit);
    case 32:
      if (c == BI_RGB) return lpf32Bit;
      throw ELuDIBInvalidDIB(msg::kInvalidDIB32Bit);
    default:
      throw ELuDIBInvalidDIB(msg::kInvalidDIBBitCount);
  }
}
