// Plane geometry of the layout (twips, y upward), digit strings of the music
// font and power-of-two rounding. "Rounded" means: add 0.5, then truncate
// toward zero.
#pragma once

#include "platform/cstring.h"
#include "platform/geometry.h"
#include "platform/types.h"

// For a vertical or horizontal line the absolute difference, otherwise the
// Euclidean length truncated toward zero.
int LineLength(int x1, int y1, int x2, int y2);
// (y2 - y1) / (x2 - x1); 0 for a vertical line.
double LineSlope(int x1, int y1, int x2, int y2);
// y1 + (x2 - x1) x slope, rounded.
int LineYAt(int x1, int y1, int x2, double slope);
// Each point turned about the origin by the angle whose tangent is slope,
// both coordinates rounded; returns count.
int RotatePoints(double slope, const POINT* source, POINT* target, int count);

// Vectors of two doubles; a missing vector (null) gives 0 or null.
double VectorDot(const double* a, const double* b);
double* VectorSubtract(const double* a, const double* b, double* target);
double VectorLengthSquared(const double* v);
double VectorLength(const double* v);

struct MCProjection {
  double projection[2];  // k v with k = (w . v) / (v . v); 0 when v is 0
  double remainder[2];   // w - k v
  double projectionLength;
  double remainderLength;
};
void ProjectVector(const double* w, const double* v, MCProjection* result);
// The distance of p from the infinite line through p0 and p1.
double PointLineDistance(POINT p0, POINT p1, POINT p);
// 1 when (px, py) lies at most max(1, thickness / 2) from the infinite line;
// a line whose two points coincide never hits.
int HitTestLine(int x1, int y1, int x2, int y2, int px, int py, int thickness);

typedef BYTE (*MCDigitFunction)(int digit);
// Appends the decimal digits of 0 to 999 through the digit function; larger
// or negative numbers append nothing.
void NumberToGlyphString(int number, CString& string, MCDigitFunction digit);
void NumberToAsciiDigitString(int number, CString& string);
void NumberToMusicDigitString(int number, CString& string);
BYTE AsciiDigit(int digit);
// The music font's code of a digit; 188 (the zero) for anything else.
BYTE MusicDigitGlyph(int digit);

// a x c / b, multiplied in 64 bits and kept within int; -1 when b is 0.
int MulDivChecked(int a, int b, int c);
// b x ((a + b / 2) / b); a itself when b is 0.
int RoundToMultiple(int a, int b);
// The smallest power of two not below a (1 for a at most 1, at most 2^30).
int NextPowerOfTwo(int a);
// From b (or NextPowerOfTwo(a) when b is 0), halved until not above a; for a >= 0.
int PowerOfTwoAtMost(int a, int b);
int IsPowerOfTwo(int a);
