// Keeps the user's input away from one window while a long operation runs
// inside it and lets pending events through (a conversion that repaints its
// progress). Painting, timers and every other window carry on; mouse, key,
// wheel, shortcut, context-menu, drag-and-drop and close requests aimed at
// the window or anything in it are dropped, and a close is refused. Like
// disabling a window on the original system, the controls keep their look.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/BusyCursor.h"

class TInputLock : public QObject {
  Q_OBJECT

 public:
  // Locks Window until destruction; shows the busy cursor meanwhile. Input
  // for Exempt (a Cancel button) and anything inside it still passes; a
  // refused close request is told to OnCloseRequest, when given.
  explicit TInputLock(QWidget* Window, QWidget* Exempt = nullptr, std::function<void()> OnCloseRequest = {});
  ~TInputLock() override;
  TInputLock(const TInputLock&) = delete;
  TInputLock& operator=(const TInputLock&) = delete;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TBusyCursor FCursor;
  QPointer<QWidget> FWindow;
  QPointer<QWidget> FExempt;
  std::function<void()> FOnCloseRequest;
};
