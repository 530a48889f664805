// The application object: a QApplication whose event delivery catches every
// exception that escapes an event handler and shows it through the default
// error report, then returns to the event loop, so that one failed command
// never ends the program. It also installs what every window relies on: the
// language of the run (Language.h), with Qt's Japanese translation when it
// is Japanese (standard buttons in Japanese, whatever the locale), and the
// substitutions for the fonts the windows ask for.
#pragma once

#include <QApplication>
#include <exception>
#include <memory>
#include <string>

#include "toolkit/qt/Language.h"

class QTranslator;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  TUiLanguage Language() const { return FLanguage; }
  // Installs the program's translation BaseName for the run's language from
  // the resource ":/i18n/BaseName_LANG.qm". Japanese, the language of the
  // source texts, needs none. False when the translation is missing.
  bool InstallProgramTranslation(const QString& BaseName);

  std::string Title() const;
  void SetTitle(const std::string& Value);

  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  TUiLanguage FLanguage;
  std::unique_ptr<QTranslator> FTranslator;
  std::unique_ptr<QTranslator> FProgramTranslator;
};

// The title on plain message boxes and the default error report: the one set
// last, or else the program's name.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& Value);

// The default error report: shows the exception's message in an error message
// box captioned with the application title. Exceptions that carry no message
// of ours are named by what they are.
void HandleException(std::exception_ptr E);
// The text the default error report shows for E.
std::string ExceptionMessage(std::exception_ptr E);

// Handles every pending event, then returns.
void ProcessMessages();
