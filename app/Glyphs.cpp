// Design record: the glyphs are XPM text in the source rather than binary
// files, so they are reviewable and diffable. Each uses only colours of the
// standard 16-colour palette; the key '.' is olive, the background, which
// becomes transparent when the pixmap for a button is made. Transparency is
// decided by that colour, as with the toolkit's glyphs, not by XPM's "None".
#include "app/Glyphs.h"

namespace {

// clang-format off
const char* const kGlassesXpm[] = {
    "20 20 4 1",
    ". c #808000",
    "# c #000000",
    "w c #FFFFFF",
    "c c #00FFFF",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "...####......####...",
    "###wccc#...#wccc###.",
    ".#wccccc####wccccc#.",
    ".#cccccc#..#cccccc#.",
    ".#cccccc#..#cccccc#.",
    ".#cccccc#..#cccccc#.",
    "..#cccc#....#cccc#..",
    "...####......####...",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
    "....................",
};

const char* const kFloppyXpm[] = {
    "20 20 6 1",
    ". c #808000",
    "# c #000000",
    "n c #000080",
    "s c #C0C0C0",
    "w c #FFFFFF",
    "g c #808080",
    "....................",
    "....................",
    "..################..",
    "..#nnnssssssssnnn#..",
    "..#nnnssss##ssnnn#..",
    "..#nnnssss##ssnnn#..",
    "..#nnnssss##ssnnn#..",
    "..#nnnssssssssnnn#..",
    "..#nnnnnnnnnnnnnn#..",
    "..#nnwwwwwwwwwwnn#..",
    "..#nnwggggggggwnn#..",
    "..#nnwwwwwwwwwwnn#..",
    "..#nnwggggggggwnn#..",
    "..#nnwwwwwwwwwwnn#..",
    "..#nnwggggggggwnn#..",
    "..#nnwwwwwwwwwwnn#..",
    "..#n#nnnnnnnnnnnn#..",
    "..################..",
    "....................",
    "....................",
};
// clang-format on

QImage FromXpm(const char* const* Xpm) { return QImage(Xpm).convertToFormat(QImage::Format_RGB32); }

QPixmap Transparent(const QImage& Image) {
  QImage shown = Image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < shown.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < shown.width(); ++x)
      if (row[x] == kGlyphTransparent) row[x] = qRgba(0, 0, 0, 0);
  }
  return QPixmap::fromImage(shown);
}

}  // namespace

QImage GlassesGlyphImage() { return FromXpm(kGlassesXpm); }
QImage FloppyGlyphImage() { return FromXpm(kFloppyXpm); }

QPixmap GlassesGlyph() { return Transparent(GlassesGlyphImage()); }
QPixmap FloppyGlyph() { return Transparent(FloppyGlyphImage()); }
