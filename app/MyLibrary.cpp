#include "app/MyLibrary.h"

#include <algorithm>

#include "toolkit/qt/Application.h"

namespace {

std::string AsciiLower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return Text;
}

// Where the extension starts, or npos. Only the last component counts: with
// "/photos.2024/out" the period belongs to the folder, and replacing from it
// would write a different file in a different folder.
std::string::size_type ExtensionStart(const std::string& FileName) {
  const auto period = FileName.find_last_of("./");
  if (period == std::string::npos || FileName[period] != '.') return std::string::npos;
  return period;
}

}  // namespace

void PlayBeep(TMsgDlgType Kind) {
  switch (Kind) {
    case TMsgDlgType::mtWarning: return MessageBeep(MB_ICONWARNING);
    case TMsgDlgType::mtError: return MessageBeep(MB_ICONERROR);
    case TMsgDlgType::mtInformation: return MessageBeep(MB_ICONINFORMATION);
    case TMsgDlgType::mtConfirmation: return MessageBeep(MB_ICONQUESTION);
    default: return MessageBeep(MB_OK);
  }
}

void ShowError(const std::string& Msg) {
  PlayBeep(TMsgDlgType::mtError);
  // Titled as every other box of the program, not with the error type's
  // English caption.
  UserInterface().ShowMessageBox({ApplicationTitle(), Msg, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0});
}

std::string ExtensionOf(const std::string& FileName) {
  const auto start = ExtensionStart(FileName);
  return start == std::string::npos ? std::string() : AsciiLower(FileName.substr(start));
}

std::string ForceExtension(const std::string& FileName, const std::string& Ext) {
  const auto start = ExtensionStart(FileName);
  if (start == std::string::npos) return FileName + Ext;
  if (AsciiLower(FileName.substr(start)) == AsciiLower(Ext)) return FileName;
  return FileName.substr(0, start) + Ext;
}
