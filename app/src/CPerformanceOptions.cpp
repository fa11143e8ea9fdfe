/*
 * Runs the modal dialog that edits a sequence's playback and recording options. Opening it copies
 * the sequence's settings into members, and the controls exchange values with those members, so
 * the sequence is not changed until OK. A click on a box that governs other controls first reads
 * the whole dialog and then refills it, so typed values survive while the enabling follows the new
 * state. OK checks both regions, writes the members to the sequence, saves some of them in the
 * profile and applies an SCPerform to the performance.
 */
#include "app/CPerformanceOptions.h"

#include "app/CGotoDialog.h"
#include "app/DocResources.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"
#include "platform/profile.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

namespace {

const char kSection[] = "Sequencer\\Shuttle";
// A COLORREF keeps red in its lowest byte, so 0x00007F is a dark red and 0x007F00 a dark green.
const COLORREF kRecordColour = 0x00007F;
const COLORREF kPlayColour = 0x007F00;

}  // namespace

BEGIN_MESSAGE_MAP(CPerformanceOptions, CEditingDialog)
ON_BN_CLICKED(IDC_PO_LOOP, OnLoopMode)
ON_BN_CLICKED(IDC_PO_RECORD_REGION, OnRecordRegion)
ON_BN_CLICKED(IDC_PO_PLAY_REGION, OnPlayRegion)
ON_BN_CLICKED(IDC_PO_LEAD_IN, OnLeadIn)
ON_BN_CLICKED(IDC_PO_REC_BEGIN, OnRecordBegin)
ON_BN_CLICKED(IDC_PO_REC_END, OnRecordEnd)
ON_BN_CLICKED(IDC_PO_PLAY_BEGIN, OnPlayBegin)
ON_BN_CLICKED(IDC_PO_PLAY_END, OnPlayEnd)
ON_BN_CLICKED(IDC_PO_RESET, OnReset)
END_MESSAGE_MAP()

CPerformanceOptions::CPerformanceOptions(CWnd* parent) : CEditingDialog(IDD_PERF_OPTIONS, parent) { AppDocResources(); }

// Returns 0 without showing the dialog when the document cannot be bound. The sequence is fetched
// before DoModal because OnInitDialog reads its settings.
INT_PTR CPerformanceOptions::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  m_pSequence = doc->GetSequence();
  return DoModal();
}

// Fills the members from the sequence. WriteEngine is the counterpart, so an option added here
// needs a line there too.
void CPerformanceOptions::ReadEngine() {
  CSequence* seq = m_pSequence;
  m_bAutoRewind = seq->AutoRewindEnabled();
  m_bAutoStop = seq->AutoStopEnabled();
  m_bLoop = seq->LoopRegionEnabled();
  m_bLeadIn = seq->RecordLeadInEnabled();
  m_bLeadInLoop = seq->LoopRecordLeadInEnabled();
  // Looping runs over the play region, so a looping sequence counts as having one, and the box
  // stays ticked after Loop is cleared.
  m_bPlayRegion = seq->PlayRegionEnabled() || seq->LoopRegionEnabled();
  m_bRecordRegion = seq->RecordRegionEnabled();
  m_nReplace = seq->RecordReplaceEnabled() ? 1 : 0;
  m_nLeadIn = seq->GetNumLeadInMeasures();
  // Two engine flags become one radio choice. The same-track flag is tested first and wins if both
  // are set; with neither set the choice is kTakeNewMonitored.
  m_nTakeMode = seq->LoopRecordSameTrackEnabled()  ? kTakeSameTrack
                : seq->LoopRecordAutoMuteEnabled() ? kTakeNewMuted
                                                   : kTakeNewMonitored;
  seq->GetRecordRegion(m_recordStart, m_recordEnd);
  seq->GetPlayRegion(m_playStart, m_playEnd);
  ECConductor* conductor = m_pPerformance->GetConductor();
  m_endOfScore = conductor ? conductor->GetMaxMeasureEndTime() : MCTime(0.0f);
  // An empty region stands for the whole score.
  if (m_playStart == m_playEnd) {
    m_playStart = MCTime::TimeZero();
    m_playEnd = m_endOfScore;
  }
  if (m_recordStart == m_recordEnd) {
    m_recordStart = MCTime::TimeZero();
    m_recordEnd = m_endOfScore;
  }
}

