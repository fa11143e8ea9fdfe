/*
 * Draws a piano keyboard in a button control and turns mouse presses and slides into highlighted
 * keys and notes. GetLayout derives the measures from the window and the note range, and
 * ForEachKey turns them into key rectangles, which painting and hit testing share so that they
 * agree. The mouse handlers find a key with FindKey and pass it to PressNewKey and ReleaseKey,
 * which keep the current key, its dot and its sound in step. MCPianoCtrlMedia sends the notes as
 * MIDI messages.
 */
#include "interface/MCPianoCtrl.h"

#include <stdio.h>

#include "interface/MCGdiObj.h"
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

// The setters may run before the window exists; the new values then simply wait for the first
// paint.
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

// Takes the ends in either order and widens a range of less than an octave upwards: 60 to 60
// becomes 60 to 72, which is 13 keys.
void MCPianoCtrl::SetRange(int low, int high) {
  if (high < low) {
    const int t = low;
    low = high;
    high = t;
  }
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

// Only painting recomputes the centring offset. Other callers use the stored one, so hit tests and
// highlights match the keyboard last drawn.
MCPianoCtrl::Layout MCPianoCtrl::GetLayout(BOOL painting) {
  Layout g;
  CRect r(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&r);
  g.whiteCount = GetNumWhiteKeys();
  if (painting) {
    // White keys have a whole number of pixels, and half of what is left over goes to the left. A
    // width of 500 with 52 white keys gives 9 pixels each, 32 left over and an offset of 16.
    m_nOffset = 0;
    if (m_bCentered && g.whiteCount > 0)
      m_nOffset = (r.Width() - g.whiteCount * (r.Width() / g.whiteCount)) / 2;
  }
  g.keys = r;
  g.keys.left += m_nOffset;
  if (m_nLabels != kNoLabels) g.keys.bottom -= m_nLabelHeight;
  g.white = g.whiteCount > 0 ? g.keys.Width() / g.whiteCount : 0;
  if (g.white < 0) g.white = 0;
  g.black = (int)(g.white * m_fBlackWidth);
  g.right = g.keys.left + g.whiteCount * g.white;
  g.bottom = g.keys.bottom - 1;
  // ForEachKey uses this length directly as the bottom coordinate of the black keys, which holds
  // because the client area starts at 0.
  g.length = (int)((g.bottom - g.keys.top) / m_fWhiteToBlack);
  return g;
}

// Calls f with each note of the range and its rectangle, in ascending order. Here x is the right
// edge of the next white key, and the black rectangle is centred on that key's left edge; both
// move on by one white key at a time.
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
      // No white key follows to carry the right half of a black key at the top of the range, so
      // that half is cut off.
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
  // The dot is as wide as a black key and ends 2 pixels above the lower end of its key.
  return CPoint(x, IsBlack(note) ? g.length - g.black / 2 - 2 : g.bottom - g.black / 2 - 2);
}

