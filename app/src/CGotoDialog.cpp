/*
 * Lets the user choose a time in the score by typing, by slider or by picking a text event, and
 * moves the document there on OK. DoModalForDocument binds the document and finds the end time
 * before the dialog opens, because the slider's range and the final limit both depend on it. While
 * the dialog is open the time edit holds the choice: the other controls write into it, and m_time
 * is read back from it on OK. m_bReady holds back data exchange and change messages until the
 * controls are set up.
 */
#include "app/CGotoDialog.h"

#include <algorithm>
#include <vector>

#include "app/DocResources.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/profile.h"

namespace {

const char kSection[] = "Settings\\Goto";
// The event type FillList searches for.
const int kTextId = 59;
// Writing and reading the time must use the same format, or text set by MCSetEditTime would not
// parse back to the same time.
const int kTimeFormat = 1;
// What the time edit sends when its time changed.
const UINT kTimeEditChanged = MCTimeEdit::kChanged;

}  // namespace

// Works before and after the field is subclassed: a permanent MCTimeEdit takes the time as a
// value, any other control gets it as formatted text. Without a document the text is formatted
// with no sequence.
void MCSetEditTime(CWnd* dialog, int id, MCTime time, MCOpusDoc* doc) {
  if (auto* edit = dynamic_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog->m_hWnd, id)))) {
    edit->SetTimeValue(time, TRUE);
    return;
  }
  CString text;
  MCTimeEdit::FormatTimeString(text, time, kTimeFormat, FALSE, FALSE, doc ? doc->GetSequence() : nullptr);
  dialog->SetDlgItemText(id, text);
}

MCTime MCGetEditTime(CWnd* dialog, int id, MCOpusDoc* doc) {
  // The text shown is read, as typed so far: the control takes typed text
  // into its value only when the focus leaves it.
  CString text;
  dialog->GetDlgItemText(id, text);
  return MCTimeEdit::GetTimeFromString(text, doc ? doc->GetSequence() : nullptr, kTimeFormat, FALSE);
}

BEGIN_MESSAGE_MAP(CGotoDialog, CEditingDialog)
ON_WM_DESTROY()
ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
ON_EN_CHANGE(IDC_GOTO_TIME, OnTimeChanged)
ON_CONTROL(kTimeEditChanged, IDC_GOTO_TIME, OnTimeChanged)
ON_BN_CLICKED(IDC_GOTO_BEGIN, OnGotoBegin)
ON_BN_CLICKED(IDC_GOTO_END, OnGotoEnd)
ON_LBN_SELCHANGE(IDC_GOTO_LIST, OnPickText)
ON_BN_CLICKED(IDC_GOTO_MARKERS, OnShowFlag)
ON_BN_CLICKED(IDC_GOTO_REHEARSAL, OnShowFlag)
ON_BN_CLICKED(IDC_GOTO_TEXT, OnShowFlag)
ON_BN_CLICKED(IDC_GOTO_CUES, OnShowFlag)
ON_BN_CLICKED(IDC_ADVANCED, OnAdvanced)
END_MESSAGE_MAP()

CGotoDialog::CGotoDialog(CWnd* parent, const MCTime& time)
    : CEditingDialog(IDD_GOTO, parent), m_time(time), m_endTime(MCTime::TimeNull()) {
  // The flags are loaded here, before any window exists, so that FillList can use them during
  // OnInitDialog. The keys must match those written in OnDestroy.
  AppDocResources();
  m_bShowMarkers = (int)PfGetProfileInt(kSection, "ShowMarkers", 1);
  m_bShowRehearsal = (int)PfGetProfileInt(kSection, "ShowRehearsal", 1);
  m_bShowText = (int)PfGetProfileInt(kSection, "ShowText", 0);
  m_bShowCues = (int)PfGetProfileInt(kSection, "ShowCue", 1);
}

// Returns 0 without opening when the document has no performance. Without a conductor the end time
// is zero, so a later time is pulled back to the start on OK.
INT_PTR CGotoDialog::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  m_endTime = m_pConductor ? m_pConductor->GetMaxMeasureEndTime() : MCTime(0.0f);
  const INT_PTR result = DoModal();
  if (result == IDOK) {
    auto* locate = new SCTime(1901, m_time);
    // Synchronous, so that the move is not left for later when this method returns its result.
    locate->SetSynchronous(1);
    locate->Apply(doc->GetBaseEvent());
  }
  return result;
}

// Whole quarters, the slider's unit, with the rest cut off: at 480 ticks per quarter, 1000 ticks
// give 2. A GlobalPPQ of zero or less is replaced by 1 to keep the division valid.
int CGotoDialog::Quarters(const MCTime& time) {
  const LONG ppq = MCTime::GlobalPPQ > 0 ? MCTime::GlobalPPQ : 1;
  return (int)(time.GetTicks(ppq) / ppq);
}

