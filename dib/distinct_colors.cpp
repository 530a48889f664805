/*
 * Gives each word its rank base as a running population count.
 */
#include "dib/distinct_colors.h"

void TDistinctColors::Number() {
  uint32_t n = 0;
  for (uint32_t w = 0; w < kWords; ++w) {
    FBase[w] = n;
    n += uint32_t(std::popcount(FBits[w]));
  }
  FCount = n;
}
