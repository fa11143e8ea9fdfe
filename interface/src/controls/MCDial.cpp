/*
 * Implements a rotary knob and a fader, both painted from bitmaps and dragged with the mouse. If
 * no image was set, the first paint falls back on pictures computed here, which are registered by
 * id and fetched through the shared image manager. Each paint draws background and pointer or
 * thumb into a shared off-screen buffer and then copies it to the screen. Mouse input reaches the
 * parent as WM_COMMAND, with kChanging during a drag and kChanged at its end, whereas SetValue
 * notifies nobody.
 */
#include "interface/controls/MCDial.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "interface/controls/MCGdiObj.h"

namespace {

enum { kDialImage = 11680, kSliderBack = 11692, kSliderThumb = 11693 };
// Colour keys of the library's pictures, replaced by the system's button colours.
const COLORREF kFaceKey = 0xFF0000, kLightKey = 0x00FF00, kShadowKey = 0x0000FF;
// The order must match the colour table in RegisterPicture, whose entries 1 to 3 are the colour
// keys above.
enum { kBlack, kFace, kLight, kShadow, kDark, kGrey, kWhite };

// Packs the number into a pointer as MAKEINTRESOURCE does; the result is an id and must not be
// read as text.
const char* IdName(UINT id) { return (const char*)(uintptr_t)(WORD)id; }

// An 8-bit picture drawn by a function of (x, y) giving one of the indices above.
template <class F>
void RegisterPicture(UINT id, int w, int h, F f) {
  // An id that is already registered is left alone, so LibraryImage can ask for registration on
  // every call without building the pictures again.
  if (MCBitmapResources::Find(IdName(id))) return;
  const long row = MCBitmap::CalcScanWidth(w);
  // The picture is one packed block: a 40 byte header, seven table entries of 4 bytes, then the
  // pixel rows. With 40 bytes a row, a 40 by 40 picture takes 40 + 28 + 1600 = 1668 bytes.
  std::vector<BYTE> d(40 + 7 * 4 + (size_t)(row * h));
  BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 7, 0};
  memcpy(d.data(), &hd, 40);
  // RGBQUAD puts blue first while COLORREF has blue as its highest colour byte, so {255, 0, 0, 0}
  // is the same pure blue as 0xFF0000.
  const RGBQUAD table[7] = {{0, 0, 0, 0},    {255, 0, 0, 0},     {0, 255, 0, 0},    {0, 0, 255, 0},
                            {64, 64, 64, 0}, {128, 128, 128, 0}, {255, 255, 255, 0}};
  memcpy(d.data() + 40, table, sizeof table);
  BYTE* px = d.data() + 40 + 7 * 4;
  // A positive height means that rows are stored from the bottom up, so y = 0 lands in row h - 1.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(IdName(id), d.data(), d.size());
}

void RegisterDefaultPictures() {
  // A round knob: a raised rim lit from the upper left around a darker face.
  RegisterPicture(kDialImage, 40, 40, [](int x, int y) {
    // The centre of 40 pixels falls between 19 and 20, hence 19.5. The rings are tested from the
    // outside in, so each test needs only its inner radius.
    const double dx = x - 19.5, dy = y - 19.5, r = sqrt(dx * dx + dy * dy);
    if (r > 18.5) return kFace;
    if (r > 16.5) return dx + dy < 0 ? kLight : kShadow;
    if (r > 15.5) return kDark;
    return kGrey;
  });
  // A groove down the middle of the fader's background, with scale marks.
  RegisterPicture(kSliderBack, 24, 64, [](int x, int y) {
    if (x >= 10 && x <= 13 && y >= 5 && y <= 58) {
      if (x == 10 || y == 5) return kShadow;
      if (x == 13 || y == 58) return kLight;
      return kBlack;
    }
    // The marks fall on y = 7, 14 and so on down to 56, eight on each side.
    if ((x <= 2 || x >= 21) && y >= 7 && y <= 56 && (y - 7) % 7 == 0) return kDark;
    return kFace;
  });
  // A raised thumb with a line across its middle.
  RegisterPicture(kSliderThumb, 15, 15, [](int x, int y) {
    if (x == 0 || y == 0) return kLight;
    if (x == 14 || y == 14) return kDark;
    if (x == 13 || y == 13) return kShadow;
    if (y == 7) return kBlack;
    return kFace;
  });
}

