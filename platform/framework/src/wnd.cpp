// Command targets, message maps, CWnd over window handles, command routing
// and update-UI.
#include <strings.h>

#include <QCoreApplication>
#include <cstring>
#include <set>
#include <unordered_map>

#include "platform/framework.h"
#include "platform/ui_qt.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CMenu, CObject)

const RECT CWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace {
// Declared ahead of their definitions because ~CWnd has to take the object out of both sets.
std::set<const CWnd*>& TipWindows();
std::set<const CWnd*>& TipUsers();
void ReleaseToolTipsIfUnused();

// What each thread knows about its windows and menus. Objects attached to a handle are in
// permanent, those FromHandle made up for a foreign handle in temporary. The maps belong to the
// thread, so a lookup from another thread does not find them.
struct ThreadState {
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<HWND, CWnd*> temporary;
  std::unordered_map<HMENU, CMenu*> menus;
  CWnd* wndInit = nullptr;
  // A control being created by its object: it is subclassed only once it
  // exists, so what it asks its parent while being made (its item height)
  // reaches the object through this.
  CWnd* ctlInit = nullptr;
  UINT ctlInitId = 0;
  // The object whose control is being created: it takes the window over
  // before the window's first message.
  CWnd* ctlCreate = nullptr;
  // The message being handled now, set by AfxWndProc. Default and ReflectLastMsg read it instead
  // of taking arguments.
  const MSG* current = nullptr;
  // A thread that ends (or a program without the idle pass) frees the
  // objects it made for handles it was only shown. Their handles are let go
  // first, so freeing them touches neither the windows nor this state.
  ~ThreadState() {
    for (auto& [h, w] : temporary) {
      w->m_hWnd = nullptr;
      delete w;
    }
    for (auto& [h, m] : menus) {
      if (!m) continue;
      m->m_hMenu = nullptr;
      delete m;
    }
  }
};

ThreadState& State() {
  static thread_local ThreadState s;
  return s;
}

// Only the first window made is the object's: the control's own windows
// come after its first message.
void TakeOverCreated(HWND hwnd, const CREATESTRUCT*) {
  ThreadState& st = State();
  CWnd* wnd = st.ctlCreate;
  // Cleared before subclassing, so that later windows made during the same creation find nothing
  // to take over.
  st.ctlCreate = nullptr;
  if (wnd && !wnd->m_hWnd) wnd->SubclassWindow(hwnd);
}

}  // namespace

// ---------------------------------------------------------------------------
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The end of every message map chain: no base map, and a table holding just the terminator with
  // a null pfn.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Walks from the most derived map to the base and returns the first match, so a derived entry
// hides a base entry. Commands and notifications must match code and id range, their reflected
// forms the code alone, and other messages just the message number.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_COMMAND + WM_REFLECT_BASE ||
          message == WM_NOTIFY + WM_REFLECT_BASE) {
        if (e->nCode != code) continue;
        if ((message == WM_COMMAND || message == WM_NOTIFY) && (id < e->nID || id > e->nLastID)) continue;
      }
      return e;
    }
  }
  return nullptr;
}

// Looks up and runs a command, update or notification handler in this target. The high word of
// nCode may carry the message, with 0 meaning WM_COMMAND.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = (UINT)nCode;
  // The update code is compared as a whole before nCode is split, since it is a code by itself and
  // not a packed pair.
  if ((UINT)nCode != CN_UPDATE_COMMAND_UI) {
    message = HIWORD(nCode);
    code = LOWORD(nCode);
    if (message == 0) message = WM_COMMAND;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, code, nID);
  if (!e) return FALSE;
  // With pHandlerInfo the caller merely asks whether a handler exists, so the handler is not run.
  // DoUpdate uses this.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    return TRUE;
  }
  AFX_MSGARGS a{message, 0, 0, nID, code, pExtra, nullptr, 0};
  if (message == WM_NOTIFY && pExtra) {
    // pExtra carries the notification record and the result slot.
    struct Notify {
      NMHDR* pNMHDR;
      LRESULT* pResult;
    }* n = (Notify*)pExtra;
    a.pExtra = n->pNMHDR;
    BOOL r = e->pfn(this, a);
    *n->pResult = a.result;
    return r;
  }
  return e->pfn(this, a);
}

void CCmdTarget::BeginWaitCursor() { ::SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
void CCmdTarget::EndWaitCursor() { ::SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
void CCmdTarget::RestoreWaitCursor() { BeginWaitCursor(); }

// ---------------------------------------------------------------------------
void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
  } else if (m_pOther) {
    // A control losing its enable while it has the focus passes the focus on.
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
      HWND parent = ::GetParent(m_pOther->m_hWnd);
      if (parent) ::SendMessage(parent, WM_NEXTDLGCTL, 0, 0);
    }
    m_pOther->EnableWindow(bOn);
  }
  // Tells DoUpdate that the target has decided about the state, so it must not apply its default.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    // BM_SETCHECK goes only to controls that report themselves as buttons; its number may mean
    // something else to others.
    if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) m_pOther->SendMessage(BM_SETCHECK, nCheck, 0);
  }
}

