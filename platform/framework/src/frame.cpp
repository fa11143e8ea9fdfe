// Frames: the plain frame with its bars and panes, the MDI frame over the
// layer's MDI client and the MDI child frames of documents.
#include <cstring>

#include "platform/framework.h"

// Runs the life of top-level and MDI frames: creation, layout, titles, menus, command routing and
// closing. LoadFrame leads through Create to OnCreate, which builds the client area and lays it
// out; InitialUpdateFrame then picks the active view and shows the frame. Commands start at the
// active view and fall back to the frame and the application, and in an MDI frame the active child
// gets them first. Layout lets the bars cut strips off the client rectangle and gives the rest to
// the pane with id AFX_IDW_PANE_FIRST, which is a view, a splitter or the MDI client. Title and
// layout work can be put off by setting bits in m_nIdleFlags, which the idle update carries out
// and clears.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMsg)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_FILE_SEND_MAIL, OnUpdateFileSendMail)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() {}
CFrameWnd::~CFrameWnd() {}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // A caller may pass no class name, as both LoadFrame methods do; the class registered here has
  // no background brush and reports double clicks.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
  if ((cs.style & FWS_ADDTOTITLE) && !(cs.style & WS_CHILD)) cs.style |= FWS_PREFIXTITLE;
  return TRUE;
}

// The title and title style are stored before CreateEx, because creation already sends messages
// that run handlers of this object.
BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  HMENU menu = nullptr;
  if (lpszMenuName) menu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
  m_strTitle = lpszWindowName ? lpszWindowName : "";
  m_dwTitleStyle = dwStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  // The rule of PreCreateWindow is applied again because m_dwTitleStyle is taken from dwStyle, not
  // from the CREATESTRUCT changed there.
  if ((dwStyle & FWS_ADDTOTITLE) && !(dwStyle & WS_CHILD)) m_dwTitleStyle |= FWS_PREFIXTITLE;
  int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  // With CW_USEDEFAULT on the left, the subtraction above gives no usable size, so width and
  // height are handed to the system as well.
  if (rect.left == CW_USEDEFAULT) cx = cy = CW_USEDEFAULT;
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, cx, cy, AfxHwnd(pParentWnd),
                menu, pContext))
    return FALSE;
  return TRUE;
}

// The resource id serves for the title string, the menu and the accelerators alike, and as the
// help id. The string holds several fields separated by newlines, and field 0 is the window title.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CString full, title;
  full.LoadString(nIDResource);
  AfxExtractSubString(title, full, 0);
  m_strTitle = title;
  if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0, pContext))
    return FALSE;
  // Remembered so that OnUpdateFrameMenu can go back to this menu when it is given no alternative.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
  // Without a context the views get their initial update here. With one, InitialUpdateFrame sends
  // the same message later, once the document is ready, so sending it here too would update the
  // views twice.
  if (pContext == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  return TRUE;
}

// Returning -1 makes the window creation fail, so a frame whose client area could not be built
// never comes into being. The layout follows OnCreateClient because the pane has to exist before
// it can be placed.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  CCreateContext* ctx = (CCreateContext*)lpcs->lpCreateParams;
  // For an MDI child the create parameter points to the MDICREATESTRUCT of the client, and the
  // context is in its lParam, where CMDIChildWnd::Create put it. Reading it directly as a context
  // would misinterpret that structure.
  if (lpcs->dwExStyle & WS_EX_MDICHILD) ctx = (CCreateContext*)((MDICREATESTRUCT*)lpcs->lpCreateParams)->lParam;
  if (!OnCreateClient(lpcs, ctx)) return -1;
  RecalcLayout();
  return 0;
}

// A frame without a context or view class is valid and simply has no view, so this still succeeds.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) {
    if (!CreateView(pContext, AFX_IDW_PANE_FIRST)) return FALSE;
  }
  return TRUE;
}

// Makes the view from its runtime class, so the class must support dynamic creation and derive
// from CWnd. An object of another kind is deleted and null is returned.
CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CObject* obj = pContext->m_pNewViewClass->CreateObject();
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete obj;
    return nullptr;
  }
  CWnd* view = (CWnd*)obj;
  // The view starts with an empty rectangle; RecalcLayout in OnCreate gives it its real size.
  RECT r{0, 0, 0, 0};
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, r, this, nID, pContext)) return nullptr;
  return view;
}

