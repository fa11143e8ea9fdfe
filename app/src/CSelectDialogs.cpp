/*
 * Lets the user tick event types in a list, either to build a selection from a performance or to
 * store a choice for mouse dragging. Both dialogs keep the ticks in an MCEventTypeChoice, which
 * loads them from the profile, shows them in the list and reads them back. On OK the selection
 * dialog gives the ticked types and the staff, time and voice filters in use to an ACSelect, and
 * applies the events it found as an SCSelection. The drag dialog saves its types and applies the
 * current mode again.
 */
#include "app/CSelectDialogs.h"

#include <algorithm>

#include "app/CGotoDialog.h"
#include "app/DocResources.h"
#include "app/EditResources.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/profile.h"

namespace {

// Separate sections keep the ticks of the two dialogs apart.
const char kEventsSection[] = "Settings\\Select\\Events";
const char kDragSection[] = "Settings\\Select\\Drag";
const char kSelectSection[] = "Settings\\Select";
// The type CMouseFilterDlg::OnOK falls back to when nothing is ticked. It has to be among
// MCEventTypeChoice::Ids(), or Save would not store it.
const int kNoteId = 37;

bool Contains(const CArray<int, int>& ids, int id) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i)
    if (ids[i] == id) return true;
  return false;
}

bool Contains(const CUIntArray& values, UINT value) {
  for (INT_PTR i = 0; i < values.GetSize(); ++i)
    if (values[i] == value) return true;
  return false;
}

// "%d types selected".
void ShowCount(CWnd* dialog, const MCEventTypeChoice& types) {
  CString text;
  text.FormatId(IDS_SE_TYPES_SELECTED, (int)types.m_checked.GetSize());
  dialog->SetDlgItemText(IDC_SE_COUNT, text);
}

