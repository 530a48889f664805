// The main window as the user sees it after opening a picture, grabbed to a
// PNG kept under $PALETTRA_ARTIFACTS (with an _en suffix in English): the Japanese labels have rendered (dark
// text pixels inside each label), in the substituted font, and both picture
// frames show the picture.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "components/ImgAspct.h"
#include "tests/qt/support/AppFixture.h"
#include "toolkit/qt/MenuRows.h"

using app_testing::TAppFixture;

namespace {

int DarkPixels(const QImage& Shot, const QRect& Area) {
  int dark = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (qGray(Shot.pixel(x, y)) < 96) ++dark;
  return dark;
}

// The folder CTest names for kept test output, created when missing.
QString Artifacts() {
  const QString folder = qEnvironmentVariable("PALETTRA_ARTIFACTS", QDir::tempPath());
  QDir().mkpath(folder);
  return folder;
}

// Name.png, or Name_en.png when the test runs in English.
QString ShotFile(const QString& Name) {
  const QString suffix = ProgramUiLanguage() == TUiLanguage::English ? QStringLiteral("_en") : QString();
  return QDir(Artifacts()).filePath(Name + suffix + QStringLiteral(".png"));
}

QRect InWindow(const QWidget* Control, const QWidget* Window) {
  return QRect(Control->mapTo(Window, QPoint(0, 0)), Control->size());
}

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowAfterOpening() {
    TAppFixture app;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(160, 120)));
    TMainForm& f = *app.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QImage shot = f.grab().toImage();
    QVERIFY(!shot.isNull());

    const QString file = ShotFile(QStringLiteral("main_window"));
    QVERIFY(shot.save(file));
    qInfo("screenshot: %s", qPrintable(file));

    QCOMPARE(QFontInfo(f.Label1->font()).family(), QStringLiteral("IPAPGothic"));
    for (QLabel* label : {f.Label1, f.Label2, f.Label3, f.Label6, f.Label7}) {
      const int dark = DarkPixels(shot, InWindow(label, &f));
      QVERIFY2(dark >= 3 * label->text().size(), qPrintable(label->objectName() + ": " + QString::number(dark)));
    }
    QVERIFY(DarkPixels(shot, InWindow(f.BitBtn1, &f)) > 40);
    QVERIFY(DarkPixels(shot, InWindow(f.List1, &f)) > 30);
    // The pictures: the 160 x 120 source fills each frame's width.
    const QRect inside = InWindow(f.Image1, &f).adjusted(2, 20, -2, -20);
    QVERIFY(shot.copy(inside) != QImage(inside.size(), shot.format()));
    QCOMPARE(shot.copy(InWindow(f.Image1, &f)), shot.copy(InWindow(f.Image2, &f)));
  }

  // A PNG opened: its format line names the container.
  void pngOpened() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    QImage picture(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) picture.setPixel(x, y, app_testing::BlockyColourAt(x, y, 120));
    const std::string path = app.PathOf("photo.png");
    QVERIFY(picture.save(QString::fromStdString(path), "PNG"));
    app.Open(path);
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QImage shot = f.grab().toImage();
    QVERIFY(shot.save(ShotFile(QStringLiteral("main_window_png"))));
    QCOMPARE(f.List1->item(0)->text(), QStringLiteral("PNG  24 bpp"));
    QVERIFY(DarkPixels(shot, InWindow(f.List1, &f)) > 20);
    QCOMPARE(shot.copy(InWindow(f.Image1, &f)), shot.copy(InWindow(f.Image2, &f)));
    const QRect inside = InWindow(f.Image1, &f).adjusted(2, 20, -2, -20);
    QVERIFY(shot.copy(inside) != QImage(inside.size(), shot.format()));
  }

  // The Edit menu open under its title, drawn into the window's picture
  // where it shows on screen; with a picture loaded, so Copy is available.
  void editMenuOpen() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QMenu* menu = f.mnuEdit;
    QMenuBar* row = f.MainMenu1->RowOf(menu->menuAction());
    const QRect title = row->actionGeometry(menu->menuAction());
    menu->popup(row->mapToGlobal(title.bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage window = f.grab().toImage();
    const QImage drop = menu->grab().toImage();
    const QPoint at = f.mapFromGlobal(menu->pos());
    // The menu may reach past the window's edge, as it does on screen.
    const QRect area = QRect(QPoint(0, 0), window.size()).united(QRect(at, drop.size()));
    QImage shot(area.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
      QPainter painter(&shot);
      painter.drawImage(-area.topLeft(), window);
      painter.drawImage(at - area.topLeft(), drop);
    }
    menu->hide();
    QVERIFY(shot.save(ShotFile(QStringLiteral("main_window_edit_menu"))));
    for (QAction* item : menu->actions()) {
      const QRect place = menu->actionGeometry(item);
      QVERIFY2(DarkPixels(drop, place) >= 3 * item->text().size(), qPrintable(item->text()));
    }
  }

  // Grabbed from inside the conversion, at the first move of the bar: the
  // progress panel with its Cancel button.
  void progressPanelDuringAReduction() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(160, 120)));
    QImage shot;
    QObject probe;
    connect(f.PB, &QProgressBar::valueChanged, &probe, [&](int Value) {
      if (shot.isNull() && Value > 0) shot = f.grab().toImage();
    });
    TAppFixture::Choose(f.Box1, 3);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(ShotFile(QStringLiteral("main_window_converting"))));
    QVERIFY(DarkPixels(shot, InWindow(f.Label4, &f)) >= 3 * f.Label4->text().size());
    QVERIFY(DarkPixels(shot, InWindow(f.Label5, &f)) >= 20);
    // The Cancel button beside the bar, its caption drawn.
    QVERIFY(DarkPixels(shot, InWindow(f.CancelButton, &f)) >= 3 * f.CancelButton->text().size());
    QVERIFY(f.Panel1->isHidden());
  }
};

PALETTRA_APP_TEST_MAIN(ScreenshotTest)
#include "app_screenshot_test.moc"
