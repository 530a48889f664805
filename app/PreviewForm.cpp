/*
 * Builds the preview window as a margin-free layout holding a frameless scroll area, whose child
 * is an auto-sizing image, so a picture larger than the client area gets scroll bars; the window
 * is centred on its screen's available area once, at its first show that the program makes.
 */
#include "app/PreviewForm.h"

#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/Image.h"
#include "toolkit/qt/Fonts.h"

namespace {

// The designed client area; with the system's frame the window is 423 x 300.
constexpr int kClientWidth = 415;
constexpr int kClientHeight = 273;

}  // namespace

TForm1::TForm1(QWidget* AOwner) : QWidget(AOwner, Qt::Window) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr("変換後の画像のﾌﾟﾚﾋﾞｭｰ"));
  setFont(ToolkitFont("ＭＳ Ｐゴシック", -12));
  resize(kClientWidth, kClientHeight);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  // Not resizable, so the image keeps its picture's size instead of stretching to the viewport.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Image1 = new TImage;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->resize(415, 324);
  Image1->SetAutoSize(true);
  ScrollBox1->setWidget(Image1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox1);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Shows that come from the window system leave the position alone; FPlaced limits centring to
  // one time.
  if (FPlaced || Event->spontaneous()) return;
  FPlaced = true;
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}
