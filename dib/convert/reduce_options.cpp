// The options only choose between palettes and between two ways of mapping
// onto them; every palette is built by the routine that owns it, so a
// reduction with default options is byte for byte the mode's, and a
// dithered one has exactly the mode's palette. The picture's own colours are
// looked for first (their count stops early when they do not fit); a palette
// that keeps them calls the progress callback as often as the division it
// replaces would, and a dithered reduction as often again while it maps, so
// the announced notices add up either way. Dithering onto the picture's own
// colours would change nothing: every pixel is exactly representable.
#include "dib/convert/reduce_options.h"

#include <string>
#include <vector>

#include "dib/convert/dither.h"
#include "dib/convert/reduce_8to4.h"
#include "dib/convert/reduce_best.h"
#include "dib/convert/reduce_exact.h"
#include "dib/convert/reduce_fast.h"
#include "dib/convert/reduce_fine.h"

namespace {

using TReduction = void (*)(const TLuDIBData&, TLuDIBData&, const TLuProgressProc&);

// True when the picture's own colours made Dst.
bool ReduceToOwnColors(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TLuKeepColors Keep,
                       const TLuProgressProc& Progress) {
  if (Keep == lkcNever) return false;
  TPalette palette;
  if (!FindExactPalette(Src, 1 << BitCount, palette)) {
    if (Keep == lkcRequired) RefuseTooManyColors(CountDistinctColors(Src), BitCount);
    return false;
  }
  ProgressSteps(Progress, BitCount);
  ConvertToExactPalette(Src, Dst, BitCount, palette.View());
  return true;
}

}  // namespace

void ProgressSteps(const TLuProgressProc& Progress, int BitCount) {
  if (!Progress) return;
  for (int i = 0; i < (1 << BitCount); ++i) Progress(0);
}

bool ReduceWithoutDivision(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, const TLuConvertOptions& Options,
                           const TLuProgressProc& Progress) {
  if (!ReduceToOwnColors(Src, Dst, BitCount, Options.KeepColors, Progress)) return false;
  if (Options.Dither) ProgressSteps(Progress, BitCount);
  return true;
}

void ReduceTrueColor(const TLuDIBData& Src, TLuDIBData& Dst, int BitCount, TLuConvertMode Mode,
                     const TLuConvertOptions& Options, const TLuProgressProc& Progress) {
  if (Mode == lcmBest) {
    uint8_t alpha[256];
    return ReduceBest(Src, Dst, BitCount, Options, alpha, Progress);
  }
  const bool eight = BitCount == 8;
  const TReduction byMode = Mode == lcmLow ? (eight ? ConvertTrueColorTo8BitRGBLow : ConvertTrueColorTo4BitRGBLow)
                                           : (eight ? ConvertTrueColorTo8BitRGBHigh : ConvertTrueColorTo4BitRGBHigh);
  if (Src.Header.biBitCount != 24) return byMode(Src, Dst, Progress);  // refused there, with its own message
  if (ReduceWithoutDivision(Src, Dst, BitCount, Options, Progress)) return;
  if (!Options.Dither) return byMode(Src, Dst, Progress);
  TPalette palette;
  if (Mode == lcmLow) {
    std::vector<uint8_t> cells(65536);
    BuildCellPalette(Src, palette, cells.data(), BitCount, Progress);
  } else {
    BuildFinePalette(Src, BitCount, palette, Progress);
  }
  DitherToPalette(Src, Dst, BitCount, palette.View(), Progress);
}

void ReducePaletteImage(const TLuDIBData& Src, TLuDIBData& Dst, const TLuConvertOptions& Options,
                        const TLuProgressProc& Progress) {
  if (Src.Header.biBitCount != 8 || Src.Header.biCompression != BI_RGB)
    return Convert8BitRGBTo4BitRGB(Src, Dst, Progress);  // refused there
  if (ReduceWithoutDivision(Src, Dst, 4, Options, Progress)) return;
  if (!Options.Dither) return Convert8BitRGBTo4BitRGB(Src, Dst, Progress);
  TPalette palette;
  uint8_t indexMap[256];
  BuildReducedPalette(Src, palette, indexMap, Progress);
  DitherToPalette(Src, Dst, 4, palette.View(), Progress);
}
