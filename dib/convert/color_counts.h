// The pixel count of every 24-bit colour of an image, kept sparsely: a
// directory by red and green (65,536 entries) leads to a block of 256
// counters by blue, made the first time its red-green pair is seen. Neither
// sorting nor hashing: a colour's counter is two dependent loads away.
//
// A photograph touches a few ten thousand red-green pairs (a 4000 x 3000 one
// about 25,000, so 25 MB of counters). The blocks are reserved for the worst
// case (every pair, 64 MB) in a zero-filled pixel block, whose pages become
// memory only when touched; blocks are taken in order, so only the blocks in
// use ever cost memory or time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dib/LuFileMap.h"
#include "dib/convert/color.h"
#include "dib/convert/source_rows.h"
#include "dib/convert/uninitialized_vector.h"

// Colours with their pixel counts, in increasing order of colour.
using TColorList = TUninitializedVector<TWeightedColor>;

class TColorCounts {
 public:
  // Colours are blue | green << 8 | red << 16: the bytes of a 24-bit pixel.
  static uint32_t ColorOf(const uint8_t* Pixel) {
    return uint32_t(Pixel[0]) | (uint32_t(Pixel[1]) << 8) | (uint32_t(Pixel[2]) << 16);
  }

  // Room for the colours of PixelCount pixels: Add may be called that often.
  // Threads may add at once when no two of them add colours of the same red
  // and green.
  explicit TColorCounts(int64_t PixelCount);

  void Add(uint32_t Color) {
    uint32_t& block = FDirectory[Color >> 8];
    if (block == 0) block = NewBlock();
    ++FSlots[(size_t(block) << 8) | (Color & 255)];
  }
  // Calls Visit(color, count) for every colour added, in increasing order.
  // (Keeping a list while counting instead costs the counting loop more than
  // this scan of the blocks in use.)
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (uint32_t pair = 0; pair < kPairs; ++pair) {
      const uint32_t block = FDirectory[pair];
      if (block == 0) continue;
      const uint32_t* slots = &FSlots[size_t(block) << 8];
      for (uint32_t blue = 0; blue < 256; ++blue)
        if (slots[blue] != 0) Visit((pair << 8) | blue, slots[blue]);
    }
  }
  // How many red-green pairs and how many colours added have a red in
  // FirstRed .. EndRed - 1, and the list of those colours with their
  // counts, in increasing order (what ForEach visits there), written to
  // List.
  uint32_t PairsIn(uint32_t FirstRed, uint32_t EndRed) const;
  size_t ColorsIn(uint32_t FirstRed, uint32_t EndRed) const;
  void ListColorsIn(uint32_t FirstRed, uint32_t EndRed, TWeightedColor* List) const;
  // The slot of a colour that was added: its count, until the caller stores
  // something else there.
  uint32_t& Slot(uint32_t Color) { return FSlots[(size_t(FDirectory[Color >> 8]) << 8) | (Color & 255)]; }
  uint32_t Slot(uint32_t Color) const { return FSlots[(size_t(FDirectory[Color >> 8]) << 8) | (Color & 255)]; }

 private:
  static constexpr uint32_t kPairs = 65536;
  uint32_t NewBlock();

  std::unique_ptr<uint32_t[]> FDirectory;  // pair -> block number, 0: none yet
  uint32_t FCapacity;                      // blocks the slots have room for
  TLuPixelBlock FSlotBlock;                // block 0 is never used
  uint32_t* FSlots;
  std::atomic<uint32_t> FBlocks = 0;
};

// Adds every pixel of the 24-bit Rows to Counts. With several worker threads
// (LuWorkerThreads) each takes a range of red values and reads all the
// pixels, counting only its own: the counters need no locks and no merging,
// and memory stays what one thread would use.
void CountColors(const TSourceRows& Rows, TColorCounts& Counts);

// CountColors, then every colour with its count in increasing order (what
// ForEach visits). The workers list the colours into the list's parts, each
// a range of reds holding an equal share of the red-green pairs in use.
TColorList CountAndListColors(const TSourceRows& Rows, TColorCounts& Counts);
