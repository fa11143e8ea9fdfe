// The inspector tool window: which pages or message it shows for the states
// the main frame passes on, its folding to the title strip, and where it
// floats.
#include "inspector/CPropertiesWnd.h"

#include <algorithm>

#include "inspector/CInspector.h"
#include "inspector/InspectorIds.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/media_timer.h"
#include "sequencer/CSequence.h"

// Keeps a tool window wrapped around the inspector sheet and decides what that sheet shows. Update
// codes enter through OnUpdate, which hands the document's selection to ShowProperties or falls
// back to HideProperties and its large message; afterwards the sheet gets the code too, unless an
// early return ends the call. The sheet reads its elements from m_listSelection, so that list has
// to be kept in step with the document. Sizes flow the other way: the sheet's window dictates this
// one's through SizeToFit, with m_sizeDefault remembering the size last applied. Collapse, Expand
// and the timer share the flag bits, m_nCollapseTimer and m_dwLeftTime.
IMPLEMENT_DYNCREATE(CPropertiesWnd, MCToolWnd)

BEGIN_MESSAGE_MAP(CPropertiesWnd, MCToolWnd)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

namespace {
const char kSection[] = "Components\\Inspector";
// Serves both as the timer's period and as the time required away. The first tick outside only
// notes the time, so folding comes at the second tick or later, roughly 250 to 500 ms after the
// cursor leaves.
const DWORD kCollapseDelay = 250;  // ms the cursor stays away before the window folds
const LRESULT kInspectorHelp = MC_HELP_CONTEXT_BASE + IDD_INSPECTOR;

DWORD SystemClock() { return ::timeGetTime(); }
CPropertiesWnd::ClockProc g_clock = &SystemClock;
}  // namespace

// Returns the former clock so that a caller can put it back. Null selects the system clock, which
// keeps g_clock callable at any time.
CPropertiesWnd::ClockProc CPropertiesWnd::SetClock(ClockProc clock) {
  ClockProc previous = g_clock;
  g_clock = clock ? clock : &SystemClock;
  return previous;
}

DWORD CPropertiesWnd::Now() { return g_clock(); }

CPropertiesWnd::CPropertiesWnd() = default;

// The preference is read first because InitToolLayout ends in LoadPrefs, which folds or fits the
// window by that flag.
CPropertiesWnd::CPropertiesWnd(CWnd* frame, CWnd* client) : MCToolWnd(client) {
  ReadAutoCollapse();
  InitToolLayout(frame, IDD_INSPECTOR);
}

CPropertiesWnd::~CPropertiesWnd() { delete m_pLargeFont; }

// Changes the kAutoCollapse bit alone; whether the window is folded at the moment is a separate
// bit and stays as it is.
void CPropertiesWnd::ReadAutoCollapse() {
  if (LoadIntPreference(kSection, "AutoCollapse", 0))
    m_bFlags |= kAutoCollapse;
  else
    m_bFlags &= (BYTE)~kAutoCollapse;
}

BOOL CPropertiesWnd::InitToolLayout(CWnd* frame, UINT id) {
  if (!MCToolWnd::InitToolLayout(frame, id)) {
    TRACE("CPropertiesWnd::InitToolLayout -- Create returned FALSE\n");
    return FALSE;
  }
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Large Font", "Arial", -24, 0, 0, 0, 1, lf);
  // A control does not take over the font it is given, so the font has to live as long as the
  // message control and is deleted in the destructor.
  m_pLargeFont = new CFont;
  m_pLargeFont->CreateFontIndirect(&lf);
  m_wndMessage.SubclassDlgItem(IDC_INSPECTOR_MESSAGE, this);
  m_wndMessage.SetFont(m_pLargeFont);

  // Once created, the sheet deletes itself in its PostNcDestroy. That is why the destructor here
  // does not free it.
  m_pInspector = new CInspector(this);
  if (!m_pInspector->Create(this, WS_CHILD | WS_GROUP | WS_TABSTOP, 0)) {
    // A sheet whose window failed is still an object of ours.
    delete m_pInspector;
    m_pInspector = nullptr;
    return FALSE;
  }
  CRect rect;
  m_pInspector->GetWindowRect(&rect);
  // The sheet's rectangle is grown by this window's borders, so m_sizeDefault holds an outer size,
  // the same measure SizeToFit compares with.
  CalcWindowRect(&rect, 0);
  m_sizeDefault = rect.Size();
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  LoadPrefs(kSection);
  return TRUE;
}