// Finishes a frame once its document is loaded or new. The order matters: views are initialised
// before the frame is shown, and the document's update and the title come last.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  // The first pane becomes the active view.
  if (!GetActiveView()) {
    CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    // In a splitter, its first pane.
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CSplitterWnd))) pane = ((CSplitterWnd*)pane)->GetPane(0, 0);
    // The view is not notified yet, since it has not had its initial update; the explicit
    // OnActivateView call below does that after the frame is shown.
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView((CView*)pane, FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (bMakeVisible) {
    ActivateFrame();
    if (CView* v = GetActiveView()) v->OnActivateView(TRUE, v, v);
  }
  if (pDoc) pDoc->UpdateAllViews(nullptr);
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // -1 means no particular state was asked for: a visible frame keeps its present size and state,
  // a hidden one is shown in its normal size.
  if (nCmdShow == -1) nCmdShow = ::IsWindowVisible(m_hWnd) ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(nCmdShow);
  if (::IsWindowVisible(m_hWnd)) BringWindowToTop();
}

// Switches the active view in two steps. m_pViewActive is null while the old view is told it loses
// activation, so code run from that call does not find either view as active. Setting the same
// view again does nothing and sends no notification.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* old = m_pViewActive;
  if (old == pViewNew) return;
  m_pViewActive = nullptr;
  if (bNotify && old) old->OnActivateView(FALSE, pViewNew, old);
  m_pViewActive = pViewNew;
  if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  // Without FWS_ADDTOTITLE the window text is left as it is, even when the document changes.
  if (!(m_dwTitleStyle & FWS_ADDTOTITLE)) return;
  CDocument* doc = GetActiveDocument();
  UpdateFrameTitleForDocument(bAddToTitle && doc ? (LPCTSTR)doc->GetTitle() : nullptr);
}

// Builds the caption from the stored title and the document name. With the title "Editor" and the
// name "a.txt", the prefix style gives "a.txt - Editor" and the other style "Editor - a.txt". A
// null or empty name leaves just "Editor", and an empty title leaves just the name, without a
// dash.
void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR name) {
  CString text = m_strTitle;
  if (name && *name) {
    if (m_dwTitleStyle & FWS_PREFIXTITLE) {
      text = name;
      if (!m_strTitle.IsEmpty()) text += CString(" - ") + m_strTitle;
    } else {
      text = m_strTitle.IsEmpty() ? CString(name) : m_strTitle + " - " + name;
    }
  }
  CString old;
  GetWindowText(old);
  // Setting an equal text would only redraw the caption, and this can run from the idle update.
  if (old != text) SetWindowText(text);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  HMENU m = hMenuAlt ? hMenuAlt : m_hMenuDefault;
  // SetMenu redraws the menu bar, so it is skipped when the menu is already in place.
  if (m && ::GetMenu(m_hWnd) != m) ::SetMenu(m_hWnd, m);
}

HACCEL CFrameWnd::GetDefaultAccelerator() { return m_hAccelTable; }

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  // Only keyboard messages can match an accelerator. A translated key arrives as a command at this
  // frame, and TRUE stops the message from being dispatched as well.
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    HACCEL accel = GetDefaultAccelerator();
    if (accel && ::TranslateAccelerator(m_hWnd, accel, pMsg)) return TRUE;
  }
  return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active view (which passes on to its document and template), then the
  // frame itself, then the application.
  if (CView* v = GetActiveView(); v && v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // While a preview is shown its own commands come first.
  return CWnd::OnCommand(wParam, lParam);
}

// Brings the items of a pop-up up to date just before it shows, by sending an update request for
// each command through this frame. The system menu is left to Windows.
void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu || !pMenu) return;
  CCmdUI state;
  state.m_pMenu = pMenu;
  state.m_nIndexMax = pMenu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = pMenu->GetMenuItemID((int)state.m_nIndex);
    if (state.m_nID == 0) continue;  // separator
    if (state.m_nID == (UINT)-1) {
      // A pop-up: it is updated when it opens.
      continue;
    }
    state.m_pSubMenu = nullptr;
    // Items without a handler may be greyed automatically, but only if m_bAutoMenuEnable is set
    // and the id is below 0xF000.
    state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    // An update handler may add or remove items, so the count is read again before the loop goes
    // on.
    state.m_nIndexMax = pMenu->GetMenuItemCount();
  }
}

