// The image control: shows its picture one to one from its top-left corner,
// unstretched and uncentred. With AutoSize on, the control takes the
// picture's size whenever the picture changes to one with a non-zero width
// and height, so that a scroll area around it scrolls over the whole image.
#pragma once

#include <QWidget>
#include <memory>

#include "palettra/toolkit/core/Graphic.h"

class TImage : public QWidget {
  Q_OBJECT

 public:
  // 105 x 105, AutoSize off, an empty picture.
  explicit TImage(QWidget* AOwner = nullptr);
  ~TImage() override;

  TPicture* Picture() const { return FPicture.get(); }

  bool AutoSize() const { return FAutoSize; }
  // Switching it on sizes the control to a picture it already holds.
  void SetAutoSize(bool Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void PictureChanged(TObject* Sender);
  void FitToPicture();

  std::unique_ptr<TPicture> FPicture;
  bool FAutoSize = false;
};
