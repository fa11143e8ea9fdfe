// Measure rulers: mediation of staff rulers, spacing by duration at the seven
// levels, collisions and the end gap, justification, time and x, collapse
// tests and the tick marks drawn.
#include <gtest/gtest.h>

#include <memory>

#include "display_support.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

// Keeps one reference to a meter for the length of a test's scope.
struct Meter {
  ECMeter* m = new ECMeter;
  Meter(int n, int d) {
    m->Ref();
    m->SetMeter((unsigned char)n, (unsigned char)d, ECMeter::kComputeType);
  }
  ~Meter() { m->Unref(1); }
};

int NoteH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int NoteW() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }
// The least space between neighbouring symbols, in quarters of a notehead height; the product
// comes before the division.
int NoteGap() { return NoteH() * MCEngraverSettings::GetEngraverSettings().GetNoteSpace() / 4; }
// The gap added to a notehead's width at a spacing level, which must be 0 to 6. A height of 40
// gives 60, 40, 30, 20, 10, 10, 10, so the last three levels differ only in their duration
// factors.
int LevelGapOf(int level) {
  const int h = NoteH();
  const int gaps[7] = {h * 3 / 2, h, h * 3 / 4, h / 2, h / 4, h / 4, h / 4};
  return gaps[level];
}

// Places counted from the origin of the divisions, without the prolog.
std::vector<int> DivXs(MCRuler& r, int g = 0) {
  std::vector<int> out;
  for (int i = 0; i < r.GetPulseGroup(g)->GetCount(); ++i) out.push_back(r.GetPulseGroup(g)->m_divs[i].m_x);
  return out;
}

// A 4/4 staff ruler at 64 with notes (division, ticks) of no width.
void Fill(MCRuler& r, ECMeter* meter, std::initializer_list<std::pair<int, int>> notes) {
  // The divisions must exist first, because occupying a missing one does nothing.
  r.CreateDivMarks(meter, 64);
  for (auto [div, ticks] : notes) r.SetDivOccupied2(div, 1, 0, 0, ticks, 0);
}

}  // namespace

TEST(MCRulerRuler, MediationOfThreeStaves) {
  Meter m(4, 4);
  MCRuler a, b, c;
  Fill(a, m.m, {{0, 256}, {4, 256}});
  a.GetPulseGroup(0)->m_divs[0].SetRightWidth(50);
  b.CreateDivMarks(m.m, 64);
  // Against a's first division this one has the larger left width (80), the smaller right width
  // (20) and the shorter duration. The merged division must therefore take values from both
  // staves.
  b.SetDivOccupied2(0, 1, 80, 20, 128, 0);
  b.SetDivOccupied2(2, 1, 10, 30, 128, 0);
  b.SetEventAdded(1);
  c.CreateDivMarks(m.m, 64);
  c.SetResolution2(32, 256, 256);  // a finer staff refines the column
  c.SetDivOccupied2(1, 1, 0, 0, 32, 0);
  c.SetPrologWidth(0, 400);
  c.SetPostlog(0, 300);

  MCRulerRuler col;
  // The first staff is assigned and the others are mediated into it; the common divisions are
  // settled after the last staff.
  col = a;
  col.MediateRulers(b);
  col.MediateRulers(c);
  col.MediateCommonDivs();
  EXPECT_EQ(0, col.IsEmpty());
  EXPECT_EQ(1, col.IsEventAdded());
  // The finest staff decides: 1024 ticks at 32 make 32 divisions, and a tick of 128 moves from
  // division 2 to division 4.
  ASSERT_EQ(32, col.GetPulseGroup(0)->GetCount());
  EXPECT_EQ(32, col.GetResolution2(256, 256));
  const MCRuler::RulerDiv& d0 = col.GetPulseGroup(0)->m_divs[0];
  EXPECT_EQ(80, d0.GetLeftWidth());
  EXPECT_EQ(50, d0.GetRightWidth());
  EXPECT_EQ(MCRuler::ConvertDuration(128), d0.GetDuration()) << "the shorter duration of the staves";
  EXPECT_EQ(1, col.GetPulseGroup(0)->m_divs[1].GetOccupied()) << "c's thirty-second";
  EXPECT_EQ(30, col.GetPulseGroup(0)->m_divs[4].GetRightWidth()) << "b's division 2, refined to 4";
  EXPECT_TRUE(col.IsClefInProlog());
  EXPECT_GE(col.GetPrologX(4), c.GetPrologX(4)) << "at least the widest staff's prolog";
  EXPECT_TRUE(col.IsKeyInPostlog());
  // The last postlog entry holds the offset of the postlog's end, which completes the sum of
  // division area and prolog.
  EXPECT_EQ(col.GetPulseGroup(0)->m_endX + col.GetPrologX(4) + col.GetPostlog()->GetAt(2).GetX(), col.GetWidth());

  MCRulerRuler empty;
  MCRuler none;
  // Divisions alone do not count as content; without an occupant the column stays empty.
  none.CreateDivMarks(m.m, 64);
  empty = none;
  empty.MediateRulers(none);
  empty.MediateCommonDivs();
  EXPECT_EQ(1, empty.IsEmpty());
}

