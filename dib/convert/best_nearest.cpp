// Nearest opaque entry by cells of candidates, compared eight at a time.
//
// Design record
// - The colour cube is cut into 32 x 32 x 32 cells, 8 levels a side. An
//   entry can be the nearest to some colour in a box only if its distance
//   to the box is no more than the smallest distance any entry has to the
//   box's farthest corner, and no other entry is nearer to every colour of
//   the box; the entries left are the box's candidates. A cell's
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

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dib/convert/color.h"
#include "palettra/LuDIBErrors.h"

TBestOpaqueNearest::TBestOpaqueNearest(std::span<const RGBQUAD> Colors, const uint8_t* Entries)
    : FCount(int32_t(Colors.size())), FRegions(size_t(1) << (3 * kRegionBits)), FCells(size_t(1) << (3 * kCellBits), 0), FBlocks(1) {
  DIBAssert(FCount >= 1 && FCount <= 256, "TBestOpaqueNearest: Invalid Palette Size");
  for (int32_t i = 0; i < FCount; ++i) {
    FRed[i] = Colors[i].rgbRed;
    FGreen[i] = Colors[i].rgbGreen;
    FBlue[i] = Colors[i].rgbBlue;
    FEntry[i] = Entries[i];
  }
}

template <int Bits>
int32_t TBestOpaqueNearest::Candidates(int32_t R, int32_t G, int32_t B, const uint8_t* From, int32_t Count,
                                       uint8_t* Chosen) const {
  constexpr int32_t kSide = 1 << (8 - Bits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  const int32_t hi[3] = {lo[0] + kSide - 1, lo[1] + kSide - 1, lo[2] + kSide - 1};
  int32_t inside[256];
  int32_t bound = INT32_MAX;
  for (int32_t k = 0; k < Count; ++k) {
    const uint32_t i = From[k];
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    const TBoxReach reach = BoxReach(lo, kSide, v);
    inside[k] = reach.Near;
    bound = std::min(bound, reach.Far);
  }
  // The entries within reach, their levels and squared lengths side by side.
  uint8_t near[256];
  float red[256], green[256], blue[256], length[256];
  int32_t count = 0;
  for (int32_t k = 0; k < Count; ++k) {
    if (inside[k] > bound) continue;
    const uint8_t i = From[k];
    near[count] = i;
    red[count] = float(FRed[i]), green[count] = float(FGreen[i]), blue[count] = float(FBlue[i]);
    length[count] = float(FRed[i] * FRed[i] + FGreen[i] * FGreen[i] + FBlue[i] * FBlue[i]);
    ++count;
  }
  // An entry farther than one other from every colour of the box is never
  // the nearest there. The difference of the two squared distances,
  // |c - j|^2 - |c - k|^2 = |j|^2 - |k|^2 - 2 c.(j - k), is linear in the
  // colour c, so its least value over the box is at the corner chosen axis
  // by axis. Every term is an integer below 2^20, which a float holds
  // exactly: in floats the test of an entry against all others runs in
  // vector lanes, without a branch (a seventh less time to build a cell).
  const float low[3] = {float(lo[0]), float(lo[1]), float(lo[2])};
  const float high[3] = {float(hi[0]), float(hi[1]), float(hi[2])};
  int32_t chosen = 0;
  for (int32_t j = 0; j < count; ++j) {
    int32_t beaten = 0;
    for (int32_t k = 0; k < count; ++k) {
      const float dr = red[j] - red[k], dg = green[j] - green[k], db = blue[j] - blue[k];
      const float toward = (dr > 0 ? high[0] : low[0]) * dr + (dg > 0 ? high[1] : low[1]) * dg +
                           (db > 0 ? high[2] : low[2]) * db;
      beaten |= int32_t(length[j] - length[k] - 2 * toward > 0);
    }
    if (!beaten) Chosen[chosen++] = near[j];
  }
  return chosen;
}

uint32_t TBestOpaqueNearest::BuildCell(uint32_t Number, int32_t R, int32_t G, int32_t B) {
  std::vector<uint8_t>& region = FRegions[CellNumber<kRegionBits>(R, G, B)];
  uint8_t chosen[256];
  if (region.empty()) {
    uint8_t all[256];
    for (int32_t i = 0; i < FCount; ++i) all[i] = uint8_t(i);
    region.assign(chosen, chosen + Candidates<kRegionBits>(R, G, B, all, FCount, chosen));
  }
  const int32_t count = Candidates<kCellBits>(R, G, B, region.data(), int32_t(region.size()), chosen);
  constexpr int32_t kSide = 1 << (8 - kCellBits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  bool narrow = count <= kLanes;
  for (int32_t k = 0; k < count && narrow; ++k) {
    const uint8_t i = chosen[k];
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    narrow = BoxReach(lo, kSide, v).Far <= 0xFFFF;
  }
  const uint32_t flag = narrow ? kNarrowCell : 0;
  const std::string key(chosen, chosen + count);
  if (const auto known = FLists.find(key); known != FLists.end()) return FCells[Number] = known->second | flag;
  const size_t first = FBlocks.size(), blocks = (size_t(count) + kLanes - 1) / kLanes;
  FBlocks.resize(first + blocks);
  for (size_t k = 0; k < blocks * kLanes; ++k) {
    const uint8_t i = chosen[std::min(k, size_t(count) - 1)];
    TBlock& block = FBlocks[first + k / kLanes];
    block.Red[k % kLanes] = uint16_t(FRed[i]);
    block.Green[k % kLanes] = uint16_t(FGreen[i]);
    block.Blue[k % kLanes] = uint16_t(FBlue[i]);
    block.Entry[k % kLanes] = FEntry[i];
  }
  FLists.emplace(key, uint32_t(first << 8 | blocks));
  return FCells[Number] = uint32_t(first << 8 | blocks) | flag;
}
