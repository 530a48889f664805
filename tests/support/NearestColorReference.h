// The nearest palette entry found by looking at every entry: the reference
// the cell search of nearest_color.h is compared with.
#pragma once

#include <cstdint>
#include <span>

#include "palettra/toolkit/core/WinTypes.h"

namespace testing_support {

// The entry of smallest squared RGB distance to (Red, Green, Blue); the
// first entry on ties.
uint8_t NearestColorByScan(std::span<const RGBQUAD> Palette, int32_t Red, int32_t Green, int32_t Blue);

}  // namespace testing_support
