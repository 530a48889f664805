/*
 * Registers a font substitution so both spellings of MS P Gothic resolve to IPAPGothic, and builds
 * a Qt font from a toolkit font name and height.
 */
#include "toolkit/qt/Fonts.h"

#include <QStringList>
#include <algorithm>

void InstallFontSubstitutions() {
  const QStringList ipa{QStringLiteral("IPAPGothic")};
  for (const QString& family : {QStringLiteral("MS PGothic"), QStringLiteral("ＭＳ Ｐゴシック")}) {
    // Comparing first lets repeated calls leave the table as it is; removing first drops any other
    // substitutes already set for the family.
    if (QFont::substitutes(family) != ipa) {
      QFont::removeSubstitutions(family);
      QFont::insertSubstitutions(family, ipa);
    }
  }
}

QFont ToolkitFont(const std::string& Name, int32_t Height) {
  QFont font(QString::fromStdString(Name));
  // Qt takes pixel sizes as int; a height beyond any screen is clamped.
  const int64_t pixels = std::min<int64_t>(Height < 0 ? -int64_t(Height) : int64_t(Height), 0xFFFF);
  if (pixels > 0) font.setPixelSize(int(pixels));
  return font;
}
