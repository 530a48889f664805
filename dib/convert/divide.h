// The variance-split palette builder: divides a set of colours at the mean of
// the channel with the largest weighted variance, down to a fixed depth, and
// makes one palette entry of every non-empty set at the last level.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

// One weighted colour. Count is the weight on entry (at least 1) and the
// palette index of the sample's leaf once the division has emitted that leaf;
// Key is the caller's and is only carried along.
struct TLuColorSample {
  int32_t Red, Green, Blue, Count, Key;
};
static_assert(sizeof(TLuColorSample) == 20);

// DivideID: 0 red, 1 green, 2 blue, 3 leaf. Values <= Threshold continue at
// LowerChild, values above it at UpperChild.
struct TLuDivideNode {
  uint8_t DivideID;
  long double Threshold;
  uint8_t PaletteIndex;
  int32_t LowerChild, UpperChild;
};

// Node 0 is the root; NodeCount is the number of node numbers taken. A node
// whose set turned out empty has a number but is never written.
struct TLuDivideTree {
  int32_t NodeCount;
  TLuDivideNode Nodes[512];
};

// Divides Samples[Lo, Hi) as the set at Depth, down to MaxDepth (at most 8).
// Palette entries are appended at PaletteCount in depth-first leaf order, the
// part above the threshold first; every sample's Count becomes the index of
// its leaf; the samples come back reordered. Progress is called exactly
// 2^(MaxDepth - Depth) times, once per leaf position in that order, empty
// positions included. The result depends only on the multiset of samples and
// weights. Raises nothing itself except ELuDIBAssert for a depth outside
// 0 <= Depth <= MaxDepth <= 8 or a palette that would pass 256 entries; an
// exception from Progress passes through with the division abandoned.
void DivideColorSamples(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, TLuColorSample* Samples,
                        RGBQUAD* Palette, int32_t& PaletteCount, const TLuProgressProc& Progress);

// The same division over BGR pixel triples of weight 1, recording every
// division in Tree: node NodeIndex stands for Pixels[Lo, Hi); child node
// numbers are taken from Tree.NodeCount in depth-first order, the upper child
// before the lower. Taking a number at or past 512 raises ELuDIBAssert.
void DividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels, RGBQUAD* Palette,
                  int32_t& PaletteCount, TLuDivideTree& Tree, int32_t NodeIndex, const TLuProgressProc& Progress);
