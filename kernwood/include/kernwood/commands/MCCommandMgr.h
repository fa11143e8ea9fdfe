// MCCommandMgr: the command pipeline of one performance, and its undo history.
//
// Applied commands reach the user-interface thread through a hidden window of
// class "MCCommandMgr" with message 0x3281: sent when synchronous (processed
// before Apply returns; from the owner thread itself a direct call, so a
// command may apply further synchronous commands from inside its batch),
// posted otherwise. A batch runs Prepare, Process and Finish under the
// performance's lock; the command handlers see it before (phase 0) and after
// (phase 1) it is processed. Undoable commands finished while an undo group is
// open form one undo step; commands finished while a notification batch is
// open are announced together in one state 500.
#pragma once

#include <atomic>

#include "kernwood/commands/MCCommandList.h"
#include "kernwood/spine/MCLists.h"
#include "platform/cstring.h"
#include "platform/messages.h"
#include "platform/sync.h"

class CCBase;
class ECPerformance;
class MCCommandMgr;
class MCUndoItem;
class SCCommand;

#define WM_MCCOMMAND 0x3281

// Collects posted commands and runs them as one batch when the rate has
// passed, on a hidden window's timer (id 123) of the thread that made it.
class MCCommandTimer {
 public:
  enum { kTimerId = 123 };

  MCCommandTimer(MCCommandMgr* manager, UINT rate);
  // Stops the timer and runs what waits, so nothing is lost.
  ~MCCommandTimer();
  MCCommandTimer(const MCCommandTimer&) = delete;
  MCCommandTimer& operator=(const MCCommandTimer&) = delete;

  void AddCommand(CCBase* command);
  void AddCommands(MCCommandList* commands);
  void StartTimer();
  void StopTimer();
  // The rate of the next start.
  void SetNotificationRate(UINT rate) { m_nRate = rate; }
  // Runs the waiting commands as one batch.
  void SendCommands();
  void OnTimer(UINT_PTR id);

  HWND GetSafeHwnd() const { return m_hWnd; }
  UINT_PTR GetTimerId() const { return m_nTimer; }
  int GetWaitingCount() const { return m_commands.GetCount(); }

 protected:
  static LRESULT CALLBACK TimerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Releases the waiting commands without running them.
  void DropCommands();

  MCCommandMgr* m_pManager;
  HWND m_hWnd;
  UINT_PTR m_nTimer;
  UINT m_nRate;
  MCCommandList m_commands;
  // References on the performance taken by the applies whose commands wait.
  int m_nApplies;

  friend class MCCommandMgr;
};

class MCCommandMgr {
 public:
  MCCommandMgr();
  // Removes the handlers, clears the history and deletes a notification that
  // was never sent.
  ~MCCommandMgr();
  MCCommandMgr(const MCCommandMgr&) = delete;
  MCCommandMgr& operator=(const MCCommandMgr&) = delete;

  ECPerformance* GetOwner() const { return m_pOwner; }
  void SetOwner(ECPerformance* owner) { m_pOwner = owner; }

  // Delivers one command. 0 when either argument is null or the hidden window
  // is gone (the command is then left as it was before the call), else 1.
  static int ApplyCommand(CCBase* command, ECPerformance* performance);
  // Delivers the commands of the list as one batch; the caller keeps its list.
  // 0 when either argument is null, the list is empty or the hidden window is
  // gone, else 1.
  static int ApplyCommands(MCCommandList* commands, ECPerformance* performance);
  // Counts the command into the open undo group and notification batch, takes
  // a reference on it and makes the performance its target. Returns 1.
  static int InitCommand(CCBase* command, ECPerformance* performance);
  // Handler of message 0x3281: wParam 0 with a command, 1 with a list.
  static int OnCommandMsg(WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CommandWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Runs one batch; 1 when every phase succeeded.
  int OnCommand(MCCommandList& batch);

  // Inserts ahead of the handler at that index, or appends when there is none.
  void AddCommandHandler(MCFUNCPROC handler, void* user, int index);
  void RemoveCommandHandlers();
  // Batches posted commands by the rate (milliseconds); 0 delivers what waits
  // and batches no more.
  void SetCommandRate(UINT rate);
  MCCommandTimer* GetTimer() const { return m_pTimer; }

  // Undo groups and notification batches.
  static void BeginUndo(ECPerformance* performance, const CString& label);
  static void EndUndo(ECPerformance* performance);
  static void BeginNotify(ECPerformance* performance);
  static void EndNotify(ECPerformance* performance);
  int GetUndoMode() const { return (m_nFlags & kUndoMode) ? 1 : 0; }
  int GetNotifyMode() const { return (m_nFlags & kNotifyMode) ? 1 : 0; }
  void SetUndoMode(int on, const CString* label);
  void SetNotifyMode(int on);

  // History. Undo and Redo return 1 when at least one step was reversed or
  // re-applied.
  int Undo(int count);
  int Redo(int count);
  int GetUndoIndex() const { return m_nUndoIndex; }
  void SetUndoIndex(int index);
  int GetUndoCount() const { return m_undoList.GetCount(); }
  // -1 selects the step Undo(1) would reverse (Redo(1) would re-apply).
  int GetUndoString(CString& text, int index);
  int GetRedoString(CString& text, int index);
  int ClearUndo();
  int GetPendingUndoCount() const { return m_nPendingUndo; }
  int GetPendingNotifyCount() const { return m_nPendingNotify; }

  static int GetUndoLevels() { return s_nUndoCount; }
  // Clamped to 0..10000000; takes effect at the next finished step.
  static void SetUndoLevels(int levels);
  // Deletes the steps that fell out of every history.
  static void OnIdle();
  static int GetTrashCount();

  // How many times the handlers are asked in phase 0 before a batch whose
  // handlers keep answering "not done" is given up.
  enum { kMaxPreparePasses = 1000 };

  static BOOL s_bInitialized;
  static HWND s_hWnd;

 protected:
  enum : UINT { kUndoMode = 0x1, kNotifyMode = 0x2 };

  // Runs a batch that holds `applies` references on the performance.
  int RunBatch(MCCommandList& batch, int applies);
  int Prepare(MCCommandList& batch);
  int Process(MCCommandList& batch);
  // Finishes commands in order; *finished gets how many finished.
  int Finish(MCCommandList& batch, int* finished);
  int Abort(CCBase* command);
  // Gives back the counts of a command that will not finish.
  void ReleasePending(CCBase* command);
  void FinishUndo();
  void FinishNotify();
  static void InitWindow();

  UINT m_nFlags;
  int m_nUndoIndex;
  std::atomic<int> m_nPendingUndo;
  std::atomic<int> m_nPendingNotify;
  ECPerformance* m_pOwner;
  MCFuncList m_handlers;
  MCCommandTimer* m_pTimer;
  MCPtrList m_undoList;  // MCUndoItem*, newest first
  MCUndoItem* m_pUndoItem;
  SCCommand* m_pNotification;

  static int s_nUndoCount;
  static MCPtrList s_trashList;  // MCUndoItem*
  static CCriticalSection s_trashCS;

  friend class MCCommandTimer;
};