// A change of an item's check mark (its state image).
bool CheckChanged(NMHDR* header) {
  // The state image sits in bits 12 to 15. Ticking a row goes from 0x1000 to 0x2000, whose XOR of
  // 0x3000 passes the mask, while a mere change of selection or focus leaves zero.
  auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  return change && (change->uChanged & LVIF_STATE) &&
         ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// ACSelect

ACSelect::ACSelect(const MCTime& start, const MCTime& end, int mode) : ACFindTime(start, end, mode) {}

// Applies the staff and voice filters before the inherited time and type search. An empty list
// filters nothing. The return value steers the walk: 1 skips the element's children, 0 goes on to
// them.
int ACSelect::DoAction(ECBase* event) {
  // These are the all-ones values of the two bit fields and stand for no voice and no track. An
  // element without a usable word keeps them and so passes both filters.
  UINT voice = 15, track = 2047;
  if (MCVoiceTrack* word = event->GetVoiceTrack()) {
    const WORD value = word->GetValue();
    // With the top bit clear, the low four bits hold the voice and the next eleven the track:
    // 0x0052 gives voice 2 and track 5.
    if (!(value & 0x8000)) {
      voice = value & 0xF;
      track = (value >> 4) & 0x7FF;
    }
  }
  // A staff not allowed: the element and everything below it are skipped.
  if (track != 0 && track != 2047 && m_tracks.GetSize() > 0 && !Contains(m_tracks, track)) return 1;
  // A voice not allowed: not taken, but its children are still visited.
  if (voice != 15 && m_voices.GetSize() > 0 && !Contains(m_voices, voice)) return 0;
  // An element without a time cannot be compared with the range, so it bypasses ACFindTime.
  if (event->GetTime()) return ACFindTime::DoAction(event);
  return ACFindEvents::DoAction(event);
}

// ---------------------------------------------------------------------------
// The type list

const std::vector<int>& MCEventTypeChoice::Ids() {
  // Fixes which types are offered and in what row order. Load, Save, Insert and CheckAll all walk
  // this list, so an id left out is neither shown nor stored.
  static const std::vector<int> ids = {0,  1,  2,  5,  7,  13, 14, 20, 21, 24, 26, 27, 29, 30, 33,
                                       36, 37, 40, 43, 50, 51, 54, 57, 59, 60, 62, 64, 65, 66, 67};
  return ids;
}

// Sorts each id into exactly one of the two lists. The profile key is the type's name from
// GetEventString, so a changed name loses the stored tick, and a missing key counts as unticked.
void MCEventTypeChoice::Load(const char* section) {
  m_checked.RemoveAll();
  m_unchecked.RemoveAll();
  for (int id : Ids()) {
    if (PfGetProfileInt(section, GetEventString(id), 0))
      m_checked.Add(id);
    else
      m_unchecked.Add(id);
  }
}

void MCEventTypeChoice::Save(const char* section) const {
  for (int id : Ids()) PfWriteProfileInt(section, GetEventString(id), Contains(m_checked, id) ? 1 : 0);
}

// State image 1 is an empty box and 2 a ticked one. The id travels as the item's data, so
// ReadChecks and ShowChecks do not depend on row positions.
void MCEventTypeChoice::Insert(CListCtrl& list) const {
  for (int id : Ids()) {
    const CString name = GetEventString(id);
    const int state = Contains(m_checked, id) ? 2 : 1;
    list.InsertItem(LVIF_TEXT | LVIF_STATE | LVIF_PARAM, list.GetItemCount(), name, INDEXTOSTATEIMAGEMASK(state),
                    LVIS_STATEIMAGEMASK, 0, (LPARAM)id);
  }
}

// Rebuilds both lists from the rows. Shifting the masked state right by 12 undoes
// INDEXTOSTATEIMAGEMASK, so a ticked row's 0x2000 becomes 2.
void MCEventTypeChoice::ReadChecks(CListCtrl& list) {
  m_checked.RemoveAll();
  m_unchecked.RemoveAll();
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const int id = (int)list.GetItemData(row);
    const bool checked = ((list.GetItemState(row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
    if (checked)
      m_checked.Add(id);
    else
      m_unchecked.Add(id);
  }
}

// Sets just the rows whose mark differs, which avoids needless change notifications. Callers hold
// m_bBulk when many rows may change.
void MCEventTypeChoice::ShowChecks(CListCtrl& list) const {
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const int state = Contains(m_checked, (int)list.GetItemData(row)) ? 2 : 1;
    if (((list.GetItemState(row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) != (UINT)state)
      list.SetItemState(row, INDEXTOSTATEIMAGEMASK(state), LVIS_STATEIMAGEMASK);
  }
}

void MCEventTypeChoice::CheckAll(bool checked) {
  m_checked.RemoveAll();
  m_unchecked.RemoveAll();
  for (int id : Ids()) (checked ? m_checked : m_unchecked).Add(id);
}

// ---------------------------------------------------------------------------
// Select Events

BEGIN_MESSAGE_MAP(CSelectEvents, CEditingDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SE_ALL, OnAll)
ON_BN_CLICKED(IDC_SE_NONE, OnNone)
ON_BN_CLICKED(IDC_SE_ADVANCED, OnAdvanced)
ON_BN_CLICKED(IDC_SE_BY_TRACK, OnFilter)
ON_BN_CLICKED(IDC_SE_BY_TIME, OnFilter)
ON_BN_CLICKED(IDC_SE_BY_VOICE, OnFilter)
ON_BN_CLICKED(IDC_SE_BEGIN, OnBegin)
ON_BN_CLICKED(IDC_SE_END, OnEnd)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_SE_TYPES, OnTypeChanged)
END_MESSAGE_MAP()

CSelectEvents::CSelectEvents(CWnd* parent)
    : CEditingDialog(IDD_SELECT_EVENTS, parent),
      m_from(MCTime::TimeZero()),
      m_to(MCTime::TimeZero()),
      m_end(MCTime::TimeZero()) {
  AppEditResources();
  AppDocResources();  // the faces of the buttons to the start and to the end
}

// Returns 0 without showing the dialog when the document cannot be bound.
INT_PTR CSelectEvents::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  return DoModal();
}

// Loads the types before filling the list, since Insert takes the ticks from them. m_bReady stays
// off until the end, so that notifications from the inserted rows and early data exchanges are
// ignored.
BOOL CSelectEvents::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  m_types.Load(kEventsSection);
  m_typeList.SubclassCheckList(IDC_SE_TYPES, this, 1);
  m_types.Insert(m_typeList);
  m_trackList.SubclassCheckList(IDC_SE_TRACKS, this, 1);
  m_trackList.SetDocument(m_pDocument, 1);
  m_fromEdit.SubclassTimeEdit(IDC_SE_FROM, this, 1, 1);
  m_toEdit.SubclassTimeEdit(IDC_SE_TO, this, 1, 1);
  m_firstEdit.SubclassSpinEdit(IDC_SE_VOICE_FIRST, this, MCSpinEdit::kShowSpin);
  m_firstEdit.SetRange(1, 8);
  m_lastEdit.SubclassSpinEdit(IDC_SE_VOICE_LAST, this, MCSpinEdit::kShowSpin);
  m_lastEdit.SetRange(1, 8);
  for (MCButton* button : {&m_beginButton, &m_endButton}) {
    button->AutoLoad(button == &m_beginButton ? IDC_SE_BEGIN : IDC_SE_END, this);
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCButton::kPush);
    button->SetButtonMode(MCButton::kModeFrames);
  }
  ECConductor* conductor = m_pPerformance->GetConductor();
  m_end = conductor ? conductor->GetMaxMeasureEndTime() : MCTime::TimeZero();
  m_from = MCTime::TimeZero();
  m_to = m_end;
  // The size from the template is the advanced one. The compact one keeps its width and ends 25
  // pixels below the type list.
  GetWindowRect(&m_fullRect);
  m_compactRect = m_fullRect;
  if (CWnd* list = GetDlgItem(IDC_SE_TYPES)) {
    CRect rect;
    list->GetWindowRect(&rect);
    m_compactRect.bottom = rect.bottom + 25;
  }
  m_bAdvanced = 1;
  SetAdvanced((int)PfGetProfileInt(kSelectSection, "Advanced", 0));
  m_bReady = TRUE;
  // Puts the filter ticks on screen and then calls Enable again, because SetAdvanced ran before
  // they were shown.
  UpdateData(FALSE);
  return TRUE;
}