// Does the work that was put off since the last idle time. Several requests set the same bits and
// so cost one title update and one layout.
void CFrameWnd::OnIdleUpdateCmdUI() {
  if (m_nIdleFlags & idleTitle) OnUpdateFrameTitle(TRUE);
  if (m_nIdleFlags & idleLayout) RecalcLayout(m_nIdleFlags & idleNotify);
  m_nIdleFlags = 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUIMsg(WPARAM wParam, LPARAM) {
  OnIdleUpdateCmdUI();
  // Floating bars live in frames of their own: they are updated from here.
  for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
    CControlBar* b = (CControlBar*)m_listControlBars.GetNext(pos);
    if (b->m_hWnd && b->IsFloating()) b->SendMessage(WM_IDLEUPDATECMDUI, wParam, 0);
  }
  return 0;
}

// The bits are added to those already pending, so a later call without notification does not
// cancel an earlier one with it.
void CFrameWnd::DelayRecalcLayout(BOOL bNotify) { m_nIdleFlags |= idleLayout | (bNotify ? idleNotify : 0); }

// The string resource may hold further fields after the prompt, so only field 0 is taken. An id
// with no string gives an empty message.
void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
  CString full;
  if (full.LoadString(nID))
    AfxExtractSubString(rMessage, full, 0);
  else
    rMessage.Empty();
}

// A text in lParam wins over a string id in wParam; with neither, the message is cleared. It is
// kept in m_strMessage even when there is no status bar to show it.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  CString text;
  if (lParam)
    text = (LPCTSTR)lParam;
  else if (wParam)
    GetMessageString((UINT)wParam, text);
  m_strMessage = text;
  CWnd* bar = GetControlBar(AFX_IDW_STATUS_BAR);
  if (bar && bar->IsKindOf(RUNTIME_CLASS(CStatusBar))) ((CStatusBar*)bar)->SetPaneText(0, text);
  return 0;
}

// SendMessage returns after the text has been copied into a CString, so the caller's pointer need
// only last for this call.
void CFrameWnd::SetMessageText(LPCTSTR text) { SendMessage(WM_SETMESSAGESTRING, 0, (LPARAM)text); }
void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID, 0); }

LRESULT CFrameWnd::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  UINT flags = HIWORD(wParam);
  // Windows reports a closed menu with all flag bits set and a null menu handle. This is tested
  // first, since those flags also contain MF_POPUP and would fail the test below.
  if (flags == 0xFFFF && lParam == 0)
    SetMessageText(AFX_IDS_IDLEMESSAGE);  // the menu closed
  else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id)
    SetMessageText(id);
  return Default();
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
  CControlBar* bar = GetControlBar(pCmdUI->m_nID);
  if (!bar) {
    // The id belongs to no bar of this frame, so another handler gets the chance to update the
    // item.
    pCmdUI->ContinueRouting();
    return;
  }
  pCmdUI->SetCheck(bar->IsWindowVisible());
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
  CControlBar* bar = GetControlBar(nID);
  // FALSE tells the routing that the command was not handled here, so it goes on to other targets.
  if (!bar) return FALSE;
  ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
  return TRUE;
}

// The frame takes no input itself, so it hands the focus on to the active view.
void CFrameWnd::OnSetFocus(CWnd*) {
  if (CView* v = GetActiveView()) v->SetFocus();
}

void CFrameWnd::OnSize(UINT nType, int, int) {
  // A minimised frame has no useful client area, and laying out for it would squeeze the bars and
  // the pane.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

// Places the bars and the pane first, then the dock bars, and last a preview window, which covers
// the whole client area. Moving these windows can lead back here, so m_bInRecalcLayout makes a
// nested call return at once.
void CFrameWnd::RecalcLayout(BOOL) {
  if (m_bInRecalcLayout || !m_hWnd) return;
  m_bInRecalcLayout = TRUE;
  RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
  extern void PfLayoutDockBars(CFrameWnd*, CDockBar**);
  PfLayoutDockBars(this, m_pDockBars);
  if (m_pPreview && m_pPreview->m_hWnd) {
    CRect r;
    GetClientRect(&r);
    m_pPreview->MoveWindow(&r, TRUE);
  }
  m_bInRecalcLayout = FALSE;
}

// Sends WM_SIZEPARENT to each child in the id range, passing one shared rectangle from which each
// bar takes its strip. The window nIDLeftOver gets what remains. In a client of 800 by 600, a
// status bar 20 high and then a toolbar 30 high leave the pane 800 by 550, starting at y = 30.
void CFrameWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient) {
  AFX_SIZEPARENTPARAMS layout{};
  if (lpRectClient)
    layout.rect = *lpRectClient;
  else
    ::GetClientRect(m_hWnd, &layout.rect);
  layout.bStretch = TRUE;
  HWND leftOver = nullptr;
  // Bars along the edges in z-order, the status bar first so it takes the bottom.
  std::vector<HWND> order;
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    UINT id = (UINT)::GetDlgCtrlID(c);
    // Tested before the range, because RecalcLayout passes a range that takes in the pane's own
    // id, and the pane must not be treated as a bar.
    if (id == nIDLeftOver)
      leftOver = c;
    else if (id >= nIDFirst && id <= nIDLast) {
      if (id == AFX_IDW_STATUS_BAR)
        order.insert(order.begin(), c);
      else
        order.push_back(c);
    }
  }
  for (HWND c : order) ::SendMessage(c, WM_SIZEPARENT, 0, (LPARAM)&layout);
  if (leftOver) {
    // Bars can need more room than a small frame has; the width and height given to the pane are
    // then held at 0 instead of going negative.
    RECT& r = layout.rect;
    ::MoveWindow(leftOver, r.left, r.top, std::max(0L, (long)(r.right - r.left)),
                 std::max(0L, (long)(r.bottom - r.top)), TRUE);
  }
}

