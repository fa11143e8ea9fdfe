// The notes page: values, dots, accidentals, reminder, grace note, tie, slur
// and tuplet combined into one element; rest mode; the arrow hot keys; and
// the note form with rest mode, notehead and tuplet proportions.
#include <cstdlib>
#include <iterator>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

namespace {

// Combines the buttons of the notes page into one element and publishes its event id. A click
// handler reads the chosen ids from the symbol list, empties the list, puts back those that still
// fit together and calls Finish. UpdatePage then turns the list into button states, and
// UpdateEventType builds an element through GetEvent, which reads those states and not the list,
// so this order must hold. The note form works the other way: its controls change rest mode,
// notehead or tuplet and report to the page, which rebuilds the prototypes concerned.
const char kNotesSection[] = "Components\\Brightmoor\\Notes";
// In the order of the value buttons; the same index gives the note length in ValueLength.
const BYTE kRestTypes[9] = {1, 2, 5, 8, 11, 14, 17, 20, 22};
// Entry i belongs to m_accidentals[i] and pairs with kAccidentalTypes[i], so both tables must keep
// the same order.
const UINT kAccidentalIds[5] = {IDC_DOUBLE_FLAT, IDC_FLAT, IDC_NATURAL, IDC_SHARP, IDC_DOUBLE_SHARP};
const BYTE kAccidentalTypes[5] = {3, 1, 4, 0, 2};
// Notehead list: item text and style code, in list order.
const int kHeadCodes[] = {5, 10, 2, 8, 0, 9, 11, 1, 3, 4, 6, 7};

// Halves with each step from 4.0 at 0, so units 3 is 0.5. Units outside the table give 0.
float UnitLength(BYTE units) {
  static const float lengths[8] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
  return units < 8 ? lengths[units] : 0.0f;
}

// Index 0 is 8.0, index 3 is 1.0 and index 8 is 0.03125, so a length has an index one higher here
// than in UnitLength.
float ValueLength(int index) { return 8.0f / (float)(1 << index); }

// Goes by list order, not id order; 0 means that no id of the range is chosen.
UINT FirstChosen(UINT first, UINT last) {
  CUIntArray& symbols = MCMusicPage::GetSymbols();
  for (INT_PTR i = 0; i < symbols.GetSize(); ++i)
    if (symbols[i] >= first && symbols[i] <= last) return symbols[i];
  return 0;
}

UINT FirstAccidental() {
  CUIntArray& symbols = MCMusicPage::GetSymbols();
  for (INT_PTR i = 0; i < symbols.GetSize(); ++i)
    for (UINT id : kAccidentalIds)
      if (symbols[i] == id) return id;
  return 0;
}

// A tuplet count: loading shows the value; saving takes what was typed (the
// spin keeps only values inside its range), 0 when it is no number.
int TypedCount(CDataExchange* pDX, int id, BYTE value) {
  int count = value;
  DDX_MCSpinEdit(pDX, id, count);
  if (!pDX->m_bSaveAndValidate) return count;
  // The field is read again as text because the spin would hide a value outside its range. A typed
  // 40 must come back as 40 for the caller's range check to refuse it; "12a" and 300 come back as
  // 0, which lies below both minimums and is refused too.
  char text[32] = {};
  ::GetDlgItemText(pDX->m_pDlgWnd->m_hWnd, id, text, sizeof text);
  char* end = nullptr;
  const long typed = strtol(text, &end, 10);
  if (end == text || *end != 0 || typed < 0 || typed > 255) return 0;
  return (int)typed;
}

}  // namespace

void GlypheryRefreshButton(MCMusicButton& button, ECBase* prototype) {
  // The old pictures go before the new element arrives; a button without a window takes the
  // element but is not redrawn. Callers hand the prototype over and do not touch it again.
  button.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) button.AddBitmap(nullptr, -1);
  button.SetEvent(prototype, -1);
  if (button.m_hWnd) button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------
// CPageNotes

IMPLEMENT_DYNCREATE(CPageNotes, MCMusicPage)

