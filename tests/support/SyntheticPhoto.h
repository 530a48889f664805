// A smooth, noisy 24-bit picture that stands in for a photograph where no real
// one is at hand: shaded colour fields with Gaussian noise, so that colour
// reductions, RLE and halftones see photo-like statistics.
#pragma once

#include <cstdint>

#include "tests/support/Records.h"

namespace testing_support {

OwnedRecord SyntheticPhoto(int32_t Width, int32_t Height, float NoiseSigma);

// For benchmarks: the 24-bit BMP named by the environment variable Variable
// (else Default) when it is Width x Height, otherwise SyntheticPhoto of that
// size with NoiseSigma; which one is said on standard error after Program.
OwnedRecord BenchPicture(const char* Program, const char* Variable, const char* Default, int32_t Width,
                         int32_t Height, float NoiseSigma);

}  // namespace testing_support
