// The group tool as the user drives it: the press sounds the group's first
// chord on the recording output, the release inserts every note at its
// offset in one step; "PlayNotes" 0 is silent; a two-hand staff keeps each
// note's voice; notes without engine data take "DefaultVelocity"; a pitch
// transposed out of the MIDI range is not sounded.
#include "grafton/CGroupCursor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/registry/EventRegistry.h"
#include "sequencer/DCsqData.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

struct GroupNote {
  float at;
  int pitch, voice;
  bool engine;
};

// A palette group: its notes at offsets from its start, each with the
// engine data (velocity 90) a stored group has, or none.
ECBase* MakeGroup(const std::vector<GroupNote>& notes) {
  auto* group = new ECGroup;
  for (const GroupNote& n : notes) {
    auto* note = new ECNote(MCTime(n.at), MCTime(1.0f));
    note->SetVoiceTrack(n.voice, 2047);  // on no staff yet
    group->AddChild(note, 1);
    if (!n.engine) continue;
    if (auto* data = dynamic_cast<DCsqMidi*>(note->GetData(0, 1))) {
      FCMidi midi((DWORD)(0x90u | ((DWORD)n.pitch << 8) | (90u << 16)));
      data->SetMidiData(midi);
    }
  }
  return group;
}

CArray<int, int>* GroupParents() {
  static CArray<int, int> parents;
  parents.RemoveAll();
  ECGroup probe;
  probe.GetParentTypes(parents);
  return &parents;
}

const std::vector<GroupNote> kChordAndNote = {
    {0.0f, 60, 0, true}, {0.0f, 64, 0, true}, {0.0f, 67, 0, true}, {1.0f, 72, 0, true}};

}  // namespace

class GroupTool : public ToolTest {
 protected:
  void Press(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    tool->OnMouseDown(MK_LBUTTON, &c);
  }
  void Release(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseUp(0, &c);
    Pump();
  }
  float Start(int number) { return M(0, number)->GetTime()->GetSeconds(); }
};

// The first chord sounds, 250 ms each, not the later note; the release
// adds all four, the fourth a quarter later, as one "Add %s" step.
TEST_F(GroupTool, PressSoundsTheFirstChordAndReleaseInsertsAll) {
  MakeScore(1, 4);
  Show();
  OpenRecordingOutput();
  std::vector<GroupNote> notes = kChordAndNote;
  Palette(28, [notes] { return MakeGroup(notes); });
  auto* group = Use(new CGroupCursor(view, GroupParents()));
  const CPoint at = At(1, 2, XAtTick(2, 256), -3);
  Press(at);
  EXPECT_EQ(1, group->CanAccept(28));
  EXPECT_EQ(0, group->CanAccept(37));
  EXPECT_TRUE(view->IsDragging());
  ASSERT_TRUE(PfMediaWaitRecorded(6, 3000));
  EXPECT_FALSE(PfMediaWaitRecorded(7, 400)) << "the later note is not sounded";
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(3u, s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(kChordAndNote[i].pitch, s[i].note);
    EXPECT_EQ(2, s[i].channel) << "voice 0's channel";
    EXPECT_EQ(90, s[i].velocity);
    EXPECT_GE(s[i].offAfterMs, 200.0);
    EXPECT_LE(s[i].offAfterMs, 2000.0);  // slack for a loaded machine
  }
  Release(at);
  EXPECT_FALSE(view->IsDragging());
  ASSERT_EQ(4u, added.size());
  for (size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(M(1, 2), added[i].parent);
    EXPECT_FLOAT_EQ(Start(2) + 1.0f + kChordAndNote[i].at, added[i].child->GetTime()->GetSeconds());
    EXPECT_EQ(0x90u | 2u | ((DWORD)kChordAndNote[i].pitch << 8) | (90u << 16), added[i].midi);
  }
  EXPECT_EQ("Add " + std::string((const char*)GetEventString(28)), UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  MCCommandMgr::OnIdle();
  EXPECT_EQ("", UndoLabel()) << "one step for the group";

  // "PlayNotes" 0: silent, and still inserted.
  WriteProfile({{"Settings", "\"PlayNotes\"=dword:00000000"}});
  PfMediaClearRecorded();
  added.clear();
  Press(At(1, 3, XAtTick(3, 0), -3));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
  Release(At(1, 3, XAtTick(3, 0), -3));
  EXPECT_EQ(4u, added.size());
  // Without a target the press gives way to the selection tool.
  ASSERT_EQ(1502, SCMode::GetMode());
  CPoint away = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 3000));
  tool->OnMouseMove(&away);
  EXPECT_EQ(0, group->CanAccept(28));
  tool->OnMouseDown(MK_LBUTTON, &away);
  EXPECT_EQ(1500, SCMode::GetMode());
}

