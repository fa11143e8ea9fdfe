/*
 * Lays a message area, three coloured labels and two picture buttons over the six panes of a
 * status bar, with a progress bar sharing the first pane. The controls come in two stages, the
 * progress bar in OnCreate and the rest in MakePanes, so the setters test the stored window
 * handles and drop calls that come too early. OnStateChange is the way in for outside events: it
 * maps numeric codes to the text, progress and button methods. Clicks arrive through OnCommand;
 * the saved preferences decide how the buttons look, and LoadButtonStates reads them back.
 */
#include "app/CMainStatusBar.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/AppPictures.h"
#include "app/AppResource.h"
#include "app/AppSeams.h"
#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

namespace {

const char kRecordSection[] = "Sequencer\\Midi\\Record";
const char kMetronomeSection[] = "Sequencer\\Midi\\Metronome";

const COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF keeps red in its lowest byte and blue in its third, so 0x7F0000 is a dark blue and
// 0x00007F below a dark red.
const COLORREF kModeSelect = 0x7F0000;
const COLORREF kModeInsert = 0x00007F;

HWND MakeChild(HWND parent, const char* cls, const char* text, DWORD style, UINT id) {
  // The 10 by 10 size is only a placeholder: ProgressBegin moves the bar to its real place before
  // showing it.
  return ::CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent, (HMENU)(UINT_PTR)id,
                          AfxGetInstanceHandle(), nullptr);
}

// Colours of the buttons' pictures that become the button face.
const COLORREF kQuantizeKey = 0xFF0000, kMetronomeKey = 0xFF00FF;

// The channels must be taken apart because the byte order differs from Qt's: the quantize key
// 0xFF0000 becomes QColor(0, 0, 255), pure blue.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The buttons' pictures, 14 x 14, drawn here: "QUANTIZE0/1" a note on a grid,
// "METRO0/1" a metronome; 0 off (grey), 1 on (dark, with colour).
void RegisterButtonPictures() {
  // The pictures are registered once per process, however many bars run MakePanes.
  static bool done = false;
  if (done) return;
  done = true;
  for (int on = 0; on < 2; ++on) {
    const QColor ink = on ? QColor(0, 0, 0) : QColor(128, 128, 128);
    QImage quantize(14, 14, QImage::Format_RGB32);
    // The fill must be the same colour that MakeButton later passes as the key, or the background
    // would not turn into button face.
    quantize.fill(FromColorRef(kQuantizeKey));
    {
      // The braces around the painter end it before PackedDib reads the image below.
      QPainter p(&quantize);
      p.setPen(on ? QColor(0, 128, 0) : QColor(160, 160, 160));
      // Gives four grid lines, at x = 1, 5, 9 and 13.
      for (int x = 1; x < 14; x += 4) p.drawLine(x, 1, x, 12);
      p.setPen(ink);
      p.setBrush(ink);
      p.drawEllipse(QRect(3, 8, 4, 3));
      p.drawLine(7, 9, 7, 2);
      p.drawLine(7, 2, 10, 4);
    }
    QImage metronome(14, 14, QImage::Format_RGB32);
    metronome.fill(FromColorRef(kMetronomeKey));
    {
      QPainter p(&metronome);
      p.setPen(ink);
      const QPoint body[3] = {QPoint(7, 1), QPoint(2, 12), QPoint(12, 12)};
      p.setBrush(on ? QColor(160, 82, 45) : QColor(200, 200, 200));
      p.drawPolygon(body, 3);
      p.setPen(on ? QColor(200, 0, 0) : ink);
      // The pendulum stands upright from (7, 11) to (7, 3) when off and leans over to (11, 3) when
      // on.
      p.drawLine(7, 11, on ? 11 : 7, 3);
    }
    // Each name is the caption that MakeButton hands to LoadBitmaps followed by 0 or 1, so
    // captions and names must change together.
    const std::string q = "QUANTIZE" + std::to_string(on), m = "METRO" + std::to_string(on);
    const std::vector<BYTE> qd = PackedDib(quantize), md = PackedDib(metronome);
    MCBitmapResources::Register(q.c_str(), qd.data(), qd.size());
    MCBitmapResources::Register(m.c_str(), md.data(), md.size());
  }
}

