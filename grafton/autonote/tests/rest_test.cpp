// The rest pass: whole-measure rests for empty voices, gaps filled with
// rests valued by the metric rules, rests reused while the user edits,
// simultaneous rests of several voices merged (never across the hands of a
// grand staff), and user rests counted as content.

#include "grafton/ANRest.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DirtyRect.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"

namespace rest_test {

namespace {

class RestTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    pass.Attach(perf);
  }
  static DCsvRest* RestData(ECBase* e) { return dynamic_cast<DCsvRest*>(e->GetData(2, 0)); }
  // Marks the measure for rests over the voices of its table.
  void Voices(ECMeasure* m, std::initializer_list<int> voices) {
    auto* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    data->GetVoiceTable().RemoveAll();
    for (int v : voices) data->GetVoiceTable().Add((BYTE)v);
    data->SetRestDirty(1);
  }
  void Fill(int number) {
    ECMeasure* m = M(1, number);
    pass.DoMeasure(Staff(1), m, conductor->GetMeterAtTime(*m->GetTime()));
  }
  // The measure's text without its number and signs.
  std::string Voices(int number) {
    std::string text = Text(1, number);
    return text.substr(text.find(" v") + 1);
  }
  std::vector<ECBase*> Rests(ECMeasure* m) {
    std::vector<ECBase*> out;
    for (ECBase* e : Listed(m->GetChildren()))
      if (e->GetEventId() == 51) out.push_back(e);
    return out;
  }
  ECRest* UserRest(ECMeasure* m, int tick, int value) {
    ECRest* rest = WrittenRest(m, tick, value);
    RestData(rest)->SetUserOverride(1);
    return rest;
  }

  ANRest pass;
};

TEST_F(RestTest, AnEmptyVoiceGetsOneWholeMeasureRestInEveryMeter) {
  const struct { int numerator, denominator, ticks; } meters[] = {{4, 4, 1024}, {3, 4, 768}, {6, 8, 768}};
  for (const auto& c : meters) {
    SCOPED_TRACE(c.numerator * 10 + c.denominator);
    TearDown();
    SetUp();
    MakeScore(1, 1, c.numerator, c.denominator);
    Voices(M(1, 1), {0});
    Fill(1);
    EXPECT_EQ("v0: R", Voices(1));
    const std::vector<ECBase*> rests = Rests(M(1, 1));
    ASSERT_EQ(1u, rests.size());
    EXPECT_EQ(1024, RestData(rests[0])->GetValue());
    EXPECT_EQ(c.ticks, RestData(rests[0])->GetTickDuration(1));
    EXPECT_TRUE(LockFree());
  }
}

TEST_F(RestTest, GapsAreFilledWithRestsValuedByTheMeter) {
  const struct {
    std::vector<std::pair<int, int>> notes;  // tick, value
    const char* text;
  } cases[] = {
      {{{0, 256}}, "v0: C4/4 r/4 r/2"},
      {{{256, 256}}, "v0: r/4 C4/4 r/2"},
      {{{0, 128}, {512, 512}}, "v0: C4/8 r/8 r/4 C4/2"},                // no dot inside the stress
      {{{0, 64}, {256, 256}, {512, 512}}, "v0: C4/16 r/8. C4/4 C4/2"},  // dotted at the pulse
      {{{384, 128}, {512, 512}}, "v0: r/4. C4/8 C4/2"},                 // at the measure's start
      {{{0, 512}, {896, 128}}, "v0: C4/2 r/4. C4/8"},                   // at a stress's start
  };
  MakeScore(1, (int)std::size(cases));
  int number = 1;
  for (const auto& c : cases) {
    for (const auto& n : c.notes) Written(M(1, number), n.first, "C4", n.second);
    Voices(M(1, number), {0});
    Fill(number);
    EXPECT_EQ(c.text, Voices(number));
    ++number;
  }
  EXPECT_TRUE(LockFree());
}

TEST_F(RestTest, AUserRestCountsAsContent) {
  MakeScore(1, 1);
  ECRest* mine = UserRest(M(1, 1), 0, 256);
  Written(M(1, 1), 512, "C4", 512);
  Voices(M(1, 1), {0});
  Fill(1);
  EXPECT_EQ("v0: r/4 r/4 C4/2", Voices(1));
  EXPECT_EQ(mine, Rests(M(1, 1)).front());
}

TEST_F(RestTest, WhileEditingExistingRestsAreLengthenedOrKept) {
  MakeScore(1, 3);
  DirtyRect dirty;
  dirty.Enable(1);
  pass.SetUpdateRect(&dirty);
  // A whole-measure rest at the start is kept.
  ECRest* whole = WholeRest(M(1, 1));
  // The rest after a quarter is lengthened over the gap, then cut at the
  // half bar.
  Written(M(1, 2), 0, "C4", 256);
  ECRest* shorter = WrittenRest(M(1, 2), 256, 256);
  // A rest that fills its gap already is kept as it is.
  Written(M(1, 3), 0, "C4", 256);
  ECRest* filling = WrittenRest(M(1, 3), 256, 768);
  for (int number : {1, 2, 3}) {
    Voices(M(1, number), {0});
    Fill(number);
  }
  EXPECT_EQ((std::vector<ECBase*>{whole}), Rests(M(1, 1)));
  EXPECT_EQ("v0: R", Voices(1));
  EXPECT_EQ(shorter, Rests(M(1, 2)).front());
  EXPECT_EQ("v0: C4/4 r/4 r/2", Voices(2));
  EXPECT_EQ((std::vector<ECBase*>{filling}), Rests(M(1, 3)));
  EXPECT_EQ(768, RestData(filling)->GetTickDuration(1));
}

TEST_F(RestTest, EqualRestsOfTwoVoicesMergeButNeverAcrossTheHands) {
  MakeScore(1, 2);
  Written(M(1, 1), 0, "C5", 512, 0, 0);
  Written(M(1, 1), 0, "C4", 512, 0, 1);
  Voices(M(1, 1), {0, 1});
  Fill(1);
  std::vector<ECBase*> rests = Rests(M(1, 1));
  ASSERT_EQ(1u, rests.size());
  EXPECT_TRUE(RestData(rests[0])->GetConsolidated());

  Staff(1)->SetStaffType(1);
  Written(M(1, 2), 0, "C5", 512, 0, 2);
  Written(M(1, 2), 0, "C3", 512, 0, 5);
  Voices(M(1, 2), {2, 5});
  Fill(2);
  rests = Rests(M(1, 2));
  ASSERT_EQ(2u, rests.size());
  for (ECBase* r : rests) EXPECT_FALSE(RestData(r)->GetConsolidated());
  EXPECT_EQ("v2: C5/2 r/2 v5: C3/2 r/2", Voices(2));
}

}  // namespace

}  // namespace rest_test
