/*
 * Fills a list control with one row for each musical event of the chosen kinds found below a set
 * of parent elements, and keeps the rows sorted, formatted and in step with the document's
 * selection. A request to fill arms a timer. When it fires, a worker thread starts, walks the
 * element tree in short steps under the performance lock, and puts what it finds into a queue
 * guarded by its own mutex. The interface thread drains that queue on another timer and is the one
 * that touches rows. References travel with the pointers: every queued element, work parent and
 * row holds one until it is let go on the interface thread. A generation number ties batches and
 * notices to their fill, so stopping a fill makes anything left over from it harmless.
 */
#include "tabulon/CTabulonCtrl.h"

#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "interface/controls/MCTimeEdit.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "tabulon/CTabulonCells.h"
#include "tabulon/TabulonIds.h"

namespace {

// The kinds a row can show.
bool IsListedKind(int kind) {
  switch (kind) {
    case 18:
    case 21:
    case 37:
    case 43:
    case 45:
    case 49:
    case 56:
    case 57: return true;
    default: return false;
  }
}

// Null when the element carries no data or its data is not a note, so callers use the result as a
// test as well.
DCsqNote* EngineNote(ECBase* e) { return dynamic_cast<DCsqNote*>(e->GetData(0, 0)); }

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Uses nothing but the less-than operator; two times are equal when neither is less than the
// other.
int CompareTimes(const MCTime& a, const MCTime& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Actions.

int ACFindMidiEvents::DoAction(ECBase* event) {
  // Returns 0 for listed and unlisted elements alike, so in Step the decision to go below an
  // element rests with ShouldClip. Kind 37 is tested apart because it also needs a note behind it;
  // without one it gets no row.
  const int kind = event->GetEventId();
  if (!Matches(event)) return 0;
  if (kind == 37) {
    if (EngineNote(event)) GetEvents().AddTail(event);
  } else if (IsListedKind(kind)) {
    GetEvents().AddTail(event);
  }
  return 0;
}

// Walks depth first with the caller's stack instead of recursion, so the walk can pause after
// budget elements and go on in a later call. Each popped element moves to visited together with
// its reference, and the caller must release those. The caller holds the performance lock during
// the call.
void ACFindMidiEvents::Step(ECBase* root, std::vector<ECBase*>& stack, std::vector<ECBase*>& visited, size_t budget) {
  if (!Begin()) return;
  for (size_t n = 0; n < budget && !stack.empty(); ++n) {
    ECBase* e = stack.back();
    stack.pop_back();
    visited.push_back(e);
    // Between two steps the lock is free and an edit may have taken this element out. Without
    // parents it no longer belongs to the tree, so neither it nor its children are looked at. The
    // root is exempt because the walk starts there whatever its parents are.
    if (e != root && e->GetParents().IsEmpty()) continue;
    if (!ShouldBypass(e) && DoAction(e) == 0 && ShouldClip(e)) continue;
    CTypedPtrList<MCEventList, ECBase*>* next = NextElements(e);
    if (!next) continue;
    // The first child goes on top, so that it is visited next.
    const size_t from = stack.size();
    for (POSITION pos = next->GetHeadPosition(); pos;) {
      ECBase* child = next->GetNext(pos);
      // The stack outlives the lock, so each waiting child needs a reference to stay alive until
      // it is popped.
      child->Ref();
      stack.push_back(child);
    }
    // Children A, B, C are pushed in that order and then turned round to C, B, A, which leaves A
    // at the back as the next to pop. Only the part added here is reversed; older entries keep
    // their order.
    std::reverse(stack.begin() + (long)from, stack.end());
  }
}

int ACMaxCount::DoAction(ECBase* event) {
  const int result = ACCount::DoAction(event);
  // The count is read after the base class has had the event, so with a limit of 3 the event that
  // brings the count to 3 already returns 2.
  return GetEventCount() >= m_nMaxCount ? 2 : result;
}

// ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTabulonCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CTabulonCtrl, CListCtrl)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnSortColumn)
ON_MESSAGE(WM_ADD_EVENT, OnAddEvent)
ON_MESSAGE(WM_ADD_DONE, OnAddDone)
ON_MESSAGE(WM_CELL_KEY, OnCellKey)
END_MESSAGE_MAP()

CTabulonCtrl::CTabulonCtrl() = default;

CTabulonCtrl::~CTabulonCtrl() {
  DestroyCell();
  // A std::thread that is still joinable when destroyed ends the program, so the worker is joined
  // here even if the window went long ago.
  StopAddThread();
  DropBatches();
}

BOOL CTabulonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::Create(style, rect, parent, id)) return FALSE;
  // The image list is built once and kept if the window is created again.
  if (!m_images.GetSafeHandle()) {
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    // The order fixes the indices GetEventImage returns: kind 6 is 0, the fallback, kind 18 is 1,
    // and so on to kind 57 at 7. Change both together.
    for (int kind : {6, 18, 21, 37, 45, 49, 56, 57}) {
      HICON icon = MCGetEventIcon(kind, 0);
      m_images.Add(icon);
    }
  }
  SetImageList(&m_images, LVSIL_SMALL);
  static const int formats[kColumns] = {LVCFMT_LEFT,   LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_CENTER,
                                        LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_LEFT};
  static const int widths[kColumns] = {150, 40, 75, 75, 50, 50, 50, 300};
  for (int c = 0; c < kColumns; ++c) {
    CString title;
    // The titles must have consecutive string ids, in column order.
    title.LoadString(IDS_COLUMN_FIRST + c);
    InsertColumn(c, title, formats[c], widths[c], c);
  }
  return TRUE;
}

