// The open and save dialogs: the toolkit's filter text becomes Qt name
// filters, and Execute goes through the user-interface seam, keeping the file
// name when the user cancels.
#include <QtTest>

#include "support/UiRecorder.h"
#include "toolkit/qt/FileDialog.h"

class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void filterBecomesNameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two patterns")
        << "Windows Bitmap File(*.bmp;*.dib)|*.bmp;*.dib"
        << QStringList{"Windows Bitmap File(*.bmp;*.dib) (*.bmp *.dib)"};
    QTest::newRow("one pattern") << "Windows Bitmap File|*.bmp" << QStringList{"Windows Bitmap File (*.bmp)"};
    QTest::newRow("two pairs") << "A|*.a|B|*.b" << QStringList{"A (*.a)", "B (*.b)"};
    QTest::newRow("unpaired description dropped") << "A|*.a|B" << QStringList{"A (*.a)"};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void filterBecomesNameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(NameFiltersFromFilter(filter.toStdString()), expected);
  }

  void defaultExtensionIsTheBareSuffix() {
    QCOMPARE(DefaultSuffix("*.bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix(".bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix("bmp"), std::string("bmp"));
    QCOMPARE(DefaultSuffix(""), std::string());
  }

  void executeAsksThroughTheSeam() {
    TRecordingUserInterface ui;
    ui.OnFileDialog = [](TFileDialogRequest& Request) {
      Request.FileName = "/tmp/chosen.bmp";
      return true;
    };
    TSaveDialog save;
    save.Title = "保存するファイルを指定して下さい";
    save.Filter = "Windows Bitmap File|*.bmp";
    QVERIFY(save.Execute());
    QCOMPARE(save.FileName, std::string("/tmp/chosen.bmp"));
    QCOMPARE(ui.FileDialogs.size(), size_t(1));
    QCOMPARE(ui.FileDialogs[0].Kind, TFileDialogKind::fdSave);
    QCOMPARE(ui.FileDialogs[0].Title, save.Title);
    QCOMPARE(ui.FileDialogs[0].Filter, save.Filter);
  }

  void cancelKeepsTheFileName() {
    TRecordingUserInterface ui;
    ui.OnFileDialog = [](TFileDialogRequest& Request) {
      Request.FileName = "/tmp/ignored.bmp";
      return false;
    };
    TOpenDialog open;
    open.FileName = "/tmp/before.bmp";
    QVERIFY(!open.Execute());
    QCOMPARE(open.FileName, std::string("/tmp/before.bmp"));
    QCOMPARE(ui.FileDialogs.at(0).Kind, TFileDialogKind::fdOpen);
    QCOMPARE(ui.FileDialogs.at(0).FileName, std::string("/tmp/before.bmp"));
  }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
