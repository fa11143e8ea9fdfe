// The layout pages of measures: "&System" (measures per system, systems per
// page, vertical alignment) and "&Staff" (the spacing of the measure's staff
// in its system). Both read the selected layout and write copies of its
// pages and systems into the layout command (3004): one item per page and
// per system however many measures share it.
#include <stdlib.h>

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"

namespace penwork {

// Resets the whole place first, so a caller reusing one variable sees no page or system left from
// an earlier search. Any missing link from conductor staff to data to layout manager yields FALSE.
BOOL FindLayout(ECPerformance* performance, LayoutPlace& place) {
  place = LayoutPlace();
  ECConductorStaff* staff = ConductorStaffOf(performance);
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  place.mgr = data ? data->GetLayoutMgr() : nullptr;
  place.layout = place.mgr ? place.mgr->GetSelectedLayout() : nullptr;
  return place.layout != nullptr;
}

// Finds the page by the measure's time and then the system within that page. TRUE guarantees
// layout, page and system; after FALSE some members may be filled, so the result has to be tested
// before use.
BOOL FindMeasurePlace(ECPerformance* performance, ECBase* measure, LayoutPlace& place) {
  if (!measure || !FindLayout(performance, place)) return FALSE;
  MCTime* time = measure->GetTime();
  if (!time) return FALSE;
  // The lookups work on a local copy, so the measure's own time object is not handed to them.
  MCTime at = *time;
  place.page = place.layout->GetPage(at, &place.pageIndex);
  place.system = place.page ? place.page->GetSystem(at, &place.systemIndex) : nullptr;
  return place.system != nullptr;
}

// Finds a lyric block's system by counting, not by time: blocks are taken in the order found, and
// each system accounts for as many blocks as it has measures. With systems of 3 and 2, the fourth
// block is the first one in the second system.
BOOL FindLyricBlockPlace(ECPerformance* performance, ECBase* block, LayoutPlace& place) {
  if (!block || !FindLayout(performance, place)) return FALSE;
  ECConductorStaff* staff = ConductorStaffOf(performance);
  int p = -1, s = -1;
  MCSystem* system = place.layout->GetFirstLyricBlockSystem(staff, &p, &s, 0);
  if (!system) return FALSE;
  // Collects the events of type 31 from the performance; their order in this list is what the
  // count rests on.
  ACFindEvents find(1);
  find.AddEvtType(31);
  find.Apply(performance);
  int left = system->GetNumberOfMeasures();
  CTypedPtrList<MCEventList, ECBase*>& blocks = find.GetEvents();
  for (POSITION pos = blocks.GetHeadPosition(); pos;) {
    ECBase* each = blocks.GetNext(pos);
    // A system counted down to nothing passes on to the next one; a system
    // of no blocks holds none, and a bounded walk keeps a damaged layout
    // from looping.
    for (int guard = 0; left <= 0 && system && guard < 4096; ++guard) {
      // The step is tried on a copy of the index, so s still names the last valid system if this
      // page has no further one.
      int next = s + 1;
      system = place.layout->GetNextLyricBlockSystem(staff, &p, &next, 0);
      if (system) {
        s = next;
      } else {
        // The first system of the next page.
        int page = p + 1, first = 0;
        // The next page is likewise tried on locals, and p and s move together only on success. If
        // that fails too, system is null and the search ends with FALSE.
        system = place.layout->GetNextLyricBlockSystem(staff, &page, &first, 0);
        if (system) p = page, s = first;
      }
      left = system ? system->GetNumberOfMeasures() : 0;
    }
    if (!system) return FALSE;
    // Compared before counting down, so left still includes the block itself and system is the one
    // that holds it.
    if (each == block) {
      place.page = place.layout->GetPage(p, 0);
      place.pageIndex = p;
      place.system = system;
      place.systemIndex = s;
      return place.page != nullptr;
    }
    --left;
  }
  return FALSE;
}

// Accepts either a page or a form, since both can reach the document but share only CWnd here. A
// null argument or another kind of window gives null.
ECPerformance* DocumentPerformance(CWnd* pageOrForm) {
  MCOpusDoc* doc = nullptr;
  if (auto* page = dynamic_cast<MCInspectorPage*>(pageOrForm)) doc = page->GetDocument();
  if (auto* form = dynamic_cast<MCInspectorForm*>(pageOrForm)) doc = form->GetDocument();
  return doc ? doc->GetBaseEvent() : nullptr;
}

// The search begins with the element itself and follows only the first parent at each level. The
// limit of 64 steps ends it even if the parents form a ring.
ECBase* AncestorOf(ECBase* element, int eventId) {
  for (int depth = 0; element && depth < 64; ++depth) {
    if (element->GetEventId() == eventId) return element;
    CTypedPtrList<MCEventList, ECBase*>& parents = element->GetParents();
    element = parents.IsEmpty() ? nullptr : parents.GetHead();
  }
  return nullptr;
}

// Accepts a decimal number with spaces around it and nothing else: " 12 " gives 12, while "12a",
// "1.5" and an empty text are refused. On failure value is left untouched.
BOOL ParseWhole(const CString& text, int lo, int hi, int& value) {
  const char* s = (const char*)text;
  while (*s == ' ') ++s;
  if (!*s) return FALSE;
  char* end = nullptr;
  const long v = strtol(s, &end, 10);
  while (end && *end == ' ') ++end;
  // An end equal to s means that no digit was read. The limits are tested on the long, before the
  // conversion to int.
  if (!end || *end || end == s || v < lo || v > hi) return FALSE;
  value = (int)v;
  return TRUE;
}

// Splits a text such as "3+2+2" or "3 2 2" into the bytes 3, 2, 2. Repeated separators are
// skipped, and a text of separators alone gives FALSE. After a failure out may hold the parts read
// so far, so it must not be used then.
BOOL ParseMeterList(const CString& text, CByteArray& out) {
  out.RemoveAll();
  const char* s = (const char*)text;
  while (*s) {
    if (strchr(" ,+:;", *s)) {
      ++s;
      continue;
    }
    if (*s < '0' || *s > '9') return FALSE;
    // Once v exceeds 255 further digits are passed over without being added, so a long run cannot
    // overflow. For "2560", v goes 2, 25, 256, stays there and is refused.
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
      if (v <= 255) v = v * 10 + (*s - '0');
    // A part above 255 is refused, not wrapped into a byte.
    if (v < 1 || v > 255) return FALSE;
    out.Add((BYTE)v);
    if (*s && !strchr(" ,+:;", *s)) return FALSE;
  }
  return out.GetSize() > 0;
}

// Writes the form that ParseMeterList reads back: 3, 2, 2 becomes "3+2+2", and an empty array
// gives an empty text.
CString FormatMeterList(const CByteArray& parts) {
  CString text, part;
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    part.Format(i ? "+%d" : "%d", (int)parts[i]);
    text += part;
  }
  return text;
}

}  // namespace penwork

