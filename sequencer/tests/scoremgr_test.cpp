// Engine data for new elements: what each kind of element gets from the
// score manager when it enters the score, the channel-mode masks, the free
// channel of a new staff and the precedence of the data at one time.
#include <memory>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "play_fixture.h"
#include "seq_fixtures.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/DCsqFlowControl.h"

namespace scoremgr_test {

using namespace playtest;

namespace {

// Fixture for these tests. The score under test (seq, perf, staff, conductor) comes from the Score
// base, and mgr() asks the sequence for its manager on each call, so the tests hold no pointer to
// it themselves.
class ScoreManager : public Score {
 protected:
  CMidiScoreMgr* mgr() { return seq.GetMidiScoreMgr(); }
  // Hangs the element below the performance at the time, as an editor would
  // before the handler runs.
  template <class E>
  E* Place(E* element, float time) {
    // Time and voice are set before AddChild, so the element already has its position when the
    // performance receives it.
    MCTime t(time);
    element->SetTime(&t);
    element->SetVoiceTrack(0, 1);
    perf->AddChild(element, 0);
    return element;
  }
  // Looks for this very object, not an equal one. The walk is bounded by the play list's own
  // count, so a list whose links run in a circle ends the loop instead of hanging the test. A null
  // argument gives false.
  bool Listed(DCsqBase* data) {
    int steps = seq.GetPlayListCount();
    for (DCsqBase* d = seq.GetHead(); d && steps-- > 0; d = d->GetNext())
      if (d == data) return true;
    return false;
  }
};

// A note-on also yields the matching note-off: key 60 at velocity 100 gives an off message for key
// 60 with velocity 0. A note-off fills just the off half. The controller message still leaves data
// on the note, but AddEventData returns null and the data stays off the play list.
TEST_F(ScoreManager, NotesTakeTheirMessagesAndJoinThePlayList) {
  struct Case {
    DWORD message;
    bool hasData;
    DWORD on, off;
    bool listed;
  } cases[] = {
      {Msg(0x90, 60, 100), true, Msg(0x90, 60, 100), Msg(0x90, 60, 0), true},
      {0, true, 0, 0, true},                                  // without a message
      {Msg(0x80, 62, 64), true, 0, Msg(0x80, 62, 64), true},  // a note-off alone
      {Msg(0xB0, 7, 100), false, 0, 0, false},                // not a note message
  };
  float time = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ECNote* note = Place(new ECNote(MCTime(time), MCTime(1.0f)), time);
    time += 1.0f;
    FCMidi message(c.message);
    DCsqBase* result = mgr()->AddEventData(note, message);
    // Read back from the note rather than from the result, because in the controller case the
    // result is null while the note does have data.
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(result != nullptr, c.hasData);
    EXPECT_EQ(data->GetNoteOnData().GetValue(), c.on);
    EXPECT_EQ(data->GetNoteOffData().GetValue(), c.off);
    EXPECT_EQ(Listed(data), c.listed);
  }
  FCMidi none(FCMidi::MidiNull());
  EXPECT_EQ(mgr()->AddEventData(nullptr, none), nullptr);
}

// The note's message reaches a grace note that has none, while one with its own note-on keeps it.
// For the latter the test sets just the on message (key 50, velocity 40), so the off message with
// velocity 0 checked below is derived during AddEventData on the parent note.
TEST_F(ScoreManager, GraceNotesTakeTheirOwnMessageOrTheNotes) {
  ECNote* note = Place(new ECNote(MCTime(1.0f), MCTime(1.0f)), 1.0f);
  auto* plain = new ECGraceNote;
  auto* own = new ECGraceNote;
  for (ECGraceNote* g : {plain, own}) {
    MCTime t(0.9f);
    g->SetTime(&t);
    g->SetVoiceTrack(0, 1);
    note->AddChild(g, 0);
  }
  FCMidi ownOn(Msg(0x90, 50, 40));
  // This passes 1 to GetData because nothing has given the grace note data yet. The reads after
  // AddEventData pass 0 and so look at what that call left behind.
  dynamic_cast<DCsqNote*>(own->GetData(0, 1))->SetNoteOnData(ownOn);
  FCMidi message(Msg(0x90, 60, 100));
  mgr()->AddEventData(note, message);
  auto* plainData = dynamic_cast<DCsqNote*>(plain->GetData(0, 0));
  auto* ownData = dynamic_cast<DCsqNote*>(own->GetData(0, 0));
  ASSERT_NE(plainData, nullptr);
  EXPECT_EQ(plainData->GetNoteOnData().GetValue(), Msg(0x90, 60, 100));
  EXPECT_EQ(ownData->GetNoteOnData().GetValue(), Msg(0x90, 50, 40));
  EXPECT_EQ(ownData->GetNoteOffData().GetValue(), Msg(0x90, 50, 0));
  EXPECT_TRUE(Listed(plainData));
  EXPECT_TRUE(Listed(ownData));
}

TEST_F(ScoreManager, EveryKindGetsItsDataAndOnlyThePlayingKindsAreListed) {
  FCMidi none(FCMidi::MidiNull());
  struct Case {
    ECBase* element;
    bool data;    // AddEventData gives data
    bool listed;  // on the play list
    int type;     // its class type
  };
  auto* sysex = Place(new ECSystemMessage, 0.5f);
  // The last four elements are not placed in the score. The accent gets data without being listed,
  // and the other three get none, so their type of -1 is never compared.
  const Case cases[] = {
      {Place(new ECFlowControl(DCsqFlowControl::kRightRepeat), 1.0f), true, true, DataFlowControl},
      {Place(new ECKey, 1.0f), true, true, DataKey},
      {Place(new ECLyric, 1.0f), true, true, DataLyric},
      {Place(new ECMeter, 1.0f), true, true, DataMeter},
      {Place(new ECText, 1.0f), true, true, DataText},
      {Place(new ECChannelMode, 1.0f), true, true, DataChannelMode},
      {sysex, true, true, DataSysMsg},
      {new ECAccent, true, false, DataAccent},
      {new ECControlChange, false, false, -1},
      {new ECProgramChange, false, false, -1},
      {new ECTempo, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element->GetRuntimeClass()->m_lpszClassName);
    // The Ref and Unref pair holds the element across the call, which matters for the elements
    // that have no parent to hold them.
    c.element->Ref();
    DCsqBase* data = mgr()->AddEventData(c.element, none);
    EXPECT_EQ(data != nullptr, c.data);
    if (data) {
      EXPECT_EQ((int)data->GetClassType(), c.type);
      EXPECT_EQ(Listed(data), c.listed);
    }
    c.element->Unref(1);
  }
  // Checked after the loop, when elements with equal times have been inserted one after another.
  EXPECT_EQ(seq.CheckPlayList(), 1);
  // System messages: a short message is stored as such, an exclusive one whole.
  auto* shortMessage = Place(new ECSystemMessage, 0.25f);
  FCMidi tune((DWORD)0xF6);
  auto* shortData = dynamic_cast<DCsqSysMsg*>(mgr()->AddEventData(shortMessage, tune));
  ASSERT_NE(shortData, nullptr);
  EXPECT_EQ(shortData->GetMidiData().GetValue(), 0xF6u);
  unsigned char bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
  FCMidiSysEx exclusive(bytes, sizeof(bytes));
  auto* exData = dynamic_cast<DCsqSysMsg*>(mgr()->AddEventData(Place(new ECSystemMessage, 0.75f), exclusive));
  ASSERT_NE(exData, nullptr);
  // The framing bytes F0 and F7 count towards the length, which makes six. The length is asserted
  // first so that memcmp cannot read past a shorter buffer.
  ASSERT_EQ(exData->GetSysExData().GetSysExBufLength(), sizeof(bytes));
  EXPECT_EQ(memcmp(exData->GetSysExData().GetSysExBuf(), bytes, sizeof(bytes)), 0);
  // The conductor staff's data is bound to the engine.
  auto* conductorData = dynamic_cast<DCsqTrack*>(mgr()->AddEventData(conductor->GetConductorStaff(), none));
  ASSERT_NE(conductorData, nullptr);
  EXPECT_EQ(conductorData->GetSequence(), &seq);
}

// The type reported for a mode message depends on the masks left by earlier messages on that
// channel, so the order of the runs matters. The cases give 5 for omni on and poly, 6 for omni on
// and mono, 7 for omni off and poly, and 8 for omni off and mono.
TEST_F(ScoreManager, ChannelModesFollowTheOmniAndPolyMasks) {
  struct Step {
    int controller, value;
    int type;
  };
  auto run = [&](const std::vector<Step>& steps, int channel) {
    std::vector<int> types;
    float time = 1.0f;
    for (const Step& s : steps) {
      auto* mode = Place(new ECChannelMode, time);
      time += 1.0f;
      // The channel is zero-based and sits in the low four bits of the status byte.
      FCMidi message(Msg(0xB0 | channel, s.controller, s.value));
      auto* data = dynamic_cast<DCsqChannelMode*>(mgr()->AddEventData(mode, message));
      EXPECT_NE(data, nullptr);
      // A fatal assertion cannot be used in a lambda that returns a value, so a null result is
      // recorded by EXPECT_NE and skipped here.
      if (!data) continue;
      EXPECT_EQ(data->GetBasicChannel(), channel);
      EXPECT_EQ(data->GetMidiData().GetValue(), message.GetValue());
      types.push_back(mode->GetChannelModeType());
    }
    return types;
  };
  mgr()->SetFileLoading(1);
  EXPECT_EQ(run({{124, 0, 7}, {126, 0, 8}}, 1), (std::vector<int>{7, 8}));
  // Channel 1 is now omni off and mono; channel 2 is untouched.
  EXPECT_EQ(run({{125, 0, 0}, {127, 0, 0}}, 1), (std::vector<int>{6, 5}));
  mgr()->SetFileLoading(1);
  EXPECT_EQ(mgr()->GetOmniMask(), 0xFFFF);
  EXPECT_EQ(run({{126, 4, 0}}, 2), (std::vector<int>{6}));
  // Controller 122 is split by its value: 127 gives 2 and 0 gives 3. The final 127 and 124 give 5
  // and 7 because the mono setting made on channel 2 does not reach channel 3.
  EXPECT_EQ(run({{120, 0, 0}, {121, 0, 0}, {122, 127, 0}, {122, 0, 0}, {123, 0, 0}, {127, 0, 0}, {124, 0, 0}}, 3),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
  // Each channel has the bit 1 << channel. Channel 2's was cleared by its 126 and has to stay
  // clear through the run on channel 3.
  EXPECT_EQ(mgr()->GetPolyMask() & (1 << 2), 0);
}

TEST_F(ScoreManager, ANewStaffTakesTheNextFreeChannelSkippingTheDrums) {
  // Sets up the fake outputs before any staff is created, since the choice of channel looks at
  // devices as well. Two outputs are needed because staff 1 occupies device 1.
  seqtest::DeviceScope devices;
  ASSERT_GE(devices.MidiOuts(), 2);
  // Staff 1 plays on device 1; device 0 (the default) is free.
  std::vector<unsigned> channels;
  // The staves are created one at a time, and each takes a channel that the earlier ones left
  // free, so the expected list depends on this order.
  for (int number = 2; number <= 17; ++number) {
    ECTrack* track = conductor->GetTrack(1, number, 1);
    auto* data = track ? dynamic_cast<DCsqStaff*>(track->GetData(0, 0)) : nullptr;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetSequence(), &seq);
    for (unsigned v = 1; v < 8; ++v) EXPECT_EQ(data->GetVoiceMap(v)->GetChannel(), data->GetVoiceMap(0)->GetChannel());
    EXPECT_EQ(data->GetVoiceMap(0)->GetDevice(), 0u);
    channels.push_back(data->GetVoiceMap(0)->GetChannel());
  }
  // Fifteen free channels (10 is the drums'), then none: the first.
  EXPECT_EQ(channels, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0}));
}

