// Dialogs from template tables, the dialog manager and the *DlgItem* calls.
#include <QApplication>
#include <map>
#include <mutex>

#include "ctl_internal.h"

namespace pfui {
bool TopmostWindowShown(HWND except);  // windows.cpp
}

namespace pfctl {
void RegisterButtonClasses();
void RegisterEditClass();
void RegisterListClasses();
void RegisterScrollBarClass();
void RegisterCommonClasses();
void RegisterTabClass();
}  // namespace pfctl

using namespace pfctl;

namespace {

// A registered table is held by pointer: the templates are not copied, so the array must stay
// alive until UnregisterDialogTable drops the entry.
struct Table {
  std::string module;
  const PfDialogTemplate* templates;
  size_t count;
};
std::mutex g_tablesLock;
// Function-local, so a table registered from another file's static constructor finds the vector
// already built, whatever the order of initialisation.
std::vector<Table>& Tables() {
  static std::vector<Table> t;
  return t;
}

// What the manager remembers about a dialog. The entry is made right after the window is created
// and erased in WM_NCDESTROY, so messages sent during creation find none.
struct DlgState {
  HFONT font = nullptr;
  // True when the font was created for this dialog and must be deleted with it; the stock font
  // must not be.
  bool ownFont = false;
  int baseX = 0, baseY = 0;
  // Set by EndDialog; the modal loop stops once it sees it.
  bool ended = false;
  INT_PTR result = 0;
  // Id of the default button, 0 while there is none; DefId then answers IDOK.
  int defId = 0;
  // Takes the focus again when the dialog window itself receives it.
  HWND lastFocus = nullptr;
};
// Map nodes keep their address while other dialogs come and go, so a DlgState reference stays good
// until its own dialog is destroyed.
std::map<HWND, DlgState>& States() {
  static std::map<HWND, DlgState> s;
  return s;
}
DlgState* StateOf(HWND dlg) {
  auto it = States().find(dlg);
  return it == States().end() ? nullptr : &it->second;
}
// Carries the dialog procedure into WM_NCCREATE, which arrives before CreateWindowEx has returned
// a handle. It is per thread, so dialogs being created on two threads cannot pick up each other's
// procedure.
thread_local DLGPROC t_pendingProc = nullptr;

// Base units of a font: the average width of the letters A-Z and a-z over
// 52 (rounded) and the cell height.
void BaseUnits(HFONT font, int* x, int* y) {
  // Adding 26, half of 52, rounds to nearest: a text width of 338 gives 364 / 52 = 7, while 330
  // gives 6. Both results are at least 1, so scaling by them never collapses a dialog to nothing.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  GetTextExtentPoint32(dc, letters, 52, &size);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  *x = std::max(1, (int)((size.cx + 26) / 52));
  *y = std::max(1, (int)tm.tmHeight);
}

// Gives the font a template asks for, or the stock system font. The caller must delete the result
// exactly when *own comes back true.
HFONT TemplateFont(LPCDLGTEMPLATE t, bool* own) {
  *own = false;
  if (!(t->style & DS_SETFONT) || !t->fontFace) return (HFONT)GetStockObject(SYSTEM_FONT);
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  LOGFONT lf{};
  // A negative height asks for character height rather than cell height. 8 points at 96 dpi is 8 *
  // 96 / 72, rounded to 11, so lfHeight is -11.
  lf.lfHeight = -MulDiv(t->pointSize, dpi > 0 ? dpi : 96, 72);
  lf.lfWeight = FW_NORMAL;
  // The structure was zeroed, so copying one byte less than the array leaves the name terminated.
  strncpy(lf.lfFaceName, t->fontFace, sizeof lf.lfFaceName - 1);
  *own = true;
  return CreateFontIndirect(&lf);
}

// Turns dialog units into pixels: a quarter of the base width across, an eighth of the base height
// down. The right and bottom edges are scaled as positions, not as sizes, so neighbours meet
// without a gap. With bx = 7, x = 5 and cx = 5 give 9 to 18, and a control at x = 10 also starts
// at 18.
RECT MapUnits(int bx, int by, int x, int y, int cx, int cy) {
  return RECT{MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(x + cx, bx, 4), MulDiv(y + cy, by, 8)};
}

bool SameClass(HWND hwnd, const char* name) {
  char cls[64];
  GetClassName(hwnd, cls, sizeof cls);
  return QString(cls).compare(name, Qt::CaseInsensitive) == 0;
}

LRESULT CALLBACK DialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(hwnd, message, wParam, lParam);
}

bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// The dialog's controls in tab order. A child with WS_EX_CONTROLPARENT (a
// page, a form) is not a stop itself: its own controls take its place.
void CollectControls(HWND parent, std::vector<HWND>& out) {
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    // A hidden or disabled page is listed as one entry instead of being opened. Callers then
    // reject that entry with Usable, which keeps its controls out of the tab order.
    if ((GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && IsWindowVisible(h) && IsWindowEnabled(h))
      CollectControls(h, out);
    else
      out.push_back(h);
  }
}

std::vector<HWND> Controls(HWND dlg) {
  std::vector<HWND> out;
  CollectControls(dlg, out);
  return out;
}

// The control of the dialog's list that holds (or is) the window.
HWND DirectChild(HWND dlg, HWND h) {
  // Climbs from an inner window, such as the edit field inside a combo box, to the control that
  // the tab order knows.
  std::vector<HWND> all = Controls(dlg);
  for (; h && h != dlg; h = GetParent(h)) {
    if (std::find(all.begin(), all.end(), h) != all.end()) return h;
    // For a window that is not a child, GetParent gives the owner, so the climb stops here instead
    // of crossing into another window's tree.
    if (!(GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) return nullptr;
  }
  return nullptr;
}

int DefId(HWND dlg) {
  LRESULT r = SendMessage(dlg, DM_GETDEFID, 0, 0);
  // The reply packs a marker in the high word and the id in the low word. Without the marker,
  // Enter falls back to IDOK.
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
}

// Focus moves within a dialog: a push button taking the focus shows itself as
// the default; leaving push buttons gives the look back to the default id.
void FocusControl(HWND dlg, HWND ctl) {
  if (!ctl) return;
  HWND old = GetFocus();
  // The codes are read before any style changes, because restyling a button changes whether it
  // reports itself as default.
  UINT oldCode = old ? (UINT)SendMessage(old, WM_GETDLGCODE, 0, 0) : 0;
  UINT code = (UINT)SendMessage(ctl, WM_GETDLGCODE, 0, 0);
  bool toPush = code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  HWND def = GetDlgItem(dlg, DefId(dlg));
  auto setStyle = [](HWND h, UINT style) {
    if (!h) return;
    UINT code = (UINT)SendMessage(h, WM_GETDLGCODE, 0, 0);
    // Restyles plain and default push buttons only. Other button types have a larger type value,
    // and BM_SETSTYLE would overwrite it and turn them into push buttons.
    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
        ((GetWindowLongPtr(h, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON))
      SendMessage(h, BM_SETSTYLE, style, TRUE);
  };
  if (toPush) {
    // Both the button losing the focus and the dialog's default button lose the look, so that one
    // button at a time shows what Enter will press.
    if (old && old != ctl && (oldCode & DLGC_DEFPUSHBUTTON)) setStyle(old, BS_PUSHBUTTON);
    if (def && def != ctl) setStyle(def, BS_PUSHBUTTON);
    setStyle(ctl, BS_DEFPUSHBUTTON);
  } else if (old && (oldCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    // When the old button is itself the default it keeps the look, so it is not reset first.
    if (old != def) setStyle(old, BS_PUSHBUTTON);
    setStyle(def, BS_DEFPUSHBUTTON);
  }
  SetFocus(ctl);
  if (DlgState* s = StateOf(dlg)) s->lastFocus = ctl;
}

// The control a mnemonic letter selects, or null.
HWND MnemonicControl(HWND dlg, char32_t ch) {
  // Compares in upper case, so Alt+s and Alt+S find the same control. The first match in tab order
  // wins.
  QString want = QString::fromUcs4(&ch, 1).toUpper();
  std::vector<HWND> all = Controls(dlg);
  for (size_t i = 0; i < all.size(); ++i) {
    HWND h = all[i];
    if (!IsWindowVisible(h)) continue;
    char buf[256];
    GetWindowText(h, buf, sizeof buf);
    QString t = QString::fromUtf8(buf);
    int amp = -1;
    // Finds the first single ampersand; a doubled one stands for a literal character and is
    // stepped over. In "R&&D &Save" the pair is skipped and S is the mnemonic. Stopping one short
    // of the end means a letter always follows amp.
    for (int k = 0; k + 1 < t.size(); ++k) {
      if (t[k] == '&') {
        if (t[k + 1] == '&') {
          ++k;
          continue;
        }
        amp = k;
        break;
      }
    }
    if (amp < 0 || QString(t[amp + 1]).toUpper() != want) continue;
    UINT code = (UINT)SendMessage(h, WM_GETDLGCODE, 0, 0);
    // A label cannot take the focus, so its mnemonic goes to the next usable control that is not
    // static. If there is none, the search goes on with later controls.
    if (code & DLGC_STATIC) {
      for (size_t j = i + 1; j < all.size(); ++j)
        if (Usable(all[j]) && !(SendMessage(all[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) return all[j];
      continue;
    }
    if (IsWindowEnabled(h)) return h;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

void RegisterDialogTable(const char* module, const PfDialogTemplate* templates, size_t count) {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  // A null module name is stored as an empty string, and UnregisterDialogTable maps null the same
  // way, so the two calls match.
  Tables().push_back(Table{module ? module : "", templates, count});
}

void UnregisterDialogTable(const char* module) {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  // Removes every table registered under that name, not just the latest.
  std::erase_if(Tables(), [&](const Table& t) { return t.module == (module ? module : ""); });
}

// The instance is ignored: tables of all modules are searched in order of registration, so on a
// duplicate id the earliest wins. The result points into the registered table and is used after
// the lock is released, so that table must stay registered meanwhile.
LPCDLGTEMPLATE PfFindDialogTemplate(HINSTANCE, LPCTSTR name) {
  UINT id = (UINT)(ULONG_PTR)name;
  if (id > 0xFFFF) return nullptr;  // templates are found by number
  std::lock_guard<std::mutex> lock(g_tablesLock);
  for (const Table& t : Tables())
    for (size_t i = 0; i < t.count; ++i)
      if (t.templates[i].id == id) return &t.templates[i];
  return nullptr;
}

// Measures a template without creating a window. The size is the client area in pixels, without
// frame or caption: with base units of 7 by 16, 200 by 100 dialog units become 350 by 200.
BOOL PfDialogTemplateSize(LPCDLGTEMPLATE tmpl, SIZE* size) {
  if (!tmpl || !size) return FALSE;
  bool own;
  HFONT font = TemplateFont(tmpl, &own);
  int bx, by;
  BaseUnits(font, &bx, &by);
  if (own) DeleteObject(font);
  size->cx = MulDiv(tmpl->cx, bx, 4);
  size->cy = MulDiv(tmpl->cy, by, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  int bx, by;
  BaseUnits((HFONT)GetStockObject(SYSTEM_FONT), &bx, &by);
  return MAKELONG(bx, by);
}

// Works once the dialog's state exists, so from WM_INITDIALOG on. For a window that is not a
// managed dialog it returns FALSE and leaves the rectangle alone.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  DlgState* s = StateOf(dialog);
  if (!s || !rect) return FALSE;
  *rect = MapUnits(s->baseX, s->baseY, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

// Builds the window hidden, fits its size to the client area, adds the controls, fills the lists,
// and then calls the procedure with WM_INITDIALOG. Focus and showing come last, so the procedure
// sees a complete dialog before the user does.
HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A dialog may be created from a static constructor that runs before this file's own, so the
  // classes are registered here if they are not yet.
  InitCommonControls();
  bool own;
  HFONT font = TemplateFont(t, &own);
  int bx, by;
  BaseUnits(font, &bx, &by);
  // The visible bit is held back until the end; otherwise the user would watch the controls
  // appear.
  DWORD style = t->style & ~(DWORD)WS_VISIBLE;
  DWORD ex = t->exStyle | ((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  // A page inside another dialog loses its caption and becomes a child. WS_EX_CONTROLPARENT makes
  // CollectControls put the page's controls into the outer dialog's tab order.
  if (t->style & DS_CONTROL) {
    style = (style & ~(DWORD)(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
    ex |= WS_EX_CONTROLPARENT;
  }
  bool child = style & WS_CHILD;
  RECT client = MapUnits(bx, by, t->x, t->y, t->cx, t->cy);
  t_pendingProc = proc;
  HWND dlg = CreateWindowEx(ex, WC_DIALOG, t->caption ? t->caption : "", style, client.left, client.top,
                            client.right - client.left, client.bottom - client.top, parent, nullptr, instance, nullptr);
  // Cleared here too, for a creation that failed before WM_NCCREATE could take the value.
  t_pendingProc = nullptr;
  if (!dlg) {
    // No state exists yet, so WM_NCDESTROY could not have freed the font. From the next lines on,
    // the state owns it.
    if (own) DeleteObject(font);
    return nullptr;
  }
  DlgState& s = States()[dlg];
  s.font = font;
  s.ownFont = own;
  s.baseX = bx;
  s.baseY = by;
  // The template gives the client area: grow the window by its frame.
  RECT wr, cr;
  GetWindowRect(dlg, &wr);
  GetClientRect(dlg, &cr);
  // The difference between window and client size is the frame. If a 300 wide window has a 294
  // wide client area, the new width is 300 + 300 - 294 = 306.
  int width = (client.right - client.left) + (wr.right - wr.left) - cr.right;
  int height = (client.bottom - client.top) + (wr.bottom - wr.top) - cr.bottom;
  POINT origin{client.left, client.top};
  // Template positions are relative to the parent's client area. A child keeps them, but a
  // top-level window is placed in screen coordinates.
  if (!child && parent) ClientToScreen(parent, &origin);
  if (t->style & DS_CENTER) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // An owned dialog is centred over its owner's top-level window, any other over the screen.
    if (parent && !child) GetWindowRect(GetAncestor(parent, GA_ROOT), &area);
    origin.x = area.left + ((area.right - area.left) - width) / 2;
    origin.y = area.top + ((area.bottom - area.top) - height) / 2;
  }
  SetWindowPos(dlg, nullptr, origin.x, origin.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (t->style & DS_SETFONT) SendMessage(dlg, WM_SETFONT, (WPARAM)font, FALSE);
  for (size_t i = 0; i < t->itemCount; ++i) {
    const PfDialogItem& it = t->items[i];
    RECT r = MapUnits(bx, by, it.x, it.y, it.cx, it.cy);
    HWND ctl = CreateWindowEx(it.exStyle, it.className, it.text ? it.text : "", it.style | WS_CHILD, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, dlg, (HMENU)(INT_PTR)it.id, instance, nullptr);
    if (!ctl) {
      // Destroying the dialog also frees its font and state through WM_NCDESTROY. The error code
      // is set afterwards, so the cleanup cannot replace it.
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The tab order follows the window order from the top down. Sending each new control to the
    // bottom makes it match the template's order.
    SetWindowPos(ctl, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    SendMessage(ctl, WM_SETFONT, (WPARAM)font, FALSE);
    // The first control that reports itself as a default push button gives the dialog its default
    // id.
    if (!s.defId && (SendMessage(ctl, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) s.defId = it.id;
  }
  for (size_t i = 0; i < t->initCount; ++i) {
    HWND ctl = GetDlgItem(dlg, t->init[i].controlId);
    if (!ctl) continue;
    // Combo boxes and list boxes use different messages for adding a string; whatever is not a
    // combo box is treated as a list box.
    UINT msg = SameClass(ctl, WC_COMBOBOX) ? CB_ADDSTRING : LB_ADDSTRING;
    SendMessage(ctl, msg, 0, (LPARAM)t->init[i].text);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer lets the manager focus the first tab stop. Zero means the procedure has
  // placed the focus itself, so it is left alone.
  LRESULT focus = proc ? proc(dlg, WM_INITDIALOG, (WPARAM)first, param) : TRUE;
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(dlg)) return nullptr;
  if (focus && first) FocusControl(dlg, first);
  if (t->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

HWND CreateDialogParam(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  LPCDLGTEMPLATE t = PfFindDialogTemplate(instance, name);
  if (!t) {
    SetLastError(1814 /* no such resource name */);
    return nullptr;
  }
  return CreateDialogIndirectParam(instance, t, parent, proc, param);
}

// Runs a dialog modally: it disables the owner, pumps messages until EndDialog sets the flag, then
// destroys the window. Returns -1 if the dialog could not be created or vanished without
// EndDialog, and 0 if the loop broke off early.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) return -1;
  PfDialogTemplate copy = *t;
  // Cleared in a copy, since the template is shared. A dialog that calls EndDialog from
  // WM_INITDIALOG is thus never shown.
  copy.style &= ~(DWORD)WS_VISIBLE;
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HWND dlg = CreateDialogIndirectParam(instance, &copy, owner, proc, param);
  if (!dlg) return -1;
  // With nested modal dialogs the owner may be disabled already. Only the call that disabled it
  // enables it again.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  DlgState* s = StateOf(dlg);
  if (s && !s->ended) {
    // Above a window that stays on top (the splash), or hidden under it.
    if (pfui::TopmostWindowShown(dlg))
      SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(dlg, SW_SHOWNORMAL);
    SetActiveWindow(dlg);
    if (s->lastFocus && IsWindow(s->lastFocus)) SetFocus(s->lastFocus);
  }
  MSG msg;
  // The state is looked up again on each round, because a handled message may have destroyed the
  // dialog and its entry.
  while ((s = StateOf(dlg)) && !s->ended) {
    BOOL r = GetMessage(&msg, nullptr, 0, 0);
    if (r <= 0) {
      // The quit message was taken by this loop, so it is posted again for the outer loop to end
      // as well.
      if (r == 0) PostQuitMessage((int)msg.wParam);
      break;
    }
    if (!IsDialogMessage(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  s = StateOf(dlg);
  INT_PTR result = s && s->ended ? s->result : (s ? 0 : -1);
  // The owner is enabled before the dialog is hidden and destroyed. A disabled owner could not be
  // activated, and the system would bring some other window forward.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) {
    ShowWindow(dlg, SW_HIDE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    DestroyWindow(dlg);
  }
  return result;
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCTSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  LPCDLGTEMPLATE t = PfFindDialogTemplate(instance, name);
  if (!t) {
    SetLastError(1814 /* no such resource name */);
    return -1;
  }
  return DialogBoxIndirectParam(instance, t, parent, proc, param);
}

// Marks the dialog as ended and stores the result without destroying anything. The window goes
// away when control is back in the loop of DialogBoxIndirectParam, so the procedure may go on
// using it after this call.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DlgState* s = StateOf(dialog);
  if (!s) return FALSE;
  s->ended = true;
  s->result = result;
  PostMessage(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
  return TRUE;
}

// Offers each message after WM_NCCREATE to the dialog procedure first and applies the default
// handling below when that returns zero.
LRESULT DefDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && t_pendingProc) {
    SetWindowLongPtr(dlg, DWLP_DLGPROC, (LONG_PTR)t_pendingProc);
    // Taken once, so that a dialog window created while this one is still being set up does not
    // inherit the procedure.
    t_pendingProc = nullptr;
  }
  auto proc = (DLGPROC)GetWindowLongPtr(dlg, DWLP_DLGPROC);
  if (proc && message != WM_NCCREATE) {
    // Reset before each call, so a procedure that returns TRUE without setting a result yields 0
    // and not the value of an earlier message.
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(dlg, message, wParam, lParam);
    if (r) {
      switch (message) {
        // For these messages the procedure's return value is itself the answer, such as a brush or
        // a comparison result. For the others nonzero just means handled, and the answer is in
        // DWLP_MSGRESULT.
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_INITDIALOG: return r;
        default: return GetWindowLongPtr(dlg, DWLP_MSGRESULT);
      }
    }
  }
  switch (message) {
    case WM_NCDESTROY: {
      auto it = States().find(dlg);
      if (it != States().end()) {
        if (it->second.ownFont) DeleteObject(it->second.font);
        States().erase(it);
      }
      break;
    }
    // The font was stored at creation and stays with the state, which also decides about deleting
    // it. This message does not change it.
    case WM_SETFONT: return 0;
    case WM_GETFONT: {
      DlgState* s = StateOf(dlg);
      return s ? (LRESULT)s->font : 0;
    }
    case DM_GETDEFID: {
      DlgState* s = StateOf(dlg);
      return s && s->defId ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      DlgState* s = StateOf(dlg);
      if (!s) return FALSE;
      HWND old = GetDlgItem(dlg, s->defId);
      s->defId = (int)wParam;
      // The old button gives up the look before the new one takes it, so setting the same id twice
      // still ends with the button drawn as default.
      if (old) SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (HWND now = GetDlgItem(dlg, s->defId)) SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam means that wParam is the control itself; otherwise wParam
      // chooses the direction, nonzero for backwards.
      HWND target = LOWORD(lParam) ? (HWND)wParam : GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
      FocusControl(dlg, target);
      return 0;
    }
    case WM_SETFOCUS: {
      DlgState* s = StateOf(dlg);
      // The dialog window does not keep the focus: it goes back to the last control, or to the
      // first tab stop if that control is gone.
      HWND to = s && s->lastFocus && IsWindow(s->lastFocus) ? s->lastFocus : GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (to) SetFocus(to);
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      // Closing acts like pressing Cancel, so a disabled Cancel button also blocks the close box.
      // Without such a button the command is still posted, with a null handle.
      if (!cancel || IsWindowEnabled(cancel))
        PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      return 0;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor((HDC)wParam, GetSysColor(COLOR_BTNFACE));
      return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return 0;
  }
  return DefWindowProc(dlg, message, wParam, lParam);
}

HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous) {
  std::vector<HWND> all = Controls(dlg);
  if (all.empty()) return nullptr;
  int n = (int)all.size();
  int at = -1;
  control = DirectChild(dlg, control);
  for (int i = 0; i < n; ++i)
    if (all[(size_t)i] == control) at = i;
  for (int k = 1; k <= n; ++k) {
    // Without a starting control the walk begins at either end. Otherwise the index wraps, and the
    // second "+ n" repairs the negative remainder: with n = 5, at = 1 and going back, k = 2 gives
    // -1, which becomes 4. At k = n the walk reaches the starting control again, so a sole tab
    // stop returns itself.
    int i = at < 0 ? (previous ? n - k : k - 1) : ((at + (previous ? -k : k)) % n + n) % n;
    HWND h = all[(size_t)i];
    if (Usable(h) && (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP)) {
      // A radio group tabs to its checked button.
      if (SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
        // Goes round the group once from h; if no button is checked, h itself is the stop.
        for (HWND g = h;;) {
          if ((SendMessage(g, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && SendMessage(g, BM_GETCHECK, 0, 0)) return g;
          g = GetNextDlgGroupItem(dlg, g, FALSE);
          if (!g || g == h) break;
        }
      }
      return h;
    }
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous) {
  std::vector<HWND> all = Controls(dlg);
  control = DirectChild(dlg, control);
  int n = (int)all.size(), at = -1;
  for (int i = 0; i < n; ++i)
    if (all[(size_t)i] == control) at = i;
  if (at < 0) return nullptr;
  // A group runs from a WS_GROUP control to the next, among siblings.
  HWND parent = GetParent(all[(size_t)at]);
  // Walks back to the WS_GROUP control that opens the group, or to the first sibling when none has
  // that style.
  int start = at;
  while (start > 0 && !(GetWindowLongPtr(all[(size_t)start], GWL_STYLE) & WS_GROUP) &&
         GetParent(all[(size_t)start - 1]) == parent)
    --start;
  int end = at + 1;
  while (end < n && !(GetWindowLongPtr(all[(size_t)end], GWL_STYLE) & WS_GROUP) &&
         GetParent(all[(size_t)end]) == parent)
    ++end;
  int size = end - start;
  // Wraps inside the group and leaves out the control itself. For a group at 3 to 6 with at = 5,
  // going forward tries 6, 3 and 4. If none is usable, the control is returned unchanged.
  for (int k = 1; k < size; ++k) {
    int i = start + (((at - start) + (previous ? -k : k)) % size + size) % size;
    if (Usable(all[(size_t)i])) return all[(size_t)i];
  }
  return control;
}

// Handles dialog keys and dispatches everything else for this dialog itself. After TRUE the caller
// must not dispatch the message again; FALSE means it belongs to another window.
BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
  if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  UINT m = msg->message;
  if (m == WM_KEYDOWN || m == WM_SYSCHAR || m == WM_CHAR) {
    // The message is passed along, so the control can decide key by key whether it wants this one.
    UINT code = (UINT)SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, (LPARAM)msg);
    if (!(code & DLGC_WANTALLKEYS) && m == WM_KEYDOWN) {
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          FocusControl(dlg, GetNextDlgTabItem(dlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, GetFocus(), back);
          // The focus may be in an inner window, so it is mapped to its control before comparing;
          // a group with one usable member leaves the focus where it is.
          if (next && next != DirectChild(dlg, GetFocus())) {
            FocusControl(dlg, next);
            // Moving by arrow key also selects the radio button, through a click, so that it
            // reacts as it does to the mouse.
            if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          HWND focus = GetFocus();
          UINT fc = focus ? (UINT)SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
          // A focused push button is pressed by Enter even when it is not the stored default;
          // elsewhere Enter goes to the default id.
          int id = (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? GetDlgCtrlID(focus) : DefId(dlg);
          HWND button = GetDlgItem(dlg, id);
          if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
          }
          SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dlg, IDCANCEL);
          if (cancel && !IsWindowEnabled(cancel)) return TRUE;
          SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
          return TRUE;
        }
      }
    }
    bool mnemonic = m == WM_SYSCHAR || (m == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)));
    // Codes up to 32 are control characters and the space, which cannot be mnemonics.
    if (mnemonic && msg->wParam > 32) {
      if (HWND target = MnemonicControl(dlg, (char32_t)msg->wParam)) {
        UINT tc = (UINT)SendMessage(target, WM_GETDLGCODE, 0, 0);
        FocusControl(dlg, target);
        if ((tc & DLGC_BUTTON) && !(tc & DLGC_STATIC)) SendMessage(target, BM_CLICK, 0, 0);
        return TRUE;
      }
      // An unmatched Alt combination beeps and ends here, while a plain character goes on to the
      // control below.
      if (m == WM_SYSCHAR) {
        MessageBeep(0);
        return TRUE;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

BOOL SetDlgItemText(HWND dlg, int id, LPCTSTR text) {
  HWND h = GetDlgItem(dlg, id);
  return h ? SetWindowText(h, text) : FALSE;
}

UINT GetDlgItemText(HWND dlg, int id, LPTSTR text, int maxCount) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) {
    // Leaves the caller with an empty string instead of old buffer contents when the control does
    // not exist.
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return (UINT)GetWindowText(h, text, maxCount);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  char buf[32];
  if (isSigned)
    snprintf(buf, sizeof buf, "%d", (int)value);
  else
    snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemText(dlg, id, buf);
}

// Accepts spaces, digits and more spaces, with a leading minus if signed. Other text, or a number
// out of range, returns 0 with *translated FALSE, which is how a caller tells failure from a real
// 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  if (!GetDlgItemText(dlg, id, buf, sizeof buf)) return 0;
  const char* p = buf;
  while (*p == ' ') ++p;
  bool neg = false;
  if (isSigned && *p == '-') {
    neg = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  unsigned long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (unsigned)(*p - '0');
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow. Signed input may reach 0x80000000 here, because -2147483648 is
    // valid.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;  // out of range: not translated
    ++p;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  // The same magnitude without a minus sign is too large: 2147483648 is refused.
  if (isSigned && !neg && v > 0x7FFFFFFFull) return 0;
  if (translated) *translated = TRUE;
  return neg ? (UINT)(-(long long)v) : (UINT)v;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) return FALSE;
  SendMessage(h, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  return h ? (UINT)SendMessage(h, BM_GETCHECK, 0, 0) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  bool any = false;
  // Ids without a control are skipped. If check lies outside the range, all the buttons found are
  // cleared.
  for (int id = first; id <= last; ++id) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) continue;
    any = true;
    SendMessage(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return any;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(dlg, id);
  return h ? SendMessage(h, message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------
// The classes of the layer's controls and dialogs, registered at load.

namespace {
// Built once through InitCommonControls. The functions it calls must not call InitCommonControls
// themselves, since re-entering the initialisation of a local static is undefined.
struct Registrar {
  Registrar() {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogWndProc;
    // Reserves the per-window slots that DefDlgProc reads and writes through DWLP_DLGPROC and
    // DWLP_MSGRESULT.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = WC_DIALOG;
    RegisterClass(&wc);
    RegisterButtonClasses();
    RegisterEditClass();
    RegisterListClasses();
    RegisterScrollBarClass();
    RegisterCommonClasses();
    RegisterTabClass();
  }
};
}  // namespace

// The local static makes repeated calls cheap and lets just one thread do the registration.
void InitCommonControls() { static Registrar once; }
// The requested class set is ignored, because all classes are registered together.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  InitCommonControls();
  return TRUE;
}

namespace {
// Registers the classes while static objects are constructed, so programs can create controls
// without calling InitCommonControls.
struct LoadTime {
  LoadTime() { InitCommonControls(); }
} g_loadTime;
}  // namespace
