// The set of distinct 24-bit colours of an image, each numbered by its rank
// (its place in increasing colour order): one presence bit per colour and,
// per 64-colour word, the number of colours below it. 3 MB whatever the
// image, and a colour's rank costs one masked population count.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

class TDistinctColors {
 public:
  // Colours are blue | green << 8 | red << 16, as the bytes of a 24-bit
  // pixel read little-endian.
  static uint32_t ColorOf(const uint8_t* Pixel) {
    return uint32_t(Pixel[0]) | (uint32_t(Pixel[1]) << 8) | (uint32_t(Pixel[2]) << 16);
  }

  TDistinctColors() : FBits(kWords, 0), FBase(kWords, 0) {}

  void Add(uint32_t Color) { FBits[Color >> 6] |= uint64_t(1) << (Color & 63); }
  // Numbers the colours added so far; call after the last Add.
  void Number();
  uint32_t Count() const { return FCount; }
  // The rank of a colour of the set (after Number).
  uint32_t RankOf(uint32_t Color) const {
    const uint64_t below = (uint64_t(1) << (Color & 63)) - 1;
    return FBase[Color >> 6] + uint32_t(std::popcount(FBits[Color >> 6] & below));
  }
  // Calls Visit(color) for every colour of the set in increasing order.
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (uint32_t w = 0; w < kWords; ++w)
      for (uint64_t bits = FBits[w]; bits != 0; bits &= bits - 1) Visit((w << 6) | uint32_t(std::countr_zero(bits)));
  }

 private:
  static constexpr uint32_t kWords = (uint32_t(1) << 24) / 64;
  std::vector<uint64_t> FBits;
  std::vector<uint32_t> FBase;
  uint32_t FCount = 0;
};
