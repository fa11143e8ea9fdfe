// Staff rulers: division tables of meters at resolutions, the template cache,
// refining and coarsening, occupancy, prolog and postlog, tick translation.
// In the display tests because the ruler's widths come from the music font.
#include <gtest/gtest.h>

#include <memory>

#include "grafton/MCEngraverSettings.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRuler.h"
#include "kernwood/kinds/ECMeter.h"

namespace ruler_test {

namespace {

// Holds one reference to the meter for as long as a test uses it. The helpers below return it from
// new, and the tests keep it in a unique_ptr.
struct MeterRef {
  ECMeter* m;
  explicit MeterRef(ECMeter* meter) : m(meter) { m->Ref(); }
  ~MeterRef() { m->Unref(1); }
};

// The check is EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
MeterRef* Simple(int n, int d) {
  ECMeter* m = new ECMeter;
  EXPECT_EQ(1, m->SetMeter((unsigned char)n, (unsigned char)d, ECMeter::kComputeType));
  return new MeterRef(m);
}

// A compound meter of eighth groups, one stress each.
MeterRef* Groups(std::initializer_list<int> groups) {
  // The numerators go in one by one and share a single denominator of 8. {3, 2, 2} makes a 7/8
  // with stresses on eighths 0, 3 and 5.
  ECMeter* m = new ECMeter;
  CByteArray nums, dens;
  for (int g : groups) nums.Add((BYTE)g);
  dens.Add(8);
  EXPECT_EQ(1, m->SetMeter(nums, dens, 1));
  return new MeterRef(m);
}

int H() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
// The room before the first division when the prolog is empty. The product is taken before the
// halving: a height of 100 and a setting of 3 give 150, where 3 / 2 first would give 100.
int Gap() { return H() * MCEngraverSettings::GetEngraverSettings().GetBarline() / 2; }

// Start ticks of the group's divisions in order. The group must exist, as its pointer is used
// unchecked.
std::vector<int> Ticks(MCRuler& r, int g = 0) {
  std::vector<int> out;
  for (int i = 0; i < r.GetPulseGroup(g)->GetCount(); ++i) out.push_back(r.GetPulseGroup(g)->m_divs[i].GetTick());
  return out;
}

// Types in the same order: 0 for a stress, 1 for another pulse, 2 for a subdivision.
std::vector<int> Types(MCRuler& r, int g = 0) {
  std::vector<int> out;
  for (int i = 0; i < r.GetPulseGroup(g)->GetCount(); ++i) out.push_back(r.GetPulseGroup(g)->m_divs[i].GetType());
  return out;
}

}  // namespace

TEST(MCRuler, FourFourAtSixtyFour) {
  std::unique_ptr<MeterRef> m(Simple(4, 4));
  MCRuler r;
  EXPECT_EQ(0, r.GetNumberOfRulerGroups());
  EXPECT_EQ(1, r.CreateDivMarks(m->m, 64));
  const int h = H();
  MCRuler::RulerGroup* g = r.GetPulseGroup(0);
  ASSERT_NE(nullptr, g);
  // A quarter is 256 ticks, so four of them at 64 ticks a division make 1024 / 64 = 16.
  ASSERT_EQ(16, g->GetCount());
  EXPECT_EQ(256, g->m_pulse);
  EXPECT_EQ(64, g->GetResolution());
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(64 * i, g->m_divs[i].GetTick());
    // The step is truncated once and then multiplied. With a height of 50 it is 12, which puts
    // division 15 at 180 and not at 187.
    EXPECT_EQ(i * (h / 4), g->m_divs[i].m_x);
    if (i % 4) {
      EXPECT_EQ(2, g->m_divs[i].GetType()) << i;
    }
  }
  // Every pulse starts with type 0 (a stress) or 1; the first is a stress.
  EXPECT_EQ(0, g->m_divs[0].GetType());
  for (int i = 4; i < 16; i += 4) EXPECT_LE(g->m_divs[i].GetType(), 1);
  // The end lies one full step past the last division. It is measured from the origin of the
  // divisions, so the total width adds the prolog.
  EXPECT_EQ(16 * (h / 4), g->m_endX);
  EXPECT_EQ(Gap() + 16 * (h / 4), r.GetWidth());
  EXPECT_EQ(Gap(), r.GetPrologX(4));
  EXPECT_EQ(1, r.IsMeterSame(m->m));
  EXPECT_EQ(0, r.CreateDivMarks(m->m, 32)) << "a ruler with divisions is kept";
  EXPECT_EQ(16, r.GetPulseGroup(0)->GetCount());
  // A second ruler of the meter comes from the cache with the same grid.
  MCRuler again;
  again.CreateDivMarks(m->m, 64);
  EXPECT_EQ(Ticks(r), Ticks(again));
  EXPECT_EQ(r.GetWidth(), again.GetWidth());
}

