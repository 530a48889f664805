// One row of palette pixels turned into their colours: the shared inner step
// of the expansions to 24 bits and of the halftones.
#pragma once

#include <cstdint>

#include "palettra/toolkit/core/WinTypes.h"

class TPaletteRow {
 public:
  // BitCount is 1, 4 or 8; Colors is the record's 256-entry table.
  TPaletteRow(int BitCount, const RGBQUAD* Colors);

  // Writes Width pixels of Src as blue, green, red bytes (3 x Width bytes) to
  // Dst and nothing past them; reads no bit or nibble past the last pixel.
  void ToTrueColor(const uint8_t* Src, int32_t Width, uint8_t* Dst) const;

 private:
  int FBitCount;
  uint32_t FColor[256];        // blue | green << 8 | red << 16 of one index
  uint8_t FOctet[256][24]{};   // 1 bit: the eight pixels of one source byte
};
