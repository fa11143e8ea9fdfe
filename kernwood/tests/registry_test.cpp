// The event registry: ids, classes, permitted parents and display names of
// every element kind, the type and MIDI names, and the tempo and dynamic
// value maps kept in the preferences.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernwood/kinds/ECClef.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "platform/profile.h"
#include "support.h"

namespace registry_test {

namespace {

// What the registry must answer for one id. A kind can have a class name and still not be
// creatable; then GetEventRuntimeClass gives null for it. The parents are compared in order, not
// as a set.
struct KindRow {
  int id;
  const char* className;  // null: no class
  bool creatable;
  const char* name;
  std::vector<int> parents;
};

// The expected registry, one row for each id from 0 to 74. Ids 63, 68 and 69 are gaps without a
// class, a name or parents. An empty display name does not mean that a kind cannot be created: 61
// and 72 to 74 can be.
const std::vector<KindRow>& Kinds() {
  static const std::vector<KindRow> rows = {
      {0, "ECAccent", true, "Accent", {37, 12, 27}},
      {1, "ECAccidental", true, "Accidental", {37, 27}},
      {2, "ECArpeggio", true, "Arpeggio", {12}},
      {3, "ECBankLSB", false, "", {55}},
      {4, "ECBankMSB", false, "", {55}},
      {5, "ECBarline", true, "Barline", {16}},
      {6, "ECBase", true, "Event", {}},
      {7, "ECBeam", true, "Beam", {32}},
      {8, "ECBrac", true, "Brace/Bracket", {16}},
      {9, "ECChannelMode", true, "Channel Mode", {55}},
      {10, "ECChannelPressure", true, "Channel Pressure", {11}},
      {11, "ECChanPressureEnv", false, "", {55}},
      {12, "ECChord", true, "Chord", {32, 7, 66}},
      {13, "ECChordSymbol", true, "Chord Symbol", {32}},
      {14, "ECClef", true, "Clef", {32}},
      {15, "ECConductor", true, "Conductor", {44}},
      {16, "ECConductorMeasure", true, "Conductor Measure", {17}},
      {17, "ECConductorStaff", true, "Conductor Staff", {15}},
      {18, "ECControlChange", true, "Control Change", {19}},
      {19, "ECControllerEnv", false, "", {55, 61}},
      {20, "ECDot", true, "Dot", {37, 12, 51}},
      {21, "ECDynamic", true, "Dynamic Marking", {22, 19}},
      {22, "ECEnvelope", false, "", {17, 55, 61, 71}},
      {23, "ECEnvPoint", false, "", {22}},
      {24, "ECFlowControl", true, "Repeat", {17}},
      {25, "ECFrame", true, "Frame", {44}},
      {26, "ECGlissando", false, "Glissando", {55}},
      {27, "ECGraceNote", true, "Grace note", {37}},
      {28, "ECGroup", true, "Group", {55}},
      {29, "ECKey", true, "Key", {32}},
      {30, "ECLyric", true, "Lyric", {32}},
      {31, "ECLyricBlock", true, "Lyric", {44}},
      {32, "ECMeasure", true, "Layout", {55}},
      {33, "ECMeter", true, "Meter", {17}},
      {34, "ECMeterEnv", false, "", {17}},
      {35, "ECMirror", true, "Mirror", {32}},
      {36, "ECMordent", true, "Mordent", {37, 12}},
      {37, "ECNote", true, "Note", {32, 12, 7, 66}},
      {38, "ECNRPNEnv", false, "", {55, 61}},
      {39, "ECNRPNPoint", false, "", {38}},
      {40, "ECOrnament", true, "Ornament", {37}},
      {41, "ECPan", true, "Pan", {22, 19}},
      {42, "ECPatchEnv", false, "", {55}},
      {43, "ECPedal", true, "Pedal", {22, 19}},
      {44, "ECPerformance", true, "Document", {}},
      {45, "ECPitchBend", true, "Pitch Bend", {46}},
      {46, "ECPitchBendEnv", false, "", {55}},
      {47, "ECPolyPressure", true, "Polyphonic Pressure", {48}},
      {48, "ECPolyPressureEnv", false, "", {55}},
      {49, "ECProgramChange", true, "Program Change", {42}},
      {50, "ECRepeat", true, "Repeat Pattern", {32}},
      {51, "ECRest", true, "Rest", {32, 7, 66}},
      {52, "ECRPNEnv", false, "", {55}},
      {53, "ECRPNPoint", false, "", {52}},
      {54, "ECSlur", true, "Slur", {55}},
      {55, "ECStaff", true, "Staff", {15}},
      {56, "ECSystemMessage", true, "System Message", {17}},
      {57, "ECTempo", true, "Tempo", {58}},
      {58, "ECTempoEnv", false, "", {17}},
      {59, "ECText", true, "Text", {55, 17}},
      {60, "ECTie", true, "Tie", {55}},
      {61, "ECTrack", true, "", {15}},
      {62, "ECTranspose", true, "Transpose", {22, 19}},
      {63, nullptr, false, "", {}},
      {64, "ECTremolo", true, "Tremolo", {37, 12}},
      {65, "ECTrill", true, "Trill", {37, 12}},
      {66, "ECTuplet", true, "Tuplet", {32}},
      {67, "ECTurn", true, "Turn", {37, 12}},
      {68, nullptr, false, "", {}},
      {69, nullptr, false, "", {}},
      {70, "ECWave", true, "Wave file", {71}},
      {71, "ECWaveTrack", true, "Wave track", {15}},
      {72, "ECWithChild", true, "", {}},
      {73, "ECWithTime", true, "", {}},
      {74, "ECWithTimeChild", true, "", {}},
  };
  return rows;
}

// Stands in, under a kind's class name, for a kind whose class is not in the
// library yet, so that the registry's look-up by name can be seen.
class StandIn : public ECWithTime {};
// These three functions fill the function pointers of hand-made class records: how to create an
// object and which class is the base. A record based on ECBase passes as an element, and one based
// on CObject does not.
CObject* NewStandIn() { return new StandIn; }
CRuntimeClass* ElementBase() { return RUNTIME_CLASS(ECBase); }
CRuntimeClass* ObjectBase() { return RUNTIME_CLASS(CObject); }

// Registers stand-ins for the names of the table that no loaded class has;
// they go with the object.
class StandIns {
 public:
  // The reserve is needed for correctness, not speed: each PfClassInit is given the address of a
  // record in the vector, and a reallocation would leave the earlier addresses dangling. There is
  // at most one record for each row, so the room suffices.
  StandIns() {
    m_records.reserve(Kinds().size());
    for (const KindRow& row : Kinds()) {
      if (!row.className || CRuntimeClass::FromName(row.className)) continue;
      m_records.push_back({row.className, (int)sizeof(StandIn), 0xFFFF, &NewStandIn, &ElementBase});
      m_inits.push_back(std::make_unique<PfClassInit>(&m_records.back()));
    }
  }

