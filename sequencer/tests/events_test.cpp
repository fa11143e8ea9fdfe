// The events that engine data produces for its element: notes shaped by their
// marks, MIDI, system and channel-mode messages, meta events of a MIDI file,
// wave parameters; tempo changes and dynamic factors.
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqBase.h"
#include "support.h"

namespace events_test {

namespace {

// Takes the events out of the list (the caller owns them).
std::vector<CSeqEvent*> Take(CSeqEventList& list) {
  // Events come off the head one at a time, so the vector keeps the order in which they were
  // produced and the list ends up empty.
  std::vector<CSeqEvent*> out;
  while (!list.IsEmpty()) out.push_back(list.RemoveHead());
  return out;
}

// Clearing after the deletes lets a test assign the next batch to the same vector without holding
// on to dead pointers.
void Free(std::vector<CSeqEvent*>& events) {
  for (CSeqEvent* e : events) delete e;
  events.clear();
}

// A filter that appends one marker event carrying its tag, to show the order
// in which a note's marks are applied.
class TagFilter : public LCsqBase {
 public:
  explicit TagFilter(int tag) : m_tag(tag) {}
  // The event passed in is left as it is. The marker takes its time stamp and goes to the tail, so
  // a marker's place in the list shows when its filter ran.
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override {
    CSeqEvent* mark = new CSeqEvent;
    // The tag sits in the first data byte of a controller message: tag 2 gives 0x02B0, which
    // GetDataByte1 reads back as 2.
    FCMidi midi((DWORD)(0xB0 | (m_tag << 8)));
    MCTime time = event->GetTimeStamp();
    mark->SetMidiEvent(midi, nullptr, nullptr, time, MCVoiceTrack());
    list.AddTail(mark);
  }

 private:
  int m_tag;
};

// Engine data that holds a given filter, hung on a child element.
class TagData : public DCsqFilter {
 public:
  explicit TagData(int tag) { m_pFilter = new TagFilter(tag); }
};

}  // namespace

class Events : public ScoreTest {
 protected:
  // The order matters: the conductor joins the performance before its tracks are fetched, and the
  // sequence is attached last. Both assertions stop the set-up when a staff lacks its engine data,
  // so the tests can use that data without checking it again.
  void SetUp() override {
    ScoreTest::SetUp();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    staff = static_cast<ECStaff*>(conductor->GetTrack(1, 1, 1));
    ASSERT_NE(Data<DCsqStaff>(staff), nullptr);
    ASSERT_NE(Data<DCsqConductorStaff>(conductor->GetTrack(0, 0, 0)), nullptr);
    seq.Attach(perf);
  }
  // The sequence is passed along with the list, so the state set on it beforehand (file writing,
  // chosen track, ignored filters, unwrapped offset) shapes the result. The caller has to pass
  // what it gets to Free.
  std::vector<CSeqEvent*> EventsOf(ECBase* element) {
    CSeqEventList list;
    Data(element)->GetEventData(list, &seq);
    return Take(list);
  }
  // Packs the two messages with the status in the low byte, then the key, then the velocity: key
  // 60 at velocity 100 becomes 0x90 | 0x3C00 | 0x640000 = 0x643C90. The note is on track 1, which
  // the track tests below depend on.
  ECNote* NoteOn(int key, int velocity, float time, float duration, int releaseVelocity = 0) {
    ECNote* note = Add(new ECNote(MCTime(time), MCTime(duration)), time);
    note->SetVoiceTrack(2, 1);
    DCsqNote* data = Data<DCsqNote>(note);
    FCMidi on((DWORD)(0x90 | (key << 8) | (velocity << 16)));
    FCMidi off((DWORD)(0x80 | (key << 8) | (releaseVelocity << 16)));
    data->SetNoteOnData(on);
    data->SetNoteOffData(off);
    return note;
  }
  // The writing state stays on the sequence until it is cleared, so a second call within a test in
  // effect only changes the track.
  void WriteMidiFile(int track = CSequence::kAllTracks) {
    seq._AddState(CSequence::kMidiWriting);
    seq.SetWriteTrack(track);
  }