void CSelectEvents::SetAdvanced(int show) {
  m_bAdvanced = show ? 1 : 0;
  const CRect& rect = m_bAdvanced ? m_fullRect : m_compactRect;
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CString text;
  text.LoadString(m_bAdvanced ? IDS_ADVANCED_HIDE : IDS_ADVANCED_SHOW);
  SetDlgItemText(IDC_SE_ADVANCED, text);
  Enable();
}

// Reads the ticks from the controls rather than the members, so a click takes effect without a
// data exchange. A filter's fields need both the advanced view and their own tick.
void CSelectEvents::Enable() {
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  };
  const bool full = m_bAdvanced != 0;
  const bool byTrack = IsDlgButtonChecked(IDC_SE_BY_TRACK) == BST_CHECKED;
  const bool byTime = IsDlgButtonChecked(IDC_SE_BY_TIME) == BST_CHECKED;
  const bool byVoice = IsDlgButtonChecked(IDC_SE_BY_VOICE) == BST_CHECKED;
  for (int id : {IDC_SE_BY_TRACK, IDC_SE_BY_TIME, IDC_SE_BY_VOICE}) enable(id, full);
  enable(IDC_SE_TRACKS, full && byTrack);
  for (int id : {IDC_SE_BEGIN, IDC_SE_FROM, IDC_SE_TO, IDC_SE_END}) enable(id, full && byTime);
  for (int id : {IDC_SE_VOICE_FIRST, IDC_SE_VOICE_LAST}) enable(id, full && byVoice);
  enable(IDC_SE_IN_SELECTION, true);
}

