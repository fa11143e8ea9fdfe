#include "tabulon/CTabulonCtrl.h"

#include <string.h>

#include <algorithm>
#include <chrono>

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

DCsqNote* EngineNote(ECBase* e) { return dynamic_cast<DCsqNote*>(e->GetData(0, 0)); }

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareTimes(const MCTime& a, const MCTime& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Actions.

int ACFindMidiEvents::DoAction(ECBase* event) {
  const int kind = event->GetEventId();
  if (!Matches(event)) return 0;
  if (kind == 37) {
    if (EngineNote(event)) GetEvents().AddTail(event);
  } else if (IsListedKind(kind)) {
    GetEvents().AddTail(event);
  }
  return 0;
}

int ACMaxCount::DoAction(ECBase* event) {
  const int result = ACCount::DoAction(event);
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
  StopAddThread();
  DropBatches();
}

BOOL CTabulonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::Create(style, rect, parent, id)) return FALSE;
  if (!m_images.GetSafeHandle()) {
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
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
    title.LoadString(IDS_COLUMN_FIRST + c);
    InsertColumn(c, title, formats[c], widths[c], c);
  }
  return TRUE;
}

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

void CTabulonCtrl::GetEventTimes(ECBase* e, MCTime& start, MCTime& duration) {
  start = MCTime::TimeNull();
  duration = MCTime::TimeNull();
  if (MCTime* t = e->GetTime()) start = *t;
  if (e->GetEventId() == 37)
    if (MCTime* d = e->GetDuration())
      if (*d > MCTime::TimeZero()) duration = *d;
}

void CTabulonCtrl::GetEventData(ECBase* e, int& data1, int& data2) {
  data1 = data2 = -1;
  const int kind = e->GetEventId();
  auto* point = dynamic_cast<ECEnvPoint*>(e);
  switch (kind) {
    case 18:
    case 21:
    case 43:
      if (auto* cc = dynamic_cast<ECControlChange*>(e)) data1 = cc->GetControllerNum();
      if (point) data2 = (int)(point->GetValue() + 0.5f);
      break;
    case 37:
      if (DCsqNote* note = EngineNote(e)) {
        data1 = note->GetNoteOnData().GetDataByte1();
        data2 = note->GetNoteOnData().GetDataByte2();
      }
      break;
    case 45:
      if (point) data1 = (int)(point->GetValue() - 8192.0f);
      break;
    case 49:
      if (point) {
        const float v = point->GetValue();
        data1 = (int)ECPatchEnv::GetProgram(v);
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
  if (row < 0 || row > count) row = count;
  event->Ref();
  const int at = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row, "", 0, 0, GetEventImage(event), (LPARAM)event);
  if (at < 0) {
    event->Unref(1);
    return -1;
  }
  UpdateEvent(event, at);
  return at;
}

void CTabulonCtrl::AddEvents(MCEventList* list, int row) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const int at = AddEvent((ECBase*)list->GetNext(pos), row);
    if (row >= 0 && at >= 0) row = at + 1;
  }
}

