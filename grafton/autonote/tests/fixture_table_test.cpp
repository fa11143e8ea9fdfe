// MIDI files written by python3-mido (notation_fixtures.py), each read as a
// document by the interface's reader, notated by the first notation of the
// headless host and compared, measure by measure (`,` between measures),
// with the notation text of staff 1. One-voice measures leave out `v0:`,
// the first measure its `clef:G meter:4/4`. Where a rule of the notation
// decides otherwise than a musician writes, the row keeps the rule's result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "grafton/CNotationHost.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "notation_text.h"
#include "passes_support.h"
#include "platform/debug.h"
#include "sequencer/DCsqData.h"

namespace fixture_table_test {

namespace {

bool HaveMido() { return std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0; }

// The text of a measure as the rows write it.
std::string RowText(ECMeasure* measure, int number) {
  std::string text = NotationText(measure);
  auto drop = [&](const std::string& part) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
  };
  drop("m" + std::to_string(number) + " ");
  if (number == 1) {
    drop("clef:G ");
    drop("meter:4/4 ");
  }
  if (text.find("v1:") == std::string::npos) drop("v0: ");
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The spelled names of the notes of a notation text, in order: without
// octave (or with), accidental marks, values and ties.
std::string SpelledNames(const std::string& text, bool octaves = false) {
  static const std::regex kNote("([A-G](?:bb|b|#|x)?)(-?[0-9])");
  std::string out;
  for (std::sregex_iterator at(text.begin(), text.end(), kNote), end; at != end; ++at)
    out += (out.empty() ? "" : " ") + (*at)[1].str() + (octaves ? (*at)[2].str() : "");
  return out;
}

unsigned VoiceIn(ECBase* e) {
  MCVoiceTrack* word = e->GetVoiceTrack();
  return !word || (word->GetValue() & 0x8000) ? 15u : (word->GetValue() & 0xFu);
}

// The voices of a measure whose elements do not add up to the bar, as
// "m<n> v<k>:<ticks>/<bar>", and tuplets whose members do not fill them, as
// "m<n> tuplet:<ticks>/<span>"; empty when every voice fills its bar. A
// consolidated rest counts in every voice of its hand.
std::string UnevenVoices(ECConductor* conductor, ECMeasure* measure, int number) {
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
  ECMeter* meter = measure->GetTime() ? conductor->GetMeterAtTime(*measure->GetTime()) : nullptr;
  if (!data || !meter) return "m" + std::to_string(number) + " (no data)";
  const int bar = (int)meter->GetTicksPerMeasure(256);
  auto* staff = dynamic_cast<ECStaff*>(measure->GetAncestor(55, -1));
  const bool grand = staff && staff->GetStaffType() == 1;
  std::string out;
  for (INT_PTR i = 0; i < data->GetVoiceTable().GetSize(); ++i) {
    const unsigned v = data->GetVoiceTable()[i];
    int sum = 0;
    for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos;) {
      ECBase* e = measure->GetChildren()->GetNext(pos);
      const int id = e->GetEventId();
      auto* rest = id == 51 ? dynamic_cast<DCsvRest*>(e->GetData(2, 0)) : nullptr;
      const bool ownVoice =
          VoiceIn(e) == v || (rest && rest->GetConsolidated() && (!grand || (VoiceIn(e) > 3) == (v > 3)));
      if (!ownVoice) continue;
      if (id == 66) {
        auto* tuplet = dynamic_cast<DCsvTuplet*>(e->GetData(2, 0));
        if (!tuplet) continue;
        sum += tuplet->GetTickDuration(0);
        int members = 0;
        for (POSITION m = e->GetChildren()->GetHeadPosition(); m;)
          if (auto* d = dynamic_cast<DCsvNotate*>(e->GetChildren()->GetNext(m)->GetData(2, 0)))
            members += d->GetTickDuration(1);
        if (members != tuplet->GetTickDuration(1))
          out += " m" + std::to_string(number) + " tuplet:" + std::to_string(members) + "/" +
                 std::to_string(tuplet->GetTickDuration(1));
      } else if (id == 37 || id == 12 || id == 51) {
        if (auto* d = dynamic_cast<DCsvNotate*>(e->GetData(2, 0))) sum += d->GetTickDuration(0);
      }
    }
    if (sum != bar)
      out += " m" + std::to_string(number) + " v" + std::to_string(v) + ":" + std::to_string(sum) + "/" +
             std::to_string(bar);
  }
  return out;
}

// A profile of its own, so that the rows can set "Tuplets".
class FixtureTable : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    m_fixtures = std::filesystem::path(m_folder) / "notation-fixtures";  // the test's own
    std::filesystem::create_directories(m_fixtures);
  }
  // The fixture written by notation_fixtures.py, opened as a user opens a
  // MIDI file and notated; the texts of its measures joined by ", ".
  std::string Notated(const std::string& fixture, int tuplets = -1, CNotationHost* keep = nullptr,
                      const std::string& settings = "", std::string* uneven = nullptr) {
    const std::string script = std::string(SUITE_AUTONOTE_TESTS) + "/notation_fixtures.py";
    const std::string path = (m_fixtures / (fixture + ".mid")).string();
    EXPECT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + fixture + "' '" + path + "'").c_str()));
    WriteNotationSettings("\"Tuplets\"=dword:" + std::string(tuplets < 0 ? "ffffffff" : "00000001") + "\n" + settings);
    CNotationHost own;
    CNotationHost& host = keep ? *keep : own;
    if (host.OpenMidiFile(path.c_str()) != 1 || host.Notate() != 1) return "(not notated)";
    ECConductor* conductor = host.GetPerformance()->GetConductor();
    std::string text;
    for (int number = 1;; ++number) {
      ECMeasure* measure = conductor->GetMeasure(1, number);
      if (!measure) break;
      if (uneven) *uneven += UnevenVoices(conductor, measure, number);
      const std::string one = RowText(measure, number);
      if (one.empty() || one == "R") continue;  // the reader's closing measure
      text += (text.empty() ? "" : ", ") + one;
    }
    return text;
  }
  std::filesystem::path m_fixtures;
};

