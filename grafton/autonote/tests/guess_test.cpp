// Clef and key choice at a staff's first measure: the clef from the range
// of the first notes, the clefs of grand and drum staves, the clef and key
// that are there already, and new keys in C major.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "grafton/ANGuessClef.h"
#include "grafton/ANGuessKey.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "notation_support.h"

namespace guess_test {

namespace {

enum : int { kTreble = 0, kBass = 3, kLowBass = 5, kAlto = 7, kPercussion = 8 };
enum : int { kGrand = 1, kDrum = 3 };

class GuessTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    MakeScore(4, 2);
    clefs.Attach(perf);
    keys.Attach(perf);
  }
  // Notes of the pitches, one a quarter apart from the measure's start.
  void Notes(ECMeasure* m, std::initializer_list<int> keysPlayed) {
    float t = m->GetTime()->GetSeconds();
    for (int k : keysPlayed) {
      Played(m, t, 0.25f, k);
      t += 0.25f;
    }
  }
  std::vector<ECBase*> Kind(ECMeasure* m, int eventId) {
    std::vector<ECBase*> out;
    for (ECBase* c : Listed(m->GetChildren()))
      if (c->GetEventId() == eventId) out.push_back(c);
    return out;
  }
  ECClef* ClefIn(ECMeasure* m, int hand = 0) { return Staff1Of(m)->GetClefAtTime(*m->GetTime(), (BYTE)hand); }
  ECKey* KeyIn(ECMeasure* m, int hand = 0) { return Staff1Of(m)->GetKeyAtTime(*m->GetTime(), (BYTE)hand); }
  static ECStaff* Staff1Of(ECMeasure* m) { return static_cast<ECStaff*>(m->GetAncestor(55, -1)); }

  ANGuessClef clefs;
  ANGuessKey keys;
};

TEST_F(GuessTest, TheHighestNoteChoosesTheClef) {
  const struct {
    const char* name;
    std::vector<int> pitches;  // -1: a note without engine data
    int clef;
  } cases[] = {
      {"60 to 79", {60, 65, 72, 79}, kTreble},
      {"40 to 55", {40, 48, 55}, kBass},
      {"28 to 43", {28, 36, 43}, kLowBass},
      {"no notes", {}, kTreble},
      {"no engine data", {-1, -1}, kTreble},
      {"a note without data does not count", {40, 48, -1}, kBass},
      {"61 alone", {61}, kTreble},
      {"60 alone", {60}, kBass},
      {"44 alone", {44}, kBass},
      {"43 alone", {43}, kLowBass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTypedPtrList<MCEventList, ECBase*> notes;
    for (int p : c.pitches) {
      ECNote* note = p < 0 ? new ECNote : Played(M(1, 1), 0.0f, 1.0f, p);
      notes.AddTail(note);
    }
    EXPECT_EQ(c.clef, clefs.GuessClefType(notes));
  }
}

// Staff 1: low notes, no clef. Staff 2: a bass clef there already under
// high notes. Staff 3: ten high notes, then a low one. Staff 4: notes in its
// second measure only, guessed for that measure.
TEST_F(GuessTest, AnOrdinaryStaffGetsItsClefOnceAndKeepsAnExistingOne) {
  Notes(M(1, 1), {40, 45, 55});
  Clef(M(2, 1), kBass);
  Notes(M(2, 1), {64, 72, 79});
  Notes(M(3, 1), {72, 72, 72, 72, 72, 72, 72, 72, 72, 72, 30});
  Notes(M(4, 2), {28, 30});
  for (int s = 1; s <= 3; ++s) clefs.GuessClef(Staff(s));
  clefs.GuessClef(M(4, 2));
  clefs.GuessClef(M(4, 2));  // a second guess finds the clef in force

  const struct {
    ECMeasure* measure;
    int type;
  } cases[] = {{M(1, 1), kBass}, {M(2, 1), kBass}, {M(3, 1), kTreble}, {M(4, 2), kLowBass}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Staff1Of(c.measure)->GetTrack());
    std::vector<ECBase*> found = Kind(c.measure, 14);
    ASSERT_EQ(1u, found.size());
    auto* clef = static_cast<ECClef*>(found[0]);
    EXPECT_EQ(clef, ClefIn(c.measure));
    EXPECT_EQ(c.type, clef->GetClefType());
    EXPECT_EQ(0, clef->GetHand());
    EXPECT_EQ(0, clef->GetVoice());
    EXPECT_EQ(c.measure->GetTrack(), clef->GetTrack());
    EXPECT_TRUE(*clef->GetTime() == *c.measure->GetTime());
    EXPECT_NE(nullptr, clef->GetData(2, 0));
  }
  EXPECT_EQ("m1 clef:F meter:4/4 v0: ? ? ?", NotationText(M(1, 1)));
  EXPECT_TRUE(Kind(M(4, 1), 14).empty());
}