using namespace penwork;

// Moves one number between a spin control and its value. On loading, check is ignored and the
// mixed look is cleared, so callers have to set it again afterwards. On saving, a mixed or
// unchecked field is left alone, and its value survives.
void PExchangeSpin(CDataExchange* pDX, MCSpinEdit& edit, int id, BOOL check, int lo, int hi, int& value) {
  if (!edit.m_hWnd) return;
  if (!pDX->m_bSaveAndValidate) {
    edit.SetIndeterminate(FALSE);
    edit.SetValue(value);
    return;
  }
  if (edit.GetIndeterminate() || !check) return;
  // Names the control for the exchange by hand, because no DDX call does it here. Fail uses these
  // members to return the focus to the edit that was refused.
  pDX->m_hWndLastControl = edit.m_hWnd;
  pDX->m_idLastControl = id;
  pDX->m_bEditLastControl = TRUE;
  CString text;
  edit.GetWindowText(text);
  int typed = 0;
  // Parses the text rather than asking the spin for its value, so what was really typed gets
  // checked. The number given to the range check is deliberately outside the limits: 0 for 1 to
  // 255, or 64 for 0 to 63.
  if (!ParseWhole(text, lo, hi, typed)) {
    // The range message, then the exchange fails: nothing is applied.
    DDV_MinMaxInt(pDX, lo > 0 ? lo - 1 : hi + 1, lo, hi);
    // DDV_MinMaxInt normally throws already; this call makes certain that the assignment below is
    // not reached with an unparsed number.
    pDX->Fail();
  }
  value = typed;
}

namespace {
// Gives null if the command is missing or of another class, so each caller tests it before asking
// for an item.
CCsvEditLayout* LayoutCommand(MCInspectorCommands& commands) {
  return dynamic_cast<CCsvEditLayout*>(commands.GetCommand(3004, RUNTIME_CLASS(CCsvEditLayout)));
}
}  // namespace

// --- "&System"

const int PCsvSystemPage::kAlignCodes[4] = {3, 0, 1, 2};

