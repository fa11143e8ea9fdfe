// The sequencer filters, as tables of events going in and events coming out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/states/Preferences.h"
#include "seq_fixtures.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqFilters.h"
#include "sequencer/LCsqQuantize.h"

namespace filters_test {

namespace {

// An event of any data type, as the engine makes them.
struct TestEvent : CSeqEvent {
  // The event names no track and no base element. Its duration and release stay 0, which is why
  // the table rows for messages expect 0.0f and 0.
  static TestEvent Message(DWORD message, float time = 1.0f) {
    TestEvent e;
    FCMidi midi(message);
    MCTime t(time);
    e.SetMidiEvent(midi, nullptr, nullptr, t, MCVoiceTrack(0, 1));
    return e;
  }
  static TestEvent Note(DWORD noteOn, float duration, unsigned long release, float time = 1.0f) {
    TestEvent e;
    FCMidi midi(noteOn);
    MCTime t(time), d(duration);
    e.SetNoteEvent(midi, release, d, nullptr, nullptr, t, MCVoiceTrack(0, 1));
    return e;
  }
  // Sets only the type and no payload, for filters that decide by type alone.
  static TestEvent OfType(int type) {
    TestEvent e;
    e.SetType(type);
    return e;
  }
  // Returns the event itself, so muting can be chained onto a freshly made event within a table
  // row; the row copies it before the temporary is gone.
  TestEvent& Muted() {
    SetMuted(1);
    return *this;
  }
};

struct Out {
  DWORD message;
  float duration;
  unsigned long release;
};

// The message and release must match exactly, while the duration is compared with a tolerance
// because it is the product of floats.
void ExpectEvent(TestEvent& e, const Out& out, const char* what) {
  EXPECT_EQ(e.GetMidiData().GetValue(), out.message) << what;
  EXPECT_NEAR(e.GetDuration().GetSeconds(), out.duration, 1e-5) << what;
  EXPECT_EQ(e.GetVelocityOff(), out.release) << what;
}

struct Row {
  const char* what;
  TestEvent in;
  Out out;
};

// The rows are taken by value because the filter rewrites the event in place. The list has to stay
// empty: the filters run through here change an event and never add one. One filter object serves
// the whole table.
void RunTable(LCsqBase& filter, std::vector<Row> rows) {
  for (Row& row : rows) {
    CSeqEventList list;
    filter.ProcessEvent(&row.in, list);
    EXPECT_TRUE(list.IsEmpty()) << row.what;
    ExpectEvent(row.in, row.out, row.what);
  }
}

LCsqAccent Accent(float duration, float on, float off) {
  LCsqAccent a;
  a.SetDurationChange(duration);
  a.SetVelocityOnChange(on);
  a.SetVelocityOffChange(off);
  return a;
}

}  // namespace

TEST(Filters, Articulation) {
  LCsqAccent staccato = Accent(0.5f, 1.0f, 1.0f);
  // Halving the duration touches only the note event. A plain note-on message has no duration to
  // shorten and passes unchanged.
  RunTable(staccato, {
                         {"staccato note", TestEvent::Note(0x643C90, 1.0f, 0), {0x643C90, 0.5f, 0}},
                         {"staccato message", TestEvent::Message(0x643C90), {0x643C90, 0.0f, 0}},
                     });
  LCsqAccent marcato = Accent(1.0f, 1.5f, 1.3f);
  // Note-on velocities use 1.5: 100 becomes 150 and is cut to 127, 64 becomes 96 (0x60). Releases
  // use 1.3: 50 becomes 65, 100 is cut to 127, and 0 stays 0. A note-on of velocity 0 counts as a
  // note-off with release 64, so it leaves as 0x82 with 64 x 1.3 = 83 (0x53). The note-off's 32
  // becomes 41.6, stored as 41 (0x29).
  RunTable(marcato, {
                        {"capped at 127", TestEvent::Note(0x643C90, 1.0f, 100), {0x7F3C90, 1.0f, 127}},
                        {"release scaled", TestEvent::Note(0x403C91, 1.0f, 50), {0x603C91, 1.0f, 65}},
                        {"no release", TestEvent::Note(0x403C91, 1.0f, 0), {0x603C91, 1.0f, 0}},
                        {"note-on of velocity 0", TestEvent::Message(0x003C92), {0x533C82, 0.0f, 0}},
                        {"note-off", TestEvent::Message(0x203C82), {0x293C82, 0.0f, 0}},
                        {"controller passes", TestEvent::Message(0x6407B0), {0x6407B0, 0.0f, 0}},
                    });
  LCsqAccent soft = Accent(-1.0f, 0.5f, 1.0f);
  // A negative factor does not give a negative duration; the result stops at 0.05 seconds.
  // Velocity 101 x 0.5 is 50.5, stored as 50 (0x32), and velocity 1 is held at 1, because a
  // note-on of velocity 0 would act as a note-off.
  RunTable(soft, {
                     {"velocity 1 stays 1", TestEvent::Note(0x013C90, 1.0f, 0), {0x013C90, 0.05f, 0}},
                     {"halved", TestEvent::Note(0x653C90, 2.0f, 0), {0x323C90, 0.05f, 0}},
                 });
}

TEST(Filters, Transposition) {
  ECEnvelope envelope;
  // With whole-number values switched off the envelope can hold 2.7, so dropping the fraction is
  // left to the filter. No points are added, so the default value applies at any time.
  envelope.SetIntValued(0);
  envelope.SetDefaultValue(2.7f);
  LCsqTranspose up;
  up.SetEnvelope(&envelope);
  // 2.7 moves keys by 2, from 0x3C to 0x3E. For controller 0x54 the key is in the third byte, so
  // that byte moves, while the same value under controller 7 is left alone.
  RunTable(up, {
                   {"note moves by the whole part", TestEvent::Note(0x643C90, 1.0f, 0), {0x643E90, 1.0f, 0}},
                   {"note-off too", TestEvent::Message(0x003C80), {0x003E80, 0.0f, 0}},
                   {"poly pressure", TestEvent::Message(0x203CA0), {0x203EA0, 0.0f, 0}},
                   {"portamento source key", TestEvent::Message(0x3C54B0), {0x3E54B0, 0.0f, 0}},
                   {"other controllers stay", TestEvent::Message(0x3C07B0), {0x3C07B0, 0.0f, 0}},
                   {"muted events stay", TestEvent::Message(0x643C90).Muted(), {0x643C90, 0.0f, 0}},
               });
  envelope.SetDefaultValue(5.0f);
  // 126 + 5 would be 131, so the key stops at 127.
  RunTable(up, {{"kept within 127", TestEvent::Message(0x647E90), {0x647F90, 0.0f, 0}}});

  // The track's own transposition adds to the envelope's.
  DCsqTrack track;
  track.SetTrackTransposition(-8.0f);
  TestEvent e = TestEvent::Message(0x643C90);
  e.SetTrack(&track);
  CSeqEventList list;
  up.ProcessEvent(&e, list);
  // The envelope still gives 5 and the track gives -8, so key 60 moves by -3 to 57.
  EXPECT_EQ(e.GetMidiData().GetDataByte1(), 60 - 3);
  // A setting that is not a number moves nothing.
  LCsqTranspose alone;
  track.SetTrackTransposition(std::numeric_limits<float>::quiet_NaN());
  // The filter edited the earlier event in place, so a fresh one is needed. The assignment also
  // replaces its track, which therefore has to be set again.
  e = TestEvent::Message(0x643C90);
  e.SetTrack(&track);
  alone.ProcessEvent(&e, list);
  EXPECT_EQ(e.GetMidiData().GetDataByte1(), 60);
  track.SetTrackTransposition(-1e9f);
  alone.ProcessEvent(&e, list);
  // An extreme setting is limited as well: the key stops at 0, the bottom of the range, and does
  // not wrap around.
  EXPECT_EQ(e.GetMidiData().GetDataByte1(), 0);
}

TEST(Filters, VelocityByEnvelope) {
  ECEnvelope envelope;
  envelope.SetIntValued(0);
  LCsqVelocity velocity;
  RunTable(velocity, {{"without an envelope", TestEvent::Message(0x643C90), {0x643C90, 0.0f, 0}}});
  velocity.SetEnvelope(&envelope);
  envelope.SetDefaultValue(0.5f);
  // 100 x 0.5 gives 50 (0x32). Velocity 1 would fall to 0.5 and is held at 1, so that scaling
  // never turns a note-on into a silent note-off.
  RunTable(velocity, {
                         {"halved", TestEvent::Message(0x643C90), {0x323C90, 0.0f, 0}},
                         {"never below 1", TestEvent::Note(0x013C90, 1.0f, 0), {0x013C90, 1.0f, 0}},
                         {"note-offs stay", TestEvent::Message(0x643C80), {0x643C80, 0.0f, 0}},
                     });
  envelope.SetDefaultValue(2.0f);
  RunTable(velocity, {{"at most 127", TestEvent::Message(0x643C90), {0x7F3C90, 0.0f, 0}}});
}

TEST(Filters, NoteOffMaker) {
  LCsqMakeNoteOff maker;
  // A note at 1.0 lasting 0.5 must give a note-off at 1.5. The release velocity 40 (0x28) becomes
  // the third byte and the channel is kept, so 0x93 turns into 0x83.
  TestEvent note = TestEvent::Note(0x643C93, 0.5f, 40, 1.0f);
  CSeqEventList list;
  maker.ProcessEvent(&note, list);
  ASSERT_EQ(list.GetCount(), 1);
  // Taking the event off the list hands it to the test, which deletes it once it is checked.
  CSeqEvent* off = list.RemoveHead();
  EXPECT_EQ(off->GetDataType(), CSeqEvent::kMidi);
  EXPECT_EQ(off->GetMidiData().GetValue(), 0x283C83u);
  EXPECT_FLOAT_EQ(off->GetTimeStamp().GetSeconds(), 1.5f);
  delete off;
  TestEvent muted = TestEvent::Note(0x643C93, 0.5f, 40).Muted();
  // A note-on sent as a plain message carries no duration, so there is no end time from which to
  // make a note-off.
  TestEvent message = TestEvent::Message(0x643C90);
  maker.ProcessEvent(&muted, list);
  maker.ProcessEvent(&message, list);
  EXPECT_TRUE(list.IsEmpty());
}

// The play filter mutes blocked kinds, and every second event of the thinned
// kinds counted together.
TEST(Filters, PlayFilterBlocksAndThins) {
  // The muted field is the state expected after the filter has run, and the filter sets it on the
  // event inside the step itself.
  struct Step {
    TestEvent in;
    int muted;
  };
  // One filter sees all the steps because it counts between events. The rows depend on each other:
  // adding or removing a counted one flips the expected result of those after it.
  LCsqPreferences thinning;
  thinning.ThinEventType(LCsqPreferences::kPitchBend, 0, 1);
  thinning.ThinEventType(LCsqPreferences::kControllers, 0, 1);
  std::vector<Step> thinned = {
      {TestEvent::Message(0x4000E0), 0},          // counter 1: passes
      {TestEvent::Message(0x4100E0), 1},          // 2: dropped
      {TestEvent::Message(0x4007B0), 0},          // 3: a controller, counted with pitch bend
      {TestEvent::Message(0x4200E0), 1},          // 4
      {TestEvent::Message(0x0079B0), 0},          // channel mode: never thinned
      {TestEvent::Message(0x2000D0), 0},          // channel pressure: not thinned here
      {TestEvent::Message(0x4300E0).Muted(), 1},  // already muted: not counted
      {TestEvent::Message(0x4400E0), 0},          // 5
      {TestEvent::Message(0x4500E0), 1},          // 6
  };
  for (size_t i = 0; i < thinned.size(); ++i) {
    CSeqEventList list;
    thinning.ProcessEvent(&thinned[i].in, list);
    EXPECT_EQ(thinned[i].in.IsMuted(), thinned[i].muted) << "thinning step " << i;
  }

  LCsqPreferences blocking;
  blocking.BlockEventType(LCsqPreferences::kControllers, 0, 1);
  blocking.BlockEventType(LCsqPreferences::kRPN, 0, 1);
  blocking.BlockEventType(LCsqPreferences::kProgramChange, 0, 1);
  // Blocking program changes mutes both forms, the short 0xC0 message and the patch event. RPN and
  // NRPN are separate kinds, and blocking controllers does not reach channel mode messages such as
  // 0x79.
  std::vector<Step> blocked = {
      {TestEvent::Message(0x4007B0), 1},        {TestEvent::Message(0x0079B0), 0},
      {TestEvent::Message(0x0005C0), 1},        {TestEvent::OfType(CSeqEvent::kPatch), 1},
      {TestEvent::OfType(CSeqEvent::kRPN), 1},  {TestEvent::OfType(CSeqEvent::kNRPN), 0},
      {TestEvent::Note(0x643C90, 1, 0), 0},     {TestEvent::OfType(CSeqEvent::kSysEx), 0},
      {TestEvent::OfType(CSeqEvent::kMeta), 0}, {TestEvent::Message(0x0000F8), 0},
  };
  for (size_t i = 0; i < blocked.size(); ++i) {
    CSeqEventList list;
    blocking.ProcessEvent(&blocked[i].in, list);
    EXPECT_EQ(blocked[i].in.IsMuted(), blocked[i].muted) << "blocking step " << i;
  }
  // These blocks come on top of the earlier ones. Channel mode, notes and system exclusive all
  // passed in the table above and must now be muted.
  blocking.BlockEventType(LCsqPreferences::kChannelMode, 0, 1);
  blocking.BlockEventType(LCsqPreferences::kNotes, 0, 1);
  blocking.BlockEventType(LCsqPreferences::kSysEx, 0, 1);
  // Each event is copied out of the list, since the elements of a braced list are const and the
  // filter has to change them. Blocking notes covers note events and note-off messages alike.
  for (TestEvent e : {TestEvent::Message(0x0079B0), TestEvent::Note(0x643C90, 1, 0), TestEvent::Message(0x643C80),
                      TestEvent::OfType(CSeqEvent::kSysEx)}) {
    CSeqEventList list;
    blocking.ProcessEvent(&e, list);
    EXPECT_EQ(e.IsMuted(), 1) << std::hex << e.GetMidiData().GetValue();
  }
}

TEST(Filters, RecordFilterByMessage) {
  LCsqPreferences filter;
  // The controller number decides the type: 98 and 99 give 4, 100 and 101 give 8, and 120 to 127
  // give 1. Controllers 0 and 32 give 5, the same type as a program change, and controller 7 is an
  // ordinary one with type 2.
  struct Case {
    DWORD message;
    int type;
  } cases[] = {
      {0x403C90, 3}, {0x003C80, 3}, {0x203CA0, 7}, {0x0000B0, 5}, {0x0020B0, 5}, {0x0062B0, 4},
      {0x0063B0, 4}, {0x0064B0, 8}, {0x0065B0, 8}, {0x0078B0, 1}, {0x007FB0, 1}, {0x0007B0, 2},
      {0x0003C0, 5}, {0x0040D0, 0}, {0x4000E0, 6}, {0x0000F0, 9}, {0x0000FF, 9},
  };
  for (const Case& c : cases) {
    FCMidi message(c.message);
    EXPECT_EQ(LCsqPreferences::RecordTypeOfMessage(message), c.type) << std::hex << c.message;
    // Tries every type against the message with a new filter each time, so that blocks do not add
    // up. Exactly the filter for the message's own type may stop it.
    for (int type = 0; type < 10; ++type) {
      LCsqPreferences one;
      one.BlockEventType(type, 0, 1);
      EXPECT_EQ(one.FilterEvent(FCMidi(c.message)), type == c.type ? 1 : 0) << std::hex << c.message << " " << type;
    }
  }
  // Recording never thins.
  filter.ThinEventType(LCsqPreferences::kPitchBend, 0, 1);
  // Four in a row are enough to show this: a filter that thinned as in playback would drop the
  // second and the fourth.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(filter.FilterEvent(FCMidi((DWORD)0x4000E0)), 0);
}

TEST(Filters, PreferenceFlags) {
  LCsqPreferences f;
  // The second argument picks one number within a type, so blocking number 5 must leave number 0
  // open.
  f.BlockEventType(LCsqPreferences::kNRPN, 5, 1);
  EXPECT_EQ(f.EventTypeBlocked(LCsqPreferences::kNRPN, 5), 1);
  EXPECT_EQ(f.EventTypeBlocked(LCsqPreferences::kNRPN, 0), 0);
  f.BlockEventType(LCsqPreferences::kNRPN, 5, 0);
  EXPECT_EQ(f.EventTypeBlocked(LCsqPreferences::kNRPN, 5), 0);
  // 119 is the last number accepted for controllers. From 120 on the numbers belong to the channel
  // mode messages, which have a type of their own.
  f.BlockEventType(LCsqPreferences::kControllers, 119, 1);
  EXPECT_EQ(f.EventTypeBlocked(LCsqPreferences::kControllers, 119), 1);
  f.BlockEventType(LCsqPreferences::kControllers, 120, 1);  // no such controller
  EXPECT_EQ(f.EventTypeBlocked(LCsqPreferences::kControllers, 120), 0);
  f.BlockEventType(10, 0, 1);  // no such type
  EXPECT_EQ(f.EventTypeBlocked(10, 0), 0);
  // A negative type must be ignored, not used as an index. Nothing is checked afterwards; the call
  // only has to return.
  f.BlockEventType(-1, 0, 1);
  f.ThinEventType(LCsqPreferences::kNotes, 0, 1);  // notes are never thinned
  EXPECT_EQ(f.EventTypeThinned(LCsqPreferences::kNotes, 0), 0);
  f.ThinEventType(LCsqPreferences::kPolyPressure, 0, 1);
  EXPECT_EQ(f.EventTypeThinned(LCsqPreferences::kPolyPressure, 0), 1);
  LCsqPreferences copy(f);
  EXPECT_TRUE(copy == f);
  copy.BlockEventType(LCsqPreferences::kRPN, 0, 1);
  // Equality takes in the block flags, and a change to the copy leaves the original as it was.
  EXPECT_TRUE(copy != f);
  EXPECT_STREQ(LCsqPreferences::GetTypeName(4), "NRPN");
  // The ten types run from 0 to 9, so 10 is the first index without a name and gives null.
  EXPECT_EQ(LCsqPreferences::GetTypeName(10), nullptr);
}

// The factors of an articulation come from the preferences, by its type.
TEST(Filters, ArticulationFactorsFromPreferences) {
  // Declared before the first save, so that it is in place when the preference is written.
  seqtest::ProfileFolder profile;
  SaveIntPreference("Sequencer\\Midi\\Play\\Accents", "Staccato Duration percent", 40);
  // Only the staccato duration is saved here, and 40 percent gives 0.4. The other rows expect
  // factors that this test never sets, while types 15 and 200 leave all three at 1.0.
  struct Case {
    int type;
    float duration, on, off;
  } cases[] = {{0, 0.4f, 1.0f, 1.0f},
               {12, 1.0f, 1.3f, 1.1f},
               {9, 0.3f, 1.5f, 1.3f},
               {15, 1.0f, 1.0f, 1.0f},
               {200, 1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    ECAccent* accent = new ECAccent((BYTE)c.type);
    LCsqAccent filter;
    filter.UpdateParametersFrom(accent);
    EXPECT_FLOAT_EQ(filter.GetDurationChange(), c.duration) << c.type;
    EXPECT_FLOAT_EQ(filter.GetVelocityOnChange(), c.on) << c.type;
    EXPECT_FLOAT_EQ(filter.GetVelocityOffChange(), c.off) << c.type;
    // No parent holds this accent, so the test gives it up itself once its factors have been read.
    accent->Unref(1);
  }
  LCsqAccent none;
  // With no articulation to read from, the filter keeps the neutral factor.
  none.UpdateParametersFrom(nullptr);
  EXPECT_FLOAT_EQ(none.GetDurationChange(), 1.0f);
}

// Each filter is stored under its own class name: the two base bytes, and
// for articulation its three factors.
TEST(Filters, StoredForms) {
  LCsqAccent accent = Accent(0.5f, 1.25f, 2.0f);
  // The priority is the second base byte, so the accent is expected to start with 1 and 7. The
  // first byte is the enabled flag, which is 0 only for the velocity filter below.
  accent.SetPriority(7);
  LCsqTranspose transpose;
  LCsqVelocity velocity;
  velocity.SetEnabled(0);
  LCsqMakeNoteOff maker;
  LCsqPreferences prefs;
  prefs.BlockEventType(LCsqPreferences::kNotes, 0, 1);  // not stored
  LCsqQuantize quantize;
  // The mode is set but has no place in the expected bytes, where this filter has only its two
  // base bytes.
  quantize.SetQuantizationMode(1);
  seqtest::Bytes bytes = seqtest::StoreBytes(
      [&](CArchive& ar) { ar << &accent << &transpose << &velocity << &maker << &prefs << &quantize; });
  seqtest::ByteWriter expected;
  expected.cls("LCsqAccent").u8(1).u8(7).f32(0.5f).f32(1.25f).f32(2.0f);
  expected.cls("LCsqTranspose").u8(1).u8(0);
  expected.cls("LCsqVelocity").u8(0).u8(0);
  expected.cls("LCsqMakeNoteOff").u8(1).u8(0);
  expected.cls("LCsqPreferences").u8(1).u8(0);
  expected.cls("LCsqQuantize").u8(1).u8(0);
  EXPECT_EQ(bytes, expected.get());
  std::vector<CObject*> read;
  EXPECT_EQ(seqtest::LoadBytes(bytes,
                               [&](CArchive& ar) {
                                 // Each object is asked for by the base class, and the class name
                                 // in the stream decides what is built. The vector then holds the
                                 // only pointers, so the test has to delete the objects.
                                 for (int i = 0; i < 6; ++i) read.push_back(ar.ReadObject(RUNTIME_CLASS(LCsqBase)));
                               }),
            0u);
  // Listed in the order in which the filters were stored, because the loop below pairs them by
  // position.
  const FilterType types[6] = {FilterAccent,      FilterTranspose,   FilterVelocity,
                               FilterMakeNoteOff, FilterPreferences, FilterQuantize};
  for (int i = 0; i < 6; ++i) {
    auto* filter = dynamic_cast<LCsqBase*>(read[i]);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetClassType(), types[i]);
  }
  EXPECT_TRUE(*static_cast<LCsqAccent*>(read[0]) == accent);
  EXPECT_EQ(static_cast<LCsqVelocity*>(read[2])->IsEnabled(), 0);
  // Notes were blocked before storing and are open again after reading, so the flags really are
  // left out of the stream.
  EXPECT_EQ(static_cast<LCsqPreferences*>(read[4])->EventTypeBlocked(LCsqPreferences::kNotes, 0), 0);
  for (CObject* o : read) delete o;
}

}  // namespace filters_test
