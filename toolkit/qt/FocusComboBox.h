// A drop-down list box that always shows when it has the keyboard focus: a
// frame in the highlight colour around its text. Qt's own styles draw a
// focus frame only once the keyboard has moved the focus, and not reliably
// for drop-down lists, yet an arrow key changes the choice as soon as the
// box has the focus.
#pragma once

#include <QComboBox>

class TFocusComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFocusComboBox(QWidget* Parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* Event) override;
};