  ECConductor* conductor = nullptr;
  ECStaff* staff = nullptr;
};

TEST_F(Events, NoteEventCarriesMessageReleaseDurationTrackAndWord) {
  ECNote* note = NoteOn(60, 100, 2.0f, 0.5f, 40);
  std::vector<CSeqEvent*> events = EventsOf(note);
  ASSERT_EQ(events.size(), 1u);
  CSeqEvent* e = events[0];
  EXPECT_EQ(e->GetDataType(), CSeqEvent::kNote);
  // 0x64 is velocity 100, 0x3C is key 60 and 0x90 is a note-on on the first channel.
  EXPECT_EQ(e->GetMidiData().GetValue(), 0x643C90u);
  // The release velocity comes from the third byte of the stored note-off message, not from the
  // note-on.
  EXPECT_EQ(e->GetVelocityOff(), 40u);
  EXPECT_FLOAT_EQ(e->GetDuration().GetSeconds(), 0.5f);
  EXPECT_FLOAT_EQ(e->GetTimeStamp().GetSeconds(), 2.0f);
  EXPECT_EQ(e->GetBaseEvent(), note);
  EXPECT_EQ(e->GetTrack(), staff->GetData(0, 0));
  // Without this check the comparison above would also hold if both pointers were null.
  EXPECT_NE(e->GetTrack(), nullptr);
  EXPECT_EQ(e->GetVoiceTrack(), *note->GetVoiceTrack());
  Free(events);
}

// Each mark's filter adds to the same list before the note's own event is appended, so the
// expected order is marker 1, marker 2, note.
TEST_F(Events, MarksOnANoteApplyTheirFiltersInChildOrderBeforeTheNote) {
  ECNote* note = NoteOn(60, 100, 0.0f, 1.0f);
  ECAccent* first = new ECAccent(0);
  ECAccent* second = new ECAccent(1);
  note->AddChild(first, 0);
  note->AddChild(second, 0);
  // Placing the tag data in slot 0 makes it the engine data the mark is asked for, so the accent
  // types 0 and 1 do not matter here.
  first->GetData().SetAtGrow(0, new TagData(1));
  second->GetData().SetAtGrow(0, new TagData(2));
  std::vector<CSeqEvent*> events = EventsOf(note);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]->GetMidiData().GetDataByte1(), 1);
  EXPECT_EQ(events[1]->GetMidiData().GetDataByte1(), 2);
  EXPECT_EQ(events[2]->GetDataType(), CSeqEvent::kNote);
  Free(events);
  // While a MIDI file is written without filters, the marks are not consulted.
  WriteMidiFile();
  // The flag is set together with the writing state, and only the plain note event is left of the
  // three.
  seq.SetIgnoreFilters(1);
  events = EventsOf(note);
  EXPECT_EQ(events.size(), 1u);
  Free(events);
}

TEST_F(Events, ArticulationsShapeVelocityDurationAndReleaseInChildOrder) {
  const char* section = "Sequencer\\Midi\\Play\\Accents";
  // Percentages become factors: 200 is x2 and 50 is x0.5. They are saved before the marks are
  // made, so the changed values are in place whenever they are read.
  SaveIntPreference(section, "Accent Velocity ON percent", 200);
  SaveIntPreference(section, "Wedge Velocity ON percent", 50);
  ECNote* note = NoteOn(60, 100, 0.0f, 1.0f, 80);
  note->AddChild(new ECAccent(2), 0);  // accent: velocity x2 (kept within 127)
  note->AddChild(new ECAccent(4), 0);  // wedge: velocity x0.5, duration x0.3
  std::vector<CSeqEvent*> events = EventsOf(note);
  ASSERT_EQ(events.size(), 1u);
  // The limit of 127 applies after each mark and not once at the end. Otherwise 100 x 2 x 0.5
  // would give 100 again. 127 x 0.5 is 63.5, and the fraction is dropped.
  EXPECT_EQ(events[0]->GetMidiData().GetDataByte2(), 63);  // 100 x 2 -> 127, x 0.5 -> 63
  // The accent leaves the duration alone, so only the wedge's x0.3 acts on the 1.0 second.
  EXPECT_NEAR(events[0]->GetDuration().GetSeconds(), 0.3f, 1e-6);
  EXPECT_EQ(events[0]->GetVelocityOff(), 88u);  // 80 x 1.1 (accent) x 1.0 (wedge)
  Free(events);
  // Puts both percentages back, so that the unusual values of this test do not shape notes in a
  // later one.
  SaveIntPreference(section, "Accent Velocity ON percent", 130);
  SaveIntPreference(section, "Wedge Velocity ON percent", 100);
}

