#include "toolkit/qt/FileDialog.h"

bool TCommonFileDialog::Execute() {
  TFileDialogRequest request{FKind, Title, Filter, DefaultExt, FileName};
  if (!UserInterface().RunFileDialog(request)) return false;
  FileName = request.FileName;
  return true;
}

QStringList NameFiltersFromFilter(const std::string& Filter) {
  const QStringList parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
  QStringList filters;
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
  const auto start = DefaultExt.find_first_not_of("*.");
  return start == std::string::npos ? std::string() : DefaultExt.substr(start);
}
