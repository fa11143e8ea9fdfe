/*
 * Implements the state objects that carry a code and its data through MCStateMgr to the handlers.
 * Apply hands a state over, and the manager calls its DoState before the handlers see it; mode and
 * preference states use that to update static data shared by the whole program. A selection state
 * gathers elements, merges them into a caller's selection according to its code, and keeps the
 * differences for later reading. Status and time states also count their live objects.
 */
#include "kernwood/states/SCBase.h"

#include <atomic>

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "platform/messages.h"

// ---------------------------------------------------------------------------
// SCBase

void SCBase::SetSynchronous(int synchronous) {
  // MCStateMgr reads this bit: when set, the state is sent and handled before Apply returns; when
  // clear, it is posted, so it must stay alive until it is handled.
  if (synchronous)
    m_dwFlags |= kSynchronous;
  else
    m_dwFlags &= ~kSynchronous;
}

void SCBase::SetAutoDelete(int autoDelete) {
  // With this bit the manager deletes the state after handling it or when delivery fails, so it
  // must be made with new and not used after Apply.
  if (autoDelete)
    m_dwFlags |= kAutoDelete;
  else
    m_dwFlags &= ~kAutoDelete;
}

void SCBase::Apply(ECPerformance* performance) { MCStateMgr::ApplyState(this, performance); }

// Keeps the low 8 bits of the word and replaces the code, which is cut to 24 bits before the
// shift.
void SCBase::SetCode(int code) { m_dwFlags = (m_dwFlags & 0xFF) | (((DWORD)code & 0xFFFFFF) << kCodeShift); }

// ---------------------------------------------------------------------------
// SCCommand

void SCCommand::AddCommand(CCBase* command) {
  if (command) m_commands.AddTail(command);
}

// ---------------------------------------------------------------------------
// SCMode

int SCMode::s_nMode = 1500;
int SCMode::s_eventType = 0;
SCMode::EventFunc SCMode::s_pEventFunc = nullptr;
void* SCMode::s_pEventFuncData = nullptr;

void SCMode::DoState() {
  const int code = GetCode();
  // Other codes leave the current mode, which all SCMode objects share, as it was.
  if (code >= 1500 && code <= 1503) s_nMode = code;
}

void SCMode::SetEventFunc(EventFunc func, void* data) {
  s_pEventFunc = func;
  s_pEventFuncData = data;
}

ECBase* SCMode::GetEvent() {
  // The callback is asked anew at each call, in mode 1502 alone; callers must expect null.
  if (s_nMode == 1502 && s_pEventFunc) return s_pEventFunc(s_pEventFuncData);
  return nullptr;
}

// ---------------------------------------------------------------------------
// SCPrefs

void SCPrefs::DoState() {
  if (GetCode() != 1600) return;
  SCSelection::s_color = (COLORREF)LoadIntPreference("Settings\\Color", "Selection", 255);
  MCCommandMgr::SetUndoLevels(LoadIntPreference("Settings", "UndoLevels", 10));
}

// ---------------------------------------------------------------------------
// SCSelection

COLORREF SCSelection::s_color = 255;

SCSelection::SCSelection(int code) : SCBase(code), m_bFlags(0), m_hFocusWnd(nullptr) { SetSynchronous(1); }

SCSelection::SCSelection(int code, ECBase* event) : SCSelection(code) { AddToSelection(event); }

SCSelection::SCSelection(int code, MCEventList* events) : SCSelection(code) { AddToSelection(events); }

namespace {
std::atomic<HWND> s_focusReturn{nullptr};
}  // namespace

SCSelection::~SCSelection() {
  ClearSelection();
  // A window closed in the meantime is not recorded. A later selection's window replaces one that
  // nobody has taken yet.
  if (m_hFocusWnd && IsWindow(m_hFocusWnd)) s_focusReturn.store(m_hFocusWnd);
}

// The exchange reads and clears in one step, so two callers cannot both get the same stored
// handle.
HWND SCSelection::TakeFocusReturn() { return s_focusReturn.exchange(nullptr); }

void SCSelection::SetDynamic(int dynamic) {
  if (dynamic)
    m_bFlags |= kDynamic;
  else
    m_bFlags &= ~kDynamic;
}

// Gives the element to list: a mirror (id 35) is replaced by the element it mirrors, and null
// comes back for nothing or for one already in m_events. Adding a mirror and then its source
// therefore makes one entry.
ECBase* SCSelection::GetEvent(ECBase* event) {
  if (event && event->GetEventId() == 35) event = static_cast<ECMirror*>(event)->GetMirrorEvent();
  if (!event || m_events.Find(event)) return nullptr;
  return event;
}

void SCSelection::AddToSelection(ECBase* event) {
  if (ECBase* listed = GetEvent(event)) m_events.AddTail(listed);
}

void SCSelection::AddToSelection(MCEventList* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) AddToSelection(static_cast<ECBase*>(events->GetNext(pos)));
}

void SCSelection::RemoveFromSelection(ECBase* event) {
  // The list holds the mirrored element, not the mirror, so the same replacement is needed to find
  // it.
  if (event && event->GetEventId() == 35) event = static_cast<ECMirror*>(event)->GetMirrorEvent();
  if (!event) return;
  if (POSITION pos = m_events.Find(event)) m_events.RemoveAt(pos);
}

void SCSelection::RemoveFromSelection(MCEventList* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) RemoveFromSelection(static_cast<ECBase*>(events->GetNext(pos)));
}

