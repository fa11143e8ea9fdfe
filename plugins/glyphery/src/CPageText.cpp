// The text page (texts, markers, rehearsal marks, lyric, chord symbol,
// pedal) and its three forms: lyric entry with whole blocks, pedal style,
// and the title page's texts.
#include <iterator>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"

namespace {

// The constructor of CAuxLyric reads this section and its change handlers write it, so the keys
// must match on both sides.
const char kLyricsSection[] = "Components\\Brightmoor\\Lyrics";

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The page's prototypes stand at time 0.
ECBase* AtZero(ECBase* element) {
  // SetTime takes an address, hence the named local. The element is returned so that the creators
  // below can wrap their new expression in one call.
  MCTime zero = MCTime::TimeZero();
  element->SetTime(&zero);
  return element;
}

// Text type and string id are template arguments because the symbol table calls its creators
// without arguments.
template <int kType, UINT kString>
ECBase* NewText() {
  return AtZero(new ECText((BYTE)kType, Loaded(kString)));
}
ECBase* CopyText(ECBase* element) { return new ECText(*static_cast<ECText*>(element)); }
ECBase* NewLyric() { return AtZero(new ECLyric(Loaded(IDS_LYRIC))); }
ECBase* CopyLyric(ECBase* element) { return new ECLyric(*static_cast<ECLyric*>(element)); }
ECBase* NewChord() { return AtZero(new ECChordSymbol(1, 0, 0, 2)); }
ECBase* CopyChord(ECBase* element) { return new ECChordSymbol(*static_cast<ECChordSymbol*>(element)); }
// This version serves UpdatePedal, which knows the chosen style. The one without arguments serves
// the table and starts with style 0.
ECBase* NewPedal(BYTE style) { return AtZero(new ECPedal(style, MCTime::TimeZero())); }
ECBase* NewPedal() { return NewPedal(0); }
ECBase* CopyPedal(ECBase* element) { return new ECPedal(*static_cast<ECPedal*>(element)); }

// The four text rows share event id 59 and one copier and differ in text type and string. NewPedal
// is overloaded, so the cast names the version that fits the table.
const GlypherySymbol kTexts[] = {
    {IDC_TEXT_GENERAL, 59, &NewText<0, 18660>, &CopyText},
    {IDC_TEXT_MARKER, 59, &NewText<5, 18661>, &CopyText},
    {IDC_TEXT_LETTER, 59, &NewText<15, 18662>, &CopyText},
    {IDC_TEXT_NUMBER, 59, &NewText<14, 18663>, &CopyText},
    {IDC_LYRIC, 30, &NewLyric, &CopyLyric},
    {IDC_CHORD, 13, &NewChord, &CopyChord},
    {IDC_PEDAL, 43, static_cast<ECBase* (*)()>(&NewPedal), &CopyPedal},
};

// The title kinds in the order the form adds them: string id and text type.
const struct {
  UINT string;
  // This value is attached to the list entry as item data and later read back into m_nType, so it
  // is independent of the entry's position.
  int type;
} kTitleKinds[] = {
    {18700, 8},  {18701, 9},  {18702, 7},  {18703, 10}, {18704, 11}, {18705, 12}, {18706, 1},
    {18707, 16}, {18708, 17}, {18709, 18}, {18710, 19}, {18711, 20}, {18712, 13},
};

// The collapsed rectangle of a form ends at the top of the control.
void TakeRects(CWnd* form, UINT id, CRect& full, CRect& collapsed) {
  // The window rectangle comes in screen coordinates. Moving it to the origin leaves a pure size,
  // which is all that SizeTo uses.
  form->GetWindowRect(&full);
  full.OffsetRect(-full.left, -full.top);
  collapsed = full;
  // With a form of 200 by 150 and a control whose top lies at 80 in client coordinates, the
  // collapsed rectangle is 200 by 80. Without the control both rectangles stay equal and the form
  // never shrinks.
  if (CWnd* control = form->GetDlgItem(id)) {
    CRect box;
    control->GetWindowRect(&box);
    form->ScreenToClient(&box);
    collapsed.bottom = collapsed.top + box.top;
  }
}

// The control is disabled as well as hidden, so it cannot be used from the keyboard while out of
// sight. SW_SHOWNA brings it back without activating it.
void ShowControl(CWnd* form, UINT id, BOOL show) {
  if (CWnd* control = form->GetDlgItem(id)) {
    control->EnableWindow(show);
    control->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  }
}

void SizeTo(CWnd* form, const CRect& rect) {
  // The two zeros are no position: SWP_NOMOVE makes the call ignore them and keep the form where
  // it is.
  form->SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first element of the event id below the element, in walk order.
ECBase* FindFirst(ECBase* root, int id) {
  // A null root is allowed, so callers can pass on the result of a missing document without a test
  // of their own.
  if (!root) return nullptr;
  ACFindEvents find(1);
  find.AddEvtType(id);
  find.SetMaxEventCount(1);
  find.Apply(root);
  // The list is reached through the local search object and must not outlive it. What the caller
  // gets is a pointer to an element that still belongs to the searched tree.
  CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
  return found.IsEmpty() ? nullptr : found.GetHead();
}

}  // namespace

// Meant to be called from PreTranslateMessage, before dialog handling can turn Enter into a press
// of the default button. TRUE means the key has been used up and must not be passed on.
BOOL GlypheryEnterBreaksLine(CWnd* form, MSG* msg, UINT fieldId) {
  if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN || !form->m_hWnd) return FALSE;
  HWND field = ::GetDlgItem(form->m_hWnd, (int)fieldId);
  // Enter keeps its usual meaning in other controls and in a single-line field. The line break
  // replaces the current selection and can be undone in the field.
  if (!field || msg->hwnd != field || !(::GetWindowLongPtr(field, GWL_STYLE) & ES_MULTILINE)) return FALSE;
  ::SendMessage(field, EM_REPLACESEL, TRUE, (LPARAM) "\r\n");
  return TRUE;
}

