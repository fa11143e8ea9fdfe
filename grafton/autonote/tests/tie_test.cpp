// Tie chains: every question asked of each note of a chain, the untied
// note, ties with one note or two notes at one time, ties over the barline,
// the span of a chain, and a damaged score whose ties lead back.
#include "grafton/CTie.h"
#include "notation_support.h"

namespace tie_test {

namespace {

using Notes = std::vector<ECBase*>;

class TieTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    MakeScore(1, 2);
  }
  // A tie at its first note's time over the notes, kept in this order.
  ECTie* TieOver(Notes notes, float time) {
    ECTie* tie = new ECTie;
    MCTime t(time);
    tie->SetTime(&t);
    M(1, 1)->AddChild(tie, 1);
    for (ECBase* n : notes) tie->AddChild(n, 0);
    return tie;
  }
  ECNote* At(float time, float duration = 1.0f) { return Played(M(1, time < 4 ? 1 : 2), time, duration, 60); }
};

TEST_F(TieTest, EveryNoteOfAChainAnswersForTheChain) {
  ECNote* p = At(0);
  ECNote* q = At(1);
  ECNote* r = At(2);
  ECTie* pq = TieOver({p, q}, 0);
  ECTie* qr = TieOver({q, r}, 1);
  const struct {
    ECNote* asked;
    ECNote *forward, *backward;
    ECTie *leaving, *arriving;
  } cases[] = {{p, q, nullptr, pq, nullptr}, {q, r, p, qr, pq}, {r, nullptr, q, nullptr, qr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked == p ? "P" : c.asked == q ? "Q" : "R");
    CTie tie;
    EXPECT_EQ(p, tie.GetHeadOfTie(c.asked));
    EXPECT_EQ(r, tie.GetTailOfTie(c.asked));
    EXPECT_EQ(c.forward, tie.GetNext(c.asked, 0));
    EXPECT_EQ(c.backward, tie.GetNext(c.asked, 1));
    EXPECT_EQ(c.leaving, tie.FindTieParent(c.asked, 0));
    EXPECT_EQ(c.arriving, tie.FindTieParent(c.asked, 1));
    EXPECT_EQ((Notes{q, r}), Listed(tie.GetTiePartners(c.asked, 0)));
    EXPECT_EQ((Notes{pq, q, qr, r}), Listed(tie.GetTiePartners(c.asked, 1)));
    MCTime start, end;
    tie.GetTieRange(c.asked, start, end);
    EXPECT_EQ(0.0f, start.GetSeconds());
    EXPECT_EQ(3.0f, end.GetSeconds());
  }
  EXPECT_EQ(p, CTie().GetHeadOfTie(qr));
  EXPECT_EQ(q, CTie().FindNoteChild(pq, 0));
  EXPECT_EQ(p, CTie().FindNoteChild(pq, 1));
}

TEST_F(TieTest, UntiedNotesAndTiesWithoutTwoTimes) {
  ECNote* loose = At(3, 0.5f);
  CTie tie;
  EXPECT_EQ(loose, tie.GetHeadOfTie(loose));
  EXPECT_EQ(loose, tie.GetTailOfTie(loose));
  EXPECT_EQ(nullptr, tie.GetNext(loose, 0));
  EXPECT_EQ(nullptr, tie.GetNext(loose, 1));
  EXPECT_TRUE(tie.GetTiePartners(loose, 1)->IsEmpty());
  MCTime start, end;
  tie.GetTieRange(loose, start, end);
  EXPECT_EQ(3.0f, start.GetSeconds());
  EXPECT_EQ(3.5f, end.GetSeconds());

  // A tie with one note has no partner; a chain walk that meets it stops
  // with what it has.
  ECNote* a = At(0);
  ECNote* b = At(1);
  TieOver({a, b}, 0);
  ECTie* single = TieOver({b}, 1);
  EXPECT_EQ(nullptr, tie.FindNoteChild(single, 0));
  EXPECT_EQ(nullptr, tie.FindNoteChild(single, 1));
  EXPECT_EQ((Notes{b}), Listed(tie.GetTiePartners(a, 0)));

  // Two notes at one time: no partner either way.
  ECNote* c = At(2);
  ECNote* d = At(2);
  ECTie* same = TieOver({c, d}, 2);
  EXPECT_EQ(nullptr, tie.FindNoteChild(same, 0));
  EXPECT_EQ(nullptr, tie.FindNoteChild(same, 1));
  EXPECT_EQ(c, tie.GetTailOfTie(c));
  EXPECT_EQ(nullptr, tie.GetHeadOfTie(same)) << "no earlier note";
}