void CCmdUI::SetRadio(BOOL bOn) {
  if (m_pMenu) {
    // The group consists of this one item, so the bullet of a sibling is not cleared here. Each
    // sibling loses it through its own update.
    if (bOn)
      m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
    else
      m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
  } else {
    SetCheck(bOn ? 1 : 0);
  }
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (m_pMenu) {
    // ModifyMenu replaces the item's state together with its text, so the grayed and checked flags
    // are read first and passed back in.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
  } else if (m_pOther) {
    CString old;
    m_pOther->GetWindowText(old);
    // Unchanged text is not set again, which spares the control a repaint on each update pass.
    if (old != lpszText) m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  // Separators and controls without a real id have nothing to update.
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;
  m_bEnableChanged = FALSE;
  BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // If no update handler took a decision, the item is enabled exactly when someone handles its
  // command. A command handler alone is therefore enough to make a menu item available.
  if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr};
    BOOL hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(hasHandler);
  }
  return handled;
}

// ---------------------------------------------------------------------------
CMenu::~CMenu() {
  // Removes the object from the map, and just when the map refers to this very object, as several
  // CMenu objects may hold one handle. The menu itself is not destroyed.
  if (!m_hMenu) return;
  auto& menus = State().menus;
  auto it = menus.find(m_hMenu);
  if (it != menus.end() && it->second == this) menus.erase(it);
}
CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  auto& menus = State().menus;
  auto it = menus.find(hMenu);
  if (it != menus.end()) return it->second;
  // Menu handles are shared and kept for the process: so are their objects.
  CMenu* m = new CMenu;
  m->m_hMenu = hMenu;
  menus[hMenu] = m;
  return m;
}
BOOL CMenu::Attach(HMENU hMenu) {
  if (!hMenu) return FALSE;
  m_hMenu = hMenu;
  return TRUE;
}
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT nIDResource) {
  return Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource)));
}
BOOL CMenu::LoadMenu(LPCTSTR name) { return Attach(::LoadMenu(AfxGetResourceHandle(), name)); }
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  BOOL r = ::DestroyMenu(m_hMenu);
  // The entry must go with the menu, because the system may give the same handle value to a new
  // menu later.
  State().menus.erase(m_hMenu);
  m_hMenu = nullptr;
  return r;
}
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
int CMenu::GetMenuString(UINT nID, CString& text, UINT nFlags) const {
  // Text that does not fit the buffer is cut at 511 characters.
  char buf[512];
  int n = ::GetMenuString(m_hMenu, nID, buf, sizeof buf, nFlags);
  text = CString(buf, n > 0 ? n : 0);
  return n;
}
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT r) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, AfxHwnd(pWnd), r);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Both sets are cleared of this object before the test, whichever of them held it. The tip
  // control goes if this was the last window using it.
  const bool askedForTips = TipWindows().erase(this) > 0;
  if (TipUsers().erase(this) > 0 || askedForTips) ReleaseToolTipsIfUnused();
  if (m_hWnd) {
    HWND h = m_hWnd;
    auto& st = State();
    // The window is destroyed only if this object is its permanent one. Temporary objects and
    // local ones that borrow a handle leave the window standing. The derived part of the object is
    // already gone, so messages sent by DestroyWindow reach CWnd's own map; a class whose handlers
    // must run has to destroy its window earlier.
    if (st.permanent.count(h) && st.permanent[h] == this) {
      // The object goes before its window: the window goes with it.
      if (::IsWindow(h)) {
        ::DestroyWindow(h);
      }
      st.permanent.erase(h);
    }
    m_hWnd = nullptr;
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  auto& p = State().permanent;
  auto it = p.find(hWnd);
  return it == p.end() ? nullptr : it->second;
}

// Returns the permanent object if there is one, otherwise a temporary one made on first request
// and reused. A temporary pointer is good until DeleteTempMap or until an object attaches to the
// handle, so it should not be kept.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hWnd)) return w;
  auto& t = State().temporary;
  auto it = t.find(hWnd);
  if (it != t.end()) return it->second;
  // A scroll bar's temporary object is a CScrollBar, so scroll messages and
  // shared bars hand out an object of the class they name.
  char cls[32] = {};
  ::GetClassName(hWnd, cls, sizeof cls);
  CWnd* w = strcasecmp(cls, "ScrollBar") == 0 ? new CScrollBar : new CWnd;
  w->m_hWnd = hWnd;
  w->m_bTemporary = TRUE;
  t[hWnd] = w;
  return w;
}

