#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "envelope_support.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/states/Preferences.h"
#include "platform/profile.h"

namespace tempo_test {

using namespace envelope;

namespace {

ECTempo* Mark(float time, float tempo, int style = ECEnvPoint::kStep) {
  ECTempo* mark = new ECTempo;
  MCTime t(time);
  mark->SetTime(&t);
  mark->SetTempo(tempo, 1.0f);
  mark->SetStyle(style);
  return mark;
}

// A tempo envelope of marks {time, tempo, style}.
ECTempoEnv* TempoMap(std::initializer_list<std::tuple<float, float, int>> marks) {
  ECTempoEnv* env = Held(new ECTempoEnv);
  for (auto [time, tempo, style] : marks) env->AddChild(Mark(time, tempo, style), 1);
  return env;
}

float Clock(ECTempoEnv* env, float time) {
  MCTime t(time);
  env->GetClockTime(t);
  EXPECT_EQ(t.GetMode(), MCTime::kClock);
  return t.GetSeconds();
}

float Normalized(ECTempoEnv* env, float seconds) {
  MCTime t(seconds);
  t.SetMode(MCTime::kClock);
  env->GetNormalizedTime(t);
  EXPECT_EQ(t.GetMode(), MCTime::kNormalized);
  return t.GetSeconds();
}

ECTempo* MarkAt(ECTempoEnv* env, int i) { return static_cast<ECTempo*>(env->GetPointAtIndex(i)); }

// A profile in a folder of the test's own, for the tempo words.
class TempoWords : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tempo-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    const char* previous = std::getenv("PF_PROFILE_DIR");
    m_hadPrevious = previous != nullptr;
    if (previous) m_previous = previous;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileTestReset();
  }
  void TearDown() override {
    PfProfileTestReset();
    if (m_hadPrevious)
      ::setenv("PF_PROFILE_DIR", m_previous.c_str(), 1);
    else
      ::unsetenv("PF_PROFILE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::string m_folder;
  std::string m_previous;
  bool m_hadPrevious = false;
};

}  // namespace

TEST(ECTempo, FiguresTypesAndPauses) {
  ECTempo mark;
  EXPECT_EQ(mark.GetTempoType(), 1);
  EXPECT_EQ(mark.GetValue(), 60.0f);
  EXPECT_EQ(mark.GetRate(), 1.0f);
  EXPECT_EQ(mark.GetEventId(), 57);

  EXPECT_EQ(mark.SetTempo(80, 1.5f), 1);  // a dotted-quarter figure of 80
  EXPECT_EQ(mark.GetValue(), 120.0f);
  EXPECT_EQ(mark.GetRate(), 2.0f);
  EXPECT_EQ(mark.GetSpeed(), 0.5f);
  EXPECT_EQ(mark.GetTempo(1.0f), 120.0f);
  EXPECT_EQ(mark.GetTempo(1.5f), 80.0f);  // in the mark's own beat unit
  for (auto [tempo, beat] :
       std::vector<std::pair<float, float>>{{0, 1}, {60, 0}, {-60, 1}, {NAN, 1}, {INFINITY, 1}, {1e-39f, 1}}) {
    EXPECT_EQ(mark.SetTempo(tempo, beat), 0) << tempo;
    EXPECT_EQ(mark.GetValue(), 120.0f);
    EXPECT_EQ(mark.GetBeat(), 1.5f);
  }
  mark.SetValue(90);
  EXPECT_EQ(mark.GetValue(), 90.0f);
  EXPECT_EQ(mark.GetBeat(), 1.0f);

  for (int type = 0; type <= 30; ++type) {
    EXPECT_EQ(ECTempo::HasDuration((BYTE)type), type >= 21 && type <= 26) << type;
    EXPECT_EQ(ECTempo::IsRelativeTempo((BYTE)type), type >= 21 && type <= 27) << type;
    EXPECT_EQ(ECTempo::IsPauseTempo((BYTE)type), type >= 24 && type <= 26) << type;
  }
  MCTime two(2.0f), three(3.0f);
  EXPECT_EQ(mark.SetTempoType(22, two), 1);
  EXPECT_EQ(mark.GetTempoType(), 22);
  EXPECT_EQ(mark.GetDuration()->GetSeconds(), 2.0f);
  EXPECT_EQ(mark.GetText(), CString("rall."));
  mark.SetText(CString("slower"));
  EXPECT_EQ(mark.GetText(), CString("slower"));
  EXPECT_EQ(mark.SetTempoType(25, three), 1);  // pauses keep the duration they have
  EXPECT_EQ(mark.GetDuration()->GetSeconds(), 2.0f);
  EXPECT_EQ(mark.SetTempoType(30, three), 0);  // refused, and nothing stored
  EXPECT_EQ(mark.GetTempoType(), 25);

  EXPECT_EQ(mark.GetPausePercent(), 100.0f);
  for (auto [in, out] :
       std::vector<std::pair<float, float>>{{500, 400}, {400, 400}, {-5, 0}, {0, 0}, {NAN, 0}, {150, 150}}) {
    mark.SetPausePercent(in);
    EXPECT_EQ(mark.GetPausePercent(), out) << in;
  }
  mark.SetTempoType(1, three);
  EXPECT_EQ(mark.GetPausePercent(), 0.0f);  // not a pause
}

TEST_F(TempoWords, WordsTakeTheirTempoFromThePreferences) {
  ECTempo mark;
  MCTime none(0.0f);
  EXPECT_EQ(mark.SetTempoType(14, none), 1);
  EXPECT_EQ(mark.GetValue(), 120.0f);
  SaveIntPreference("Settings\\Tempo\\Largo", "BPM", 44);
  ECTempo largo(5, none);
  EXPECT_EQ(largo.GetValue(), 44.0f);
  EXPECT_EQ(largo.GetText(), CString("Largo"));
}

TEST(ECTempoEnv, ClockTimeAndBack) {
  struct Case {
    const char* name;
    std::initializer_list<std::tuple<float, float, int>> marks;
    std::vector<std::pair<float, float>> points;  // normalised time, seconds
  };
  const Case cases[] = {
      {"one step", {{0, 120, 0}}, {{0, 0}, {8, 4}, {1, 0.5f}}},
      {"two steps", {{0, 60, 0}, {4, 120, 0}}, {{4, 4}, {6, 5}, {2, 2}}},
      {"ramp 60 to 120", {{0, 60, 1}, {4, 120, 0}}, {{4, (std::sqrt(3.0f) - 1) * 4}, {2, (std::sqrt(2.0f) - 1) * 4}}},
      {"slowing ramp", {{0, 120, 1}, {4, 60, 0}}, {{4, (2 - std::sqrt(2.0f)) * 4}}},
      // No rate change: the ramp is a step.
      {"ramp of equal rates", {{0, 90, 1}, {4, 90, 0}}, {{4, 4 * 60.0f / 90}, {2, 2 * 60.0f / 90}}},
      // The rate would fall to nothing before the next mark: the segment steps.
      {"too steep", {{0, 60, 1}, {1, 20, 0}, {3, 60, 0}}, {{0.5f, 0.5f}, {1, 1}, {2, 4}, {3, 7}}},
      // A ramp into a mark at the end: the time after it holds its tempo.
      {"after the last", {{0, 60, 1}, {4, 120, 1}}, {{6, (std::sqrt(3.0f) - 1) * 4 + 1}}},
  };
  for (const Case& c : cases) {
    ECTempoEnv* env = TempoMap(c.marks);
    for (auto [time, seconds] : c.points) {
      EXPECT_NEAR(Clock(env, time), seconds, 1e-4) << c.name << " at " << time;
      EXPECT_NEAR(Normalized(env, seconds), time, 1e-4) << c.name << " at " << seconds << " s";
    }
    // Clock time rises with the score, and the conversions invert each other.
    float previous = -1.0f;
    for (float time = 0; time <= 10; time += 0.0625f) {
      const float seconds = Clock(env, time);
      EXPECT_TRUE(std::isfinite(seconds)) << c.name << " at " << time;
      EXPECT_GT(seconds, previous) << c.name << " at " << time;
      EXPECT_NEAR(Normalized(env, seconds), time, 2e-4) << c.name << " at " << time;
      previous = seconds;
    }
    Dispose(env);
  }
}

TEST(ECTempoEnv, EdgesOfTheMap) {
  // The first mark is moved to time 0.
  ECTempoEnv* env = TempoMap({{2, 120, 0}, {8, 60, 0}});
  EXPECT_EQ(TimeOf(MarkAt(env, 0)), 0.0f);
  EXPECT_EQ(MarkAt(env, 0)->GetClockTime().GetSeconds(), 0.0f);
  EXPECT_EQ(MarkAt(env, 1)->GetClockTime().GetSeconds(), 4.0f);
  EXPECT_EQ(MarkAt(env, 1)->GetClockTime().GetMode(), MCTime::kClock);
  EXPECT_EQ(MarkAt(env, 0)->GetTrack(), env->GetTrack());

  // Before the first mark only the mode changes; other modes are left alone.
  MCTime early(-2.0f);
  env->GetClockTime(early);
  EXPECT_EQ(early.GetMode(), MCTime::kClock);
  EXPECT_EQ(early.GetSeconds(), -2.0f);
  MCTime earlyClock(-1.0f);
  earlyClock.SetMode(MCTime::kClock);
  env->GetNormalizedTime(earlyClock);
  EXPECT_EQ(earlyClock.GetMode(), MCTime::kNormalized);
  EXPECT_EQ(earlyClock.GetSeconds(), -1.0f);
  MCTime bpt(1, 0, 0, 480);
  env->GetClockTime(bpt);
  EXPECT_EQ(bpt.GetMode(), MCTime::kBarPulseTick);
  MCTime plain(3.0f);
  env->GetNormalizedTime(plain);
  EXPECT_EQ(plain.GetMode(), MCTime::kNormalized);
  EXPECT_EQ(plain.GetSeconds(), 3.0f);

  // Changing a mark in place waits for a recalculation; setting a duration
  // makes one.
  MarkAt(env, 0)->SetTempo(60, 1);
  EXPECT_EQ(MarkAt(env, 1)->GetClockTime().GetSeconds(), 4.0f);
  MCTime length(1.0f);
  MarkAt(env, 1)->SetDuration(&length);
  EXPECT_EQ(MarkAt(env, 1)->GetClockTime().GetSeconds(), 8.0f);

  // Removing the first mark makes the next one first, at time 0.
  env->RemoveChild(MarkAt(env, 0), 0);
  EXPECT_EQ(TimeOf(MarkAt(env, 0)), 0.0f);
  EXPECT_NEAR(Clock(env, 4), 4.0f, 1e-6);

  // Only tempo marks are points; the limits clamp the tempo values.
  ECEnvPoint* point = Held(MakePoint(1, 1));
  EXPECT_EQ(env->AddChild(point, 1), 0);
  point->Unref(1);
  env->AddChild(Mark(4, 1000, 0), 1);
  float v;
  MCTime five(5.0f);
  env->GetValue(five, v, 1);
  EXPECT_EQ(v, 400.0f);
  EXPECT_EQ(env->IntValued(), 0);
  Dispose(env);
}

TEST(ECTempoEnv, Pauses) {
  ECTempoEnv* env = TempoMap({{0, 120, 0}});
  MCTime none(0.0f);
  ECTempo* head = new ECTempo(25, none);  // G.P.
  MCTime four(4.0f), six(6.0f);
  head->SetTime(&four);
  head->SetAnchorHead(1);
  ECTempo* closer = new ECTempo(24, none);
  closer->SetTime(&six);
  env->AddChild(head, 1);
  env->AddChild(closer, 1);
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(head);
  group.AddTail(closer);
  env->AddAnchorGroup(&group);
  group.RemoveAll();
  env->RecalculateClockTimes();
  EXPECT_EQ(head->GetValue(), 60.0f);
  EXPECT_EQ(closer->GetValue(), 120.0f);
  EXPECT_NEAR(closer->GetClockTime().GetSeconds(), 2 + 2, 1e-5);  // 4 quarters at 120, 2 at 60
  head->SetPausePercent(200);
  env->RecalculateClockTimes();
  EXPECT_EQ(head->GetValue(), 30.0f);
  EXPECT_EQ(closer->GetValue(), 120.0f);

  // A pause that closes no group takes the envelope's default.
  ECTempo* lone = new ECTempo(26, none);
  MCTime eight(8.0f);
  lone->SetTime(&eight);
  env->AddChild(lone, 1);
  EXPECT_EQ(lone->GetValue(), 60.0f);
  Dispose(env);
}

TEST(ECTempo, CopiesAndMirrors) {
  MCTime two(2.0f), three(3.0f);
  ECTempo source(21, two);
  source.SetTime(&three);
  source.SetTempo(100, 0.5f);
  source.SetText(CString("faster"));
  source.SetClockTime(MCTime(9.0f));
  ECTempo copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_EQ(TimeOf(&copy), 3.0f);
  EXPECT_EQ(copy.GetClockTime().GetSeconds(), 0.0f);
  ECTempo assigned;
  assigned = source;
  EXPECT_EQ(assigned.GetDuration()->GetSeconds(), 0.0f);  // the duration is not assigned
  EXPECT_TRUE(assigned != source);
  assigned.SetDuration(&two);
  EXPECT_TRUE(assigned == source);
  EXPECT_EQ(assigned.GetTempo(1.0f), 50.0f);
  EXPECT_EQ(assigned.GetTempoType(), 21);

  ECTempo* mark = Held(new ECTempo);
  ECMirror* mirror = Held(new ECMirror);
  mark->AddMirror(mirror);
  EXPECT_EQ(mirror->GetMirrorEvent(), mark);
  EXPECT_EQ(mark->GetMirrors().GetCount(), 1);
  mark->RemoveMirror(mirror);
  EXPECT_EQ(mirror->GetMirrorEvent(), nullptr);
  mark->AddMirror(mirror);
  mark->Unref(1);
  EXPECT_EQ(mirror->GetMirrorEvent(), nullptr);
  EXPECT_EQ(mirror->GetRefCount(), 1);
  mirror->Unref(1);
}

TEST(ECTempo, ArchiveRoundTrips) {
  MCTime two(2.0f), five(5.0f);
  ECTempo* figure = Held(new ECTempo);
  figure->SetTempo(80, 1.5f);
  ECTempo* gradual = Held(new ECTempo(21, two));
  gradual->SetText(CString("accel. poco"));
  ECTempo* pause = Held(new ECTempo(25, two));
  pause->SetDuration(&five);
  pause->SetPausePercent(250);
  for (ECTempo* mark : {figure, gradual, pause}) {
    ECTempo* back = RoundTrip(mark);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == *mark);
    EXPECT_EQ(back->GetRate(), mark->GetRate());
    back->Unref(1);
    mark->Unref(1);
  }

