// The counter of the time bar: one time in large digits, in a format of the
// time edit, optionally with unit labels under it, in the user's colours and
// fonts (kept in "Settings\Time"). It paints from an off-screen bitmap that
// is drawn again only after something changed.
//
// The bar that holds it makes it with Create(parent, WS_VISIBLE, id), then
// calls RecalcLayout, which sizes the window to its contents, and resizes
// itself; after changing the format, the units line or a font it calls
// RecalcLayout again.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class CTimeDisplay : public CWnd {
 public:
  // Reads the settings and makes the fonts.
  CTimeDisplay();
  // Writes the settings back and deletes the fonts and the bitmap.
  ~CTimeDisplay() override;

  // A child window with an empty rectangle; 1 on success, 0 otherwise.
  virtual BOOL Create(CWnd* parent, DWORD style, UINT id);
  // Measures the format's widest text and sizes the window to it.
  virtual void RecalcLayout();

  void SetTime(const MCTime& time, BOOL redraw);
  const MCTime& GetTime() const { return m_time; }
  void SetBackgroundColor(COLORREF color);
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  void SetTimeColor(COLORREF color);
  COLORREF GetTimeColor() const { return m_crTime; }
  void SetUnitsColor(COLORREF color);
  COLORREF GetUnitsColor() const { return m_crUnits; }
  void SetTimeFormat(int format);
  int GetTimeFormat() const { return m_nTimeFormat; }
  void SetUnitsVisible(BOOL visible);
  BOOL GetUnitsVisible() const { return m_bUnitsVisible; }
  // Take ownership of the font (null for none), deleting the one before.
  void SetTimeFont(CFont* font);
  CFont* GetTimeFont() const { return m_pTimeFont; }
  void SetUnitsFont(CFont* font);
  CFont* GetUnitsFont() const { return m_pUnitsFont; }

  const CRect& GetTimeRect() const { return m_rectTime; }
  const CRect& GetUnitsRect() const { return m_rectUnits; }
  BOOL NeedsRedraw() const { return m_bNeedRedraw; }

  // The widest text of a format and its labels (left, centre, right; empty
  // for none).
  static const char* SizingText(int format);
  static void UnitLabels(int format, const char*& left, const char*& centre, const char*& right);

 protected:
  // Draws the whole display into the bitmap's DC.
  virtual void Draw(CDC* dc);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void Changed() { m_bNeedRedraw = TRUE; }

  BOOL m_bNeedRedraw = TRUE;
  BOOL m_bUnitsVisible = FALSE;
  COLORREF m_crBackground = RGB(0, 0, 0);
  COLORREF m_crTime = RGB(255, 0, 0);
  COLORREF m_crUnits = RGB(255, 255, 0);
  int m_nTimeFormat = 1;
  MCTime m_time;
  CFont* m_pTimeFont = nullptr;
  CFont* m_pUnitsFont = nullptr;
  CBitmap* m_pBitmap = nullptr;
  CRect m_rectTime;
  CRect m_rectUnits;
};
