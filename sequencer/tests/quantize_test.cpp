// The quantise filter: grids, closeness, the choice between two grids with
// its memory per voice and track, and both entries.
#include <gtest/gtest.h>

#include <cmath>

#include "kernwood/kinds/ECNote.h"
#include "sequencer/LCsqQuantize.h"

namespace quantize_test {

namespace {

MCVoiceTrack Word(unsigned voice, unsigned track) { return MCVoiceTrack(voice, track); }

float Start(LCsqQuantize& q, float time, MCVoiceTrack word = Word(0, 1), int* result = nullptr) {
  MCTime t(time);
  FCMidi noteOn((DWORD)0x403C90);
  int r = q.QuantizeEvent(noteOn, t, word);
  if (result) *result = r;
  return t.GetSeconds();
}

float End(LCsqQuantize& q, float time, MCVoiceTrack word = Word(0, 1)) {
  MCTime t(time);
  FCMidi noteOff((DWORD)0x003C80);
  q.QuantizeEvent(noteOff, t, word);
  return t.GetSeconds();
}

LCsqQuantize Make(int primary, int secondary, int percent, unsigned mode = 7) {
  LCsqQuantize q;
  q.SetPrimaryDivision(primary);
  q.SetSecondaryDivision(secondary);
  q.SetQuantizationPercent(percent);
  q.SetQuantizationMode(mode);
  return q;
}

}  // namespace

TEST(Quantize, GridPointsAndCloseness) {
  struct Case {
    int division;
    std::vector<LCsqQuantize::CQPoint> points;
  } cases[] = {
      {4, {{125, 0}, {375, 250}, {625, 500}, {875, 750}, {1125, 1000}}},
      {3, {{167, 0}, {500, 333}, {833, 667}, {1167, 1000}}},
      {0, {{500, 0}, {1500, 1000}}},  // whole quarters
      {-2, {{500, 0}, {1500, 1000}}},
  };
  for (const Case& c : cases) {
    LCsqQuantize q;
    q.SetPrimaryDivision(c.division);
    const auto& list = q.GetPrimaryList();
    ASSERT_EQ(list.size(), c.points.size()) << c.division;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].bound, c.points[i].bound) << c.division << " point " << i;
      EXPECT_EQ(list[i].line, c.points[i].line) << c.division << " point " << i;
    }
  }
  LCsqQuantize q = Make(4, 3, 100);
  // 255 on a line, 0 midway, rising again; positions after the last full
  // period of the triplet grid are 255.
  EXPECT_EQ(q.GetCloseness(0, 0), 255);
  EXPECT_EQ(q.GetCloseness(0, 125), 0);
  EXPECT_EQ(q.GetCloseness(0, 250), 255);
  EXPECT_EQ(q.GetCloseness(0, 62), 128);
  EXPECT_EQ(q.GetCloseness(1, 0), 255);
  EXPECT_EQ(q.GetCloseness(1, 167), 0);
  EXPECT_EQ(q.GetCloseness(1, 333), 255);
  EXPECT_EQ(q.GetCloseness(1, 999), 255);
  EXPECT_EQ(q.GetCloseness(1, 1000), 0);  // outside the table
  EXPECT_EQ(q.GetCloseness(1, -1), 0);
}

TEST(Quantize, StartsEndsAndStrength) {
  struct Case {
    int primary, percent;
    bool end;
    float time, expected;
  } cases[] = {
      {4, 100, false, 1.12f, 1.0f}, {4, 50, false, 1.12f, 1.06f}, {4, 100, false, 1.13f, 1.25f},
      {4, 150, false, 1.12f, 1.0f}, {4, 100, true, 2.0f, 2.25f},  {4, 100, true, 2.1f, 2.25f},
      {0, 100, false, 1.4f, 1.0f},  {0, 100, false, 1.6f, 2.0f},  {4, 100, false, 1.9999f, 2.0f},
      {4, 100, false, 3.0f, 3.0f},  {4, 25, false, 1.2f, 1.212f},
  };
  for (const Case& c : cases) {
    LCsqQuantize q = Make(c.primary, 0, c.percent);
    const float got = c.end ? End(q, c.time) : Start(q, c.time);
    EXPECT_NEAR(got, c.expected, 0.0005f) << c.primary << " " << c.percent << " " << c.time;
  }
}