// Attaches the child controls before any value is exchanged. The base class may already run
// DoDataExchange during its own initialisation, which is why m_bReady is set only once the edits
// and members are prepared.
BOOL CPerformanceOptions::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  const int faces[4] = {IDC_PO_REC_BEGIN, IDC_PO_REC_END, IDC_PO_PLAY_BEGIN, IDC_PO_PLAY_END};
  for (int i = 0; i < 4; ++i) {
    m_buttons[i].AutoLoad(faces[i], this);
    m_buttons[i].SetDisabledState(2);
    m_buttons[i].SetTransparentColor(0xFF0000);
    m_buttons[i].SetButtonStyle(MCButton::kPush);
    m_buttons[i].SetButtonMode(MCButton::kModeFrames);
  }
  const int times[4] = {IDC_PO_REC_START, IDC_PO_REC_STOP, IDC_PO_PLAY_START, IDC_PO_PLAY_STOP};
  for (int i = 0; i < 4; ++i) m_timeEdits[i].SubclassTimeEdit(times[i], this, 1, MCSpinEdit::kShowSpin);
  m_leadInEdit.SubclassSpinEdit(IDC_PO_LEAD_IN_COUNT, this, MCSpinEdit::kShowSpin);
  // The range matches the check in DoDataExchange, and four characters are just enough for 1000.
  m_leadInEdit.SetRange(1, 1000);
  SendDlgItemMessage(IDC_PO_LEAD_IN_COUNT, EM_LIMITTEXT, 4);
  if (m_pSequence) ReadEngine();
  m_bReady = TRUE;
  FillControls();
  return TRUE;
}

void CPerformanceOptions::Enable(int id, BOOL on) {
  if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
}

// Shows the members, then settles what the data exchange leaves out: the play-region box, the
// record times, the enabling and the label. Call it after changing m_bLoop, m_bLeadIn,
// m_bPlayRegion or m_bRecordRegion, since these decide which controls are enabled.
void CPerformanceOptions::FillControls() {
  UpdateData(FALSE);
  // This box shows two flags at once, so it has no DDX line. With Loop on it is ticked whatever
  // m_bPlayRegion holds, and it is disabled below so that it cannot be cleared.
  CheckDlgButton(IDC_PO_PLAY_REGION, (m_bPlayRegion || m_bLoop) ? BST_CHECKED : BST_UNCHECKED);
  MCSetEditTime(this, IDC_PO_REC_START, m_bRecordRegion ? m_recordStart : m_playStart, m_pDocument);
  MCSetEditTime(this, IDC_PO_REC_STOP, m_bRecordRegion ? m_recordEnd : m_playEnd, m_pDocument);
  Enable(IDC_PO_LEAD_IN_COUNT, m_bLeadIn);
  Enable(IDC_PO_LEAD_IN_LOOP, m_bLeadIn && m_bLoop);
  for (int id : {IDC_PO_TAKE_MUTE, IDC_PO_TAKE_MONITOR, IDC_PO_TAKE_SAME}) Enable(id, m_bLoop);
  for (int id : {IDC_PO_REC_BEGIN, IDC_PO_REC_START, IDC_PO_REC_STOP, IDC_PO_REC_END}) Enable(id, m_bRecordRegion);
  for (int id : {IDC_PO_PLAY_BEGIN, IDC_PO_PLAY_START, IDC_PO_PLAY_STOP, IDC_PO_PLAY_END})
    Enable(id, m_bPlayRegion || m_bLoop);
  Enable(IDC_PO_PLAY_REGION, !m_bLoop);
  SetDlgItemText(IDC_PO_PLAY_REGION, m_bLoop ? "Loop Region :" : "Play Region :");
}

