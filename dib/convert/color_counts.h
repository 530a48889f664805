// The pixel count of every 24-bit colour of an image, kept sparsely: a
// directory by red, green and a quarter of the blues (262,144 entries) leads
// to a block of 64 counters by blue, made the first time a colour of that
// quarter is seen. Neither sorting nor hashing: a colour's counter is two
// dependent loads away.
//
// A photograph's colours of one red and green lie within a few blue levels:
// the 4000 x 3000 benchmark one has 226,000 colours in 24,700 red-green
// pairs but 36,300 quarters, so 8.9 MB of counters where blocks of 256 (one
// per pair) took 24 MB; less memory to touch (under a hypervisor first
// touch is the dear part) and to read back when listing the colours. The
// blocks are reserved for the worst case (64 MB) in a zero-filled pixel
// block, whose pages become memory only when touched; blocks are taken in
// order, so only the blocks in use ever cost memory or time.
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
    uint32_t& block = FDirectory[Color >> kBlueBits];
    if (block == 0) block = NewBlock();
    ++FSlots[(size_t(block) << kBlueBits) | (Color & kBlueMask)];
  }
  // Calls Visit(color, count) for every colour added, in increasing order.
  // (Keeping a list while counting instead costs the counting loop more than
  // this scan of the blocks in use.)
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (uint32_t entry = 0; entry < kEntries; ++entry) {
      const uint32_t block = FDirectory[entry];
      if (block == 0) continue;
      const uint32_t* slots = &FSlots[size_t(block) << kBlueBits];
      for (uint32_t blue = 0; blue <= kBlueMask; ++blue)
        if (slots[blue] != 0) Visit((entry << kBlueBits) | blue, slots[blue]);
    }
  }
  // How many blocks and how many colours added have a red in FirstRed ..
  // EndRed - 1, and the list of those colours with their counts, in
  // increasing order (what ForEach visits there), written to List.
  uint32_t BlocksIn(uint32_t FirstRed, uint32_t EndRed) const;
  size_t ColorsIn(uint32_t FirstRed, uint32_t EndRed) const;
  void ListColorsIn(uint32_t FirstRed, uint32_t EndRed, TWeightedColor* List) const;
  // The slot of a colour that was added: its count, until the caller stores
  // something else there.
  uint32_t& Slot(uint32_t Color) { return FSlots[SlotIndex(Color)]; }
  uint32_t Slot(uint32_t Color) const { return FSlots[SlotIndex(Color)]; }

 private:
  // A block holds the counters of the colours that differ only in the low
  // kBlueBits bits of blue; the directory has an entry per such block.
  static constexpr int kBlueBits = 6;
  static constexpr uint32_t kBlueMask = (1u << kBlueBits) - 1;
  static constexpr uint32_t kEntries = 1u << (24 - kBlueBits);
  static constexpr uint32_t kEntriesPerRed = 1u << (16 - kBlueBits);
  size_t SlotIndex(uint32_t Color) const {
    return (size_t(FDirectory[Color >> kBlueBits]) << kBlueBits) | (Color & kBlueMask);
  }
  uint32_t NewBlock();

  std::unique_ptr<uint32_t[]> FDirectory;  // entry -> block number, 0: none yet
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
// a range of reds holding an equal share of the blocks in use.
TColorList CountAndListColors(const TSourceRows& Rows, TColorCounts& Counts);
