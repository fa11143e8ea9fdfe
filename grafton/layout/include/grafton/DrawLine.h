// The line and curve primitives of the notation. Lines thinner than a device
// unit are drawn with a one-unit pen; thicker ones as filled bands whose
// corners are snapped to device pixels. Curves are the Bezier arcs of slurs
// and ties, drawn as crescents and hit-tested by their widened region.
#pragma once

#include "grafton/MCByteSizedArray.h"
#include "platform/cdc.h"

class DrawLine {
 public:
  DrawLine() = default;
  DrawLine(const DrawLine&) {}
  DrawLine& operator=(const DrawLine&) { return *this; }
  virtual ~DrawLine();

  // One straight line of a width (0 counts as 1). A vertical band is centred
  // on x (alignment 0), grows to the left (2) or to the right (other); a
  // horizontal band is centred on y (0), lies above it (2) or below it
  // (other), y growing upward; any other line is a band of that vertical
  // thickness centred on it.
  void Draw(CDC* dc, CPoint from, CPoint to, int width, COLORREF color, int alignment, int unused);
  // Lines from left to right at each of count heights, of one width and
  // colour: drawn as Draw draws each in turn, and left as it leaves them.
  void DrawAcross(CDC* dc, int left, int right, const int* ys, int count, int width, COLORREF color, int alignment);
  // A polyline through count points, not snapped.
  void Draw(CDC* dc, const POINT* points, int count, int width, int unused, COLORREF color);

  static void SetPrintPreview(int on) { m_bPrintPreview = on ? 1 : 0; }
  static int m_bPrintPreview;

 protected:
  // 1 when width is more than one device unit.
  int UsePath(CDC* dc, int width);

 private:
  // The five points (the first again last) of the band Draw fills.
  static void Band(CDC* dc, CPoint from, CPoint to, int width, int alignment, bool snap, POINT* band);
  static void LeavePenAt(CDC* dc, POINT at, bool snap);
};

class MCCurve {
 public:
  MCCurve() = default;
  MCCurve(const MCCurve&) {}
  MCCurve& operator=(const MCCurve&) { return *this; }
  virtual ~MCCurve();

  // Start, two control points, end of the arc from start to end bulging by
  // about height (its sign gives the side).
  void CalculateSimpleBezierCurve(CPoint start, CPoint end, int height, Buffer<CPoint, 4>& curve);
  // Draws the arc moved by origin; the caller's points keep the moved values.
  void DrawBezierCurve(CDC* dc, CPoint origin, Buffer<CPoint, 4>& curve, int thickness, COLORREF color, BYTE dotted);
  // 1 when the point lies in, or the rectangle meets, the widened arc; the
  // caller's control points are widened in place.
  int HitTestCurve(CDC* dc, Buffer<CPoint, 4>& curve, CPoint point);
  int HitTestCurve(CDC* dc, Buffer<CPoint, 4>& curve, CRect* rect);

 protected:
  // The inner edge of the crescent, end first.
  void CalculateFillCurve(const Buffer<CPoint, 4>& curve, int thickness, Buffer<CPoint, 4>& fill);

 private:
  int HitTest(CDC* dc, Buffer<CPoint, 4>& curve, const CPoint* point, const CRect* rect);
};