// The played key replaces the first note's key and the other notes shift by the same amount: 67 -
// 60 = 7, so 64 becomes 71. A note without a message has no interval to keep and takes 67
// directly.
TEST_F(ScoreManager, ATupletsNotesKeepTheirIntervalsFromThePlayedKey) {
  auto* tuplet = Place(new ECTuplet, 1.0f);
  ECNote* notes[3];
  const int keys[] = {60, 64, -1};  // the third note has no message yet
  for (int i = 0; i < 3; ++i) {
    notes[i] = new ECNote(MCTime(1.0f + 0.5f * (float)i), MCTime(0.5f));
    MCTime t(1.0f + 0.5f * (float)i);
    notes[i]->SetTime(&t);
    notes[i]->SetVoiceTrack(0, 1);
    tuplet->AddChild(notes[i], 1);
    if (keys[i] >= 0) {
      FCMidi on(Msg(0x90, keys[i], 80));
      dynamic_cast<DCsqNote*>(notes[i]->GetData(0, 1))->SetNoteOnData(on);
    }
  }
  FCMidi played(Msg(0x90, 67, 100));
  // The result is null even though the call succeeds, because the data goes to the child notes.
  // Success therefore has to be read from the notes, as below.
  EXPECT_EQ(mgr()->AddEventData(tuplet, played), nullptr);
  auto key = [](ECNote* n) { return dynamic_cast<DCsqNote*>(n->GetData(0, 0))->GetNoteOnData().GetDataByte1(); };
  EXPECT_EQ(key(notes[0]), 67);
  EXPECT_EQ(key(notes[1]), 71);
  EXPECT_EQ(key(notes[2]), 67);  // took the message itself
  for (ECNote* n : notes) EXPECT_TRUE(Listed(dynamic_cast<DCsqBase*>(n->GetData(0, 0))));
}

