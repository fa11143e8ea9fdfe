// Ordering notes and chords by pitch and by height, and picking the extreme
// one, with the stand-in display data of notes.
#include <gtest/gtest.h>

#include "grafton/DCsvNotate.h"
#include "grafton/MCPitchUtils.h"
#include "kernwood/kinds/ECNote.h"

namespace {

// Keeps one reference on each element it makes and gives it back at the end, so the elements
// outlive the lists that only point at them.
struct PlNotes {
  std::vector<ECBase*> kept;
  ~PlNotes() {
    for (ECBase* e : kept) e->Unref(1);
  }
  template <class E>
  E* Make(int midi, int y, bool withData = true) {
    RegisterDisplayData();
    E* e = new E;
    e->Ref();
    kept.push_back(e);
    if (withData) {
      DCsvNotate* d = dynamic_cast<DCsvNotate*>(e->GetData(2, 1));
      EXPECT_NE(nullptr, d);
      d->GetSpelling().SetPitch((BYTE)midi, 0, 1);
      d->GetSpelling().SetDirty(0);
      d->SetY(y, 0, 0);
    }
    return e;
  }
};

std::vector<ECBase*> PlItems(MCPitchList& list) {
  std::vector<ECBase*> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

}  // namespace

TEST(MCPitchUtilsLists, SortAndExtremes) {
  PlNotes n;
  // Declared after the notes, so it is destroyed first: the chord lets go of its child before the
  // chord's own reference is released, even when an assertion ends the test early.
  struct Unlink {
    ECBase* chord = nullptr;
    ~Unlink() {
      if (chord) chord->RemoveChildren(1);
    }
  } unlink;
  // Heights are negative and grow upwards, and they rank as the pitches do: 60 at -500, 64 at
  // -300, 67 at -200. Sorting by either must therefore give the same order.
  ECNote* e4 = n.Make<ECNote>(64, -300);
  ECNote* c4 = n.Make<ECNote>(60, -500);
  // A chord counts by its note: G4, its stem up from there.
  ECChord* g4 = n.Make<ECChord>(0, 0);
  // The chord's own data holds pitch 0 and y 0, so only its child's 67 and -200 can put it in the
  // expected place.
  unlink.chord = g4;
  ECNote* g4note = new ECNote;
  g4->AddChild(g4note, 0);
  DCsvNotate* g4data = dynamic_cast<DCsvNotate*>(g4note->GetData(2, 1));
  g4data->GetSpelling().SetPitch(67, 0, 1);
  g4data->GetSpelling().SetDirty(0);
  g4data->SetY(-200, 0, 0);
  ECRest* rest = n.Make<ECRest>(0, 0);
  ECNote* bare = n.Make<ECNote>(0, 0, false);  // no display data
  MCPitchList source, target;
  for (ECBase* e : std::vector<ECBase*>{e4, c4, rest, g4, bare}) source.AddTail(e);
  MCPitchUtils u;
  u.Sort(source, target, 0, 1);
  EXPECT_EQ((std::vector<ECBase*>{g4, e4, c4, bare}), PlItems(target)) << "highest first, the rest left out";
  // The target still holds the previous result; expecting just four items also checks that a sort
  // replaces it.
  u.Sort(source, target, 0, 0);
  EXPECT_EQ((std::vector<ECBase*>{c4, e4, g4, bare}), PlItems(target)) << "lowest first; no data: appended";
  u.Sort(source, target, 0, 2);
  EXPECT_EQ((std::vector<ECBase*>{e4, c4, g4, bare}), PlItems(target)) << "order 2 appends";
  u.Sort(source, target, 1, 0);
  EXPECT_EQ((std::vector<ECBase*>{c4, e4, g4, bare}), PlItems(target)) << "by height";
  u.Sort(source, target, 1, 1);
  EXPECT_EQ((std::vector<ECBase*>{g4, e4, c4, bare}), PlItems(target));

  // The third argument picks the lowest when 1 and the highest when 0; the last one decides
  // whether a chord answers with its note (0) or itself (1).
  EXPECT_EQ(c4, u.GetExtreme(source, 0, 1, 0));
  EXPECT_EQ(g4note, u.GetExtreme(source, 0, 0, 0)) << "a chord answers with its outer note";
  EXPECT_EQ(c4, u.GetExtreme(source, 1, 1, 1));
  EXPECT_EQ(g4, u.GetExtreme(source, 1, 0, 1));
  MCPitchList empty;
  EXPECT_EQ(nullptr, u.GetExtreme(empty, 0, 1, 0));
  EXPECT_EQ(nullptr, u.GetExtreme(empty, 1, 1, 0));
}