TEST_F(FixtureTable, MidiFilesNotatedAsWritten) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const struct {
    const char* fixture;
    const char* expected;
    int tuplets = -1;  // "Tuplets"
  } rows[] = {
      {"straight", "key:0 C4/4 D4/4 E4/4 F4/4, [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8], G4/2 E4/2, C4/1"},
      {"human", "key:0 C4/4 D4/4 E4/4 F4/4, [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8], G4/2 E4/2, C4/1"},
      {"dotted", "key:0 C5/4. D5/8 E5/4. F5/8, G5/2. A5/4, [C5/8. D5/16] [E5/8. F5/16] [G5/8. A5/16] [B5/8. C6/16]"},
      {"syncopation", "key:0 C5/8 D5/4 E5/8 F5/4 G5/4, A5/2 B5/4 C6/4~, C6/4 D6/4 E6/2"},
      {"two voices", "key:0 v0: E5/4 F5/4 G5/4 A5/4 v1: C4/1, v0: E5/4 F5/4 G5/4 A5/4 v1: C4/2 r/2"},
      {"triplets", "key:0 3([C5/8 D5/8 E5/8]) 3([F5/8 G5/8 A5/8]) B5/4 C6/4", 1},
      {"keys, meters",
       "key:2# D5/4 E5/4 F#5/4 G5/4, A5/4 G5/4 F5*/4 F#5*/4, key:0(cancels 2#) meter:3/4 C5/4 D5/4 E5/4, "
       "meter:6/8 [C5/8 D5/8 E5/8] [F5/8 G5/8 A5/8], [C5/8 D5/8 E5/8] [F5/8 G5/8 A5/8]"},
      {"chords",
       "key:0 <C4 E4 G4>/4 <F4 A4 C5>/4 <G4 B4 D5>/2, [<C4 E4 G4>/8 <C4 E4 G4>/8 <C4 E4 G4>/8 <C4 E4 G4>/8] "
       "[<C4 E4 G4>/8 <C4 E4 G4>/8 <C4 E4 G4>/8 <C4 E4 G4>/8]"},
      // The dot rule writes a dotted half rest; engravers write half + quarter.
      {"pickup", "key:0 r/2. G4/4, C5/1"},
      // A chromatic line: sharps going up, flats going down.
      {"chromatic",
       "key:0 [C4/8 C#4*/8 D4/8 D#4*/8] [E4/8 F4/8 F#4*/8 G4/8], [G4/8 Gb4*/8 F4/8 E4/8] [Eb4*/8 D4/8 Db4*/8 C4/8]"},
      // Each piece of a cut note is tied to the next.
      {"tie chain", "key:0 [C4/8. G4/16~] G4/4~ G4/2, C4/1"},
      {"tie chain chord", "key:0 [C4/8. <G4~ B4~>/16] <G4~ B4~>/4 <G4 B4>/2, <C4 E4>/1"},
      {"tie chain six-eight", "key:0 meter:6/8 [C4/16 G4/16~] G4/4~ G4/4., C4/2."},
      {"tie chain over the bar", "key:0 [C4/8. G4/16~] G4/4~ G4/2~, G4/4 C5/2."},
      // Rounding never carries a note over the bar line into the next note.
      {"bar end", "key:0 C5/2. [D5/8. C5/16], [C5/8 D5/8] E5/4 F5/2"},
      {"bar end, other pitch", "key:0 C5/2. [D5/8. C5/16], [B4/8 D5/8] E5/4 F5/2"},
      {"held notes",
       "key:0 v0: E5/4 F5/4 G5/4 A5/4 v1: <C4 E4 G4>/1, v0: G5/4 F5/4 E5/4 D5/4 v1: <C4 E4 G4>/1, v0: C5/1 v1: <C4 E4 "
       "G4>/4. r/8 r/2"},
      // Notes that start together keep their lengths, in voices of their own.
      {"together",
       "key:0 v0: E5/16 r/8. D5/4 E5/4 F5/4 v1: C5/4 r/4 r/2, v0: E5/16 r/8. r/4 D5/2 v1: C5/2 r/2, v0: E5/4 F5/4 G5/2 "
       "v1: C5/2 r/2"},
      // A note sounding under or over one held from before takes a voice
      // of its own.
      {"entering under", "key:0 v0: G5/1 v1: r/4 E4/4 D4/4 C4/4, v0: r/4 E5/4 F5/4 G5/4 v1: C4/1"},
      // Two notes snapping to one step: the later takes the next step.
      {"quintuplets", "key:0 [C5/16 D5/16 E5/32 F5/32 G5/16] A5/4 B5/4 C6/4"},
      // A swung offbeat held over the next beat is tied out of its triplet.
      {"swung 3",
       "key:0 3(B4/4 C#5*/8) 3(r/4 G4/8~) G4/4 B4/4, 3(D5/4 E5/8) 3(C5/4 B4/8) E5/2, 3(r/4 C5/8~) C5/4 A4/2, "
       "3(B4/4 C#5*/8) D5/4 F5/4 3(E5/4 F5/8)",
       1},
      // A note played just before the last bar line starts the next bar, as
      // it does in the middle of a file.
      {"last bar, early note", "key:0 C4/1, E4/16 r/8. r/4 r/2"},
      {"middle bar, early note", "key:0 C4/1, E4/16 r/8. G4/2."},
      // Drums by the percussion map: the hi-hat with the snare in the upper
      // voice, as one chord, the kick below; each hit written up to the
      // next of its voice, the kick's to its beat with a beat of silence
      // after it.
      {"drums",
       "clef:perc key:0 v0: [F#2/8 F#2/8 <C2 F#2>/8 F#2/8] [F#2/8 F#2/8 <C2 F#2>/8 F#2/8] v1: F2/4 r/4 F2/4 r/4, v0: "
       "[F#2/8 F#2/8 <C2 F#2>/8 F#2/8] [F#2/8 F#2/8 <C2 F#2>/8 F#2/8] v1: F2/4 r/4 F2/4 r/4"},
      // Drum hits sounding a thirty-second are written up to the next hit
      // of their voice, a rest only for a beat or more of silence, never
      // past the bar.
      {"hi-hat eighths",
       "clef:perc key:0 v0: [F#2/8 F#2/8 F#2/8 F#2/8] [F#2/8 F#2/8 F#2/8 F#2/8] v1: R, v0: [F#2/8 F#2/8 F#2/8 F#2/8] "
       "[F#2/8 F#2/8 F#2/8 F#2/8] v1: R"},
      {"kick and snare", "clef:perc key:0 v0: r/4 C2/4 r/4 C2/4 v1: [F2/8 F2/8] r/4 F2/4 r/4"},
      {"hit, then a beat of silence", "clef:perc key:0 v0: [F#2/8 F#2/8] r/4 F#2/4. F#2/8 v1: R"},
      {"gap over the bar", "clef:perc key:0 v0: F#2/4 F#2/4 F#2/4. F#2/8 v1: R, v0: r/8 F#2/8 r/4 F#2/4 r/4 v1: R"},
      // Three lengths starting together: three voices, each filling its bar.
      {"together, three lengths", "key:0 v0: G4/16 r/8. r/4 r/2 v1: E4/4 r/4 D4/2 v2: C4/2 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    EXPECT_EQ(row.expected, Notated(row.fixture, row.tuplets));
  }
}

