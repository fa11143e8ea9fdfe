// The scrolling view base: bars, coordinate conversions, the off-screen
// image and its scrolling, keyboard/wheel/hand scrolling and the rubber band.
#include "interface/controls/MCScrollView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/graphics_qt.h"
#include "platform/mapping.h"
#include "platform/ui_qt.h"

IMPLEMENT_DYNCREATE(MCScrollView, CView)

BEGIN_MESSAGE_MAP(MCScrollView, CView)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_SYSKEYDOWN()
ON_WM_SYSKEYUP()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

int MCScrollView::s_bInitialized = 0;

namespace {

// Registered by the first view's constructor and used by Create in place of the caller's class
// name.
const char kClassName[] = "MCScrollView";

// Whether a move of the picture by (dx, dy) device units of the DC is a move
// by whole pixels of the surface it draws on: always at a whole number of
// pixels a unit, at one and a half only for an even number of units.
bool WholePixels(CDC* dc, int64_t dx, int64_t dy) {
  const QImage* image = PfDCImage(dc->m_hDC);
  const qreal k = image ? image->devicePixelRatio() : 1.0;
  if (k == std::floor(k)) return true;
  auto whole = [k](int64_t d) {
    // At 1.5 pixels a unit, 2 units give 3 pixels and pass, 3 units give 4.5 and fail. The
    // tolerance absorbs rounding in the multiplication.
    const qreal p = (qreal)d * k;
    return std::fabs(p - std::round(p)) < 1e-6;
  };
  return whole(dx) && whole(dy);
}
const UINT kQuickScrollCursorId = 11580;
const UINT kQuickScrollingCursorId = 11581;

// The hand shown while the quick-scroll key is held: an open hand, white
// with a black outline, its hot spot in the palm.
QImage DrawHandCursor() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainterPath hand;
  // With winding fill the overlapping fingers, palm and thumb count as one filled shape;
  // simplified() below then leaves a single outline to stroke.
  hand.setFillRule(Qt::WindingFill);
  const double tops[4] = {6, 4, 5, 8};  // index to little finger
  // Each finger is 4 wide and reaches down to 15, past the palm's top at 12, so the shapes overlap
  // and leave no gap.
  for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(9 + 4 * i, tops[i], 4, 15 - tops[i]), 2, 2);
  hand.addRoundedRect(QRectF(9, 12, 16, 16), 4, 4);
  hand.addPolygon(QPolygonF({QPointF(3.5, 14), QPointF(6, 12.5), QPointF(11, 18), QPointF(10, 24), QPointF(8, 23)}));
  hand.closeSubpath();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.2));
  p.setBrush(Qt::white);
  p.drawPath(hand.simplified());
  // The gaps between the fingers.
  for (int i = 1; i < 4; ++i) p.drawLine(QPointF(9 + 4 * i, tops[i] + 3), QPointF(9 + 4 * i, 15));
  return image;
}

// The cursor of a hand drag: arrows to the four sides, black with a white
// outline, its hot spot in the middle.
QImage DrawMoveCursor() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double c = 16, tip = 14, base = 8, head = 5.5, shaft = 2;
  QPolygonF arrows;
  // One quarter turn at a time, from the top arrow clockwise.
  for (int q = 0; q < 4; ++q) {
    // One arrow head with its shaft, ending where the next quarter begins; four of them close the
    // outline.
    const QPointF quarter[6] = {{0, -tip},       {head, -base},  {shaft, -base},
                                {shaft, -shaft}, {base, -shaft}, {base, -head}};
    for (int i = 0; i < 6; ++i) {
      const QPointF v = quarter[i];
      QPointF turned = v;
      // Turns (x, y) into (-y, x), a clockwise quarter with y downwards: the tip (0, -14) becomes
      // (14, 0), the right-hand arrow.
      for (int k = 0; k < q; ++k) turned = QPointF(-turned.y(), turned.x());
      arrows << QPointF(c, c) + turned;
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(Qt::black);
  p.drawPolygon(arrows);
  return image;
}

// The library's own quick-scroll cursors, registered once.
void RegisterQuickScrollCursors() {
  // The initialiser of a local static runs once, however many views are built, so the images are
  // drawn and registered a single time.
  static const bool registered = [] {
    PfRegisterCursorImage("interface", kQuickScrollCursorId, DrawHandCursor(), 16, 18);
    PfRegisterCursorImage("interface", kQuickScrollingCursorId, DrawMoveCursor(), 16, 16);
    return true;
  }();
  (void)registered;
}

int Saturate(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

// The magnitude of INT_MIN, so any int is within the range. Two such factors give at most 2^62,
// which leaves room in 64 bits for the half added when rounding.
constexpr int64_t k32 = int64_t(1) << 31;

// MulDiv64 for operands of at most 32 bits, c not zero: the same steps in 64
// bits, which cannot overflow there.
inline int MulDivSmall(int64_t a, int64_t b, int64_t c) {
  const int64_t p = a * b;
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
  // Rounds magnitudes and puts the sign back afterwards, so halves go away from zero on both
  // sides: -5 / 2 gives -3 as 5 / 2 gives 3.
  int64_t q = (ap + ac / 2) / ac;
  if ((p < 0) != (c < 0)) q = -q;
  return q > INT_MAX ? INT_MAX : q < INT_MIN ? INT_MIN : (int)q;
}

// a * b / c rounded to nearest in 64 bits, saturated; 0 for c == 0 so that a
// degenerate mapping never divides by zero.
int MulDiv64(int64_t a, int64_t b, int64_t c) {
  // A zero divisor answers 0 before anything else, and operands within 32 bits take the cheap
  // path. The rest need 128 bits, as the product of two 64-bit values can exceed 64.
  if (c == 0) return 0;
  if (a >= -k32 && a <= k32 && b >= -k32 && b <= k32 && c >= -k32 && c <= k32) return MulDivSmall(a, b, c);
  __int128 p = (__int128)a * b;
  bool negative = (p < 0) != (c < 0);
  __int128 ap = p < 0 ? -p : p;
  __int128 ac = c < 0 ? -(__int128)c : (__int128)c;
  __int128 q = (ap + ac / 2) / ac;
  if (negative) q = -q;
  if (q > INT_MAX) return INT_MAX;
  if (q < INT_MIN) return INT_MIN;
  return (int)q;
}

// The window origin and extent in logical units and the viewport origin and extent in device
// units, as ToDevice and ToLogical use them.
struct Mapping {
  CPoint wo, vo;
  CSize we, ve;
};

// The attribute handle's mapping, as the DC's four getters give it (zeros
// for a handle that names no device context).
Mapping MappingOf(CDC* dc) {
  Mapping m;
  PfGetMapping(dc->m_hAttribDC, &m.wo, &m.vo, &m.we, &m.ve);
  return m;
}

// MulDiv64 of a mapping: the extents are ints, so only the offset point
// (a difference of two ints) can leave the 32-bit steps. Inline: every point
// snapped takes four.
inline int MulDivMapped(int64_t a, int b, int c) {
  if (c == 0) return 0;
  if (a >= -k32 && a <= k32) return MulDivSmall(a, b, c);
  return MulDiv64(a, b, c);
}

// The offset from the window origin is scaled by ve / we and moved to the viewport origin. With wo
// 0, vo 10, we 15 and ve 1, logical 157 gives 10 + 10 = 20.
inline int ToDevice(int lp, int wo, int vo, int we, int ve) {
  return Saturate((int64_t)MulDivMapped((int64_t)lp - wo, ve, we) + vo);
}
// The inverse of ToDevice up to its rounding: device 20 in that mapping comes back as 150, not
// 157. SnapToDevice relies on this loss.
inline int ToLogical(int dp, int wo, int vo, int we, int ve) {
  return Saturate((int64_t)MulDivMapped((int64_t)dp - vo, we, ve) + wo);
}

// MulDivSmall for c positive, without its sign steps (MulDivSmall(a, b, c)
// is MulDivSmall(a, -b, -c)).
inline int MulDivPositive(int64_t a, int64_t b, int64_t c) {
  const int64_t p = a * b, half = c / 2;
  // The negative branch rounds the magnitude, so halves go away from zero as in MulDivSmall: p =
  // -5, c = 2 gives -((1 + 5) / 2) = -3.
  const int64_t q = p < 0 ? -((half - p) / c) : (p + half) / c;
  return q > INT_MAX ? INT_MAX : q < INT_MIN ? INT_MIN : (int)q;
}

// ToLogical(ToDevice(v)) of one axis: where neither extent is 0 and the
// offsets stay within 32 bits, the same steps without the general cases.
inline int SnapAxis(int v, int wo, int vo, int we, int ve) {
  if (we != 0 && ve != 0) {
    const int64_t a = (int64_t)v - wo;
    if (a >= -k32 && a <= k32) {
      // A negative divisor has its sign moved to the other factor, which leaves the quotient
      // unchanged and meets the need of MulDivPositive for a positive divisor.
      const int d =
          Saturate((int64_t)(we < 0 ? MulDivPositive(a, -(int64_t)ve, -(int64_t)we) : MulDivPositive(a, ve, we)) + vo);
      const int64_t back = (int64_t)d - vo;
      if (back >= -k32 && back <= k32)
        return Saturate(
            (int64_t)(ve < 0 ? MulDivPositive(back, -(int64_t)we, -(int64_t)ve) : MulDivPositive(back, we, ve)) + wo);
      // A device point saturated far from its origin can give an offset beyond 32 bits; the way
      // back then takes the general steps.
      return ToLogical(d, wo, vo, we, ve);
    }
  }
  return ToLogical(ToDevice(v, wo, vo, we, ve), wo, vo, we, ve);
}

// Logical units to a device unit where they are a whole number k (the
// window extent k times the viewport's, as twips to pixels are); else 0.
inline int64_t WholeStep(int we, int ve) { return ve != 0 && (int64_t)we % ve == 0 ? (int64_t)we / ve : 0; }

// SnapAxis where the window extent is k times the viewport's: the way to
// the device is a / k rounded (halves away from zero), the way back q * k
// exactly.
inline int SnapWhole(int v, int wo, int vo, int we, int ve, int64_t k) {
  const int64_t a = (int64_t)v - wo;
  if (a >= -k32 && a <= k32) {
    const int64_t step = k < 0 ? -k : k;
    // With k = 15, an offset of 157 gives (157 + 7) / 15 = 10 and comes back as 150; -8 gives a
    // magnitude of 1 and comes back as -15.
    const int64_t m = ((a < 0 ? -a : a) + step / 2) / step;
    int64_t q = (a < 0) != (k < 0) ? -m : m;
    q = q > INT_MAX ? INT_MAX : q < INT_MIN ? INT_MIN : q;
    // Unless the device point saturates, the way back starts from q.
    if (q + vo >= INT_MIN && q + vo <= INT_MAX) {
      const int64_t back = q * k;
      // The product is limited to an int before the origin is added, as in ToLogical, so that both
      // ways agree at the ends of the range.
      return Saturate((back > INT_MAX ? INT_MAX : back < INT_MIN ? INT_MIN : back) + wo);
    }
  }
  return SnapAxis(v, wo, vo, we, ve);
}

void CopyMapping(CDC* to, CDC* from) {
  // The mode comes first because setting it also sets extents, and the window extent precedes the
  // viewport's, as the isotropic mode needs. Origins are not copied: in the memory context the
  // image's corner stays at device (0, 0), whatever the view area's place in the window.
  to->SetMapMode(from->GetMapMode());
  to->SetWindowExt(from->GetWindowExt());
  to->SetViewportExt(from->GetViewportExt());
  to->SetBkMode(from->GetBkMode());
}

}  // namespace

MCScrollView::MCScrollView()
    : m_bCreated(0),
      m_bNeedsDraw(1),
      m_bCursorInView(0),
      m_bQuickScroll(1),
      m_bQuickScrollArmed(0),
      m_bQuickScrolling(0),
      m_bDragSelect(1),
      m_bClearDragRect(1),
      m_bDragging(0),
      m_bStealFocus(1),
      m_bImageRing(0) {
  // The window class serves all views of the process, so only the first one registers it.
  if (!s_bInitialized) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CWnd::AfxWndProc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClassName;
    ::RegisterClass(&wc);
    s_bInitialized = 1;
  }
  m_hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  m_hDragSelectCursor = m_hCursor;
  RegisterQuickScrollCursors();
  m_hQuickScrollCursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(kQuickScrollCursorId));
  // System cursors stand in when the library's own could not be loaded.
  if (!m_hQuickScrollCursor) m_hQuickScrollCursor = ::LoadCursor(nullptr, IDC_HAND);
  m_hQuickScrollingCursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(kQuickScrollingCursorId));
  if (!m_hQuickScrollingCursor) m_hQuickScrollingCursor = ::LoadCursor(nullptr, IDC_SIZEALL);
}

