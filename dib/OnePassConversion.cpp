#include "palettra/OnePassConversion.h"

#include "palettra/LuDIB.h"

TLuPixelFormat ConvertLoadedImage(TLuDIB& Image, const TLuConversion& Conversion,
                                  const std::function<void(TLuPixelFormat)>& OnFallback) {
  Image.ConvertMode = Conversion.Mode;
  Image.ConvertOptions = Conversion.Options;
  Image.MaskColor = Conversion.MaskColor;
  try {
    Image.SetPixelFormat(Conversion.Format);
    return Conversion.Format;
  } catch (const ELuDIBCompressionFailed&) {
    const auto uncompressed = UncompressedOf(Conversion.Format);
    if (!Conversion.Fallback || !uncompressed) throw;
    if (OnFallback) OnFallback(*uncompressed);
    Image.SetPixelFormat(*uncompressed);
    return *uncompressed;
  }
}

std::optional<TLuPixelFormat> UncompressedOf(TLuPixelFormat Format) {
  if (Format == lpf8BitRLE) return lpf8Bit;
  if (Format == lpf4BitRLE) return lpf4Bit;
  return std::nullopt;
}