TEST(MCRuler, MeterTables) {
  std::unique_ptr<MeterRef> sixEight(Simple(6, 8));
  std::unique_ptr<MeterRef> threeTwoTwo(Groups({3, 2, 2}));
  std::unique_ptr<MeterRef> twoTwoThree(Groups({2, 2, 3}));
  std::unique_ptr<MeterRef> threeSixteen(Simple(3, 16));
  struct Case {
    const char* name;
    ECMeter* meter;
    // resolution is what the test asks for and storedResolution what the ruler keeps. A pulse
    // shorter than the request wins: an eighth is 128 ticks, so 6/8 asked for at 256 gets 768 /
    // 128 = 6 divisions.
    int resolution, count, storedResolution;
    std::vector<int> stressStarts;  // divisions of type 0
  } cases[] = {
      {"6/8 at 64", sixEight->m, 64, 12, 64, {0, 6}},
      {"7/8 3+2+2", threeTwoTwo->m, 64, 14, 64, {0, 6, 10}},
      {"7/8 2+2+3", twoTwoThree->m, 64, 14, 64, {0, 4, 8}},
      {"3/16 at 128: the pulse lowers it", threeSixteen->m, 128, 3, 64, {0}},
      {"6/8 at 256: the pulse lowers it", sixEight->m, 256, 6, 128, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCRuler r;
    r.CreateDivMarks(c.meter, c.resolution);
    EXPECT_EQ(c.count, r.GetPulseGroup(0)->GetCount());
    EXPECT_EQ(c.storedResolution, r.GetResolution2(MCRuler::kActive, MCRuler::kActive));
    std::vector<int> starts;
    std::vector<int> types = Types(r);
    for (size_t i = 0; i < types.size(); ++i)
      if (types[i] == 0) starts.push_back((int)i);
    EXPECT_EQ(c.stressStarts, starts);
    std::vector<int> ticks = Ticks(r);
    // The grid must follow the stored resolution, not the requested one.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ((int)i * c.storedResolution, ticks[i]);
  }
}

TEST(MCRuler, TemplateKeyHoldsTheStresses) {
  // 2+2+3 first, then 3+2+2: the second must not take the first's types.
  std::unique_ptr<MeterRef> a(Groups({2, 2, 3})), b(Groups({3, 2, 2}));
  // Both meters are 7/8 with 28 divisions at 32, so only the grouping can keep their templates
  // apart. Division 12 is a stress in 3+2+2, while 2+2+3 has its stresses at 0, 8 and 16.
  MCRuler first, second;
  first.CreateDivMarks(a->m, 32);
  second.CreateDivMarks(b->m, 32);
  EXPECT_NE(Types(first), Types(second));
  EXPECT_EQ(0, Types(second)[0]);
  EXPECT_EQ(0, Types(second)[12]);  // 3 eighths of 4 divisions
}

TEST(MCRuler, TicksSaturateInFifteenBits) {
  std::unique_ptr<MeterRef> m(Simple(64, 1));
  MCRuler r;
  // 64 whole notes are 65536 ticks. At 256 a division, division 128 would start at 32768, one more
  // than fifteen bits hold, so from there on the ticks stay at 32767.
  r.CreateDivMarks(m->m, 256);
  std::vector<int> ticks = Ticks(r);
  ASSERT_FALSE(ticks.empty());
  for (size_t i = 1; i < ticks.size(); ++i) ASSERT_LE(ticks[i - 1], ticks[i]) << i;
  EXPECT_EQ(32767, ticks.back());
  MCRuler::RulerDiv d;
  // The flag is set before the oversized tick to show that saturation leaves it alone.
  d.SetBorrowed(1);
  d.SetTick(40000);
  EXPECT_EQ(32767, d.GetTick());
  EXPECT_EQ(1, d.IsBorrowed());
}

TEST(MCRuler, RefineAndCoarsen) {
  std::unique_ptr<MeterRef> m(Simple(1, 4));
  MCRuler r;
  r.CreateDivMarks(m->m, 64);
  ASSERT_EQ(4, r.GetPulseGroup(0)->GetCount());
  // Spread the divisions unevenly to see the interpolation.
  const int xs[4] = {0, 10, 30, 31};
  for (int i = 0; i < 4; ++i) r.GetPulseGroup(0)->m_divs[i].m_x = (WORD)xs[i];
  // The end of the division area, taken before refining. It serves as the right neighbour for the
  // half step after the last division.
  const int areaEnd = r.GetWidth() - r.GetPrologX(4);
  r.SetResolution2(32, 256, 256);
  MCRuler::RulerGroup* g = r.GetPulseGroup(0);
  ASSERT_EQ(8, g->GetCount());
  ASSERT_GT(areaEnd, 31);
  // Old divisions keep their x at the even places and new ones take the truncated midpoint: (0 +
  // 10) / 2 = 5, then 20, and 30 between 30 and 31. The last one lies halfway from 31 to the
  // area's end.
  const int expected[8] = {0, 5, 10, 20, 30, 30, 31, 31 + (areaEnd - 31) / 2};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(expected[i], g->m_divs[i].m_x) << i;
    EXPECT_EQ(32 * i, g->m_divs[i].GetTick()) << i;
    // Inserted divisions are subdivisions, and the first division remains a stress.
    EXPECT_EQ(i % 2 ? 2 : (i == 0 ? 0 : g->m_divs[i].GetType()), g->m_divs[i].GetType());
  }
  EXPECT_EQ(H() / 8, r.GetDivWidth());
  r.SetResolution2(64, 256, 256);
  ASSERT_EQ(4, g->GetCount());
  // Coarsening drops the inserted divisions again, so the uneven places come back exactly.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xs[i], g->m_divs[i].m_x);
  // 16 and 8 narrow the default width further.
  r.SetResolution2(16, 256, 256);
  EXPECT_EQ(H() / 16, r.GetDivWidth());
  EXPECT_EQ(16, g->GetCount());
}

