// The note-value pass: written values with dots, syncopations, grace values,
// cuts at barlines and metric boundaries with ties, the refusals and the
// moves into and out of tuplets. Each score is written by hand with its
// time correction already in the display data (start, length, bases), then
// valued and read back as notation text.
#include <algorithm>
#include <utility>
#include <vector>

#include "grafton/ANNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DirtyRect.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"

namespace note_value_test {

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
  static void SetValueDirtyBelow(ECBase* e) {
    Dirty(e);
    for (ECBase* c : Listed(e->GetChildren()))
      if (Data(c)) Dirty(c);
  }
  ECMeter* MeterOf(ECMeasure* m) { return conductor->GetMeterAtTime(*m->GetTime()); }
  void Value(int staff, int number) { pass.DoMeasure(Staff(staff), M(staff, number), MeterOf(M(staff, number))); }

  void Check(int numerator, int denominator, std::initializer_list<struct ValueCase> cases);
  void CheckWrittenWhole(int numerator, int denominator);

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

// The question asked before a drum hit is lengthened: whether a note of a
// length at a start is written without a cut. Its answer is the pass's, for
// every start and length on the sixteenth grid within the bar.
void NoteValueTest::CheckWrittenWhole(int numerator, int denominator) {
  const int bar = 1024 * numerator / denominator;
  std::vector<std::pair<int, int>> cases;
  for (int start = 0; start < bar; start += 64)
    for (int length = 64; start + length <= bar; length += 64) cases.emplace_back(start, length);
  MakeScore(1, 2 * (int)cases.size(), numerator, denominator);
  int number = 1;
  for (auto [start, length] : cases) {
    SCOPED_TRACE(testing::Message() << start << " + " << length);
    Raw(M(1, number), start, length);
    const bool whole = ANNote::WrittenWhole(start, length, MeterOf(M(1, number)), 64);
    Value(1, number);
    EXPECT_EQ(whole, Text(1, number).find('~') == std::string::npos) << Text(1, number);
    number += 2;
  }
}

TEST_F(NoteValueTest, WrittenWholeAnswersAsThePassWritesInFourFour) { CheckWrittenWhole(4, 4); }
TEST_F(NoteValueTest, WrittenWholeAnswersAsThePassWritesInThreeFour) { CheckWrittenWhole(3, 4); }
TEST_F(NoteValueTest, WrittenWholeAnswersAsThePassWritesInSixEight) { CheckWrittenWhole(6, 8); }

TEST_F(NoteValueTest, LengthsOfTwoBarsOrMoreAreNeverDotted) {
  EXPECT_EQ(1, ANNote::Dotted(1536));
  EXPECT_EQ(0, ANNote::Dotted(3072));  // 2048 + 1024
  EXPECT_EQ(2, ANNote::Dotted(1792));  // 1024 + 512 + 256
  EXPECT_EQ(0, ANNote::Dotted(480));
  EXPECT_EQ(0, ANNote::Dotted(0));
}

TEST_F(NoteValueTest, UserRestsKeepTheirLengthWithTheDotsTheyShow) {
  MakeScore(1, 3);
  const struct {
    int measure, tick, length;
    const char* text;
  } cases[] = {
      {1, 128, 384, "v0: r/4."},  // no dot rule reaches it: its own dots
      {2, 0, 448, "v0: r/4.."},   //
      {3, 512, 256, "v0: r/4"},   //
  };
  for (const auto& c : cases) {
    ECRest* rest = WrittenRest(M(1, c.measure), c.tick, c.length);
    dynamic_cast<DCsvRest*>(Data(rest))->SetUserOverride(1);
    Dirty(rest);
    Value(1, c.measure);
    std::string text = Text(1, c.measure);
    EXPECT_EQ(c.text, text.substr(text.find(" v0:") + 1));
    EXPECT_EQ(c.length, Data(rest)->GetTickDuration(1));
  }
}

TEST_F(NoteValueTest, GraceValuesFollowTheirCountAndTheMainNote) {
  MakeScore(1, 4);
  const struct {
    int graces, mainValue;
    const char* text;
  } cases[] = {
      {1, 256, "v0: {D4/8} C4/4"},
      {3, 256, "v0: {D4/16 D4/16 D4/16} C4/4"},
      {5, 64, "v0: {D4/32 D4/32 D4/32 D4/32 D4/32} C4/16"},
      {5, 32, "v0: {D4/64 D4/64 D4/64 D4/64 D4/64} C4/32"},
  };
  int number = 1;
  for (const auto& c : cases) {
    ECNote* main = Raw(M(1, number), 0, c.mainValue);
    for (int i = 0; i < c.graces; ++i) Grace(main, "D4", 256);
    Value(1, number);
    std::string text = Text(1, number++);
    EXPECT_EQ(c.text, text.substr(text.find(" v0:") + 1));
  }
}

TEST_F(NoteValueTest, ANoteOverTheLastBarlineIsCutThereAndThePieceDropped) {
  MakeScore(1, 2);
  ECNote* last = Raw(M(1, 2), 768, 512);
  ECNote* inner = Raw(M(1, 1), 768, 512);
  Value(1, 1);
  Value(1, 2);
  EXPECT_EQ("m1 meter:4/4 v0: C4/4~ | m2 v0: C4/4 C4/4", NotationText(M(1, 1), M(1, 2)));
  // The cut piece of the last measure went nowhere: no tie, one note left.
  EXPECT_EQ(nullptr, CTie().GetNext(last, 0));
  EXPECT_EQ(256, Data(last)->GetTickDuration(1));
  EXPECT_NE(nullptr, CTie().GetNext(inner, 0));
  EXPECT_TRUE(LockFree());
}

TEST_F(NoteValueTest, AnElementWithoutDisplayDataEndsTheValuingOfItsMeasure) {
  MakeScore(1, 1);
  ECNote* before = Raw(M(1, 1), 0, 384);
  auto* bare = new ECNote(MCTime(1.5f), MCTime(0.5f));
  bare->SetVoiceTrack(0, M(1, 1)->GetTrack());
  M(1, 1)->AddChild(bare, 1);
  ECNote* after = Raw(M(1, 1), 512, 384);
  Value(1, 1);
  EXPECT_EQ("m1 meter:4/4 v0: C4/4. ? C4/breve", Text(1, 1));
  EXPECT_FALSE(Data(before)->ValueDirty());
  EXPECT_TRUE(Data(after)->ValueDirty());
}

TEST_F(NoteValueTest, CutsTieTheirPiecesWhichSoundForNoTime) {
  MakeScore(1, 2);
  ECNote* note = Raw(M(1, 1), 384, 512);
  const float sounding = note->GetDuration()->GetSeconds();
  ECChord* chord = WrittenChord(M(1, 2), 384, {"C4", "E4"}, 512);
  SetValueDirtyBelow(chord);
  Value(1, 1);
  Value(1, 2);
  EXPECT_EQ("m1 meter:4/4 v0: C4/8~ C4/4. | m2 v0: <C4~ E4~>/8 <C4 E4>/4.", NotationText(M(1, 1), M(1, 2)));
  ECNote* piece = CTie().GetNext(note, 0);
  ASSERT_NE(nullptr, piece);
  EXPECT_EQ(0.0f, piece->GetDuration()->GetSeconds());
  EXPECT_EQ(sounding, note->GetDuration()->GetSeconds());
  EXPECT_EQ(2.0f, piece->GetTime()->GetSeconds());
  // Ties are children of the staff, in the order of the chord's notes.
  ECTie* tie = CTie().FindTieParent(note, 0);
  EXPECT_EQ(Staff(1), tie->GetParents().GetHead());
  ECBase* chordPiece = nullptr;
  for (ECBase* e : Listed(M(1, 2)->GetChildren()))
    if (e != chord && e->GetEventId() == 12) chordPiece = e;
  ASSERT_NE(nullptr, chordPiece);
  const Elements heads = Listed(chord->GetChildren()), pieces = Listed(chordPiece->GetChildren());
  ASSERT_EQ(2u, pieces.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pieces[i], CTie().GetNext(static_cast<ECNote*>(heads[i]), 0));
    EXPECT_EQ(0.0f, pieces[i]->GetDuration()->GetSeconds());
  }
}

