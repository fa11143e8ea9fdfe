// MCStateMgr: delivers states to the state handlers of one performance through
// a hidden window of class "MCStateMgr" with message 0x3280, so that every
// state is handled on the thread that owns the window (the user-interface
// thread). A synchronous state is handled before Apply returns.
#pragma once

#include "kernwood/spine/MCLists.h"
#include "platform/messages.h"

class ECPerformance;
class SCBase;

#define WM_MCSTATE 0x3280

class MCStateMgr {
 public:
  MCStateMgr();
  // Removes the handlers.
  ~MCStateMgr();
  MCStateMgr(const MCStateMgr&) = delete;
  MCStateMgr& operator=(const MCStateMgr&) = delete;

  ECPerformance* GetOwner() const { return m_pOwner; }
  void SetOwner(ECPerformance* owner) { m_pOwner = owner; }

  // Handlers get (owner, 0, state, user data); their results are ignored.
  void AddStateHandler(MCFUNCPROC handler, void* data);
  void RemoveStateHandlers();
  // The one handler that sees every state of every performance.
  static void SetGlobalHandler(MCFUNCPROC handler, void* data);

  // Sends (synchronous) or posts the state to the hidden window. Without the
  // window an auto-delete state is deleted unhandled.
  static void ApplyState(SCBase* state, ECPerformance* performance);
  // Handler of message 0x3280.
  static int OnStateMsg(WPARAM wParam, LPARAM lParam);
  // Calls this performance's handlers, then the global one.
  void OnState(SCBase* state);
  static LRESULT CALLBACK StateWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  static BOOL s_bInitialized;
  static HWND s_hWnd;
  static MCFUNCPROC s_pfnGlobalHandler;
  static void* s_pGlobalData;

 protected:
  static void InitWindow();

  ECPerformance* m_pOwner;
  MCFuncList m_handlers;
};
