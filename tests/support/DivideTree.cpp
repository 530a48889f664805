/*
 * Runs the library's division over packed BGR triples of weight 1 and records every set it divides
 * into a TDivideTree through TTreeSink. The division calls Inner for each divided set, Upper and
 * Lower to number that set's children, and Leaf for each set that becomes one palette entry.
 * BuildDivideTree copies the source rows without padding and divides all of them from node 0, with
 * NodeCount starting at 1 for the root.
 */
#include "tests/support/DivideTree.h"

#include <algorithm>
#include <vector>

#include "dib/convert/divide_engine.h"
#include "dib/convert/source_rows.h"

namespace testing_support {

namespace {

using namespace lu_divide;

struct TPixelTriple {
  uint8_t Blue, Green, Red;
};
// The cast in DividePixels reads each three consecutive bytes as one triple, so no padding may sit
// between the fields.
static_assert(sizeof(TPixelTriple) == 3);

struct TTripleTraits {
  template <int Ch>
  static unsigned Value(const TPixelTriple& p) {
    if constexpr (Ch == kRed) return p.Red;
    else if constexpr (Ch == kGreen) return p.Green;
    else return p.Blue;
  }
  // Each pixel counts once, so a set's weight is its pixel count.
  static uint64_t Weight(const TPixelTriple&) { return 1; }
};

class TTreeSink {
 public:
  using Node = int32_t;
  explicit TTreeSink(TDivideTree& Tree) : FTree(Tree) {}

  void Inner(Node At, int Channel, const TExtended& Threshold) {
    TDivideNode& n = FTree.Nodes[At];
    n.DivideID = uint8_t(Channel);
    n.Threshold = Threshold;
    n.PaletteIndex = 0;
  }
  // Both hand out the next free node number and store it in the parent, so numbers follow the
  // order in which the division asks for children.
  Node Upper(Node At) { return FTree.Nodes[At].UpperChild = FTree.NodeCount++; }
  Node Lower(Node At) { return FTree.Nodes[At].LowerChild = FTree.NodeCount++; }
  void Leaf(TPixelTriple*, TPixelTriple*, BYTE Index, Node At) {
    TDivideNode& n = FTree.Nodes[At];
    n.DivideID = 3;
    n.Threshold = 0;
    n.PaletteIndex = Index;
    n.LowerChild = 0;
    n.UpperChild = 0;
  }

 private:
  TDivideTree& FTree;
};

}  // namespace

void DividePixels(int32_t Lo, int32_t Hi, int32_t Depth, int32_t MaxDepth, uint8_t* Pixels, RGBQUAD* Palette,
                  int32_t& PaletteCount, TDivideTree& Tree, int32_t NodeIndex, const TLuProgressProc& Progress) {
  CheckDivision(Depth, MaxDepth, PaletteCount, "DividePixels");
  // A division below Depth takes at most two numbers per divided set.
  const int32_t numbersTaken = (int32_t(2) << (MaxDepth - Depth)) - 2;
  DIBAssert(0 <= Lo && Lo <= Hi && 0 <= NodeIndex && NodeIndex < 512 && Tree.NodeCount >= 0 &&
                Tree.NodeCount <= 512 - numbersTaken,
            "DividePixels: Invalid Arguments");
  TTreeSink sink(Tree);
  TDivision<TPixelTriple, TTripleTraits, TTreeSink> division(reinterpret_cast<TPixelTriple*>(Pixels), MaxDepth,
                                                             Palette, PaletteCount, Progress, sink);
  division.Run(Lo, Hi, Depth, NodeIndex);
}

void BuildDivideTree(const TLuDIBData& Src, int32_t& PaletteCount, RGBQUAD* Palette, TDivideTree& Tree,
                     int32_t MaxDepth, const TLuProgressProc& Progress) {
  const TSourceRows rows = SourceRows(Src, "BuildDivideTree");
  Tree.NodeCount = 1;
  PaletteCount = 0;
  // Rows are copied without their padding, 3 * Width bytes each, so pixel i starts at byte 3 * i
  // of the packed buffer.
  const int64_t rowBytes = rows.Width > 0 ? 3 * int64_t(rows.Width) : 0;
  const int64_t pixelCount = rows.Width > 0 ? int64_t(rows.Width) * rows.Height : 0;
  std::vector<uint8_t> pixels(size_t(rowBytes * rows.Height));
  for (int64_t y = 0; y < rows.Height; ++y)
    std::copy(rows.Row(y), rows.Row(y) + rowBytes, pixels.data() + rowBytes * y);
  DividePixels(0, int32_t(pixelCount), 0, MaxDepth, pixels.data(), Palette, PaletteCount, Tree, 0, Progress);
}

}  // namespace testing_support
