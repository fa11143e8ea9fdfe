// MCIdentifyChord's naming: the cascade of rule sets, each an ordered list of
// rules with ids, and the text builders that write the quality markup.
#include "harmonex/MCIdentifyChord.h"

namespace {

using U = MCPitchUtils;

// The intervals rules re-root on: steps above the root and quality.
struct Interval {
  // Steps count from zero, as in INTERVAL::GetSize: a second is 1 and a fifth is 4.
  int steps, quality;
};
// These stay at namespace scope because the rule lambdas capture nothing and can still name them.
// They are matched in search mode, so d5 also finds a note spelled as an augmented fourth and m6
// one spelled as an augmented fifth.
const Interval m2{1, U::kMinor}, M2{1, U::kMajor}, m3{2, U::kMinor}, M3{2, U::kMajor}, P4{3, U::kPerfect},
    d5{4, U::kDiminished}, P5{4, U::kPerfect}, m6{5, U::kMinor}, M6{5, U::kMajor}, m7{6, U::kMinor};

}  // namespace

// Rule shorthands: C is the analyser, T the text.
#define WHEN(expr) [](const MCIdentifyChord& C) -> bool { return (expr); }
// An action may change the analyser, while a condition gets it const, so trying a rule that does
// not apply leaves the facts as they were. The action returns 1 for named, 0 for no name, or kNext
// to pass on to the following rule.
#define DO(...) [](MCIdentifyChord& C, CString& T) -> int { __VA_ARGS__ }
// Each set closes with such a rule, and none of those returns kNext. A rule added below it would
// not be reached.
#define ALWAYS [](const MCIdentifyChord&) -> bool { return true; }
#define SAY(s) DO((void)C; T += (s); return 1;)
// Names the chord on its root and leaves the bass to the caller: the bit makes HasBassNote report
// it even with inversions off. For C E G Bb over Bb the text is empty, giving a plain C over Bb.
#define SLASH(s) DO(C.m_info.SetBit(kSlashBass, 1); T += (s); return 1;)
// Passes kNext through when the interval is not in the chord, so the rule then counts as not
// fired. Once the note is found the result stands, even when the new root gets no name.
#define REROOT(i) DO(return C.RerootOn((i).steps, (i).quality, T);)
#define NOT_NAMED DO((void)C; (void)T; return 0;)
#define BUILD(f) DO(C.f(T); return 1;)

// Facts in the rules' words.
#define THIRD C.F(kHasThird)
#define FIFTH C.F(kHasFifth)
// True for any ninth, altered or not, so a natural ninth is tested as NINTH with neither FLAT9 nor
// SHARP9. ELEVENTH and THIRTEENTH work in the same way with SHARP11 and FLAT13.
#define NINTH C.F(kHasNinth)
#define ELEVENTH C.F(kHasEleventh)
#define THIRTEENTH C.F(kHasThirteenth)
#define FLAT9 C.F(kFlatNine)
// Comes only from a minor third beside a major one, since an augmented second is first normalised
// to a minor third. SHARP9 therefore implies THIRD.
#define SHARP9 C.F(kSharpNine)
// Covers an augmented fourth as well as a diminished fifth that has a perfect fifth beside it.
#define SHARP11 C.F(kSharpEleven)
// Covers a minor sixth as well as an augmented fifth beside a perfect one, so C E G Ab and C E G
// G# look the same to the rules.
#define FLAT13 C.F(kFlatThirteen)
// Depends on spelling: over C, E Gb sets this, while E F# sets SHARP11. A chord without a third
// can have it too, as its quality is major.
#define FLAT5 C.F(kMajorFlatFive)
// Needs a minor third and no perfect fifth. Over a major third the same note makes the quality
// augmented instead.
#define SHARP5 C.F(kMinorSharpFive)
#define MAJ7 C.F(kMajorSeventh)
#define MMAJ7 C.F(kMinorMajorSeventh)
#define BASS C.Bass()
#define RR C.Rerooted()
#define EXT C.Ext()
#define ALT C.Alt()
#define SIXTH_OPT C.m_options.sixth
#define FLATSIXTH_OPT C.m_options.flatSixth
#define SLASH_OPT C.m_options.slash

// Set 1 by kind: minor, diminished, augmented, major seventh, dominant.
enum { kSetMin, kSetDim, kSetAug, kSetMaj, kSetDom };