TEST(MCRulerRuler, StepsByDurationAndLevel) {
  Meter m(4, 4);
  const int w = NoteW(), h = NoteH();
  MCRuler quarters, sixteenths;
  Fill(quarters, m.m, {{0, 256}, {4, 256}, {8, 256}, {12, 256}});
  sixteenths.CreateDivMarks(m.m, 64);
  for (int i = 0; i < 16; ++i) sixteenths.SetDivOccupied2(i, 1, 0, 0, 64, 0);
  MCRulerRuler col;
  // The largest 16-bit value stands for a minimum width not yet worked out.
  EXPECT_EQ(0xFFFF, col.GetMinimumWidth());
  for (int level = 0; level <= 6; ++level) {
    SCOPED_TRACE(level);
    // One column serves all levels, so it is filled again from the staff before each spacing.
    col = quarters;
    col.MediateRulers(quarters);
    col.SetOptimumWidth(level);
    EXPECT_EQ(level, col.GetStress());
    const int factors[7] = {100, 100, 100, 90, 80, 65, 45};
    // A quarter gives each of its divisions 60 percent of notehead plus gap, scaled by the level
    // and truncated twice. At level 3 the percentage is 60 * 90 / 100 = 54. With a width of 50 and
    // a height of 40 the step is 70 * 54 / 100 = 37.
    const int step = (w + LevelGapOf(level)) * (60 * factors[level] / 100) / 100;
    std::vector<int> x = DivXs(col);
    // Only steps inside a quarter are compared; the one leading into the next quarter is left out.
    for (int q = 0; q < 16; q += 4)
      for (int i = q + 1; i < q + 4; ++i) EXPECT_EQ(step, x[i] - x[i - 1]) << i;
    if (level == 1) {
      EXPECT_EQ((w + h) * 60 / 100, step);
    }
    if (level == 6) {
      EXPECT_EQ((w + h / 4) * 27 / 100, step);
      // Level 6 is the tightest spacing, and its width is the one recorded as the minimum.
      EXPECT_EQ(col.GetWidth(), col.GetMinimumWidth());
    }
    col = sixteenths;
    col.MediateRulers(sixteenths);
    col.SetOptimumWidth(level);
    x = DivXs(col);
    const int s = x[1] - x[0];
    EXPECT_GE(s, w + LevelGapOf(level)) << "a sixteenth keeps its whole percentage";
    // If something wider than the duration sets the first step, the steps need not be equal and
    // are not compared.
    if (s == w + LevelGapOf(level)) {
      for (int i = 2; i < 16; ++i) EXPECT_EQ(s, x[i] - x[i - 1]);
    }
  }
}

TEST(MCRulerRuler, CollisionsAndEndGap) {
  Meter m(4, 4);
  MCRuler staff;
  staff.CreateDivMarks(m.m, 64);
  staff.SetDivOccupied2(0, 1, 0, 2000, 256, 0);  // a wide symbol on the first quarter
  staff.SetDivOccupied2(4, 1, 150, 40, 256, 0);  // a chord with accidentals on the second
  MCRulerRuler col;
  col = staff;
  col.MediateRulers(staff);
  col.SetOptimumWidth(1);
  const MCRuler::RulerGroup* g = col.GetPulseGroup(0);
  // With a first division at 0 and a note gap of 20, the second chord lands at 2000 + 150 + 20 =
  // 2170.
  EXPECT_EQ(g->m_divs[0].m_x + 2000, g->m_divs[4].m_x - 150 - NoteGap()) << "pushed until the left edge clears";
  // The end must clear the last symbol's right edge by two note gaps and the least room on the
  // left, so a note does not run into the barline.
  EXPECT_GE(g->m_endX, g->m_divs[4].m_x + 40 + 2 * NoteGap() + col.GetMinWidthLeft());
  // Divisions may share an x but must never run backwards, even after a push.
  for (int i = 1; i < g->GetCount(); ++i) EXPECT_LE(g->m_divs[i - 1].m_x, g->m_divs[i].m_x);
}