TEST(MCRuler, Occupancy) {
  std::unique_ptr<MeterRef> m(Simple(4, 4));
  MCRuler r;
  r.CreateDivMarks(m->m, 64);
  // Cleared so that the dirty flag checked below can come only from occupying a division.
  r.SetDirty(0);
  // The arguments are division, occupied or not, left width, right width, duration in ticks and
  // group index.
  EXPECT_EQ(0, r.SetDivOccupied2(4, 1, 30, 100, 256, 0));
  MCRuler::RulerDiv& d = r.GetPulseGroup(0)->m_divs[4];
  EXPECT_EQ(1, d.GetOccupied());
  EXPECT_EQ(1, r.IsDirty());
  EXPECT_EQ(MCRuler::ConvertDuration(256), d.GetDuration());
  // Occupants merge into one record: the larger of each width (left 30 over 10, right 200 over
  // 100) and the shorter duration, 128 ticks, whose code is 8.
  r.SetDivOccupied2(4, 1, 10, 200, 128, 0);
  EXPECT_EQ(2, d.GetOccupied());
  EXPECT_EQ(30, d.GetLeftWidth());
  EXPECT_EQ(200, d.GetRightWidth());
  EXPECT_EQ(8, d.GetDuration()) << "the shorter duration";
  r.SetDivOccupied2(4, 1, 0, 0, 512, 0);
  EXPECT_EQ(8, d.GetDuration());
  // Merged widths cannot be taken apart again, so removing one occupant empties the whole
  // division. The answer 1 tells the caller to feed the remaining ones once more.
  EXPECT_EQ(1, r.SetDivOccupied2(4, 0, 0, 0, 0, 0)) << "several occupants: feed again";
  EXPECT_EQ(0, d.GetOccupied());
  EXPECT_EQ(0, d.GetRightWidth());
  EXPECT_EQ(0, r.SetDivOccupied2(4, 0, 0, 0, 0, 0));
  // Widths saturate at the 12-bit field.
  r.SetDivOccupied2(5, 1, 5000, 4097, 64, 0);
  EXPECT_EQ(4095, r.GetPulseGroup(0)->m_divs[5].GetLeftWidth());
  EXPECT_EQ(4095, r.GetPulseGroup(0)->m_divs[5].GetRightWidth());
  // Missing group or division: nothing.
  EXPECT_EQ(0, r.SetDivOccupied2(16, 1, 1, 1, 1, 0));
  EXPECT_EQ(0, r.SetDivOccupied2(0, 1, 1, 1, 1, 3));
  // A reset clears the occupants but keeps the grid, so division 5 still starts at 320.
  r.ResetRuler(m->m);
  EXPECT_EQ(0, r.GetPulseGroup(0)->m_divs[5].GetOccupied());
  EXPECT_EQ(64 * 5, r.GetPulseGroup(0)->m_divs[5].GetTick());
  EXPECT_EQ(1, r.IsEmpty());
}

