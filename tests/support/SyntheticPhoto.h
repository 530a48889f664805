// A smooth, noisy 24-bit picture that stands in for a photograph where no real
// one is at hand: shaded colour fields with Gaussian noise, so that colour
// reductions, RLE and halftones see photo-like statistics.
#pragma once

#include <cstdint>

#include "tests/support/Records.h"

namespace testing_support {

OwnedRecord SyntheticPhoto(int32_t Width, int32_t Height, float NoiseSigma);

}  // namespace testing_support
