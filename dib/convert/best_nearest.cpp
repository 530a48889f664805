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
std::vector<uint8_t> TBestOpaqueNearest::Candidates(int32_t R, int32_t G, int32_t B,
                                                    const std::vector<uint8_t>& From) const {
  constexpr int32_t kSide = 1 << (8 - Bits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  std::vector<int32_t> inside(From.size());
  int32_t bound = INT32_MAX;
  for (size_t k = 0; k < From.size(); ++k) {
    const uint32_t i = From[k];
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    const TBoxReach reach = BoxReach(lo, kSide, v);
    inside[k] = reach.Near;
    bound = std::min(bound, reach.Far);
  }
  std::vector<uint8_t> near;
  for (size_t k = 0; k < From.size(); ++k)
    if (inside[k] <= bound) near.push_back(From[k]);
  // An entry farther than one other from every colour of the box is never
  // the nearest there. The difference of the two squared distances is
  // linear in the colour, so its least value over the box is at the corner
  // chosen axis by axis.
  std::vector<uint8_t> chosen;
  for (const uint8_t j : near) {
    const int32_t vj[3] = {FRed[j], FGreen[j], FBlue[j]};
    const auto beaten = [&](uint8_t k) {
      const int32_t vk[3] = {FRed[k], FGreen[k], FBlue[k]};
      int64_t least = 0;  // of |c - j|^2 - |c - k|^2 = |j|^2 - |k|^2 - 2 c.(j - k)
      for (int c = 0; c < 3; ++c) {
        const int32_t d = vj[c] - vk[c];
        const int32_t corner = d > 0 ? lo[c] + kSide - 1 : lo[c];
        least += int64_t(vj[c]) * vj[c] - int64_t(vk[c]) * vk[c] - 2 * int64_t(corner) * d;
      }
      return least > 0;
    };
    if (std::none_of(near.begin(), near.end(), beaten)) chosen.push_back(j);
  }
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
  constexpr int32_t kSide = 1 << (8 - kCellBits);
  const int32_t lo[3] = {R & -kSide, G & -kSide, B & -kSide};
  bool narrow = chosen.size() <= size_t(kLanes);
  for (const uint8_t i : chosen) {
    const int32_t v[3] = {FRed[i], FGreen[i], FBlue[i]};
    narrow = narrow && BoxReach(lo, kSide, v).Far <= 0xFFFF;
  }
  const uint32_t flag = narrow ? kNarrowCell : 0;
  const std::string key(chosen.begin(), chosen.end());
  if (const auto known = FLists.find(key); known != FLists.end()) return FCells[Number] = known->second | flag;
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
  FLists[key] = uint32_t(first << 8 | blocks);
  return FCells[Number] = uint32_t(first << 8 | blocks) | flag;
}
