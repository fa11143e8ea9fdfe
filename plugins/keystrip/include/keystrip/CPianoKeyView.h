// The keyboard left of the note bars: its keys line up with the pitch rows,
// a click sounds a key on the current track's output, a drag sounds each new
// key entered, the pointer's note goes to the status bar, and the right
// button offers the note-name format.
#pragma once

#include "interface/controls/MCBitmap.h"
#include "keystrip/CKeystripWnd.h"

class CPianoKeyView : public CKeystripPane {
  DECLARE_DYNCREATE(CPianoKeyView)
  DECLARE_MESSAGE_MAP()
 public:
  CPianoKeyView();

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnDraw(CDC* dc) override;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override;
  void UpdateCursor() override;

  int GetRowHeight() const { return m_nRowHeight; }
  // The view is 98 wide and 128 rows high.
  void SetRowHeight(int h) override;
  // The top of the note's row.
  int NOTEtoVP(int note) const { return (127 - note) * m_nRowHeight; }
  // y is clamped into the extent first: above the top is note 127, below
  // the bottom note 0.
  int VPtoNOTE(int y) const;
  // A note-on at full velocity and its note-off 250 ms later, on the device
  // and channel of the current track's voice (all voices: voice 0). Nothing
  // sounds without a current track or its engine data.
  void PlayNote(int note);
  void ShowNote(int) {}
  void UpdateStatus(int note);
  // The status text of a note in the frame's note format.
  CString StatusText(int note) const;
  int GetLastNote() const { return m_nLastNote; }
  // The note-format menu as the context menu shows it (a popup the caller
  // destroys); null when the menu resource is missing.
  HMENU MakeNoteMenu() const;

 protected:
  int NoteAt(CPoint devicePoint);
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint pt);

  int m_nRowHeight = 13;
  int m_nLastNote = 0;
  MCBitmap m_keys;
};
