/*
 * Draws a piano keyboard in an owner-drawn button, plays notes with the mouse, and runs a dialog
 * for auditioning an instrument on it. GetLayout works out the key sizes, and ForEachKey turns
 * them into one rectangle per note, which painting, hit testing and highlighting share. A mouse
 * press passes through FindKey and PressNewKey to NoteOn, and a release through ReleaseKey to
 * NoteOff; the plain control leaves both empty, while MCPianoCtrlMedia sends MIDI messages. The
 * dialog loads its settings in OnInitDialog, hands them to the keyboard in DoDataExchange and
 * writes its members back in OnDestroy.
 */
#include "interface/controls/MCPianoCtrl.h"

#include <stdio.h>

#include "interface/controls/MCGdiObj.h"
#include "interface/registry/MCUtilities.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"

IMPLEMENT_DYNAMIC(MCPianoCtrl, CWnd)

BEGIN_MESSAGE_MAP(MCPianoCtrl, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_MESSAGE(WM_DRAWITEM, OnDrawItemMessage)
END_MESSAGE_MAP()

BOOL MCPianoCtrl::SubclassCtrl(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  return TRUE;
}

void MCPianoCtrl::InitWindow() { Invalidate(TRUE); }

void MCPianoCtrl::Repaint() {
  if (m_hWnd) Invalidate(TRUE);
}

void MCPianoCtrl::SetVertical(int on) {
  m_bVertical = on;
  Repaint();
}

void MCPianoCtrl::SetCentered(int on) {
  m_bCentered = on;
  Repaint();
}

void MCPianoCtrl::SetMode(int mode) {
  m_nMode = mode;
  Repaint();
}

void MCPianoCtrl::SetLabels(LABEL_TYPE labels) {
  m_nLabels = labels;
  Repaint();
}

// Puts the ends in order, then makes room for at least 13 keys. (72, 65) becomes 65 to 72 and then
// 65 to 77; (120, 127) becomes 115 to 127, since 115 is the highest note with an octave above it.
void MCPianoCtrl::SetRange(int low, int high) {
  if (high < low) {
    const int t = low;
    low = high;
    high = t;
  }
  // Keys are MIDI notes: the range stays within 0..127 and spans an octave.
  low = low < 0 ? 0 : low > 115 ? 115 : low;
  high = high > 127 ? 127 : high;
  if (high - low < 12) high = low + 12;
  m_nLow = low;
  m_nHigh = high;
  m_nKeys = high - low + 1;
  Repaint();
}

int MCPianoCtrl::GetNumWhiteKeys() {
  int n = 0;
  for (int note = m_nLow; note <= m_nHigh; ++note) n += !IsBlack(note);
  return n;
}

// Only a paint recomputes m_nOffset; other callers reuse it, so that hits and dots fall on the
// keys as last drawn. White keys have a whole number of pixels: 52 keys in a width of 1000 are 19
// wide and use 988, and centring puts half of the remaining 12, which is 6, on the left.
MCPianoCtrl::Layout MCPianoCtrl::GetLayout(BOOL painting) {
  Layout g;
  CRect r(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&r);
  g.whiteCount = GetNumWhiteKeys();
  if (painting) {
    m_nOffset = 0;
    if (m_bCentered && g.whiteCount > 0) m_nOffset = (r.Width() - g.whiteCount * (r.Width() / g.whiteCount)) / 2;
  }
  g.keys = r;
  g.keys.left += m_nOffset;
  if (m_nLabels != kNoLabels) g.keys.bottom -= m_nLabelHeight;
  g.white = g.whiteCount > 0 ? g.keys.Width() / g.whiteCount : 0;
  if (g.white < 0) g.white = 0;
  g.black = (int)(g.white * m_fBlackWidth);
  g.right = g.keys.left + g.whiteCount * g.white;
  g.bottom = g.keys.bottom - 1;
  g.length = (int)((g.bottom - g.keys.top) / m_fWhiteToBlack);
  return g;
}

// Calls f for each note of the range from low to high. x is the right edge of the next white key,
// and black is centred on that key's left edge. With white keys 20 wide, black keys 12 wide, no
// offset and a range that starts at note 60, C gets 0 to 20, C# 14 to 26 and D 20 to 40.
template <class F>
void MCPianoCtrl::ForEachKey(const Layout& g, F f) {
  int x = g.keys.left + g.white;
  CRect black(g.keys.left - g.black / 2, g.keys.top, g.keys.left - g.black / 2 + g.black, g.length);
  for (int note = m_nLow; note <= m_nHigh; ++note) {
    if (!IsBlack(note)) {
      f(note, CRect(x - g.white, g.keys.top, x, g.bottom));
      x += g.white;
      black.OffsetRect(g.white, 0);
    } else {
      CRect key = black;
      // A black key at the top of the range has no white key to its right, so its outer half is
      // cut off.
      if (note == m_nHigh) key.right -= g.black / 2;
      f(note, key);
    }
  }
}

CRect MCPianoCtrl::GetKeyRect(int note) {
  CRect found(0, 0, 0, 0);
  ForEachKey(GetLayout(), [&](int n, const CRect& r) {
    if (n == note) found = r;
  });
  return found;
}

CPoint MCPianoCtrl::GetDotCenter(int note) {
  const Layout g = GetLayout();
  const CRect key = GetKeyRect(note);
  const int x = key.left + key.Width() / 2;
  // The dot has a radius of half a black key and ends 2 pixels above the lower edge of its key.
  return CPoint(x, IsBlack(note) ? g.length - g.black / 2 - 2 : g.bottom - g.black / 2 - 2);
}

int MCPianoCtrl::FindKey(CPoint& point) {
  const Layout g = GetLayout();
  CRect area = g.keys;
  if (m_hWnd) {
    CRect client;
    GetClientRect(&client);
    area.right = client.right;
  }
  if (!area.PtInRect(point) || g.white <= 0) return -1;
  int hit = -1;
  // Black keys lie over the white ones, so they are tried first.
  ForEachKey(g, [&](int note, const CRect& r) {
    if (hit < 0 && IsBlack(note) && r.PtInRect(point)) hit = note;
  });
  if (hit >= 0) return hit;
  // k counts white keys from 1: with 20 pixels a key, a point 45 from the left edge gives 45 / 20
  // + 1 = 3, which is E when the range starts at C.
  const int k = (point.x - g.keys.left) / g.white + 1;
  int count = 0;
  for (int note = m_nLow; note <= m_nHigh; ++note)
    if (!IsBlack(note) && ++count == k) return note;
  return -1;
}

// The draw request can arrive reflected by the parent or, through OnDrawItemMessage, as a message
// to the control itself; both lead to DrawItem.
BOOL MCPianoCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM && lParam) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT MCPianoCtrl::OnDrawItemMessage(WPARAM, LPARAM lParam) {
  if (lParam) DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  return TRUE;
}

void MCPianoCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!item || !item->hDC) return;
  // Called for its effect on m_nOffset, which the layouts taken below rely on.
  GetLayout(TRUE);
  CDC* dc = CDC::FromHandle(item->hDC);
  DrawKeyboard(dc);
  DrawLabels(dc);
}

void MCPianoCtrl::DrawKeyboard(CDC* dc) {
  const Layout g = GetLayout();
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  gdi.SelectPen(dc, PS_SOLID, 0, m_crOutline);
  dc->FillSolidRect(g.keys.left, g.keys.top, g.right - g.keys.left, g.keys.Height(), m_crWhite);
  dc->MoveTo(g.keys.left, g.bottom);
  dc->LineTo(g.right, g.bottom);
  dc->MoveTo(g.keys.left, g.keys.top);
  dc->LineTo(g.keys.left, g.bottom);
  // Notes come in rising order, so a black key is filled after the line between its two white
  // neighbours and covers it.
  ForEachKey(g, [&](int note, const CRect& r) {
    if (IsBlack(note)) {
      dc->FillSolidRect(&r, m_crBlack);
    } else {
      dc->MoveTo(r.right, g.keys.top);
      dc->LineTo(r.right, g.bottom);
    }
  });
  gdi.DeselectPen(dc);
}

void MCPianoCtrl::DrawLabels(CDC* dc) {
  if (m_nLabels == kNoLabels) return;
  // Character output and clip precisions.
  const BYTE outPrecision = 2, clipPrecision = 1;
  CFont font;
  if (!font.CreateFont(m_nLabelHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, outPrecision, clipPrecision,
                       DEFAULT_QUALITY, DEFAULT_PITCH, "Arial")) {
    TRACE("Error creating font in MCPianoCtrl::DrawLabels.\n");
    return;
  }
  const Layout g = GetLayout();
  CFont* old = dc->SelectObject(&font);
  const int mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF color = dc->GetTextColor();
  ForEachKey(g, [&](int note, const CRect& r) {
    if (IsBlack(note) || m_nLabels != kCLabels || note % 12 != 0) return;
    char text[16];
    snprintf(text, sizeof text, "C%d", note / 12 - 1);
    CRect strip(r.left, g.bottom, r.right, g.bottom + m_nLabelHeight);
    dc->SetTextColor(note == 60 && m_bMarkMiddleC ? m_crMiddleC : m_crCLabel);
    dc->DrawText(text, -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  });
  dc->SetTextColor(color);
  dc->SetBkMode(mode);
  // The font must leave the DC before its object is destroyed at the end of the method.
  dc->SelectObject(old);
}

// Draws a dot on the key, or with restore set paints the same circle in the key's own colour to
// remove it. A note of -1 or outside the range is ignored, so callers need not check.
void MCPianoCtrl::HighlightKey(COLORREF color, int note, int restore) {
  if (note < m_nLow || note > m_nHigh || !m_hWnd) return;
  const Layout g = GetLayout();
  const CPoint c = GetDotCenter(note);
  CClientDC dc(this);
  dc.IntersectClipRect(g.keys.left, g.keys.top, g.right, g.keys.bottom);
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  if (restore) {
    const COLORREF key = IsBlack(note) ? m_crBlack : m_crWhite;
    gdi.SelectPen(&dc, PS_SOLID, 1, key);
    gdi.SelectSolidBrush(&dc, key);
  } else {
    const COLORREF rim =
        RGB((int)(GetRValue(color) / 1.5), (int)(GetGValue(color) / 1.5), (int)(GetBValue(color) / 1.5));
    gdi.SelectPen(&dc, PS_SOLID, 1, rim);
    gdi.SelectSolidBrush(&dc, color);
  }
  dc.Ellipse(c.x - g.black / 2, c.y - g.black / 2, c.x + g.black / 2, c.y + g.black / 2);
  gdi.DeselectBrush(&dc);
  gdi.DeselectPen(&dc);
}

// sliding is set when the mouse moves to another key with the button down. A latching keyboard
// keeps m_nCurKey after release, but ReleaseKey has already ended that note, so it is turned off
// here just when sliding. With latching, a press beside the keys leaves the latched key as it is.
void MCPianoCtrl::PressNewKey(int note, int sliding) {
  if ((m_nMode & kLatching) && note == -1) return;
  HighlightKey(0, m_nCurKey, 1);
  if (m_bSound) {
    if (m_nCurKey >= 0 && m_nCurKey <= 127 && (!(m_nMode & kLatching) || sliding))
      NoteOff((UINT)m_nDevice, (BYTE)m_nCurKey, m_nOffVelocity, m_nChannel);
    if (note >= 0 && note <= 127) NoteOn((UINT)m_nDevice, (BYTE)note, m_nOnVelocity, m_nChannel);
  }
  m_nCurKey = note;
  HighlightKey(m_crPress, note, 0);
}

void MCPianoCtrl::ReleaseKey(int note) {
  if (m_bSound && note >= 0 && note <= 127) NoteOff((UINT)m_nDevice, (BYTE)note, m_nOffVelocity, m_nChannel);
  if (!(m_nMode & kLatching)) HighlightKey(0, note, 1);
}

void MCPianoCtrl::OnLButtonDown(UINT, CPoint point) {
  if (!m_bCaptured) {
    // With the mouse captured, moves and the release arrive here even outside the window.
    SetCapture();
    m_bCaptured = 1;
  }
  PressNewKey(FindKey(point), 0);
}

void MCPianoCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_bCaptured) return;
  const int key = FindKey(point);
  if (key != m_nCurKey) PressNewKey(key, 1);
}

