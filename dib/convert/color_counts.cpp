#include "dib/convert/color_counts.h"

#include <algorithm>

#include "dib/convert/row_bands.h"

TColorCounts::TColorCounts(int64_t PixelCount)
    : FDirectory(new uint32_t[kPairs]()),
      FCapacity(uint32_t(std::clamp<int64_t>(PixelCount, 0, kPairs))),
      FSlotBlock(int32_t((FCapacity + 1) * 256 * sizeof(uint32_t))),
      FSlots(reinterpret_cast<uint32_t*>(FSlotBlock.Bits())) {}

uint32_t TColorCounts::NewBlock() {
  // Which number a block gets changes only where its counters lie.
  const uint32_t block = FBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
  DIBAssert(block <= FCapacity, "TColorCounts: More Colours Than Pixels");
  return block;
}

void CountColors(const TSourceRows& Rows, TColorCounts& Counts) {
  const int parts = RowBandCount(Rows.Height, Rows.Stride);
  if (parts == 1) {
    for (int64_t y = 0; y < Rows.Height; ++y) {
      const uint8_t* p = Rows.Row(y);
      for (int32_t x = 0; x < Rows.Width; ++x, p += 3) Counts.Add(TColorCounts::ColorOf(p));
    }
    return;
  }
  // The bands here are ranges of red values, not of rows.
  RunRowBands(parts, 256, [&](int, int64_t FirstRed, int64_t EndRed) {
    for (int64_t y = 0; y < Rows.Height; ++y) {
      const uint8_t* p = Rows.Row(y);
      for (int32_t x = 0; x < Rows.Width; ++x, p += 3)
        if (p[2] >= FirstRed && p[2] < EndRed) Counts.Add(TColorCounts::ColorOf(p));
    }
  });
}