// ---------------------------------------------------------------------------
// CPageText

IMPLEMENT_DYNCREATE(CPageText, CFormPage)

CPageText::CPageText() : CFormPage(IDD_PAGE_TEXT, kTexts, std::size(kTexts)) {
  // Each form reports its changes through this pointer, and the forms skip the report while it is
  // null.
  m_lyric.SetPage(this);
  m_pedal.SetPage(this);
  m_text.SetPage(this);
}

// The symbols are tested in a fixed order and the first hit decides. Markers, rehearsal marks and
// chord symbols have no form, so null takes away the one shown.
MCMusicForm* CPageText::ChosenForm() {
  if (FindSymbol(IDC_LYRIC)) return &m_lyric;
  if (FindSymbol(IDC_PEDAL)) return &m_pedal;
  if (FindSymbol(IDC_TEXT_GENERAL)) return &m_text;
  return nullptr;
}

// The argument is not used. The lyric form and the title form both call this to renew the lyric
// button and bring the page up to date.
void CPageText::UpdateLyric(int) {
  if (MCMusicButton* button = GetButton(IDC_LYRIC)) GlypheryRefreshButton(*button, NewLyric());
  UpdatePage();
}

void CPageText::UpdatePedal(int style) {
  if (MCMusicButton* button = GetButton(IDC_PEDAL)) GlypheryRefreshButton(*button, NewPedal((BYTE)style));
  UpdatePage();
}

// ---------------------------------------------------------------------------
// CAuxLyric

IMPLEMENT_DYNAMIC(CAuxLyric, MCMusicForm)

CAuxLyric::CAuxLyric() : MCMusicForm(IDD_AUX_LYRIC) {
  // The last choices come back from the preferences, with type 0 and location 2 as defaults. There
  // is no window yet; InitForm carries them into the controls.
  m_nType = LoadIntPreference(kLyricsSection, "LyricType", 0);
  m_nLocation = LoadIntPreference(kLyricsSection, "LyricLocation", 2);
}

void CAuxLyric::InitForm() {
  // The rectangles must be measured before UpdateData, which ends in ShowInfo and may already
  // shrink the form. Measured afterwards, the full size would be lost.
  TakeRects(this, IDC_LYRIC_TEXT, m_rectFull, m_rectCollapsed);
  UpdateData(FALSE);
}

