// Time correction: the quantisation tables, played notes onto the grid,
// rests, overflow into the next measure, long notes, and the settings read
// from the profile.
#include "passes_support.h"

namespace time_correct_test {

namespace {

class TimeProbe : public ANTimeCorrect {
 public:
  using ANTimeCorrect::GetRestTickDuration;
  using ANTimeCorrect::IsUpdateQuantizeTables;
  using ANTimeCorrect::UpdateQuantizeTables;
  Table& Starts() { return m_startTable; }
  Table& Durations() { return m_durationTable; }
  unsigned char Level(int i) const {
    const unsigned char levels[] = {m_startLevel, m_durationLevel, m_borrowedStartLevel, m_borrowedDurationLevel};
    return levels[i];
  }
  unsigned short DurationBias() const { return m_durationBias; }
};

std::vector<unsigned int> Entries(ANTimeCorrect::Table& table, int n) {
  std::vector<unsigned int> out;
  for (int i = 0; i < n && i < table.GetSize(); ++i) out.push_back(table[i]);
  return out;
}

class TimeCorrectTest : public PassTest {};

TEST_F(TimeCorrectTest, EffectiveLevels) {
  const struct {
    unsigned char level;
    unsigned int effective;
  } cases[] = {{75, 88}, {80, 90}, {98, 99}, {100, 100}, {0, 50}};
  for (const auto& c : cases) EXPECT_EQ(c.effective, ANTimeCorrect::EffectiveLevel(c.level)) << (int)c.level;
}

TEST_F(TimeCorrectTest, TablesOfTheGridInFourFour) {
  ECMeter meter(4, 4, ECMeter::kComputeType);
  TimeProbe probe;
  probe.SetLookForBorrowed(0, 3, 3);
  probe.UpdateQuantizeTables(&meter);
  std::vector<unsigned int> starts;
  for (unsigned int t = 32; t <= 992; t += 64) starts.push_back(t);
  EXPECT_EQ(starts, Entries(probe.Starts(), 99));
  EXPECT_EQ((std::vector<unsigned int>{0, 71, 185, 199, 313, 327, 441, 455}), Entries(probe.Durations(), 8));
  EXPECT_EQ(16, probe.Durations().GetSize());

  probe.SetResolution(32);
  probe.UpdateQuantizeTables(&meter);
  EXPECT_EQ((std::vector<unsigned int>{28, 36, 92, 100, 156, 164}), Entries(probe.Starts(), 6));
}

// Tables of as many steps made for another measure length and grid are
// not those of this measure: 2/4 on a grid of 32 after 4/4 on 64 (16 steps
// both) gets tables of its own, whichever measure met the pass before.
TEST_F(TimeCorrectTest, TablesOfAnotherLengthAndGridAreMadeAgain) {
  ECMeter four(4, 4, ECMeter::kComputeType), two(2, 4, ECMeter::kComputeType);
  TimeProbe probe;
  probe.SetLookForBorrowed(0, 3, 3);
  probe.UpdateQuantizeTables(&four);
  EXPECT_EQ(0, probe.IsUpdateQuantizeTables(&four));
  probe.SetResolution(32);
  ASSERT_EQ(1, probe.IsUpdateQuantizeTables(&two));
  probe.UpdateQuantizeTables(&two);
  EXPECT_EQ((std::vector<unsigned int>{28, 36, 92, 100}), Entries(probe.Starts(), 4));
  EXPECT_EQ(0, probe.IsUpdateQuantizeTables(&two));
  probe.SetResolution(64);
  EXPECT_EQ(1, probe.IsUpdateQuantizeTables(&two)) << "8 steps";
  EXPECT_EQ(1, probe.IsUpdateQuantizeTables(&four)) << "16 steps of another grid";
}

TEST_F(TimeCorrectTest, RestLengthsByTypeCode) {
  const unsigned int ticks[] = {2048, 1024, 1536, 1792, 512, 768, 896, 256, 384, 448, 128,
                                192,  224,  64,   96,   112, 32,  48,  56,  16,  24,  8};
  for (int code = 1; code <= 22; ++code) {
    ECRest rest((BYTE)code);
    EXPECT_EQ(ticks[code - 1], TimeProbe::GetRestTickDuration(&rest)) << code;
  }
  ECRest bare((BYTE)40);
  EXPECT_EQ(256u, TimeProbe::GetRestTickDuration(&bare));
  MakeScore(1, 1);
  ECRest* written = WrittenRest(M(1, 1), 0, 128, 1);
  written->SetRestType(40);
  EXPECT_EQ(192u, TimeProbe::GetRestTickDuration(written));
}

TEST_F(TimeCorrectTest, TupletCountsAndUnits) {
  const int normals[] = {2, 2, 4, 4, 4, 4, 8, 8, 8, 8};  // counts 2 to 11
  for (int count = 2; count <= 11; ++count) {
    ANTimeCorrect pass;
    pass.SetLookForBorrowed(1, count, 3);
    EXPECT_EQ(normals[count - 2], pass.GetTupletNormalCount()) << count;
    EXPECT_EQ(count, pass.GetTupletCount());
  }
  const unsigned short units[] = {1024, 512, 256, 128, 64, 32, 16, 8};
  for (int code = 0; code < 8; ++code) {
    ANTimeCorrect pass;
    pass.SetLookForBorrowed(1, 3, code);
    EXPECT_EQ(units[code], pass.GetTupletUnit()) << code;
  }
  ANTimeCorrect off;
  off.SetLookForBorrowed(0, 5, 0);
  EXPECT_EQ(0, off.IsLookForBorrowed());
  EXPECT_EQ(3, off.GetTupletCount());  // looking off keeps the tuplet
}

TEST_F(TimeCorrectTest, SettingsComeFromTheProfile) {
  {
    TimeProbe defaults;
    EXPECT_EQ(1, defaults.GetQuantizeStartBias());
    EXPECT_EQ(2, defaults.DurationBias());
    EXPECT_EQ((std::vector<int>{75, 80, 98, 98}),
              (std::vector<int>{defaults.Level(0), defaults.Level(1), defaults.Level(2), defaults.Level(3)}));
  }
  WriteNotationSettings(
      "\"StartBias\"=dword:00000004\n\"DurationBias\"=dword:00000008\n\"StartLevel\"=dword:00000032\n"
      "\"DurationLevel\"=dword:00000033\n\"BorrowedStartLevel\"=dword:00000034\n"
      "\"BorrowedDurationLevel\"=dword:00000035\n");
  TimeProbe stored;
  EXPECT_EQ(4, stored.GetQuantizeStartBias());
  EXPECT_EQ(8, stored.DurationBias());
  EXPECT_EQ((std::vector<int>{50, 51, 52, 53}),
            (std::vector<int>{stored.Level(0), stored.Level(1), stored.Level(2), stored.Level(3)}));
}

// The worked examples, one measure each: starts 30 and 33 after the
// downbeat, lengths 184 and 185; a note 2.5 measures long; a whole note of
// a file that ends on the barline (1920 at 480 to the quarter, widened to
// 1037 at 256 by the inverse play gate) stays one whole note; a note held
// 70,000 ticks stores what the display data can hold.
TEST_F(TimeCorrectTest, PlayedNotesOntoTheGrid) {
  MakeScore(1, 80);
  const struct {
    int tick, length;
    unsigned short start, duration;
  } cases[] = {
      {30, 256, 0, 256},  {33, 256, 64, 256}, {0, 184, 0, 128},     {0, 185, 0, 192},
      {0, 2560, 0, 2560}, {0, 1037, 0, 1024}, {0, 70000, 0, 65535},
  };
  int measure = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tick << "+" << c.length);
    ECMeasure* m = M(1, measure++);
    ECNote* note = PlayedAt(m, c.tick, c.length, 60);
    RunPasses(m);
    ASSERT_TRUE(Data(note));
    EXPECT_EQ(c.start, Data(note)->GetTickStart(1));
    EXPECT_EQ(c.duration, Data(note)->GetTickDuration(1));
    EXPECT_FALSE(Data(note)->TimeDirty());
    EXPECT_FALSE(Data(note)->IsBorrowed());
  }
}