TEST(Quantize, GridUsage) {
  struct Case {
    int primary, secondary;
    unsigned usage;
  } cases[] = {{4, 2, LCsqQuantize::kAlwaysPrimary},
               {2, 4, LCsqQuantize::kAlwaysSecondary},
               {4, 3, 0},
               {4, 0, LCsqQuantize::kAlwaysPrimary},
               {4, 1, LCsqQuantize::kAlwaysPrimary},
               {0, 3, LCsqQuantize::kAlwaysPrimary},
               {3, 6, LCsqQuantize::kAlwaysSecondary},
               {6, 4, 0}};
  for (const Case& c : cases) {
    LCsqQuantize q = Make(c.primary, c.secondary, 100);
    EXPECT_EQ(q.GetGridUsage(), c.usage) << c.primary << "/" << c.secondary;
  }
  // With the secondary grid always used, its lines are the ones reached.
  LCsqQuantize q = Make(2, 4, 100);
  EXPECT_NEAR(Start(q, 0.3f), 0.25f, 0.0005f);
}

// The grid chosen for the first note of a beat holds for the rest of that
// beat in the same voice and track.
TEST(Quantize, MemoryKeepsTheGridWithinABeat) {
  LCsqQuantize q = Make(4, 3, 100);
  EXPECT_NEAR(Start(q, 0.32f), 0.333f, 0.0005f);            // closer to the triplet line
  EXPECT_NEAR(Start(q, 0.55f), 0.667f, 0.0005f);            // kept: the triplet grid
  EXPECT_NEAR(Start(q, 0.55f, Word(1, 1)), 0.5f, 0.0005f);  // another voice chooses for itself
  EXPECT_NEAR(Start(q, 0.55f, Word(0, 2)), 0.5f, 0.0005f);  // another track too
  EXPECT_NEAR(Start(q, 1.55f), 1.5f, 0.0005f);              // the next beat chooses again
  q.PrepareQuantization();
  EXPECT_NEAR(Start(q, 0.55f), 0.5f, 0.0005f);
  // A track far beyond the first memory block.
  EXPECT_NEAR(Start(q, 0.32f, Word(7, 1500)), 0.333f, 0.0005f);
  EXPECT_NEAR(Start(q, 0.55f, Word(7, 1500)), 0.667f, 0.0005f);
  // A line at either end of the list is not remembered.
  q.PrepareQuantization();
  EXPECT_NEAR(Start(q, 0.02f), 0.0f, 0.0005f);
  EXPECT_NEAR(Start(q, 0.55f), 0.5f, 0.0005f);
}

// Times before the start count as 0; a voice without memory is refused when
// the grid must be chosen per event, and quantised when it is fixed.
TEST(Quantize, NegativeTimesAndVoicesOutsideTheMemory) {
  LCsqQuantize q = Make(4, 0, 100);
  EXPECT_FLOAT_EQ(Start(q, -0.3f), 0.0f);
  EXPECT_FLOAT_EQ(End(q, -0.3f), 0.25f);
  EXPECT_FLOAT_EQ(Start(q, -7.9f), 0.0f);
  int result = -1;
  EXPECT_FLOAT_EQ(Start(q, 1.13f, Word(15, 1), &result), 1.25f);
  EXPECT_EQ(result, 1);
  LCsqQuantize mixed = Make(4, 3, 100);
  EXPECT_FLOAT_EQ(Start(mixed, 1.13f, Word(15, 1), &result), 1.13f);
  EXPECT_EQ(result, 0);
  MCVoiceTrack converted;
  converted.SetDevice(2);
  converted.SetChannel(3);
  EXPECT_FLOAT_EQ(Start(mixed, 1.13f, converted, &result), 1.13f);
  EXPECT_EQ(result, 0);
  EXPECT_NEAR(Start(mixed, 1.13f, Word(7, 1), &result), 1.0f, 0.0005f);  // nearer the triplet line
  EXPECT_EQ(result, 1);
}