void CWnd::DeleteTempMap() {
  auto& t = State().temporary;
  // The map is emptied before the objects are deleted, so no lookup can hand out one that is being
  // freed.
  auto copy = std::move(t);
  t.clear();
  for (auto& [h, w] : copy) {
    w->m_hWnd = nullptr;
    delete w;
  }
}

// Binds the object to a window for good. It fails for a null handle or if the object already has a
// window. A temporary object for the same handle is deleted, with its handle cleared first, so
// earlier FromHandle pointers to that window become invalid.
BOOL CWnd::Attach(HWND hWnd) {
  if (!hWnd || m_hWnd) return FALSE;
  m_hWnd = hWnd;
  State().permanent[hWnd] = this;
  auto& t = State().temporary;
  auto it = t.find(hWnd);
  if (it != t.end()) {
    it->second->m_hWnd = nullptr;
    delete it->second;
    t.erase(it);
  }
  return TRUE;
}

// Separates object and window, and both live on. The map entry is removed only if it names this
// object.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto& p = State().permanent;
    auto it = p.find(h);
    if (it != p.end() && it->second == this) p.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Attaches first and swaps the procedure afterwards, so AfxWndProc finds the object from its first
// message. A window that already uses AfxWndProc keeps a null m_pfnSuper; storing AfxWndProc there
// would make DefWindowProc call back into itself without end.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  WNDPROC old = (WNDPROC)::GetWindowLongPtr(hWnd, GWLP_WNDPROC);
  if (old != AfxWndProc) {
    m_pfnSuper = old;
    ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND h = ::GetDlgItem(AfxHwnd(pParent), nID);
  return h && SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
  m_pfnSuper = nullptr;
  return Detach();
}

// May change any field of cs before the window is made, as CreateEx reads the values back from it.
// Returning FALSE stops the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, AfxHwnd(pParentWnd), (HMENU)(UINT_PTR)nID, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = dwStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  // A refused creation still ends in PostNcDestroy, the place where a class may delete its own
  // object. After a FALSE result the caller should not count on such an object.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // Windows of the framework's classes attach at their first message; windows
  // of other classes (controls) are subclassed as soon as they exist, before
  // their first message, so the object sees WM_CREATE (without the window
  // layer running, once they exist).
  WNDCLASS wc{};
  // What makes a class one of the framework's is its window procedure, not its name.
  bool ours = ::GetClassInfo(cs.hInstance, cs.lpszClass, &wc) && wc.lpfnWndProc == AfxWndProc;
  State().wndInit = ours ? this : nullptr;
  // Creation can nest, for instance when a WM_CREATE handler makes child controls. The outer
  // values are saved here and put back after CreateWindowEx.
  CWnd* savedCtl = State().ctlInit;
  UINT savedCtlId = State().ctlInitId;
  CWnd* savedCreate = State().ctlCreate;
  PfCreateWindowHook savedHook = nullptr;
  if (!ours && (cs.style & WS_CHILD)) {
    State().ctlInit = this;
    State().ctlInitId = (UINT)(UINT_PTR)cs.hMenu;
  }
  if (!ours) {
    State().ctlCreate = this;
    savedHook = PfSetCreateWindowHook(TakeOverCreated);
  }
  HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent,
                            cs.hMenu, cs.hInstance, cs.lpCreateParams);
  if (!ours) PfSetCreateWindowHook(savedHook);
  // Normally AfxWndProc has already taken this. Clearing it matters when no message arrived, as
  // the next unknown window would otherwise attach to this object.
  State().wndInit = nullptr;
  State().ctlInit = savedCtl;
  State().ctlInitId = savedCtlId;
  State().ctlCreate = savedCreate;
  if (!h) {
    if (ours && m_hWnd == nullptr) PostNcDestroy();
    return FALSE;
  }
  // Covers a control whose object was not attached through the hook.
  if (!ours && !m_hWnd) SubclassWindow(h);
  return m_hWnd == h;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

const MSG* CWnd::GetCurrentMessage() { return State().current; }