BOOL CGotoDialog::OnInitDialog() {
  // The base class runs a first data exchange in here, before the controls below are subclassed.
  // DoDataExchange ignores it because m_bReady is not set yet.
  CEditingDialog::OnInitDialog();
  m_timeEdit.SubclassTimeEdit(IDC_GOTO_TIME, this, kTimeFormat, MCSpinEdit::kShowSpin | MCSpinEdit::kLargeFont);
  for (MCButton* button : {&m_begin, &m_end}) {
    button->AutoLoad(button == &m_begin ? IDC_GOTO_BEGIN : IDC_GOTO_END, this);
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCButton::kPush);
    button->SetButtonMode(MCButton::kModeFrames);
  }
  m_slider.SubclassDlgItem(IDC_GOTO_SLIDER, this);
  // The range is set end by end: a score may be longer than 16 bits of quarters.
  m_slider.SetRangeMin(0);
  m_slider.SetRangeMax(std::max(0, Quarters(m_endTime)), TRUE);
  m_slider.SetPos(Quarters(m_time));
  m_list.SubclassDlgItem(IDC_GOTO_LIST, this);
  FillList();

  GetWindowRect(&m_fullRect);
  // The compact size keeps the full width and ends 10 pixels below the Advanced button. If there
  // is no such button, both sizes are the same.
  m_compactRect = m_fullRect;
  CRect button;
  if (CWnd* advanced = GetDlgItem(IDC_ADVANCED)) {
    advanced->GetWindowRect(&button);
    m_compactRect.bottom = button.bottom + 10;
  }
  SetAdvanced((int)PfGetProfileInt(kSection, "Advanced", 0));

  // From here on exchanges and change messages count, so the explicit UpdateData fills the check
  // boxes and the time that the first exchange skipped.
  m_bReady = TRUE;
  UpdateData(FALSE);
  if (CWnd* edit = GetDlgItem(IDC_GOTO_TIME)) {
    edit->SendMessage(EM_SETSEL, 0, 3);
    edit->SendMessage(EM_SCROLLCARET);
    edit->SetFocus();
  }
  // FALSE tells the dialog manager that the focus has already been placed; TRUE would move it to
  // the first control.
  return FALSE;
}

// Rebuilds the list from the performance: find the text events, sort them by time, then add those
// whose kind is switched on. The stable sort keeps events at the same time in the order they were
// found. Events with an empty text are left out.
void CGotoDialog::FillList() {
  if (!m_list.m_hWnd) return;
  m_list.ResetContent();
  ECPerformance* perf = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
  if (!perf) return;
  ACFindEvents find;
  find.AddEvtType(kTextId);
  find.SetDepth(3);
  find.Apply(perf);
  std::vector<ECText*> texts;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
    if (auto* text = dynamic_cast<ECText*>(find.GetEvents().GetNext(pos))) texts.push_back(text);
  std::stable_sort(texts.begin(), texts.end(), [](ECText* a, ECText* b) { return *a->GetTime() < *b->GetTime(); });
  for (ECText* text : texts) {
    bool shown = false;
    // The text type selects the flag that decides. Types 14 and 15 share the rehearsal flag, and a
    // type not listed here stays hidden.
    switch (text->GetTextType()) {
      case 0: shown = m_bShowText; break;
      case 5: shown = m_bShowMarkers; break;
      case 6: shown = m_bShowCues; break;
      case 14:
      case 15: shown = m_bShowRehearsal; break;
      default: break;
    }
    if (!shown || text->GetText().IsEmpty()) continue;
    // The index returned by AddString is the one to use for the item data, since a sorting list
    // box may insert anywhere. The list borrows the event pointer, which the performance must keep
    // alive while the dialog is open.
    const int at = m_list.AddString(text->GetText());
    if (at >= 0) m_list.SetItemDataPtr(at, text);
  }
  // Selecting from code sends no selection message, so the time edit keeps its value.
  m_list.SetCurSel(0);
}

// Any non-zero value counts as 1, so the comparison with m_bAdvanced is reliable and a repeated
// call does nothing. The controls are disabled as well as cut off, so that the Tab key cannot
// reach them outside the compact window.
void CGotoDialog::SetAdvanced(int show) {
  show = show ? 1 : 0;
  if (show == m_bAdvanced) return;
  m_bAdvanced = show;
  const CRect& rect = show ? m_fullRect : m_compactRect;
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDC_GOTO_LIST, IDC_GOTO_MARKERS, IDC_GOTO_REHEARSAL, IDC_GOTO_TEXT, IDC_GOTO_CUES})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(show);
  CString text;
  text.LoadString(show ? IDS_ADVANCED_HIDE : IDS_ADVANCED_SHOW);
  SetDlgItemText(IDC_ADVANCED, text);
}