CPageNotes::CPageNotes() : MCMusicPage(IDD_PAGE_NOTES), m_bRests(0) { m_form.SetPage(this); }

UINT CPageNotes::ChosenValue() { return FirstChosen(IDC_NOTE_FIRST, IDC_NOTE_LAST); }
UINT CPageNotes::ChosenDot() { return FirstChosen(IDC_DOT, IDC_DOUBLE_DOT); }
UINT CPageNotes::ChosenAccidental() { return FirstAccidental(); }
UINT CPageNotes::ChosenReminder() { return FindSymbol(IDC_REMINDER) ? (UINT)IDC_REMINDER : 0u; }
UINT CPageNotes::ChosenTuplet() { return FindSymbol(IDC_TUPLET) ? (UINT)IDC_TUPLET : 0u; }
UINT CPageNotes::ChosenModifier() {
  for (UINT id : {IDC_GRACE_NOTE, IDC_TIE, IDC_SLUR})
    if (FindSymbol(id)) return id;
  return 0;
}

// Note and dot ids are turned into array positions, so each group must stay consecutive.
// UpdatePage and OnCommand rely on null for an id without a button.
MCMusicButton* CPageNotes::GetButton(UINT id) {
  if (id >= IDC_NOTE_FIRST && id <= IDC_NOTE_LAST) return &m_values[id - IDC_NOTE_FIRST];
  if (id == IDC_DOT || id == IDC_DOUBLE_DOT) return &m_dots[id - IDC_DOT];
  for (int i = 0; i < 5; ++i)
    if (kAccidentalIds[i] == id) return &m_accidentals[i];
  switch (id) {
    case IDC_REMINDER: return &m_reminder;
    case IDC_GRACE_NOTE: return &m_grace;
    case IDC_TIE: return &m_tie;
    case IDC_SLUR: return &m_slur;
    case IDC_TUPLET: return &m_tuplet;
    default: return nullptr;
  }
}

BOOL CPageNotes::InitPage() {
  MCMusicPage::InitPage();
  // The tuplet button is subclassed last, so its window shows that all the buttons are ready.
  // UpdatePage, GetEvent and UpdateButtons test it for the same reason.
  if (m_tuplet.m_hWnd) return TRUE;
  for (int i = 0; i < 9; ++i) {
    // Rest mode may have been set before the buttons existed, so the prototypes follow m_bRests
    // here too.
    ECBase* prototype =
        m_bRests ? static_cast<ECBase*>(new ECRest(kRestTypes[i])) : new ECNote(MCTime(0.0f), MCTime(ValueLength(i)));
    m_values[i].SubclassMusicButton(IDC_NOTE_FIRST + i, this, prototype);
  }
  m_dots[0].SubclassMusicButton(IDC_DOT, this, new ECDot(1));
  m_dots[1].SubclassMusicButton(IDC_DOUBLE_DOT, this, new ECDot(2));
  for (int i = 0; i < 5; ++i)
    m_accidentals[i].SubclassMusicButton(kAccidentalIds[i], this, new ECAccidental(kAccidentalTypes[i]));
  m_reminder.SubclassMusicButton(IDC_REMINDER, this, new ECAccidental(12));
  m_grace.SubclassMusicButton(IDC_GRACE_NOTE, this, new ECGraceNote());
  m_tie.SubclassMusicButton(IDC_TIE, this, new ECTie());
  m_slur.SubclassMusicButton(IDC_SLUR, this, new ECSlur());
  // The same 3, 2, 3 as the starting members of the form, so button and form agree.
  m_tuplet.SubclassMusicButton(IDC_TUPLET, this, new ECTuplet(3, 2, 3));
  return TRUE;
}

BOOL CPageNotes::IsActivePage() const {
  if (!m_hWnd) return FALSE;
  auto* sheet = dynamic_cast<CPropertySheet*>(GetParent());
  return !sheet || sheet->GetActivePage() == this;
}

