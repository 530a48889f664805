/*
 * Builds a fixed-size dialog of two sorted lists, four buttons and a checkbox, all placed with
 * absolute geometry, and fills and reads them through the shared state from ResScaleState().
 * showEvent centres the dialog on the primary screen and calls FormShow. FormShow lists the owner
 * form and its named child widgets as available and the stored names as chosen. SelectClick and
 * RemoveClick edit only the chosen list. OkClick writes that list and the checkbox back to the
 * shared state, and CancelClick leaves the state untouched.
 */
#include "components/CDialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <vector>

#include "components/ResScale.h"
#include "toolkit/qt/Component.h"
#include "toolkit/qt/Fonts.h"

namespace {

// Fixed row height in pixels for every entry; with uniform item sizes the lists can take one
// item's size for all.
constexpr int kItemHeight = 13;

// Sorted as the toolkit's sorted list boxes sort: without regard to case.
class TNameItem : public QListWidgetItem {
 public:
  explicit TNameItem(const QString& Text) : QListWidgetItem(Text) { setSizeHint(QSize(0, kItemHeight)); }
  // QListWidget sorting calls this, so names sort without regard to case, and names that differ
  // only in case compare as neither less.
  bool operator<(const QListWidgetItem& Other) const override {
    return text().compare(Other.text(), Qt::CaseInsensitive) < 0;
  }
};

void SetTextColor(QWidget* Widget, QPalette::ColorRole Role, const QColor& Color) {
  QPalette palette = Widget->palette();
  palette.setColor(Role, Color);
  Widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, QRect Place, const QColor& Color) {
  auto* label = new QLabel(Text, Parent);
  label->setObjectName(QString::fromLatin1(Name));
  label->setGeometry(Place);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  SetTextColor(label, QPalette::WindowText, Color);
  return label;
}

QListWidget* MakeList(QWidget* Parent, const char* Name, QRect Place, const QColor& Color) {
  auto* list = new QListWidget(Parent);
  list->setObjectName(QString::fromLatin1(Name));
  list->setGeometry(Place);
  // Extended selection lets several names be moved or removed with one click.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(true);
  list->setUniformItemSizes(true);
  SetTextColor(list, QPalette::Text, Color);
  return list;
}

QToolButton* MakeButton(QWidget* Parent, const char* Name, const QString& Text, QStyle::StandardPixmap Glyph,
                        QRect Place) {
  auto* button = new QToolButton(Parent);
  button->setObjectName(QString::fromLatin1(Name));
  button->setGeometry(Place);
  button->setAutoRaise(true);  // flat until the mouse is over it
  button->setIcon(Parent->style()->standardIcon(Glyph));
  button->setText(Text);
  button->setToolButtonStyle(Text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  return button;
}

// Compares without regard to case, like the sort, so a name that differs from a chosen one only in
// case counts as already chosen.
bool Holds(const QListWidget* List, const QString& Text) {
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->text().compare(Text, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// The flags give a title bar with a system menu and minimize and close buttons, and keep the
// dialog above other windows.
TControlDialog::TControlDialog(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("ControlDialog"));
  setWindowTitle(QStringLiteral("Windowed Control List"));
  setFont(ToolkitFont("MS Sans Serif", -11));
  setFixedSize(251, 220);

  Remove = MakeButton(this, "Remove", QStringLiteral("&Remove"), QStyle::SP_TrashIcon, QRect(22, 162, 68, 26));
  Ok = MakeButton(this, "Ok", QStringLiteral("&Ok"), QStyle::SP_DialogOkButton, QRect(167, 192, 65, 25));
  Select = MakeButton(this, "Select", QString(), QStyle::SP_ArrowLeft, QRect(113, 67, 25, 42));
  Cancel = MakeButton(this, "Cancel", QStringLiteral("&Cancel"), QStyle::SP_DialogCancelButton,
                      QRect(22, 192, 68, 25));
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Available controls"), QRect(154, 6, 83, 13), QColor(0, 0, 0x80));
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Selected controls"), QRect(11, 6, 82, 13), QColor(0x80, 0, 0));
  Chosen = MakeList(this, "Chosen", QRect(3, 24, 103, 130), QColor(0x80, 0, 0));
  Available = MakeList(this, "Available", QRect(144, 23, 103, 130), QColor(0, 0, 0xFF));
  Restore = new QCheckBox(QStringLiteral("Restore window state"), this);
  Restore->setObjectName(QStringLiteral("Restore"));
  Restore->setGeometry(125, 159, 123, 25);
  SetTextColor(Restore, QPalette::WindowText, QColor(0x80, 0, 0x80));

  connect(Remove, &QToolButton::clicked, this, &TControlDialog::RemoveClick);
  connect(Ok, &QToolButton::clicked, this, &TControlDialog::OkClick);
  connect(Select, &QToolButton::clicked, this, &TControlDialog::SelectClick);
  connect(Cancel, &QToolButton::clicked, this, &TControlDialog::CancelClick);
}

TControlDialog::~TControlDialog() = default;

void TControlDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events, such as restoring from minimized, neither recentre nor refill, so
  // edits in progress survive.
  if (Event->spontaneous()) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
  FormShow();
}

void TControlDialog::FormShow() {
  const TResScaleState& state = ResScaleState();
  // Both lists are cleared first, so each call rebuilds them from the current state.
  Available->clear();
  Chosen->clear();
  if (QWidget* form = state.ScaleOwnerForm) {
    // The owner form comes first, then only those direct children that are widgets and not
    // separate windows.
    Available->addItem(new TNameItem(form->objectName()));
    for (QObject* child : form->children()) {
      auto* control = qobject_cast<QWidget*>(child);
      // Unnamed widgets cannot be found again by name.
      if (control != nullptr && !control->isWindow() && !control->objectName().isEmpty())
        Available->addItem(new TNameItem(control->objectName()));
    }
  }
  // Stored names are listed even when the form has no control of that name.
  for (const std::string& name : state.ChosenControls) Chosen->addItem(new TNameItem(QString::fromStdString(name)));
  // Only the stored value 1 checks the box; any other value leaves it clear.
  Restore->setChecked(state.RestoreWindowState == 1);
}

void TControlDialog::SelectClick() {
  for (int i = 0; i < Available->count(); ++i) {
    const QListWidgetItem* item = Available->item(i);
    // Holds prevents duplicates, so choosing an already chosen name again adds nothing.
    if (item->isSelected() && !Holds(Chosen, item->text())) Chosen->addItem(new TNameItem(item->text()));
  }
}

void TControlDialog::RemoveClick() {
  // selectedItems returns its own list of pointers, so deleting each item, which also takes it out
  // of the list widget, does not disturb the loop.
  for (QListWidgetItem* item : Chosen->selectedItems()) delete item;
}

void TControlDialog::OkClick() {
  TResScaleState& state = ResScaleState();
  std::vector<std::string> names;
  // Names are collected in the list's current order, which sorting keeps alphabetical without
  // regard to case.
  for (int i = 0; i < Chosen->count(); ++i) names.push_back(Chosen->item(i)->text().toStdString());
  state.ChosenControls = std::move(names);
  state.RestoreWindowState = Restore->isChecked() ? 1 : 0;
  done(QDialog::Accepted);
}

void TControlDialog::CancelClick() { done(QDialog::Rejected); }
