// Value edits (per-view data, filters, durations, times) and graph edits
// through the pipeline, with undo and redo.
#include <gtest/gtest.h>

#include <functional>

#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/DCBase.h"
#include "structure_support.h"

namespace valueedit_test {

using namespace structure;

// Per-view data with one value of its own.
class ValueEditData : public DCBase {
  DECLARE_DYNCREATE(ValueEditData)
 public:
  // IMPLEMENT_DYNCREATE makes objects through the default constructor, so one must stay available.
  ValueEditData() = default;
  // A source of another class, or null, makes the cast give null and leaves value as it was. The
  // base class's Copy is not called, so value is all that is carried over.
  DCBase* Copy(CObject* source) override {
    if (ValueEditData* other = dynamic_cast<ValueEditData*>(source)) value = other->value;
    return this;
  }
  int value = 0;
};
IMPLEMENT_DYNCREATE(ValueEditData, DCBase)

namespace {

// The builders must be public here because a lambda in a TEST_F body has the rights of the derived
// test class, and those reach a protected member only through that class's own type, not through
// the ValueEditTest* the lambda is handed.
class ValueEditTest : public StructureTest {
 protected:
  // Besides the framework's own call, the table tests run this again for each case, so whatever a
  // case needs from a fresh score has to be built here.
  void SetUp() override {
    StructureTest::SetUp();
    Build(1, 32);
  }