// The worker must be stopped before m_pPerformance changes, since it locks and reads that
// performance. The published selection is emptied too, so that the next selection is not compared
// with elements of the old document.
void CTabulonCtrl::SetDocument(MCOpusDoc* doc) {
  if (doc == m_pDocument) return;
  // Rows and parents belong to the document they came from.
  StopAddThread();
  DropBatches();
  if (m_hWnd) DeleteAllRows();
  m_parents.RemoveAll();
  m_published.RemoveAll();
  m_pDocument = doc;
  m_pPerformance = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
}

// ---------------------------------------------------------------------------
// Listed kinds.

void CTabulonCtrl::SetEvtTypes(const CArray<int, int>& types) { m_types.Copy(types); }

int CTabulonCtrl::FindEvtType(int kind) const {
  for (INT_PTR i = 0; i < m_types.GetSize(); ++i)
    if (m_types[i] == kind) return (int)i;
  return -1;
}

// A kind already listed is ignored, so m_types holds no duplicates through this path. Passing null
// to AddParentEvents fills again from the parents already stored.
void CTabulonCtrl::AddEvtType(int kind) {
  if (FindEvtType(kind) >= 0) return;
  EndEditing(4);
  m_types.Add(kind);
  AddParentEvents(nullptr);
}

void CTabulonCtrl::RemoveEvtType(int kind) {
  const int i = FindEvtType(kind);
  if (i < 0) return;
  EndEditing(4);
  m_types.RemoveAt(i);
  AddParentEvents(nullptr);
}

// ---------------------------------------------------------------------------
// What a row shows.

CString CTabulonCtrl::GetEventName(ECBase* e) {
  const int kind = e->GetEventId();
  if (kind == 18 || kind == 43) {
    auto* cc = dynamic_cast<ECControlChange*>(e);
    const int c = cc ? cc->GetControllerNum() : 0;
    // In MIDI, controllers 32 to 63 carry the low bits of controllers 0 to 31, so they borrow that
    // name: 39 shows the name of 7 with the suffix.
    if (c >= 32 && c <= 63) return GetControllerString((BYTE)(c - 32), 1) + " (LSB)";
    return GetControllerString((BYTE)c, 1);
  }
  if (kind == 56) {
    auto* sys = dynamic_cast<ECSystemMessage*>(e);
    CString name = sys ? sys->GetMessageName() : CString();
    return name.IsEmpty() ? GetEventString(56) : name;
  }
  return GetEventString(kind);
}

int CTabulonCtrl::GetEventImage(ECBase* e) {
  switch (e->GetEventId()) {
    case 18:
    case 43: return 1;
    case 21: return 2;
    case 37: return 3;
    case 45: return 4;
    case 49: return 5;
    case 56: return 6;
    case 57: return 7;
    default: return 0;
  }
}

// Returns the channel counted from 0, or -1 when there is none. The channel is not stored on the
// event: it comes from the nearest ancestor lookup for kind 55, then that element's track, then
// the track's map for the event's voice. A missing link at any stage gives -1.
int CTabulonCtrl::GetEventChan(ECBase* e) {
  const int kind = e->GetEventId();
  const bool channelled =
      kind == 18 || kind == 21 || kind == 43 || kind == 45 || kind == 49 || (kind == 37 && EngineNote(e));
  if (!channelled) return -1;
  ECBase* staff = e->GetAncestor(55, -1);
  if (!staff) return -1;
  auto* track = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0));
  if (!track) return -1;
  MCVoiceMap* map = track->GetVoiceMap((unsigned)e->GetVoice());
  return map ? (int)map->GetChannel() : -1;
}

// TimeNull stands for no value, and UpdateEvent then writes no text. A duration is given for kind
// 37 alone, and only when it is greater than zero.
void CTabulonCtrl::GetEventTimes(ECBase* e, MCTime& start, MCTime& duration) {
  start = MCTime::TimeNull();
  duration = MCTime::TimeNull();
  if (MCTime* t = e->GetTime()) start = *t;
  if (e->GetEventId() == 37)
    if (MCTime* d = e->GetDuration())
      if (*d > MCTime::TimeZero()) duration = *d;
}