// Only the middle byte of each message changes, from 0x40 (64) to 0x3C (60). Status and velocity
// stay, and the data needs no owning note for this.
TEST_F(Events, ChangeMidiPitchSetsTheKeyOfBothMessages) {
  DCsqNote data;
  FCMidi on((DWORD)0x644090);
  FCMidi off((DWORD)0x004080);
  data.SetNoteOnData(on);
  data.SetNoteOffData(off);
  data.ChangeMidiPitch(60);
  EXPECT_EQ(data.GetNoteOnData().GetValue(), 0x643C90u);
  EXPECT_EQ(data.GetNoteOffData().GetValue(), 0x003C80u);
}

TEST_F(Events, TracksOtherThanTheOneWrittenAreLeftOut) {
  ECNote* note = NoteOn(60, 100, 0.0f, 1.0f);
  ECControlChange* cc = Add(new ECControlChange(7), 0.0f);
  cc->SetVoiceTrack(0, 1);
  // Both elements are on track 1, the second argument of SetVoiceTrack, so writing track 2 must
  // give nothing for either of them.
  WriteMidiFile(2);
  EXPECT_TRUE(EventsOf(note).empty());
  EXPECT_TRUE(EventsOf(cc).empty());
  WriteMidiFile(1);
  std::vector<CSeqEvent*> events = EventsOf(note);
  EXPECT_EQ(events.size(), 1u);
  Free(events);
  events = EventsOf(cc);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kMidi);
  Free(events);
}

// The first half stores only bytes, so they are what plays. The second half adds a short message
// without removing the bytes, which shows that the short message takes precedence when both are
// present.
TEST_F(Events, SystemMessagePlaysItsShortMessageOrElseItsBytes) {
  ECSystemMessage* message = Add(new ECSystemMessage, 0.0f);
  DCsqSysMsg* data = Data<DCsqSysMsg>(message);
  unsigned char bytes[] = {0xF0, 0x41, 0x10, 0xF7};
  FCMidiSysEx sysEx(bytes, sizeof(bytes));
  data->SetSysExData(sysEx);
  std::vector<CSeqEvent*> events = EventsOf(message);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kSysEx);
  // The length counts the opening 0xF0 and the closing 0xF7 along with the two bytes between them.
  EXPECT_EQ(events[0]->GetSysExData().GetSysExBufLength(), 4u);
  // A system message is credited to the conductor's own staff, unlike a note, whose event names
  // the data of the staff it stands on.
  EXPECT_EQ(events[0]->GetTrack(), conductor->GetConductorStaff()->GetData(0, 0));
  Free(events);
  FCMidi reset((DWORD)0xFF);
  data->SetMidiData(reset);
  events = EventsOf(message);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kMidi);
  EXPECT_EQ(events[0]->GetMidiData().GetValue(), 0xFFu);
  Free(events);
}

