// Design record: painting renders only the part of the picture that Qt asks
// for, through the toolkit's canvas into a surface the size of that part,
// with the picture drawn shifted so the part lands at the surface's origin.
// A preview may be far larger than the screen; a surface per exposed
// rectangle keeps memory bounded by what is visible, and a scroll only
// renders the strip it uncovers. Outside the picture nothing is painted: the
// parent's background shows, as for the toolkit's image control.
#include "app/Image.h"

#include <QPaintEvent>
#include <QPainter>

#include "toolkit/qt/CanvasSurface.h"

TImage::TImage(QWidget* AOwner) : QWidget(AOwner), FPicture(std::make_unique<TPicture>()) {
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
  resize(105, 105);
}

TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  FitToPicture();
}

void TImage::FitToPicture() {
  if (!FAutoSize) return;
  const int32_t width = FPicture->Width();
  const int32_t height = FPicture->Height();
  if (width > 0 && height > 0) resize(width, height);
}

void TImage::PictureChanged(TObject*) {
  FitToPicture();
  update();
}

void TImage::paintEvent(QPaintEvent* Event) {
  TGraphic* graphic = FPicture->Graphic();
  if (graphic == nullptr) return;
  const QRect area = Event->rect().intersected(QRect(0, 0, FPicture->Width(), FPicture->Height()));
  if (area.isEmpty()) return;
  TCanvasSurface surface(area.width(), area.height());
  surface.Canvas()->Draw(-area.x(), -area.y(), graphic);
  QPainter painter(this);
  painter.translate(area.topLeft());
  surface.PaintTo(painter, TRect{0, 0, area.width(), area.height()});
}