// Serves UpdateData in both directions. The check boxes are exchanged before the times because
// m_bRecordRegion must be current when it decides whether the record edits are read.
void CPerformanceOptions::DoDataExchange(CDataExchange* pDX) {
  CEditingDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_Check(pDX, IDC_PO_AUTO_REWIND, m_bAutoRewind);
  DDX_Check(pDX, IDC_PO_AUTO_STOP, m_bAutoStop);
  DDX_Check(pDX, IDC_PO_LOOP, m_bLoop);
  DDX_Check(pDX, IDC_PO_LEAD_IN, m_bLeadIn);
  DDX_Check(pDX, IDC_PO_LEAD_IN_LOOP, m_bLeadInLoop);
  DDX_Check(pDX, IDC_PO_RECORD_REGION, m_bRecordRegion);
  // DDX_Radio stores the zero-based position within the button group, so the kTake values must
  // follow the order of the take buttons.
  DDX_Radio(pDX, IDC_PO_MERGE, m_nReplace);
  DDX_Radio(pDX, IDC_PO_TAKE_MUTE, m_nTakeMode);
  DDX_Text(pDX, IDC_PO_LEAD_IN_COUNT, m_nLeadIn);
  // When saving, a count outside the range ends the exchange here and UpdateData returns FALSE, so
  // the times below are not read.
  DDV_MinMaxInt(pDX, m_nLeadIn, 1, 1000);
  if (!pDX->m_bSaveAndValidate) {
    MCSetEditTime(this, IDC_PO_PLAY_START, m_playStart, m_pDocument);
    MCSetEditTime(this, IDC_PO_PLAY_STOP, m_playEnd, m_pDocument);
    return;
  }
  m_playStart = MCGetEditTime(this, IDC_PO_PLAY_START, m_pDocument);
  m_playEnd = MCGetEditTime(this, IDC_PO_PLAY_STOP, m_pDocument);
  // The record edits show the play region while the record region is off,
  // and then are not read.
  if (m_bRecordRegion) {
    m_recordStart = MCGetEditTime(this, IDC_PO_REC_START, m_pDocument);
    m_recordEnd = MCGetEditTime(this, IDC_PO_REC_STOP, m_pDocument);
  }
}

BOOL CPerformanceOptions::ReadControls() { return UpdateData(TRUE); }

// Saves what has been typed before refilling, because FillControls would otherwise put older
// member values over it. If a value fails its check, the refill is skipped and the text stays for
// correction. The assignment to flag is what records the play-region box, which DoDataExchange
// does not read.
void CPerformanceOptions::TakeCheck(int id, int& flag) {
  const BOOL checked = IsDlgButtonChecked(id) == BST_CHECKED;
  if (!ReadControls()) return;
  flag = checked ? 1 : 0;
  FillControls();
}

void CPerformanceOptions::OnLoopMode() { TakeCheck(IDC_PO_LOOP, m_bLoop); }
void CPerformanceOptions::OnRecordRegion() { TakeCheck(IDC_PO_RECORD_REGION, m_bRecordRegion); }
void CPerformanceOptions::OnPlayRegion() { TakeCheck(IDC_PO_PLAY_REGION, m_bPlayRegion); }
void CPerformanceOptions::OnLeadIn() { TakeCheck(IDC_PO_LEAD_IN, m_bLeadIn); }

// Like the three handlers below, writes the time into the edit and reads the dialog back, so that
// the member follows at once.
void CPerformanceOptions::OnRecordBegin() {
  MCSetEditTime(this, IDC_PO_REC_START, MCTime::TimeZero(), m_pDocument);
  ReadControls();
}
void CPerformanceOptions::OnRecordEnd() {
  MCSetEditTime(this, IDC_PO_REC_STOP, m_endOfScore, m_pDocument);
  ReadControls();
}
void CPerformanceOptions::OnPlayBegin() {
  MCSetEditTime(this, IDC_PO_PLAY_START, MCTime::TimeZero(), m_pDocument);
  ReadControls();
}
void CPerformanceOptions::OnPlayEnd() {
  MCSetEditTime(this, IDC_PO_PLAY_STOP, m_endOfScore, m_pDocument);
  ReadControls();
}

// Changes the members and the screen, while the sequence keeps its settings until OK. Both regions
// get the full span although they are switched off, because OnOK compares their ends regardless.
void CPerformanceOptions::OnReset() {
  m_bAutoRewind = 1;
  m_bAutoStop = 1;
  m_bLoop = 0;
  m_bLeadIn = 1;
  m_bLeadInLoop = 0;
  m_bPlayRegion = 0;
  m_bRecordRegion = 0;
  m_nReplace = 0;
  m_nLeadIn = 1;
  m_nTakeMode = kTakeNewMuted;
  m_recordStart = m_playStart = MCTime::TimeZero();
  m_recordEnd = m_playEnd = m_endOfScore;
  FillControls();
}

