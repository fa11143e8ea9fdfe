// The tool tests run with an application of the window layer, the shipped
// fonts registered and the media layer's test devices (the recording output
// takes what a preview sounds).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  QApplication app(argc, argv);
  PfUiInitialize();
  if (PfRegisterSuiteFonts() < 2) {
    fprintf(stderr, "the shipped fonts are missing beside the test\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