// Passes on the message as it arrived, not as the handler may have changed its arguments. Outside
// message handling there is nothing to pass on and the result is 0.
LRESULT CWnd::Default() {
  const MSG* m = State().current;
  if (!m) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

// For a subclassed control the default is the control's original procedure, without which it would
// neither draw nor react.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

static bool IsCtlColor(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// Decides who handles a message. Commands and notifications have their own routes; colour,
// owner-draw, scroll and drag list messages are offered to the child's object first; what remains
// goes to this window's map. FALSE makes WindowProc run the default processing.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *pResult = r;
      return TRUE;
    }
    return FALSE;
  }
  if (IsCtlColor(message) && lParam) {
    // The control's own reflected handler chooses its colours first.
    if (ReflectLastMsg((HWND)lParam, pResult)) return TRUE;
  }
  if ((message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM || message == WM_DELETEITEM) &&
      wParam) {
    HWND child = ::GetDlgItem(m_hWnd, (int)wParam);
    // The structure names the window directly, which is more exact than a search by id.
    if (message == WM_DRAWITEM) child = ((DRAWITEMSTRUCT*)lParam)->hwndItem;
    if (child && ReflectLastMsg(child, pResult)) return TRUE;
    ThreadState& st = State();
    if (message == WM_MEASUREITEM && st.ctlInit && !st.ctlInit->m_hWnd && st.ctlInitId == (UINT)wParam &&
        st.ctlInit->OnChildNotify(message, wParam, lParam, pResult))
      return TRUE;
  }
  if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam) {
    if (ReflectLastMsg((HWND)lParam, pResult)) return TRUE;
  }
  // A drag list's notifications go to the list's own object first.
  static const UINT dragListMessage = ::RegisterWindowMessage(DRAGLISTMSGSTRING);
  if (message == dragListMessage && lParam) {
    if (ReflectLastMsg(((const DRAGLISTINFO*)lParam)->hWnd, pResult)) return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0);
  if (!e) return FALSE;
  AFX_MSGARGS a{message, wParam, lParam, 0, 0, nullptr, nullptr, 0};
  // The result is stored even if the handler declines; WindowProc then replaces it with that of
  // DefWindowProc.
  BOOL handled = e->pfn(this, a);
  *pResult = a.result;
  return handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hCtrl = (HWND)lParam;
  int nCode = HIWORD(wParam);
  if (!hCtrl) {
    // Menus and accelerators: a command whose item is disabled does nothing.
    CCmdUI state;
    state.m_nID = nID;
    state.m_bEnableChanged = FALSE;
    struct Probe : CCmdUI {
      BOOL enabled = TRUE;
      void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
      }
      void SetCheck(int) override {}
      void SetRadio(BOOL) override {}
      void SetText(LPCTSTR) override {}
    } probe;
    probe.m_nID = nID;
    OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &probe, nullptr);
    // TRUE ends the command here as if handled, so no parent and no default gets it.
    if (!probe.enabled) return TRUE;
    // The high word is 0 for a menu and 1 for an accelerator; both must reach the same CN_COMMAND
    // entry.
    nCode = CN_COMMAND;
  } else {
    // The control's own object is asked first. If it handles the notification, the parent's map is
    // not searched.
    if (ReflectLastMsg(hCtrl)) return TRUE;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  NMHDR* hdr = (NMHDR*)lParam;
  if (!hdr) return FALSE;
  if (hdr->hwndFrom && ReflectLastMsg(hdr->hwndFrom, pResult)) return TRUE;
  // Read back in CCmdTarget::OnCmdMsg through a struct of the same layout, so the two must change
  // together.
  struct {
    NMHDR* pNMHDR;
    LRESULT* pResult;
  } n{hdr, pResult};
  UINT id = (UINT)hdr->idFrom;
  // A tip of a window tool names the window; handlers are mapped by its id.
  if (hdr->code == TTN_NEEDTEXT && (((TOOLTIPTEXT*)hdr)->uFlags & TTF_IDISHWND))
    id = (UINT)(WORD)::GetDlgCtrlID((HWND)hdr->idFrom);
  // Code and message share one int, so the code keeps its low 16 bits: -520 arrives as 0xFDF8.
  return OnCmdMsg(id, MAKELONG(hdr->code, WM_NOTIFY), &n, nullptr);
}

// Offers the message now being handled to the child it came from. It takes the message from the
// thread state, so it works just while the parent is handling that message, and it fails for a
// child without a permanent object.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* child = FromHandlePermanent(hWndChild);
  const MSG* m = State().current;
  if (!child || !m) return FALSE;
  return child->OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Searches the child's map for the reflected form of a parent message, which is the message number