// Notes played together share a valuing only when it cut and moved nothing:
// each gets its own dot, a cut is made for each, and another length is
// valued for itself.
TEST_F(NoteValueTest, NotesPlayedTogetherAreEachValuedAndEachCut) {
  MakeScore(1, 2);
  ECNote* dotted[] = {Raw(M(1, 1), 0, 384, "C4"), Raw(M(1, 1), 0, 384, "E4")};
  ECNote* plain = Raw(M(1, 1), 0, 256, "G4");
  ECNote* cut[] = {Raw(M(1, 1), 384, 512, "C5"), Raw(M(1, 1), 384, 512, "E5")};
  Value(1, 1);
  for (ECNote* note : dotted) {
    EXPECT_EQ(256, Data(note)->GetValue());
    const Elements children = Listed(note->GetChildren());
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(20, children.front()->GetEventId());
  }
  EXPECT_EQ(256, Data(plain)->GetValue());
  EXPECT_TRUE(Listed(plain->GetChildren()).empty());
  for (ECNote* note : cut) {
    EXPECT_EQ(128, Data(note)->GetTickDuration(1));
    ECNote* piece = CTie().GetNext(note, 0);
    ASSERT_NE(nullptr, piece);
    EXPECT_EQ(384, Data(piece)->GetTickDuration(1));
  }
  EXPECT_TRUE(LockFree());
}

