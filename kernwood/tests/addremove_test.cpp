// Add, remove and edit commands through the pipeline, with undo and redo, on
//
//   performance
//     conductor (15)
//       staff (55)
//         measure m (32): chord c (12) over notes a and b, note d, beam over b and d
//         slur (54) over a and d
//
// so that a has the parents c and slur, b has c and beam, d has m, beam and slur.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "support.h"

namespace addremove_test {

namespace {

// A test kind with the permitted parents of its event id.
class Kind : public TestKind {
 public:
  explicit Kind(int id, float time = -1.0f) : TestKind(id, time) {}
  int GetParentTypes(CArray<int, int>& types) override { return GetEventParentTypes(GetEventId(), types); }
};

typedef std::vector<ECBase*> Elements;

Elements Listed(CTypedPtrList<MCEventList, ECBase*>* list) {
  Elements out;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos));
  return out;
}

Elements Listed(MCEventList* list) {
  Elements out;
  for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<ECBase*>(list->GetNext(pos)));
  return out;
}

// Children and parents of each element, in order, and optionally the counts.
struct Shape {
  std::map<ECBase*, Elements> children;
  std::map<ECBase*, Elements> parents;
  std::map<ECBase*, int> counts;
  bool operator==(const Shape& o) const { return children == o.children && parents == o.parents && counts == o.counts; }
};

class AddRemoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_live = TestKind::s_live;
    perf = new ECPerformance;
    perf->Ref();
    conductor = Link(perf, new ECConductor);
    staff = Link(conductor, new Kind(55));
    m = Link(staff, new Kind(32, 0));
    c = Link(m, new Kind(12, 0));
    a = Link(c, new Kind(37, 0));
    b = Link(c, new Kind(37, 0));
    d = Link(m, new Kind(37, 1));
    beam = Link(m, new Kind(7, 0));
    beam->AddChild(b, 0);
    beam->AddChild(d, 0);
    slur = Link(staff, new Kind(54, 0));
    slur->AddChild(a, 0);
    slur->AddChild(d, 0);
    all = {perf, conductor, staff, m, c, a, b, d, beam, slur};
    original = Take(true);
  }
  void TearDown() override {
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    perf->RemoveChildren(1);
    perf->Unref(1);
    EXPECT_EQ(m_live, TestKind::s_live);  // nothing leaked, nothing freed twice
  }

  static ECBase* Link(ECBase* parent, ECBase* child) {
    parent->AddChild(child, 0);
    return child;
  }

  Shape Take(bool counts) {
    Shape shape;
    for (ECBase* e : all) {
      shape.children[e] = Listed(e->GetChildren());
      shape.parents[e] = Listed(&e->GetParents());
      if (counts) shape.counts[e] = e->GetRefCount();
    }
    return shape;
  }
  // The tree without the history's references.
  void ExpectOriginalOnceHistoryIsGone() {
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    EXPECT_TRUE(Take(true) == original);
  }

  // Applies a command synchronously inside an undo step of its own.
  void Step(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "step");
    EXPECT_EQ(1, command->Apply(perf));
    MCCommandMgr::EndUndo(perf);
  }
  // Applies a command synchronously outside any undo step.
  void Outside(CCBase* command) {
    command->SetSynchronous(1);
    EXPECT_EQ(1, command->Apply(perf));
  }

  ECPerformance* perf;
  ECBase *conductor, *staff, *m, *c, *a, *b, *d, *beam, *slur;
  Elements all;
  Shape original;
  int m_live = 0;
};

TEST_F(AddRemoveTest, UndoingARemovalRestoresEveryLinkInPlace) {
  CCRemove* remove = new CCRemove;
  remove->Remove(d);
  remove->Remove(b);
  EXPECT_EQ(nullptr, remove->Remove(d));  // once per command
  EXPECT_EQ(2, remove->GetRemoveList().GetCount());
  EXPECT_EQ(m, static_cast<CCRemoveItem*>(remove->GetRemoveList().GetHead())->GetParent());
  Step(remove);

  Shape removed = Take(false);
  EXPECT_EQ(Elements{}, removed.parents[d]);
  EXPECT_EQ(Elements{}, removed.parents[b]);
  EXPECT_EQ((Elements{c, beam}), removed.children[m]);
  EXPECT_EQ(Elements{}, removed.children[beam]);
  EXPECT_EQ(Elements{a}, removed.children[slur]);
  EXPECT_EQ(Elements{a}, removed.children[c]);

  ASSERT_EQ(1, perf->Undo(1));
  Shape back = Take(false);
  EXPECT_EQ(original.children, back.children);
  EXPECT_EQ(original.parents, back.parents);

  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_TRUE(Take(false) == removed);
  ASSERT_EQ(1, perf->Undo(1));
  ExpectOriginalOnceHistoryIsGone();
}

