// Checks shared by the targets that load an image and convert it: what a
// loaded or converted storage must look like, and the conversion of one
// loaded image with everything a conversion promises.
#pragma once

#include <cstdint>
#include <vector>

#include "palettra/LuInternalDIB.h"

// Images above this many pixels are loaded and checked but not converted: the
// reductions would take seconds each and hide everything else.
inline constexpr int64_t kMaxConvertedPixels = 1 << 16;

// The image a storage holds, pixels included, to compare after a refusal.
struct TSnapshot {
  TLuDIBData Data;
  std::vector<uint8_t> Pixels;
  explicit TSnapshot(const TLuInternalDIB& Dib);
  // The record as it was, over the saved pixels.
  TLuDIBData Record() const;
  bool SameAs(const TLuInternalDIB& Dib) const;
};

// Sizes, colour count and block of a loaded or converted image. A packed DIB
// keeps whatever follows its rows, so ExactBlock is false for those.
void CheckConsistent(const TLuInternalDIB& Dib, bool ExactBlock);
// Written as a BMP and read again, and put on the clipboard and read again,
// the image comes back byte for byte (a file keeps only the rows).
void CheckRoundTrips(const TLuInternalDIB& Dib);
// An image GetPixelFormat refuses is refused by every conversion with the same
// message, unchanged. Returns false for such an image.
bool CheckClassifiable(TLuInternalDIB& Dib, TLuPixelFormat Target);
// One conversion: refused only for a reason the library gives and then without
// any change, or done with the target's format, the stated progress calls,
// every colour kept where the route is lossless and the mask rule for one bit.
// MaskSelector picks white, black, or colour-table entry MaskSelector - 2.
void CheckConversion(TLuInternalDIB& Dib, TLuPixelFormat Target, TLuConvertMode Mode, uint8_t MaskSelector);
