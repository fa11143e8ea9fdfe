// The naming rules as a whole: every rule fires for some chord, rules of one
// set fire in their order, rules for first namings never fire on a re-rooted
// naming while the "also when re-rooted" ones do, and the bound on
// re-rooting.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "chord_support.h"

namespace {

struct RuleProbe : MCIdentifyChord {
  using MCIdentifyChord::Analyze;
  using MCIdentifyChord::LaterRules;
  using MCIdentifyChord::SeventhRules;
  // The rules of the set the cascade would run for the current facts.
  const RuleSet& CurrentSet() const {
    if (F(kHasSeventh)) {
      if (Q() == kQualityMinor) return SeventhRules()[0];
      if (Q() == kQualityDiminished) return SeventhRules()[1];
      if (Q() == kQualityAugmented) return SeventhRules()[2];
      return SeventhRules()[F(kMajorSeventh) ? 3 : 4];
    }
    static const int kSet[2][2][2] = {{{0, 1}, {2, 6}}, {{3, 5}, {4, 7}}};
    return LaterRules()[kSet[F(kHasNinth)][F(kHasEleventh)][F(kHasThirteenth)]][Q() - 1];
  }
};

// Rules whose condition is "not re-rooted".
const std::set<std::string> kFirstNamingOnly = {
    "1.min.2", "1.min.3", "1.min.4", "1.aug.2", "1.maj.2", "1.maj.3", "1.maj.4",  "1.maj.5",  "1.maj.6", "1.dom.2",
    "1.dom.3", "1.dom.5", "1.dom.6", "1.dom.7", "1.dom.8", "1.dom.9", "1.dom.10", "1.dom.11", "3.maj.1", "3.maj.2",
    "3.dim.2", "4.min.2", "5.maj.2", "5.maj.3", "5.maj.4", "5.maj.5", "5.maj.6",  "5.min.1",  "5.aug.1", "6.maj.1",
    "6.maj.2", "6.min.1", "6.aug.1", "7.maj.1", "7.maj.2", "7.maj.3", "7.maj.4",  "7.maj.5",  "7.maj.6", "7.min.1",
    "7.min.3", "8.maj.1", "8.maj.2", "8.min.1", "9.maj.1", "9.maj.2", "9.maj.3",
};
// Rules that re-root "also when re-rooted" (and 3.maj.5 and 3.min.2, which
// fire on a re-rooted naming only with the bass off the root and no slash).
const std::set<std::string> kAlsoWhenRerooted = {"3.maj.7", "3.min.4", "3.aug.2", "9.maj.4"};
// No chord meets these conditions: a minor chord never has a sharp nine (a
// minor third beside a major one is the sharp nine, and the chord is major);
// the flat-thirteen sixth chord without a third re-roots by the rule before
// (a minor sixth or augmented fifth is always there to re-root on), and a
// fifth in the bass is a fifth; a diminished chord with a flat thirteen and
// no seventh is never the root's reading of its notes.
const std::set<std::string> kUnreachable = {"3.maj.2", "3.dim.2", "3.dim.3", "5.min.3"};

// What every chord of up to four notes from a pool of spellings, under the
// four sixth options, does.
struct Sweep {
  std::set<std::string> fired, firedRerooted;
  int guards = 0;
  int chords = 0;

  Sweep() {
    const std::vector<std::string> pool = {"C4",  "Db4",  "D4",  "Eb4", "E4",  "F4",  "F#4", "G4",
                                           "Ab4", "A4",   "Bb4", "B4",  "C#4", "D#4", "G#4", "A#4",
                                           "Gb4", "Bbb4", "E#4", "B#3", "Fb4", "D5",  "F5",  "A5"};
    std::vector<std::string> chord;
    std::function<void(size_t)> walk = [&](size_t from) {
      if (chord.size() >= 2) Run(chord);
      if (chord.size() == 5) return;
      for (size_t i = from; i < pool.size(); ++i) {
        chord.push_back(pool[i]);
        walk(i + 1);
        chord.pop_back();
      }
    };
    walk(0);
    // Six-note chords that reach the rules the small ones do not.
    const std::vector<std::vector<std::string>> more = {
        {"C4", "Db4", "D4", "Gb4", "Ab4", "A4"},   {"C4", "D4", "E4", "F#4", "A4", "Bb4"},
        {"C4", "D4", "D#4", "F4", "G4", "Bb4"},    {"Db4", "Eb4", "F4", "Gb4", "Bbb4", "A#4"},
        {"B#3", "Eb4", "E4", "F#4", "A4", "Bbb4"},
    };
    for (const auto& notes : more) Run(notes);
  }
  void Run(const std::vector<std::string>& notes) {
    for (int options = 0; options < 4; ++options) {
      hx::NoteSet set(notes);
      MCIdentifyChord a;
      hx::Options o;
      o.sixth = options & 1;
      o.flatSixth = options >> 1;
      const hx::Naming n = hx::Name(a, set, o);
      ++chords;
      std::istringstream in(n.path);
      bool rerooted = false;
      for (std::string step; in >> step;) {
        if (step == "reroot") rerooted = true;
        if (step == "guard") ++guards;
        (rerooted ? firedRerooted : fired).insert(step);
      }
    }
  }
};

const Sweep& TheSweep() {
  static const Sweep sweep;
  return sweep;
}

}  // namespace