 public:  // for the case tables' builders
  using StructureTest::M;
  using StructureTest::Note;
  // Puts the tuplet into the measure first and then fills it with evenly spaced notes: time 1,
  // three notes and step 0.5 give notes at 1, 1.5 and 2.
  ECTuplet* Tuplet(ECMeasure* measure, float time, int notes, float step) {
    ECTuplet* tuplet = new ECTuplet;
    MCTime t(time);
    tuplet->SetTime(&t);
    tuplet->SetVoiceTrack(0, 1);
    measure->AddChild(tuplet, 1);
    for (int i = 0; i < notes; ++i) Note(tuplet, time + step * (float)i, 0.5f);
    return tuplet;
  }
  // Keeps the order of the parent's children and gives an empty vector when no child matches, so a
  // caller that uses front() must know that a match exists.
  std::vector<ECBase*> ChildrenOfKind(ECBase* parent, int id) {
    std::vector<ECBase*> out;
    for (ECBase* c : Listed(parent->GetChildren()))
      if (c->GetEventId() == id) out.push_back(c);
    return out;
  }
};

// Walks one value through 5, 7 and 9 with the same command. Undo must land on 5, the value before
// the first step, and not on the 7 in between.
TEST_F(ValueEditTest, EditingDataTwiceSavesTheFirstValue) {
  ECNote* note = Note(M(1, 1), 1.0f);
  ValueEditData* data = new ValueEditData;
  data->value = 5;
  data->SetOwner(note);
  note->GetData().SetAtGrow(0, data);
  CCEditData* edit = new CCEditData;
  // The test's own reference lets it go on using the command after Step, Undo and Redo; the Unref
  // at the end gives it back.
  edit->Ref();
  // The value goes into the item's new data, and the object on the note is read only after Step
  // has applied it.
  static_cast<ValueEditData*>(edit->EditData(data, 0)->GetNewData())->value = 7;
  EXPECT_EQ(1, edit->GetEditList().GetCount());
  // This command takes data objects, not elements: asking it for an item for the note gives null.
  EXPECT_EQ(nullptr, edit->EditEvent(note));
  Step(edit);
  EXPECT_EQ(7, data->value);
  static_cast<ValueEditData*>(edit->EditData(data, 0)->GetNewData())->value = 9;
  Step(edit);  // the same command again: the first saved value stays
  EXPECT_EQ(9, data->value);
  EXPECT_EQ(5, static_cast<ValueEditData*>(edit->EditData(data, 0)->GetOldData())->value);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(5, data->value);
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(9, data->value);
  edit->Unref(1);

  // Outside an undo group nothing is saved, and undo applies nothing.
  CCEditData* unsaved = new CCEditData;
  unsaved->Ref();
  static_cast<ValueEditData*>(unsaved->EditData(data, 0)->GetNewData())->value = 11;
  unsaved->SetSynchronous(1);
  unsaved->Apply(perf);
  // Undo is called on the command itself, because without a group there is no recorded step for
  // perf to undo. The 11 written by Apply therefore stays.
  unsaved->Undo();
  EXPECT_EQ(11, data->value);
  unsaved->Unref(1);
}

TEST_F(ValueEditTest, EditingAFilterIsUndone) {
  LCBase filter;
  filter.SetPriority(3);
  CCEditFilter* edit = new CCEditFilter;
  edit->Ref();
  CCEditFilterItem* item = edit->EditFilter(&filter);
  // Asking again for the same filter returns the same item, so both settings written below belong
  // to one edit.
  EXPECT_EQ(item, edit->EditFilter(&filter));
  item->GetNewFilter()->SetPriority(8);
  item->GetNewFilter()->SetEnabled(0);
  Step(edit);
  EXPECT_EQ(8, filter.GetPriority());
  EXPECT_EQ(0, filter.IsEnabled());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(3, filter.GetPriority());
  EXPECT_EQ(1, filter.IsEnabled());
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(8, filter.GetPriority());
  // The filter is a local that ends before the fixture's perf does, so the undo list is emptied
  // while the filter the command names still exists.
  perf->ClearUndo();
  edit->Unref(1);
}

// The end point follows the length: a start at 8 with length 6 puts it at 14, while its own length
// stays 0. Undo brings back 12 and 4.
TEST_F(ValueEditTest, ARampsDurationMovesItsEndPoint) {
  ECTempo* accel = new ECTempo(ECTempo::kAccelerando, MCTime(4.0f));
  ECTempo* end = new ECTempo;
  MCTime eight(8.0f), twelve(12.0f);
  accel->SetTime(&eight);
  end->SetTime(&twelve);
  CTypedPtrList<MCEventList, ECBase*> group;
  // The group is filled in time order, start before end.
  group.AddTail(accel);
  group.AddTail(end);
  Tempi()->AddChild(accel, 1);
  Tempi()->AddChild(end, 1);
  accel->SetAnchor(1);
  accel->SetAnchorHead(1);
  end->SetAnchor(1);
  Tempi()->AddAnchorGroup(&group);
  MCTime six(6.0f);
  CCEditDuration* edit = new CCEditDuration(accel, &six);
  edit->Ref();
  // The edit is still applied when this helper returns, so the checks after it see the new values
  // and one Undo remains to be taken.
  StepAndRoundTrip(edit);
  EXPECT_EQ(14.0f, T(end));
  EXPECT_EQ(0.0f, end->GetDuration()->GetSeconds());
  EXPECT_EQ(6.0f, accel->GetDuration()->GetSeconds());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(12.0f, T(end));
  EXPECT_EQ(4.0f, accel->GetDuration()->GetSeconds());
  edit->Unref(1);
}

// Length 10 from 8 moves the group's end from 12 to 18, past the ungrouped element at 16. The
// children must then be re-sorted, since an envelope that kept the old order would have 18 before
// 16.
TEST_F(ValueEditTest, AGroupThatGrowsPastAPointLeavesTheEnvelopeInOrder) {
  ECEnvelope* env = new ECEnvelope;
  Staff(1)->AddChild(env, 1);
  ECDynamic* cresc = new ECDynamic(11, MCTime(4.0f));
  ECDynamic* end = new ECDynamic(11, MCTime(0.0f));
  ECDynamic* later = new ECDynamic(5, MCTime(0.0f));
  float t = 8.0f;
  for (ECDynamic* d : {cresc, end, later}) {
    MCTime at(t);
    d->SetTime(&at);
    env->AddChild(d, 1);
    t += 4.0f;  // 8, 12, 16
  }
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(cresc);
  group.AddTail(end);
  env->AddAnchorGroup(&group);
  MCTime ten(10.0f);
  CCEditDuration* edit = new CCEditDuration;
  edit->Ref();
  edit->EditDuration(cresc, &ten);
  StepAndRoundTrip(edit);
  EXPECT_EQ((std::vector<ECBase*>{cresc, later, end}), Listed(env->GetChildren()));
  EXPECT_EQ(18.0f, T(end));
  edit->Unref(1);
}

TEST_F(ValueEditTest, TimeEditsMoveElementsIntoTheirNewPlaces) {
  // Each row builds its own elements and returns the one to move; check gets that same element
  // after the edit. Measures are four quarters long, so 5 lies in the second, 9 in the third and
  // 13 in the fourth.
  struct Case {
    const char* name;
    float to;
    std::function<ECBase*(ValueEditTest*)> build;
    std::function<void(ValueEditTest*, ECBase*)> check;
  };
  const Case cases[] = {
      {"out of a chord within its measure", 2.0f,
       [](ValueEditTest* t) {
         ECChord* chord = new ECChord;
         MCTime zero(0.0f);
         chord->SetTime(&zero);
         t->M(1, 1)->AddChild(chord, 1);
         ECNote* moved = t->Note(chord, 0.0f);
         // The second note stays behind, so the move does not empty the chord.
         t->Note(chord, 0.0f);
         return moved;
       },
       [](ValueEditTest* t, ECBase* e) {
         EXPECT_EQ((std::vector<ECBase*>{t->M(1, 1)}), Listed(&e->GetParents()));
         EXPECT_EQ(2.0f, T(e));
       }},
      {"into another measure", 9.0f, [](ValueEditTest* t) { return t->Note(t->M(1, 1), 1.0f); },
       [](ValueEditTest* t, ECBase* e) { EXPECT_EQ((std::vector<ECBase*>{t->M(1, 3)}), Listed(&e->GetParents())); }},
      {"a tuplet member into another measure", 13.0f,
       [](ValueEditTest* t) { return t->Tuplet(t->M(1, 1), 1.0f, 3, 0.5f)->GetChildren()->GetTail(); },
       [](ValueEditTest* t, ECBase* e) {
         // The moved member does not land directly in the fourth measure: it gets a tuplet there,
         // starting at its new time 13, while the tuplet in the first measure keeps the other two
         // notes.
         ECBase* copy = e->GetParents().GetHead();
         ASSERT_EQ(66, copy->GetEventId());
         EXPECT_EQ(13.0f, T(copy));
         EXPECT_EQ(t->M(1, 4), copy->GetParents().GetHead());
         EXPECT_EQ(2u, Listed(t->ChildrenOfKind(t->M(1, 1), 66).front()->GetChildren()).size());
       }},
      {"a grace note", 3.0f,
       [](ValueEditTest* t) {
         ECNote* main = t->Note(t->M(1, 1), 1.0f);
         ECGraceNote* grace = new ECGraceNote(MCTime(1.0f), MCTime(0.25f));
         main->AddChild(grace, 1);
         return static_cast<ECBase*>(grace);
       },
       [](ValueEditTest*, ECBase* e) {
         // Only the kind of the parent is checked, not which element it is.
         EXPECT_EQ(37, e->GetParents().GetHead()->GetEventId());
         EXPECT_EQ(3.0f, T(e));
       }},
      {"a beamed note into another measure", 5.0f,
       [](ValueEditTest* t) {
         ECBeam* beam = new ECBeam;
         MCTime zero(0.0f);
         beam->SetTime(&zero);
         t->M(1, 1)->AddChild(beam, 1);
         ECNote* a = t->Note(t->M(1, 1), 0.0f, 0.5f);
         ECNote* b = t->Note(t->M(1, 1), 0.5f, 0.5f);
         // Both notes now have two parents, the measure and the beam. After the move the second
         // note must have left both, which is why its whole parent list is compared.
         beam->AddChild(a, 1);
         beam->AddChild(b, 1);
         return static_cast<ECBase*>(b);
       },
       [](ValueEditTest* t, ECBase* e) { EXPECT_EQ((std::vector<ECBase*>{t->M(1, 2)}), Listed(&e->GetParents())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so the old score is torn down before a new one is
    // made. Elements of the former case are gone after this, and build must come later.
    TearDown();
    SetUp();
    ECBase* e = c.build(this);
    MCTime to(c.to);
    CCEditTime* edit = new CCEditTime(e, &to);
    edit->Ref();
    // Even for the element this command already holds, EditEvent gives null; a time edit is
    // entered through the constructor or EditTime.
    EXPECT_EQ(nullptr, edit->EditEvent(e));
    StepAndRoundTrip(edit);  // undo puts the element back into the places it left
    c.check(this, e);
    edit->Unref(1);
  }
}

// A note that shares its time with the clef and key after it, moved later
// in its measure (the measure sorted by time) and back by Undo: it stands
// before them again, and the other notes of the step keep their places.
TEST_F(ValueEditTest, UndoOfATimeEditGivesTheMeasureItsOrderBack) {
  ECNote* first = Note(M(1, 1), 0.0f, 0.5f);
  Clef(M(1, 1), 0.0f, 0);
  Key(M(1, 1), 0.0f, 1);
  ECNote* second = Note(M(1, 1), 1.0f, 0.5f);
  Note(M(1, 1), 2.0f, 0.5f);
  CCEditTime* edit = new CCEditTime;
  edit->Ref();
  MCTime later(2.0f), earlier(0.0f);
  // The first note goes from 0 to 2, level with the third note, and the second from 1 to 0, level
  // with the clef and key. Both land on a time another child holds, so sorting by time alone could
  // not bring the old order back.
  edit->EditTime(first, &later);
  edit->EditTime(second, &earlier);
  StepAndRoundTrip(edit);
  edit->Unref(1);
}

TEST_F(ValueEditTest, WithoutSavedValuesUndoAppliesNothing) {
  ECNote* note = Note(M(1, 1), 1.0f);
  MCTime two(2.0f), half(0.5f);
  CCEditTime* time = new CCEditTime(note, &two);
  CCEditDuration* duration = new CCEditDuration(note, &half);
  // The casts give the braced list one element type, which the loop needs to deduce it. Each
  // command is applied and undone before the next, and both changes must remain on the note.
  for (CCBase* edit : {static_cast<CCBase*>(time), static_cast<CCBase*>(duration)}) {
    edit->Ref();
    edit->SetSynchronous(1);
    edit->Apply(perf);  // outside an undo group: nothing saved
    edit->Undo();
    edit->Unref(1);
  }
  EXPECT_EQ(2.0f, T(note));
  EXPECT_EQ(0.5f, note->GetDuration()->GetSeconds());
}

// A time held as bar/pulse/tick is placed by the measure it names, whether
// it is the old time that undo puts back or the new one.
TEST_F(ValueEditTest, ATimeHeldAsBarPulseTickKeepsTheElementsMeasure) {
  struct Case {
    const char* name;
    bool oldHeldAsBars;  // else the new time is held as bars
    float to;            // the new time in quarters, when the old is held as bars
    int measure;         // where the element is after the edit
  };
  const Case cases[] = {
      {"old time as bars, edit within its measure", true, 9.0f, 3},
      {"old time as bars, edit into another measure", true, 13.0f, 4},
      {"new time as bars", false, 0.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Bars count from 0 here, so bar 2 is the third measure and begins at quarter 2 * 4 = 8.
    MCTime bars(2, 0, 0, MCTime::GlobalPPQ);
    // Normalising changes the object it is given, so it works on a copy and leaves bars in its
    // bar/pulse/tick form.
    MCTime quarters(bars);
    Meters()->GetNormalizedTime(quarters);
    ASSERT_EQ(MCTime::kNormalized, quarters.GetMode());
    ASSERT_EQ(8.0f, quarters.GetSeconds());  // the start of the third measure
    ECNote* note = Note(M(1, c.oldHeldAsBars ? 3 : 1), 1.0f);
    MCTime to(c.to);
    if (c.oldHeldAsBars) {
      // The note was placed in the third measure above, so this changes how its time is held but
      // not where it belongs.
      note->SetTime(&bars);
    } else {
      // The row's number is replaced here and plays no part in this case.
      to = bars;
    }
    CCEditTime* edit = new CCEditTime(note, &to);
    edit->Ref();
    StepAndRoundTrip(edit);
    EXPECT_EQ((std::vector<ECBase*>{M(1, c.measure)}), Listed(&note->GetParents()));
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ((std::vector<ECBase*>{M(1, c.oldHeldAsBars ? 3 : 1)}), Listed(&note->GetParents()));
    // Undo must give back the time in the form it had, not an equal time in quarters.
    EXPECT_EQ(c.oldHeldAsBars ? MCTime::kBarPulseTick : MCTime::kNormalized, note->GetTime()->GetMode());
    edit->Unref(1);
  }
}

// Notes at 1, 1.5 and 2 go to 9, 9.5 and 10 in one command. They must share one new tuplet in the
// third measure, not get one each, and the emptied tuplet must leave the first.
TEST_F(ValueEditTest, MembersThatMoveTogetherStayInOneTuplet) {
  ECTuplet* tuplet = Tuplet(M(1, 1), 1.0f, 3, 0.5f);
  std::vector<ECBase*> notes = Listed(tuplet->GetChildren());
  CCEditTime* edit = new CCEditTime;
  edit->Ref();
  for (size_t i = 0; i < notes.size(); ++i) {
    MCTime to(9.0f + 0.5f * (float)i);
    edit->EditTime(notes[i], &to);
  }
  StepAndRoundTrip(edit);
  // The tuplet is looked up afresh, so the test does not depend on whether the one in the third
  // measure is the same object as before.
  std::vector<ECBase*> tuplets = ChildrenOfKind(M(1, 3), 66);
  ASSERT_EQ(1u, tuplets.size());
  EXPECT_EQ(notes, Listed(tuplets[0]->GetChildren()));
  EXPECT_EQ(9.0f, T(tuplets[0]));
  EXPECT_TRUE(ChildrenOfKind(M(1, 1), 66).empty());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(M(1, 1), tuplet->GetParents().GetHead());  // the tuplet itself is back
  EXPECT_EQ(notes, Listed(tuplet->GetChildren()));
  edit->Unref(1);
}

// Here the end point holds and the length gives way: moving the start from 8 to 6 with the end at
// 12 makes the length 12 - 6 = 6. An edit of the length does the reverse and moves the end.
TEST_F(ValueEditTest, MovingTheFirstAnchorOfARampKeepsItsEnd) {
  ECTempo* rit = new ECTempo(ECTempo::kRitardando, MCTime(4.0f));
  ECTempo* end = new ECTempo;
  MCTime eight(8.0f), twelve(12.0f);
  rit->SetTime(&eight);
  end->SetTime(&twelve);
  Tempi()->AddChild(rit, 1);
  Tempi()->AddChild(end, 1);
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(rit);
  group.AddTail(end);
  Tempi()->AddAnchorGroup(&group);
  MCTime six(6.0f);
  CCEditTime* edit = new CCEditTime(rit, &six);
  edit->Ref();
  StepAndRoundTrip(edit);
  EXPECT_EQ(6.0f, T(rit));
  EXPECT_EQ(6.0f, rit->GetDuration()->GetSeconds());
  EXPECT_EQ(12.0f, T(end));
  edit->Unref(1);
}

// The inspector writes a hairpin's start and length as one step, the start
// as bar/pulse/tick (bar 2 from 0, quarter 4). Undo gives back the length and
// the end point; redo writes them again.
TEST_F(ValueEditTest, StartAndLengthOfAHairpinInOneStepAreUndone) {
  ECEnvelope* env = new ECEnvelope;
  Staff(1)->AddChild(env, 1);
  ECDynamic* cresc = new ECDynamic(11, MCTime(4.0f));
  ECDynamic* end = new ECDynamic(11, MCTime(0.0f));
  MCTime bar2(1, 0, 0, (int)MCTime::GlobalPPQ), eight(8.0f);
  cresc->SetTime(&bar2);
  end->SetTime(&eight);
  env->AddChild(cresc, 1);
  env->AddChild(end, 1);
  CTypedPtrList<MCEventList, ECBase*> group;
  group.AddTail(cresc);
  group.AddTail(end);
  env->AddAnchorGroup(&group);
  // newEnd is start plus length: 4 + 2 = 6 for the first two rows. In the last, bar 1 pulse 2 is
  // quarter 6, and 6 + 1 = 7; keeping the old end at 8 would have given length 2 instead of the
  // written 1.
  struct Case {
    const char* name;
    MCTime start;
    float length, newEnd;
  } cases[] = {
      {"start written unchanged", MCTime(1, 0, 0, (int)MCTime::GlobalPPQ), 2.0f, 6.0f},
      {"start as quarters", MCTime(4.0f), 2.0f, 6.0f},
      {"start moved", MCTime(1, 2, 0, (int)MCTime::GlobalPPQ), 1.0f, 7.0f},
  };
  // The rows share one hairpin that is not rebuilt, so each must finish undone, back at start 4,
  // length 4 and end 8, for the next row's numbers to hold.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture before(perf);
    MCCommandList commands;
    MCTime start(c.start), length(c.length);
    static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)))->EditTime(cresc, &start);
    static_cast<CCEditDuration*>(commands.GetCommand(24, RUNTIME_CLASS(CCEditDuration)))->EditDuration(cresc, &length);
    commands.SetSynchronous(1);
    // Both commands are applied inside one group, so a single Undo takes back the start and the
    // length together.
    MCCommandMgr::BeginUndo(perf, "step");
    ASSERT_EQ(1, commands.Apply(perf));
    MCCommandMgr::EndUndo(perf);
    // Compared as a time rather than in quarters, so the start is checked against the value the
    // row wrote.
    EXPECT_TRUE(*cresc->GetTime() == c.start);
    EXPECT_EQ(c.length, cresc->GetDuration()->GetSeconds());
    EXPECT_EQ(c.newEnd, T(end));
    const Picture after(perf);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_TRUE(*cresc->GetTime() == bar2) << "the start as it was written";
    EXPECT_EQ(4.0f, cresc->GetDuration()->GetSeconds()) << "the length";
    EXPECT_EQ(8.0f, T(end));
    EXPECT_EQ(0.0f, end->GetDuration()->GetSeconds());
    CTypedPtrList<MCEventList, ECBase*> anchors;
    // The link between start and end must survive as well as their times, since later edits of
    // either one rely on it.
    ASSERT_TRUE(cresc->GetAnchorList(anchors));
    EXPECT_EQ((std::vector<ECBase*>{cresc, end}), Listed(&anchors));
    EXPECT_EQ(before.text, Picture(perf).text);
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, Picture(perf).text);
    EXPECT_EQ(c.length, cresc->GetDuration()->GetSeconds());
    EXPECT_EQ(c.newEnd, T(end));
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, Picture(perf).text) << "after the second undo";
    // With the undo list emptied, the next row's Undo and Redo can meet only its own step.
    perf->ClearUndo();
  }
}

