// Plane geometry, digit strings, power-of-two rounding and the field classes
// of beams, noteheads and stems.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "grafton/FCFields.h"
#include "grafton/MCGeometry.h"

namespace geometry_test {

TEST(Geometry, LineLengthSlopeAndY) {
  struct Length {
    int x1, y1, x2, y2, length;
  };
  const Length lengths[] = {{0, 0, 3, 4, 5}, {0, 0, 0, -7, 7}, {5, 2, -4, 2, 9}, {0, 0, 1, 1, 1}, {0, 0, 0, 0, 0}};
  for (const Length& c : lengths) EXPECT_EQ(c.length, LineLength(c.x1, c.y1, c.x2, c.y2)) << c.x2 << "," << c.y2;

  struct Slope {
    int x1, y1, x2, y2;
    double slope;
  };
  const Slope slopes[] = {{0, 0, 0, 9, 0.0}, {0, 0, 4, 2, 0.5}, {2, 5, 6, 1, -1.0}, {0, 3, 10, 3, 0.0}};
  for (const Slope& c : slopes) EXPECT_DOUBLE_EQ(c.slope, LineSlope(c.x1, c.y1, c.x2, c.y2));

  struct YAt {
    int x1, y1, x2;
    double slope;
    int y;
  };
  // Rounded: add 0.5, truncate toward zero.
  const YAt ys[] = {{0, 10, 4, 0.5, 12}, {0, 0, 3, 0.5, 2}, {0, 0, 5, -0.5, -2}, {10, 0, 0, 0.25, -2}};
  for (const YAt& c : ys) EXPECT_EQ(c.y, LineYAt(c.x1, c.y1, c.x2, c.slope)) << c.x2 << " " << c.slope;
}

TEST(Geometry, RotationsVectorsAndDistances) {
  const POINT source[3] = {{100, 0}, {0, 100}, {10, 10}};
  POINT target[3];
  EXPECT_EQ(3, RotatePoints(1.0, source, target, 3));  // 45 degrees
  EXPECT_EQ(71, target[0].x);
  EXPECT_EQ(71, target[0].y);
  EXPECT_EQ(-70, target[1].x);  // -70.7 + 0.5 truncated toward zero
  EXPECT_EQ(71, target[1].y);
  EXPECT_EQ(0, target[2].x);
  EXPECT_EQ(14, target[2].y);

  const double a[2] = {3, 4}, b[2] = {1, 2};
  double d[2];
  EXPECT_DOUBLE_EQ(11, VectorDot(a, b));
  EXPECT_DOUBLE_EQ(0, VectorDot(a, nullptr));
  EXPECT_EQ(d, VectorSubtract(a, b, d));
  EXPECT_DOUBLE_EQ(2, d[0]);
  EXPECT_EQ(nullptr, VectorSubtract(nullptr, b, d));
  EXPECT_DOUBLE_EQ(25, VectorLengthSquared(a));
  EXPECT_DOUBLE_EQ(5, VectorLength(a));
  EXPECT_DOUBLE_EQ(0, VectorLength(nullptr));

  const double w[2] = {2, 3}, v[2] = {4, 0};
  MCProjection p;
  ProjectVector(w, v, &p);
  EXPECT_DOUBLE_EQ(2, p.projection[0]);
  EXPECT_DOUBLE_EQ(0, p.projection[1]);
  EXPECT_DOUBLE_EQ(3, p.remainder[1]);
  EXPECT_DOUBLE_EQ(2, p.projectionLength);
  EXPECT_DOUBLE_EQ(3, p.remainderLength);

  EXPECT_DOUBLE_EQ(5, PointLineDistance(POINT{0, 0}, POINT{10, 0}, POINT{3, 5}));
  struct Hit {
    int px, py, thickness, hit;
  };
  // The line from (0, 0) to (10, 0); its extent is not checked.
  const Hit hits[] = {{5, 1, 1, 1}, {5, 2, 1, 0}, {50, 1, 1, 1}, {5, 3, 6, 1}, {5, 4, 6, 0}, {5, -1, 0, 1}};
  for (const Hit& c : hits)
    EXPECT_EQ(c.hit, HitTestLine(0, 0, 10, 0, c.px, c.py, c.thickness)) << c.px << "," << c.py << " " << c.thickness;
  EXPECT_EQ(0, HitTestLine(4, 4, 4, 4, 4, 4, 10)) << "a line of one point never hits";
}

TEST(Geometry, DigitStrings) {
  struct Case {
    int number;
    std::string music;
    const char* ascii;
  };
  const Case cases[] = {
      {5, "\xB0", "5"},
      {42, "\xA2\xAA", "42"},
      {105, "\xC1\xBC\xB0", "105"},  // 193 188 176
      {100, "\xC1\xBC\xBC", "100"},
      {999, "\xBB\xBB\xBB", "999"},
      {0, "\xBC", "0"},
      {1000, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    CString music = "x", ascii;
    NumberToMusicDigitString(c.number, music);
    NumberToAsciiDigitString(c.number, ascii);
    EXPECT_EQ("x" + c.music, std::string(music.c_str())) << c.number;
    EXPECT_STREQ(c.ascii, ascii.c_str()) << c.number;
  }
  const int glyphs[] = {188, 193, 170, 163, 162, 176, 164, 166, 165, 187};
  for (int d = 0; d < 10; ++d) EXPECT_EQ(glyphs[d], MusicDigitGlyph(d));
  EXPECT_EQ(188, MusicDigitGlyph(10));
  EXPECT_EQ(188, MusicDigitGlyph(-1));
}

TEST(Geometry, IntegerHelpers) {
  struct MulDiv3 {
    int a, b, c, r;
  };
  // Multiplied in 64 bits: 100000 x 100000 does not wrap.
  const MulDiv3 muldivs[] = {{6, 3, 5, 10},
                             {7, 0, 5, -1},
                             {100000, 10, 100000, 1000000000},
                             {-7, 2, 1, -3},
                             {INT_MAX, 1, 2, INT_MAX},
                             {INT_MIN, 1, 2, INT_MIN}};
  for (const MulDiv3& c : muldivs) EXPECT_EQ(c.r, MulDivChecked(c.a, c.b, c.c)) << c.a << " " << c.b << " " << c.c;

  EXPECT_EQ(15, RoundToMultiple(17, 5));
  EXPECT_EQ(20, RoundToMultiple(18, 5));
  EXPECT_EQ(9, RoundToMultiple(9, 0));

  struct Pow {
    int a, next, atMost0, atMost256;
  };
  const Pow pows[] = {{100, 128, 64, 64}, {1, 1, 1, 1},     {0, 1, 0, 0},
                      {-5, 1, 0, 0},      {64, 64, 64, 64}, {65, 128, 64, 64}};
  for (const Pow& c : pows) {
    EXPECT_EQ(c.next, NextPowerOfTwo(c.a)) << c.a;
    if (c.a >= 0) {
      EXPECT_EQ(c.atMost0, PowerOfTwoAtMost(c.a, 0)) << c.a;
      EXPECT_EQ(c.atMost256, PowerOfTwoAtMost(c.a, 256)) << c.a;
    }
  }
  EXPECT_EQ(1 << 30, NextPowerOfTwo(INT_MAX));
  for (int a : {1, 2, 4, 1024, 1 << 30}) EXPECT_EQ(1, IsPowerOfTwo(a)) << a;
  for (int a : {0, -4, 96, 3, INT_MIN}) EXPECT_EQ(0, IsPowerOfTwo(a)) << a;
}

namespace {

// Every bit of a field object on or off through its accessors.
void SetAll(FCBeam& b, int on) {
  b.SetDirection(on), b.SetDirectionOverride(on), b.SetDirectionDirty(on), b.SetBreakSecondary(on);
  b.SetBeamRests(on), b.SetFlare(on), b.SetFlareDirection(on), b.SetMidway(on), b.SetUser(on);
  b.SetLeftStemLength(on ? 255 : 0), b.SetRightStemLength(on ? 255 : 0);
}
void SetAll(FCNotehead& h, int on) {
  h.SetPosition(on ? 15 : 0), h.SetPositionDirty(on), h.SetPositionOverride(on), h.SetNotehead(on ? 15 : 0);
  h.SetNoteheadDirty(on), h.SetNoteheadOverride(on), h.SetStyle(on ? 255 : 0), h.SetStyleDirty(on);
  h.SetStyleOverride(on), h.SetGrace(on);
}
void SetAll(FCStem& s, int on) {
  s.SetLength(on ? 255 : 0), s.SetLengthDirty(on), s.SetLengthOverride(on), s.SetDirection(on);
  s.SetDirectionDirty(on), s.SetDirectionOverride(on), s.SetSide(on), s.SetSideDirty(on), s.SetSideOverride(on);
  s.SetFraction(on ? 255 : 0), s.SetLock(on);
}

struct FieldBits {
  DWORD all;       // every accessor on
  DWORD fresh;     // a new object
  DWORD copied;    // the copy of an object with every bit set
  DWORD assigned;  // an object with every bit clear assigned one with every bit set
  DWORD kept;      // an object with every bit set assigned one with every bit clear
};

template <class F>
FieldBits BitsOf() {
  F ones, zeros, target1, target2;
  SetAll(ones, 1);
  SetAll(zeros, 0);
  SetAll(target1, 0);
  target1 = ones;
  SetAll(target2, 1);
  target2 = zeros;
  return FieldBits{ones.GetWord(), F().GetWord(), F(ones).GetWord(), target1.GetWord(), target2.GetWord()};
}

}  // namespace

// What new objects, copies and assignments of the field classes hold, bit by
// bit. Copies take the values, assignment the values and some overrides.
TEST(FieldClasses, NewCopiedAndAssignedBits) {
  struct Case {
    const char* name;
    FieldBits bits;
    FieldBits expected;
  };
  const Case cases[] = {
      // New: lengths 255. Copy: direction, break, rests, flare, midway, user,
      // lengths; assignment also the direction override; direction dirty and
      // flare direction kept.
      {"FCBeam", BitsOf<FCBeam>(), {0xFFFF07FCu, 0xFFFF0000u, 0xFFFF06E4u, 0xFFFF06ECu, 0x00000110u}},
      // New: the three dirty bits. Position, notehead, style and grace copied
      // and assigned; dirty and override bits kept.
      {"FCNotehead", BitsOf<FCNotehead>(), {0x01FFFFFCu, 0x00000054u, 0x01FFFF00u, 0x01FFFF00u, 0x000000FCu}},
      // New: direction and side dirty, length 255. Copy: direction, side,
      // length, fraction; assignment also the length and direction overrides;
      // the dirty bits, side override and lock kept.
      {"FCStem", BitsOf<FCStem>(), {0x01FFFFFFu, 0x0000FF14u, 0x00FFFFC0u, 0x00FFFFCAu, 0x01000035u}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected.all, c.bits.all) << c.name << " all";
    EXPECT_EQ(c.expected.fresh, c.bits.fresh) << c.name << " new";
    EXPECT_EQ(c.expected.copied, c.bits.copied) << c.name << " copy";
    EXPECT_EQ(c.expected.assigned, c.bits.assigned) << c.name << " assigned";
    EXPECT_EQ(c.expected.kept, c.bits.kept) << c.name << " kept";
  }

  // Each accessor reads what it wrote, in its own bits.
  FCStem stem;
  stem.SetLength(300 & 0xFF);
  stem.SetFraction(7);
  EXPECT_EQ(44, stem.GetLength());
  EXPECT_EQ(7, stem.GetFraction());
  EXPECT_EQ(1, stem.IsDirectionDirty());
  FCNotehead head;
  head.SetPosition(0x1F);  // four bits
  EXPECT_EQ(0xF, head.GetPosition());
  EXPECT_EQ(0, head.GetNotehead());
}

}  // namespace geometry_test
