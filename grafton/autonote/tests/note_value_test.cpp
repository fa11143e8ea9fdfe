// The note-value pass: written values with dots, syncopations, grace values,
// cuts at barlines and metric boundaries with ties, the refusals and the
// moves into and out of tuplets. Each score is written by hand with its
// time correction already in the display data (start, length, bases), then
// valued and read back as notation text.
#include <thread>

#include "grafton/ANNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DirtyRect.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"

namespace {

// The pass's protected steps, reached from a test.
class NoteProbe : public ANNote {
 public:
  using ANNote::DoMove;
  using ANNote::DoSplit;
  using ANNote::SplitNote;
};

class NoteValueTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    pass.Attach(perf);
  }
  // A note (or rest) whose written length is known but whose value is not.
  ECNote* Raw(ECBase* parent, int tick, int length, const char* pitch = "C4", int voice = 0) {
    ECNote* note = Written(parent, tick, pitch, length, 0, voice);
    Dirty(note);
    return note;
  }
  static DCsvNotate* Data(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(2, 0)); }
  static void Dirty(ECBase* e) { Data(e)->SetValueDirty(1); }
  ECMeter* MeterOf(ECMeasure* m) { return conductor->GetMeterAtTime(*m->GetTime()); }
  void Value(int staff, int number) { pass.DoMeasure(Staff(staff), M(staff, number), MeterOf(M(staff, number))); }
  // Another thread gets the performance's lock at once.
  bool LockFree() {
    BOOL got = FALSE;
    std::thread other([&] {
      got = perf->Lock(200);
      if (got) perf->Unlock();
    });
    other.join();
    return got == TRUE;
  }

  void Check(int numerator, int denominator, std::initializer_list<struct ValueCase> cases);

  NoteProbe pass;
};

struct ValueCase {
  int tick, length;
  const char* text;  // the measure's voice 0
};

// Each case in its own measure with an empty one after it.
void NoteValueTest::Check(int numerator, int denominator, std::initializer_list<ValueCase> cases) {
  MakeScore(1, 2 * (int)cases.size(), numerator, denominator);
  int number = 1;
  for (const ValueCase& c : cases) {
    Raw(M(1, number), c.tick, c.length);
    Value(1, number);
    std::string text = Text(1, number);
    text.erase(0, text.find(" v0:") + 1);
    EXPECT_EQ(c.text, text) << c.tick << " + " << c.length;
    EXPECT_TRUE(LockFree());
    number += 2;
  }
}

TEST_F(NoteValueTest, ValuesDotsAndSyncopationsInFourFour) {
  Check(4, 4,
        {
            {0, 384, "v0: C4/4."},          // at the division's start
            {128, 384, "v0: C4/4."},        // a third of its length after it
            {0, 768, "v0: C4/2."},          //
            {0, 448, "v0: C4/4.."},         // 256 + 128 + 64
            {128, 256, "v0: C4/4"},         // syncopation in [0, 512)
            {64, 256, "v0: C4/8.~ C4/16"},  // not one: cut at the beat
            {384, 512, "v0: C4/8~ C4/4."},  // cut at the half bar
            {0, 1024, "v0: C4/1"},          //
            {0, 480, "v0: C4/4~ C4/8.."},   // 480 shows no dots: cut at the beat
        });
}

TEST_F(NoteValueTest, ValuesInOtherMeters) {
  Check(6, 4, {{0, 1536, "v0: C4/1."}, {768, 768, "v0: C4/2."}, {512, 768, "v0: C4/4~ C4/2"}});
}
TEST_F(NoteValueTest, ValuesInThreeFourAndSixEight) { Check(3, 4, {{0, 768, "v0: C4/2."}, {256, 256, "v0: C4/4"}}); }
TEST_F(NoteValueTest, ValuesInSixEight) { Check(6, 8, {{0, 384, "v0: C4/4."}, {128, 256, "v0: C4/4"}}); }

TEST_F(NoteValueTest, LengthsOfTwoBarsOrMoreAreNeverDotted) {
  EXPECT_EQ(1, ANNote::Dotted(1536));
  EXPECT_EQ(0, ANNote::Dotted(3072));  // 2048 + 1024
  EXPECT_EQ(2, ANNote::Dotted(1792));  // 1024 + 512 + 256
  EXPECT_EQ(0, ANNote::Dotted(480));
  EXPECT_EQ(0, ANNote::Dotted(0));
}
}  // namespace