// Clearing the timer's number as well as killing it makes OnTimer pass a tick still in the queue
// to the base class.
BOOL CPropertiesWnd::DestroyWindow() {
  if (m_nCollapseTimer) {
    if (m_hWnd) KillTimer(m_nCollapseTimer);
    m_nCollapseTimer = 0;
  }
  return MCToolWnd::DestroyWindow();
}

void CPropertiesWnd::OnDestroy() {
  SavePrefs(kSection);
  MCToolWnd::OnDestroy();
}

CPoint CPropertiesWnd::GetDefaultPosition(LPCSTR section) {
  int x = LoadIntPreference(section, "x", -1);
  int y = LoadIntPreference(section, "y", -1);
  CRect own;
  if (m_hWnd)
    GetWindowRect(&own);
  else
    own = CRect(CPoint(0, 0), m_sizeDefault);
  // A value of -1 in either coordinate counts as no stored place.
  if (x == -1 || y == -1) {
    if (!m_pOwnerWnd || !m_pOwnerWnd->m_hWnd) return CPoint(0, 0);
    // The bottom-right corner of the MDI client area.
    CRect client;
    m_pOwnerWnd->GetWindowRect(&client);
    return CPoint(client.right - ::GetSystemMetrics(SM_CXFRAME) - own.Width() - ::GetSystemMetrics(SM_CXEDGE),
                  client.bottom - ::GetSystemMetrics(SM_CYFRAME) - own.Height() - ::GetSystemMetrics(SM_CYEDGE));
  }
  // A stored place from another screen layout could leave the title strip
  // where the screen does not show it: the strip is pulled into the work
  // area, so the window can always be reached and moved.
  const int strip = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
  // The width is at least 1 because an empty rectangle intersects nothing and would be taken for
  // one off the screen.
  CRect title(x, y, x + std::max((int)own.Width(), 1), y + strip);
  RECT area{};
  if (::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0)) {
    const CRect work(area);
    CRect inside;
    if (!inside.IntersectRect(&title, &work) || inside.Height() < strip || inside.Width() < title.Width()) {
      // With a work area from 0 to 1920 and a title 300 wide, a stored x of 1800 becomes 1620. The
      // inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires; a window wider than the area therefore starts at its left edge.
      x = std::clamp(x, (int)work.left, std::max((int)work.left, (int)work.right - title.Width()));
      y = std::clamp(y, (int)work.top, std::max((int)work.top, (int)work.bottom - strip));
    }
  }
  return CPoint(x, y);
}

void CPropertiesWnd::LoadPrefs(LPCSTR section) {
  MCToolWnd::LoadPrefs(section);
  if (IsAutoCollapse())
    Collapse();
  else
    SizeToFit(FALSE);
}

void CPropertiesWnd::SavePrefs(LPCSTR section) { MCToolWnd::SavePrefs(section); }

