// Completing a new or opened document: meter, tempo and a program at 0,
// channels from the notes, outputs this machine lacks moved to the default,
// the play list checked, the auto-stop time.
#include <cstring>

#include "engine_fixture.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "platform/messages.h"
#include "seq_fixtures.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqData.h"

namespace fileinit_test {

using namespace seqtest;

namespace {

// The message box hook is a plain function without an object to write to, so it reports through
// these two variables. SetUp resets the count for each test.
int g_boxes = 0;
std::string g_text;
// Answers OK at once, so a test never waits for a user. A null text is stored as an empty string,
// because a std::string must not be built from a null pointer.
int CountBox(HWND, const char* text, const char*, UINT) {
  ++g_boxes;
  g_text = text ? text : "";
  return IDOK;
}

class FileInit : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = PfSetMessageBoxHook(CountBox);
    g_boxes = 0;
  }
  void TearDown() override {
    // Messages still queued are dispatched before the hook is put back, so a box raised by one of
    // them is still caught here and none are left for the next test.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    PfSetMessageBoxHook(previous);
    // The device test ends with this preference at 0, so it is set to 1 again for whatever runs
    // next.
    SaveIntPreference("Sequencer\\Midi\\Play", "Play Default Device", 1);
  }
  ECNote* NoteOn(Engine& engine, int track, float time, float duration, int channel) {
    auto* note = new ECNote(MCTime(time), MCTime(duration));
    MCTime t(time);
    note->SetTime(&t);
    note->SetVoiceTrack(0, (unsigned)track);
    ECBase* staff = engine.conductor->GetTrack(1, track, 0);
    staff->AddChild(note, 0);
    // The channel goes into the low four bits of the status byte: channel 4 gives 0x94.
    FCMidi on((DWORD)(0x90 | channel) | (60u << 8) | (100u << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
    return note;
  }
  PfMessageBoxHook previous = nullptr;
};

TEST_F(FileInit, ANewDocumentGetsMeterTempoAndAProgramWithoutAnUndoStep) {
  DeviceScope devices;
  Engine engine;
  engine.Staff(1);
  engine.Staff(2);
  NoteOn(engine, 1, 3.0f, 1.0f, 4);
  // The later note decides the auto-stop time: start 7 plus duration 1, plus a margin of 0.001, is
  // the 8.001 expected below.
  NoteOn(engine, 1, 7.0f, 1.0f, 4);
  engine.sequence.CheckDataIntegrity();
  // Taken once the staves and notes are in place, so any difference later comes from the
  // completion alone.
  const int undo = engine.perf->GetUndoCount();
  engine.sequence.OnUpdate(1300, nullptr);
  MCTime zero(0.0f);
  EXPECT_NE(engine.conductor->GetMeterAtTime(zero), nullptr);
  EXPECT_NE(engine.conductor->GetTempoAtTime(zero), nullptr);
  for (int number = 1; number <= 2; ++number) {
    SCOPED_TRACE(number);
    auto* data = dynamic_cast<DCsqStaff*>(engine.conductor->GetTrack(1, number, 0)->GetData(0, 0));
    ASSERT_NE(data, nullptr);
    // A missing manager gives null here, so the assertion below reports it instead of the test
    // crashing.
    ECPatchEnv* patches = data->GetMidiEnvelopeMgr(0, 0) ? data->GetMidiEnvelopeMgr(0, 0)->GetPatchEnv(0) : nullptr;
    ASSERT_NE(patches, nullptr);
    ECEnvPoint* program = patches->GetPointAt(zero);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(ECPatchEnv::GetProgram(program->GetValue()), 0u);
  }
  EXPECT_EQ(engine.perf->GetUndoCount(), undo);
  // Channels from the first note; a staff without one is empty on channel 1.
  auto* first = dynamic_cast<DCsqStaff*>(engine.conductor->GetTrack(1, 1, 0)->GetData(0, 0));
  auto* second = dynamic_cast<DCsqStaff*>(engine.conductor->GetTrack(1, 2, 0)->GetData(0, 0));
  // All eight voices of a staff take the channel of its first note. Channels count from 0, so the
  // 0 expected for the empty staff is channel 1.
  for (unsigned v = 0; v < 8; ++v) {
    EXPECT_EQ(first->GetVoiceMap(v)->GetChannel(), 4u);
    EXPECT_EQ(second->GetVoiceMap(v)->GetChannel(), 0u);
  }
  EXPECT_EQ(static_cast<ECStaff*>(engine.conductor->GetTrack(1, 1, 0))->IsStaffEmpty(), 0);
  EXPECT_EQ(static_cast<ECStaff*>(engine.conductor->GetTrack(1, 2, 0))->IsStaffEmpty(), 1);
  // The last note starts at 7 and lasts 1.
  EXPECT_FLOAT_EQ(engine.sequence.GetAutoStopTime().GetSeconds(), 8.001f);
  EXPECT_EQ(engine.sequence.CheckPlayList(), 1);
  // A second completion adds nothing more.
  engine.sequence.OnUpdate(1301, nullptr);
  auto* patches = first->GetMidiEnvelopeMgr(0, 0)->GetPatchEnv(0);
  // A count of 2 would mean that the second pass had put another program at time 0.
  EXPECT_EQ(patches->GetPointCount(), 1);
}

TEST_F(FileInit, OutputsThisMachineLacksMoveToTheDefaultTellingOnlyWhenAsked) {
  DeviceScope devices;
  // Output 1 is the default chosen below, so the machine must offer at least outputs 0 and 1.
  ASSERT_GE(devices.MidiOuts(), 2);
  for (int tell : {1, 0}) {
    SCOPED_TRACE(tell);
    SaveIntPreference("Sequencer\\Midi\\Play", "Play Default Device", tell);
    g_boxes = 0;
    Engine engine;
    DCsqStaff* staff = engine.Staff(1);
    engine.sequence.SetOutputMidiDevice(1);
    // Device 40 does not exist and has to become 1. Voice 5 already uses 1, and voice 0 stays on
    // 0, which shows that valid outputs are not moved to the default.
    staff->GetVoiceMap(3)->SetDevice(40);
    staff->GetVoiceMap(5)->SetDevice(1);
    engine.sequence.OnUpdate(1301, nullptr);
    EXPECT_EQ(staff->GetVoiceMap(3)->GetDevice(), 1u);
    EXPECT_EQ(staff->GetVoiceMap(5)->GetDevice(), 1u);
    EXPECT_EQ(staff->GetVoiceMap(0)->GetDevice(), 0u);
    // The sense is reversed: with the preference at 1 the move is silent, and with 0 exactly one
    // box appears.
    EXPECT_EQ(g_boxes, tell ? 0 : 1);
    if (!tell) {
      EXPECT_NE(g_text.find("different device configuration"), std::string::npos);
    }
  }
}

}  // namespace

}  // namespace fileinit_test
