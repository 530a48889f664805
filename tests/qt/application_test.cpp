// The application object: the default error report catches an exception that
// escapes an event handler, shows its message once under the application
// title, and the event loop goes on; message boxes and beeps go through the
// user-interface seam; fonts and Qt's Japanese translation are installed.
#include <QFontInfo>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "palettra/toolkit/core/Exception.h"
#include "support/UiRecorder.h"
#include "toolkit/qt/Application.h"
#include "toolkit/qt/Dialogs.h"
#include "toolkit/qt/Fonts.h"
#include "toolkit/qt/Language.h"

namespace {

// Throws from its own event handler, as a failing command would.
class TThrowingObject : public QObject {
 public:
  // Counts the User events that reached the handler, so a test can check that the throw happened
  // exactly once.
  int Handled = 0;

 protected:
  // Only QEvent::User throws; every other event goes on to QObject::event, so the object's normal
  // event handling still works.
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::User) return QObject::event(Event);
    ++Handled;
    // Nothing here catches the exception, so it leaves event() and must be caught somewhere in
    // TApplication's dispatch.
    throw EInvalidGraphic("Bitmap image is not valid");
  }
};

}  // namespace

// Runs under the TApplication made in main, so every slot sees its error report, fonts and
// translation.
class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  // init runs before each slot, and every caption check below expects this title.
  void init() { SetApplicationTitle("Tintfold"); }

  void escapingExceptionIsReportedOnceAndTheLoopGoesOn() {
    // While it lives, the recorder takes message boxes and beeps instead of showing them; each
    // slot makes its own, so the counts start at zero.
    TRecordingUserInterface ui;
    TThrowingObject thrower;
    // A posted event is delivered only when a loop runs, which is why the local loop below is
    // needed.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool ranAfterwards = false;
    QEventLoop loop;
    // The zero timer fires only after the posted event has been handled, so reaching it shows that
    // the throw did not end the loop.
    QTimer::singleShot(0, &loop, [&] {
      ranAfterwards = true;
      loop.quit();
    });
    loop.exec();
    QCOMPARE(thrower.Handled, 1);
    QVERIFY(ranAfterwards);
    // Exactly one message, so the report is not repeated for the same exception.
    QCOMPARE(ui.Messages.size(), size_t(1));
    QCOMPARE(ui.Messages[0].Caption, std::string("Tintfold"));
    QCOMPARE(ui.Messages[0].Text, std::string("Bitmap image is not valid"));
    QCOMPARE(ui.Messages[0].Type, TMsgDlgType::mtError);
    QVERIFY(ui.Messages[0].Buttons == TMsgDlgButtons{TMsgDlgBtn::mbOK});
  }

  void foreignExceptionsAreNamed() {
    // Exceptions outside the toolkit still get text: bad_alloc a fixed phrase, a
    // std::runtime_error its own text, and anything else (here an int) a generic phrase.
    QCOMPARE(ExceptionMessage(std::make_exception_ptr(std::bad_alloc())), std::string("Out of memory"));
    QCOMPARE(ExceptionMessage(std::make_exception_ptr(std::runtime_error("disk gone"))), std::string("disk gone"));
    QCOMPARE(ExceptionMessage(std::make_exception_ptr(42)), std::string("Unknown exception"));
  }

  void showMessageUsesTheTitleAndOk() {
    TRecordingUserInterface ui;
    ShowMessage("saved");
    QCOMPARE(ui.Messages.size(), size_t(1));
    QCOMPARE(ui.Messages[0].Caption, std::string("Tintfold"));
    QCOMPARE(ui.Messages[0].Text, std::string("saved"));
    QVERIFY(ui.Messages[0].Buttons == TMsgDlgButtons{TMsgDlgBtn::mbOK});
  }

  // Each row pairs a dialog type, stored as int so it fits a test column, with the caption the
  // recorder should see.
  void messageDlgCaptionNamesTheType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::newRow("warning") << int(TMsgDlgType::mtWarning) << "Warning";
    QTest::newRow("error") << int(TMsgDlgType::mtError) << "Error";
    QTest::newRow("information") << int(TMsgDlgType::mtInformation) << "Information";
    QTest::newRow("confirmation") << int(TMsgDlgType::mtConfirmation) << "Confirm";
    QTest::newRow("custom takes the title") << int(TMsgDlgType::mtCustom) << "Tintfold";
  }
  void messageDlgCaptionNamesTheType() {
    QFETCH(int, type);
    QFETCH(QString, caption);
    TRecordingUserInterface ui;
    // The recorder returns this answer, so the comparison below shows that MessageDlg hands the
    // box's result back unchanged.
    ui.MessageAnswer = mrYes;
    const TModalResult result =
        MessageDlg("text", TMsgDlgType(type), {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 7);
    QCOMPARE(result, mrYes);
    QCOMPARE(ui.Messages.at(0).Caption, caption.toStdString());
    QCOMPARE(ui.Messages.at(0).HelpCtx, 7);
    QVERIFY(ui.Messages.at(0).Buttons.Contains(TMsgDlgBtn::mbNo));
    // The button set arrives as given, and OK is not added to it.
    QVERIFY(!ui.Messages.at(0).Buttons.Contains(TMsgDlgBtn::mbOK));
  }

  void messageBeepPassesTheSound() {
    TRecordingUserInterface ui;
    MessageBeep(MB_ICONERROR);
    MessageBeep(MB_OK);
    // Beeps are recorded in call order, each with the sound value it was given.
    QCOMPARE(ui.Beeps, (std::vector<UINT>{MB_ICONERROR, MB_OK}));
  }

  void processMessagesHandlesPendingEvents() {
    TRecordingUserInterface ui;
    TThrowingObject thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // ProcessMessages delivers the posted event itself and, like the loop, sends the throw to the
    // error report.
    ProcessMessages();
    QCOMPARE(thrower.Handled, 1);
    QCOMPARE(ui.Messages.size(), size_t(1));
  }

  void msPGothicResolvesToIpaPGothic_data() {
    QTest::addColumn<QString>("family");
    // Both spellings of the family, full-width and Latin, must resolve to the same installed
    // family.
    QTest::newRow("japanese name") << QStringLiteral("ＭＳ Ｐゴシック");
    QTest::newRow("latin name") << QStringLiteral("MS PGothic");
  }
  void msPGothicResolvesToIpaPGothic() {
    QFETCH(QString, family);
    QCOMPARE(QFontInfo(QFont(family)).family(), QStringLiteral("IPAPGothic"));
    // The negative size becomes a pixel size of its absolute value, so -12 gives 12.
    const QFont windowFont = ToolkitFont(family.toStdString(), -12);
    QCOMPARE(windowFont.pixelSize(), 12);
    QCOMPARE(QFontInfo(windowFont).family(), QStringLiteral("IPAPGothic"));
  }

  // The tests run with PALETTRA_LANG=ja.
  void standardButtonsAreJapanese() {
    // Holds only when the run's language is Japanese; translate looks up Qt's own context for the
    // standard Cancel button.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  }

  void languageOfTheRun_data() {
    QTest::addColumn<QString>("override");
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("english");
    // English is chosen only when the first UI language is English, in any region; English in
    // second place, "C" or an empty list all give Japanese.
    QTest::newRow("English desktop") << QString() << QStringList{"en-US", "ja-JP"} << true;
    QTest::newRow("British English") << QString() << QStringList{"en-GB"} << true;
    QTest::newRow("Japanese desktop") << QString() << QStringList{"ja-JP", "en-US"} << false;
    QTest::newRow("English only second") << QString() << QStringList{"de-DE", "en-US"} << false;
    QTest::newRow("C locale") << QString() << QStringList{"C"} << false;
    QTest::newRow("no languages") << QString() << QStringList{} << false;
    // A non-empty override of en or ja wins over the desktop list, after trimming and without
    // regard to case; an unknown one such as fr falls back to the list.
    QTest::newRow("override en on a Japanese desktop") << "en" << QStringList{"ja-JP"} << true;
    QTest::newRow("override ja on an English desktop") << "ja" << QStringList{"en-US"} << false;
    QTest::newRow("override in capitals") << " EN " << QStringList{"ja-JP"} << true;
    QTest::newRow("unknown override ignored") << "fr" << QStringList{"en-US"} << true;
  }
  void languageOfTheRun() {
    QFETCH(QString, override);
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, english);
    QCOMPARE(ChooseUiLanguage(override, uiLanguages) == TUiLanguage::English, english);
  }
};

int main(int argc, char** argv) {
  // TApplication is made before any test runs, so each slot finds the fonts, translation and error
  // report already in place.
  TApplication app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
