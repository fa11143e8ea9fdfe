// Pitch spelling and accidentals: the interval vectors of keys, spelling by
// interval, the spelling of measures (by key, by the previous note, within
// chords, by the user's accidental, by tie, on drum staves) and which notes
// show accidentals.
#include <algorithm>
#include <tuple>
#include <vector>

#include "grafton/DirtyRect.h"
#include "spelling_support.h"

namespace spell_test {

namespace {

// Compared with GetAccidentalType and passed to Shown. The second forms lie 5 above their plain
// signs here (0 and 5, 4 and 9) and are not interchangeable with them: a natural no longer needed
// goes in its plain form but stays in its second form.
enum : int { kSignSharp = 0, kSignFlat = 1, kSignNatural = 4, kSignSharp2 = 5, kSignNatural2 = 9 };

// The protected steps of the pass, for the tables below.
struct SpellSteps : ANSpell {
  using ANSpell::FixUpAccidentals;
};

// Goes through the MIDI key and alteration that PitchName reads from the name, so C#4 and Db4 both
// carry key 61 and differ in their alteration.
MCPitch Pitch(const char* name) {
  const PitchName p(name);
  MCPitch pitch;
  pitch.SetPitch((BYTE)p.midi, (char)p.alteration, 1);
  return pitch;
}

// Finds the element by pointer, so an equal note elsewhere in the update list does not count.
bool Has(DirtyRect& dirty, ECBase* e) {
  const auto listed = Listed(&dirty.GetUpdateList());
  return std::find(listed.begin(), listed.end(), e) != listed.end();
}

// Reads exactly seven chars with no terminator, so v must point to a full vector. Widening to int
// lets a failed comparison print numbers instead of characters.
std::vector<int> Slots(const char* v) { return std::vector<int>(v, v + 7); }

// Two staves of two measures with the passes already attached and ranged over all time, so a test
// can call spell at once after filling a measure.
class SpellTest : public SpellingTest {
 protected:
  void SetUp() override {
    SpellingTest::SetUp();
    Score(2, 2);
  }
  DCsvKey* KeyData(ECMeasure* m, int sharps, int flats, int cancel = 0) {
    return Data<DCsvKey>(Key(m, sharps, flats, cancel));
  }
};

// Slots run by letter from C to B, each holding a pitch class, and the degree is the index of a
// slot: D major has 1 (C sharp) in slot 0 and its degree 1 is D. The cancelling row yields C
// major's two vectors but keeps D major's degrees, 1 and 6.
TEST_F(SpellTest, IntervalVectorsOfKeys) {
  const struct {
    const char* name;
    int sharps, flats, cancel;
    std::vector<int> key, second;
    int degree, secondDegree;
  } cases[] = {
      {"C major", 0, 0, 0, {0, 2, 4, 5, 7, 9, 11}, {1, 2, 4, 6, 8, 9, 11}, 0, 5},
      {"D major", 2, 0, 0, {1, 2, 4, 6, 7, 9, 11}, {1, 2, 5, 6, 8, 10, 11}, 1, 6},
      {"F major", 0, 1, 0, {0, 2, 4, 5, 7, 9, 10}, {1, 1, 4, 6, 8, 9, 11}, 3, 1},
      {"D major cancelling", 2, 0, 1, {0, 2, 4, 5, 7, 9, 11}, {1, 2, 4, 6, 8, 9, 11}, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DCsvKey* key = KeyData(M(1, 1), c.sharps, c.flats, c.cancel);
    char v[7];
    // No row expects -1, so a first call that leaves the degree unset fails.
    int degree = -1;
    ANSpell::CreateIntervalVector(v, key, degree);
    EXPECT_EQ(c.key, Slots(v));
    EXPECT_EQ(c.degree, degree);
    ANSpell::CreateMinorIntervalVector(v, key, degree);
    EXPECT_EQ(c.second, Slots(v));
    EXPECT_EQ(c.secondDegree, degree);
  }

  // C major's second vector holds C sharp, D, E, F sharp, G sharp, A and B.
  char second[7];
  int degree;
  ANSpell::CreateMinorIntervalVector(second, KeyData(M(2, 1), 0, 0), degree);
  // Indexed by pitch class. The vector's slot 0 holds 1, so pitch class 0 is no member and 1 is
  // one with alteration 1, being C raised; 6 and 8 come from F and G in the same way.
  const int member[12] = {0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1};
  const int alteration[12] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  for (int pc = 0; pc < 12; ++pc) {
    // The alteration is checked for members alone; 99 would show through if the call reported a
    // member without setting it.
    int a = 99;
    EXPECT_EQ(member[pc], ANSpell::IsMidiPitchInIntervalVector(second, 60 + pc, a)) << pc;
    if (member[pc]) {
      EXPECT_EQ(alteration[pc], a) << pc;
    }
  }
}

TEST_F(SpellTest, LikelyPitchFromCByInterval) {
  // Semitones 0 to 13 from C4: up horizontal, up vertical, down.
  const char* up[] = {"C4", "C#4", "D4", "Eb4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4", "C5", "C#5"};
  // Differs from the horizontal row at 0, 1 and 13 semitones, where the plain spelling would
  // repeat the letter C: the notes of a chord take D instead. The octave at 12 stays C5.
  const char* upVertical[] = {"Dbb4", "Db4", "D4", "Eb4", "E4", "F4", "F#4",
                              "G4",   "G#4", "A4", "A#4", "B4", "C5", "Db5"};
  const char* down[] = {"C4", "B3", "Bb3", "A3", "Ab3", "G3", "Gb3", "F3", "E3", "Eb3", "D3", "Db3", "C3", "B2"};
  MCPitch c4 = Pitch("C4");
  for (int s = 0; s < 14; ++s) {
    EXPECT_EQ(up[s], NameOf(spell.SetLikelyPitch(c4, (BYTE)(60 + s), 0))) << s;
    EXPECT_EQ(upVertical[s], NameOf(spell.SetLikelyPitch(c4, (BYTE)(60 + s), 1))) << s;
    EXPECT_EQ(down[s], NameOf(spell.SetLikelyPitch(c4, (BYTE)(60 - s), 0))) << s;
    // At zero semitones there is no downward interval. The vertical call gives Dbb4 there, as
    // checked above, not the C4 that opens the down row.
    if (s) {
      EXPECT_EQ(down[s], NameOf(spell.SetLikelyPitch(c4, (BYTE)(60 - s), 1))) << s;
    }
  }
}

// The second pitch is rewritten in place, and in each row its sounding key survives: D#4 and Eb4
// are both 63, Bbb4 and A4 both 69. What changes is the letter, and with it the interval's name.
TEST_F(SpellTest, BadIntervalsAreRespelled) {
  const struct {
    const char* from;
    const char* spelling;
    int vertical;
    const char* result;
  } cases[] = {
      {"C4", "C#4", 0, "C#4"},  // augmented unison: kept
      {"C4", "C4", 1, "Dbb4"},  // the same letter and octave in a chord
      {"C4", "C4", 0, "C4"},    // a repeated note
      {"C4", "D#4", 0, "Eb4"},  // augmented second
      {"C4", "Ebb4", 0, "D4"},  // diminished third
      {"C4", "E#4", 0, "F4"},   // augmented third
      {"C4", "Fb4", 0, "E4"},   // diminished fourth
      {"C4", "F#4", 0, "F#4"},  // augmented fourth: kept
      {"C4", "Gb4", 0, "Gb4"},  // diminished fifth: kept
      {"C4", "G#4", 0, "G#4"},  // augmented fifth: kept
      {"C4", "A#4", 0, "A#4"},  // augmented sixth: kept
      {"C4", "Bbb4", 0, "A4"},  // diminished seventh
      {"E4", "D#4", 0, "D#4"},  // minor second down: kept
      {"C4", "B#3", 0, "C4"},   // the same pitch a step down
  };
  for (const auto& c : cases) {
    // Both pitches are built anew for each row because the call overwrites the spelling it is
    // given.
    MCPitch from = Pitch(c.from), spelling = Pitch(c.spelling);
    spell.CorrectBadInterval(from, spelling, c.vertical);
    EXPECT_EQ(c.result, NameOf(spelling)) << c.from << " " << c.spelling;
  }
}

// The rows agree with a search that climbs in thirds from the degree and takes the first letter a
// semitone away. For key 66 from C the thirds are E, G, B, D, F, so G lowered (7 - 1) is met
// before F raised (5 + 1) and the alteration is -1.
TEST_F(SpellTest, AlterationFromTheChainOfThirds) {
  const char cMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  char dMajor[7] = {1, 2, 4, 6, 7, 9, 11};
  const struct {
    const char* name;
    const char* vector;
    int midi, degree, alteration;
  } cases[] = {
      {"E lowered", cMajor, 63, 0, -1},
      {"D lowered", cMajor, 61, 0, -1},
      {"G lowered", cMajor, 66, 0, -1},
      {"G raised", cMajor, 68, 0, 1},
      {"B lowered", cMajor, 70, 0, -1},
      {"E raised is F, natural", cMajor, 65, 0, 0},
      {"F lowered is E, natural", cMajor, 64, 1, 0},
      {"F sharp raised: a double, none", dMajor, 67, 1, 0},
  };
  for (const auto& c : cases) {
    // No row expects 7, so the rows that end with no alteration also prove that the call writes 0
    // itself.
    int a = 7;
    ANSpell::GetAlteredPitchFromExtension(const_cast<char*>(c.vector), c.midi, c.degree, a);
    EXPECT_EQ(c.alteration, a) << c.name;
  }
}

// The rows for 63 show that context on both sides matters: E then E flat when the line stops
// there, but D sharp when the next note returns to E. In the expected text a star marks a shown
// accidental, which is why D major's F sharp and C sharp carry none.
TEST_F(SpellTest, MeasuresSpellByKeyIntervalAndChord) {
  const struct {
    const char* name;
    int sharps;
    std::vector<std::vector<int>> onsets;  // one entry per quarter; two keys: a chord
    const char* text;
  } cases[] = {
      {"61 alone", 0, {{61}}, "v0: C#4*/4"},
      {"63 alone", 0, {{63}}, "v0: Eb4*/4"},
      {"63 after D", 0, {{62}, {63}}, "v0: D4/4 D#4*/4"},
      {"63 after F", 0, {{65}, {63}}, "v0: F4/4 Eb4*/4"},
      {"63 after E, falling", 0, {{64}, {63}}, "v0: E4/4 Eb4*/4"},
      {"63 between Es, a neighbour", 0, {{64}, {63}, {64}}, "v0: E4/4 D#4*/4 E4/4"},
      {"61 twice in a chord", 0, {{61, 61}}, "v0: <C#4* Db4*>/4"},
      {"60 twice in a chord", 0, {{60, 60}}, "v0: <C4 C4>/4"},
      {"D major", 2, {{66}, {61}, {62}}, "v0: F#4/4 C#4/4 D4/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ECMeasure* m = M(1, 1);
    // The rows share one measure, so the notes and key of the row before are cleared before the
    // new key goes in.
    m->RemoveChildren(1);
    Key(m, c.sharps, 0);
    Voices(m, 1);
    int tick = 0;
    for (const auto& keys : c.onsets) {
      // One key makes a note and two make a chord; a longer entry would lose what follows its
      // second key. Onsets fall at ticks 0, 256 and 512.
      if (keys.size() == 1)
        Sounding(m, tick, keys[0]);
      else
        SoundingChord(m, tick, {keys[0], keys[1]});
      tick += kQuarter;
    }
    // The row before left this flag cleared, as the check at the loop's end shows, so it is set
    // again for the measure to count as unspelled.
    Data<DCsvMeasure>(m)->SetSpellingDirty(1);
    spell.DoMeasure(Staff(1), m, nullptr);
    // Handles sharps and the plain key alone; a row in a flat key would need its own text here.
    const std::string key = c.sharps ? "key:" + std::to_string(c.sharps) + "# " : "key:0 ";
    EXPECT_EQ("m1 " + key + "meter:4/4 " + c.text, Text(1, 1));
    EXPECT_FALSE(Data<DCsvMeasure>(m)->SpellingDirty());
  }
}

// The key's interval vectors serve the notes of one voice while it is
// spelled; a key changed before the measure is spelled again is read anew.
TEST_F(SpellTest, AKeyChangedIsReadAgainAtTheNextSpelling) {
  ECMeasure* m = M(1, 1);
  m->RemoveChildren(1);
  ECKey* key = Key(m, 0, 0);
  Voices(m, 1);
  ECNote* line = Sounding(m, 0, 61);
  ECChord* chord = SoundingChord(m, kQuarter, {62, 68});
  // Reads the spellings as they are when called, so the first result has to be stored before the
  // key changes.
  auto spelled = [&] {
    std::string out = Spelled(line);
    for (POSITION pos = chord->GetChildren()->GetHeadPosition(); pos;)
      out += " " + Spelled(chord->GetChildren()->GetNext(pos));
    return out;
  };
  spell.DoMeasure(Staff(1), m, nullptr);
  const std::string before = spelled();

  Data<DCsvKey>(key)->SetKey(-3, 0);  // E flat major
  // The first pass left these events spelled. The line note, the chord, the chord's notes and the
  // measure each have a flag of their own, and all are set again.
  for (ECBase* e : {(ECBase*)line, (ECBase*)chord}) Data<DCsvBase>(e)->SetSpellingDirty(1);
  for (POSITION pos = chord->GetChildren()->GetHeadPosition(); pos;)
    Data<DCsvBase>(chord->GetChildren()->GetNext(pos))->SetSpellingDirty(1);
  Data<DCsvMeasure>(m)->SetSpellingDirty(1);
  spell.DoMeasure(Staff(1), m, nullptr);
  // Both states are compared in one string: 61 and 68 move from sharps to flats, while 62 is D4 in
  // either key.
  EXPECT_EQ("C#4 D4 G#4 / Db4 D4 Ab4", before + " / " + spelled());
}

TEST_F(SpellTest, UserAccidentalTieAndDrums) {
  ECMeasure* m1 = M(1, 1);
  ECMeasure* m2 = M(1, 2);
  Key(m1, 0, 0);
  Voices(m1, 1);
  Voices(m2, 1);
  // The user wrote a sharp on 63: D sharp, not E flat.
  ECNote* user = Sounding(m1, 0, 63);
  // The sign and the user flag go together here: without them a lone 63 in C major is spelled Eb4,
  // as the table of measures shows.
  Shown(user, kSignSharp);
  Data<DCsvNote>(user)->SetUserSpelled(1);
  // 61 held over the barline: the written continuation copies its head.
  ECNote* head = Sounding(m1, 768, 61);
  // Written as E4 on purpose: the C#4 expected later can then come from the head alone. Written
  // does not mark the note as unspelled, hence the flag on the next line.
  ECNote* held = Written(m2, 0, "E4", kQuarter);
  Data<DCsvNotate>(held)->SetSpellingDirty(1);
  Tie(head, held);
  // The head's measure goes first, because the held note takes over the spelling its head has by
  // then.
  spell.DoMeasure(Staff(1), m1, nullptr);
  spell.DoMeasure(Staff(1), m2, nullptr);
  EXPECT_EQ("m1 key:0 meter:4/4 v0: D#4*/4 C#4*/4~", Text(1, 1));
  EXPECT_EQ("m2 v0: C#4/4", Text(1, 2));

  // On a drum staff the map gives the spelling's place and the notehead.
  Staff(2)->SetStaffType(3);
  ECMeasure* drums = M(2, 1);
  Key(drums, 0, 0);
  Voices(drums, 1);
  ECNote* hat = Sounding(drums, 0, 42);
  ECNote* snare = Sounding(drums, 256, 38);
  spell.DoMeasure(Staff(2), drums, nullptr);
  // Key 42 expects notehead style 1 and key 38 style 0. Comparing whole words checks the packed
  // fields of the spelling together, the percussion mark included, which a pitch name would not
  // show.
  for (auto [note, key, head] : {std::tuple{hat, 42, 1}, std::tuple{snare, 38, 0}}) {
    MCPitch expected;
    expected.SetPitch((BYTE)key, 0, 1);
    expected.SetPercussion(1);
    EXPECT_EQ(expected.GetWord(), Data<DCsvNote>(note)->GetSpelling().GetWord()) << key;
    EXPECT_EQ(head, Data<DCsvNote>(note)->GetNoteheadStyle()) << key;
    EXPECT_FALSE(Data<DCsvNote>(note)->SpellingDirty());
    EXPECT_EQ(nullptr, AccidentalOf(note));
  }
}

// The shown column does not mean "outside the key": it is 0 for the notes the key itself alters (F
// sharp, C sharp, B flat) and 1 for the other rows, D natural in D major among them.
TEST_F(SpellTest, SpellingFromKeyAndQuickSpelling) {
  ECKey* c = Key(M(1, 1), 0, 0);
  ECKey* d = Key(M(2, 1), 2, 0);
  ECKey* f = Key(M(1, 2), 0, 1);
  const struct {
    ECKey* key;
    int midi;
    const char* name;
    int shown;
  } cases[] = {
      {d, 66, "F#4", 0}, {d, 61, "C#4", 0}, {d, 62, "D4", 1}, {c, 61, "C#4", 1}, {f, 70, "Bb4", 0}, {f, 71, "B4", 1},
  };
  for (const auto& k : cases) {
    MCPitch out;
    spell.GetSpellingFromKey((BYTE)k.midi, out, k.key);
    EXPECT_EQ(k.name, NameOf(out)) << k.midi;
    EXPECT_EQ(k.shown, out.ShowAccidental()) << k.midi;
  }

  Staff(2)->SetStaffType(3);
  // Measure 2 of staff 1 holds the F major key made above, where GetSpellingFromKey gives Bb4 for
  // 70, yet the quick spelling gives A#4. On the drum staff the key number stays 61 and the
  // spelling is marked as percussion.
  for (int staff : {1, 2}) {
    ECNote* a = Sounding(M(staff, 2), 0, 61);
    ECNote* b = Sounding(M(staff, 2), 256, 70);
    ANBase::EventList list;
    list.AddTail(a);
    list.AddTail(b);
    spell.QuickSpellSelection(Staff(staff), list);
    EXPECT_EQ(61, Data<DCsvNote>(a)->GetSpelling().GetMidiPitch());
    EXPECT_EQ(staff == 2, Data<DCsvNote>(a)->GetSpelling().IsPercussion() != 0);
    if (staff == 1) {
      EXPECT_EQ("C#4 A#4", Spelled(a) + " " + Spelled(b));
    }
  }
}

// Works on notes that are already spelled and runs the accidental step alone, so a wrong sign here
// cannot stem from the choice of spelling.
class AccidentalTest : public SpellTest {
 protected:
  // The written notes of voice 0, a quarter apart, and their accidentals set.
  std::vector<ECNote*> Fix(ECMeasure* m, std::initializer_list<const char*> pitches) {
    std::vector<ECNote*> notes;
    // The count of notes so far gives the tick, 0, 256, 512 and 768, so four pitches fill a 4/4
    // measure.
    for (const char* p : pitches) notes.push_back(Written(m, kQuarter * (int)notes.size(), p, kQuarter));
    Voices(m, 1);
    spell.AddAccidentalsToMeasure(Staff(m->GetTrack()), m, 0);
    return notes;
  }
};

// The first row needs a natural because F sharp was the last F4. In the second, F5 neither needs a
// sign nor disturbs the entry of F4, so the later F#4 shows none. With one sharp in the key, F#4
// needs its sign again after F4, while F#5 is covered by the key.
TEST_F(AccidentalTest, TheHistoryOfEachLetterAndOctave) {
  const struct {
    int sharps;
    std::initializer_list<const char*> notes;
    const char* text;
  } cases[] = {
      {0, {"F#4", "F4"}, "v0: F#4*/4 F4*/4"},
      {0, {"F#4", "F5", "F#4"}, "v0: F#4*/4 F5/4 F#4/4"},
      {1, {"F4", "F#4", "F#5"}, "v0: F4*/4 F#4*/4 F#5/4"},
      {0, {"Bb3", "Bb3", "B3", "Bbb3"}, "v0: Bb3*/4 Bb3/4 B3*/4 Bbb3*/4"},
  };
  for (const auto& c : cases) {
    ECMeasure* m = M(1, 1);
    m->RemoveChildren(1);
    Key(m, c.sharps, 0);
    Data<DCsvMeasure>(m)->SetSpellingDirty(1);
    Fix(m, c.notes);
    const std::string key = c.sharps ? "key:1# " : "key:0 ";
    EXPECT_EQ("m1 " + key + "meter:4/4 " + c.text, Text(1, 1));
  }
}

// The F4 of voice 1 contradicts the sharp recorded from voice 0, yet it gets no natural and does
// not replace the record, so the last F#4 still matches and shows nothing.
TEST_F(AccidentalTest, AnotherVoicesAlterationLeavesTheEntry) {
  Key(M(1, 1), 0, 0);
  ECNote* a = Written(M(1, 1), 0, "F#4", kQuarter, 0, 0);
  ECNote* b = Written(M(1, 1), 256, "F4", kQuarter, 0, 1);
  ECNote* c = Written(M(1, 1), 512, "F#4", kQuarter, 0, 0);
  ANBase::EventList list;
  for (ECNote* n : {a, b, c}) list.AddTail(n);
  // A separate pass object, since FixUpAccidentals is reached through SpellSteps; it needs the
  // attachment and time range that Score gave to spell.
  SpellSteps steps;
  steps.Attach(perf);
  steps.SetTimeRange(MCTime::TimeZero(), MCTime::TimeMax());
  steps.FixUpAccidentals(list, Staff(1)->GetKeyAtTime(*M(1, 1)->GetTime(), 0));
  EXPECT_NE(nullptr, AccidentalOf(a));
  EXPECT_EQ(nullptr, AccidentalOf(b));
  EXPECT_EQ(nullptr, AccidentalOf(c));
}

TEST_F(AccidentalTest, ATiedNoteShowsNone) {
  Key(M(1, 1), 0, 0);
  Voices(M(1, 1), 1);
  Written(M(1, 1), 0, "F#4", kHalf);
  ECNote* from = Written(M(1, 1), 512, "F4", kHalf);
  ECNote* to = Written(M(1, 2), 0, "F4", kHalf);
  // A natural is placed beforehand to show that the pass removes it from a tied note, and does so
  // when that note's own measure is done.
  Shown(to, kSignNatural);
  Tie(from, to);
  // An untied F4 after the barline: the first measure's F sharp no longer counts, so no natural is
  // expected.
  Written(M(1, 2), 512, "F4", kHalf);
  spell.AddAccidentalsToMeasure(Staff(1), M(1, 1), 0);
  EXPECT_NE(nullptr, AccidentalOf(to)) << "the second measure is not done yet";
  Voices(M(1, 2), 1);
  spell.AddAccidentalsToMeasure(Staff(1), M(1, 2), 0);
  EXPECT_EQ("m1 key:0 meter:4/4 v0: F#4*/2 F4*/2~ | m2 v0: F4/2 F4/2", NotationText(M(1, 1), M(1, 2)));
}

TEST_F(AccidentalTest, AccidentalsNoLongerNeeded) {
  Key(M(1, 1), 0, 0);
  // F4 in C major needs no sign, so each row starts with one too many. A plain sign is removed,
  // one the user placed is kept but hidden, and a courtesy sign or a second form stays visible.
  const struct {
    const char* name;
    int type, user, courtesy;
    bool stays, shown;
  } cases[] = {
      {"plain", kSignNatural, 0, 0, false, false},
      {"placed by the user", kSignNatural, 1, 0, true, false},
      {"courtesy", kSignNatural, 0, 1, true, true},
      {"second form", kSignNatural2, 0, 0, true, true},
  };
  DirtyRect dirty;
  dirty.Enable(1);
  spell.SetUpdateRect(&dirty);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ECMeasure* m = M(1, 1);
    ECNote* note = Written(m, 0, "F4", kQuarter);
    Shown(note, c.type);
    Data<DCsvNote>(note)->SetUserSpelled(c.user);
    Data<DCsvAccidental>(AccidentalOf(note))->SetCourtesy(c.courtesy, 0);
    Voices(m, 1);
    Data<DCsvMeasure>(m)->SetSpellingDirty(1);
    spell.AddAccidentalsToMeasure(Staff(1), m, 0);
    ECAccidental* accidental = AccidentalOf(note);
    EXPECT_EQ(c.stays, accidental != nullptr);
    if (accidental) {
      EXPECT_EQ(c.shown, !Data<DCsvBase>(accidental)->IsHidden());
    }
    // Bites in the user's row alone, where the sign stays but is hidden: that change must put the
    // note in the update list. The other rows pass by their own flags.
    EXPECT_TRUE(Has(dirty, note) || !c.stays || c.shown);
    // Taken out so that the next row has a single F4 at tick 0.
    m->RemoveChild(note, 1);
  }
  // The rectangle is local while spell belongs to the fixture, so the pass must let go of the
  // pointer before the function returns.
  spell.SetUpdateRect(nullptr);
}

TEST_F(AccidentalTest, NeededSignsKeepTheirSecondFormAndAreReported) {
  Key(M(1, 1), 0, 0);
  DirtyRect dirty;
  dirty.Enable(1);
  spell.SetUpdateRect(&dirty);
  ECNote* second = Written(M(1, 1), 0, "F#4", kQuarter);
  Shown(second, kSignSharp2);
  // A flat spelling under a sharp sign: the sign is needed but of the wrong type, so it is changed
  // to a flat rather than kept.
  ECNote* plainWrong = Written(M(1, 1), 256, "Gb4", kQuarter);
  Shown(plainWrong, kSignSharp);
  ECNote* fresh = Written(M(1, 1), 512, "Ab4", kQuarter);
  // A sign the user placed and that was hidden while not needed shows again.
  ECNote* again = Written(M(1, 1), 768, "C#5", kQuarter);
  Shown(again, kSignSharp);
  Data<DCsvBase>(AccidentalOf(again))->SetHidden(1);
  Voices(M(1, 1), 1);
  spell.AddAccidentalsToMeasure(Staff(1), M(1, 1), 0);
  EXPECT_EQ(kSignSharp2, AccidentalOf(second)->GetAccidentalType());
  EXPECT_EQ(kSignFlat, AccidentalOf(plainWrong)->GetAccidentalType());
  ASSERT_NE(nullptr, AccidentalOf(fresh));
  EXPECT_EQ(kSignFlat, AccidentalOf(fresh)->GetAccidentalType());
  // One reference is left on a sign the pass creates, so removing it from its note is enough to
  // free it.
  EXPECT_EQ(1, AccidentalOf(fresh)->GetRefCount());
  EXPECT_FALSE(Data<DCsvBase>(AccidentalOf(fresh))->IsDirty()) << "reported and cleared";
  EXPECT_TRUE(Has(dirty, fresh));
  EXPECT_EQ("m1 key:0 meter:4/4 v0: F#4*/4 Gb4*/4 Ab4*/4 C#5*/4", Text(1, 1));
  spell.SetUpdateRect(nullptr);
}

// No measure pass runs here: DoEnharmonic itself respells the note, creates or changes its sign
// and clears the spelling flag, which is set first so that the check means something.
TEST_F(AccidentalTest, EnharmonicChangePlacesTheNewSign) {
  ECNote* bare = Written(M(1, 1), 0, "C#4", kQuarter);
  ECNote* signed_ = Written(M(1, 1), 256, "C#4", kQuarter);
  Shown(signed_, kSignSharp);
  // Cleared so that the later check can tell that changing the sign's type marked its frame again.
  Data<DCsvBase>(AccidentalOf(signed_))->SetFrameDirty(0);
  MCPitch db = Pitch("Db4");
  for (ECNote* n : {bare, signed_}) {
    Data<DCsvNotate>(n)->SetSpellingDirty(1);
    spell.DoEnharmonic(n, db);
    ASSERT_NE(nullptr, AccidentalOf(n));
    EXPECT_EQ(kSignFlat, AccidentalOf(n)->GetAccidentalType());
    EXPECT_FALSE(Data<DCsvNotate>(n)->SpellingDirty());
  }
  EXPECT_TRUE(Data<DCsvBase>(AccidentalOf(signed_))->FrameDirty());
  EXPECT_NE(nullptr, AccidentalOf(bare)->GetData(2, 0));
}

// A spelling read from a file may hold an octave beyond the eleven of the
// history (4 bits) or a letter beyond B (3 bits): the note keeps what it
// shows and the others are set as before.
TEST_F(AccidentalTest, ASpellingBeyondTheHistoryKeepsItsSign) {
  Key(M(1, 1), 0, 0);
  ECNote* before = Written(M(1, 1), 0, "F#4", kQuarter);
  ECNote* high = Written(M(1, 1), 256, "B4", kQuarter);
  ECNote* letter = Written(M(1, 1), 512, "B4", kQuarter);
  ECNote* after = Written(M(1, 1), 768, "F4", kQuarter);
  // Taken by reference, so the edits reach the note's own spelling.
  MCPitch& h = Data<DCsvNotate>(high)->GetSpelling();
  h.SetOctave(13);
  MCPitch& l = Data<DCsvNotate>(letter)->GetSpelling();
  // Clears the letter's three bits and sets them all: 7 << 4 is 0x70, one beyond B, which is 6.
  // The MIDI key is passed back unchanged.
  l.SetWord((WORD)((l.GetWord() & ~0x0070) | (7 << 4)), l.GetMidiPitch());
  // A sharp on a B natural would normally be dropped or replaced, so finding it afterwards shows
  // that the pass left both notes alone.
  Shown(high, kSignSharp);
  Shown(letter, kSignSharp);
  Voices(M(1, 1), 1);
  spell.AddAccidentalsToMeasure(Staff(1), M(1, 1), 0);
  EXPECT_EQ(kSignSharp, AccidentalOf(high)->GetAccidentalType());
  EXPECT_EQ(kSignSharp, AccidentalOf(letter)->GetAccidentalType());
  EXPECT_NE(nullptr, AccidentalOf(before));
  // The natural proves that the F#4 recorded before the two odd notes is still in the history when
  // F4 is reached.
  EXPECT_EQ(kSignNatural, AccidentalOf(after)->GetAccidentalType());
}

}  // namespace

}  // namespace spell_test
