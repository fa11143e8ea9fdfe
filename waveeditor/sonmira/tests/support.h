// Helpers of the wave editor's tests: the user interface headless, a fresh
// profile folder per test, the editor started through its own start-up.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvane/kelvane.h"
#include "platform/debug.h"
#include "platform/ui_qt.h"
#include "sonmira/sonmira.h"

// Message boxes the editor showed, answered without a user: their default
// button, or BoxAnswer() when it is set.
inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
// The captions of those boxes, in the same order.
inline std::vector<std::string>& Captions() {
  static std::vector<std::string> captions;
  return captions;
}
inline int& BoxAnswer() {
  static int answer = 0;
  return answer;
}

inline void EnsureUi() {
  static QApplication* app = [] {
    static int argc = 1;
    static char arg0[] = "sonmira_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    PfUiInitialize();
    PfSetMessageBoxHook([](HWND, const char* text, const char* caption, UINT type) {
      if (Boxes().empty()) Captions().clear();
      Boxes().push_back(text ? text : "");
      Captions().push_back(caption ? caption : "");
      return BoxAnswer() ? BoxAnswer() : PfDefaultMessageBoxAnswer(type);
    });
    return a;
  }();
  (void)app;
}

// A folder of its own for each test's profile and files; the folders of the
// temporary directory go when the test program ends.
inline std::string FreshFolder(const char* name) {
  const char* base = getenv("PF_TEST_ARTIFACTS");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/sonmira-" + name + "-" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/profile'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
  if (!(base && *base)) {
    static struct Made {
      std::vector<std::string> dirs;
      ~Made() {
        std::error_code ec;
        for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
      }
    } made;
    made.dirs.push_back(dir);
  }
  return dir;
}

// Where pictures are saved for looking at: screenshots/ beside the test binary.
inline std::string PicturePath(const char* name) {
  const std::string dir = QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

// Pumps the queue until it is idle.
inline void Pump() { PfUiProcessPending(); }

// The item of the frame's menu bar with the given text, looked for under the
// top menu of that text and its sub-menus (an accelerator after a tab is not
// part of the text; a text ending in '*' matches any item it begins); none
// when the menu has no such item.
inline QAction* MenuAction(const std::string& top, const std::string& item) {
  QWidget* frame = PfWindowWidget(Ed().frame);
  QMenuBar* bar = frame ? frame->findChild<QMenuBar*>() : nullptr;
  if (!bar) return nullptr;
  const bool prefix = !item.empty() && item.back() == '*';
  // Each menu is filled as it opens, as when the user opens it.
  std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        if (QAction* inner = find(a->menu())) return inner;
        continue;
      }
      if (a->isSeparator()) continue;
      const std::string text = a->text().section('\t', 0, 0).toStdString();
      if (text == item || (prefix && text.compare(0, item.size() - 1, item, 0, item.size() - 1) == 0)) return a;
    }
    return nullptr;
  };
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().toStdString() == top) return find(a->menu());
  return nullptr;
}

// Clicks the item as a user would and lets the editor carry the command out;
// false when there is no such item or it is disabled.
inline bool ClickMenu(const std::string& top, const std::string& item) {
  QAction* a = MenuAction(top, item);
  if (!a || !a->isEnabled()) return false;
  a->trigger();
  Pump();
  return true;
}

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

// A PCM wave file of silence: rate, channels, 16 bits, frames.
inline std::string WriteWave(const std::string& path, int rate = 22050, int channels = 1, int frames = 2205) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return path;
  const uint32_t data = (uint32_t)(frames * channels * 2);
  auto u32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
  fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16((uint16_t)channels);
  u32((uint32_t)rate);
  u32((uint32_t)(rate * channels * 2));
  u16((uint16_t)(channels * 2));
  u16(16);
  fwrite("data", 1, 4, f);
  u32(data);
  std::vector<char> zero(data, 0);
  fwrite(zero.data(), 1, zero.size(), f);
  fclose(f);
  return path;
}
