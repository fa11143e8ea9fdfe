/*
 * Shows a time in large digits, with optional unit labels below, as a child window that paints
 * through a cached bitmap. Settings are loaded in the constructor and stored in the destructor.
 * RecalcLayout measures the texts for the current format and fonts, places the two rectangles and
 * sizes the window; the setters don't do this, so it has to run after a change of format, font or
 * label visibility. OnPaint calls Draw when the bitmap is stale and otherwise just copies from it.
 */
#include "app/CTimeDisplay.h"

#include "interface/controls/MCTimeEdit.h"
#include "kernwood/states/Preferences.h"

namespace {

const char kSection[] = "Settings\\Time";

// The caller owns the result. It is null if the font can't be created, and layout and drawing then
// leave out the line that uses it.
CFont* MakeFont(const LOGFONT& lf) {
  auto* font = new CFont;
  if (!font->CreateFontIndirect(&lf)) {
    delete font;
    return nullptr;
  }
  return font;
}

// A null font leaves the stored preference as it was.
void SaveFont(const char* key, CFont* font) {
  if (!font) return;
  LOGFONT lf{};
  if (font->GetLogFont(&lf)) SaveFontPreference(kSection, key, lf);
}

// The height of the digits without the room above them.
int DigitHeight(CDC& dc) {
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  // Measures the font now selected in the DC. Digits have no descenders, so the ascent less its
  // internal leading is enough: 19 less 3 gives 16.
  return tm.tmAscent - tm.tmInternalLeading;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTimeDisplay, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

CTimeDisplay::CTimeDisplay() {
  m_crBackground = (COLORREF)LoadIntPreference(kSection, "Background Color", 0);
  // COLORREF keeps red in the low byte, so the defaults are red digits (255) and yellow labels
  // (65535) on black (0).
  m_crTime = (COLORREF)LoadIntPreference(kSection, "Time Color", 255);
  m_crUnits = (COLORREF)LoadIntPreference(kSection, "Units Color", 65535);
  m_nTimeFormat = LoadIntPreference(kSection, "Time Format", MCTimeEdit::s_nFormat);
  m_bUnitsVisible = LoadIntPreference(kSection, "Units Visible", 0) != 0;
  LOGFONT lf{};
  LoadFontPreference(kSection, "Time Font", "Arial", -21, 0, 0, 0, 1, lf);
  m_pTimeFont = MakeFont(lf);
  // Cleared so that no field of the time font carries over into the units font.
  lf = LOGFONT{};
  LoadFontPreference(kSection, "Units Font", "Arial", -8, 0, 0, 0, 1, lf);
  m_pUnitsFont = MakeFont(lf);
}

// Settings are written while the fonts still exist, since SaveFont reads their LOGFONT.
CTimeDisplay::~CTimeDisplay() {
  SaveIntPreference(kSection, "Background Color", (int)m_crBackground);
  SaveIntPreference(kSection, "Time Color", (int)m_crTime);
  SaveIntPreference(kSection, "Units Color", (int)m_crUnits);
  SaveIntPreference(kSection, "Time Format", m_nTimeFormat);
  SaveIntPreference(kSection, "Units Visible", m_bUnitsVisible ? 1 : 0);
  SaveFont("Time Font", m_pTimeFont);
  SaveFont("Units Font", m_pUnitsFont);
  // The window goes first, so that nothing paints with what is deleted next.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  delete m_pTimeFont;
  delete m_pUnitsFont;
  delete m_pBitmap;
}

// The window starts with no size at the parent's origin. RecalcLayout sizes it but doesn't move
// it, so placing it is left to the caller.
BOOL CTimeDisplay::Create(CWnd* parent, DWORD style, UINT id) {
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
  return CWnd::Create(cls, nullptr, style | WS_CHILD, CRect(0, 0, 0, 0), parent, id) ? 1 : 0;
}

// Gives a sample text whose width stands for the format, so the window keeps its size while the
// time runs. Formats without a case use the six digits.
const char* CTimeDisplay::SizingText(int format) {
  switch (format) {
    case 0: return "000:00";
    case 1: return "000:00:000";
    case 2: return "000:00:0.00";
    // Clock times and quarters are measured at their own width, which is
    // more than the general text: their digits would be cut off otherwise.
    case 4: return "0:00:00.000";
    case 5: return "0000:000";
    default: return "000000";
  }
}

void CTimeDisplay::UnitLabels(int format, const char*& left, const char*& centre, const char*& right) {
  // Formats without a label get empty strings, never null, because Draw calls strlen on all three.
  left = centre = right = "";
  switch (format) {
    case 0:
      left = "Bar";
      right = "Beat";
      break;
    case 1:
    case 2:
      left = "Bar";
      centre = "Beat";
      right = "Tick";
      break;
    case 4:
      left = "Hr";
      centre = "Min";
      right = "Sec";
      break;
    default: break;
  }
}

// Works out both rectangles from the origin, then adds a margin of 6 on each side. With digits 100
// by 16, labels 6 high and an inset of 8, the time ends at (6,6)-(106,22), the labels at
// (14,28)-(98,34) and the window at 112 by 40.
void CTimeDisplay::RecalcLayout() {
  CClientDC dc(m_hWnd);
  m_rectTime.SetRectEmpty();
  m_rectUnits.SetRectEmpty();
  if (m_pTimeFont) {
    CFont* old = dc.SelectObject(m_pTimeFont);
    CSize size = dc.GetTextExtent(SizingText(m_nTimeFormat));
    m_rectTime.SetRect(0, 0, size.cx, DigitHeight(dc));
    dc.SelectObject(old);
  }
  if (m_bUnitsVisible && m_pUnitsFont) {
    CFont* old = dc.SelectObject(m_pUnitsFont);
    m_rectUnits = m_rectTime;
    m_rectUnits.OffsetRect(0, m_rectTime.Height());
    m_rectUnits.bottom = m_rectUnits.top + DigitHeight(dc);
    m_rectUnits.OffsetRect(0, 6);
    int inset = dc.GetTextExtent("00").cx;
    // Pulls the labels in from both ends by the width of two digits in the units font, so that the
    // outer ones stand nearer to the middle of their digit groups.
    m_rectUnits.DeflateRect(inset, 0);
    dc.SelectObject(old);
  }
  const bool units = m_bUnitsVisible && m_pUnitsFont;
  CRect all = m_rectTime;
  if (units) all.UnionRect(&m_rectTime, &m_rectUnits);
  all.InflateRect(6, 6);
  m_rectTime.OffsetRect(6, 6);
  if (units) m_rectUnits.OffsetRect(6, 6);
  Changed();
  if (m_hWnd) SetWindowPos(nullptr, 0, 0, all.Width(), all.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTimeDisplay::SetTime(const MCTime& time, BOOL redraw) {
  m_time = time;
  Changed();
  // Invalidate with UpdateWindow paints at once, without waiting for the message queue. Without
  // redraw, the new time appears at the next paint.
  if (redraw && m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

void CTimeDisplay::SetBackgroundColor(COLORREF color) {
  m_crBackground = color;
  Changed();
}

void CTimeDisplay::SetTimeColor(COLORREF color) {
  m_crTime = color;
  Changed();
}

void CTimeDisplay::SetUnitsColor(COLORREF color) {
  m_crUnits = color;
  Changed();
}

void CTimeDisplay::SetTimeFormat(int format) {
  m_nTimeFormat = format;
  Changed();
}

void CTimeDisplay::SetUnitsVisible(BOOL visible) {
  m_bUnitsVisible = visible ? TRUE : FALSE;
  Changed();
}

// Takes ownership: the former font is deleted here and the new one in the destructor, so it must
// come from new and must not also serve as the units font. Passing the current font again is
// harmless, and null hides the digits.
void CTimeDisplay::SetTimeFont(CFont* font) {
  if (font != m_pTimeFont) delete m_pTimeFont;
  m_pTimeFont = font;
  Changed();
}

void CTimeDisplay::SetUnitsFont(CFont* font) {
  if (font != m_pUnitsFont) delete m_pUnitsFont;
  m_pUnitsFont = font;
  Changed();
}

// Paints the whole client area whatever part needs updating, because the result is kept in the
// bitmap for later paints.
void CTimeDisplay::Draw(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->DrawEdge(&rc, EDGE_SUNKEN, BF_RECT);
  CRect inside = rc;
  // The sunken edge is two pixels thick, so the fill starts inside it.
  inside.DeflateRect(2, 2);
  dc->FillSolidRect(&inside, m_crBackground);
  dc->SetBkMode(TRANSPARENT);
  if (m_pTimeFont) {
    CString text;
    MCTime time(m_time);
    MCTimeEdit::FormatTimeString(text, time, m_nTimeFormat, FALSE, FALSE);
    CFont* old = dc->SelectObject(m_pTimeFont);
    dc->SetTextColor(m_crTime);
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    dc->TextOut(m_rectTime.CenterPoint().x, m_rectTime.bottom - 1, text);
    dc->SelectObject(old);
  }
  if (m_bUnitsVisible && m_pUnitsFont) {
    const char *left, *centre, *right;
    UnitLabels(m_nTimeFormat, left, centre, right);
    CFont* old = dc->SelectObject(m_pUnitsFont);
    dc->SetTextColor(m_crUnits);
    const int y = m_rectUnits.bottom;
    dc->SetTextAlign(TA_LEFT | TA_BASELINE);
    dc->TextOut(m_rectUnits.left, y, left, (int)strlen(left));
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    dc->TextOut(m_rectUnits.CenterPoint().x, y, centre, (int)strlen(centre));
    dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
    dc->TextOut(m_rectUnits.right, y, right, (int)strlen(right));
    dc->SelectObject(old);
  }
}

void CTimeDisplay::OnPaint() {
  // Created before the early returns, since beginning the paint validates the region; without
  // that, WM_PAINT would keep coming.
  CPaintDC dc(m_hWnd);
  CRect update = dc.m_ps.rcPaint;
  if (update.IsRectEmpty()) return;
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  if (!m_pBitmap) {
    m_pBitmap = new CBitmap;
    // Made from the window's DC: a bitmap compatible with the new memory DC would be monochrome.
    // On failure the pointer is cleared, so the next paint tries again.
    if (!m_pBitmap->CreateCompatibleBitmap(&dc, rc.Width(), rc.Height())) {
      delete m_pBitmap;
      m_pBitmap = nullptr;
      return;
    }
    Changed();
  }
  CBitmap* old = mem.SelectObject(m_pBitmap);
  if (m_bNeedRedraw) {
    Draw(&mem);
    m_bNeedRedraw = FALSE;
  }
  dc.BitBlt(update.left, update.top, update.Width(), update.Height(), &mem, update.left, update.top, SRCCOPY);
  // The bitmap must leave the DC, as GDI can't delete one that is still selected when OnSize or
  // the destructor drops it.
  mem.SelectObject(old);
}

// Reports the background as erased; the copy in OnPaint covers it, and erasing first would
// flicker.
BOOL CTimeDisplay::OnEraseBkgnd(CDC*) { return TRUE; }

// The bitmap has the old client size, so it is dropped and OnPaint makes a new one. An empty size
// keeps it, as there is nothing to paint.
void CTimeDisplay::OnSize(UINT, int cx, int cy) {
  if (cx <= 0 || cy <= 0) return;
  delete m_pBitmap;
  m_pBitmap = nullptr;
  Changed();
}