// Each channel-mode type as its controller messages on the basic channel,
// addressed to the stored device.
TEST_F(Events, ChannelModeMessagesByType) {
  // The count is the byte handed to SetMode4Channels, and the messages are listed in the order
  // they have to be sent.
  struct Case {
    int type;
    unsigned char count;
    std::vector<DWORD> messages;
  };
  // Reading 0x057EB2 from the low end: 0xB2 is a controller message on the stored basic channel 2,
  // 0x7E the controller number, and 0x05 its value, from a stored count of 4. Types 5 to 8 need
  // two messages, and the order of the pair is part of the check.
  const Case cases[] = {
      {0, 1, {0x0078B2}},
      {1, 1, {0x0079B2}},
      {2, 1, {0x7F7AB2}},
      {3, 1, {0x007AB2}},
      {4, 1, {0x007BB2}},
      {5, 1, {0x007DB2, 0x007FB2}},
      {6, 1, {0x007DB2, 0x017EB2}},
      {7, 1, {0x007CB2, 0x007FB2}},
      // Mono on: the editor stores the chosen count less one, so the stored
      // 0-15 go out as 1-16; "every channel" is stored as 255 and goes out
      // as 0; a byte beyond the choices goes out as 16.
      {8, 0, {0x007CB2, 0x017EB2}},
      {8, 4, {0x007CB2, 0x057EB2}},
      {8, 15, {0x007CB2, 0x107EB2}},
      {8, 255, {0x007CB2, 0x007EB2}},
      {8, 200, {0x007CB2, 0x107EB2}},
      {8, 16, {0x007CB2, 0x107EB2}},
  };
  for (const Case& c : cases) {
    // Puts type and count into one number: type 8 with count 255 is reported as 8255. A count is
    // below 1000, so no two rows share a number.
    SCOPED_TRACE(c.type * 1000 + c.count);
    ECChannelMode* mode = Add(new ECChannelMode, 1.5f);
    mode->SetChannelModeType((BYTE)c.type);
    DCsqChannelMode* data = Data<DCsqChannelMode>(mode);
    data->SetBasicChannel(2);
    data->SetMode4Channels(c.count);
    data->SetDevice(3);
    std::vector<CSeqEvent*> events = EventsOf(mode);
    // This has to be an assertion that stops the test, because the loop below indexes the expected
    // messages by the event's position.
    ASSERT_EQ(events.size(), c.messages.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i]->GetDataType(), CSeqEvent::kChannelMode);
      EXPECT_EQ(events[i]->GetMidiData().GetValue(), c.messages[i]);
      // A MIDI data byte holds seven bits, so a stored 255 or 200 must never reach the message
      // unchanged.
      EXPECT_LE(events[i]->GetMidiData().GetDataByte2(), 127);
      EXPECT_EQ(events[i]->GetValue(), 3u);  // the device
      EXPECT_FLOAT_EQ(events[i]->GetTimeStamp().GetSeconds(), 1.5f);
    }
    // Where a type sends two messages, the single-message getter returns the first of them.
    EXPECT_EQ(data->GetMidiData().GetValue(), c.messages[0]);
    EXPECT_EQ(data->GetMode4Channels(), c.count);  // the stored byte stays
    Free(events);
  }
  // The limits of the conversion: 255 is the special case giving 0, 0 to 15 gain one, and anything
  // else ends at 16. Plain addition would turn 127 into 128, which no longer fits a data byte.
  EXPECT_EQ(DCsqChannelMode::MonoOnValue(255), 0);
  EXPECT_EQ(DCsqChannelMode::MonoOnValue(0), 1);
  EXPECT_EQ(DCsqChannelMode::MonoOnValue(15), 16);
  EXPECT_EQ(DCsqChannelMode::MonoOnValue(127), 16);
  EXPECT_EQ(DCsqChannelMode::MonoOnValue(128), 16);
}