TEST_F(AddRemoveTest, UndoingAnAddRemovesOnlyItsOwnLinks) {
  ECBase* e = new Kind(37, 0);
  all.push_back(e);
  e->Ref();  // the test's own
  Step(new CCAdd(e, c, FCMidi::MidiNull()));
  EXPECT_EQ((Elements{a, b, e}), Listed(c->GetChildren()));
  // Linked later, outside the history (as automatic notation does).
  Outside(new CCAdd(e, beam, FCMidi::MidiNull()));
  EXPECT_EQ((Elements{c, beam}), Listed(&e->GetParents()));

  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ((Elements{a, b}), Listed(c->GetChildren()));
  EXPECT_EQ(Elements{beam}, Listed(&e->GetParents()));
  EXPECT_EQ((Elements{b, e, d}), Listed(beam->GetChildren()));  // placed by time

  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ((Elements{beam, c}), Listed(&e->GetParents()));
  EXPECT_EQ((Elements{a, b, e}), Listed(c->GetChildren()));
  beam->RemoveChild(e, 0);
  c->RemoveChild(e, 0);
  all.pop_back();
  e->Unref(1);
  ExpectOriginalOnceHistoryIsGone();
}

// Items linked as they come (a file's gathered notes) are made in blocks;
// mixed with items of the add's own Add, each is processed, undone and
// released once.
TEST_F(AddRemoveTest, ItemsLinkedAsTheyComeMixWithTheOthers) {
  const Elements before = Listed(m->GetChildren());
  CCAdd* add = new CCAdd;
  add->Ref();
  const int kItems = 300;  // several blocks
  for (int i = 0; i < kItems; ++i) {
    ECBase* e = new Kind(37, 2.0f + (float)i);
    if (i % 7 == 3)
      add->Add(e, m, FCMidi::MidiNull());
    else
      EXPECT_EQ(1, add->AddLinked(e, m, FCMidi::MidiNull()));
  }
  Step(add);
  int linked = 0;
  for (POSITION pos = add->GetAddList().GetHeadPosition(); pos;)
    linked += static_cast<CCAddItem*>(add->GetAddList().GetNext(pos))->IsLinked();
  EXPECT_EQ(kItems, linked);
  EXPECT_EQ(before.size() + kItems, Listed(m->GetChildren()).size());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(before, Listed(m->GetChildren()));
  add->Unref(1);
  ExpectOriginalOnceHistoryIsGone();
}

TEST_F(AddRemoveTest, RefusedItemsAreNotProcessedAndUndoNothing) {
  // a is in c already: the add is refused, and its undo must not take a out.
  CCAdd* add = new CCAdd(a, c, FCMidi::MidiNull());
  add->Ref();
  Step(add);
  EXPECT_EQ(0, static_cast<CCAddItem*>(add->GetAddList().GetHead())->IsLinked());
  add->Unref(1);
  // A free element: nothing to cut, nothing to put back.
  ECBase* loose = new Kind(37, 0);
  Step(new CCRemove(loose));
  // The same element removed twice in one step: the second cuts nothing.
  MCCommandMgr::BeginUndo(perf, "twice");
  for (int i = 0; i < 2; ++i) {
    CCRemove* remove = new CCRemove(d);
    remove->SetSynchronous(1);
    remove->Apply(perf);
  }
  MCCommandMgr::EndUndo(perf);
  EXPECT_EQ(Elements{}, Listed(&d->GetParents()));

  ASSERT_EQ(1, perf->Undo(3));
  EXPECT_TRUE(Take(false) == Shape({original.children, original.parents, {}}));
  ASSERT_EQ(1, perf->Redo(3));
  EXPECT_EQ(Elements{}, Listed(&d->GetParents()));
  ASSERT_EQ(1, perf->Undo(3));
  ExpectOriginalOnceHistoryIsGone();
}

