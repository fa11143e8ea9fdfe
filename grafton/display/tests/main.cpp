// The display tests run with a GUI application (fonts need one) and the
// shipped fonts registered, as the program has them.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/graphics_qt.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (PfRegisterSuiteFonts() < 2) {
    fprintf(stderr, "the shipped fonts are missing beside the test\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
