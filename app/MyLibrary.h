// Small routines the program shares: an error box with its beep, the system
// sound for a message kind, and a file name's extension, read or fixed.
#pragma once

#include <string>

#include "toolkit/qt/Dialogs.h"

// Beeps as for an error, then shows Msg in a modal error box titled with the
// application title, with one OK button (help context 0).
void ShowError(const std::string& Msg);

// Plays the system sound of a message kind: MB_ICONWARNING, MB_ICONERROR,
// MB_ICONINFORMATION, MB_ICONQUESTION, and the default sound (MB_OK) for any
// other kind.
void PlayBeep(TMsgDlgType Kind);

// The extension of FileName in ASCII lower case, from the last period of
// the last path component, period included: ".png" for "/a.b/OUT.PNG";
// empty when it has none.
std::string ExtensionOf(const std::string& FileName);

// FileName unchanged when its extension already equals Ext (compared in ASCII
// lower case); otherwise FileName with its extension replaced by Ext, or Ext
// appended when it has none. The extension runs from the last period of the
// last path component, period included: a period in a folder name is not an
// extension.
std::string ForceExtension(const std::string& FileName, const std::string& Ext);
