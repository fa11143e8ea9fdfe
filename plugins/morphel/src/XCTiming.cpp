// The effects on timing: quantize, duration and move.
#include <algorithm>
#include <unordered_set>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"

using namespace morphel;

namespace {

// Loads the menu and attaches its first popup to the button, each at most once, so a repeated call
// changes nothing. The popup belongs to the loaded menu and is destroyed with it, so the menu
// object must live as long as the button uses it.
void AttachValues(MCMenuButton& button, CMenu& menu) {
  if (!menu.m_hMenu) menu.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_NOTE_VALUES)));
  if (menu.m_hMenu && !button.GetMenuHandle())
    if (HMENU popup = ::GetSubMenu(menu.m_hMenu, 0)) button.AttachMenu(popup);
}

// Shows a value in a time edit as if typed.
void ShowTime(MCTimeEdit& edit, const MCTime& value) {
  if (!edit.m_hWnd) return;
  MCTime t(value);
  edit.SetIndeterminate(FALSE);
  edit.SetTimeValue(t, TRUE);
  edit.OnChange();
}

// Every element below the root (not the root), each once.
void Below(ECBase* root, std::unordered_set<ECBase*>& seen, std::vector<ECBase*>& out) {
  if (CTypedPtrList<MCEventList, ECBase*>* children = root->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (!seen.insert(child).second) continue;
      out.push_back(child);
      Below(child, seen, out);
    }
}

// Kinds 37 and 27 count as notes for moving: a selected 37 also brings in the elements of kind 27.
bool IsNoteKind(int id) { return id == 37 || id == 27; }

}  // namespace

// ---------------------------------------------------------------------------
// Quantize

IMPLEMENT_DYNCREATE(XCQuantize, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCQuantize, MCInspectorForm)
END_MESSAGE_MAP()

XCQuantize::XCQuantize() : MCInspectorForm(nullptr, IDD_QUANTIZE) {}

BOOL XCQuantize::InitForm() {
  MCInspectorForm::InitForm();
  m_wndAmount.SubclassDlgItem(IDC_QUANTIZE_AMOUNT, this);
  m_wndAmount.SetRange(0, 100, TRUE);
  m_wndAmount.SetTicFreq(10);
  return TRUE;
}

// The filter is where the settings live, and the form is filled from it. The primary box starts at
// division 1, so its row is the division less one, while the secondary box has a row for 0 and
// uses the number directly.
void XCQuantize::UpdateForm() {
  MCInspectorForm::UpdateForm();
  const unsigned mode = m_filter.GetQuantizationMode();
  m_bStarts = (mode & LCsqQuantize::kStarts) != 0;
  m_bDurations = (mode & LCsqQuantize::kEnds) != 0;
  m_bOthers = (mode & LCsqQuantize::kOthers) != 0;
  m_nPrimary = m_filter.GetPrimaryDivision() - 1;
  m_nSecondary = m_filter.GetSecondaryDivision();
  m_nAmount = m_filter.GetQuantizationPercent();
}

void XCQuantize::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd) return;
  DDX_Check(pDX, IDC_QUANTIZE_STARTS, m_bStarts);
  DDX_Check(pDX, IDC_QUANTIZE_DURATIONS, m_bDurations);
  DDX_Check(pDX, IDC_QUANTIZE_OTHERS, m_bOthers);
  DDX_CBIndex(pDX, IDC_QUANTIZE_PRIMARY, m_nPrimary);
  DDX_CBIndex(pDX, IDC_QUANTIZE_SECONDARY, m_nSecondary);
  if (!m_wndAmount.m_hWnd) return;
  if (pDX->m_bSaveAndValidate)
    m_nAmount = m_wndAmount.GetPos();
  else
    m_wndAmount.SetPos(m_nAmount);
}

// The filter reports a null time for a part it leaves unchanged, so start and duration are written
// independently. If it declines the element, nothing is written.
void XCQuantize::Quantize(ECBase* element, Edits& edits) {
  MCTime start, duration;
  if (!m_filter.QuantizeEvent(element, start, duration)) return;
  if (start != MCTime::TimeNull()) edits.Time(element, start);
  if (duration != MCTime::TimeNull()) edits.Duration(element, duration);
}