MCScrollView::~MCScrollView() {
  delete m_pImage;
  m_pImage = nullptr;
}

void MCScrollView::OnDestroy() {
  // The timer is killed while the window handle is still valid. Clearing m_bCreated makes a later
  // TileViews return at once.
  if (m_nScrollTimer) KillTimer(m_nScrollTimer);
  m_nScrollTimer = 0;
  delete m_pImage;
  m_pImage = nullptr;
  m_nImageOrigin = 0;
  m_bCreated = 0;
  CView::OnDestroy();
}

// The class name passed in is ignored. If one of the three child windows cannot be made, the view
// is destroyed again and FALSE returned.
BOOL MCScrollView::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                          CCreateContext* pContext) {
  if (!CView::Create(kClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext)) return FALSE;
  CRect none(0, 0, 0, 0);
  if (!m_wndHorzBar.Create(WS_CHILD | SBS_HORZ, none, this, kHorzBarId) ||
      !m_wndVertBar.Create(WS_CHILD | SBS_VERT, none, this, kVertBarId) ||
      !m_wndSizeBox.Create(WS_CHILD | SBS_SIZEGRIP, none, this, kSizeBoxId)) {
    DestroyWindow();
    return FALSE;
  }
  // The bars keep a fixed range, and positions are fractions of the extent on that scale, so a
  // change of extent leaves the range alone.
  for (MCScrollBarCtl* bar : {&m_wndHorzBar, &m_wndVertBar}) {
    bar->m_nMin = 0;
    bar->m_nMax = kScrollRange;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, kScrollRange, 0, 0, 0};
    bar->SetScrollInfo(&si, FALSE);
  }
  // Sets the extent; its own TileViews does nothing yet because m_bCreated is still 0.
  SetViewSize(GetViewSize());
  // The bars are shown before they are placed, since TileViews passes over a bar without the
  // visible style.
  m_wndHorzBar.ShowWindow(SW_SHOWNA);
  m_wndVertBar.ShowWindow(SW_SHOWNA);
  m_wndSizeBox.ShowWindow(SW_SHOWNA);
  m_bCreated = 1;
  CRect client;
  GetClientRect(&client);
  // An empty client area waits for OnSize to do the tiling.
  if (client.Width() > 0 && client.Height() > 0) TileViews(TRUE);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Extent and settings.

CSize MCScrollView::GetViewSize() {
  // Signed: the height is negative for a view whose y grows upwards.
  return CSize(m_rectExtent.right - m_rectExtent.left, m_rectExtent.bottom - m_rectExtent.top);
}

void MCScrollView::SetViewSize(CSize size) {
  // Signs in the size are dropped, and INT_MIN, which has no positive counterpart, becomes
  // INT_MAX. The direction comes from the mapping: 100 by 200 becomes (0, 0, 100, -200) in a
  // flipped view.
  int cx = size.cx == INT_MIN ? INT_MAX : std::abs(size.cx);
  int cy = size.cy == INT_MIN ? INT_MAX : std::abs(size.cy);
  m_rectExtent.SetRect(0, 0, cx, IsFlipped(nullptr) ? -cy : cy);
  TileViews(TRUE);
}

void MCScrollView::EnableQuickScroll(BOOL enable) {
  m_bQuickScroll = enable ? 1 : 0;
  // Also ends a hand drag in progress, which would otherwise keep the mouse captured.
  if (!enable) EndQuickScroll();
}

void MCScrollView::SetQuickScrollCursors(HICON armed, HICON dragging) {
  m_hQuickScrollCursor = (HCURSOR)armed;
  m_hQuickScrollingCursor = (HCURSOR)dragging;
}

// Style 0 draws a one-pixel frame, 1 inverts the whole area, and higher values draw no band though
// dragging still works.
void MCScrollView::SetDragSelect(int style, BOOL clearWhenDone) {
  m_nDragSelectStyle = (BYTE)style;
  m_bClearDragRect = clearWhenDone ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Device contexts and conversions.

void MCScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  CView::OnPrepareDC(pDC, pInfo);
  // A printer's context keeps what the base class set up; the clip and origin below belong to the
  // window.
  if (pDC->IsPrinting()) return;
  CRgn clip;
  clip.CreateRectRgnIndirect(&m_rectView);
  pDC->SelectClipRgn(&clip);
  // The view area's corner becomes the origin. The scroll offset is deliberately not in the
  // mapping: LPtoVP adds it, and code that draws must subtract it with VPtoLP.
  pDC->SetViewportOrg(m_rectView.left, m_rectView.top);
}

void MCScrollView::PrepareClientDC(CClientDC& dc) { OnPrepareDC(&dc); }

// The mapping is fetched once for the whole array. An axis with a zero window extent sends its
// points to the viewport origin instead of dividing by zero.
void MCScrollView::LPtoDP(CDC* pDC, POINT* pts, int count) {
  Mapping m = MappingOf(pDC);
  for (int i = 0; i < count; ++i) {
    pts[i].x = ToDevice(pts[i].x, m.wo.x, m.vo.x, m.we.cx, m.ve.cx);
    pts[i].y = ToDevice(pts[i].y, m.wo.y, m.vo.y, m.we.cy, m.ve.cy);
  }
}

