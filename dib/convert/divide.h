// The variance-split palette builder: divides a set of colours at the mean of
// the channel with the largest weighted variance, down to a fixed depth, and
// makes one palette entry of every non-empty set at the last level.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// One weighted colour. Count is the weight on entry (at least 1) and the
// palette index of the sample's leaf once the division has emitted that leaf;
// Key is the caller's and is only carried along.
struct TLuColorSample {
  int32_t Red, Green, Blue, Count, Key;
};
static_assert(sizeof(TLuColorSample) == 20);

// Divides Samples[Lo, Hi) as the set at Depth, down to MaxDepth (at most 8).
// Palette entries are appended at PaletteCount in depth-first leaf order, the
// part above the threshold first; every sample's Count becomes the index of
// its leaf; the samples come back reordered. Progress is called exactly
// 2^(MaxDepth - Depth) times, once per leaf position in that order, empty
// positions included. The result depends only on the multiset of samples and
// weights. Raises nothing itself except ELuDIBAssert for a depth outside
// 0 <= Depth <= MaxDepth <= 8 or a palette that would pass 256 entries; an
// exception from Progress passes through with the division abandoned.
void DivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                        RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress);
