// The nearest entry of a palette to any colour: smallest squared RGB
// distance, the first entry on ties. Exact, and fast enough to ask once per
// pixel of a dithered picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "dib/convert/color.h"

class TNearestColor {
 public:
  // 1 to 256 entries, copied.
  explicit TNearestColor(std::span<const RGBQUAD> Palette);

  // The entry nearest to (Red, Green, Blue), each 0 .. 255.
  uint8_t Find(int32_t Red, int32_t Green, int32_t Blue) {
    const uint32_t color = (uint32_t(Red) << 16) | (uint32_t(Green) << 8) | uint32_t(Blue);
    uint32_t& known = FKnown[Slot(color)];
    if ((known >> 8) == color) return uint8_t(known);
    const uint8_t index = Search(Red, Green, Blue);
    known = (color << 8) | index;
    return index;
  }

 private:
  uint8_t Search(int32_t Red, int32_t Green, int32_t Blue) {
    TCell& cell = FCells[CellNumber<kCellBits>(Red, Green, Blue)];
    if (cell.Count == 0) BuildCell(cell, Red, Green, Blue);
    const uint8_t* candidate = Candidates(cell);
    // Distance and entry in one key (a distance is below 2^18): the smallest
    // key is the nearest entry, the first of equals, without a branch.
    uint32_t best = UINT32_MAX;
    for (uint32_t k = 0; k < cell.Count; ++k) {
      const uint32_t i = candidate[k];
      best = std::min(best, (Distance(i, Red, Green, Blue) << 8) | i);
    }
    return uint8_t(best);
  }

  static constexpr int kKnownBits = 12;
  static uint32_t Slot(uint32_t Color) { return (Color * 2654435761u) >> (32 - kKnownBits); }
  static constexpr int kCellBits = 5;    // 32 cells a channel, 8 levels wide
  static constexpr int kRegionBits = 3;  // 8 regions a channel, 32 levels wide
  template <int Bits>
  static uint32_t CellNumber(int32_t R, int32_t G, int32_t B) {
    return (uint32_t(R >> (8 - Bits)) << (2 * Bits)) | (uint32_t(G >> (8 - Bits)) << Bits) |
           uint32_t(B >> (8 - Bits));
  }
  // 8 bytes, so the cells of the cube (256 KB) stay in the second-level
  // cache; short lists are held in the cell itself.
  struct TCell {
    static constexpr uint32_t kInline = 6;
    uint16_t Count = 0;  // 0: not built yet
    // Up to kInline candidates, or the 32-bit offset of the list in FCandidates.
    uint8_t Data[kInline];
  };
  const uint8_t* Candidates(const TCell& Cell) const {
    if (Cell.Count <= TCell::kInline) return Cell.Data;
    uint32_t first;
    std::memcpy(&first, Cell.Data, sizeof first);
    return FCandidates.data() + first;
  }

  uint32_t Distance(uint32_t i, int32_t R, int32_t G, int32_t B) const {
    return uint32_t(SquaredDistance(FRed[i], FGreen[i], FBlue[i], R, G, B));
  }
  // The candidates of the cell or region of side 2^(8 - Bits) holding the
  // colour, chosen among From[0 .. Count).
  template <int Bits>
  void Build(TCell& Cell, int32_t R, int32_t G, int32_t B, const uint8_t* From, uint32_t Count);
  void BuildCell(TCell& Cell, int32_t R, int32_t G, int32_t B);

  int32_t FCount;
  int32_t FRed[256], FGreen[256], FBlue[256];
  uint8_t FAll[256];                // 0 .. Count - 1
  std::vector<TCell> FRegions;      // candidates among all entries
  std::vector<TCell> FCells;        // candidates among their region's
  std::vector<uint8_t> FCandidates;
  // Colours asked for lately: colour << 8 | its entry, by a hash of the colour.
  std::vector<uint32_t> FKnown;
};
