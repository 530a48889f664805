// The main window as the user sees it after opening a picture, grabbed to a
// PNG kept under $PALETTRA_ARTIFACTS: the Japanese labels have rendered (dark
// text pixels inside each label), in the substituted font, and both picture
// frames show the picture.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "components/ImgAspct.h"
#include "tests/qt/support/AppFixture.h"

using app_testing::TAppFixture;

namespace {

int DarkPixels(const QImage& Shot, const QRect& Area) {
  int dark = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (qGray(Shot.pixel(x, y)) < 96) ++dark;
  return dark;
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

    const QString folder = qEnvironmentVariable("PALETTRA_ARTIFACTS", QDir::tempPath());
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("main_window.png"));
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
};

PALETTRA_APP_TEST_MAIN(ScreenshotTest)
#include "app_screenshot_test.moc"