// Returns the note under the point, or -1 when there is none, as over the label strip or the
// unused pixels at the right.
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
  // Black keys are tried first because they overlap the white ones.
  ForEachKey(g, [&](int note, const CRect& r) {
    if (hit < 0 && IsBlack(note) && r.PtInRect(point)) hit = note;
  });
  if (hit >= 0) return hit;
  // The 1-based number of the white key: with keys 10 pixels wide, a point 25 pixels in gives 3,
  // and the loop counts up to the third white note.
  const int k = (point.x - g.keys.left) / g.white + 1;
  int count = 0;
  for (int note = m_nLow; note <= m_nHigh; ++note)
    if (!IsBlack(note) && ++count == k) return note;
  return -1;
}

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
  // Called for its side effect: it updates the centring offset that both drawing steps read.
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
  // A black key comes right after the white key whose right edge it straddles, so its fill covers
  // the upper part of that line.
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
  if (!font.CreateFont(m_nLabelHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, outPrecision, clipPrecision, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial")) {
    TRACE("Error creating font in MCPianoCtrl::DrawLabels.\n");
    return;
  }
  const Layout g = GetLayout();
  CFont* old = dc->SelectObject(&font);
  const int mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF color = dc->GetTextColor();
  ForEachKey(g, [&](int note, const CRect& r) {
    // Only the C keys are labelled; note 60 reads "C4".
    if (IsBlack(note) || m_nLabels != kCLabels || note % 12 != 0) return;
    char text[16];
    snprintf(text, sizeof text, "C%d", note / 12 - 1);
    CRect strip(r.left, g.bottom, r.right, g.bottom + m_nLabelHeight);
    dc->SetTextColor(note == 60 && m_bMarkMiddleC ? m_crMiddleC : m_crCLabel);
    dc->DrawText(text, -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  });
  dc->SetTextColor(color);
  dc->SetBkMode(mode);
  // The font must leave the device context before it is destroyed at the end of this method.
  dc->SelectObject(old);
}

// Draws the dot of a pressed key, or with restore paints it over in the key's own colour. Notes
// outside the range are ignored, so callers may pass the -1 of "no key" while the range starts at
// 0 or above.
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
    // The rim is a darker shade of the fill: a component of 255 becomes 170.
    const COLORREF rim = RGB((int)(GetRValue(color) / 1.5), (int)(GetGValue(color) / 1.5), (int)(GetBValue(color) / 1.5));
    gdi.SelectPen(&dc, PS_SOLID, 1, rim);
    gdi.SelectSolidBrush(&dc, color);
  }
  dc.Ellipse(c.x - g.black / 2, c.y - g.black / 2, c.x + g.black / 2, c.y + g.black / 2);
  gdi.DeselectBrush(&dc);
  gdi.DeselectPen(&dc);
}

// Makes the note the current key, taking the dot off the previous one first. When latching, a
// point off the keys changes nothing, so the last key stays marked.
void MCPianoCtrl::PressNewKey(int note, int sliding) {
  if ((m_nMode & kLatching) && note == -1) return;
  HighlightKey(0, m_nCurKey, 1);
  if (m_bSound) {
    // A latched key got its note-off when the mouse button was released, so a fresh press sends
    // none for it. During a slide the old key still sounds and must be ended.
    if (m_nCurKey >= 0 && m_nCurKey <= 127 && (!(m_nMode & kLatching) || sliding))
      NoteOff((UINT)m_nDevice, (BYTE)m_nCurKey, m_nOffVelocity, m_nChannel);
    if (note >= 0 && note <= 127) NoteOn((UINT)m_nDevice, (BYTE)note, m_nOnVelocity, m_nChannel);
  }
  m_nCurKey = note;
  HighlightKey(m_crPress, note, 0);
}

void MCPianoCtrl::ReleaseKey(int note) {
  if (m_bSound && note >= 0 && note <= 127) NoteOff((UINT)m_nDevice, (BYTE)note, m_nOffVelocity, m_nChannel);
  // A latched key keeps its dot after its note has ended.
  if (!(m_nMode & kLatching)) HighlightKey(0, note, 1);
}

void MCPianoCtrl::OnLButtonDown(UINT, CPoint point) {
  if (!m_bCaptured) {
    SetCapture();
    m_bCaptured = 1;
  }
  PressNewKey(FindKey(point), 0);
}

void MCPianoCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_bCaptured) return;
  const int key = FindKey(point);
  // Without this test every small movement within a key would strike its note again.
  if (key != m_nCurKey) PressNewKey(key, 1);
}

void MCPianoCtrl::OnLButtonUp(UINT, CPoint) {
  if (m_bCaptured) {
    // Cleared before the capture is released, because that call sends WM_CAPTURECHANGED at once
    // and OnCaptureChanged would otherwise release the key a second time.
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

// Silent here; MCPianoCtrlMedia has the versions that send MIDI.
void MCPianoCtrl::NoteOn(UINT, BYTE, BYTE, BYTE) {}

void MCPianoCtrl::NoteOff(UINT, BYTE, BYTE, BYTE) {}

// --- sounding keyboard ---------------------------------------------------------

namespace {

void Send(UINT device, BYTE status, BYTE note, BYTE velocity, BYTE channel) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return;
  // Packs a short MIDI message with the status in the lowest byte: note 60 at velocity 100 on
  // channel value 2 with status 0x90 gives 0x643C92. The masks keep an oversized value from
  // spilling into the neighbouring bytes.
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
