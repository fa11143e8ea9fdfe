// The chord forms of the "&Actions" page.
#include "harmonex/XCChordForms.h"

#include "harmonex/HarmonexResources.h"
#include "harmonex/MCHarmonicSettings.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECPerformance.h"

namespace {

const int kStaffEvent = 55;
const int kPerformanceEvent = 44;

}  // namespace

// ---------------------------------------------------------------------------
// What both forms share.

IMPLEMENT_DYNAMIC(XCChordForm, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCChordForm, MCInspectorForm)
ON_BN_CLICKED(IDC_HX_SETTINGS, OnSettings)
END_MESSAGE_MAP()

XCChordForm::XCChordForm(UINT templateId) : MCInspectorForm(nullptr, templateId) { HarmonexRegisterResources(); }

// The window handle tests here and in the derived form let InitForm run again without subclassing
// a control that is already attached. Each run sets the labeler back to staff 1.
BOOL XCChordForm::InitForm() {
  MCInspectorForm::InitForm();
  if (!m_wndStaff.m_hWnd) m_wndStaff.SubclassDlgItem(IDC_HX_TARGET_STAFF, this);
  m_wndStaff.SetDisplayTrackNum(1);
  m_labeler.SetStaffNumber(1);
  return TRUE;
}

// Tries the event itself, then its ancestor, then the document's base event. A null argument goes
// straight to the document, and without a document the labeler is given null.
void XCChordForm::BindPerformance(ECBase* performance) {
  auto* given = dynamic_cast<ECPerformance*>(performance);
  // A null ancestor passes through dynamic_cast as null, so the document fallback still applies.
  if (!given && performance) given = dynamic_cast<ECPerformance*>(performance->GetAncestor(kPerformanceEvent, -1));
  if (!given && m_pDocument) given = m_pDocument->GetBaseEvent();
  m_labeler.SetPerformance(given);
}

void XCChordForm::UpdateForm() {
  MCInspectorForm::UpdateForm();
  // No event is at hand here, so the labeler gets the document's base event until UpdateEvent
  // binds a particular one.
  BindPerformance(nullptr);
  if (m_wndStaff.m_hWnd) {
    m_wndStaff.SetDocument(m_pDocument, 1);
    // The rows are new: the chosen staff is shown again.
    m_wndStaff.SetCurSel(m_labeler.GetStaffNumber() - 1);
  }
}

// Runs in both directions. Combo rows count from 0 and staves from 1: staff 3 is shown as row 2,
// and picking row 0 stores staff 1.
void XCChordForm::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_wndStaff.m_hWnd) return;
  int index = m_labeler.GetStaffNumber() - 1;
  DDX_CBIndex(pDX, IDC_HX_TARGET_STAFF, index);
  // No row chosen (a document without staves) keeps the number.
  if (pDX->m_bSaveAndValidate && index >= 0) m_labeler.SetStaffNumber(index + 1);
}

void XCChordForm::OnSettings() {
  MCHarmonicSettings dialog;
  dialog.DoModal();
}

// ---------------------------------------------------------------------------
// "Identify Chord"

IMPLEMENT_DYNCREATE(XCChordIdentifier, XCChordForm)

XCChordIdentifier::XCChordIdentifier() : XCChordForm(IDD_HX_IDENTIFY_CHORD) {}

// The performance is bound even when there is no event list; only the naming is skipped then.
void XCChordIdentifier::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  BindPerformance(performance);
  if (!m_pEventList) return;
  m_labeler.IdentifyChord(*m_pEventList, commands);
}

// ---------------------------------------------------------------------------
// "Identify Chords"

IMPLEMENT_DYNCREATE(XCHarmonicAnalysis, XCChordForm)

XCHarmonicAnalysis::XCHarmonicAnalysis() : XCChordForm(IDD_HX_IDENTIFY_CHORDS) {}

BOOL XCHarmonicAnalysis::InitForm() {
  XCChordForm::InitForm();
  if (!m_wndStaves.m_hWnd) m_wndStaves.SubclassCheckList(IDC_HX_STAVES, this, 1);
  return TRUE;
}

// Rebuilds the labeler's staff list from the selection, dropping earlier choices; with no event
// list it ends up empty. DoDataExchange later turns the list into check marks.
void XCHarmonicAnalysis::UpdateForm() {
  XCChordForm::UpdateForm();
  MCChordLabeler::EventList& chosen = m_labeler.GetChosenStaves();
  chosen.RemoveAll();
  if (m_pEventList) {
    ACFindEvents find;
    find.AddEvtType(kStaffEvent);
    find.Apply(m_pEventList, 1);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* staff = find.GetEvents().GetNext(pos);
      // A staff already in the list is not added twice.
      if (!chosen.Find(staff)) chosen.AddTail(staff);
    }
  }
  if (m_wndStaves.m_hWnd) m_wndStaves.SetDocument(m_pDocument, 1);
}

void XCHarmonicAnalysis::DoDataExchange(CDataExchange* pDX) {
  XCChordForm::DoDataExchange(pDX);
  if (!m_wndStaves.m_hWnd) return;
  MCChordLabeler::EventList& chosen = m_labeler.GetChosenStaves();
  // Saving fills the labeler's own list through the reference, and returns before the loop below
  // can reset the check marks.
  if (pDX->m_bSaveAndValidate) {
    m_wndStaves.GetSelectedTracks(chosen);
    return;
  }
  for (int row = 0; row < m_wndStaves.GetItemCount(); ++row) {
    // The item data is the row's staff event, compared by pointer; a row without one is left
    // unchecked.
    auto* staff = (ECBase*)m_wndStaves.GetItemData(row);
    m_wndStaves.SetCheck((UINT)row, staff && chosen.Find(staff) ? 1 : 0);
  }
}

void XCHarmonicAnalysis::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  // Must come before IdentifyChords, which is passed only the commands and so depends on what the
  // labeler already holds.
  BindPerformance(performance);
  m_labeler.IdentifyChords(commands);
}
