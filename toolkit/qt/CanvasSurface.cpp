/*
 * Builds a canvas surface. A QImage is allocated first, and its buffer becomes the bits of a DIB
 * section selected into a memory context that the TCanvas draws on. Drawing therefore writes
 * straight into the image. Before Qt reads an area, Clip keeps it inside the image and MakeOpaque
 * sets the alpha byte of its pixels.
 */
#include "toolkit/qt/CanvasSurface.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "palettra/toolkit/core/Exception.h"

TCanvasSurface::TCanvasSurface(int32_t Width, int32_t Height)
    : FImage(std::max(Width, int32_t(1)), std::max(Height, int32_t(1)), QImage::Format_RGB32) {
  if (FImage.isNull()) throw EOutOfMemory("Out of memory");
  FImage.fill(Qt::black);
  // Taken once after filling; this is the address handed to the section below, so every GDI write
  // lands in FImage.
  FPixels = FImage.bits();

  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = FImage.width();
  info.bmiHeader.biHeight = -FImage.height();  // top-down, as QImage stores its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // A 32-bit row is 4 x width bytes in both layouts, so the rows line up.
  static_assert(DibStride(3, 32) == 12);
  void* bits = nullptr;
  // FPixels and the image's byte count are passed so the section draws into the image's own
  // buffer.
  FBitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, FPixels, 0,
                                 size_t(FImage.sizeInBytes())));
  if (!FBitmap) throw EOutOfResources("Out of system resources");
  FDC.reset(CreateCompatibleDC(nullptr));
  if (!FDC || SelectObject(FDC.get(), FBitmap.get()) == nullptr) throw EOutOfResources("Out of system resources");
  FCanvas = std::make_unique<TCanvas>();
  FCanvas->SetHandle(FDC.get());
}

TCanvasSurface::~TCanvasSurface() {
  // Detaches the canvas from the context before the members are destroyed, so it never holds a
  // deleted handle.
  if (FCanvas) FCanvas->SetHandle(nullptr);
}

QRect TCanvasSurface::Clip(const TRect& Area) const {
  // Corners are ordered, then clamped to the image. Example: Left 50, Right -10 on a 40-wide image
  // gives left 0, right 40, width 40.
  const int left = std::clamp(std::min(Area.Left, Area.Right), 0, FImage.width());
  const int right = std::clamp(std::max(Area.Left, Area.Right), 0, FImage.width());
  const int top = std::clamp(std::min(Area.Top, Area.Bottom), 0, FImage.height());
  const int bottom = std::clamp(std::max(Area.Top, Area.Bottom), 0, FImage.height());
  return QRect(left, top, right - left, bottom - top);
}

// Our GDI leaves the reserved byte of 32-bit pixels at 0; Qt's RGB32 wants 0xFF there.
void TCanvasSurface::MakeOpaque(const QRect& Area) {
  for (int y = Area.top(); y < Area.top() + Area.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(FPixels + qsizetype(y) * FImage.bytesPerLine());
    // Sets only the top byte of each pixel word; the colour bytes stay as drawn.
    for (int x = Area.left(); x < Area.left() + Area.width(); ++x) row[x] |= 0xFF000000u;
  }
}

QImage TCanvasSurface::Snapshot() {
  // The whole image is made opaque before copying, so the snapshot does not change with later
  // drawing.
  MakeOpaque(FImage.rect());
  return FImage.copy();
}

void TCanvasSurface::PaintTo(QPainter& Painter, const TRect& Area) {
  const QRect area = Clip(Area);
  // An area wholly outside the surface clips to empty and draws nothing.
  if (area.isEmpty()) return;
  MakeOpaque(area);
  Painter.drawImage(area.topLeft(), FImage, area);
}
