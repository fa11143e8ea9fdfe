/*
 * Checks how an event stores its different payloads in the same few fields and which of them it
 * owns. Each setter gives the event a type, and that type decides whether the data word is a plain
 * value or a pointer to a block freed with the event. The tests fill events through the setters,
 * read the fields back, and let events go out of scope to see what they leave alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "portlane/CMDEventData.h"

namespace {

// Fields that carry pointers (system exclusive copies, wave parameters,
// headers, players) hold a whole pointer.
static_assert(sizeof(CMDEventData::m_dwData) == sizeof(void*) && sizeof(CMDEventData::m_dwExtra) == sizeof(void*),
              "data and extra are pointer-wide");

TEST(EventData, StartsEmpty) {
  CMDEventData e;
  EXPECT_EQ(e.m_nType, CMDEventData::TypeEmpty);
  EXPECT_EQ(e.m_dwTimeStamp, 0u);
  EXPECT_EQ(e.m_nDevice, 0);
  EXPECT_EQ(e.m_dwParamLength, 0u);
  EXPECT_EQ(e.m_dwData, 0u);
  EXPECT_EQ(e.m_dwExtra, 0u);
}

// The parameter length counts four-byte words, rounded up, so 5 bytes take 2 words and 1 byte
// takes 1. The exact byte length is kept in m_dwExtra.
TEST(EventData, SysExIsCopiedAndSizedInWords) {
  BYTE bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0xF7};
  struct Case {
    DWORD length;
    DWORD words;
  } cases[] = {{5, 2}, {4, 1}, {3, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CMDEventData e;
    e.SetSysExData(bytes, c.length);
    EXPECT_EQ(e.m_nType, CMDEventData::TypeSysEx);
    EXPECT_EQ(e.m_dwParamLength, c.words);
    EXPECT_EQ(e.m_dwExtra, c.length);
    const BYTE* copy = reinterpret_cast<const BYTE*>(e.m_dwData);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, bytes);
    EXPECT_EQ(memcmp(copy, bytes, c.length), 0);
  }
  // Nothing to copy changes nothing.
  CMDEventData e;
  // A MIDI message goes in first, so that a rejected call which still cleared or retyped the event
  // would show.
  e.SetMidiData(0x403C90);
  e.SetSysExData(bytes, 0);
  e.SetSysExData(nullptr, 3);
  EXPECT_EQ(e.m_nType, CMDEventData::TypeMidi);
  EXPECT_EQ(e.m_dwData, 0x403C90u);
}

// Only the low four bits of the channel are used, and they replace the low four bits of the status
// byte: 0x1A gives 0xA, so 0x92 becomes 0x9A. In 0xF8 and 0xFA those bits are part of the message
// itself and must stay.
TEST(EventData, SetDevChanReplacesOnlyTheChannelOfChannelMessages) {
  struct Case {
    DWORD msg;
    int channel;
    DWORD expected;
  } cases[] = {
      {0x403C92, 0x1A, 0x403C9A},  // note-on: channel 2 becomes 10
      {0x0007B0, 0x05, 0x0007B5},  // control change
      {0x0000F8, 0x03, 0x0000F8},  // a clock has no channel
      {0x0000FA, 0x0F, 0x0000FA},  // nor a start
  };
  for (const Case& c : cases) {
    CMDEventData e;
    e.SetMidiData(c.msg);
    e.SetDevChan(3, c.channel);
    EXPECT_EQ(e.m_dwData, c.expected) << std::hex << c.msg;
    EXPECT_EQ(e.m_nDevice, 3);
  }
  // The data word of other types is a pointer and stays whole.
  BYTE bytes[] = {0xF0, 0x01, 0xF7};
  CMDEventData sysex;
  sysex.SetSysExData(bytes, 3);
  // Changing the low bits here would lose the address of the block that the event has to free.
  DWORD_PTR block = sysex.m_dwData;
  sysex.SetDevChan(2, 9);
  EXPECT_EQ(sysex.m_dwData, block);
  EXPECT_EQ(sysex.m_nDevice, 2);
}

TEST(EventData, WaveEventsOwnOnlyTheirParameters) {
  MD_WaveParams* owned = new MD_WaveParams{7, 1, 0, 0, 0, "a.wav", nullptr};
  {
    CMDEventData e;
    e.SetWaveData(owned);  // freed with the event
    EXPECT_EQ(e.m_nType, CMDEventData::TypeWaveParams);
    EXPECT_EQ(e.m_dwData, reinterpret_cast<DWORD_PTR>(owned));
  }

  // A made-up address: the event may store the player's pointer but must not follow or free it.
  CWavePlay* player = reinterpret_cast<CWavePlay*>(0x1234568);
  MD_WaveParams* kept = new MD_WaveParams{7, 1, 0, 0, 0, "a.wav", player};
  {
    CMDEventData e;
    e.SetWaveStart(kept);
    EXPECT_EQ(e.m_nType, CMDEventData::TypeWaveStart);
    EXPECT_EQ(e.m_dwData, 1u);
    EXPECT_EQ(e.m_dwExtra, reinterpret_cast<DWORD_PTR>(player));
    EXPECT_EQ(e.m_dwParamLength, 2u);
  }
  // The event is gone by now; had it freed the parameters, this write and the delete below would
  // touch released memory.
  kept->track = 2;  // still the owner's
  delete kept;

  BYTE samples[16] = {1, 2, 3};
  struct Header {
    BYTE* data;
  } header{samples};
  {
    CMDEventData e;
    e.SetWaveHeader(reinterpret_cast<wavehdr_tag*>(&header));
    EXPECT_EQ(e.m_nType, CMDEventData::TypeWaveBuffer);
  }
  EXPECT_EQ(header.data, samples);
  EXPECT_EQ(samples[2], 3);

  CMDEventData meta;
  meta.SetFileMeta(0xABCDEF);
  EXPECT_EQ(meta.m_nType, CMDEventData::TypeFileMeta);
  EXPECT_EQ(meta.m_dwData, 0xABCDEFu);
}

// Each setter has to release the old block according to the old type before it stores the new
// data. The final MIDI message owns nothing, so length and extra are back to 0.
TEST(EventData, ReplacingDataReleasesTheOldBlock) {
  BYTE bytes[] = {0xF0, 0x43, 0x10, 0xF7};
  CMDEventData e;
  e.SetSysExData(bytes, 4);
  e.SetWaveData(new MD_WaveParams{1, 0, 0, 0, 0, nullptr, nullptr});
  e.SetMidiData(0x90);
  EXPECT_EQ(e.m_nType, CMDEventData::TypeMidi);
  EXPECT_EQ(e.m_dwParamLength, 0u);
  EXPECT_EQ(e.m_dwExtra, 0u);
}

// A note-on with velocity 0 counts as a note-off: 0x00003C95 has 0 in its third byte, 0x00403C95
// has 0x40. The control change 0x000040B0 also ends in 0 but is no note.
TEST(EventData, NoteOffs) {
  struct Case {
    DWORD msg;
    bool off;
  } cases[] = {{0x00403C80, true}, {0x00003C95, true}, {0x00403C95, false}, {0x000040B0, false}, {0xF8, false}};
  for (const Case& c : cases) {
    CMDEventData e;
    e.SetMidiData(c.msg);
    EXPECT_EQ(e.IsNoteOff() != 0, c.off) << std::hex << c.msg;
  }
  // The bytes start like a note-off, but the event's type is looked at first.
  BYTE bytes[] = {0x80, 0x3C};
  CMDEventData sysex;
  sysex.SetSysExData(bytes, 2);
  EXPECT_FALSE(sysex.IsNoteOff());
}

}  // namespace