void MCPianoCtrl::OnLButtonUp(UINT, CPoint) {
  if (m_bCaptured) {
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; otherwise
    // OnCaptureChanged would release the key a second time.
    m_bCaptured = 0;
    if (GetCapture() == this) ::ReleaseCapture();
  }
  ReleaseKey(m_nCurKey);
  if (!(m_nMode & kLatching)) m_nCurKey = -1;
}

void MCPianoCtrl::OnCaptureChanged(CWnd*) {
  // A press that loses the mouse to another window ends as a release would,
  // so that its note does not go on sounding.
  if (m_bCaptured && ::GetCapture() != m_hWnd) {
    m_bCaptured = 0;
    ReleaseKey(m_nCurKey);
    if (!(m_nMode & kLatching)) m_nCurKey = -1;
  }
}

void MCPianoCtrl::NoteOn(UINT, BYTE, BYTE, BYTE) {}

void MCPianoCtrl::NoteOff(UINT, BYTE, BYTE, BYTE) {}

// --- sounding keyboard ---------------------------------------------------------

namespace {

// Packs a short MIDI message: status and channel in the low byte, then note, then velocity. Note
// on for note 60 at velocity 127 on channel 0 is 0x7F3C90.
void Send(UINT device, BYTE status, BYTE note, BYTE velocity, BYTE channel) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return;
  const DWORD message = (DWORD)(status | (channel & 0x0F)) | (DWORD)(note & 0x7F) << 8 | (DWORD)(velocity & 0x7F) << 16;
  portlane->SendMidiMsg(device, message, 0);
}

}  // namespace