// plus WM_REFLECT_BASE. Keeping the numbers apart lets a control tell its own messages from those
// about itself.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT r = 0;
  BOOL handled = FALSE;
  if (message == WM_COMMAND) {
    const AFX_MSGMAP_ENTRY* e =
        FindEntry(GetMessageMap(), WM_COMMAND + WM_REFLECT_BASE, HIWORD(wParam), LOWORD(wParam));
    if (e) {
      AFX_MSGARGS a{message, wParam, lParam, LOWORD(wParam), HIWORD(wParam), nullptr, nullptr, 0};
      handled = e->pfn(this, a);
      r = a.result;
    }
  } else if (message == WM_NOTIFY) {
    NMHDR* hdr = (NMHDR*)lParam;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY + WM_REFLECT_BASE, (WORD)hdr->code, 0);
    if (e) {
      AFX_MSGARGS a{message, wParam, lParam, (UINT)hdr->idFrom, (WORD)hdr->code, nullptr, nullptr, 0};
      handled = e->pfn(this, a);
      r = a.result;
    }
  } else if (IsCtlColor(message)) {
    // All colour messages share one reflected entry. The code argument says which control type
    // asked, counted from WM_CTLCOLORMSGBOX: an edit control gives 1, a static one 6.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_CTLCOLOREDIT + WM_REFLECT_BASE, 0, 0);
    if (e) {
      AFX_MSGARGS a{message, wParam, lParam, 0, (UINT)(message - WM_CTLCOLORMSGBOX), nullptr, nullptr, 0};
      handled = e->pfn(this, a);
      r = a.result;
    }
  } else {
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message + WM_REFLECT_BASE, 0, 0);
    if (e) {
      AFX_MSGARGS a{message + WM_REFLECT_BASE, wParam, lParam, 0, 0, nullptr, nullptr, 0};
      handled = e->pfn(this, a);
      r = a.result;
    }
  }
  // A declined message leaves *pResult as it was, so the parent can go on with its own handling.
  if (handled && pResult) *pResult = r;
  return handled;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
  // The child control under the point, named by its id.
  POINT p = point;
  HWND child = ::ChildWindowFromPoint(m_hWnd, p);
  if (!child || child == m_hWnd || !::IsWindowVisible(child)) return -1;
  int id = ::GetDlgCtrlID(child);
  // Ids 0 and -1 are common to labels and other unnamed children, and -1 is also the answer for
  // "no tool".
  if (id == -1 || id == 0) return -1;
  if (pTI) {
    pTI->hwnd = m_hWnd;
    pTI->uId = (UINT_PTR)child;
    // The tool is identified by the child's handle, and its text is asked for later. OnNotify
    // turns the handle back into the control id for the message map.
    pTI->uFlags |= TTF_IDISHWND;
    pTI->lpszText = LPSTR_TEXTCALLBACK;
  }
  return id;
}

// ---------------------------------------------------------------------------
// Tool tips: the windows that asked for them (EnableToolTips, or control
// bars with CBRS_TOOLTIPS) watch the mouse through the layer's input hook,
// whatever loop takes the messages. One tip control serves the thread; the
// tool under the mouse is the one OnToolHitTest names, added to the control
// when the mouse comes to it and removed when it leaves, and the control asks
// the window for its text with TTN_NEEDTEXT when the tip is due.