// Every voice of every bar adds up to the bar, and every tuplet holds its
// span: swung eighths (played 2:1, offbeats alone and held over the beat)
// with the tuplet search on and off, notes that start together with three
// lengths, a note played just before the last bar line, drum hits written
// longer than they sound.
TEST_F(FixtureTable, EveryVoiceFillsItsBar) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  std::vector<std::string> fixtures = {"together",
                                       "together, three lengths",
                                       "last bar, early note",
                                       "middle bar, early note",
                                       "held notes",
                                       "entering under",
                                       "drums",
                                       "kick and snare",
                                       "gap over the bar"};
  for (int seed = 1; seed <= 8; ++seed) fixtures.push_back("swung " + std::to_string(seed));
  for (const std::string& fixture : fixtures)
    for (int tuplets : {-1, 1}) {
      SCOPED_TRACE(fixture + (tuplets == 1 ? ", tuplets" : ""));
      std::string uneven;
      EXPECT_NE("(not notated)", Notated(fixture, tuplets, nullptr, "", &uneven));
      EXPECT_EQ("", uneven);
    }
}

// Spelling against the key: a chromatic line up an octave from the tonic
// and down again in each of the 15 major and 15 minor keys. Notes of the key
// (in minor also the raised seventh) keep their names; others take a
// natural, else sharps going up and flats going down; no double accidental,
// and B#, E#, Cb and Fb only in keys that hold them.
TEST_F(FixtureTable, ChromaticLinesInEveryKey) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const struct {
    const char* key;
    const char* names;
  } rows[] = {
      {"C", "C C# D D# E F F# G G# A A# B C B Bb A Ab G Gb F E Eb D Db C"},
      {"G", "G G# A A# B C C# D D# E F F# G F# F E Eb D Db C B Bb A Ab G"},
      {"D", "D D# E F F# G G# A A# B C C# D C# C B Bb A Ab G F# F E Eb D"},
      {"A", "A A# B C C# D D# E F F# G G# A G# G F# F E Eb D C# C B Bb A"},
      {"E", "E F F# G G# A A# B C C# D D# E D# D C# C B Bb A G# G F# F E"},
      {"B", "B C C# D D# E F F# G G# A A# B A# A G# G F# F E D# D C# C B"},
      {"F#", "F# G G# A A# B C C# D D# E E# F# E# E D# D C# C B A# A G# G F#"},
      {"C#", "C# D D# E E# F# G G# A A# B B# C# B# B A# A G# G F# E# E D# D C#"},
      {"F", "F F# G G# A Bb B C C# D D# E F E Eb D Db C B Bb A Ab G Gb F"},
      {"Bb", "Bb B C C# D Eb E F F# G G# A Bb A Ab G Gb F E Eb D Db C B Bb"},
      {"Eb", "Eb E F F# G Ab A Bb B C C# D Eb D Db C B Bb A Ab G Gb F E Eb"},
      {"Ab", "Ab A Bb B C Db D Eb E F F# G Ab G Gb F E Eb D Db C B Bb A Ab"},
      {"Db", "Db D Eb E F Gb G Ab A Bb B C Db C B Bb A Ab G Gb F E Eb D Db"},
      {"Gb", "Gb G Ab A Bb Cb C Db D Eb E F Gb F E Eb D Db C Cb Bb A Ab G Gb"},
      {"Cb", "Cb C Db D Eb Fb F Gb G Ab A Bb Cb Bb A Ab G Gb F Fb Eb D Db C Cb"},
      {"Am", "A A# B C C# D D# E F F# G G# A G# G Gb F E Eb D Db C B Bb A"},
      {"Em", "E F F# G G# A A# B C C# D D# E D# D Db C B Bb A Ab G F# F E"},
      {"Bm", "B C C# D D# E F F# G G# A A# B A# A Ab G F# F E Eb D C# C B"},
      {"F#m", "F# G G# A A# B C C# D D# E E# F# E# E Eb D C# C B Bb A G# G F#"},
      {"C#m", "C# D D# E F F# G G# A A# B B# C# B# B Bb A G# G F# F E D# D C#"},
      {"G#m", "G# A A# B C C# D D# E F F# G G# G F# F E D# D C# C B A# A G#"},
      {"D#m", "D# E E# F# G G# A A# B C C# D D# D C# C B A# A G# G F# E# E D#"},
      {"A#m", "A# B B# C# D D# E E# F# G G# A A# A G# G F# E# E D# D C# B# B A#"},
      {"Dm", "D D# E F F# G G# A Bb B C C# D C# C B Bb A Ab G Gb F E Eb D"},
      {"Gm", "G G# A Bb B C C# D Eb E F F# G F# F E Eb D Db C B Bb A Ab G"},
      {"Cm", "C C# D Eb E F F# G Ab A Bb B C B Bb A Ab G Gb F E Eb D Db C"},
      {"Fm", "F F# G Ab A Bb B C Db D Eb E F E Eb D Db C B Bb A Ab G Gb F"},
      {"Bbm", "Bb B C Db D Eb E F Gb G Ab A Bb A Ab G Gb F E Eb D Db C B Bb"},
      {"Ebm", "Eb E F Gb G Ab A Bb Cb C Db D Eb D Db C Cb Bb A Ab G Gb F E Eb"},
      {"Abm", "Ab A Bb Cb C Db D Eb Fb F Gb G Ab G Gb F Fb Eb D Db C Cb Bb A Ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.names, SpelledNames(Notated(std::string("scale ") + row.key)));
  }
}

