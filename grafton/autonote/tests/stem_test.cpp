// Stems: by pitch against the clef's middle line in a hand of one voice, by
// voice parity where voices share a hand, grace notes, the user's direction,
// lengths, and the measures a selection touches. Also the notation of a
// group's fragment, which runs the passes in their order.
#include <string>
#include <vector>

#include "grafton/ACDraw.h"
#include "grafton/ANFragment.h"
#include "kernwood/kinds/ECGroup.h"
#include "spelling_support.h"

namespace stem_test {

namespace {

enum : int { kTrebleClef = 0, kBassClef = 3 };

class StemTest : public SpellingTest {
 protected:
  void SetUp() override {
    SpellingTest::SetUp();
    Score(2, 2);
    for (int s : {1, 2}) Clef(M(s, 1), kTrebleClef);
  }
  // Direction and length of the stem; "dirty" while not done.
  static std::string StemOf(ECBase* e) {
    DCsvNotate* d = Data<DCsvNotate>(e);
    if (d->StemDirty()) return "dirty";
    return std::string(d->GetStemDirection() ? "down" : "up") + std::to_string(d->GetStemLength(1)) +
           (d->IsStemHidden() ? " hidden" : "");
  }
  static ECNote* Hidden(ECNote* note) {
    Data<DCsvNotate>(note)->HideStem(1, 0, 1);
    return note;
  }
};

TEST_F(StemTest, OneVoiceByPitchSeveralByVoice) {
  const struct {
    const char* name;
    const char* pitch;
    int voice;
    int voices;  // voice table mask
    const char* stem;
  } cases[] = {
      {"above the middle line", "C5", 0, 1, "down7"},
      {"on it", "B4", 0, 1, "down7"},
      {"below it", "A4", 0, 1, "up7"},
      {"8 steps below", "A3", 0, 1, "up8"},
      {"8 steps above", "C6", 0, 1, "down8"},
      {"6 steps below", "C4", 0, 1, "up7"},
      {"voice 0 of two, high", "C6", 0, 3, "up6"},
      {"voice 1 of two, low", "A3", 1, 3, "down6"},
  };
  for (const auto& c : cases) {
    ECMeasure* m = M(1, 1);
    ECNote* note = Hidden(Written(m, 0, c.pitch, kQuarter, 0, c.voice));
    Voices(m, c.voices);
    Data<DCsvMeasure>(m)->SetStemDirty(1);
    stem.DoMeasure(Staff(1), m, nullptr);
    EXPECT_EQ(c.stem, StemOf(note)) << c.name;
    EXPECT_FALSE(Data<DCsvMeasure>(m)->StemDirty());
    m->RemoveChild(note, 1);
  }
}

TEST_F(StemTest, GrandStaffHandsGraceNotesAndTheUsersDirection) {
  Staff(1)->SetStaffType(1);
  ECMeasure* m = M(1, 1);
  Clef(m, kBassClef, 1);
  ECNote* upper = Written(m, 0, "A4", kQuarter, 0, 0);  // below B4: up
  ECNote* lower = Written(m, 0, "E3", kQuarter, 0, 4);  // above D3: down
  ECGraceNote* grace = Grace(upper, "C6", 64);
  Voices(m, 0x11, 1);
  stem.DoMeasure(Staff(1), m, nullptr);
  EXPECT_EQ("up7 down7 up6", StemOf(upper) + " " + StemOf(lower) + " " + StemOf(grace));

  // Two voices in a hand: by parity, but a direction the user set stays.
  ECMeasure* two = M(2, 1);
  ECNote* mine = Written(two, 0, "A3", kQuarter, 0, 0);
  Data<DCsvNotate>(mine)->SetStemDirection(1, 1);
  ECNote* other = Written(two, 0, "C6", kQuarter, 0, 1);
  ECGraceNote* graceOfTwo = Grace(other, "C5", 64);
  Voices(two, 3);
  stem.DoMeasure(Staff(2), two, nullptr);
  EXPECT_EQ("down6 down6 down6", StemOf(mine) + " " + StemOf(other) + " " + StemOf(graceOfTwo));
}

// A chord's outer notes are worked out once for its direction, length and
// shown stem; stemmed again after a respelling that makes its bottom note
// the top, it takes them afresh.
TEST_F(StemTest, AChordRespelledIsStemmedFromItsNewOuterNotes) {
  ECMeasure* m = M(1, 1);
  Voices(m, 1);
  ECChord* chord = WrittenChord(m, 0, {"C4", "E4", "G4"}, kQuarter);
  std::vector<ECBase*> notes;
  for (POSITION pos = chord->GetChildren()->GetHeadPosition(); pos;)
    notes.push_back(chord->GetChildren()->GetNext(pos));
  ASSERT_EQ(3u, notes.size());
  auto shown = [&] {
    std::string out;
    for (ECBase* note : notes) out += Data<DCsvNotate>(note)->IsStemHidden() ? "-" : "|";
    return out;
  };
  stem.DoMeasure(Staff(1), m, nullptr);
  EXPECT_EQ("up7", StemOf(chord));
  EXPECT_EQ("|--", shown());  // the bottom note, C4, shows it

  Data<DCsvNotate>(notes[0])->GetSpelling().SetPitch(84, 0, 0);  // C6: now the top
  for (ECBase* e : {(ECBase*)chord, notes[0], notes[1], notes[2]}) Data<DCsvNotate>(e)->SetStemDirty(1);
  Data<DCsvMeasure>(m)->SetStemDirty(1);
  stem.DoMeasure(Staff(1), m, nullptr);
  EXPECT_EQ("down7", StemOf(chord));
  EXPECT_EQ("|--", shown());  // the top note, C6, shows it
}

TEST_F(StemTest, SelectionsDoTheMeasuresTheyTouch) {
  for (int s : {1, 2})
    for (int m : {1, 2}) Voices(M(s, m), 1);
  ECNote* a = Written(M(1, 1), 0, "C5", kQuarter);
  ECNote* stray = Written(M(1, 1), 256, "C5", kQuarter);
  stray->SetVoiceTrack(0, 9);  // a track without a staff
  ECNote* b = Written(M(2, 1), 0, "A4", kQuarter);
  ECNote* clean = Written(M(2, 2), 0, "A4", kQuarter);
  Data<DCsvMeasure>(M(2, 2))->SetStemDirty(0);
  ECNote* untouched = Written(M(1, 2), 0, "A4", kQuarter);
  ANBase::EventList list;
  for (ECBase* e : {(ECBase*)a, (ECBase*)stray, (ECBase*)b, (ECBase*)clean}) list.AddTail(e);
  stem.StemSelection(list);
  EXPECT_EQ("down7 up7 dirty dirty", StemOf(a) + " " + StemOf(b) + " " + StemOf(clean) + " " + StemOf(untouched));

  // The other forms do the elements given, in the measure of the first.
  ECNote* c = Written(M(1, 2), 256, "D4", kQuarter);
  list.RemoveAll();
  list.AddTail(untouched);
  stem.DoSelection(Staff(1), list);
  list.RemoveAll();
  list.AddTail(c);
  stem.StemSelection(Staff(1), M(1, 2), list);
  EXPECT_EQ("up7 up7", StemOf(untouched) + " " + StemOf(c));
  list.RemoveAll();
  stem.DoSelection(Staff(1), list);  // nothing for an empty selection
}

// A fragment held by a group (a palette button) is notated by the function
// the drawing action calls: every pass in its order, spelled, filled with
// rests and stemmed.
TEST_F(StemTest, AGroupsFragmentIsNotated) {
  ANFragment::Install();
  ASSERT_EQ(&ANFragment::Notate, ACDrawInRect::s_pfnNotate);
  auto* group = new ECGroup;
  group->Ref();
  auto* staff = new ECStaff;
  group->AddChild(staff, 1);
  auto* measure = new ECMeasure;
  MCTime zero(0.0f);
  measure->SetTime(&zero);
  staff->AddChild(measure, 1);
  group->GetData(2, 1);
  measure->GetData(2, 1);
  Clef(measure, kTrebleClef);
  Key(measure, 0, 0);
  Voices(measure, 1);
  ECNote* low = Sounding(measure, 0, 63);
  ECNote* high = Sounding(measure, 256, 73);
  ACDrawInRect::s_pfnNotate(group);
  EXPECT_EQ("Eb4 C#5", Spelled(low) + " " + Spelled(high));
  EXPECT_EQ("up7 down7", StemOf(low) + " " + StemOf(high));
  EXPECT_NE(nullptr, AccidentalOf(high));
  // The rest pass filled the half the notes leave under the 4/4 made for it.
  EXPECT_EQ("m0 clef:G key:0 v0: Eb4*/4 C#5*/4 r/2", NotationText(measure));
  ANFragment::Notate(nullptr);
  ACDrawInRect::s_pfnNotate = nullptr;
  group->RemoveChildren(1);
  group->Unref(1);
}

}  // namespace

}  // namespace stem_test
