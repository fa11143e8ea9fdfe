// CPoint, CSize and CRect over the plain POINT, SIZE and RECT records, with the
// platform's rules: a rectangle holds its left and top edges but not its right
// and bottom ones, and is empty when it has no width or no height.
#pragma once

#include "platform/types.h"

// Adds arithmetic, comparison and conversions to the plain records without adding data, so the
// objects keep the records' layout and can be used where a record is expected. Much of CRect
// forwards to the free functions declared between the classes, which receive the rectangle to
// change as their first argument. Compound operators change the object in place and return it,
// while the binary ones build a new value.
class CSize;
class CRect;

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}          // NOLINT
  CPoint(SIZE s) : POINT{s.cx, s.cy} {}  // NOLINT
  // The low word is x and the high word is y. The SHORT casts keep the sign, so 0xFFFE0003 gives x
  // 3 and y -2 rather than 65534.
  explicit CPoint(DWORD packed) : POINT{(SHORT)LOWORD(packed), (SHORT)HIWORD(packed)} {}

  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x0, int y0) {
    x = x0;
    y = y0;
  }

  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint& operator+=(SIZE s) {
    Offset(s);
    return *this;
  }
  CPoint& operator-=(SIZE s) {
    Offset(-s.cx, -s.cy);
    return *this;
  }
  CPoint& operator+=(POINT p) {
    Offset(p);
    return *this;
  }
  CPoint& operator-=(POINT p) {
    Offset(-p.x, -p.y);
    return *this;
  }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a distance, hence a CSize. It can only be declared here
  // because CSize is still an incomplete type.
  CSize operator-(POINT p) const;
  CPoint operator-() const { return CPoint(-x, -y); }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  CSize(SIZE s) : SIZE(s) {}          // NOLINT
  CSize(POINT p) : SIZE{p.x, p.y} {}  // NOLINT
  // Unpacks like the CPoint constructor, sign included: 0x0010FFFF gives cx -1 and cy 16.
  explicit CSize(DWORD packed) : SIZE{(SHORT)LOWORD(packed), (SHORT)HIWORD(packed)} {}

  void SetSize(int cx0, int cy0) {
    cx = cx0;
    cy = cy0;
  }
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize& operator+=(SIZE s) {
    cx += s.cx;
    cy += s.cy;
    return *this;
  }
  CSize& operator-=(SIZE s) {
    cx -= s.cx;
    cy -= s.cy;
    return *this;
  }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

// Placed after CSize because the body needs the complete type; inline lets several source files
// include the definition.
inline CSize CPoint::operator-(POINT p) const { return CSize(x - p.x, y - p.y); }

// Plain-record helpers with the platform's names.
BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);
BOOL OffsetRect(LPRECT r, int dx, int dy);
BOOL InflateRect(LPRECT r, int dx, int dy);
// Both return FALSE and an empty (all zero) result when the result is empty.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}   // NOLINT
  // Copies through the pointer at once, so r must not be null.
  CRect(const RECT* r) : RECT(*r) {}  // NOLINT
  // The far corner is the origin plus the size: (10, 20) with 30 by 40 gives right 40 and bottom
  // 60.
  CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  // The corners are stored as given, without ordering them, so swapped corners give a negative
  // Width() or Height().
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Refers to the rectangle's own fields, so writing through it moves this corner while the
  // opposite one stays, which changes the size. It relies on left and top lying next to each other
  // like the x and y of a POINT, and on CPoint having no data of its own.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the half toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  operator LPRECT() { return this; }         // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT

  // The :: is needed here and in the other forwarding members, since the member name hides the
  // free function of the same name.
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than empty: (5, 5, 5, 5) has no area but is not null, as its edges are not zero.
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  BOOL EqualRect(const RECT* r) const { return ::EqualRect(this, r); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(const RECT* r) { ::CopyRect(this, r); }
  void NormalizeRect();

  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
  // Here r is not an area but four margins, each pushing its own edge outward.
  void InflateRect(const RECT* r) {
    left -= r->left;
    top -= r->top;
    right += r->right;
    bottom += r->bottom;
  }
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
  // Negated margins move each edge inward: (0, 0, 100, 100) deflated by 5, 10, 15, 20 becomes (5,
  // 10, 85, 80).
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }
  BOOL SubtractRect(const RECT* a, const RECT* b) { return ::SubtractRect(this, a, b); }

  bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != 0; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
  // Serves assignment from a plain RECT; assigning one CRect to another uses the implicit copy
  // assignment instead.
  CRect& operator=(const RECT& r) {
    ::CopyRect(this, &r);
    return *this;
  }
  CRect& operator+=(POINT p) {
    OffsetRect(p);
    return *this;
  }
  CRect& operator-=(POINT p) {
    ::OffsetRect(this, -p.x, -p.y);
    return *this;
  }
  // This rectangle is both the destination and the first source, so IntersectRect has to work when
  // they overlap; |= asks the same of UnionRect.
  CRect& operator&=(const RECT& r) {
    ::IntersectRect(this, this, &r);
    return *this;
  }
  CRect& operator|=(const RECT& r) {
    ::UnionRect(this, this, &r);
    return *this;
  }
  CRect operator+(POINT p) const {
    CRect r(*this);
    r.OffsetRect(p);
    return r;
  }
  CRect operator-(POINT p) const {
    CRect r(*this);
    ::OffsetRect(&r, -p.x, -p.y);
    return r;
  }
  // The BOOL result is dropped, so test the returned rectangle for emptiness: (0, 0, 10, 10) &
  // (20, 20, 30, 30) gives all zeros.
  CRect operator&(const RECT& o) const {
    CRect r;
    ::IntersectRect(&r, this, &o);
    return r;
  }
  CRect operator|(const RECT& o) const {
    CRect r;
    ::UnionRect(&r, this, &o);
    return r;
  }
};
