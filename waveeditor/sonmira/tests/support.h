// Helpers of the wave editor's tests: the user interface headless, a fresh
// profile folder per test, the editor started through its own start-up.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <string>

#include "kelvane/kelvane.h"
#include "platform/ui_qt.h"
#include "sonmira/sonmira.h"

inline void EnsureUi() {
  static QApplication* app = [] {
    static int argc = 1;
    static char arg0[] = "sonmira_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    PfUiInitialize();
    return a;
  }();
  (void)app;
}

// A folder of its own for each test's profile and files.
inline std::string FreshFolder(const char* name) {
  const char* base = getenv("PF_TEST_ARTIFACTS");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/sonmira-" + name + "-" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/profile'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
  return dir;
}

// Pumps the queue until it is idle.
inline void Pump() { PfUiProcessPending(); }

// The editor from InitEditor to ShutDownEditor, with a fresh state.
struct EditorRun {
  int started = 0;
  explicit EditorRun(const char* cmdLine = "") {
    EnsureUi();
    Ed() = EditorState();
    started = InitEditor((HINSTANCE)1, cmdLine, "/opt/test/sonmira");
    Pump();
  }
  void End() {
    if (!started) return;
    if (Ed().frame) DestroyWindow(Ed().frame);
    // The quit message the frame posts is taken here.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      DispatchMessage(&msg);
    }
    ShutDownEditor();
    started = 0;
  }
  ~EditorRun() { End(); }
};