 private:
  // Must stay declared before m_inits. Members are destroyed in reverse order, so the
  // registrations end while the records they point to still exist.
  std::vector<CRuntimeClass> m_records;
  std::vector<std::unique_ptr<PfClassInit>> m_inits;
};

TEST(EventRegistry, TableOfEveryId) {
  ASSERT_EQ((size_t)kEventIdCount, Kinds().size());
  // The classes that are loaded now make elements of their own id.
  for (const KindRow& row : Kinds()) {
    if (!row.className || !CRuntimeClass::FromName(row.className) || !row.creatable) continue;
    ECBase* event = CreateEvent(row.id);
    ASSERT_NE(nullptr, event) << row.id;
    EXPECT_STREQ(row.className, event->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(row.id, event->GetEventId());
    // A new element is held by nobody, so the test owns it and deletes it directly.
    EXPECT_EQ(0, event->GetRefCount());
    delete event;
  }
  StandIns standIns;
  for (const KindRow& row : Kinds()) {
    SCOPED_TRACE(row.id);
    // EXPECT_STREQ takes two null pointers as equal, which covers the ids without a class.
    EXPECT_STREQ(row.className, GetEventClassName(row.id));
    EXPECT_EQ(row.creatable, GetEventRuntimeClass(row.id) != nullptr);
    EXPECT_EQ(row.name, GetEventString(row.id));
    CArray<int, int> parents;
    parents.Add(99);  // appended after what is there
    // The result is 1 when the kind has parents and 0 when it has none, not the number of parents.
    EXPECT_EQ(row.parents.empty() ? 0 : 1, GetEventParentTypes(row.id, parents));
    std::vector<int> got;
    // Starts at 1 to skip the 99 put there above. Were the array cleared by the call, the first
    // parent would be lost here and the comparison would fail.
    for (INT_PTR i = 1; i < parents.GetSize(); ++i) got.push_back(parents[i]);
    EXPECT_EQ(row.parents, got);
  }
}

// An id with no class, one that is not creatable and ids outside the table all give null, without
// a failure.
TEST(EventRegistry, CreateEventAndOutOfRangeIds) {
  StandIns standIns;
  ECBase* note = CreateEvent(37);
  ASSERT_NE(nullptr, note);
  EXPECT_EQ(0, note->GetRefCount());
  delete note;
  EXPECT_EQ(nullptr, CreateEvent(22));  // made by its makers only, whatever is loaded
  EXPECT_EQ(nullptr, CreateEvent(63));
  // The table ends at 74, so 75 is the first id past it and -1 the last before it.
  for (int id : {-1, 75, 1000}) {
    EXPECT_EQ(nullptr, GetEventRuntimeClass(id));
    EXPECT_EQ(nullptr, CreateEvent(id));
    EXPECT_EQ(nullptr, GetEventClassName(id));
    // The class name of an unknown id is null, but its display name is an empty string.
    EXPECT_EQ("", GetEventString(id));
    CArray<int, int> parents;
    EXPECT_EQ(0, GetEventParentTypes(id, parents));
    EXPECT_EQ(0, parents.GetSize());
  }
}

// A class that carries a kind's name but is no element gives that id no class
// and no element.
TEST(EventRegistry, ClassOfAKindsNameThatIsNoElementIsRefused) {
  CRuntimeClass* tie = CRuntimeClass::FromName("ECTie");
  ASSERT_NE(nullptr, tie);
  // Same name as the loaded class, but derived from CObject and without a function to create
  // objects.
  CRuntimeClass notElement = {"ECTie", (int)sizeof(CObject), 0xFFFF, nullptr, &ObjectBase};
  {
    // Registered only within this block, so the look-up by name returns to the loaded class at its
    // end.
    PfClassInit shadow(&notElement);
    { PfClassInit moveBack(tie); }  // the loaded class now comes after the other
    // Confirms that the look-up really meets the other class first. Otherwise the two checks below
    // would prove nothing about refusing it.
    ASSERT_EQ(&notElement, CRuntimeClass::FromName("ECTie"));
    EXPECT_EQ(nullptr, GetEventRuntimeClass(60));
    EXPECT_EQ(nullptr, CreateEvent(60));
  }
  // With the shadowing record gone, the id has its class again, so the registry has not kept the
  // earlier refusal.
  EXPECT_EQ(tie, CRuntimeClass::FromName("ECTie"));
  EXPECT_EQ(tie, GetEventRuntimeClass(60));
}

// The library's own type readers and the staff's sign cache are in place
// before anything uses them, whatever order its files were loaded in.
TEST(EventRegistry, LibraryLinksAreInPlace) {
  InitKernwood();  // a second call changes nothing
  // The kinds whose type is read through a registered function.
  for (int id : {13, 21, 24, 57, 59}) {
    SCOPED_TRACE(id);
    // SetEventTypeReader swaps: it installs the new reader and returns the one before. Passing
    // null takes the reader out to look at it, and the next call puts it back, returning null
    // because the place was empty.
    PFNEVENTTYPEREADER own = SetEventTypeReader(id, nullptr);
    EXPECT_NE(nullptr, own);
    EXPECT_EQ(nullptr, SetEventTypeReader(id, own));
  }
  PFNSTAFFSIGNCACHE cache = nullptr, uncache = nullptr;
  // Clears both functions and hands the previous ones back through the last two arguments.
  SetStaffSignCache(nullptr, nullptr, &cache, &uncache);
  EXPECT_NE(nullptr, cache);
  EXPECT_NE(nullptr, uncache);
  // The links are shared by the whole program, so they must be put back for the tests that follow.
  SetStaffSignCache(cache, uncache);
}

// The name of an element depends on its kind and, for some kinds, on the type byte that the kind's
// reader returns.
TEST(EventRegistry, ElementNamesByKindAndType) {
  EXPECT_EQ("", GetEventString((ECBase*)nullptr));
  ECPerformance performance;
  EXPECT_EQ("Document", GetEventString(&performance));
  ECWithTimeChild plain;
  EXPECT_EQ("", GetEventString(&plain));
  // Each number is the element's event id in the table above: 0 is named "Accent" and 32 "Layout".
  TestKind accent(0), measure(32), dynamic(21), text(59), flow(24);
  EXPECT_EQ("Accent", GetEventString(&accent));
  EXPECT_EQ("Layout", GetEventString(&measure));

  // The readers of the loaded kinds give way to the test's for a while.
  static BYTE s_type;
  // The lambda captures nothing, as it must to convert to a plain function pointer. It can still
  // read s_type because that is static, and so the test changes the type of all three elements at
  // once.
  PFNEVENTTYPEREADER reader = [](ECBase*) { return s_type; };
  const int ids[] = {21, 59, 24};
  PFNEVENTTYPEREADER saved[3];
  // The library's readers are kept in saved, to be put back at the end of the test.
  for (int i = 0; i < 3; ++i) saved[i] = SetEventTypeReader(ids[i], nullptr);
  // Kinds named by their type, while their class has not registered its reader.
  EXPECT_EQ("Dynamic Marking", GetEventString(&dynamic));
  // Without a reader the type is unknown, and the name of the kind is used instead.
  EXPECT_EQ("Text", GetEventString(&text));
  for (int id : ids) EXPECT_EQ(nullptr, SetEventTypeReader(id, reader));
  // The same number means something else in each kind: 5 is "mf" for a dynamic, "Marker" for a
  // text and "Fine" for a flow mark.
  s_type = 5;
  EXPECT_EQ("mf", GetEventString(&dynamic));
  EXPECT_EQ("Marker", GetEventString(&text));
  EXPECT_EQ("Fine", GetEventString(&flow));
  s_type = 10;  // no name
  // With a reader in place, a type without a name gives an empty string. It does not fall back to
  // "Dynamic Marking".
  EXPECT_EQ("", GetEventString(&dynamic));
  EXPECT_EQ("D.S.", GetEventString(&flow));
  // Getting the test's reader back shows that it was still installed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader, SetEventTypeReader(ids[i], saved[i]));
  EXPECT_EQ(nullptr, SetEventTypeReader(200, reader));  // no such kind: ignored
}

TEST(EventRegistry, TypeNames) {
  // These kinds have one name whatever the type, so low and extreme values give the same text.
  for (BYTE type : {0, 3, 255}) {
    EXPECT_EQ("Accent", GetAccentString(type));
    EXPECT_EQ("Accidental", GetAccidentalString(type));
    EXPECT_EQ("Clef", GetClefString(type));
    EXPECT_EQ("Dot", GetDotString(type));
    EXPECT_EQ("Mordent", GetMordentString(type));
    EXPECT_EQ("Ornament", GetOrnamentString(type));
    EXPECT_EQ("Repeat", GetRepeatString(type));
  }
  // Indexed by flavor. Flavor 0 adds nothing to the chord's root, and 28 lies past the last name
  // and is empty too. The bound of the loop must follow the length of this array, as with the
  // tables below.
  const char* chords[] = {"",         "m",          "^D",         "^A",     "maj7",    "m7",
                          "sus[^F9]", "maj7[^S4]",  "7",          "m[^F6]", "m7[^F5]", "sus",
                          "m(maj7)",  "maj7[^S5]",  "7[^S11]",    "7 alt",  "7[^F9]",  "7[^S9]",
                          "7[^S5]",   "m6",         "6",          "9",      "add 9",   "maj7 (add 9)",
                          "6 9",      "m7 (add 9)", "m6 (add 9)", "7 sus",  ""};
  for (int flavor = 0; flavor <= 28; ++flavor) EXPECT_EQ(chords[flavor], GetChordSymbolString((BYTE)flavor)) << flavor;

  // Indexed by type: 0 to 9 run from softest to loudest, 11 to 13 are gradual changes and 16 is
  // the user's own. The gaps at 10, 14 and 15 are empty.
  const char* dynamics[] = {"pppp", "ppp", "pp",     "p",        "mp",   "mf", "f", "ff",           "fff",
                            "ffff", "",    "cresc.", "decresc.", "dim.", "",   "",  "User Defined", ""};
  for (int type = 0; type <= 17; ++type) EXPECT_EQ(dynamics[type], GetDynamicString((BYTE)type)) << type;

  // The names begin at 5; the types below it give an empty string.
  const char* flows[] = {"",
                         "",
                         "",
                         "",
                         "",
                         "Fine",
                         "D.C.",
                         "D.C. al Fine",
                         "D.C. al Segno",
                         "D.C. al Segno e poi la Coda",
                         "D.S.",
                         "D.S. al Fine",
                         "D.S. al Coda",
                         ""};
  for (int type = 0; type <= 13; ++type) EXPECT_EQ(flows[type], GetFlowString((BYTE)type)) << type;

  // Types 2 to 20 are the steady tempos from slow to fast, and 21 to 23 are gradual changes. The
  // value map tests below rely on these numbers, for example 12 for Moderato.
  const char* tempos[] = {
      "",        "",          "Larghissimo", "Adagissimo", "Lentissimo",   "Largo",       "Adagio",
      "Lento",   "Larghetto", "Adagietto",   "Andante",    "Andantino",    "Moderato",    "Allegretto",
      "Allegro", "Vivace",    "Vivo",        "Presto",     "Allegrissimo", "Vivacissimo", "Prestissimo",
      "accel.",  "rall.",     "rit.",        "",           "G.P.",         "L.P.",        "a tempo",
      "rubato",  ""};
  for (int type = 0; type <= 29; ++type) EXPECT_EQ(tempos[type], GetTempoString((BYTE)type)) << type;

  // Types 1 to 20 have names, and the ends 0 and 21 are empty.
  const char* texts[] = {"",
                         "Copyright Information",
                         "Sequence Name",
                         "Track Name",
                         "Instrument Name",
                         "Marker",
                         "Cue Point",
                         "Dedication Information",
                         "Title",
                         "Subtitle",
                         "Composer",
                         "Arranger",
                         "Text Author",
                         "Opus Number",
                         "Rehearsal Number",
                         "Rehearsal Letter",
                         "Subject Header",
                         "Quote",
                         "Verse",
                         "Metric Scheme",
                         "Tune",
                         ""};
  for (int type = 0; type <= 21; ++type) EXPECT_EQ(texts[type], GetTextString((BYTE)type)) << type;
}

TEST(EventRegistry, MidiNames) {
  // Spelling 1 writes black keys as flats, 2 as sharps, and 0 gives the bare number. The octave is
  // note / 12 - 1, so 60 is C4 and 0 is C-1; 127 / 12 is 10 with 7 left over, which is G9.
  struct {
    BYTE note;
    int spelling;
    const char* text;
  } pitches[] = {{60, 1, "C4"},  {70, 1, "Bb4"}, {70, 2, "A#4"}, {0, 2, "C-1"},  {61, 1, "Db4"},
                 {61, 2, "C#4"}, {61, 0, "61"},  {127, 2, "G9"}, {66, 1, "Gb4"}, {66, 2, "F#4"}};
  // The cast makes a failure print the number; a BYTE would be printed as a character.
  for (const auto& p : pitches) EXPECT_EQ(p.text, GetPitchString(p.note, p.spelling)) << (int)p.note;

  // The second argument picks the form: 0 the number, 1 the name, 2 both, with the number padded
  // to three places. Controllers 3 and 127 have no name, so form 1 gives nothing for 3 and form 2
  // gives only the number part for 127.
  EXPECT_EQ("  7)  Volume", GetControllerString(7, 2));
  EXPECT_EQ("7", GetControllerString(7, 0));
  EXPECT_EQ("Volume", GetControllerString(7, 1));
  EXPECT_EQ("", GetControllerString(3, 1));
  EXPECT_EQ("127)  ", GetControllerString(127, 2));
  EXPECT_EQ("Sound Ctrl 2 (Timbre/Harmonic Intensity)", GetControllerString(71, 5));
  EXPECT_EQ("Mono Mode On", GetControllerString(126, 1));
  EXPECT_EQ("", GetControllerString(200, 1));

  EXPECT_EQ("PolyPressure 64", GetPolyPressureString(64));
  EXPECT_EQ("Patch change", GetPatchString());
  EXPECT_EQ("Pitch bend", GetPitchBendString());
  EXPECT_EQ("After touch", GetChanPressureString());

  EXPECT_EQ("Pitchbend sensitivity", GetRPNString(0, 0, 99));
  EXPECT_EQ("Tuning Bank Select", GetRPNString(0, 4, 0));
  EXPECT_EQ("Unknown function", GetRPNString(0, 5, 0));
  EXPECT_EQ("Unknown function", GetRPNString(1, 0, 0));

  // Under 1, the second argument selects the parameter: 8, 33 and 102 have names, but 101 has
  // none.
  EXPECT_EQ("Vibrato rate", GetNRPNString(1, 8, 0));
  EXPECT_EQ("Filter resonance", GetNRPNString(1, 33, 0));
  EXPECT_EQ("Envelope release rate", GetNRPNString(1, 102, 0));
  EXPECT_EQ("Unknown function", GetNRPNString(1, 101, 0));
  // From 20 to 31 the first argument selects the parameter and the second is the drum it applies
  // to, which is added to the name. 27 is a gap in that range and 32 lies past it.
  EXPECT_EQ("Filter cutoff frequency, drum 36", GetNRPNString(20, 36, 0));
  EXPECT_EQ("Variation send level, drum 38", GetNRPNString(31, 38, 0));
  EXPECT_EQ("Unknown function", GetNRPNString(27, 38, 0));  // no parameter 27
  EXPECT_EQ("Unknown function", GetNRPNString(32, 38, 0));
}

TEST(EventRegistry, TextTypesAndMetaEvents) {
  // Meta event 3 serves two types: with the flag set it is read as the title, type 8, and
  // otherwise as a track name, type 3. Writing either gives 3 again.
  EXPECT_EQ(8, GetTextType(3, 1));
  EXPECT_EQ(3, GetTextType(3, 0));
  EXPECT_EQ(3, GetTextValue(8));
  for (int type = 0; type <= 21; ++type) {
    const int meta = GetTextValue((BYTE)type);
    // The flag is set only for type 8, since 3 alone would come back as a track name.
    const BYTE back = GetTextType(meta, type == 8);
    // Types written as meta event 1 cannot be told apart when read, so they come back as 0.
    if (meta == 1)
      EXPECT_EQ(0, back) << type;  // plain text carries no type
    else
      EXPECT_EQ(type, back) << type;
  }
}

// The value maps read and write the preferences of a profile in a folder of
// the test's own.
class ValueMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/registry-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    // The value is copied before setenv runs, which may make the pointer from getenv invalid.
    const char* previous = std::getenv("PF_PROFILE_DIR");
    m_hadPrevious = previous != nullptr;
    if (previous) m_previous = previous;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    // Drops what the profile holds in memory, so that the next read uses the new folder.
    PfProfileTestReset();
  }
  void TearDown() override {
    // Done while the variable still names the test's folder, before the earlier setting returns.
    PfProfileTestReset();
    if (m_hadPrevious)
      ::setenv("PF_PROFILE_DIR", m_previous.c_str(), 1);
    else
      ::unsetenv("PF_PROFILE_DIR");
    std::system(("rm -rf '" + m_folder + "'").c_str());
  }

