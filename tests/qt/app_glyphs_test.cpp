// The button glyphs: 20 x 20, only colours of the standard 16-colour palette,
// olive as the background, and olive (only olive) transparent in the pixmap.
#include <QSet>
#include <QtTest>

#include "app/Glyphs.h"

namespace {

// The 16 opaque colours a glyph may use. The set is static and built on the first call only.
const QSet<QRgb>& StandardColours() {
  static const QSet<QRgb> colours{0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                  0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                  0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  return colours;
}

}  // namespace

class GlyphsTest : public QObject {
  Q_OBJECT

 private slots:
  void glyph_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QPixmap>("pixmap");
    QTest::newRow("glasses") << GlassesGlyphImage() << GlassesGlyph();
    QTest::newRow("floppy disk") << FloppyGlyphImage() << FloppyGlyph();
  }
  void glyph() {
    QFETCH(QImage, image);
    QFETCH(QPixmap, pixmap);
    // Both the image and the pixmap made from it are 20 x 20.
    QCOMPARE(image.size(), QSize(20, 20));
    QCOMPARE(pixmap.size(), QSize(20, 20));
    // The top-left corner holds the background colour, kGlyphTransparent.
    QCOMPARE(image.pixel(0, 0), kGlyphTransparent);

    QSet<QRgb> used;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) used.insert(image.pixel(x, y));
    // More than two distinct colours, so the glyph is more than the background and one other
    // colour.
    QVERIFY(used.size() > 2);
    // On failure the offending colour is printed in hex.
    for (QRgb colour : used) QVERIFY2(StandardColours().contains(colour), qPrintable(QString::number(colour, 16)));

    const QImage shown = pixmap.toImage();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) QCOMPARE(qAlpha(shown.pixel(x, y)) == 0, image.pixel(x, y) == kGlyphTransparent);
  }
};

QTEST_MAIN(GlyphsTest)
#include "app_glyphs_test.moc"