TEST(MCRulerRuler, Justification) {
  Meter m(4, 4);
  MCRuler staff;
  Fill(staff, m.m, {{0, 256}, {4, 128}, {6, 128}, {8, 512}});
  MCRulerRuler col;
  col = staff;
  col.MediateRulers(staff);
  col.SetOptimumWidth(2);
  const std::vector<int> spaced = DivXs(col);
  const int width = col.GetWidth();
  col.SetWidth(width, 0);
  EXPECT_EQ(spaced, DivXs(col)) << "a clean ruler at its own width";
  const int b = spaced[0], c = col.GetPrologX(4);
  // Only this part stretches; the first division's place and the prolog keep their size.
  const int extent = width - b - c;
  col.SetWidth(b + c + 2 * extent, 0);
  std::vector<int> doubled = DivXs(col);
  // Offsets from the first division grow by the ratio of new to old extent: a division 300 past it
  // ends up 600 past it.
  for (size_t i = 0; i < spaced.size(); ++i) EXPECT_EQ(b + 2 * (spaced[i] - b), doubled[i]);
  EXPECT_EQ(b + c + 2 * extent, col.GetWidth());

  // Offsets times the wanted extent pass 32 bits: worked in 64.
  col.SetOptimumWidth(0);
  // An offset near 40000 times an extent near 65000 is about 2.6 billion, past the 2147483647 of a
  // signed 32-bit number.
  col.SetWidth(40000, 0);
  col.SetWidth(65000, 0);
  std::vector<int> wide = DivXs(col);
  for (size_t i = 1; i < wide.size(); ++i) EXPECT_LT(wide[i - 1], wide[i]);
  EXPECT_LE(col.GetPulseGroup(0)->m_endX, 65000);
  EXPECT_EQ(65000, col.GetWidth());

  // A zero extent has nothing to stretch: no division moves, no wrap.
  col.SetWidth(b + c, 0);
  const std::vector<int> flat = DivXs(col);
  col.SetWidth(3000, 0);
  EXPECT_EQ(flat, DivXs(col));
  EXPECT_EQ(3000, col.GetWidth());
  MCRulerRuler bare;
  // Without any group the width is simply stored.
  bare.SetWidth(1234, 0);
  EXPECT_EQ(1234, bare.GetWidth());
}

TEST(MCRulerRuler, TimeAndX) {
  Meter m(3, 4);
  MCRuler staff;
  Fill(staff, m.m, {{0, 128}, {2, 128}, {4, 256}, {8, 256}});
  MCRulerRuler col;
  col = staff;
  col.MediateRulers(staff);
  col.SetOptimumWidth(1);
  const LONG ppq = MCTime::GlobalPPQ;
  for (int i = 0; i < 12; ++i) {
    const int tick = 64 * i;
    const int x = col.GetXPositionForTick2(tick, 256, 256);
    EXPECT_EQ(col.GetXPositionForDiv2(i, 256, 256), x);
    // Place and division must be inverse to each other, which also requires that no two divisions
    // share an x.
    EXPECT_EQ(i, col.GetClosestDivMark2(x, 256, 256));
    // Ruler ticks count 256 to a quarter, so they are scaled to the clock's own rate.
    EXPECT_EQ(tick * ppq / 256, col.GetTime2(x, 1, 256, 256).GetTicks(ppq)) << i;
  }
  EXPECT_EQ(col.GetWidth(), col.GetXPositionForTick2(768, 256, 256)) << "the end tick";
  // Between divisions: proportional from the origin of the divisions.
  const int c = col.GetPrologX(4);
  const int x1 = col.GetPulseGroup(0)->m_divs[1].m_x;
  // Half of the first step plus the prolog: a step of 60 and a prolog of 100 put tick 32 at 130.
  EXPECT_EQ(32 * x1 / 64 + c, col.GetXPositionForTick2(32, 256, 256));
  // Ties go left; without snap the time interpolates from the first division.
  const int x0 = col.GetXPositionForDiv2(0, 256, 256), xb = col.GetXPositionForDiv2(1, 256, 256);
  const int mid = x0 + (xb - x0) / 2;
  // An odd distance has no exact middle, so the tie is tested only when the distance is even.
  if ((xb - x0) % 2 == 0) {
    EXPECT_EQ(0, col.GetTime2(mid, 1, 256, 256).GetTicks(ppq));
  }
  // With a step of 40 the middle is 64 * 20 / 40 = 32 ticks, an eighth of a quarter. The long
  // constant keeps the products in 64 bits.
  EXPECT_EQ(64LL * (mid - x0) / (xb - x0) * ppq / 256, col.GetTime2(mid, 0, 256, 256).GetTicks(ppq));
  // Left of the divisions or past the ruler's width the answer is 0; the width itself still
  // belongs to the last division.
  EXPECT_EQ(0, col.GetClosestDivMark2(c - 1, 256, 256));
  EXPECT_EQ(0, col.GetClosestDivMark2(col.GetWidth() + 1, 256, 256));
  EXPECT_EQ(11, col.GetClosestDivMark2(col.GetWidth(), 256, 256));
  EXPECT_EQ(0, col.GetXPositionForTick2(0, 999, 999)) << "no such group";
}

