// The open and save dialogs: a title, a filter in the toolkit's
// "Description|patterns|..." form, a default extension and the file name, run
// through the user-interface seam (Dialogs.h).
#pragma once

#include <QStringList>
#include <string>

#include "toolkit/qt/Dialogs.h"

class TCommonFileDialog {
 public:
  virtual ~TCommonFileDialog() = default;

  // Asks the user; true when confirmed, with the chosen full name in FileName.
  // FileName is left as it was when the user cancels.
  bool Execute();

  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;

 protected:
  explicit TCommonFileDialog(TFileDialogKind Kind) : FKind(Kind) {}

 private:
  TFileDialogKind FKind;
};

// The file need not exist.
class TOpenDialog : public TCommonFileDialog {
 public:
  TOpenDialog() : TCommonFileDialog(TFileDialogKind::fdOpen) {}
};

// An existing file is replaced without a question.
class TSaveDialog : public TCommonFileDialog {
 public:
  TSaveDialog() : TCommonFileDialog(TFileDialogKind::fdSave) {}
};

// "Text(*.a;*.b)|*.a;*.b" as Qt name filters: one entry per description and
// pattern pair, the patterns separated by blanks; an unpaired description is dropped.
QStringList NameFiltersFromFilter(const std::string& Filter);
// A default extension such as "*.bmp", ".bmp" or "bmp" as the bare suffix "bmp".
std::string DefaultSuffix(const std::string& DefaultExt);
