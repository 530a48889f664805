// Normal drawing of a TLuDIB: one StretchDIBits call straight from the stored
// pixels and header, RLE and top-down images included, with the image's
// palette realized in the background and nearest-pixel stretching. No
// intermediate image, no decoding by the library, no colour conversion: the
// GDI does all of it in one pass.
#include <cstdint>
#include <limits>

#include "palettra/LuDIB.h"
#include "toolkit/core/Gdi.h"

void TLuDIB::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (InternalDIB == nullptr) return;
  switch (DrawMode) {
    case ldmNormal: DrawNormal(ACanvas, Rect); break;
    case ldmHalftone:
    case ldmHalftoneBW: DrawHalftone(ACanvas, Rect); break;
    default: break;
  }
}

void TLuDIB::DrawNormal(TCanvas* ACanvas, const TRect& Rect) {
  // Extents of rectangles spanning more than an int describe nothing drawable.
  const int64_t width = int64_t(Rect.Right) - Rect.Left, height = int64_t(Rect.Bottom) - Rect.Top;
  if (width < std::numeric_limits<int>::min() || width > std::numeric_limits<int>::max() ||
      height < std::numeric_limits<int>::min() || height > std::numeric_limits<int>::max())
    return;
  HDC dc = ACanvas->Handle();
  HPALETTE palette = GetPalette();
  HPALETTE displaced = nullptr;
  if (palette != nullptr) {
    displaced = SelectPalette(dc, palette, true);
    RealizePalette(dc);
  }
  const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
  const TLuDIBData& data = InternalDIB->Data;
  StretchDIBits(dc, Rect.Left, Rect.Top, int(width), int(height), 0, 0, InternalDIB->Width, InternalDIB->Height,
                data.Bits, size_t(data.BitsSize), data.Info(), DIB_RGB_COLORS, ACanvas->CopyMode);
  SetStretchBltMode(dc, previousMode);
  if (displaced != nullptr) SelectPalette(dc, displaced, true);
}