  // A mark of a version 1 document: no point flags or value, no pause percent.
  ByteWriter w;
  w.cls("ECTempo").u8(0).u8(0).f32(4.0f).u16(0x7FFF);  // base flags, time, word
  w.f32(90).f32(1.5f).f32(60.0f / 90).f32(1);          // tempo, rate, speed, beat
  w.u8(25).u8(0).f32(3.0f);                            // G.P. with its duration
  w.u8(4).bytes({'G', '.', 'P', '!'});                 // text
  ULONGLONG left = 99;
  ECTempo* old = ReadAs<ECTempo>(w.get(), 1, &left);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(old->GetValue(), 90.0f);
  EXPECT_EQ(old->GetTempoType(), 25);
  EXPECT_EQ(old->GetDuration()->GetSeconds(), 3.0f);
  EXPECT_EQ(old->GetText(), CString("G.P!"));
  EXPECT_EQ(old->GetPausePercent(), 100.0f);
  EXPECT_EQ(old->IsAnchorHead(), 1);
  EXPECT_EQ(old->GetStyle(), 1);
  old->Unref(1);

  // A mark without a usable tempo is refused.
  Bytes damaged = w.get();
  const size_t rateAt = damaged.size() - (5 + 5 + 1 + 4 + 4 + 4);  // before text, duration, type, beat, speed
  for (size_t i = 0; i < 4; ++i) damaged[rateAt + i] = 0;
  EXPECT_EQ(ArchiveFailure([&] { ReadAs<ECTempo>(damaged, 1); }), CArchiveException::genericException);

