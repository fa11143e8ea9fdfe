// The text lines of MIDI messages for diagnostic listings.
#include <string>

#include "sequencer/MCMidiParse.h"
#include "support.h"

namespace midiparse_test {

// Each row packs a message with the status in bits 0-7, then the first and second data bytes.
// 0x403C80 therefore lists as 80 3C 40 and reads as key 60, release 64. The status's low nibble
// counts channels from 0 and the text from 1, so AF shows ch 16. Pitch bend joins both data bytes
// as second * 128 + first: E0 00 40 gives 64 * 128 = 8192, shown as +0 from the centre.
TEST(MidiParse, ChannelAndSystemMessages) {
  struct Case {
    DWORD message;  // status in the low byte
    // The whole line is compared, padding included, so a change of column width in the parser
    // breaks these rows.
    const char* text;
  };
  const Case cases[] = {
      {0x403C80, "80 3C 40 -- Note OFF             ch  1 key  60 rel  64"},
      {0x643C90, "90 3C 64 -- Note ON              ch  1 key  60 vel 100"},
      {0x003C91, "91 3C 00 -- Note OFF             ch  2 key  60"},
      {0x1F40AF, "AF 40 1F -- Poly Pressure        ch 16 key  64 prs  31"},
      {0x5007B3, "B3 07 50 -- Volume           MSB ch  4 typ   7 val  80"},
      {0x0020B0, "B0 20 00 -- Bank Select      LSB ch  1 typ  32 val   0"},
      {0x7F40B0, "B0 40 7F -- Damper Pedal         ch  1 typ  64 val 127"},
      {0x0065B0, "B0 65 00 -- RPN MSB              ch  1 typ 101 val   0"},
      {0x0064B0, "B0 64 00 -- RPN LSB              ch  1 typ 100 val   0"},
      {0x0063B0, "B0 63 00 -- NRPN MSB             ch  1 typ  99 val   0"},
      {0x0034B0, "B0 34 00 -- Undefined Ctrl.  LSB ch  1 typ  52 val   0"},
      {0x0066B0, "B0 66 00 -- Undefined Ctrl.      ch  1 typ 102 val   0"},
      {0x007BB0, "B0 7B 00 -- All Notes Off        ch  1 typ 123 val   0"},
      {0x0005C9, "C9 05 00 -- Program Change       ch 10 prg   5"},
      {0x0030D2, "D2 30 00 -- Channel Pressure     ch  3 prs  48"},
      {0x4000E0, "E0 00 40 -- Pitch Bend           ch  1 bnd  8192 (   +0)"},
      {0x0000E0, "E0 00 00 -- Pitch Bend           ch  1 bnd     0 (-8192)"},
      {0x7F7FE0, "E0 7F 7F -- Pitch Bend           ch  1 bnd 16383 (+8191)"},
      {0x0035F1, "F1 35 00 -- Time Code Qrtr. Frm. type 3 val 5"},
      {0x0201F2, "F2 01 02 -- Song Position Ptr.   lsb   1 msb   2"},
      {0x0007F3, "F3 07 00 -- Song Select          sng   7"},
      {0x0000F4, "F4 00 00 -- Undefined Sys/Common"},
      {0x0000F5, "F5 00 00 -- Undefined Sys/Common"},
      {0x0000F6, "F6 00 00 -- Tune Request         "},
      {0x0000F7, "F7 00 00 -- ERROR: End of Sys/Ex "},
      {0x0000F8, "F8 00 00 -- Timing Clock"},
      {0x0000F9, "F9 00 00 -- Undefined Sys/Realtime"},
      {0x0000FA, "FA 00 00 -- Start"},
      {0x0000FB, "FB 00 00 -- Continue"},
      {0x0000FC, "FC 00 00 -- Stop"},
      {0x0000FD, "FD 00 00 -- Undefined Sys/Realtime"},
      {0x0000FE, "FE 00 00 -- Active Sensing"},
      {0x0000FF, "FF 00 00 -- System Reset"},
  };
  // One parser serves all rows, so text left over from one message would show up in the next
  // comparison.
  MCMidiParse parse;
  for (const Case& c : cases) {
    FCMidi midi(c.message);
    EXPECT_EQ(std::string(parse.ParseMidi(midi).c_str()), c.text);
  }
}

TEST(MidiParse, EveryControllerNameIsTwentyCharactersWide) {
  MCMidiParse parse;
  for (int controller = 0; controller < 128; ++controller) {
    // The controller number goes into the first data byte and the value byte stays 0, on channel
    // 1.
    FCMidi midi((DWORD)(0xB0 | (controller << 8)));
    const std::string text = parse.ParseMidi(midi).c_str();
    // This has to stop the test, because substr(32, 3) throws when the text is shorter than 32
    // characters.
    ASSERT_GT(text.size(), 32u);
    // Eight characters of hex and four of " -- " put the name at column 12, so a name 20 wide ends
    // where " ch" starts, at column 32.
    EXPECT_EQ(text.substr(32, 3), " ch") << controller << ": " << text;
  }
  // The low controllers of 32 to 63 name the high ones with LSB.
  FCMidi modLsb((DWORD)0x21B0);
  // 0x21 is controller 33, which is 32 + 1, so it takes the name of controller 1. "Modulation
  // Wheel" and " LSB" fill the 20 characters exactly.
  EXPECT_NE(std::string(parse.ParseMidi(modLsb).c_str()).find("Modulation Wheel LSB"), std::string::npos);
}

TEST(MidiParse, SystemExclusiveHeadingsAndLongMessages) {
  MCMidiParse parse;
  FCMidiSysEx gm;
  gm.SetGMSystemOn(0x7F);
  // The 0x7F passed in comes back as the third byte, and a space follows each byte, the last one
  // included.
  EXPECT_EQ(std::string(parse.ParseMidi(gm).c_str()), "Sys/Ex      General MIDI ON:     F0 7E 7F 09 01 F7 ");
  FCMidiSysEx volume;
  volume.SetMasterVolume(0x3FFF);
  // Searching backwards from position 0 can match only at the start, so this checks the heading
  // and first two bytes and leaves the rest open.
  EXPECT_EQ(std::string(parse.ParseMidi(volume).c_str()).rfind("Sys/Ex      Master Volume:       F0 7F ", 0), 0u);

  std::vector<unsigned char> bytes(30, 0x22);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  FCMidiSysEx longMessage(bytes.data(), (unsigned)bytes.size());
  std::string expected = "Sys/Ex      Message:             F0 ";
  // The listing stops after 20 bytes: F0 and nineteen of 22. The ten left over, the closing F7
  // among them, are only counted.
  for (int i = 1; i < 20; ++i) expected += "22 ";
  expected += "...(10 more bytes)";
  EXPECT_EQ(std::string(parse.ParseMidi(longMessage).c_str()), expected);
}

TEST(MidiParse, TimedLineNamesTrackVoiceAndNumber) {
  MCMidiParse parse;
  MCTime time(1.5f);
  // The voice comes first here but second in the text: voice 3 of track 12 prints as 12(3).
  MCVoiceTrack word(3, 12);
  FCMidi midi((DWORD)0x643C90);
  EXPECT_EQ(std::string(parse.ParseMidi(time, word, 7, midi).c_str()),
            "1.500000 trk 12(3) -- 7: 90 3C 64 -- Note ON              ch  1 key  60 vel 100");
  // A word made without arguments prints as track 2047 and voice 15, not as zeros.
  MCVoiceTrack none;
  MCTime zero(0.0f);
  FCMidi clock((DWORD)0xF8);
  EXPECT_EQ(std::string(parse.ParseMidi(zero, none, 0, clock).c_str()),
            "0.000000 trk 2047(15) -- 0: F8 00 00 -- Timing Clock");
  MCMidiParse copy(parse);
  EXPECT_EQ(std::string(copy.ParseMidi(midi).c_str()).substr(0, 8), "90 3C 64");
}

}  // namespace midiparse_test
