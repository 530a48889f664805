// The language of the program's own texts. Japanese is the language the
// texts are written in and the default; English is chosen when the user's
// desktop asks for English first. PALETTRA_LANG=ja or en decides over both.
#pragma once

#include <QString>
#include <QStringList>

enum class TUiLanguage { Japanese, English };

// Override ("ja" or "en", any other value ignored) decides; otherwise
// English when the first of UiLanguages (as QLocale::uiLanguages gives
// them, "en-US", "ja-JP", ...) is English; Japanese in every other case.
TUiLanguage ChooseUiLanguage(const QString& Override, const QStringList& UiLanguages);
// The language for this run: PALETTRA_LANG, then the system's UI languages.
TUiLanguage ProgramUiLanguage();