void CAuxLyric::DoDataExchange(CDataExchange* pDX) {
  MCMusicForm::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_LYRIC_TYPE, m_nType);
  DDX_CBIndex(pDX, IDC_LYRIC_LOCATION, m_nLocation);
  DDX_Text(pDX, IDC_LYRIC_TEXT, m_strText);
  // Only filling the controls adjusts the layout here. When reading them, OnChangeType calls
  // ShowInfo itself.
  if (!pDX->m_bSaveAndValidate) ShowInfo(m_nType);
}

void CAuxLyric::ShowInfo(int type) {
  // A combo box without a selection gives index -1, which leaves the layout as it is.
  if (!m_hWnd || type < 0 || type > 2) return;
  // Type 2 is the entry of a whole block: it needs the text field and the insert button but no
  // location. Types 0 and 1 show the location and collapse the form above the text field.
  const BOOL block = type == 2;
  ShowControl(this, IDC_LYRIC_LOCATION_LABEL, !block);
  ShowControl(this, IDC_LYRIC_LOCATION, !block);
  ShowControl(this, IDC_LYRIC_TEXT, block);
  ShowControl(this, IDC_LYRIC_INSERT, block);
  SizeTo(this, block ? m_rectFull : m_rectCollapsed);
}

BOOL CAuxLyric::PreTranslateMessage(MSG* pMsg) {
  if (GlypheryEnterBreaksLine(this, pMsg, IDC_LYRIC_TEXT)) return TRUE;
  return MCMusicForm::PreTranslateMessage(pMsg);
}

void CAuxLyric::OnChangeType() {
  // The controls are read first, because the layout, the preference and the page update all follow
  // from the new m_nType.
  UpdateData(TRUE);
  ShowInfo(m_nType);
  SaveIntPreference(kLyricsSection, "LyricType", m_nType);
  if (m_pPage) m_pPage->UpdateLyric(0);
}

void CAuxLyric::OnChangeLocation() {
  UpdateData(TRUE);
  SaveIntPreference(kLyricsSection, "LyricLocation", m_nLocation);
  if (m_pPage) m_pPage->UpdateLyric(0);
}

// Adds the typed text to the active document as one lyric block. An empty text or a missing
// document ends the method before anything is allocated or an undo step is opened.
void CAuxLyric::OnInsert() {
  if (m_hWnd) UpdateData(TRUE);
  if (m_strText.IsEmpty()) return;
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  if (!performance) return;
  auto* block = new ECLyricBlock(m_strText);
  // BeginUndo and EndUndo enclose the command so that the insertion forms one step under this
  // name. Every BeginUndo needs its EndUndo, so no return may be put between them.
  MCCommandMgr::BeginUndo(performance, "Add Block Lyric");
  auto* add = new CCAdd;
  add->Add(block, performance, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  // The flag tells the document that it has unsaved changes.
  doc->SetModifiedFlag(TRUE);
}

BOOL CAuxLyric::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_LYRIC_TYPE && code == CBN_SELENDOK) {
    OnChangeType();
    return TRUE;
  }
  if (id == IDC_LYRIC_LOCATION && code == CBN_SELENDOK) {
    OnChangeLocation();
    return TRUE;
  }
  if (id == IDC_LYRIC_INSERT && code == BN_CLICKED) {
    OnInsert();
    return TRUE;
  }
  return MCMusicForm::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CAuxPedal

IMPLEMENT_DYNAMIC(CAuxPedal, MCMusicForm)

CAuxPedal::CAuxPedal() : MCMusicForm(IDD_AUX_PEDAL) {}

void CAuxPedal::InitForm() { UpdateData(FALSE); }

void CAuxPedal::DoDataExchange(CDataExchange* pDX) {
  MCMusicForm::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_PEDAL_STYLE, m_nStyle);
}