void CSelectEvents::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_Check(pDX, IDC_SE_BY_TRACK, m_bByTrack);
  DDX_Check(pDX, IDC_SE_BY_TIME, m_bByTime);
  DDX_Check(pDX, IDC_SE_BY_VOICE, m_bByVoice);
  DDX_Check(pDX, IDC_SE_IN_SELECTION, m_bInSelection);
  if (pDX->m_bSaveAndValidate) {
    m_types.ReadChecks(m_typeList);
    // Each filter's values are read only while its box is ticked; otherwise the members keep what
    // they had.
    if (m_bByTrack) {
      MCEventList staves;
      m_trackList.GetSelectedTracks(staves);
      m_tracks.RemoveAll();
      ECConductor* conductor = m_pPerformance->GetConductor();
      for (POSITION pos = staves.GetHeadPosition(); pos;) {
        auto* staff = dynamic_cast<ECTrack*>(static_cast<ECBase*>(staves.GetNext(pos)));
        // Staves are kept as track numbers, the form ACSelect compares. A result of 0, for an
        // entry that is no ECTrack or when there is no conductor, is dropped.
        const int number = conductor && staff ? conductor->GetTrackNumber(1, staff) : 0;
        if (number > 0) m_tracks.Add((UINT)number);
      }
    }
    if (m_bByTime) {
      m_from = MCGetEditTime(this, IDC_SE_FROM, m_pDocument);
      m_to = MCGetEditTime(this, IDC_SE_TO, m_pDocument);
    }
    if (m_bByVoice) {
      BOOL ok1 = FALSE, ok2 = FALSE;
      // The screen counts voices from 1 to 8, the members from 0 to 7. Entries 5 and 2 become 4
      // and 1, are swapped, and yield voices 1, 2, 3 and 4. An unreadable entry keeps the previous
      // voice, and 9 is clamped to 7.
      int first = (int)GetDlgItemInt(IDC_SE_VOICE_FIRST, &ok1, FALSE) - 1;
      int last = (int)GetDlgItemInt(IDC_SE_VOICE_LAST, &ok2, FALSE) - 1;
      if (!ok1) first = m_nFirstVoice;
      if (!ok2) last = m_nLastVoice;
      first = std::clamp(first, 0, 7);
      last = std::clamp(last, 0, 7);
      if (last < first) std::swap(first, last);
      m_nFirstVoice = first;
      m_nLastVoice = last;
      m_voices.RemoveAll();
      for (int v = first; v <= last; ++v) m_voices.Add((UINT)v);
    }
    return;
  }
  m_types.ShowChecks(m_typeList);
  ShowCount(this, m_types);
  MCSetEditTime(this, IDC_SE_FROM, m_from, m_pDocument);
  MCSetEditTime(this, IDC_SE_TO, m_to, m_pDocument);
  m_firstEdit.SetValue(m_nFirstVoice + 1);
  m_lastEdit.SetValue(m_nLastVoice + 1);
  SetDlgItemInt(IDC_SE_VOICE_FIRST, (UINT)(m_nFirstVoice + 1), FALSE);
  SetDlgItemInt(IDC_SE_VOICE_LAST, (UINT)(m_nLastVoice + 1), FALSE);
  Enable();
}

void CSelectEvents::OnTypeChanged(NMHDR* header, LRESULT* result) {
  if (result) *result = 0;
  // During a bulk change the list is only partly updated. Reading it back then would replace
  // m_types while ShowChecks is still working from it: with All, the first ticked row would leave
  // just that type checked and the rest would stay unticked.
  if (!m_bReady || m_bBulk || !CheckChanged(header)) return;
  m_types.ReadChecks(m_typeList);
  ShowCount(this, m_types);
}

void CSelectEvents::OnAll() {
  m_bBulk = TRUE;
  m_types.CheckAll(true);
  m_types.ShowChecks(m_typeList);
  m_bBulk = FALSE;
  // The other controls are read before everything is shown again, so that their unsaved entries
  // are not overwritten by older member values.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CSelectEvents::OnNone() {
  m_bBulk = TRUE;
  m_types.CheckAll(false);
  m_types.ShowChecks(m_typeList);
  m_bBulk = FALSE;
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CSelectEvents::OnAdvanced() { SetAdvanced(!m_bAdvanced); }

void CSelectEvents::OnFilter() { Enable(); }

// Changes only the edit; m_from follows at the next UpdateData(TRUE) if the time filter is ticked.
void CSelectEvents::OnBegin() { MCSetEditTime(this, IDC_SE_FROM, MCTime::TimeZero(), m_pDocument); }

void CSelectEvents::OnEnd() { MCSetEditTime(this, IDC_SE_TO, m_end, m_pDocument); }

// Works from the members, so OnOK calls it after a successful UpdateData. With no type ticked the
// search is skipped and an SCSelection without events is applied.
void CSelectEvents::Select() {
  if (!m_pPerformance) return;
  if (m_types.m_checked.GetSize() == 0) {
    auto* clear = new SCSelection(1700);
    clear->SetSynchronous(1);
    clear->Apply(m_pPerformance);
    return;
  }
  // The search starts out covering the whole score, and the ticked filters then narrow it.
  ACSelect select(MCTime::TimeZero(), m_end, 3);
  select.AddEvtTypes(m_types.m_checked);
  if (m_bByTrack) select.SetTracks(m_tracks);
  if (m_bByTime) select.SetTimeRange(m_from, m_to, 3);
  if (m_bByVoice) select.SetVoices(m_voices);
  // Searches the events already selected instead of the whole performance.
  if (m_bInSelection && m_pDocument) {
    select.SetDepth(0);
    select.Apply(&m_pDocument->GetSelection(), 1);
  } else {
    select.Apply(m_pPerformance);
  }
  // The found events are passed by address from the local select, so the state is applied before
  // this method returns.
  auto* state = new SCSelection(1701, &select.GetEvents());
  state->SetSynchronous(1);
  state->Apply(m_pPerformance);
}

void CSelectEvents::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_types.Save(kEventsSection);
  Select();
  EndDialog(IDOK);
}

