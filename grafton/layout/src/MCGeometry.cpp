/*
 * Works out lengths, slopes, rotations and distances for lines and points, spells small numbers as
 * glyph strings, and rounds or scales integers. The hit test rests on the point distance, which in
 * turn splits a vector into its projection on the line and the remainder. Nothing is kept between
 * calls. Null vectors, vertical lines and zero divisors get a fixed answer, so callers need not
 * check for them first.
 */
#include "grafton/MCGeometry.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

int Rounded(double v) { return (int)(v + 0.5); }

}  // namespace

// The fraction is dropped: a line from (0, 0) to (2, 2) has length 2. Lines along an axis skip the
// square root and are exact.
int LineLength(int x1, int y1, int x2, int y2) {
  if (x1 == x2) return (int)std::llabs((long long)y2 - y1);
  if (y1 == y2) return (int)std::llabs((long long)x2 - x1);
  const double dx = (double)x2 - x1, dy = (double)y2 - y1;
  return (int)std::sqrt(dx * dx + dy * dy);
}

double LineSlope(int x1, int y1, int x2, int y2) {
  if (x1 == x2) return 0.0;
  return ((double)y2 - y1) / ((double)x2 - x1);
}

int LineYAt(int x1, int y1, int x2, double slope) { return Rounded(y1 + ((double)x2 - x1) * slope); }

int RotatePoints(double slope, const POINT* source, POINT* target, int count) {
  const double angle = std::atan(slope);
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < count; ++i) {
    const double x = source[i].x, y = source[i].y;
    target[i].x = Rounded(x * c - y * s);
    target[i].y = Rounded(x * s + y * c);
  }
  return count;
}

double VectorDot(const double* a, const double* b) { return a && b ? a[0] * b[0] + a[1] * b[1] : 0.0; }

double* VectorSubtract(const double* a, const double* b, double* target) {
  if (!a || !b || !target) return nullptr;
  target[0] = a[0] - b[0];
  target[1] = a[1] - b[1];
  return target;
}

double VectorLengthSquared(const double* v) { return v ? v[0] * v[0] + v[1] * v[1] : 0.0; }

double VectorLength(const double* v) { return std::sqrt(VectorLengthSquared(v)); }

// The factor k is w·v / v·v. With w (3, 4) and v (2, 0) it is 1.5, the projection is (3, 0) and
// the remainder (0, 4). A zero v leaves all of w as remainder, so the distance to a line of no
// length is the distance to its point.
void ProjectVector(const double* w, const double* v, MCProjection* result) {
  if (!w || !v || !result) return;
  const double vv = VectorDot(v, v);
  const double k = vv != 0.0 ? VectorDot(w, v) / vv : 0.0;
  result->projection[0] = k * v[0];
  result->projection[1] = k * v[1];
  VectorSubtract(w, result->projection, result->remainder);
  result->projectionLength = VectorLength(result->projection);
  result->remainderLength = VectorLength(result->remainder);
}

double PointLineDistance(POINT p0, POINT p1, POINT p) {
  const double w[2] = {(double)p.x - p0.x, (double)p.y - p0.y};
  const double v[2] = {(double)p1.x - p0.x, (double)p1.y - p0.y};
  MCProjection r;
  ProjectVector(w, v, &r);
  return r.remainderLength;
}

int HitTestLine(int x1, int y1, int x2, int y2, int px, int py, int thickness) {
  if (x1 == x2 && y1 == y2) return 0;
  // At least one unit either way: thickness 7 gives 3, thickness 1 gives 1.
  const int limit = thickness / 2 > 1 ? thickness / 2 : 1;
  return PointLineDistance(POINT{x1, y1}, POINT{x2, y2}, POINT{px, py}) <= limit ? 1 : 0;
}

void NumberToGlyphString(int number, CString& string, MCDigitFunction digit) {
  if (number < 0 || number > 999) return;
  if (number >= 100) {
    string.AppendFormat("%c", digit(number / 100));
    number %= 100;
    // 205 leaves 5 after the hundreds, so the tens place needs its own zero; 42 never gets here.
    if (number < 10) string.AppendFormat("%c", digit(0));
  }
  if (number >= 10) {
    string.AppendFormat("%c", digit(number / 10));
    number %= 10;
  }
  string.AppendFormat("%c", digit(number));
}

void NumberToAsciiDigitString(int number, CString& string) { NumberToGlyphString(number, string, AsciiDigit); }

void NumberToMusicDigitString(int number, CString& string) { NumberToGlyphString(number, string, MusicDigitGlyph); }

BYTE AsciiDigit(int digit) { return (BYTE)('0' + digit); }

BYTE MusicDigitGlyph(int digit) {
  static const BYTE kGlyphs[10] = {188, 193, 170, 163, 162, 176, 164, 166, 165, 187};
  return digit >= 0 && digit <= 9 ? kGlyphs[digit] : 188;
}

// The product is taken in 64 bits before the division, and a quotient beyond int is held at its
// limits. A zero divisor gives -1.
int MulDivChecked(int a, int b, int c) {
  if (b == 0) return -1;
  const long long r = (long long)a * c / b;
  return r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : (int)r;
}

int RoundToMultiple(int a, int b) {
  if (b == 0) return a;
  return (int)((long long)b * (((long long)a + b / 2) / b));
}

int NextPowerOfTwo(int a) {
  int p = 1;
  while (p < a && p < (1 << 30)) p <<= 1;
  return p;
}

int PowerOfTwoAtMost(int a, int b) {
  // Without a start value, 100 starts from 128 and is halved once to 64.
  int v = b != 0 ? b : NextPowerOfTwo(a);
  while (v > a) v /= 2;
  return v;
}

int IsPowerOfTwo(int a) { return a > 0 && (a & (a - 1)) == 0 ? 1 : 0; }
