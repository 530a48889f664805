// Best's selective error diffusion written plainly: every pixel's entry by
// a scan of the palette, whole rows of errors added up in place, one band
// of rows after another. The reference the fast mapping is compared with.
#pragma once

#include <cstdint>
#include <vector>

#include "dib/convert/best_palette.h"
#include "dib/convert/source_rows.h"

namespace testing_support {

// The entry of every pixel of Rows (24-bit, or 32-bit with straight alpha)
// dithered onto Entries, row by storage row, Width a row.
std::vector<uint8_t> BestDitherByScan(const TSourceRows& Rows, int SourceBits, const std::vector<TBestEntry>& Entries);

}  // namespace testing_support
