// Mapping pixels onto a palette by error diffusion: serpentine
// Floyd-Steinberg in integer arithmetic, for the reductions to 4 and 8 bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/color.h"
#include "dib/convert/color_table.h"
#include "dib/convert/nearest_color.h"

// What a pixel may receive per channel, in sixteenths of a level: 7/8 of
// the median distance from an entry of Palette to its nearest other entry,
// at least one level (255 sixteenths for a single entry).
int32_t CarriedLimit(std::span<const RGBQUAD> Palette);

// The per-row step of the diffusion. A row's result depends only on its
// colours and the errors the row before passes to it, so rows can be run in
// any schedule that keeps that order per column. Not shareable between
// threads (the nearest-colour cells are built as colours arrive): one each.
class TErrorDiffusion {
 public:
  // 1 to 256 entries; rows of Width pixels.
  TErrorDiffusion(std::span<const RGBQUAD> Palette, int32_t Width);

  // Values per row of carried errors: red, green, blue for Width + 2
  // columns (column x at 3 (x + 1); the two border columns absorb what
  // falls off the row), in 256ths of a level.
  int64_t CarriedSize() const { return 3 * (int64_t(FWidth) + 2); }

  // Maps the storage row numbered Row, Colors (3 x Width bytes: blue, green,
  // red) to palette indices in Indices (Width bytes). Carried holds the
  // errors the row before passed on (all zero for the first row); Next,
  // overwritten, receives those this row passes on. Even rows are scanned
  // left to right, odd rows right to left.
  void Row(int64_t Row, const uint8_t* Colors, const int32_t* Carried, int32_t* Next, uint8_t* Indices);

 private:
  TNearestColor FNearest;
  TColorTable FExact;  // palette colour -> its first entry
  int32_t FRed[256], FGreen[256], FBlue[256];
  int32_t FLow[3], FHigh[3];  // the palette's range per channel, in sixteenths
  int32_t FLimit;             // sixteenths of a level a pixel may receive per channel
  int32_t FWidth;
};

// An uncompressed BitCount-bit (8 or 4) copy of the uncompressed 24-bit or
// 8-bit Src on Palette, the pixels mapped by TErrorDiffusion row
// after row. Progress is called 2^BitCount times, spread over the rows. Dst
// is written only on success.
void DitherToPalette(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, std::span<const RGBQUAD> Palette,
                     const TLuProgressProc& Progress);
