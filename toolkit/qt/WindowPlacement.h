// The window placement record of the Windows API, byte for byte (it is stored
// in the registry as 44 raw bytes), filled from and applied to a top-level
// QWidget: the normal rectangle is the widget's normal geometry, the show
// state its window state.
#pragma once

#include <cstddef>

#include "palettra/toolkit/core/WinTypes.h"

class QWidget;

inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMINIMIZED = 2;
inline constexpr UINT SW_SHOWMAXIMIZED = 3;
inline constexpr UINT SW_SHOWNOACTIVATE = 4;
inline constexpr UINT SW_SHOW = 5;
inline constexpr UINT SW_MINIMIZE = 6;
inline constexpr UINT SW_SHOWMINNOACTIVE = 7;
inline constexpr UINT SW_SHOWNA = 8;
inline constexpr UINT SW_RESTORE = 9;

// A minimised window that goes back to the maximised state when restored.
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

#pragma pack(push, 1)
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  TPoint ptMinPosition;
  TPoint ptMaxPosition;
  TRect rcNormalPosition;  // right and bottom exclusive
};
#pragma pack(pop)
static_assert(sizeof(TPoint) == 8 && sizeof(TRect) == 16);
static_assert(sizeof(WINDOWPLACEMENT) == 44);
static_assert(offsetof(WINDOWPLACEMENT, showCmd) == 8);
static_assert(offsetof(WINDOWPLACEMENT, ptMinPosition) == 12);
static_assert(offsetof(WINDOWPLACEMENT, ptMaxPosition) == 20);
static_assert(offsetof(WINDOWPLACEMENT, rcNormalPosition) == 28);

// Fills the record from Window. The caller sets length to 44 first; false
// (record untouched) when it did not, or without a window. The minimised and
// maximised positions are not tracked and read (-1, -1).
bool GetWindowPlacement(const QWidget* Window, WINDOWPLACEMENT* Placement);
// Gives Window the normal rectangle and the show state of the record: SW_HIDE
// hides it and keeps its minimised or maximised state for the next showing;
// the minimised codes minimise it, SW_SHOWMAXIMIZED maximises it, every other
// code shows it in the normal state. False (nothing changed) when length is
// not 44 or the rectangle is inverted.
bool SetWindowPlacement(QWidget* Window, const WINDOWPLACEMENT* Placement);
