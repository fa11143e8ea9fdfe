// Tuplet groups on staff rulers: eighth triplets and sixteenth quintuplets in
// 4/4, their ticks in borrowed and real time, and a robustness table at the
// extremes of meters and tuplets: no crash, x never decreasing in a group.
#include <gtest/gtest.h>

#include "grafton/DCsvKinds.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"

namespace {

// Holds one reference to a meter for a test's scope: Ref in the constructor and Unref in the
// destructor, so m may be used only while the holder lives. Rulers are handed m itself, never the
// holder.
struct TpMeter {
  ECMeter* m = new ECMeter;
  TpMeter(int n, int d) {
    m->Ref();
    EXPECT_EQ(1, m->SetMeter((unsigned char)n, (unsigned char)d, ECMeter::kComputeType)) << n << "/" << d;
  }
  ~TpMeter() { m->Unref(1); }
};

// The arguments read as irregular notes in the time of normal ones, with the unit given as a power
// of two: 3 for eighths (128 ticks), 4 for sixteenths (64 ticks). A group's pulse is then
// irregular times unit and its borrowed time normal times unit, so 3, 2, 3 gives 384 and 256.
struct TpTuplet {
  ECTuplet* t = new ECTuplet;
  TpTuplet(int irregular, int normal, int units) {
    t->Ref();
    t->SetTuplet((BYTE)irregular, (BYTE)normal, (BYTE)units);
  }
  ~TpTuplet() { t->Unref(1); }
};

// Equal x passes, since divisions may share a place, but none may step back or stand beyond the
// group's end. A failed ASSERT leaves only this helper, so the calling test goes on to its next
// check.
void TpExpectRising(MCRuler& r, const char* what) {
  for (int g = 0; g < r.GetNumberOfRulerGroups(); ++g) {
    const MCRuler::RulerGroup* group = r.GetPulseGroup(g);
    for (int i = 1; i < group->GetCount(); ++i)
      ASSERT_LE(group->m_divs[i - 1].m_x, group->m_divs[i].m_x) << what << " group " << g << " division " << i;
    if (group->GetCount()) {
      EXPECT_LE(group->m_divs[group->GetCount() - 1].m_x, group->m_endX) << what;
    }
  }
}

}  // namespace

