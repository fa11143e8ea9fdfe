/*
 * Delivers commands to a performance and runs them in three phases: Prepare, Process and Finish.
 * ApplyCommand and ApplyCommands count and reference the commands, then send or post them to one
 * hidden window, whose procedure passes them to the target's manager; posted ones may first wait
 * in an MCCommandTimer. RunBatch drives the phases and gives the references back. Finished
 * commands flow into the open undo step and notification, each of which closes once its mode is
 * off and its pending count is zero. An open MCCommandBatch lets synchronous commands skip the
 * window.
 */
#include "kernwood/commands/MCCommandMgr.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandBatch.h"
#include "kernwood/commands/MCUndoItem.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"

BOOL MCCommandMgr::s_bInitialized = FALSE;
HWND MCCommandMgr::s_hWnd = nullptr;
// The limit is shared by every manager. A lower one takes effect on a history when its next step
// is finished.
int MCCommandMgr::s_nUndoCount = 10;
// Steps that leave a history wait here until OnIdle deletes them. Access is guarded by s_trashCS,
// since the list is common to the managers.
MCPtrList MCCommandMgr::s_trashList;
CCriticalSection MCCommandMgr::s_trashCS;

namespace {

// The record layout of MCFuncList: the handler, two reserved words, the user data.
struct HandlerRecord {
  MCFUNCPROC callback;
  DWORD reserved[2];
  void* user;
};

// The system colour index of window backgrounds.
const INT_PTR kColorWindow = 5;

const char kCommandClass[] = "MCCommandMgr";
const char kTimerClass[] = "MCCommandTimer";

// The batches open in this thread: each performance's once, with its depth.
struct OpenBatch {
  // Held by a reference from the outermost Begin to its End.
  ECPerformance* performance;
  int depth;
  void (*apply)(void*);  // the gatherer of adds, or null
  void* user;
  bool applying;
};

// Initial-exec thread-locals: a read at a fixed offset instead of a call per
// use (the program links this library, and it has such variables already).
[[gnu::tls_model("initial-exec")]] thread_local std::vector<OpenBatch> t_batches;

// The pointer leads into the vector, so it is good only until a batch is added or erased.
OpenBatch* FindBatch(ECPerformance* performance) {
  for (OpenBatch& batch : t_batches)
    if (batch.performance == performance) return &batch;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Batches.

void MCCommandBatch::Begin(ECPerformance* performance) {
  if (!performance) return;
  // Begin calls nest: an inner one only deepens the batch, and the matching End only lowers the
  // depth again. When no batch could be opened, End finds none and does nothing.
  if (OpenBatch* open = FindBatch(performance)) {
    ++open->depth;
    return;
  }
  // Only the thread of the command window runs sent commands itself.
  if (!IsWindow(MCCommandMgr::s_hWnd) ||
      GetWindowThreadProcessId(MCCommandMgr::s_hWnd, nullptr) != GetCurrentThreadId())
    return;
  performance->Ref();
  t_batches.push_back({performance, 1, nullptr, nullptr, false});
}

void MCCommandBatch::End(ECPerformance* performance) {
  OpenBatch* open = performance ? FindBatch(performance) : nullptr;
  if (!open || open->depth > 1) {
    if (open) --open->depth;
    return;
  }
  // What is still gathered runs inside the batch.
  ApplyGathered(performance);
  // Looked up again, because the gathered commands may have opened or closed other batches and so
  // moved the entries.
  open = FindBatch(performance);
  if (!open) return;
  t_batches.erase(t_batches.begin() + (open - t_batches.data()));
  // The performance may go with the last reference.
  performance->Unref(1);
}

bool MCCommandBatch::IsOpen(ECPerformance* performance) { return !t_batches.empty() && FindBatch(performance); }

void MCCommandBatch::SetGatherer(ECPerformance* performance, void (*apply)(void*), void* user) {
  OpenBatch* open = performance ? FindBatch(performance) : nullptr;
  if (!open) return;
  open->apply = apply;
  // The user data goes with the function, so no stale pointer stays behind when the gatherer is
  // taken off.
  open->user = apply ? user : nullptr;
}

void MCCommandBatch::ApplyGathered(ECPerformance* performance) {
  OpenBatch* open = t_batches.empty() ? nullptr : FindBatch(performance);
  if (!open || !open->apply || open->applying) return;
  // The commands the gatherer applies do not call it again.
  struct Running {
    ECPerformance* performance;
    explicit Running(ECPerformance* p) : performance(p) { FindBatch(p)->applying = true; }
    // The batch is searched anew here, as its entry may have moved or gone while the gatherer ran.
    ~Running() {
      if (OpenBatch* batch = FindBatch(performance)) batch->applying = false;
    }
  } running(performance);
  open->apply(open->user);
}

CCAddRecord::~CCAddRecord() {
  for (ECBase* child : m_children) child->Unref(1);
}

// The list is added to, not emptied first, so the result is 1 also when it already held something.
int CCAddRecord::GetAddEvents(MCEventList& out) {
  for (ECBase* child : m_children) out.AddTail(child);
  return out.IsEmpty() ? 0 : 1;
}

// Only the children are kept, each with a reference of its own that the destructor returns. The
// add command itself is not needed afterwards.
void CCAddRecord::Take(CCAdd* add) {
  for (POSITION pos = add->GetAddList().GetHeadPosition(); pos;) {
    ECBase* child = static_cast<CCAddItem*>(add->GetAddList().GetNext(pos))->GetChild();
    if (!child) continue;
    child->Ref();
    m_children.push_back(child);
  }
}

namespace {

// Keeps the command for the notification: a plain add of a batch, outside
// an undo step, joins the record of plain adds at the notification's end.
void Notify(SCCommand* notification, CCBase* command, bool inUndo) {
  ECPerformance* target = command->GetTarget();
  // The typeid comparison is exact: a class derived from CCAdd is kept as a command of its own.
  if (inUndo || typeid(*command) != typeid(CCAdd) || !MCCommandBatch::IsOpen(target)) {
    notification->AddCommand(command);
    return;
  }
  MCCommandList* kept = notification->GetCommands();
  CCBase* last = kept->IsEmpty() ? nullptr : static_cast<CCBase*>(kept->GetTail());
  // Only a record at the tail is extended, which keeps the order against other commands. Add, add,
  // change, add becomes a record of two adds, the change, and a record of one.
  auto* record = last && typeid(*last) == typeid(CCAddRecord) ? static_cast<CCAddRecord*>(last) : nullptr;
  if (!record) {
    record = new CCAddRecord;
    record->SetSynchronous(1);
    record->SetTarget(target);
    notification->AddCommand(record);
  }
  record->Take(static_cast<CCAdd*>(command));
}

}  // namespace

// ---------------------------------------------------------------------------
// The hidden window and delivery.

void MCCommandMgr::InitWindow() {
  // A registration that failed is tried again when the next manager is made.
  if (!s_bInitialized) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = CommandWndProc;
    wc.hbrBackground = (HBRUSH)(kColorWindow + 1);
    wc.lpszClassName = kCommandClass;
    s_bInitialized = RegisterClass(&wc) != 0;
  }
  // Made again when the thread that owned it has ended.
  if (s_bInitialized && !IsWindow(s_hWnd))
    s_hWnd = CreateWindowEx(0, kCommandClass, kCommandClass, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

LRESULT CALLBACK MCCommandMgr::CommandWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MCCOMMAND) return OnCommandMsg(wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// An undo index of -1 means that there is no history. From 0 on it is the number of steps
// currently undone.
MCCommandMgr::MCCommandMgr()
    : m_nFlags(0),
      m_nUndoIndex(-1),
      m_nPendingUndo(0),
      m_nPendingNotify(0),
      m_pOwner(nullptr),
      m_pTimer(nullptr),
      m_pUndoItem(nullptr),
      m_pNotification(nullptr) {
  InitWindow();
}

MCCommandMgr::~MCCommandMgr() {
  RemoveCommandHandlers();
  if (m_pTimer) {
    // Nothing can run against a performance that is going away.
    MCCommandTimer* timer = m_pTimer;
    m_pTimer = nullptr;
    // Dropped before the delete, because the timer's destructor would run whatever still waits.
    timer->DropCommands();
    delete timer;
  }
  ClearUndo();
  delete m_pNotification;
  m_pNotification = nullptr;
}

// The result tells whether the command was delivered, not whether it succeeded: what RunBatch or
// the window procedure returns is not passed on. A posted command has usually not run yet when
// this returns.
int MCCommandMgr::ApplyCommand(CCBase* command, ECPerformance* performance) {
  if (!command || !performance) return 0;
  if (command->IsSynchronous() && MCCommandBatch::IsOpen(performance)) {
    // The batch holds the performance: the command runs at once, as a send
    // from this thread would run it, after the adds gathered before it.
    MCCommandBatch::ApplyGathered(performance);
    InitCommand(command, performance);
    MCCommandList batch(1);
    batch.AddTail(command);
    // Zero applies, because this path took no reference to the performance for RunBatch to give
    // back.
    performance->GetCommandMgr().RunBatch(batch, 0);
    return 1;
  }
  if (!IsWindow(s_hWnd)) {
    TRACE("MCCommandMgr::ApplyCommand -- no command window, command not delivered\n");
    return 0;
  }
  // This reference belongs to the message under way. RunBatch returns it, or the lines below do
  // when posting fails.
  performance->Ref();
  InitCommand(command, performance);
  if (command->IsSynchronous()) {
    SendMessage(s_hWnd, WM_MCCOMMAND, 0, (LPARAM)command);
    return 1;
  }
  if (PostMessage(s_hWnd, WM_MCCOMMAND, 0, (LPARAM)command)) return 1;
  TRACE("MCCommandMgr::ApplyCommand -- command could not be posted\n");
  // Leave the command and the performance as they were before the call.
  performance->GetCommandMgr().ReleasePending(command);
  command->Unref(0);
  performance->Unref(0);
  return 0;
}

int MCCommandMgr::ApplyCommands(MCCommandList* commands, ECPerformance* performance) {
  if (!commands || !performance || commands->IsEmpty()) return 0;
  if (commands->IsSynchronous()) MCCommandBatch::ApplyGathered(performance);
  if (!IsWindow(s_hWnd)) {
    TRACE("MCCommandMgr::ApplyCommands -- no command window, commands not delivered\n");
    return 0;
  }
  performance->Ref();
  // A posted list is read after this call has returned, so it lives on the heap and leaves the
  // caller's list alone. OnCommandMsg deletes it, hence it must not be touched after a send or a
  // successful post. However many commands it carries, it stands for one reference to the
  // performance.
  MCCommandList* batch = new MCCommandList(10);
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    InitCommand(command, performance);
    batch->AddTail(command);
  }
  if (commands->IsSynchronous()) {
    SendMessage(s_hWnd, WM_MCCOMMAND, 1, (LPARAM)batch);
    return 1;
  }
  if (PostMessage(s_hWnd, WM_MCCOMMAND, 1, (LPARAM)batch)) return 1;
  TRACE("MCCommandMgr::ApplyCommands -- commands could not be posted\n");
  for (POSITION pos = batch->GetHeadPosition(); pos;) {
    CCBase* command = batch->GetNextCommand(pos);
    performance->GetCommandMgr().ReleasePending(command);
    command->Unref(0);
  }
  delete batch;
  performance->Unref(0);
  return 0;
}

// The flags note whether this command was counted at the moment it was applied. The modes may have
// changed by the time it runs, so Finish and ReleasePending go by the flags. For example, two
// commands posted between BeginUndo and EndUndo leave the pending count at 2; EndUndo keeps the
// step open, and the count falls to 1 and then 0 as they finish, which closes it.
int MCCommandMgr::InitCommand(CCBase* command, ECPerformance* performance) {
  MCCommandMgr& manager = performance->GetCommandMgr();
  if (manager.GetUndoMode() && command->CanUndo()) {
    ++manager.m_nPendingUndo;
    command->m_dwFlags |= CCBase::kCountedUndo;
  } else {
    // Cleared explicitly, since a command applied before may still carry the flag.
    command->m_dwFlags &= ~CCBase::kCountedUndo;
  }
  if (manager.GetNotifyMode()) {
    ++manager.m_nPendingNotify;
    command->m_dwFlags |= CCBase::kCountedNotify;
  } else {
    command->m_dwFlags &= ~CCBase::kCountedNotify;
  }
  // This reference lasts until RunBatch, a failed post or DropCommands gives it back.
  command->Ref();
  command->SetTarget(performance);
  return 1;
}

int MCCommandMgr::OnCommandMsg(WPARAM wParam, LPARAM lParam) {
  // A wParam of 0 brings a single command and 1 a list that this function has to delete.
  if (wParam == 0) {
    CCBase* command = reinterpret_cast<CCBase*>(lParam);
    if (!command || !command->GetTarget()) return 0;
    MCCommandMgr& manager = command->GetTarget()->GetCommandMgr();
    // Only asynchronous commands wait for the timer; the sender of a synchronous one expects it to
    // have run on return.
    if (!command->IsSynchronous() && manager.m_pTimer) {
      // Each message brought one reference to the performance. The timer counts them so that its
      // one batch can return them together.
      ++manager.m_pTimer->m_nApplies;
      manager.m_pTimer->AddCommand(command);
      return 0;
    }
    MCCommandList batch(1);
    batch.AddTail(command);
    manager.OnCommand(batch);
  } else if (wParam == 1) {
    MCCommandList* list = reinterpret_cast<MCCommandList*>(lParam);
    if (!list) return 0;
    ECPerformance* target = list->GetTarget();
    if (target) {
      MCCommandMgr& manager = target->GetCommandMgr();
      if (!list->IsSynchronous() && manager.m_pTimer) {
        ++manager.m_pTimer->m_nApplies;
        manager.m_pTimer->AddCommands(list);
      } else {
        manager.OnCommand(*list);
      }
    }
    // The commands outlive the list through the reference from InitCommand, and those that wait
    // are also held by the timer's list.
    delete list;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Batches.

int MCCommandMgr::OnCommand(MCCommandList& batch) { return RunBatch(batch, 1); }

// The number of applies says how many references to the performance are returned at the end: 0
// inside an open batch, 1 for a message run directly, and one per collected message for the timer.
int MCCommandMgr::RunBatch(MCCommandList& batch, int applies) {
  if (batch.IsEmpty()) return 0;
  ECPerformance* target = batch.GetTarget();
  if (!target) return 0;
  target->Lock();

  // Stays 0 unless Finish is reached, so a batch that fails earlier has every command's count
  // released. If the second of three fails in Finish, the value is 1 and the commands at 1 and 2
  // are released.
  int finished = 0;
  int result = Prepare(batch);
  if (result) result = Process(batch);
  if (result) result = Finish(batch, &finished);

  // Commands that did not finish give back their place in the open group and
  // batch, so that those can still complete.
  int index = 0;
  for (POSITION pos = batch.GetHeadPosition(); pos; ++index) {
    CCBase* command = batch.GetNextCommand(pos);
    if (command && index >= finished) ReleasePending(command);
  }
  for (POSITION pos = batch.GetHeadPosition(); pos;)
    if (CCBase* command = batch.GetNextCommand(pos)) command->Unref(1);
  batch.RemoveAll();

  // Unlocked while the references are still held, because the target may be gone after the last
  // Unref. From there on only locals are used.
  target->Unlock();
  // The performance (and this manager in it) may go with the last reference.
  for (int i = 1; i < applies; ++i) target->Unref(0);
  if (applies > 0) target->Unref(1);
  return result;
}

int MCCommandMgr::Prepare(MCCommandList& batch) {
  for (POSITION pos = batch.GetHeadPosition(); pos;) {
    CCBase* command = batch.GetNextCommand(pos);
    if (!command) continue;
    command->SetCommandPhase(0);
    if (!command->Prepare()) return Abort(command);
  }
  ECBase* owner = m_pOwner;
  // A handler that answers 0 asks for another pass, in which all handlers are called again,
  // including those already content. An answer of -1 gives up the batch at once. The limit on
  // passes ends the loop when some handler keeps answering 0.
  for (int pass = 0;; ++pass) {
    if (pass == kMaxPreparePasses) {
      TRACE("MCCommandMgr::Prepare -- handlers not done after %d passes, batch given up\n", (int)kMaxPreparePasses);
      return 0;
    }
    bool again = false;
    for (POSITION pos = m_handlers.GetHeadPosition(); pos;) {
      const HandlerRecord* record = static_cast<const HandlerRecord*>(m_handlers.GetNext(pos));
      if (!record || !record->callback) continue;
      const int answer = record->callback(owner, 0, &batch, record->user);
      if (answer == -1) return 0;
      if (answer == 0) again = true;
    }
    if (!again) return 1;
  }
}

int MCCommandMgr::Process(MCCommandList& batch) {
  for (POSITION pos = batch.GetHeadPosition(); pos;) {
    CCBase* command = batch.GetNextCommand(pos);
    if (!command) continue;
    command->SetCommandPhase(1);
    // Abort goes to the command that failed, and the rest of the batch is not processed.
    if (!command->Process()) return Abort(command);
  }
  ECBase* owner = m_pOwner;
  int result = 1;
  // The handlers are called once, after the last command has been processed. An answer of 0 fails
  // the batch but lets the remaining handlers run, while -1 stops there. Either way Finish is
  // skipped, so nothing enters the undo step or the notification.
  for (POSITION pos = m_handlers.GetHeadPosition(); pos;) {
    const HandlerRecord* record = static_cast<const HandlerRecord*>(m_handlers.GetNext(pos));
    if (!record || !record->callback) continue;
    const int answer = record->callback(owner, 1, &batch, record->user);
    if (answer == -1) return 0;
    if (answer == 0) result = 0;
  }
  return result;
}

int MCCommandMgr::Finish(MCCommandList& batch, int* finished) {
  *finished = 0;
  for (POSITION pos = batch.GetHeadPosition(); pos; ++*finished) {
    CCBase* command = batch.GetNextCommand(pos);
    if (!command) continue;
    command->SetCommandPhase(2);
    if (!command->Finish()) return Abort(command);
    if (command->m_dwFlags & CCBase::kCountedUndo) {
      if (m_pUndoItem) m_pUndoItem->AddCommand(command);
      // Counted down after the command has joined the step, so the last one is in it when it
      // closes. While undo mode is on, the step stays open at zero because more commands may
      // follow.
      if (m_nPendingUndo > 0 && --m_nPendingUndo == 0 && !GetUndoMode()) FinishUndo();
    }
    if (command->m_dwFlags & CCBase::kCountedNotify) {
      if (m_pNotification) Notify(m_pNotification, command, (command->m_dwFlags & CCBase::kCountedUndo) != 0);
      if (m_nPendingNotify > 0 && --m_nPendingNotify == 0 && !GetNotifyMode()) FinishNotify();
    }
  }
  return 1;
}

// Counts down as Finish does, but without adding the command to the step or the notification. The
// last release can therefore close a group made up of the other commands.
void MCCommandMgr::ReleasePending(CCBase* command) {
  if (command->m_dwFlags & CCBase::kCountedUndo) {
    if (m_nPendingUndo > 0 && --m_nPendingUndo == 0 && !GetUndoMode()) FinishUndo();
  }
  if (command->m_dwFlags & CCBase::kCountedNotify) {
    if (m_nPendingNotify > 0 && --m_nPendingNotify == 0 && !GetNotifyMode()) FinishNotify();
  }
}

// Returns 0 so that a phase can report the failure and stop in one statement. The state numbered
// 501 carries the failed command to the owner; finished ones travel under 500.
int MCCommandMgr::Abort(CCBase* command) {
  command->Abort();
  SCCommand* state = new SCCommand(501);
  state->SetSynchronous(1);
  state->AddCommand(command);
  state->Apply(m_pOwner);
  return 0;
}

void MCCommandMgr::AddCommandHandler(MCFUNCPROC handler, void* user, int index) {
  // An index beyond the end finds no position, and the handler is appended.
  POSITION pos = m_handlers.FindIndex(index);
  if (pos)
    m_handlers.InsertCallback(handler, user, pos);
  else
    m_handlers.AddCallback(handler, user);
}

void MCCommandMgr::RemoveCommandHandlers() { m_handlers.RemoveCallbacks(); }

void MCCommandMgr::SetCommandRate(UINT rate) {
  // The old timer runs what waits in it as it goes.
  MCCommandTimer* old = m_pTimer;
  // Cleared before the delete, so that asynchronous commands arriving while the old timer empties
  // itself run directly instead of joining it. A rate of 0 leaves the manager without a timer.
  m_pTimer = nullptr;
  delete old;
  if (rate) m_pTimer = new MCCommandTimer(this, rate);
}

// ---------------------------------------------------------------------------
// Undo groups and notification batches.

void MCCommandMgr::BeginUndo(ECPerformance* performance, const CString& label) {
  if (!performance) return;
  performance->GetCommandMgr().SetUndoMode(1, &label);
  performance->GetCommandMgr().SetNotifyMode(1);
}

void MCCommandMgr::EndUndo(ECPerformance* performance) {
  if (!performance) return;
  // Undo mode ends first, so with nothing pending the step is already in the history when the
  // notification goes out.
  performance->GetCommandMgr().SetUndoMode(0, nullptr);
  performance->GetCommandMgr().SetNotifyMode(0);
}

void MCCommandMgr::BeginNotify(ECPerformance* performance) {
  if (performance) performance->GetCommandMgr().SetNotifyMode(1);
}

void MCCommandMgr::EndNotify(ECPerformance* performance) {
  if (performance) performance->GetCommandMgr().SetNotifyMode(0);
}

void MCCommandMgr::SetUndoMode(int on, const CString* label) {
  on = on ? 1 : 0;
  // The mode does not nest. A second start keeps the open step and its label, and the first end
  // switches the mode off.
  if (on == GetUndoMode()) return;
  if (on) {
    m_nFlags |= kUndoMode;
    // Closes a step that was still waiting for pending commands, before the new one takes its
    // place.
    FinishUndo();
    m_pUndoItem = new MCUndoItem(label ? *label : CString());
  } else {
    m_nFlags &= ~kUndoMode;
    // With commands still pending the step stays open, and the last Finish or ReleasePending
    // closes it.
    if (m_nPendingUndo == 0) FinishUndo();
  }
}

void MCCommandMgr::SetNotifyMode(int on) {
  on = on ? 1 : 0;
  if (on == GetNotifyMode()) return;
  if (on) {
    m_nFlags |= kNotifyMode;
    // A notification that is still waiting, or was left empty, is used further.
    if (!m_pNotification) {
      m_pNotification = new SCCommand(500);
      m_pNotification->SetSynchronous(1);
    }
  } else {
    m_nFlags &= ~kNotifyMode;
    if (m_nPendingNotify == 0) FinishNotify();
  }
}

void MCCommandMgr::FinishNotify() {
  if (!m_pNotification || m_pNotification->GetCommands()->IsEmpty()) return;
  SCCommand* notification = m_pNotification;
  // Detached before Apply, so commands that the notification sets off cannot add to it while it is
  // being delivered.
  m_pNotification = nullptr;
  notification->Apply(m_pOwner);
}

void MCCommandMgr::FinishUndo() {
  CSingleLock lock(&s_trashCS, TRUE);
  if (!m_pUndoItem) return;
  MCUndoItem* item = m_pUndoItem;
  m_pUndoItem = nullptr;
  // An empty step is nobody's: freed at once (the trash is emptied only
  // when the program is idle, and an idle call may never come again).
  if (item->IsEmpty()) {
    delete item;
    return;
  }
  // The newest step is at the head, so the undone ones are the first m_nUndoIndex entries, and a
  // new step makes them unreachable. With five steps and index 2, two go to the trash, the new one
  // becomes the head and four remain. Beyond the limit the oldest leave from the tail; a limit of
  // 0 discards even the new step.
  for (int i = 0; i < m_nUndoIndex && !m_undoList.IsEmpty(); ++i) s_trashList.AddTail(m_undoList.RemoveHead());
  m_undoList.AddHead(item);
  while (m_undoList.GetCount() > s_nUndoCount) s_trashList.AddTail(m_undoList.RemoveTail());
  m_nUndoIndex = 0;
}

// ---------------------------------------------------------------------------
// History.

int MCCommandMgr::Undo(int count) {
  // Refused without a history, and while counted commands have yet to finish.
  if (m_nUndoIndex < 0 || m_nPendingUndo > 0) return 0;
  // Asking for more than is left undoes what there is: with a count of 5 and index 3, a request
  // for 10 gives 2 steps.
  const int steps = std::min(count, GetUndoCount() - m_nUndoIndex);
  if (steps <= 0) return 0;
  // Notify mode gathers the changes of all the steps into one notification.
  SetNotifyMode(1);
  for (int i = 0; i < steps; ++i) {
    POSITION pos = m_undoList.FindIndex(m_nUndoIndex);
    if (!pos) break;
    static_cast<MCUndoItem*>(m_undoList.GetAt(pos))->UndoCommands();
    ++m_nUndoIndex;
  }
  SetNotifyMode(0);
  return 1;
}

int MCCommandMgr::Redo(int count) {
  if (m_nUndoIndex <= 0) return 0;
  const int steps = std::min(count, m_nUndoIndex);
  if (steps <= 0) return 0;
  SetNotifyMode(1);
  for (int i = 0; i < steps; ++i) {
    // The step undone last lies just before the index. At index 2, redoing two steps takes entry 1
    // and then entry 0.
    POSITION pos = m_undoList.FindIndex(m_nUndoIndex - 1);
    if (!pos) break;
    static_cast<MCUndoItem*>(m_undoList.GetAt(pos))->RedoCommands();
    --m_nUndoIndex;
  }
  SetNotifyMode(0);
  return 1;
}

void MCCommandMgr::SetUndoIndex(int index) {
  // The index is the number of steps to be left undone: going from 1 to 3 undoes two, from 3 to 1
  // redoes two, and an equal index does nothing.
  if (index < m_nUndoIndex)
    Redo(m_nUndoIndex - index);
  else
    Undo(index - m_nUndoIndex);
}

int MCCommandMgr::GetUndoString(CString& text, int index) {
  text.Empty();
  // By default the step that Undo would take next. Other indexes count from the newest step, not
  // from the current place.
  if (index == -1) index = m_nUndoIndex;
  if (m_nUndoIndex < 0) return 0;
  POSITION pos = m_undoList.FindIndex(index);
  if (!pos) return 0;
  text = static_cast<MCUndoItem*>(m_undoList.GetAt(pos))->GetLabel();
  return 1;
}

int MCCommandMgr::GetRedoString(CString& text, int index) {
  text.Empty();
  if (m_nUndoIndex <= 0) return 0;
  // By default the step that Redo would take next.
  if (index == -1) index = m_nUndoIndex - 1;
  POSITION pos = m_undoList.FindIndex(index);
  if (!pos) return 0;
  text = static_cast<MCUndoItem*>(m_undoList.GetAt(pos))->GetLabel();
  return 1;
}

int MCCommandMgr::ClearUndo() {
  // An open step is closed into the history first, so that it is deleted with the others.
  FinishUndo();
  while (!m_undoList.IsEmpty()) delete static_cast<MCUndoItem*>(m_undoList.RemoveHead());
  m_nUndoIndex = -1;
  return 1;
}

void MCCommandMgr::SetUndoLevels(int levels) { s_nUndoCount = std::clamp(levels, 0, 10000000); }

void MCCommandMgr::OnIdle() {
  CSingleLock lock(&s_trashCS, TRUE);
  while (!s_trashList.IsEmpty()) delete static_cast<MCUndoItem*>(s_trashList.RemoveHead());
}

int MCCommandMgr::GetTrashCount() {
  CSingleLock lock(&s_trashCS, TRUE);
  return s_trashList.GetCount();
}

// ---------------------------------------------------------------------------
// The command timer.

MCCommandTimer::MCCommandTimer(MCCommandMgr* manager, UINT rate)
    : m_pManager(manager), m_hWnd(nullptr), m_nTimer(0), m_nRate(rate), m_nApplies(0) {
  static BOOL s_registered = FALSE;
  if (!s_registered) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = TimerWndProc;
    wc.lpszClassName = kTimerClass;
    s_registered = RegisterClass(&wc) != 0;
  }
  if (s_registered) {
    m_hWnd = CreateWindowEx(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The static window procedure finds its timer object through this pointer. Without a window
    // StartTimer does nothing, and commands are held until the destructor sends them.
    if (m_hWnd) SetWindowLongPtr(m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
  }
  if (!m_hWnd) TRACE("MCCommandTimer::MCCommandTimer -- no timer window, posted commands wait for the next one\n");
}

MCCommandTimer::~MCCommandTimer() {
  StopTimer();
  // A WM_TIMER already queued survives KillTimer; with the pointer cleared it no longer reaches
  // this object. The waiting commands are then run while the manager still exists.
  if (m_hWnd) SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
  SendCommands();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

LRESULT CALLBACK MCCommandTimer::TimerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    if (MCCommandTimer* timer = reinterpret_cast<MCCommandTimer*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) {
      timer->OnTimer((UINT_PTR)wParam);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void MCCommandTimer::AddCommand(CCBase* command) {
  if (command) m_commands.AddTail(command);
  StartTimer();
}

void MCCommandTimer::AddCommands(MCCommandList* commands) {
  if (commands)
    for (POSITION pos = commands->GetHeadPosition(); pos;)
      if (CCBase* command = commands->GetNextCommand(pos)) m_commands.AddTail(command);
  StartTimer();
}

void MCCommandTimer::StartTimer() {
  // A running timer is not restarted, so later commands share the first one's deadline. With a
  // rate of 50, commands added at 0 and 30 milliseconds run together at about 50.
  if (m_nTimer || !m_hWnd) return;
  m_nTimer = SetTimer(m_hWnd, kTimerId, m_nRate, nullptr);
}

void MCCommandTimer::StopTimer() {
  if (!m_nTimer) return;
  KillTimer(m_hWnd, m_nTimer);
  m_nTimer = 0;
}

void MCCommandTimer::OnTimer(UINT_PTR id) {
  if (!m_nTimer || id != m_nTimer) return;
  // Stopped before sending, so each start fires once and commands added during the batch can start
  // the timer anew.
  StopTimer();
  SendCommands();
}

void MCCommandTimer::SendCommands() {
  if (m_commands.IsEmpty()) return;
  // The batch may release the performance, and this timer with it.
  MCCommandList batch;
  while (!m_commands.IsEmpty()) {
    batch.AddTail(m_commands.GetHead());
    m_commands.RemoveHead();
  }
  const int applies = m_nApplies;
  // Reset before the batch runs, so messages that arrive meanwhile are counted for the next one.
  m_nApplies = 0;
  m_pManager->RunBatch(batch, applies);
}

// Returns the commands' references from InitCommand without running them. The references to the
// performance are only forgotten, as this serves the manager's destructor, where the performance
// is already going away.
void MCCommandTimer::DropCommands() {
  StopTimer();
  for (POSITION pos = m_commands.GetHeadPosition(); pos;)
    if (CCBase* command = m_commands.GetNextCommand(pos)) command->Unref(1);
  m_commands.RemoveAll();
  m_nApplies = 0;
}
