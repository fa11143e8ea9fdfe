// A colour well: a push button that shows its colour and, when clicked,
// lets the user choose another with the colour dialog. A change is told to
// the parent with message 0x465 (wParam the button's id, lParam the colour).
#pragma once

#include "platform/framework.h"

#define WM_MCCOLORCHANGED 0x465

class MCColorButton : public CButton {
  DECLARE_MESSAGE_MAP()
 public:
  MCColorButton() = default;
  // Takes over the dialog's button of the id.
  BOOL Attach(UINT id, CWnd* parent);
  COLORREF GetColor() const { return m_color; }
  // Shows the colour; no message to the parent.
  void SetColor(COLORREF color);
  // The two display options of the well: a text beside the colour, and a
  // drop-down arrow. Both off shows the colour alone.
  void SetShowText(int show) { m_bShowText = show; }
  void SetShowArrow(int show) { m_bShowArrow = show; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnClicked();
  COLORREF m_color = 0;
  int m_bShowText = 1;
  int m_bShowArrow = 1;
};