TEST_F(Events, KeysMetersAndTextsSpeakOnlyWhileAMidiFileIsWritten) {
  ECKey* key = Add(new ECKey, 0.0f);
  key->SetVoiceTrack(0, 1);
  ECMeter* meter = Add(new ECMeter, 0.0f);
  ECText* marker = Add(new ECText(5, "A"), 0.0f);
  ECLyric* lyric = Add(new ECLyric(CString("la")), 0.0f);
  // The four elements have different pointer types, so the list names ECBase* explicitly; the
  // compiler could not deduce a common type for the loop.
  for (ECBase* e : std::initializer_list<ECBase*>{key, meter, marker, lyric}) EXPECT_TRUE(EventsOf(e).empty());
  WriteMidiFile();
  std::vector<CSeqEvent*> events = EventsOf(key);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kMeta);
  // The meta event points at the element's own data and not at a copy, so it is only usable while
  // that element exists.
  EXPECT_EQ(events[0]->GetMetaData(), Data(key));
  EXPECT_EQ(events[0]->GetTrack(), staff->GetData(0, 0));
  Free(events);
  events = EventsOf(meter);
  EXPECT_EQ(events.size(), 1u);
  Free(events);
  // Lyrics do not sound, but a MIDI file gets them.
  events = EventsOf(lyric);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kMeta);
  EXPECT_EQ(events[0]->GetMetaData(), Data(lyric));
  Free(events);
}

// Texts at the start that name the music are written once; markers and plain
// texts on every pass through the start.
TEST_F(Events, TextsNamingTheMusicAreNotWrittenAgainAfterARepeatToTheStart) {
  WriteMidiFile();
  for (int type = 0; type <= 20; ++type) {
    SCOPED_TRACE(type);
    ECText* text = Add(new ECText((BYTE)type, "t"), 0.0f);
    ECText* later = Add(new ECText((BYTE)type, "t"), 4.0f);
    // Offset 0 stands for the first pass through the score, on which every type is written.
    seq.SetUnwrappedOffset(0.0f);
    std::vector<CSeqEvent*> events = EventsOf(text);
    EXPECT_EQ(events.size(), 1u);
    Free(events);
    // A non-zero offset stands for a later pass with the repeats written out. The text's own time
    // is still 0, so the offset alone tells the two passes apart.
    seq.SetUnwrappedOffset(16.0f);
    // This leaves types 1 to 4 and 7 to 13 as the ones written only once.
    const bool repeated = type == 0 || type == 5 || type == 6 || type >= 14;
    events = EventsOf(text);
    EXPECT_EQ(events.size(), repeated ? 1u : 0u);
    Free(events);
    // The text at time 4 is written on the later pass whatever its type, so the rule is limited to
    // texts at the start.
    events = EventsOf(later);
    EXPECT_EQ(events.size(), 1u);
    Free(events);
  }
}