void MCScrollView::DPtoLP(CDC* pDC, POINT* pts, int count) {
  Mapping m = MappingOf(pDC);
  for (int i = 0; i < count; ++i) {
    pts[i].x = ToLogical(pts[i].x, m.wo.x, m.vo.x, m.we.cx, m.ve.cx);
    pts[i].y = ToLogical(pts[i].y, m.wo.y, m.vo.y, m.we.cy, m.ve.cy);
  }
}

// Gives the result of LPtoDP followed by DPtoLP in one pass. Each axis picks the short form by
// itself when its extents divide evenly.
void MCScrollView::SnapToDevice(CDC* pDC, POINT* pts, int count) {
  Mapping m = MappingOf(pDC);
  const int64_t kx = WholeStep(m.we.cx, m.ve.cx), ky = WholeStep(m.we.cy, m.ve.cy);
  for (int i = 0; i < count; ++i) {
    pts[i].x = kx ? SnapWhole(pts[i].x, m.wo.x, m.vo.x, m.we.cx, m.ve.cx, kx)
                  : SnapAxis(pts[i].x, m.wo.x, m.vo.x, m.we.cx, m.ve.cx);
    pts[i].y = ky ? SnapWhole(pts[i].y, m.wo.y, m.vo.y, m.we.cy, m.ve.cy, ky)
                  : SnapAxis(pts[i].y, m.wo.y, m.vo.y, m.we.cy, m.ve.cy);
  }
}

