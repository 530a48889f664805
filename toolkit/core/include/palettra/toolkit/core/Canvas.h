// The canvas: drawing operations with a pen, a brush and a copy mode on a
// device context it does not own. A canvas without a context asks
// CreateHandle for one; the plain canvas has none to give and refuses to
// draw.
#pragma once

#include <cstdint>

#include "palettra/toolkit/core/Colors.h"
#include "palettra/toolkit/core/Graphic.h"
#include "palettra/toolkit/core/WinTypes.h"

struct TPen {
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
};

class TCanvas : public TPersistent {
 public:
  TCanvas() = default;
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The context drawn on, created by CreateHandle when there is none yet;
  // EInvalidOperation "Canvas does not allow drawing" when still none.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // The raster operation of Draw and StretchDraw.
  DWORD CopyMode = SRCCOPY;
  TPen Pen;
  TBrush Brush;

  TPoint PenPos() const { return FPenPos; }
  void MoveTo(int X, int Y);
  // A line from the pen position to (X, Y), the end point excluded.
  void LineTo(int X, int Y);
  // Pen outline of [X1, X2) x [Y1, Y2), brush inside.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& Rect) { Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  // Fills [Left, Right) x [Top, Bottom) with the brush.
  void FillRect(const TRect& Rect);
  // The colour of a pixel as an RGB value; -1 outside the surface.
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Color);

  // The graphic at its own size with its top left corner at (X, Y); nothing
  // for a null or empty graphic.
  void Draw(int X, int Y, TGraphic* Graphic);
  // The graphic fitted into Rect (Right < Left or Bottom < Top mirrors).
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);

  std::string ClassName() const override { return "TCanvas"; }

  // Fired around every drawing operation.
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changed();
  virtual void Changing();
  virtual void CreateHandle() {}

 private:
  HDC FHandle = nullptr;
  TPoint FPenPos;
};