MCBitmap* LibraryImage(UINT id) {
  RegisterDefaultPictures();
  MCBitmap* image = MCImageMgr::GetImageMgr().AddImage(id, kFaceKey, kLightKey, kShadowKey);
  return image && !image->IsEmpty() ? image : nullptr;
}

// Draws a bitmap over the client area through the shared buffer, then lets
// the caller add to it before the client area goes to the screen.
template <class Extra>
void PaintThroughBuffer(CDC& dc, MCBitmap* image, const CRect& update, Extra extra) {
  const CSize size = image->GetDimensions();
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap* buffer = MCImageMgr::GetImageMgr().GetImageBuffer(size, &dc);
  CBitmap* old = mem.SelectObject(buffer);
  CRect all(0, 0, size.cx, size.cy);
  image->Draw(&mem, all, all);
  extra(mem);
  dc.BitBlt(update.left, update.top, update.Width(), update.Height(), &mem, update.left, update.top, SRCCOPY);
  // The buffer is shared, and a bitmap can be selected into only one device context at a time, so
  // it has to be released before the next paint wants it.
  mem.SelectObject(old);
}

}  // namespace

// --- dial ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(MCDial, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

BOOL MCDial::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL MCDial::SubclassDial(UINT id, CWnd* parent, int mode) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  SetMode(mode);
  return TRUE;
}

// Maps a span of 300 degrees to 0..1 in mode 0 and to -1..1 in mode 1: 150 degrees above the
// minimum reads as 0.5 or as 0. Other modes give 0.
double MCDial::GetValue() const {
  const double x = (m_nAngle - kMinAngle) / 300.0;
  if (m_nMode == 0) return x;
  if (m_nMode == 1) return 2 * x - 1;
  return 0;
}

// Reverses GetValue after clamping to the mode's range. The angle is cut to whole degrees, so a
// value read back can differ from the one set by up to 1/300 of the range.
void MCDial::SetValue(double value) {
  double x = 0;
  if (m_nMode == 0) x = value < 0 ? 0 : value > 1 ? 1 : value;
  if (m_nMode == 1) x = ((value < -1 ? -1 : value > 1 ? 1 : value) + 1) / 2;
  SetAngle(kMinAngle + (int)(x * 300));
}

