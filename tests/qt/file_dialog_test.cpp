// The open and save dialogs: the toolkit's filter text becomes Qt name
// filters, and Execute goes through the user-interface seam, keeping the file
// name when the user cancels; the save dialog names the file it will write
// and asks before replacing one, going back to the dialog on No.
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/UiRecorder.h"
#include "toolkit/qt/Application.h"
#include "toolkit/qt/FileDialog.h"

class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void filterBecomesNameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // Each description|patterns pair becomes "description (patterns)", with semicolons turned into
    // spaces; the description is kept whole even when it already lists its patterns.
    QTest::newRow("two patterns")
        << "Windows Bitmap File(*.bmp;*.dib)|*.bmp;*.dib"
        << QStringList{"Windows Bitmap File(*.bmp;*.dib) (*.bmp *.dib)"};
    QTest::newRow("one pattern") << "Windows Bitmap File|*.bmp" << QStringList{"Windows Bitmap File (*.bmp)"};
    QTest::newRow("two pairs") << "A|*.a|B|*.b" << QStringList{"A (*.a)", "B (*.b)"};
    // A trailing description with no pattern is dropped, and an empty filter gives no name
    // filters.
    QTest::newRow("unpaired description dropped") << "A|*.a|B" << QStringList{"A (*.a)"};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void filterBecomesNameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(NameFiltersFromFilter(filter.toStdString()), expected);
  }

  void defaultExtensionIsTheBareSuffix() {
    // A leading "*" and "." are stripped, a bare suffix passes through unchanged, and empty stays
    // empty.
    QCOMPARE(DefaultSuffix("*.bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix(".bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix("bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix(""), std::string());
  }

  void executeAsksThroughTheSeam() {
    TRecordingUserInterface ui;
    // The handler plays the user: it fills in the request, and its return value is taken as
    // whether the user accepted.
    ui.OnFileDialog = [](TFileDialogRequest& Request) {
      Request.FileName = "/tmp/chosen.bmp";
      return true;
    };
    TSaveDialog save;
    save.Title = "保存するファイルを指定して下さい";
    save.Filter = "Windows Bitmap File|*.bmp";
    // Execute returns the handler's answer and, on success, copies the chosen name back.
    QVERIFY(save.Execute());
    QCOMPARE(save.FileName, std::string("/tmp/chosen.bmp"));
    // The recorder keeps a copy of each request, so Kind, Title and Filter show what Execute sent.
    QCOMPARE(ui.FileDialogs.size(), size_t(1));
    QCOMPARE(ui.FileDialogs[0].Kind, TFileDialogKind::fdSave);
    QCOMPARE(ui.FileDialogs[0].Title, save.Title);
    QCOMPARE(ui.FileDialogs[0].Filter, save.Filter);
  }

  void cancelKeepsTheFileName() {
    TRecordingUserInterface ui;
    ui.OnFileDialog = [](TFileDialogRequest& Request) {
      Request.FileName = "/tmp/ignored.bmp";
      // Returning false stands for a cancel, and the name written into the request must not reach
      // the dialog.
      return false;
    };
    TOpenDialog open;
    open.FileName = "/tmp/before.bmp";
    QVERIFY(!open.Execute());
    QCOMPARE(open.FileName, std::string("/tmp/before.bmp"));
    QCOMPARE(ui.FileDialogs.at(0).Kind, TFileDialogKind::fdOpen);
    // The request starts out with the dialog's current file name.
    QCOMPARE(ui.FileDialogs.at(0).FileName, std::string("/tmp/before.bmp"));
  }

  // The filter travels both ways: shown first, then the one chosen.
  void filterIndexIsShownAndChosen() {
    TRecordingUserInterface ui;
    ui.OnFileDialog = [](TFileDialogRequest& Request) {
      Request.FileName = "/tmp/chosen";
      Request.FilterIndex = 1;
      return true;
    };
    TOpenDialog open;
    open.Filter = "A|*.a|B|*.b";
    // FilterIndex counts from 1: 2 selects B on the way in, and the handler's 1 comes back into
    // open.FilterIndex.
    open.FilterIndex = 2;
    QVERIFY(open.Execute());
    QCOMPARE(ui.FileDialogs.at(0).FilterIndex, 2);
    QCOMPARE(open.FilterIndex, 1);
  }

  // Qt's own dialog opens on the requested filter and reports the one the
  // user leaves it on.
  void qtDialogShowsAndReportsTheFilter() {
    // Index 2 should open Qt's dialog on the second pair, B, which is shown by its description
    // alone.
    TFileDialogRequest request{TFileDialogKind::fdOpen, "title", "A|*.a|B(*.b)|*.b|C|*.c", "", "/tmp/x.c", 2};
    QString shown;
    // The zero timer runs once the modal dialog's own loop has started, so activeModalWidget can
    // find it.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      shown = dialog->selectedNameFilter();
      // Choosing the third pair, C, must come back as FilterIndex 3.
      dialog->selectNameFilter(QStringLiteral("C (*.c)"));
      QMetaObject::invokeMethod(dialog, "accept");
    });
    // A fresh TUserInterface is used here instead of the recorder, so Qt's real file dialog is
    // shown.
    QVERIFY(TUserInterface().RunFileDialog(request));
    QCOMPARE(shown, QStringLiteral("B(*.b)"));  // as shown, the patterns hidden
    QCOMPARE(request.FilterIndex, 3);
  }

  void replacingAnExistingFileAsksFirst_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QList<int>>("answers");  // mrYes, mrNo
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("dialogs");
    // Each row gives whether the final file already exists, the answers to each replace question,
    // the expected result of Execute and how many times the file dialog is shown.
    QTest::newRow("new file: no question") << false << QList<int>{} << true << 1;
    QTest::newRow("existing, yes") << true << QList<int>{mrYes} << true << 1;
    // After a No the dialog is shown again, and the handler cancels that second showing, so
    // Execute returns false.
    QTest::newRow("existing, no, then cancelled") << true << QList<int>{mrNo} << false << 2;
    QTest::newRow("existing, no, no, yes") << true << QList<int>{mrNo, mrNo, mrYes} << true << 3;
  }
  void replacingAnExistingFileAsksFirst() {
    QFETCH(bool, exists);
    QFETCH(QList<int>, answers);
    QFETCH(bool, confirmed);
    QFETCH(int, dialogs);
    QTemporaryDir dir;
    // The user types a name with no suffix; FinalName adds ".b" for filter 2, and the file with
    // that final name is the one checked for existence.
    const std::string typed = dir.filePath("out").toStdString();
    const std::string written = typed + ".b";
    if (exists) {
      QFile file(QString::fromStdString(written));
      // Opening for writing creates an empty file, which is enough for it to exist.
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Answers each question in turn, then cancels the dialog that follows
    // the last No.
    struct TAnswering : TRecordingUserInterface {
      QList<int> Answers;
      TModalResult ShowMessageBox(const TMessageRequest& Request) override {
        TRecordingUserInterface::ShowMessageBox(Request);
        // Once the answers run out it says No, and the handler then answers the next dialog with a
        // cancel.
        return Answers.isEmpty() ? mrNo : Answers.takeFirst();
      }
    } ui;
    ui.Answers = answers;
    ui.OnFileDialog = [&](TFileDialogRequest& Request) {
      // Going by the expected counts, the dialog after the last answer finds the count above the
      // answer count and cancels; with {No}, the second showing returns false, and with no answers
      // every showing accepts.
      if (!answers.isEmpty() && int(ui.FileDialogs.size()) > answers.size()) return false;
      Request.FileName = typed;
      Request.FilterIndex = 2;
      return true;
    };
    TSaveDialog save;
    save.Filter = "A|*.a|B|*.b";
    // %1 is replaced by the final name, as the message check below shows.
    save.ReplaceQuestion = "%1 を置き換えますか?";
    // Turns the typed name and the chosen filter into the file actually written: filter 2 adds
    // ".b", and any other filter adds ".a".
    save.FinalName = [](const std::string& Name, int Filter) { return Name + (Filter == 2 ? ".b" : ".a"); };
    QCOMPARE(save.Execute(), confirmed);
    QCOMPARE(int(ui.FileDialogs.size()), dialogs);
    // One question is asked per answer, each with the application title as caption and Yes and No
    // buttons.
    QCOMPARE(int(ui.Messages.size()), answers.size());
    for (const TMessageRequest& m : ui.Messages) {
      QCOMPARE(m.Text, written + " を置き換えますか?");
      QCOMPARE(m.Caption, ApplicationTitle());
      QVERIFY(m.Buttons == (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
    }
    // After a No the dialog comes back with the name it would have written.
    if (dialogs > 1) QCOMPARE(ui.FileDialogs[1].FileName, written);
    // On success FileName holds the final name with its suffix, not the name as typed.
    if (confirmed) QCOMPARE(save.FileName, written);
  }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
