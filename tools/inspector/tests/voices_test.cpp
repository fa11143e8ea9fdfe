// The voice record, the channel box and the patch list of the staff
// instrument page: merging over staves, the messages a program choice sends
// (read on the in-process recording output), the channel colours and the
// program changes listed.
#include <QTest>

#include "inspector/InspectorVoices.h"
#include "inspector_support.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"

namespace inspectortest {
namespace {

const int kRecorder = 1;  // the in-process recording output

class VoiceTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    ASSERT_TRUE(PfMediaTestReset());
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    ASSERT_EQ(portlane->Initialize(MD_INIT_MIDI), 1);
    ASSERT_EQ(portlane->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, kRecorder), 1);
    conductor = doc->GetBaseEvent()->GetConductor();
    for (int n = 2; n <= 3; ++n) conductor->GetTrack(1, n, 1);
    PfMediaClearRecorded();
  }
  void TearDown() override {
    CPortlane::ExitPortlane();
    InspectorTest::TearDown();
  }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  DCsqStaff* Data(int n) { return dynamic_cast<DCsqStaff*>(Staff(n)->GetData(0, 1)); }
  void Map(int staff, int voice, int device, int channel) {
    Data(staff)->GetVoiceMap((unsigned)voice)->SetDevice((unsigned)device);
    Data(staff)->GetVoiceMap((unsigned)voice)->SetChannel((unsigned)channel);
  }
  // A program change of the staff's voice at a time in quarter notes.
  ECProgramChange* Patch(int staff, int voice, float time, int msb, int lsb, int program) {
    ECPatchEnv* envelope = CVoiceInfo::PatchEnv(Staff(staff), voice, 1);
    EXPECT_NE(envelope, nullptr);
    auto* change = new ECProgramChange;
    MCTime at(time);
    change->SetTime(&at);
    change->SetValue(ECPatchEnv::MakePatchValue((BYTE)msb, (BYTE)lsb, (BYTE)program));
    change->SetVoiceTrack(voice, Staff(staff)->GetTrack());
    EXPECT_TRUE(envelope->AddChild(change, 1));
    return change;
  }
  void Staves(MCVoiceStaves& list, std::initializer_list<int> numbers) {
    list.RemoveAll();
    for (int n : numbers) list.AddTail(Staff(n));
  }
  static std::vector<std::vector<int>> Sent() {
    std::vector<std::vector<int>> out;
    for (const PfRecordedMidi& m : PfMediaRecorded()) out.emplace_back(m.bytes.begin(), m.bytes.end());
    return out;
  }
  CPortlane* portlane = nullptr;
  ECConductor* conductor = nullptr;
};

TEST_F(VoiceTest, TheVoiceRecordMergesTheSelectedStaves) {
  Map(1, 0, 1, 3);
  Map(2, 0, 0, 3);
  Map(3, 0, 1, 9);
  Patch(1, 0, 2.0f, 1, 2, 40);  // the first change lies after zero
  Patch(2, 0, 0.0f, 0, 0, 40);
  CVoiceInfo::PatchEnv(Staff(3), 0, 1);  // an envelope without points
  struct Case {
    std::vector<int> staves;
    int device, channel, bank, program;
    int states[5];
    const char* fileEnd;
  };
  const Case cases[] = {
      {{1}, 1, 3, 130, 40, {1, 1, 1, 1, 1}, "\\General Midi.INI"},
      {{1, 2}, -1, 3, -1, 40, {3, 1, 3, 1, 1}, "\\General Midi.INI"},
      {{3}, 1, 9, 0, 0, {1, 1, 1, 1, 1}, "\\General Midi Drums.INI"},
  };
  for (const Case& c : cases) {
    CVoiceInfo info;
    info.SetVoice(0);
    MCVoiceStaves staves;
    for (int n : c.staves) staves.AddTail(Staff(n));
    ASSERT_EQ(info.UpdateInfo(&staves), 1);
    EXPECT_EQ(info.GetDevice(), c.device) << c.staves.size();
    EXPECT_EQ(info.GetChannel(), c.channel);
    EXPECT_EQ(info.GetBank(), c.bank);
    EXPECT_EQ(info.GetProgram(), c.program);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(info.GetState((CVoiceInfo::Field)f), c.states[f]) << f;
    const CString file = info.GetInstrumentFile();
    const std::string end = c.fileEnd;
    EXPECT_TRUE(std::string((const char*)file).size() >= end.size() &&
                std::string((const char*)file).substr(file.GetLength() - end.size()) == end)
        << (const char*)file;
  }
  // Two devices: the next channel change leaves no file to read.
  CVoiceInfo mixed;
  mixed.SetVoice(0);
  MCVoiceStaves both;
  Staves(both, {1, 2});
  mixed.UpdateInfo(&both);
  mixed.SetChannel(4);
  EXPECT_TRUE(mixed.GetInstrumentFile().IsEmpty());
  EXPECT_EQ(mixed.UpdateInfo(nullptr), 0);
}