// The caption does double duty as the base name of the pictures, so RegisterButtonPictures must
// run before this. A null result makes MakePanes fail.
HWND MakeButton(MCButton2& button, CWnd* parent, const char* caption, UINT id, COLORREF key) {
  if (!button.Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 20, 18), parent, id)) return nullptr;
  button.LoadBitmaps(caption, key, 0xFFFFFFFF, 0xFFFFFFFF);
  button.SetButtonStyle(MCButton2::kToggle);
  button.SetButtonMode(MCButton::kModeCommandOnPress);
  return button.m_hWnd;
}

// A text pane: a label that can't be edited, without a frame, in its colours.
HWND MakePane(MCStaticEdit& pane, CWnd* parent, UINT id, DWORD align, COLORREF text, COLORREF back) {
  pane.SetHasFrame(FALSE);
  pane.SetEditEnabled(FALSE);
  pane.SetTextColor(text);
  pane.SetBkgndColor(back);
  if (!pane.Create(WS_CHILD | WS_VISIBLE | ES_READONLY | align, CRect(0, 0, 10, 10), parent, id)) return nullptr;
  return pane.m_hWnd;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMainStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CMainStatusBar, CStatusBar)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

CMainStatusBar::CMainStatusBar()
    : m_stateText(::GetSysColor(COLOR_BTNTEXT)),
      m_stateBack(::GetSysColor(COLOR_BTNFACE)),
      m_modeText(kModeSelect),
      m_modeBack(::GetSysColor(COLOR_WINDOW)) {
  EnableToolTips(TRUE);
}

CMainStatusBar::~CMainStatusBar() = default;

// Create sends WM_CREATE, so OnCreate has run and the progress bar exists before the parent's
// visibility is tested. TRUE for a hidden parent means only that the bar itself is there;
// MakePanes still has to be called.
BOOL CMainStatusBar::CreateBar(CWnd* parent) {
  if (!Create(parent, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_BORDER_TOP, ID_VIEW_STATUS_BAR))
    return FALSE;
  // On a frame that is not shown yet the panes wait for its first showing
  // (a print-to start never shows it).
  return ::IsWindowVisible(parent->m_hWnd) ? MakePanes() : TRUE;
}

