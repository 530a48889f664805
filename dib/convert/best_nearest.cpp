// Nearest opaque entry by cells of candidates, compared eight at a time.
//
// Design record
// - The colour cube is cut into 32 x 32 x 32 cells, 8 levels a side. An
//   entry can be the nearest to some colour in a box only if its distance
//   to the box is no more than the smallest distance any entry has to the
//   box's farthest corner; those entries are the box's candidates. A cell's
//   are chosen among its region's (32 levels a side), so building one costs
//   a few dozen entries, not the whole palette; cells are built as colours
//   first fall in them.
// - A cell holds its candidates in blocks of eight, levels and entries side
//   by side, so one pass of 16-bit vector operations measures all of them:
//   most cells of a 256-colour palette fit one block, so a colour costs one
//   block and no loop to mispredict. The key (squared distance << 8 |
//   entry) makes the smallest key the nearest entry and the lowest of equals,
//   exactly as a scan in palette order, on every architecture: integers only.
// - A squared difference of two levels is below 2^16, so it is exact in a
//   16-bit lane (as unsigned, the difference's wrap-around squares away);
//   the sum is widened to 32 bits.
#include "dib/convert/best_nearest.h"

#include <cstdlib>
#include <cstring>

#include "palettra/LuDIBErrors.h"

namespace {

typedef uint16_t TU16x8 __attribute__((vector_size(16)));
typedef uint32_t TU32x8 __attribute__((vector_size(32)));
typedef uint32_t TU32x4 __attribute__((vector_size(16)));

TU16x8 Load(const uint16_t* P) {
  TU16x8 v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

}  // namespace

TBestOpaqueNearest::TBestOpaqueNearest(const RGBQUAD* Colors, const uint8_t* Entries, int32_t Count)
    : FCount(Count), FRegions(size_t(1) << (3 * kRegionBits)), FCells(size_t(1) << (3 * kCellBits), 0), FBlocks(1) {
  DIBAssert(Count >= 1 && Count <= 256, "TBestOpaqueNearest: Invalid Palette Size");
  for (int32_t i = 0; i < Count; ++i) {
    FRed[i] = Colors[i].rgbRed;
    FGreen[i] = Colors[i].rgbGreen;
    FBlue[i] = Colors[i].rgbBlue;
    FEntry[i] = Entries[i];
  }
}

uint32_t TBestOpaqueNearest::Nearest(const TBlock& Block, int32_t Red, int32_t Green, int32_t Blue) {
  const TU16x8 dr = Load(Block.Red) - uint16_t(Red), dg = Load(Block.Green) - uint16_t(Green),
               db = Load(Block.Blue) - uint16_t(Blue);
  const TU32x8 key = ((__builtin_convertvector(dr * dr, TU32x8) + __builtin_convertvector(dg * dg, TU32x8) +
                      __builtin_convertvector(db * db, TU32x8))
                     << 8) |
                    __builtin_convertvector(Load(Block.Entry), TU32x8);
  TU32x4 low, high;
  std::memcpy(&low, &key, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&key) + sizeof low, sizeof high);
  const TU32x4 m = low < high ? low : high;
  return std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
}

template <int Bits>
std::vector<uint8_t> TBestOpaqueNearest::Candidates(int32_t R, int32_t G, int32_t B,
                                                    const std::vector<uint8_t>& From) const {
  constexpr int32_t kSide = 1 << (8 - Bits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  std::vector<int32_t> inside(From.size());
  int32_t bound = INT32_MAX;
  for (size_t k = 0; k < From.size(); ++k) {
    const uint32_t i = From[k];
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    int32_t near = 0, far = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t a = lo[c], b = lo[c] + kSide - 1;
      const int32_t below = v[c] < a ? a - v[c] : v[c] > b ? v[c] - b : 0;
      const int32_t across = std::max(std::abs(v[c] - a), std::abs(v[c] - b));
      near += below * below;
      far += across * across;
    }
    inside[k] = near;
    bound = std::min(bound, far);
  }
  std::vector<uint8_t> chosen;
  for (size_t k = 0; k < From.size(); ++k)
    if (inside[k] <= bound) chosen.push_back(From[k]);
  return chosen;
}

uint32_t TBestOpaqueNearest::BuildCell(uint32_t Number, int32_t R, int32_t G, int32_t B) {
  std::vector<uint8_t>& region = FRegions[CellNumber<kRegionBits>(R, G, B)];
  if (region.empty()) {
    std::vector<uint8_t> all(static_cast<size_t>(FCount));
    for (int32_t i = 0; i < FCount; ++i) all[size_t(i)] = uint8_t(i);
    region = Candidates<kRegionBits>(R, G, B, all);
  }
  const std::vector<uint8_t> chosen = Candidates<kCellBits>(R, G, B, region);
  const size_t first = FBlocks.size(), blocks = (chosen.size() + kLanes - 1) / kLanes;
  FBlocks.resize(first + blocks);
  for (size_t k = 0; k < blocks * kLanes; ++k) {
    const uint8_t i = chosen[std::min(k, chosen.size() - 1)];
    TBlock& block = FBlocks[first + k / kLanes];
    block.Red[k % kLanes] = uint16_t(FRed[i]);
    block.Green[k % kLanes] = uint16_t(FGreen[i]);
    block.Blue[k % kLanes] = uint16_t(FBlue[i]);
    block.Entry[k % kLanes] = FEntry[i];
  }
  return FCells[Number] = uint32_t(first << 8 | blocks);
}
