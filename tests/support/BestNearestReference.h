// The entry a Best palette gives a colour, found by looking at every entry:
// the reference the fast mapping is compared with.
#pragma once

#include <cstdint>
#include <vector>

#include "dib/convert/best_palette.h"

namespace testing_support {

// Alpha 0: the first entry of alpha 0. Alpha 255: the opaque entry of
// smallest squared RGB distance. Otherwise the entry of smallest distance of
// the premultiplied colours (in quarters of a level, rounded), each channel
// the larger of its squared difference over black and over white. The first
// entry on ties.
uint8_t BestNearestByScan(const std::vector<TBestEntry>& Entries, uint8_t Red, uint8_t Green, uint8_t Blue,
                          uint8_t Alpha);

}  // namespace testing_support
