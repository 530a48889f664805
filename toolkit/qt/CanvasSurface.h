// Lets a widget paint through the toolkit's canvas: the canvas draws with our
// own GDI into a 32-bit top-down DIB section whose pixels are those of a
// QImage (Format_RGB32 has the DIB's blue, green, red, reserved byte order),
// and the part that was drawn on is then painted by Qt. Nothing is copied
// between the two.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>

#include "palettra/toolkit/core/Canvas.h"
#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/core/Gdi.h"

class QPainter;

class TCanvasSurface {
 public:
  // A black surface of Width x Height pixels (at least 1 x 1). EOutOfMemory
  // "Out of memory" when the pixels cannot be had, EOutOfResources "Out of
  // system resources" when the GDI refuses them.
  TCanvasSurface(int32_t Width, int32_t Height);
  ~TCanvasSurface();
  TCanvasSurface(const TCanvasSurface&) = delete;
  TCanvasSurface& operator=(const TCanvasSurface&) = delete;

  TCanvas* Canvas() const { return FCanvas.get(); }
  // A copy of the pixels drawn so far, opaque.
  QImage Snapshot();

  // Paints Area of the surface (clipped to it) onto Painter at the same
  // position; the rest of the painter's device is left alone.
  void PaintTo(QPainter& Painter, const TRect& Area);

 private:
  QRect Clip(const TRect& Area) const;
  void MakeOpaque(const QRect& Area);

  struct TBitmapDeleter {
    void operator()(TGdiBitmap* Bitmap) const { DeleteObject(Bitmap); }
  };
  struct TDCDeleter {
    void operator()(TDeviceContext* DC) const { DeleteDC(DC); }
  };

  // Released in reverse order: the canvas lets go of the context, the context
  // of the bitmap, and the bitmap of the image's pixels.
  QImage FImage;
  uchar* FPixels = nullptr;  // FImage's buffer, never detached: the section draws into it
  std::unique_ptr<TGdiBitmap, TBitmapDeleter> FBitmap;
  std::unique_ptr<TDeviceContext, TDCDeleter> FDC;
  std::unique_ptr<TCanvas> FCanvas;
};