// The main frame asks about all documents and closes them before its window goes; a refusal leaves
// everything open. Another frame asks its own document, and either closes that document or just
// destroys its own window.
void CFrameWnd::OnClose() {
  // The last frame of a modified document asks to save it first.
  CDocument* doc = GetActiveDocument();
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    DestroyWindow();
    return;
  }
  if (doc && !doc->CanCloseFrame(this)) return;
  if (doc) {
    // Is this the last frame of the document?
    int frames = 0;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
      CView* v = doc->GetNextView(pos);
      // Counts views shown in other frames. Any count above 0 means the document is still in use,
      // so only this frame goes.
      if (v->GetParentFrame() != this) frames++;
    }
    if (frames == 0) {
      // Closing the document can take this frame with it, so the method returns without touching
      // the object again.
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

// If this is the main window, the application's pointer is cleared before the object goes, and the
// quit message ends the message loop.
void CFrameWnd::OnDestroy() {
  for (int i = 0; i < 4; ++i) m_pDockBars[i] = nullptr;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  Default();
}

BOOL CFrameWnd::DestroyWindow() { return CWnd::DestroyWindow(); }

// Runs as the last step of window destruction. Frames must therefore be created with new, and no
// member may be used after this call.
void CFrameWnd::PostNcDestroy() {
  // Frames made by the framework delete themselves.
  delete this;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_WM_SIZE()
ON_WM_DROPFILES()
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  m_hMenuDefault = ::GetMenu(m_hWnd);
  return TRUE;
}

// Finds the pop-up that holds a standard window command, searching from the right of the bar,
// where the Window menu usually stands. Top-level items without a pop-up are skipped, and null is
// returned if nothing matches.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
  if (!hMenuBar) return nullptr;
  int n = ::GetMenuItemCount(hMenuBar);
  for (int i = n - 1; i >= 0; --i) {
    HMENU sub = ::GetSubMenu(hMenuBar, i);
    if (!sub) continue;
    int m = ::GetMenuItemCount(sub);
    for (int j = 0; j < m; ++j) {
      UINT id = ::GetMenuItemID(sub, j);
      if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_SPLIT) return sub;
    }
  }
  return nullptr;
}

