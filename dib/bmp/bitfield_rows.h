// Widening of 16- and 32-bit pixels to 24-bit blue, green, red by colour
// masks, shared by the BMP reader and the packed-DIB reader.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// The shift that moves the highest set bit of a non-zero mask to bit 7;
// positive shifts right, negative left.
int32_t MaskShift(uint32_t Mask);

struct TLuChannelMasks {
  uint32_t Red = 0;
  uint32_t Green = 0;
  uint32_t Blue = 0;
  // 0: the image has no alpha channel.
  uint32_t Alpha = 0;
};

// The masks in force for a 16- or 32-bit image: the defaults (5-5-5, 8-8-8)
// for BI_RGB, otherwise the given stored masks.
TLuChannelMasks MasksFor(int BitCount, DWORD Compression, const TLuChannelMasks& Stored);

// Source row length in bytes of a 16- or 32-bit image.
int64_t BitfieldRowLength(int BitCount, int32_t Width);

// Precomputed channel extraction for one set of masks. Construction raises
// ELuDIBInvalidDIB "TLuInternalDIB.LoadFromStream: Invalid Masks" when any
// mask is 0. Each channel is (pixel and mask) shifted so that the mask's top
// bit lands on bit 7; low bits are not replicated (5-bit 31 becomes 248).
class TLuBitfieldConverter {
 public:
  TLuBitfieldConverter(int BitCount, const TLuChannelMasks& Masks);
  // Writes Width blue, green, red triples to Target.
  void ConvertRow(const uint8_t* Source, int32_t Width, uint8_t* Target) const;
  // Writes Width blue, green, red, alpha quads to Target, the alpha scaled
  // to 0 .. 255 from its mask's width; returns whether any alpha was not 0
  // (a channel of zeros is a writer that left it unused). Requires a
  // non-zero alpha mask.
  bool ConvertRowWithAlpha(const uint8_t* Source, int32_t Width, uint8_t* Target) const;

 private:
  int FBitCount;
  uint32_t FMask[3];  // blue, green, red
  int32_t FShift[3];
  uint32_t FAlphaMask = 0;
  int32_t FAlphaLow = 0;  // the alpha mask's lowest set bit
  uint32_t FAlphaMax = 0;
};