  std::string m_folder;
  std::string m_previous;
  // Tells a variable that was set but empty from one that was not set; m_previous is empty in both
  // cases.
  bool m_hadPrevious = false;
};

TEST_F(ValueMapTest, BuiltInValuesAreStoredOnFirstUse) {
  // A tempo in beats per minute is turned into a steady tempo type. Values beyond the ends are
  // held there: 30 gives 2, the slowest, and 300 gives 20, the fastest.
  EXPECT_EQ(13, GetTempoType(100));
  EXPECT_EQ(2, GetTempoType(30));
  EXPECT_EQ(20, GetTempoType(300));
  EXPECT_EQ(14, GetTempoType(149));
  EXPECT_EQ(4, GetDynamicType(64));
  EXPECT_EQ(0, GetDynamicType(0));
  EXPECT_EQ(9, GetDynamicType(127));
  // The look-ups above must come first, as they store the built-in values. The default -1 would
  // show that nothing was written.
  EXPECT_EQ(120, LoadIntPreference("Settings\\Tempo\\Allegro", "BPM", -1));
  EXPECT_EQ(71, LoadIntPreference("Settings\\Dynamics\\mf", "Midi Value", -1));
  // Types that name no steady tempo, such as 0 and accel. (21), still give a usable 60.
  EXPECT_EQ(60, GetTempoValue(0));
  EXPECT_EQ(60, GetTempoValue(21));
  EXPECT_EQ(100, GetDynamicValue(11));
}

TEST_F(ValueMapTest, StoredValuesAreUsed) {
  // Saved before the first look-up, which must then keep these values instead of storing its own.
  SaveIntPreference("Settings\\Tempo\\Moderato", "BPM", 90);
  SaveIntPreference("Settings\\Dynamics\\p", "Midi Value", 50);
  EXPECT_EQ(90, GetTempoValue(12));
  // The stored value counts in both directions: Moderato now lies at 90, so 95 is still type 12.
  EXPECT_EQ(12, GetTempoType(95));
  EXPECT_EQ(50, GetDynamicValue(3));
  EXPECT_EQ(3, GetDynamicType(56));
}

TEST_F(ValueMapTest, TypesWithoutANameKeepTheirOwnValues) {
  // Types 10 and 14 have no name: each keeps its built-in value, whichever
  // is asked first.
  EXPECT_EQ(85, GetDynamicValue(10));
  EXPECT_EQ(100, GetDynamicValue(14));
  // Asked again after type 14. If types without a name shared one stored entry, one of them would
  // get the other's value.
  EXPECT_EQ(85, GetDynamicValue(10));
  // Numbers outside the table are accepted too: -3 gives 100 as a dynamic, and 1000 gives 60 as a
  // tempo.
  EXPECT_EQ(100, GetDynamicValue(-3));
  EXPECT_EQ(60, GetTempoValue(24));
  EXPECT_EQ(60, GetTempoValue(1000));
}

}  // namespace

}  // namespace registry_test
