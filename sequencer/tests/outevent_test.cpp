/*
 * Checks how a sequencer event turns into timed device messages. An event is given a kind by one
 * of its setters, ConvertData puts its messages on an MD_EventList, and Take empties that list
 * into plain values to compare. A note has to be split into its on and off first, since converting
 * it whole yields nothing. Device and channel come from the track's voice map when the event has a
 * track and a mapped voice, otherwise from the device argument and the message itself. Wave start
 * events also own a heap block, so their copying and reuse are checked too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "play_fixture.h"
#include "sequencer/CSeqEvent.h"

namespace outevent_test {

using namespace playtest;

namespace {

// Reduces a conversion to its packed messages in list order, dropping time and device. Take
// deletes the list's entries, so nothing is left to free here.
std::vector<DWORD> Messages(CSeqEvent& event, int device = 0) {
  MD_EventList list;
  event.ConvertData(list, device);
  std::vector<DWORD> out;
  for (const Out& o : Take(list)) out.push_back(o.msg);
  return out;
}

}  // namespace

TEST(OutputEvents, EachKindBecomesItsMidiMessages) {
  MCTime t(1.0f);
  t.SetMode(MCTime::kAbsolute);
  MCVoiceTrack word(0, 1);
  struct Case {
    const char* name;
    // The setters capture the time and voice word by reference, so they may run only while this
    // test's locals exist.
    std::function<void(CSeqEvent&)> set;
    std::vector<DWORD> expected;
  };
  // Values of 14 bits are sent as value >> 7, then value & 127. The RPN value 0x2000 gives 64 and
  // 0, and the NRPN value 0x81 gives 1 and 1. Both kinds select the parameter before the data and
  // end by selecting 127/127, so that later data entry changes no parameter.
  const std::vector<Case> cases = {
      {"14-bit full",
       [&](CSeqEvent& e) {
         FCMidi m(Msg(0xB3, 7));
         e.SetDoubleEvent(m, 0x3FFF, nullptr, nullptr, t, word);
       },
       {Msg(0xB3, 7, 127), Msg(0xB3, 39, 127)}},
      {"14-bit 0x80",
       [&](CSeqEvent& e) {
         // The low half goes to the controller 32 above, 7 + 32 = 39. 0x80 is the smallest value
         // with a high half of 1, and the zero low half is still sent.
         FCMidi m(Msg(0xB3, 7));
         e.SetDoubleEvent(m, 0x80, nullptr, nullptr, t, word);
       },
       {Msg(0xB3, 7, 1), Msg(0xB3, 39, 0)}},
      {"RPN",
       [&](CSeqEvent& e) { e.SetRPNEvent(0, 2, 0x2000, nullptr, nullptr, t, word); },
       {Msg(0xB0, 101, 0), Msg(0xB0, 100, 2), Msg(0xB0, 6, 64), Msg(0xB0, 38, 0), Msg(0xB0, 101, 127),
        Msg(0xB0, 100, 127)}},
      {"NRPN",
       [&](CSeqEvent& e) { e.SetNRPNEvent(3, 4, 0x81, nullptr, nullptr, t, word); },
       {Msg(0xB0, 99, 3), Msg(0xB0, 98, 4), Msg(0xB0, 6, 1), Msg(0xB0, 38, 1), Msg(0xB0, 99, 127), Msg(0xB0, 98, 127)}},
      {"patch",
       [&](CSeqEvent& e) {
         FCMidi m(Msg(0xC0, 10));
         // The two bank halves must precede the program change, because a bank select takes effect
         // only with the next one.
         e.SetPatchEvent(m, 1, 5, nullptr, nullptr, t, word);
       },
       {Msg(0xB0, 0, 1), Msg(0xB0, 32, 5), Msg(0xC0, 10)}},
      {"channel mode",
       [&](CSeqEvent& e) {
         FCMidi m(Msg(0xB4, 123));
         e.SetChannelModeEvent(m, nullptr, 3, t);
       },
       {Msg(0xB4, 123)}},
      {"whole note",
       [&](CSeqEvent& e) {
         FCMidi m(Msg(0x90, 60, 100));
         MCTime d(1.0f);
         e.SetNoteEvent(m, 0, d, nullptr, nullptr, t, word);
       },
       {}},
      {"muted",
       [&](CSeqEvent& e) {
         FCMidi m(Msg(0x90, 60, 100));
         e.SetMidiEvent(m, nullptr, nullptr, t, word);
         // Muting leaves the event's kind and data in place but makes its conversion yield
         // nothing.
         e.SetMuted(1);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh event for each row keeps the mute flag or data of one kind out of the next.
    CSeqEvent event;
    c.set(event);
    EXPECT_EQ(Messages(event), c.expected);
  }
}

TEST(OutputEvents, ANoteSplitsIntoItsOnAndOff) {
  for (unsigned long release : {64ul, 0ul}) {
    SCOPED_TRACE(release);
    CSeqEvent note;
    FCMidi on(Msg(0x93, 60, 100));
    MCTime at(2.0f), duration(0.5f);
    note.SetNoteEvent(on, release, duration, nullptr, nullptr, at, MCVoiceTrack(0, 1));
    // The note itself becomes the note on, and the note off comes back as a new event that the
    // caller must delete.
    CSeqEvent* off = note.SplitNoteOff();
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(note.GetDataType(), CSeqEvent::kMidi);
    EXPECT_EQ(note.GetMidiData().GetValue(), Msg(0x93, 60, 100));
    EXPECT_FLOAT_EQ(note.GetTimeStamp().GetSeconds(), 2.0f);
    EXPECT_EQ(off->GetDataType(), CSeqEvent::kMidi);
    // A release of 64 gives a real note off, 0x83. A release of 0 gives a note on with velocity 0,
    // which MIDI receivers treat as a note off. The channel nibble 3 is kept in both.
    EXPECT_EQ(off->GetMidiData().GetValue(), release ? Msg(0x83, 60, 64) : Msg(0x93, 60, 0));
    EXPECT_FLOAT_EQ(off->GetTimeStamp().GetSeconds(), 2.5f);
    delete off;
    EXPECT_EQ(note.SplitNoteOff(), nullptr);  // only a note splits
  }
}

TEST(OutputEvents, TimeInWholeMillisecondsAndRouting) {
  CSeqEvent event;
  FCMidi m(Msg(0x95, 60, 100));
  MCTime t(1.2345f);
  t.SetMode(MCTime::kAbsolute);
  event.SetMidiEvent(m, nullptr, nullptr, t, MCVoiceTrack(0, 1));
  MD_EventList list;
  event.ConvertData(list, 4);
  std::vector<Out> out = Take(list);
  // Without a track: the device argument and the message's own channel.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (Out{1234, 4, Msg(0x95, 60, 100)}));
  // A track's voice map: its device and channel; voices above 7 and the
  // unassigned word have none.
  DCsqStaff staff;
  staff.GetVoiceMap(3)->SetDevice(2);
  staff.GetVoiceMap(3)->SetChannel(9);
  // The voice map is looked up at each conversion, so changing only the voice word below is enough
  // to change the routing.
  event.SetTrack(&staff);
  MCVoiceTrack voice3(3, 1), voice9(9, 1), none;
  event.SetVoiceTrack(voice3);
  event.ConvertData(list, 4);
  // Device 2 replaces the argument 4, and channel 9 replaces the low nibble of the status: 0x95
  // becomes 0x99.
  EXPECT_EQ(Take(list), (std::vector<Out>{{1234, 2, Msg(0x99, 60, 100)}}));
  event.SetVoiceTrack(voice9);
  event.ConvertData(list, 4);
  EXPECT_EQ(Take(list), (std::vector<Out>{{1234, 4, Msg(0x95, 60, 100)}}));
  event.SetVoiceTrack(none);
  event.ConvertData(list, 4);
  EXPECT_EQ(Take(list), (std::vector<Out>{{1234, 4, Msg(0x95, 60, 100)}}));
  // A time before 0 goes out at once rather than far in the future.
  MCTime early(-0.5f);
  early.SetMode(MCTime::kAbsolute);
  event.SetTimeStamp(early);
  event.ConvertData(list, 4);
  // -0.5 s is -500 ms, which as an unsigned DWORD would read 4294966796, about 49 days ahead.
  EXPECT_EQ(Take(list)[0].ms, 0u);
}

TEST(OutputEvents, AWaveStartOwnsItsBlockAndEveryCopyHasItsOwn) {
  // The event takes this block over in SetWaveStartEvent, so the test never deletes it.
  auto* block = new MD_WaveParams{7, 2, 0, 0, 0, nullptr, nullptr};
  MCTime t(0.0f);
  CSeqEvent start;
  start.SetWaveStartEvent(block, nullptr, nullptr, t, MCVoiceTrack());
  CSeqEvent copy(start);
  EXPECT_NE(copy.GetWaveParams(), block);
  EXPECT_EQ(copy.GetWaveParams()->tag, 7);
  CSeqEvent assigned;
  assigned = start;
  // If assignment freed the old block before copying, the source would be gone here.
  assigned = assigned;  // to itself: unchanged
  EXPECT_NE(assigned.GetWaveParams(), block);
  EXPECT_EQ(assigned.GetWaveParams()->track, 2);
  // Made into another kind, the event frees its block (no leak, no double free).
  FCMidi m(Msg(0x90, 60, 1));
  assigned.SetMidiEvent(m, nullptr, nullptr, t, MCVoiceTrack());
  EXPECT_EQ(assigned.GetDataType(), CSeqEvent::kMidi);
}

}  // namespace outevent_test