TEST_F(ValueEditTest, UndoingAGraphEditSwapsTheGraphs) {
  ECNote* a = Note(M(1, 2), 4.0f, 0.5f);
  ECNote* b = Note(M(1, 2), 4.5f, 0.5f);
  ECNote* c = Note(M(1, 2), 5.0f, 0.5f);
  // a and b go into a new tuplet, which has no parent yet and so goes into
  // the measure of its track at its time.
  ECTuplet* tuplet = new ECTuplet;
  MCTime four(4.0f);
  tuplet->SetTime(&four);
  tuplet->SetVoiceTrack(0, 1);
  MCEventList members, none;
  members.AddTail(a);
  members.AddTail(b);
  MCPtrList oldGraph, newGraph;
  for (ECNote* n : {a, b}) {
    // An old item is made from the note alone, while a new item also names the tuplet that is to
    // hold the note.
    oldGraph.AddTail(new CCEditGraphItem(n));
    newGraph.AddTail(new CCEditGraphItem(n, tuplet, none));
  }
  CCEditGraph* edit = new CCEditGraph(members);
  edit->Ref();
  // The first argument picks the side: 1 for the old graph, 0 for the new one.
  edit->SetGraphItems(1, oldGraph);
  edit->SetGraphItems(0, newGraph);
  EXPECT_EQ(2, edit->GetGraphItems(0).GetCount());
  // These items remain the test's to delete, and the command is applied only after they are gone.
  // The cast gives delete the item's type.
  for (MCPtrList* list : {&oldGraph, &newGraph})
    while (!list->IsEmpty()) delete static_cast<CCEditGraphItem*>(list->RemoveHead());
  StepAndRoundTrip(edit);
  EXPECT_EQ(M(1, 2), tuplet->GetParents().GetHead());
  EXPECT_EQ((std::vector<ECBase*>{a, b}), Listed(tuplet->GetChildren()));
  // The tuplet starts at 4 and c at 5, so the tuplet takes the place a and b had, before c.
  EXPECT_EQ((std::vector<ECBase*>{tuplet, c}), Listed(M(1, 2)->GetChildren()));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ((std::vector<ECBase*>{a, b, c}), Listed(M(1, 2)->GetChildren()));
  // The tuplet had no parent before the edit, so undo must take it out of the measure again, not
  // leave it there empty.
  EXPECT_TRUE(tuplet->GetParents().IsEmpty());
  edit->Unref(1);
}

}  // namespace