TEST(MCRuler, DurationCodes) {
  // Codes rise with the duration from 8 to 1536 ticks, with dotted values between the plain ones,
  // which lets the shorter duration be found by comparing codes. 2048 shares the code of 1024. The
  // unlisted 4096 and 5 get the code of a quarter.
  const int cases[][2] = {{0, 0},    {8, 1},    {12, 1},   {16, 2},    {24, 3},    {32, 4},    {64, 6},    {96, 7},
                          {256, 10}, {384, 11}, {512, 12}, {1024, 14}, {1536, 15}, {2048, 14}, {4096, 10}, {5, 10}};
  for (auto& c : cases) EXPECT_EQ(c[1], MCRuler::ConvertDuration(c[0])) << c[0];
}

TEST(MCRuler, PrologAndPostlog) {
  std::unique_ptr<MeterRef> m(Simple(4, 4));
  MCRuler r;
  r.CreateDivMarks(m->m, 64);
  const int h = H(), gap = Gap();
  // The width with neither prolog nor postlog entries, to which the later widths are compared.
  const int bare = r.GetWidth();
  const MCEngraverSettings& es = MCEngraverSettings::GetEngraverSettings();
  r.SetPrologWidth(0, 10);  // narrower than the minimum clef room
  EXPECT_TRUE(r.IsClefInProlog());
  EXPECT_EQ(gap, r.GetPrologX(0));
  // GetPrologX(n) is where slot n starts, and 4 gives the end of the prolog. The width of 10 is
  // raised to the minimum, so slot 1 starts that far past the gap.
  EXPECT_EQ(gap + h * es.GetClef() / 2, r.GetPrologX(1));
  EXPECT_EQ(r.GetPrologX(1), r.GetPrologX(4));
  EXPECT_EQ(bare - gap + r.GetPrologX(4), r.GetWidth());
  r.SetPrologWidth(1, 200);
  EXPECT_TRUE(r.IsKeyInProlog());
  // A key takes its own width, 200, plus a margin worked from the notehead height.
  EXPECT_EQ(r.GetPrologX(1) + 200 + h * es.GetKey() / 2, r.GetPrologX(2));
  EXPECT_EQ(r.GetPrologX(2), r.GetPrologX(4));
  EXPECT_EQ(bare - gap + r.GetPrologX(4), r.GetWidth());
  r.RemoveProlog(1);
  EXPECT_FALSE(r.IsKeyInProlog());
  EXPECT_EQ(gap + h * es.GetClef() / 2, r.GetPrologX(4));
  r.RemoveProlog(0);
  EXPECT_EQ(gap, r.GetPrologX(4)) << "back to the reset prolog";
  EXPECT_EQ(bare, r.GetWidth());

  EXPECT_EQ(bare, r.GetBarlineX());
  // A width of 0 creates no postlog.
  r.SetPostlog(0, 0);
  EXPECT_EQ(nullptr, r.GetPostlog());
  r.SetPostlog(0, 300);
  ASSERT_NE(nullptr, r.GetPostlog());
  EXPECT_TRUE(r.IsKeyInPostlog());
  EXPECT_FALSE(r.IsMeterInPostlog());
  // The postlog has a gap on each side of its entry. With a gap of 60 the ruler grows by 60 + 300
  // + 60 = 420, while the barline stays where it was.
  EXPECT_EQ(bare + gap + 300 + gap, r.GetWidth());
  EXPECT_EQ(bare, r.GetBarlineX());
  EXPECT_EQ(bare + gap, r.GetPostlogX(0, 1));
  r.SetPostlog(1, 100);
  // Neighbouring entries share a gap, so the second one adds only its width and one more gap.
  EXPECT_EQ(bare + gap + 300 + gap + 100 + gap, r.GetWidth());
  EXPECT_EQ(bare, r.GetBarlineX());
  r.RemovePostlog(0);
  r.RemovePostlog(1);
  EXPECT_EQ(nullptr, r.GetPostlog());
  EXPECT_EQ(bare, r.GetWidth());
}