namespace {

// The tip control and the tool registered with it at the moment. Both hit and tool have a meaning
// only while hasTool is set; DropTool resets all three together.
struct ToolTipState {
  HWND tip = nullptr;
  bool hasTool = false;
  INT_PTR hit = -1;
  TOOLINFO tool{};
};

ToolTipState& TipState() {
  static ToolTipState s;
  return s;
}

std::set<const CWnd*>& TipWindows() {
  // Allocated once and not freed, so it still exists when static CWnd objects such as wndTop are
  // destroyed at exit and look themselves up here. TipUsers does the same.
  static auto* s = new std::set<const CWnd*>;
  return *s;
}

// Windows the tip control has served (control bars ask for tips by style
// alone): the control goes when the last of them and of TipWindows goes.
std::set<const CWnd*>& TipUsers() {
  static auto* s = new std::set<const CWnd*>;
  return *s;
}

bool WantsTips(CWnd* w) {
  if (TipWindows().count(w)) return true;
  auto* bar = dynamic_cast<CControlBar*>(w);
  return bar && (bar->m_dwStyle & CBRS_TOOLTIPS);
}

void DropTool() {
  ToolTipState& t = TipState();
  // The removal message finds the tool by the window and id in t.tool, so it must be sent before
  // the record is cleared.
  if (t.hasTool && ::IsWindow(t.tip)) ::SendMessage(t.tip, TTM_DELTOOL, 0, (LPARAM)&t.tool);
  t.hasTool = false;
  t.hit = -1;
  t.tool = TOOLINFO{};
}

void RelayToolTips(const MSG* msg) {
  if (!msg->hwnd || !::IsWindow(msg->hwnd)) return;
  // Climbs from the window under the message to the nearest one that wants tips. It stops at the
  // first window that is not a child, so an owner does not show tips for its popups.
  for (HWND h = msg->hwnd; h; h = (::GetWindowLong(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && WantsTips(w)) {
      MSG copy = *msg;
      w->FilterToolTipMessage(&copy);
      return;
    }
  }
  // The mouse left every window with tips: the tip goes.
  ToolTipState& t = TipState();
  if (msg->message == WM_MOUSEMOVE && t.hasTool) {
    DropTool();
    if (::IsWindow(t.tip)) ::SendMessage(t.tip, TTM_POP, 0, 0);
  }
}

// The tip control goes with the last window that asked for tips.
void ReleaseToolTipsIfUnused() {
  // Either set being nonempty keeps the control, so it outlives a single window and is made just
  // once for many.
  if (!TipWindows().empty() || !TipUsers().empty()) return;
  ToolTipState& t = TipState();
  // Not after the user interface has gone (objects that end with the process).
  if (!QCoreApplication::instance()) return;
  DropTool();
  if (t.tip && ::IsWindow(t.tip)) ::DestroyWindow(t.tip);
  t.tip = nullptr;
}

void InstallToolTipHook() {
  // The static initializer runs at the first call, so the hook is set once however many windows
  // ask for tips.
  static bool done = [] {
    PfSetInputSeenHook(RelayToolTips);
    return true;
  }();
  (void)done;
}

}  // namespace

// At the program's end the thread's tip control goes, whichever windows
// still stand (a frame's bars may go after the loop, or never).
void AfxReleaseThreadToolTips() {
  TipWindows().clear();
  TipUsers().clear();
  ReleaseToolTipsIfUnused();
}

BOOL CWnd::EnableToolTips(BOOL bEnable) {
  if (bEnable) {
    TipWindows().insert(this);
    InstallToolTipHook();
  } else {
    TipWindows().erase(this);
    // A tool that belongs to this window must not stay registered after tips are switched off.
    if (TipState().hasTool && TipState().tool.hwnd == m_hWnd) DropTool();
    ReleaseToolTipsIfUnused();
  }
  return TRUE;
}

// Does the tip work for one input message: finds the tool under the mouse, changes the registered
// tool if it is a different one, and passes the move on to the tip control, which does the timing.
void CWnd::FilterToolTipMessage(MSG* pMsg) {
  ToolTipState& t = TipState();
  // Remembered so that ~CWnd can tell when the last user of the tip control goes.
  TipUsers().insert(this);
  UINT m = pMsg->message;
  if (m != WM_MOUSEMOVE) {
    // A click or a key takes the tip away.
    if (t.tip && ::IsWindow(t.tip) &&
        (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
         m == WM_KEYDOWN || m == WM_SYSKEYDOWN))
      ::SendMessage(t.tip, TTM_RELAYEVENT, 0, (LPARAM)pMsg);
    return;
  }
  if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
  POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
  ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  INT_PTR hit = OnToolHitTest(CPoint(pt), &ti);
  if (hit != -1 && !ti.hwnd) ti.hwnd = m_hWnd;
  // A tool given without a window or a rectangle covers the whole client area.
  if (hit != -1 && !(ti.uFlags & TTF_IDISHWND) && ::IsRectEmpty(&ti.rect)) ::GetClientRect(ti.hwnd, &ti.rect);
  // The id alone is not enough, since two tools may share one; the window and the tool's own id
  // must agree as well.
  bool same = t.hasTool && hit == t.hit && ti.hwnd == t.tool.hwnd && ti.uId == t.tool.uId;
  if (!same) {
    DropTool();
    if (hit == -1) {
      if (::IsWindow(t.tip)) ::SendMessage(t.tip, TTM_POP, 0, 0);
      return;
    }
    if (!t.tip || !::IsWindow(t.tip))
      t.tip = ::CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0,
                               0, nullptr, nullptr, nullptr, nullptr);
    if (!t.tip) return;
    // If adding fails, hasTool is still false after DropTool, so the next mouse move tries again.
    if (!::SendMessage(t.tip, TTM_ADDTOOL, 0, (LPARAM)&ti)) return;
    t.tool = ti;
    t.hasTool = true;
    t.hit = hit;
  }
  // The control sees the move on the tool itself: a window tool is matched
  // by its handle, a rectangle by the point in its window.
  MSG relay = *pMsg;
  if (t.tool.uFlags & TTF_IDISHWND) {
    relay.hwnd = (HWND)t.tool.uId;
  } else {
    POINT in{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    ::MapWindowPoints(pMsg->hwnd, t.tool.hwnd, &in, 1);
    relay.hwnd = t.tool.hwnd;
    relay.lParam = MAKELPARAM(in.x, in.y);
  }
  ::SendMessage(t.tip, TTM_RELAYEVENT, 0, (LPARAM)&relay);
}

// Grows a client rectangle by the frame the window has now. A window of 320 by 240 with a client
// area of 300 by 200 adds 20 and 40, on the right and bottom; left and top stay.
void CWnd::CalcWindowRect(LPRECT r, UINT) {
  RECT wr, cr;
  ::GetWindowRect(m_hWnd, &wr);
  ::GetClientRect(m_hWnd, &cr);
  int dx = (wr.right - wr.left) - cr.right, dy = (wr.bottom - wr.top) - cr.bottom;
  r->right += dx;
  r->bottom += dy;
}

// Lets each window from the target up to and including hWndStop look at a message before it is
// dispatched, innermost first. The first TRUE ends the walk and means the message is used up.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(pMsg)) return TRUE;
    if (h == hWndStop) break;
  }
  return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  SendMessageToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

