#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grafton/MCPitch.h"

namespace pitch_test {

namespace {

// "C#5": letter, accidentals, octave.
std::string Name(const MCPitch& p) {
  static const char kLetters[] = "CDEFGAB";
  static const char* const kAccidentals[] = {"bb", "b", "", "#", "##"};
  return std::string(1, kLetters[p.GetDegree()]) + kAccidentals[p.GetAccidental() + 2] + std::to_string(p.GetOctave());
}

// The spelling table: per accidental (-2..+2) and pitch class, "degree/adjust"
// or "-" when the pitch class has no spelling with that accidental.
const char* const kSpellingTable[5][12] = {
    {"1/0", "-", "2/0", "3/0", "-", "4/0", "-", "5/0", "-", "6/0", "0/+1", "-"},
    {"-", "1/0", "-", "2/0", "3/0", "-", "4/0", "-", "5/0", "-", "6/0", "0/+1"},
    {"0/0", "-", "1/0", "-", "2/0", "3/0", "-", "4/0", "-", "5/0", "-", "6/0"},
    {"6/-1", "0/0", "-", "1/0", "-", "2/0", "3/0", "-", "4/0", "-", "5/0", "-"},
    {"-", "6/-1", "0/0", "-", "1/0", "-", "2/0", "3/0", "-", "4/0", "-", "5/0"},
};

// The degree table: per degree and pitch class, "accidental/adjust".
const char* const kDegreeTable[7][12] = {
    {"0/0", "1/0", "2/0", "3/0", "4/0", "5/0", "6/0", "-5/+1", "-4/+1", "-3/+1", "-2/+1", "-1/+1"},
    {"-2/0", "-1/0", "0/0", "1/0", "2/0", "3/0", "4/0", "5/0", "6/0", "-5/+1", "-4/+1", "-3/+1"},
    {"-4/0", "-3/0", "-2/0", "-1/0", "0/0", "1/0", "2/0", "3/0", "4/0", "5/0", "6/0", "-5/+1"},
    {"-5/0", "-4/0", "-3/0", "-2/0", "-1/0", "0/0", "1/0", "2/0", "3/0", "4/0", "5/0", "6/0"},
    {"5/-1", "6/-1", "-5/0", "-4/0", "-3/0", "-2/0", "-1/0", "0/0", "1/0", "2/0", "3/0", "4/0"},
    {"3/-1", "4/-1", "5/-1", "6/-1", "-5/0", "-4/0", "-3/0", "-2/0", "-1/0", "0/0", "1/0", "2/0"},
    {"1/-1", "2/-1", "3/-1", "4/-1", "5/-1", "6/-1", "-5/0", "-4/0", "-3/0", "-2/0", "-1/0", "0/0"},
};

bool Cell(const char* text, int& first, int& second) {
  if (std::strcmp(text, "-") == 0) return false;
  first = atoi(text);
  second = atoi(std::strchr(text, '/') + 1);
  return true;
}

class PitchProbe : public MCPitch {
 public:
  using MCPitch::DegreeToPitch;
  using MCPitch::LoadPercussionMapFrom;
  using MCPitch::PitchToDegree;
  using MCPitch::SetPercussionMapEntry;
};

}  // namespace

TEST(MCPitch, NewPitch) {
  MCPitch p;
  EXPECT_EQ("C0", Name(p));
  EXPECT_EQ(1, p.IsDirty());
  EXPECT_EQ(1, p.ShowAccidental());
  EXPECT_EQ(0, p.IsUserSpelled());
  EXPECT_EQ(0, p.IsPercussion());
  EXPECT_EQ(0, p.GetMidiPitch());
}

TEST(MCPitch, SpellingTable) {
  for (int accidental = -2; accidental <= 2; ++accidental)
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
      int degree, adjust;
      if (!Cell(kSpellingTable[accidental + 2][pitchClass], degree, adjust)) continue;
      MCPitch p;
      p.SetPitch((BYTE)(60 + pitchClass), (char)accidental, 0);
      EXPECT_EQ(degree, p.GetDegree()) << accidental << " " << pitchClass;
      EXPECT_EQ(accidental, p.GetAccidental()) << accidental << " " << pitchClass;
      EXPECT_EQ(5 + adjust, p.GetOctave()) << accidental << " " << pitchClass;
      EXPECT_EQ(0, p.ShowAccidental());
      EXPECT_EQ(0, p.IsDirty());
    }
}