// Rules for chords with a seventh. RunCascade indexes the outer list with the kSet values, so the
// lists must stay in the order of that enum. The tables are built on the first call and shared by
// all analysers, which is why the rules receive the analyser as an argument and keep no state.
const std::vector<MCIdentifyChord::RuleSet>& MCIdentifyChord::SeventhRules() {
  // Within a list the first rule that fires wins, so slash and re-root rules stand before the
  // builder at the end. Example: C E G A gets root A with C, its third, in the bass. With the
  // sixth option on, 1.min.3 re-roots on C, where the chord has no seventh any more and 3.maj.6
  // names it "6". With the option off, 1.min.6 writes "m7". The !RR tests keep a re-rooted chord
  // from being sent on again.
  static const std::vector<RuleSet> sets = {
      {
          {"1.min.1", WHEN(C.SlashAllowed() && BASS == kBassSeventh), SLASH("m")},
          {"1.min.2", WHEN(BASS == kBassSixth && !NINTH && !ELEVENTH && THIRTEENTH && !FLAT13 && !RR), REROOT(M6)},
          {"1.min.3", WHEN(BASS == kBassThird && SIXTH_OPT && !ALT && !MMAJ7 && !RR), REROOT(m3)},
          {"1.min.4", WHEN(BASS == kBassFourth && ELEVENTH && !SHARP11 && THIRTEENTH && FLAT13 && !RR), REROOT(P4)},
          {"1.min.5", WHEN(MMAJ7), BUILD(FormatMinorMajorSeventh)},
          {"1.min.6", ALWAYS, BUILD(FormatMinorSeventh)},
      },
      {
          {"1.dim.1", WHEN(C.SlashAllowed() && BASS == kBassSeventh), SLASH("dim")},
          {"1.dim.2", ALWAYS, BUILD(FormatDiminishedSeventh)},
      },
      {
          {"1.aug.1", WHEN(C.SlashAllowed() && BASS == kBassSeventh), SLASH("^A")},
          {"1.aug.2", WHEN(!MAJ7 && BASS == kBassSeventh && NINTH && !FLAT9 && !SHARP9 && !RR), REROOT(m7)},
          {"1.aug.3", WHEN(!MAJ7 && NINTH && !FLAT9 && SHARP9 && !ELEVENTH && !THIRTEENTH), SAY("7alt")},
          {"1.aug.4", ALWAYS, BUILD(FormatAugmentedSeventh)},
      },
      {
          {"1.maj.1", WHEN(C.SlashAllowed() && !FLAT5 && !SHARP5 && BASS == kBassSeventh), SLASH("")},
          {"1.maj.2", WHEN(SIXTH_OPT && BASS == kBassThird && !EXT && !FLAT5 && !SHARP5 && !RR), REROOT(M3)},
          {"1.maj.3", WHEN(BASS == kBassSecond && NINTH && !FLAT9 && !SHARP9 && !ELEVENTH && !THIRTEENTH && !RR),
           REROOT(M2)},
          {"1.maj.4", WHEN(!THIRD && THIRTEENTH && !FLAT13 && !ELEVENTH && !NINTH && BASS == kBassSixth && !RR),
           REROOT(M6)},
          {"1.maj.5", WHEN(!THIRD && FIFTH && NINTH && ELEVENTH && !RR), REROOT(P5)},
          {"1.maj.6", WHEN(!THIRD && FIFTH && NINTH && !FLAT9 && !SHARP9 && !ELEVENTH && !THIRTEENTH && !RR),
           REROOT(P5)},
          {"1.maj.7", ALWAYS, BUILD(FormatMajorSeventh)},
      },
      {
          {"1.dom.1", WHEN(C.SlashAllowed() && !FLAT5 && !SHARP5 && BASS == kBassSeventh), SLASH("")},
          {"1.dom.2", WHEN(BASS == kBassSeventh && THIRD && NINTH && !FLAT9 && !SHARP9 && FLAT13 && !RR), REROOT(m7)},
          {"1.dom.3", WHEN(BASS == kBassFifth && THIRD && !NINTH && SHARP11 && !RR), REROOT(d5)},
          {"1.dom.4", WHEN(!THIRD && !FIFTH && NINTH && ELEVENTH && THIRTEENTH && !ALT),
           DO(T += C.m_options.unaltered ? "13" : "7sus4"; return 1;)},
          {"1.dom.5",
           WHEN(!THIRD && !THIRTEENTH && NINTH && !FLAT9 && !SHARP9 && ELEVENTH && !SHARP11 && BASS == kBassSeventh &&
                !RR),
           REROOT(m7)},
          {"1.dom.6", WHEN(!THIRD && !THIRTEENTH && NINTH && !FLAT9 && !SHARP9 && ELEVENTH && !SHARP11 && !RR),
           DO(const Interval& i = C.Bass() == kBassFourth ? P5 : M2; return C.RerootOn(i.steps, i.quality, T);)},
          {"1.dom.7",
           WHEN(!THIRD && THIRTEENTH && NINTH && !FLAT13 && !SHARP11 && !FLAT9 && !SHARP9 && BASS != kBassRoot && !RR),
           REROOT(m7)},
          {"1.dom.8", WHEN(!THIRD && FLAT13 && ELEVENTH && !SHARP11 && !NINTH && BASS != kBassRoot && !RR), REROOT(m6)},
          {"1.dom.9",
           WHEN(!THIRD && !THIRTEENTH && ELEVENTH && !SHARP11 && NINTH && FLAT9 && !SHARP9 && BASS != kBassRoot && !RR),
           REROOT(m7)},
          {"1.dom.10", WHEN(!THIRD && THIRTEENTH && FLAT13 && !ELEVENTH && !NINTH && !RR), REROOT(m6)},
          {"1.dom.11", WHEN(!THIRD && !THIRTEENTH && ELEVENTH && !SHARP11 && !NINTH && BASS != kBassRoot && !RR),
           DO(const Interval& i = C.Bass() == kBassFourth ? P4 : P5; return C.RerootOn(i.steps, i.quality, T);)},
          {"1.dom.12", WHEN(!THIRD && !THIRTEENTH && ELEVENTH && !SHARP11 && !NINTH && BASS == kBassRoot), SAY("sus7")},
          {"1.dom.13",
           WHEN(!THIRD && FIFTH && BASS == kBassRoot && FLAT9 && !SHARP9 && ELEVENTH && !SHARP11 && !THIRTEENTH),
           BUILD(FormatSusFlatNine)},
          {"1.dom.14", ALWAYS, BUILD(FormatDominant)},
      },
  };
  return sets;
}

