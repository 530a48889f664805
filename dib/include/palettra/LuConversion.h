// One conversion of a loaded image, as the command-line converter, the
// desktop program and the application facade each ask for it in their own
// words: the target, the method, the mask colour, dithering, the fall back
// from a run-length encoding that does not pay, and the background
// transparency is composited over. ConvertLoadedImage runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "palettra/LuPixelFormat.h"

class TLuDIB;

// How colours are reduced to 4 or 8 bits. Normal and Fine are the values of
// the desktop program's method list's items.
enum TLuMethod : uint8_t {
  lmNormal = 0,  // a fast palette of merged colour cells
  lmFine = 1,    // a palette fitted to every pixel
  lmExact = 2,   // the picture's own colours, or ELuDIBTooManyColors
  lmAuto = 3,    // the picture's own colours when they fit, otherwise Best
  lmBest = 4,    // Fine's palette refined to the picture by k-means
};

struct TLuConversion {
  TLuPixelFormat Target = lpf24Bit;
  TLuMethod Method = lmNormal;
  // 0xRRGGBB: the colour that becomes white in 1-bit output, every other black.
  uint32_t MaskColor = 0xFFFFFF;
  // Map the pixels onto a 4- or 8-bit palette by error diffusion.
  bool Dither = false;
  // Write a refused run-length target uncompressed at the same depth.
  bool Fallback = false;
  // 0xRRGGBB that transparency is composited over on targets without alpha.
  uint32_t Background = 0xFFFFFF;
};

// What a method means to the reductions: the convert mode that builds the
// palette and whether the picture's own colours are kept. The only place a
// method is spelled out in the library's terms.
struct TLuMethodReduction {
  TLuConvertMode Mode;
  TLuKeepColors KeepColors;
};
TLuMethodReduction ReductionOf(TLuMethod Method);

// Bits per pixel of an image in Format: 1, 4, 8, 24 or 32 (the halftones
// are 8 and 1 bits, run-length formats their depth's).
int BitCountOf(TLuPixelFormat Format);

// The uncompressed format of the same depth as an RLE format (lpf8BitRLE ->
// lpf8Bit, lpf4BitRLE -> lpf4Bit); nullopt for every other format.
std::optional<TLuPixelFormat> UncompressedOf(TLuPixelFormat Format);

// Converts Image in place; returns the target it wrote: Conversion.Target,
// or its uncompressed twin after a fall back, of which OnFallback (when set)
// is told before the second conversion starts. Raises what
// TLuDIB::SetPixelFormat raises (ELuDIBCompressionFailed without Fallback);
// Image is then as loaded.
TLuPixelFormat ConvertLoadedImage(TLuDIB& Image, const TLuConversion& Conversion,
                                  const std::function<void(TLuPixelFormat Uncompressed)>& OnFallback = {});