// The measure count belongs to the system, while the system count and the alignment belong to the
// page. UpdatePage reads them through each selected measure's place, and UpdateEvent requests a
// copy of the page, the system or both, depending on the fields changed.
IMPLEMENT_DYNCREATE(PCsvSystemPage, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvSystemPage, PCsvPage)
ON_CONTROL(MCSpinEdit::kChanged, IDC_SYSTEM_MEASURES, OnMeasures)
ON_CONTROL(MCSpinEdit::kChanged, IDC_SYSTEM_SYSTEMS, OnSystems)
ON_BN_CLICKED(IDC_SYSTEM_ALIGN, OnAlign)
END_MESSAGE_MAP()

PCsvSystemPage::PCsvSystemPage() : PCsvPage(IDD_PCSV_SYSTEM, 3) {}

// The spin limits equal those passed to PExchangeSpin in DoDataExchange, which checks typed text
// on its own; the two need to stay in step.
BOOL PCsvSystemPage::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndMeasures.SubclassSpinEdit(IDC_SYSTEM_MEASURES, this, 0);
  m_wndSystems.SubclassSpinEdit(IDC_SYSTEM_SYSTEMS, this, 0);
  m_wndMeasures.SetRange(1, 255);
  m_wndSystems.SetRange(1, 255);
  m_wndAlign.AutoLoad(IDC_SYSTEM_ALIGN, this);
  m_wndAlign.SetTransparentColor(RGB(0, 0, 255));
  m_wndAlign.SetButtonStyle(MCStateButton::kMultiState);
  m_wndAlign.SetButtonMode(0);
  return TRUE;
}

void PCsvSystemPage::UpdatePage() {
  PCsvPage::UpdatePage();
  for (MCSpinEdit* edit : {&m_wndMeasures, &m_wndSystems})
    if (edit->m_hWnd) edit->SetIndeterminate(FALSE);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  ECPerformance* performance = DocumentPerformance(this);
  LayoutPlace place;
  if (!events || !FindLayout(performance, place)) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    // FindMeasurePlace refills place for each measure. Events other than type 32 and measures
    // without a place in the selected layout do not take part in the merge.
    if (element->GetEventId() != 32 || !FindMeasurePlace(performance, element, place)) continue;
    if (m_states.MergeKeep(kMeasures, m_nMeasures, place.system->GetNumberOfMeasures()) && m_wndMeasures.m_hWnd)
      m_wndMeasures.SetIndeterminate(TRUE);
    if (m_states.MergeKeep(kSystems, m_nSystems, place.page->GetSystemsPerPage(1)) && m_wndSystems.m_hWnd)
      m_wndSystems.SetIndeterminate(TRUE);
    // The field holds the page's alignment code, not the button's state; DoDataExchange translates
    // between the two.
    m_states.MergeKeep(kAlign, m_nAlign, (int)place.page->GetJustify());
  }
}

void PCsvSystemPage::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  struct Spin {
    MCSpinEdit& edit;
    int id, field;
    int& value;
  };
  for (const Spin& s : {Spin{m_wndMeasures, IDC_SYSTEM_MEASURES, kMeasures, m_nMeasures},
                        Spin{m_wndSystems, IDC_SYSTEM_SYSTEMS, kSystems, m_nSystems}}) {
    if (!s.edit.m_hWnd) continue;
    if (pDX->m_bSaveAndValidate) {
      // Only a field the user changed is checked and read, so an untouched number cannot block the
      // save.
      PExchangeSpin(pDX, s.edit, s.id, m_states.IsChanged(s.field), 1, 255, s.value);
    } else {
      m_bLoading = TRUE;
      PExchangeSpin(pDX, s.edit, s.id, FALSE, 1, 255, s.value);
      // Has to follow the exchange, which clears the indeterminate state on loading.
      if (m_states.Get(s.field) == PFieldStates::kMixed) s.edit.SetIndeterminate(TRUE);
      m_bLoading = FALSE;
    }
  }
  if (!m_wndAlign.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    const int state = m_wndAlign.GetButtonState();
    // kAlignCodes maps the button's state to the stored code: state 0 is code 3, and state 1 is
    // code 0. The test on state keeps the index within the four entries.
    if (state >= 0 && state < 4) m_nAlign = kAlignCodes[state];
  } else {
    // The reverse lookup: code 2 is found at state 3. A code not in the table leaves the button as
    // it was.
    for (int state = 0; state < 4; ++state)
      if (kAlignCodes[state] == m_nAlign) m_wndAlign.SetButtonState(state);
  }
}

// An indeterminate field would be skipped by PExchangeSpin, so the first edit has to clear that
// state before the change is reported.
void PCsvSystemPage::OnMeasures() {
  if (m_bLoading) return;
  m_wndMeasures.SetIndeterminate(FALSE);
  OnFieldChanged(kMeasures);
}

