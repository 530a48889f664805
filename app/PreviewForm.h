// The preview window "変換後の画像のﾌﾟﾚﾋﾞｭｰ": shows a picture at its full
// size in a scroll box, with scroll bars when it is larger than the window.
// It has no behaviour of its own: its owner hands it a picture and shows it;
// closing it only hides it.
#pragma once

#include <QWidget>

class QScrollArea;
class TImage;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, owned (and freed) by AOwner; centred on the screen
  // when first shown.
  explicit TForm1(QWidget* AOwner = nullptr);
  ~TForm1() override;

  QScrollArea* ScrollBox1;
  TImage* Image1;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  bool FPlaced = false;
};
