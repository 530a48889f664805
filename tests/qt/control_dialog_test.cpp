// TControlDialog: showing fills the lists from the scaler's form and shared
// state; Select, Remove, Ok and Cancel move names and write them back only on Ok.
#include <QCheckBox>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "components/CDialog.h"
#include "components/ResScale.h"

namespace {

// Returns the texts in list order, so comparing against these lists also checks the sort.
QStringList Items(const QListWidget* List) {
  QStringList items;
  for (int i = 0; i < List->count(); ++i) items << List->item(i)->text();
  return items;
}

// Clears the selection first so that only the named rows end up selected; names missing from the
// list are skipped.
void SelectItems(QListWidget* List, const QStringList& Names) {
  List->clearSelection();
  for (int i = 0; i < List->count(); ++i)
    if (Names.contains(List->item(i)->text())) List->item(i)->setSelected(true);
}

}  // namespace

class ControlDialogTest : public QObject {
  Q_OBJECT

 private:
  // Owned here and reset in cleanup, dialog before form, so each slot starts from a fresh form.
  std::unique_ptr<QWidget> Form;
  std::unique_ptr<TControlDialog> Dialog;

 private slots:
  void init() {
    Form = std::make_unique<QWidget>();
    Form->setObjectName(QStringLiteral("Form1"));
    // The mixed-case names show the sort order: button2 is expected right after Button1 and before
    // Form1, so the order ignores case.
    for (const char* name : {"Panel1", "button2", "Button1"}) {
      auto* child = new QWidget(Form.get());
      child->setObjectName(QString::fromLatin1(name));
    }
    new QWidget(Form.get());  // unnamed: cannot be stored by name
    // The scaler is a child of the form too, yet ResScale1 is not expected in Available.
    auto* scale = new TResScale(Form.get());
    scale->setObjectName(QStringLiteral("ResScale1"));
    // The shared state lives across slots, so init sets it again before each dialog is made,
    // because showing reads it.
    ResScaleState().ChosenControls = {"Panel1"};
    ResScaleState().RestoreWindowState = 1;
    Dialog = std::make_unique<TControlDialog>();
    // Showing the dialog fills the lists, so the slots can check them straight away.
    Dialog->show();
  }
  void cleanup() {
    Dialog.reset();
    Form.reset();
  }

  void looksAsDescribed() {
    QCOMPARE(Dialog->windowTitle(), QStringLiteral("Windowed Control List"));
    // The sizes and positions are fixed pixel values.
    QCOMPARE(Dialog->size(), QSize(251, 220));
    QVERIFY(Dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Dialog->Chosen->geometry(), QRect(3, 24, 103, 130));
    QCOMPARE(Dialog->Available->geometry(), QRect(144, 23, 103, 130));
    QCOMPARE(Dialog->Restore->text(), QStringLiteral("Restore window state"));
    QCOMPARE(Dialog->Remove->text(), QStringLiteral("&Remove"));
    QCOMPARE(Dialog->Ok->text(), QStringLiteral("&Ok"));
    QCOMPARE(Dialog->Cancel->text(), QStringLiteral("&Cancel"));
    // Select is expected to have no text.
    QVERIFY(Dialog->Select->text().isEmpty());
  }

  void showingFillsTheListsSorted() {
    QCOMPARE(Items(Dialog->Available), (QStringList{"Button1", "button2", "Form1", "Panel1"}));
    QCOMPARE(Items(Dialog->Chosen), QStringList{"Panel1"});
    QVERIFY(Dialog->Restore->isChecked());
  }

  void selectAddsOnlyNamesNotChosenYet() {
    SelectItems(Dialog->Available, {"Panel1", "Form1"});
    Dialog->SelectClick();
    // Panel1 was already chosen, so only Form1 is added, and Chosen stays sorted.
    QCOMPARE(Items(Dialog->Chosen), (QStringList{"Form1", "Panel1"}));
    QTest::mouseClick(Dialog->Select, Qt::LeftButton);  // the button runs the same handler
    // Clicking again with the same selection adds nothing, because each name is in Chosen already.
    QCOMPARE(Items(Dialog->Chosen), (QStringList{"Form1", "Panel1"}));
  }

  void removeTakesEverySelectedName() {
    SelectItems(Dialog->Available, {"Button1", "button2", "Form1"});
    Dialog->SelectClick();
    SelectItems(Dialog->Chosen, {"Button1", "Form1", "Panel1"});
    QTest::mouseClick(Dialog->Remove, Qt::LeftButton);
    // One click takes every selected name, leaving only the name that was not selected.
    QCOMPARE(Items(Dialog->Chosen), QStringList{"button2"});
  }

  void okStoresTheChoiceInSortedOrder() {
    QSignalSpy finished(Dialog.get(), &QDialog::finished);
    SelectItems(Dialog->Available, {"Form1", "Button1"});
    Dialog->SelectClick();
    Dialog->Restore->setChecked(false);
    QTest::mouseClick(Dialog->Ok, Qt::LeftButton);
    // Ok writes the names in sorted order and the checkbox as 0 or 1, then accepts and hides the
    // dialog.
    QCOMPARE(ResScaleState().ChosenControls, (std::vector<std::string>{"Button1", "Form1", "Panel1"}));
    QCOMPARE(ResScaleState().RestoreWindowState, 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Dialog->result(), int(QDialog::Accepted));
    QVERIFY(!Dialog->isVisible());
  }

  void cancelChangesNothing() {
    QSignalSpy finished(Dialog.get(), &QDialog::finished);
    SelectItems(Dialog->Available, {"Form1"});
    Dialog->SelectClick();
    SelectItems(Dialog->Chosen, {"Panel1"});
    Dialog->RemoveClick();
    Dialog->Restore->setChecked(false);
    QTest::mouseClick(Dialog->Cancel, Qt::LeftButton);
    // Cancel leaves the shared state as init set it, even though both lists and the checkbox
    // changed.
    QCOMPARE(ResScaleState().ChosenControls, std::vector<std::string>{"Panel1"});
    QCOMPARE(ResScaleState().RestoreWindowState, 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Dialog->result(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(ControlDialogTest)
#include "control_dialog_test.moc"
