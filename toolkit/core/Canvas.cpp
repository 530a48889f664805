/*
 * TCanvas draws through an HDC obtained lazily by Handle, which asks the subclass's CreateHandle.
 * Each drawing call takes the handle first, then fires OnChanging, sets the pen and brush colours
 * as the context's colours, draws, and fires OnChange.
 */
#include "palettra/toolkit/core/Canvas.h"

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Gdi.h"

TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() {
  if (FHandle == nullptr) CreateHandle();
  // A subclass signals that it cannot draw by leaving the handle null.
  if (FHandle == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
  return FHandle;
}

void TCanvas::SetHandle(HDC Value) { FHandle = Value; }

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::MoveTo(int X, int Y) {
  ::MoveToEx(Handle(), X, Y, nullptr);
  // MoveTo fires no events; LineTo moves to FPenPos again before drawing, so the line always
  // starts where this records.
  FPenPos = TPoint{X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  HDC dc = Handle();
  Changing();
  ::SetDCPenColor(dc, ColorToRGB(Pen.Color));
  ::MoveToEx(dc, FPenPos.X, FPenPos.Y, nullptr);
  ::LineTo(dc, X, Y);
  FPenPos = TPoint{X, Y};
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  HDC dc = Handle();
  Changing();
  ::SetDCPenColor(dc, ColorToRGB(Pen.Color));
  ::SetDCBrushColor(dc, ColorToRGB(Brush.Color));
  ::Rectangle(dc, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
  HDC dc = Handle();
  Changing();
  ::SetDCBrushColor(dc, ColorToRGB(Brush.Color));
  ::PatBlt(dc, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, PATCOPY);
  Changed();
}

// Reading a pixel fires no events.
TColor TCanvas::Pixels(int X, int Y) { return TColor(::GetPixel(Handle(), X, Y)); }

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  HDC dc = Handle();
  Changing();
  ::SetPixel(dc, X, Y, ColorToRGB(Color));
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  // The handle is taken before Changing, so a canvas that cannot draw raises before OnChanging
  // fires.
  Handle();
  Changing();
  Graphic->Draw(this, TRect{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
  Changed();
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (Graphic == nullptr) return;
  Handle();
  Changing();
  Graphic->Draw(this, Rect);
  Changed();
}