// The cases read in played files: a note outside the key after another.
TEST_F(FixtureTable, SpellingAMusicianWrites) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const struct {
    const char* line;
    const char* names;
  } rows[] = {
      {"line D A#4 C5", "A#4 C5"},         // not B#
      {"line Db A4 Db5", "A4 Db5"},        // not Bbb
      {"line Db D5 Db5", "D5 Db5"},        // not Ebb
      {"line D E4 F4 E4", "E4 F4 E4"},     // not E#
      {"line C E4 D#4 E4", "E4 D#4 E4"},   // a lower neighbour leans to its return
      {"line C D4 Db4 C4", "D4 Db4 C4"},   // a falling line takes flats
      {"line Am E4 G#4 A4", "E4 G#4 A4"},  // the raised seventh of minor
      // E#, B#, Cb and Fb where the line steps through their letter
      {"line D C#4 D#4 E#4 F#4", "C#4 D#4 E#4 F#4"},
      {"line E G#4 A#4 B#4 C#5", "G#4 A#4 B#4 C#5"},
      {"line Db Eb4 Db4 Cb4 Bb3", "Eb4 Db4 Cb4 Bb3"},
      {"line Bb Ab4 Gb4 Fb4 Eb4", "Ab4 Gb4 Fb4 Eb4"},
      {"line D D#4 F4 E4", "D#4 F4 E4"},  // a third from D#: no E#
      // One spelling for a pitch outside the key: chord tones from the
      // chord's root, a note against a chord of its measure as its interval
      // above the root, a note leapt to as the bar or the staff spelled it
      // before; a line moving by semitones keeps the rule's sharps and flats.
      // G blues: the third of B flat beside B flat.
      {"line G G4 Bb4 D4+A#4 Bb4", "G4 Bb4 D4 Bb4 Bb4"},
      // The C7 of the blues with its minor third against the major one.
      {"line G C3+E3+G3+A#3 D#3 E3 G3", "C3 E3 G3 Bb3 Eb3 E3 G3"},
      // The third of an E major chord, and the same pitch a bar later.
      {"line C E4+G#4+B4 B5 G#5 A5", "E4 G#4 B4 B5 G#5 A5"},
      {"line C E4+G#4+B4 D5 B4 E5 C5 G#4 B4 E5", "E4 G#4 B4 D5 B4 E5 C5 G#4 B4 E5"},
      // A neighbour, then the same pitch leapt to in the next bar.
      {"line G B4 A#4 B4 D5 Bb4 A4 G4 Bb4", "B4 A#4 B4 D5 Bb4 A4 G4 Bb4"},
      // Up and down by semitones: the rule's sharps and flats.
      {"line C C4 C#4 D4 C#4 C4", "C4 C#4 D4 Db4 C4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(row.names, SpelledNames(Notated(row.line), true));
  }
}

