// The drawing primitives of our GDI: pen and brush colours, lines,
// rectangles, pattern fills and single pixels, all clipped to the surface.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "toolkit/core/Gdi.h"
#include "toolkit/core/GdiPixels.h"

using gdi_detail::ColorToValue;

namespace {

// A point outside the surface is dropped silently; LineTo and Rectangle depend on this for their
// clipping.
void PutValue(TGdiBitmap& Surface, int64_t X, int64_t Y, uint32_t Value) {
  if (X < 0 || Y < 0 || X >= Surface.Width || Y >= Surface.Height) return;
  gdi_detail::WriteValues(Surface.Row(int32_t(Y)), Surface.BitCount, int32_t(X), 1, &Value);
}

// Applies a raster operation without source to a rectangle with positive
// extents, clipped to the surface.
void FillArea(TGdiBitmap& Surface, int64_t X, int64_t Y, int64_t Width, int64_t Height, const gdi_detail::TRop& Rop) {
  // The rectangle is clipped to the surface. For example, X -5 with Width 10 on a 4-pixel-wide
  // surface covers columns 0 to 3.
  const int64_t x0 = std::max<int64_t>(X, 0), x1 = std::min<int64_t>(X + Width, Surface.Width);
  const int64_t y0 = std::max<int64_t>(Y, 0), y1 = std::min<int64_t>(Y + Height, Surface.Height);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t n = size_t(x1 - x0);
  std::vector<uint32_t> dest(n), result(n);
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = Surface.Row(int32_t(y));
    // Destination pixels are read only when the operation uses them; otherwise dest keeps its
    // zeros, and Apply gets no source.
    if (Rop.UsesDest()) gdi_detail::ReadValues(row, Surface.BitCount, int32_t(x0), n, dest.data());
    Rop.Apply(nullptr, dest.data(), result.data(), n);
    gdi_detail::WriteValues(row, Surface.BitCount, int32_t(x0), n, result.data());
  }
}

}  // namespace

COLORREF SetDCPenColor(HDC DC, COLORREF Color) {
  if (DC == nullptr) return CLR_INVALID;
  return std::exchange(DC->PenColor, Color);
}

COLORREF SetDCBrushColor(HDC DC, COLORREF Color) {
  if (DC == nullptr) return CLR_INVALID;
  return std::exchange(DC->BrushColor, Color);
}

bool MoveToEx(HDC DC, int X, int Y, TPoint* Old) {
  if (DC == nullptr) return false;
  if (Old != nullptr) *Old = DC->Position;
  DC->Position = TPoint{X, Y};
  return true;
}

bool LineTo(HDC DC, int X, int Y) {
  if (DC == nullptr || DC->Bitmap == nullptr) return false;
  TGdiBitmap& surface = *DC->Bitmap;
  const int64_t fromX = DC->Position.X, fromY = DC->Position.Y;
  // The position moves to the end point even when the line draws nothing.
  DC->Position = TPoint{X, Y};
  // A line wholly beside the surface touches none of it, however long.
  if ((fromX < 0 && X < 0) || (fromY < 0 && Y < 0) || (fromX >= surface.Width && X >= surface.Width) ||
      (fromY >= surface.Height && Y >= surface.Height))
    return true;
  const uint32_t value = ColorToValue(surface, DC->PenColor);
  // Bresenham, stopping one pixel short of the end point as GDI lines do.
  int64_t x = fromX, y = fromY;
  // dy is kept negative, as in the usual error-term form of Bresenham, and the error starts at dx
  // + dy.
  const int64_t dx = std::abs(int64_t(X) - x), dy = -std::abs(int64_t(Y) - y);
  const int sx = x < X ? 1 : -1, sy = y < Y ? 1 : -1;
  int64_t error = dx + dy;
  // The test runs before plotting, so the end point itself is never drawn; a line of zero length
  // draws nothing at all.
  while (x != X || y != Y) {
    // Past the far edge in the direction of travel the line never returns.
    if ((sx > 0 && x >= surface.Width) || (sx < 0 && x < 0) || (sy > 0 && y >= surface.Height) || (sy < 0 && y < 0))
      break;
    PutValue(surface, x, y, value);
    const int64_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
  return true;
}

bool Rectangle(HDC DC, int Left, int Top, int Right, int Bottom) {
  if (DC == nullptr || DC->Bitmap == nullptr) return false;
  TGdiBitmap& surface = *DC->Bitmap;
  const int64_t l = std::min(Left, Right), r = std::max(Left, Right);
  const int64_t t = std::min(Top, Bottom), b = std::max(Top, Bottom);
  // The corners may come in either order. A rectangle less than one pixel wide or tall draws
  // nothing and still succeeds.
  if (r - l < 1 || b - t < 1) return true;
  // The inside, one pixel in from each edge, is filled only when the rectangle is wider and taller
  // than 2. For example, a 3 x 3 rectangle fills just its centre pixel.
  if (r - l > 2 && b - t > 2) FillArea(surface, l + 1, t + 1, r - l - 2, b - t - 2, {surface, PATCOPY, DC->BrushColor});
  const uint32_t pen = ColorToValue(surface, DC->PenColor);
  // The outline is drawn after the fill, on columns l to r - 1 and rows t to b - 1, so it stays
  // inside [Left, Right) x [Top, Bottom).
  for (int64_t x = l; x < r; ++x) {
    PutValue(surface, x, t, pen);
    PutValue(surface, x, b - 1, pen);
  }
  for (int64_t y = t; y < b; ++y) {
    PutValue(surface, l, y, pen);
    PutValue(surface, r - 1, y, pen);
  }
  return true;
}

bool PatBlt(HDC DC, int X, int Y, int Width, int Height, DWORD Rop) {
  if (DC == nullptr || DC->Bitmap == nullptr) return false;
  const gdi_detail::TRop rop(*DC->Bitmap, Rop, DC->BrushColor);
  // An operation that reads a source is refused and returns false.
  if (rop.UsesSource()) return false;
  // A negative extent starts the rectangle that far left or up, computed in 64 bits so that X +
  // Width cannot overflow. For example, X 10 with Width -4 covers columns 6 to 9.
  const int64_t x = Width < 0 ? int64_t(X) + Width : X, y = Height < 0 ? int64_t(Y) + Height : Y;
  FillArea(*DC->Bitmap, x, y, std::abs(int64_t(Width)), std::abs(int64_t(Height)), rop);
  return true;
}

COLORREF SetPixel(HDC DC, int X, int Y, COLORREF Color) {
  if (DC == nullptr || DC->Bitmap == nullptr) return CLR_INVALID;
  TGdiBitmap& surface = *DC->Bitmap;
  if (X < 0 || Y < 0 || X >= surface.Width || Y >= surface.Height) return CLR_INVALID;
  const uint32_t value = ColorToValue(surface, Color);
  PutValue(surface, X, Y, value);
  // This reports the colour actually stored, which is the nearest table entry on a palette
  // surface, not the colour asked for.
  return gdi_detail::ValueToColor(surface, value);
}

COLORREF GetPixel(HDC DC, int X, int Y) {
  if (DC == nullptr || DC->Bitmap == nullptr) return CLR_INVALID;
  const TGdiBitmap& surface = *DC->Bitmap;
  if (X < 0 || Y < 0 || X >= surface.Width || Y >= surface.Height) return CLR_INVALID;
  uint32_t value = 0;
  gdi_detail::ReadValues(surface.Row(Y), surface.BitCount, X, 1, &value);
  return gdi_detail::ValueToColor(surface, value);
}
