/*
 * Applies one conversion request to a loaded image: it copies the method's reduction mode, options
 * and mask colour into the image, then converts to the target format. If compression fails it can
 * fall back to the uncompressed form of the target, reporting that form first, and it returns the
 * format actually reached.
 */
#include "palettra/LuConversion.h"
#include "palettra/LuDIB.h"

TLuPixelFormat ConvertLoadedImage(TLuDIB& Image, const TLuConversion& Conversion,
                                  const std::function<void(TLuPixelFormat)>& OnFallback) {
  const TLuMethodReduction reduction = ReductionOf(Conversion.Method);
  Image.ConvertMode = reduction.Mode;
  Image.ConvertOptions = TLuConvertOptions{reduction.KeepColors, Conversion.Dither, Conversion.Background};
  const uint32_t mask = Conversion.MaskColor;
  // MaskColor holds red in bits 16..23, green in 8..15 and blue in 0..7; 0xFF8000 becomes red FF,
  // green 80, blue 00.
  Image.MaskColor = RGB(BYTE(mask >> 16), BYTE(mask >> 8), BYTE(mask));
  try {
    Image.SetPixelFormat(Conversion.Target);
    return Conversion.Target;
  } catch (const ELuDIBCompressionFailed&) {
    const auto uncompressed = UncompressedOf(Conversion.Target);
    // Without Fallback, or when the target has no uncompressed form, the compression error
    // propagates; a failure of the fallback conversion propagates as well.
    if (!Conversion.Fallback || !uncompressed) throw;
    if (OnFallback) OnFallback(*uncompressed);
    Image.SetPixelFormat(*uncompressed);
    return *uncompressed;
  }
}
