// The application facade over TLuDIB: options in the facade's own words are
// mapped onto a TLuConversion, and every library failure leaves as
// palettra::Error with the library's message.
#include "palettra/palettra.h"

#include <new>

#include "palettra/LuConversion.h"
#include "palettra/LuDIB.h"
#include "toolkit/core/Stream.h"

namespace palettra {
namespace {

// Maps each facade format onto one TLuPixelFormat. An integer cast into Format outside the enum
// falls out of the switch and raises Error with its number, e.g. Format(9) gives "palettra:
// unknown format 9".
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

// Works the same way as PixelFormatOf, so an out-of-range Method raises Error with its number
// instead of reaching the library.
TLuMethod MethodOf(Method M) {
  switch (M) {
    case Method::Normal: return lmNormal;
    case Method::Fine: return lmFine;
    case Method::Exact: return lmExact;
    case Method::Auto: return lmAuto;
    case Method::Best: return lmBest;
  }
  throw Error("palettra: unknown method " + std::to_string(int(M)));
}

TLuConversion ConversionOf(const ConvertOptions& Options) {
  TLuConversion conversion;
  conversion.Target = PixelFormatOf(Options.format);
  conversion.Method = MethodOf(Options.method);
  conversion.MaskColor = Options.maskColor;
  conversion.Dither = Options.dither;
  conversion.Fallback = Options.fallback;
  return conversion;
}

// Runs Work and turns what the library raises into Error.
template <typename TWork>
auto Translated(TWork&& Work) {
  // Work's return value passes straight through, so convert hands back its bytes and convertFile
  // returns nothing.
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
    // The options are mapped inside Translated and before loading, so an unknown format or method
    // throws Error without reading the input.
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
    // Only the BMP reader runs here (LoadFromStream), while convertFile accepts any picture format
    // through LoadPictureFromFile.
    image.LoadFromStream(&in);
    ConvertLoadedImage(image, conversion);
    TMemoryStream out;
    image.SaveToStream(&out);
    return out.Bytes();
  });
}

}  // namespace palettra