TEST_F(Events, TempoChangeIsSignedByTheMarksType) {
  // The stored value is what an old document holds, and the expected one is what the getter
  // returns once the mark's type is known.
  struct Case {
    int type;
    float stored;
    float expected;
  };
  // Only the size of the stored value counts and the type gives the sign: type 21 turns -40 into
  // 40, and type 23 turns 25 into -25. Types 0 and 27 lie just outside the range 21 to 26 and give
  // no change at all.
  const Case cases[] = {{21, 25.0f, 25.0f},  {21, -40.0f, 40.0f}, {23, 25.0f, -25.0f}, {22, -10.0f, -10.0f},
                        {26, 25.0f, -25.0f}, {0, 25.0f, 0.0f},    {27, 25.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ECTempo* tempo = Add(new ECTempo((unsigned char)c.type, MCTime(2.0f)), 0.0f);
    ASSERT_EQ(tempo->GetTempoType(), c.type);
    DCsqTempo* data = Data<DCsqTempo>(tempo);
    // New data starts from 25, so type 21 reports 25, types 22 to 26 report -25 and the rest 0.
    EXPECT_EQ(data->GetPercentChange(),
              c.type == 21 || (c.type >= 22 && c.type <= 26) ? (c.type == 21 ? 25.0f : -25.0f) : 0.0f);
    // An old document's value, validated the same way.
    DCsqTempo old;
    // Builds the stored form by hand, with the percentage as its last field, and reads it back
    // with version 2 active.
    ByteWriter w;
    w.u32(0).base(0).f32(c.stored);
    {
      ActiveVersion active(2);
      LoadBytes(w.get(), [&](CArchive& ar) { old.Serialize(ar); });
    }
    // The sign depends on the mark's type, which the data can only learn from its owner, so the
    // owner must be set before the percentage is read.
    old.DCBase::SetOwner(tempo);
    EXPECT_EQ(old.GetPercentChange(), c.expected);
    // A tempo mark makes no event of its own; its effect is read through the percentage.
    EXPECT_TRUE(EventsOf(tempo).empty());
  }
  DCsqTempo loose;
  // Without an owner there is no type to judge by, and the initial 25 comes back as it is.
  EXPECT_EQ(loose.GetPercentChange(), 25.0f);
}

TEST_F(Events, DynamicFactorsByType) {
  // The index is the dynamic's type. Type 10 has the same factor as type 6, so the values do not
  // rise all the way through.
  const float factors[] = {0.01f, 0.222f, 0.444f, 0.666f, 0.888f, 1.111f, 1.333f, 1.555f, 1.777f, 2.0f, 1.333f};
  for (int type = 0; type <= 10; ++type)
    EXPECT_FLOAT_EQ(DCsqDynamic::GetMultiplierForType((unsigned char)type), factors[type]);
  // Types beyond the table get the neutral factor 1.0, including the largest value a byte can
  // hold.
  for (int type : {11, 16, 200, 255}) EXPECT_FLOAT_EQ(DCsqDynamic::GetMultiplierForType((unsigned char)type), 1.0f);
  ECDynamic* dynamic = Add(new ECDynamic, 0.0f);
  // The factor is available by type only: the element's data carries no filter and adds no events.
  EXPECT_EQ(Data(dynamic)->GetFilter(), nullptr);
  EXPECT_TRUE(EventsOf(dynamic).empty());
}

TEST_F(Events, WaveClipSendsItsWaveTracksSoundButNotIntoAMidiFile) {
  ECWaveTrack* track = static_cast<ECWaveTrack*>(conductor->GetTrack(2, 1, 1));
  ASSERT_NE(track, nullptr);
  DCsqWaveTrack* trackData = Data<DCsqWaveTrack>(track);
  // Values unlike the clip's own 1, 2, 3 below, so the checks can tell whose settings reached the
  // event.
  trackData->GetDSParams() = {500, -300, 20};
  CString name("take1.wav");
  ECWave* wave = Add(new ECWave(name), 3.0f);
  wave->SetVoiceTrack(0, 1);
  MD_DSParams own{1, 2, 3};
  Data<DCsqWave>(wave)->SetDSParams(own);
  std::vector<CSeqEvent*> events = EventsOf(wave);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetDataType(), CSeqEvent::kWaveParam);
  MD_WaveParams* params = events[0]->GetWaveParams();
  EXPECT_EQ(params->track, 1);
  EXPECT_EQ(params->pan, 500);
  EXPECT_EQ(params->volume, -300);
  EXPECT_EQ(params->frequency, 20);
  EXPECT_STREQ(params->file, "take1.wav");
  EXPECT_EQ(events[0]->GetTrack(), trackData);
  // The parameters are deleted here because Free deletes only the events. The checks that read
  // them have to come before this.
  delete params;
  Free(events);
  WriteMidiFile();
  EXPECT_TRUE(EventsOf(wave).empty());
  // A clip whose wave track has no engine data makes nothing.
  seq._ClearState(CSequence::kMidiWriting);
  ECWave* stray = Add(new ECWave(name), 3.0f);
  // Track 7 has no wave track. The writing state was cleared first, since otherwise the list would
  // be empty for that reason and prove nothing.
  stray->SetVoiceTrack(0, 7);
  EXPECT_TRUE(EventsOf(stray).empty());
}

}  // namespace events_test