  // A tempo envelope recomputes its clock times when it is read.
  ECTempoEnv* env = TempoMap({{0, 60, 1}, {4, 120, 0}, {8, 60, 0}});
  ECTempoEnv* back = RoundTrip(env);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetPointCount(), 3);
  EXPECT_NEAR(MarkAt(back, 1)->GetClockTime().GetSeconds(), (std::sqrt(3.0f) - 1) * 4, 1e-5);
  EXPECT_NEAR(MarkAt(back, 2)->GetClockTime().GetSeconds(), (std::sqrt(3.0f) - 1) * 4 + 2, 1e-5);
  EXPECT_EQ(back->GetLowerLimit(), 20.0f);
  Dispose(back);
  Dispose(env);
}

// A map of 70,000 marks built with its clock times deferred: each mark has
// its clock time once the deferral ends, the marks out of order went to
// their places, a mark at a taken time is refused, and the map (held by each
// of its marks, more than a 16-bit count holds) outlives a holder let go.
TEST(ECTempoEnv, ManyMarksInOneBatch) {
  const int count = 70000;
  ECTempoEnv* env = Held(new ECTempoEnv);
  env->DeferClockTimes(1);
  EXPECT_TRUE(env->IsDeferringClockTimes());
  auto tempo = [](int i) { return 60.0f + (float)(i % 3) * 60.0f; };
  for (int i = 0; i < count; ++i)
    if (i != 5) {
      ASSERT_EQ(env->AddChild(Mark(i * 0.5f, tempo(i)), 1), 1);
    }
  // One out of order, one at a taken time.
  ASSERT_EQ(env->AddChild(Mark(2.5f, tempo(5)), 1), 1);
  ECTempo* taken = Mark(10.0f, 90.0f);
  taken->Ref();
  EXPECT_EQ(env->AddChild(taken, 1), 0);
  taken->Unref(1);
  env->DeferClockTimes(0);
  EXPECT_FALSE(env->IsDeferringClockTimes());
  ASSERT_EQ(env->GetPointCount(), count);
  double clock = 0.0;
  POSITION pos = env->GetChildren()->GetHeadPosition();
  for (int i = 0; i < count; ++i) {
    auto* mark = static_cast<ECTempo*>(env->GetChildren()->GetNext(pos));
    ASSERT_EQ(mark->GetTime()->GetSeconds(), i * 0.5f) << i;
    // Clock times are floats, each from the one before.
    ASSERT_NEAR(mark->GetClockTime().GetSeconds(), clock, 2e-4 * clock + 1e-3) << i;
    clock += 0.5 * 60.0 / (60.0 + (i % 3) * 60.0);
  }
  EXPECT_EQ(env->GetRefCount(), 0xFFFF);  // at least that many
  env->Ref();
  env->Unref(1);
  EXPECT_EQ(env->GetPointCount(), count);
  auto* last = static_cast<ECTempo*>(env->GetChildren()->GetTail());
  EXPECT_NEAR(Clock(env, (count - 1) * 0.5f), last->GetClockTime().GetSeconds(), 1e-3);
  Dispose(env);
}

}  // namespace tempo_test