TEST_F(AddRemoveTest, RedoOfAnUndoneAddKeepsTheAddedSubtree) {
  // A chord built off the tree with its notes, added in one step.
  ECBase* chord = new Kind(12, 2);
  ECBase* n1 = Link(chord, new Kind(37, 2));
  ECBase* n2 = Link(chord, new Kind(37, 2));
  Step(new CCAdd(chord, m, FCMidi::MidiNull()));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(Elements{}, Listed(&chord->GetParents()));
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(Elements{m}, Listed(&chord->GetParents()));
  EXPECT_EQ((Elements{n1, n2}), Listed(chord->GetChildren()));
  // Undone and dropped from the history, the subtree goes (TearDown counts).
  ASSERT_EQ(1, perf->Undo(1));
  perf->ClearUndo();
  MCCommandMgr::OnIdle();
  EXPECT_TRUE(Take(true) == original);
}

TEST_F(AddRemoveTest, ReleasedRemovalDismantlesWhatItTookOut) {
  c->Ref();                  // to look at it afterwards
  Outside(new CCRemove(c));  // not undoable: released after its batch
  EXPECT_EQ(Elements{}, Listed(c->GetChildren()));
  EXPECT_EQ(Elements{slur}, Listed(&a->GetParents()));
  EXPECT_EQ(Elements{beam}, Listed(&b->GetParents()));
  EXPECT_EQ(1, c->GetRefCount());
  // Put back by hand, so that the fixture can dismantle its tree.
  m->AddChild(c, 0);
  c->AddChild(a, 0);
  c->AddChild(b, 0);
  c->Unref(1);
}

TEST_F(AddRemoveTest, RemovalKeptInTheHistoryLeavesRestoredElementsAlone) {
  Step(new CCRemove(c));
  ASSERT_EQ(1, perf->Undo(1));
  perf->ClearUndo();  // the removal goes while c is back in the tree
  MCCommandMgr::OnIdle();
  EXPECT_TRUE(Take(true) == original);
}

// Removed, undone, removed again: the undone step leaves the history while
// the element is out by the later step, and must not take its children, or
// the later step's undo brings it back bare.
TEST_F(AddRemoveTest, AnUndoneRemovalLeavingTheHistoryKeepsTheElementWhole) {
  Step(new CCRemove(c));
  ASSERT_EQ(1, perf->Undo(1));
  Step(new CCRemove(c));  // the undone step goes to the trash
  MCCommandMgr::OnIdle();
  EXPECT_EQ((Elements{a, b}), Listed(c->GetChildren()));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(Take(false) == Shape({original.children, original.parents, {}}));
  ASSERT_EQ(1, perf->Redo(1));
  ASSERT_EQ(1, perf->Undo(1));
  ExpectOriginalOnceHistoryIsGone();
}

TEST_F(AddRemoveTest, RemovedGroupsLetGoOfTheirNotesWhenTheHistoryGoes) {
  // A slur, a tie and a glissando over a and d, each removed in a step of its own.
  std::vector<ECGroup*> groups = {new ECSlur, new ECTie, new ECGlissando};
  for (ECGroup* g : groups) {
    g->Ref();  // the test's own
    staff->AddChild(g, 0);
    g->AddChild(a, 0);
    g->AddChild(d, 0);
  }
  for (ECGroup* g : groups) Step(new CCRemove(g));
  perf->ClearUndo();
  MCCommandMgr::OnIdle();
  for (ECGroup* g : groups) {
    SCOPED_TRACE(g->GetEventId());
    EXPECT_EQ(Elements{}, Listed(g->GetChildren()));
    EXPECT_EQ(1, g->GetRefCount());  // only the test holds it
  }
  EXPECT_EQ((Elements{c, slur}), Listed(&a->GetParents()));
  EXPECT_EQ((Elements{m, beam, slur}), Listed(&d->GetParents()));
  for (ECGroup* g : groups) g->Unref(1);
  EXPECT_TRUE(Take(true) == original);
}