int CMainStatusBar::OnCreate(LPCREATESTRUCT lpcs) {
  (void)lpcs;
  // ID_SEPARATOR panes need no string resources. They only reserve room; MakePanes sets their
  // widths and child windows cover all but the first.
  static const UINT kPanes[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
  if (!SetIndicators(kPanes, 6)) {
    TRACE("CMainStatusBar::OnCreate -- Cannot set indicators\n");
    // A result of -1 from WM_CREATE destroys the window, so Create fails and CreateBar returns
    // FALSE.
    return -1;
  }
  m_hProgress = MakeChild(m_hWnd, PROGRESS_CLASS, "", PBS_SMOOTH, IDC_STATUS_PROGRESS);
  if (!m_hProgress) return -1;
  ::ShowWindow(m_hProgress, SW_HIDE);
  return 0;
}

// Returns at once if the state label already exists. The order below matters: the pictures are
// registered before the buttons load them, the buttons exist before their width sets the last two
// panes, and LayoutControls comes last because it places the controls by the finished panes.
BOOL CMainStatusBar::MakePanes() {
  if (m_hState) return TRUE;
  if (!m_hWnd) return FALSE;
  LOGFONT lf;
  LoadFontPreference("Settings\\Font", "Status Font", "Courier", -9, 0, 0, 0, 1, lf);
  m_font.CreateFontIndirect(&lf);

  m_hState = MakePane(m_wndState, this, IDC_STATUS_STATE, ES_CENTER, m_stateText, m_stateBack);
  m_hMode = MakePane(m_wndMode, this, IDC_STATUS_MODE, ES_CENTER, m_modeText, m_modeBack);
  m_hMessage = MakePane(m_wndMessage, this, IDC_STATUS_MESSAGE, ES_LEFT, RGB(255, 255, 0), RGB(0, 0, 0));
  // A window keeps just the handle of its font, so the font object is a member and must live as
  // long as the label.
  if (m_hMessage) m_wndMessage.SetFont(&m_font);
  RegisterButtonPictures();
  m_hQuantize = MakeButton(m_wndQuantize, this, "QUANTIZE", IDC_STATUS_QUANTIZE, kQuantizeKey);
  m_hMetronome = MakeButton(m_wndMetronome, this, "METRO", IDC_STATUS_METRONOME, kMetronomeKey);
  if (!m_hState || !m_hMode || !m_hMessage || !m_hQuantize || !m_hMetronome) return FALSE;
  // The buttons' panes are as wide as the buttons and a little more.
  CRect buttonRect;
  m_wndQuantize.GetWindowRect(&buttonRect);
  // A button 20 pixels wide gives a pane width of 26; one narrower than 16 is counted as 16.
  const int button = std::max(16, (int)buttonRect.Width());
  // The first pane stretches over the room the fixed panes leave. It has no borders and carries
  // the progress text with the bar after it.
  SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH | SBPS_NOBORDERS, 50);
  SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 100);
  SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 150);
  SetPaneInfo(3, ID_SEPARATOR, SBPS_NORMAL, 200);
  SetPaneInfo(4, ID_SEPARATOR, SBPS_NORMAL, button + 6);
  SetPaneInfo(5, ID_SEPARATOR, SBPS_NORMAL, button + 6);
  // The quantisation dialog is not built yet: its button stays disabled.
  ::EnableWindow(m_hQuantize, MCQuantizationDialogAvailable());
  LoadButtonStates();
  SetModeText(IDS_SELECT_MODE);
  LayoutControls();
  return TRUE;
}

// The base class takes the new size first, since LayoutControls reads the pane rectangles from it.
// A WM_SIZE that arrives before MakePanes moves nothing.
void CMainStatusBar::OnSize(UINT type, int cx, int cy) {
  CStatusBar::OnSize(type, cx, cy);
  LayoutControls();
}

CSize CMainStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  CSize size = CStatusBar::CalcFixedLayout(bStretch, bHorz);
  // Until both buttons exist the height of the base class stands.
  if (!m_hQuantize || !m_hMetronome) return size;
  // The buttons keep their size one pixel inside the pane's edge, so the
  // pane's height must be theirs and a pixel's edge above and below.
  CRect client, window, pane, quantize, metronome;
  GetClientRect(&client);
  GetWindowRect(&window);
  GetItemRect(4, &pane);
  ::GetWindowRect(m_hQuantize, &quantize);
  ::GetWindowRect(m_hMetronome, &metronome);
  const int button = std::max(quantize.Height(), metronome.Height());
  // The sum comes to the window's height less the pane's, which is what the bar needs around a
  // pane. With buttons 20 high, a bar of 24 and a pane of 20, it is 4 and the bar grows to at
  // least 20 + 2 + 4 = 26.
  const int around = (window.Height() - client.Height()) + (client.Height() - pane.Height());
  size.cy = std::max((int)size.cy, button + 2 + around);
  return size;
}

void CMainStatusBar::LayoutControls() {
  if (!m_hState) return;
  // The text panes fill their panes less a pixel on every side.
  auto place = [&](int pane, HWND control) {
    CRect r;
    GetItemRect(pane, &r);
    r.DeflateRect(1, 1);
    ::MoveWindow(control, r.left, r.top, r.Width(), r.Height(), TRUE);
  };
  // Pane numbers here must match the order of the SetPaneInfo calls in MakePanes.
  place(1, m_hState);
  place(2, m_hMode);
  place(3, m_hMessage);
  // The buttons keep their size, at the top left of their panes.
  for (int pane = 4; pane <= 5; ++pane) {
    HWND button = pane == 4 ? m_hQuantize : m_hMetronome;
    // The button's own rectangle is in screen coordinates, but only its width and height are used,
    // so it needs no conversion.
    CRect r, own;
    GetItemRect(pane, &r);
    ::GetWindowRect(button, &own);
    ::MoveWindow(button, r.left + 1, r.top + 1, own.Width(), own.Height(), TRUE);
  }
}

