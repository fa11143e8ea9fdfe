// What the tests of the chord symbol, clef, key, dynamic, flow-control and
// note pages add to the notation pages' fixture: list choices as the user
// makes them, the music button that is down, the form shown, and the boxes
// the framework showed.
#pragma once

#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"
#include "penwork_support.h"

namespace penworktest {

// A drop-down list or list box choice: the selection, then the notice the
// control sends its parent.
inline void Choose(CWnd* parent, int id, int index) {
  HWND control = ::GetDlgItem(parent->m_hWnd, id);
  ASSERT_NE(control, nullptr) << id;
  char cls[32] = {};
  ::GetClassName(control, cls, sizeof cls);
  const bool list = std::string(cls) == "ListBox";
  ::SendMessage(control, list ? LB_SETCURSEL : CB_SETCURSEL, (WPARAM)index, 0);
  ::SendMessage(parent->m_hWnd, WM_COMMAND, MAKEWPARAM(id, list ? LBN_SELCHANGE : CBN_SELCHANGE), (LPARAM)control);
  PfUiProcessPending();
}
inline int Chosen(CWnd* parent, int id) {
  HWND control = ::GetDlgItem(parent->m_hWnd, id);
  char cls[32] = {};
  ::GetClassName(control, cls, sizeof cls);
  return (int)::SendMessage(control, std::string(cls) == "ListBox" ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
}
inline std::string Entry(CWnd* parent, int id, int index) {
  char text[128] = {};
  ::SendMessage(::GetDlgItem(parent->m_hWnd, id), CB_GETLBTEXT, (WPARAM)index, (LPARAM)text);
  return text;
}
// The index of the music button that is down among count from first; -1
// for none, -2 for more than one.
inline int Down(CWnd* parent, int first, int count) {
  int down = -1;
  for (int i = 0; i < count; ++i) {
    auto* button = dynamic_cast<MCStateButton*>(CWnd::FromHandlePermanent(::GetDlgItem(parent->m_hWnd, first + i)));
    if (button && button->GetButtonState()) down = down == -1 ? i : -2;
  }
  return down;
}
inline bool Shown(CWnd* parent, int id) {
  HWND control = ::GetDlgItem(parent->m_hWnd, id);
  return control && ::IsWindowVisible(control);
}
inline bool Enabled(CWnd* parent, int id) {
  HWND control = ::GetDlgItem(parent->m_hWnd, id);
  return control && ::IsWindowEnabled(control);
}
// Text typed into an edit of a page or form: its change notice follows.
inline void TypeText(CWnd* parent, int id, const char* text) {
  HWND edit = ::GetDlgItem(parent->m_hWnd, id);
  ASSERT_NE(edit, nullptr) << id;
  ::SetWindowText(edit, text);
  if (auto* spin = dynamic_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit)))
    spin->OnChange();
  else
    ::SendMessage(parent->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), (LPARAM)edit);
  PfUiProcessPending();
}
// The form a page with forms shows, -1 for none.
inline int VisibleForm(MCInspectorFormPage* page) {
  int shown = -1;
  for (int i = 0; i < page->GetFormCount(); ++i)
    if (page->GetForm(i)->m_hWnd && page->GetForm(i)->IsWindowVisible()) shown = shown == -1 ? i : -2;
  return shown;
}
// The texts of the boxes shown since the last call; the framework's
// messages in words, as the program has them.
inline std::vector<std::string> TakeBoxes() {
  AfxRegisterFrameworkStrings();
  std::vector<std::string> boxes = doctest::TheAnswers().asked;
  doctest::TheAnswers().asked.clear();
  return boxes;
}

}  // namespace penworktest