// Runs on Cancel as well as on OK, so the chosen view is remembered either way. The m_bReady test
// keeps a dialog that never finished its initialisation from overwriting the stored value.
void CSelectEvents::OnDestroy() {
  if (m_bReady) PfWriteProfileInt(kSelectSection, "Advanced", m_bAdvanced);
  CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// Mouse drag options

BEGIN_MESSAGE_MAP(CMouseFilterDlg, CEditingDialog)
ON_BN_CLICKED(IDC_SE_ALL, OnAll)
ON_BN_CLICKED(IDC_SE_NONE, OnNone)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_SE_TYPES, OnTypeChanged)
END_MESSAGE_MAP()

CMouseFilterDlg::CMouseFilterDlg(CWnd* parent) : CEditingDialog(IDD_MOUSE_FILTER, parent) { AppEditResources(); }

INT_PTR CMouseFilterDlg::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  return DoModal();
}

BOOL CMouseFilterDlg::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  m_types.Load(kDragSection);
  m_typeList.SubclassCheckList(IDC_SE_TYPES, this, 1);
  m_types.Insert(m_typeList);
  m_bReady = TRUE;
  Fill();
  return TRUE;
}

void CMouseFilterDlg::Fill() {
  m_types.ShowChecks(m_typeList);
  ShowCount(this, m_types);
}

void CMouseFilterDlg::OnTypeChanged(NMHDR* header, LRESULT* result) {
  if (result) *result = 0;
  if (!m_bReady || m_bBulk || !CheckChanged(header)) return;
  m_types.ReadChecks(m_typeList);
  ShowCount(this, m_types);
}

// Fill runs while m_bBulk is set, for the same reason as in CSelectEvents, and it updates the
// count itself because OnTypeChanged is muted meanwhile.
void CMouseFilterDlg::OnAll() {
  m_bBulk = TRUE;
  m_types.CheckAll(true);
  Fill();
  m_bBulk = FALSE;
}

void CMouseFilterDlg::OnNone() {
  m_bBulk = TRUE;
  m_types.CheckAll(false);
  Fill();
  m_bBulk = FALSE;
}

// The ticks reach the profile only here, so Cancel leaves the stored choice as it was.
void CMouseFilterDlg::OnOK() {
  m_types.ReadChecks(m_typeList);
  // The stored choice is never empty: kNoteId is added to the checked ids and taken out of the
  // unchecked ones, so that it stays in one list only. Ids are unique, hence the break after the
  // first match.
  if (m_types.m_checked.GetSize() == 0) {
    m_types.m_checked.Add(kNoteId);
    for (INT_PTR i = 0; i < m_types.m_unchecked.GetSize(); ++i)
      if (m_types.m_unchecked[i] == kNoteId) {
        m_types.m_unchecked.RemoveAt(i);
        break;
      }
  }
  m_types.Save(kDragSection);
  // Every document and view hears the mode again.
  auto* mode = new SCMode(SCMode::GetMode());
  mode->SetSynchronous(1);
  mode->Apply(nullptr);
  EndDialog(IDOK);
}
