// Program start: the application object titled "Tintfold", the main window,
// in the language of the run, and the message loop until the main window
// closes. The command line is not read.
#include "app/MainForm.h"
#include "toolkit/qt/Application.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.SetTitle("Tintfold");
  application.InstallProgramTranslation(QStringLiteral("palettra"));
  TApplication::setDesktopFileName(QStringLiteral("palettra"));
  TMainForm mainForm;
  mainForm.show();
  return TApplication::exec();
}