TEST(ChordRules, EveryRuleFiresForSomeChordBesidesThoseNoChordMeets) {
  const Sweep& sweep = TheSweep();
  std::vector<std::string> never;
  for (const std::string& id : MCIdentifyChord::GetRuleIds())
    if (!sweep.fired.count(id) && !sweep.firedRerooted.count(id) && !kUnreachable.count(id)) never.push_back(id);
  EXPECT_TRUE(never.empty()) << "never reached: " << testing::PrintToString(never);
  for (const std::string& id : kUnreachable) EXPECT_FALSE(sweep.fired.count(id) || sweep.firedRerooted.count(id)) << id;
  EXPECT_EQ(0, sweep.guards) << "the re-rooting bound cut a naming short in " << sweep.chords << " namings";
}

TEST(ChordRules, FirstNamingRulesNeverFireOnARerootedNamingAndTheOthersDo) {
  const Sweep& sweep = TheSweep();
  for (const std::string& id : kFirstNamingOnly) EXPECT_FALSE(sweep.firedRerooted.count(id)) << id;
  for (const std::string& id : kAlsoWhenRerooted) EXPECT_TRUE(sweep.firedRerooted.count(id)) << id;
  // Re-rooted namings end in rules without the restriction, the sixth chord's
  // "m6/9" among them, which needs a re-rooted naming.
  EXPECT_TRUE(sweep.firedRerooted.count("7.min.2"));
  EXPECT_FALSE(sweep.fired.count("7.min.2"));
}

TEST(ChordRules, OfTwoRulesWhoseConditionsHoldTheEarlierFires) {
  struct Case {
    std::vector<std::string> notes;
    const char* earlier;
    const char* later;
  } cases[] = {
      {{"Bb3", "C4", "Eb4", "G4"}, "1.min.1", "1.min.6"},  // slash before the minor seventh
      {{"C3", "D3"}, "1.dom.1", "1.dom.14"},
      {{"B3", "C4", "E4", "G4"}, "1.maj.1", "1.maj.7"},
      {{"C4", "E4", "G4", "Ab4"}, "3.maj.4", "3.maj.5"},  // the flat sixth before re-rooting on it
      {{"Ab3", "C4", "E4", "G4"}, "3.maj.3", "3.maj.5"},
      {{"G3", "C4", "E4", "F#4"}, "4.maj.1", "4.maj.2"},
      {{"Db3", "C4", "E4", "G4"}, "5.maj.1", "5.maj.3"},
      {{"E4", "G4", "C5"}, "2.maj.2", "2.maj.2"},
  };
  for (const Case& c : cases) {
    hx::NoteSet set(c.notes);
    RuleProbe a;
    hx::Options().ApplyTo(a);
    ASSERT_EQ(1, a.Identify(set.list));
    a.Analyze();
    std::vector<std::string> holding;
    for (const MCIdentifyChord::Rule& rule : a.CurrentSet())
      if (rule.when(a)) holding.push_back(rule.id);
    SCOPED_TRACE(testing::PrintToString(c.notes));
    ASSERT_FALSE(holding.empty());
    EXPECT_EQ(c.earlier, holding.front());
    EXPECT_NE(holding.end(), std::find(holding.begin(), holding.end(), c.later));
    hx::NoteSet again(c.notes);
    MCIdentifyChord b;
    EXPECT_EQ(c.earlier, hx::Name(b, again).path.substr(0, std::string(c.earlier).size()));
  }
}

TEST(ChordRules, ReRootingIsBoundedByTheNumberOfNotes) {
  // Root finding takes B flat double flat's neighbours apart: the minor
  // seventh over its third re-roots, and the re-rooted chord of all three
  // extensions re-roots "also when re-rooted" again.
  const std::vector<std::string> notes = {"Db4", "Eb4", "F4", "Gb4", "Bbb4", "A#4"};
  struct Case {
    int limit, named;
    int reroots;
    bool guard;
  } cases[] = {{0, 1, 2, false}, {2, 1, 2, false}, {1, 0, 1, true}};
  for (const Case& c : cases) {
    hx::NoteSet set(notes);
    MCIdentifyChord a;
    a.SetRerootLimit(c.limit);
    const hx::Naming n = hx::Name(a, set);
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(c.named, n.named);
    int reroots = 0;
    for (const std::string& step : a.GetRulePath()) reroots += step == "reroot";
    EXPECT_EQ(c.reroots, reroots) << n.path;
    EXPECT_EQ(c.guard, a.GetRulePath().back() == "guard") << n.path;
  }
}