void XCQuantize::UpdateEvent(ECBase*, MCInspectorCommands& commands) {
  // One bit for each check box, read back by UpdateForm through the filter's masks. Starts and
  // others together give 5.
  const unsigned mode = (m_bStarts ? 1u : 0u) | (m_bDurations ? 2u : 0u) | (m_bOthers ? 4u : 0u);
  // The filter keeps the settings whatever follows: they are the form's memory.
  m_filter.SetQuantizationMode(mode);
  // Clamping comes before the 1 is added, so a box with no choice, row -1, gives division 1 and
  // the last row, 7, gives division 8.
  m_filter.SetPrimaryDivision(std::clamp(m_nPrimary, 0, 7) + 1);
  m_filter.SetSecondaryDivision(std::clamp(m_nSecondary, 0, 8));
  m_filter.SetQuantizationPercent(std::clamp(m_nAmount, 0, 100));
  if (mode == 0 || m_nAmount <= 0 || !m_pEventList) return;
  m_filter.PrepareQuantization();
  Edits edits(commands);
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) {
    ECBase* element = m_pEventList->GetNext(pos);
    switch (element->GetEventId()) {
      case 37:
        // A note without data is passed over, both here and when it is found inside a container.
        if (element->GetData(0, 0)) Quantize(element, edits);
        break;
      case 17:
      case 44:
      case 55:
      case 61:
      case 71: {
        // These kinds are treated as containers: the elements below them are quantized, not the
        // container itself. The set starts with the container so that it cannot be listed among
        // its own contents.
        std::unordered_set<ECBase*> seen{element};
        std::vector<ECBase*> below;
        Below(element, seen, below);
        edits.Reserve(below.size());
        for (ECBase* e : below)
          if (e->GetEventId() != 37 || e->GetData(0, 0)) Quantize(e, edits);
        break;
      }
      default: Quantize(element, edits); break;
    }
  }
}

// ---------------------------------------------------------------------------
// Duration

IMPLEMENT_DYNCREATE(XCDuration, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCDuration, MCInspectorForm)
ON_BN_CLICKED(IDC_DURATION_SCALE, OnMode)
ON_BN_CLICKED(IDC_DURATION_SET, OnMode)
ON_BN_CLICKED(IDC_DURATION_STRETCH, OnMode)
ON_COMMAND_RANGE(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST, OnNoteValue)
END_MESSAGE_MAP()

XCDuration::XCDuration() : MCInspectorForm(nullptr, IDD_DURATION) {}

BOOL XCDuration::InitForm() {
  MCInspectorForm::InitForm();
  m_wndPercent.SubclassSpinEdit(IDC_DURATION_PERCENT, this, MCSpinEdit::kShowSpin);
  m_wndPercent.SetRange(1, 10000);
  for (MCTimeEdit* edit : {&m_wndValue, &m_wndLength}) {
    edit->SubclassTimeEdit(edit == &m_wndValue ? IDC_DURATION_VALUE : IDC_DURATION_LENGTH, this, 5,
                           MCSpinEdit::kShowSpin);
    edit->SetShowDuration(TRUE);
  }
  m_wndValues.SubclassDlgItem(IDC_DURATION_VALUES, this);
  m_wndLengths.SubclassDlgItem(IDC_DURATION_LENGTHS, this);
  AttachValues(m_wndValues, m_valueMenu);
  AttachValues(m_wndLengths, m_lengthMenu);
  return TRUE;
}

// Leaves only the controls of the chosen mode enabled, by comparing the mode with the one paired
// with each control.
void XCDuration::EnableByMode() {
  const int enable[][2] = {{IDC_DURATION_PERCENT, kScale},
                           {IDC_DURATION_VALUE, kSet},
                           {IDC_DURATION_VALUES, kSet},
                           {IDC_DURATION_LENGTH, kStretch},
                           {IDC_DURATION_LENGTHS, kStretch}};
  for (const auto& e : enable)
    if (CWnd* control = GetDlgItem(e[0])) control->EnableWindow(m_nMode == e[1]);
}

void XCDuration::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndPercent.m_hWnd) return;
  DDX_Radio(pDX, IDC_DURATION_SCALE, m_nMode);
  DDX_MCSpinEdit(pDX, IDC_DURATION_PERCENT, m_nPercent);
  // The percentage is checked only when scaling, so a bad number left in that field does not block
  // the other two modes.
  if (pDX->m_bSaveAndValidate && m_nMode == kScale) DDV_MinMaxInt(pDX, m_nPercent, 1, 10000);
  DDX_MCTimeEdit(pDX, IDC_DURATION_VALUE, m_setDuration);
  DDX_MCTimeEdit(pDX, IDC_DURATION_LENGTH, m_stretchLength);
  if (pDX->m_bSaveAndValidate && m_nMode == kStretch && !(m_stretchLength > MCTime::TimeZero())) {
    // Stretching into no length would put every note at one time.
    AfxMessageBox("The length to stretch the notes to must be longer than zero.", MB_OK | MB_ICONEXCLAMATION);
    // The field must be named before Fail, which throws and returns the focus to it. The exchange
    // ends there and UpdateData reports failure.
    pDX->PrepareEditCtrl(IDC_DURATION_LENGTH);
    pDX->Fail();
  }
  if (!pDX->m_bSaveAndValidate) EnableByMode();
}

