// The open and save dialogs: a title, a filter in the toolkit's
// "Description|patterns|..." form, a default extension and the file name, run
// through the user-interface seam (Dialogs.h).
#pragma once

#include <QStringList>
#include <functional>
#include <string>

#include "toolkit/qt/Dialogs.h"

class TCommonFileDialog {
 public:
  virtual ~TCommonFileDialog() = default;

  // Asks the user; true when confirmed, with the chosen full name in FileName
  // and the chosen filter in FilterIndex. Both are left as they were when
  // the user cancels.
  bool Execute();

  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;
  // The filter shown first, then the one chosen; 1 is the first of Filter.
  int FilterIndex = 1;

 protected:
  explicit TCommonFileDialog(TFileDialogKind Kind) : FKind(Kind) {}
  // Whether the choice Name (which it may change), made with filter Filter,
  // ends the dialog; false runs it again.
  virtual bool Confirm(std::string& Name, int Filter);

 private:
  TFileDialogKind FKind;
};

// The file need not exist.
class TOpenDialog : public TCommonFileDialog {
 public:
  TOpenDialog() : TCommonFileDialog(TFileDialogKind::fdOpen) {}
};

// Before an existing file is replaced, the user is asked ReplaceQuestion
// (its "%1" the file's name) in a message box titled with the application
// title; No goes back to the dialog. Without a question nothing is asked.
class TSaveDialog : public TCommonFileDialog {
 public:
  TSaveDialog() : TCommonFileDialog(TFileDialogKind::fdSave) {}

  std::string ReplaceQuestion;
  // The name a confirmed choice is written under, from the name typed and
  // the filter chosen (an extension added, say); asked before the question
  // about replacing, so that it names the file that would be replaced.
  // Unset: the name as chosen.
  std::function<std::string(const std::string& FileName, int FilterIndex)> FinalName;

 protected:
  bool Confirm(std::string& Name, int Filter) override;
};

// "Text(*.a;*.b)|*.a;*.b" as Qt name filters: one entry per description and
// pattern pair, the patterns separated by blanks; an unpaired description is dropped.
QStringList NameFiltersFromFilter(const std::string& Filter);
// A default extension such as "*.bmp", ".bmp" or "bmp" as the bare suffix "bmp".
std::string DefaultSuffix(const std::string& DefaultExt);