// An envelope gets no event data, hence the null result. It is registered instead with the
// envelope manager of its own voice, so the voice has to be set before the call.
TEST_F(ScoreManager, EnvelopesRegisterWithTheirVoicesManager) {
  auto* envelope = new ECControllerEnv;
  envelope->SetVoiceTrack(3, 1);
  envelope->Ref();
  FCMidi none(FCMidi::MidiNull());
  EXPECT_EQ(mgr()->AddEventData(envelope, none), nullptr);
  CMidiEnvelopeMgr* voice3 = staff->GetMidiEnvelopeMgr(3, 0);
  ASSERT_NE(voice3, nullptr);
  EXPECT_EQ(voice3->GetControllerEnv(0, 0), envelope);
  // Taken out of the manager before the test drops its reference, so the manager is not left
  // pointing at a released envelope.
  EXPECT_EQ(voice3->RemoveEnvelope(envelope), 1);
  envelope->Unref(1);
}

// GetPrecedence is static and needs just the data object, so this test runs without the score
// fixture. Program and tempo data show the value 0.
TEST(ScoreManagerPrecedence, FollowsTheTableOfClassTypes) {
  struct Case {
    DCsqBase* data;
    int precedence;
  } cases[] = {{new DCsqStaff, 2000}, {new DCsqSysMsg, 800}, {new DCsqChannelMode, 750}, {new DCsqMeter, 700},
               {new DCsqKey, 650},    {new DCsqText, 600},   {new DCsqMidi, 500},        {new DCsqNote, 400},
               {new DCsqWave, 300},   {new DCsqLyric, 200},  {new DCsqProgram, 0},       {new DCsqTempo, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMidiScoreMgr::GetPrecedence(c.data), c.precedence) << c.data->GetRuntimeClass()->m_lpszClassName;
    delete c.data;
  }
  // The flow control data is obtained through its element, so the element is released at the end
  // and the data is not deleted directly as in the loop above. Its 1000 lies between the staff's
  // 2000 and the system message's 800.
  auto* repeat = new ECFlowControl(DCsqFlowControl::kRightRepeat);
  repeat->Ref();
  EXPECT_EQ(CMidiScoreMgr::GetPrecedence(dynamic_cast<DCsqBase*>(repeat->GetData(0, 1))), 1000);
  repeat->Unref(1);
}

}  // namespace

}  // namespace scoremgr_test