BOOL CMainStatusBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // BN_CLICKED is 0, the same high word a menu command has; a nonzero lParam, the control's
  // window, tells a real button click apart.
  if (lParam && HIWORD(wParam) == BN_CLICKED) {
    if (id == IDC_STATUS_QUANTIZE) {
      OnQuantize();
      return TRUE;
    }
    if (id == IDC_STATUS_METRONOME) {
      OnMetronome();
      return TRUE;
    }
  }
  return CStatusBar::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Texts.

void CMainStatusBar::SetMessage(LPCTSTR text) {
  // Null text clears the label.
  if (m_hMessage) ::SetWindowText(m_hMessage, text ? text : "");
}
void CMainStatusBar::SetMessage(UINT id) {
  CString text;
  text.LoadString(id);
  SetMessage(text);
}
void CMainStatusBar::SetStateText(LPCTSTR text) {
  // The repaint is requested even if the text is the same, because ShowPerformState may have
  // changed just the colours.
  if (m_hState) {
    ::SetWindowText(m_hState, text ? text : "");
    ::InvalidateRect(m_hState, nullptr, TRUE);
  }
}
void CMainStatusBar::SetStateText(UINT id) {
  CString text;
  text.LoadString(id);
  SetStateText(text);
}
void CMainStatusBar::SetModeText(LPCTSTR text) {
  // OnStateChange sets the mode's colour before it comes here, and this repaint makes it visible.
  if (m_hMode) {
    ::SetWindowText(m_hMode, text ? text : "");
    ::InvalidateRect(m_hMode, nullptr, TRUE);
  }
}
void CMainStatusBar::SetModeText(UINT id) {
  CString text;
  text.LoadString(id);
  SetModeText(text);
}

static CString WindowText(HWND hwnd) {
  CString text;
  if (!hwnd) return text;
  // The reported length can be larger than the real one, so ReleaseBuffer below finds the end by
  // the terminator, for which one character more is reserved.
  const int n = ::GetWindowTextLength(hwnd);
  ::GetWindowText(hwnd, text.GetBuffer(n + 1), n + 1);
  text.ReleaseBuffer();
  return text;
}
CString CMainStatusBar::GetStateText() const { return WindowText(m_hState); }
CString CMainStatusBar::GetModeText() const { return WindowText(m_hMode); }
CString CMainStatusBar::GetMessageText() const { return WindowText(m_hMessage); }

// ---------------------------------------------------------------------------
// Progress.

void CMainStatusBar::ProgressBegin(int start, int end, int step, LPCTSTR text) {
  // Writes the text into the first pane, measures it and puts the bar behind it. Without a
  // progress window the text is not shown either.
  if (!m_hProgress) return;
  const CString message = text ? text : "";
  SetPaneText(0, message, TRUE);
  CRect pane;
  GetItemRect(0, &pane);
  int textWidth = 0;
  {
    CClientDC dc(this);
    // The text is measured in the bar's own font; a fresh device context would otherwise use the
    // system font. The old font goes back before the context is released at the closing brace.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), m_hFont);
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), message, message.GetLength(), &size);
    ::SelectObject(dc.GetSafeHdc(), old);
    textWidth = size.cx;
  }
  // The bar starts 10 pixels after the text and is at most 200 wide, never
  // past the pane's right edge.
  const int left = pane.left + textWidth + 10;
  // With the pane's right edge at 300 and left at 70 the bar is 200 wide; with the edge at 150 it
  // is 80. If the text leaves no room the width is 0 and the bar stays hidden.
  const int width = std::max(0, std::min(200, (int)pane.right - left));
  ::MoveWindow(m_hProgress, left, pane.top, width, pane.Height(), TRUE);
  // Paints the text now rather than when the message loop next gets its turn.
  UpdateWindow();
  m_nProgressStep = step;
  ::SendMessage(m_hProgress, PBM_SETSTEP, (WPARAM)step, 0);
  ::SendMessage(m_hProgress, PBM_SETRANGE32, (WPARAM)start, (LPARAM)end);
  ::SendMessage(m_hProgress, PBM_SETPOS, (WPARAM)start, 0);
  ::ShowWindow(m_hProgress, width > 0 ? SW_SHOW : SW_HIDE);
}