// The menu bar is already attached, because Create passes it to CreateEx, so its window pop-up can
// be found here. The context is not used: views belong to the child frames.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*) {
  HMENU bar = ::GetMenu(m_hWnd);
  return CreateClient(lpcs, CMenu::FromHandle(GetWindowMenuPopup(bar)));
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* pWindowMenu) {
  CLIENTCREATESTRUCT ccs{AfxHmenu(pWindowMenu), AFX_IDM_FIRST_MDICHILD};
  m_hWindowMenu = ccs.hWindowMenu;
  // The client is created with no size and the id of the first pane, so that RepositionBars finds
  // it as the left-over window and sizes it.
  m_hWndMDIClient = ::CreateWindowEx(WS_EX_CLIENTEDGE, "mdiclient", nullptr,
                                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_hWnd,
                                     (HMENU)(UINT_PTR)AFX_IDW_PANE_FIRST, AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) return 0;  // the layout puts the client in place
  // An MDI frame must use DefFrameProc, which also needs the client's handle. Its default for
  // WM_SIZE would spread the client over the whole frame, under the bars.
  return ::DefFrameProc(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::OnSize(UINT nType, int, int) {
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) { CFrameWnd::RecalcLayout(bNotify); }

// Asks the client for its active child and whether it is maximised. A handle without a permanent
// object, or one of another class, counts as no child.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
  if (!m_hWndMDIClient) return nullptr;
  BOOL max = FALSE;
  HWND h = (HWND)::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, (LPARAM)&max);
  if (pbMaximized) *pbMaximized = max;
  CWnd* w = CWnd::FromHandlePermanent(h);
  return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? (CMDIChildWnd*)w : nullptr;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? (CFrameWnd*)child : (CFrameWnd*)this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active child frame first: its view, document, template, itself and
  // the application; then this frame, then the application.
  CMDIChildWnd* child = MDIGetActive();
  if (child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Commands of the window menu's list of children go to the client.
  UINT id = LOWORD(wParam);
  // A null lParam means the command comes from a menu or accelerator and not from a control. Ids
  // from AFX_IDM_FIRST_MDICHILD up are the ones the client gives to its children.
  if (!lParam && id >= AFX_IDM_FIRST_MDICHILD) {
    ::DefFrameProc(m_hWnd, m_hWndMDIClient, WM_COMMAND, wParam, lParam);
    return TRUE;
  }
  return CFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    // The MDI system keys, such as Ctrl+F4 and Ctrl+F6, are tried before the accelerator tables.
    if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    // The active document frame's accelerators replace the frame's own.
    CMDIChildWnd* child = MDIGetActive();
    HACCEL accel = child && child->m_hAccelTable ? child->m_hAccelTable : m_hAccelTable;
    // Even with the child's table the command goes to this frame, whose OnCmdMsg offers it to the
    // active child first.
    if (accel && ::TranslateAccelerator(m_hWnd, accel, pMsg)) return TRUE;
  }
  return FALSE;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CMDIChildWnd* child = MDIGetActive();
  BOOL max = FALSE;
  MDIGetActive(&max);
  CDocument* doc = child ? child->GetActiveDocument() : nullptr;
  // The document name joins the caption only while the child is maximised, as the child then shows
  // no caption of its own.
  UpdateFrameTitleForDocument(bAddToTitle && doc && max ? (LPCTSTR)doc->GetTitle() : nullptr);
}

// An MDI frame changes its menu through the client, which also has to know which pop-up gets the
// list of children. The client does not redraw the bar, hence DrawMenuBar.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  HMENU menu = hMenuAlt ? hMenuAlt : m_hMenuDefault;
  if (!menu) return;
  HMENU windowMenu = GetWindowMenuPopup(menu);
  ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, (WPARAM)menu, (LPARAM)windowMenu);
  ::DrawMenuBar(m_hWnd);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
  switch (nID) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    default: return FALSE;
  }
  return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

void CMDIFrameWnd::OnDropFiles(HDROP hDrop) {
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  UINT n = ::DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    char name[4096];
    ::DragQueryFile(hDrop, i, name, sizeof name);
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(name);
  }
  ::DragFinish(hDrop);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_MDIACTIVATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  // The parent of a child frame is the MDI client, so the frame itself is two levels up.
  HWND client = ::GetParent(m_hWnd);
  CWnd* frame = CWnd::FromHandlePermanent(client ? ::GetParent(client) : nullptr);
  return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? (CMDIFrameWnd*)frame : nullptr;
}

// CreateMDIWindow takes its arguments directly, so PreCreateWindow is called by hand on a local
// structure to supply the class and style. Without a parent, the main window is used and must be
// an MDI frame. WS_VISIBLE is stripped here; ActivateFrame shows the window later.
BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext) {
  if (!pParentWnd) pParentWnd = (CMDIFrameWnd*)AfxGetMainWnd();
  CREATESTRUCT cs{};
  cs.style = dwStyle & ~(DWORD)(WS_VISIBLE | WS_CHILD);
  cs.lpszClass = lpszClassName;
  if (!PreCreateWindow(cs)) return FALSE;
  int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  int x = rect.left, y = rect.top;
  if (rect.left == CW_USEDEFAULT) x = y = cx = cy = CW_USEDEFAULT;
  m_strTitle = lpszWindowName ? lpszWindowName : "";
  m_dwTitleStyle = dwStyle & FWS_ADDTOTITLE;
  extern void PfSetWndInit(CWnd*);
  PfSetWndInit(this);
  HWND h = ::CreateMDIWindow(cs.lpszClass, lpszWindowName, cs.style, x, y, cx, cy, pParentWnd->m_hWndMDIClient,
                             AfxGetInstanceHandle(), (LPARAM)pContext);
  PfSetWndInit(nullptr);
  // Creation counts as successful only if this object was also attached to the new window.
  return h && m_hWnd == h;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CString full, title;
  full.LoadString(nIDResource);
  AfxExtractSubString(title, full, 0);
  // The document's shared menu and accelerators, in place before the frame is
  // first activated.
  if (pContext && pContext->m_pNewDocTemplate) {
    m_hMenuShared = pContext->m_pNewDocTemplate->m_hMenuShared;
    m_hAccelTable = pContext->m_pNewDocTemplate->m_hAccelTable;
  }
  return Create(nullptr, title, dwDefaultStyle, rectDefault, (CMDIFrameWnd*)pParentWnd, pContext);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    ::DefMDIChildProc(m_hWnd, message, wParam, lParam);
    return 0;
  }
  return ::DefMDIChildProc(m_hWnd, message, wParam, lParam);
}