TEST(MCRuler, TickTranslation) {
  std::unique_ptr<MeterRef> m(Simple(3, 4));
  MCRuler r;
  r.CreateDivMarks(m->m, 64);
  EXPECT_EQ(128, r.GetTickForDivMark2(2, 256, 256, 0));
  EXPECT_EQ(768, r.GetTickForDivMark2(12, 256, 256, 0)) << "one step past the last";
  EXPECT_EQ(0, r.GetTickForDivMark2(13, 256, 256, 0));
  EXPECT_EQ(0, r.GetTickForDivMark2(0, 999, 999, 0)) << "no such group";
  struct Case {
    int tick, div;
  } cases[] = {{0, 0}, {64, 1}, {100, 1}, {767, 12}, {768, 12}, {5000, 12}};
  for (Case c : cases) EXPECT_EQ(c.div, r.GetDivMarkForTick2(c.tick, 256, 256)) << c.tick;
  for (int i = 0; i <= 12; ++i) EXPECT_EQ(i, r.GetDivMarkForTick2(r.GetTickForDivMark2(i, 256, 256, 0), 256, 256));
  // A group without divisions answers one step, its resolution.
  r.GetRulerGroup()[0].m_divs.RemoveAll();
  EXPECT_EQ(64, r.GetTickForDivMark2(0, 256, 256, 1));
  // The active pair past the group count finds nothing.
  MCRuler none;
  EXPECT_EQ(64, none.GetResolution2(MCRuler::kActive, MCRuler::kActive));
  EXPECT_EQ(0, none.GetGroupIndex(MCRuler::kActive, MCRuler::kActive));
}

TEST(MCRuler, CopyAndFlags) {
  std::unique_ptr<MeterRef> m(Simple(2, 4));
  MCRuler r;
  r.CreateDivMarks(m->m, 64);
  r.SetPostlog(0, 100);
  r.SetCollapse(1);
  r.SetCollapsedHead(4);
  // Grid and occupants are what a copy is for; the collapse flag stays behind along with the
  // postlog.
  MCRuler copy(r);
  EXPECT_EQ(Ticks(r), Ticks(copy));
  EXPECT_EQ(nullptr, copy.GetPostlog()) << "the postlog is not copied";
  EXPECT_TRUE(r.IsCollapsed());
  EXPECT_TRUE(r.IsCollapsedHead());
  EXPECT_FALSE(copy.IsCollapsed());
  r.SetCollapse(0);
  EXPECT_FALSE(r.IsCollapsed());
}

// Last: fills the process-wide cache. It stops at the compact array's bound
// and rulers past it still lay their divisions out.
TEST(MCRuler, ZZTemplateCacheStopsAtItsBound) {
  // 100 * 4 * 3 = 1200 combinations, more than the cache takes. The cache is static and outlives
  // this test, so entries made by earlier tests count towards the bound too.
  const int dens[] = {2, 4, 8, 16};
  const int res[] = {32, 64, 128};
  for (int n = 1; n <= 100; ++n)
    for (int d : dens)
      for (int r : res) {
        std::unique_ptr<MeterRef> m(Simple(n, d));
        MCRuler ruler;
        ASSERT_NO_THROW(ruler.CreateDivMarks(m->m, r));
      }
  EXPECT_EQ(1023, MCRuler::s_template.GetSize());
  std::unique_ptr<MeterRef> late(Simple(101, 4));
  MCRuler ruler;
  ASSERT_NO_THROW(ruler.CreateDivMarks(late->m, 64));
  // A meter that finds no room in the cache is still laid out in full, 101 quarters of 4
  // divisions, and the cache does not grow.
  EXPECT_EQ(404, ruler.GetPulseGroup(0)->GetCount());
  EXPECT_EQ(1023, MCRuler::s_template.GetSize());
}

}  // namespace ruler_test
