// Design record: an application-wide event filter rather than disabling
// widgets. Disabling would grey every control, take the keyboard focus away
// for good and, on the window itself, grey the progress panel that must stay
// readable; it would also leave the window's close button and drops (taken
// by the window, not by a control) open. The filter sees every event
// delivered to a widget of the locked window, including those the progress
// handler's message processing delivers, and keeps only the harmless ones.
// A dropped shortcut-override is left unaccepted, so a shortcut of the
// exempt widget (Esc on a Cancel button) still fires, while the key itself
// never reaches the control that has the focus.
#include "app/InputLock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <utility>

namespace {

// Whether Event, sent to Receiver, is input that a lock on Window drops.
bool IsLockedInput(const QWidget* Window, const QWidget* Exempt, const QObject* Receiver, const QEvent* Event) {
  if (Window == nullptr || Receiver == nullptr || !Receiver->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(Receiver);
  if (widget->window() != Window) return false;
  if (Exempt != nullptr && (widget == Exempt || Exempt->isAncestorOf(widget))) return false;
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

TInputLock::TInputLock(QWidget* Window, QWidget* Exempt, std::function<void()> OnCloseRequest)
    : FWindow(Window), FExempt(Exempt), FOnCloseRequest(std::move(OnCloseRequest)) {
  qApp->installEventFilter(this);
}

TInputLock::~TInputLock() { qApp->removeEventFilter(this); }

bool TInputLock::eventFilter(QObject* Watched, QEvent* Event) {
  if (!IsLockedInput(FWindow, FExempt, Watched, Event)) return false;
  // An ignored close event keeps the window open; the other kinds are
  // refused by not being accepted.
  Event->ignore();
  if (Event->type() == QEvent::Close && Watched == FWindow && FOnCloseRequest) FOnCloseRequest();
  return true;
}
