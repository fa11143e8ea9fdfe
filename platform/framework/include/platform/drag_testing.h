// Test support: a drag played from a script of pointer states instead of
// the real pointer, for tests that drag in and between windows. While it
// lives it is the window layer's drag input; drop targets are found by the
// real input under each point.
#pragma once

#include <deque>
#include <functional>

#include "platform/clipboard.h"
#include "platform/framework.h"

class ScriptedDrag : public PfDragInput {
 public:
  ScriptedDrag() : m_real(PfSetDragInput(this)) {}
  ~ScriptedDrag() override { PfSetDragInput(m_real); }
  ScriptedDrag(const ScriptedDrag&) = delete;
  ScriptedDrag& operator=(const ScriptedDrag&) = delete;

  // The next state: the pointer at a client point of the window, with the
  // keys and buttons held; escape as if Escape was pressed there.
  void Add(CWnd* wnd, CPoint client, DWORD keys, BOOL escape = FALSE) {
    POINT p = client;
    ::ClientToScreen(wnd->m_hWnd, &p);
    m_states.push_back(PfDragState{p, keys, escape});
  }
  // The state the drag starts from.
  void Press(CWnd* wnd, CPoint client, DWORD keys = MK_LBUTTON) {
    Add(wnd, client, keys);
    m_now = m_states.back();
    m_states.pop_back();
  }
  void GetState(PfDragState& state) override { state = m_now; }
  BOOL WaitState(DWORD, PfDragState& state) override {
    if (m_states.empty()) return FALSE;
    if (m_onStep && m_states.size() == m_nHookAt) m_onStep();
    m_now = m_states.front();
    m_states.pop_front();
    state = m_now;
    return TRUE;
  }
  IDropTarget* TargetFromPoint(POINT pt) override {
    return ::WindowFromPoint(pt) && m_real ? m_real->TargetFromPoint(pt) : nullptr;
  }

  std::deque<PfDragState> m_states;
  PfDragState m_now{};
  PfDragInput* m_real;
  // Runs when that many states are left (the screen as the drag shows it).
  std::function<void()> m_onStep;
  size_t m_nHookAt = 0;
};
