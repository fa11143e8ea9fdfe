#include "kernwood/states/MCStateMgr.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/sysmetrics.h"

BOOL MCStateMgr::s_bInitialized = FALSE;
HWND MCStateMgr::s_hWnd = nullptr;
MCFUNCPROC MCStateMgr::s_pfnGlobalHandler = nullptr;
void* MCStateMgr::s_pGlobalData = nullptr;

namespace {
// The system colour index of window backgrounds.
const INT_PTR kColorWindow = 5;
const char kStateClass[] = "MCStateMgr";

// States posted to the hidden window and not yet handled. A window that goes
// (destroyed, or with the thread that owned it, or at exit) takes its queued
// messages along; the states are then let go here, with the references to
// their performances, instead of being lost.
struct PendingStates {
  std::mutex mutex;
  std::unordered_map<SCBase*, ECPerformance*> states;  // with its target
};
PendingStates& Pending() {
  static PendingStates* pending = new PendingStates;  // outlives every exit handler
  return *pending;
}

bool TakePending(SCBase* state) {
  PendingStates& p = Pending();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.states.erase(state) != 0;
}

// Lets go of every state still waiting: as handling would, minus the handlers.
void DropPending() {
  std::unordered_map<SCBase*, ECPerformance*> states;
  {
    PendingStates& p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    states.swap(p.states);
  }
  for (auto [state, target] : states) {
    TRACE("MCStateMgr -- state %d was never delivered\n", state->GetCode());
    if (state->IsAutoDelete()) delete state;
    if (target) target->Unref(1);
  }
}
}  // namespace

void MCStateMgr::InitWindow() {
  if (!s_bInitialized) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = StateWndProc;
    wc.hbrBackground = (HBRUSH)(kColorWindow + 1);
    wc.lpszClassName = kStateClass;
    s_bInitialized = RegisterClass(&wc) != 0;
    if (s_bInitialized) std::atexit(DropPending);
  }
  // Made again when the thread that owned it has ended (and its messages with it).
  if (s_bInitialized && !IsWindow(s_hWnd)) {
    if (s_hWnd) DropPending();
    s_hWnd = CreateWindowEx(0, kStateClass, kStateClass, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
}

LRESULT CALLBACK MCStateMgr::StateWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MCSTATE) return OnStateMsg(wParam, lParam);
  // The window's queued messages go with it.
  if (message == WM_NCDESTROY) DropPending();
  return DefWindowProc(hwnd, message, wParam, lParam);
}

MCStateMgr::MCStateMgr() : m_pOwner(nullptr) { InitWindow(); }

MCStateMgr::~MCStateMgr() { RemoveStateHandlers(); }

void MCStateMgr::AddStateHandler(MCFUNCPROC handler, void* data) { m_handlers.AddCallback(handler, data); }

void MCStateMgr::RemoveStateHandlers() { m_handlers.RemoveCallbacks(); }

void MCStateMgr::SetGlobalHandler(MCFUNCPROC handler, void* data) {
  InitWindow();
  s_pfnGlobalHandler = handler;
  s_pGlobalData = data;
}

void MCStateMgr::ApplyState(SCBase* state, ECPerformance* performance) {
  if (!state) return;
  if (!IsWindow(s_hWnd)) {
    TRACE("MCStateMgr::ApplyState -- no state window, state %d not delivered\n", state->GetCode());
    // A state that is not auto-delete still belongs to its sender.
    if (state->IsAutoDelete()) delete state;
    return;
  }
  state->SetTarget(performance);
  if (performance) performance->Ref();
  if (state->IsSynchronous()) {
    SendMessage(s_hWnd, WM_MCSTATE, 0, (LPARAM)state);
    return;
  }
  {
    PendingStates& p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.states.emplace(state, performance);
  }
  if (PostMessage(s_hWnd, WM_MCSTATE, 0, (LPARAM)state)) return;
  if (!TakePending(state)) return;  // let go already, with the window
  TRACE("MCStateMgr::ApplyState -- state %d could not be posted\n", state->GetCode());
  if (performance) performance->Unref(0);
  if (state->IsAutoDelete()) delete state;
}

int MCStateMgr::OnStateMsg(WPARAM /*wParam*/, LPARAM lParam) {
  SCBase* state = reinterpret_cast<SCBase*>(lParam);
  if (!state) return 0;
  TakePending(state);
  state->DoState();
  if (ECPerformance* target = state->m_pTarget) {
    target->GetStateMgr().OnState(state);
  } else if (HWND mainWindow = PfGetMainWindow()) {
    SendMessage(mainWindow, WM_MCSTATE, 0, (LPARAM)state);
  }
  if (state->IsAutoDelete()) delete state;
  return 0;
}

void MCStateMgr::OnState(SCBase* state) {
  ECPerformance* owner = m_pOwner;
  m_handlers.CallCallbacks(owner, 0, state);
  if (s_pfnGlobalHandler) s_pfnGlobalHandler(owner, 0, state, s_pGlobalData);
  // The performance (and this manager in it) may go with the last reference.
  if (ECPerformance* target = state->m_pTarget) target->Unref(1);
}