// Stores the angle unchecked, so callers have to clamp it first. RDW_UPDATENOW paints before the
// call returns, which keeps the knob in step with a drag.
void MCDial::SetAngle(int angle) {
  m_nAngle = angle;
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void MCDial::SetStickyAngle(int angle, int value) {
  m_nStickyAngle = angle < kMinAngle ? kMinAngle : angle > kMaxAngle ? kMaxAngle : angle;
  m_nStickyValue = value;
}

// Gives an offset from the centre of the face, not a window position. Angle 0 points straight down
// and angles grow clockwise: 90 is left and 180 is up. The divisor converts degrees to radians,
// and y is negated because window coordinates grow downwards.
CPoint MCDial::Angle2XY(int angle) const {
  int r = m_rectFace.Width() / 2;
  // The margin keeps the pointer inside the face: the default face is 34 wide, so a line reaches
  // 17 - 3 = 14 pixels, and a dot is pulled in further by its own size.
  r -= m_nStyle == 0 ? 3 : m_nIndicatorSize + 3;
  const double a = (270 - angle) / 57.29577951;
  return CPoint((int)lround(cos(a) * r), -(int)lround(sin(a) * r));
}

// A failed lookup changes nothing, so an earlier image stays in use. An empty face rectangle
// stands for the whole picture.
BOOL MCDial::SetImageInfo(UINT bitmapId, const CRect& face) {
  MCBitmap* image = MCImageMgr::GetImageMgr().GetImage(bitmapId);
  if (!image || image->IsEmpty()) return FALSE;
  m_pImage = image;
  m_rectFace = face;
  if (m_rectFace.IsRectEmpty()) m_rectFace = CRect(CPoint(0, 0), image->GetDimensions());
  m_bImageSet = 1;
  return TRUE;
}

void MCDial::UseDefaultImage() {
  if (m_bImageSet) return;
  if (MCBitmap* image = LibraryImage(kDialImage)) {
    m_pImage = image;
    m_rectFace = CRect(3, 3, 37, 37);
    m_bImageSet = 1;
    SizeToContent();
    Invalidate(FALSE);  // the part the new size added is painted next
  }
}

void MCDial::SizeToContent() {
  if (!m_pImage || !m_hWnd) return;
  const CSize size = m_pImage->GetDimensions();
  // SWP_NOREDRAW suppresses repainting, so a caller that enlarges the window must invalidate it
  // itself.
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
}

void MCDial::OnPaint() {
  CRect update;
  if (!GetUpdateRect(&update)) return;
  CPaintDC dc(this);
  UseDefaultImage();
  if (!m_pImage) return;
  CRect client;
  GetClientRect(&client);
  PaintThroughBuffer(dc, m_pImage, client, [&](CDC& mem) {
    MCGdiObj& gdi = MCGdiObj::GetGdiObj();
    const CPoint centre((m_rectFace.left + m_rectFace.right) / 2, (m_rectFace.top + m_rectFace.bottom) / 2);
    const CPoint tip = centre + Angle2XY(m_nAngle);
    if (m_nStyle == 0) {
      gdi.SelectPen(&mem, PS_SOLID, 1, m_crIndicator);
      mem.MoveTo(centre);
      mem.LineTo(tip);
      gdi.DeselectPen(&mem);
      return;
    }
    const int half = m_nIndicatorSize / 2;
    // One extra pixel on each side makes room for the rim: size 4 with the tip at x = 20 spans 17
    // up to but not including 23.
    CRect dot(tip.x - half - 1, tip.y - half - 1, tip.x - half + m_nIndicatorSize + 1,
              tip.y - half + m_nIndicatorSize + 1);
    gdi.SelectPen(&mem, PS_SOLID, 1, m_crIndicator);
    gdi.SelectSolidBrush(&mem, m_crIndicator);
    mem.Ellipse(&dot);
    gdi.DeselectBrush(&mem);
    gdi.DeselectPen(&mem);
    // A sunken dot: shadow on the upper left, light on the lower right.
    const double cx = (dot.left + dot.right - 1) / 2.0, cy = (dot.top + dot.bottom - 1) / 2.0;
    const double r = (dot.Width() - 1) / 2.0;
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int y = dot.top; y < dot.bottom; ++y)
      for (int x = dot.left; x < dot.right; ++x) {
        const double d = sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // Keeps a ring one pixel thick: size 4 gives r = 2.5, so only distances from 2 to 3 are
        // drawn.
        if (d > r + 0.5 || d < r - 0.5) continue;  // the rim only
        mem.SetPixel(x, y, (x - cx) + (y - cy) < 0 ? shadow : light);
      }
  });
}

// Uses the layout of a standard control notification: id in the low word, code in the high word,
// window handle in lParam. SendMessage returns only when the parent has handled it.
void MCDial::Notify(int code) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), (LPARAM)m_hWnd);
}

// The press alone turns nothing; it records the point from which OnMouseMove measures. The parent
// gets a first kChanging while the angle is still the old one.
void MCDial::OnLButtonDown(UINT, CPoint point) {
  Default();
  SetFocus();
  Notify(kChanging);
  SetCapture();
  m_bTracking = 1;
  m_ptLast = point;
}

