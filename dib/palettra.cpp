// The application facade over TLuDIB: options in the facade's own words are
// mapped once onto a TLuConversion, and every library failure leaves as
// palettra::Error with the library's message.
#include "palettra/palettra.h"

#include <new>

#include "palettra/LuDIB.h"
#include "palettra/OnePassConversion.h"
#include "toolkit/core/Stream.h"

namespace palettra {
namespace {

TLuPixelFormat PixelFormatOf(Format F) {
  switch (F) {
    case Format::Bpp1: return lpf1Bit;
    case Format::Bpp4: return lpf4Bit;
    case Format::Rle4: return lpf4BitRLE;
    case Format::Bpp8: return lpf8Bit;
    case Format::Rle8: return lpf8BitRLE;
    case Format::Bpp24: return lpf24Bit;
    case Format::Halftone: return lpfHalftone;
    case Format::HalftoneBW: return lpfHalftoneBW;
  }
  throw Error("palettra: unknown format " + std::to_string(int(F)));
}

struct TMethodOf {
  TLuConvertMode Mode;
  TLuKeepColors KeepColors;
};

TMethodOf MethodOf(Method M) {
  switch (M) {
    case Method::Normal: return {lcmLow, lkcNever};
    case Method::Fine: return {lcmHigh, lkcNever};
    case Method::Exact: return {lcmHigh, lkcRequired};
    case Method::Auto: return {lcmHigh, lkcWhenTheyFit};
    case Method::Best: return {lcmBest, lkcNever};
  }
  throw Error("palettra: unknown method " + std::to_string(int(M)));
}

TLuConversion ConversionOf(const ConvertOptions& Options) {
  TLuConversion conversion;
  conversion.Format = PixelFormatOf(Options.format);
  const TMethodOf method = MethodOf(Options.method);
  conversion.Mode = method.Mode;
  conversion.Options = TLuConvertOptions{method.KeepColors, Options.dither};
  const std::uint32_t rgb = Options.maskColor;
  conversion.MaskColor = RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
  conversion.Fallback = Options.fallback;
  return conversion;
}

// Runs Work and turns what the library raises into Error.
template <typename TWork>
auto Translated(TWork&& Work) {
  try {
    return Work();
  } catch (const Error&) {
    throw;
  } catch (const Exception& e) {
    throw Error(e.Message());
  } catch (const std::bad_alloc&) {
    throw Error("Out of memory");
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

}  // namespace

void convertFile(const std::filesystem::path& input, const std::filesystem::path& output,
                 const ConvertOptions& options) {
  Translated([&] {
    const TLuConversion conversion = ConversionOf(options);
    TLuDIB image;
    image.LoadPictureFromFile(input.string());
    ConvertLoadedImage(image, conversion);
    image.SaveToFile(output.string());
  });
}

std::vector<std::uint8_t> convert(std::span<const std::uint8_t> bmp, const ConvertOptions& options) {
  return Translated([&] {
    const TLuConversion conversion = ConversionOf(options);
    TLuDIB image;
    TMemoryStream in(std::vector<std::uint8_t>(bmp.begin(), bmp.end()));
    image.LoadFromStream(&in);
    ConvertLoadedImage(image, conversion);
    TMemoryStream out;
    image.SaveToStream(&out);
    return out.Bytes();
  });
}

}  // namespace palettra
