/*
 * Scrolls a line of text from right to left through a window. Each timer tick reaches Step through
 * OnScrollMarquee, which moves the text, adds a character at the right, drops one at the left and
 * asks for a repaint. Painting only draws the visible string between m_nLeft and m_nRight and
 * changes no scroll state. MCMarquee replaces the step width and can draw over a picture.
 */
#include "interface/controls/MCMarquee.h"

#include <math.h>

#include "platform/debug.h"

BEGIN_MESSAGE_MAP(SECMarquee, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
const UINT_PTR kScrollTimer = 1;
}

BOOL SECMarquee::Create(LPCTSTR text, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id)) return FALSE;
  // The text is set after the window exists, so that Restart can measure the client area.
  SetText(text ? text : "");
  return TRUE;
}

void SECMarquee::SetText(const CString& text) {
  m_strText = text;
  Restart();
}

void SECMarquee::Restart() {
  if (m_hWnd) GetClientRect(&m_rectStrip);
  m_strVisible.Empty();
  m_nNextChar = 0;
  // Both ends start at the right edge with nothing visible, so the text enters from there.
  m_nLeft = m_nRight = m_rectStrip.right;
  m_nGap = 0;
  m_bWrapped = FALSE;
}

BOOL SECMarquee::StartScrolling(UINT interval) {
  if (!m_hWnd) return FALSE;
  m_bStarted = SetTimer(kScrollTimer, interval) != 0;
  return m_bStarted;
}

void SECMarquee::StopScrolling() {
  if (m_hWnd) KillTimer(kScrollTimer);
  m_bStarted = FALSE;
}

void SECMarquee::OnTimer(UINT_PTR id) {
  if (id == kScrollTimer) OnScrollMarquee();
}

int SECMarquee::OnScrollMarquee() { return Step(1); }

int SECMarquee::Step(int delta) {
  if (!m_hWnd) return 1;
  CDC* dc = GetDC();
  CFont* oldFont = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
  m_nLeft -= delta;
  m_nRight -= delta;
  m_nGap -= delta;
  // While the gap lasts, blanks are fed in place of the text.
  const bool fromText = m_nGap < 1 && !m_strText.IsEmpty();
  const char ch = fromText ? m_strText[m_nNextChar] : ' ';
  const int w = dc->GetTextExtent(&ch, 1).cx;
  // A character is added once the right end lies within the strip, at most one a step. With the
  // edge at 200 and a width of 8, the end goes from 199 to 207, and seven steps of 1 later the
  // next one fits.
  if (m_nRight <= m_rectStrip.right) {
    m_nRight += w;
    m_strVisible += ch;
    // The wrap is reported with the first character added after the text's end, before a new start
    // is reported.
    if (m_bWrapped) {
      OnTextWrapped();
      m_bWrapped = FALSE;
    }
    if (fromText) {
      if (m_nNextChar == 0) OnTextStart();
      if (++m_nNextChar >= m_strText.GetLength()) {
        m_nNextChar = 0;
        // The gap is a share of the strip's width, rounded to whole pixels: 0.25 of 200 gives 50.
        m_nGap = (int)floor(m_rectStrip.Width() * m_fGap + 0.5);
        m_bWrapped = TRUE;
      }
    }
  }
  if (!m_strVisible.IsEmpty()) {
    const char first = m_strVisible[0];
    const int w0 = dc->GetTextExtent(&first, 1).cx;
    if (m_nLeft + w0 < 0) {
      // The left end moves by the width of the dropped character, so the rest stays in place: -9
      // with a width of 8 becomes -1.
      m_nLeft += w0;
      m_strVisible = m_strVisible.GetLength() == 1 ? CString(" ") : m_strVisible.Mid(1);
    }
  }
  if (oldFont) dc->SelectObject(oldFont);
  ReleaseDC(dc);
  Invalidate(TRUE);
  return 1;
}

BOOL SECMarquee::OnEraseBkgnd(CDC*) { return TRUE; }  // painting covers the strip

void SECMarquee::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}

void SECMarquee::DoPaint(CPaintDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_WINDOW));
  CFont* oldFont = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->SetTextColor(m_crText);
  CRect text(m_nLeft, m_rectStrip.top, m_nRight, m_rectStrip.bottom);
  dc->DrawText(m_strVisible, &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  dc->SetTextColor(oldColor);
  if (oldFont) dc->SelectObject(oldFont);
}

int MCMarquee::OnScrollMarquee() { return Step(m_nScrollDelta); }

void MCMarquee::DoPaint(CPaintDC* dc) {
  if (!m_pBackground) return SECMarquee::DoPaint(dc);
  if (!m_bStarted) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) {
    TRACE0("CreateCompatibleDC failed in SECMarquee::OnPaint");
    return;
  }
  CBitmap strip;
  if (!strip.CreateCompatibleBitmap(dc, m_rectStrip.Width(), m_rectStrip.Height())) {
    TRACE0("CreateCompatibleBitmap failed in SECMarquee::OnPaint");
    return;
  }
  CBitmap* old = mem.SelectObject(&strip);
  CRect whole(0, 0, m_rectStrip.Width(), m_rectStrip.Height());
  m_pBackground->Draw(&mem, whole, m_rectSource);
  CFont* oldFont = m_pFont ? mem.SelectObject(m_pFont) : nullptr;
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(m_crText);
  // The bitmap begins at zero, so the strip's left edge is taken off: with the strip at 10, a text
  // at 50 is drawn at 40.
  CRect text(m_nLeft - m_rectStrip.left, 0, m_nRight - m_rectStrip.left, m_rectStrip.Height());
  mem.DrawText(m_strVisible, &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  if (oldFont) mem.SelectObject(oldFont);
  dc->BitBlt(m_rectStrip.left, m_rectStrip.top, m_rectStrip.Width(), m_rectStrip.Height(), &mem, 0, 0, SRCCOPY);
  // The strip must leave the memory context before both are destroyed, as a selected bitmap cannot
  // be deleted.
  mem.SelectObject(old);
}