void CMainStatusBar::ProgressSet(int position) {
  if (m_hProgress) ::SendMessage(m_hProgress, PBM_SETPOS, (WPARAM)position, 0);
}

void CMainStatusBar::ProgressStep() {
  // The control adds the step set in ProgressBegin by itself, and starts over when it passes the
  // upper end.
  if (m_hProgress) ::SendMessage(m_hProgress, PBM_STEPIT, 0, 0);
}

void CMainStatusBar::ProgressEnd() {
  if (m_hProgress) ::ShowWindow(m_hProgress, SW_HIDE);
  // Clears the text that ProgressBegin put beside the bar.
  SetPaneText(0, "", TRUE);
}

// ---------------------------------------------------------------------------
// Buttons.

BOOL CMainStatusBar::IsQuantizeDown() const { return m_hQuantize && m_wndQuantize.GetButtonState() == 1; }
// A button that was not created counts as up.
BOOL CMainStatusBar::IsMetronomeDown() const { return m_hMetronome && m_wndMetronome.GetButtonState() == 1; }

void CMainStatusBar::LoadButtonStates() {
  if (!m_hQuantize || !m_hMetronome) return;
  // The defaults matter on a first run: quantization shows as off, while the metronome shows as on
  // because recording defaults to 1.
  const int mode = LoadIntPreference(kRecordSection, "Quantization Mode", 0);
  const int percent = LoadIntPreference(kRecordSection, "Quantization Percent", 100);
  const int play = LoadIntPreference(kMetronomeSection, "Play Enable", 0);
  const int record = LoadIntPreference(kMetronomeSection, "Record Enable", 1);
  // Quantization at 0 percent would change nothing, so the button is up even when a mode is
  // chosen.
  m_wndQuantize.SetButtonState((mode != 0 && percent > 0) ? 1 : 0);
  m_wndMetronome.SetButtonState((play || record) ? 1 : 0);
  ::InvalidateRect(m_hQuantize, nullptr, TRUE);
  ::InvalidateRect(m_hMetronome, nullptr, TRUE);
}

void CMainStatusBar::OnQuantize() {
  MCRunQuantizationDialog(this);
  // The saved values set the button again, whatever the click or the dialog did to it.
  LoadButtonStates();
}

// Switches both metronome preferences off together and later brings back the same pair. With play
// 0 and record 1, a click remembers them and saves 0 and 0; the next click saves 0 and 1 again.
// The code 1600 applied at the end is the one on which OnStateChange reloads the buttons.
void CMainStatusBar::OnMetronome() {
  const int play = LoadIntPreference(kMetronomeSection, "Play Enable", 0);
  const int record = LoadIntPreference(kMetronomeSection, "Record Enable", 1);
  if (play || record) {
    // The pair is remembered in this object alone, so it is lost when the bar goes away.
    m_nPlayEnable = play;
    m_nRecordEnable = record;
    SaveIntPreference(kMetronomeSection, "Play Enable", 0);
    SaveIntPreference(kMetronomeSection, "Record Enable", 0);
    m_wndMetronome.SetButtonState(0);
  } else {
    // With nothing remembered, as when both preferences were already 0 at the first click,
    // recording is chosen so that the click has an effect.
    if (!m_nPlayEnable && !m_nRecordEnable) m_nRecordEnable = 1;
    SaveIntPreference(kMetronomeSection, "Play Enable", m_nPlayEnable);
    SaveIntPreference(kMetronomeSection, "Record Enable", m_nRecordEnable);
    m_wndMetronome.SetButtonState(1);
  }
  ::InvalidateRect(m_hMetronome, nullptr, TRUE);
  (new SCPrefs(1600))->Apply(nullptr);
}

// ---------------------------------------------------------------------------
// States.

