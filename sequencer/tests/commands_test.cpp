// The engine's commands and actions: patch and output edits of a staff voice
// with undo (the device events checked at the recording outputs), the step
// clock, and the play-list and channel actions.
#include "engine_fixture.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/SCBase.h"
#include "platform/messages.h"
#include "seq_fixtures.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqData.h"

namespace commands_test {

using namespace seqtest;

namespace {

// Packs a short MIDI message with the status in the low byte, d1 in bits 8-15 and d2 in bits
// 16-23, so Msg(0x92, 60, 100) is 0x643C92. The data bytes are not masked; a value above 255 would
// spill into the next byte.
DWORD Msg(int status, int d1, int d2 = 0) { return (DWORD)status | ((DWORD)d1 << 8) | ((DWORD)d2 << 16); }

// Runs what is waiting in this thread's message queue, so posted work is done before a test looks
// at its results. PeekMessage returns zero on an empty queue, so the loop ends instead of waiting.
void Deliver() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// A staff voice with two patches for the edits to fall between: program 5 with bank bytes 0 and 1
// at time 0, and program 20 with bank bytes 0 and 0 at time 8.
class PatchEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(devices.MidiOuts(), 2);
    // Forward is static, so the fixture goes along as the user pointer and comes back as its last
    // argument.
    engine.perf->AddStateHandler(&PatchEdit::Forward, this);
    staff = engine.Staff(1);
    ASSERT_NE(staff, nullptr);
    staffElement = static_cast<ECStaff*>(engine.conductor->GetTrack(1, 1, 0));
    patches = staff->GetMidiEnvelopeMgr(0, 1)->GetPatchEnv(1);
    ASSERT_NE(patches, nullptr);
    Program(0.0f, 0, 1, 5);
    Program(8.0f, 0, 0, 20);
    // Messages posted by the two additions are run here, so they cannot arrive in the middle of a
    // test.
    Deliver();
  }
  void TearDown() override { Deliver(); }
  // Keeps the code and seconds of time states only; for any other state the cast gives null and
  // nothing is recorded.
  static int Forward(ECBase*, int, void* data, void* user) {
    auto* state = static_cast<SCBase*>(data);
    auto* self = static_cast<PatchEdit*>(user);
    if (auto* time = dynamic_cast<SCTime*>(state))
      self->times.push_back({state->GetCode(), time->GetTime().GetSeconds()});
    return 0;
  }
  void Program(float time, int msb, int lsb, int program) {
    auto* point = new ECProgramChange;
    MCTime t(time);
    point->SetTime(&t);
    point->SetValue(ECPatchEnv::MakePatchValue((BYTE)msb, (BYTE)lsb, (BYTE)program));
    point->SetVoiceTrack(0, 1);
    patches->AddChild(point, 1);
  }
  // The undo bracket makes the command one step, which a single Undo(1) takes back. The queue is
  // emptied before returning, so the outputs and the recorded times can be checked straight away.
  int Apply(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(engine.perf, "patch");
    const int applied = command->Apply(engine.perf);
    MCCommandMgr::EndUndo(engine.perf);
    Deliver();
    return applied;
  }
  void ClearDevices() {
    devices.Out(0)->Clear();
    devices.Out(1)->Clear();
  }
  // The messages expected for one patch, in sending order: controller 120 silences the channel,
  // controllers 0 and 32 select the bank, and the program change comes last because a bank
  // selection takes effect with it. Channel 5, bank bytes 2 and 3 and program 30 give 0x78B5,
  // 0x0200B5, 0x0320B5 and 0x1EC5.
  static std::vector<DWORD> PatchMessages(int channel, int msb, int lsb, int program) {
    return {Msg(0xB0 | channel, 120, 0), Msg(0xB0 | channel, 0, msb), Msg(0xB0 | channel, 32, lsb),
            Msg(0xC0 | channel, program)};
  }

  // The devices stand before the engine because members are built in this order and destroyed in
  // reverse: the outputs exist before the engine does and outlast it.
  DeviceScope devices;
  Engine engine;
  DCsqStaff* staff = nullptr;
  ECStaff* staffElement = nullptr;
  ECPatchEnv* patches = nullptr;
  std::vector<std::pair<int, float>> times;
};