void SCSelection::ClearSelection() {
  m_events.RemoveAll();
  m_newSelection.RemoveAll();
  m_added.RemoveAll();
  m_removed.RemoveAll();
}

// Turns selection into the new selection and returns 1 if its members changed. With selection {A,
// B} and m_events {B, C}, code 1700 gives {}, 1701 {B, C}, 1702 {A, B, C}, 1703 {A} and 1704 {A,
// C}. Other codes return 0 and change nothing. selection must not be one of the result lists,
// which are emptied first.
int SCSelection::UpdateSelection(MCEventList& selection) {
  const int code = GetCode();
  if (code < 1700 || code > 1704) return 0;

  m_newSelection.RemoveAll();
  m_added.RemoveAll();
  m_removed.RemoveAll();
  switch (code) {
    case 1700: break;
    case 1701: m_newSelection.AddTail(&m_events); break;
    case 1702:
      m_newSelection.MCEventList::AddTail(&selection);
      for (POSITION pos = m_events.GetHeadPosition(); pos;) {
        ECBase* event = m_events.GetNext(pos);
        if (!m_newSelection.Find(event)) m_newSelection.AddTail(event);
      }
      break;
    case 1703:
      for (POSITION pos = selection.GetHeadPosition(); pos;) {
        CObject* event = selection.GetNext(pos);
        if (!m_events.Find(event)) m_newSelection.AddTail(static_cast<ECBase*>(event));
      }
      break;
    case 1704:
      m_newSelection.MCEventList::AddTail(&selection);
      for (POSITION pos = m_events.GetHeadPosition(); pos;) {
        ECBase* event = m_events.GetNext(pos);
        // The toggle goes by the element's own mark, so marks must agree with selection on entry.
        if (event->IsSelected()) {
          if (POSITION at = m_newSelection.Find(event)) m_newSelection.RemoveAt(at);
        } else {
          m_newSelection.AddTail(event);
        }
      }
      break;
  }

  // Both differences need the old contents of selection, so they are taken before it is refilled;
  // marks then change just for elements that came or went.
  for (POSITION pos = m_newSelection.GetHeadPosition(); pos;) {
    ECBase* event = m_newSelection.GetNext(pos);
    if (!selection.Find(event)) m_added.AddTail(event);
  }
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    CObject* event = selection.GetNext(pos);
    if (!m_newSelection.Find(event)) m_removed.AddTail(static_cast<ECBase*>(event));
  }
  for (POSITION pos = m_added.GetHeadPosition(); pos;) m_added.GetNext(pos)->SetSelected(1);
  for (POSITION pos = m_removed.GetHeadPosition(); pos;) m_removed.GetNext(pos)->SetSelected(0);

  selection.RemoveAll();
  selection.AddTail(&m_newSelection);
  m_bFlags |= kComputed;
  return (!m_added.IsEmpty() || !m_removed.IsEmpty()) ? 1 : 0;
}

// Null for lists 1 to 3 means that no update has run, while an empty list means no such elements.
// The lists belong to this state and go with it.
CTypedPtrList<MCEventList, ECBase*>* SCSelection::GetEvents(int which) {
  switch (which) {
    case 0: return &m_events;
    case 1: return (m_bFlags & kComputed) ? &m_newSelection : nullptr;
    case 2: return (m_bFlags & kComputed) ? &m_added : nullptr;
    case 3: return (m_bFlags & kComputed) ? &m_removed : nullptr;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// SCStatus

std::atomic<int> SCStatus::s_actionCount{0};

SCStatus::SCStatus(int code) : SCBase(code), m_nLower(0), m_nUpper(100), m_nStep(1) { ++s_actionCount; }

// The constructor delegated to has already counted this object.
SCStatus::SCStatus(int code, const CString& message) : SCStatus(code) { m_message = message; }

SCStatus::SCStatus(int code, UINT stringId) : SCStatus(code) { SetMessage(stringId); }

SCStatus::SCStatus(const SCStatus& other)
    : SCBase(other),
      m_message(other.m_message),
      m_nLower(other.m_nLower),
      m_nUpper(other.m_nUpper),
      m_nStep(other.m_nStep) {
  // A generated copy constructor would skip the count, yet the destructor would still subtract
  // one.
  ++s_actionCount;
}

SCStatus::~SCStatus() { --s_actionCount; }

void SCStatus::SetMessage(UINT stringId) {
  m_message.Empty();
  m_message.LoadString(stringId);
}

// ---------------------------------------------------------------------------
// SCTime

std::atomic<int> SCTime::s_actionCount{0};

SCTime::SCTime() : m_time(MCTime::TimeNull()), m_nLeadInPulse(0), m_nLeadInMeasure(0) { ++s_actionCount; }

SCTime::SCTime(int code, const MCTime& time) : SCBase(code), m_time(time), m_nLeadInPulse(0), m_nLeadInMeasure(0) {
  ++s_actionCount;
}

// A lead-in state carries no time of its own, so m_time is set to the null time.
SCTime::SCTime(int code, int leadInPulse, int leadInMeasure)
    : SCBase(code), m_time(MCTime::TimeNull()), m_nLeadInPulse(leadInPulse), m_nLeadInMeasure(leadInMeasure) {
  ++s_actionCount;
}

SCTime::SCTime(const SCTime& other)
    : SCBase(other),
      m_time(other.m_time),
      m_nLeadInPulse(other.m_nLeadInPulse),
      m_nLeadInMeasure(other.m_nLeadInMeasure) {
  ++s_actionCount;
}

SCTime::~SCTime() { --s_actionCount; }
