// The lyric move: steps over the lyric points of a measure and across
// measures, round the ends of the score, the rest of each verse (any verse
// number), the partners' durations, and its own undo step.
#include "grafton/DCsvBase.h"
#include "kernwood/kinds/ECText.h"
#include "staff_support.h"

namespace effects {
namespace {

class LyricMove : public StaffScore {
 protected:
  void SetUp() override {
    StaffScore::SetUp();
    static const int registered = RegisterDisplayData();
    (void)registered;
    ASSERT_NE(Staff0()->GetData(2, 1), nullptr) << "the notation view's data of the conductor staff";
    // Onsets of staff 1: measure 1 at 0 and 2; measure 2 none; measure 3 at
    // 8 and 9; measure 4 at 12.
    for (float t : {0.0f, 2.0f, 8.0f, 9.0f, 12.0f}) Put(1, t, 1, 60);
  }
  ECLyric* Lyric(float time, int verse = 1, int kind = 0, int staff = 1) {
    auto* lyric = new ECLyric(CString("la"));
    MCTime t(time);
    lyric->SetTime(&t);
    lyric->SetVerse(verse);
    lyric->SetAuxType(kind);
    lyric->SetVoiceTrack(0, Staff(staff)->GetTrack());
    M(staff, (int)(time / 4.0f) + 1)->AddChild(lyric, 1);
    return lyric;
  }
  bool Move(std::vector<ECBase*> selected, int amount, int direction = 0, int scope = 0) {
    XCLyricMove form;
    form.m_nAmount = amount;
    form.m_nDirection = direction;
    form.m_nScope = scope;
    return SelfStep(form, "Move Lyrics", selected);
  }
};

TEST_F(LyricMove, StepsOverThePointsAndRoundTheEnds) {
  struct Case {
    const char* what;
    float from;
    int amount, direction;
    float to;
  };
  const Case cases[] = {
      {"next point of the measure", 0, 1, 0, 2},
      {"into the next measure with points", 2, 1, 0, 8},
      {"two steps", 0, 3, 0, 9},
      {"back into the previous measure with points", 8, 1, 1, 2},
      {"past the last point to measure 1", 12, 1, 0, 0},
      {"before the first point to the last measure", 0, 1, 1, 12},
      {"between points: from the nearest", 1, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perf->ClearUndo();
    ECLyric* lyric = Lyric(c.from, 3);
    ASSERT_TRUE(Move({lyric}, c.amount, c.direction));
    EXPECT_FLOAT_EQ(Start(lyric), c.to);
    EXPECT_EQ(lyric->GetVerse(), 3) << "the lyric keeps its verse";
    lyric->GetParents().GetHead()->RemoveChild(lyric, 1);
  }
}

TEST_F(LyricMove, TheRestOfEachVerseWhateverItsNumber) {
  ECLyric* a2 = Lyric(0, 2);
  ECLyric* b2 = Lyric(8, 2);
  ECLyric* other = Lyric(2, 5);
  ECLyric* a16 = Lyric(2, 16);
  ECLyric* b16 = Lyric(9, 16);
  ECLyric* onStaff2 = Lyric(12, 2, 0, 2);
  ASSERT_TRUE(Move({a2, a16}, 1, 0, 1));
  EXPECT_FLOAT_EQ(Start(a2), 2);
  EXPECT_FLOAT_EQ(Start(b2), 9);
  EXPECT_FLOAT_EQ(Start(a16), 8);
  EXPECT_FLOAT_EQ(Start(b16), 12) << "verse 16 moves with its own";
  EXPECT_FLOAT_EQ(Start(other), 2) << "another verse stays";
  EXPECT_FLOAT_EQ(Start(onStaff2), 12) << "another staff stays";
  EXPECT_EQ(a16->GetVerse(), 16);
}

TEST_F(LyricMove, PartnersDurationsByKind) {
  // Kind 1 (a word going on) lasts until the next of its verse; kind 0
  // (a word's end) gives the one before it its length.
  ECLyric* start = Lyric(0, 1, 1);
  ECLyric* end = Lyric(8, 1, 0);
  ASSERT_TRUE(Move({start}, 1));
  EXPECT_FLOAT_EQ(Start(start), 2);
  EXPECT_FLOAT_EQ(Length(start), 6) << "from 2 to its partner at 8";
  ASSERT_TRUE(Move({end}, 1));
  EXPECT_FLOAT_EQ(Start(end), 9);
  EXPECT_FLOAT_EQ(Length(start), 7) << "the partner before it reaches it";
  // Kind 3 sets nothing; a first lyric of kind 0 has no partner.
  ECLyric* number = Lyric(12, 4, 3);
  const float length = Length(number);
  ASSERT_TRUE(Move({number}, 1, 1));
  EXPECT_FLOAT_EQ(Length(number), length);
}

TEST_F(LyricMove, NothingWithoutTheNotationData) {
  ECLyric* lyric = Lyric(0, 1);
  Staff0()->RemoveData(2);
  EXPECT_FALSE(Move({lyric}, 1));
  EXPECT_FLOAT_EQ(Start(lyric), 0);
  EXPECT_FALSE(Move({}, 1)) << "no lyric selected";
}

}  // namespace
}  // namespace effects