void MCScrollView::LPtoDP(CDC* pDC, RECT* r) {
  // The corners are converted as they are and not sorted, so where y is flipped the result can
  // have its top below its bottom; callers normalise when they need to.
  POINT p[2] = {{r->left, r->top}, {r->right, r->bottom}};
  LPtoDP(pDC, p, 2);
  *r = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

void MCScrollView::DPtoLP(CDC* pDC, RECT* r) {
  POINT p[2] = {{r->left, r->top}, {r->right, r->bottom}};
  DPtoLP(pDC, p, 2);
  *r = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

void MCScrollView::LPtoDP(CDC* pDC, SIZE* s) { pDC->LPtoDP(s); }
void MCScrollView::DPtoLP(CDC* pDC, SIZE* s) { pDC->DPtoLP(s); }

// View coordinates count from the extent's origin, logical ones from the visible corner: at an
// offset of 1000, logical 20 is view 1020.
void MCScrollView::LPtoVP(POINT* pts, int count) {
  for (int i = 0; i < count; ++i) {
    pts[i].x = Saturate((int64_t)pts[i].x + m_ptOffset.x);
    pts[i].y = Saturate((int64_t)pts[i].y + m_ptOffset.y);
  }
}

void MCScrollView::VPtoLP(POINT* pts, int count) {
  for (int i = 0; i < count; ++i) {
    pts[i].x = Saturate((int64_t)pts[i].x - m_ptOffset.x);
    pts[i].y = Saturate((int64_t)pts[i].y - m_ptOffset.y);
  }
}

// A RECT is four LONGs in the order of two points, so it can be moved as an array of two.
void MCScrollView::LPtoVP(RECT* r) { LPtoVP(reinterpret_cast<POINT*>(r), 2); }
void MCScrollView::VPtoLP(RECT* r) { VPtoLP(reinterpret_cast<POINT*>(r), 2); }

// Sizes are distances, so the scroll offset plays no part.
void MCScrollView::DPtoVP(CDC* pDC, SIZE* s) { DPtoLP(pDC, s); }
void MCScrollView::VPtoDP(CDC* pDC, SIZE* s) { LPtoDP(pDC, s); }

void MCScrollView::DPtoVP(CDC* pDC, RECT* r) {
  // The offset is in logical units, so it is added after the conversion; VPtoDP undoes the two
  // steps in reverse order.
  DPtoLP(pDC, r);
  LPtoVP(r);
}

void MCScrollView::DPtoVP(CDC* pDC, POINT* pts, int count) {
  DPtoLP(pDC, pts, count);
  LPtoVP(pts, count);
}

void MCScrollView::VPtoDP(CDC* pDC, RECT* r) {
  VPtoLP(r);
  LPtoDP(pDC, r);
}

void MCScrollView::VPtoDP(CDC* pDC, POINT* pts, int count) {
  VPtoLP(pts, count);
  LPtoDP(pDC, pts, count);
}

void MCScrollView::HMtoDP(CDC* pDC, POINT* p) {
  CSize ve = pDC->GetViewportExt();
  // 2540 units correspond to one viewport extent: with an extent of 96, a value of 5080 gives 192.
  // A negative extent turns the sign.
  p->x = MulDiv64(p->x, ve.cx, 2540);
  p->y = MulDiv64(p->y, ve.cy, 2540);
}

void MCScrollView::DPtoHM(CDC* pDC, POINT* p) {
  CSize ve = pDC->GetViewportExt();
  // An extent of 0 gives 0, as MulDiv64 does not divide by it.
  p->x = MulDiv64(p->x, 2540, ve.cx);
  p->y = MulDiv64(p->y, 2540, ve.cy);
}

void MCScrollView::HMtoDP(CDC* pDC, SIZE* s) {
  POINT p{s->cx, s->cy};
  HMtoDP(pDC, &p);
  *s = SIZE{p.x, p.y};
}

void MCScrollView::DPtoHM(CDC* pDC, SIZE* s) {
  POINT p{s->cx, s->cy};
  DPtoHM(pDC, &p);
  *s = SIZE{p.x, p.y};
}

void MCScrollView::HMtoDP(CDC* pDC, RECT* r) {
  HMtoDP(pDC, reinterpret_cast<POINT*>(&r->left));
  HMtoDP(pDC, reinterpret_cast<POINT*>(&r->right));
}

void MCScrollView::DPtoHM(CDC* pDC, RECT* r) {
  DPtoHM(pDC, reinterpret_cast<POINT*>(&r->left));
  DPtoHM(pDC, reinterpret_cast<POINT*>(&r->right));
}

BOOL MCScrollView::IsFlipped(CDC* pDC) {
  // Flipped means a negative viewport height, where y grows upwards. Without a context the view's
  // own OnPrepareDC is asked, so an override that sets the mapping decides the answer.
  if (pDC) return pDC->GetViewportExt().cy < 0;
  if (m_hWnd) {
    CClientDC dc(this);
    PrepareClientDC(dc);
    return dc.GetViewportExt().cy < 0;
  }
  // No window yet: the mapping the view would choose, on a memory context.
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return FALSE;
  OnPrepareDC(&dc);
  return dc.GetViewportExt().cy < 0;
}

// The factor that turns a distance down the screen into a change of y in the view's direction.
int MCScrollView::DownSign() { return IsFlipped(nullptr) ? -1 : 1; }

// ---------------------------------------------------------------------------
// Tiling.

void MCScrollView::OnSize(UINT type, int cx, int cy) {
  // An empty size, as when minimised, keeps the present layout and picture.
  if (cx == 0 || cy == 0) return;
  CView::OnSize(type, cx, cy);
  CFrameWnd* frame = GetParentFrame();
  if (m_wndSizeBox.m_hWnd) m_wndSizeBox.EnableWindow(!(frame && frame->IsZoomed()));
  TileViews(TRUE);
}

// Takes the client area and cuts it down to the view area, placing the bars in what is removed.
// With 17-pixel bars, 300 by 200 leaves 283 by 183, the grip filling the corner from (283, 183) to
// (300, 200).
void MCScrollView::CalcRects(CRect& client) {
  int cxv = ::GetSystemMetrics(SM_CXVSCROLL), cyh = ::GetSystemMetrics(SM_CYHSCROLL);
  m_wndHorzBar.m_rect = client;
  m_wndHorzBar.m_rect.top = client.bottom - cyh;
  m_wndHorzBar.m_rect.right -= cxv;
  m_wndSizeBox.m_rect.SetRect(client.right - cxv, client.bottom - cyh, client.right, client.bottom);
  m_wndVertBar.m_rect = client;
  m_wndVertBar.m_rect.left = client.right - cxv;
  m_wndVertBar.m_rect.bottom = m_wndSizeBox.m_rect.top;
  client.bottom = m_wndHorzBar.m_rect.top;
  client.right = m_wndVertBar.m_rect.left;
}

void MCScrollView::TileViews(BOOL) {
  if (!m_bCreated || !m_hWnd) return;
  GetClientRect(&m_rectView);
  CalcRects(m_rectView);
  // The picture has the size of the view area, so it is dropped here and OnPaint makes one that
  // fits. The ring's origin belongs to the old picture and goes with it.
  delete m_pImage;
  m_pImage = nullptr;
  m_nImageOrigin = 0;
  HDWP dwp = ::BeginDeferWindowPos(3);
  // A bar shown by its own style is placed even while the frame is hidden: a
  // frame sized before it is first shown gets no later WM_SIZE.
  for (MCScrollBarCtl* bar : {&m_wndHorzBar, &m_wndVertBar, &m_wndSizeBox}) {
    if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE) || !dwp) continue;
    const CRect& r = bar->m_rect;
    // A failed call returns null, after which the remaining bars are passed over and the batch is
    // not ended.
    dwp = ::DeferWindowPos(dwp, bar->m_hWnd, nullptr, r.left, r.top, std::max(0, (int)r.Width()),
                           std::max(0, (int)r.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (dwp) ::EndDeferWindowPos(dwp);
  // The bars take the present offset, limited to the range, and the offset is then read back from
  // them, so a smaller extent pulls it inside. The two conversions afterwards bring it onto a
  // whole device pixel.
  UpdateScrollBars();
  GetScrollBarPos(m_ptOffset, 0);
  CClientDC dc(this);
  PrepareClientDC(dc);
  LPtoDP(&dc, &m_ptOffset, 1);
  DPtoLP(&dc, &m_ptOffset, 1);
  m_bNeedsDraw = 1;
}

// ---------------------------------------------------------------------------
// Scroll bars.

void MCScrollView::UpdateScrollBars() {
  CSize ext = GetViewSize();
  // An empty extent would divide by zero below; the bars then stay as they are.
  if (ext.cx == 0 || ext.cy == 0 || !m_hWnd) return;
  CClientDC dc(this);
  PrepareClientDC(dc);
  CRect v = m_rectView;
  DPtoVP(&dc, &v);
  struct Axis {
    MCScrollBarCtl* bar;
    double visible, extent, offset;
  } axes[2] = {{&m_wndHorzBar, (double)v.right - v.left, (double)ext.cx, (double)m_ptOffset.x},
               {&m_wndVertBar, (double)v.bottom - v.top, (double)ext.cy, (double)m_ptOffset.y}};
  for (const Axis& a : axes) {
    if (!a.bar->m_hWnd) continue;
    // In a flipped view both numbers are negative and the ratio is still positive. With 250
    // visible of 1000 the page is a quarter of the range, and an offset of 500 puts the thumb at
    // its middle.
    double f = a.visible / a.extent;
    double page = std::trunc(f * kScrollRange + 0.5);
    page = std::clamp(page, 0.0, 32768.0);
    double pos = std::trunc(a.offset / a.extent * kScrollRange + 0.5);
    pos = std::clamp(pos, 0.0, (double)kScrollRange);
    SCROLLINFO si{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                  0,
                  kScrollRange,
                  (UINT)page,
                  (int)pos,
                  0};
    a.bar->SetScrollInfo(&si, TRUE);
    // A bar is enabled only while part of the extent is out of view. OnScrollBy and
    // ScrollMouseWheel read this state to decide which axis may move.
    a.bar->EnableWindow(f < 1.0);
  }
}

// which is 0 for both axes, 1 for the horizontal and 2 for the vertical one. The coordinate of an
// axis not asked for, or whose bar has no window or no range, is left as the caller set it.
void MCScrollView::GetScrollBarPos(CPoint& pt, int which) {
  CSize ext = GetViewSize();
  auto axis = [](MCScrollBarCtl& bar, int size, LONG& out) {
    if (bar.m_nMax == bar.m_nMin || !bar.m_hWnd) return;
    double pos = bar.GetScrollPos();
    out = Saturate((int64_t)std::trunc((double)size * (pos - bar.m_nMin) / (bar.m_nMax - bar.m_nMin) + 0.5));
  };
  if (which == 0 || which == 1) axis(m_wndHorzBar, ext.cx, pt.x);
  if (which == 0 || which == 2) axis(m_wndVertBar, ext.cy, pt.y);
}

void MCScrollView::SetScrollBarPos(CPoint& pt, int which) {
  CSize ext = GetViewSize();
  auto axis = [](MCScrollBarCtl& bar, int size, LONG value) {
    // An empty extent has no place for the thumb, and the guard avoids the division by it.
    if (size == 0 || !bar.m_hWnd) return;
    double pos = bar.m_nMin + std::trunc((double)(bar.m_nMax - bar.m_nMin) * value / size + 0.5);
    bar.SetScrollPos((int)std::clamp(pos, (double)INT_MIN, (double)INT_MAX), FALSE);
  };
  if (which == 0 || which == 1) axis(m_wndHorzBar, ext.cx, pt.x);
  if (which == 0 || which == 2) axis(m_wndVertBar, ext.cy, pt.y);
}

// ---------------------------------------------------------------------------
// Scrolling.

CPoint MCScrollView::ScrollBy(CPoint delta, BOOL doScroll) {
  // delta is in logical units. The target is limited to the extent and the distance accepted is
  // returned, which may be less than asked. With doScroll false it only answers how far the view
  // could go.
  if (!m_hWnd) return CPoint(0, 0);
  CClientDC dc(this);
  PrepareClientDC(dc);
  CRect v = m_rectView;
  DPtoVP(&dc, &v);
  int64_t tx = (int64_t)m_ptOffset.x + delta.x, ty = (int64_t)m_ptOffset.y + delta.y;
  int64_t width = (int64_t)m_rectExtent.right - m_rectExtent.left;
  // The furthest offset is the extent less the visible part, and 0 when everything fits.
  int64_t maxX = std::max<int64_t>(0, width - ((int64_t)v.right - v.left));
  if (tx < 1) tx = 0;
  tx = std::min(tx, maxX);
  if (IsFlipped(&dc)) {
    // In a flipped view offsets run from 0 downwards: a bottom of -1000 with 200 visible allows
    // down to -800.
    int64_t minY = std::min<int64_t>(0, (int64_t)m_rectExtent.bottom + ((int64_t)v.top - v.bottom));
    ty = std::clamp<int64_t>(ty, minY, 0);
  } else {
    int64_t height = (int64_t)m_rectExtent.bottom - m_rectExtent.top;
    int64_t maxY = std::max<int64_t>(0, height - ((int64_t)v.bottom - v.top));
    if (ty < 1) ty = 0;
    ty = std::min(ty, maxY);
  }
  CPoint accepted(Saturate(tx - m_ptOffset.x), Saturate(ty - m_ptOffset.y));
  // The distance is brought to whole device units, so that the picture can be shifted by copying.
  LPtoDP(&dc, &accepted, 1);
  DPtoLP(&dc, &accepted, 1);
  if (accepted != CPoint(0, 0) && doScroll) {
    // The scroll itself is left to the paint: PerformScroll moves the picture and the offset
    // together. A newer distance replaces one not yet painted, which is right as both are measured
    // from an offset that has not moved.
    m_sizePending = CSize(accepted.x, accepted.y);
    InvalidateRect(&m_rectView, TRUE);
    UpdateWindow();
  }
  return accepted;
}

CPoint MCScrollView::ScrollTo(CPoint pt) {
  if (m_hWnd) {
    CClientDC dc(this);
    PrepareClientDC(dc);
    // There and back through device units, which moves the target onto a pixel.
    VPtoDP(&dc, &pt, 1);
    DPtoVP(&dc, &pt, 1);
  }
  CPoint delta(Saturate((int64_t)pt.x - m_ptOffset.x), Saturate((int64_t)pt.y - m_ptOffset.y));
  CPoint start = m_ptOffset;
  CPoint accepted = ScrollBy(delta, TRUE);
  // The paint has usually carried the scroll out by now; the answer is where
  // the scroll leads from the offset it started at.
  return CPoint(Saturate((int64_t)start.x + accepted.x), Saturate((int64_t)start.y + accepted.y));
}

BOOL MCScrollView::OnScrollBy(CSize size, BOOL doScroll) {
  // An axis whose bar is missing or disabled has nothing to scroll and drops out of the request.
  if (!m_wndHorzBar.m_hWnd || !m_wndHorzBar.IsWindowEnabled()) size.cx = 0;
  if (!m_wndVertBar.m_hWnd || !m_wndVertBar.IsWindowEnabled()) size.cy = 0;
  CPoint pt(size.cx, size.cy);
  if (m_hWnd) {
    CClientDC dc(this);
    PrepareClientDC(dc);
    VPtoDP(&dc, &pt, 1);
    DPtoVP(&dc, &pt, 1);
  }
  CPoint accepted = ScrollBy(pt, doScroll);
  // With doScroll the answer is TRUE even if nothing moved; without it the answer tells whether a
  // move is possible.
  if (doScroll) {
    UpdateScrollBars();
    return TRUE;
  }
  return accepted != CPoint(0, 0);
}

// Scrolls just far enough to bring the point inside the view area less margin, which is in device
// units. Returns TRUE only if the view moved, so a point already inside, or one out of reach at
// the edge of the extent, gives FALSE.
BOOL MCScrollView::ScrollPointToVisible(CPoint& ptView, int margin) {
  if (!m_hWnd) return FALSE;
  CClientDC dc(this);
  PrepareClientDC(dc);
  CPoint p = ptView;
  VPtoDP(&dc, &p, 1);
  CRect target = m_rectView;
  target.DeflateRect(margin, margin);
  if (target.PtInRect(p)) return FALSE;
  CPoint d(0, 0);
  // With a target edge at 280 and the point at 290, the distance is 10.
  if (p.x >= target.right)
    d.x = p.x - target.right;
  else if (p.x < target.left)
    d.x = p.x - target.left;
  if (p.y >= target.bottom)
    d.y = p.y - target.bottom;
  else if (p.y < target.top)
    d.y = p.y - target.top;
  // DPtoLP takes the viewport origin off again, so adding it first makes the distance convert as a
  // vector.
  d.Offset(m_rectView.left, m_rectView.top);
  DPtoLP(&dc, &d, 1);
  CPoint accepted = ScrollBy(d, TRUE);
  if (accepted == CPoint(0, 0)) return FALSE;
  UpdateScrollBars();
  // Keeps the view scrolling while the mouse rests near the edge during a drag: the timer leads
  // back here through OnTimer and UpdateDragRect.
  if (m_bDragging) m_nScrollTimer = SetTimer(kScrollTimerId, 0);
  return TRUE;
}

BOOL MCScrollView::ScrollRectToVisible(CRect& rect, int margin) {
  CPoint corners[4] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom}};
  // Stops at the first corner that made the view scroll, starting from the top left; the others
  // are not looked at in that call.
  for (CPoint& c : corners)
    if (ScrollPointToVisible(c, margin)) return TRUE;
  return FALSE;
}

void MCScrollView::ScrollAxis(int axis, UINT code, UINT pos) {
  CPoint pt = m_ptOffset;
  LONG& v = axis == 0 ? pt.x : pt.y;
  int line = axis == 0 ? m_sizeLine.cx : m_sizeLine.cy;
  int page = axis == 0 ? m_sizePage.cx : m_sizePage.cy;
  // Up and down are towards the top and the bottom of the extent, whichever
  // way y grows.
  int sign = axis == 0 ? 1 : DownSign();
  CSize ext = GetViewSize();
  switch (code) {
    case SB_LINEUP: v = Saturate((int64_t)v - (int64_t)sign * line); break;
    case SB_LINEDOWN: v = Saturate((int64_t)v + (int64_t)sign * line); break;
    case SB_PAGEUP: v = Saturate((int64_t)v - (int64_t)sign * page); break;
    case SB_PAGEDOWN: v = Saturate((int64_t)v + (int64_t)sign * page); break;
    case SB_TOP: v = 0; break;
    // Past the furthest offset on purpose: ScrollBy cuts it to the last position.
    case SB_BOTTOM: v = axis == 0 ? ext.cx : ext.cy; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      MCScrollBarCtl& bar = axis == 0 ? m_wndHorzBar : m_wndVertBar;
      // The position is set on the bar first because GetScrollBarPos works from the bar; it then
      // gives the matching offset in pt.
      bar.SetScrollPos((int)pos, FALSE);
      GetScrollBarPos(pt, axis == 0 ? 1 : 2);
      break;
    }
    default: return;
  }
  ScrollTo(pt);
  UpdateScrollBars();
}

void MCScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { ScrollAxis(0, code, pos); }
void MCScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { ScrollAxis(1, code, pos); }

BOOL MCScrollView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // With Shift or Control the wheel is not used here, and FALSE tells that it was not handled.
  if (flags & (MK_SHIFT | MK_CONTROL)) return FALSE;
  return ScrollMouseWheel(flags, delta, pt);
}

BOOL MCScrollView::ScrollMouseWheel(UINT, short delta, CPoint) {
  bool vert = m_wndVertBar.m_hWnd && m_wndVertBar.IsWindowEnabled();
  bool horz = m_wndHorzBar.m_hWnd && m_wndHorzBar.IsWindowEnabled();
  if (!vert && !horz) return FALSE;
  UINT linesSetting = 3;
  if (!::SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &linesSetting, 0)) linesSetting = 3;
  int lines = (int)linesSetting;
  // 120 is one notch of the wheel. One notch away from the user at 3 lines gives n = -3, and half
  // a notch rounds away from zero to -2.
  int n = MulDiv64(-(int)delta, lines, 120);
  CPoint accepted;
  // The vertical axis has precedence; the wheel moves sideways only where the vertical bar is
  // missing or disabled.
  if (vert) {
    // A wheel turned away from the user (positive delta) moves towards the
    // top of the extent.
    int cy = std::abs(m_sizeLine.cy);
    int64_t dy = (n == -1 || lines == -1) ? (delta > 0 ? -cy : cy) : (int64_t)n * cy;
    accepted = ScrollBy(CPoint(0, Saturate(dy * DownSign())), TRUE);
  } else {
    int64_t dx = (n == -1 || lines == -1) ? (delta > 0 ? -std::abs(m_sizePage.cx) : std::abs(m_sizePage.cx))
                                          : (int64_t)n * m_sizeLine.cx;
    accepted = ScrollBy(CPoint(Saturate(dx), 0), TRUE);
  }
  // FALSE at the end of the extent says that the wheel had no effect.
  if (accepted == CPoint(0, 0)) return FALSE;
  UpdateScrollBars();
  return TRUE;
}

// ---------------------------------------------------------------------------
// Keyboard.

void MCScrollView::EndQuickScroll() {
  // Remembered before the flags are cleared, since the capture belongs to a running drag and not
  // to the armed state.
  bool wasDragging = m_bQuickScrolling;
  m_bQuickScrollArmed = 0;
  m_bQuickScrolling = 0;
  UpdateCursor();
  if (wasDragging && m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void MCScrollView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  bool shift = ::GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_LEFT: ScrollAxis(0, shift ? SB_PAGEUP : SB_LINEUP, 0); break;
    case VK_RIGHT: ScrollAxis(0, shift ? SB_PAGEDOWN : SB_LINEDOWN, 0); break;
    case VK_UP: ScrollAxis(1, shift ? SB_PAGEUP : SB_LINEUP, 0); break;
    case VK_DOWN: ScrollAxis(1, shift ? SB_PAGEDOWN : SB_LINEDOWN, 0); break;
    case VK_PRIOR: ScrollAxis(1, SB_PAGEUP, 0); break;
    case VK_NEXT: ScrollAxis(1, SB_PAGEDOWN, 0); break;
    case VK_HOME:
      ScrollTo(CPoint(0, 0));
      UpdateScrollBars();
      break;
    case VK_END:
      ScrollTo(CPoint(INT_MAX, INT_MAX));
      UpdateScrollBars();
      break;
    // Escape gives up both kinds of drag.
    case VK_ESCAPE: {
      EndQuickScroll();
      if (m_bDragging) {
        CPoint none(0, 0);
        OnMouseDragEnd(0, none);
      }
      return;  // no default handling
    }
    default: break;
  }
  // Already being armed blocks the key's auto-repeat, and a rubber band in progress keeps the
  // mouse for itself.
  if (key == m_nQuickScrollKey && m_bQuickScroll && !m_bQuickScrollArmed && !m_bDragging && m_bCursorInView) {
    m_bQuickScrollArmed = 1;
    UpdateCursor();
  }
  CView::OnKeyDown(key, repeat, flags);
}

void MCScrollView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  if (key == m_nQuickScrollKey && m_bQuickScrollArmed) EndQuickScroll();
  CView::OnKeyUp(key, repeat, flags);
}

void MCScrollView::OnSysKeyDown(UINT key, UINT repeat, UINT flags) {
  // The range from VK_PRIOR to VK_DOWN takes in the paging, Home, End and arrow keys, so these
  // work with Alt held too. The quick-scroll key is included because it may itself arrive as a
  // system key.
  if (key == VK_ESCAPE || (key >= VK_PRIOR && key <= VK_DOWN) || key == m_nQuickScrollKey) {
    OnKeyDown(key, repeat, flags);
    return;
  }
  CView::OnSysKeyDown(key, repeat, flags);
}

void MCScrollView::OnSysKeyUp(UINT key, UINT repeat, UINT flags) { CView::OnSysKeyUp(key, repeat, flags); }

// ---------------------------------------------------------------------------
// Mouse, cursor and hand scrolling.

BOOL MCScrollView::OnSetCursor(CWnd*, UINT, UINT) {
  POINT p;
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  // Recorded here because OnKeyDown arms the hand only when the pointer is over the view area and
  // not over the bars.
  m_bCursorInView = m_rectView.PtInRect(p) ? 1 : 0;
  UpdateCursor();
  return TRUE;
}

void MCScrollView::UpdateCursor() {
  // Dragging is tested before armed, as both flags are set during a hand drag.
  if (m_bQuickScroll && m_bQuickScrollArmed && m_bCursorInView && m_bQuickScrolling)
    ::SetCursor(m_hQuickScrollingCursor);
  else if (m_bQuickScroll && m_bQuickScrollArmed && m_bCursorInView)
    ::SetCursor(m_hQuickScrollCursor);
  else
    ::SetCursor(m_hCursor);
}

