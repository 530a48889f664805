// The nearest opaque entry of a Best palette to a colour, found in one or
// two short vector passes: fast enough to ask for every pixel of a dithered
// picture, and exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "palettra/toolkit/core/WinTypes.h"


class TBestOpaqueNearest {
 public:
  // 1 to 256 Colors, colour k standing for entry Entries[k]; Entries
  // rises. Copied.
  TBestOpaqueNearest(std::span<const RGBQUAD> Colors, const uint8_t* Entries);

  // The entry of the colour nearest to (Red, Green, Blue), each 0 .. 255,
  // by squared RGB distance, the lowest entry on ties: what a scan of the
  // whole palette gives. Not shareable between threads (cells are built as
  // colours arrive): one each.
  // Wide: for a caller that runs only on processors with AVX2 (x86-64;
  // elsewhere the same as without). The same entry either way: a cell of
  // one block whose candidates all lie within a squared distance of 2^16
  // of its every colour (most cells of a 256-colour palette) is then
  // measured in 16-bit lanes, and the processor's minimum-position
  // instruction gives the nearest, the first of equals: the lowest entry,
  // as candidates are kept in entry order.
  template <bool Wide = false>
  [[gnu::always_inline]] uint8_t Find(int32_t Red, int32_t Green, int32_t Blue) {
    const uint32_t number = CellNumber<kCellBits>(Red, Green, Blue);
    uint32_t cell = FCells[number];
    if (cell == 0) cell = BuildCell(number, Red, Green, Blue);
    const TBlock* block = &FBlocks[(cell & ~kNarrowCell) >> 8];
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (Wide && (cell & kNarrowCell) != 0) {
      const TU16x8 dr = Lanes(block->Red) - uint16_t(Red), dg = Lanes(block->Green) - uint16_t(Green),
                   db = Lanes(block->Blue) - uint16_t(Blue);
      TU16x8 least = dr * dr + dg * dg + db * db;
      // Lane 0 the least distance, lane 1 its lane. An instruction of
      // SSE4.1, written out: this function is built for every processor.
      __asm__("vphminposuw %1, %0" : "=x"(least) : "x"(least));
      return uint8_t(block->Entry[least[1]]);
    }
#endif
    uint32_t best = Nearest(block[0], Red, Green, Blue);
    for (uint32_t k = 1; k < (cell & 255); ++k) best = std::min(best, Nearest(block[k], Red, Green, Blue));
    return uint8_t(best);
  }

 private:
  static constexpr int kLanes = 8;
  // In a cell's value: its one block may be measured in 16-bit lanes.
  static constexpr uint32_t kNarrowCell = 1u << 31;
  // Up to kLanes candidates, their levels and entries side by side; a short
  // list repeats its last candidate, which changes no minimum.
  struct alignas(64) TBlock {
    uint16_t Red[kLanes], Green[kLanes], Blue[kLanes], Entry[kLanes];
  };
  // The smallest key (squared distance << 8 | entry, below 2^26) of the
  // block's candidates: the nearest of them, the lowest entry on ties.
  [[gnu::always_inline]] static uint32_t Nearest(const TBlock& Block, int32_t Red, int32_t Green, int32_t Blue) {
    const TU16x8 dr = Lanes(Block.Red) - uint16_t(Red), dg = Lanes(Block.Green) - uint16_t(Green),
                 db = Lanes(Block.Blue) - uint16_t(Blue);
    const TI32x8 key = ((__builtin_convertvector(dr * dr, TI32x8) + __builtin_convertvector(dg * dg, TI32x8) +
                        __builtin_convertvector(db * db, TI32x8))
                       << 8) |
                      __builtin_convertvector(Lanes(Block.Entry), TI32x8);
    TI32x4 low, high;
    std::memcpy(&low, &key, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&key) + sizeof low, sizeof high);
    const TI32x4 m = low < high ? low : high;
    return uint32_t(std::min(std::min(m[0], m[1]), std::min(m[2], m[3])));
  }
  typedef uint16_t TU16x8 __attribute__((vector_size(16)));
  typedef int32_t TI32x8 __attribute__((vector_size(32)));
  typedef int32_t TI32x4 __attribute__((vector_size(16)));
  [[gnu::always_inline]] static TU16x8 Lanes(const uint16_t* P) {
    TU16x8 v;
    std::memcpy(&v, P, sizeof v);
    return v;
  }

  static constexpr int kCellBits = 5;    // 32 cells a channel, 8 levels wide
  static constexpr int kRegionBits = 3;  // 8 regions a channel, 32 levels wide
  template <int Bits>
  static uint32_t CellNumber(int32_t R, int32_t G, int32_t B) {
    return (uint32_t(R >> (8 - Bits)) << (2 * Bits)) | (uint32_t(G >> (8 - Bits)) << Bits) |
           uint32_t(B >> (8 - Bits));
  }
  // The candidates (indices into the colours) of the box of side
  // 2^(8 - Bits) holding the colour, chosen among From[0 .. Count) and
  // written to Chosen in their order; how many.
  template <int Bits>
  int32_t Candidates(int32_t R, int32_t G, int32_t B, const uint8_t* From, int32_t Count, uint8_t* Chosen) const;
  uint32_t BuildCell(uint32_t Number, int32_t R, int32_t G, int32_t B);

  int32_t FCount;
  int32_t FRed[256], FGreen[256], FBlue[256];
  uint8_t FEntry[256];
  std::vector<std::vector<uint8_t>> FRegions;  // candidates among all; empty until built
  // First block << 8 | blocks, and kNarrowCell; 0 until built; block 0 is
  // never a cell's.
  std::vector<uint32_t> FCells;
  // Cells with the same candidates share their blocks: far fewer lists
  // than cells, so the blocks a picture uses stay in the cache.
  std::vector<TBlock> FBlocks;
  std::unordered_map<std::string, uint32_t> FLists;  // candidates -> the cell value
};
