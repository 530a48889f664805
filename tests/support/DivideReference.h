// Plain references of the palette builder and the three adaptive reductions,
// written as literally as the rules read: per-element sums in extended
// precision, a 32-bit total weight, every comparison against the extended
// threshold, every pixel divided one by one. The library computes the same
// results faster; tests compare the two on random images.
#pragma once

#include <cstdint>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "dib/convert/divide.h"
#include "tests/support/DivideTree.h"

namespace testing_support {

void ReferenceDivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                                 RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress);

void ReferenceDividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels,
                           RGBQUAD* Palette, int32_t& PaletteCount, TDivideTree& Tree, int32_t NodeIndex,
                           const TLuProgressProc& Progress);

// The palette index of a pixel, walking the tree with extended comparisons.
uint8_t ReferenceTreeWalk(const TDivideTree& Tree, uint8_t Blue, uint8_t Green, uint8_t Red);

// What a reduction produces: the palette as 0xRRGGBB colours and one index
// per pixel, storage rows in order, w indices per row; and the number of
// progress calls.
struct TReferenceReduction {
  std::vector<uint32_t> Palette;
  std::vector<uint8_t> Indices;
  int ProgressCalls = 0;
};

// "Normal": 5-6-5 colour cells averaged with rounding down, then divided.
TReferenceReduction ReferenceReduceByCells(const TLuDIBData& Src, int32_t MaxDepth);
// "Fine": every pixel divided, every pixel mapped by the tree walk.
TReferenceReduction ReferenceReduceByPixels(const TLuDIBData& Src, int32_t MaxDepth);
// 8 -> 4 bits: used colour-table entries weighted by their pixel counts.
TReferenceReduction ReferenceReduceTableColors(const TLuDIBData& Src);

}  // namespace testing_support
