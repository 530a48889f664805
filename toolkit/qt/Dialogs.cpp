/*
 * Implements the replaceable user interface. It keeps a static real TUserInterface and a static
 * pointer to the one in force, which TScopedUserInterface swaps and restores. The free functions
 * route every message box and beep through that pointer. The real implementation maps message
 * types to icons and captions and lays out buttons from a fixed table. It also runs a non-native
 * QFileDialog built from the toolkit's filter string.
 */
#include "toolkit/qt/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "toolkit/qt/Application.h"
#include "toolkit/qt/FileDialog.h"

namespace {

TUserInterface& RealUserInterface() {
  static TUserInterface real;
  return real;
}

TUserInterface*& CurrentUserInterface() {
  // Starts at the real interface. Scoped replacements nest because each one remembers the pointer
  // it replaced.
  static TUserInterface* current = &RealUserInterface();
  return current;
}

QMessageBox::Icon IconFor(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    // mtCustom, and any value not listed, get no icon.
    case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

std::string CaptionFor(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: break;
  }
  // mtCustom, and any value not listed, take the application title instead of a type name.
  return ApplicationTitle();
}

struct TButtonMapping {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
  TModalResult Result;
};

// Buttons in the order the message box lays them out.
constexpr TButtonMapping kButtons[] = {
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
    {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrNone},
};

// The 1-based place of Selected among Filters; Qt reports the filter as
// shown, which with hidden details is its description alone.
int FilterIndexOf(const QStringList& Filters, const QString& Selected) {
  for (qsizetype i = 0; i < Filters.size(); ++i)
    if (Filters[i] == Selected || Filters[i].left(Filters[i].lastIndexOf(QStringLiteral(" ("))) == Selected)
      return int(i) + 1;
  // No match falls back to the first filter.
  return 1;
}

}  // namespace

TModalResult TUserInterface::ShowMessageBox(const TMessageRequest& Request) {
  QMessageBox box(IconFor(Request.Type), QString::fromStdString(Request.Caption), QString::fromStdString(Request.Text));
  std::vector<std::pair<QAbstractButton*, TModalResult>> results;
  for (const TButtonMapping& m : kButtons)
    if (Request.Buttons.Contains(m.Button)) results.emplace_back(box.addButton(m.Standard), m.Result);
  // Qt has no standard "All" button.
  if (Request.Buttons.Contains(TMsgDlgBtn::mbAll))
    results.emplace_back(box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole), mrAll);
  // An empty button set still gets an OK button, so the box can always be closed.
  if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // If no button from the list was clicked, the result is mrCancel.
  return mrCancel;
}

// The sound kind is ignored; every request plays the one platform beep.
void TUserInterface::Beep(UINT) { QApplication::beep(); }

int TUserInterface::RunModal(QDialog& Dialog) { return Dialog.exec(); }

bool TUserInterface::RunFileDialog(TFileDialogRequest& Request) {
  QFileDialog dialog;
  // The desktop's own dialog would escape the program's translation and tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QString::fromStdString(Request.Title));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = NameFiltersFromFilter(Request.Filter);
  dialog.setNameFilters(filters);
  // An index outside 1..count leaves the dialog's own initial filter.
  if (Request.FilterIndex >= 1 && Request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[Request.FilterIndex - 1]);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (Request.Kind == TFileDialogKind::fdSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The save dialog asks itself, once it knows the name it will write.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  // An empty DefaultExt, or one made only of stars and dots, yields an empty suffix, and no suffix
  // is then added.
  dialog.setDefaultSuffix(QString::fromStdString(DefaultSuffix(Request.DefaultExt)));
  if (!Request.FileName.empty()) dialog.selectFile(QString::fromStdString(Request.FileName));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  Request.FileName = chosen.first().toStdString();
  // The index is recovered from the filter text, because Qt returns the filter as shown rather
  // than its position.
  Request.FilterIndex = FilterIndexOf(filters, dialog.selectedNameFilter());
  return true;
}

TUserInterface& UserInterface() { return *CurrentUserInterface(); }

TScopedUserInterface::TScopedUserInterface(TUserInterface& Replacement) : FPrevious(CurrentUserInterface()) {
  CurrentUserInterface() = &Replacement;
}

// Restores the pointer saved at construction, so nested scopes must end in reverse order of
// creation.
TScopedUserInterface::~TScopedUserInterface() { CurrentUserInterface() = FPrevious; }

void ShowMessage(const std::string& Msg) {
  // Unlike MessageDlg, the caption is always the application title, whatever the type.
  UserInterface().ShowMessageBox({ApplicationTitle(), Msg, TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}, 0});
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  return UserInterface().ShowMessageBox({CaptionFor(DlgType), Msg, DlgType, Buttons, HelpCtx});
}

void MessageBeep(UINT Sound) { UserInterface().Beep(Sound); }
