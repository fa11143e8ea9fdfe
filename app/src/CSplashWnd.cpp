// The splash window and About box.
#include "app/CSplashWnd.h"

#include "app/AppPictures.h"
#include "kernwood/states/Preferences.h"

// Mouse and key presses have no entry here: WindowProc takes them before the map is searched. The
// map sees a message only when Dismisses turns it down.
BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const CRect CSplashWnd::s_rectStatus(10, 435, 520, 455);

#ifndef WM_NCLBUTTONDOWN
// Dismisses needs the three non-client button messages, so each is defined where the platform
// headers have not done so.
#define WM_NCLBUTTONDOWN 0x00A1
#endif
#ifndef WM_NCRBUTTONDOWN
#define WM_NCRBUTTONDOWN 0x00A4
#endif
#ifndef WM_NCMBUTTONDOWN
#define WM_NCMBUTTONDOWN 0x00A7
#endif

namespace {

// The marquee's background: the strip of the picture under it, x 10 to 520
// and rows 5 to 25 counted from the picture's bottom.
const int kStripLeft = 10, kStripRight = 520, kStripBottomRow = 5, kStripTopRow = 25;
const int kMarqueeDelta = 2;
const UINT kMarqueeInterval = 3;
const UINT kMarqueeId = 0xFFFF;

const PfStringEntry kStrings[] = {
    {IDS_SPLASH_RESOURCES, "Loading Resources..."},
    {IDS_SPLASH_APPLICATION, "Loading Application..."},
    {IDS_SPLASH_COMPONENTS, "Loading Components..."},
    {IDS_SPLASH_PLUGINS, "Loading Plugins..."},
    {IDS_SPLASH_WAIT, "One moment please..."},
    {IDS_SPLASH_CREDITS,
     "Corvale (ver 1.0)  -  music notation, sequencing, MIDI and audio playback and recording  -  "
     "Notation font built from Emmentaler (SIL Open Font License)  -  Thank you for making music with it."},
};

// Runs its body once, however often it is called, so the table is not registered twice. The
// constructor calls it, so the table is registered before SetStatusMessage or ShowAbout can load a
// string.
void RegisterStrings() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterStringTable("corvale-splash", kStrings, sizeof kStrings / sizeof kStrings[0]);
}

}  // namespace

CSplashWnd::CSplashWnd() { RegisterStrings(); }

CSplashWnd::~CSplashWnd() { DestroySplash(); }

CSplashWnd& CSplashWnd::TheSplash() {
  // Never destroyed: its window goes with DestroySplash at shut-down.
  static CSplashWnd* splash = new CSplashWnd;
  return *splash;
}

// Stops the marquee while its window still exists, since destroying the splash window takes its
// child windows with it. A call without a window does nothing, so the destructor may repeat it.
void CSplashWnd::DestroySplash() {
  if (m_wndMarquee.m_hWnd) m_wndMarquee.StopScrolling();
  if (m_hWnd) DestroyWindow();
}

// Builds the window on the first call and reuses it later. When m_bKeepHidden is set, or the
// picture or window can't be created, it returns without showing anything.
void CSplashWnd::ShowSplash() {
  if (m_bKeepHidden) return;
  if (!m_hWnd) {
    RegisterAppPictures();
    if (!m_bitmap.Create(MAKEINTRESOURCE(kSplashBitmapId))) return;
    CSize size = m_bitmap.GetDimensions();
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr);
    // The popup has no border and takes the picture's size, which lets OnPaint draw one to one.
    if (!CreateEx(WS_EX_TOPMOST, cls, "", WS_POPUP, 0, 0, size.cx, size.cy, nullptr, nullptr)) return;
    CenterWindow();
    LOGFONT lf{};
    LoadFontPreference("Splash", "MessageFont", "Arial", -12, 0, 0, 0, 1, lf);
    m_font.CreateFontIndirect(&lf);
    // Created without WS_VISIBLE on the same rectangle as the status line, so it stays unseen
    // until ShowAbout shows it.
    m_wndMarquee.Create("", WS_CHILD, s_rectStatus, this, kMarqueeId);
    m_wndMarquee.SetScrollDelta(kMarqueeDelta);
    // Pictures are drawn from top-down source rectangles.
    m_wndMarquee.SetBackground(&m_bitmap,
                               CRect(kStripLeft, size.cy - kStripTopRow, kStripRight, size.cy - kStripBottomRow));
  }
  if (MCPalette* shared = MCPalette::GetSharedPalette()) {
    m_bitmap.SetAutoDelete(FALSE);
    m_bitmap.SetPalette(shared);
    m_bitmap.MapColorsToPalette();
  }
  ShowWindow(SW_SHOW);
  // Paints at once instead of waiting for the message loop.
  UpdateWindow();
}

void CSplashWnd::SetStatusMessage(UINT id) {
  m_strStatus.LoadString(id);
  if (m_hWnd) {
    // No erase is needed, because OnPaint draws the picture over the old text before it writes the
    // new.
    InvalidateRect(&s_rectStatus, FALSE);
    UpdateWindow();
  }
}

void CSplashWnd::HideSplash() {
  if (m_hWnd) ShowWindow(SW_HIDE);
  if (m_wndMarquee.m_hWnd) {
    m_wndMarquee.StopScrolling();
    m_wndMarquee.ShowWindow(SW_HIDE);
  }
  // Emptied so that the next showing, such as the About box, does not start with an old loading
  // message.
  m_strStatus.Empty();
}

void CSplashWnd::ShowAbout(UINT id) {
  ShowSplash();
  // ShowSplash may have returned early, and then there is no marquee to fill.
  if (!m_wndMarquee.m_hWnd) return;
  CString credits;
  credits.LoadString(id);
  m_wndMarquee.SetText(credits);
  m_wndMarquee.SetTextColor(kTextColor);
  m_wndMarquee.SetMarqueeFont(m_font.GetSafeHandle() ? &m_font : nullptr);
  m_wndMarquee.ShowWindow(SW_SHOWNA);
  m_wndMarquee.StartScrolling(kMarqueeInterval);
}

void CSplashWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSize size = m_bitmap.GetDimensions();
  CRect src(0, 0, size.cx, size.cy);
  CRect part;
  if (client.Size() == size && part.IntersectRect(&dc.m_ps.rcPaint, &client)) {
    // Drawn one to one: only what is painted again (a new status line at
    // each step of the start) is drawn from the picture.
    m_bitmap.Draw(&dc, part, part);
  } else {
    m_bitmap.Draw(&dc, client, src);
  }
  if (m_font.GetSafeHandle() && !m_strStatus.IsEmpty()) {
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(kTextColor);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(s_rectStatus.left, s_rectStatus.top, m_strStatus);
    // The old font goes back before dc is destroyed, so m_font is not left selected in it.
    dc.SelectObject(old);
  }
}

bool CSplashWnd::Dismisses(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return true;
    default: return false;
  }
}

// Catches presses in the message loop, including those meant for the marquee, which never reach
// this window's WindowProc. TRUE keeps the message from being dispatched.
BOOL CSplashWnd::PreTranslateMessage(MSG* pMsg) {
  if (m_hWnd && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)) && Dismisses(pMsg->message)) {
    HideSplash();
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (Dismisses(message)) {
    HideSplash();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