void CPageNotes::UpdatePage() {
  MCMusicPage::UpdatePage();
  if (!m_tuplet.m_hWnd) return;
  // Here the symbol list becomes the button states that GetEvent reads. Ids in the range that have
  // no button are skipped.
  for (UINT id = IDC_NOTE_FIRST; id <= IDC_SLUR; ++id)
    if (MCMusicButton* button = GetButton(id); button && button->m_hWnd) button->SetButtonState(FindSymbol(id) ? 1 : 0);
  if (MCOpusDoc::GetActiveDoc()) {
    for (MCMusicButton& button : m_accidentals) button.EnableWindow(!m_bRests);
    m_reminder.EnableWindow(!m_bRests && ChosenAccidental() != 0);
    m_grace.EnableWindow(!m_bRests);
    m_tuplet.EnableWindow(ChosenValue() != 0);
    if (ChosenTuplet()) {
      auto* tuplet = static_cast<ECTuplet*>(m_tuplet.GetEvent());
      // With a tuplet chosen, only values that fit into its whole span stay enabled. For 3 units
      // of 0.5 the span is 1.5, so the note lengths 8, 4 and 2 are disabled while 1.0 and shorter
      // are enabled.
      const float span = tuplet ? tuplet->GetIrregular() * UnitLength(tuplet->GetUnits()) : 0.0f;
      for (int i = 0; i < 9; ++i) {
        float length = ValueLength(i);
        if (m_bRests) length = ECRest::GetRestDuration(kRestTypes[i], 0).GetSeconds();
        m_values[i].EnableWindow(length <= span);
      }
    }
  }
  UpdateForm(1);
}

void CPageNotes::UpdateForm(int show) {
  MCMusicForm* form = nullptr;
  if (show && IsActivePage() && (ChosenTuplet() || ChosenValue())) {
    // Shown with its tuplet group only while the tuplet is chosen; the
    // form's window, once made, shows the page's state at once.
    m_form.m_bRests = m_bRests;
    m_form.m_bShowTuplet = ChosenTuplet() ? 1 : 0;
    // A form with a window takes its members through DoDataExchange, which itself calls
    // ShowTupletInfo. Without a window only the flag is stored, and InitForm applies it later.
    if (m_form.m_hWnd)
      m_form.UpdateData(FALSE);
    else
      m_form.ShowTupletInfo(m_form.m_bShowTuplet);
    form = &m_form;
  }
  // The form is null when the page is left or when neither a value nor the tuplet is chosen.
  MCMusicForm::SetMusicForm(form);
}

BOOL CPageNotes::OnSetActive() {
  BOOL result = MCMusicPage::OnSetActive();
  UpdateForm(1);
  return result;
}

BOOL CPageNotes::OnKillActive() {
  BOOL result = CPropertyPage::OnKillActive();
  UpdateForm(0);
  return result;
}

BOOL CPageNotes::OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result) {
  // In rest mode the value buttons need the names of rests; the strings from IDS_REST_FIRST on
  // must run in button order. Other controls go to the base class.
  if (m_bRests && hdr && hdr->code == TTN_NEEDTEXT) {
    auto* ttt = (TOOLTIPTEXT*)hdr;
    const UINT control = (ttt->uFlags & TTF_IDISHWND) ? (UINT)::GetDlgCtrlID((HWND)hdr->idFrom) : 0;
    if (control >= IDC_NOTE_FIRST && control <= IDC_NOTE_LAST) {
      CString text;
      if (!MCToolTipText(IDS_REST_FIRST + (control - IDC_NOTE_FIRST), text)) return FALSE;
      memcpy(ttt->szText, text.c_str(), (size_t)text.GetLength() + 1);
      ttt->lpszText = ttt->szText;
      if (result) *result = 0;
      return TRUE;
    }
  }
  return MCMusicPage::OnToolTipNotify(id, hdr, result);
}

