// The six storage formats an image is classified as, the two conversion-only
// targets, and the convert modes and options the methods of LuConversion.h
// stand for. The values are fixed: the program's format list passes its item
// index straight through.
#pragma once

#include <cstdint>

enum TLuPixelFormat : uint8_t {
  lpf1Bit = 0,
  lpf4Bit = 1,
  lpf4BitRLE = 2,
  lpf8Bit = 3,
  lpf8BitRLE = 4,
  lpf24Bit = 5,
  lpfHalftone = 6,
  lpfHalftoneBW = 7,
  // Blue, green, red and straight alpha: pictures loaded with their
  // transparency, and the RGBA target of PNG outputs. Not a BMP storage
  // format of the desktop program's list.
  lpf32Bit = 8,
};

enum TLuConvertMode : uint8_t {
  lcmLow = 0,   // "Normal"
  lcmHigh = 1,  // "Fine"
  lcmBest = 2,  // Fine's palette refined to the picture by weighted k-means
};

// Whether a reduction to 4 or 8 bits keeps the picture's own colours: when
// they fit the target's palette, the palette is exactly those colours (most
// used first, ties by their 0xRRGGBB value) and every pixel keeps its colour.
enum TLuKeepColors : uint8_t {
  lkcNever = 0,        // the convert mode's palette, always
  lkcWhenTheyFit = 1,  // the picture's colours when they fit, else the mode's palette
  lkcRequired = 2,     // the picture's colours, or ELuDIBTooManyColors
};

// How a reduction to 4 or 8 bits chooses and maps its palette, beside the
// convert mode. The defaults leave every reduction exactly as the mode makes it.
struct TLuConvertOptions {
  TLuKeepColors KeepColors = lkcNever;
  // Maps the pixels onto the palette by error diffusion (serpentine
  // Floyd-Steinberg) instead of each to its own palette entry.
  bool Dither = false;
  // 0xRRGGBB that a 32-bit image's transparency is composited over when it
  // goes to a format without alpha (24 bits, 1 bit, run-length, halftones).
  uint32_t Background = 0xFFFFFF;
};