void CTabulonCtrl::GetEventData(ECBase* e, int& data1, int& data2) {
  // Callers take -1 as no value, so a kind that fills just one of the two leaves the other cell
  // unwritten.
  data1 = data2 = -1;
  const int kind = e->GetEventId();
  auto* point = dynamic_cast<ECEnvPoint*>(e);
  switch (kind) {
    case 18:
    case 21:
    case 43:
      if (auto* cc = dynamic_cast<ECControlChange*>(e)) data1 = cc->GetControllerNum();
      // Adding a half before the cut to int rounds to the nearest whole number: 63.6 becomes 64,
      // and 63.4 stays 63.
      if (point) data2 = (int)(point->GetValue() + 0.5f);
      break;
    case 37:
      if (DCsqNote* note = EngineNote(e)) {
        data1 = note->GetNoteOnData().GetDataByte1();
        data2 = note->GetNoteOnData().GetDataByte2();
      }
      break;
    case 45:
      // Shifted so that a stored 8192 shows as 0; 10240 becomes 2048 and 0 becomes -8192.
      if (point) data1 = (int)(point->GetValue() - 8192.0f);
      break;
    case 49:
      if (point) {
        const float v = point->GetValue();
        data1 = (int)ECPatchEnv::GetProgram(v);
        // Both bank bytes are packed into one number, which also makes column 6 sort by MSB first.
        // MSB 2 and LSB 5 give 261; UpdateEvent takes them apart again as 261 / 128 = 2 and 261 &
        // 127 = 5.
        data2 = (int)(ECPatchEnv::GetBankMSB(v) * 128 + ECPatchEnv::GetBankLSB(v));
      }
      break;
    case 57:
      if (point) data1 = (int)(point->GetValue() + 0.5f);
      break;
    default: break;
  }
}

CString CTabulonCtrl::GetEventInfo(ECBase* e) {
  int id = 0;
  switch (e->GetEventId()) {
    case 18:
    case 43: {
      auto* cc = dynamic_cast<ECControlChange*>(e);
      const int c = cc ? cc->GetControllerNum() : 0;
      // The same range as in GetEventName, so name and description agree on which controllers are
      // low bytes.
      id = c >= 32 && c <= 63 ? 17523 : 17522;
      break;
    }
    case 21: id = 17524; break;
    case 37: id = 17525; break;
    case 45: id = 17526; break;
    case 49: id = 17527; break;
    case 56: id = 17528; break;
    case 57: id = 17529; break;
    default: return CString();
  }
  CString text;
  text.LoadString(id);
  return text;
}

CString CTabulonCtrl::FormatData(int value) const {
  CString format;
  // The loaded string is itself the format, so each of these resources must hold exactly one
  // conversion for an int. Any m_nDataFormat other than 0 or 1 uses the third.
  format.LoadString(m_nDataFormat == 0 ? 17540 : (m_nDataFormat == 1 ? 17541 : 17542));
  CString text;
  text.Format(format, value);
  return text;
}

// ---------------------------------------------------------------------------
// Rows.

int CTabulonCtrl::AddEvent(ECBase* event, int row) {
  if (!event || !m_hWnd) return -1;
  const int count = GetItemCount();
  // A negative row or one past the end means append.
  if (row < 0 || row > count) row = count;
  // This reference belongs to the row, whose item data is the bare pointer. DeleteRow and
  // DeleteAllRows give it back; if the insertion fails, it is given back at once.
  event->Ref();
  const int at = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row, "", 0, 0, GetEventImage(event), (LPARAM)event);
  if (at < 0) {
    event->Unref(1);
    return -1;
  }
  UpdateEvent(event, at);
  return at;
}

// Needs the rows to be sorted by m_nSortColumn already, since it finds the place by halving.
// Without auto sort, or with a column that has no order, the event goes to the end.
int CTabulonCtrl::AddEventInPlace(ECBase* event) {
  if (!event || !m_hWnd) return -1;
  if (!IsAutoSort() || m_nSortColumn < 0 || m_nSortColumn > 6) return AddEvent(event, -1);
  // After the rows that sort before it or equal to it.
  int lo = 0, hi = GetItemCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    // Going right on equality puts a new row after its equals. With keys 1, 3, 3, 5 and a new 3,
    // mid is 2, so lo becomes 3; then mid is 3 and 5 is greater, so hi becomes 3 and the row goes
    // in at 3.
    if (Compare(GetRowEvent(mid), event, m_nSortColumn) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return AddEvent(event, lo);
}

void CTabulonCtrl::AddEvents(MCEventList* list, int row) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const int at = AddEvent((ECBase*)list->GetNext(pos), row);
    // Moving on by one keeps the list's order; a fixed row would insert the events in reverse. A
    // negative row stays negative, so each event is appended.
    if (row >= 0 && at >= 0) row = at + 1;
  }
}

