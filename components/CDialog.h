// The control-list dialog "Windowed Control List": the scaler's owner form and
// its direct child controls on the right, the chosen ones on the left, moved
// across with Select and Remove; Ok keeps the choice and the restore flag in
// the scaler's shared state, Cancel changes nothing.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QToolButton;

class TControlDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TControlDialog(QWidget* AOwner = nullptr);
  ~TControlDialog() override;

  // Fills the lists from the scaler's form and shared state.
  void FormShow();
  // Adds the selected available names that are not chosen yet.
  void SelectClick();
  // Removes the selected chosen names.
  void RemoveClick();
  // Stores the chosen names (in their sorted order) and the restore flag;
  // closes with QDialog::Accepted.
  void OkClick();
  // Closes with QDialog::Rejected.
  void CancelClick();

  QToolButton* Remove;
  QToolButton* Ok;
  QToolButton* Select;
  QToolButton* Cancel;
  QLabel* Label1;
  QLabel* Label2;
  QListWidget* Chosen;
  QListWidget* Available;
  QCheckBox* Restore;

 protected:
  void showEvent(QShowEvent* Event) override;
};
