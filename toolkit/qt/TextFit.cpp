// Design record: one font for the whole control, chosen for its widest
// text, so the box does not change size under the user as the selection
// moves. The rooms are taken from the style in force, the same geometry it
// draws with, so a theme with a wider arrow or frame is measured as it is.
#include "toolkit/qt/TextFit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace {

// Qt draws a drop-down box's current text one pixel in from each side of
// its edit field.
constexpr int kComboLabelMargin = 1;

int Widest(const QFont& Font, const QStringList& Texts) {
  const QFontMetrics metrics(Font);
  int widest = 0;
  for (const QString& text : Texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest;
}

QFont WithPixelSize(QFont Font, int PixelSize) {
  Font.setPixelSize(PixelSize);
  return Font;
}

QStringList ComboItems(const QComboBox* Box) {
  QStringList items;
  for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
  return items;
}

void UpdateComboTip(QComboBox* Box) {
  const QString text = Box->currentText();
  const bool fits = QFontMetrics(Box->font()).horizontalAdvance(text) <= ComboTextRoom(Box);
  Box->setToolTip(fits ? QString() : text);
}

}  // namespace

int ComboTextRoom(const QComboBox* Box) {
  QStyleOptionComboBox option;
  option.initFrom(Box);
  option.editable = Box->isEditable();
  option.frame = Box->hasFrame();
  option.subControls = QStyle::SC_All;
  const QRect field = Box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Box);
  return field.width() - 2 * kComboLabelMargin;
}

int ListTextRoom(const QListWidget* List) {
  // The item view draws its text this far in from each side of the item.
  const int margin = List->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List) + 1;
  return List->contentsRect().width() - 2 * margin;
}

int FittingPixelSize(const QFont& Font, const QStringList& Texts, int Room) {
  const int designed = Font.pixelSize() > 0 ? Font.pixelSize() : QFontInfo(Font).pixelSize();
  for (int size = designed; size > kMinFittedPixelSize; --size)
    if (Widest(WithPixelSize(Font, size), Texts) <= Room) return size;
  return std::min(designed, kMinFittedPixelSize);
}

void FitComboItems(QComboBox* Box, const QFont& Designed) {
  Box->setFont(WithPixelSize(Designed, FittingPixelSize(Designed, ComboItems(Box), ComboTextRoom(Box))));
  QObject::connect(Box, &QComboBox::currentIndexChanged, Box, [Box] { UpdateComboTip(Box); });
  UpdateComboTip(Box);
}

void FitLabelText(QLabel* Label, const QFont& Designed, int Room) {
  const QString text = Label->text();
  const QFont font = WithPixelSize(Designed, FittingPixelSize(Designed, {text}, Room));
  Label->setFont(font);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(text);
  Label->resize(std::min(std::max(width, Label->sizeHint().width()), Room), std::max(Label->height(), metrics.height()));
  Label->setToolTip(width > Room ? text : QString());
}

void FitListItems(QListWidget* List, const QFont& Designed) {
  QStringList texts;
  for (int i = 0; i < List->count(); ++i) texts << List->item(i)->text();
  const QFont fitted = WithPixelSize(Designed, FittingPixelSize(Designed, texts, ListTextRoom(List)));
  List->setFont(fitted);
  const QFontMetrics metrics(fitted);
  const int room = ListTextRoom(List);
  for (int i = 0; i < List->count(); ++i) {
    QListWidgetItem* item = List->item(i);
    item->setToolTip(metrics.horizontalAdvance(item->text()) <= room ? QString() : item->text());
  }
}