void CTabulonCtrl::UpdateEvent(ECBase* e, int row) {
  if (!e || !m_hWnd) return;
  // A negative row means look it up, which scans the list; callers that know the row should pass
  // it.
  if (row < 0) row = FindEvent(e);
  if (row < 0) return;
  CString text;
  const int chan = GetEventChan(e);
  if (chan >= 0) {
    // Channels are counted from 0 inside and from 1 on screen, so 9 shows as 10.
    text.Format("%d", chan + 1);
    SetItemText(row, 1, text);
  }
  MCTime start, duration;
  GetEventTimes(e, start, duration);
  if (!(start == MCTime::TimeNull())) {
    MCTimeEdit::FormatTimeString(text, start, 1, FALSE, FALSE);
    SetItemText(row, 2, text);
  }
  if (!(duration == MCTime::TimeNull())) {
    MCTimeEdit::FormatTimeString(text, duration, 5, TRUE, FALSE);
    SetItemText(row, 3, text);
  }
  int data1, data2;
  GetEventData(e, data1, data2);
  if (e->GetEventId() == 37 && data1 >= 0) SetItemText(row, 4, GetPitchString((BYTE)data1, m_nPitchFormat));
  if (data1 != -1) SetItemText(row, 5, FormatData(data1));
  if (e->GetEventId() == 49 && data2 != -1) {
    // Splits the packed bank number into MSB and LSB. The temporary strings live until the end of
    // the whole statement, so their character pointers are valid while Format runs.
    text.Format("%s:%s", (const char*)FormatData((data2 / 128) & 127), (const char*)FormatData(data2 & 127));
    SetItemText(row, 6, text);
  } else if (data2 != -1) {
    SetItemText(row, 6, FormatData(data2));
  }
  const CString info = GetEventInfo(e);
  if (!info.IsEmpty()) SetItemText(row, 7, info);
  const CString name = GetEventName(e);
  if (!name.IsEmpty()) SetItemText(row, 0, name);
}

// Rewrites columns 4 to 6, the ones whose text depends on the pitch and data formats. The values
// themselves do not change, so neither does the sort order.
void CTabulonCtrl::UpdateDataColumns() {
  if (!m_hWnd) return;
  const int n = GetItemCount();
  for (int row = 0; row < n; ++row) {
    ECBase* e = GetRowEvent(row);
    if (!e) continue;
    int data1, data2;
    GetEventData(e, data1, data2);
    if (e->GetEventId() == 37 && data1 >= 0) SetItemText(row, 4, GetPitchString((BYTE)data1, m_nPitchFormat));
    if (data1 != -1) SetItemText(row, 5, FormatData(data1));
    if (e->GetEventId() == 49 && data2 != -1) {
      CString text;
      text.Format("%s:%s", (const char*)FormatData((data2 / 128) & 127), (const char*)FormatData(data2 & 127));
      SetItemText(row, 6, text);
    } else if (data2 != -1) {
      SetItemText(row, 6, FormatData(data2));
    }
  }
}

void CTabulonCtrl::SetPitchFormat(int format, int update) {
  EndEditing(4);
  if (format == m_nPitchFormat) return;
  m_nPitchFormat = format;
  // With update at 0 the new format is just stored, so a caller can change several settings and
  // refresh the rows once.
  if (update) UpdateDataColumns();
}

void CTabulonCtrl::SetDataFormat(int format, int update) {
  EndEditing(4);
  if (format == m_nDataFormat) return;
  m_nDataFormat = format;
  if (update) UpdateDataColumns();
}

// Compares pointers from the top and returns the first match, or -1. The cost grows with the
// number of rows, which counts when it is called in a loop.
int CTabulonCtrl::FindEvent(ECBase* event) const {
  if (!m_hWnd || !event) return -1;
  const int n = GetItemCount();
  for (int row = 0; row < n; ++row)
    if ((ECBase*)GetItemData(row) == event) return row;
  return -1;
}

void CTabulonCtrl::DeleteRow(int row) {
  // The event is read first because after the deletion this index belongs to the next row. The
  // reference is given back only if the row really went.
  ECBase* e = GetRowEvent(row);
  if (!DeleteItem(row)) return;
  if (e) e->Unref(1);
}

void CTabulonCtrl::DeleteAllRows() {
  // The pointers are collected before the rows go and released after, so no row ever points to an
  // element whose last reference has been dropped.
  std::vector<ECBase*> events;
  const int n = GetItemCount();
  events.reserve((size_t)n);
  for (int row = 0; row < n; ++row) events.push_back(GetRowEvent(row));
  DeleteAllItems();
  for (ECBase* e : events)
    if (e) e->Unref(1);
}

void CTabulonCtrl::RemoveEvents(MCEventList* list) {
  // Stopping also drops the batches still waiting, so an event removed here cannot come in from
  // the queue afterwards. The fill is not started again.
  StopAddThread();
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const int row = FindEvent((ECBase*)list->GetNext(pos));
    if (row >= 0) DeleteRow(row);
  }
}

// The worker never reads the rows, so a single row goes without stopping it.
void CTabulonCtrl::RemoveEvent(ECBase* event) {
  const int row = FindEvent(event);
  if (row >= 0) DeleteRow(row);
}

// Appends to the caller's list in row order without emptying it first.
int CTabulonCtrl::GetSelectedEvents(MCEventList& list) const {
  if (!m_hWnd) return 0;
  int count = 0;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    list.AddTail(GetRowEvent(row));
    ++count;
  }
  return count;
}

// Changes just the rows of the given events; the selection of the others stays as it is.
void CTabulonCtrl::SelectEvents(MCEventList* list, int select) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const int row = FindEvent((ECBase*)list->GetNext(pos));
    if (row >= 0) SetItemState(row, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
}

// ---------------------------------------------------------------------------
// Sorting.