void MCPianoCtrlMedia::NoteOn(UINT device, BYTE note, BYTE velocity, BYTE channel) {
  Send(device, 0x90, note, velocity, channel);
}

void MCPianoCtrlMedia::NoteOff(UINT device, BYTE note, BYTE velocity, BYTE channel) {
  Send(device, 0x80, note, velocity, channel);
}

// --- audition dialog -----------------------------------------------------------

namespace {

const char kSection[] = "Settings\\Keyboard";

// The button for the keyboard is owner-drawn, so Windows asks for its picture with WM_DRAWITEM,
// which MCPianoCtrl handles. The controls from y = 70 down form the advanced part of the dialog.
const PfDialogItem kAuditionItems[] = {
    {"Button", "", MCAuditionWnd::kKeyboard, WS_VISIBLE | BS_OWNERDRAW, 0, 5, 5, 360, 43},
    {"Static", "INFO", MCAuditionWnd::kInfo, WS_VISIBLE | SS_LEFT, 0, 5, 53, 285, 9},
    {"Button", "&Advanced <<", MCAuditionWnd::kAdvanced, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 300, 50, 65, 14},
    {"Button", "", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 70, 360, 62},
    {"Static", "Keyboard Range:", -1, WS_VISIBLE | SS_LEFT, 0, 12, 80, 70, 9},
    {"Static", "Low", -1, WS_VISIBLE | SS_LEFT, 0, 12, 96, 20, 9},
    {"Edit", "", MCAuditionWnd::kLow, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 34, 94, 44, 12},
    {"Static", "High", -1, WS_VISIBLE | SS_LEFT, 0, 86, 96, 20, 9},
    {"Edit", "", MCAuditionWnd::kHigh, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 108, 94, 44, 12},
    {"Button", "&Update", MCAuditionWnd::kUpdate, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 160, 93, 44, 14},
    {"Static", "&Velocity:", -1, WS_VISIBLE | SS_LEFT, 0, 215, 80, 50, 9},
    {TRACKBAR_CLASS, "", MCAuditionWnd::kVelocity, WS_VISIBLE | WS_TABSTOP | TBS_HORZ, 0, 215, 93, 110, 16},
    {"Static", "VEL", MCAuditionWnd::kVelocityText, WS_VISIBLE | SS_LEFT, 0, 330, 96, 28, 9},
};

const PfDialogTemplate kAuditionTemplate[] = {
    {MCAuditionWnd::IDD, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 370, 138, "Audition Instrument",
     "Arial", 8, kAuditionItems, sizeof kAuditionItems / sizeof kAuditionItems[0], nullptr, 0},
};

const PfStringEntry kAuditionStrings[] = {
    {MCAuditionWnd::kAdvancedClosed, "&Advanced >>"},
    {MCAuditionWnd::kAdvancedOpen, "&Advanced <<"},
};

void RegisterAuditionResources() {
  // The dialog's constructor calls this each time, but the tables are registered once. The counts
  // 1 and 2 have to match the arrays above.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogTable("interface-audition", kAuditionTemplate, 1);
  RegisterStringTable("interface-audition", kAuditionStrings, 2);
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

IMPLEMENT_DYNAMIC(MCAuditionWnd, CDialog)

BEGIN_MESSAGE_MAP(MCAuditionWnd, CDialog)
ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
ON_WM_DESTROY()
ON_BN_CLICKED(MCAuditionWnd::kAdvanced, OnAdvanced)
ON_BN_CLICKED(MCAuditionWnd::kUpdate, OnUpdateKeyboard)
END_MESSAGE_MAP()

MCAuditionWnd::MCAuditionWnd() : CDialog((UINT)IDD, nullptr) { RegisterAuditionResources(); }

BOOL MCAuditionWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  // The full size has to be measured before SetAdvanced shrinks the window. The collapsed size
  // ends 10 pixels below the Advanced button.
  GetWindowRect(&m_rectFull);
  m_rectCollapsed = m_rectFull;
  if (CWnd* advanced = GetDlgItem(kAdvanced)) {
    CRect r;
    advanced->GetWindowRect(&r);
    m_rectCollapsed.bottom = r.bottom + 10;
  }
  if (m_wndKeyboard.SubclassCtrl(kKeyboard, this)) m_wndKeyboard.SetLabels(MCPianoCtrl::kCLabels);
  if (m_editLow.SubclassNoteEdit(kLow, this, MCSpinEdit::kShowSpin)) m_editLow.SetRange(0, 127);
  if (m_editHigh.SubclassNoteEdit(kHigh, this, MCSpinEdit::kShowSpin)) m_editHigh.SetRange(0, 127);
  SendDlgItemMessage(kVelocity, TBM_SETRANGE, TRUE, MAKELONG(0, 127));
  // Stored values outside the MIDI range are brought into it.
  m_nLow = Clamp((int)PfGetProfileInt(kSection, "LowNote", 21), 0, 127);
  m_nHigh = Clamp((int)PfGetProfileInt(kSection, "HighNote", 108), 0, 127);
  m_nVelocity = Clamp((int)PfGetProfileInt(kSection, "Velocity", 127), 0, 127);
  SetAdvanced(PfGetProfileInt(kSection, "Advanced", 0) ? 1 : 0);
  // Until now DoDataExchange has returned at once, so the exchange that CDialog::OnInitDialog
  // starts did not touch controls not yet subclassed or values not yet loaded.
  m_bReady = 1;
  UpdateData(FALSE);
  return TRUE;
}

void MCAuditionWnd::DoDataExchange(CDataExchange* pDX) {
  if (!m_bReady) return;
  DDX_Text(pDX, kInfo, m_strInfo);
  DDX_SliderCtrl(pDX, kVelocity, m_nVelocity);
  DDX_MCNoteEdit(pDX, kLow, m_nLow);
  DDX_MCNoteEdit(pDX, kHigh, m_nHigh);
  m_nVelocity = Clamp(m_nVelocity, 0, 127);
  // SetRange corrects its own copies, so the edits and members keep what was entered: 60 and 60
  // stay, while the keyboard shows 60 to 72.
  m_wndKeyboard.SetRange(m_nLow, m_nHigh);
  Invalidate();
  if (!pDX->m_bSaveAndValidate) {
    SetDlgItemInt(kVelocityText, (UINT)m_nVelocity, FALSE);
    m_wndKeyboard.SetChannel((BYTE)m_nChannel);
    m_wndKeyboard.SetDevice((UINT)m_nDevice);
    m_wndKeyboard.SetNoteOnVolume((BYTE)m_nVelocity);
    m_wndKeyboard.SetNoteOffVolume((BYTE)m_nVelocity);
  }
}

void MCAuditionWnd::SetAdvanced(int on) {
  m_bAdvanced = on;
  // Collapsing just cuts these controls off from view; disabled, they are also out of reach of the
  // Tab key.
  for (int id : {kVelocity, kLow, kHigh, kUpdate})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
  const CRect& size = on ? m_rectFull : m_rectCollapsed;
  SetWindowPos(nullptr, 0, 0, size.Width(), size.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CString text;
  text.LoadString(on ? kAdvancedOpen : kAdvancedClosed);
  SetDlgItemText(kAdvanced, text);
}

void MCAuditionWnd::OnAdvanced() { SetAdvanced(!m_bAdvanced); }

void MCAuditionWnd::OnUpdateKeyboard() { UpdateData(TRUE); }

LRESULT MCAuditionWnd::OnHScrollMessage(WPARAM wParam, LPARAM lParam) {
  // The sender is a trackbar, not a scroll bar: it is passed as the window it is.
  OnHScroll(LOWORD(wParam), (short)HIWORD(wParam), lParam ? CWnd::FromHandle((HWND)lParam) : nullptr);
  return 0;
}

void MCAuditionWnd::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  if (!bar || bar->GetDlgCtrlID() != kVelocity) {
    Default();
    return;
  }
  // The message carries a position just for the two thumb codes; for the others, such as those
  // from arrow keys, the trackbar has to be asked.
  int velocity =
      (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? (int)pos : (int)SendDlgItemMessage(kVelocity, TBM_GETPOS);
  velocity = Clamp(velocity, 0, 127);
  SetDlgItemInt(kVelocityText, (UINT)velocity, FALSE);
  m_wndKeyboard.SetNoteOnVolume((BYTE)velocity);
  m_wndKeyboard.SetNoteOffVolume((BYTE)velocity);
}

void MCAuditionWnd::OnDestroy() {
  PfWriteProfileInt(kSection, "Advanced", m_bAdvanced);
  PfWriteProfileInt(kSection, "Velocity", m_nVelocity);
  PfWriteProfileInt(kSection, "LowNote", m_nLow);
  PfWriteProfileInt(kSection, "HighNote", m_nHigh);
  // With the flag cleared, exchanges do nothing until OnInitDialog has run again.
  m_bReady = 0;
  CDialog::OnDestroy();
}
