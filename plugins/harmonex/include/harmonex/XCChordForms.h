// The two chord forms of the "&Actions" page. "Identify Chord" (21010)
// names the selected notes as one chord; "Identify Chords" (21000) names
// every chord of the checked staves, measure by measure. Both put the
// symbols above the staff chosen in the combo box (its index plus one) and
// open the chord analysis settings from their "Settings..." button. On
// Apply they only fill the page's command list, which the page applies as
// one undo step.
#pragma once

#include "harmonex/MCChordLabeler.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/pages/MCInspectorPage.h"

class XCChordForm : public MCInspectorForm {
  DECLARE_DYNAMIC(XCChordForm)
  DECLARE_MESSAGE_MAP()
 public:
  explicit XCChordForm(UINT templateId);

  // Subclasses the staff box, which shows track numbers; staff 1.
  BOOL InitForm() override;
  // The document's performance, its conductor and conductor staff; the staff
  // box refilled with the document's staves.
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;

  MCChordLabeler& GetLabeler() { return m_labeler; }
  MCTrackBox& GetStaffBox() { return m_wndStaff; }

 protected:
  // The settings dialog, modal; its answer changes nothing here (the keys
  // are read at every apply).
  afx_msg void OnSettings();
  // The performance the commands are for: the one handed in, else the
  // document's.
  void BindPerformance(ECBase* performance);

  MCTrackBox m_wndStaff;
  MCChordLabeler m_labeler;
};

class XCChordIdentifier : public XCChordForm {
  DECLARE_DYNCREATE(XCChordIdentifier)
 public:
  XCChordIdentifier();
  // The selection as one chord.
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
};

class XCHarmonicAnalysis : public XCChordForm {
  DECLARE_DYNCREATE(XCHarmonicAnalysis)
 public:
  XCHarmonicAnalysis();
  BOOL InitForm() override;
  // Also makes the staves of the selection the chosen ones (none for a
  // selection of measures or of nothing).
  void UpdateForm() override;
  // Checks the rows of the chosen staves; on reading, the checked rows are
  // the chosen staves.
  void DoDataExchange(CDataExchange* pDX) override;
  // Every chord of the chosen staves in every measure.
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  MCTrackCheckList& GetStaffList() { return m_wndStaves; }

 protected:
  MCTrackCheckList m_wndStaves;
};
