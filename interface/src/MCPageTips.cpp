/*
 * Supplies tool tips for child controls in two steps. HitTest finds the child under the mouse and
 * registers it by window handle with its text left open; the tip control then asks for the text,
 * and NeedText turns the handle back into a control id and loads the string of that id.
 */
#include "MCPageTips.h"

#include <string.h>

namespace mcpagetips {

INT_PTR HitTest(const CWnd* owner, CPoint point, TOOLINFO* info) {
  if (!owner || !owner->m_hWnd) return -1;
  POINT screen = point;
  ::ClientToScreen(owner->m_hWnd, &screen);
  for (HWND child = ::GetWindow(owner->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const WORD id = (WORD)::GetDlgCtrlID(child);
    // Controls with the id -1, the usual one for static texts, cannot name a string and are passed
    // over.
    if (id == (WORD)-1 || !::IsWindowVisible(child)) continue;
    RECT r;
    ::GetWindowRect(child, &r);
    if (!::PtInRect(&r, screen)) continue;
    if (info) {
      info->hwnd = owner->m_hWnd;
      info->uId = (UINT_PTR)child;
      info->uFlags |= TTF_IDISHWND;
      info->lpszText = LPSTR_TEXTCALLBACK;
      if (!(::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) info->uFlags |= TTF_PF_NOTBUTTON | TTF_CENTERTIP;
    }
    return id;
  }
  return -1;
}

BOOL NeedText(NMHDR* hdr, LRESULT* result) {
  if (result) *result = 0;
  if (!hdr) return FALSE;
  TOOLTIPTEXT* tip = reinterpret_cast<TOOLTIPTEXT*>(hdr);
  if (!(tip->uFlags & TTF_IDISHWND)) return FALSE;
  const UINT id = (UINT)::GetDlgCtrlID((HWND)hdr->idFrom);
  if (id == 0) return FALSE;
  CString text;
  if (!text.LoadString(id)) return FALSE;
  const int newline = text.Find('\n');
  if (newline >= 0) text = text.Mid(newline + 1);
  // With the closing null, 79 characters just fill the 80 of szText.
  if (text.GetLength() > 79) return FALSE;
  strncpy(tip->szText, text, sizeof tip->szText - 1);
  tip->szText[sizeof tip->szText - 1] = '\0';
  tip->lpszText = tip->szText;
  tip->hinst = nullptr;
  return TRUE;
}

}  // namespace mcpagetips
