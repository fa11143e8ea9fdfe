// Selecting through a dialog: Select Events selects, in one step, every
// element of chosen types, optionally filtered by staff, time and voice;
// Mouse Drag Options stores which types a drag-selection picks up.
#pragma once

#include <vector>

#include "app/CEditingDialog.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/controls/MCTrackBox.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class ECPerformance;
class MCOpusDoc;

// Finds elements of the wanted types within a time range, on the staves and
// voices allowed (an empty array allows all).
class ACSelect : public ACFindTime {
 public:
  ACSelect(const MCTime& start, const MCTime& end, int mode);
  int DoAction(ECBase* event) override;
  void SetVoices(const CUIntArray& voices) { m_voices.Copy(voices); }
  void SetTracks(const CUIntArray& tracks) { m_tracks.Copy(tracks); }

 protected:
  CUIntArray m_voices;
  CUIntArray m_tracks;
};

// The type list both dialogs show, with its two arrays of ids.
class MCEventTypeChoice {
 public:
  // The 30 event ids, in the order they are inserted.
  static const std::vector<int>& Ids();
  // Reads which types are checked from the section.
  void Load(const char* section);
  // Writes 1 for checked and 0 for the other types.
  void Save(const char* section) const;
  void Insert(CListCtrl& list) const;
  void ReadChecks(CListCtrl& list);
  void ShowChecks(CListCtrl& list) const;
  void CheckAll(bool checked);

  CArray<int, int> m_checked;
  CArray<int, int> m_unchecked;
};

class CSelectEvents : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSelectEvents(CWnd* parent = nullptr);
  INT_PTR DoModalForDocument(MCOpusDoc* doc);
  // Selects what the fields choose; clears the selection when no type is checked.
  void Select();

  MCEventTypeChoice m_types;
  int m_bByTrack = 0, m_bByTime = 0, m_bByVoice = 0, m_bInSelection = 0;
  CUIntArray m_tracks;
  CUIntArray m_voices;
  MCTime m_from, m_to, m_end;
  int m_nFirstVoice = 0, m_nLastVoice = 7;
  int m_bAdvanced = 1;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg void OnAll();
  afx_msg void OnNone();
  afx_msg void OnAdvanced();
  afx_msg void OnFilter();
  afx_msg void OnBegin();
  afx_msg void OnEnd();
  afx_msg void OnTypeChanged(NMHDR* header, LRESULT* result);
  void SetAdvanced(int show);
  void Enable();

  MCCheckList m_typeList;
  MCTrackCheckList m_trackList;
  MCTimeEdit m_fromEdit, m_toEdit;
  MCSpinEdit m_firstEdit, m_lastEdit;
  MCButton m_beginButton, m_endButton;
  CRect m_fullRect, m_compactRect;
  BOOL m_bReady = FALSE;
  BOOL m_bBulk = FALSE;
};

class CMouseFilterDlg : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CMouseFilterDlg(CWnd* parent = nullptr);
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  MCEventTypeChoice m_types;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnAll();
  afx_msg void OnNone();
  afx_msg void OnTypeChanged(NMHDR* header, LRESULT* result);
  void Fill();

  MCCheckList m_typeList;
  BOOL m_bReady = FALSE;
  BOOL m_bBulk = FALSE;
};
