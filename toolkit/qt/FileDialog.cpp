/*
 * Implements the common file dialogs on top of the user interface. Execute loops between
 * RunFileDialog and Confirm, reopening the dialog with the last name and filter until Confirm
 * accepts or the user cancels. Only an accepted result is written back to FileName and
 * FilterIndex, so cancelling leaves both unchanged.
 */
#include "toolkit/qt/FileDialog.h"

#include <QFileInfo>

#include "toolkit/qt/Application.h"

bool TCommonFileDialog::Execute() {
  std::string name = FileName;
  int filter = FilterIndex;
  for (;;) {
    TFileDialogRequest request{FKind, Title, Filter, DefaultExt, name, filter};
    if (!UserInterface().RunFileDialog(request)) return false;
    name = request.FileName;
    filter = request.FilterIndex;
    // A refused name reopens the dialog with that name and filter proposed.
    if (Confirm(name, filter)) break;
  }
  FileName = name;
  FilterIndex = filter;
  return true;
}

bool TCommonFileDialog::Confirm(std::string&, int) { return true; }

bool TSaveDialog::Confirm(std::string& Name, int Filter) {
  // FinalName may rewrite the name first, so the existence check and the question both use the
  // name that will be written.
  if (FinalName) Name = FinalName(Name, Filter);
  // With no question text, or no file at that path yet, the name is accepted at once.
  if (ReplaceQuestion.empty() || !QFileInfo::exists(QString::fromStdString(Name))) return true;
  const QString question = QString::fromStdString(ReplaceQuestion).arg(QString::fromStdString(Name));
  return UserInterface().ShowMessageBox({ApplicationTitle(), question.toStdString(), TMsgDlgType::mtConfirmation,
                                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0}) == mrYes;
}

QStringList NameFiltersFromFilter(const std::string& Filter) {
  const QStringList parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
  QStringList filters;
  // Pairs are read from the start, and a trailing description without patterns is dropped.
  // Example: "Bitmaps|*.bmp;*.dib" gives "Bitmaps (*.bmp *.dib)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the last parenthesis and, with
    // HideNameFilterDetails, shows the description exactly as given.
    filters << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  return filters;
}

std::string DefaultSuffix(const std::string& DefaultExt) {
  // Leading stars and dots are stripped: "*.bmp" and ".bmp" both give "bmp", and "*." gives an
  // empty suffix.
  const auto start = DefaultExt.find_first_not_of("*.");
  return start == std::string::npos ? std::string() : DefaultExt.substr(start);
}
