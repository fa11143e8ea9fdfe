// The program: the user interface on Qt, then the application object's
// start-up, message loop and shut-down.
#include <malloc.h>

#include <QApplication>
#include <QFontDatabase>

#include "app/CMusicApp.h"
#include "app/MCExceptionReport.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

int main(int argc, char** argv) {
  // Printing, opening and closing take and free blocks of a few hundred
  // kilobytes over and over (a page's compression, a document's tables):
  // the heap keeps what it frees, up to 64 MB, instead of handing it back
  // and faulting it in again for the next.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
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
