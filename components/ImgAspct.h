// The aspect-preserving picture control: it owns a picture and draws it
// scaled to fit its rectangle, keeping the picture's aspect ratio and
// centring it along the axis with room to spare. Smaller pictures are
// enlarged, larger ones shrunk.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "palettra/toolkit/core/Graphic.h"
#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/core/Extended.h"

// Value rounded to the 40 significant bits of the toolkit's 48-bit real, a
// remainder of half a unit or more rounding up (away from zero).
TExtended RoundToReal48(const TExtended& Value);

// Where a control of Width x Height draws a picture of PictureWidth x
// PictureHeight (left, top, right, bottom): the scale factors are 48-bit
// reals, the drawn extent and the centring offset are truncated toward zero.
// A picture dimension of 0 makes both factors 0.
TRect AspectRect(int32_t Width, int32_t Height, int32_t PictureWidth, int32_t PictureHeight);

class TImageAspect : public QWidget {
  Q_OBJECT

 public:
  // 32 x 32, AutoSize on, an empty picture.
  explicit TImageAspect(QWidget* AOwner = nullptr);
  ~TImageAspect() override;

  TPicture* Picture() const { return FPicture.get(); }
  // Takes a copy of Value's graphic (sharing its image); with AutoSize on and a
  // graphic, the control then takes the picture's size.
  void SetPicture(TPicture* Value);

  bool AutoSize() const { return FAutoSize; }
  // Switching AutoSize on with a graphic sizes the control to the picture; the
  // control is repainted at once either way.
  void SetAutoSize(bool Value);

  // The handler of a size message sent to the control. Qt's resize events are
  // the toolkit's own position notices, which do not count as one: resizing the
  // control never switches AutoSize off by itself.
  void WMSize();

  // The rectangle the picture is drawn into at the control's current size.
  TRect TargetRect() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void PictureChanged(TObject* Sender);
  void SetBounds(int Left, int Top, int Width, int Height);

  std::unique_ptr<TPicture> FPicture;
  bool FAutoSize = true;
};
