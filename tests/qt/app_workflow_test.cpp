// The conversion workflow: every target format and both methods convert a
// fresh copy of the source into ResultDIB; a compression that does not pay
// is reported once and the target list goes back; the progress panel
// follows the colour reductions only; the window takes no input while a
// conversion runs; the save button writes ResultDIB as named; the one-pass
// command converts the file, saves it as .bmp and leaves the window showing
// that one picture everywhere.
#include <QComboBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "app/ClipboardPicture.h"
#include "app/Image.h"
#include "app/PreviewForm.h"
#include "components/ImgAspct.h"
#include "palettra/LuDIB.h"
#include "tests/qt/support/AppFixture.h"
#include "tests/support/PictureFixtures.h"
#include "toolkit/core/Stream.h"

using app_testing::TAppFixture;

namespace {

const QString kCompressionFailed = QStringLiteral(
    "ﾌｧｲﾙの圧縮に失敗したか、圧縮しても圧縮前のﾌｧｲﾙｻｲｽﾞよりも大きくなってしまったために処理を中止しました。");

// Counts the progress panel's appearances, keeps the message each showed,
// and counts how often the bar was painted.
class TPanelWatch : public QObject {
 public:
  explicit TPanelWatch(TMainForm& Form) : FForm(Form) {
    Form.Panel1->installEventFilter(this);
    Form.PB->installEventFilter(this);
  }
  int Shown = 0;
  int BarPaints = 0;
  QStringList Messages;
  std::function<void()> OnShow;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FForm.Panel1 && Event->type() == QEvent::Show) {
      ++Shown;
      Messages << FForm.Label5->text();
      if (OnShow) OnShow();
    }
    if (Watched == FForm.PB && Event->type() == QEvent::Paint) ++BarPaints;
    return false;
  }

 private:
  TMainForm& FForm;
};

std::unique_ptr<TLuDIB> Load(const std::string& Path) {
  auto dib = std::make_unique<TLuDIB>();
  dib->LoadFromFile(Path);
  return dib;
}

QByteArray Saved(TLuDIB& Dib) {
  TMemoryStream stream;
  Dib.SaveToStream(&stream);
  return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
}

TLuDIB* Shown(TImageAspect* Image) { return dynamic_cast<TLuDIB*>(Image->Picture()->Graphic()); }

// The caption, both panes, the preview, the save button and the copy
// command all name one picture: the file Path, read as Source and shown
// converted as Result.
void AgreeOnOnePicture(TAppFixture& App, const std::string& Path, const QByteArray& Source, const QByteArray& Result) {
  TMainForm& f = *App.Form;
  QCOMPARE(f.windowTitle(), QStringLiteral("Palettra [") + QString::fromStdString(Path) + "]");
  QVERIFY(Shown(f.Image1) != nullptr && Shown(f.Image2) != nullptr);
  QCOMPARE(Saved(*Shown(f.Image1)), Source);
  QCOMPARE(Saved(*f.SourceDIB()), Source);
  QCOMPARE(Saved(*Shown(f.Image2)), Result);
  QCOMPARE(Saved(*f.ResultDIB()), Result);
  f.SpeedButton1->click();
  QCOMPARE(Saved(*dynamic_cast<TLuDIB*>(f.Form1()->Image1->Picture()->Graphic())), Result);
  const std::string saved = App.PathOf("agreement.bmp");
  QFile::remove(QString::fromStdString(saved));
  App.AnswerDialogs({saved});
  f.BitBtn1->click();
  QCOMPARE(Saved(*Load(saved)), Result);
  f.mnuCopy->trigger();
  const auto copied = PictureFromClipboard({});
  QVERIFY(copied != nullptr);
  QCOMPARE(Saved(*copied), Result);
}

}  // namespace

class WorkflowTest : public QObject {
  Q_OBJECT

