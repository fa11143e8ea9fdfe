// The order of an element's siblings and parents after an undo: the links a
// removal cut go back in time order although the notation changed the
// measure in between, a graph edit's undo gives each element its parents in
// their old order, and elements added in time order stand before the mirrors
// of their time.
#include <gtest/gtest.h>

#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECGroup.h"
#include "structure_support.h"

namespace siblingorder_test {

using namespace structure;

namespace {

class SiblingOrder : public StructureTest {
 protected:
  ECRest* Rest(ECMeasure* measure, float time) {
    auto* rest = new ECRest;
    MCTime t(time);
    rest->SetTime(&t);
    rest->SetVoiceTrack(1, measure->GetTrack());
    measure->AddChild(rest, 1);
    return rest;
  }
  std::vector<float> Times(ECBase* parent) {
    std::vector<float> out;
    for (ECBase* e : Listed(parent->GetChildren())) out.push_back(T(e));
    return out;
  }
};

// Notes at 0, 1, 2 and 3; the notes at 1 and 3 removed in one step. Outside
// any command (as the notation fills the gaps with rests) rests come in at
// 0.5, 1 and 3 before the undo: the notes go back among those of their time
// by their recorded places, not before later ones (which gave 0, 1, 3, 2
// once the rests were gone again).
TEST_F(SiblingOrder, ARemovalUndoneAfterChangesOutsideTheStepKeepsTimeOrder) {
  Build(1, 4);
  ECMeasure* m = M(1, 1);
  std::vector<ECNote*> notes;
  for (float t : {0.0f, 1.0f, 2.0f, 3.0f}) notes.push_back(Note(m, t));
  const Picture before(perf);
  auto* remove = new CCRemove;
  remove->Remove(notes[1]);
  remove->Remove(notes[3]);
  Step(remove);
  ASSERT_EQ(Times(m), (std::vector<float>{0, 2}));
  std::vector<ECRest*> rests = {Rest(m, 0.5f), Rest(m, 1.0f), Rest(m, 3.0f)};
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(Times(m), (std::vector<float>{0, 0.5f, 1, 1, 2, 3, 3}));
  EXPECT_EQ(Listed(m->GetChildren())[2], notes[1]) << "before the rest of its time, as recorded";
  for (ECRest* rest : rests) m->RemoveChild(rest, 1);
  EXPECT_EQ(before.text, Picture(perf).text);
  // Redo and undo again, with nothing changed in between: the same tree.
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(Times(m), (std::vector<float>{0, 2}));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(before.text, Picture(perf).text);
}

// A tie over two notes replaced by one note, as a tie consolidation does:
// the undo links the notes to the tie before it links them to their measure,
// and still each note lists its measure first, as before.
TEST_F(SiblingOrder, AGraphEditUndoneGivesBackTheParentsInTheirOrder) {
  Build(1, 4);
  ECMeasure* m = M(1, 1);
  ECNote* a = Note(m, 0);
  ECNote* b = Note(m, 1);
  Note(m, 2, 2);
  auto* tie = new ECTie;
  MCTime zero(0.0f);
  tie->SetTime(&zero);
  tie->SetVoiceTrack(0, 1);
  Staff(1)->AddChild(tie, 1);
  tie->AddChild(a, 1);
  tie->AddChild(b, 1);
  ASSERT_EQ(Listed(&a->GetParents()), (std::vector<ECBase*>{m, tie}));
  auto* edit = new CCEditGraph;
  MCPtrList old;
  for (ECBase* e : std::vector<ECBase*>{tie, a, b}) old.AddTail(new CCEditGraphItem(e));
  edit->SetGraphItems(1, old);
  for (POSITION pos = old.GetHeadPosition(); pos;) delete static_cast<CCEditGraphItem*>(old.GetNext(pos));
  MCPtrList made;
  ECNote* half = new ECNote(MCTime(0.0f), MCTime(2.0f));
  half->SetVoiceTrack(0, 1);
  MCEventList none;
  made.AddTail(new CCEditGraphItem(half, m, none));
  edit->SetGraphItems(0, made);
  delete static_cast<CCEditGraphItem*>(made.GetHead());
  const Picture after = StepAndRoundTrip(edit);
  EXPECT_EQ(after.text.find("ECTie"), std::string::npos) << "the tie went with the edit";
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(Listed(&a->GetParents()), (std::vector<ECBase*>{m, tie}));
  EXPECT_EQ(Listed(&b->GetParents()), (std::vector<ECBase*>{m, tie}));
  EXPECT_EQ(Listed(tie->GetChildren()), (std::vector<ECBase*>{a, b}));
}

// The layout mirrors the signs shown at a measure's start once the notation
// has filled it: whatever is added later in time order at that time (a beam
// made again after an undo) goes before the mirrors, as it stood when the
// measure was first notated; a mirror still goes last, other times as ever.
TEST_F(SiblingOrder, ElementsAddedInTimeOrderStandBeforeTheMirrorsOfTheirTime) {
  Build(1, 8);
  ECMeasure* m = M(1, 1);
  ECClef* clef = Clef(m, 0, 1);
  ECNote* first = Note(m, 0);
  ECMirror* meter = Mirror(m, Listed(Meters()->GetChildren()).front());
  ECRest* rest = Rest(m, 0);
  auto* beam = new ECBeam;
  MCTime zero(0.0f);
  beam->SetTime(&zero);
  m->AddChild(beam, 1);
  ECMirror* tempo = Mirror(m, Listed(Tempi()->GetChildren()).front());
  ECNote* later = Note(m, 1);
  ECRest* unsorted = new ECRest;
  unsorted->SetTime(&zero);
  m->AddChild(unsorted, 0);
  EXPECT_EQ(Listed(m->GetChildren()), (std::vector<ECBase*>{clef, first, rest, beam, meter, tempo, later, unsorted}))
      << "an unsorted add stays where it is put";
}

}  // namespace

}  // namespace siblingorder_test
