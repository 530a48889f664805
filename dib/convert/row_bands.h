// Splitting a conversion pass whose rows are independent (expansions,
// reductions to monochrome, the adaptive reductions' counting and mapping,
// run-length encoding) into bands of rows, one thread each, as many as
// LuWorkerThreads allows. Each band gives its rows exactly what a single
// pass would; the palette search stays on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

#include "palettra/LuWorkerThreads.h"

// How many bands to make of Rows rows of RowBytes bytes each: the worker
// count, fewer when a band would be too small to be worth a thread, 1 for an
// empty image.
int RowBandCount(int64_t Rows, int64_t RowBytes);

// Calls Band(Index, First, End) for Count bands splitting rows 0 .. Rows - 1
// into consecutive stretches (band Index holds rows First .. End - 1; bands
// in order), each on a thread of its own, the calling thread taking band 0.
// Returns once all are done, then passes on the exception of the first band
// (by index) that raised one.
void RunRowBands(int Count, int64_t Rows, const std::function<void(int, int64_t, int64_t)>& Band);

// The usual case: RowBandCount bands, each given its rows.
inline void ForEachRowBand(int64_t Rows, int64_t RowBytes, const std::function<void(int64_t, int64_t)>& Band) {
  RunRowBands(RowBandCount(Rows, RowBytes), Rows, [&Band](int, int64_t First, int64_t End) { Band(First, End); });
}