// A note played just before the next downbeat belongs to the next measure,
// which corrects it; a note in the last measure has nowhere to go and stays.
TEST_F(TimeCorrectTest, NoteBeforeTheDownbeatMovesOn) {
  MakeScore(1, 2);
  ECNote* late = PlayedAt(M(1, 1), 1020, 190, 64);
  ECNote* early = PlayedAt(M(1, 1), 0, 256, 60);
  RunPasses(M(1, 1));
  EXPECT_EQ(M(1, 2), late->GetAncestor(32, 1));
  EXPECT_TRUE(Data(late)->TimeDirty());
  EXPECT_EQ("v0: 0+256", Ticks(M(1, 1)));
  RunPasses(M(1, 2));
  EXPECT_EQ("v0: 0+192", Ticks(M(1, 2)));
  EXPECT_EQ(M(1, 1), early->GetAncestor(32, 1));

  ECNote* last = PlayedAt(M(1, 2), 1020, 200, 64);
  RunPasses(M(1, 2));
  EXPECT_EQ(M(1, 2), last->GetAncestor(32, 1));
}

// A zero-length note keeps its notated length; a rest the user placed moves
// onto the grid keeping its written length; other rests, and a measure
// without display data, are left alone.
TEST_F(TimeCorrectTest, ZeroLengthsRestsAndBareMeasures) {
  MakeScore(1, 2);
  ECMeasure* m = M(1, 1);
  ECNote* zero = PlayedAt(m, 512, 0, 60);
  Data(zero) ? void() : void(zero->GetData(2, 1));
  Data(zero)->SetTickDuration(192);
  Data(zero)->SetTickStart(500);
  ECRest* user = WrittenRest(m, 0, 256);
  MCTime at = *m->GetTime() + MCTime(70.0f / 256);
  user->SetTime(&at);
  user->SetRestType(8);
  dynamic_cast<DCsvRest*>(Data(user))->SetUserOverride(1);
  Data(user)->SetTickStart(70);
  ECRest* placed = WrittenRest(m, 768, 256);
  placed->SetTime(&at);
  Data(placed)->SetTickStart(70);
  timePass->DoMeasure(StaffOf(m), m, MeterOf(m));
  EXPECT_EQ("512+192", TicksOf(zero));
  EXPECT_EQ("64+256", TicksOf(user));
  EXPECT_EQ("70+256", TicksOf(placed));

  ECMeasure* bare = M(1, 2);
  ECNote* note = PlayedAt(bare, 30, 256, 60);
  bare->RemoveData(2);
  timePass->DoMeasure(StaffOf(bare), bare, MeterOf(bare));
  EXPECT_EQ(nullptr, Data(note));
}