 private slots:
  void eachTargetFormatConvertsACopy_data() {
    QTest::addColumn<int>("target");
    QTest::newRow("非圧縮  1 bpp") << int(lpf1Bit);
    QTest::newRow("非圧縮  4 bpp") << int(lpf4Bit);
    QTest::newRow("RLE圧縮 4bpp") << int(lpf4BitRLE);
    QTest::newRow("非圧縮  8 bpp") << int(lpf8Bit);
    QTest::newRow("RLE圧縮 8bpp") << int(lpf8BitRLE);
    QTest::newRow("非圧縮 24bpp(True Color)") << int(lpf24Bit);
  }
  void eachTargetFormatConvertsACopy() {
    QFETCH(int, target);
    TAppFixture app;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48));
    app.Open(path);
    TAppFixture::Choose(app.Form->Box1, target);
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(int(app.Form->ResultDIB()->GetPixelFormat()), target);
    QCOMPARE(int(Shown(app.Form->Image2)->GetPixelFormat()), target);
    QCOMPARE(app.Form->SourceDIB()->GetPixelFormat(), lpf24Bit);
    QCOMPARE(Saved(*app.Form->SourceDIB()), Saved(*Load(path)));
  }

  void methodListReconvertsWithThatMethod_data() {
    QTest::addColumn<int>("method");
    QTest::newRow("Fine") << int(lcmHigh);
    QTest::newRow("Normal again") << int(lcmLow);
  }
  void methodListReconvertsWithThatMethod() {
    QFETCH(int, method);
    TAppFixture app;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48));
    app.Open(path);
    TAppFixture::Choose(app.Form->Box1, lpf8Bit);
    TAppFixture::Choose(app.Form->Box2, lcmHigh);
    TPanelWatch watch(*app.Form);
    TAppFixture::Choose(app.Form->Box2, method);
    QCOMPARE(watch.Shown, 1);
    QCOMPARE(int(app.Form->ResultDIB()->ConvertMode), method);

    auto expected = Load(path);
    expected->ConvertMode = TLuConvertMode(method);
    expected->SetPixelFormat(lpf8Bit);
    QCOMPARE(Saved(*app.Form->ResultDIB()), Saved(*expected));
  }

  // Dithering on converts the display again with it, off converts again
  // without; the one-pass command dithers too.
  void ditheringChoiceConvertsWithIt() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48));
    app.Open(path);
    TAppFixture::Choose(f.Box1, lpf4Bit);
    const QByteArray plain = Saved(*f.ResultDIB());
    auto dithered = Load(path);
    dithered->ConvertOptions.Dither = true;
    dithered->SetPixelFormat(lpf4Bit);
    QVERIFY(Saved(*dithered) != plain);

    f.mnuDither->trigger();
    QVERIFY(f.mnuDither->isChecked());
    QCOMPARE(Saved(*f.ResultDIB()), Saved(*dithered));
    QCOMPARE(Saved(*Shown(f.Image2)), Saved(*dithered));

    app.AnswerDialogs({path, app.PathOf("one-pass.bmp")});
    f.mnuOpenSave->trigger();
    QCOMPARE(Saved(*Load(app.PathOf("one-pass.bmp"))), Saved(*dithered));

    app.Open(path);
    f.mnuDither->trigger();
    QVERIFY(!f.mnuDither->isChecked());
    QCOMPARE(Saved(*f.ResultDIB()), plain);
    QVERIFY(app.Ui.Messages.empty());
  }

  // Kept beside the window placement: the next start has it checked.
  void ditheringChoiceSurvivesARestart() {
    TScopedConfigHome home;
    TRecordingUserInterface ui;
    {
      TMainForm first;
      QVERIFY(!first.mnuDither->isChecked());
      first.mnuDither->trigger();
    }
    TMainForm second;
    QVERIFY(second.mnuDither->isChecked());
    second.mnuDither->trigger();
    TMainForm third;
    QVERIFY(!third.mnuDither->isChecked());
  }

  void listsDoNothingBeforeAFileIsLoaded() {
    TAppFixture app;
    TPanelWatch watch(*app.Form);
    TAppFixture::Choose(app.Form->Box1, lpf8Bit);
    TAppFixture::Choose(app.Form->Box2, lcmHigh);
    QCOMPARE(watch.Shown, 0);
    QVERIFY(app.Form->Image2->Picture()->Graphic() == nullptr);
    QCOMPARE(app.Form->ResultDIB()->Width(), 1);
  }

  void refusedCompressionIsReportedOnceAndTheListGoesBack() {
    TAppFixture app;
    app.Open(app.Write("noise.bmp", app_testing::NoisyEightBit(64, 48)));
    TLuDIB* before = Shown(app.Form->Image2);
    QCOMPARE(before->GetPixelFormat(), lpf24Bit);
    QSignalSpy changes(app.Form->Box1, &QComboBox::currentIndexChanged);

    TAppFixture::Choose(app.Form->Box1, lpf8BitRLE);

    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    const TMessageRequest& box = app.Ui.Messages[0];
    QCOMPARE(QString::fromStdString(box.Text), kCompressionFailed);
    QCOMPARE(QString::fromStdString(box.Caption), QStringLiteral("Tintfold"));
    QVERIFY(box.Buttons == TMsgDlgButtons{TMsgDlgBtn::mbOK});
    QCOMPARE(app.Form->Box1->currentIndex(), int(lpf8Bit));
    QCOMPARE(changes.size(), 2);  // the choice, then the jump back; no conversion in between
    QCOMPARE(app.Form->ResultDIB()->GetPixelFormat(), lpf8Bit);
    QCOMPARE(Shown(app.Form->Image2)->GetPixelFormat(), lpf8Bit);
  }

  // After a refusal ResultDIB holds the source in its own format; the result
  // pane, the preview and the saved file all show that one image, not the
  // picture of the conversion before.
  void afterARefusedCompressionWhatIsShownIsWhatIsSaved() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string source = app.Write("noise.bmp", app_testing::NoisyEightBit(64, 48));
    app.Open(source);
    TAppFixture::Choose(f.Box1, lpf1Bit);
    TAppFixture::Choose(f.Box1, lpf8BitRLE);
    QCOMPARE(app.MessageTexts().size(), size_t(1));

    const QByteArray held = Saved(*f.ResultDIB());
    QCOMPARE(held, Saved(*Load(source)));
    QCOMPARE(Saved(*Shown(f.Image2)), held);
    f.SpeedButton1->click();
    QVERIFY(f.Form1() != nullptr);
    QCOMPARE(Saved(*dynamic_cast<TLuDIB*>(f.Form1()->Image1->Picture()->Graphic())), held);
    app.AnswerDialogs({app.PathOf("saved.bmp")});
    f.BitBtn1->click();
    QCOMPARE(Saved(*Load(app.PathOf("saved.bmp"))), held);
  }

  // A file that cannot be read leaves everything with the file before it:
  // the format lists still convert it and the save button writes its
  // conversion, not the 1 x 1 default image of a failed load. A file that
  // declares more pixels than the ceiling is refused the same way, with its
  // size, before its pixels are made.
  void afterAFailedOpenTheLastFileIsStillTheSource_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("huge");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral(
        "ファイルの読込に失敗しました\nUnknown file type: not a BMP, PNG, JPEG, GIF, WebP or TIFF picture");
    const QString tooLarge =
        QStringLiteral("画像が大きすぎるためﾌｧｲﾙの読込を中止しました（20,000×20,000ﾋﾟｸｾﾙ、上限268,435,456ﾋﾟｸｾﾙ）");
    QTest::newRow("menu, not a bitmap") << "menu" << false << invalid;
    QTest::newRow("drop, not a bitmap") << "drop" << false << invalid;
    QTest::newRow("one pass, not a bitmap") << "one pass" << false << invalid;
    QTest::newRow("menu, over the ceiling") << "menu" << true << tooLarge;
    QTest::newRow("drop, over the ceiling") << "drop" << true << tooLarge;
    QTest::newRow("one pass, over the ceiling") << "one pass" << true << tooLarge;
  }
  void afterAFailedOpenTheLastFileIsStillTheSource() {
    QFETCH(QString, how);
    QFETCH(bool, huge);
    QFETCH(QString, message);
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string first = app.Write("first.bmp", app_testing::BlockyTrueColour(40, 30));
    const std::string text = "plain text, not a bitmap";
    const std::string broken = app.Write(
        "broken.bmp", huge ? app_testing::TinyRle8(20000, 20000) : std::vector<uint8_t>(text.begin(), text.end()));
    app.Open(first);
    const QString caption = f.windowTitle();

    if (how == "menu") {
      app.Open(broken);
    } else if (how == "drop") {
      app.Drop({broken});
    } else {
      app.AnswerDialogs({broken});
      f.mnuOpenSave->trigger();
    }
    QCOMPARE(app.MessageTexts().size(), size_t(1));
    QCOMPARE(QString::fromStdString(app.MessageTexts()[0]), message);
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(f.List1->item(0)->text(), QStringLiteral("非圧縮  24 bpp(True Color)"));

    TAppFixture::Choose(f.Box1, lpf8Bit);
    app.AnswerDialogs({app.PathOf("saved.bmp")});
    f.BitBtn1->click();
    auto expected = Load(first);
    expected->SetPixelFormat(lpf8Bit);
    QCOMPARE(Saved(*Load(app.PathOf("saved.bmp"))), Saved(*expected));
    QCOMPARE(Saved(*Shown(f.Image2)), Saved(*expected));
  }

  void progressPanelFollowsTheColourReductionsOnly_data() {
    QTest::addColumn<bool>("trueColourSource");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("message");  // empty: no panel
    QTest::newRow("24 to 8 bits") << true << int(lpf8Bit) << QStringLiteral("PixelFormat 24Bit -> 8Bit");
    QTest::newRow("24 to RLE4") << true << int(lpf4BitRLE) << QStringLiteral("PixelFormat 24Bit -> 4BitRLE");
    QTest::newRow("8 to 4 bits") << false << int(lpf4Bit) << QStringLiteral("PixelFormat 8Bit -> 4Bit");
    QTest::newRow("8 to 24 bits, an expansion") << false << int(lpf24Bit) << QString();
    QTest::newRow("24 to 1 bit") << true << int(lpf1Bit) << QString();
    QTest::newRow("8 to RLE8, coding alone") << false << int(lpf8BitRLE) << QString();
    QTest::newRow("24 to its own format") << true << int(lpf24Bit) << QString();
  }
  void progressPanelFollowsTheColourReductionsOnly() {
    QFETCH(bool, trueColourSource);
    QFETCH(int, target);
    QFETCH(QString, message);
    TAppFixture app;
    TAppFixture::Choose(app.Form->Box1, target);
    TPanelWatch watch(*app.Form);
    QSignalSpy bar(app.Form->PB, &QProgressBar::valueChanged);
    app.Open(app.Write("picture.bmp", trueColourSource ? app_testing::BlockyTrueColour(64, 48)
                                                       : app_testing::StripedEightBit(64, 48)));
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(int(app.Form->ResultDIB()->GetPixelFormat()), target);
    QVERIFY(app.Form->Panel1->isHidden());
    if (message.isEmpty()) {
      QCOMPARE(watch.Shown, 0);
      QCOMPARE(bar.size(), 0);
      return;
    }
    QCOMPARE(watch.Shown, 1);
    QCOMPARE(watch.Messages, QStringList{message});
    QVERIFY(app.Form->Label5->width() >= app.Form->Label5->sizeHint().width());
    QVERIFY(bar.size() > 2);
    int last = -1;
    for (const QList<QVariant>& change : bar) {
      QVERIFY(change[0].toInt() >= last);
      last = change[0].toInt();
    }
    QVERIFY(last >= 90 && last < 100);
  }

  // The palette is built before the first step is counted: until then the
  // bar is busy rather than standing at 0. The busy cursor covers the run.
  void barIsBusyUntilTheFirstStepAndTheCursorWhileConverting() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48)));
    TAppFixture::Choose(f.Box2, lcmHigh);
    QPoint rangeAtStart(-1, -1);
    Qt::CursorShape cursorAtStart = Qt::ArrowCursor;
    QList<QPoint> rangeAtSteps;
    QObject probe;
    TPanelWatch watch(f);
    watch.OnShow = [&] {
      rangeAtStart = QPoint(f.PB->minimum(), f.PB->maximum());
      if (const QCursor* cursor = QGuiApplication::overrideCursor()) cursorAtStart = cursor->shape();
    };
    connect(f.PB, &QProgressBar::valueChanged, &probe, [&] {
      if (watch.Shown > 0) rangeAtSteps << QPoint(f.PB->minimum(), f.PB->maximum());
    });

    TAppFixture::Choose(f.Box1, lpf8Bit);

    QCOMPARE(watch.Shown, 1);
    QCOMPARE(rangeAtStart, QPoint(0, 0));
    QCOMPARE(cursorAtStart, Qt::BusyCursor);
    QVERIFY(rangeAtSteps.size() > 2);
    for (const QPoint& range : rangeAtSteps) QCOMPARE(range, QPoint(0, 100));
    QCOMPARE(QPoint(f.PB->minimum(), f.PB->maximum()), QPoint(0, 100));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // The one-pass command has no progress panel, only the busy cursor; it
  // must be gone by the time the save dialog asks, and after a failed read.
  void busyCursorNeverOutlivesTheOnePassWork() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    bool cursorAtSaveDialog = true;
    app.Ui.OnFileDialog = [&](TFileDialogRequest& Request) {
      if (Request.Kind == TFileDialogKind::fdSave) {
        cursorAtSaveDialog = QGuiApplication::overrideCursor() != nullptr;
        return false;
      }
      Request.FileName = app.PathOf("photo.bmp");
      return true;
    };
    app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48));
    TAppFixture::Choose(f.Box1, lpf8Bit);
    f.mnuOpenSave->trigger();
    QVERIFY(!cursorAtSaveDialog);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    app.Write("photo.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    f.mnuOpenSave->trigger();
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // Input that reaches the window while the progress handler lets events
  // in is dropped: a key that would change the target list.
  void windowTakesNoInputDuringAConversion() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48)));
    bool convertingSeen = false;
    TPanelWatch watch(f);
    QObject probe;
    connect(f.PB, &QProgressBar::valueChanged, &probe, [&] { convertingSeen = convertingSeen || f.Converting(); });
    QCoreApplication::postEvent(f.Box1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));

    TAppFixture::Choose(f.Box1, lpf8Bit);

    QVERIFY(convertingSeen);
    QCOMPARE(watch.Shown, 1);
    QVERIFY(watch.BarPaints > 0);
    QCOMPARE(f.Box1->currentIndex(), int(lpf8Bit));
    QVERIFY(f.isVisible());
    QVERIFY(f.SourceDIB() != nullptr);
    QCOMPARE(f.ResultDIB()->GetPixelFormat(), lpf8Bit);
    QVERIFY(!f.Converting());
    QCoreApplication::processEvents();
    QCOMPARE(f.Box1->currentIndex(), int(lpf8Bit));
    QVERIFY(f.isVisible());
    QVERIFY(app.Ui.Messages.empty());
    // Input flows again afterwards.
    QTest::keyClick(f.Box1, Qt::Key_Up);
    QCOMPARE(f.Box1->currentIndex(), int(lpf4BitRLE));
    QCOMPARE(f.ResultDIB()->GetPixelFormat(), lpf4BitRLE);
  }

  // Cancel (the button beside the bar, or Esc) stops a conversion at the
  // step it is pressed in: no further step runs, and the source, the
  // result, the caption and the choices shown are those from before,
  // whatever started the conversion.
  void cancelStopsTheConversionAndKeepsWhatWasShown_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("byKey");
    for (const char* start : {"target", "method", "dithering", "open", "one pass"}) {
      QTest::newRow(qPrintable(QString::fromLatin1(start) + ", button")) << start << false;
      QTest::newRow(qPrintable(QString::fromLatin1(start) + ", Esc")) << start << true;
    }
  }
  void cancelStopsTheConversionAndKeepsWhatWasShown() {
    QFETCH(QString, start);
    QFETCH(bool, byKey);
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string first = app.Write("first.bmp", app_testing::BlockyTrueColour(256, 192));
    const std::string second = app.Write("second.bmp", app_testing::BlockyTrueColour(192, 256));
    app.Open(first);
    TAppFixture::Choose(f.Box1, lpf8Bit);
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    const QByteArray source = Saved(*f.SourceDIB());
    const QByteArray result = Saved(*f.ResultDIB());
    const QString caption = f.windowTitle();
    const size_t dialogs = app.Ui.FileDialogs.size();

    int stepsAfter = -1;
    QObject probe;
    connect(f.PB, &QProgressBar::valueChanged, &probe, [&](int Value) {
      if (stepsAfter >= 0) {
        ++stepsAfter;
        return;
      }
      if (Value < 5) return;
      stepsAfter = 0;
      QVERIFY(f.CancelButton->isVisible());
      if (byKey)
        QTest::keyClick(&f, Qt::Key_Escape);
      else
        QTest::mouseClick(f.CancelButton, Qt::LeftButton);
    });
    if (start == "target") {
      TAppFixture::Choose(f.Box1, lpf4Bit);
    } else if (start == "method") {
      TAppFixture::Choose(f.Box2, lcmHigh);
    } else if (start == "dithering") {
      f.mnuDither->trigger();
    } else if (start == "open") {
      app.Open(second);
    } else {
      app.AnswerDialogs({second, app.PathOf("out.bmp")});
      f.mnuOpenSave->trigger();
    }

    QCOMPARE(stepsAfter, 0);
    QVERIFY(!f.Converting());
    QVERIFY(f.Panel1->isHidden());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(app.Ui.FileDialogs.size(), dialogs + (start == "open" || start == "one pass" ? 1 : 0));
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(Saved(*f.SourceDIB()), source);
    QCOMPARE(Saved(*f.ResultDIB()), result);
    QCOMPARE(Saved(*Shown(f.Image2)), result);
    QCOMPARE(Saved(*Shown(f.Image1)), source);
    QCOMPARE(f.Box1->currentIndex(), int(lpf8Bit));
    QCOMPARE(f.Box2->currentIndex(), int(lcmLow));
    QVERIFY(!f.mnuDither->isChecked());
    QVERIFY(!QFile::exists(QString::fromStdString(app.PathOf("out.bmp"))));
    // The next conversion runs to its end.
    TAppFixture::Choose(f.Box1, lpf4Bit);
    QCOMPARE(f.ResultDIB()->GetPixelFormat(), lpf4Bit);
  }

  // Closing the window during a conversion does not free the images under
  // it: the conversion is cancelled first, then the window closes.
  void closingDuringAConversionCancelsItThenCloses() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48)));
    const QByteArray result = Saved(*f.ResultDIB());
    QCoreApplication::postEvent(&f, new QCloseEvent);
    TAppFixture::Choose(f.Box1, lpf8Bit);
    QVERIFY(f.isVisible());
    QVERIFY(!f.Converting());
    QCOMPARE(Saved(*f.ResultDIB()), result);
    QCOMPARE(f.Box1->currentIndex(), int(lpf24Bit));
    QTRY_VERIFY(!f.isVisible());
    QVERIFY(f.SourceDIB() == nullptr && f.ResultDIB() == nullptr);
    QVERIFY(app.Ui.Messages.empty());
  }

  // What the closed file dialog covered is painted before a file is read,
  // not only once the read (here a failed one, reported) is over.
  void windowRepaintsBeforeAFileIsRead() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    struct TPaintWatch : QObject {
      bool Painted = false;
      bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Painted = true;
        return false;
      }
    } watch;
    f.Bevel4->installEventFilter(&watch);
    bool paintedBeforeTheReport = false;
    // Notes, when the read failure is reported, whether the window painted.
    struct TReportWatch : TRecordingUserInterface {
      std::function<void()> OnMessage;
      TModalResult ShowMessageBox(const TMessageRequest& Request) override {
        if (OnMessage) OnMessage();
        return TRecordingUserInterface::ShowMessageBox(Request);
      }
    } reports;
    reports.OnFileDialog = [&](TFileDialogRequest& Request) {
      // As the dialog closes, the window has an area to paint again.
      f.Bevel4->update();
      Request.FileName = app.PathOf("missing.bmp");
      return true;
    };
    reports.OnMessage = [&] { paintedBeforeTheReport = watch.Painted; };
    f.MenuItem1->trigger();
    QCOMPARE(reports.Messages.size(), size_t(1));
    QVERIFY(paintedBeforeTheReport);
  }

  void saveButtonWritesTheResultUnderTheNameAsGiven() {
    TAppFixture app;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(64, 48)));
    TAppFixture::Choose(app.Form->Box1, lpf4Bit);
    const std::string target = app.PathOf("result");
    app.AnswerDialogs({target});
    app.Form->BitBtn1->click();
    QCOMPARE(app.Ui.FileDialogs.back().Kind, TFileDialogKind::fdSave);
    QVERIFY(QFile::exists(QString::fromStdString(target)));
    QVERIFY(!QFile::exists(QString::fromStdString(target + ".bmp")));
    QCOMPARE(Saved(*Load(target)), Saved(*app.Form->ResultDIB()));
  }

  // Save, preview and copy need a converted picture: greyed out at the
  // start, after loads that left none (an unreadable file, a picture one
  // pixel wide), and of no effect if triggered anyway; available once a
  // picture is converted.
  void commandsThatNeedAPictureAreUnavailableWithoutOne() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    const auto available = [&] { return f.BitBtn1->isEnabled() && f.SpeedButton1->isEnabled() && f.mnuCopy->isEnabled(); };
    const auto noneAvailable = [&] { return !f.BitBtn1->isEnabled() && !f.SpeedButton1->isEnabled() && !f.mnuCopy->isEnabled(); };
    QVERIFY(noneAvailable());
    app.Open(app.Write("text.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'}));
    app.Drop({app.PathOf("text.bmp")});
    app.Open(app.Write("thin.bmp", app_testing::StripedEightBit(1, 9)));
    QCOMPARE(app.MessageTexts().size(), size_t(2));
    QVERIFY(noneAvailable());

    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    f.BitBtn1->click();
    f.SpeedButton1->click();
    f.mnuCopy->trigger();
    QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(2));  // the two opens
    QVERIFY(f.Form1() == nullptr);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));

    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    QVERIFY(available());
    // A later failed open keeps the picture, and so the commands.
    app.Open(app.PathOf("text.bmp"));
    QVERIFY(available());
  }

  void failedSaveIsReported() {
    TAppFixture app;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    const std::string target = app.PathOf("no such folder/out.bmp");
    app.AnswerDialogs({target});
    app.Form->BitBtn1->click();
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    QVERIFY(QString::fromStdString(app.Ui.Messages[0].Text)
                .startsWith(QStringLiteral("ファイルの保存に失敗しました\nCannot create file")));
  }

  // Saved or not, the file the command converted is then the window's
  // picture: caption, panes, preview, save and copy agree on it.
  void onePassConvertsTheFileAndSavesItAsBmp_data() {
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QString>("written");  // empty: the save dialog is cancelled
    QTest::newRow("out becomes out.bmp") << "out" << "out.bmp";
    QTest::newRow("OUT.BMP keeps its name") << "OUT.BMP" << "OUT.BMP";
    QTest::newRow("out.dib becomes out.bmp") << "out.dib" << "out.bmp";
    QTest::newRow("a.b.c becomes a.b.bmp") << "a.b.c" << "a.b.bmp";
    QTest::newRow("save cancelled") << "" << "";
  }
  void onePassConvertsTheFileAndSavesItAsBmp() {
    QFETCH(QString, saveAs);
    QFETCH(QString, written);
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("first.bmp", app_testing::BlockyTrueColour(40, 30)));
    TAppFixture::Choose(f.Box1, lpf4BitRLE);
    TPanelWatch watch(f);

    const std::string source = app.Write("second.bmp", app_testing::BlockyTrueColour(64, 48));
    app.AnswerDialogs({source, saveAs.isEmpty() ? std::string() : app.PathOf(saveAs.toStdString())});
    f.mnuOpenSave->trigger();

    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(watch.Shown, 1);
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(3));
    QVERIFY(app.Ui.FileDialogs[1].Kind == TFileDialogKind::fdOpen);
    QVERIFY(app.Ui.FileDialogs[2].Kind == TFileDialogKind::fdSave);
    QCOMPARE(f.List1->item(0)->text(), QStringLiteral("非圧縮  24 bpp(True Color)"));
    auto expected = Load(source);
    expected->SetPixelFormat(lpf4BitRLE);
    const QStringList files = QDir(app.Dir.path()).entryList(QDir::Files, QDir::Name);
    if (written.isEmpty()) {
      QCOMPARE(files, (QStringList{"first.bmp", "second.bmp"}));
    } else {
      QVERIFY(files.contains(written));
      QCOMPARE(files.size(), 3);
      QCOMPARE(Saved(*Load(app.PathOf(written.toStdString()))), Saved(*expected));
    }
    AgreeOnOnePicture(app, source, Saved(*Load(source)), Saved(*expected));
    QCOMPARE(app.Ui.Messages.size(), size_t(0));
  }

  // The refusal is reported, the list goes back, and the save dialog still
  // follows: the file is saved in the format it kept.
  void onePassAfterARefusedCompressionSavesTheSourceFormat() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    TAppFixture::Choose(f.Box1, lpf8BitRLE);
    const std::string source = app.Write("noise.bmp", app_testing::NoisyEightBit(64, 48));
    app.AnswerDialogs({source, app.PathOf("kept")});
    f.mnuOpenSave->trigger();
    QCOMPARE(app.MessageTexts().size(), size_t(1));
    QCOMPARE(QString::fromStdString(app.MessageTexts()[0]), kCompressionFailed);
    QCOMPARE(f.Box1->currentIndex(), int(lpf8Bit));
    QCOMPARE(Saved(*Load(app.PathOf("kept.bmp"))), Saved(*Load(source)));
    AgreeOnOnePicture(app, source, Saved(*Load(source)), Saved(*Load(source)));
  }

  void onePassWithAnUnreadableFileChangesNothing() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30));
    app.Open(path);
    TAppFixture::Choose(f.Box1, lpf8Bit);
    app.AnswerDialogs({app.PathOf("missing.bmp")});
    f.mnuOpenSave->trigger();
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(2));
    auto expected = Load(path);
    expected->SetPixelFormat(lpf8Bit);
    AgreeOnOnePicture(app, path, Saved(*Load(path)), Saved(*expected));
  }

  // A picture with transparency: the PNG the save button writes keeps it,
  // the bitmap holds the picture over white, as the panes show it.
  void aPngSaveKeepsTransparencyAndABitmapSaveIsComposited() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    testing_support::PngPicture icon{32, 24, 6 /* RGBA */, 8, false, {}, {}, {}, {}};
    for (int p = 0; p < 32 * 24; ++p)
      for (int v : {p % 32 * 8, p / 32 * 10, 90, p % 32 < 12 ? 0 : p % 32 < 20 ? 128 : 255})
        icon.Samples.push_back(uint16_t(v));
    const std::string path = app.Write("icon.png", testing_support::EncodePng(icon));
    app.Open(path);
    TAppFixture::Choose(f.Box1, lpf8Bit);
    app.AnswerDialog(app.PathOf("icon-8.png"), 2);
    f.BitBtn1->click();
    QFile png(QString::fromStdString(app.PathOf("icon-8.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    const testing_support::DecodedPng decoded =
        testing_support::DecodePngRgbaWithLibpng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    for (int p = 0; p < 32 * 24; ++p) {
      const int alpha = icon.Samples[size_t(p) * 4 + 3];
      if (alpha == 0 || alpha == 255) QCOMPARE(int(decoded.Rgb[size_t(p) * 4 + 3]), alpha);
    }
    app.AnswerDialog(app.PathOf("icon-8.bmp"), 1);
    f.BitBtn1->click();
    QCOMPARE(Saved(*Load(app.PathOf("icon-8.bmp"))), Saved(*f.ResultDIB()));
    TLuDIB composited;
    composited.LoadPictureFromFile(path);
    composited.SetPixelFormat(lpf8Bit);
    QCOMPARE(Saved(*f.ResultDIB()), Saved(composited));
    QVERIFY(app.Ui.Messages.empty());
  }
};

PALETTRA_APP_TEST_MAIN(WorkflowTest)
#include "app_workflow_test.moc"
