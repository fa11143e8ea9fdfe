// Controls that let the user pick staves of a document: a combo box whose
// edit field also takes typed track numbers ("1-3, 4"), a plain list box, a
// report list with a check mark before each row, and a check list of staves.
// They list the staves that have engine data and a track name, by that
// name's first line.
#pragma once

#include "platform/framework.h"

class ECBase;
class MCEventList;
class MCOpusDoc;

// Sent to the parent of an editable track box when Enter confirmed a valid
// selection (both parameters 0).
#define WM_MC_TRACKBOX_VALID 0x3100

enum : UINT {
  IDS_MC_TRACKS_INVALID = 11505,
  IDS_MC_TRACK_NUMBERED = 11540,
  IDS_MC_TRACK_UNNAMED = 11541,
};

class MCTrackBox : public CComboBox {
 public:
  // The largest staff number an element can carry; typed numbers beyond it
  // are refused.
  enum { kMaxTrackNumber = 2046 };

  MCTrackBox() = default;
  virtual void SetDocument(MCOpusDoc* doc, int refresh);
  virtual void RefreshTracks();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  int GetEditable() const { return (m_bFlags & 1) ? 1 : 0; }
  void SetEditable(int editable) { m_bFlags = (BYTE)(editable ? m_bFlags | 1 : m_bFlags & ~1); }
  int GetDisplayTrackNum() const { return (m_bFlags & 2) ? 1 : 0; }
  void SetDisplayTrackNum(int show) { m_bFlags = (BYTE)(show ? m_bFlags | 2 : m_bFlags & ~2); }

  // Selects the row of the edit field's text, or adds the text as a row
  // when it is a valid track-number text. 1 when a row is selected after.
  int ValidateSelection();
  // The track numbers of the selected row appended; their count.
  int GetTracks(CWordArray& tracks);
  // A typed combination: items split at blanks, commas, colons and
  // semicolons, each a number or a range "first-last" of numbers from 1 to
  // kMaxTrackNumber, first not above last. The array is emptied, then filled
  // in order without repeats; any other item refuses the whole text (0).
  static int ParseStringForTracks(CString text, CWordArray& tracks);

 protected:
  BYTE m_bFlags = 0;
  MCOpusDoc* m_pDoc = nullptr;
};

class MCTrackList : public CListBox {
 public:
  void SetDocument(MCOpusDoc* doc, int refresh);
  void RefreshTracks();

 protected:
  MCOpusDoc* m_pDoc = nullptr;
};

class MCCheckList : public CListCtrl {
  DECLARE_MESSAGE_MAP()
 public:
  enum { kUnchecked = 1, kChecked = 2 };
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int withChecks);
  int SubclassCheckList(UINT id, CWnd* parent, int withChecks);
  int GetCheck(UINT row) const;
  void SetCheck(UINT row, int checked);
  void ToggleCheck(UINT row);

 protected:
  virtual void InitWindow(int withChecks);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  CImageList m_stateImages;
};

class MCTrackCheckList : public MCCheckList {
 public:
  void SetDocument(MCOpusDoc* doc, int refresh);
  void RefreshTracks();
  // The staves of the checked rows, in row order; their count.
  int GetSelectedTracks(MCEventList& staves);

 protected:
  MCOpusDoc* m_pDoc = nullptr;
};