TEST(TupletGroups, EighthTripletsInFourFour) {
  TpMeter m(4, 4);
  TpTuplet triplet(3, 2, 3);  // three eighths in the time of two
  MCRuler r;
  // The main group has to exist before tuplets are added: 1024 ticks at 64 give 16 divisions, and
  // the tuplet group below uses the same resolution.
  r.CreateDivMarks(m.m, 64);
  EXPECT_EQ(384, MCRuler::GetBorrowedPulse2(m.m, triplet.t));
  EXPECT_EQ(384, MCRuler::GetBorrowedPulse2(m.m, 3, 2, 128));
  ASSERT_EQ(1, r.AddBorrowedDivMarks2(m.m, triplet.t));
  ASSERT_EQ(2, r.GetNumberOfRulerGroups());
  MCRuler::RulerGroup* g = r.GetPulseGroup(1);
  EXPECT_EQ(384, g->m_pulse);
  EXPECT_EQ(256, g->m_borrowed);
  EXPECT_EQ(2, g->GetNormal());
  EXPECT_EQ(3, g->GetIrregular());
  // At the main resolution: six divisions per triplet, over four main ones.
  ASSERT_EQ(24, g->GetCount());
  const MCRuler::RulerGroup* main = r.GetPulseGroup(0);
  for (int i = 0; i < 24; ++i) {
    // GetTick counts written time, as if the notes were not squeezed. Real time scales it by
    // 256/384, so division 2 is written at 128 but sounds at 128 * 2 / 3 = 85, rounded down.
    EXPECT_EQ(64 * i, g->m_divs[i].GetTick());
    EXPECT_EQ(1, g->m_divs[i].IsBorrowed());
    // Real time: a sixth of a quarter per division.
    EXPECT_EQ(i * 128 / 3, r.GetTickForDivMark2(i, 384, 256, 1)) << i;
  }
  // Each triplet starts on a main division; the others lie between.
  for (int q = 0; q < 4; ++q) EXPECT_EQ(main->m_divs[4 * q].m_x, g->m_divs[6 * q].m_x);
  // Tuplet division 2, at real tick 85, must stand between main divisions 1 and 2, at 64 and 128.
  EXPECT_LT(main->m_divs[1].m_x, g->m_divs[2].m_x);
  EXPECT_LT(g->m_divs[2].m_x, main->m_divs[2].m_x);
  // The same tuplet again only keeps the group.
  EXPECT_EQ(1, r.AddBorrowedDivMarks2(m.m, triplet.t));
  EXPECT_EQ(2, r.GetNumberOfRulerGroups());
  // Tick lookups in the tuplet group.
  EXPECT_EQ(8, r.GetDivMarkForTick2(512, 384, 256));
  EXPECT_EQ(24, r.GetDivMarkForTick2(5000, 384, 256));

  // Spaced with notes in both groups, the tuplet stays on the common beats.
  r.SetDivOccupied2(0, 1, 0, 100, 256, 0);
  // Three triplet eighths on beat 2, two divisions apart because 128 / 64 = 2.
  for (int i = 6; i < 12; i += 2) r.SetDivOccupied2(i, 1, 0, 60, 128, 1);
  r.SetDivOccupied2(8, 1, 0, 100, 512, 0);
  MCRulerRuler col;
  col = r;
  col.MediateRulers(r);
  for (int level = 0; level <= 6; ++level) {
    col.SetOptimumWidth(level);
    TpExpectRising(col, "triplets");
    // Main division 4 and tuplet division 6 are both real tick 256, and 8 and 12 are both 512, so
    // each pair must share its x at every spacing level.
    EXPECT_EQ(col.GetPulseGroup(0)->m_divs[4].m_x, col.GetPulseGroup(1)->m_divs[6].m_x) << level;
    EXPECT_EQ(col.GetPulseGroup(0)->m_divs[8].m_x, col.GetPulseGroup(1)->m_divs[12].m_x) << level;
  }
}

TEST(TupletGroups, SixteenthQuintupletsInFourFour) {
  TpMeter m(4, 4);
  TpTuplet quintuplet(5, 4, 4);  // five sixteenths in the time of four
  MCRuler r;
  r.CreateDivMarks(m.m, 64);
  ASSERT_EQ(1, r.AddBorrowedDivMarks2(m.m, quintuplet.t));
  // Pulse and borrowed time together identify a group: 5 * 64 = 320 in the time of 4 * 64 = 256.
  // Triplets also borrow 256 but have pulse 384, so they get a group of their own below.
  MCRuler::RulerGroup* g = r.FindPulseGroup2(320, 256);
  ASSERT_NE(nullptr, g);
  ASSERT_EQ(20, g->GetCount());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i * 256 / 5, r.GetTickForDivMark2(i, 320, 256, 1)) << i;
  // Both groups: a triplet and a quintuplet group beside the main one.
  TpTuplet triplet(3, 2, 3);
  ASSERT_EQ(1, r.AddBorrowedDivMarks2(m.m, triplet.t));
  EXPECT_EQ(3, r.GetNumberOfRulerGroups());
  MCRulerRuler col;
  col = r;
  col.MediateRulers(r);
  col.SetOptimumWidth(3);
  TpExpectRising(col, "two tuplet kinds");
}