// A tie from beat 4 of measure 1 into measure 2 crosses the barline; one
// that starts on the barline is found by measure 1's search (its end is
// included) but does not cross it.
TEST_F(TieTest, TiesOverTheBarline) {
  ECNote* last = At(3);
  ECNote* next = At(4);
  ECNote* after = At(5);
  ECTie* across = TieOver({last, next}, 3);
  ECTie* onBar = TieOver({next, after}, 4);
  (void)onBar;
  ECMeter* meter = conductor->GetMeterAtTime(*M(1, 1)->GetTime());
  CTie tie;
  EXPECT_EQ((Notes{across}), Listed(tie.GetTiesOverBarline(M(1, 1), meter)));
  CTie second;
  EXPECT_TRUE(second.GetTiesOverBarline(M(1, 2), meter)->IsEmpty());
  CTie heads;
  EXPECT_EQ((Notes{last}), Listed(heads.GetTies(M(1, 1), meter))) << "one chain, one head";
  heads.GetTies(M(1, 2), meter);
  EXPECT_EQ((Notes{last}), Listed(&heads)) << "appended, duplicates removed";
  ECMeasure* outside = new ECMeasure;
  outside->Ref();
  CTie none;
  none.AddTail(last);
  EXPECT_EQ((Notes{last}), Listed(none.GetTies(outside, meter))) << "under no staff: unchanged";
  outside->Unref(1);
}

// The chain's end: the tail's written length from its notation data; before
// the notation ran, its duration as notated.
TEST_F(TieTest, TheRangeEndsAfterTheTailsWrittenLength) {
  ECNote* head = At(0, 1.0f);
  ECNote* tail = At(1, 1.5f);
  TieOver({head, tail}, 0);
  static auto half = [](MCTime* d, void*) { return *d * 0.5f; };
  static auto twice = [](MCTime* d, void*) { return *d * 2.0f; };
  ECNote::SetDurationFuncs(twice, half, nullptr);
  MCTime start, end;
  CTie().GetTieRange(head, start, end);
  EXPECT_EQ(0.0f, start.GetSeconds());
  EXPECT_EQ(1.75f, end.GetSeconds()) << "played 1.5 is notated 0.75";
  ECNote::SetDurationFuncs(nullptr, nullptr, nullptr);
  auto* data = dynamic_cast<DCsvNotate*>(tail->GetData(2, 1));
  data->SetTickDuration(128);
  CTie().GetTieRange(head, start, end);
  EXPECT_EQ(1.5f, end.GetSeconds());
}

// Damaged ties that lead from p to q and back to p: every walk still ends,
// and each note is listed once.
TEST_F(TieTest, WalksEndWhereDamagedTiesLeadBack) {
  ECNote* o = At(0);
  ECNote* p = At(1);
  ECNote* q = At(2);
  // p leaves by `c` (at 3) to q, q by `b` (at 1.5) back to p: only the first
  // and the last tie of a note, and note of a tie, count.
  TieOver({p, q}, 1);
  ECTie* c = TieOver({q}, 3);
  ECTie* b = TieOver({o, q, p}, 1.5f);
  c->AddChild(p, 0);
  CTie tie;
  ASSERT_EQ(q, tie.GetNext(p, 0));
  ASSERT_EQ(p, tie.GetNext(q, 0));
  EXPECT_EQ(q, tie.GetTailOfTie(p));
  EXPECT_EQ((Notes{q}), Listed(tie.GetTiePartners(p, 0)));
  EXPECT_EQ((Notes{c, q, b}), Listed(tie.GetTiePartners(p, 1)));
  MCTime start, end;
  tie.GetTieRange(q, start, end);
  EXPECT_EQ(1.0f, start.GetSeconds());
}

}  // namespace

}  // namespace tie_test