TEST_F(NoteValueTest, WhileEditingEveryNewElementGoesToTheUpdateList) {
  MakeScore(1, 1);
  DirtyRect dirty;
  dirty.Enable(1);
  pass.SetUpdateRect(&dirty);
  ECNote* note = Raw(M(1, 1), 384, 512);
  Value(1, 1);
  EXPECT_EQ("m1 meter:4/4 v0: C4/8~ C4/4.", Text(1, 1));
  ECNote* piece = CTie().GetNext(note, 0);
  ASSERT_NE(nullptr, piece);
  ECBase* dot = Listed(piece->GetChildren()).front();
  EXPECT_EQ(20, dot->GetEventId());
  const Elements updated = Listed(&dirty.GetUpdateList());
  for (ECBase* e : {(ECBase*)piece, (ECBase*)CTie().FindTieParent(note, 0), dot})
    EXPECT_NE(updated.end(), std::find(updated.begin(), updated.end(), e)) << e->GetEventId();
}

TEST_F(NoteValueTest, ANoteTiedOnAlreadyIsNotCutAndKeepsItsLength) {
  MakeScore(1, 2);
  ECNote* note = Raw(M(1, 1), 384, 512);
  ECNote* next = Written(M(1, 2), 0, "C4", 256);
  Tie(note, next);
  Value(1, 1);
  EXPECT_EQ(512, Data(note)->GetTickDuration(1));
  EXPECT_EQ(2u, Listed(M(1, 1)->GetChildren()).size());  // the note and the tie, no piece
  EXPECT_TRUE(LockFree());
}

TEST_F(NoteValueTest, ARestPieceReusesTheRestOfItsVoiceStandingThere) {
  MakeScore(1, 1);
  DirtyRect dirty;
  dirty.Enable(1);
  for (int edit = 0; edit < 2; ++edit) {
    SCOPED_TRACE(edit ? "while editing" : "loading");
    perf->Lock();
    M(1, 1)->RemoveChildren(1);
    perf->Unlock();
    pass.SetUpdateRect(edit ? &dirty : nullptr);
    ECRest* rest = WrittenRest(M(1, 1), 256, 512);
    ECRest* otherVoice = WrittenRest(M(1, 1), 512, 512, 0, 1);
    ECRest* standing = WrittenRest(M(1, 1), 512, 512);
    for (ECRest* r : {otherVoice, standing}) dynamic_cast<DCsvRest*>(Data(r))->SetWholeRest(1);
    MCTime measureTime = *M(1, 1)->GetTime();
    DCsvNotate* piece = pass.SplitNote(Data(rest), 512, measureTime);
    EXPECT_EQ(256, Data(rest)->GetTickDuration(1));
    EXPECT_TRUE(dynamic_cast<DCsvRest*>(Data(otherVoice))->IsWholeRest());
    if (edit) {
      EXPECT_EQ(nullptr, piece);
      EXPECT_FALSE(dynamic_cast<DCsvRest*>(Data(standing))->IsWholeRest());
    } else {
      ASSERT_NE(nullptr, piece);
      EXPECT_EQ(512, piece->GetTickStart(1));
      EXPECT_EQ(256, piece->GetTickDuration(1));
      EXPECT_GE(pass.DoSplit(Data(rest), piece, M(1, 1), MeterOf(M(1, 1)), Staff(1), 0), 0);
      EXPECT_EQ(M(1, 1), piece->GetOwner()->GetParents().GetHead());
    }
  }
}
}  // namespace

}  // namespace note_value_test
