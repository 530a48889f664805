// The colour halftone in its per-pixel form: each channel's weighted sum,
// truncated division, level and error computed pixel by pixel, one colour
// triple of errors per column. The library's ConvertToHalfTone used to be
// exactly this; it now precomputes the terms from the row above and looks
// the level up from a folded index. Tests compare the two on large random
// images, and the benchmark times them side by side.
#pragma once

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

namespace testing_support {

// Same contract as ConvertToHalfTone for uncompressed 1, 4, 8 and 24-bit
// sources (without its checks and messages).
void PerPixelHalftone(const TLuDIBData& Src, TLuDIBData& Dst);

}  // namespace testing_support