// Sets 2 to 9, each by quality: major, minor, augmented, diminished.
const std::vector<std::vector<MCIdentifyChord::RuleSet>>& MCIdentifyChord::LaterRules() {
  // The outer index comes from kSetByExtensions in RunCascade and the inner one is the quality
  // less one, so the order of both is fixed. Where an action calls RerootOn itself, it decides
  // what a missing note means: 1 accepts the chord, with or without fallback text, and 0 gives it
  // up. Some rules, such as 3.maj.7 and 9.maj.4, may fire on a re-rooted chord as well; the limit
  // in Reroot ends such a chain. A full diminished seventh also belongs here: its seventh is
  // normalised to a major sixth, so 3.dim.1 names it.
  static const std::vector<std::vector<RuleSet>> sets = {
      {
          // Triads.
          {
              // Root and fifth without a third: a power chord.
              {"2.maj.3", WHEN(!THIRD && FIFTH && !FLAT5), SAY("5")},
              {"2.maj.1", WHEN(FLAT5), SAY("[(^F5)")},
              {"2.maj.2", ALWAYS, SAY("")},
          },
          {{"2.min.1", ALWAYS, SAY("m")}},
          {{"2.aug.1", ALWAYS, DO(C.MakeLowestRoot(); T += "^A"; return 1;)}},
          {{"2.dim.1", ALWAYS, SAY("dim")}},
      },
      {
          // Sixths: a thirteenth only.
          {
              {"3.maj.1", WHEN(FLAT13 && !THIRD && !RR), REROOT(m6)},
              {"3.maj.2", WHEN(FLAT13 && BASS == kBassFifth && (!THIRD || !FIFTH) && !RR), REROOT(P5)},
              {"3.maj.3", WHEN(FLAT13 && SLASH_OPT && BASS == kBassSixth), SLASH("")},
              {"3.maj.4", WHEN(FLAT13 && BASS == kBassRoot && (FLATSIXTH_OPT || RR)), SAY("(^F6)")},
              {"3.maj.5", WHEN(FLAT13),
               DO(int r = C.RerootOn(m6.steps, m6.quality, T); if (r == kNext) C.FormatSixth(T);
                  return r == kNext ? 1 : r;)},
              {"3.maj.6", WHEN(BASS == kBassRoot && (SIXTH_OPT || RR)), BUILD(FormatSixth)},
              {"3.maj.7", ALWAYS,
               DO(int r = C.RerootOn(M6.steps, M6.quality, T); if (r == kNext) C.FormatSixth(T);
                  return r == kNext ? 1 : r;)},
          },
          {
              {"3.min.1", WHEN(FLAT13 && BASS == kBassRoot && (FLATSIXTH_OPT || RR)), BUILD(FormatMinorSixth)},
              {"3.min.2", WHEN(FLAT13),
               DO(int r = C.RerootOn(m6.steps, m6.quality, T); if (r == kNext) C.FormatMinorSixth(T);
                  return r == kNext ? 1 : r;)},
              {"3.min.3", WHEN(BASS == kBassRoot && (SIXTH_OPT || RR)), BUILD(FormatMinorSixth)},
              {"3.min.4", ALWAYS,
               DO(int r = C.RerootOn(M6.steps, M6.quality, T); if (r == kNext) C.FormatMinorSixth(T);
                  return r == kNext ? 1 : r;)},
          },
          {
              {"3.aug.1", WHEN(FLAT13), SAY("^A")},
              {"3.aug.2", ALWAYS, DO(int r = C.RerootOn(M6.steps, M6.quality, T); return r == kNext ? 1 : r;)},
          },
          {
              {"3.dim.1", WHEN(!FLAT13), DO(C.MakeLowestRoot(); T += "^D"; return 1;)},
              {"3.dim.2", WHEN(!RR), REROOT(m6)},
              {"3.dim.3", ALWAYS, SAY("m^F5^F6")},
          },
      },
      {
          // Fourths: an eleventh only.
          {
              {"4.maj.1", WHEN(SLASH_OPT && BASS == kBassFifth && SHARP11), SLASH("")},
              {"4.maj.2", WHEN(SHARP11), SAY("(^S4)")},
              {"4.maj.3", ALWAYS, SAY("sus")},
          },
          {
              {"4.min.1", WHEN(SHARP11), SAY("dim")},
              {"4.min.2", WHEN(!RR), REROOT(P4)},
              {"4.min.3", ALWAYS, SAY("")},
          },
          {{"4.aug.1", ALWAYS, NOT_NAMED}},
          {{"4.dim.1", ALWAYS, NOT_NAMED}},
      },
      {
          // Seconds: a ninth only.
          {
              {"5.maj.1", WHEN(SLASH_OPT && (FLAT9 != SHARP9) && BASS == kBassSecond), SLASH("")},
              {"5.maj.2", WHEN(FLAT9 && SHARP9 && !RR),
               DO(int r = C.RerootOn(m3.steps, m3.quality, T); return r == kNext ? 0 : r;)},
              {"5.maj.3", WHEN(FLAT9 && !SHARP9 && !RR),
               DO(int r = C.RerootOn(m2.steps, m2.quality, T); return r == kNext ? 1 : r;)},
              {"5.maj.4", WHEN(SHARP9 && !FLAT9 && !RR),
               DO(int r = C.RerootOn(M3.steps, M3.quality, T); return r == kNext ? 1 : r;)},
              {"5.maj.5", WHEN(BASS == kBassFifth && !RR),
               DO(int r = C.RerootOn(P5.steps, P5.quality, T); return r == kNext ? 1 : r;)},
              {"5.maj.6", WHEN(BASS == kBassSecond && !RR),
               DO(int r = C.RerootOn(M2.steps, M2.quality, T); if (r == kNext) T += "2"; return r == kNext ? 1 : r;)},
              {"5.maj.7", ALWAYS, DO(T += THIRD ? "(add9)" : "sus2"; return 1;)},
          },
          {
              {"5.min.1", WHEN(BASS != kBassRoot && FLAT9 && !SHARP9 && !RR), REROOT(m3)},
              {"5.min.2", WHEN(FLAT9), SAY("m^F2")},
              {"5.min.3", WHEN(SHARP9), SAY("m")},
              {"5.min.4", ALWAYS, SAY("m(add9)")},
          },
          {
              {"5.aug.1", WHEN(!FLAT9 && !SHARP9 && !RR), REROOT(M3)},
              {"5.aug.2", ALWAYS, NOT_NAMED},
          },
          {
              {"5.dim.1", WHEN(FLAT9 && !SHARP9), SAY("dim[(add^F9)")},
              {"5.dim.2", ALWAYS, NOT_NAMED},
          },
      },
      {
          // Ninth and eleventh.
          {
              {"6.maj.1", WHEN(FLAT9 && SHARP11 && !RR), REROOT(d5)},
              {"6.maj.2", WHEN(!RR), REROOT(M2)},
              {"6.maj.3", WHEN(FLAT9 && !SHARP9 && !SHARP11), BUILD(FormatSusFlatNine)},
              {"6.maj.4", WHEN(!FLAT9 && !SHARP9 && !SHARP11), SAY("sus2")},
              {"6.maj.5", ALWAYS, NOT_NAMED},
          },
          {
              {"6.min.1", WHEN(!FLAT9 && !SHARP9 && !SHARP11 && !RR), REROOT(M2)},
              {"6.min.2", ALWAYS, NOT_NAMED},
          },
          {
              {"6.aug.1", WHEN(SHARP11 && !FLAT9 && !SHARP9 && !RR), REROOT(M2)},
              {"6.aug.2", ALWAYS, NOT_NAMED},
          },
          {{"6.dim.1", ALWAYS, NOT_NAMED}},
      },
      {
          // Ninth and thirteenth.
          {
              {"7.maj.1", WHEN(!FLAT9 && !SHARP9 && FLAT13 && !THIRD && BASS == kBassFifth && !RR), REROOT(P5)},
              {"7.maj.2", WHEN(!FLAT9 && !SHARP9 && FLAT13 && !THIRD && !RR), REROOT(m6)},
              {"7.maj.3", WHEN(!FLAT9 && !SHARP9 && FLAT13 && THIRD && !RR), REROOT(M3)},
              {"7.maj.4", WHEN(FLAT9 && !SHARP9 && !FLAT13 && !RR), REROOT(M6)},
              {"7.maj.5", WHEN(BASS == kBassSecond && !THIRD && !FLAT13 && !SHARP9 && !FLAT9 && !RR), REROOT(M2)},
              {"7.maj.6", WHEN(BASS == kBassSixth && !THIRD && !FLAT13 && !SHARP9 && !FLAT9 && !RR), REROOT(M6)},
              {"7.maj.7", WHEN(!FLAT13 && FLAT9 && !SHARP9), BUILD(FormatSusFlatNine)},
              {"7.maj.8", WHEN(!FLAT13 && !FLAT9 && !SHARP9), SAY("6/9")},
              {"7.maj.9", ALWAYS, SAY("")},
          },
          {
              {"7.min.1", WHEN(!FLAT13 && !FLAT9 && !SHARP9 && !RR), REROOT(M2)},
              {"7.min.2", WHEN(!FLAT13 && !FLAT9 && !SHARP9 && RR), SAY("m6/9")},
              {"7.min.3", WHEN(FLAT9 && !FLAT13 && !RR), REROOT(M6)},
              {"7.min.4", ALWAYS, NOT_NAMED},
          },
          {{"7.aug.1", ALWAYS, NOT_NAMED}},
          {{"7.dim.1", ALWAYS, NOT_NAMED}},
      },
      {
          // Eleventh and thirteenth.
          {
              {"8.maj.1", WHEN(SHARP11 && !FLAT13 && !RR), REROOT(d5)},
              {"8.maj.2", WHEN(!FLAT13 && !SHARP11 && !RR), REROOT(P4)},
              {"8.maj.3", ALWAYS, NOT_NAMED},
          },
          {
              {"8.min.1", WHEN(!SHARP11 && !FLAT13 && !RR), REROOT(P4)},
              {"8.min.2", ALWAYS, NOT_NAMED},
          },
          {{"8.aug.1", ALWAYS, NOT_NAMED}},
          {{"8.dim.1", ALWAYS, NOT_NAMED}},
      },
      {
          // Ninth, eleventh and thirteenth.
          {
              {"9.maj.1", WHEN(!THIRD && !ALT && !RR),
               DO(const Interval& i = C.Bass() == kBassSecond ? M2 : P4; return C.RerootOn(i.steps, i.quality, T);)},
              {"9.maj.2", WHEN(!ALT && !RR),
               DO(int r = C.RerootOn(M2.steps, M2.quality, T); return r == kNext ? 0 : r;)},
              {"9.maj.3", WHEN(FLAT9 && !SHARP9 && !SHARP11 && !FLAT13 && !RR),
               DO(int r = C.RerootOn(M6.steps, M6.quality, T); return r == kNext ? 0 : r;)},
              {"9.maj.4", WHEN(FLAT13 && !FLAT9 && !SHARP9 && !SHARP11),
               DO(int r = C.RerootOn(M2.steps, M2.quality, T); return r == kNext ? 0 : r;)},
              {"9.maj.5", ALWAYS, NOT_NAMED},
          },
          {{"9.min.1", ALWAYS, NOT_NAMED}},
          {{"9.aug.1", ALWAYS, NOT_NAMED}},
          {{"9.dim.1", ALWAYS, NOT_NAMED}},
      },
  };
  return sets;
}