void CPerformanceOptions::WriteEngine() {
  CSequence* seq = m_pSequence;
  seq->EnableAutoRewind(m_bAutoRewind);
  seq->EnableAutoStop(m_bAutoStop);
  seq->EnableLoopRegion(m_bLoop);
  seq->EnableRecordLeadIn(m_bLeadIn);
  seq->EnableLoopRecordLeadIn(m_bLeadInLoop);
  seq->EnableRecordRegion(m_bRecordRegion);
  seq->EnablePlayRegion(m_bPlayRegion);
  seq->EnableRecordReplace(m_nReplace);
  seq->SetNumLeadInMeasures(m_nLeadIn);
  // The times of a region not in use are not written, so the sequence keeps those it had. Looping
  // counts as using the play region.
  if (m_bPlayRegion || m_bLoop) seq->SetPlayRegion(m_playStart, m_playEnd);
  if (m_bRecordRegion) seq->SetRecordRegion(m_recordStart, m_recordEnd);
  // Reverses the choice made in ReadEngine: kTakeNewMonitored clears both flags.
  seq->EnableLoopRecordSameTrack(m_nTakeMode == kTakeSameTrack);
  seq->EnableLoopRecordAutoMute(m_nTakeMode == kTakeNewMuted);
}

// An early return leaves the dialog open with neither the sequence nor the profile written.
void CPerformanceOptions::OnOK() {
  if (!ReadControls()) return;
  // Both regions are checked whether or not they are in use.
  if (m_recordStart == m_recordEnd) {
    AfxMessageBox(IDS_BAD_RECORD_REGION, MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(IDC_PO_REC_START)) GotoDlgCtrl(edit);
    return;
  }
  if (m_playStart == m_playEnd) {
    AfxMessageBox(IDS_BAD_PLAY_REGION, MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(IDC_PO_PLAY_START)) GotoDlgCtrl(edit);
    return;
  }
  if (m_pSequence) WriteEngine();
  // The loop, the regions and the take mode are not saved in the profile; they go to the sequence
  // alone.
  PfWriteProfileInt(kSection, "AutoRewind", m_bAutoRewind);
  PfWriteProfileInt(kSection, "AutoStop", m_bAutoStop);
  PfWriteProfileInt(kSection, "LeadInEnabled", m_bLeadIn);
  PfWriteProfileInt(kSection, "LeadInCount", m_nLeadIn);
  PfWriteProfileInt(kSection, "LeadInLoop", m_bLeadInLoop);
  PfWriteProfileInt(kSection, "Replace Mode", m_nReplace);
  if (m_pPerformance) {
    // Applied after WriteEngine, so that whatever reacts to kOptionsChanged finds the new settings
    // in the sequence.
    auto* changed = new SCPerform(SCPerform::kOptionsChanged);
    changed->SetSynchronous(1);
    changed->Apply(m_pPerformance);
  }
  EndDialog(IDOK);
}

BOOL CPerformanceOptions::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_CTLCOLOREDIT && IsWindowEnabled()) {
    const int id = ::GetDlgCtrlID((HWND)lParam);
    const bool record = id == IDC_PO_REC_START || id == IDC_PO_REC_STOP;
    const bool play = id == IDC_PO_PLAY_START || id == IDC_PO_PLAY_STOP;
    if (record || play) {
      // The brush is obtained first and the text colour set afterwards, so that the base class or
      // default handling cannot replace the colour. The brush has to be returned as the message's
      // result.
      LRESULT brush = 0;
      if (!CEditingDialog::OnWndMsg(message, wParam, lParam, &brush))
        brush = ::DefWindowProc(m_hWnd, message, wParam, lParam);
      ::SetTextColor((HDC)wParam, record ? kRecordColour : kPlayColour);
      if (pResult) *pResult = brush;
      return TRUE;
    }
  }
  return CEditingDialog::OnWndMsg(message, wParam, lParam, pResult);
}
