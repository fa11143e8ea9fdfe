/*
 * Turns a C main call into a Windows-style one: the program path is recorded, a Qt application and
 * the window layer are started where none exists yet, and the joined arguments go to the entry,
 * whose result is returned.
 */
#include "platform/winmain.h"

#include <QApplication>
#include <string>

#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace {
std::string g_programPath;
}

std::string PfJoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (!line.empty()) line += ' ';
    // Empty arguments and ones with blanks are quoted unless they already hold a quote: a b and c
    // give "a b" c.
    if (arg.empty() || (arg.find_first_of(" \t") != std::string::npos && arg.find('"') == std::string::npos))
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return line;
}

const char* PfProgramPathAsStarted() { return g_programPath.c_str(); }

int PfWinMain(int argc, char** argv, PfWinMainEntry entry) {
  if (!entry) return 1;
  g_programPath = (argc > 0 && argv[0]) ? argv[0] : "";
  QApplication* own = nullptr;
  if (!QCoreApplication::instance()) own = new QApplication(argc, argv);
  if (!PfUiRunning()) {
    PfUiInitialize();
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
  }
  std::string line = PfJoinCommandLine(argc, argv);
  // The path variable's address serves as a unique non-null instance handle.
  const int code = entry((HINSTANCE)&g_programPath, nullptr, line.data(), SW_SHOWNORMAL);
  // The window layer keeps its hooks until the process ends, as the main
  // program's start does; the application object goes with the process.
  (void)own;
  return code;
}
