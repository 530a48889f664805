#include "toolkit/qt/FocusComboBox.h"

#include <QPainter>
#include <QStyleOptionComboBox>

TFocusComboBox::TFocusComboBox(QWidget* Parent) : QComboBox(Parent) {}

void TFocusComboBox::paintEvent(QPaintEvent* Event) {
  QComboBox::paintEvent(Event);
  if (!hasFocus()) return;
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Around the text, inside the box's own frame and left of its arrow.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Highlight));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(field.adjusted(-1, -1, 0, 0));
}
