/*
 * Widens 16- and 32-bit bit-field pixels to blue, green, red bytes. MasksFor picks the masks, and
 * the converter precomputes a shift per channel with MaskShift and a scale for alpha. Its row
 * methods then turn one source row at a time into 3- or 4-byte pixels.
 */
#include "dib/bmp/bitfield_rows.h"

#include "dib/bmp/format.h"
#include "dib/messages.h"

TLuChannelMasks MasksFor(int BitCount, DWORD Compression, const TLuChannelMasks& Stored) {
  if (Compression != BI_RGB) return Stored;
  // BI_RGB implies fixed masks: 5-5-5 for 16 bits, 8-8-8 for 32 bits, with the stored alpha mask
  // kept.
  if (BitCount == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0xFF00, 0xFF, Stored.Alpha};
}

int64_t BitfieldRowLength(int BitCount, int32_t Width) {
  // 16-bit rows pad to 4 bytes: width 3 gives 6 bytes, rounded up to 8; 32-bit rows need no
  // padding.
  return BitCount == 16 ? (int64_t(Width) * 2 + 3) / 4 * 4 : int64_t(Width) * 4;
}

TLuBitfieldConverter::TLuBitfieldConverter(int BitCount, const TLuChannelMasks& Masks)
    : FBitCount(BitCount), FMask{Masks.Blue, Masks.Green, Masks.Red}, FShift{} {
  if (Masks.Red == 0 || Masks.Green == 0 || Masks.Blue == 0)
    throw ELuDIBInvalidDIB(msg::kBmpMasks);
  for (int c = 0; c < 3; ++c) FShift[c] = MaskShift(FMask[c]);
  FAlphaMask = Masks.Alpha;
  if (FAlphaMask != 0) {
    while ((FAlphaMask >> FAlphaLow & 1) == 0) ++FAlphaLow;
    FAlphaMax = FAlphaMask >> FAlphaLow;
  }
}

bool TLuBitfieldConverter::ConvertRowWithAlpha(const uint8_t* Source, int32_t Width, uint8_t* Target) const {
  bool any = false;
  for (int32_t x = 0; x < Width; ++x) {
    const uint32_t v = FBitCount == 16 ? bmp::ReadU16(Source + 2 * size_t(x)) : bmp::ReadU32(Source + 4 * size_t(x));
    uint8_t* out = Target + 4 * size_t(x);
    for (int c = 0; c < 3; ++c) {
      const uint32_t bits = v & FMask[c];
      const int32_t s = FShift[c];
      out[c] = uint8_t(s >= 0 ? bits >> s : bits << -s);
    }
    const uint32_t a = (v & FAlphaMask) >> FAlphaLow;
    // Rounded scaling: a 2-bit alpha of 1 gives (255 + 1) / 3 = 85, and the maximum value 3 gives
    // 255.
    out[3] = uint8_t((uint64_t(a) * 255 + FAlphaMax / 2) / FAlphaMax);
    any = any || a != 0;
  }
  return any;
}

void TLuBitfieldConverter::ConvertRow(const uint8_t* Source, int32_t Width, uint8_t* Target) const {
  for (int32_t x = 0; x < Width; ++x) {
    const uint32_t v = FBitCount == 16 ? bmp::ReadU16(Source + 2 * size_t(x)) : bmp::ReadU32(Source + 4 * size_t(x));
    for (int c = 0; c < 3; ++c) {
      const uint32_t bits = v & FMask[c];
      const int32_t s = FShift[c];
      Target[3 * size_t(x) + c] = uint8_t(s >= 0 ? bits >> s : bits << -s);
    }
  }
}

// For 0x7C00 the first loop shifts right 7 times to 0xF8, giving 7; for 0x001F the second loop
// shifts left 3 times to 0xF8, giving -3.
int32_t MaskShift(uint32_t Mask) {
  int32_t s = 0;
  while (Mask >= 256) {
    Mask >>= 1;
    ++s;
  }
  while (Mask < 128) {
    Mask <<= 1;
    --s;
  }
  return s;
}