TEST_F(AddRemoveTest, EditWritesBackTheSavedValues) {
  CCEdit* edit = new CCEdit;
  EXPECT_EQ(edit->EditEvent(d), edit->EditEvent(d));
  edit->EditEvent(d)->GetNewEvent()->SetVoiceTrack(3, 9);
  edit->EditEvent(a)->GetNewEvent()->SetVoiceTrack(1, 2);
  const WORD dBefore = d->GetVoiceTrack()->GetValue();
  const WORD aBefore = a->GetVoiceTrack()->GetValue();
  Step(edit);
  EXPECT_EQ(MCVoiceTrack(3, 9).GetValue(), d->GetVoiceTrack()->GetValue());
  EXPECT_EQ(MCVoiceTrack(1, 2).GetValue(), a->GetVoiceTrack()->GetValue());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(dBefore, d->GetVoiceTrack()->GetValue());
  EXPECT_EQ(aBefore, a->GetVoiceTrack()->GetValue());
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(MCVoiceTrack(3, 9).GetValue(), d->GetVoiceTrack()->GetValue());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(dBefore, d->GetVoiceTrack()->GetValue());
  ExpectOriginalOnceHistoryIsGone();
}

TEST_F(AddRemoveTest, EditOutsideAnUndoGroupKeepsNoOldValues) {
  CCEdit* edit = new CCEdit;
  edit->Ref();
  edit->EditEvent(d)->GetNewEvent()->SetVoiceTrack(3, 9);
  Outside(edit);
  EXPECT_EQ(nullptr, static_cast<CCEditItem*>(edit->GetEditList().GetHead())->GetOldEvent());
  edit->Undo();  // nothing to write back
  EXPECT_EQ(MCVoiceTrack(3, 9).GetValue(), d->GetVoiceTrack()->GetValue());
  edit->Unref(1);
}

TEST_F(AddRemoveTest, AddAndRemoveEventLists) {
  CCAdd add;
  add.Add(a, slur, FCMidi(0x403C90u));
  add.Add(a, beam, FCMidi::MidiNull());
  MCEventList added;
  EXPECT_EQ(1, add.GetAddEvents(added));
  EXPECT_EQ((Elements{a, a}), Listed(&added));
  EXPECT_EQ(0x403C90u, static_cast<CCAddItem*>(add.GetAddList().GetHead())->GetMidiData().GetValue());
  CCRemove remove;
  MCEventList none;
  EXPECT_EQ(0, remove.GetRemoveEvents(none));
  MCEventList two;
  two.AddTail(b);
  two.AddTail(d);
  remove.Remove(&two);
  MCEventList removed;
  EXPECT_EQ(1, remove.GetRemoveEvents(removed));
  EXPECT_EQ((Elements{b, d}), Listed(&removed));
  EXPECT_EQ(36, remove.GetCommandId());
  EXPECT_EQ(0, add.GetCommandId());
  EXPECT_EQ(21, CCEdit().GetCommandId());
}

// Removal commands that come with element kinds of later libraries stand in
// here under their class names.
class StandInRemoval : public CCRemove {};
CObject* NewStandInRemoval() { return new StandInRemoval; }
CRuntimeClass* RemovalBase() { return RUNTIME_CLASS(CCRemove); }

class StandInRemovals {
 public:
  StandInRemovals() {
    m_records.reserve(2);
    for (const char* name : {"CCRemoveClef", "CCRemoveEnvPoint"}) {
      if (CRuntimeClass::FromName(name)) continue;
      m_records.push_back({name, (int)sizeof(StandInRemoval), 0xFFFF, &NewStandInRemoval, &RemovalBase});
    }
    for (CRuntimeClass& record : m_records) m_inits.push_back(std::make_unique<PfClassInit>(&record));
  }
  // How a command of that class shows in ClassNames.
  std::string Shown(const char* name) const {
    for (const CRuntimeClass& record : m_records)
      if (std::string(record.m_lpszClassName) == name) return "stand-in";
    return name;
  }

