// The main window: every control at its designed rectangle with its exact
// text, the start state, opening from the menu (and a failed open), drops of
// one, three and unreadable files, a one-pixel-wide picture, the preview
// window, and the placement surviving a restart. Run in Japanese and in
// English: the texts are checked in the language of the run.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>

#include "app/Image.h"
#include "app/PreviewForm.h"
#include "components/ImgAspct.h"
#include "components/NewCtrls.h"
#include "palettra/LuDIB.h"
#include "tests/qt/support/AppFixture.h"
#include "toolkit/qt/CanvasSurface.h"
#include "toolkit/qt/FileDialog.h"
#include "toolkit/qt/MenuRows.h"

using app_testing::TAppFixture;

namespace {

// The texts of all of Box's items, in list order.
QStringList Items(const QComboBox* Box) {
  QStringList items;
  for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
  return items;
}

// The room Box's current text has: its edit field, less the pixel Qt
// leaves on each side of the text.
int ComboRoom(const QComboBox* Box) {
  // Builds the style option as if the box were being painted, with its frame and every
  // sub-control, and asks the style for the edit field's rectangle. Two pixels are taken off, one
  // for each side.
  QStyleOptionComboBox option;
  option.initFrom(Box);
  option.frame = true;
  option.subControls = QStyle::SC_All;
  return Box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Box).width() - 2;
}

// The width in pixels of Text in the font the control draws with.
int Advance(const QWidget* Control, const QString& Text) { return Control->fontMetrics().horizontalAdvance(Text); }

// Pixels of the highlight colour (the focus frame's) in Control's picture.
int HighlightPixels(QWidget* Control) {
  // Grabs the control's rendering and counts the pixels near the highlight colour. A pixel counts
  // when its red, green and blue differences from that colour sum to less than 60, which allows
  // for antialiased edges. For example, 20 + 20 + 19 = 59 counts, and 20 + 20 + 20 = 60 does not.
  const QImage shot = Control->grab().toImage();
  const QColor highlight = Control->palette().color(QPalette::Highlight);
  int count = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
              std::abs(c.blue() - highlight.blue()) < 60)
        ++count;
    }
  return count;
}

