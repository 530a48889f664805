// Design record: two ordinary menu bars, one above the other, so every entry
// keeps what a menu bar gives it (its mnemonic as a window shortcut, mouse
// tracking across the titles of its row, the style's look). Only the first
// row answers a lone Alt key, so that pressing it highlights one title, not
// one on each row. Where an entry fits is asked of the first row itself,
// laid out at the final width, so the style's margins and spacing count as
// they will on screen.
//
// Arrow keys: a row handles Left and Right itself, wrapping within its own
// entries; an open menu hands them to the row that opened it. A filter on
// each row takes the two keys at the row's ends instead and moves to the
// other row. Qt offers no public call that starts a bar's keyboard
// navigation, so reaching a command on the first row replays what the Alt
// key sends: an Alt shortcut-override to the window, then its release.
#include "toolkit/qt/MenuRows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace {

// The second row leaves the lone Alt key to the first.
class TNoAltNavigationStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

}  // namespace

TMenuRows::TMenuRows(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QMenuBar*& row : FRows) {
    row = new QMenuBar(this);
    row->setNativeMenuBar(false);
    layout->addWidget(row);
  }
  for (QMenuBar* row : FRows) row->installEventFilter(this);
  auto* style = new TNoAltNavigationStyle;
  style->setParent(FRows[1]);
  FRows[1]->setStyle(style);
  FRows[1]->hide();
}

QMenuBar* TMenuRows::RowOf(const QAction* Entry) const {
  for (QMenuBar* row : FRows)
    if (row->actions().contains(const_cast<QAction*>(Entry))) return row;
  return nullptr;
}

QList<QAction*> TMenuRows::Entries() const { return FRows[0]->actions() + FRows[1]->actions(); }

void TMenuRows::Wrap(int Width) {
  QMenuBar* first = FRows[0];
  first->ensurePolished();
  first->resize(Width, first->sizeHint().height());
  const QList<QAction*> entries = first->actions();
  // The first entry stays whatever its width: a row is never left empty.
  qsizetype keep = 1;
  while (keep < entries.size() && first->rect().contains(first->actionGeometry(entries[keep]))) ++keep;
  QList<QAction*> moved;
  for (qsizetype i = keep; i < entries.size(); ++i) moved << entries[i];
  for (QAction* entry : moved) first->removeAction(entry);
  FRows[1]->addActions(moved);
  FRows[1]->setVisible(!FRows[1]->actions().isEmpty());
}

bool TMenuRows::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(Event)->key();
  if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
  const int from = Watched == FRows[0] ? 0 : Watched == FRows[1] ? 1 : -1;
  if (from < 0 || FRows[1]->actions().isEmpty()) return false;
  QMenuBar* row = FRows[from];
  QMenuBar* other = FRows[1 - from];
  const QList<QAction*> entries = row->actions();
  QAction* current = row->activeAction();
  if (current == nullptr) return false;
  if (key == Qt::Key_Right && current == entries.last()) {
    Leave(row);
    Enter(other, other->actions().first());
    return true;
  }
  if (key == Qt::Key_Left && current == entries.first()) {
    Leave(row);
    Enter(other, other->actions().last());
    return true;
  }
  return false;
}

void TMenuRows::Leave(QMenuBar* Row) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(Row, &escape);
}

void TMenuRows::Enter(QMenuBar* Row, QAction* Entry) {
  if (Entry->menu() == nullptr && Row == FRows[0]) {
    QKeyEvent alt(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window(), &alt);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &release);
  }
  Row->setActiveAction(Entry);
}
