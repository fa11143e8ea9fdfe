// The automatic notation tests run with an application of the window layer
// (the dirty list measures with the music font, and invalidates a scroll
// view's window) and the shipped fonts registered, as the program has them.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PfUiInitialize();
  if (PfRegisterSuiteFonts() < 2) {
    fprintf(stderr, "the shipped fonts are missing beside the test\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