void MCScrollView::OnLButtonDown(UINT flags, CPoint pt) {
  SetFocus();
  if (m_rectView.PtInRect(pt)) {
    m_bCursorInView = 1;
    // The hand comes before the rubber band: while it is armed, a press starts a scroll and not a
    // selection. The capture keeps the moves coming when the pointer leaves the window.
    if (m_bQuickScrollArmed) {
      SetCapture();
      m_ptGrab = pt;
      m_bQuickScrolling = 1;
      UpdateCursor();
      return;
    }
    if (m_bDragSelect) {
      OnMouseDragBegin(flags, pt);
      return;
    }
  }
  CView::OnLButtonDown(flags, pt);
}

void MCScrollView::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_bQuickScrolling) {
    // The hand stays armed, so another drag can start while the key is still held.
    m_bQuickScrolling = 0;
    UpdateCursor();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }
  if (m_bDragging) OnMouseDragEnd(flags, pt);
  CView::OnLButtonUp(flags, pt);
}

void MCScrollView::OnMouseMove(UINT flags, CPoint pt) {
  if (m_bStealFocus && ::GetActiveWindow()) {
    HWND focus = ::GetFocus();
    char cls[32] = "";
    if (focus) ::GetClassName(focus, cls, sizeof cls);
    // Focus follows the mouse into the view, except from edit fields and lists, where it would
    // interrupt typing or close an open list.
    if (focus != m_hWnd && strcmp(cls, "Edit") != 0 && strcmp(cls, "ListBox") != 0 && strcmp(cls, "ComboLBox") != 0)
      SetFocus();
  }
  if (m_bQuickScrolling) {
    CClientDC dc(this);
    PrepareClientDC(dc);
    CPoint pts[2] = {m_ptGrab, pt};
    // The grab point moves along with each step, so every move is measured from the one before.
    // Old less new makes the picture follow the hand: from 100 to 130 the offset falls by 30.
    m_ptGrab = pt;
    DPtoVP(&dc, pts, 2);
    CPoint accepted =
        ScrollBy(CPoint(Saturate((int64_t)pts[0].x - pts[1].x), Saturate((int64_t)pts[0].y - pts[1].y)), TRUE);
    if (accepted != CPoint(0, 0)) UpdateScrollBars();
    MSG msg;
    // Each step paints at once, so moves queued meanwhile are dropped. No distance is lost, as the
    // next move is still measured from m_ptGrab.
    while (::PeekMessage(&msg, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    return;
  }
  if (m_bDragging) {
    OnMouseDragContinue(flags, pt);
    return;
  }
  CView::OnMouseMove(flags, pt);
}

void MCScrollView::OnTimer(UINT_PTR id) {
  if (m_nScrollTimer && id == m_nScrollTimer) {
    // The timer fires once. UpdateDragRect starts it again only if the view really scrolled, so it
    // stops by itself at the edge of the extent.
    KillTimer(m_nScrollTimer);
    m_nScrollTimer = 0;
    // A copy, because UpdateDragRect takes its point by reference and writes m_ptDragLast.
    CPoint last = m_ptDragLast;
    UpdateDragRect(last, TRUE);
    return;
  }
  CView::OnTimer(id);
}

// ---------------------------------------------------------------------------
// The rubber band.

void MCScrollView::OnMouseDragBegin(UINT, CPoint& pt) {
  SetCapture();
  m_bDragging = 1;
  CClientDC dc(this);
  PrepareClientDC(dc);
  m_ptDragAnchor = pt;
  // The anchor is kept in view coordinates, so it stays on its place in the picture while the view
  // scrolls; m_ptDragLast stays in window coordinates, where the mouse rests.
  DPtoVP(&dc, &m_ptDragAnchor, 1);
  m_ptDragLast = pt;
  m_rectDragLast = m_rectDrag;
  m_rectDrag.SetRect(m_ptDragAnchor.x, m_ptDragAnchor.y, m_ptDragAnchor.x, m_ptDragAnchor.y);
  // A band left standing from an earlier drag is erased in the same step.
  DrawDragRect(&dc, !m_rectDragLast.IsRectEmpty());
}

void MCScrollView::OnMouseDragContinue(UINT, CPoint& pt) { UpdateDragRect(pt, TRUE); }

BOOL MCScrollView::UpdateDragRect(CPoint& pt, BOOL draw) {
  CClientDC dc(this);
  PrepareClientDC(dc);
  m_rectDragLast = m_rectDrag;
  m_ptDragLast = pt;
  CPoint v = pt;
  DPtoVP(&dc, &v, 1);
  CRect r(m_ptDragAnchor, v);
  r.NormalizeRect();
  CRect ext = m_rectExtent;
  ext.NormalizeRect();
  CRect clipped;
  // IntersectRect also fails for a band without width or height, as at the first move, and not
  // just for one outside the extent.
  if (!clipped.IntersectRect(&r, &ext)) {
    // Keep a degenerate band on the extent's edge rather than losing the anchor.
    clipped.SetRect(std::clamp(r.left, ext.left, ext.right), std::clamp(r.top, ext.top, ext.bottom),
                    std::clamp(r.right, ext.left, ext.right), std::clamp(r.bottom, ext.top, ext.bottom));
  }
  m_rectDrag = clipped;
  if (ScrollPointToVisible(v, 20)) return TRUE;  // the paint redraws the band
  if (draw) DrawDragRect(&dc, TRUE);
  return TRUE;
}

void MCScrollView::OnMouseDragEnd(UINT, CPoint&) {
  // A timer left running would stretch the band again after the drag has ended.
  if (m_nScrollTimer) {
    KillTimer(m_nScrollTimer);
    m_nScrollTimer = 0;
  }
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bDragging = 0;
  if (m_bClearDragRect) ClearDragRect();
}

void MCScrollView::ClearDragRect() {
  m_rectDragLast = m_rectDrag;
  // Without a window the band is just forgotten; with one, drawing an empty band over the last one
  // erases it.
  m_rectDrag.SetRectEmpty();
  if (!m_hWnd) return;
  CClientDC dc(this);
  PrepareClientDC(dc);
  DrawDragRect(&dc, !m_rectDragLast.IsRectEmpty());
}

void MCScrollView::DrawDragRect(CDC* pDC, BOOL erasePrevious) {
  // Inverts only the pixels that differ between the last band and the new one, so what they share
  // does not flicker. It relies on m_rectDragLast being the band now on the screen when
  // erasePrevious is set.
  if (m_nDragSelectStyle > 1) return;
  CRect now = m_rectDrag, last = m_rectDragLast;
  VPtoDP(pDC, &now);
  VPtoDP(pDC, &last);
  now.NormalizeRect();
  last.NormalizeRect();
  auto band = [this](CRgn& rgn, const CRect& r) {
    rgn.CreateRectRgnIndirect(&r);
    if (m_nDragSelectStyle == 0 && !r.IsRectEmpty()) {
      // The frame is the rectangle less the same one shrunk by a pixel on every side: 10 by 10
      // less 8 by 8 leaves 36 pixels.
      CRect inner = r;
      inner.DeflateRect(1, 1);
      CRgn hole;
      hole.CreateRectRgnIndirect(&inner);
      rgn.CombineRgn(&rgn, &hole, RGN_DIFF);
    }
  };
  CRgn region;
  band(region, now);
  if (erasePrevious) {
    CRgn previous;
    band(previous, last);
    // A pixel in both bands drops out and stays inverted, one in the old band alone is inverted
    // back, and one in the new band alone is inverted now.
    region.CombineRgn(&region, &previous, RGN_XOR);
  }
  CRgn view;
  view.CreateRectRgnIndirect(&m_rectView);
  region.CombineRgn(&region, &view, RGN_AND);
  int saved = pDC->SaveDC();
  // With pixels as logical units, GetClipBox answers in the units PatBlt takes, so the box covers
  // the region exactly.
  pDC->SetMapMode(MM_TEXT);
  pDC->SelectClipRgn(&region);
  CRect box;
  if (pDC->GetClipBox(&box) != NULLREGION && !box.IsRectEmpty()) {
    CBrush* old = pDC->SelectObject(CDC::GetHalftoneBrush());
    pDC->PatBlt(box.left, box.top, box.Width(), box.Height(), m_nDragSelectStyle == 0 ? PATINVERT : DSTINVERT);
    pDC->SelectObject(old);
  }
  pDC->RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Painting.

void MCScrollView::OnPreDraw(CDC* pDC) {
  // m_rectDraw is in view coordinates, so the offset must come off before the fill.
  CRect r = m_rectDraw;
  VPtoLP(&r);
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_WINDOW));
}

void MCScrollView::OnPostPaint(CPaintDC* pDC) {
  // The window has just received a fresh copy of the picture, which holds no band, so there is
  // nothing to erase.
  if (!m_rectDrag.IsRectEmpty()) DrawDragRect(pDC, FALSE);
}

void MCScrollView::OnPaint() {
  CRect update;
  if (!GetUpdateRect(&update, FALSE) || update.IsRectEmpty()) return;
  CRect area = m_rectView;
  area.NormalizeRect();
  // Made before the test for an empty view area, because constructing it validates the update
  // region; otherwise the paint message would keep coming back.
  CPaintDC dc(this);
  if (area.IsRectEmpty()) return;
  OnPrepareDC(&dc);
  // Must run before the areas below are computed: it moves the offset and sets m_rectDirty to what
  // the scroll uncovered.
  if (m_sizePending != CSize(0, 0)) PerformScroll(&dc);
  const CRect whole = area;
  if (!m_rectDirty.IsRectEmpty()) {
    CRect dirty = m_rectDirty;
    dirty.NormalizeRect();
    area.IntersectRect(&area, &dirty);
    // Taken over into area and cleared, so the next paint does not limit itself to it.
    m_rectDirty.SetRectEmpty();
  }
  m_rectDraw = area;
  DPtoVP(&dc, &m_rectDraw);
  if (!m_pImage) {
    m_pImage = new CBitmap;
    if (!m_pImage->CreateCompatibleBitmap(&dc, m_rectView.Width(), m_rectView.Height())) {
      delete m_pImage;
      m_pImage = nullptr;
      m_rectDraw.SetRectEmpty();
      return;
    }
    m_bNeedsDraw = 1;
  }
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CopyMapping(&mem, &dc);
  CBitmap* old = mem.SelectObject(m_pImage);
  // Without the flag the picture is still valid and is merely copied to the window again.
  if (m_bNeedsDraw) {
    if (area.EqualRect(&whole)) {
      // The whole picture: the ring starts again at the image's left edge.
      m_nImageOrigin = 0;
      OnPreDraw(&mem);
      OnDraw(&mem);
    } else if (!area.IsRectEmpty()) {
      // Only part drawn (what a scroll uncovered): what is drawn there stays
      // inside it, and the rest of the picture is kept as it is.
      DrawImageParts(&dc, &mem, area, [&] {
        OnPreDraw(&mem);
        OnDraw(&mem);
      });
    }
    m_bNeedsDraw = 0;
  }
  if (m_nImageOrigin)
    DrawImageParts(&dc, &mem, whole, [&] { OnPostDraw(&mem); });
  else
    OnPostDraw(&mem);

  // Both contexts share extents, and in each logical (0, 0) is the picture's corner, so the same
  // logical rectangle serves as source and destination.
  CRect r = m_rectView;
  DPtoLP(&dc, &r);
  m_rectDraw = r;
  // The copy keeps within 16-bit logical coordinates; what lies beyond shows
  // the desktop colour.
  bool cutX = r.right > 32767, cutY = r.bottom < -32768;
  ImageRun runs[2];
  const int n = ImageRuns(0, m_rectView.Width(), runs);
  for (int i = 0; i < n; ++i) {
    CRect copy = r;
    if (n > 1) {
      // Each piece of the ring to its place in the window.
      copy = CRect(runs[i].left + m_rectView.left, m_rectView.top, runs[i].right + m_rectView.left, m_rectView.bottom);
      DPtoLP(&dc, &copy);
    }
    if (cutX) copy.right = std::min((LONG)copy.right, (LONG)32767);
    if (cutY) copy.bottom = std::max((LONG)copy.bottom, (LONG)-32768);
    // Shifts the reading side by whole columns, so that equal logical coordinates reach this
    // piece's place in the ring.
    mem.SetViewportOrg(runs[i].shift, 0);
    dc.BitBlt(copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top, &mem, copy.left, copy.top, SRCCOPY);
  }
  mem.SetViewportOrg(0, 0);
  if (cutX || cutY) {
    // The right strip, the bottom strip and, when both are cut, the corner between them.
    CRect strips[3];
    int n = 0;
    if (cutX) strips[n++] = CRect(32767, r.top, r.right, cutY ? -32768 : r.bottom);
    if (cutY) strips[n++] = CRect(r.left, -32768, cutX ? 32767 : r.right, r.bottom);
    if (cutX && cutY) strips[n++] = CRect(32767, -32768, r.right, r.bottom);
    for (int i = 0; i < n; ++i) LPtoDP(&dc, &strips[i]);
    int saved = dc.SaveDC();
    // The strips are already in device units, so the mapping and both origins are set aside while
    // they are filled.
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    for (int i = 0; i < n; ++i) {
      strips[i].NormalizeRect();
      dc.FillSolidRect(&strips[i], ::GetSysColor(COLOR_DESKTOP));
    }
    dc.RestoreDC(saved);
  }
  // A bitmap can be selected into one context at a time; it is released here for the next user.
  mem.SelectObject(old);
  // Runs after the copy, so the rubber band goes on the window and not into the cached picture.
  OnPostPaint(&dc);
  // Empty outside of drawing, which makes GetDrawArea answer with an empty rectangle then.
  m_rectDraw.SetRectEmpty();
}

CRect MCScrollView::GetDrawArea(int margin) const {
  CRect r = m_rectDraw;
  r.NormalizeRect();
  // Returned before inflating, as a margin would turn nothing into something.
  if (r.IsRectEmpty()) return r;
  r.InflateRect(margin, margin);
  return r;
}

// Splits view columns from left up to but not including right into pieces that lie together in the
// image. With a width of 100 and an origin of 30, columns 60 to 80 give {60, 70, +30} and {70, 80,
// -70}, shift being what leads from view to image. Returns the number of pieces, 0 for an empty
// range.
int MCScrollView::ImageRuns(int left, int right, ImageRun runs[2]) const {
  const int w = m_rectView.Width();
  left = std::max(left, 0);
  right = std::min(right, w);
  if (right <= left) return 0;
  if (!m_nImageOrigin) {
    runs[0] = {left, right, 0};
    return 1;
  }
  // The view column that lands on image column 0.
  const int split = w - m_nImageOrigin;
  int n = 0;
  if (left < split) runs[n++] = {left, std::min(right, split), m_nImageOrigin};
  if (right > split) runs[n++] = {std::max(left, split), right, m_nImageOrigin - w};
  return n;
}

// area is in window coordinates. draw is called once for each piece, with m_rectDraw and the clip
// set to it, so it must be able to run twice. m_rectDraw is left at the last piece, and a caller
// that needs the earlier value has to keep it.
void MCScrollView::DrawImageParts(CDC* dc, CDC* mem, const CRect& area, const std::function<void()>& draw) {
  CRect inside = area;
  inside.NormalizeRect();
  ImageRun runs[2];
  const int n = ImageRuns(inside.left - m_rectView.left, inside.right - m_rectView.left, runs);
  for (int i = 0; i < n; ++i) {
    CRect part(runs[i].left + m_rectView.left, inside.top, runs[i].right + m_rectView.left, inside.bottom);
    CRect clip = part;
    // Converted with the window's context, whose origin is the view corner; the clip is then in
    // the logical units that the shifted memory context expects.
    dc->DPtoLP(&clip);
    clip.NormalizeRect();
    m_rectDraw = part;
    DPtoVP(dc, &m_rectDraw);
    const int saved = mem->SaveDC();
    mem->SetViewportOrg(runs[i].shift, 0);
    mem->IntersectClipRect(&clip);
    draw();
    // Undoes both the shift and the clip, so the second piece does not inherit the first one's.
    mem->RestoreDC(saved);
  }
}

// Pixels must also be the logical units and the window origin zero.
BOOL MCScrollView::RingApplies(CDC* dc) {
  // The ring's seam lies a whole image width away, which must be whole pixels
  // too.
  return m_bImageRing && dc->GetMapMode() == MM_TEXT && dc->GetWindowOrg() == CPoint(0, 0) &&
         WholePixels(dc, m_rectView.Width(), 0);
}

void MCScrollView::EnableImageRing(BOOL enable) {
  // Setting the present state again must not throw the picture away.
  if ((m_bImageRing != 0) == (enable != 0)) return;
  m_bImageRing = enable ? 1 : 0;
  // The picture as it lies is not what the other way reads: drawn afresh.
  if (m_nImageOrigin) {
    m_nImageOrigin = 0;
    m_bNeedsDraw = 1;
    if (m_hWnd) Invalidate(FALSE);
  }
}

// Draws on the cached picture alone, with area in view coordinates; Refresh brings it to the
// window. FALSE means there is no picture to draw on, TRUE includes an area out of view, where
// there is nothing to do.
BOOL MCScrollView::DrawOnImage(const CRect& area, const std::function<void(CDC*)>& draw) {
  if (!m_hWnd || !m_pImage) return FALSE;
  CClientDC dc(this);
  PrepareClientDC(dc);
  CRect device = area;
  VPtoDP(&dc, &device);
  device.NormalizeRect();
  CRect view = m_rectView;
  view.NormalizeRect();
  if (!device.IntersectRect(&device, &view)) return TRUE;
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return FALSE;
  CopyMapping(&mem, &dc);
  CBitmap* old = mem.SelectObject(m_pImage);
  // DrawImageParts changes m_rectDraw, so it is put back for a paint that may be under way.
  const CRect keep = m_rectDraw;
  DrawImageParts(&dc, &mem, device, [&] { draw(&mem); });
  m_rectDraw = keep;
  mem.SelectObject(old);
  return TRUE;
}

void MCScrollView::PerformScroll(CPaintDC* pDC) {
  CRect whole = m_rectView;
  whole.NormalizeRect();
  auto allDirty = [&] { m_rectDirty = whole; };
  CSize pending = m_sizePending;
  const bool ring = m_pImage && pending.cx != 0 && pending.cy == 0 && RingApplies(pDC);
  // Drawn whole when there is no picture, when the scroll is diagonal, or when a turned ring can
  // no longer be turned on. A vertical scroll of a turned ring goes to the copy below: rows move
  // within their columns, so the origin stays valid.
  if (!m_pImage || (pending.cx != 0 && pending.cy != 0) || (pending.cx != 0 && m_nImageOrigin && !ring)) {
    allDirty();
  } else if (ring) {
    // The ring turns by the scroll; the columns it brings in are drawn.
    CRect paint = pDC->m_ps.rcPaint;
    paint.NormalizeRect();
    CRect inside;
    inside.IntersectRect(&whole, &paint);
    const int64_t d = pending.cx, w = whole.Width();
    // The turn needs the entire view in the paint, no dirt from before, some columns that stay,
    // and a move by whole pixels. Falling back is also right for a turned ring, as drawing
    // everything sets the origin to 0.
    if (!inside.EqualRect(&whole) || !m_rectDirty.IsRectEmpty() || d >= w || -d >= w || !WholePixels(pDC, d, 0)) {
      allDirty();
    } else {
      // Adding w before the second remainder keeps the result from being negative: with w = 100,
      // origin 30 and d = -50 it is 80.
      m_nImageOrigin = (int)((((int64_t)m_nImageOrigin + d) % w + w) % w);
      CRect uncovered = whole;
      if (d > 0)
        uncovered.left = (LONG)(whole.right - d);
      else
        uncovered.right = (LONG)(whole.left - d);
      m_rectDirty = uncovered;
    }
  } else {
    CRect paint = pDC->m_ps.rcPaint;
    CRect paintView = paint;
    DPtoVP(pDC, &paintView);
    CSize s(paintView.right - paintView.left, paintView.bottom - paintView.top);
    // The same visible piece at the old and the new offset. What they share is already in the
    // picture and only has to move. Both are converted with the offset as it was, so m_ptOffset
    // must not change before this.
    CRect oldR(m_ptOffset, s), newR(m_ptOffset + pending, s);
    VPtoDP(pDC, &oldR);
    VPtoDP(pDC, &newR);
    oldR.NormalizeRect();
    newR.NormalizeRect();
    CRect common;
    // A move by part of a pixel cannot be copied: the picture is drawn again.
    if (!common.IntersectRect(&oldR, &newR) || !WholePixels(pDC, oldR.left - newR.left, oldR.top - newR.top)) {
      allDirty();
    } else {
      // Scrolling down by 10 in a view 100 high: the shared rows 10 to 100 move by -10 to 0 to 90,
      // and rows 90 to 100 are left to draw.
      CSize shift(oldR.left - newR.left, oldR.top - newR.top);
      // Image coordinates are client coordinates less the view area's corner.
      CRect src = common;
      src.OffsetRect(-m_rectView.left, -m_rectView.top);
      CRect image(0, 0, m_rectView.Width(), m_rectView.Height());
      CRect dst = src;
      dst.OffsetRect(shift);
      CRect dstClipped;
      dstClipped.IntersectRect(&dst, &image);
      if (!dstClipped.IsRectEmpty()) {
        // Derived back from the clipped target, so both sides of the copy have the same size and
        // stay inside the picture.
        CRect srcClipped = dstClipped;
        srcClipped.OffsetRect(-shift.cx, -shift.cy);
        // The picture moves over itself: the copy reads each row before
        // it overwrites it.
        CDC mem;
        mem.CreateCompatibleDC(pDC);
        CBitmap* oldImage = mem.SelectObject(m_pImage);
        mem.BitBlt(dstClipped.left, dstClipped.top, dstClipped.Width(), dstClipped.Height(), &mem, srcClipped.left,
                   srcClipped.top, SRCCOPY);
        mem.SelectObject(oldImage);
      }
      // What the shift did not fill: the image less the shifted rectangle.
      CRect uncovered = image;
      if (shift.cx > 0)
        uncovered.right = std::min(image.right, (LONG)dstClipped.left);
      else if (shift.cx < 0)
        uncovered.left = std::max(image.left, (LONG)dstClipped.right);
      if (shift.cy > 0)
        uncovered.bottom = std::min(image.bottom, (LONG)dstClipped.top);
      else if (shift.cy < 0)
        uncovered.top = std::max(image.top, (LONG)dstClipped.bottom);
      if (dstClipped.IsRectEmpty()) uncovered = image;
      CRect commonImage = common;
      commonImage.OffsetRect(-m_rectView.left, -m_rectView.top);
      if (uncovered.IsRectEmpty() || uncovered.EqualRect(&commonImage) || (shift.cx == 0 && shift.cy == 0)) {
        allDirty();
      } else {
        // Back to window coordinates, in which m_rectDirty is kept.
        uncovered.OffsetRect(m_rectView.left, m_rectView.top);
        CRect dirty = m_rectDirty;
        if (dirty.IsRectEmpty())
          dirty = uncovered;
        else
          dirty.UnionRect(&dirty, &uncovered);
        CRect paintNorm = paint;
        paintNorm.NormalizeRect();
        CRect inside;
        inside.IntersectRect(&whole, &paintNorm);
        // When the paint covers less than the view, the shift was not worked out for the whole of
        // it, so everything is drawn.
        if (!inside.EqualRect(&whole)) dirty.UnionRect(&dirty, &whole);
        m_rectDirty = dirty;
      }
    }
  }
  // The offset moves last, then is snapped to a device pixel like the accepted distance.
  m_ptOffset.x = Saturate((int64_t)m_ptOffset.x + pending.cx);
  m_ptOffset.y = Saturate((int64_t)m_ptOffset.y + pending.cy);
  LPtoDP(pDC, &m_ptOffset, 1);
  DPtoLP(pDC, &m_ptOffset, 1);
  // Cleared so that the next paint does not scroll again.
  m_sizePending = CSize(0, 0);
  m_bNeedsDraw = 1;
}

void MCScrollView::Refresh(CDC* pDC, CRect& rect) {
  if (!pDC || !m_hWnd) return;
  CRect r = rect;
  VPtoLP(&r);
  // A rectangle without width is widened to one pixel, or to one logical unit where a pixel
  // converts to 0, so that a thin line is refreshed too.
  if (r.left == r.right) {
    CSize one(1, 0);
    DPtoLP(pDC, &one);
    r.right += one.cx ? one.cx : 1;
  }
  if (!m_pImage) {
    // Nothing is cached before the first paint: that paint draws the area.
    CRect dev = r;
    LPtoDP(pDC, &dev);
    dev.NormalizeRect();
    InvalidateRect(&dev, FALSE);
    return;
  }
  // One memory DC per thread serves every refresh (a tool refreshes a few
  // areas at each mouse move): only its mapping is set, and the picture is
  // deselected after the copy. A DC of other resolution makes a new one.
  struct RefreshDC {
    CDC dc;
    int dpiX = 0, dpiY = 0;
  };
  thread_local RefreshDC cached;
  const int dpiX = pDC->GetDeviceCaps(LOGPIXELSX), dpiY = pDC->GetDeviceCaps(LOGPIXELSY);
  // The first use on a thread comes here as well, since the cached context then has no handle.
  if (!cached.dc.GetSafeHdc() || cached.dpiX != dpiX || cached.dpiY != dpiY) {
    cached.dc.DeleteDC();
    if (!cached.dc.CreateCompatibleDC(pDC)) return;
    cached.dpiX = dpiX;
    cached.dpiY = dpiY;
  }
  CDC& mem = cached.dc;
  // Set on each call because views with different mappings share this context.
  CopyMapping(&mem, pDC);
  CBitmap* old = mem.SelectObject(m_pImage);
  if (!m_nImageOrigin) {
    pDC->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &mem, r.left, r.top, SRCCOPY);
  } else {
    // Across the ring's seam the area comes from two pieces of the image.
    CRect dev = r;
    LPtoDP(pDC, &dev);
    dev.NormalizeRect();
    ImageRun runs[2];
    const int n = ImageRuns(dev.left - m_rectView.left, dev.right - m_rectView.left, runs);
    for (int i = 0; i < n; ++i) {
      CRect part(runs[i].left + m_rectView.left, dev.top, runs[i].right + m_rectView.left, dev.bottom);
      DPtoLP(pDC, &part);
      part.NormalizeRect();
      // Each piece is read with its own shift, as in OnPaint, while the target keeps its place in
      // the window.
      mem.SetViewportOrg(runs[i].shift, 0);
      pDC->BitBlt(part.left, part.top, part.Width(), part.Height(), &mem, part.left, part.top, SRCCOPY);
    }
    // The context outlives this call, and the next one expects an origin of zero.
    mem.SetViewportOrg(0, 0);
  }
  // OnPaint and DrawOnImage select the same bitmap into contexts of their own, which fails while
  // it is still held here.
  mem.SelectObject(old);
}