namespace {

// What a column sorts a row by, worked out once per row.
struct SortKey {
  CString name;
  int chan = -1;
  MCTime start, duration;
  int data1 = -1, data2 = -1, pitch = -1;
  // Meaningful only when engine is set; the comparison ignores it otherwise.
  long long precedence = 0;
  bool engine = false;
};

// Fills just the fields the column compares and leaves the rest at their defaults. A default of -1
// sorts before any real channel or pitch.
SortKey KeyOf(ECBase* e, int column) {
  SortKey k;
  switch (column) {
    case 0: k.name = CTabulonCtrl::GetEventName(e); break;
    case 1: k.chan = CTabulonCtrl::GetEventChan(e); break;
    case 2:
    case 3: {
      CTabulonCtrl::GetEventTimes(e, k.start, k.duration);
      if (column == 2)
        if (auto* data = dynamic_cast<DCsqBase*>(e->GetData(0, 0))) {
          k.engine = true;
          k.precedence = (long long)CMidiScoreMgr::GetPrecedence(data);
        }
      break;
    }
    default:
      CTabulonCtrl::GetEventData(e, k.data1, k.data2);
      k.pitch = e->GetEventId() == 37 ? k.data1 : -1;
      break;
  }
  return k;
}

int CompareKeys(const SortKey& p, const SortKey& q, int column) {
  switch (column) {
    case 0: return Sign(strcmp((const char*)p.name, (const char*)q.name));  // bytes as unsigned characters
    case 1: return Sign(p.chan - q.chan);
    case 2: {
      const int c = CompareTimes(p.start, q.start);
      if (c || !p.engine || !q.engine) return c;
      // The higher precedence first.
      return Sign(q.precedence - p.precedence);
    }
    case 3: {
      const bool pn = p.duration == MCTime::TimeNull(), qn = q.duration == MCTime::TimeNull();
      // Rows without a duration come before those with one and are equal among themselves.
      if (pn || qn) return pn == qn ? 0 : (pn ? -1 : 1);
      return CompareTimes(p.duration, q.duration);
    }
    case 4: return Sign(p.pitch - q.pitch);
    case 5: return Sign(p.data1 - q.data1);
    case 6: return Sign(p.data2 - q.data2);
    default: return 0;
  }
}

struct SortContext {
  std::unordered_map<ECBase*, SortKey>* keys;
  int column;
};

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  auto* c = reinterpret_cast<SortContext*>(context);
  // SortItems passes each row's item data, which is the event pointer and thus the key of the map.
  // The lookup throws if a row has no entry, so every row must have been given a key beforehand.
  return CompareKeys(c->keys->at((ECBase*)a), c->keys->at((ECBase*)b), c->column);
}

}  // namespace

// Works out both keys on each call, which suits the few comparisons of AddEventInPlace; a full
// sort goes through SortByColumn.
int CTabulonCtrl::Compare(ECBase* p, ECBase* q, int column) {
  return CompareKeys(KeyOf(p, column), KeyOf(q, column), column);
}

void CTabulonCtrl::SortByColumn(int column) {
  EndEditing(4);
  // Stored even when the column cannot be sorted. Choosing column 7 leaves the rows as they are
  // and makes later AddEventInPlace calls append.
  m_nSortColumn = column;
  if (column < 0 || column > 6 || !m_hWnd) return;
  // Each row's key is worked out once, not at every comparison.
  std::unordered_map<ECBase*, SortKey> keys;
  const int n = GetItemCount();
  keys.reserve((size_t)n);
  for (int row = 0; row < n; ++row)
    if (ECBase* e = GetRowEvent(row)) keys.emplace(e, KeyOf(e, column));
  // The context and the map live on this stack frame, which is enough because SortItems finishes
  // before it returns.
  SortContext context{&keys, column};
  SortItems(CompareRows, (DWORD_PTR)&context);
}

void CTabulonCtrl::OnSortColumn(NMHDR* header, LRESULT* result) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
  SortByColumn(nm->iSubItem);
  *result = 0;
}

// ---------------------------------------------------------------------------
// Publishing the selection.

void CTabulonCtrl::StartSelectionTimer() {
  // A timer already running is left alone, so several clicks or keys within its 10 ms end in one
  // publication.
  if (!m_nSelectionTimer) m_nSelectionTimer = SetTimer(kSelectionTimerId, 10, nullptr);
}

void CTabulonCtrl::UpdateDocSelection() {
  if (m_bEditing) return;
  CTypedPtrList<MCEventList, ECBase*> list;
  GetSelectedEvents(list);
  bool same = list.GetCount() == m_published.GetCount();
  // Compares pairwise in row order, so the same events in another order count as a change.
  for (POSITION a = list.GetHeadPosition(), b = m_published.GetHeadPosition(); same && a && b;)
    same = list.GetNext(a) == m_published.GetNext(b);
  if (same) return;
  if (m_pPerformance) {
    auto* state = new SCSelection(1701, &list);
    state->SetFocusWnd(m_hWnd);
    state->Apply(m_pPerformance);
  }
  // Kept as the state to compare with next time, so an unchanged selection is not published again.
  m_published.RemoveAll();
  m_published.AddTail(&list);
}

