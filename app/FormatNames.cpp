#include "app/FormatNames.h"

std::string PixelFormatName(TLuPixelFormat Format) {
  switch (Format) {
    case lpf1Bit: return "非圧縮  1 bpp";
    case lpf4Bit: return "非圧縮  4 bpp";
    case lpf4BitRLE: return "RLE圧縮  4 bpp";
    case lpf8Bit: return "非圧縮  8 bpp";
    case lpf8BitRLE: return "RLE圧縮  8 bpp";
    case lpf24Bit: return "非圧縮  24 bpp(True Color)";
    default: return "未知のﾌｫｰﾏｯﾄ";
  }
}

QStringList TargetFormatItems() {
  return {
      QStringLiteral("非圧縮  1 bpp"),
      QStringLiteral("非圧縮  4 bpp"),
      QStringLiteral("RLE圧縮 4bpp"),
      QStringLiteral("非圧縮  8 bpp"),
      QStringLiteral("RLE圧縮 8bpp"),
      QStringLiteral("非圧縮 24bpp(True Color)"),
  };
}

QStringList ConvertModeItems() { return {QStringLiteral("Normal"), QStringLiteral("Fine")}; }