// Runs the first rule whose condition holds and whose action does not answer kNext. An action may
// come back into this method through Reroot, with the rules for the new root. The id is noted
// before the action, so the outer rule stands ahead of the inner ones in m_path: C F G gives
// 5.maj.5 on F, then 4.maj.3 on C.
int MCIdentifyChord::RunRules(const RuleSet& rules, CString& text) {
  for (const Rule& rule : rules) {
    if (!rule.when(*this)) continue;
    m_path.emplace_back(rule.id);
    const int result = rule.act(*this, text);
    if (result != kNext) return result;
    // The last entry is still this rule's own id, because RerootOn returns kNext before anything
    // else is added to the path.
    m_path.pop_back();  // a re-rooting rule that found no note did not fire
  }
  return 0;
}

// Picks the rule set from the facts of the current root, so Analyze must have run. Example: C F G
// Bb first gets root Bb, with a ninth and a thirteenth; 7.maj.5 re-roots on C, where the seventh
// leads to the dominant rules and 1.dom.12 writes "sus7".
int MCIdentifyChord::RunCascade(CString& text) {
  const int reroots = m_rerootCount;
  const int quality = Q();
  if (F(kHasSeventh)) {
    // The default takes major quality with a minor seventh, which includes chords without a third,
    // since those keep the major quality.
    int kind = kSetDom;
    if (quality == kQualityMinor) kind = kSetMin;
    if (quality == kQualityDiminished) kind = kSetDim;
    if (quality == kQualityAugmented) kind = kSetAug;
    if (quality == kQualityMajor && F(kMajorSeventh)) kind = kSetMaj;
    const int named = RunRules(SeventhRules()[kind], text);
    // A naming that re-rooted belongs to the new root, named or not.
    if (named || m_rerootCount != reroots) return named;
  }
  const int ninth = F(kHasNinth), eleventh = F(kHasEleventh), thirteenth = F(kHasThirteenth);
  // Set 2 for no extension, then 3 to 9 by which extensions are present.
  static const int kSetByExtensions[2][2][2] = {{{0, 1}, {2, 6}}, {{3, 5}, {4, 7}}};
  // The value is an index into LaterRules, two less than the number in the rule ids: a ninth alone
  // gives 3, the set with ids 5.x, and all three extensions give 7, the set 9.x.
  const int set = kSetByExtensions[ninth][eleventh][thirteenth];
  // Guards the index below. The quality values have to run from 1 in the order major, minor,
  // augmented, diminished to match the rows of each set.
  if (quality < kQualityMajor || quality > kQualityDiminished) return 0;
  return RunRules(LaterRules()[set][quality - 1], text);
}