// A chord from the lowest key to the highest: its pitch classes are read
// whatever the distance between its keys.
TEST_F(FixtureTable, AChordFromTheLowestKeyToTheHighestIsSpelled) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  EXPECT_EQ("C-1 G9 E4", SpelledNames(Notated("line C C-1+G9 E4"), true));
}

// A loaded file is notated with the notation settings: the grid
// ("Resolution", 32 a thirty-second) and the tuplet search ("Tuplets",
// "TupletUnit" 4 for sixteenths).
TEST_F(FixtureTable, LoadedFilesKeepTheNotationSettings) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  EXPECT_EQ("key:0 [C5/32 D5/32 E5/32 F5/32 G5/32 A5/32 B5/32 C6/32] C5/2.",
            Notated("thirty-seconds", -1, nullptr, "\"Resolution\"=dword:00000020\n"));
  EXPECT_EQ("key:0 [C5/16 D5/32 E5/32 F5/32 G5/32 A5/32 B5/32] [C6/16 C5/8.~] C5/2", Notated("thirty-seconds"));
  EXPECT_EQ("key:0 3([C5/16 D5/16 E5/16]) 3([F5/16 G5/16 A5/16]) B5/4 C6/2",
            Notated("sixteenth triplets", 1, nullptr, "\"TupletUnit\"=dword:00000004\n"));
  EXPECT_EQ("key:0 [C5/16 D5/32 E5/32 F5/16 G5/32 A5/32] B5/4 C6/2", Notated("sixteenth triplets"));
}