// The result is a new element that belongs to the caller, made from copies so that the prototypes
// stay untouched; null when nothing usable is chosen.
ECBase* CPageNotes::GetEvent() {
  // Must come first: in rest mode the value buttons hold ECRest prototypes, and the casts to
  // ECNote below would be wrong.
  if (m_bRests) return GetRest();
  if (!m_tuplet.m_hWnd) return nullptr;
  // A tie, and after it a slur, stands alone and wins over the other chosen buttons.
  if (m_tie.GetButtonState() == 1 && m_tie.GetEvent()) return new ECTie(*static_cast<ECTie*>(m_tie.GetEvent()));
  if (m_slur.GetButtonState() == 1 && m_slur.GetEvent()) return new ECSlur(*static_cast<ECSlur*>(m_slur.GetEvent()));
  ECNote* note = nullptr;
  for (MCMusicButton& button : m_values)
    if (!note && button.GetButtonState() == 1 && button.GetEvent())
      note = new ECNote(*static_cast<ECNote*>(button.GetEvent()));
  if (!note && m_grace.GetButtonState() == 1 && m_grace.GetEvent())
    note = new ECGraceNote(*static_cast<ECGraceNote*>(m_grace.GetEvent()));
  ECAccidental* accidental = nullptr;
  for (MCMusicButton& button : m_accidentals)
    if (!accidental && button.GetButtonState() == 1 && button.GetEvent())
      accidental = new ECAccidental(*static_cast<ECAccidental*>(button.GetEvent()));
  if (accidental && m_reminder.GetButtonState() == 1) {
    const BYTE type = accidental->GetAccidentalType();
    // The reminder form of types 0 to 4 lies five higher: a sharp goes from 0 to 5, a double flat
    // from 3 to 8.
    if (type <= 4) accidental->SetAccidentalType((BYTE)(type + 5));
  }
  ECDot* dot = nullptr;
  // An accidental without a note is returned alone, so a dot copied beside it would be lost.
  if (note || !accidental)
    for (MCMusicButton& button : m_dots)
      if (!dot && button.GetButtonState() == 1 && button.GetEvent())
        dot = new ECDot(*static_cast<ECDot*>(button.GetEvent()));
  ECTuplet* tuplet = nullptr;
  if (note && m_tuplet.GetButtonState() == 1 && m_tuplet.GetEvent())
    tuplet = new ECTuplet(*static_cast<ECTuplet*>(m_tuplet.GetEvent()));
  if (!note) return accidental ? static_cast<ECBase*>(accidental) : dot;
  if (dot) {
    static const float factors[4] = {1.0f, 1.5f, 1.75f, 1.875f};
    const BYTE type = dot->GetDotType();
    // The dot only lengthens the note: 1.0 becomes 1.5 with one dot and 1.75 with two. The dot
    // element does not become part of the result, so it is deleted.
    MCTime duration = *note->GetDuration();
    duration *= type < 4 ? factors[type] : 1.0f;
    note->SetDuration(&duration);
    delete dot;
  }
  if (accidental) note->AddChild(accidental, 1);
  // The accidental is a child of the note and the note a child of the tuplet; the outermost
  // element is returned.
  if (tuplet) {
    tuplet->AddChild(note, 1);
    return tuplet;
  }
  return note;
}

// The counterpart of GetEvent for rest mode. Accidentals, grace note, tie and slur are not looked
// at, and a dot without a rest is returned as a dot element.
ECBase* CPageNotes::GetRest() {
  ECRest* rest = nullptr;
  for (MCMusicButton& button : m_values)
    if (!rest && button.GetButtonState() == 1 && button.GetEvent())
      if (auto* prototype = dynamic_cast<ECRest*>(button.GetEvent())) rest = new ECRest(*prototype);
  ECDot* dot = nullptr;
  // k + 1 is the number of dots; the first chosen dot button ends the search.
  for (int k = 0; k < 2; ++k) {
    if (m_dots[k].GetButtonState() != 1 || !m_dots[k].GetEvent()) continue;
    if (rest) {
      // A dotted rest is a rest type of its own; no dot element is made.
      const int type = ECRest::GetRestType(rest->GetRestType(), (BYTE)(k + 1));
      ECRest* dotted = new ECRest((BYTE)type);
      delete rest;
      rest = dotted;
    } else {
      dot = new ECDot(*static_cast<ECDot*>(m_dots[k].GetEvent()));
    }
    break;
  }
  if (rest && m_tuplet.GetButtonState() == 1 && m_tuplet.GetEvent()) {
    auto* tuplet = new ECTuplet(*static_cast<ECTuplet*>(m_tuplet.GetEvent()));
    tuplet->AddChild(rest, 1);
    return tuplet;
  }
  return rest ? static_cast<ECBase*>(rest) : dot;
}

