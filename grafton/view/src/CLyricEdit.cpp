/*
 * Puts an edit control over a lyric point in the score so that its text can be typed in place.
 * PlaceLyricEdit moves, fills and shows the control, and each update of the text refits the window
 * around it. Keys that end an entry go to the lyric tool as codes, and the control itself never
 * writes the text back to the lyric.
 */
#include "grafton/CLyricEdit.h"

#include "grafton/CLyricCursor.h"
#include "grafton/CLyricRuler.h"
#include "grafton/CMusicCursor.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

BEGIN_MESSAGE_MAP(CLyricEdit, CEdit)
ON_WM_SETCURSOR()
ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CLyricEdit::CLyricEdit(CWnd* view, CLyricCursor* tool) : m_pTool(tool), m_pPoint(nullptr), m_pFont(new CFont) {
  Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), view, kControlId);
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Lyric Font", "Arial", -12, 0, 0, 0, 1, lf);
  m_pFont->CreateFontIndirect(&lf);
  SetFont(m_pFont, TRUE);
  // The pointer is left showing: hiding it here would leave the user
  // without a pointer over the whole score for as long as the edit is open.
}

CLyricEdit::~CLyricEdit() {
  // The window goes first, because it still uses the font deleted on the next line.
  DestroyWindow();
  delete m_pFont;
}

void CLyricEdit::PlaceLyricEdit(CLyricPoint* point, const CRect& rect) {
  CRect r = rect;
  // A rect of (10, 20, 50, 40) becomes (8, 19, 50, 41). Only its left and top last, since OnUpdate
  // below replaces the size with one fitted to the text.
  r.InflateRect(1, 1);
  r.OffsetRect(-1, 0);
  SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  m_pPoint = point;
  CString text;
  if (point && point->m_pLyric) text = point->m_pLyric->GetText();
  SetWindowText(text);
  OnUpdate();
  ShowWindow(SW_SHOW);
  SetFocus();
  SetSel(0, -1);
  ScrollCaret();
}

BOOL CLyricEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const int shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Zero leaves the key to the edit. A key with a code is swallowed even without a tool, so no
    // tab, space or hyphen gets into the text.
    int code = 0;
    switch (msg->wParam) {
      case VK_TAB: code = shift ? CLyricCursor::kPrevious : CLyricCursor::kNext; break;
      case VK_RETURN: code = CLyricCursor::kEnter; break;
      case VK_ESCAPE: code = CLyricCursor::kEscape; break;
      case VK_SPACE: code = CLyricCursor::kNext; break;
      case VK_OEM_MINUS: code = shift ? CLyricCursor::kExtender : CLyricCursor::kHyphen; break;
      default: break;
    }
    if (code) {
      // The tool may close (delete) this edit: nothing of it is used after.
      if (m_pTool) m_pTool->EndLyricEdit(code);
      return TRUE;
    }
  }
  return CEdit::PreTranslateMessage(msg);
}

BOOL CLyricEdit::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(CMusicCursor::IBeamCursor());
  return TRUE;
}

void FitEditToText(CEdit* edit, CFont* font) {
  CString text;
  edit->GetWindowText(text);
  // Three spare characters leave room for the next typing. An extent of 40 by 15 gives a 43 by 19
  // window with its text rectangle at (0, 2, 40, 17).
  text += "XXX";
  CClientDC dc(edit->m_hWnd);
  CFont* old = dc.SelectObject(font);
  CSize size = dc.GetTextExtent(text);
  dc.SelectObject(old);
  edit->SetWindowPos(nullptr, 0, 0, size.cx + 3, size.cy + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect format(0, 2, size.cx, size.cy + 2);
  edit->SetRect(&format);
}

HBRUSH EditColors(CDC* dc) {
  // One colour serves as text background and as brush, so letters do not stand in boxes of another
  // shade.
  const COLORREF back = ::GetSysColor(COLOR_WINDOW);
  dc->SetTextColor(SCSelection::s_color);
  dc->SetBkColor(back);
  return (HBRUSH)MCGdiObj::GetGdiObj().GetSolidBrush(back)->GetSafeHandle();
}

void CLyricEdit::OnUpdate() { FitEditToText(this, m_pFont); }

HBRUSH CLyricEdit::CtlColor(CDC* dc, UINT) { return EditColors(dc); }