TEST_F(PatchEdit, ANewPatchBetweenTwoIsAddedSentInForceAtTheLocationAndUndone) {
  MCTime five(5.0f);
  // Location 5 lies after the edit at 4 and before the next patch at 8, so the new patch is the
  // one that holds there.
  engine.sequence.GetLocation() = five;
  ClearDevices();
  auto* edit = new CCEditPatch;
  // The test keeps a reference of its own because it reads the command and its item after Apply
  // and after the undo; the Unref at the end gives it back.
  edit->Ref();
  MCTime four(4.0f);
  CCEditPatchItem* item = edit->EditPatch(staffElement, 0, four);
  // The bank is one number, high byte times 128 plus low byte: 2 * 128 + 3 = 259 comes out below
  // as bank bytes 2 and 3.
  item->SetPatch(30, 2 * 128 + 3);
  item->SetVoiceMap(1, 5);
  ASSERT_EQ(Apply(edit), 1);

  ASSERT_EQ(patches->GetPointCount(), 3);
  ECEnvPoint* made = patches->GetPointAt(four);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(item->GetNewEnvPoint(), made);
  EXPECT_EQ(made->GetValue(), ECPatchEnv::MakePatchValue(2, 3, 30));
  EXPECT_EQ(made->GetVoice(), 0);
  EXPECT_EQ(made->GetTrack(), 1);
  // The old values are those in force at time 4, taken from the point at 0: program 5 and bank 0 *
  // 128 + 1 = 1.
  EXPECT_EQ(item->m_nOldProgram, 5);
  EXPECT_EQ(item->m_nOldBank, 1);
  EXPECT_EQ(staff->GetVoiceMap(0)->GetDevice(), 1u);
  EXPECT_EQ(staff->GetVoiceMap(0)->GetChannel(), 5u);
  // The patch in force at the location (5) is the edited one, on the new output.
  EXPECT_EQ(devices.Out(1)->Sent(), PatchMessages(5, 2, 3, 30));
  EXPECT_TRUE(devices.Out(0)->Sent().empty());
  MCEventList edited;
  EXPECT_EQ(edit->GetEditEvents(edited), 1);
  EXPECT_EQ(edited.GetCount(), 1);

  // Undone: the point goes, the voice map and the patch heard come back.
  ClearDevices();
  EXPECT_EQ(engine.perf->Undo(1), 1);
  Deliver();
  EXPECT_EQ(patches->GetPointCount(), 2);
  EXPECT_EQ(patches->GetPointAt(four), nullptr);
  EXPECT_EQ(staff->GetVoiceMap(0)->GetDevice(), 0u);
  EXPECT_EQ(staff->GetVoiceMap(0)->GetChannel(), 0u);
  // With the point at 4 gone, the point at 0 holds again at location 5, and it is sent on the
  // restored output 0, channel 0.
  EXPECT_EQ(devices.Out(0)->Sent(), PatchMessages(0, 0, 1, 5));
  edit->Unref(1);
}

TEST_F(PatchEdit, AtTheLocationBeforeAnEditTheDeviceKeepsThePatchInForceThere) {
  ClearDevices();
  auto* edit = new CCEditPatch;
  MCTime four(4.0f);
  // A bank of -1 leaves the bank as it is, so only the program of the patch in force at 4 is
  // replaced.
  edit->EditPatch(staffElement, 0, four)->SetPatch(30, -1);
  ASSERT_EQ(Apply(edit), 1);
  // The location is 0: the first patch still holds there; the bank was kept.
  EXPECT_EQ(patches->GetPointAt(four)->GetValue(), ECPatchEnv::MakePatchValue(0, 1, 30));
  EXPECT_EQ(devices.Out(0)->Sent(), PatchMessages(0, 0, 1, 5));
}