void CWnd::SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  std::vector<HWND> children;
  // The children are listed before any message is sent, because a handler may destroy or reorder
  // windows and break the chain being followed.
  for (HWND c = ::GetTopWindow(hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) {
    if (!::IsWindow(c)) continue;
    if (bOnlyPerm) {
      CWnd* w = FromHandlePermanent(c);
      if (w) ::SendMessage(c, message, wParam, lParam);
    } else {
      ::SendMessage(c, message, wParam, lParam);
    }
    // The window is checked again, as the message just sent may have destroyed it. Windows without
    // an object are still searched when bOnlyPerm is set.
    if (bDeep && ::IsWindow(c)) SendMessageToDescendants(c, message, wParam, lParam, bDeep, bOnlyPerm);
  }
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    int id = ::GetDlgCtrlID(c);
    if (id <= 0 || id == 0xFFFF) continue;
    // A local object that borrows the handle, so the loop leaves no temporary objects behind. The
    // handle is taken out again before the object ends.
    CWnd wnd;
    wnd.m_hWnd = c;
    state.m_pOther = &wnd;
    state.m_nID = (UINT)id;
    UINT code = (UINT)::SendMessage(c, WM_GETDLGCODE, 0, 0);
    // Only push buttons are disabled for want of a handler.
    BOOL disable = bDisableIfNoHndler && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON));
    // Check boxes and radio buttons also report DLGC_BUTTON; the low four bits of the style tell
    // them from push buttons, and they stay enabled without a handler.
    if ((code & DLGC_BUTTON) && !(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
      LONG style = ::GetWindowLong(c, GWL_STYLE) & 0x0F;
      if (style != BS_PUSHBUTTON && style != BS_DEFPUSHBUTTON && style != BS_OWNERDRAW) disable = FALSE;
    }
    state.DoUpdate(pTarget, disable);
    wnd.m_hWnd = nullptr;
  }
}

// A rectangle is mapped as two points, its top left and bottom right corners.
void CWnd::ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, (POINT*)r, 2); }
void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, (POINT*)r, 2); }

BOOL CWnd::SetWindowPos(const CWnd* pAfter, int x, int y, int cx, int cy, UINT nFlags) {
  HWND after = nullptr;
  // The four special windows are recognized by their address and hold no handle, so a copy of one
  // would not work here.
  if (pAfter == &wndTop)
    after = HWND_TOP;
  else if (pAfter == &wndBottom)
    after = HWND_BOTTOM;
  else if (pAfter == &wndTopMost)
    after = HWND_TOPMOST;
  else if (pAfter == &wndNoTopMost)
    after = HWND_NOTOPMOST;
  else if (pAfter)
    after = pAfter->m_hWnd;
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}
const CWnd CWnd::wndTop, CWnd::wndBottom, CWnd::wndTopMost, CWnd::wndNoTopMost;

static BOOL ModifyStyleIndex(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = (DWORD)::GetWindowLong(h, index);
  DWORD next = (style & ~remove) | add;
  // FALSE means there was nothing to change, not a failure, and the window is then not redrawn or
  // moved either.
  if (style == next) return FALSE;
  ::SetWindowLong(h, index, (LONG)next);
  if (flags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
BOOL CWnd::ModifyStyle(DWORD r, DWORD a, UINT f) { return ModifyStyleIndex(m_hWnd, GWL_STYLE, r, a, f); }
BOOL CWnd::ModifyStyleEx(DWORD r, DWORD a, UINT f) { return ModifyStyleIndex(m_hWnd, GWL_EXSTYLE, r, a, f); }

// Starts at the parent, so a frame does not find itself. Windows without a permanent object are
// passed over.
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return (CFrameWnd*)w;
  }
  return nullptr;
}

// Begins with this window if it is a frame, then climbs until a frame has no frame above it.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? (CFrameWnd*)this : GetParentFrame();
  while (frame) {
    CFrameWnd* up = frame->GetParentFrame();
    if (!up) break;
    frame = up;
  }
  return frame;
}

CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

CWnd* CWnd::GetOwner() const {
  if (m_hWndOwner) return FromHandle(m_hWndOwner);
  return GetParent();
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // A child is placed in its parent's client coordinates, any other window in screen coordinates,
  // so the area is measured accordingly. In an area 800 wide a window 300 wide goes to 250.
  bool child = GetStyle() & WS_CHILD;
  if (child && owner)
    ::GetClientRect(owner, &area);
  else if (owner)
    ::GetWindowRect(owner, &area);
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::RedrawWindow(LPCRECT r, CRgn* rgn, UINT flags) {
  return ::RedrawWindow(m_hWnd, r, rgn ? (HRGN)rgn->GetSafeHandle() : nullptr, flags);
}

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  return dc ? CDC::FromHandle(dc) : nullptr;
}
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->GetSafeHdc()) : 0; }