TEST(MCRulerRuler, CollapseRules) {
  Meter m(4, 4);
  MCRuler staff;
  staff.CreateDivMarks(m.m, 64);
  struct Case {
    const char* name;
    int key, tempo, note;
    // A key or tempo on an empty measure ends no run but has to be seen, so the measure may open a
    // new run and may not continue one. A note ends the run.
    int start, cont, end;
  } cases[] = {
      {"empty", 0, 0, 0, 0, 1, 0},
      {"empty with a key", 1, 0, 0, 1, 0, 0},
      {"empty with a tempo", 0, 1, 0, 1, 0, 0},
      {"a note", 0, 0, 1, 0, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MCRulerRuler col;
    col = staff;
    col.MediateRulers(staff);
    if (k.key) col.SetPrologWidth(1, 200);
    col.SetTempoMark(k.tempo);
    if (k.note) col.SetDivOccupied2(0, 1, 0, 0, 1024, 0);
    col.MediateCommonDivs();
    EXPECT_EQ(k.start, col.StartCollapse());
    EXPECT_EQ(k.cont, col.ContinueCollapse());
    EXPECT_EQ(k.end, col.EndCollapse());
  }
}

TEST(MCRulerRuler, TickMarksByPixels) {
  Meter m(2, 4);
  MCRuler staff;
  staff.CreateDivMarks(m.m, 64);
  MCRulerRuler col;
  col = staff;
  col.MediateRulers(staff);
  col.SetOptimumWidth(0);
  DCsvStaff::s_staffColor = RGB(0, 0, 0);
  const int h = NoteH();
  TwipsSurface s(400, 200, 96, 200, QPoint(10, 20));
  col.Draw(&s.dc, CPoint(0, 0), nullptr);
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("ruler-ticks.png")));
  // Each division's mark hangs below the origin, by type: stress, pulse,
  // subdivision.
  for (int i = 0; i < col.GetActiveDivSize(); ++i) {
    // The active division's x leaves out the prolog, which is added to reach the drawn place.
    const int x = col.GetXForActiveDiv(i) + col.GetPrologX(4);
    const int type = col.GetTypeForActiveDiv(i);
    const int len = type == 0 ? h * 168 / 100 : type == 1 ? h : h * 37 / 100;
    // The band is 16 twips wide, about one pixel at 96 dpi. A full mark therefore gives about one
    // inked pixel a row, with two allowed for rounding at the ends.
    const QRect mark = s.ToDevice(CRect(x - 8, 0, x + 8, -len));
    // Starts 40 twips past the mark's end so that rounding there is not taken for a mark that is
    // too long.
    const QRect below = s.ToDevice(CRect(x - 8, -len - 40, x + 8, -len - 200));
    EXPECT_GE(InkIn(img, mark), mark.height() - 2) << i;
    EXPECT_EQ(0, InkIn(img, below)) << i;
  }
}
