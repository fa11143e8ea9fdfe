// The envelope value scale: five labels of the value axis and the two
// buttons that choose handles or lines for the envelope area.
#include <algorithm>

#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/states/Preferences.h"
#include "keystrip/CEnvelopeView.h"

// Draws the value axis beside the envelope area and switches that area between handles and lines.
// The area passes its record to SetEnvelopeInfo, which takes the limits, computes the value scale
// and sets the two buttons; OnDraw then places five labels from that state. InitView has to link
// the area first, since the buttons act on it and show its style.
IMPLEMENT_DYNCREATE(CEnvelopeCtrlView, CKeystripPane)

BEGIN_MESSAGE_MAP(CEnvelopeCtrlView, CKeystripPane)
ON_COMMAND(IDC_HANDLES, OnStyleHandles)
ON_COMMAND(IDC_LINES, OnStyleLines)
END_MESSAGE_MAP()

BOOL CEnvelopeCtrlView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                               CCreateContext* context) {
  if (!CKeystripPane::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  const struct {
    MCButton* button;
    const char* name;
    int y;
    UINT id;
  } buttons[] = {{&m_btnHandles, "HANDLES", 10, IDC_HANDLES}, {&m_btnLines, "LINES", 40, IDC_LINES}};
  for (const auto& b : buttons) {
    if (!b.button->Create(nullptr, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, b.y, 10, b.y), this, b.id)) continue;
    b.button->LoadBitmaps(b.name);
    b.button->SetTransparentColor(RGB(0, 0, 255));
    b.button->SetButtonMode(8);
    b.button->SetButtonStyle(MCButton::kToggle);
    b.button->SetDisabledState(2);
    b.button->SizeToContent();
    // The buttons stay disabled until SetEnvelopeInfo receives an envelope.
    b.button->EnableWindow(FALSE);
  }
  return TRUE;
}

void CEnvelopeCtrlView::InitView(MCOpusDoc* doc, CKeystripWnd* frame) {
  CKeystripPane::InitView(doc, frame);
  m_pArea = frame ? frame->GetEnvelopeView() : nullptr;
}

void CEnvelopeCtrlView::SetEnvelopeInfo(EnvelopeInfo* info) {
  m_pInfo = info;
  m_pEnvelope = info ? info->envelope : nullptr;
  if (!m_pEnvelope) {
    // Equal limits are also the sign for OnDraw that there is nothing to label.
    m_fLow = m_fHigh = 0.0f;
    if (m_btnHandles.m_hWnd) m_btnHandles.EnableWindow(FALSE);
    if (m_btnLines.m_hWnd) m_btnLines.EnableWindow(FALSE);
  } else {
    m_fLow = m_pEnvelope->GetLowerLimit();
    m_fHigh = m_pEnvelope->GetUpperLimit();
    CRect r;
    if (m_hWnd) GetClientRect(&r);
    // The lower limit lies 4 pixels above the bottom and the upper limit 4 pixels below the top:
    // in a pane 104 high, at y 100 and y 4.
    SetScaleParams((float)r.Height() - 4.0f, 4.0f, m_fLow, m_fHigh, m_fScale, m_fOffset);
    const int style = m_pArea ? m_pArea->GetDrawStyle() : 0;
    if ((style == 0 || style == 1) && m_btnHandles.m_hWnd && m_btnLines.m_hWnd) {
      m_btnHandles.EnableWindow(TRUE);
      m_btnLines.EnableWindow(TRUE);
      m_btnHandles.SetButtonState(style == 0 ? 1 : 0);
      m_btnLines.SetButtonState(style == 1 ? 1 : 0);
    }
  }
  SetNeedsDraw(1);
  if (m_hWnd) Invalidate(TRUE);
}

CPoint CEnvelopeCtrlView::GetTextPoint(float value, CString& text) {
  CRect r;
  if (m_hWnd) GetClientRect(&r);
  const int x = r.right - 3;
  // A zero scale means that none has been computed yet, and dividing by it is avoided.
  const int y = m_fScale == 0.0f ? 0 : (int)((value - m_fOffset) / m_fScale + 0.5f);
  text.Format("%d", (int)value);
  return CPoint(x, y);
}

void CEnvelopeCtrlView::OnPreDraw(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  r.OffsetRect(GetScrollOffset());
  VPtoLP(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNSHADOW));
}

void CEnvelopeCtrlView::OnDraw(CDC* dc) {
  if (m_fLow == m_fHigh) return;
  const int saved = dc->SaveDC();
  dc->SelectObject(CFont::FromHandle((HFONT)::GetStockObject(DEFAULT_GUI_FONT)));
  dc->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->SetBkColor(::GetSysColor(COLOR_BTNSHADOW));
  dc->SetTextAlign(TA_RIGHT);
  dc->SetBkMode(OPAQUE);
  const int h = dc->GetTextExtent("000").cy;
  // Limits of 0 and 127 give a step of 31.75, and the labels, cut to whole numbers, read 0, 31,
  // 63, 95 and 127.
  const float step = (m_fHigh - m_fLow) / 4;
  for (int i = 0; i <= 4; ++i) {
    CString text;
    CPoint p = GetTextPoint(m_fLow + i * step, text);
    // The end labels are shifted inwards to stay in the pane. With text 16 high the lowest moves
    // up 12, the middle ones 8 and the top one 4.
    p.y -= (int)(h * (i == 0 ? 0.75 : i == 4 ? 0.25 : 0.5) + 0.5);
    p += GetScrollOffset();
    VPtoLP(&p, 1);
    dc->TextOut(p.x, p.y, text);
  }
  dc->RestoreDC(saved);
}

void CEnvelopeCtrlView::OnStyleHandles() {
  // The style is set first, because SetEnvelopeInfo reads it back from the area to set the
  // buttons.
  if (m_pArea) m_pArea->SetDrawStyle(0);
  SetEnvelopeInfo(m_pInfo);
}

void CEnvelopeCtrlView::OnStyleLines() {
  if (m_pArea) m_pArea->SetDrawStyle(1);
  SetEnvelopeInfo(m_pInfo);
}
