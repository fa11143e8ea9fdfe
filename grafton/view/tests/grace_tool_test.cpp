// The grace-note tool: its target note, where a new grace note goes among
// the existing ones, and one undo step for the add and the moves.
#include "grafton/CGrafton.h"
#include "grafton/CNoteCursor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

const float kStep = 16.0f / 256.0f;

CArray<int, int>* GraceParents() {
  static CArray<int, int> parents;
  if (parents.GetSize() == 0) parents.Add(37);
  return &parents;
}

}  // namespace

class GraceTool : public ToolTest {
 protected:
  CGraceNoteCursor* grace = nullptr;
  void Start() {
    Show();
    grace = Use(new CGraceNoteCursor(view, GraceParents()));
    Palette(27, []() -> ECBase* { return new ECGraceNote(MCTime(0.0f), MCTime(1.0f)); });
  }
  // A grace note hanging on the note, its display data at dx from the note.
  ECGraceNote* Hang(ECNote* note, float before, int dx) {
    MCTime at = *note->GetTime();
    at -= MCTime(before);
    auto* g = new ECGraceNote(at, MCTime(kStep));
    g->SetVoiceTrack(0, note->GetTrack());
    note->AddChild(g, 1);
    if (DCsvBase* data = dynamic_cast<DCsvBase*>(g->GetData(2, 1))) data->SetPosition(dx, 0, 0, 0);
    return g;
  }
  int NoteX(ECBase* note) { return Data(note)->GetVirtualPosition(0, 1, 0, 0).x; }
  // A click at a view x on the staff measure's top line.
  void ClickAt(int staff, int number, int x, int steps = -3) {
    CPoint vp = At(staff, number, 0, steps);
    vp.x = x;
    CPoint c = Client(vp);
    grace->OnMouseMove(&c);
    grace->OnMouseDown(MK_LBUTTON, &c);
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  }
  std::vector<float> GraceOffsets(ECNote* note) {
    std::vector<float> out;
    CTypedPtrList<MCEventList, ECBase*>* children = note->GetChildren();
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == 27) out.push_back(note->GetTime()->GetSeconds() - child->GetTime()->GetSeconds());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Where a click puts the new grace note: a sixty-fourth before a note
// without any; left of an existing one, before that one with the earlier
// ones moved a step; right of all, right before the note with all moved.
// Each is one "Add Grace note" step whose undo restores every time.
TEST_F(GraceTool, TheNewGraceNoteGoesWhereTheMouseIsAmongTheOthers) {
  MakeScore(1, 8);
  ECNote* bare = AddNote(M(1, 2), M(1, 2), 256, 256, 72);
  ECNote* busy = AddNote(M(1, 3), M(1, 3), 512, 256, 72);
  Start();
  ClickAt(1, 2, At(1, 2, XAtTick(2, 128), 0).x);
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(bare, added[0].parent);
  EXPECT_EQ(std::vector<float>({kStep}), GraceOffsets(bare));
  MCTime step;
  step.SetTicks(16, 256);
  EXPECT_EQ(CGrafton::DurFunc(&step, nullptr), *added[0].child->GetDuration()) << "the performed length of a 64th";
  EXPECT_EQ("Add Grace note", UndoLabel());

  struct Case {
    const char* name;
    int mouse;  // from the note's x
    std::vector<float> after;
  } cases[] = {
      {"between the two", -300, {kStep, 2 * kStep, 3 * kStep}},
      {"right of both", -50, {kStep, 2 * kStep, 3 * kStep}},
      {"left of both", -500, {kStep, 2 * kStep, 3 * kStep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ECGraceNote* far = Hang(busy, 2 * kStep, -400);
    ECGraceNote* near = Hang(busy, kStep, -200);
    added.clear();
    ClickAt(1, 3, NoteX(busy) + c.mouse);
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ(busy, added[0].parent);
    EXPECT_EQ(c.after, GraceOffsets(busy));
    const float fresh = busy->GetTime()->GetSeconds() - added[0].child->GetTime()->GetSeconds();
    if (c.mouse == -300) {
      EXPECT_FLOAT_EQ(2 * kStep, fresh) << "before the right one";
      EXPECT_FLOAT_EQ(3 * kStep, busy->GetTime()->GetSeconds() - far->GetTime()->GetSeconds());
      EXPECT_FLOAT_EQ(kStep, busy->GetTime()->GetSeconds() - near->GetTime()->GetSeconds());
    } else if (c.mouse == -50) {
      EXPECT_FLOAT_EQ(kStep, fresh) << "right before the note";
    } else {
      EXPECT_FLOAT_EQ(3 * kStep, fresh) << "before the left one";
    }
    EXPECT_EQ("Add Grace note", UndoLabel());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(std::vector<float>({kStep, 2 * kStep}), GraceOffsets(busy)) << "one undo restores every time";
    busy->RemoveChild(far, 1);
    busy->RemoveChild(near, 1);
  }
}

// The target: the first note of the voice at or after the mouse, reached
// through its tie's head (a tie's continuation never takes a grace note);
// in a chord, the note diatonically nearest the mouse's pitch.
TEST_F(GraceTool, TheTargetIsTheNextNoteOfTheVoiceAChainsHeadOrAChordsNearestNote) {
  MakeScore(1, 8);
  ECNote* head = AddNote(M(1, 2), M(1, 2), 768, 256, 72);
  ECNote* tail = AddNote(M(1, 3), M(1, 3), 0, 256, 72);
  ECNote* next = AddNote(M(1, 3), M(1, 3), 512, 256, 74);
  AddNote(M(1, 3), M(1, 3), 300, 128, 76, 1);  // another voice's
  auto* tie = new ECTie;
  tie->SetTime(head->GetTime());  // a tie stands at the note it leaves
  M(1, 2)->AddChild(tie, 0);
  tie->AddChild(head, 0);
  tie->AddChild(tail, 0);
  auto* chord = new ECChord;
  MCTime chordAt = *M(1, 4)->GetTime();
  chord->SetTime(&chordAt);
  chord->SetVoiceTrack(0, 1);
  M(1, 4)->AddChild(chord, 1);
  ECNote* low = AddNote(chord, M(1, 4), 0, 256, 60);
  ECNote* middle = AddNote(chord, M(1, 4), 0, 256, 67);
  ECNote* high = AddNote(chord, M(1, 4), 0, 256, 76);
  chord->GetData(2, 1);
  Start();
  struct Case {
    const char* name;
    int number, tick, steps;
    ECBase* want;
  } cases[] = {
      {"before the chain's head", 2, 640, -3, head},
      {"on the continuation", 3, 0, -3, next},
      {"between, another voice's note passed", 3, 290, -3, next},
      {"chord, mouse at F4", 4, 0, -8 + 1, middle},
      {"chord, mouse at D5", 4, 0, -2, high},
      {"chord, mouse at B3", 4, 0, -12, low},
      {"after the last note", 4, 900, -3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Move(At(1, c.number, XAtTick(c.number, c.tick, 0), c.steps));
    EXPECT_EQ(c.want, grace->GetTarget());
    EXPECT_EQ(c.want ? 1 : 0, grace->CanAccept(27));
    EXPECT_EQ(0, grace->CanAccept(37));
    if (c.want) {
      EXPECT_EQ(c.want, grace->GetHighlightedNote());
    }
    if (c.want == middle) Save("grace-tool-chord");
  }
  EXPECT_EQ(CMusicCursor::NoEntryCursor(), grace->GetCursor());
  Move(At(1, 3, XAtTick(3, 0, 0), -3));
  EXPECT_EQ(CMusicCursor::CrossCursor(), grace->GetCursor());
}

// The highlighted note is held: deleted from the score while highlighted,
// it is still there to be drawn plain when the mouse moves on.
TEST_F(GraceTool, ANoteDeletedWhileHighlightedIsStillHeld) {
  MakeScore(1, 8);
  ECNote* note = AddNote(M(1, 2), M(1, 2), 512, 256, 72);
  Start();
  const WORD before = note->GetRefCount();
  Move(At(1, 2, XAtTick(2, 256, 0), -3));
  ASSERT_EQ(note, grace->GetHighlightedNote());
  EXPECT_EQ(before + 1, note->GetRefCount());
  M(1, 2)->RemoveChild(note, 1);  // gone from the score, held by the tool alone
  EXPECT_EQ(0, Move(At(1, 3, XAtTick(3, 256, 0), -3)));
  EXPECT_EQ(nullptr, grace->GetHighlightedNote());
}