TEST_F(GuessTest, GrandAndDrumStavesGetTheirClefs) {
  Staff(1)->SetStaffType(kGrand);
  Notes(M(1, 1), {28, 30});
  Staff(2)->SetStaffType(kGrand);
  ECClef* alto = Clef(M(2, 1), kAlto);
  alto->SetVoiceTrack(3, 2);
  Staff(3)->SetStaffType(kDrum);
  Notes(M(3, 1), {36, 38});
  for (int s = 1; s <= 3; ++s) clefs.GuessClef(Staff(s));

  const struct {
    ECMeasure* measure;
    int upper, lower;
  } grand[] = {{M(1, 1), kTreble, kBass}, {M(2, 1), kAlto, kBass}};
  for (const auto& c : grand) {
    SCOPED_TRACE(Staff1Of(c.measure)->GetTrack());
    ECClef* upper = ClefIn(c.measure, 0);
    ECClef* lower = ClefIn(c.measure, 1);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(c.upper, upper->GetClefType());
    EXPECT_EQ(c.lower, lower->GetClefType());
    EXPECT_EQ(1, lower->GetHand());
    EXPECT_EQ(0, upper->GetVoice());
    EXPECT_EQ(4, lower->GetVoice());
    EXPECT_EQ(c.measure->GetTrack(), upper->GetTrack());
    EXPECT_EQ(c.measure->GetTrack(), lower->GetTrack());
    EXPECT_NE(nullptr, lower->GetData(2, 0));
  }
  ECClef* drum = ClefIn(M(3, 1));
  ASSERT_NE(nullptr, drum);
  EXPECT_EQ(kPercussion, drum->GetClefType());
  EXPECT_EQ("m1 clef:G clef:F meter:4/4 v0: ? ?", NotationText(M(1, 1)));
}

// A new key is C major whatever the notes; a key there already gets display
// data that show its own signature; a grand staff's lower key is hand 1
// with voice 4.
TEST_F(GuessTest, KeysAreMadeInCMajorOrShownAsTheyAre) {
  Notes(M(1, 1), {61, 66, 68});
  ECKey* d = Key(M(2, 1), 2, 0);
  dynamic_cast<DCsvKey*>(d->GetData(2, 0))->SetKey(0, 0);  // stale display data
  Staff(3)->SetStaffType(kGrand);
  Staff(4)->SetStaffType(kDrum);
  for (int s = 1; s <= 4; ++s) keys.GuessKey(Staff(s));

  const struct {
    ECMeasure* measure;
    int hand, voice, accidentals;
  } cases[] = {
      {M(1, 1), 0, 0, 0}, {M(2, 1), 0, 0, 2}, {M(3, 1), 0, 0, 0}, {M(3, 1), 1, 4, 0}, {M(4, 1), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(Staff1Of(c.measure)->GetTrack()) + " hand " + std::to_string(c.hand));
    ECKey* key = KeyIn(c.measure, c.hand);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(c.hand, key->GetHand());
    EXPECT_EQ(c.voice, key->GetVoice());
    EXPECT_EQ(c.measure->GetTrack(), key->GetTrack());
    auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(c.accidentals, data->GetAccidentalCount());
    EXPECT_EQ(c.accidentals, key->GetNumSharps() + key->GetNumFlats());
  }
  EXPECT_EQ(d, KeyIn(M(2, 1)));
  EXPECT_EQ(1u, Kind(M(2, 1), 29).size());
  EXPECT_EQ("m1 key:0 meter:4/4 v0: ? ? ?", NotationText(M(1, 1)));
}

// The guess waits for the performance's lock before it adds its clef, and
// gives the lock back when it is done.
TEST_F(GuessTest, TheClefIsAddedUnderThePerformancesLock) {
  Notes(M(1, 1), {64, 67});
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread holder([&] {
    perf->Lock();
    {
      std::unique_lock<std::mutex> lock(m);
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    perf->Unlock();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return held; });
  }
  std::atomic<bool> done{false};
  std::thread guess([&] {
    clefs.GuessClef(Staff(1));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done) << "waiting for the lock";
  EXPECT_TRUE(Kind(M(1, 1), 14).empty());
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  holder.join();
  guess.join();
  EXPECT_EQ(1u, Kind(M(1, 1), 14).size());
  bool free = false;
  std::thread([&] {
    free = perf->Lock(0);
    if (free) perf->Unlock();
  }).join();
  EXPECT_TRUE(free) << "given back";
}

}  // namespace

}  // namespace guess_test
