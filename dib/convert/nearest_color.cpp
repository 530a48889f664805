// Nearest palette entry by cells.
//
// Design record
// - The colour cube is cut into 32 x 32 x 32 cells, 8 levels a side. For a
//   box of colours, an entry can be the nearest to some colour inside it
//   only if its distance to the box is no more than the smallest distance
//   any entry has to the box's farthest corner; those entries, kept in
//   palette order, are the box's candidates. A colour is compared with its
//   cell's candidates only, a few even for a full palette, and the strict
//   comparison in palette order keeps the first entry on ties, so the
//   answer is the one a scan of the whole palette gives.
// - Cells are built when a colour first falls into them (a picture touches
//   part of the cube, even dithered), from the candidates of their region
//   of 32 levels a side: a box's candidates include those of every box
//   inside it, and a region's list is short, so building a cell costs a
//   few dozen entries rather than the whole palette.
// - In front of the cells, the answers for the colours asked lately, one
//   32-bit word each (colour and entry): neighbouring pixels, dithered or
//   not, ask for the same colours again and again.
#include "dib/convert/nearest_color.h"

#include <algorithm>
#include <cstdlib>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

TNearestColor::TNearestColor(std::span<const RGBQUAD> Palette)
    : FCount(int32_t(Palette.size())),
      FRegions(size_t(1) << (3 * kRegionBits)),
      FCells(size_t(1) << (3 * kCellBits)),
      FKnown(size_t(1) << kKnownBits, 0) {
  DIBAssert(!Palette.empty() && Palette.size() <= 256, "TNearestColor: Invalid Palette Size");
  // Every slot starts with a colour that does not belong in it, so an empty
  // slot never answers: black everywhere but in black's own slot.
  FKnown[Slot(0)] = 1u << 8;
  DIBAssert(Slot(1) != Slot(0), "TNearestColor: Hash Collision");
  for (int32_t i = 0; i < FCount; ++i) {
    FRed[i] = Palette[i].rgbRed;
    FGreen[i] = Palette[i].rgbGreen;
    FBlue[i] = Palette[i].rgbBlue;
    FAll[i] = uint8_t(i);
  }
}

template <int Bits>
void TNearestColor::Build(TCell& Cell, int32_t R, int32_t G, int32_t B, const uint8_t* From, uint32_t Count) {
  constexpr int32_t kSide = 1 << (8 - Bits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  int32_t inside[256];
  int32_t bound = INT32_MAX;
  for (uint32_t k = 0; k < Count; ++k) {
    const uint32_t i = From[k];
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    const TBoxReach reach = BoxReach(lo, kSide, v);
    inside[k] = reach.Near;
    bound = std::min(bound, reach.Far);
  }
  const size_t first = FCandidates.size();
  for (uint32_t k = 0; k < Count; ++k)
    if (inside[k] <= bound) FCandidates.push_back(From[k]);
  Cell.Count = uint16_t(FCandidates.size() - first);
  if (Cell.Count <= TCell::kInline) {
    std::copy(FCandidates.begin() + ptrdiff_t(first), FCandidates.end(), Cell.Data);
    FCandidates.resize(first);
  } else {
    const uint32_t offset = uint32_t(first);
    std::memcpy(Cell.Data, &offset, sizeof offset);
  }
}

void TNearestColor::BuildCell(TCell& Cell, int32_t R, int32_t G, int32_t B) {
  TCell& region = FRegions[CellNumber<kRegionBits>(R, G, B)];
  if (region.Count == 0) Build<kRegionBits>(region, R, G, B, FAll, uint32_t(FCount));
  // Copied out: building the cell appends to the list the region lives in.
  uint8_t from[256];
  const uint8_t* list = Candidates(region);
  std::copy(list, list + region.Count, from);
  Build<kCellBits>(Cell, R, G, B, from, region.Count);
}
