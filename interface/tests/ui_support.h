// Helpers of the window tests: the window layer started headless once per
// test program, and the folder where tests save their pictures.
#pragma once

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <string>

#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace uitest {

inline void StartUi() {
  static bool started = false;
  if (started) return;
  started = true;
  static int argc = 1;
  static char arg0[] = "suite_tests";
  static char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
  PfUiInitialize();
  PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
}

// PF_TEST_ARTIFACTS, else "screenshots" beside the test program.
inline std::string ArtifactDir() {
  const char* env = getenv("PF_TEST_ARTIFACTS");
  std::string dir = env && *env ? env : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

inline std::string Artifact(const char* name) { return ArtifactDir() + "/" + name; }

}  // namespace uitest