// With the search for tuplets off, a note played where a tuplet of its voice
// stands goes into it; a note played elsewhere in that measure stays in the
// measure. A measure with notes on a plain staff unsets a hand split.
TEST_F(TimeCorrectTest, ANotePlayedInAStandingTupletJoinsIt) {
  MakeScore(1, 2);
  timePass->SetLookForBorrowed(0, 3, 3);
  ECMeasure* m = M(1, 1);
  ECTuplet* triplet = Tuplet(m, 256, 3, 2, 3);
  ECNote* inside = PlayedAt(m, 260, 80, 60);
  ECNote* outside = PlayedAt(m, 768, 256, 62);
  timePass->DoMeasure(StaffOf(m), m, MeterOf(m));
  EXPECT_TRUE(inside->GetParents().Find(triplet));
  EXPECT_FALSE(inside->GetParents().Find(m));
  EXPECT_TRUE(outside->GetParents().Find(m));
  EXPECT_FALSE(outside->GetParents().Find(triplet));

  timePass->SetSplit(60);
  PlayedAt(M(1, 2), 0, 256, 60);
  timePass->DoMeasure(StaffOf(M(1, 2)), M(1, 2), MeterOf(M(1, 2)));
  EXPECT_EQ(255, timePass->GetSplit());
}

// Recorded notes are corrected as a list: a note of the list gets its grid
// start and its length as notated (the play gate undone: played at 95 %);
// a note outside the list stays as it was, and nothing moves on, not even a
// note played just before the next downbeat.
TEST_F(TimeCorrectTest, RecordedNotesAsASelection) {
  MakeScore(1, 2);
  ECNote::SetDurationFuncs([](MCTime* d, void*) { return MCTime(d->GetSeconds() * 0.95f); },
                           [](MCTime* d, void*) { return MCTime(d->GetSeconds() / 0.95f); }, nullptr);
  ECMeasure* m = M(1, 1);
  ECNote* gated = PlayedAt(m, 250, 486, 60);  // a half note at 95 %
  ECNote* late = PlayedAt(m, 1020, 180, 62);
  ECNote* other = PlayedAt(m, 512, 256, 64);
  ACCreateData create;
  create.Apply(m);
  Data(other)->SetTickStart(500);
  ANBase::EventList recorded(10);
  recorded.AddTail(gated);
  recorded.AddTail(late);
  timePass->DoSelection(conductor, m, recorded);
  ECNote::SetDurationFuncs(nullptr, nullptr, nullptr);
  EXPECT_EQ("256+512", TicksOf(gated));
  EXPECT_EQ("1024+192", TicksOf(late));
  EXPECT_EQ(m, late->GetAncestor(32, 1));
  EXPECT_EQ(500, Data(other)->GetTickStart(1));
  EXPECT_TRUE(Data(other)->TimeDirty());
}

}  // namespace

}  // namespace time_correct_test