// Lists the ids in table order, which is also the order of trial, so 2.maj.3 comes before 2.maj.1.
// It reads only the static tables and needs no chord. Names passed to Fired, such as "guard" or
// "FormatDominant", are not among them.
std::vector<std::string> MCIdentifyChord::GetRuleIds() {
  std::vector<std::string> ids;
  for (const RuleSet& set : SeventhRules())
    for (const Rule& rule : set) ids.emplace_back(rule.id);
  for (const auto& byQuality : LaterRules())
    for (const RuleSet& set : byQuality)
      for (const Rule& rule : set) ids.emplace_back(rule.id);
  return ids;
}

// Writes a caret, a letter and a number, so 'F' and 9 give "^F9". The number -1 leaves the letter
// bare.
void MCIdentifyChord::AppendSymbol(CString& text, char letter, int number) {
  text += '^';
  text += letter;
  if (number != -1) {
    CString digits;
    digits.Format("%d", number);
    text += digits;
  }
}

// Writes the highest extension that is not altered, and "7" when there is none or the option is
// off. C E G Bb D F# gives "9": the sharp eleven is passed over here and left for the alterations.
void MCIdentifyChord::AppendExtension(CString& text) {
  if (!m_options.unaltered)
    text += "7";
  else if (F(kHasThirteenth) && !F(kFlatThirteen))
    text += "13";
  else if (F(kHasEleventh) && !F(kSharpEleven))
    text += "11";
  else if (F(kHasNinth) && !F(kFlatNine) && !F(kSharpNine))
    text += "9";
  else
    text += "7";
}