TEST_F(VoiceTest, AProgramChoiceSendsSoundOffBankAndProgramOncePerStaff) {
  Map(1, 0, 1, 3);
  Map(2, 0, 1, 3);
  CVoiceInfo info;
  info.SetVoice(0);
  MCVoiceStaves staves;
  Staves(staves, {1, 2});
  info.UpdateInfo(&staves);
  info.SetBank(2 * 128 + 5);
  info.SetProgram(17);
  info.SendProgram(&staves);
  ASSERT_TRUE(PfMediaWaitRecorded(8, 2000));
  const std::vector<std::vector<int>> once = {{0xB3, 120, 0}, {0xB3, 0, 2}, {0xB3, 32, 5}, {0xC3, 17}};
  std::vector<std::vector<int>> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Sent(), twice);

  // Unknown parts send nothing: no device or channel, nothing at all; no
  // bank, no bank select; no program, no program change.
  Map(2, 0, 0, 5);
  CVoiceInfo differ;
  differ.SetVoice(0);
  differ.UpdateInfo(&staves);
  ASSERT_EQ(differ.GetDevice(), -1);
  PfMediaClearRecorded();
  differ.SendProgram(&staves);
  MCVoiceStaves one;
  Staves(one, {1});
  CVoiceInfo noBank;
  noBank.SetVoice(0);
  noBank.UpdateInfo(&one);
  noBank.SetChannel(6);
  noBank.SetBank(-1);
  noBank.SetProgram(9);
  noBank.SendProgram(&one);
  ASSERT_TRUE(PfMediaWaitRecorded(2, 2000));
  QTest::qWait(50);
  EXPECT_EQ(Sent(), (std::vector<std::vector<int>>{{0xB6, 120, 0}, {0xC6, 9}}));
}

TEST_F(VoiceTest, ApplyWritesOnlyThePartsTheUserChanged) {
  Map(1, 0, 1, 3);
  Map(2, 0, 0, 4);
  Patch(1, 0, 0.0f, 0, 1, 10);
  Patch(2, 0, 0.0f, 0, 2, 20);
  CVoiceInfo info;
  info.SetVoice(0);
  MCVoiceStaves staves;
  Staves(staves, {1, 2});
  info.UpdateInfo(&staves);
  info.SetChannel(7);
  ECPerformance* performance = doc->GetBaseEvent();
  MCCommandMgr::BeginUndo(performance, "Edit Staff");
  MCInspectorCommands commands;
  for (POSITION pos = staves.GetHeadPosition(); pos;) info.UpdateEvent(staves.GetNext(pos), commands);
  ASSERT_FALSE(commands.IsEmpty());
  commands.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  PfUiProcessPending();
  // Each staff keeps its device and patch; both move to channel 7.
  for (int n : {1, 2}) {
    CVoiceInfo after;
    after.SetVoice(0);
    MCVoiceStaves one;
    Staves(one, {n});
    after.UpdateInfo(&one);
    EXPECT_EQ(after.GetChannel(), 7) << n;
    EXPECT_EQ(after.GetDevice(), n == 1 ? 1 : 0) << n;
    EXPECT_EQ(after.GetBank(), n) << n;
    EXPECT_EQ(after.GetProgram(), n * 10) << n;
  }
}

}  // namespace
}  // namespace inspectortest
