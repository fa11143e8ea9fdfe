// Re-notation after clef and key edits: kernwood's commands in undo steps
// on a notated score; the notation state after phase 0, the notation text
// after the batch, and undo and redo against the tree picture.
#include "grafton/DCsvClef.h"
#include "grafton/DCsvKey.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECBarline.h"
#include "renotate_structure_support.h"

namespace renotate_structure_test {

namespace {

class ClefKeyRenotate : public RenotateTest {
 protected:
  // Quarter notes C4 D4 E4 F#4 in every measure of one staff; every
  // conductor measure ends in a single barline.
  void Build(int measures = 4, int sharpsAtZero = -1) {
    MakeRaw(1, measures);
    for (int m = 1; m <= measures; ++m) {
      auto* barline = new ECBarline;
      barline->SetBarlineType(0);
      barline->SetBarlinePos(1);
      barline->SetTime(M(0, m)->GetTime());
      M(0, m)->AddChild(barline, 1);
    }
    if (sharpsAtZero >= 0) {
      auto* key = new ECKey((BYTE)sharpsAtZero, 0, 0);
      key->SetVoiceTrack(0, 1);
      MCTime zero(0.0f);
      key->SetTime(&zero);
      M(1, 1)->AddChild(key, 1);
    }
    for (int m = 1; m <= measures; ++m)
      for (int beat = 0; beat < 4; ++beat) Played(M(1, m), 4.0f * (m - 1) + beat, 1.0f, 60 + 2 * beat);
    Notate();
  }
  template <class E>
  E* Sign(E* sign, float time, int hand = 0) {
    sign->SetVoiceTrack(hand ? 4 : 0, 1);
    sign->SetHand((BYTE)hand);
    MCTime at(time);
    sign->SetTime(&at);
    return sign;
  }
  ECMeasure* MeasureAt(float time) { return conductor->GetMeasure(1, MCTime(time), 0, 1); }
  // The end barline types of the conductor measures.
  std::string Barlines() {
    std::string out;
    for (int m = 1; m <= conductor->GetMaxMeasureNumber(); ++m)
      if (EventList* kids = M(0, m)->GetChildren())
        for (POSITION pos = kids->GetHeadPosition(); pos;)
          if (auto* barline = dynamic_cast<ECBarline*>(kids->GetNext(pos)))
            if (barline->GetBarlinePos() == 1) out += std::to_string(barline->GetBarlineType());
    return out;
  }
  int Accidentals(int first, int last) {
    ACFindEvents find(1);
    find.AddEvtType(1);
    for (int m = first; m <= last; ++m) find.Apply(M(1, m));
    return find.GetEventCount();
  }
};

// A clef at time zero keeps its full size, a later one is drawn small; a
// percussion clef makes the staff a drum staff and any other clef on a drum
// staff makes it plain again. The type goes with the step: undo puts the old
// one back, redo the new one.
TEST_F(ClefKeyRenotate, AddedClefsSizeAndStaffType) {
  const struct {
    int type;
    float time;
    int typeBefore;
    int fullSize;
    int typeAfter;
    const char* state;
  } rows[] = {
      {3, 0.0f, 0, 1, 0, "range 6 track 1 0-max/0-16 bits 16 paginate 15"},
      {3, 8.0f, 0, 0, 0, "range 6 track 1 8-max/8-16 bits 16 paginate 15"},
      {8, 8.0f, 0, 0, 3, "range 6 track 1 0-max/0-max bits 16 paginate 15"},
      {0, 8.0f, 3, 0, 0, "range 6 track 1 0-max/0-max bits 16 paginate 15"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type * 100 + (int)row.time);
    Fresh(&row != rows);
    Build();
    Staff(1)->SetStaffType(row.typeBefore);
    const std::string tree = TreePicture(perf), text = Texts(1);
    ECClef* clef = Sign(new ECClef((BYTE)row.type), row.time);
    clef->Ref();
    Edit(new CCAddClef(clef, MeasureAt(row.time)));
    EXPECT_EQ(row.state, prepared);
    auto* data = dynamic_cast<DCsvClef*>(clef->GetData(2, 0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(row.fullSize, data->IsFullSize());
    EXPECT_EQ(row.typeAfter, Staff(1)->GetStaffType());
    // The voice table a drum staff's notation leaves is no part of the tree:
    // only the tree is compared where the staff type changes.
    ExpectUndoRedo(tree, text);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(row.typeBefore, Staff(1)->GetStaffType()) << "undo";
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(row.typeAfter, Staff(1)->GetStaffType()) << "redo";
    clef->Unref(1);
  }
}

// A clef added and removed re-notates its span; the notation text shows it.
TEST_F(ClefKeyRenotate, AddedAndRemovedClefsRenotateTheirSpan) {
  Build();
  const std::string tree = TreePicture(perf), text = Texts(1);
  ECClef* clef = Sign(new ECClef(3), 8.0f);
  clef->Ref();
  Edit(new CCAddClef(clef, M(1, 3)));
  EXPECT_EQ(
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F#4*/4 | m2 v0: C4/4 D4/4 E4/4 F#4*/4 | m3 clef:F v0: C4/4 D4/4 "
      "E4/4 F#4*/4 | m4 v0: C4/4 D4/4 E4/4 F#4*/4",
      Texts(1));
  ExpectUndoRedo(tree, text);
  const std::string withClef = TreePicture(perf), textWithClef = Texts(1);
  Edit(new CCRemoveClef(clef));
  EXPECT_EQ("range 6 track 1 8-max/8-16 bits 16 paginate 15", prepared);
  EXPECT_EQ(text, Texts(1));
  ExpectUndoRedo(withClef, textWithClef);
  clef->Unref(1);
}

// Editing a clef: the same type changes nothing; another type inside its
// measure starts the range at the measure; a percussion clef edited into
// another type makes the staff plain.
TEST_F(ClefKeyRenotate, EditedClefs) {
  Build();
  ECClef* clef = Sign(new ECClef(0), 9.0f);
  M(1, 3)->AddChild(clef, 1);
  ECClef same(0), bass(3);
  CNotateInfo& info = probe.GetNotateInfo();
  EXPECT_EQ(1, probe.PrepareEditClef(nullptr, clef, &same));
  EXPECT_EQ("range 7 time null-null measures null-null bits 0 paginate 4", StateText(info));
  EXPECT_EQ(1, probe.PrepareEditClef(nullptr, clef, &bass));
  EXPECT_EQ("range 6 track 1 8-max/8-max bits 16 paginate 15", StateText(info));
  info.Reset();
  clef->SetClefType(8);
  Staff(1)->SetStaffType(3);
  EXPECT_EQ(1, probe.PrepareEditClef(nullptr, clef, &bass));
  EXPECT_EQ(0, Staff(1)->GetStaffType());
  ECClef loose(3);
  EXPECT_EQ(0, probe.PrepareEditClef(nullptr, &loose, &same)) << "a clef in no measure";
}

// Keys added: one without accidentals after three sharps shows their
// naturals; at the time of the key before it replaces that one and compares
// with the one before that (none: an empty signature); a key at time zero or
// inside the first measure starts the range at time zero, a later one a
// measure before it.
TEST_F(ClefKeyRenotate, AddedKeys) {
  const struct {
    int sharpsAtZero;
    float time;
    int sharps;
    int shown;
    int cancels;
    const char* state;
    const char* barlines;
    int firstCleared;
  } rows[] = {
      {3, 8.0f, 0, 3, 1, "range 6 track 1 4-max/4-16 bits 16 paginate 15", "0100", 3},
      {3, 0.0f, 0, 0, 0, "range 6 track 1 0-max/0-16 bits 16 paginate 15", "0000", 1},
      {0, 8.0f, 2, 2, 0, "range 6 track 1 4-max/4-16 bits 16 paginate 15", "0100", 3},
      {0, 2.0f, 2, 2, 0, "range 6 track 1 0-max/0-16 bits 16 paginate 15", "1000", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sharpsAtZero * 100 + (int)row.time);
    Fresh(&row != rows);
    Build(4, row.sharpsAtZero);
    const std::string tree = TreePicture(perf), text = Texts(1);
    const int accidentals = Accidentals(row.firstCleared, 4);
    ECKey* key = Sign(new ECKey((BYTE)row.sharps, 0, 0), row.time);
    key->Ref();
    Edit(new CCAddKey(key, MeasureAt(row.time)));
    EXPECT_EQ(row.state, prepared);
    EXPECT_EQ(accidentals, discarded) << "the accidentals of the key's span";
    EXPECT_EQ(row.barlines, Barlines());
    auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(row.shown, 8 - data->GetKeyType()) << "a major key is type 8 - balance";
    EXPECT_EQ(row.cancels, data->GetCancelPreviousKey());
    ExpectUndoRedo(tree, text);
    key->Unref(1);
  }
}

// Removing the key between two equal keys takes the next one out too and
// re-notates to the end of its scope; undo brings both back.
TEST_F(ClefKeyRenotate, RemovedKeyBetweenEqualKeys) {
  Build(4, 2);
  ECKey* middle = Sign(new ECKey(3, 0, 0), 8.0f);
  ECKey* last = Sign(new ECKey(2, 0, 0), 12.0f);
  middle->Ref();
  Edit(new CCAddKey(middle, M(1, 3)));
  Edit(new CCAddKey(last, M(1, 4)));
  const std::string tree = TreePicture(perf), text = Texts(1);
  EXPECT_NE(std::string::npos, text.find("m4 key:2#")) << text;
  EXPECT_EQ("0110", Barlines());
  Edit(new CCRemoveKey(middle));
  EXPECT_EQ("0000", Barlines()) << "before the removed key and before the one it took along";
  EXPECT_EQ("range 6 track 1 4-12/4-max bits 16 paginate 15", prepared);
  EXPECT_EQ(std::string::npos, Texts(1).find("key:3#")) << Texts(1);
  EXPECT_EQ(std::string::npos, Texts(1).find("m4 key")) << Texts(1);
  ExpectUndoRedo(tree, text);
  middle->Unref(1);
}

// On a grand staff a key of one hand queues the other hand's key only when
// that one starts at exactly the same time.
TEST_F(ClefKeyRenotate, GrandStaffQueuesTheOtherHandsKeyAtTheSameTime) {
  const struct {
    float lower, upper;
    int queued;
  } rows[] = {{8.0f, 8.0f, 1}, {8.0f, 12.0f, 0}, {12.0f, 8.0f, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lower * 100 + row.upper);
    Fresh(&row != rows);
    Build();
    Staff(1)->SetStaffType(1);
    ECKey* lower = Sign(new ECKey(2, 0, 0), row.lower, 1);
    Edit(new CCAddKey(lower, MeasureAt(row.lower)));
    watch = lower;
    Edit(new CCAddKey(Sign(new ECKey(3, 0, 0), row.upper), MeasureAt(row.upper)));
    EXPECT_EQ(row.queued, watchQueued);
    watch = nullptr;
  }
}

// Editing a key's mode alone re-notates nothing; its accidentals re-notate
// its span from the measure before.
TEST_F(ClefKeyRenotate, EditedKeys) {
  Build();
  ECKey* key = Sign(new ECKey(2, 0, 0), 8.0f);
  key->Ref();
  Edit(new CCAddKey(key, M(1, 3)));
  CNotateInfo& info = probe.GetNotateInfo();
  ECKey minor(2, 0, 1), flats(0, 3, 0);
  EXPECT_EQ(1, probe.PrepareEditKey(nullptr, key, &minor));
  EXPECT_EQ("range 7 time null-null measures null-null bits 0 paginate 4", StateText(info));
  EXPECT_EQ(1, probe.PrepareEditKey(nullptr, key, &flats));
  EXPECT_EQ("range 6 track 1 4-max/4-16 bits 16 paginate 15", StateText(info));
  EXPECT_EQ(8 + 3, dynamic_cast<DCsvKey*>(key->GetData(2, 0))->GetKeyType());
  info.Reset();
  key->Unref(1);
}

// Mend: a key change inside the first measure has no measure before it;
// the range starts at time zero.
TEST_F(ClefKeyRenotate, KeyChangeInsideTheFirstMeasureStartsAtZero) {
  Build();
  const struct {
    float time;
    float start;
  } rows[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}, {6.0f, 4.0f}, {8.0f, 4.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.time);
    MCTime time(row.time), start(row.time);
    probe.ExtendKeyChangeStart(time, start);
    EXPECT_EQ(row.start, time.GetSeconds());
    EXPECT_EQ(row.start, start.GetSeconds());
  }
}

// Clef and key edits as the edit command brings them: a percussion clef
// edited into a treble clef makes the staff plain, a key's accidentals
// re-notate from the measure before it; the staff type goes with the step.
TEST_F(ClefKeyRenotate, EditCommandsOnClefsAndKeys) {
  Build();
  ECKey* key = Sign(new ECKey(2, 0, 0), 4.0f);
  Edit(new CCAddKey(key, M(1, 2)));
  ECClef* clef = Sign(new ECClef(8), 8.0f);
  Edit(new CCAddClef(clef, M(1, 3)));
  ASSERT_EQ(3, Staff(1)->GetStaffType());
  std::string tree = TreePicture(perf);
  const std::string text0 = Texts(1);
  auto* edit = new CCEdit;
  static_cast<ECClef*>(edit->EditEvent(clef)->GetNewEvent())->SetClefType(0);
  Edit(edit);
  EXPECT_EQ("range 6 track 1 0-max/0-max bits 16 paginate 15", prepared) << "the whole staff spelled again";
  EXPECT_EQ(0, clef->GetClefType());
  EXPECT_EQ(0, Staff(1)->GetStaffType());
  ExpectUndoRedo(tree, text0);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(3, Staff(1)->GetStaffType()) << "undo";
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(0, Staff(1)->GetStaffType()) << "redo";

  tree = TreePicture(perf);
  const std::string text = Texts(1);
  edit = new CCEdit;
  auto* flats = static_cast<ECKey*>(edit->EditEvent(key)->GetNewEvent());
  flats->SetNumSharps(0);
  flats->SetNumFlats(2);
  Edit(edit);
  EXPECT_EQ("range 6 track 1 0-max/0-16 bits 16 paginate 15", prepared);
  EXPECT_NE(std::string::npos, Texts(1).find("key:2b")) << Texts(1);
  ExpectUndoRedo(tree, text);
}

}  // namespace

}  // namespace renotate_structure_test
