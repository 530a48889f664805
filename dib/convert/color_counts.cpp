#include "dib/convert/color_counts.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "dib/convert/row_bands.h"

TColorCounts::TColorCounts(int64_t PixelCount)
    : FDirectory(new uint32_t[kEntries]()),
      FCapacity(uint32_t(std::clamp<int64_t>(PixelCount, 0, kEntries))),
      FSlotBlock(int32_t((int64_t(FCapacity) + 1) * (kBlueMask + 1) * sizeof(uint32_t))),
      FSlots(reinterpret_cast<uint32_t*>(FSlotBlock.Bits())) {}

uint32_t TColorCounts::NewBlock() {
  // Which number a block gets changes only where its counters lie.
  const uint32_t block = FBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
  DIBAssert(block <= FCapacity, "TColorCounts: More Colours Than Pixels");
  return block;
}

uint32_t TColorCounts::BlocksIn(uint32_t FirstRed, uint32_t EndRed) const {
  uint32_t n = 0;
  for (uint32_t entry = FirstRed * kEntriesPerRed; entry < EndRed * kEntriesPerRed; ++entry)
    n += FDirectory[entry] != 0;
  return n;
}

size_t TColorCounts::ColorsIn(uint32_t FirstRed, uint32_t EndRed) const {
  size_t n = 0;
  for (uint32_t entry = FirstRed * kEntriesPerRed; entry < EndRed * kEntriesPerRed; ++entry) {
    const uint32_t block = FDirectory[entry];
    if (block == 0) continue;
    const uint32_t* slots = &FSlots[size_t(block) << kBlueBits];
    uint32_t used = 0;
    for (uint32_t blue = 0; blue <= kBlueMask; ++blue) used += slots[blue] != 0;
    n += used;
  }
  return n;
}

void TColorCounts::ListColorsIn(uint32_t FirstRed, uint32_t EndRed, TWeightedColor* List) const {
  // A block holds a few colours among its 64 slots, mostly in runs of
  // neighbouring blues: empty stretches of 16 slots are skipped at once,
  // and in the others every slot is written to a buffer, only the used ones
  // advancing it (a branch per slot would often be mispredicted).
  constexpr uint32_t kStretch = 16;
  TWeightedColor found[kStretch];
  for (uint32_t entry = FirstRed * kEntriesPerRed; entry < EndRed * kEntriesPerRed; ++entry) {
    const uint32_t block = FDirectory[entry];
    if (block == 0) continue;
    const uint32_t* slots = &FSlots[size_t(block) << kBlueBits];
    for (uint32_t first = 0; first <= kBlueMask; first += kStretch) {
      uint32_t any = 0;
      for (uint32_t blue = first; blue < first + kStretch; ++blue) any |= slots[blue];
      if (any == 0) continue;
      size_t n = 0;
      for (uint32_t blue = first; blue < first + kStretch; ++blue) {
        found[n] = TWeightedColor{(entry << kBlueBits) | blue, int32_t(slots[blue])};
        n += slots[blue] != 0;
      }
      List = std::copy(found, found + n, List);
    }
  }
}

namespace {

// Adds the pixels of Rows whose red lies in FirstRed .. EndRed - 1.
void CountReds(const TSourceRows& Rows, TColorCounts& Counts, int64_t FirstRed, int64_t EndRed) {
  for (int64_t y = 0; y < Rows.Height; ++y) {
    const uint8_t* p = Rows.Row(y);
    if (FirstRed == 0 && EndRed == 256) {
      for (int32_t x = 0; x < Rows.Width; ++x, p += 3) Counts.Add(TColorCounts::ColorOf(p));
    } else {
      for (int32_t x = 0; x < Rows.Width; ++x, p += 3)
        if (p[2] >= FirstRed && p[2] < EndRed) Counts.Add(TColorCounts::ColorOf(p));
    }
  }
}

// The bands of the counting: ranges of red values, not of rows. Each
// thread reads all the pixels and counts only its own.
void RunRedBands(const TSourceRows& Rows, const std::function<void(int, int64_t, int64_t)>& Band) {
  RunRowBands(RowBandCount(Rows.Height, Rows.Stride), 256, Band);
}

}  // namespace

void CountColors(const TSourceRows& Rows, TColorCounts& Counts) {
  RunRedBands(Rows, [&](int, int64_t FirstRed, int64_t EndRed) { CountReds(Rows, Counts, FirstRed, EndRed); });
}

TColorList CountAndListColors(const TSourceRows& Rows, TColorCounts& Counts) {
  // Each band counts its reds, then how many colours and blocks each red
  // has. Once all are done the list is made and filled by bands of reds
  // chosen anew: the listing's time goes by the blocks it reads, which
  // crowd where the counting's pixels do not (on the benchmark photograph
  // reds below 128 have a third of the pixels but 57 % of the blocks).
  std::vector<size_t> first(257, 0);  // the list's part of each red
  std::vector<uint32_t> blocks(257, 0);
  RunRedBands(Rows, [&](int, int64_t FirstRed, int64_t EndRed) {
    CountReds(Rows, Counts, FirstRed, EndRed);
    for (int64_t red = FirstRed; red < EndRed; ++red) {
      first[size_t(red) + 1] = Counts.ColorsIn(uint32_t(red), uint32_t(red) + 1);
      blocks[size_t(red) + 1] = Counts.BlocksIn(uint32_t(red), uint32_t(red) + 1);
    }
  });
  for (size_t red = 1; red <= 256; ++red) {
    first[red] += first[red - 1];
    blocks[red] += blocks[red - 1];
  }
  TColorList list(first[256]);
  const int parts = RowBandCount(Rows.Height, Rows.Stride);
  // Band b lists the reds from the first whose blocks reach b / parts of all.
  auto bound = [&blocks, parts](int Band) {
    const uint64_t share = uint64_t(blocks[256]) * uint64_t(Band) / uint64_t(parts);
    return uint32_t(std::lower_bound(blocks.begin(), blocks.end(), share) - blocks.begin());
  };
  RunRowBands(parts, parts, [&](int Band, int64_t, int64_t) {
    const uint32_t from = Band == 0 ? 0 : bound(Band), to = Band + 1 == parts ? 256 : bound(Band + 1);
    Counts.ListColorsIn(from, to, list.data() + first[from]);
  });
  return list;
}