// A hit the user adds to a loaded drum staff keeps the length it was given,
// and the file's hits keep theirs.
TEST_F(FixtureTable, AnAddedDrumHitKeepsItsLength) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  CNotationHost host;
  ASSERT_EQ("clef:perc key:0 v0: [F#2/8 F#2/8] r/4 F#2/4. F#2/8 v1: R",
            Notated("hit, then a beat of silence", -1, &host));
  ECPerformance* performance = host.GetPerformance();
  ECMeasure* measure = performance->GetConductor()->GetMeasure(1, 1);
  auto* note = new ECNote(*measure->GetTime() + MCTime(1.0f), MCTime(0.25f));
  note->SetVoiceTrack(0, measure->GetTrack());
  FCMidi hiHat((DWORD)(0x99 | 42 << 8 | 100 << 16));
  dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(hiHat);
  auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
  add->SetSynchronous(1);
  MCCommandMgr::BeginUndo(performance, "add");
  EXPECT_EQ(1, add->Apply(performance));
  MCCommandMgr::EndUndo(performance);
  EXPECT_EQ("clef:perc key:0 v0: [F#2/8 F#2/8] F#2/16 r/16 r/8 F#2/4. F#2/8 v1: R", RowText(measure, 1));
}

// A note longer than the display data's 65,535 ticks (64 bars): the ties go
// on to its end.
TEST_F(FixtureTable, ANoteOfSixtySixBars) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  std::string expected = "key:0 C4/1~";
  for (int bar = 2; bar < 66; ++bar) expected += ", C4/1~";
  expected += ", C4/1, D4/4 E4/4 F4/4 G4/4";
  EXPECT_EQ(expected, Notated("long note"));
}

