// What the program asks the user through: message boxes, beeps, modal dialogs
// and file dialogs all pass one replaceable object, so that a test installs a
// recorder (TScopedUserInterface) and never blocks on a modal window.
#pragma once

#include <cstdint>
#include <string>

#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/core/EnumSet.h"

class QDialog;

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

// Sounds for MessageBeep.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

struct TMessageRequest {
  std::string Caption;
  std::string Text;
  TMsgDlgType Type = TMsgDlgType::mtCustom;
  TMsgDlgButtons Buttons;
  int32_t HelpCtx = 0;
};

enum class TFileDialogKind : uint8_t { fdOpen, fdSave };

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::fdOpen;
  std::string Title;
  std::string Filter;      // "Description|patterns|Description|patterns"
  std::string DefaultExt;  // appended to a chosen name that has no extension
  std::string FileName;    // the name proposed, then the name chosen
  int FilterIndex = 1;     // the filter shown first, then the one chosen (1-based)
};

class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  // Shows a modal message box; returns the modal result of the button pressed.
  virtual TModalResult ShowMessageBox(const TMessageRequest& Request);
  virtual void Beep(UINT Sound);
  // Shows Dialog modally; returns the code it was closed with.
  virtual int RunModal(QDialog& Dialog);
  // Runs an open or save dialog; true when the user confirmed, with the
  // chosen full file name in Request.FileName.
  virtual bool RunFileDialog(TFileDialogRequest& Request);
};

// The interface in force: the real one unless a test installed another.
TUserInterface& UserInterface();

// Puts Replacement in force for its own lifetime, then the previous one again.
class TScopedUserInterface {
 public:
  explicit TScopedUserInterface(TUserInterface& Replacement);
  ~TScopedUserInterface();
  TScopedUserInterface(const TScopedUserInterface&) = delete;
  TScopedUserInterface& operator=(const TScopedUserInterface&) = delete;

 private:
  TUserInterface* FPrevious;
};

// A message box captioned with the application title and one OK button.
void ShowMessage(const std::string& Msg);
// A message box of the given type (its caption names the type; mtCustom takes
// the application title) with the given buttons; returns the modal result.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
// Plays the system sound for Sound (one of the MB_ values).
void MessageBeep(UINT Sound);