// MDI children must be destroyed through the client, which then updates its active child and its
// window list.
BOOL CMDIChildWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND client = ::GetParent(m_hWnd);
  ::SendMessage(client, WM_MDIDESTROY, (WPARAM)m_hWnd, 0);
  return TRUE;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  // Read before ShowWindow, since a frame that was hidden must be activated even if the client
  // already counts it as active.
  BOOL visible = IsWindowVisible();
  if (nCmdShow == -1) nCmdShow = SW_SHOW;
  ShowWindow(nCmdShow);
  if (!visible || ::SendMessage(::GetParent(m_hWnd), WM_MDIGETACTIVE, 0, 0) != (LRESULT)m_hWnd) MDIActivate();
  if (CMDIFrameWnd* f = GetMDIFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CDocument* doc = GetActiveDocument();
  if (!(m_dwTitleStyle & FWS_ADDTOTITLE) || !bAddToTitle || !doc) return;
  CString title = doc->GetTitle();
  CString old;
  GetWindowText(old);
  if (old != title) SetWindowText(title);
  if (CMDIFrameWnd* f = GetMDIFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd*, HMENU hMenuAlt) {
  CMDIFrameWnd* frame = GetMDIFrame();
  if (!frame) return;
  if (bActivate)
    frame->OnUpdateFrameMenu(hMenuAlt ? hMenuAlt : m_hMenuShared);
  else
    frame->OnUpdateFrameMenu(nullptr);
}

// When another child takes over, that child sets its own menu, so the frame's default menu comes
// back only when no child follows.
void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd*) {
  Default();
  if (bActivate) {
    OnUpdateFrameMenu(TRUE, pActivateWnd, nullptr);
    if (CView* v = GetActiveView()) v->OnActivateView(TRUE, v, v);
  } else if (!pActivateWnd) {
    OnUpdateFrameMenu(FALSE, nullptr, nullptr);
  }
}

void CMDIChildWnd::OnSize(UINT nType, int, int) {
  // The client must see the size change first, because DefMDIChildProc handles maximising and
  // restoring.
  Default();
  if (nType != SIZE_MINIMIZED) RecalcLayout();
  // Maximising or restoring changes whether the main frame's caption carries the document name.
  if (CMDIFrameWnd* f = GetMDIFrame()) f->DelayUpdateFrameTitle();
}

int CMDIChildWnd::OnMouseActivate(CWnd*, UINT, UINT) {
  LRESULT r = Default();
  // The default handling can run other code, so the window is checked before it is used again.
  if (!IsWindow(m_hWnd)) return (int)r;
  if (::SendMessage(::GetParent(m_hWnd), WM_MDIGETACTIVE, 0, 0) != (LRESULT)m_hWnd) MDIActivate();
  return (int)r;
}

void CMDIChildWnd::OnClose() {
  // A frame of a document that has another visible frame is only hidden.
  CDocument* doc = GetActiveDocument();
  if (doc) {
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
      CView* v = doc->GetNextView(pos);
      CFrameWnd* f = v->GetParentFrame();
      if (f && f != this && f->IsWindowVisible()) {
        // The hidden frame would still be the client's active child, so WM_MDINEXT then moves
        // activation to another one.
        ShowWindow(SW_HIDE);
        ::SendMessage(::GetParent(m_hWnd), WM_MDINEXT, 0, 0);
        return;
      }
    }
  }
  CFrameWnd::OnClose();
}

// Keys are left to the MDI frame, which already uses this child's accelerator table. The inherited
// version would translate them against the child window.
BOOL CMDIChildWnd::PreTranslateMessage(MSG*) { return FALSE; }