void CTabulonCtrl::UpdateEvent(ECBase* e, int row) {
  if (!e || !m_hWnd) return;
  if (row < 0) row = FindEvent(e);
  if (row < 0) return;
  CString text;
  const int chan = GetEventChan(e);
  if (chan >= 0) {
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
  if (update) UpdateDataColumns();
}

void CTabulonCtrl::SetDataFormat(int format, int update) {
  EndEditing(4);
  if (format == m_nDataFormat) return;
  m_nDataFormat = format;
  if (update) UpdateDataColumns();
}

int CTabulonCtrl::FindEvent(ECBase* event) const {
  if (!m_hWnd || !event) return -1;
  const int n = GetItemCount();
  for (int row = 0; row < n; ++row)
    if ((ECBase*)GetItemData(row) == event) return row;
  return -1;
}

void CTabulonCtrl::DeleteRow(int row) {
  ECBase* e = GetRowEvent(row);
  if (!DeleteItem(row)) return;
  if (e) e->Unref(1);
}

void CTabulonCtrl::DeleteAllRows() {
  std::vector<ECBase*> events;
  const int n = GetItemCount();
  events.reserve((size_t)n);
  for (int row = 0; row < n; ++row) events.push_back(GetRowEvent(row));
  DeleteAllItems();
  for (ECBase* e : events)
    if (e) e->Unref(1);
}

void CTabulonCtrl::RemoveEvents(MCEventList* list) {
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

int CTabulonCtrl::GetSelectedEvents(MCEventList& list) const {
  if (!m_hWnd) return 0;
  int count = 0;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    list.AddTail(GetRowEvent(row));
    ++count;
  }
  return count;
}

void CTabulonCtrl::SelectEvents(MCEventList* list, int select) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const int row = FindEvent((ECBase*)list->GetNext(pos));
    if (row >= 0) SetItemState(row, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
}

// ---------------------------------------------------------------------------
// Sorting.

int CTabulonCtrl::Compare(ECBase* p, ECBase* q, int column) {
  switch (column) {
    case 0: {
      const CString a = GetEventName(p), b = GetEventName(q);
      const int c = strcmp((const char*)a, (const char*)b);  // bytes as unsigned characters
      return Sign(c);
    }
    case 1: return Sign(GetEventChan(p) - GetEventChan(q));
    case 2: {
      MCTime ps, pd, qs, qd;
      GetEventTimes(p, ps, pd);
      GetEventTimes(q, qs, qd);
      const int c = CompareTimes(ps, qs);
      if (c) return c;
      auto* pe = dynamic_cast<DCsqBase*>(p->GetData(0, 0));
      auto* qe = dynamic_cast<DCsqBase*>(q->GetData(0, 0));
      if (!pe || !qe) return 0;
      // The higher precedence first.
      return Sign((long long)CMidiScoreMgr::GetPrecedence(qe) - CMidiScoreMgr::GetPrecedence(pe));
    }
    case 3: {
      MCTime ps, pd, qs, qd;
      GetEventTimes(p, ps, pd);
      GetEventTimes(q, qs, qd);
      const bool pn = pd == MCTime::TimeNull(), qn = qd == MCTime::TimeNull();
      if (pn || qn) return pn == qn ? 0 : (pn ? -1 : 1);
      return CompareTimes(pd, qd);
    }
    case 4: {
      int p1, p2, q1, q2;
      GetEventData(p, p1, p2);
      GetEventData(q, q1, q2);
      const int a = p->GetEventId() == 37 ? p1 : -1, b = q->GetEventId() == 37 ? q1 : -1;
      return Sign(a - b);
    }
    case 5:
    case 6: {
      int p1, p2, q1, q2;
      GetEventData(p, p1, p2);
      GetEventData(q, q1, q2);
      return column == 5 ? Sign(p1 - q1) : Sign(p2 - q2);
    }
    default: return 0;
  }
}

static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM column) {
  return CTabulonCtrl::Compare((ECBase*)a, (ECBase*)b, (int)column);
}

void CTabulonCtrl::SortByColumn(int column) {
  EndEditing(4);
  m_nSortColumn = column;
  if (column < 0 || column > 6 || !m_hWnd) return;
  SortItems(CompareRows, (DWORD_PTR)column);
}

void CTabulonCtrl::OnSortColumn(NMHDR* header, LRESULT* result) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
  SortByColumn(nm->iSubItem);
  *result = 0;
}

// ---------------------------------------------------------------------------
// Publishing the selection.

void CTabulonCtrl::StartSelectionTimer() {
  if (!m_nSelectionTimer) m_nSelectionTimer = SetTimer(kSelectionTimerId, 10, nullptr);
}

void CTabulonCtrl::UpdateDocSelection() {
  if (m_bEditing) return;
  CTypedPtrList<MCEventList, ECBase*> list;
  GetSelectedEvents(list);
  bool same = list.GetCount() == m_published.GetCount();
  for (POSITION a = list.GetHeadPosition(), b = m_published.GetHeadPosition(); same && a && b;)
    same = list.GetNext(a) == m_published.GetNext(b);
  if (same) return;
  if (m_pPerformance) {
    auto* state = new SCSelection(1701, &list);
    state->SetFocusWnd(m_hWnd);
    state->Apply(m_pPerformance);
  }
  m_published.RemoveAll();
  m_published.AddTail(&list);
}

void CTabulonCtrl::OnLButtonDown(UINT flags, CPoint pt) {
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
    StopAddThread();
    return;
  }
  if (key == VK_DELETE) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, ID_EDIT_DELETE);
    return;
  }
  CListCtrl::OnKeyDown(key, repeat, flags);
  if (key == VK_SPACE || key == VK_UP || key == VK_DOWN) StartSelectionTimer();
}

