// A one-line strip of text that scrolls from right to left, repeating with a
// gap, over the window's colour (SECMarquee) or over a picture (MCMarquee).
#pragma once

#include "interface/controls/MCBitmap.h"
#include "platform/framework.h"

class SECMarquee : public CWnd {
 public:
  SECMarquee() = default;
  ~SECMarquee() override = default;

  BOOL Create(LPCTSTR text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
  void SetText(const CString& text);
  CString GetText() const { return m_strText; }
  CString GetVisibleText() const { return m_strVisible; }
  void SetMarqueeFont(CFont* font) { m_pFont = font; }
  void SetTextColor(COLORREF color) { m_crText = color; }
  // The gap between repetitions, as a fraction of the strip's width.
  void SetGapFraction(float fraction) { m_fGap = fraction; }
  // Scrolls one step every interval milliseconds.
  BOOL StartScrolling(UINT interval);
  void StopScrolling();
  BOOL IsStarted() const { return m_bStarted; }
  int GetLeft() const { return m_nLeft; }
  int GetRight() const { return m_nRight; }

  // One step of scrolling; 1.
  virtual int OnScrollMarquee();
  virtual void DoPaint(CPaintDC* dc);

 protected:
  // Called when the text starts again and after it has wrapped.
  virtual void OnTextStart() {}
  virtual void OnTextWrapped() {}
  int Step(int delta);
  void Restart();

  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  CString m_strText;
  CString m_strVisible;
  int m_nNextChar = 0;
  int m_nLeft = 0;
  int m_nRight = 0;
  int m_nGap = 0;
  float m_fGap = 0.5f;
  BOOL m_bWrapped = FALSE;
  CRect m_rectStrip;
  COLORREF m_crText = RGB(0, 0, 0);
  CFont* m_pFont = nullptr;
  BOOL m_bStarted = FALSE;
};

class MCMarquee : public SECMarquee {
 public:
  MCMarquee() = default;
  ~MCMarquee() override = default;
  // The picture stays the caller's.
  void SetBackground(MCBitmap* picture, CRect source) {
    m_pBackground = picture;
    m_rectSource = source;
  }
  int GetScrollDelta() const { return m_nScrollDelta; }
  void SetScrollDelta(int delta) { m_nScrollDelta = delta; }
  int OnScrollMarquee() override;
  void DoPaint(CPaintDC* dc) override;

 private:
  MCBitmap* m_pBackground = nullptr;
  CRect m_rectSource;
  int m_nScrollDelta = 1;
};