TEST(Quantize, EnabledFollowsModeAndPercent) {
  LCsqQuantize q;
  EXPECT_EQ(q.IsEnabled(), 0);  // mode 0
  q.SetQuantizationMode(1);
  EXPECT_EQ(q.IsEnabled(), 1);
  q.SetQuantizationPercent(0);
  EXPECT_EQ(q.IsEnabled(), 0);
  q.SetQuantizationPercent(150);
  EXPECT_EQ(q.IsEnabled(), 1);
  EXPECT_EQ(q.GetQuantizationPercent(), 150);
  q.SetQuantizationMode(0x13);  // only the mode bits are kept
  EXPECT_EQ(q.GetQuantizationMode(), 3u);
  LCsqQuantize copy(q);
  EXPECT_TRUE(copy == q);
  EXPECT_EQ(copy.GetPrimaryList().size(), 5u);
  copy.SetSecondaryDivision(3);
  EXPECT_TRUE(copy != q);
  q = copy;
  EXPECT_EQ(q.GetSecondaryList().size(), 4u);
  EXPECT_EQ(q.GetGridUsage(), 0u);
}

TEST(Quantize, RecorderEntryByMessageAndMode) {
  struct Case {
    DWORD message;
    unsigned mode;
    int result;
    float expected;
  } cases[] = {
      {0x403C90, 1, 1, 1.0f},  {0x403C90, 2, 0, 1.12f}, {0x403C90, 4, 1, 1.0f},  // a note-on under "others"
      {0x003C90, 2, 1, 1.25f}, {0x403C80, 2, 1, 1.25f}, {0x403C80, 1, 0, 1.12f},
      {0x4007B0, 4, 1, 1.0f},  {0x4007B0, 3, 0, 1.12f},
  };
  for (const Case& c : cases) {
    LCsqQuantize q = Make(4, 0, 100, c.mode);
    MCTime t(1.12f);
    FCMidi message(c.message);
    MCVoiceTrack word = Word(0, 1);
    EXPECT_EQ(q.QuantizeEvent(message, t, word), c.result) << std::hex << c.message << " mode " << c.mode;
    EXPECT_NEAR(t.GetSeconds(), c.expected, 0.0005f) << std::hex << c.message << " mode " << c.mode;
  }
}

TEST(Quantize, EffectEntryOnElements) {
  LCsqQuantize q = Make(4, 0, 100, 3);
  ECNote* note = new ECNote(MCTime(1.12f), MCTime(0.9f));
  note->SetVoiceTrack(0, 1);
  MCTime start, duration;
  EXPECT_EQ(q.QuantizeEvent(note, start, duration), 1);
  EXPECT_NEAR(start.GetSeconds(), 1.0f, 0.0005f);
  EXPECT_NEAR(duration.GetSeconds(), 1.0f, 0.0005f);  // an end moves to the next line

  q.SetQuantizationMode(1);
  EXPECT_EQ(q.QuantizeEvent(note, start, duration), 1);
  EXPECT_TRUE(duration == MCTime::TimeNull());
  q.SetQuantizationMode(4);  // not for notes
  EXPECT_EQ(q.QuantizeEvent(note, start, duration), 0);
  EXPECT_TRUE(start == MCTime::TimeNull());
  EXPECT_EQ(q.QuantizeEvent(nullptr, start, duration), 0);
  note->Unref(1);
}

}  // namespace quantize_test
