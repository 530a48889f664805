// The variance-split division of weighted colour samples, and the parts of
// the division that do not depend on the elements. The division itself, and
// why it is computed the way it is, is in divide_engine.h.
#include "dib/convert/divide.h"

#include <string>

#include "dib/convert/divide_engine.h"

namespace lu_divide {

void ReportEmptySet(int32_t Depth, int32_t MaxDepth, const TLuProgressProc& Progress) {
  if (!Progress) return;
  for (int32_t n = int32_t(1) << (MaxDepth - Depth); n > 0; --n) Progress(0);
}

void CheckDivision(int32_t Depth, int32_t MaxDepth, int32_t PaletteCount, const char* Routine) {
  const bool depthsOk = Depth >= 0 && Depth <= MaxDepth && MaxDepth <= 8;
  DIBAssert(depthsOk && PaletteCount >= 0 && PaletteCount <= 256 - (int32_t(1) << (MaxDepth - Depth)),
            std::string(Routine) + ": Invalid Arguments");
}

}  // namespace lu_divide

using namespace lu_divide;

void DivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                        RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress) {
  CheckDivision(Depth, MaxDepth, PaletteCount, "DivideColorSamples");
  DIBAssert(0 <= Lo && Lo <= Hi, "DivideColorSamples: Invalid Arguments");
  TIndexInCountSink<TLuColorSample> sink;
  TDivision<TLuColorSample, TSampleTraits, TIndexInCountSink<TLuColorSample>> division(
      Samples, MaxDepth, Palette, PaletteCount, Progress, sink);
  division.Run(Lo, Hi, Depth, {});
}