// The first call stores the chosen radio button and the second writes the form back, which runs
// EnableByMode for the new mode.
void XCDuration::OnMode() {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

// The picked value goes to the field of the current mode; when scaling there is no such field and
// the pick is ignored. Setting a duration shows the value after ScaleDuration, while a stretch
// length is shown as picked.
void XCDuration::OnNoteValue(UINT id) {
  MCTime value(NoteValue(id));
  if (m_nMode == kSet)
    ShowTime(m_wndValue, ECNote::ScaleDuration(&value, 0));
  else if (m_nMode == kStretch)
    ShowTime(m_wndLength, value);
}

void XCDuration::UpdateEvent(ECBase* performanceElement, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performanceElement, commands);
  ECPerformance* performance = PerformanceOf(performanceElement);
  Edits edits(commands);
  const std::vector<ECBase*> notes = CollectNotes(m_pEventList);
  if (notes.empty()) return;
  auto durationOf = [&](ECBase* n) {
    MCTime* d = n->GetDuration();
    return d ? Normal(*d, performance) : MCTime::TimeZero();
  };
  if (m_nMode == kScale || m_nMode == kSet) {
    if (m_nMode == kScale && (m_nPercent < 1 || m_nPercent > 10000)) return;
    for (ECBase* note : notes) {
      const MCTime d = durationOf(note);
      // Notes of no length are left alone, even when a fixed duration is being set.
      if (d == MCTime::TimeZero()) continue;
      edits.Duration(note, m_nMode == kScale ? d * ((float)m_nPercent / 100.0f) : m_setDuration);
    }
    return;
  }
  if (m_nMode != kStretch) return;
  const MCTime length = Normal(m_stretchLength, performance);
  if (!(length > MCTime::TimeZero())) return;
  // The span runs from the start of the first collected note to the end of the last one, so the
  // result depends on the order in which CollectNotes returns them.
  const float t0 = StartOf(notes.front(), performance).GetSeconds();
  MCTime lastDuration = durationOf(notes.back());
  const float oldEnd =
      StartOf(notes.back(), performance).GetSeconds() + ECNote::ScaleDuration(&lastDuration, 1).GetSeconds();
  // Notes that take no span (all at one time, of no length) stay where they are.
  if (oldEnd == t0) return;
  const float newEnd = t0 + length.GetSeconds();
  float s = 0, o = 0;
  // The scale and offset map the old span onto the new one with its start fixed. With a span from
  // 2 to 6 and a length of 8, the new end is 10, the scale 2 and the offset -2. A note at 3
  // lasting 1 then starts at 4 and lasts 2.
  SetScaleParams(t0, oldEnd, t0, newEnd, s, o);
  for (ECBase* note : notes) {
    const float t = StartOf(note, performance).GetSeconds();
    const float start = std::max(0.0f, t * s + o);
    const float end = (t + durationOf(note).GetSeconds()) * s + o;
    edits.Time(note, MCTime(start));
    // The duration is the difference of the mapped ends, so it stretches with the start. It is
    // measured from the start as limited to zero and is itself never negative.
    edits.Duration(note, MCTime(std::max(0.0f, end - start)));
  }
}

// ---------------------------------------------------------------------------
// Move

IMPLEMENT_DYNCREATE(XCMove, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCMove, MCInspectorForm)
ON_COMMAND_RANGE(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST, OnNoteValue)
END_MESSAGE_MAP()

XCMove::XCMove() : MCInspectorForm(nullptr, IDD_MOVE) {}

BOOL XCMove::InitForm() {
  MCInspectorForm::InitForm();
  m_wndAmount.SubclassTimeEdit(IDC_MOVE_AMOUNT, this, 5, MCSpinEdit::kShowSpin);
  m_wndAmount.SetShowDuration(TRUE);
  m_wndValues.SubclassDlgItem(IDC_MOVE_VALUES, this);
  AttachValues(m_wndValues, m_valueMenu);
  return TRUE;
}

