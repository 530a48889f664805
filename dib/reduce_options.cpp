// The options only choose between palettes; every palette is built by the
// routine that owns it, so a reduction with default options is byte for byte
// the mode's. The picture's own colours are looked for first (their count
// stops early when they do not fit); a palette that keeps them calls the
// progress callback as often as the division it replaces would, so the
// announced notices still add up.
#include "dib/reduce_options.h"

#include <string>

#include "dib/reduce_8to4.h"
#include "dib/reduce_exact.h"
#include "dib/reduce_fast.h"
#include "dib/reduce_fine.h"

namespace {

using TReduction = void (*)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);

void ProgressSteps(const TLuProgressProc& Progress, int BitCount) {
  if (!Progress) return;
  for (int i = 0; i < (1 << BitCount); ++i) Progress(0);
}

// True when the picture's own colours made Dst.
bool ReduceToOwnColors(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TLuKeepColors Keep,
                       const TLuProgressProc& Progress) {
  if (Keep == lkcNever) return false;
  RGBQUAD palette[256];
  int32_t count = 0;
  if (!FindExactPalette(Src, 1 << BitCount, palette, count)) {
    if (Keep == lkcRequired) RefuseTooManyColors(CountDistinctColors(Src), BitCount);
    return false;
  }
  ProgressSteps(Progress, BitCount);
  ConvertToExactPalette(Src, Dst, BitCount, palette, count);
  return true;
}

}  // namespace

void ReduceTrueColor(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TLuConvertMode Mode,
                     const TLuConvertOptions& Options, const TLuProgressProc& Progress) {
  const bool eight = BitCount == 8;
  const TReduction byMode = Mode == lcmLow ? (eight ? ConvertTrueColorTo8BitRGBLow : ConvertTrueColorTo4BitRGBLow)
                                           : (eight ? ConvertTrueColorTo8BitRGBHigh : ConvertTrueColorTo4BitRGBHigh);
  if (Src.Header.biBitCount != 24) return byMode(Src, Dst, Progress);  // refused there, with its own message
  if (ReduceToOwnColors(Src, Dst, BitCount, Options.KeepColors, Progress)) return;
  byMode(Src, Dst, Progress);
}

void ReducePaletteImage(const TLuDIBData& Src, TLuDIBData& Dst, const TLuConvertOptions& Options,
                        const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 8 || Src.Header.biCompression != BI_RGB)
    return Convert8BitRGBTo4BitRGB(Src, Dst, Progress);  // refused there
  if (ReduceToOwnColors(Src, Dst, 4, Options.KeepColors, Progress)) return;
  Convert8BitRGBTo4BitRGB(Src, Dst, Progress);
}