TEST(MCPitch, SpellingFallbacks) {
  struct Case {
    int midi;
    int accidental;
    const char* spelled;
  };
  const Case cases[] = {
      {61, -1, "Db5"},
      {61, 0, "C#5"},
      {60, 1, "B#4"},
      {71, -1, "Cb6"},
      {62, -1, "D5"},
      {64, 2, "D##5"},
      {65, 2, "F5"},
      {70, 0, "A#5"},
      // Neither the wanted spelling nor the natural exists: the nearest one.
      {61, -2, "Db5"},
      {66, -2, "Gb5"},
      {68, -2, "Ab5"},
      {63, 2, "D#5"},
      {68, 2, "G#5"},
      {70, 2, "A#5"},
      // B sharp below the lowest octave.
      {0, 1, "C0"},
      {1, 2, "C#0"},
      {12, 1, "B#0"},
      // Accidentals beyond double ones are taken as the nearest.
      {61, -7, "Db5"},
      {62, 9, "C##5"},
  };
  for (const Case& c : cases) {
    MCPitch p((BYTE)c.midi, (char)c.accidental);
    EXPECT_EQ(c.spelled, Name(p)) << c.midi << " " << c.accidental;
    EXPECT_EQ(c.midi, p.GetMidiPitch());
  }

  // Every request leaves a spelling that stands for its MIDI pitch.
  for (int midi = 0; midi < 128; ++midi)
    for (int accidental = -2; accidental <= 2; ++accidental) {
      MCPitch p((BYTE)midi, (char)accidental);
      p.UpdateMidiPitch();
      EXPECT_EQ(midi, p.GetMidiPitch()) << midi << " " << accidental;
    }
}

TEST(MCPitch, SpellingByDegree) {
  for (int degree = 0; degree < 7; ++degree)
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
      // The table's own answer, stepping the letter while it needs more than
      // two accidentals.
      int d = degree, accidental = 0, adjust = 0;
      Cell(kDegreeTable[d][pitchClass], accidental, adjust);
      while (accidental > 2) Cell(kDegreeTable[d = (d + 1) % 7][pitchClass], accidental, adjust);
      while (accidental < -2) Cell(kDegreeTable[d = (d + 6) % 7][pitchClass], accidental, adjust);

      MCPitch p;
      p.SetShowAccidental(0);
      p.SetPitchByDegree((BYTE)(60 + pitchClass), (BYTE)degree);
      EXPECT_EQ(d, p.GetDegree()) << degree << " " << pitchClass;
      EXPECT_EQ(accidental, p.GetAccidental()) << degree << " " << pitchClass;
      EXPECT_EQ(5 + adjust, p.GetOctave()) << degree << " " << pitchClass;
      EXPECT_EQ(1, p.ShowAccidental());
      p.UpdateMidiPitch();
      EXPECT_EQ(60 + pitchClass, p.GetMidiPitch());
    }

  MCPitch p;
  p.SetPitchByDegree(60, 5);  // C on the letter A becomes B sharp
  EXPECT_EQ("B#4", Name(p));
  p.SetPitchByDegree(0, 6);  // no B sharp below the lowest octave
  EXPECT_EQ("C0", Name(p));
  p.SetPitchByDegree(62, 8);  // letters beyond B count round
  EXPECT_EQ("D5", Name(p));
}