TEST(TupletGroups, RobustAtTheExtremes) {
  struct Case {
    const char* name;
    int numerator, denominator, resolution;
    std::vector<std::array<int, 3>> tuplets;
  } cases[] = {
      {"64 wholes at 8", 64, 1, 8, {}},
      {"shortest meter at 8", 1, 64, 8, {}},
      {"63:1", 4, 4, 64, {{63, 1, 3}}},
      {"1:63", 4, 4, 64, {{1, 63, 4}}},
      {"two kinds", 4, 4, 64, {{3, 2, 3}, {5, 4, 4}}},
      {"triplets of 32nds at 8", 2, 4, 8, {{3, 2, 5}}},
      {"7:4 in 7/8", 7, 8, 32, {{7, 4, 4}, {3, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TpMeter m(c.numerator, c.denominator);
    MCRuler r;
    r.CreateDivMarks(m.m, c.resolution);
    for (auto& t : c.tuplets) {
      TpTuplet tuplet(t[0], t[1], t[2]);
      // The result is not asserted, so a row passes whether or not its tuplet gets a group. In the
      // 1:63 row the borrowed time is 63 * 64 = 4032 ticks, far longer than the 1024 of the
      // measure.
      r.AddBorrowedDivMarks2(m.m, tuplet.t);
    }
    for (int g = 0; g < r.GetNumberOfRulerGroups(); ++g) {
      const MCRuler::RulerGroup* group = r.GetPulseGroup(g);
      for (int i = 0; i < group->GetCount(); i += 3) r.SetDivOccupied2(i, 1, 30, 40, group->GetResolution(), g);
    }
    MCRulerRuler col;
    col = r;
    col.MediateRulers(r);
    col.MediateCommonDivs();
    for (int level = 0; level <= 6; ++level) {
      col.SetOptimumWidth(level);
      TpExpectRising(col, "spaced");
      col.SetWidth(col.GetWidth() * 3 / 2, 0);
      TpExpectRising(col, "justified");
      // Only survival counts here, so the result is dropped. The odd step of 97 makes x % 2
      // alternate, which exercises both values of the flag.
      for (int x = 0; x <= col.GetWidth(); x += 97) (void)col.GetTime2(x, x % 2, MCRuler::kActive, MCRuler::kActive);
    }
  }
  // A meter whose pulse is 0: no divisions, and nothing divides by it.
  MCRuler none;
  ECMeter* bad = new ECMeter;
  bad->Ref();
  CByteArray nums, dens;
  bad->SetMeter(nums, dens, 1);
  none.CreateDivMarks(bad, 64);
  MCRulerRuler col;
  col = none;
  col.SetOptimumWidth(6);
  col.SetWidth(1000, 0);
  // Reads as: the position must not be negative.
  EXPECT_EQ(0, col.GetXPositionForTick2(64, MCRuler::kActive, MCRuler::kActive) < 0);
  bad->Unref(1);
}

TEST(TupletGroups, LookupsByRealTimeAndDisplayGroup) {
  TpMeter m(4, 4);
  TpTuplet triplet(3, 2, 3);
  MCRuler staff;
  staff.CreateDivMarks(m.m, 64);
  ASSERT_EQ(1, staff.AddBorrowedDivMarks2(m.m, triplet.t));
  staff.SetDivOccupied2(4, 1, 100, 50, 256, 0);  // a quarter on beat 2
  staff.SetDivOccupied2(2, 1, 0, 50, 128, 1);    // a triplet eighth at 85 ticks
  // These lookups take real ticks, unlike GetDivMarkForTick2 with a pulse: 256 is division 6,
  // where written time would give 4. Tick 1020 lies after the last division, at 981, and yields
  // the count, 24.
  EXPECT_EQ(6, staff.GetDivMarkForTranslatedTick(256, 384, 256, 0));
  EXPECT_EQ(2, staff.GetDivMarkForTranslatedTick(90, 384, 256, 0));
  EXPECT_EQ(24, staff.GetDivMarkForTranslatedTick(1020, 384, 256, 1)) << "the measure end";
  int div, pulse, borrowed;
  // Without a given pulse the lookup also chooses the group. Tick 86 is one past tuplet division 2
  // at 85 but 22 past main division 1 at 64, so the tuplet group answers.
  ASSERT_EQ(1, staff.GetDivMarkForTick2(86, div, pulse, borrowed, 0));
  EXPECT_EQ(2, div);
  EXPECT_EQ(384, pulse);
  ASSERT_EQ(1, staff.GetDivMarkForTick2(64, div, pulse, borrowed, 0));
  EXPECT_EQ(1, div);
  EXPECT_EQ(256, pulse) << "the main group, found first";
  ASSERT_EQ(1, staff.GetDivMarkForTick2(1023, div, pulse, borrowed, 1));
  EXPECT_EQ(16, div);

  MCRulerRuler col;
  col = staff;
  col.MediateRulers(staff);
  col.MediateCommonDivs();
  // The quarter was set only in the staff's main group, at division 4. It shows up here because
  // both divisions are real tick 256.
  const MCRuler::RulerDiv& shared = col.GetPulseGroup(1)->m_divs[6];
  EXPECT_EQ(1, shared.GetOccupied()) << "the tuplet division on beat 2 takes the quarter";
  EXPECT_EQ(100, shared.GetLeftWidth());
  EXPECT_EQ(MCRuler::ConvertDuration(256), shared.GetDuration());
  EXPECT_EQ(0, col.GetPulseGroup(0)->m_divs[1].GetOccupied()) << "no main division at 85 ticks";
  col.SetOptimumWidth(1);

  col.SetActiveRuler(triplet.t);
  EXPECT_EQ(1, col.GetGroupIndex(MCRuler::kActive, MCRuler::kActive));
  col.SetDisplayBorrowed2(1, MCRuler::kActive, MCRuler::kActive);
  EXPECT_EQ(24, col.GetActiveDivSize());
  EXPECT_EQ(col.GetPulseGroup(1)->m_divs[3].m_x, col.GetXForActiveDiv(3));
  // The displayed group is separate from the active one: the main group's 16 divisions show while
  // the triplet is still active.
  col.SetDisplayBorrowed2(0, 0, 0);
  EXPECT_EQ(16, col.GetActiveDivSize());
  col.SetActiveRuler(nullptr);
  EXPECT_EQ(0, col.GetGroupIndex(MCRuler::kActive, MCRuler::kActive));
  EXPECT_EQ(col.GetPulseGroup(1)->m_divs[6].m_x + col.GetPrologX(4), col.GetXPositionForScaledTick(256, 384, 256));

  // Pulls beat 3 out of line in one group on purpose. The check asks only that both groups agree
  // again, not which x wins.
  col.GetPulseGroup(1)->m_divs[12].m_x = 1;
  col.UpdateCommonDivs();
  EXPECT_EQ(col.GetPulseGroup(0)->m_divs[8].m_x, col.GetPulseGroup(1)->m_divs[12].m_x);

  // A meter change rebuilds the main group; tuplet groups do not survive.
  TpMeter threeFour(3, 4);
  // Only the staff ruler changes; col is a separate copy and keeps the tuplet group used below.
  staff.ChangeMeter(threeFour.m, 0);
  EXPECT_EQ(1, staff.GetNumberOfRulerGroups());
  EXPECT_EQ(12, staff.GetPulseGroup(0)->GetCount());
  EXPECT_EQ(1, staff.IsMeterSame(threeFour.m));
  EXPECT_EQ(0, staff.IsMeterSame(m.m));

  const int end = col.GetPulseGroup(1)->m_endX, last = col.GetPulseGroup(1)->m_divs[23].m_x;
  // Division 23 is the last, so the 30 goes to the group's end and the division itself stays put.
  col.AdjustNextDiv2(23, 30, 1);
  EXPECT_EQ(end + 30, col.GetPulseGroup(1)->m_endX);
  EXPECT_EQ(last, col.GetPulseGroup(1)->m_divs[23].m_x);
}
