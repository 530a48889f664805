// A menu bar that wraps onto a second row when the window is too narrow for
// its entries, as a Windows menu bar does, instead of hiding the last ones
// behind an extension button where a user would not look for them.
#pragma once

#include <QWidget>

class QAction;
class QMenuBar;

class TMenuRows : public QWidget {
 public:
  explicit TMenuRows(QWidget* Parent = nullptr);

  // The row entries are added to; entries move from it to the second row
  // only through Wrap.
  QMenuBar* FirstRow() const { return FRows[0]; }
  QMenuBar* SecondRow() const { return FRows[1]; }
  // The row that shows Entry (a command, or a menu's menuAction()), or null.
  QMenuBar* RowOf(const QAction* Entry) const;
  // Every entry, in order, the first row's before the second's.
  QList<QAction*> Entries() const;

  // Moves the trailing entries of the first row that would not be shown
  // whole on a bar Width pixels wide onto the second row, which is shown
  // only when it holds any. Call once the entries and their texts are in
  // place; the second row then keeps its entries.
  void Wrap(int Width);

 protected:
  // The arrow keys run across both rows as across one bar: Right on the
  // last entry of a row goes on to the first of the other, Left on the
  // first goes back to the last of the other. An entry with a menu is
  // reached with its menu open; a command on the first row is highlighted
  // as the Alt key highlights it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Leaves Row's keyboard navigation and closes its open menu.
  static void Leave(QMenuBar* Row);
  // Makes Entry of Row the current one, as described at eventFilter.
  void Enter(QMenuBar* Row, QAction* Entry);

  QMenuBar* FRows[2];
};
