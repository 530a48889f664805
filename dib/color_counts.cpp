/*
 * Keeps colour counts in blocks of 256 slots, the slot block sized for FCapacity plus one blocks;
 * NewBlock numbers blocks from 1 and asserts it never passes FCapacity.
 */
#include "dib/color_counts.h"

#include <algorithm>

TColorCounts::TColorCounts(int64_t PixelCount)
    : FDirectory(new uint32_t[kPairs]()),
      FCapacity(uint32_t(std::clamp<int64_t>(PixelCount, 0, kPairs))),
      FSlotBlock(int32_t((FCapacity + 1) * 256 * sizeof(uint32_t))),
      FSlots(reinterpret_cast<uint32_t*>(FSlotBlock.Bits())) {}

uint32_t TColorCounts::NewBlock() {
  DIBAssert(FBlocks < FCapacity, "TColorCounts: More Colours Than Pixels");
  return ++FBlocks;
}