// Writes the symbols only; the caller must have opened the bracket. The flags for an altered fifth
// are not looked at, so chords that have one need separate handling.
void MCIdentifyChord::AppendAlterations(CString& text) {
  if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
  if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  if (F(kSharpEleven)) AppendSymbol(text, 'S', 11);
  if (F(kFlatThirteen)) AppendSymbol(text, 'F', 13);
}

// Opens the bracket itself, unlike AppendAlterations, so callers must not add one.
void MCIdentifyChord::AppendFlatFiveAlterations(CString& text) {
  text += "[";
  // F# and Gb are one sound, so a flat five is left out when the sharp eleven is going to be
  // written.
  if (F(kMajorFlatFive) && !F(kSharpEleven)) AppendSymbol(text, 'F', 5);
  if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
  if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  if (F(kSharpEleven)) AppendSymbol(text, 'S', 11);
  // The sharp five of a minor chord sounds like a flat thirteen and is written as one; testing
  // both flags together avoids a double entry.
  if (F(kFlatThirteen) || F(kMinorSharpFive)) AppendSymbol(text, 'F', 13);
}

// A flat five and a sharp eleven both come out as "^S4", and once only if both are present. C E G
// B F# gives "maj7[^S4".
void MCIdentifyChord::FormatMajorSeventh(CString& text) {
  Fired("FormatMajorSeventh");
  text += "maj";
  AppendExtension(text);
  if (F(kMajorFlatFive) || F(kMinorSharpFive)) {
    text += "[";
    if (F(kMinorSharpFive) || F(kFlatThirteen)) AppendSymbol(text, 'S', 5);
    if (F(kMajorFlatFive) || F(kSharpEleven)) AppendSymbol(text, 'S', 4);
    if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  } else if (Alt()) {
    text += "[";
    if (F(kFlatThirteen)) AppendSymbol(text, 'F', 6);
    if (F(kSharpEleven)) AppendSymbol(text, 'S', 4);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
    if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
  }
}