TEST_F(PatchEdit, TheSamePatchMakesNoPointAndItsUndoChangesNothing) {
  auto* edit = new CCEditPatch;
  edit->Ref();
  MCTime two(2.0f);
  CCEditPatchItem* item = edit->EditPatch(staffElement, 0, two);
  // Asking again for the same staff, voice and time gives the item already made, while another
  // time gives a new one.
  EXPECT_EQ(edit->EditPatch(staffElement, 0, two), item);
  MCTime three(3.0f);
  EXPECT_NE(edit->EditPatch(staffElement, 0, three), item);
  // This is what the point at 0 already sets: program 5, bank 0 * 128 + 1 = 1. The item at 3 asks
  // for neither a program nor a bank, so neither item has anything to add.
  item->SetPatch(5, 1);
  edit->EditPatch(staffElement, 0, three)->SetPatch(-1, -1);
  ASSERT_EQ(Apply(edit), 1);
  EXPECT_EQ(patches->GetPointCount(), 2);
  // An item that changed nothing keeps -1 as its old program and bank.
  EXPECT_EQ(item->m_nOldProgram, -1);
  EXPECT_EQ(item->m_nOldBank, -1);
  EXPECT_EQ(item->GetNewEnvPoint(), nullptr);
  // No voice map was given: the output stays.
  EXPECT_EQ(staff->GetVoiceMap(0)->GetDevice(), 0u);
  EXPECT_EQ(staff->GetVoiceMap(0)->GetChannel(), 0u);
  // The step is in the history although it made no point, so Undo still reports one step undone.
  EXPECT_EQ(engine.perf->Undo(1), 1);
  Deliver();
  EXPECT_EQ(patches->GetPointCount(), 2);
  MCTime zero(0.0f);
  EXPECT_EQ(patches->GetPointAt(zero)->GetValue(), ECPatchEnv::MakePatchValue(0, 1, 5));
  edit->Unref(1);
}

TEST_F(PatchEdit, TheStepClockLocatesAndTellsThePositionInsideAnUndoStep) {
  auto* advance = new CCAdvanceClock;
  advance->m_from = MCTime(1.0f);
  advance->m_to = MCTime(2.5f);
  EXPECT_EQ(advance->GetCommandId(), 38145);
  ASSERT_EQ(Apply(advance), 1);
  // Applying gives state 1900 and then 1901, both at the new time; the undo gives 1901 alone, at
  // the time the clock came from.
  std::vector<std::pair<int, float>> expected = {{1900, 2.5f}, {1901, 2.5f}};
  EXPECT_EQ(times, expected);
  times.clear();
  EXPECT_EQ(engine.perf->Undo(1), 1);
  Deliver();
  expected = {{1901, 1.0f}};
  EXPECT_EQ(times, expected);
}

TEST(SequencerActions, RemoveDataMovesThePlayPositionBackAndChannelContentCollects) {
  Engine engine;
  engine.Staff(1);
  CSequence& seq = engine.sequence;
  std::vector<ECNote*> notes;
  // Channel 5 appears twice to show that the content is a set: one bit per channel, 4 + 32 + 512 =
  // 548.
  const int channels[] = {2, 5, 5, 9};
  for (int i = 0; i < 4; ++i) {
    auto* note = new ECNote(MCTime((float)i), MCTime(1.0f));
    MCTime t((float)i);
    note->SetTime(&t);
    note->SetVoiceTrack(0, 1);
    engine.perf->AddChild(note, 0);
    FCMidi on(Msg(0x90 | channels[i], 60, 100));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
    notes.push_back(note);
  }
  seq.CheckDataIntegrity();
  ACChannelContent content;
  content.Apply(engine.perf);
  EXPECT_EQ(content.GetChannelContent(), (1 << 2) | (1 << 5) | (1 << 9));

  // With 0 as its second argument GetData only looks up the data; the loop above had it made by
  // passing 1.
  auto* second = dynamic_cast<DCsqBase*>(notes[1]->GetData(0, 0));
  auto* first = dynamic_cast<DCsqBase*>(notes[0]->GetData(0, 0));
  seq.SetPlayPosition(second);
  ACRemoveData remove(&seq);
  // The action is applied to the note itself, which takes its data off the play list but leaves
  // the note in the score. The position stood on the removed entry and falls back to the one
  // before it.
  remove.Apply(notes[1]);
  EXPECT_EQ(seq.GetPlayPosition(), first);
  EXPECT_EQ(seq.GetPlayListCount(), 3);
  // The first entry goes: the play position moves on to the next one.
  seq.SetPlayPosition(first);
  remove.Apply(notes[0]);
  EXPECT_EQ(seq.GetPlayPosition(), dynamic_cast<DCsqBase*>(notes[2]->GetData(0, 0)));
  EXPECT_EQ(seq.GetHead(), seq.GetPlayPosition());
  EXPECT_EQ(seq.CheckPlayList(), 0);  // the tree still holds the two notes
}

}  // namespace

}  // namespace commands_test