void CTabulonCtrl::OnLButtonDown(UINT flags, CPoint pt) {
  // Editing ends before the hit test, as the click may open another cell. An editable cell takes
  // the click entirely: the base class does not see it, and no selection is published.
  EndEditing(4);
  int row = -1, column = -1;
  if (GetCellForPoint(pt, row, column, 1) && IsCellEditable(row, column)) {
    BeginEditing(row, column);
    return;
  }
  CListCtrl::OnLButtonDown(flags, pt);
  StartSelectionTimer();
}

void CTabulonCtrl::OnLButtonDblClk(UINT flags, CPoint pt) {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES);
  CListCtrl::OnLButtonDblClk(flags, pt);
}

void CTabulonCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_ESCAPE) {
    // Escape ends a running fill; the rows already listed stay.
    StopAddThread();
    return;
  }
  if (key == VK_DELETE) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, ID_EDIT_DELETE);
    return;
  }
  CListCtrl::OnKeyDown(key, repeat, flags);
  // The base class has moved the selection by now, so the timer will find the new one.
  if (key == VK_SPACE || key == VK_UP || key == VK_DOWN) StartSelectionTimer();
}

void CTabulonCtrl::OnTimer(UINT_PTR id) {
  if (id == kSelectionTimerId) {
    // Makes it fire once; with the member back at 0, StartSelectionTimer can arm it again.
    KillTimer(kSelectionTimerId);
    m_nSelectionTimer = 0;
    UpdateDocSelection();
    return;
  }
  if (id == kFillTimerId) {
    StartFill();
    return;
  }
  if (id == kDrainTimerId) {
    DrainBatches();
    return;
  }
  CListCtrl::OnTimer(id);
}

void CTabulonCtrl::OnDestroy() {
  DestroyCell();
  FinishEditing();
  if (m_nSelectionTimer) KillTimer(kSelectionTimerId);
  m_nSelectionTimer = 0;
  StopAddThread();
  DropBatches();
  // Must run while the window still exists, because the row pointers are read from the control's
  // items. The worker and its batches are gone by then, so no further rows can arrive.
  DeleteAllRows();
  CListCtrl::OnDestroy();
}

// ---------------------------------------------------------------------------
// The fill.

void CTabulonCtrl::AddParentEvents(MCEventList* list) {
  EndEditing(4);
  const int count = VerifyAdd(list ? list : &m_parents);
  if (count == -1) return;
  StopAddThread();
  if (count > 0) m_nExpected = count;
  StartAddThread(list);
}

int CTabulonCtrl::VerifyAdd(MCEventList* list) {
  if (!list || !m_pPerformance) return 0;
  ACMaxCount count;
  count.SetMaxCount(kWarnCount);
  for (INT_PTR i = 0; i < m_types.GetSize(); ++i) count.AddEvtType(m_types[i]);
  // The worker reads only under the same lock, so counting never waits long.
  m_pPerformance->Lock();
  count.Apply(list, 1);
  // Unlocked before the dialog opens; otherwise the worker and edits would wait for the user's
  // answer.
  m_pPerformance->Unlock();
  const int n = count.GetEventCount();
  if (n >= kWarnCount) {
    MCWarnDialog warn(IDS_LARGE_TITLE, IDS_LARGE_TEXT);
    if (!warn.OkToProceed()) return -1;
  }
  return n;
}

// Starts no thread itself: it stores the parents and arms a timer, which later calls StartFill.
// Each call sets the 500 ms back to the start, so a burst of requests ends in one fill.
void CTabulonCtrl::StartAddThread(MCEventList* list) {
  // The test against m_parents matters: emptying it first would also empty the list about to be
  // copied.
  if (list && list != &m_parents) {
    m_parents.RemoveAll();
    for (POSITION pos = list->GetHeadPosition(); pos;) m_parents.AddTail((ECBase*)list->GetNext(pos));
  }
  if (!m_hWnd) return;
  if (m_nFillTimer) KillTimer(kFillTimerId);
  m_nFillTimer = SetTimer(kFillTimerId, 500, nullptr);
}

void CTabulonCtrl::SendStatus(int code, int value) {
  if (!m_pPerformance) return;
  SCStatus* status = code == 1801 ? new SCStatus(code, IDS_LOADING) : new SCStatus(code);
  if (code == 1801) status->SetProgressRange(0, value);
  if (code == 1802) {
    status->SetProgressRange(value, value);
    status->SetProgressStep(value);
  }
  status->SetSynchronous(1);
  status->Apply(m_pPerformance);
}

void CTabulonCtrl::StartFill() {
  if (m_nFillTimer) KillTimer(kFillTimerId);
  m_nFillTimer = 0;
  // The old worker must be joined before the fields below are written, since they are shared with
  // it without a lock.
  StopAddThread();
  DropBatches();
  DeleteAllRows();
  if (!m_pPerformance) return;
  if (m_nExpected > 0) SetItemCount(m_nExpected);
  // Cleared after the join and before the new thread starts, or the new worker would stop at once.
  m_stop = false;
  const unsigned generation = ++m_generation;
  SendStatus(1801, m_nExpected);
  m_nProgress = 0;
  // The worker gets its own referenced copy of the parents and kinds, so it
  // reads nothing the interface thread changes.
  for (POSITION pos = m_parents.GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)m_parents.GetNext(pos);
    e->Ref();
    m_workParents.push_back(e);
  }
  m_workTypes.assign(m_types.GetData(), m_types.GetData() + m_types.GetSize());
  // The worker posts to this copy and so needs no access to the window object's own handle.
  m_hWorkTarget = m_hWnd;
  (void)generation;
  m_bWorkerDone = 0;
  m_nDrainTimer = SetTimer(kDrainTimerId, 10, nullptr);
  // Everything the worker reads is set before this line; starting a thread makes earlier writes
  // visible to it.
  m_worker = std::thread([this] { AddEvents(); });
  pthread_setname_np(m_worker.native_handle(), "tabulon-rows");
}