// Without shorthands, a dominant with all four alterations becomes "7[^F9^S9^S11^F13"; with
// shorthandAlt it is "7alt". The extension is written first in each case.
void MCIdentifyChord::FormatDominant(CString& text) {
  Fired("FormatDominant");
  AppendExtension(text);
  const bool allFour = F(kFlatNine) && F(kSharpNine) && F(kSharpEleven) && F(kFlatThirteen);
  // Tested before the alt form, so it wins when both options are on. One "^F9" then stands for the
  // whole group of alterations, even where the ninth is sharp.
  if (m_options.shorthandFlat && F(kSharpEleven) && (F(kFlatNine) || F(kSharpNine))) {
    text += "[^F9";
  } else if (m_options.shorthandAlt && (allFour || (F(kSharpNine) && F(kFlatThirteen)))) {
    text += "alt";
  } else if (!F(kMajorFlatFive) && !F(kMinorSharpFive)) {
    if (Alt()) {
      text += "[";
      AppendAlterations(text);
    }
  } else {
    AppendFlatFiveAlterations(text);
  }
}

// The flat-five branch is reached through kMinorSharpFive, since a diminished fifth under a minor
// third makes the quality diminished and leads to FormatDiminishedSeventh.
void MCIdentifyChord::FormatMinorSeventh(CString& text) {
  Fired("FormatMinorSeventh");
  text += "m";
  AppendExtension(text);
  const bool onlySharpEleven = F(kSharpEleven) && !F(kFlatNine) && !F(kSharpNine) && !F(kFlatThirteen);
  if (F(kMajorFlatFive) || F(kMinorSharpFive)) {
    AppendFlatFiveAlterations(text);
  } else if (onlySharpEleven) {
    text += "[";
    // With a fifth present the note is a true sharp eleven; without one it is taken as the flat
    // fifth. C Eb F# Bb starts on root Eb, is re-rooted on C by 3.min.4 and ends here as "m7[^F5".
    if (F(kHasFifth) && !F(kMajorFlatFive))
      AppendSymbol(text, 'S', 11);
    else
      AppendSymbol(text, 'F', 5);
  } else if (Alt()) {
    text += "[";
    AppendAlterations(text);
  }
}

