// Test doubles for the desktop tests: a user interface that records message
// boxes, beeps and dialogs instead of showing them, and a fresh configuration
// directory (and so a fresh registry store) per test.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/qt/Dialogs.h"

class TRecordingUserInterface : public TUserInterface {
 public:
  TRecordingUserInterface() : FScope(*this) {}

  TModalResult ShowMessageBox(const TMessageRequest& Request) override {
    Messages.push_back(Request);
    return MessageAnswer;
  }
  void Beep(UINT Sound) override { Beeps.push_back(Sound); }
  // Shows the dialog without a modal loop and lets the test drive it.
  int RunModal(QDialog& Dialog) override {
    ++ModalRuns;
    Dialog.show();
    if (OnModal) OnModal(Dialog);
    const int result = Dialog.isVisible() ? QDialog::Rejected : Dialog.result();
    Dialog.hide();
    return result;
  }
  bool RunFileDialog(TFileDialogRequest& Request) override {
    FileDialogs.push_back(Request);
    return OnFileDialog ? OnFileDialog(Request) : false;
  }

  std::vector<TMessageRequest> Messages;
  std::vector<UINT> Beeps;
  std::vector<TFileDialogRequest> FileDialogs;
  int ModalRuns = 0;
  TModalResult MessageAnswer = mrOk;
  std::function<void(QDialog&)> OnModal;
  std::function<bool(TFileDialogRequest&)> OnFileDialog;

 private:
  TScopedUserInterface FScope;
};

// Points XDG_CONFIG_HOME at a new empty directory for its lifetime.
class TScopedConfigHome {
 public:
  TScopedConfigHome() : FPrevious(qgetenv("XDG_CONFIG_HOME")), FHadPrevious(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
  }
  ~TScopedConfigHome() {
    if (FHadPrevious)
      qputenv("XDG_CONFIG_HOME", FPrevious);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  TScopedConfigHome(const TScopedConfigHome&) = delete;
  TScopedConfigHome& operator=(const TScopedConfigHome&) = delete;

  QString Path() const { return FDir.path(); }

 private:
  QTemporaryDir FDir;
  QByteArray FPrevious;
  bool FHadPrevious;
};