// On a two-hand staff every note keeps its own voice; on an ordinary one
// the notes take the view's voice.
TEST_F(GroupTool, ATwoHandStaffKeepsEachNotesVoice) {
  MakeScore(2, 4, {1, 0});
  Show();
  const std::vector<GroupNote> notes = {{0.0f, 60, 0, true}, {0.0f, 48, 5, true}, {0.5f, 50, 6, true}};
  Palette(28, [notes] { return MakeGroup(notes); });
  for (int staff : {1, 2}) {
    SCOPED_TRACE(staff);
    added.clear();
    view->SetVoice(2);
    Use(new CGroupCursor(view, GroupParents()));
    Press(At(staff, 2, XAtTick(2, 0), -3));
    Release(At(staff, 2, XAtTick(2, 0), -3));
    ASSERT_EQ(3u, added.size());
    for (size_t i = 0; i < added.size(); ++i) {
      EXPECT_EQ(staff == 1 ? notes[i].voice : 2, added[i].child->GetVoice()) << i;
      EXPECT_EQ(staff, added[i].child->GetTrack()) << i;
    }
  }
}

// Notes without engine data take "DefaultVelocity", kept to 1..127; a
// transposition that takes a pitch out of the MIDI range leaves it silent.
TEST_F(GroupTool, VelocityAndTranspositionStayInRange) {
  MakeScore(1, 4);
  Show();
  OpenRecordingOutput();
  Palette(28, [] { return MakeGroup({{0.0f, 60, 0, false}}); });
  struct Case {
    const char* velocity;
    unsigned heard;
  } cases[] = {{nullptr, 100}, {"dword:0000012c", 127}, {"dword:00000000", 1}, {"dword:00000040", 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity ? c.velocity : "unset");
    if (c.velocity) WriteProfile({{"Sequencer\\Midi", std::string("\"DefaultVelocity\"=") + c.velocity}});
    added.clear();
    Use(new CGroupCursor(view, GroupParents()));
    Press(At(1, 2, XAtTick(2, 0), -3));
    Release(At(1, 2, XAtTick(2, 0), -3));
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ(c.heard, (added[0].midi >> 16) & 0x7F);
  }
  // Transposed by 62: 60 and 64 sound as 122 and 126, 67 (129) does not.
  auto* track = dynamic_cast<DCsqTrack*>(Staff(1)->GetData(0, 0));
  ASSERT_NE(nullptr, track);
  track->SetTrackTransposition(62.0f);
  Palette(28, [] { return MakeGroup(kChordAndNote); });
  PfMediaClearRecorded();
  Use(new CGroupCursor(view, GroupParents()));
  Press(At(1, 3, XAtTick(3, 0), -3));
  ASSERT_TRUE(PfMediaWaitRecorded(4, 3000));
  EXPECT_FALSE(PfMediaWaitRecorded(5, 400));
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(122, s[0].note);
  EXPECT_EQ(126, s[1].note);
  Release(At(1, 3, XAtTick(3, 0), -3));
}