// Does nothing while the sheet's outer size equals m_sizeDefault. Collapse stores the strip's size
// there, so the next call after a fold sees a difference and restores the full height.
void CPropertiesWnd::SizeToFit(BOOL relayout) {
  if (!m_pInspector || !m_pInspector->m_hWnd || !m_hWnd) return;
  CRect rect;
  m_pInspector->GetWindowRect(&rect);
  CalcWindowRect(&rect, 0);
  if (rect.Size() == m_sizeDefault) return;
  m_sizeDefault = rect.Size();
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  if (relayout) {
    if (CWnd* frame = FloatingFrame()) {
      frame->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
      if (frame->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(frame)->RecalcLayout();
    }
  }
}

void CPropertiesWnd::Collapse() {
  if (IsCollapsed() || !m_hWnd) return;
  if (m_nCollapseTimer) {
    // The unsigned difference stays right when the clock wraps: left at 0xFFFFFF9C and now at 150
    // gives 250, which is enough to fold.
    if (Now() - m_dwLeftTime < kCollapseDelay) return;
    KillTimer(m_nCollapseTimer);
    m_nCollapseTimer = 0;
    m_dwLeftTime = 0;
  }
  CRect rect;
  GetWindowRect(&rect);
  const int height = ::GetSystemMetrics(SM_CYMENU) + ::GetSystemMetrics(SM_CYEDGE) + 6;
  SetWindowPos(nullptr, 0, 0, rect.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_sizeDefault = CSize(rect.Width(), height);
  m_bFlags |= kCollapsed;
  if (CWnd* frame = FloatingFrame())
    if (frame->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(frame)->RecalcLayout();
}

void CPropertiesWnd::Expand() {
  if (!IsCollapsed()) return;
  SizeToFit(TRUE);
  m_bFlags &= (BYTE)~kCollapsed;
  // The timer runs only with automatic folding on, and a second one is not started while the first
  // is running. Without it the window stays open.
  if (IsAutoCollapse() && !m_nCollapseTimer && m_hWnd)
    m_nCollapseTimer = (UINT)SetTimer(INSPECTOR_COLLAPSE_TIMER, kCollapseDelay, nullptr);
}

void CPropertiesWnd::OnTimer(UINT_PTR id) {
  if (!m_nCollapseTimer || id != m_nCollapseTimer) {
    MCToolWnd::OnTimer(id);
    return;
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  CRect rect;
  GetWindowRect(&rect);
  if (rect.PtInRect(cursor)) {
    // Zero stands for a cursor inside the window, so coming back before the delay is over starts
    // the count afresh.
    m_dwLeftTime = 0;
    return;
  }
  if (m_dwLeftTime == 0) m_dwLeftTime = Now();
  Collapse();
}

BOOL CPropertiesWnd::PreTranslateMessage(MSG* pMsg) {
  // The sheet's own PreTranslateMessage calls this one, so moving over the pages unfolds the
  // window as well.
  if (pMsg->message == WM_MOUSEMOVE) Expand();
  return MCToolWnd::PreTranslateMessage(pMsg);
}

void CPropertiesWnd::SetTitles(const CString& title) {
  SetWindowText(title);
  if (CWnd* parent = GetParent()) parent->SetWindowText(title);
  if (CWnd* frame = FloatingFrame()) frame->SetWindowText(title);
}

void CPropertiesWnd::ShowProperties(MCInspectorEvents& events) {
  // Matches none of the kinds 0 to 2, so the next HideProperties is not dismissed as a repeat,
  // including the call further down.
  m_nLastHidden = 0x7fffffff;
  // The caller may pass m_listSelection itself; clearing it first would then lose the very
  // elements to be copied.
  if (&events != &m_listSelection) {
    m_listSelection.RemoveAll();
    for (POSITION pos = events.GetHeadPosition(); pos;) m_listSelection.AddTail(events.GetNext(pos));
  }
  // With nothing selected the pages of the performance are shown.
  if (m_listSelection.IsEmpty())
    if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc(); doc && doc->GetBaseEvent())
      m_listSelection.AddTail((ECBase*)doc->GetBaseEvent());
  if (!m_pInspector) return;
  if (m_wndMessage.m_hWnd) m_wndMessage.ShowWindow(SW_HIDE);
  if (!m_pInspector->ShowProperties(m_listSelection)) {
    HideProperties(2);
    return;
  }
  CString title;
  m_pInspector->GetWindowText(title);
  SetTitles(title);
}

void CPropertiesWnd::HideProperties(int kind) {
  // A repeated kind is skipped. The kind is also the offset of the message's string, so the three
  // string ids must follow one another.
  if (kind == m_nLastHidden || kind < 0 || kind > 2) return;
  m_nLastHidden = kind;
  if (m_pInspector) m_pInspector->HidePages();
  CString text;
  text.LoadString(IDS_NOTHING_SELECTED + (UINT)kind);
  if (m_wndMessage.m_hWnd) {
    m_wndMessage.SetWindowText(text);
    m_wndMessage.ShowWindow(SW_SHOWNA);
  }
  CString title;
  title.LoadString(IDS_INSPECTOR);
  SetTitles(title);
}

void CPropertiesWnd::OnUpdate(long code, SCBase* state) {
  if (!m_pInspector) return;
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc) {
    // Without an active document (one closing among them) the pages and the
    // kept selection let go of its elements.
    m_listSelection.RemoveAll();
    // Called directly because HideProperties returns early when kind 0 is already showing, and the
    // pages would then keep their elements.
    m_pInspector->HidePages();
    HideProperties(0);
    ReadAutoCollapse();
    if (IsAutoCollapse())
      Collapse();
    else
      Expand();
    return;
  }
  switch (code) {
    case 500: {
      // While recording, batches that only add elements leave the pages.
      BOOL onlyAdds = doc->GetSequence() && doc->GetSequence()->TestState(0x10000) && state;
      // Starts out true for a recording with a state, so an empty batch counts as only adding. The
      // first command with another id ends the loop and has the pages filled anew.
      if (onlyAdds) {
        MCCommandList* commands = static_cast<SCCommand*>(state)->GetCommands();
        for (POSITION pos = commands->GetHeadPosition(); pos && onlyAdds;) {
          const int id = static_cast<CCBase*>(commands->GetNext(pos))->GetCommandId();
          onlyAdds = id == 0 || id == 2 || id == 3 || id == 5 || id == 8 || id == 9;
        }
      }
      if (!onlyAdds) ShowProperties(doc->GetSelection());
      break;
    }
    case 1300:
    case 1301:
    case 1303: HideProperties(0); break;
    case 1600:
      ShowProperties(doc->GetSelection());
      ReadAutoCollapse();
      if (IsAutoCollapse())
        Collapse();
      else
        Expand();
      break;
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704:
    case 1705:
      // Returning instead of breaking also keeps the update from the sheet's pages.
      if (!state || static_cast<SCSelection*>(state)->IsDynamic()) return;
      ShowProperties(doc->GetSelection());
      break;
    case 5100: {
      // Open for the effect until the cursor has passed over the window once.
      const BYTE autoCollapse = m_bFlags & kAutoCollapse;
      m_bFlags &= (BYTE)~kAutoCollapse;
      Expand();
      m_bFlags |= autoCollapse;
      m_bFlags |= kCollapsed;
      break;
    }
    default: break;
  }
  // Comes last, so the pages handle the code with the new selection already in place.
  m_pInspector->OnUpdate(code, reinterpret_cast<CObject*>(state));
}

LRESULT CPropertiesWnd::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
  if (m_pInspector && m_pInspector->m_hWnd) return m_pInspector->SendMessage(WM_COMMANDHELP, wParam, lParam);
  if (CWinApp* app = AfxGetApp()) app->WinHelp(kInspectorHelp, HELP_CONTEXT);
  return TRUE;
}

LRESULT CPropertiesWnd::OnHelpHitTest(WPARAM wParam, LPARAM lParam) {
  if (m_pInspector && m_pInspector->m_hWnd) return m_pInspector->SendMessage(WM_HELPHITTEST, wParam, lParam);
  return kInspectorHelp;
}
