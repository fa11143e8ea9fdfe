// The staff effects: the new staff the merge and split make, the merge (one
// step, or final after a question), the split's rules and the sound it
// sends, copy, order and group; each step taken back and forth.
#include <mutex>

#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/registry/CPluginData.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "staff_support.h"

namespace effects {
namespace {

// A merge form that answers its question as told, and counts the questions.
class AnsweringMerge : public XCStaffMerge {
 public:
  // Nonzero lets the final merge go on, 0 declines it.
  int answer = 1;
  int asked = 0;

 protected:
  int ConfirmFinal() override {
    ++asked;
    return answer;
  }
};

class StaffEffects : public StaffScore {
 protected:
  // Reads the program from the first point of the staff's patch envelope 0. It is -1 when the
  // manager, the envelope or the point is missing, so an expected program 0 also proves that a
  // point was made.
  int Program(int staff) {
    auto* manager = Data(staff)->GetMidiEnvelopeMgr(0, 0);
    ECPatchEnv* patches = manager ? manager->GetPatchEnv(0) : nullptr;
    ECEnvPoint* point = patches && patches->GetPointCount() ? patches->GetPointAtIndex(0) : nullptr;
    return point ? (int)ECPatchEnv::GetProgram(point->GetValue()) : -1;
  }
  // Packs the key at time 0 of each hand into one number: no sharps or flats with voice 5 gives 5,
  // two sharps with voice 0 give 200.
  std::vector<int> Keys(int staff) {
    std::vector<int> out;
    MCTime zero(0.0f);
    for (BYTE hand = 0; hand < 2; ++hand) {
      ECKey* key = Staff(staff)->GetKeyAtTime(zero, hand);
      // The lookup for one hand can hand back a key of the other, so a key counts only under its
      // own hand. Without this a staff with a single key could be listed twice.
      if (key && key->GetHand() == hand)
        out.push_back(key->GetNumSharps() * 100 + key->GetNumFlats() * 10 + key->GetVoice());
    }
    return out;
  }
  int ClefType(int staff) {
    MCTime zero(0.0f);
    ECClef* clef = Staff(staff)->GetClefAtTime(zero, 0);
    return clef ? clef->GetClefType() : -1;
  }
  // Lists the pitches in the order the search finds them, repeats included, so the tests compare
  // both order and number of notes.
  std::vector<int> PitchesOf(int staff) {
    std::vector<int> out;
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(Staff(staff));
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(Key(find.GetEvents().GetNext(pos)));
    return out;
  }
};

TEST_F(StaffEffects, MergedStaffPerPresetAtTheLowestMergedPlace) {
  struct Case {
    const char* preset;
    int type, clef, program, channel;
    std::vector<int> keys;  // sharps*100 + flats*10 + voice, per hand
  };
  const Case cases[] = {
      {"<Default>", 0, 0, 0, 0, {0}},
      {"Piano", 1, -1, 0, 0, {0, 5}},  // no clef; a key for each hand
      {"Drums", 3, 8, 0, 9, {0}},
      {"Bass", 0, 5, 32, 0, {0}},
  };
  // The score starts with two staves; this makes the third. Data(3) is called for its effect,
  // giving that staff the engine data SetUp gave the first two.
  conductor->GetTrack(1, 3, 1);
  Data(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    // The row before ended with an undone merge and with notes taken out behind the history's
    // back, so the history is emptied before new notes go in.
    perf->ClearUndo();
    std::vector<ECNote*> notes = {Put(2, 0, 1, 60), Put(3, 1, 1, 67)};
    XCStaffMerge form;
    form.m_strPart = c.preset;
    // The staves are chosen in reverse, so the place at 2 must come from the staff numbers and not
    // from the order of selection. SelfStep ends with a redo, which leaves the merged staff in
    // place for the checks below.
    ASSERT_TRUE(SelfStep(form, "Merge Staves", {Staff(3), Staff(2)}));
    ASSERT_EQ(Staves(), 4);
    EXPECT_EQ(NameOf(2), "Merged Staff") << "at the place of the lowest merged staff";
    EXPECT_EQ(Staff(2)->GetStaffType(), c.type);
    EXPECT_EQ(ClefType(2), c.clef);
    EXPECT_EQ(Keys(2), c.keys);
    EXPECT_EQ(Program(2), c.program);
    // Map 7 is the last of the eight, so this fails if only the first voice maps get the channel.
    EXPECT_EQ((int)Data(2)->GetVoiceMap(7)->GetChannel(), c.channel);
    EXPECT_EQ(PitchesOf(2), (std::vector<int>{60, 67}));
    EXPECT_EQ(PitchesOf(3), (std::vector<int>{60})) << "the originals stay";
    EXPECT_EQ(PitchesOf(4), (std::vector<int>{67}));
    EXPECT_EQ(PitchesOf(1), (std::vector<int>{})) << "the staff above stays where it was";
    // Back to three staves for the next row.
    ASSERT_EQ(1, perf->Undo(1));
    ASSERT_EQ(Staves(), 3);
    // Undo takes back the merge but not the notes, which were put in outside any step. Left in
    // place, they would show up again in the next row's pitches.
    for (ECNote* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

TEST_F(StaffEffects, MergeOfNothingOrWithoutAStaffChangesNothing) {
  Put(1, 0, 1, 60);
  XCStaffMerge form;
  EXPECT_FALSE(SelfStep(form, "Merge Staves", {})) << "no staff checked";
  EXPECT_EQ(Staves(), 2);
  // The new staff cannot be made complete (no engine data for staves): the
  // effect stops with the score and the history as they were.
  Put(2, 0, 1, 64);
  // One real step goes into the history first. A final merge that went through would clear it, so
  // the unchanged count further down shows that the merge stopped in time.
  XCTranspose transpose;
  transpose.m_nAmount = 1;
  ASSERT_TRUE(FormStep(transpose, "Transpose", {Staff(2)}));
  const int steps = perf->GetUndoCount();
  // GetDataClass gives a reference into a table that outlives the form, so the class is saved here
  // and must be put back before anything else makes a staff.
  CRuntimeClass* engine = CPluginData::GetDataClass(0, 55);
  CPluginData::GetDataClass(0, 55) = nullptr;
  AnsweringMerge final;
  final.m_bKeepOriginals = FALSE;
  // The result is kept in a variable so that the class is restored before it is checked. The form
  // answers 1 by default, so it gets past its question and stops at making the staff.
  const bool stepped = SelfStep(final, "Merge Staves", {Staff(1), Staff(2)});
  CPluginData::GetDataClass(0, 55) = engine;
  EXPECT_FALSE(stepped);
  EXPECT_EQ(Staves(), 2);
  EXPECT_EQ(perf->GetUndoCount(), steps) << "the history stays";
  XCStaffSplit split;
  CPluginData::GetDataClass(0, 55) = nullptr;
  EXPECT_FALSE(SelfStep(split, "Split Staff", {Staff(1)}));
  CPluginData::GetDataClass(0, 55) = engine;
  EXPECT_EQ(Staves(), 2);
}

TEST_F(StaffEffects, FinalMergeAsksAndThenClearsTheHistory) {
  Put(1, 0, 1, 60);
  Put(2, 0, 1, 64);
  XCTranspose transpose;
  transpose.m_nAmount = 1;
  ASSERT_TRUE(FormStep(transpose, "Transpose", {Staff(1)}));
  AnsweringMerge form;
  form.m_bKeepOriginals = FALSE;
  form.answer = 0;
  EXPECT_FALSE(SelfStep(form, "Merge Staves", {Staff(1), Staff(2)})) << "declined";
  EXPECT_EQ(form.asked, 1);
  EXPECT_EQ(perf->GetUndoCount(), 1);
  form.answer = 1;
  // Run by hand because SelfStep expects one more step that can be undone, while an accepted final
  // merge leaves the history empty.
  selection.RemoveAll();
  selection.AddTail(Staff(1));
  selection.AddTail(Staff(2));
  form.SetEventList(&selection);
  form.UpdateForm();
  MCInspectorCommands commands;
  form.UpdateEvent(perf, commands);
  EXPECT_EQ(form.asked, 2);
  ASSERT_EQ(Staves(), 1) << "the merged staves are gone";
  EXPECT_EQ(NameOf(1), "Merged Staff");
  // Staff 1's 60 was raised to 61 by the transpose step; staff 2 was not transposed and keeps 64.
  EXPECT_EQ(PitchesOf(1), (std::vector<int>{61, 64}));
  EXPECT_EQ(perf->GetUndoCount(), 0);
  // Kept originals ask nothing.
  AnsweringMerge kept;
  EXPECT_TRUE(SelfStep(kept, "Merge Staves", {Staff(1)}));
  EXPECT_EQ(kept.asked, 0);
}

TEST_F(StaffEffects, SplitRulesNamesAndPlaces) {
  struct Case {
    const char* what;
    // Rule 0 takes a range of pitches and 1 a range of voices, each into one staff; 2 makes a
    // staff for each pitch and 3 for each voice, and their rows leave the range at 0.
    int rule, from, to;
    const char *fromText, *toText;
    std::vector<std::string> names;         // the new staves 2.. in order
    std::vector<std::vector<int>> pitches;  // of each new staff
  };
  // Staff 1: pitches 60 (voice 0), 62 (voice 2), 62 (voice 2), 127 (voice 0).
  const Case cases[] = {
      {"one pitch", 0, 62, 62, "D4", "D4", {"Pitch D4"}, {{62, 62}}},
      {"From above To", 0, 70, 60, "A#4", "C4", {"Pitch A#4-C4"}, {{60, 62, 62}}},
      {"voices 2 to 3", 1, 2, 3, "2", "3", {"Voice 2-3"}, {{62, 62}}},
      {"every voice", 3, 0, 0, "", "", {"Voice 0", "Voice 2"}, {{60, 127}, {62, 62}}},
      {"every pitch, 127 too", 2, 0, 0, "", "", {"Pitch 60", "Pitch 62", "Pitch 127"}, {{60}, {62, 62}, {127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perf->ClearUndo();
    std::vector<ECNote*> notes = {Put(1, 0, 1, 60, 64, 0), Put(1, 1, 1, 62, 64, 2), Put(1, 5, 1, 62, 64, 2),
                                  Put(1, 6, 1, 127, 64, 0)};
    XCStaffSplit form;
    selection.RemoveAll();
    selection.AddTail(Staff(1));
    form.SetEventList(&selection);
    form.UpdateForm();
    // The fields are set after UpdateForm, and SelfStep is then told not to call it again, so it
    // cannot replace the values of the row.
    form.m_nRule = c.rule;
    form.m_nFrom = c.from;
    form.m_nTo = c.to;
    form.m_strFrom = c.fromText;
    form.m_strTo = c.toText;
    ASSERT_TRUE(SelfStep(form, "Split Staff", {Staff(1)}, false));
    // Two staves to begin with and one for each name: "every pitch" makes three, so five in all.
    ASSERT_EQ(Staves(), 2 + (int)c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(NameOf(2 + (int)i), c.names[i]);
      EXPECT_EQ(PitchesOf(2 + (int)i), c.pitches[i]);
    }
    EXPECT_EQ(NameOf(Staves()), "") << "the second staff comes after the new ones";
    size_t moved = 0;
    for (auto& p : c.pitches) moved += p.size();
    // For "one pitch" two of the four notes move and two stay; for "every pitch" all four move and
    // staff 1 is left empty.
    EXPECT_EQ(PitchesOf(1).size(), 4 - moved) << "removed from the split staff";
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(PitchesOf(1).size(), 4u);
    for (ECNote* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

TEST_F(StaffEffects, SplitKeepsTheNotesWhenAskedAndKeepsVoices) {
  Put(1, 0, 1, 60, 64, 3);
  Put(1, 1, 1, 64, 64, 3);
  XCStaffSplit form;
  selection.AddTail(Staff(1));
  form.SetEventList(&selection);
  form.UpdateForm();
  form.m_nRule = XCStaffSplit::kPitch;
  form.m_nFrom = 0;
  form.m_nTo = 127;
  form.m_bRemove = FALSE;
  ASSERT_TRUE(SelfStep(form, "Split Staff", {Staff(1)}, false));
  EXPECT_EQ(PitchesOf(1), (std::vector<int>{60, 64}));
  EXPECT_EQ(PitchesOf(2), (std::vector<int>{60, 64}));
  ACFindEvents find(1);
  find.AddEvtType(37);
  find.Apply(Staff(2));
  // The copies keep voice 3 of their originals, but their track number must become that of the new
  // staff.
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* copy = find.GetEvents().GetNext(pos);
    EXPECT_EQ(copy->GetVoice(), 3);
    EXPECT_EQ(copy->GetTrack(), 2);
  }
  // A staff without notes of the rule makes no staff and no step.
  form.m_nFrom = form.m_nTo = 10;
  // Staff 1 holds only 60 and 64, so the range 10 to 10 matches nothing.
  EXPECT_FALSE(SelfStep(form, "Split Staff", {Staff(1)}, false));
}

// A MIDI output that keeps what is sent to it.
class KeepingOut : public CMDDevice {
 public:
  explicit KeepingOut(int index) : CMDDevice(index) {}
  int PlayMidi(DWORD msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    sent.push_back(msg);
    return 1;
  }
  std::mutex m_mutex;
  std::vector<DWORD> sent;
};

TEST_F(StaffEffects, SplitSendsTheNewStaffsSoundToItsDevice) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  // The factory has to be set before the devices are made, or the cast below finds no KeepingOut
  // and gives null.
  CPortlane::SetDeviceFactory([](int, int, int index) -> CMDDevice* { return new KeepingOut(index); });
  CPortlane* portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(MD_INIT_MIDI);
  auto* out = dynamic_cast<KeepingOut*>(portlane->GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0));
  ASSERT_NE(out, nullptr);
  // Channel 4 on the source staff tells the two staves apart: if the split used the source's
  // channel, the status bytes would be 0xB4 and 0xC4 instead of 0xB0 and 0xC0.
  Data(1)->GetVoiceMap(0)->SetChannel(4);
  Put(1, 0, 1, 60);
  // Program 33 on staff 1: the new staff takes it.
  auto* change = new ECProgramChange;
  MCTime zero(0.0f);
  change->SetTime(&zero);
  change->SetValue(ECPatchEnv::MakePatchValue(0, 0, 33));
  Data(1)->GetMidiEnvelopeMgr(0, 1)->GetPatchEnv(1)->AddChild(change, 1);
  XCStaffSplit form;
  selection.AddTail(Staff(1));
  form.SetEventList(&selection);
  form.UpdateForm();
  // UpdateForm has read the program from the selected staff, which is why the change is added
  // before it runs.
  EXPECT_EQ(form.m_attributes.instrument, 33);
  // Drops whatever was sent while setting up, so that only the split's own messages are compared.
  out->sent.clear();
  ASSERT_TRUE(SelfStep(form, "Split Staff", {Staff(1)}, false));
  // The new staff's voice map 0 (channel 0 as made), bank 0, program 33.
  const std::vector<DWORD> expected = {0xB0 | 120 << 8, 0xB0 | 0 << 8, 0xB0 | 32 << 8, 0xC0 | 33 << 8};
  // Each message has its status in the low byte, then the controller or program number: all sound
  // off, both bank bytes, then the program. SelfStep also undid and redid the split, so this list
  // shows that neither sends anything more.
  EXPECT_EQ(out->sent, expected);
  CPortlane::ExitPortlane();
  CPortlane::SetDeviceFactory(nullptr);
  unsetenv("PF_MEDIA_TEST_DEVICES");
}

TEST_F(StaffEffects, CopyToEachPlaceAsOneStep) {
  for (int s = 3; s <= 4; ++s) conductor->GetTrack(1, s, 1);
  struct Case {
    const char* what;
    int location, target;
    // Where the copy must land among five staves. A target of 9 with only four staves counts as
    // after the last, giving 5.
    int copyAt;
  };
  const Case cases[] = {
      {"before staff 3", XCStaffCopy::kBefore, 3, 3},
      {"after staff 3", XCStaffCopy::kAfter, 3, 4},
      {"after the last staff", XCStaffCopy::kAfterLast, 1, 5},
      {"a target beyond the staves", XCStaffCopy::kAfter, 9, 5},
  };
  // Only staff 1 has a note, so finding 72 at a place identifies the copy there.
  Put(1, 0, 1, 72);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perf->ClearUndo();
    XCStaffCopy form;
    form.m_nLocation = c.location;
    form.m_nTarget = c.target;
    ASSERT_TRUE(SelfStep(form, "Copy Staff", {Staff(1)}));
    EXPECT_EQ(form.m_nSource, 1) << "the selected staff";
    ASSERT_EQ(Staves(), 5);
    EXPECT_EQ(PitchesOf(c.copyAt), (std::vector<int>{72}));
    ASSERT_EQ(1, perf->Undo(1));
    ASSERT_EQ(Staves(), 4);
  }
  XCStaffCopy stray;
  // With no selection and no UpdateForm, the source stays at 9, past the four staves.
  stray.m_nSource = 9;
  EXPECT_FALSE(SelfStep(stray, "Copy Staff", {}, false)) << "no such source staff: nothing";
  XCStaffCopy form;
  form.m_nTarget = 9;
  selection.RemoveAll();
  // The score itself is selected, not a staff, and UpdateForm still brings the target down from 9
  // to 4.
  selection.AddTail(perf);
  form.SetEventList(&selection);
  form.UpdateForm();
  EXPECT_EQ(form.m_nTarget, 4) << "a remembered target is kept to the staves";
  selection.RemoveAll();
}

TEST_F(StaffEffects, GroupTheRangeOfTheChosenStaves) {
  for (int s = 3; s <= 5; ++s) conductor->GetTrack(1, s, 1);
  XCStaffGroup form;
  form.m_nStyle = 2;  // Brace
  Made made;
  // Only the two outer staves are chosen, highest first; the group must still run from 2 to 5 and
  // take in 3 and 4.
  ASSERT_TRUE(FormStep(form, "Group Staves", {Staff(5), Staff(2)}, &made));
  int first = 0, last = 0, kind = -1;
  bool found = false;
  // The group's id is not known, so all 256 are tried. The loop stops at the first group of kind
  // 1, the kind stored for style 2, so first and last still hold that group's range.
  for (int id = 0; id < 256 && !found; ++id) found = Staff0()->GetGroupInfo(id, first, last, kind) && kind == 1;
  ASSERT_TRUE(found);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
  XCStaffGroup none;
  EXPECT_FALSE(FormStep(none, "Group Staves", {})) << "nothing chosen: no group";
}

}  // namespace
}  // namespace effects
