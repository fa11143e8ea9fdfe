// The program: the user interface on Qt, then the application object's
// start-up, message loop and shut-down.
#include <QApplication>
#include <QFontDatabase>

#include "app/CMusicApp.h"
#include "app/MCExceptionReport.h"
#include "app/MCHeap.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

int main(int argc, char** argv) {
  PrepareHeap();
  // A fault from here on leaves a report in the user's state folder.
  InstallCrashReport();
  QApplication qt(argc, argv);
  PfUiInitialize();
  // The layer draws with the Liberation faces. Where the system's font
  // configuration lists them already (it reads that folder), registering
  // them again would only parse sixteen files at every start.
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
  int code = 0;
  {
    CMusicApp app;
    code = AfxWinMain(argc, argv);
  }
  // The window layer stays as it is until the process ends: its hooks are
  // kept for the whole run by design.
  return code;
}