void CTabulonCtrl::AddEvents() {
  // Below the interface thread's priority: the window comes first.
  setpriority(PRIO_PROCESS, (id_t)gettid(), getpriority(PRIO_PROCESS, (id_t)gettid()) + 5);
  // Stays current for the whole run, because m_generation is raised only while no worker is
  // running.
  const unsigned generation = m_generation.load();
  ECPerformance* perf = m_pPerformance;
  Batch batch{generation, {}};
  auto hand = [&] {
    {
      std::lock_guard<std::mutex> lock(m_queueLock);
      m_queue.push_back(std::move(batch));
    }
    batch = Batch{generation, {}};
  };
  // References are let go of on the interface thread, with the queue (a
  // batch of no fill's generation gets no rows): the last one of an element
  // taken out meanwhile deletes it.
  auto release = [&](std::vector<ECBase*>& elements) {
    if (elements.empty()) return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(Batch{0, std::move(elements)});
    elements.clear();
  };
  ACFindMidiEvents find;
  find.BypassNone();
  for (int kind : m_workTypes) find.AddEvtType(kind);
  for (ECBase* parent : m_workParents) {
    // Nothing is held at this point: the previous parent's stack is empty and its last batch was
    // handed over.
    if (m_stop) return;
    // The lock is held for one bounded step of the walk at a time, so that
    // edits and the window go on between steps.
    std::vector<ECBase*> stack{parent}, visited, found;
    // Step moves the root to visited like any other element, and release then gives back one
    // reference for it. This one balances that; the reference in m_workParents is separate.
    parent->Ref();
    while (!stack.empty() && !m_stop) {
      perf->Lock();
      find.Step(parent, stack, visited, kWalkChunk);
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
        ECBase* e = (ECBase*)find.GetEvents().GetNext(pos);
        // Taken while the lock is still held, so that an edit right after the unlock cannot delete
        // the element before its row is made.
        e->Ref();
        found.push_back(e);
      }
      // Emptied so that the next step does not report the same events twice.
      find.GetEvents().RemoveAll();
      perf->Unlock();
      release(visited);
      size_t i = 0;
      for (; i < found.size() && !m_stop; ++i) {
        batch.events.push_back(found[i]);
        if (batch.events.size() > kBatch) hand();
      }
      // Leaves in found exactly those whose reference has not moved into the batch: none after a
      // full pass, the remainder after a stop.
      found.erase(found.begin(), found.begin() + (long)i);
    }
    if (m_stop) {
      // Stopped: what was not handed over goes back unlisted.
      release(found);
      release(stack);
      // Each reference sits in just one of found, stack and batch, so the three releases give back
      // every one once.
      release(batch.events);
      return;
    }
    if (!batch.events.empty()) hand();
  }
  // Posted after the last batch is in the queue. That order lets the interface thread treat an
  // empty queue after this notice as the end.
  if (!m_stop) ::PostMessage(m_hWorkTarget, WM_ADD_DONE, generation, 0);
}

// The interface thread takes batches on a timer, in slices of at most
// kDrainSlice ms with a pause after each, so that other messages get their
// turn however fast the worker is.
// The notice 0x4805 takes one batch at once.
bool CTabulonCtrl::TakeBatch(const std::chrono::steady_clock::time_point* deadline) {
  // Returns true when a whole batch was used up, and false when the queue was empty or the
  // deadline cut the batch short. A null deadline never cuts. The batch is moved out first, so the
  // worker can go on queueing while rows are added.
  Batch batch{0, {}};
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) return false;
    batch = std::move(m_queue.front());
    m_queue.pop_front();
  }
  // A batch of another generation still runs through the loop, but only to have its references
  // given back.
  const bool current = batch.generation == m_generation.load();
  size_t i = 0;
  for (; i < batch.events.size(); ++i) {
    // Rows one by one, so that a slice ends on time; the rest of the batch
    // waits at the head of the queue.
    if (deadline && (i & 7) == 7 && std::chrono::steady_clock::now() >= *deadline) break;
    ECBase* e = batch.events[i];
    // An element taken out of the performance meanwhile gets no row.
    if (current && e->GetParents().GetCount() > 0) {
      AddEvent(e, -1);
      ++m_nProgress;
    }
    // Gives back the queue's reference; the row took its own in AddEvent.
    e->Unref(1);
  }
  if (i < batch.events.size()) {
    // The events already handled have lost their reference and must not be seen again. The rest
    // goes to the front, which keeps the order of the walk.
    batch.events.erase(batch.events.begin(), batch.events.begin() + (long)i);
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_front(std::move(batch));
    return false;
  }
  return true;
}