void PCsvSystemPage::OnSystems() {
  if (m_bLoading) return;
  m_wndSystems.SetIndeterminate(FALSE);
  OnFieldChanged(kSystems);
}

void PCsvSystemPage::OnAlign() { OnFieldChanged(kAlign); }

// Handles the page before the system, because the new number of systems decides whether the
// measure count may still be applied.
void PCsvSystemPage::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 32 || !NotationData(event)) return;
  LayoutPlace place;
  if (!FindMeasurePlace(DocumentPerformance(this), event, place)) return;
  const BOOL systems = m_states.IsChanged(kSystems), align = m_states.IsChanged(kAlign);
  BOOL keeps = TRUE;  // the measure's system stays on its page
  if (systems || align) {
    CCsvEditLayout* command = LayoutCommand(commands);
    CCsvEditLayoutItem* item = command ? command->ChangeLayout(place.mgr, place.page, 1, -1) : nullptr;
    auto* copy = item ? static_cast<MCPage*>(item->GetNewEvent()) : nullptr;
    if (copy) {
      if (systems) {
        copy->SetSystemsPerPage(m_nSystems, 1);
        // Indices count from 0. With 3 systems per page, those at 0 to 2 stay; the one at 3 leaves
        // the page, and its measure count is then not written.
        keeps = place.systemIndex < m_nSystems;
      }
      if (align) copy->SetJustify((BYTE)m_nAlign);
    }
  }
  // The system is copied through its own item, independent of the page's item above, so changing
  // only the measure count leaves the page uncopied.
  if (m_states.IsChanged(kMeasures) && keeps) {
    CCsvEditLayout* command = LayoutCommand(commands);
    CCsvEditLayoutItem* item = command ? command->ChangeLayout(place.mgr, place.system, 1, -1, -1) : nullptr;
    if (auto* copy = item ? static_cast<MCSystem*>(item->GetNewEvent()) : nullptr)
      copy->SetNumberOfMeasures(m_nMeasures, 1);
  }
}

// --- "&Staff"

IMPLEMENT_DYNCREATE(PCsvSpacing, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvSpacing, PCsvPage)
ON_CONTROL_RANGE(MCSpinEdit::kChanged, IDC_SPACING_ABOVE, IDC_SPACING_LYRICS_ABOVE, OnChange)
END_MESSAGE_MAP()

PCsvSpacing::PCsvSpacing() : PCsvPage(IDD_PCSV_SPACING, 8) {}

// Maps a field index to its control and gives 0 where there is none: field 3, the staff kind, is
// read for the display but not edited. Loops over all eight fields rely on that 0 or on the
// missing window to pass over it.
int PCsvSpacing::ControlOf(int field) {
  static const int ids[8] = {
      IDC_SPACING_ABOVE,         IDC_SPACING_BELOW,         IDC_SPACING_BETWEEN,      0,
      IDC_SPACING_SYMBOLS_ABOVE, IDC_SPACING_SYMBOLS_BELOW, IDC_SPACING_LYRICS_BELOW, IDC_SPACING_LYRICS_ABOVE};
  return field >= 0 && field < 8 ? ids[field] : 0;
}

// The same limit serves the spin range and the check of typed text, 127 for the two symbol
// distances and 63 for the others.
int PCsvSpacing::UpperOf(int field) { return field == kSymbolsAbove || field == kSymbolsBelow ? 127 : 63; }

BOOL PCsvSpacing::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  for (int field = 0; field < 8; ++field) {
    if (!ControlOf(field)) continue;
    m_wndEdits[field].SubclassSpinEdit((UINT)ControlOf(field), this, 0);
    m_wndEdits[field].SetRange(0, UpperOf(field));
  }
  return TRUE;
}

