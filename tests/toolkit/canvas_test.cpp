// TCanvas on a device context: refusal without a context, pen and brush
// colours (system colours resolved), pixels, and Draw / StretchDraw handing
// the right rectangle to the graphic, with their change events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "palettra/toolkit/core/Canvas.h"
#include "palettra/toolkit/core/Exception.h"
#include "tests/support/Surfaces.h"
#include "toolkit/core/Gdi.h"

using testing_support::TestSurface;

namespace {

// A name for test output paired with the one canvas call to try.
struct CanvasOperation {
  std::string Name;
  std::function<void(TCanvas&)> Run;
};
// Lets gtest print a case by its name.
void PrintTo(const CanvasOperation& c, std::ostream* os) { *os << c.Name; }

class CanvasWithoutContext : public testing::TestWithParam<CanvasOperation> {};

// Every call, even Handle() alone, must throw EInvalidOperation with this message when no device
// context was set; FAIL catches a call that returns normally.
TEST_P(CanvasWithoutContext, RefusesToDraw) {
  TCanvas canvas;
  try {
    GetParam().Run(canvas);
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Canvas does not allow drawing");
  }
}

// The name generator gives each instance its case name, which must be a valid identifier, hence
// the underscores.
INSTANTIATE_TEST_SUITE_P(Operations, CanvasWithoutContext,
                         testing::Values(CanvasOperation{"LineTo", [](TCanvas& c) { c.LineTo(1, 1); }},
                                         CanvasOperation{"FillRect", [](TCanvas& c) { c.FillRect({0, 0, 1, 1}); }},
                                         CanvasOperation{"Rectangle", [](TCanvas& c) { c.Rectangle(0, 0, 2, 2); }},
                                         CanvasOperation{"Pixels", [](TCanvas& c) { c.Pixels(0, 0); }},
                                         CanvasOperation{"Handle", [](TCanvas& c) { c.Handle(); }}),
                         [](const auto& info) { return info.param.Name; });

struct ColorCase {
  std::string Name;
  TColor Color;
  COLORREF Expected;
};
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.Name; }

class ColorToRGBTest : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorToRGBTest, ResolvesSystemColoursAndKeepsRGBValues) {
  EXPECT_EQ(ColorToRGB(GetParam().Color), GetParam().Expected);
}

// System colours resolve to fixed RGB values here; an index past the known ones gives 0.
INSTANTIATE_TEST_SUITE_P(Colors, ColorToRGBTest,
                         testing::Values(ColorCase{"rgb_value_unchanged", 0x123456, 0x123456},
                                         ColorCase{"white_mask_colour", clWhite, 0xFFFFFF},
                                         ColorCase{"button_face", clBtnFace, RGB(240, 240, 240)},
                                         ColorCase{"window_text", clWindowText, RGB(0, 0, 0)},
                                         ColorCase{"highlight", clHighlight, RGB(0, 120, 215)},
                                         ColorCase{"unknown_system_index", TColor(clSystemColor | 0x7F), 0}),
                         [](const auto& info) { return info.param.Name; });

TEST(Canvas, DrawsWithPenAndBrushColoursResolved) {
  TestSurface s(4, 4, 24);
  TCanvas canvas;
  canvas.SetHandle(s.DC());
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect({0, 0, 4, 4});
  // 0xF0F0F0 is clBtnFace resolved to 240, 240, 240.
  EXPECT_EQ(s.Value(3, 3), 0xF0F0F0u);
  canvas.Pen.Color = clRed;
  canvas.MoveTo(0, 1);
  canvas.LineTo(3, 1);
  EXPECT_EQ(canvas.PenPos(), (TPoint{3, 1}));
  EXPECT_EQ(s.Value(2, 1), 0xFF0000u);
  // LineTo stops before (3, 1), so that pixel keeps the brush fill.
  EXPECT_EQ(s.Value(3, 1), 0xF0F0F0u);
  canvas.SetPixels(3, 3, clBlue);
  EXPECT_EQ(canvas.Pixels(3, 3), clBlue);
  // A point outside the 4 x 4 surface reads as -1.
  EXPECT_EQ(canvas.Pixels(4, 0), -1);
}

// A graphic that records where it was asked to draw.
class ProbeGraphic : public TGraphic {
 public:
  // Gives ClassType an address to return; its factory builds a fresh ProbeGraphic.
  static const TGraphicClassInfo Info;
  TGraphicClass ClassType() const override { return &Info; }
  void Draw(TCanvas*, const TRect& Rect) override { Drawn.push_back(Rect); }
  bool GetEmpty() override { return Empty; }
  // A fixed 7 x 5 size, so the rectangle that Draw derives can be checked.
  int32_t GetWidth() override { return 7; }
  int32_t GetHeight() override { return 5; }
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
  void LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) override {}
  void SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) override {}
  std::vector<TRect> Drawn;
  bool Empty = false;
};
const TGraphicClassInfo ProbeGraphic::Info = {"ProbeGraphic", [] { return static_cast<TGraphic*>(new ProbeGraphic); }};

TEST(Canvas, DrawAndStretchDrawHandTheGraphicItsRectangle) {
  TestSurface s(2, 2, 24);
  TCanvas canvas;
  canvas.SetHandle(s.DC());
  int changing = 0, changed = 0;
  canvas.OnChanging = [&](TObject*) { ++changing; };
  canvas.OnChange = [&](TObject*) { ++changed; };
  ProbeGraphic graphic;
  canvas.Draw(3, 4, &graphic);
  canvas.StretchDraw({9, 8, 1, 2}, &graphic);
  // Draw at (3, 4) adds the graphic's 7 x 5 size to give {3, 4, 10, 9}. StretchDraw passes its
  // rectangle unchanged, even with Right below Left.
  EXPECT_EQ(graphic.Drawn, (std::vector<TRect>{{3, 4, 10, 9}, {9, 8, 1, 2}}));
  // Each drawing call fires one OnChanging and one OnChange.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  graphic.Empty = true;
  canvas.Draw(0, 0, &graphic);
  canvas.Draw(0, 0, nullptr);
  EXPECT_EQ(graphic.Drawn.size(), 2u) << "an empty or missing graphic is not drawn";
  // Skipped draws fire no change events.
  EXPECT_EQ(changed, 2);
}

}  // namespace