// A headless host has no one to answer a box: a file that cannot be read
// gives 0 at once and asks nothing.
TEST_F(FixtureTable, UnreadableFilesOpenNothing) {
  static int boxes = 0;
  boxes = 0;
  PfMessageBoxHook before = PfSetMessageBoxHook([](HWND, const char*, const char*, UINT) {
    ++boxes;
    return IDCANCEL;
  });
  const std::string missing = (m_fixtures / "missing.mid").string();
  const std::string garbage = (m_fixtures / "garbage.mid").string();
  std::ofstream(garbage, std::ios::binary) << "MThd but not a MIDI file";
  for (const std::string& path : {missing, m_fixtures.string(), garbage}) {
    SCOPED_TRACE(path);
    CNotationHost host;
    EXPECT_EQ(0, host.OpenMidiFile(path.c_str()));
    EXPECT_EQ(nullptr, host.GetPerformance());
  }
  EXPECT_EQ(0, boxes);
  PfSetMessageBoxHook(before);
}

// Grace notes cannot come from a MIDI file: a built document, played notes
// with grace notes hung on them (no length, a key in their engine data),
// notated by the same first notation. One grace note is an eighth, two or
// three are beamed sixteenths.
TEST_F(FixtureTable, GraceNotesOfABuiltDocument) {
  CPluginData graceEngine(RUNTIME_CLASS(DCsqNote), 0, 27);
  CPluginData::AddPlugin(&graceEngine);
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  Staff0()->GetMeterEnv()->AddChild(meter, 1);
  Build(1, 2 * 4.0f);  // no display data: a document never notated
  auto graces = [&](ECNote* main, std::initializer_list<int> keys) {
    for (int key : keys) {
      auto* grace = new ECGraceNote(*main->GetTime(), MCTime(0.0f));
      grace->SetVoiceTrack(0, main->GetTrack());
      FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
      dynamic_cast<DCsqNote*>(grace->GetData(0, 1))->SetNoteOnData(on);
      main->AddChild(grace, 1);
    }
  };
  graces(Played(M(1, 1), 0.0f, 1.0f, 69), {67});
  Played(M(1, 1), 1.0f, 1.0f, 71);
  Played(M(1, 1), 2.0f, 2.0f, 72);
  graces(Played(M(1, 2), 4.0f, 1.0f, 69), {64, 65, 67});
  Played(M(1, 2), 5.0f, 1.0f, 71);
  Played(M(1, 2), 6.0f, 2.0f, 72);
  {
    CNotationHost host;
    host.Attach(perf);
    ASSERT_EQ(1, host.Notate());
  }
  EXPECT_EQ("key:0 {G4/8} A4/4 B4/4 C5/2", RowText(M(1, 1), 1));
  EXPECT_EQ("{[E4/16 F4/16 G4/16]} A4/4 B4/4 C5/2", RowText(M(1, 2), 2));
  CPluginData::RemovePlugin(&graceEngine);
}

}  // namespace

}  // namespace fixture_table_test
