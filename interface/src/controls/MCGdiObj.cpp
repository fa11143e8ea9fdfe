/*
 * Keeps pens and brushes for reuse by style, width and colour, and remembers what they replaced in
 * a device context so that it can be put back. MCGdiObj is one shared object, so its held and
 * previous objects describe a single drawing sequence at a time. MCFont collects font settings and
 * builds the real font when it is next needed. In both classes a selection is meant to be followed
 * by its deselection on the same context.
 */
#include "interface/controls/MCGdiObj.h"

#include <string.h>

MCGdiObj& MCGdiObj::GetGdiObj() {
  static MCGdiObj s_gdiobj;
  return s_gdiobj;
}

MCGdiObj::~MCGdiObj() {
  for (auto& e : m_pens) delete e.second;
  for (auto& e : m_brushes) delete e.second;
}

CPen* MCGdiObj::GetPen(UINT style, int width, COLORREF color) {
  // A new key inserts a null pointer, and the reference lets the new pen be stored without a
  // second lookup. The cache owns the pen, so callers must not delete it.
  CPen*& pen = m_pens[Key{style, width, color}];
  if (!pen) {
    pen = new CPen;
    pen->CreatePen((int)style, width, color);
  }
  return pen;
}

CBrush* MCGdiObj::GetSolidBrush(COLORREF color) {
  CBrush*& brush = m_brushes[Key{0, 0, color}];
  if (!brush) {
    brush = new CBrush;
    brush->CreateSolidBrush(color);
  }
  return brush;
}

CPen* MCGdiObj::SelectPen(CDC* dc, UINT style, int width, COLORREF color) {
  // While optimising, a held pen stays selected whatever style, width or colour is asked for.
  if (m_optimize && m_pHeldPen) return m_pPrevPen;
  CPen* pen = GetPen(style, width, color);
  // A second selection without a deselection keeps the first one's previous
  // pen (and needs no wrapper of the one it replaces).
  if (!m_pHeldPen)
    m_pPrevPen = dc->SelectObject(pen);
  else
    dc->SelectBoth(pen->m_hObject);
  m_pHeldPen = pen;
  return m_pPrevPen;
}

CPen* MCGdiObj::DeselectPen(CDC* dc) {
  // While optimising, the pen stays in the context, and SetOptimize later puts the previous one
  // back.
  if (m_optimize) return m_pPrevPen;
  CPen* out = m_pHeldPen;
  if (m_pPrevPen) dc->SelectBoth(m_pPrevPen->m_hObject);
  m_pPrevPen = nullptr;
  m_pHeldPen = nullptr;
  return out;
}

void MCGdiObj::SelectSolidBrush(CDC* dc, COLORREF color) {
  if (m_optimize && m_pHeldBrush) return;
  CBrush* brush = GetSolidBrush(color);
  // The brush replaced is kept by its handle: every band drawn selects one,
  // and a wrapper for it would be made and looked up for nothing.
  const HGDIOBJ previous = dc->SelectBoth(brush->m_hObject);
  // Only the first selection records what it replaced. After red and then blue, the brush to
  // restore is still the one from before red.
  if (!m_pHeldBrush) m_hPrevBrush = previous;
  m_pHeldBrush = brush;
}

void MCGdiObj::DeselectBrush(CDC* dc) {
  if (m_optimize) return;
  if (m_hPrevBrush) dc->SelectBoth(m_hPrevBrush);
  m_hPrevBrush = nullptr;
  m_pHeldBrush = nullptr;
}

// Any value but 1 ends the held selections, so dc must be the context they were made in.
void MCGdiObj::SetOptimize(CDC* dc, int on) {
  if (on != 1) {
    // The wrappers of the objects put back out are not wanted.
    if (m_pPrevPen) dc->SelectBoth(m_pPrevPen->m_hObject);
    if (m_hPrevBrush) dc->SelectBoth(m_hPrevBrush);
    m_pPrevPen = nullptr;
    m_hPrevBrush = nullptr;
    m_pHeldPen = nullptr;
    m_pHeldBrush = nullptr;
  }
  m_optimize = on;
}