void CTabulonCtrl::DrainBatches() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainSlice);
  const int before = m_nProgress;
  while (std::chrono::steady_clock::now() < deadline)
    if (!TakeBatch(&deadline)) break;
  // The status bar hears of the progress once a slice.
  if (m_nProgress != before) SendStatus(1802, m_nProgress);
  bool empty;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    empty = m_queue.empty();
  }
  // An empty queue alone may mean that the worker is still searching, and the notice alone that
  // batches are waiting; the fill is over when both hold.
  if (!empty || !m_bWorkerDone) {
    // The next slice comes a pause after this one ends: however far behind
    // the rows are, the window's other messages and timers get their turn.
    if (m_nDrainTimer) m_nDrainTimer = SetTimer(kDrainTimerId, kDrainPause, nullptr);
    return;
  }
  // Everything is in: the end of the fill.
  if (m_nDrainTimer) KillTimer(kDrainTimerId);
  m_nDrainTimer = 0;
  m_bWorkerDone = 0;
  if (m_worker.joinable()) m_worker.join();
  // Safe to give back only after the join, since the worker walks from these elements.
  for (ECBase* e : m_workParents) e->Unref(1);
  m_workParents.clear();
  // During the fill rows are appended unsorted, and one sort at the end replaces a search for the
  // place of each row.
  if (IsAutoSort()) SortByColumn(m_nSortColumn);
  SendStatus(1804, 0);
}

LRESULT CTabulonCtrl::OnAddEvent(WPARAM generation, LPARAM) {
  // A notice of an earlier fill carries an older generation and takes nothing.
  if ((unsigned)generation == m_generation.load() && TakeBatch(nullptr)) SendStatus(1802, m_nProgress);
  return 1;
}

LRESULT CTabulonCtrl::OnAddDone(WPARAM generation, LPARAM) {
  // Without this test, a late notice from a stopped fill could mark the present one as finished
  // while its worker is still searching.
  if ((unsigned)generation != m_generation.load() || m_stop) return 1;
  // The timer takes what is left and ends the fill.
  m_bWorkerDone = 1;
  return 1;
}

// Can be called at any time, with or without a running worker or a window. The caller must not
// hold the performance lock, since the worker may be waiting for it while this waits for the
// worker.
void CTabulonCtrl::StopAddThread() {
  if (m_nFillTimer && m_hWnd) KillTimer(kFillTimerId);
  m_nFillTimer = 0;
  if (m_nDrainTimer && m_hWnd) KillTimer(kDrainTimerId);
  m_nDrainTimer = 0;
  m_bWorkerDone = 0;
  if (m_worker.joinable()) {
    m_stop = true;
    // The worker looks at m_stop between steps and between events, so the wait is about one step
    // of the walk at most.
    m_worker.join();
  }
  // Notices still queued for this fill are ignored from now on, and their
  // batches let go.
  ++m_generation;
  // Comes after the join because a stopping worker queues its leftover references; dropping
  // earlier would leave those behind.
  DropBatches();
  for (ECBase* e : m_workParents) e->Unref(1);
  m_workParents.clear();
}

void CTabulonCtrl::DropBatches() {
  std::deque<Batch> batches;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Swapped out under the lock and released outside it, as letting go of a last reference
    // deletes the element and should not hold up the queue.
    batches.swap(m_queue);
  }
  for (Batch& b : batches)
    for (ECBase* e : b.events) e->Unref(1);
}

void CTabulonCtrl::RemoveParentEvents(MCEventList* list) {
  StopAddThread();
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    ECBase* e = (ECBase*)list->GetNext(pos);
    const int kind = e->GetEventId();
    // These kinds are not searched for rows, but they still leave m_parents at the end.
    if (kind == 7 || kind == 12 || kind == 54 || kind == 60 || kind == 66) continue;
    ACFindMidiEvents find;
    find.BypassNone();
    if (m_pPerformance) m_pPerformance->Lock();
    find.Apply(e);
    if (m_pPerformance) m_pPerformance->Unlock();
    for (POSITION p = find.GetEvents().GetHeadPosition(); p;) {
      const int row = FindEvent((ECBase*)find.GetEvents().GetNext(p));
      if (row >= 0) DeleteRow(row);
    }
  }
  m_parents.RemoveEvents(list);
}

// Tells whether the event or any ancestor is among the stored parents, climbing level by level
// through all parents of each element.
int CTabulonCtrl::FindParentEvent(ECBase* event) {
  if (!event) return 0;
  std::vector<ECBase*> todo{event};
  // Visited elements are not remembered, so an ancestor reached by two paths is checked twice. The
  // cap bounds the work, and reaching it counts as not found.
  for (size_t i = 0; i < todo.size() && i < 100000; ++i) {
    ECBase* e = todo[i];
    for (POSITION pos = m_parents.GetHeadPosition(); pos;)
      if ((ECBase*)m_parents.GetNext(pos) == e) return 1;
    auto& parents = e->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos;) todo.push_back((ECBase*)parents.GetNext(pos));
  }
  return 0;
}