void CTabulonCtrl::OnTimer(UINT_PTR id) {
  if (id == kSelectionTimerId) {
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
  m_pPerformance->Unlock();
  const int n = count.GetEventCount();
  if (n >= kWarnCount) {
    MCWarnDialog warn(IDS_LARGE_TITLE, IDS_LARGE_TEXT);
    if (!warn.OkToProceed()) return -1;
  }
  return n;
}

void CTabulonCtrl::StartAddThread(MCEventList* list) {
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
  StopAddThread();
  DropBatches();
  DeleteAllRows();
  if (!m_pPerformance) return;
  if (m_nExpected > 0) SetItemCount(m_nExpected);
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
  m_hWorkTarget = m_hWnd;
  (void)generation;
  m_bWorkerDone = 0;
  m_nDrainTimer = SetTimer(kDrainTimerId, 10, nullptr);
  m_worker = std::thread([this] { AddEvents(); });
}

void CTabulonCtrl::AddEvents() {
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
  for (ECBase* parent : m_workParents) {
    if (m_stop) return;
    std::vector<ECBase*> found;
    perf->Lock();
    {
      ACFindMidiEvents find;
      find.BypassNone();
      for (int kind : m_workTypes) find.AddEvtType(kind);
      find.Apply(parent);
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
        ECBase* e = (ECBase*)find.GetEvents().GetNext(pos);
        e->Ref();
        found.push_back(e);
      }
    }
    perf->Unlock();
    size_t i = 0;
    for (; i < found.size(); ++i) {
      if (m_stop) break;
      batch.events.push_back(found[i]);
      if (batch.events.size() > kBatch) hand();
    }
    if (i < found.size()) {
      // Stopped: what was not handed over is released on the interface
      // thread, with the queue.
      std::lock_guard<std::mutex> lock(m_queueLock);
      Batch rest{0, {}};
      rest.events.assign(found.begin() + (long)i, found.end());
      rest.events.insert(rest.events.end(), batch.events.begin(), batch.events.end());
      m_queue.push_back(std::move(rest));
      return;
    }
    if (!batch.events.empty()) hand();
  }
  if (!m_stop) ::PostMessage(m_hWorkTarget, WM_ADD_DONE, generation, 0);
}

// The interface thread takes batches on a 10 ms timer, for at most 15 ms at
// a time, so that other messages get their turn however fast the worker is.
// The notice 0x4805 takes one batch at once.
bool CTabulonCtrl::TakeBatch() {
  Batch batch{0, {}};
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) return false;
    batch = std::move(m_queue.front());
    m_queue.pop_front();
  }
  const bool current = batch.generation == m_generation.load();
  for (ECBase* e : batch.events) {
    // An element taken out of the performance meanwhile gets no row.
    if (current && e->GetParents().GetCount() > 0) AddEvent(e, -1);
    e->Unref(1);
  }
  if (current) {
    m_nProgress += kBatch;
    SendStatus(1802, m_nProgress);
  }
  return true;
}

void CTabulonCtrl::DrainBatches() {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(15))
    if (!TakeBatch()) break;
  bool empty;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    empty = m_queue.empty();
  }
  if (!empty || !m_bWorkerDone) return;
  // Everything is in: the end of the fill.
  if (m_nDrainTimer) KillTimer(kDrainTimerId);
  m_nDrainTimer = 0;
  m_bWorkerDone = 0;
  if (m_worker.joinable()) m_worker.join();
  for (ECBase* e : m_workParents) e->Unref(1);
  m_workParents.clear();
  if (IsAutoSort()) SortByColumn(m_nSortColumn);
  SendStatus(1804, 0);
}

LRESULT CTabulonCtrl::OnAddEvent(WPARAM generation, LPARAM) {
  if ((unsigned)generation == m_generation.load()) TakeBatch();
  return 1;
}

LRESULT CTabulonCtrl::OnAddDone(WPARAM generation, LPARAM) {
  if ((unsigned)generation != m_generation.load() || m_stop) return 1;
  // The timer takes what is left and ends the fill.
  m_bWorkerDone = 1;
  return 1;
}

void CTabulonCtrl::StopAddThread() {
  if (m_nFillTimer && m_hWnd) KillTimer(kFillTimerId);
  m_nFillTimer = 0;
  if (m_nDrainTimer && m_hWnd) KillTimer(kDrainTimerId);
  m_nDrainTimer = 0;
  m_bWorkerDone = 0;
  if (m_worker.joinable()) {
    m_stop = true;
    m_worker.join();
  }
  // Notices still queued for this fill are ignored from now on, and their
  // batches let go.
  ++m_generation;
  DropBatches();
  for (ECBase* e : m_workParents) e->Unref(1);
  m_workParents.clear();
}

void CTabulonCtrl::DropBatches() {
  std::deque<Batch> batches;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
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

int CTabulonCtrl::FindParentEvent(ECBase* event) {
  if (!event) return 0;
  std::vector<ECBase*> todo{event};
  for (size_t i = 0; i < todo.size() && i < 100000; ++i) {
    ECBase* e = todo[i];
    for (POSITION pos = m_parents.GetHeadPosition(); pos;)
      if ((ECBase*)m_parents.GetNext(pos) == e) return 1;
    auto& parents = e->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos;) todo.push_back((ECBase*)parents.GetNext(pos));
  }
  return 0;
}
