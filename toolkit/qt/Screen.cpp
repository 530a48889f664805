/*
 * Reports the primary screen size, or the size pretended by the innermost live TScopedScreenSize,
 * which is held in one static optional.
 */
#include "toolkit/qt/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

std::optional<TScreenSize>& Pretended() {
  static std::optional<TScreenSize> size;
  return size;
}

}  // namespace

TScreenSize ScreenSize() {
  if (Pretended()) return *Pretended();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {screen->size().width(), screen->size().height()};
}

// Scopes nest correctly only if they end in reverse order, since each restores exactly what it
// replaced.
TScopedScreenSize::TScopedScreenSize(int32_t Width, int32_t Height) : FPrevious(Pretended()) {
  Pretended() = TScreenSize{Width, Height};
}

TScopedScreenSize::~TScopedScreenSize() { Pretended() = FPrevious; }
