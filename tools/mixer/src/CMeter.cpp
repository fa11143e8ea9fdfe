// The level meter: ballistics once per timer tick, and painting from an unlit
// and a lit picture per colour that meters of the same colour and size share.
#include <math.h>

#include <map>
#include <tuple>

#include "mixer/CMixerWnd.h"

namespace {

typedef std::tuple<COLORREF, int, int> BitmapKey;

std::map<BitmapKey, CBitmap*>& SharedBitmaps() {
  static std::map<BitmapKey, CBitmap*> bitmaps;
  return bitmaps;
}
int s_nLiveMeters = 0;

// The memory DC the meters paint from, made once: the meters live on one
// thread and each puts back what it selected. It goes with the last meter.
HDC s_hMemDC = nullptr;

// Levels below this (and negative ones) fall to 0 before the next tick.
const float kFloor = 1.1920929e-7f;

}  // namespace

int CMeter::s_bWholeRepaint = 0;

BEGIN_MESSAGE_MAP(CMeter, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

CMeter::CMeter() { ++s_nLiveMeters; }

CMeter::~CMeter() {
  DropBitmaps();
  // The shared pictures go with the last meter.
  if (--s_nLiveMeters == 0) {
    for (auto& entry : SharedBitmaps()) delete entry.second;
    SharedBitmaps().clear();
    if (s_hMemDC) DeleteDC(s_hMemDC);
    s_hMemDC = nullptr;
  }
}

size_t CMeter::SharedBitmapCount() { return SharedBitmaps().size(); }
int CMeter::LiveMeters() { return s_nLiveMeters; }

BOOL CMeter::SubclassMeter(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  UpdateBarRect();
  return TRUE;
}

void CMeter::UpdateBarRect() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_rectBar = client;
  m_rectBar.bottom -= 9;
  if (m_rectBar.bottom < m_rectBar.top) m_rectBar.bottom = m_rectBar.top;
}

void CMeter::OnSize(UINT, int, int) {
  UpdateBarRect();
  DropBitmaps();
  m_nLitHeight = (int)lround(m_rectBar.Height() * m_fLevel);
}

void CMeter::SetLevel(float input, int redraw) {
  if (m_fLevel < kFloor && m_fLevel != 0) m_fLevel = 0;
  float level = m_fDecay * m_fLevel + m_fAttack * input;
  // A level that is not a number (from a bad input) reads as silence.
  if (!(level >= 0)) level = 0;
  if (level > 1) level = 1;
  m_fLevel = level;
  const int old = m_nLitHeight;
  m_nLitHeight = (int)lround(m_rectBar.Height() * level);
  if (redraw && old != m_nLitHeight) RepaintBand(old, m_nLitHeight);
}

void CMeter::ResetLevel(int redraw) {
  m_fLevel = 0;
  const int old = m_nLitHeight;
  m_nLitHeight = 0;
  if (redraw && old) RepaintBand(old, 0);
}

// Paints the rows between two lit heights at once, straight into the
// window: no update region, no paint message. The window's DC is taken bare:
// a framework object for it would be made and mapped for each band.
void CMeter::RepaintBand(int from, int to) {
  if (!m_hWnd) return;
  CRect band;
  if (s_bWholeRepaint) {
    GetClientRect(&band);
  } else {
    const int low = from < to ? from : to, high = from < to ? to : from;
    band = CRect(m_rectBar.left, m_rectBar.bottom - high, m_rectBar.right, m_rectBar.bottom - low);
  }
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  PaintArea(dc, band);
  ::ReleaseDC(m_hWnd, dc);
}

void CMeter::SetColor(COLORREF color) {
  if (color == m_crColor) return;
  m_crColor = color;
  DropBitmaps();
  if (m_hWnd) Invalidate(FALSE);
}

void CMeter::DropBitmaps() {
  if (m_bOwnBitmaps) {
    delete m_pUnlit;
    delete m_pLit;
  }
  m_pUnlit = m_pLit = nullptr;
  m_bOwnBitmaps = FALSE;
}

// A picture of the whole client area: a sunken edge around the background,
// and in a colour other than the background a 4-pixel block 7 to 3 pixels
// above the bottom and one-pixel lines every second row from 10 pixels above
// the bottom up to 4 below the top, inset 2 at the left and 3 at the right.
CBitmap* CMeter::MakeBitmap(CDC* dc, COLORREF color, CSize size) {
  auto* bitmap = new CBitmap;
  if (!bitmap->CreateCompatibleBitmap(dc, size.cx, size.cy)) {
    delete bitmap;
    return nullptr;
  }
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(bitmap);
  CRect all(0, 0, size.cx, size.cy);
  mem.FillSolidRect(&all, m_crBack);
  CRect edge = all;
  mem.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
  if (color != m_crBack) {
    const int left = 2, right = size.cx - 3;
    if (right > left) {
      mem.FillSolidRect(left, size.cy - 7, right - left, 4, color);
      for (int y = size.cy - 10; y >= 4; y -= 2) mem.FillSolidRect(left, y, right - left, 1, color);
    }
  }
  mem.SelectObject(old);
  return bitmap;
}

void CMeter::EnsureBitmaps(CDC* dc) {
  if (m_pUnlit && m_pLit) return;
  CRect client;
  GetClientRect(&client);
  const CSize size = client.Size();
  if (size.cx <= 0 || size.cy <= 0) return;
  if (m_nFlags & kUseCache) {
    auto take = [&](COLORREF color) {
      CBitmap*& slot = SharedBitmaps()[BitmapKey(color, size.cx, size.cy)];
      if (!slot) slot = MakeBitmap(dc, color, size);
      return slot;
    };
    m_pUnlit = take(m_crBack);
    m_pLit = take(m_crColor);
    m_bOwnBitmaps = FALSE;
  } else {
    m_pUnlit = MakeBitmap(dc, m_crBack, size);
    m_pLit = MakeBitmap(dc, m_crColor, size);
    m_bOwnBitmaps = TRUE;
  }
}

void CMeter::OnPaint() {
  CPaintDC dc(this);
  PaintArea(dc.m_hDC, CRect(dc.m_ps.rcPaint));
}

// The unlit picture above the line at bar bottom minus the lit height, the
// lit one below it: the bottom block is always lit.
void CMeter::PaintArea(HDC dc, const CRect& area) {
  if (!m_pUnlit || !m_pLit) EnsureBitmaps(CDC::FromHandle(dc));
  if (!m_pUnlit || !m_pLit || area.IsRectEmpty()) return;
  m_nPaintedRows += area.Height();
  const int line = m_rectBar.bottom - m_nLitHeight;
  if (!s_hMemDC) s_hMemDC = CreateCompatibleDC(dc);
  if (!s_hMemDC) return;
  HGDIOBJ old = SelectObject(s_hMemDC, m_pUnlit->GetSafeHandle());
  if (area.top < line) {
    const int bottom = area.bottom < line ? area.bottom : line;
    BitBlt(dc, area.left, area.top, area.Width(), bottom - area.top, s_hMemDC, area.left, area.top, SRCCOPY);
  }
  if (area.bottom > line) {
    const int top = area.top > line ? area.top : line;
    SelectObject(s_hMemDC, m_pLit->GetSafeHandle());
    BitBlt(dc, area.left, top, area.Width(), area.bottom - top, s_hMemDC, area.left, top, SRCCOPY);
  }
  SelectObject(s_hMemDC, old);
}
