// The entry a Best palette gives a colour, found by looking at every entry:
// the reference the fast mapping is compared with.
#pragma once

#include <cstdint>
#include <vector>

#include "dib/convert/best_palette.h"

namespace testing_support {

// Alpha 0: the first entry of alpha 0. Alpha 255: the opaque entry of
// smallest squared RGB distance. Otherwise the entry of smallest squared
// distance of the premultiplied colours and alpha (in quarters of a level,
// rounded), alpha counted three times. The first entry on ties.
uint8_t BestNearestByScan(const std::vector<TBestEntry>& Entries, uint8_t Red, uint8_t Green, uint8_t Blue,
                          uint8_t Alpha);

}  // namespace testing_support
