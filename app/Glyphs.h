// The two button glyphs, drawn here as 16-colour pixel art: a pair of glasses
// (preview) and a floppy disk (save). Like the toolkit's glyph bitmaps they
// are 20 x 20 pixels in the 16 standard colours, and olive, the colour of
// their background, is the transparent colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

// The olive that stands for "transparent" in a glyph's pixels.
inline constexpr QRgb kGlyphTransparent = 0xFF808000u;

// The glyph's pixels as drawn, olive background included (opaque RGB32).
QImage GlassesGlyphImage();
QImage FloppyGlyphImage();

// The glyph for a button: the olive pixels made transparent.
QPixmap GlassesGlyph();
QPixmap FloppyGlyph();