void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLength(m_hWnd);
  // One more than the length, for the terminating zero.
  std::vector<char> buf((size_t)n + 1);
  ::GetWindowText(m_hWnd, buf.data(), n + 1);
  text = buf.data();
}

CFont* CWnd::GetFont() const {
  HFONT f = (HFONT)SendMessage(WM_GETFONT);
  return f ? (CFont*)CGdiObject::FromHandle(f) : nullptr;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  CString title;
  if (!caption) {
    if (!title.LoadString(AFX_IDS_APP_TITLE)) title = PfGetAppTitle();
    caption = title;
  }
  return ::MessageBox(m_hWnd, text, caption, type);
}

// The ids of the group must follow one another without a gap. The result is 0 when none is
// checked.
int CWnd::GetCheckedRadioButton(int first, int last) {
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

int CWnd::GetDlgItemText(int nID, CString& text) const {
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (!h) {
    text.Empty();
    return 0;
  }
  // Borrows the control's handle for one call and gives it up before the destructor runs.
  CWnd w(h);
  w.GetWindowText(text);
  w.m_hWnd = nullptr;
  return text.GetLength();
}

void CWnd::GotoDlgCtrl(CWnd* pCtrl) { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, (WPARAM)AfxHwnd(pCtrl), 1); }

// Moves data between controls and members in the direction the argument gives. A CUserException is
// the way a failed check leaves DoDataExchange and turns into FALSE; other exceptions pass
// through.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// ---------------------------------------------------------------------------
// The procedure of the framework's windows.
LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadState& st = State();
  CWnd* wnd = FromHandlePermanent(hWnd);
  // The first message of a new window arrives before CreateWindowEx returns. The waiting object is
  // attached here and the slot emptied, so a window created inside that message does not get the
  // same object.
  if (!wnd && st.wndInit) {
    wnd = st.wndInit;
    st.wndInit = nullptr;
    wnd->Attach(hWnd);
  }
  if (!wnd) return ::DefWindowProc(hWnd, message, wParam, lParam);
  MSG msg{hWnd, message, wParam, lParam, 0, {0, 0}};
  // Messages nest when a handler sends another one. Putting the outer message back lets Default
  // work for a handler that goes on afterwards.
  const MSG* saved = st.current;
  st.current = &msg;
  LRESULT r = 0;
  try {
    r = wnd->WindowProc(message, wParam, lParam);
  } catch (CException* e) {
    CWinApp* thread = AfxGetThread();
    r = thread ? thread->ProcessWndProcException(e, &msg) : 0;
    e->Delete();
  }
  st.current = saved;
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it and may delete itself.
    CWnd* still = FromHandlePermanent(hWnd);
    // The handler may have detached or deleted the object, so the pointer is compared with the map
    // before it is used. After PostNcDestroy it must not be touched.
    if (still == wnd) {
      if (wnd->m_pfnSuper) ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, (LONG_PTR)wnd->m_pfnSuper);
      wnd->m_pfnSuper = nullptr;
      wnd->Detach();
      wnd->PostNcDestroy();
    }
  }
  return r;
}

// Registers a window class for a set of style, cursor, background and icon, once per set. The name
// is built from the four values, so equal arguments lead to the same class.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  static std::unordered_map<std::string, std::string> names;
  char name[96];
  snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", nClassStyle, (void*)hCursor, (void*)hbrBackground, (void*)hIcon);
  auto it = names.find(name);
  if (it != names.end()) return it->second.c_str();
  WNDCLASS wc{};
  wc.style = nClassStyle;
  wc.lpfnWndProc = CWnd::AfxWndProc;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.hIcon = hIcon;
  wc.hInstance = AfxGetInstanceHandle();
  // The map keeps its strings in place as it grows, so the returned pointer stays valid for later
  // callers.
  auto& stored = names[name] = name;
  wc.lpszClassName = stored.c_str();
  ::RegisterClass(&wc);
  return stored.c_str();
}

// Gets part number iSubString, counted from 0. In "a,,b" part 1 is empty but found, part 2 is "b",
// and part 3 gives FALSE with rString empty.
BOOL AfxExtractSubString(CString& rString, LPCTSTR full, int iSubString, char chSep) {
  rString.Empty();
  if (!full) return FALSE;
  const char* p = full;
  for (int i = 0; i < iSubString; ++i) {
    p = strchr(p, chSep);
    if (!p) return FALSE;
    ++p;
  }
  const char* end = strchr(p, chSep);
  rString = end ? CString(p, (int)(end - p)) : CString(p);
  return TRUE;
}

// ---------------------------------------------------------------------------
BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::CreateEx(0, "ScrollBar", nullptr, dwStyle | WS_CHILD, rect, pParent, nID);
}

// The object the next window of a framework class attaches to (MDI children
// are made by the client, not by CreateEx).
void PfSetWndInit(CWnd* wnd) { State().wndInit = wnd; }
