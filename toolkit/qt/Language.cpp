/*
 * Picks the UI language: an explicit "ja" or "en" override wins, then an English first system
 * language, and otherwise Japanese.
 */
#include "toolkit/qt/Language.h"

#include <QLocale>

TUiLanguage ChooseUiLanguage(const QString& Override, const QStringList& UiLanguages) {
  const QString chosen = Override.trimmed().toLower();
  if (chosen == QLatin1String("ja")) return TUiLanguage::Japanese;
  if (chosen == QLatin1String("en")) return TUiLanguage::English;
  // Only the first preference counts, so ["ja-JP", "en-US"] gives Japanese.
  if (!UiLanguages.isEmpty() && UiLanguages.first().startsWith(QLatin1String("en"), Qt::CaseInsensitive))
    return TUiLanguage::English;
  return TUiLanguage::Japanese;
}

TUiLanguage ProgramUiLanguage() {
  return ChooseUiLanguage(qEnvironmentVariable("PALETTRA_LANG"), QLocale::system().uiLanguages());
}