 private:
  std::vector<CRuntimeClass> m_records;
  std::vector<std::unique_ptr<PfClassInit>> m_inits;
};

std::vector<std::string> ClassNames(MCCommandList& commands) {
  std::vector<std::string> names;
  for (POSITION pos = commands.GetHeadPosition(); pos;) {
    CCBase* command = commands.GetNextCommand(pos);
    names.push_back(dynamic_cast<StandInRemoval*>(command) ? "stand-in" : command->GetRuntimeClass()->m_lpszClassName);
  }
  return names;
}

TEST_F(AddRemoveTest, ConfigureRemove) {
  StandInRemovals standIns;
  MCCommandList commands;
  EXPECT_EQ(0, ConfigureRemove(nullptr, commands));
  EXPECT_TRUE(commands.IsEmpty());

  // A measure with its notes, and a note elsewhere.
  ECBase* other = Link(staff, new Kind(32, 4));
  ECBase* far = Link(other, new Kind(37, 4));
  MCEventList selection;
  for (ECBase* e : {m, a, d, far}) selection.AddTail(e);
  ASSERT_EQ(1, ConfigureRemove(&selection, commands));
  ASSERT_EQ(1, commands.GetCount());
  CCRemove* remove = dynamic_cast<CCRemove*>(commands.GetCommandAt(commands.GetHeadPosition()));
  ASSERT_NE(nullptr, remove);
  MCEventList removed;
  remove->GetRemoveEvents(removed);
  EXPECT_EQ(Elements{far}, Listed(&removed));

  // Clefs after the start and each tempo mark get commands of their own.
  MCCommandList kinds;
  ECBase* startClef = Link(m, new Kind(14, 0));
  ECBase* laterClef = Link(other, new Kind(14, 4));
  MCEventList marks;
  for (ECBase* e : {startClef, laterClef}) marks.AddTail(e);
  for (int i = 0; i < 3; ++i) marks.AddTail(Link(other, new Kind(57, (float)i)));
  ASSERT_EQ(1, ConfigureRemove(&marks, kinds));
  const std::string envPoint = standIns.Shown("CCRemoveEnvPoint");
  EXPECT_EQ((std::vector<std::string>{standIns.Shown("CCRemoveClef"), envPoint, envPoint, envPoint}),
            ClassNames(kinds));
  staff->RemoveChild(other, 1);
  m->RemoveChild(startClef, 1);
}

TEST_F(AddRemoveTest, ConfigureRemoveEmptiesTextsOfTypeThree) {
  ECText* kept = new ECText;
  kept->SetTextType(3);
  kept->SetText("words");
  ECText* plain = new ECText;
  plain->SetText("gone");
  Link(m, kept);
  Link(m, plain);
  MCEventList selection;
  selection.AddTail(kept);
  selection.AddTail(plain);
  MCCommandList commands;
  ASSERT_EQ(1, ConfigureRemove(&selection, commands));
  EXPECT_EQ((std::vector<std::string>{"CCEdit", "CCRemove"}), ClassNames(commands));
  CCEdit* edit = static_cast<CCEdit*>(commands.GetCommand(21, nullptr));
  MCEventList edited;
  edit->GetEditEvents(edited);
  EXPECT_EQ(Elements{kept}, Listed(&edited));
  CCRemove* remove = static_cast<CCRemove*>(commands.GetCommand(36, nullptr));
  MCEventList removed;
  remove->GetRemoveEvents(removed);
  EXPECT_EQ(Elements{plain}, Listed(&removed));

  for (POSITION pos = commands.GetHeadPosition(); pos;) Step(commands.GetNextCommand(pos));
  EXPECT_EQ(Elements{m}, Listed(&kept->GetParents()));
  EXPECT_EQ("", std::string(kept->GetText()));
  EXPECT_EQ(Elements{}, Listed(&plain->GetParents()));
  ASSERT_EQ(1, perf->Undo(2));
  EXPECT_EQ("words", std::string(kept->GetText()));
  EXPECT_EQ(Elements{m}, Listed(&plain->GetParents()));
  commands.RemoveAll();
  m->RemoveChild(kept, 1);
  m->RemoveChild(plain, 1);
}

}  // namespace

}  // namespace addremove_test
