// The one-pass conversion of a loaded image, as the desktop program's
// one-pass command, the command-line converter and the application facade
// all run it: method, palette options and mask colour, then the pixel format,
// with an optional fall back from a run-length encoding that does not pay.
#pragma once

#include <functional>
#include <optional>

#include "palettra/LuPixelFormat.h"
#include "toolkit/core/Colors.h"

class TLuDIB;

struct TLuConversion {
  TLuPixelFormat Format = lpf24Bit;
  TLuConvertMode Mode = lcmLow;
  TLuConvertOptions Options;
  TColor MaskColor = 0xFFFFFF;  // red in the low byte
  // Write a refused RLE target uncompressed at the same depth.
  bool Fallback = false;
};

// Converts Image in place; returns the target it wrote: Conversion.Format,
// or its uncompressed twin after a fall back, of which OnFallback (when set)
// is told before the second conversion starts. Raises what SetPixelFormat
// raises (ELuDIBCompressionFailed without Fallback); Image is then as loaded.
TLuPixelFormat ConvertLoadedImage(TLuDIB& Image, const TLuConversion& Conversion,
                                  const std::function<void(TLuPixelFormat Uncompressed)>& OnFallback = {});

// The uncompressed format of the same depth as an RLE format (lpf8BitRLE ->
// lpf8Bit, lpf4BitRLE -> lpf4Bit); nullopt for every other format.
std::optional<TLuPixelFormat> UncompressedOf(TLuPixelFormat Format);