CFont* MCFont::s_pFontLast = nullptr;
COLORREF MCFont::s_colorLast = 0;

MCFont::MCFont() {
  memset(&m_lf, 0, sizeof m_lf);
  m_lf.lfHeight = -14;
  m_lf.lfWeight = 400;
  m_lf.lfCharSet = 1;
  strcpy(m_lf.lfFaceName, "Arial");
}

MCFont::~MCFont() = default;

void MCFont::SetFontName(const CString& face) {
  strncpy(m_lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  // strncpy writes no closing zero when the name fills the space, so names are cut to LF_FACESIZE
  // - 1 characters and closed here.
  m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
  m_flags |= kChanged;
}

void MCFont::SetFontHeight(int height) {
  m_lf.lfHeight = height;
  m_flags |= kChanged;
}

void MCFont::SetFontWidth(int width) {
  m_lf.lfWidth = width;
  m_flags |= kChanged;
}

// At 96 pixels per inch, 12 points become 12 * 96 / 72 = 16 pixels, and GetFontPointSize turns 16
// back into 12.
void MCFont::SetFontPointSize(int points, int pixelsPerInch) { SetFontHeight(MulDiv(points, pixelsPerInch, 72)); }

int MCFont::GetFontPointSize(int pixelsPerInch) const {
  return pixelsPerInch ? MulDiv(m_lf.lfHeight, 72, pixelsPerInch) : 0;
}

void MCFont::SetFontStyle(int bold, int italic, int underline) {
  m_lf.lfWeight = bold ? 700 : 400;
  m_lf.lfItalic = italic ? 1 : 0;
  m_lf.lfUnderline = underline ? 1 : 0;
  m_flags |= kChanged;
}

void MCFont::SetEscapement(int tenths) {
  m_lf.lfEscapement = tenths;
  m_flags |= kChanged;
}

void MCFont::SetCharSet(int charSet) {
  m_lf.lfCharSet = (BYTE)charSet;
  m_flags |= kChanged;
}

void MCFont::SetFontColor(COLORREF color) {
  m_color = color;
  m_flags |= kColor;
}

CFont* MCFont::GetFont(CDC* dc) {
  if (m_flags & kChanged) {
    // A font selected in the context is put back out before it is deleted.
    if (dc && m_font.m_hObject && dc->GetCurrentFont() && dc->GetCurrentFont()->m_hObject == m_font.m_hObject &&
        s_pFontLast)
      dc->SelectObject(s_pFontLast);
    // A CFont holds one handle, so the old font must go before the new one is attached. The
    // setters only mark the change, and several of them cost one rebuild.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
    m_flags &= (BYTE)~kChanged;
  }
  return &m_font;
}

CFont* MCFont::SelectFont(CDC* dc) {
  // The lock is held until DeselectFont, so each SelectFont needs its DeselectFont. The font and
  // colour remembered in between are static, shared by the instances.
  m_lock.Lock();
  CFont* font = GetFont(dc);
  if (m_flags & kColor) s_colorLast = dc->SetTextColor(m_color);
  s_pFontLast = dc->SelectObject(font);
  m_flags |= kSelected;
  return s_pFontLast;
}

CFont* MCFont::DeselectFont(CDC* dc) {
  if (m_flags & kColor) dc->SetTextColor(s_colorLast);
  // A colour lasts for one selection. SetFontColor must be called again before the next.
  m_flags &= (BYTE)~kColor;
  CFont* out = s_pFontLast ? dc->SelectObject(s_pFontLast) : &m_font;
  m_flags &= (BYTE)~kSelected;
  m_lock.Unlock();
  return out;
}

void MCFont::SaveLogFont(LOGFONT* out) {
  if (out) *out = m_lf;
}

void MCFont::RestoreLogFont(LOGFONT in) {
  m_lf = in;
  m_flags |= kChanged;
}