void MCDial::OnMouseMove(UINT, CPoint point) {
  Default();
  if (!m_bTracking) return;
  // Right and up both raise the angle by two degrees a pixel: 5 right and 3 up add 16. Constraint
  // 1 ignores vertical movement, 2 horizontal movement and 3 both, which holds the knob still.
  int dx = point.x - m_ptLast.x, dy = m_ptLast.y - point.y;
  if (m_nConstraint == 1 || m_nConstraint == 3) dy = 0;
  if (m_nConstraint == 2 || m_nConstraint == 3) dx = 0;
  int angle = m_nAngle + 2 * (dx + dy);
  angle = angle < kMinAngle ? kMinAngle : angle > kMaxAngle ? kMaxAngle : angle;
  // The reference point moves on even when the angle was clamped, so dragging back from an end
  // stop takes effect at once.
  m_ptLast = point;
  SetAngle(angle);
  Notify(kChanging);
}

void MCDial::OnLButtonUp(UINT, CPoint) {
  Default();
  if (!m_bTracking) return;
  ::ReleaseCapture();
  m_bTracking = 0;
  Notify(kChanged);
}

// No drag starts here, so the button release that follows finds m_bTracking clear and sends
// nothing; kChanged has to go out from this handler.
void MCDial::OnLButtonDblClk(UINT, CPoint) {
  // Without a sticky angle the knob goes to its minimum, never outside its range.
  SetAngle(m_nStickyAngle ? m_nStickyAngle : kMinAngle);
  Notify(kChanged);
}