void CGotoDialog::DoDataExchange(CDataExchange* pDX) {
  CEditingDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_Check(pDX, IDC_GOTO_MARKERS, m_bShowMarkers);
  DDX_Check(pDX, IDC_GOTO_REHEARSAL, m_bShowRehearsal);
  DDX_Check(pDX, IDC_GOTO_TEXT, m_bShowText);
  DDX_Check(pDX, IDC_GOTO_CUES, m_bShowCues);
  if (!pDX->m_bSaveAndValidate) {
    MCSetEditTime(this, IDC_GOTO_TIME, m_time, m_pDocument);
    return;
  }
  // A time past the end is replaced by the end time and the exchange still succeeds, so OnOK goes
  // on to close the dialog. The edit itself keeps the text that was typed.
  m_time = MCGetEditTime(this, IDC_GOTO_TIME, m_pDocument);
  if (m_time > m_endTime) {
    AfxMessageBox(IDS_GOTO_PAST_END, MB_OK | MB_ICONINFORMATION);
    m_time = m_endTime;
  }
}

// Does not call CDialog::OnOK, which would exchange the data again. With a time past the end still
// in the edit, that would show the message twice.
void CGotoDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CGotoDialog::OnDestroy() {
  // Kept whether the dialog ended with OK or Cancel.
  if (m_bReady) {
    // The child windows still exist during WM_DESTROY, so the boxes can be read here. If set-up
    // never finished, the values loaded by the constructor are written back.
    m_bShowMarkers = IsDlgButtonChecked(IDC_GOTO_MARKERS) == BST_CHECKED;
    m_bShowRehearsal = IsDlgButtonChecked(IDC_GOTO_REHEARSAL) == BST_CHECKED;
    m_bShowText = IsDlgButtonChecked(IDC_GOTO_TEXT) == BST_CHECKED;
    m_bShowCues = IsDlgButtonChecked(IDC_GOTO_CUES) == BST_CHECKED;
  }
  PfWriteProfileInt(kSection, "ShowMarkers", m_bShowMarkers);
  PfWriteProfileInt(kSection, "ShowRehearsal", m_bShowRehearsal);
  PfWriteProfileInt(kSection, "ShowText", m_bShowText);
  PfWriteProfileInt(kSection, "ShowCue", m_bShowCues);
  PfWriteProfileInt(kSection, "Advanced", m_bAdvanced);
  CEditingDialog::OnDestroy();
}

// Moves the slider along with the text as it is typed. Setting the position from code sends no
// scroll message, so this does not come back through OnHScrollMessage.
void CGotoDialog::OnTimeChanged() {
  if (!m_bReady) return;
  m_slider.SetPos(Quarters(MCGetEditTime(this, IDC_GOTO_TIME, m_pDocument)));
}

LRESULT CGotoDialog::OnHScrollMessage(WPARAM, LPARAM lParam) {
  if (!lParam || (HWND)lParam != m_slider.m_hWnd) return Default();
  // The slider's own position for every code: the one the message carries
  // has 16 bits only, and a long score has more quarters than that.
  const int quarters = m_slider.GetPos();
  MCTime time;
  // Turns quarters back into ticks: position 12 at 480 ticks per quarter is tick 5760.
  time.SetTicks((LONG)quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  MCSetEditTime(this, IDC_GOTO_TIME, time, m_pDocument);
  return 0;
}

// Goes from the edit to the slider, despite its name: the time is read back from the text and the
// slider is set to it.
void CGotoDialog::SliderToEdit() { m_slider.SetPos(Quarters(MCGetEditTime(this, IDC_GOTO_TIME, m_pDocument))); }

// Changes the proposed time in the controls; the document itself moves after OK.
void CGotoDialog::OnGotoBegin() {
  MCSetEditTime(this, IDC_GOTO_TIME, MCTime::TimeZero(), m_pDocument);
  SliderToEdit();
}

void CGotoDialog::OnGotoEnd() {
  MCSetEditTime(this, IDC_GOTO_TIME, m_endTime, m_pDocument);
  SliderToEdit();
}

void CGotoDialog::OnPickText() {
  const int at = m_list.GetCurSel();
  // The item data is the ECText pointer stored by FillList. An event without a time leaves the
  // edit alone.
  auto* text = at >= 0 ? static_cast<ECText*>(m_list.GetItemDataPtr(at)) : nullptr;
  if (text && text->GetTime()) MCSetEditTime(this, IDC_GOTO_TIME, *text->GetTime(), m_pDocument);
}

// One handler serves the four boxes and reads them directly. UpdateData(TRUE) would also take in a
// half-typed time and might show the past-end message.
void CGotoDialog::OnShowFlag() {
  m_bShowMarkers = IsDlgButtonChecked(IDC_GOTO_MARKERS) == BST_CHECKED;
  m_bShowRehearsal = IsDlgButtonChecked(IDC_GOTO_REHEARSAL) == BST_CHECKED;
  m_bShowText = IsDlgButtonChecked(IDC_GOTO_TEXT) == BST_CHECKED;
  m_bShowCues = IsDlgButtonChecked(IDC_GOTO_CUES) == BST_CHECKED;
  FillList();
}

void CGotoDialog::OnAdvanced() { SetAdvanced(!m_bAdvanced); }