TEST(MCPitch, EnharmonicToggleCycles) {
  struct Case {
    int midi;
    int accidental;
    std::vector<const char*> cycle;  // the spellings in turn, back to the first
  };
  const Case cases[] = {
      {60, 0, {"C5", "B#4", "Dbb5", "C5"}},
      {61, 1, {"C#5", "Db5", "C#5"}},
      {62, 0, {"D5", "C##5", "Ebb5", "D5"}},
      {64, 0, {"E5", "Fb5", "D##5", "E5"}},
      {65, 0, {"F5", "E#5", "Gbb5", "F5"}},
      {67, 0, {"G5", "F##5", "Abb5", "G5"}},
      {68, 1, {"G#5", "Ab5", "G#5"}},
      {69, 0, {"A5", "G##5", "Bbb5", "A5"}},
      {70, -1, {"Bb5", "A#5", "Bb5"}},
      {71, 0, {"B5", "Cb6", "A##5", "B5"}},
      {70, -2, {"Cbb6", "Bb5"}},
      {66, 2, {"E##5", "F#5"}},
      // B sharp below the lowest octave is passed over.
      {0, 0, {"C0", "Dbb0", "C0"}},
  };
  for (const Case& c : cases) {
    MCPitch p((BYTE)c.midi, (char)c.accidental);
    p.SetUserSpelled(1);
    p.SetShowAccidental(0);
    p.SetDirty(1);
    EXPECT_EQ(c.cycle[0], Name(p));
    for (size_t i = 1; i < c.cycle.size(); ++i) {
      p.ToggleEnharmonic();
      EXPECT_EQ(c.cycle[i], Name(p)) << c.midi << " step " << i;
    }
    EXPECT_EQ(c.midi, p.GetMidiPitch());
    EXPECT_EQ(1, p.IsUserSpelled());
    EXPECT_EQ(0, p.ShowAccidental());
    EXPECT_EQ(1, p.IsDirty());
  }

  // A natural on a black key, which no spelling makes, is left as it is.
  MCPitch odd(61, 1);
  odd.SetAccidental(0);
  odd.ToggleEnharmonic();
  EXPECT_EQ("C5", Name(odd));
}

TEST(MCPitch, CopiesAndComparisons) {
  MCPitch sharp(61, 1), flat(61, -1), d(62, 0);
  MCPitch target;
  target.SetUserSpelled(1);
  target = flat;
  EXPECT_EQ("Db5", Name(target));
  EXPECT_EQ(1, target.IsUserSpelled());
  flat.SetUserSpelled(1);
  MCPitch copy(flat);
  EXPECT_EQ(0, copy.IsUserSpelled());

  EXPECT_TRUE(sharp != flat);
  EXPECT_TRUE(sharp < flat);  // the same key orders by letter
  EXPECT_TRUE(flat < d);
  EXPECT_TRUE(d >= flat);
  EXPECT_TRUE(flat <= copy);
  EXPECT_TRUE(flat == copy);
  EXPECT_FALSE(d > d);

  // Percussion pitches order by staff position, whatever their MIDI pitch.
  MCPitch low(80, 0), high(30, 0);
  low.SetPercussion(0);
  low.SetPercussion(2);  // only 1 places the pitch
  EXPECT_EQ(1, low.IsPercussion());
  low.SetDegree(15);   // octave 2, degree 1
  high.SetDegree(16);  // octave 2, degree 2
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(low != high);
  high.SetDegree(15);
  EXPECT_TRUE(low == high);

  EXPECT_EQ(0, PitchProbe::DegreeToPitch(0));
  EXPECT_EQ(11, PitchProbe::DegreeToPitch(6));
  EXPECT_EQ(0, PitchProbe::DegreeToPitch(7));
  const BYTE degrees[13] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 0};
  for (int pc = 0; pc < 13; ++pc) EXPECT_EQ(degrees[pc], PitchProbe::PitchToDegree((BYTE)pc)) << pc;
}

// Each test leaves the map as it found it.
class PercussionMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(m_saved, MCPitch::s_percussionMap, sizeof m_saved);
    char pattern[] = "/tmp/percussion-map-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
  }
  void TearDown() override {
    std::memcpy(MCPitch::s_percussionMap, m_saved, sizeof m_saved);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  static std::string Entry(int pitch) {
    const MCPitch::PercussionMap& e = MCPitch::s_percussionMap[pitch];
    return std::to_string(e.GetNotehead()) + "/" + std::to_string(e.GetPosition()) + "/" + std::to_string(e.GetVoice());
  }

  MCPitch::PercussionMap m_saved[128];
  std::string m_folder;
};