void XCMove::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndAmount.m_hWnd) return;
  DDX_Radio(pDX, IDC_MOVE_FORWARD, m_nDirection);
  DDX_Radio(pDX, IDC_MOVE_SELECTED, m_nScope);
  DDX_MCTimeEdit(pDX, IDC_MOVE_AMOUNT, m_amount);
}

void XCMove::OnNoteValue(UINT id) { ShowTime(m_wndAmount, MCTime(NoteValue(id))); }

void XCMove::UpdateEvent(ECBase* performanceElement, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performanceElement, commands);
  ECPerformance* performance = PerformanceOf(performanceElement);
  if (!m_pEventList || !performance) return;
  const float amount = Normal(m_amount, performance).GetSeconds();
  // Direction 1 moves the elements back: an amount of 1.5 takes one at 4 to 2.5.
  const float offset = m_nDirection == 1 ? -amount : amount;
  if (offset == 0.0f) return;
  ECConductor* conductor = performance->GetConductor();
  std::vector<int> kinds;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) {
    const int id = m_pEventList->GetNext(pos)->GetEventId();
    if (std::find(kinds.begin(), kinds.end(), id) == kinds.end()) kinds.push_back(id);
  }
  // Shared by the passes over all kinds. Kinds 37 and 27 overlap, and the set keeps an element
  // found in both passes from being moved twice.
  std::unordered_set<ECBase*> taken;
  std::vector<ECBase*> moving;
  auto take = [&](ECBase* e) {
    if (taken.insert(e).second) moving.push_back(e);
  };
  for (int kind : kinds) {
    // Accepts the kind of this pass, and also kind 27 when the pass is for notes. Notes without
    // data are refused.
    auto wanted = [&](ECBase* e) {
      const int id = e->GetEventId();
      if (id != kind && !(IsNoteKind(kind) && id == 27)) return false;
      return !IsNoteKind(id) || e->GetData(0, 0) != nullptr;
    };
    std::vector<ECBase*> selected;
    for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) {
      ECBase* e = m_pEventList->GetNext(pos);
      if (wanted(e) && std::find(selected.begin(), selected.end(), e) == selected.end()) selected.push_back(e);
    }
    std::stable_sort(selected.begin(), selected.end(),
                     [&](ECBase* a, ECBase* b) { return StartOf(a, performance) < StartOf(b, performance); });
    if (selected.empty()) continue;
    if (m_nScope == 0) {
      for (ECBase* e : selected) take(e);
      continue;
    }
    // With all remaining: every staff that holds a selected element is
    // searched, from its earliest selected element to the end of the music.
    std::vector<std::pair<ECBase*, float>> containers;
    for (ECBase* e : selected) {
      ECBase* container =
          kind == 57 ? (conductor ? (ECBase*)conductor->GetConductorStaff() : nullptr) : e->GetAncestor(55, -1);
      if (!container) continue;
      auto it = std::find_if(containers.begin(), containers.end(), [&](auto& c) { return c.first == container; });
      // The selection is sorted by start, so the first element met for a container is its
      // earliest, and its start is where the search there begins.
      if (it == containers.end()) containers.push_back({container, StartOf(e, performance).GetSeconds()});
    }
    const float end = conductor ? Normal(conductor->GetMaxMeasureEndTime(), performance).GetSeconds() : 0.0f;
    for (const auto& c : containers) {
      std::unordered_set<ECBase*> seen{c.first};
      std::vector<ECBase*> below;
      Below(c.first, seen, below);
      std::vector<ECBase*> found;
      for (ECBase* e : below) {
        if (!e->GetTime() || !wanted(e)) continue;
        const float t = StartOf(e, performance).GetSeconds();
        // Should the music end before the selected element, or no conductor give an end, the limit
        // becomes that element's own start. With end 0 and start 12, an element at 12 is still
        // taken.
        if (t >= c.second && t <= std::max(end, c.second)) found.push_back(e);
      }
      std::stable_sort(found.begin(), found.end(),
                       [&](ECBase* a, ECBase* b) { return StartOf(a, performance) < StartOf(b, performance); });
      for (ECBase* e : found) take(e);
    }
  }
  // Edits are made only after everything is collected, so the sorting and the range tests above
  // work on unmoved times.
  Edits edits(commands);
  for (ECBase* e : moving) {
    if (!e->GetTime()) continue;
    const float t = StartOf(e, performance).GetSeconds();
    const float moved = t + offset;
    // An offset too small to change the float gives the same time again. The edit is then skipped
    // unless the stored time is in another mode, in which case it is rewritten in seconds.
    if (moved != t || e->GetTime()->GetMode() != MCTime::kNormalized) edits.Time(e, MCTime(moved));
  }
}
