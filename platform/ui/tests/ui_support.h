// Helpers of the window tests: one QApplication with the user interface
// started, windows whose procedure is a closure and that log their messages,
// and screenshots saved beside the test binary for looking at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline void EnsureUi() {
  static QApplication* app = [] {
    static int argc = 1;
    static char arg0[] = "pf_ui_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    PfUiInitialize();
    return a;
  }();
  (void)app;
}

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What a test window does: its closure may answer (return true with *result)
// or leave the message to the default procedure.
struct TestWindow {
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
  std::vector<Logged>* log = nullptr;
  WNDPROC defProc = DefWindowProc;
};

inline LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = (CREATESTRUCT*)lParam;
    void* param = cs->lpCreateParams;
    if (cs->dwExStyle & WS_EX_MDICHILD) param = (void*)((MDICREATESTRUCT*)cs->lpCreateParams)->lParam;
    SetWindowLongPtr(hwnd, GWLP_USERDATA, (LONG_PTR)param);
  }
  auto* tw = (TestWindow*)GetWindowLongPtr(hwnd, GWLP_USERDATA);
  if (tw && tw->log) tw->log->push_back(Logged{hwnd, message, wParam, lParam});
  LRESULT result = 0;
  if (tw && tw->handler && tw->handler(hwnd, message, wParam, lParam, &result)) return result;
  return tw ? tw->defProc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

// Classes: "UiTest" (no class styles), "UiTestDbl" (CS_DBLCLKS), "UiTestWhite"
// (white background brush, redrawn on every size change).
inline void RegisterTestClasses() {
  static bool done = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "UiTest";
    RegisterClass(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "UiTestDbl";
    RegisterClass(&wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
    wc.lpszClassName = "UiTestWhite";
    RegisterClass(&wc);
    return true;
  }();
  (void)done;
}

inline HWND Make(TestWindow* tw, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr,
                 const char* cls = "UiTest", DWORD exStyle = 0, UINT_PTR id = 0) {
  RegisterTestClasses();
  return CreateWindowEx(exStyle, cls, "test", style, x, y, cx, cy, parent, (HMENU)id, nullptr, tw);
}

// Messages of the log, in order, keeping only those listed.
inline std::vector<UINT> Only(const std::vector<Logged>& log, std::initializer_list<UINT> keep, HWND hwnd = nullptr) {
  std::vector<UINT> out;
  for (const Logged& l : log) {
    if (hwnd && l.hwnd != hwnd) continue;
    for (UINT k : keep)
      if (l.message == k) out.push_back(l.message);
  }
  return out;
}

inline const Logged* Last(const std::vector<Logged>& log, UINT message, HWND hwnd = nullptr) {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->message == message && (!hwnd || it->hwnd == hwnd)) return &*it;
  return nullptr;
}

inline int Count(const std::vector<Logged>& log, UINT message, HWND hwnd = nullptr) {
  int n = 0;
  for (const Logged& l : log)
    if (l.message == message && (!hwnd || l.hwnd == hwnd)) n++;
  return n;
}

inline void Pump() { PfUiProcessPending(); }

// Saves a screenshot under the test binary's folder (screenshots/name.png).
inline std::string Shot(HWND hwnd, const char* name) {
  std::string dir = QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  std::string path = dir + "/" + name + ".png";
  PfSaveWindowPng(hwnd, path.c_str());
  return path;
}
