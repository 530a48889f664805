// A small set of 24-bit colours with a 32-bit value each: the colours of a
// picture that has few of them, or the entries of a palette. Open addressing
// in a fixed table that stays in the first-level cache; no allocation.
#pragma once

#include <cstdint>

class TColorTable {
 public:
  static constexpr int32_t kMaxColors = 512;

  // Colours are 0xRRGGBB (blue in the low byte, as TColorCounts::ColorOf).
  // The value of Color, added with value Initial when it is new; nullptr when
  // it is new and the table already holds kMaxColors colours.
  uint32_t* Insert(uint32_t Color, uint32_t Initial = 0) {
    for (uint32_t s = SlotOf(Color);; s = (s + 1) & (kSlots - 1)) {
      if (FKeys[s] == (Color | kUsed)) return &FValues[s];
      if (FKeys[s] == 0) {
        if (FCount == kMaxColors) return nullptr;
        ++FCount;
        FKeys[s] = Color | kUsed;
        FValues[s] = Initial;
        return &FValues[s];
      }
    }
  }
  // The value of Color, or nullptr when it was never added.
  const uint32_t* Find(uint32_t Color) const {
    for (uint32_t s = SlotOf(Color);; s = (s + 1) & (kSlots - 1)) {
      if (FKeys[s] == (Color | kUsed)) return &FValues[s];
      if (FKeys[s] == 0) return nullptr;
    }
  }
  int32_t Count() const { return FCount; }
  // Visit(color, value) for every colour, in no particular order.
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (uint32_t s = 0; s < kSlots; ++s)
      if (FKeys[s] != 0) Visit(FKeys[s] & 0xFFFFFF, FValues[s]);
  }

 private:
  // Twice the most colours it holds, so a probe ends after a slot or two.
  static constexpr uint32_t kSlots = 1024;
  static constexpr uint32_t kUsed = 0x80000000u;
  static uint32_t SlotOf(uint32_t Color) { return (Color * 2654435761u) >> 22; }

  uint32_t FKeys[kSlots]{};  // colour | kUsed, 0: free
  uint32_t FValues[kSlots];
  int32_t FCount = 0;
};