void CPageNotes::UpdateEventType() {
  ECBase* element = GetEvent();
  if (!element) {
    // Nothing left chosen in insert mode: the views drop the tool of the
    // last choice, which would show a target and insert nothing.
    if (SCMode::s_nMode == 1502) {
      auto* mode = new SCMode(1502);
      mode->SetSynchronous(1);
      mode->Apply(nullptr);
    }
    return;
  }
  // This element was built only to ask for its event id. The Ref and Unref pair lets go of it
  // again, after its children, such as the note in a tuplet, have been removed.
  element->Ref();
  const int id = element->GetEventId();
  element->RemoveChildren(1);
  element->Unref(1);
  SetEventType(id);
}

void CPageNotes::UpdateButtons(int redraw) {
  // Before the buttons exist there is nothing to rebuild: InitPage will choose the prototypes by
  // m_bRests.
  if (!m_tuplet.m_hWnd) return;
  for (int i = 0; i < 9; ++i) {
    ECBase* prototype =
        m_bRests ? static_cast<ECBase*>(new ECRest(kRestTypes[i])) : new ECNote(MCTime(0.0f), MCTime(ValueLength(i)));
    GlypheryRefreshButton(m_values[i], prototype);
  }
  if (redraw && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CPageNotes::UpdateTuplet(BYTE irregular, BYTE normal, BYTE units) {
  // The new tuplet goes in first, because UpdatePage computes from it which values fit and
  // GetEvent copies it. With 5 units of 0.25 the span is 1.25, so a note length of 2.0 is
  // disabled.
  GlypheryRefreshButton(m_tuplet, new ECTuplet(irregular, normal, units));
  UpdatePage();
  UpdateEventType();
}

void CPageNotes::UpdateRests(int on) {
  // Set before UpdateButtons, which chooses rest or note prototypes by it. Flag and prototypes
  // must change together, or the casts in GetEvent would meet the wrong type.
  m_bRests = on ? 1 : 0;
  UpdateButtons(1);
  UpdatePage();
  UpdateEventType();
}

// TRUE means that the click is fully handled and the calling handler must return. There is no
// toggling in this case: a second click on the same button leaves it chosen.
BOOL CPageNotes::CheckEditMode(UINT id) {
  if (SCMode::s_nMode == 1502) return FALSE;
  RemoveSymbols();
  AddSymbol(id);
  Finish();
  return TRUE;
}

void CPageNotes::Finish() {
  UpdatePage();
  UpdateEventType();
}

void CPageNotes::OnNoteRest(UINT id) {
  if (CheckEditMode(id)) return;
  // Read before RemoveSymbols, which empties the list these come from. A kind that is not chosen
  // is 0.
  const UINT v = ChosenValue(), d = ChosenDot(), a = ChosenAccidental(), t = ChosenTuplet();
  RemoveSymbols();
  // A new value keeps only the tuplet. A second click on the chosen value releases it together
  // with the tuplet, which needs a value; what stays is the accidental or, without one, the dot.
  if (id != v) {
    AddSymbol(t);
    AddSymbol(id);
  } else {
    AddSymbol(a ? a : d);
  }
  Finish();
}

void CPageNotes::OnAccidental(UINT id) {
  if (CheckEditMode(id)) return;
  const UINT v = ChosenValue(), d = ChosenDot(), a = ChosenAccidental(), r = ChosenReminder(), t = ChosenTuplet();
  RemoveSymbols();
  // Without a value the dot and the tuplet go, since GetEvent returns a lone accidental without
  // them.
  if (v) {
    AddSymbol(v);
    AddSymbol(d);
    AddSymbol(t);
  }
  // Clicking the chosen accidental again drops it together with its reminder.
  if (id != a) {
    AddSymbol(id);
    AddSymbol(r);
  }
  Finish();
}

void CPageNotes::OnReminder() {
  if (CheckEditMode(IDC_REMINDER)) return;
  const UINT v = ChosenValue(), d = ChosenDot(), a = ChosenAccidental(), r = ChosenReminder(), t = ChosenTuplet();
  RemoveSymbols();
  // The symbols a reminder can stand beside go back unchanged; the reminder itself toggles.
  for (UINT id : {v, d, a, t}) AddSymbol(id);
  if (!r) AddSymbol(IDC_REMINDER);
  Finish();
}

void CPageNotes::OnDot(UINT id) {
  if (CheckEditMode(id)) return;
  const UINT v = ChosenValue(), d = ChosenDot(), a = ChosenAccidental(), r = ChosenReminder(), t = ChosenTuplet();
  RemoveSymbols();
  // Without a value the dot stands alone, so an accidental is dropped. The old dot is not among
  // the kept ids: the other dot replaces it, and the same dot is released.
  if (v)
    for (UINT kept : {t, v, a, r}) AddSymbol(kept);
  if (id != d) AddSymbol(id);
  Finish();
}

void CPageNotes::OnTuplet() {
  if (CheckEditMode(IDC_TUPLET)) return;
  const UINT v = ChosenValue(), d = ChosenDot(), a = ChosenAccidental(), r = ChosenReminder(), t = ChosenTuplet();
  RemoveSymbols();
  // Keeps the rest of the note and toggles only the tuplet, whose proportions stay in the button's
  // prototype.
  for (UINT id : {v, d, a, r}) AddSymbol(id);
  if (!t) AddSymbol(IDC_TUPLET);
  Finish();
}

void CPageNotes::OnGraceNote() {
  if (CheckEditMode(IDC_GRACE_NOTE)) return;
  // A grace note is combined with no other symbol and does not toggle off; OnTie and OnSlur follow
  // the same rule.
  RemoveSymbols();
  AddSymbol(IDC_GRACE_NOTE);
  Finish();
}

void CPageNotes::OnTie() {
  if (CheckEditMode(IDC_TIE)) return;
  RemoveSymbols();
  AddSymbol(IDC_TIE);
  Finish();
}

void CPageNotes::OnSlur() {
  if (CheckEditMode(IDC_SLUR)) return;
  RemoveSymbols();
  AddSymbol(IDC_SLUR);
  Finish();
}

BOOL CPageNotes::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // GetButton lets only ids of this page's buttons through, so the range tests below cannot catch
  // a foreign control.
  if (HIWORD(wParam) != BN_CLICKED || !GetButton(id)) return MCMusicPage::OnCommand(wParam, lParam);
  if (id >= IDC_NOTE_FIRST && id <= IDC_NOTE_LAST)
    OnNoteRest(id);
  else if (id == IDC_DOT || id == IDC_DOUBLE_DOT)
    OnDot(id);
  else if (id >= IDC_DOUBLE_FLAT && id <= IDC_DOUBLE_SHARP)
    OnAccidental(id);
  else if (id == IDC_REMINDER)
    OnReminder();
  else if (id == IDC_GRACE_NOTE)
    OnGraceNote();
  else if (id == IDC_TIE)
    OnTie();
  else if (id == IDC_SLUR)
    OnSlur();
  else if (id == IDC_TUPLET)
    OnTuplet();
  return TRUE;
}

void CPageNotes::OnUpdate(LPARAM code, CObject* state) {
  if (!state) return;
  if (code == 3304) {
    if (auto* sheet = m_hWnd ? dynamic_cast<CPropertySheet*>(GetParent()) : nullptr) sheet->SetActivePage(this);
    return;
  }
  if (code != 5002) return;
  // The cast holds only for code 5002, so the test of the code must stay before it.
  MCHotKey* key = reinterpret_cast<SCHotKey*>(state)->GetHotKey();
  if (!key) return;
  const UINT v = ChosenValue();
  switch (key->GetKey()) {
    // With no value chosen both arrows start at the third value, and at the ends they wrap round.
    // The id passed differs from v, so OnNoteRest does not take it for a second click.
    case VK_LEFT: OnNoteRest(!v ? IDC_NOTE_FIRST + 2 : v == IDC_NOTE_FIRST ? IDC_NOTE_LAST : v - 1); break;
    case VK_RIGHT: OnNoteRest(!v ? IDC_NOTE_FIRST + 2 : v == IDC_NOTE_LAST ? IDC_NOTE_FIRST : v + 1); break;
    case VK_UP: {
      // none -> natural -> sharp -> double sharp -> double flat -> flat -> none
      static const UINT cycle[] = {0, IDC_NATURAL, IDC_SHARP, IDC_DOUBLE_SHARP, IDC_DOUBLE_FLAT, IDC_FLAT};
      const UINT a = ChosenAccidental();
      int at = 0;
      for (int i = 0; i < 6; ++i)
        if (cycle[i] == a) at = i;
      // From the sharp at 2 the next is the double sharp at 3; from the flat at 5 it wraps to 0,
      // no accidental.
      OnAccidental(cycle[(at + 1) % 6]);
      break;
    }
    case VK_DOWN: {
      const UINT d = ChosenDot();
      // One dot, two dots, then 0, so that OnDot puts neither dot back.
      OnDot(d == 0 ? (UINT)IDC_DOT : d == IDC_DOT ? (UINT)IDC_DOUBLE_DOT : 0u);
      break;
    }
    default: return;
  }
  // Paints the new state at once instead of waiting for the next paint message.
  if (m_hWnd) UpdateWindow();
}

// ---------------------------------------------------------------------------
// CAuxNote

IMPLEMENT_DYNCREATE(CAuxNote, MCMusicForm)

BEGIN_MESSAGE_MAP(CAuxNote, MCMusicForm)
END_MESSAGE_MAP()

CAuxNote::CAuxNote() : CAuxNote(IDD_AUX_NOTE) {}

CAuxNote::CAuxNote(UINT templateId) : MCMusicForm(templateId), m_bShowTuplet(0) {
  // A style code, not a list position: the default 0 is the fifth entry of kHeadCodes.
  m_nNotehead = LoadIntPreference(kNotesSection, "NoteheadStyle", 0);
}

void CAuxNote::InitForm() {
  m_editIrregular.SubclassSpinEdit(IDC_AUX_IRREGULAR, this, 1);
  m_editIrregular.SetRange(2, 32);
  m_editNormal.SubclassSpinEdit(IDC_AUX_NORMAL, this, 1);
  m_editNormal.SetRange(1, 32);
  // Measured before UpdateData, whose exchange ends in ShowTupletInfo and may shrink the window.
  // Moving the rectangle to the origin leaves only its size.
  GetWindowRect(&m_rectFull);
  m_rectFull.OffsetRect(-m_rectFull.left, -m_rectFull.top);
  m_rectCollapsed = m_rectFull;
  if (CWnd* group = GetDlgItem(IDC_AUX_TUPLET_GROUP)) {
    CRect box;
    group->GetWindowRect(&box);
    ScreenToClient(&box);
    // The collapsed form ends where the tuplet group begins; without that group both sizes are
    // equal.
    m_rectCollapsed.bottom = m_rectCollapsed.top + box.top;
  }
  UpdateData(FALSE);
}

void CAuxNote::ShowTupletInfo(int show) {
  m_bShowTuplet = show ? 1 : 0;
  if (!m_hWnd) return;
  // Collapsing only cuts the window short and the controls still exist below the edge; disabled,
  // they take no keyboard focus.
  for (UINT id : {IDC_AUX_IRREGULAR, IDC_AUX_NORMAL, IDC_AUX_UNITS})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(show ? TRUE : FALSE);
  const CRect& rect = show ? m_rectFull : m_rectCollapsed;
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAuxNote::DoDataExchange(CDataExchange* pDX) {
  MCMusicForm::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_AUX_RESTS, m_bRests);
  // The counts are checked against their ranges before they reach the
  // bytes: 300 would wrap to 44 and 0 would make an empty tuplet.
  int irregular = TypedCount(pDX, IDC_AUX_IRREGULAR, m_nIrregular);
  // On saving, a failed check ends the exchange, so UpdateData returns FALSE and the assignments
  // to the count members below are not reached.
  DDV_MinMaxInt(pDX, irregular, 2, 32);
  int normal = TypedCount(pDX, IDC_AUX_NORMAL, m_nNormal);
  DDV_MinMaxInt(pDX, normal, 1, 32);
  if (pDX->m_bSaveAndValidate) {
    int head = -1, units = -1;
    DDX_CBIndex(pDX, IDC_AUX_HEAD, head);
    DDX_CBIndex(pDX, IDC_AUX_UNITS, units);
    m_nIrregular = (BYTE)irregular;
    m_nNormal = (BYTE)normal;
    // The list position becomes a style code; no selection gives the first entry, code 5.
    m_nNotehead = head >= 0 && head < (int)std::size(kHeadCodes) ? kHeadCodes[head] : kHeadCodes[0];
    m_nUnits = (BYTE)(units >= 0 && units <= 6 ? units : 0);
  } else {
    // Searches the table the other way, from code to position; a code that is not in it leaves -1,
    // no selection.
    int head = -1;
    for (int i = 0; i < (int)std::size(kHeadCodes); ++i)
      if (kHeadCodes[i] == m_nNotehead) head = i;
    int units = m_nUnits <= 6 ? m_nUnits : -1;
    DDX_CBIndex(pDX, IDC_AUX_HEAD, head);
    DDX_CBIndex(pDX, IDC_AUX_UNITS, units);
    for (UINT id : {IDC_AUX_HEAD_LABEL, IDC_AUX_HEAD})
      if (CWnd* control = GetDlgItem(id)) control->ShowWindow(m_bRests ? SW_HIDE : SW_SHOWNA);
    ShowTupletInfo(m_bShowTuplet);
  }
  // Worked out on loading and on saving, so the label follows both. A result above 6, or a
  // negative one wrapped into the byte, leaves the label empty.
  m_nEquivUnits = (BYTE)ECTuplet::CalcIrregularUnits(m_nIrregular, m_nNormal, m_nUnits);
  CString name;
  if (m_nEquivUnits <= 6) name.LoadString(IDS_UNIT_FIRST + m_nEquivUnits);
  if (CWnd* label = GetDlgItem(IDC_AUX_EQUIV)) label->SetWindowText(name);
}

void CAuxNote::OnRests() {
  if (!UpdateData(TRUE)) return;
  // This comes back to the form: UpdateRests runs UpdatePage, and UpdateForm loads the controls
  // again, which hides or shows the notehead list.
  if (m_pPage) m_pPage->UpdateRests(m_bRests);
}

void CAuxNote::OnChangeHead() {
  if (!UpdateData(TRUE)) return;
  // Stored before the note prototypes are rebuilt, because UpdateButtons is not given the style.
  SaveIntPreference(kNotesSection, "NoteheadStyle", m_nNotehead);
  if (m_pPage) m_pPage->UpdateButtons(1);
}

void CAuxNote::OnChangeUnit() {
  // A count out of range is refused and the tuplet stays as it was.
  if (!UpdateData(TRUE)) return;
  if (m_pPage) m_pPage->UpdateTuplet(m_nIrregular, m_nNormal, m_nUnits);
}

BOOL CAuxNote::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_AUX_RESTS && code == BN_CLICKED) {
    OnRests();
    return TRUE;
  }
  if (id == IDC_AUX_HEAD && code == CBN_SELCHANGE) {
    OnChangeHead();
    return TRUE;
  }
  if (((id == IDC_AUX_IRREGULAR || id == IDC_AUX_NORMAL) && code == 0x30B0) ||
      (id == IDC_AUX_UNITS && code == CBN_SELCHANGE)) {
    OnChangeUnit();
    return TRUE;
  }
  return MCMusicForm::OnCommand(wParam, lParam);
}
