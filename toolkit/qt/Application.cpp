/*
 * Implements the application object, its process-wide title and its error report. Every event
 * passes through notify, which turns an escaping exception into an error message box through
 * HandleException and reports the event as not handled. The title override lives in one
 * function-local static. ApplicationTitle, SetApplicationTitle and the TApplication accessors all
 * read and write it, so a title set through any of them is seen by all.
 */
#include "toolkit/qt/Application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <new>
#include <optional>

#include "toolkit/qt/Dialogs.h"
#include "toolkit/qt/Fonts.h"

namespace {

std::optional<std::string>& TitleSetting() {
  // Disengaged until SetApplicationTitle runs; once set, even an empty string replaces the
  // program's name.
  static std::optional<std::string> title;
  return title;
}

}  // namespace

// FLanguage is fixed here for the run. The Qt base translation is installed only if it loads, so a
// missing qtbase_ja file leaves the standard buttons untranslated rather than failing.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv), FLanguage(ProgramUiLanguage()) {
  InstallFontSubstitutions();
  FTranslator = std::make_unique<QTranslator>();
  if (FLanguage == TUiLanguage::Japanese &&
      FTranslator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(FTranslator.get());
}

bool TApplication::InstallProgramTranslation(const QString& BaseName) {
  if (FLanguage == TUiLanguage::Japanese) return true;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(BaseName + QStringLiteral("_en"), QStringLiteral(":/i18n"))) return false;
  // Reached only after a successful load, so a failed load keeps the previously installed program
  // translator.
  if (FProgramTranslator) removeTranslator(FProgramTranslator.get());
  FProgramTranslator = std::move(translator);
  installTranslator(FProgramTranslator.get());
  return true;
}

TApplication::~TApplication() = default;

std::string TApplication::Title() const { return ApplicationTitle(); }

void TApplication::SetTitle(const std::string& Value) { SetApplicationTitle(Value); }

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException(std::current_exception());
    // False tells Qt the event went unhandled, and the event loop carries on.
    return false;
  }
}

std::string ApplicationTitle() {
  if (TitleSetting()) return *TitleSetting();
  return QCoreApplication::applicationName().toStdString();
}

void SetApplicationTitle(const std::string& Value) { TitleSetting() = Value; }

std::string ExceptionMessage(std::exception_ptr E) {
  try {
    std::rethrow_exception(E);
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

void HandleException(std::exception_ptr E) {
  if (!E) return;
  const std::string message = ExceptionMessage(E);
  // The report itself must never throw back into the event loop it protects.
  try {
    UserInterface().ShowMessageBox({ApplicationTitle(), message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0});
  } catch (...) {
  }
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
