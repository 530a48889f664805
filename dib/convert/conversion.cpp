/*
 * Maps the public method and pixel format enumerations to what the converter needs: a reduction
 * mode with its exact-colour policy, a bit count, and an uncompressed counterpart for run-length
 * formats.
 */
#include "palettra/LuConversion.h"

TLuMethodReduction ReductionOf(TLuMethod Method) {
  switch (Method) {
    case lmNormal: return {lcmLow, lkcNever};
    case lmFine: return {lcmHigh, lkcNever};
    case lmExact: return {lcmHigh, lkcRequired};
    case lmAuto: return {lcmBest, lkcWhenTheyFit};
    case lmBest: return {lcmBest, lkcNever};
  }
  // An unknown method reaches the dispatcher, which refuses its mode.
  return {TLuConvertMode(Method), lkcNever};
}

int BitCountOf(TLuPixelFormat Format) {
  switch (Format) {
    case lpf1Bit:
    case lpfHalftoneBW: return 1;
    case lpf4Bit:
    case lpf4BitRLE: return 4;
    case lpf8Bit:
    case lpf8BitRLE:
    case lpfHalftone: return 8;
    case lpf24Bit: return 24;
    case lpf32Bit: return 32;
  }
  // A format outside the switch is treated as 24 bits.
  return 24;
}

std::optional<TLuPixelFormat> UncompressedOf(TLuPixelFormat Format) {
  if (Format == lpf8BitRLE) return lpf8Bit;
  if (Format == lpf4BitRLE) return lpf4Bit;
  return std::nullopt;
}
