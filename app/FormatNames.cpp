/*
 * Builds the window's translated format texts: names of stored pixel formats, the source format
 * line, and the target and method list items. Each literal is marked with QT_TRANSLATE_NOOP and
 * then looked up through Qt's translator under the FormatNames context.
 */
#include "app/FormatNames.h"

#include <QCoreApplication>

namespace {

// The context must match the one the markers name, or no translation is found.
QString Translated(const char* Text) { return QCoreApplication::translate("FormatNames", Text); }

}  // namespace

std::string PixelFormatName(TLuPixelFormat Format) {
  switch (Format) {
    case lpf1Bit: return Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  1 bpp")).toStdString();
    case lpf4Bit: return Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  4 bpp")).toStdString();
    case lpf4BitRLE: return Translated(QT_TRANSLATE_NOOP("FormatNames", "RLE圧縮  4 bpp")).toStdString();
    case lpf8Bit: return Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  8 bpp")).toStdString();
    case lpf8BitRLE: return Translated(QT_TRANSLATE_NOOP("FormatNames", "RLE圧縮  8 bpp")).toStdString();
    case lpf24Bit: return Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  24 bpp(True Color)")).toStdString();
    // Any value outside these six, lpf32Bit among them, gets this text.
    default: return Translated(QT_TRANSLATE_NOOP("FormatNames", "未知のﾌｫｰﾏｯﾄ")).toStdString();
  }
}

std::string SourceFormatName(TLuPictureFormat Container, TLuPixelFormat Format, int BitCount) {
  // Unknown is treated like Bmp, so a source with no known container is still named by its pixel
  // format.
  if (Container == TLuPictureFormat::Bmp || Container == TLuPictureFormat::Unknown) return PixelFormatName(Format);
  return std::string(PictureFormatName(Container)) + "  " + std::to_string(BitCount) + " bpp";
}

QStringList TargetFormatItems() {
  // The main window casts an item's index to TLuPixelFormat and selects lpf24Bit as an index, so
  // this order must stay in step with the enum.
  return {
      Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  1 bpp")),
      Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  4 bpp")),
      Translated(QT_TRANSLATE_NOOP("FormatNames", "RLE圧縮 4bpp")),
      Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮  8 bpp")),
      Translated(QT_TRANSLATE_NOOP("FormatNames", "RLE圧縮 8bpp")),
      Translated(QT_TRANSLATE_NOOP("FormatNames", "非圧縮 24bpp(True Color)")),
  };
}

QStringList ConvertModeItems() {
  return {Translated(QT_TRANSLATE_NOOP("FormatNames", "Normal")), Translated(QT_TRANSLATE_NOOP("FormatNames", "Fine"))};
}
