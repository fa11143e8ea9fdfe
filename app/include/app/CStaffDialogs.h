// The dialogs that change the set of staves of the active document: adding
// staves built from a stored part definition (one undo step), defining a
// part, and removing checked staves (which cannot be undone).
#pragma once

#include "app/CEditingDialog.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCChoiceLists.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTrackBox.h"
#include "platform/framework.h"

class ECConductor;
class ECPerformance;
class ECStaff;
class MCEventList;
class MCOpusDoc;

// What a part definition sets up on a new staff.
struct MCPartParams {
  int staffType = 0;
  int clef = 0;
  int sharps = 0;
  int flats = 0;
  int mode = 0;
  int program = -1;
};

class CAddPart : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CAddPart(CWnd* parent = nullptr);
  // Runs the dialog; 1 with the label of the part defined, else 0.
  int DefinePart(CString& label);

  // Key list rows: i sharps for 0 to 7, i - 7 flats for 8 to 14.
  static int KeyRow(int sharps, int flats);
  static void KeyOfRow(int row, int& sharps, int& flats);
  // The enable flags of a staff type (1 clef list, 2 key lists, 4 instrument list).
  static int EnableFlags(int staffType);

  CString m_strLabel;
  MCPartParams m_part;
  int m_nEnable = 7;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnStaffType();
  afx_msg void OnClef();
  afx_msg void OnMajor();
  afx_msg void OnMinor();
  afx_msg void OnSharps();
  afx_msg void OnFlats();
  void Fill();
  int Row(int id);
  BOOL m_bReady = FALSE;
};

class CAddStaff : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  enum { kBefore = 0, kAfter = 1, kAfterLast = 2 };
  explicit CAddStaff(CWnd* parent = nullptr);

  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // The 1-based staff number the first new staff gets.
  static int InsertPosition(int location, int reference, int staves);
  // The part's definition; an unknown part gives a normal staff with a
  // treble clef, C major and no program.
  static MCPartParams PartParams(const CString& part);
  // Adds one staff at the position and sets it up from the part; numbered
  // appends the position to the name.
  static ECStaff* AddStaffFromPart(MCOpusDoc* doc, const CString& part, const CString& name, int position,
                                   int numbered);
  // Sends the staff's patch at time zero for the voice to its device.
  static void SendStaffPatch(ECStaff* staff, int voice);
  // Adds count staves as one undo step "Add Staff".
  static void AddStaves(MCOpusDoc* doc, const CString& part, const CString& name, int count, int position);

  int m_nCount = 1;
  int m_nLocation = kAfterLast;
  int m_nReference = 1;
  int m_nStaves = 0;
  CString m_strName;
  CString m_strPart;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg void OnLocation();
  afx_msg void OnDefinePart();
  afx_msg void OnRemovePart();

  MCSpinEdit m_countEdit;
  MCPartBox m_partBox;
  MCTrackBox m_trackBox;
  MCMenuButton m_partMenuButton;
  CMenu m_partMenu;
  BOOL m_bReady = FALSE;
};

class CRemoveStaff : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CRemoveStaff(CWnd* parent = nullptr);
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // Removes the staves and clears the undo history; with no staff listed
  // nothing changes and the history stays. 1 when staves went.
  static int RemoveStaves(MCOpusDoc* doc, MCEventList& staves, CWnd* focus);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnAll();
  afx_msg void OnNone();
  // The checked staves, less the first when every staff is checked.
  void ReadStaves(MCEventList& staves);

  MCTrackCheckList m_list;
  BOOL m_bReady = FALSE;
};