TEST_F(PercussionMapTest, BuiltInMap) {
  struct Row {
    std::vector<int> pitches;
    const char* entry;
  };
  const Row rows[] = {
      {{0, 30, 32, 34, 69, 119}, "0/17/0"},
      {{31}, "1/18/0"},
      {{35, 36}, "0/10/1"},
      {{37}, "1/14/0"},
      {{38, 40}, "0/14/0"},
      {{39}, "0/18/0"},
      {{41, 60, 63}, "0/12/0"},
      {{42, 46, 54, 59}, "1/17/0"},
      {{43, 48, 50, 61, 62, 64}, "0/16/0"},
      {{44}, "1/8/1"},
      {{45}, "0/13/0"},
      {{47}, "0/15/0"},
      {{49}, "1/19/0"},
      {{51}, "1/18/0"},
      {{52, 57}, "1/20/0"},
      {{53}, "2/18/0"},
      {{55}, "1/21/0"},
      {{56}, "2/22/0"},
      {{58, 66}, "3/17/0"},
      {{65}, "3/12/0"},
      {{67, 68}, "2/17/0"},
      {{120, 127}, "0/0/0"},
  };
  for (const Row& row : rows)
    for (int pitch : row.pitches) EXPECT_EQ(row.entry, Entry(pitch)) << pitch;

  // A percussion pitch sits at its entry's staff position.
  MCPitch snare(38, 0);
  snare.SetPercussion(1);
  EXPECT_EQ(2, snare.GetOctave());  // position 14
  EXPECT_EQ(0, snare.GetDegree());
  EXPECT_EQ(38, snare.GetMidiPitch());
  MCPitch pedal(44, 0);
  EXPECT_EQ(1, pedal.GetVoiceFromPercussionPitch());
  EXPECT_EQ(1, pedal.GetNoteheadFromPercussionPitch());

  struct Lookup {
    int position;
    int notehead;
    int pitch;
  };
  const Lookup lookups[] = {
      {14, 0, 38},                             // exact: the first pitch with both
      {17, 1, 42},  {8, 1, 44},  {23, 2, 56},  // nearest position with the notehead
      {11, 3, 65},  {15, 3, 58},               // a tie goes to the lowest pitch
      {14, 9, 255},                            // no entry has the notehead
  };
  for (const Lookup& l : lookups)
    EXPECT_EQ(l.pitch, MCPitch::StaffDegreeToMidiPitch(l.position, l.notehead)) << l.position << " " << l.notehead;

  PitchProbe::SetPercussionMapEntry(100, 5, 2, 3);
  EXPECT_EQ("2/13/3", Entry(100));
  PitchProbe::SetPercussionMapEntry(200, 5, 2, 3);  // beyond the map: ignored
}

TEST_F(PercussionMapTest, ReadFromTheMapFile) {
  EXPECT_EQ(0, PitchProbe::LoadPercussionMapFrom(m_folder.c_str()));
  EXPECT_EQ("0/14/0", Entry(38));

  // Found whatever the case of its name.
  std::ofstream(m_folder + "/percussionmap.ini") << "; drum staff\n"
                                                    "[PercussionMap]\n"
                                                    "38=1, 20\n"
                                                    "36=2,9,3,99\n"
                                                    "40=\n"
                                                    "41 = 15 , 127 , 7\n"
                                                    "42=-1,200,9\n"
                                                    "43=x,y\n"
                                                    "[Other]\n"
                                                    "45=3,3,3\n";
  EXPECT_EQ(1, PitchProbe::LoadPercussionMapFrom(m_folder.c_str()));
  EXPECT_EQ("1/20/0", Entry(38));  // the voice is kept
  EXPECT_EQ("2/9/3", Entry(36));   // further numbers are ignored
  EXPECT_EQ("0/14/0", Entry(40));  // an empty value keeps the entry
  EXPECT_EQ("15/127/7", Entry(41));
  EXPECT_EQ("15/72/1", Entry(42));  // kept in the width of each field
  EXPECT_EQ("0/0/0", Entry(43));    // no number reads as 0
  EXPECT_EQ("0/13/0", Entry(45));   // another section is not the map
  EXPECT_EQ("1/17/0", Entry(46));   // a missing key keeps the entry

  MCPitch kick(36, 0);
  kick.SetPercussion(1);
  EXPECT_EQ(3, kick.GetVoiceFromPercussionPitch());
  EXPECT_EQ(36, MCPitch::StaffDegreeToMidiPitch(9, 2));
}

TEST_F(PercussionMapTest, TheUsersCopyComesBeforeTheShippedMap) {
  // The shipped map beside the program (when the build made one) says
  // otherwise for 38; the user's copy in the profile folder wins.
  std::ofstream(m_folder + "/PercussionMap.INI") << "[PercussionMap]\n38=3, 5, 2\n";
  ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
  EXPECT_EQ(1, MCPitch::LoadPercussionMap());
  ::unsetenv("PF_PROFILE_DIR");
  EXPECT_EQ("3/5/2", Entry(38));
}

}  // namespace pitch_test