void CMainStatusBar::ShowPerformState() {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  // Without an active document the last text and colours stay.
  if (!doc) return;
  const unsigned s = doc->GetSequence()->GetState();
  CString text;
  // The masks overlap, so one bit can give several words: 0x4000 reads "Record (Paused)", 0x100
  // reads "Step Play " and 0x20000 reads "Step Record ". Recording is tested before playing and
  // wins when both are set.
  if (s & 0x20100) text += "Step ";
  if (s & 0x74000) {
    text += "Record ";
    m_stateText = kWhite;
    m_stateBack = 0x00007F;
  } else if (s & 0x31C) {
    text += "Play ";
    m_stateText = kWhite;
    m_stateBack = 0x007F00;
  } else {
    m_stateText = ::GetSysColor(COLOR_BTNTEXT);
    m_stateBack = ::GetSysColor(COLOR_BTNFACE);
  }
  if (s & 0x400C) text += "(Paused)";
  // The colours go in before the text, because SetStateText asks for the repaint that shows them.
  m_wndState.SetTextColor(m_stateText);
  m_wndState.SetBkgndColor(m_stateBack);
  SetStateText(text);
}

void CMainStatusBar::OnStateChange(long code, SCBase* state) {
  switch (code) {
    case 1300:
    case 1301:
    case 1705: {
      // Runs this method once more with the document's own perform state code. With no document
      // 3300 leads to ShowPerformState, which then returns without a change.
      MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
      OnStateChange(doc ? doc->GetPerformState().GetCode() : 3300, state);
      break;
    }
    case 1500:
    case 1501:
      m_modeText = kModeSelect;
      m_wndMode.SetTextColor(m_modeText);
      SetModeText(IDS_SELECT_MODE);
      break;
    case 1502: {
      m_modeText = kModeInsert;
      m_wndMode.SetTextColor(m_modeText);
      CString format, text;
      format.LoadString(IDS_INSERT_MODE);
      // Format takes variable arguments, so the event's name is passed as a plain character
      // pointer.
      text.Format(format, (const char*)GetEventString(SCMode::GetEventType()));
      SetModeText(text);
      break;
    }
    case 1600: LoadButtonStates(); break;
    case 1800:
      // The cast gives null for a null state or one of another class, and the event is then
      // ignored.
      if (auto* status = dynamic_cast<SCStatus*>(state)) SetMessage(status->GetMessage());
      break;
    case 1801:
      if (auto* status = dynamic_cast<SCStatus*>(state)) {
        int lower = 0, upper = 0;
        status->GetProgressRange(lower, upper);
        ProgressBegin(lower, upper, status->GetProgressStep(), status->GetMessage());
      }
      break;
    case 1802:
      if (auto* status = dynamic_cast<SCStatus*>(state)) {
        int lower = 0, upper = 0;
        status->GetProgressRange(lower, upper);
        // For this code the lower end of the range is the new position; the upper end is not used.
        ProgressSet(lower);
      }
      break;
    case 1803: ProgressStep(); break;
    case 1804: ProgressEnd(); break;
    case 3300:
    case 3301:
    case 3302:
    case 3304: ShowPerformState(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Tips and help.

INT_PTR CMainStatusBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL CMainStatusBar::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) { return MCToolTipNeedText(pNMHDR, pResult); }

BOOL CMainStatusBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = (NMHDR*)lParam;
  // Requests for tip text are answered here first; if OnToolTipText declines, the base class gets
  // the notification.
  if (hdr && hdr->code == TTN_NEEDTEXT && OnToolTipText(0, hdr, pResult)) return TRUE;
  return CStatusBar::OnNotify(wParam, lParam, pResult);
}

LRESULT CMainStatusBar::OnCommandHelp(WPARAM, LPARAM lParam) {
  // A request without a context falls back to the one that OnHelpHitTest reports for the bar.
  if (lParam == 0) lParam = kHelpContext;
  if (CWinApp* app = AfxGetApp()) app->WinHelp((DWORD_PTR)lParam, HELP_CONTEXT);
  return TRUE;
}

LRESULT CMainStatusBar::OnHelpHitTest(WPARAM, LPARAM) { return kHelpContext; }