// The caption the window shows while Path is loaded.
QString Caption(const std::string& Path) { return QStringLiteral("Palettra [") + QString::fromStdString(Path) + "]"; }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Rectangles are in parent coordinates: the last four rows are children of Panel1 and measured
  // inside it. Image2 shares its rectangle with Bevel1, and Image1 with Bevel2.
  void controlSitsAtItsRectangle_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Bevel4") << "Bevel4" << QRect(224, 0, 177, 273);
    QTest::newRow("Bevel3") << "Bevel3" << QRect(8, 0, 145, 193);
    QTest::newRow("Image2") << "Image2" << QRect(256, 24, 113, 113);
    QTest::newRow("Bevel1") << "Bevel1" << QRect(256, 24, 113, 113);
    QTest::newRow("Image1") << "Image1" << QRect(24, 24, 113, 113);
    QTest::newRow("Label1") << "Label1" << QRect(232, 160, 124, 12);
    QTest::newRow("Label2") << "Label2" << QRect(232, 200, 60, 12);
    QTest::newRow("Bevel2") << "Bevel2" << QRect(24, 24, 113, 113);
    QTest::newRow("Label3") << "Label3" << QRect(16, 152, 102, 12);
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(368, 144, 25, 25);
    QTest::newRow("Label6") << "Label6" << QRect(16, 8, 72, 12);
    QTest::newRow("Label7") << "Label7" << QRect(232, 8, 72, 12);
    QTest::newRow("List1") << "List1" << QRect(16, 168, 129, 17);
    QTest::newRow("Box1") << "Box1" << QRect(232, 176, 161, 20);
    QTest::newRow("Box2") << "Box2" << QRect(232, 216, 161, 20);
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(232, 240, 161, 25);
    QTest::newRow("Panel1") << "Panel1" << QRect(8, 208, 209, 41);
    QTest::newRow("Label4 in Panel1") << "Label4" << QRect(0, 0, 48, 12);
    QTest::newRow("Label5 in Panel1") << "Label5" << QRect(56, 0, 33, 12);
    // PB is 145 wide, which leaves a 4-pixel gap before CancelButton at x 149.
    QTest::newRow("PB in Panel1, room beside it") << "PB" << QRect(0, 16, 145, 16);
    QTest::newRow("CancelButton in Panel1, beside PB") << "CancelButton" << QRect(149, 16, 60, 20);
  }
  void controlSitsAtItsRectangle() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    TAppFixture app;
    // findChild searches recursively, so children of Panel1 are found by name too.
    auto* control = app.Form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // A label grows downwards to the height of its font's line.
    if (name.startsWith("Label")) place.setHeight(std::max(place.height(), control->fontMetrics().height()));
    QCOMPARE(control->geometry(), place);
  }

  void paintingOrderPutsEachBevelOverItsPicture() {
    TAppFixture app;
    // Qt stacks siblings in child order, with later children painted above earlier ones. Each
    // index comparison therefore checks which control covers which.
    const QObjectList order = app.Form->centralWidget()->children();
    const auto at = [&](QWidget* w) { return order.indexOf(w); };
    QVERIFY(at(app.Form->Bevel4) < at(app.Form->Bevel3));
    QVERIFY(at(app.Form->Bevel3) < at(app.Form->Image2));
    QVERIFY(at(app.Form->Image2) < at(app.Form->Bevel1));
    QVERIFY(at(app.Form->Image1) < at(app.Form->Bevel2));
    // The bevels over the pictures let the mouse through to the controls beneath them.
    QVERIFY(app.Form->Bevel1->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(app.Form->Bevel2->testAttribute(Qt::WA_TransparentForMouseEvents));
  }

  // The two commands sit on the bar itself, the Edit and Options menus after
  // them. Every title shows whole inside the window's width: the Japanese
  // ones wrap onto a second row, and nothing is pushed behind an extension
  // button; Alt and a title's letter open it on either row.
  void windowIsFixedAtItsClientSizeWithTwoCommandsAndTwoMenus() {
    TAppFixture app;
    TMenuRows* rows = app.Form->MainMenu1;
    QCOMPARE(app.Form->menuWidget(), rows);
    // The client area is 406 x 277, and equal minimum and maximum sizes fix the window at that
    // size.
    QCOMPARE(app.Form->centralWidget()->size(), QSize(406, 277));
    QCOMPARE(app.Form->minimumSize(), app.Form->maximumSize());
    // The total height adds whatever height the menu rows take, one row or two.
    QCOMPARE(app.Form->height(), 277 + rows->height());
    const QList<QAction*> entries = rows->Entries();
    // The four entries are the two commands and then the two menus.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0]->objectName(), QStringLiteral("MenuItem1"));
    QCOMPARE(entries[0]->text(), app_testing::Tr("ファイルを開く(&F)", "Open &File"));
    QCOMPARE(entries[1]->objectName(), QStringLiteral("mnuOpenSave"));
    QCOMPARE(entries[1]->text(), app_testing::Tr("ファイルを開いた後指定のフォーマットで保存(&S)", "Open, Convert and &Save"));
    // The commands carry no menu, so choosing one runs it at once.
    QVERIFY(entries[0]->menu() == nullptr && entries[1]->menu() == nullptr);
    QCOMPARE(entries[2]->menu(), app.Form->mnuEdit);
    QCOMPARE(entries[3]->menu(), app.Form->mnuOptions);
    QCOMPARE(app.Form->mnuOptions->title(), app_testing::Tr("オプション(&O)", "&Options"));
    QCOMPARE(app.Form->mnuOptions->actions(), QList<QAction*>{app.Form->mnuDither});
    QCOMPARE(app.Form->mnuDither->text(), app_testing::Tr("ディザリング(&D)", "&Dithering"));
    QVERIFY(app.Form->mnuDither->isCheckable());
    QVERIFY(!app.Form->mnuDither->isChecked());
    // The window must be exposed before the rows are laid out, so the geometry checks below use
    // real sizes.
    QVERIFY(QTest::qWaitForWindowExposed(app.Form.get()));
    // The commands always share the first row; English needs only that one.
    QCOMPARE(rows->RowOf(entries[0]), rows->FirstRow());
    QCOMPARE(rows->RowOf(entries[1]), rows->FirstRow());
    // In English every title fits on the first row, so the second row stays empty.
    if (ProgramUiLanguage() == TUiLanguage::English) QVERIFY(rows->SecondRow()->actions().isEmpty());
    for (QMenuBar* bar : {rows->FirstRow(), rows->SecondRow()}) {
      QVERIFY(!bar->isNativeMenuBar());
      // A row is shown exactly when it holds entries.
      QCOMPARE(bar->isVisible(), !bar->actions().isEmpty());
      if (!bar->isVisible()) continue;
      QCOMPARE(bar->width(), 406);
      for (QAction* entry : bar->actions()) {
        const QRect place = bar->actionGeometry(entry);
        // Each entry's rectangle is non-empty and lies wholly inside its bar, so no title is cut
        // off or hidden.
        QVERIFY2(!place.isEmpty() && bar->rect().contains(place), qPrintable(entry->text()));
      }
      // Any tool button in a bar, such as an extension button, stays hidden.
      for (QToolButton* button : bar->findChildren<QToolButton*>()) QVERIFY(!button->isVisible());
    }
    app.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.Form.get()));
    // Alt+O opens Options even when it sits on the second row. QTRY_VERIFY waits, because the menu
    // pops up through the event loop.
    QTest::keyClick(app.Form.get(), Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(app.Form->mnuOptions->isVisible());
    // Each menu is hidden before the next key, so the next check cannot pass on a menu that is
    // still open.
    app.Form->mnuOptions->hide();
    QTest::keyClick(app.Form.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(app.Form->mnuEdit->isVisible());
    app.Form->mnuEdit->hide();
  }

  void textsAreExact() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    QCOMPARE(f.Label1->text(), app_testing::Tr("Bitmapの変換先ﾌｫｰﾏｯﾄ", "Target format"));
    QCOMPARE(f.Label2->text(), app_testing::Tr("減色の方式", "Method"));
    QCOMPARE(f.Label3->text(), app_testing::Tr("このﾌｧｲﾙのﾌｫｰﾏｯﾄ", "Source format"));
    QCOMPARE(f.Label4->text(), app_testing::Tr("減色中…", "Busy…"));
    // Label5 keeps its placeholder text until a conversion writes its caption there.
    QCOMPARE(f.Label5->text(), QStringLiteral("Label5"));
    QCOMPARE(f.CancelButton->text(), app_testing::Tr("中止", "Cancel"));
    QCOMPARE(f.mnuCancel->shortcut(), QKeySequence(Qt::Key_Escape));
    // Cancel is disabled while no conversion is running.
    QVERIFY(!f.mnuCancel->isEnabled());
    QCOMPARE(f.Label6->text(), app_testing::Tr("変換前の画像", "Original"));
    QCOMPARE(f.Label7->text(), app_testing::Tr("変換後の画像", "Converted"));
    QCOMPARE(f.SpeedButton1->toolTip(), app_testing::Tr("変換後のﾌｧｲﾙをﾌﾟﾚﾋﾞｭｰ", "Preview the converted picture"));
    QCOMPARE(f.BitBtn1->text(), app_testing::Tr("変換先ｸﾞﾗﾌｨｯｸを保存(&S)", "&Save Result"));
    // The Japanese item texts are compared exactly, spacing included; the English run checks the
    // English list.
    if (ProgramUiLanguage() == TUiLanguage::Japanese)
      QCOMPARE(Items(f.Box1), (QStringList{"非圧縮  1 bpp", "非圧縮  4 bpp", "RLE圧縮 4bpp", "非圧縮  8 bpp",
                                           "RLE圧縮 8bpp", "非圧縮 24bpp(True Color)"}));
    else
      QCOMPARE(Items(f.Box1),
               (QStringList{"1 bpp", "4 bpp", "4 bpp RLE", "8 bpp", "8 bpp RLE", "24 bpp (True Color)"}));
    QCOMPARE(Items(f.Box2), (QStringList{"Normal", "Fine"}));
    QCOMPARE(QString::fromStdString(f.OPDialog.Title), app_testing::Tr("変換する画像を指定して下さい", "Choose the picture to convert"));
    // The first filter as it always was, then every readable picture, named
    // by exactly what it matches, then every file.
    const QString pictures = QStringLiteral("*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.tif;*.tiff");
    // The filter is a list of name|pattern pairs joined by '|'. The bitmap filter stays first and
    // untranslated, and All Files comes last.
    QCOMPARE(QString::fromStdString(f.OPDialog.Filter),
             QStringLiteral("Windows Bitmap File(*.bmp;*.dib)|*.bmp;*.dib|") +
                 app_testing::Tr("画像ファイル", "Picture Files") + "(" + pictures + ")|" + pictures + "|" +
                 app_testing::Tr("すべてのファイル(*)", "All Files(*)") + QStringLiteral("|*"));
    QCOMPARE(QString::fromStdString(f.OPDialog.DefaultExt), QStringLiteral("*.bmp"));
    QCOMPARE(QString::fromStdString(f.SaveDialog.Title), app_testing::Tr("保存するファイルを指定して下さい", "Choose the file to save to"));
    // The save filter has the same English text in both languages and offers two types.
    QCOMPARE(QString::fromStdString(f.SaveDialog.Filter), QStringLiteral("Windows Bitmap File|*.bmp|PNG File|*.png"));
    QVERIFY(f.SaveDialog.DefaultExt.empty());
    // Label1's font is 12 pixels high, the size the other checks treat as full size.
    QCOMPARE(QFontInfo(f.Label1->font()).pixelSize(), 12);
  }

  // Every text fits the rectangle its control was designed with, measured
  // with the font the control draws in; a box may draw smaller, but not
  // below a readable size, and only a text that still cannot fit carries a
  // tooltip.
  void textsFitTheirRectangles() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    for (QLabel* label : {f.Label1, f.Label2, f.Label3, f.Label4, f.Label6, f.Label7}) {
      // Each label's text fits its width in the label's own font.
      QVERIFY2(Advance(label, label->text()) <= label->width(), qPrintable(label->objectName()));
      // Descenders included: the whole line fits the label's height.
      QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->objectName()));
    }
    // Each progress caption, the longest included, inside the panel.
    for (const char* caption : {"PixelFormat 24Bit -> 8BitRLE", "PixelFormat 8BitRLE -> 4BitRLE", "PixelFormat 8Bit -> 4Bit"}) {
      // The starting stage puts the caption in Label5. The ending stage at 100 closes that
      // conversion before the next caption is tried.
      f.ConvertProgress(nullptr, TProgressStage::psStarting, 0, false, TRect{}, caption);
      QCOMPARE(f.Label5->text(), QString::fromLatin1(caption));
      QVERIFY2(Advance(f.Label5, f.Label5->text()) <= f.Label5->width(), caption);
      QVERIFY2(f.Label5->geometry().right() < f.Panel1->width(), caption);
      QVERIFY(f.Label5->fontMetrics().height() <= f.Label5->height());
      // A caption may be drawn smaller, but never below 9 pixels.
      QVERIFY(QFontInfo(f.Label5->font()).pixelSize() >= 9);
      f.ConvertProgress(nullptr, TProgressStage::psEnding, 100, true, TRect{}, caption);
    }
    for (QComboBox* box : {f.Box1, f.Box2}) {
      QVERIFY(QFontInfo(box->font()).pixelSize() >= 9);
      for (int i = 0; i < box->count(); ++i) {
        // Each item is chosen in turn and measured against the box's edit field. An item that does
        // not fit must then show its whole text as the tooltip.
        TAppFixture::Choose(box, i);
        const bool fits = Advance(box, box->itemText(i)) <= ComboRoom(box);
        QVERIFY2(fits || box->toolTip() == box->itemText(i), qPrintable(box->itemText(i)));
      }
    }
    // Nothing is made smaller than it has to be: one pixel larger, the
    // widest item would not fit.
    for (QComboBox* box : {f.Box1, f.Box2}) {
      const int size = QFontInfo(box->font()).pixelSize();
      // A box still at 12 pixels was never shrunk, so there is nothing to check for it.
      if (size == 12) continue;
      QFont larger = box->font();
      // At one pixel larger, the widest item must overflow the room. That proves the box was
      // shrunk only as far as it had to be.
      larger.setPixelSize(size + 1);
      int widest = 0;
      for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, QFontMetrics(larger).horizontalAdvance(box->itemText(i)));
      QVERIFY2(widest > ComboRoom(box), qPrintable(box->objectName()));
    }
    QVERIFY(f.BitBtn1->sizeHint().width() <= f.BitBtn1->width());
    // The style's minimum button width aside, the text and its margins fit.
    const int buttonMargin = f.CancelButton->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, f.CancelButton);
    QVERIFY(Advance(f.CancelButton, f.CancelButton->text()) + 2 * buttonMargin <= f.CancelButton->width());

    // The widest format name.
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(8, 8)));
    const QString name = f.List1->item(0)->text();
    // The room for a format name is the list's viewport less, on each side, the style's
    // focus-frame margin plus one pixel.
    const int margin = f.List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, f.List1) + 1;
    const int room = f.List1->viewport()->width() - 2 * margin;
    QVERIFY(QFontInfo(f.List1->font()).pixelSize() >= 9);
    QVERIFY2(Advance(f.List1, name) <= room || f.List1->item(0)->toolTip() == name, qPrintable(name));
    // A short name comes back at full size.
    app.Open(app.Write("striped.bmp", app_testing::StripedEightBit(8, 8)));
    // A short name brings the font back to 12 pixels and clears the tooltip, so shrinking does not
    // stay behind from the previous file.
    QCOMPARE(QFontInfo(f.List1->font()).pixelSize(), 12);
    QVERIFY(f.List1->item(0)->toolTip().isEmpty());
  }

  // Focus starts on the target list, where an arrow key starts a
  // conversion: its frame shows that from the start, before any Tab.
  void focusFrameShowsOnTheTargetListFromTheStart() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // At the start, focus is on Box1 without any key having been pressed.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Box1));
    const int focused = HighlightPixels(f.Box1);
    // Focus moves away by mouse reason, so Box1 is then drawn without a focus frame.
    f.Box2->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Box2));
    // With focus, Box1 must show more than 80 extra highlight pixels. For example, 150 pixels
    // focused against 60 unfocused passes, because 150 > 60 + 80.
    QVERIFY2(focused > HighlightPixels(f.Box1) + 2 * 40, qPrintable(QString::number(focused)));
  }

  // Alt+S belongs to the menu command; the button keeps only its underline.
  void accessKeysRunTheMenuCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("command");
    QTest::newRow("Alt+F opens") << int(Qt::Key_F) << "MenuItem1";
    QTest::newRow("Alt+S runs the one-pass command, not the save button") << int(Qt::Key_S) << "mnuOpenSave";
  }
  void accessKeysRunTheMenuCommands() {
    QFETCH(int, key);
    QFETCH(QString, command);
    TAppFixture app;
    app.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.Form.get()));
    // The command's action is found by its object name, and spies count its triggers and the save
    // button's clicks.
    QSignalSpy triggered(app.Form->findChild<QAction*>(command), &QAction::triggered);
    QSignalSpy saved(app.Form->BitBtn1, &QPushButton::clicked);
    QTest::keyClick(app.Form.get(), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(saved.size(), 0);
    // Both commands begin with an open dialog, so exactly one is recorded, and the save button
    // never ran.
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(1));
    QVERIFY(app.Ui.FileDialogs[0].Kind == TFileDialogKind::fdOpen);
  }

  // Tab runs through the lists to the save button, then the preview button;
  // Space presses either.
  void tabOrderRunsThroughTheListsToTheSaveAndPreviewButtons() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    // The focus chain runs Box1, Box2, BitBtn1.
    QCOMPARE(f.Box1->nextInFocusChain(), static_cast<QWidget*>(f.Box2));
    QCOMPARE(f.Box2->nextInFocusChain(), static_cast<QWidget*>(f.BitBtn1));
    // The format list has no tab focus, so Tab passes over it.
    QVERIFY(!(f.List1->focusPolicy() & Qt::TabFocus));
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.Box1->setFocus(Qt::TabFocusReason);
    // Two Tabs from Box1 pass through Box2 and land on the save button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.BitBtn1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.SpeedButton1));
    // Space on the preview button creates and shows the preview window.
    QTest::keyClick(f.SpeedButton1, Qt::Key_Space);
    QVERIFY(f.Form1() != nullptr && f.Form1()->isVisible());
  }

  // Left and Right run across both menu rows as across one bar, from an
  // open menu to the next title and round to the first command.
  void arrowKeysRunAcrossBothMenuRows() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    TMenuRows* rows = f.MainMenu1;
    // The test needs a second row, which only the Japanese titles produce.
    if (rows->SecondRow()->actions().isEmpty()) QSKIP("every title fits one row in this language");
    // The second row holds Options and nothing else.
    QCOMPARE(rows->SecondRow()->actions(), QList<QAction*>{f.mnuOptions->menuAction()});
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(f.mnuEdit->isVisible());
    // Right from the open Edit menu crosses to Options on the other row and closes Edit.
    QTest::keyClick(f.mnuEdit, Qt::Key_Right);
    QTRY_VERIFY(f.mnuOptions->isVisible());
    QVERIFY(!f.mnuEdit->isVisible());
    QTest::keyClick(f.mnuOptions, Qt::Key_Left);
    QTRY_VERIFY(f.mnuEdit->isVisible());
    QVERIFY(!f.mnuOptions->isVisible());
    QTest::keyClick(f.mnuEdit, Qt::Key_Right);
    QTRY_VERIFY(f.mnuOptions->isVisible());
    // Round to the first command, which Enter then runs.
    QTest::keyClick(f.mnuOptions, Qt::Key_Right);
    QTRY_VERIFY(!f.mnuOptions->isVisible());
    QCOMPARE(rows->FirstRow()->activeAction(), f.MenuItem1);
    // Return runs that command, which shows its open dialog.
    QTest::keyClick(rows->FirstRow(), Qt::Key_Return);
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(1));
  }

  void startsWithNothingLoaded() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Palettra"));
    // A width of 1 is how the window marks "nothing loaded" (see
    // onePixelWidePictureIsShownButNotConverted).
    QCOMPARE(f.SourceDIB()->Width(), 1);
    QCOMPARE(f.List1->count(), 0);
    // Index 5 is the last item, 24 bpp (True Color).
    QCOMPARE(f.Box1->currentIndex(), 5);
    QCOMPARE(f.Box2->currentIndex(), 0);
    QVERIFY(f.Image1->Picture()->Graphic() == nullptr);
    QVERIFY(f.Image2->Picture()->Graphic() == nullptr);
    // The progress panel stays hidden until a conversion runs.
    QVERIFY(f.Panel1->isHidden());
    QCOMPARE(f.PB->minimum(), 0);
    QCOMPARE(f.PB->maximum(), 100);
    // The preview window is created only when it is first asked for.
    QVERIFY(f.Form1() == nullptr);
    QVERIFY(f.FileDrop1->HookedWidget() == &f);
    // The window placement is stored under this key and value name.
    QCOMPARE(QString::fromStdString(f.WinPlace1->KeyName()), QStringLiteral("Software\\Korvane\\Palettra"));
    QCOMPARE(QString::fromStdString(f.WinPlace1->ValueName()), QStringLiteral("MainFormWinPlace1"));
  }

  void openShowsTheFileItsFormatAndTheConversion() {
    TAppFixture app;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30));
    app.Open(path);
    TMainForm& f = *app.Form;
    QVERIFY(app.Ui.Messages.empty());
    // Opening goes through one file dialog of the open kind.
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(1));
    QVERIFY(app.Ui.FileDialogs[0].Kind == TFileDialogKind::fdOpen);
    QCOMPARE(f.windowTitle(), Caption(path));
    QCOMPARE(f.List1->count(), 1);
    QCOMPARE(f.List1->item(0)->text(), app_testing::Tr("非圧縮  24 bpp(True Color)", "24 bpp (True Color)"));
    QCOMPARE(f.Image1->Picture()->Width(), 40);
    // The result is converted at once to the default 24-bit target, at the source's width.
    QCOMPARE(f.Image2->Picture()->Width(), 40);
    QCOMPARE(f.ResultDIB()->Width(), 40);
    QCOMPARE(f.ResultDIB()->GetPixelFormat(), lpf24Bit);
    // The picture box keeps its 113 x 113 size whatever the picture's size.
    QCOMPARE(f.Image1->size(), QSize(113, 113));
  }

  // The open dialog first shows the picture filter, bitmaps included.
  void openDialogShowsEveryReadablePictureFirst() {
    TAppFixture app;
    // An empty answer cancels the dialog.
    app.AnswerDialogs({""});
    app.Form->MenuItem1->trigger();
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(1));
    const TFileDialogRequest& request = app.Ui.FileDialogs[0];
    // FilterIndex counts from 1: the second filter, for pictures, is the one shown first.
    QCOMPARE(request.FilterIndex, 2);
    const QStringList filters = NameFiltersFromFilter(request.Filter);
    QCOMPARE(filters.size(), qsizetype(3));
    const QString shown = filters[request.FilterIndex - 1];
    for (const char* name : {"a.bmp", "a.dib", "a.png", "a.jpg", "a.jpeg", "a.gif", "a.webp", "a.tif", "a.tiff"})
      QVERIFY2(QDir::match(shown.section('(', -1).chopped(1).split(' '), QString::fromLatin1(name)), name);
    QVERIFY(!QDir::match(shown.section('(', -1).chopped(1).split(' '), QStringLiteral("a.txt")));
  }

  void openCancelledChangesNothing() {
    TAppFixture app;
    app.AnswerDialogs({""});
    app.Form->MenuItem1->trigger();
    QCOMPARE(app.Ui.FileDialogs.size(), size_t(1));
    QCOMPARE(app.Form->windowTitle(), QStringLiteral("Palettra"));
    QCOMPARE(app.Form->List1->count(), 0);
  }

  // The pictures, the format line, the caption and the image itself keep
  // the last file, whether the new one cannot be opened or cannot be read.
  void failedOpenReportsTheErrorAndKeepsTheWindow_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    const QString failed = app_testing::Tr("ファイルの読込に失敗しました", "Could not read the file.") + '\n';
    // %1 is filled in with the missing file's path below.
    QTest::newRow("missing file") << false << failed + QStringLiteral("Cannot open file \"%1\". No such file or directory");
    QTest::newRow("not a picture")
        << true << failed + QStringLiteral("Unknown file type: not a BMP, PNG, JPEG, GIF, WebP or TIFF picture");
  }
  void failedOpenReportsTheErrorAndKeepsTheWindow() {
    QFETCH(bool, exists);
    QFETCH(QString, message);
    TAppFixture app;
    const std::string good = app.Write("good.bmp", app_testing::BlockyTrueColour(40, 30));
    app.Open(good);
    // The bad file is 25 bytes of plain text under a .bmp name.
    const std::string bad = exists ? app.Write("bad.bmp", {'t', 'h', 'i', 's', ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'a',
                                                          ' ', 'b', 'i', 't', 'm', 'a', 'p', ' ', 'f', 'i', 'l', 'e'})
                                   : app.PathOf("missing.bmp");
    app.Open(bad);
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(app.Ui.Messages[0].Text), message.arg(QString::fromStdString(bad)));
    // Message boxes carry the caption Tintfold, not the window's caption.
    QCOMPARE(QString::fromStdString(app.Ui.Messages[0].Caption), QStringLiteral("Tintfold"));
    // The caption, the format line, both pictures and the source all still show the good file.
    QCOMPARE(app.Form->windowTitle(), Caption(good));
    QCOMPARE(app.Form->List1->item(0)->text(), app_testing::Tr("非圧縮  24 bpp(True Color)", "24 bpp (True Color)"));
    QCOMPARE(app.Form->Image1->Picture()->Width(), 40);
    QCOMPARE(app.Form->Image2->Picture()->Width(), 40);
    QCOMPARE(app.Form->SourceDIB()->Width(), 40);
  }

  // Pictures of other formats open by menu and by drop; the format line
  // names the container and the depth they were read at.
  void otherPictureFormatsOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("formatLine");
    QTest::newRow("palette PNG from the menu") << "picture.png" << "PNG" << false << "PNG  8 bpp";
    // JPEG data saved under a .bmp name: it is read by its content, and the format line says JPEG.
    QTest::newRow("JPEG dropped, named as a bitmap") << "photo.bmp" << "JPEG" << true << "JPEG  24 bpp";
  }
  void otherPictureFormatsOpen() {
    QFETCH(QString, name);
    QFETCH(QString, qtFormat);
    QFETCH(bool, dropped);
    QFETCH(QString, formatLine);
    TAppFixture app;
    QImage picture(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) picture.setPixel(x, y, app_testing::BlockyColourAt(x / 8 * 8, y, 20));
    // The PNG row is stored with a palette, so it is read at 8 bpp.
    if (qtFormat == QLatin1String("PNG")) picture = picture.convertToFormat(QImage::Format_Indexed8);
    const std::string path = app.PathOf(name.toStdString());
    // Qt writes the file in the format named by qtFormat, whatever the extension of the name.
    QVERIFY(picture.save(QString::fromStdString(path), qPrintable(qtFormat)));
    if (dropped)
      app.Drop({path});
    else
      app.Open(path);
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(app.Form->windowTitle(), Caption(path));
    QCOMPARE(app.Form->List1->item(0)->text(), formatLine);
    QCOMPARE(app.Form->SourceDIB()->Width(), 30);
    QCOMPARE(app.Form->Image2->Picture()->Width(), 30);
    // Pictures of other formats are converted at the same 24-bit default as bitmaps.
    QCOMPARE(app.Form->ResultDIB()->GetPixelFormat(), lpf24Bit);
  }

  // The save button: a name ending in .png or .bmp (any case) decides;
  // otherwise the type chosen in the dialog does, and the PNG type gives a
  // name without extension ".png". The bitmap type keeps the name as typed.
  void saveButtonWritesTheFormatTheNameOrTypeChooses_data() {
    // Columns: the name typed, the type chosen (1 for bitmap, 2 for PNG), the name that must be
    // written, and the signature its first bytes must carry.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("signature");
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const QByteArray bmp("BM");
    QTest::newRow("out.png, bitmap type") << "out.png" << 1 << "out.png" << png;
    QTest::newRow("OUT.PNG, bitmap type") << "OUT.PNG" << 1 << "OUT.PNG" << png;
    QTest::newRow("out.bmp, PNG type") << "out.bmp" << 2 << "out.bmp" << bmp;
    // Only the last extension counts: .png.bmp is a bitmap.
    QTest::newRow("out.png.bmp, PNG type") << "out.png.bmp" << 2 << "out.png.bmp" << bmp;
    QTest::newRow("out, PNG type") << "out" << 2 << "out.png" << png;
    QTest::newRow("out, bitmap type") << "out" << 1 << "out" << bmp;
    // An unknown extension leaves the choice to the type and keeps the name as typed.
    QTest::newRow("out.tif, PNG type") << "out.tif" << 2 << "out.tif" << png;
    QTest::newRow("out.tif, bitmap type") << "out.tif" << 1 << "out.tif" << bmp;
  }
  void saveButtonWritesTheFormatTheNameOrTypeChooses() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, written);
    QFETCH(QByteArray, signature);
    TAppFixture app;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    TAppFixture::Choose(app.Form->Box1, lpf8Bit);
    // The next save dialog answers with this path and this filter index.
    app.AnswerDialog(app.PathOf(name.toStdString()), type);
    app.Form->BitBtn1->click();
    QVERIFY(app.Ui.Messages.empty());
    QStringList files{"photo.bmp", written};
    files.sort();
    // The folder then holds just the source and the one written file, so no second name is created
    // beside it.
    QCOMPARE(QDir(app.Dir.path()).entryList(QDir::Files, QDir::Name), files);
    const QString path = QString::fromStdString(app.PathOf(written.toStdString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(signature.size()), signature);
    file.close();
    // The same picture either way, as Qt's own readers see it.
    TCanvasSurface surface(40, 30);
    surface.Canvas()->Draw(0, 0, app.Form->ResultDIB());
    QCOMPARE(QImage(path, signature == "BM" ? "BMP" : "PNG").convertToFormat(QImage::Format_RGB32), surface.Snapshot());
  }

  // The save button offers both types and shows the one chosen last; the
  // one-pass command, which writes bitmaps only, offers only that type.
  void eachSaveDialogOffersTheTypesItWrites() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string photo = app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30));
    app.Open(photo);
    // The dialogs in order: open (by Open), save button (PNG type, a), open and save of the
    // one-pass command (b), save button cancelled.
    app.AnswerDialog(app.PathOf("a"), 2);
    f.BitBtn1->click();
    app.AnswerDialogs({photo, app.PathOf("b")});
    f.mnuOpenSave->trigger();
    app.AnswerDialogs({""});
    f.BitBtn1->click();
    const std::vector<TFileDialogRequest>& d = app.Ui.FileDialogs;
    QCOMPARE(d.size(), size_t(5));
    const std::string both = "Windows Bitmap File|*.bmp|PNG File|*.png";
    QCOMPARE(d[1].Filter, both);
    // The first save dialog starts on the bitmap type.
    QCOMPARE(d[1].FilterIndex, 1);
    // The one-pass command offers the bitmap type only.
    QCOMPARE(d[3].Filter, std::string("Windows Bitmap File|*.bmp"));
    QCOMPARE(d[3].FilterIndex, 1);
    QCOMPARE(d[4].Filter, both);
    // The cancelled save dialog starts on PNG, the type chosen the time before.
    QCOMPARE(d[4].FilterIndex, 2);
    QVERIFY(QFile::exists(QString::fromStdString(app.PathOf("a.png"))));
    // A name without extension becomes a.png through the PNG type and b.bmp through the one-pass
    // command.
    QVERIFY(QFile::exists(QString::fromStdString(app.PathOf("b.bmp"))));
  }

  // Both save dialogs ask before replacing a file, in the interface's
  // language, about the name they would write; No goes back to the dialog
  // (cancelled here) and leaves the file as it was.
  void replacingAFileAsksFirst_data() {
    QTest::addColumn<bool>("onePass");
    QTest::addColumn<int>("answer");
    QTest::newRow("save button, yes") << false << int(mrYes);
    QTest::newRow("save button, no") << false << int(mrNo);
    QTest::newRow("one pass, yes") << true << int(mrYes);
    QTest::newRow("one pass, no") << true << int(mrNo);
  }
  void replacingAFileAsksFirst() {
    QFETCH(bool, onePass);
    QFETCH(int, answer);
    TAppFixture app;
    const std::string photo = app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30));
    // The existing file is 7 bytes of text, so a replaced file is told apart by its BM start.
    const std::string earlier = app.Write("out.bmp", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    app.Open(photo);
    // The answer every question box returns during this run.
    app.Ui.MessageAnswer = answer;
    if (onePass) {
      // Typed without extension: the question names the .bmp it would write.
      app.AnswerDialogs({photo, app.PathOf("out"), ""});
      app.Form->mnuOpenSave->trigger();
    } else {
      app.AnswerDialogs({earlier, ""});
      app.Form->BitBtn1->click();
    }
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    const TMessageRequest& question = app.Ui.Messages[0];
    // Both paths ask about the name they would write. For the one-pass path that is out with .bmp
    // added, which is the existing file.
    QCOMPARE(QString::fromStdString(question.Text),
             app_testing::Tr("%1 は既に存在します。\n置き換えますか？", "%1 already exists.\nDo you want to replace it?")
                 .arg(QString::fromStdString(earlier)));
    QCOMPARE(QString::fromStdString(question.Caption), QStringLiteral("Tintfold"));
    QVERIFY(question.Buttons == (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
    QFile file(QString::fromStdString(earlier));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray start = file.read(7);
    if (answer == mrYes) {
      QCOMPARE(start.left(2), QByteArray("BM"));
      // After Yes one answer is left unused, because the save dialog was not shown again.
      QVERIFY(app.Answers.size() == 1);  // the dialog did not come back
    } else {
      QCOMPARE(start, QByteArray("earlier"));
      // After No every answer was used: the dialog came back and was cancelled, starting from the
      // name it would have written.
      QVERIFY(app.Answers.empty());
      QCOMPARE(app.Ui.FileDialogs.back().FileName, earlier);
    }
  }

  // Every box the window shows has the one title and the interface's
  // language: the window's sentence is translated, the library's reason
  // below it stays as given, and counts are grouped.
  void messagesHaveOneTitleAndTheInterfacesLanguage_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("corrupt file, menu") << "corrupt" << app_testing::Tr("ファイルの読込に失敗しました", "Could not read the file.");
    QTest::newRow("unknown file, drop") << "unknown" << app_testing::Tr("ファイルの読込に失敗しました", "Could not read the file.");
    QTest::newRow("failed save") << "save" << app_testing::Tr("ファイルの保存に失敗しました", "Could not save the file.");
    QTest::newRow("refused compression")
        << "rle"
        << app_testing::Tr("ﾌｧｲﾙの圧縮に失敗したか、圧縮しても圧縮前のﾌｧｲﾙｻｲｽﾞよりも大きくなってしまったために処理を中止しました。",
                           "Processing was stopped: compressing the file failed, or the compressed file would have "
                           "been larger than the uncompressed one.");
    QTest::newRow("too large, one pass")
        << "huge"
        << app_testing::Tr("画像が大きすぎるためﾌｧｲﾙの読込を中止しました（20,000×20,000ﾋﾟｸｾﾙ、上限268,435,456ﾋﾟｸｾﾙ）",
                           "The picture is too large; reading the file was stopped (20,000 × 20,000 pixels, the limit "
                           "is 268,435,456 pixels).");
  }
  void messagesHaveOneTitleAndTheInterfacesLanguage() {
    QFETCH(QString, situation);
    QFETCH(QString, firstLine);
    TAppFixture app;
    TMainForm& f = *app.Form;
    if (situation == "corrupt") {
      std::vector<uint8_t> cut = app_testing::StripedEightBit(16, 16);
      // Cut to 60 bytes, the headers survive but the pixels do not.
      cut.resize(60);
      app.Open(app.Write("cut.bmp", cut));
    } else if (situation == "unknown") {
      // Four bytes of text under a .png name, dropped onto the window.
      app.Drop({app.Write("text.png", {'t', 'e', 'x', 't'})});
    } else if (situation == "save") {
      app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
      // The folder does not exist, so the save fails.
      app.AnswerDialogs({app.PathOf("no such folder/out.bmp")});
      f.BitBtn1->click();
    } else if (situation == "rle") {
      // Noise makes the run-length encoding larger than the plain pixels, so the compression is
      // refused.
      app.Open(app.Write("noise.bmp", app_testing::NoisyEightBit(64, 48)));
      TAppFixture::Choose(f.Box1, lpf8BitRLE);
    } else {
      // The one-pass command opens the oversized file, which is refused at its declared size.
      app.AnswerDialogs({app.Write("huge.bmp", app_testing::TinyRle8(20000, 20000))});
      f.mnuOpenSave->trigger();
    }
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    const TMessageRequest& box = app.Ui.Messages[0];
    QCOMPARE(QString::fromStdString(box.Caption), QStringLiteral("Tintfold"));
    const QString text = QString::fromStdString(box.Text);
    QCOMPARE(text.section('\n', 0, 0), firstLine);
    // The reason below is the library's or the system's own English.
    for (const QChar c : text.section('\n', 1)) QVERIFY2(c.unicode() < 0x3000, qPrintable(text));
  }

  void dropOneFileOpensIt() {
    TAppFixture app;
    const std::string path = app.Write("dropped.bmp", app_testing::StripedEightBit(30, 20));
    app.Drop({path});
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(app.Form->windowTitle(), Caption(path));
    QCOMPARE(app.Form->List1->item(0)->text(), app_testing::Tr("非圧縮  8 bpp", "8 bpp"));
    // The result is converted to 24-bit.
    QCOMPARE(app.Form->ResultDIB()->GetPixelFormat(), lpf24Bit);
    QCOMPARE(app.Form->Image2->Picture()->Width(), 30);
  }

  // The drop event returns before anything is read, converted or reported:
  // the program the files came from does not wait for the window.
  void dropReturnsBeforeTheLoad_data() {
    QTest::addColumn<int>("files");
    QTest::newRow("one picture") << 1;
    QTest::newRow("two files: the refusal comes after") << 2;
  }
  void dropReturnsBeforeTheLoad() {
    QFETCH(int, files);
    TAppFixture app;
    const std::string path = app.Write("dropped.bmp", app_testing::BlockyTrueColour(30, 20));
    // DeliverDrop hands the files to the window. Until events are processed nothing is loaded,
    // shown or reported.
    QVERIFY(app.DeliverDrop(std::vector<std::string>(size_t(files), path)));
    QCOMPARE(app.Form->windowTitle(), QStringLiteral("Palettra"));
    QVERIFY(app.Form->Image1->Picture()->Graphic() == nullptr);
    QVERIFY(app.Ui.Messages.empty());
    // One pass of the event loop runs the queued load, or the refusal when two files were dropped.
    QCoreApplication::processEvents();
    if (files == 1) {
      QCOMPARE(app.Form->windowTitle(), Caption(path));
      QCOMPARE(app.Form->ResultDIB()->Width(), 30);
      QVERIFY(app.Ui.Messages.empty());
    } else {
      QCOMPARE(app.Ui.Messages.size(), size_t(1));
      QCOMPARE(app.Form->windowTitle(), QStringLiteral("Palettra"));
    }
  }

  void refusedDropShowsOneErrorAndLoadsNothing_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QString>("message");
    QTest::newRow("three files") << 3 << true << app_testing::Tr("Drag&Dropは１つのファイルだけしか対応していません", "Drag and drop takes only one file at a time.");
    QTest::newRow("one file that is no bitmap")
        << 1 << false
        << app_testing::Tr("ファイルの読込に失敗しました", "Could not read the file.") +
               QStringLiteral("\nUnknown file type: not a BMP, PNG, JPEG, GIF, WebP or TIFF picture");
  }
  void refusedDropShowsOneErrorAndLoadsNothing() {
    QFETCH(int, files);
    QFETCH(bool, bitmap);
    QFETCH(QString, message);
    TAppFixture app;
    std::vector<std::string> paths;
    // Every file has a .bmp name; the refused row's content is 9 bytes of text.
    for (int i = 0; i < files; ++i) {
      const std::string name = "file" + std::to_string(i) + ".bmp";
      paths.push_back(bitmap ? app.Write(name, app_testing::StripedEightBit(10, 10))
                             : app.Write(name, {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'}));
    }
    app.Drop(paths);
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(app.Ui.Messages[0].Text), message);
    QVERIFY(app.Ui.Messages[0].Type == TMsgDlgType::mtError);
    // Exactly one beep is recorded with the value shown, as for a refused paste.
    QCOMPARE(app.Ui.Beeps, std::vector<UINT>{0x10});
    QCOMPARE(app.Form->windowTitle(), QStringLiteral("Palettra"));
    QCOMPARE(app.Form->List1->count(), 0);
    // The source is still the 1-pixel-wide placeholder, so nothing was loaded.
    QCOMPARE(app.Form->SourceDIB()->Width(), 1);
    QVERIFY(app.Form->Image1->Picture()->Graphic() == nullptr);
  }

  // Width 1 means "nothing loaded": the picture shows, but is not converted.
  void onePixelWidePictureIsShownButNotConverted() {
    TAppFixture app;
    app.Open(app.Write("wide.bmp", app_testing::BlockyTrueColour(40, 30)));
    // A picture 1 pixel wide and 9 high, opened after a 40-pixel one.
    app.Open(app.Write("thin.bmp", app_testing::StripedEightBit(1, 9)));
    TMainForm& f = *app.Form;
    QCOMPARE(f.List1->item(0)->text(), app_testing::Tr("非圧縮  8 bpp", "8 bpp"));
    // The thin picture is shown and its format line is updated.
    QCOMPARE(f.Image1->Picture()->Height(), 9);
    // The result is still the wide picture's, 40 wide, so the thin one was not converted.
    QCOMPARE(f.ResultDIB()->Width(), 40);
    QCOMPARE(f.Image2->Picture()->Width(), 40);
  }

  void previewWindowIsCreatedOnceAndShowsTheResult() {
    TAppFixture app;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(50, 40)));
    // The first click creates the preview as a child of the main window.
    app.Form->SpeedButton1->click();
    TForm1* preview = app.Form->Form1();
    QVERIFY(preview != nullptr);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->windowTitle(), app_testing::Tr("変換後の画像のﾌﾟﾚﾋﾞｭｰ", "Preview of the converted picture"));
    QVERIFY(preview->parent() == app.Form.get());
    const QPoint offCentre = preview->frameGeometry().center() - preview->screen()->availableGeometry().center();
    // Centred on the screen to within one pixel, which allows for rounding.
    QVERIFY2(offCentre.manhattanLength() <= 1, "first shown centred on the screen");

    preview->close();
    QVERIFY(!preview->isVisible());
    // After a close, a click shows the same window again instead of creating a second one.
    app.Form->SpeedButton1->click();
    QCOMPARE(app.Form->Form1(), preview);
    QCOMPARE(app.Form->findChildren<TForm1*>().size(), qsizetype(1));
    QVERIFY(preview->isVisible());
    // The image takes the result's size of 50 x 40 and sits at the origin.
    QCOMPARE(preview->Image1->size(), QSize(50, 40));
    QCOMPARE(preview->Image1->pos(), QPoint(0, 0));
    // The scroll bars settle after layout, hence the wait; a picture this small needs neither bar.
    QTRY_VERIFY(!preview->ScrollBox1->horizontalScrollBar()->isVisible());
    QVERIFY(!preview->ScrollBox1->verticalScrollBar()->isVisible());

    // Drawn one to one from the top-left corner; the rest stays background.
    const QImage shot = preview->grab().toImage();
    // Corners and one inside point match the picture drawn one to one.
    for (const QPoint& p : {QPoint(0, 0), QPoint(49, 0), QPoint(13, 21), QPoint(49, 39)})
      QCOMPARE(shot.pixel(p), app_testing::BlockyColourAt(p.x(), p.y(), 40));
    // Outside the 50 x 40 picture the window's background shows.
    QCOMPARE(shot.pixel(200, 200), preview->palette().color(QPalette::Window).rgb());
  }

  void previewOfALargeResultScrolls() {
    TAppFixture app;
    app.Open(app.Write("large.bmp", app_testing::BlockyTrueColour(1000, 800)));
    app.Form->SpeedButton1->click();
    TForm1* preview = app.Form->Form1();
    // The preview keeps its own 415 x 273 size, so a 1000 x 800 result needs both scroll bars.
    QCOMPARE(preview->size(), QSize(415, 273));
    QCOMPARE(preview->Image1->size(), QSize(1000, 800));
    QTRY_VERIFY(preview->ScrollBox1->horizontalScrollBar()->isVisible());
    QVERIFY(preview->ScrollBox1->verticalScrollBar()->isVisible());
    // The horizontal bar ranges over the image width less the viewport width.
    QCOMPARE(preview->ScrollBox1->horizontalScrollBar()->maximum(),
             1000 - preview->ScrollBox1->viewport()->width());

    // Scrolled, the part in view is drawn from the matching place.
    preview->ScrollBox1->horizontalScrollBar()->setValue(501);
    preview->ScrollBox1->verticalScrollBar()->setValue(403);
    const QImage view = preview->ScrollBox1->viewport()->grab().toImage();
    for (const QPoint& p : {QPoint(0, 0), QPoint(7, 5), QPoint(200, 100)})
      QCOMPARE(view.pixel(p), app_testing::BlockyColourAt(501 + p.x(), 403 + p.y(), 800));
  }

  // An open preview follows every new result: another target, a refused
  // compression (the source in its own format), the one-pass command.
  void previewFollowsTheResult() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::StripedEightBit(50, 40)));
    f.SpeedButton1->click();
    // The DIB that the preview's picture currently holds.
    const auto shown = [&] { return dynamic_cast<TLuDIB*>(f.Form1()->Image1->Picture()->Graphic()); };
    QCOMPARE(shown()->GetPixelFormat(), lpf24Bit);
    TAppFixture::Choose(f.Box1, lpf1Bit);
    // A new target reaches the preview at once.
    QCOMPARE(shown()->GetPixelFormat(), lpf1Bit);
    app.Open(app.Write("noise.bmp", app_testing::NoisyEightBit(30, 20)));
    QCOMPARE(shown()->Width(), 30);
    TAppFixture::Choose(f.Box1, lpf8BitRLE);
    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    // After the refused compression, the preview shows the source in its own 8-bit format.
    QCOMPARE(shown()->GetPixelFormat(), lpf8Bit);
    f.Form1()->close();
    // The one-pass command opens photo.bmp, and its save dialog is cancelled.
    app.AnswerDialogs({app.PathOf("photo.bmp"), ""});
    f.mnuOpenSave->trigger();
    // A closed preview still takes the new result, but it is not shown again.
    QCOMPARE(shown()->Width(), 50);
    QCOMPARE(shown()->GetPixelFormat(), f.ResultDIB()->GetPixelFormat());
    QVERIFY(!f.Form1()->isVisible());
  }

  void placementSurvivesARestart() {
    // The placement is stored in a configuration home that exists only for this test.
    TScopedConfigHome home;
    QRect normal;
    {
      TRecordingUserInterface ui;
      TMainForm first;
      first.show();
      // The geometry is recorded after the move, as the placement the next window must restore.
      first.move(70, 90);
      normal = first.geometry();
      QVERIFY(first.close());
      // Closing the window releases both the source and the result.
      QVERIFY(first.SourceDIB() == nullptr && first.ResultDIB() == nullptr);
    }
    TRecordingUserInterface ui;
    TMainForm second;
    second.show();
    // The second window comes up at the first one's geometry, and no message is shown.
    QCOMPARE(second.geometry(), normal);
    QVERIFY(ui.Messages.empty());
  }
};

PALETTRA_APP_TEST_MAIN(MainWindowTest)
#include "app_main_window_test.moc"
