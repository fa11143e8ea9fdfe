// The small edit in which one lyric syllable is typed over a note onset.
// The keys that end a syllable become codes for the owning lyric tool:
// Enter 1, Tab and Space 2, Shift+Tab 3, Esc 4, "-" 100, Shift+"-" 101.
// The mouse pointer stays visible while the edit is open: the user may
// click elsewhere in the score at any time.
#pragma once

#include "platform/framework.h"

class CLyricCursor;
class CLyricPoint;

// What the score's in-place edits share: the box grows with its text (room
// for three more characters), and it is drawn in the selection colour on
// the window colour.
void FitEditToText(CEdit* edit, CFont* font);
HBRUSH EditColors(CDC* dc);

class CLyricEdit : public CEdit {
 public:
  enum : UINT { kControlId = 100 };
  // A hidden child of the view with the lyric font of the preferences.
  CLyricEdit(CWnd* view, CLyricCursor* tool);
  ~CLyricEdit() override;
  CLyricEdit(const CLyricEdit&) = delete;
  CLyricEdit& operator=(const CLyricEdit&) = delete;

  // Shows the edit over the device rectangle (grown by one pixel each side
  // and moved one left) with the onset's lyric text, or none, all selected
  // and with the focus.
  void PlaceLyricEdit(CLyricPoint* point, const CRect& rect);
  CLyricPoint* GetLyricPoint() const { return m_pPoint; }
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnUpdate();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CLyricCursor* m_pTool;  // not owned
  CLyricPoint* m_pPoint;  // not owned
  CFont* m_pFont;         // owned
};