void CAuxPedal::OnChangePedal() {
  UpdateData(TRUE);
  // Without a selection the index is -1, which would turn into style 255 when UpdatePedal casts it
  // to BYTE. The first style is used instead.
  if (m_nStyle < 0) m_nStyle = 0;
  if (m_pPage) m_pPage->UpdatePedal(m_nStyle);
}

BOOL CAuxPedal::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_PEDAL_STYLE && HIWORD(wParam) == CBN_SELCHANGE) {
    OnChangePedal();
    return TRUE;
  }
  return MCMusicForm::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CAuxText

IMPLEMENT_DYNAMIC(CAuxText, MCMusicForm)

CAuxText::CAuxText() : MCMusicForm(IDD_AUX_TITLE) {}

void CAuxText::InitForm() {
  // The list is emptied first, so running InitForm again does not double the entries.
  SendDlgItemMessage(IDC_TITLE_KIND, CB_RESETCONTENT, 0, 0);
  for (const auto& kind : kTitleKinds) {
    const LRESULT at = SendDlgItemMessage(IDC_TITLE_KIND, CB_ADDSTRING, 0, (LPARAM)Loaded(kind.string).c_str());
    // The type is stored with the entry at the index the list returned. This holds even if the
    // list sorts its strings, where index and table row would differ. A negative index means the
    // entry was not added.
    if (at >= 0) SendDlgItemMessage(IDC_TITLE_KIND, CB_SETITEMDATA, (WPARAM)at, (LPARAM)kind.type);
  }
  // The list has to be filled and the rectangles measured by the time UpdateData runs:
  // DoDataExchange looks for m_nType in the list and then resizes the form.
  TakeRects(this, IDC_TITLE_TEXT, m_rectFull, m_rectCollapsed);
  UpdateData(FALSE);
}

void CAuxText::DoDataExchange(CDataExchange* pDX) {
  MCMusicForm::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_TITLE_TEXT, m_strText);
  DDX_Check(pDX, IDC_TITLE_ON, m_bTitle);
  const int count = (int)SendDlgItemMessage(IDC_TITLE_KIND, CB_GETCOUNT, 0, 0);
  if (pDX->m_bSaveAndValidate) {
    const LRESULT at = SendDlgItemMessage(IDC_TITLE_KIND, CB_GETCURSEL, 0, 0);
    // Without a selection m_nType keeps its previous value.
    if (at >= 0) m_nType = (int)SendDlgItemMessage(IDC_TITLE_KIND, CB_GETITEMDATA, (WPARAM)at, 0);
  } else {
    // The entry is found by its stored type, not by its position. If none matches, the selection
    // stays as it was.
    for (int i = 0; i < count; ++i)
      if ((int)SendDlgItemMessage(IDC_TITLE_KIND, CB_GETITEMDATA, (WPARAM)i, 0) == m_nType)
        SendDlgItemMessage(IDC_TITLE_KIND, CB_SETCURSEL, (WPARAM)i, 0);
    // With the title switched on this goes on to ShowText, so the document's text replaces the one
    // DDX_Text has just put in the field.
    ShowTitleInfo(m_bTitle);
  }
}

BOOL CAuxText::PreTranslateMessage(MSG* pMsg) {
  if (GlypheryEnterBreaksLine(this, pMsg, IDC_TITLE_TEXT)) return TRUE;
  return MCMusicForm::PreTranslateMessage(pMsg);
}

void CAuxText::ShowTitleInfo(int on) {
  if (!m_hWnd) return;
  // The text field is merely disabled, not hidden: the collapsed form ends at its top edge, so it
  // lies outside the visible part anyway.
  if (CWnd* field = GetDlgItem(IDC_TITLE_TEXT)) field->EnableWindow(on ? TRUE : FALSE);
  ShowControl(this, IDC_TITLE_KIND, on ? TRUE : FALSE);
  ShowControl(this, IDC_TITLE_INSERT, on ? TRUE : FALSE);
  SizeTo(this, on ? m_rectFull : m_rectCollapsed);
  if (on) ShowText();
}

