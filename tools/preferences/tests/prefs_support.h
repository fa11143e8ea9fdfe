// Helpers of the preference tests: a fresh profile per test, a main window
// that counts the states it hears, acting on a modal window once it shows,
// and pictures of windows.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "preferences/Preferences.h"
#include "preferences/PreferencesIds.h"
#include "ui_support.h"

namespace prefstest {

// Acts once the window is up and visible; the modal loop keeps Qt's timers
// running. The window is found through a function, as a sheet's page or a
// dialog may be made only while the modal run goes on.
class Acting {
 public:
  Acting(std::function<HWND()> window, std::function<void(HWND)> act) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, window, act] {
      HWND h = window();
      if (!h || !::IsWindowVisible(h)) return;
      m_timer.stop();
      ++runs;
      act(h);
    });
    m_timer.start(5);
  }
  Acting(const CWnd& wnd, std::function<void(HWND)> act) : Acting([&wnd] { return wnd.m_hWnd; }, std::move(act)) {}
  int runs = 0;

 private:
  QTimer m_timer;
};

inline void Click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Replaces the text of an edit as typing does.
inline void Type(HWND dialog, int id, const char* text) {
  HWND edit = ::GetDlgItem(dialog, id);
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  for (const char* p = text; *p; ++p) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*p, 0);
}

inline int Check(HWND page, int id) { return (int)::IsDlgButtonChecked(page, id); }

inline std::string TextOf(HWND dialog, int id) {
  char text[256] = {};
  ::GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

inline void Shot(HWND window, const char* name) {
  PfSaveWindowPng(window, uitest::Artifact((std::string(name) + ".png").c_str()).c_str());
}

// The main window: it hears the states applied without a performance.
struct Host : CWnd {
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MCSTATE) codes.push_back(((SCBase*)lParam)->GetCode());
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<int> codes;
};

struct StateWindow : MCStateMgr {
  StateWindow() { InitWindow(); }
};

// Message boxes answered by the test; their texts are kept.
inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int& BoxAnswer() {
  static int answer = IDOK;
  return answer;
}
inline int BoxHook(HWND, const char* text, const char*, UINT) {
  Boxes().push_back(text ? text : "");
  return BoxAnswer();
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::StartUi();
    char folder[] = "/tmp/prefs_test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_dir = folder;
    setenv("PF_PROFILE_DIR", m_dir.c_str(), 1);
    PfProfileTestReset();
    m_host = new Host;
    m_previousMain = PfGetMainWindow();
    PfSetMainWindow(m_host->m_hWnd);
    m_previousBox = PfSetMessageBoxHook(BoxHook);
    Boxes().clear();
    BoxAnswer() = IDOK;
    InitPrefs();
  }
  void TearDown() override {
    PfSetMessageBoxHook(m_previousBox);
    PfSetMainWindow(m_previousMain);
    delete m_host;
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    std::filesystem::remove_all(m_dir);
  }
  // Runs the sheet of the category; the action gets the sheet's window.
  INT_PTR RunSheet(CPrefsWnd& sheet, std::function<void(HWND)> act) {
    Acting user(sheet, std::move(act));
    INT_PTR result = sheet.DoModal();
    PfUiProcessPending();
    return result;
  }
  std::string m_dir;
  Host* m_host = nullptr;
  StateWindow m_states;
  HWND m_previousMain = nullptr;
  PfMessageBoxHook m_previousBox = nullptr;
};

// The page window of the active page of a running sheet.
inline HWND ActivePage(CPrefsWnd& sheet) {
  CPropertyPage* page = sheet.GetActivePage();
  return page ? page->m_hWnd : nullptr;
}

}  // namespace prefstest