namespace {

// Many items in one command: each element and each data object has one
// item, found again however many there are, also items that other code
// put into the list itself.
TEST_F(ValueEditTest, ManyItemsOneEachFoundAgain) {
  std::vector<ECNote*> notes;
  std::vector<ValueEditData*> datas;
  for (int i = 0; i < 300; ++i) {
    // Steps of 0.01 keep all 300 notes at different times, the last at 2.99, still inside the
    // first measure.
    ECNote* note = Note(M(1, 1), 0.01f * (float)i);
    auto* data = new ValueEditData;
    data->SetOwner(note);
    note->GetData().SetAtGrow(0, data);
    notes.push_back(note);
    datas.push_back(data);
  }
  // Neither command is applied here; only the finding of items is tested, so they can be plain
  // locals.
  CCEditData dataEdit;
  CCEdit edit;
  std::vector<CCEditDataItem*> dataItems;
  std::vector<CCEditItem*> items;
  for (int i = 0; i < 300; ++i) {
    dataItems.push_back(dataEdit.EditData(datas[(size_t)i], 0));
    items.push_back(edit.EditEvent(notes[(size_t)i]));
  }
  // Going backwards asks for items in another order than they were made, and the counts below show
  // that no second request added one.
  for (int i = 299; i >= 0; --i) {
    EXPECT_EQ(dataEdit.EditData(datas[(size_t)i], 0), dataItems[(size_t)i]);
    EXPECT_EQ(edit.EditEvent(notes[(size_t)i]), items[(size_t)i]);
  }
  EXPECT_EQ(dataEdit.GetEditList().GetCount(), 300);
  EXPECT_EQ(edit.GetEditList().GetCount(), 300);
  // An item put in by other hands is the one found for its element.
  ECNote* extra = Note(M(1, 2), 4.5f);
  auto* own = new CCEditItem(extra);
  edit.GetEditList().AddTail(own);
  EXPECT_EQ(edit.EditEvent(extra), own);
  // Items made earlier must still be found after the list was changed directly, and neither lookup
  // may add to the 301.
  EXPECT_EQ(edit.EditEvent(notes[0]), items[0]);
  EXPECT_EQ(edit.GetEditList().GetCount(), 301);
}

}  // namespace

}  // namespace valueedit_test