// Loads the document's text of the current type into the field, or empties the field if there is
// none, and selects it so that typing replaces it.
void CAuxText::ShowText() {
  if (!m_hWnd) return;
  ECText* text = GetText((unsigned char)m_nType);
  m_strText = text ? text->GetText() : CString();
  // The field is set directly because UpdateData(FALSE) would lead through DoDataExchange and
  // ShowTitleInfo back into this method.
  SetDlgItemText(IDC_TITLE_TEXT, m_strText);
  if (CWnd* field = GetDlgItem(IDC_TITLE_TEXT)) {
    field->SetFocus();
    field->SendMessage(EM_SETSEL, 0, -1);
    field->SendMessage(EM_SCROLLCARET, 0, 0);
  }
}

// Looks below the first element with event id 17 for a text of the given type and returns the
// first match or null. The result belongs to the document, so callers must not delete it.
ECText* CAuxText::GetText(unsigned char type) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECBase* staff = FindFirst(doc ? doc->GetBaseEvent() : nullptr, 17);
  if (!staff) return nullptr;
  ACFindEvents find(1);
  find.AddEvtType(59);
  // The search knows event ids but not text types, so it collects all texts, and the loop below
  // picks the right one.
  find.Apply(staff);
  CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    auto* text = dynamic_cast<ECText*>(found.GetNext(pos));
    if (text && text->GetTextType() == type) return text;
  }
  return nullptr;
}

// Puts the new text at time 0 under the same element where GetText searches. That is why a later
// insert of the same type finds it and edits it.
void CAuxText::TextAdd(const CString& string, int type) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  ECBase* staff = FindFirst(performance, 17);
  // This also covers a missing document or performance, since FindFirst returns null for a null
  // root.
  if (!staff) return;
  auto* text = new ECText((BYTE)type, string);
  text->SetVoice(14);
  text->SetTrack(0);
  MCTime zero = MCTime::TimeZero();
  text->SetTime(&zero);
  MCCommandMgr::BeginUndo(performance, "Add Text");
  auto* add = new CCAdd;
  add->Add(text, staff, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  doc->SetModifiedFlag(TRUE);
}

// Changes an existing text through a command. The new string goes into the copy held by the edit
// item and not into the element itself, which keeps the change within the undo step.
void CAuxText::TextEdit(ECText* element, const CString& string) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  if (!performance || !element) return;
  MCCommandMgr::BeginUndo(performance, "Edit Text");
  auto* edit = new CCEdit;
  if (CCEditItem* item = edit->EditEvent(element))
    if (auto* copy = dynamic_cast<ECText*>(item->GetNewEvent())) copy->SetText(string);
  edit->SetSynchronous(1);
  edit->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  doc->SetModifiedFlag(TRUE);
}

// ShowTitleInfo needs the check box state that UpdateData has just read. Switching the title on
// also loads the text of the chosen kind from the document.
void CAuxText::OnTitleText() {
  UpdateData(TRUE);
  ShowTitleInfo(m_bTitle);
  if (m_pPage) m_pPage->UpdateLyric(0);
}

void CAuxText::OnChangeType() {
  UpdateData(TRUE);
  // The field now shows the document's text of the newly chosen kind. Whatever was typed for the
  // previous kind is kept only if it was inserted before.
  ShowText();
}

// The document is meant to hold one text per kind: for type 8 the first insert adds a text and the
// next one edits it. An empty field does nothing, so it does not delete an existing text.
void CAuxText::OnInsertTitleText() {
  if (m_hWnd) UpdateData(TRUE);
  if (m_strText.IsEmpty()) return;
  if (ECText* existing = GetText((unsigned char)m_nType))
    TextEdit(existing, m_strText);
  else
    TextAdd(m_strText, m_nType);
}

BOOL CAuxText::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_TITLE_ON && code == BN_CLICKED) {
    OnTitleText();
    return TRUE;
  }
  // The kind is handled once a choice in the list is confirmed, not while the user moves through
  // the open list.
  if (id == IDC_TITLE_KIND && code == CBN_SELENDOK) {
    OnChangeType();
    return TRUE;
  }
  if (id == IDC_TITLE_INSERT && code == BN_CLICKED) {
    OnInsertTitleText();
    return TRUE;
  }
  return MCMusicForm::OnCommand(wParam, lParam);
}
