// MyLibrary: ExtensionOf and ForceExtension look only at the file's own
// name; ForceExtension keeps a matching extension in any case and replaces
// or appends otherwise;
// PlayBeep maps each message kind to its sound; ShowError beeps as for an
// error and shows one error box, titled with the application title, with an
// OK button.
#include <QtTest>

#include "app/MyLibrary.h"
#include "toolkit/qt/Application.h"
#include "support/UiRecorder.h"

// Qt Test runs every private slot of this class, and a slot ending in _data first fills a table of
// named rows so that its partner runs once per row and reads each column with QFETCH. The library
// functions take and return std::string, so the tests convert at that boundary. The beep and error
// tests each put a TRecordingUserInterface on the stack, and its Beeps and Messages lists hold
// what the calls asked for.
class MyLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  // Example: "a.b.c" keeps "a.b" and only ".c" is replaced, giving "a.b.bmp".
  void forceExtension_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension gets one") << "out" << "out.bmp";
    QTest::newRow("upper-case match kept") << "OUT.BMP" << "OUT.BMP";
    QTest::newRow("mixed-case match kept") << "/tmp/Out.Bmp" << "/tmp/Out.Bmp";
    QTest::newRow("other extension replaced") << "out.dib" << "out.bmp";
    QTest::newRow("only the last extension replaced") << "a.b.c" << "a.b.bmp";
    QTest::newRow("trailing period replaced") << "out." << "out.bmp";
    QTest::newRow("period in a folder is not an extension") << "/home/me/photos.2024/out" << "/home/me/photos.2024/out.bmp";
    QTest::newRow("extension after a dotted folder replaced") << "/srv/a.b/pic.dib" << "/srv/a.b/pic.bmp";
    QTest::newRow("non-ASCII name kept") << "変換後.BMP" << "変換後.BMP";
    QTest::newRow("non-ASCII extension replaced") << "絵.ビットマップ" << "絵.bmp";
  }
  void forceExtension() {
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    // toStdString and fromStdString use UTF-8, so the Japanese rows pass multi-byte names through
    // ForceExtension.
    QCOMPARE(QString::fromStdString(ForceExtension(fileName.toStdString(), ".bmp")), expected);
  }

  void extensionOf_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "out" << "";
    QTest::newRow("lower-cased") << "OUT.PNG" << ".png";
    QTest::newRow("the last one") << "out.png.bmp" << ".bmp";
    // A name ending in a period yields just "." rather than an empty string.
    QTest::newRow("a trailing period") << "out." << ".";
    QTest::newRow("not a folder's") << "/srv/a.png/out" << "";
  }
  void extensionOf() {
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(ExtensionOf(fileName.toStdString())), expected);
  }

  void playBeep_data() {
    // The kind column is an int, so row 61 can pass 200, which is no enumerator; playBeep casts it
    // back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("sound");
    QTest::newRow("warning") << int(TMsgDlgType::mtWarning) << uint(0x30);
    QTest::newRow("error") << int(TMsgDlgType::mtError) << uint(0x10);
    QTest::newRow("information") << int(TMsgDlgType::mtInformation) << uint(0x40);
    QTest::newRow("confirmation") << int(TMsgDlgType::mtConfirmation) << uint(0x20);
    QTest::newRow("custom gets the default sound") << int(TMsgDlgType::mtCustom) << uint(0);
    QTest::newRow("out of range gets the default sound") << 200 << uint(0);
  }
  void playBeep() {
    QFETCH(int, kind);
    QFETCH(uint, sound);
    TRecordingUserInterface ui;
    PlayBeep(TMsgDlgType(kind));
    // Exactly one beep, of the row's sound, is expected.
    QCOMPARE(ui.Beeps, std::vector<UINT>{sound});
    QVERIFY(ui.Messages.empty());
  }

  void showErrorBeepsThenShowsOneErrorBox() {
    TRecordingUserInterface ui;
    ShowError("ファイルの読込に失敗しました");
    QCOMPARE(ui.Beeps, std::vector<UINT>{0x10});
    QCOMPARE(ui.Messages.size(), size_t(1));
    const TMessageRequest& box = ui.Messages.front();
    QCOMPARE(QString::fromStdString(box.Text), QStringLiteral("ファイルの読込に失敗しました"));
    QVERIFY(box.Type == TMsgDlgType::mtError);
    // Compared with ApplicationTitle() itself, not with a literal title.
    QCOMPARE(box.Caption, ApplicationTitle());
    QVERIFY(box.Buttons == TMsgDlgButtons{TMsgDlgBtn::mbOK});
    QCOMPARE(box.HelpCtx, 0);
  }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(MyLibraryTest)
#include "app_mylibrary_test.moc"