// Combines two sources: the ledger values come from the measure's data, the symbol and lyric
// distances from the system in the selected layout. A measure for which either is missing is left
// out entirely.
void PCsvSpacing::UpdatePage() {
  PCsvPage::UpdatePage();
  for (MCSpinEdit& edit : m_wndEdits)
    if (edit.m_hWnd) edit.SetIndeterminate(FALSE);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  ECPerformance* performance = DocumentPerformance(this);
  LayoutPlace place;
  if (!events || !FindLayout(performance, place)) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() != 32) continue;
    auto* data = dynamic_cast<DCsvMeasure*>(NotationData(element));
    if (!data || !FindMeasurePlace(performance, element, place)) continue;
    // The system's arrays are addressed from 0 and tracks from 1, hence the subtraction: track 1
    // reads entry 0.
    const int track = element->GetTrack() - 1;
    auto* staff = dynamic_cast<ECStaff*>(AncestorOf(element, 55));
    // The position in this array is the field number, so the order has to agree with the field
    // constants and with the table in ControlOf.
    const int read[8] = {data->GetLedgersAboveStaff(),
                         data->GetLedgersBelowStaff(),
                         data->GetLedgersBetweenStaff(),
                         staff ? staff->GetStaffType() : 0,
                         place.system->GetAboveStaffDelta(track),
                         place.system->GetBelowStaffDelta(track),
                         place.system->GetLyricDeltaBelow(track),
                         place.system->GetLyricDeltaAbove(track)};
    // Field 3 is merged like the others, although it has no control, because DoDataExchange needs
    // to know whether the staff kind is uniform.
    for (int field = 0; field < 8; ++field)
      if (m_states.MergeKeep(field, m_values[field], read[field]) && m_wndEdits[field].m_hWnd)
        m_wndEdits[field].SetIndeterminate(TRUE);
  }
}

void PCsvSpacing::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  for (int field = 0; field < 8; ++field) {
    MCSpinEdit& edit = m_wndEdits[field];
    if (!edit.m_hWnd) continue;
    if (pDX->m_bSaveAndValidate) {
      PExchangeSpin(pDX, edit, ControlOf(field), m_states.IsChanged(field), 0, UpperOf(field), m_values[field]);
    } else {
      // Held during the load so that OnChange does not take the values set here for typing.
      m_bLoading = TRUE;
      PExchangeSpin(pDX, edit, ControlOf(field), FALSE, 0, UpperOf(field), m_values[field]);
      if (m_states.Get(field) == PFieldStates::kMixed) edit.SetIndeterminate(TRUE);
      m_bLoading = FALSE;
    }
  }
  // The visibility below depends on the merged selection and not on what was typed, so it is
  // settled only when loading.
  if (pDX->m_bSaveAndValidate) return;
  // "Between" only when every selected measure lies on a split staff.
  const BOOL split = m_states.Get(kStaffKind) == PFieldStates::kUniform && m_values[kStaffKind] == 1;
  for (int id : {IDC_SPACING_BETWEEN_LABEL, IDC_SPACING_BETWEEN})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(split ? SW_SHOW : SW_HIDE);
}

// Turns the control's id back into its field. Ids within the message range that belong to no field
// match nothing and are ignored.
void PCsvSpacing::OnChange(UINT id) {
  if (m_bLoading) return;
  for (int field = 0; field < 8; ++field)
    if (ControlOf(field) == (int)id) {
      m_wndEdits[field].SetIndeterminate(FALSE);
      OnFieldChanged(field);
    }
}

// Edits a copy of the system, at the entry of the measure's staff. Unlike the System page, it
// requests the copy without first testing whether a field changed.
void PCsvSpacing::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 32) return;
  auto* data = dynamic_cast<DCsvMeasure*>(NotationData(event));
  LayoutPlace place;
  if (!data || !FindMeasurePlace(DocumentPerformance(this), event, place)) return;
  const int track = event->GetTrack() - 1;
  CCsvEditLayout* command = LayoutCommand(commands);
  CCsvEditLayoutItem* item = command ? command->ChangeLayout(place.mgr, place.system, 1, -1, -1) : nullptr;
  auto* copy = item ? static_cast<MCSystem*>(item->GetNewEvent()) : nullptr;
  if (!copy) return;
  // Every value of the staff is written, the unchanged ones as they are.
  auto value = [&](int field, int current) { return (BYTE)(m_states.IsChanged(field) ? m_values[field] : current); };
  // The ledger values are read from the measure but written to the system, so the current value
  // for an unchanged field has to come from data.
  copy->SetLedgersAboveStaff(track, value(kAbove, data->GetLedgersAboveStaff()));
  copy->SetLedgersBelowStaff(track, value(kBelow, data->GetLedgersBelowStaff()));
  copy->SetLedgersBetweenStaff(track, value(kBetween, data->GetLedgersBetweenStaff()));
  // The unchanged distances are taken from the original system, not from the copy being written.
  copy->SetAboveStaffDelta(track, value(kSymbolsAbove, place.system->GetAboveStaffDelta(track)));
  copy->SetBelowStaffDelta(track, value(kSymbolsBelow, place.system->GetBelowStaffDelta(track)));
  copy->SetLyricDeltaBelow(track, value(kLyricsBelow, place.system->GetLyricDeltaBelow(track)));
  copy->SetLyricDeltaAbove(track, value(kLyricsAbove, place.system->GetLyricDeltaAbove(track)));
}
