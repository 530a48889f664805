// The division in its tree form, for the tests: the library's division
// (dib/convert/divide_engine.h) over pixel triples of weight 1, recording
// every set it divides in a tree whose walk maps a pixel to its palette
// entry. The conversions never build the tree (they map distinct colours
// instead); the tests compare them with it and it with the literal reference.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "toolkit/core/Extended.h"

namespace testing_support {

// DivideID: 0 red, 1 green, 2 blue, 3 leaf. Values <= Threshold continue at
// LowerChild, values above it at UpperChild.
struct TDivideNode {
  uint8_t DivideID = 0;
  TExtended Threshold = 0;
  uint8_t PaletteIndex = 0;
  int32_t LowerChild = 0, UpperChild = 0;
  bool operator==(const TDivideNode&) const = default;
};

// Node 0 is the root; NodeCount is the number of node numbers taken. A node
// whose set turned out empty has a number but is never written.
struct TDivideTree {
  int32_t NodeCount = 0;
  TDivideNode Nodes[512];
};

// The division of BGR pixel triples Pixels[Lo, Hi) as the set at Depth, down
// to MaxDepth, recording every division in Tree: node NodeIndex stands for
// the whole set; child node numbers are taken from Tree.NodeCount in
// depth-first order, the upper child before the lower. Palette and progress
// as DivideColorSamples. Taking a number at or past 512 raises ELuDIBAssert
// "DividePixels: Invalid Arguments".
void DividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels, RGBQUAD* Palette,
                  int32_t& PaletteCount, TDivideTree& Tree, int32_t NodeIndex, const TLuProgressProc& Progress);

// Divides every pixel of the 24-bit Src to MaxDepth (8 or 4), filling
// Palette[0 .. PaletteCount) and Tree from node 0.
void BuildDivideTree(const TLuDIBData& Src, int32_t& PaletteCount, RGBQUAD* Palette, TDivideTree& Tree,
                     int32_t MaxDepth, const TLuProgressProc& Progress);

}  // namespace testing_support