void MCDial::OnSetFocus(CWnd*) {
  Default();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void MCDial::OnKillFocus(CWnd*) {
  Default();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// --- slider ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(MCSlider, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL MCSlider::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL MCSlider::SubclassSlider(UINT id, CWnd* parent, int mode) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  SetMode(mode);
  return TRUE;
}

void MCSlider::SetImageInfo(UINT backgroundId, UINT thumbId, const CRect& track, const CPoint& hotSpot) {
  MCImageMgr& mgr = MCImageMgr::GetImageMgr();
  m_pBackground = mgr.GetImage(backgroundId);
  m_pThumb = mgr.GetImage(thumbId);
  // Empty pictures become null, the one condition that the paint, sizing and position methods
  // test.
  if (m_pBackground && m_pBackground->IsEmpty()) m_pBackground = nullptr;
  if (m_pThumb && m_pThumb->IsEmpty()) m_pThumb = nullptr;
  m_rectTrack = track;
  m_ptHotSpot = hotSpot;
  m_bImageSet = 1;
}

void MCSlider::UseDefaultImages() {
  if (m_bImageSet) return;
  MCBitmap* back = LibraryImage(kSliderBack);
  MCBitmap* thumb = LibraryImage(kSliderThumb);
  // Both pictures are needed before anything is stored; if one is missing, the flag stays clear
  // and the next paint tries again.
  if (!back || !thumb) return;
  m_pBackground = back;
  m_pThumb = thumb;
  m_rectTrack = CRect(4, 0, 20, 63);
  m_ptHotSpot = CPoint(7, 7);
  m_bImageSet = 1;
  SizeToContent();
  Invalidate(FALSE);
}

void MCSlider::SizeToContent() {
  if (!m_pBackground || !m_hWnd) return;
  const CSize size = m_pBackground->GetDimensions();
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
}

// Value 0 is the top of the track in mode 0 and its left end in mode 1. The thumb travels the
// track length less its own: the default 63 - 15 = 48 puts its top at 24 for 0.5. Without topLeft
// the result is the hot spot's position instead.
CPoint MCSlider::Value2XY(double value, BOOL topLeft) const {
  const CSize thumb = m_pThumb ? m_pThumb->GetDimensions() : CSize(0, 0);
  CPoint p(0, 0);
  if (m_nMode == 0)
    p = CPoint(m_rectTrack.left, m_rectTrack.top + (int)lround(value * (m_rectTrack.Height() - thumb.cy)));
  else if (m_nMode == 1)
    p = CPoint(m_rectTrack.left + (int)lround(value * (m_rectTrack.Width() - thumb.cx)), m_rectTrack.top);
  else
    return p;
  if (!topLeft) p += m_ptHotSpot;
  return p;
}

// Reads the point as the position of the hot spot. With the default pictures, mode 0 runs from y =
// 7 to 63 - (15 - 7) = 55, so y = 31 gives 0.5. Points beyond the ends clamp to 0 or 1, and a
// track with no room to travel gives 0 instead of dividing by zero.
double MCSlider::XY2Value(CPoint& point, int) const {
  if (!m_pThumb || (m_nMode != 0 && m_nMode != 1)) return 0;
  const CSize thumb = m_pThumb->GetDimensions();
  double v;
  if (m_nMode == 0) {
    const int top = m_rectTrack.top + m_ptHotSpot.y, bottom = m_rectTrack.bottom - (thumb.cy - m_ptHotSpot.y);
    v = bottom > top ? (double)(point.y - top) / (bottom - top) : 0;
  } else {
    const int left = m_rectTrack.left + m_ptHotSpot.x, right = m_rectTrack.right - (thumb.cx - m_ptHotSpot.x);
    v = right > left ? (double)(point.x - left) / (right - left) : 0;
  }
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

CRect MCSlider::ThumbRect() const {
  const CSize thumb = m_pThumb ? m_pThumb->GetDimensions() : CSize(0, 0);
  return CRect(m_ptThumb, thumb);
}

// The value is not clamped, so callers must pass 0 to 1 to keep the thumb on its track; mouse
// positions arrive clamped by XY2Value.
void MCSlider::SetValue(double value) {
  m_dValue = value;
  if (!m_pThumb) return;  // placed by the first paint
  // Taken before the thumb moves, because the old place must be repainted as well as the new one.
  const CRect before = ThumbRect();
  m_ptThumb = Value2XY(value, TRUE);
  if (!m_hWnd) return;
  InvalidateRect(&before, FALSE);
  const CRect after = ThumbRect();
  InvalidateRect(&after, FALSE);
}

void MCSlider::OnPaint() {
  CRect update;
  // Has to come before CPaintDC, whose BeginPaint clears the update region. The rectangle later
  // limits the copy to the part that changed.
  if (!GetUpdateRect(&update)) return;
  CPaintDC dc(this);
  UseDefaultImages();
  if (!m_pBackground || !m_pThumb) return;
  // A value set before the thumb picture was there was only stored, so its position is worked out
  // here once.
  if (!m_bPositioned) {
    m_ptThumb = Value2XY(m_dValue, TRUE);
    m_bPositioned = 1;
  }
  PaintThroughBuffer(dc, m_pBackground, update, [&](CDC& mem) {
    CRect dest = ThumbRect();
    CRect src(CPoint(0, 0), m_pThumb->GetDimensions());
    m_pThumb->Draw(&mem, dest, src);
  });
}

void MCSlider::Notify(int code) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), (LPARAM)m_hWnd);
}

// Unlike the dial, a press acts at once: the thumb's hot spot jumps to the pointer along the
// track.
void MCSlider::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  m_bTracking = 1;
  SetValue(XY2Value(point));
  UpdateWindow();
  Notify(kChanging);
  Default();
}

void MCSlider::OnMouseMove(UINT, CPoint point) {
  if (m_bTracking) {
    SetValue(XY2Value(point));
    // WM_PAINT would otherwise wait until the message queue is empty, so this shows the thumb in
    // its new place before the parent's handler runs.
    UpdateWindow();
    Notify(kChanging);
  }
  Default();
}

void MCSlider::OnLButtonUp(UINT, CPoint) {
  if (m_bTracking) {
    ::ReleaseCapture();
    // The drag is over before kChanged goes out, and a release without a drag sends nothing.
    m_bTracking = 0;
    Notify(kChanged);
  }
  Default();
}