// The extension goes inside the parentheses, as in "m(maj7)" or "m(maj9)". A flat thirteen is
// written as a sharp five in both branches.
void MCIdentifyChord::FormatMinorMajorSeventh(CString& text) {
  Fired("FormatMinorMajorSeventh");
  text += "m(maj";
  AppendExtension(text);
  text += ")";
  if (F(kMajorFlatFive) || F(kMinorSharpFive)) {
    text += "[";
    if (F(kMajorFlatFive)) AppendSymbol(text, 'S', 4);
    if (F(kFlatThirteen) || F(kMinorSharpFive)) AppendSymbol(text, 'S', 5);
    if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  } else if (Alt()) {
    text += "[";
    if (F(kFlatThirteen)) AppendSymbol(text, 'S', 5);
    if (F(kSharpEleven)) AppendSymbol(text, 'S', 4);
    if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  }
}

// The two forms differ in where the bracket opens. With a major seventh the sharp five is already
// inside it, "maj7[^S5"; otherwise "7^A" stands outside.
void MCIdentifyChord::FormatAugmentedSeventh(CString& text) {
  Fired("FormatAugmentedSeventh");
  if (F(kMajorSeventh)) {
    text += "maj";
    AppendExtension(text);
    text += "[^S5";
  } else {
    AppendExtension(text);
    text += "^A";
  }
  if (Alt()) {
    // The major-seventh form has its bracket open already, so a second one is added only for the
    // other form.
    if (!F(kMajorSeventh)) text += "[";
    AppendAlterations(text);
  }
}

// Handles a diminished triad with a minor or major seventh: "m7[^F5" or "m(maj7)[^S4". The full
// diminished seventh does not come here, as its top note counts as a sixth.
void MCIdentifyChord::FormatDiminishedSeventh(CString& text) {
  Fired("FormatDiminishedSeventh");
  if (F(kMajorSeventh)) {
    text += "m(maj";
    AppendExtension(text);
    text += ")[^S4";
    if (F(kFlatThirteen)) AppendSymbol(text, 'A', 5);
    if (F(kFlatNine)) AppendSymbol(text, 'F', 9);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  } else {
    text += "m";
    AppendExtension(text);
    text += "[^F5";
    // With shorthandHalfDim the flat sixth and flat ninth are dropped from the text, though their
    // facts stay set.
    if (F(kFlatThirteen) && !m_options.shorthandHalfDim) AppendSymbol(text, 'F', 6);
    if (F(kFlatNine) && !m_options.shorthandHalfDim) AppendSymbol(text, 'F', 9);
    if (F(kSharpNine)) AppendSymbol(text, 'S', 9);
  }
}

// Besides 3.maj.6, rules 3.maj.5 and 3.maj.7 use it as their fallback when the sixth cannot be
// found as a new root.
void MCIdentifyChord::FormatSixth(CString& text) {
  Fired("FormatSixth");
  text += F(kFlatThirteen) ? "(^F6)" : "6";
}

void MCIdentifyChord::FormatMinorSixth(CString& text) {
  Fired("FormatMinorSixth");
  text += F(kFlatThirteen) ? "m^F6" : "m6";
}

// Writes a fixed text without looking at the facts, so the rules must have checked for the flat
// nine. It is shared by chords with a seventh (1.dom.13) and without one (6.maj.3, 7.maj.7), and
// the text does not tell them apart.
void MCIdentifyChord::FormatSusFlatNine(CString& text) {
  Fired("FormatSusFlatNine");
  text += "sus[^F9";
}
