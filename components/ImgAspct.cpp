// Design record: fitting a picture into the control.
//
// Paint forms two scale factors, control width / picture width and control
// height / picture height, and lets the smaller one limit: the picture spans
// the control along that axis and is centred along the other. The factors
// are kept as the toolkit's 48-bit real (40 significant bits) after an
// extended-precision division, and the drawn extent is the other picture
// dimension times the factor, truncated. This is not exact arithmetic and is
// kept so on purpose: 113 / 300 rounds down in 40 bits, so a 300 x 300
// picture in a 113 x 113 control is drawn 113 wide and 112 high, flush with
// the top; exact arithmetic would give 113. The offset of the centred axis is
// (room - drawn) / 2 truncated, so an odd leftover puts the smaller half
// first (84 rows in 113: 14 above, 15 below).
//
// Only the Picture writer and switching AutoSize on resize the control;
// assigning a graphic to Picture.Graphic only redraws. The control paints
// nothing but the picture: the parent's background shows around it.
#include "components/ImgAspct.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "toolkit/qt/CanvasSurface.h"
#include "toolkit/qt/Component.h"

namespace {

constexpr int kReal48Digits = 40;

int32_t Truncate(const TExtended& Value) {
  using std::trunc;
  return static_cast<int32_t>(trunc(Value));
}

}  // namespace

TExtended RoundToReal48(const TExtended& Value) {
  using std::fabs, std::floor, std::frexp, std::isfinite, std::ldexp;
  if (Value == 0 || !isfinite(Value)) return Value;
  int exponent = 0;
  const TExtended mantissa = frexp(fabs(Value), &exponent);  // [0.5, 1)
  // Exact: the 64-bit mantissa scaled by a power of two.
  const TExtended scaled = ldexp(mantissa, kReal48Digits);
  TExtended kept = floor(scaled);
  if (scaled - kept >= TExtended(0.5)) kept += 1;
  const TExtended rounded = ldexp(kept, exponent - kReal48Digits);
  return Value < 0 ? -rounded : rounded;
}

TRect AspectRect(int32_t Width, int32_t Height, int32_t PictureWidth, int32_t PictureHeight) {
  TExtended horizontal = 0;
  TExtended vertical = 0;
  if (PictureWidth != 0 && PictureHeight != 0) {
    horizontal = RoundToReal48(TExtended(Width) / PictureWidth);
    vertical = RoundToReal48(TExtended(Height) / PictureHeight);
  }
  if (horizontal > vertical) {
    const int32_t drawn = Truncate(PictureWidth * vertical);
    const int32_t left = int32_t((int64_t(Width) - drawn) / 2);
    return {left, 0, int32_t(int64_t(left) + drawn), Height};
  }
  const int32_t drawn = Truncate(PictureHeight * horizontal);
  const int32_t top = int32_t((int64_t(Height) - drawn) / 2);
  return {0, top, Width, int32_t(int64_t(top) + drawn)};
}

TImageAspect::TImageAspect(QWidget* AOwner) : QWidget(AOwner), FPicture(std::make_unique<TPicture>()) {
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
  resize(32, 32);
}

TImageAspect::~TImageAspect() { FPicture->OnChange = nullptr; }

void TImageAspect::SetBounds(int Left, int Top, int Width, int Height) { setGeometry(Left, Top, Width, Height); }

void TImageAspect::SetPicture(TPicture* Value) {
  FPicture->Assign(Value);
  if (FAutoSize && FPicture->Graphic() != nullptr) SetBounds(x(), y(), FPicture->Width(), FPicture->Height());
}

void TImageAspect::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (FAutoSize && FPicture->Graphic() != nullptr) SetBounds(x(), y(), FPicture->Width(), FPicture->Height());
  repaint();
}

void TImageAspect::WMSize() {
  if (FAutoSize && FPicture->Graphic() != nullptr &&
      (FPicture->Width() != width() || FPicture->Height() != height()))
    SetAutoSize(false);
  repaint();
}

TRect TImageAspect::TargetRect() const { return AspectRect(width(), height(), FPicture->Width(), FPicture->Height()); }

void TImageAspect::PictureChanged(TObject*) { update(); }

void TImageAspect::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (TGraphic* graphic = FPicture->Graphic()) {
    TCanvasSurface surface(width(), height());
    const TRect target = TargetRect();
    surface.Canvas()->StretchDraw(target, graphic);
    surface.PaintTo(painter, target);
  }
  if (IsDesigning(this)) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}
