/*
 * Implements rectangle arithmetic over left, top, right and bottom edges, where right and bottom
 * lie just outside the area. The combining functions test emptiness first and build their answer
 * before writing it, so the destination may be one of the sources. A null pointer makes a call
 * return FALSE, except that IsRectEmpty counts null as empty.
 */
#include "platform/geometry.h"

#include <algorithm>
#include <utility>

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// An inverted rectangle counts as empty too, so a caller with swapped edges needs NormalizeRect
// first.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Right and bottom are excluded: in 0,0,10,10 the point 9,9 is inside and 10,9 is not, so
// adjoining rectangles share no point.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

// An empty source is ignored rather than merged, as its coordinates would otherwise stretch the
// result towards a place that covers nothing.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    SetRectEmpty(dst);
    return FALSE;
  }
  if (ea) {
    *dst = *b;
  } else if (eb) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

// Returns FALSE with an empty result when nothing of a is left. Taking 0,0,10,4 from 0,0,10,10
// cuts the full width at the top and leaves 0,4,10,10; a band through the middle leaves a whole.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  RECT cut;
  RECT result = *a;
  if (IntersectRect(&cut, a, b)) {
    if (EqualRect(&cut, a)) {
      SetRectEmpty(dst);
      return FALSE;
    }
    // Only a cut across the whole width or height takes anything away.
    if (cut.left == a->left && cut.right == a->right) {
      if (cut.top == a->top)
        result.top = cut.bottom;
      else if (cut.bottom == a->bottom)
        result.bottom = cut.top;
    } else if (cut.top == a->top && cut.bottom == a->bottom) {
      if (cut.left == a->left)
        result.left = cut.right;
      else if (cut.right == a->right)
        result.right = cut.left;
    }
  }
  *dst = result;
  return TRUE;
}

void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}
