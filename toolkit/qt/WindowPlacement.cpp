/*
 * Converts between a top-level QWidget's state and normal geometry and the Windows placement
 * record. Reading maps the window state to a show code and copies the normal rectangle. Applying
 * first drops any size state so the rectangle lands as the normal one, then sets the state the
 * record asks for and shows or hides the window.
 */
#include "toolkit/qt/WindowPlacement.h"

#include <QRect>
#include <QWidget>

namespace {

// States in which the widget's geometry is not its normal rectangle.
constexpr Qt::WindowStates kSizeStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

}  // namespace

bool GetWindowPlacement(const QWidget* Window, WINDOWPLACEMENT* Placement) {
  if (Window == nullptr || Placement == nullptr || Placement->length != sizeof(WINDOWPLACEMENT)) return false;
  const Qt::WindowStates state = Window->windowState();
  const QRect normal = Window->normalGeometry();
  Placement->flags = 0;
  // Minimised wins: a window both minimised and maximised reads SW_SHOWMINIMIZED plus the
  // restore-to-maximised flag.
  if (state & Qt::WindowMinimized) {
    Placement->showCmd = SW_SHOWMINIMIZED;
    if (state & Qt::WindowMaximized) Placement->flags |= WPF_RESTORETOMAXIMIZED;
  } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // Full screen has no code of its own and reads as maximised.
    Placement->showCmd = SW_SHOWMAXIMIZED;
  } else {
    Placement->showCmd = SW_SHOWNORMAL;
  }
  Placement->ptMinPosition = {-1, -1};
  Placement->ptMaxPosition = {-1, -1};
  // Right and bottom are exclusive: x 10 and width 300 give Left 10, Right 310.
  Placement->rcNormalPosition = {normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height()};
  return true;
}

bool SetWindowPlacement(QWidget* Window, const WINDOWPLACEMENT* Placement) {
  if (Window == nullptr || Placement == nullptr || Placement->length != sizeof(WINDOWPLACEMENT)) return false;
  const TRect& r = Placement->rcNormalPosition;
  // Subtracting in 64 bits cannot overflow, even for Right INT_MAX and Left INT_MIN.
  const int64_t width = int64_t(r.Right) - r.Left;
  const int64_t height = int64_t(r.Bottom) - r.Top;
  if (width < 0 || height < 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) return false;

  const Qt::WindowStates previous = Window->windowState();
  // Qt remembers the normal rectangle only while leaving the normal state, so
  // the rectangle is set in the normal state and the wanted state comes after.
  if (previous & kSizeStates) Window->setWindowState(previous & ~kSizeStates);
  Window->setGeometry(QRect(r.Left, r.Top, int(width), int(height)));

  // Bits other than the size states, such as active, carry over.
  Qt::WindowStates wanted = previous & ~kSizeStates;
  switch (Placement->showCmd) {
    case SW_HIDE:
      // Puts the earlier size state back over the new rectangle, so the next showing keeps it.
      Window->setWindowState(previous);
      Window->hide();
      return true;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      wanted |= Qt::WindowMinimized;
      if (Placement->flags & WPF_RESTORETOMAXIMIZED) wanted |= Qt::WindowMaximized;
      break;
    case SW_SHOWMAXIMIZED:
      wanted |= Qt::WindowMaximized;
      break;
    default:
      break;
  }
  Window->setWindowState(wanted);
  Window->show();
  return true;
}
