// MCIdentifyChord's analysis: the note list, root finding, duplicates,
// degrees, the facts, re-rooting and the root and bass queries. The rule
// sets and text builders are in MCIdentifyChordNaming.cpp.
#include "harmonex/MCIdentifyChord.h"

#include "grafton/DCsvNotate.h"
#include "kernwood/spine/ECBase.h"

namespace {

using Utils = MCPitchUtils;
const int kNoteEvent = 37;
const int kNotationView = 2;

struct Replacement {
  int quality, steps, newQuality, newSteps;
};
// clang-format off
// Unusual spellings and their common equivalents, both modes.
const Replacement kNormal[] = {
    {Utils::kAugmented, 0, Utils::kMinor, 1},        {Utils::kDiminished, 0, Utils::kMajor, 6},
    {Utils::kDoublyAugmented, 0, Utils::kMajor, 1},  {Utils::kDoublyDiminished, 0, Utils::kMinor, 6},
    {Utils::kAugmented, 1, Utils::kMinor, 2},        {Utils::kDiminished, 1, Utils::kPerfect, 0},
    {Utils::kDoublyAugmented, 1, Utils::kMajor, 2},  {Utils::kDoublyDiminished, 1, Utils::kPerfect, 0},
    {Utils::kAugmented, 2, Utils::kPerfect, 3},      {Utils::kDiminished, 2, Utils::kMajor, 1},
    {Utils::kDiminished, 3, Utils::kMajor, 2},       {Utils::kMinor, 3, Utils::kMajor, 2},
    {Utils::kDoublyAugmented, 3, Utils::kPerfect, 4}, {Utils::kDoublyDiminished, 3, Utils::kMinor, 2},
    {Utils::kDoublyDiminished, 4, Utils::kPerfect, 3}, {Utils::kDoublyAugmented, 4, Utils::kMajor, 5},
    {Utils::kAugmented, 5, Utils::kMinor, 6},        {Utils::kDiminished, 5, Utils::kPerfect, 4},
    {Utils::kAugmented, 6, Utils::kPerfect, 0},      {Utils::kDiminished, 6, Utils::kMajor, 5},
};
// Only where a note is searched: the tritone and the augmented fifth as
// their flat forms.
const Replacement kSearch[] = {
    {Utils::kAugmented, 3, Utils::kDiminished, 4}, {Utils::kAugmented, 4, Utils::kMinor, 5},
};
// clang-format on

// Roles by the step count above the root.
const int kRolesBySteps[7] = {
    MCIdentifyChord::kRoot,    MCIdentifyChord::kSecond | MCIdentifyChord::kNinth,
    MCIdentifyChord::kThird,   MCIdentifyChord::kFourth | MCIdentifyChord::kEleventh,
    MCIdentifyChord::kFifth,   MCIdentifyChord::kSixth | MCIdentifyChord::kThirteenth,
    MCIdentifyChord::kSeventh,
};
// BassDegree by the step count from the root to the lowest note.
const int kBassBySteps[7] = {
    MCIdentifyChord::kBassRoot,    MCIdentifyChord::kBassSecond, MCIdentifyChord::kBassThird,
    MCIdentifyChord::kBassFourth,  MCIdentifyChord::kBassFifth,  MCIdentifyChord::kBassSixth,
    MCIdentifyChord::kBassSeventh,
};

bool Is(MCPitchUtils::INTERVAL i, int quality, int steps) { return i.GetQuality() == quality && i.GetSize() == steps; }

}  // namespace

MCIdentifyChord::MCIdentifyChord() = default;
MCIdentifyChord::~MCIdentifyChord() = default;

// The result is null for a null note and for one whose data is missing or of another type, since
// dynamic_cast passes null through. Code that dereferences the result directly works on notes from
// m_notes, which Identify has already filtered.
MCPitch* MCIdentifyChord::SpellingOf(ECBase* note) {
  if (!note) return nullptr;
  DCsvNotate* data = dynamic_cast<DCsvNotate*>(note->GetData(kNotationView, 0));
  return data ? &data->GetSpelling() : nullptr;
}

// At most one row is applied, so a replacement is not replaced again. From C, D# (augmented, 1
// step) becomes a minor third and a diminished seventh becomes a major sixth. Mode 0 keeps the
// augmented fourth and fifth apart from their flat twins, because the analysis tells a sharp
// eleven from a flat five. Mode 1 folds them together so that a search finds either spelling.
MCIdentifyChord::INTERVAL MCIdentifyChord::NormalizeInterval(INTERVAL interval, int mode) {
  auto apply = [&](const Replacement* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (Is(interval, table[i].quality, table[i].steps)) {
        interval.SetQuality(table[i].newQuality);
        interval.SetSize(table[i].newSteps);
        return true;
      }
    return false;
  };
  if (apply(kNormal, sizeof kNormal / sizeof kNormal[0])) return interval;
  if (mode == 1) apply(kSearch, sizeof kSearch / sizeof kSearch[0]);
  return interval;
}

// Ranks how strongly a pair of notes points to a root, from 5 for a perfect fifth or fourth down
// to 1. The interval must already be normalised: intervals without a row, such as the unison and
// the tritone, give 0.
int MCIdentifyChord::RootStrength(INTERVAL i) {
  struct Row {
    int quality, steps, strength;
  };
  // clang-format off
  static const Row kRows[] = {
      {Utils::kPerfect, 4, 5}, {Utils::kPerfect, 3, 5}, {Utils::kMajor, 2, 4}, {Utils::kMinor, 5, 4},
      {Utils::kAugmented, 4, 4}, {Utils::kMinor, 2, 3}, {Utils::kMajor, 5, 3}, {Utils::kMajor, 1, 2},
      {Utils::kMinor, 6, 2}, {Utils::kMinor, 1, 1}, {Utils::kMajor, 6, 1},
  };
  // clang-format on
  for (const Row& r : kRows)
    if (Is(i, r.quality, r.steps)) return r.strength;
  return 0;
}

int MCIdentifyChord::PitchToChordCode(const MCPitch& pitch) {
  // clang-format off
  // Per degree C..B: double flat, flat, natural, sharp, double sharp.
  static const BYTE kCodes[7][5] = {
      {18, 21, 1, 2, 4},   {1, 3, 4, 5, 7},     {4, 6, 7, 8, 11},   {6, 9, 10, 11, 13},
      {10, 12, 13, 14, 16}, {13, 15, 16, 17, 19}, {16, 18, 19, 20, 2},
  };
  // clang-format on
  const int degree = pitch.GetDegree();
  const int accidental = pitch.GetAccidental();
  // Zero is in no row of the table, so it marks a pitch without a code. The check also keeps the
  // column index, accidental + 2, within 0 to 4.
  if (degree > 6 || accidental < -2 || accidental > 2) return 0;
  return kCodes[degree][accidental + 2];
}

// An even step count (unison, third, fifth, seventh) puts the root on the lower note, an odd one
// (second, fourth, sixth) on the upper. G up to C is 3 steps, so C is the root. Both notes need a
// spelling.
ECBase* MCIdentifyChord::IntervalRoot(ECBase* lower, ECBase* upper) {
  MCPitchUtils utils;
  const INTERVAL i = NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(lower), *SpellingOf(upper)), 0);
  return i.GetSize() % 2 == 0 ? lower : upper;
}

// Starts a chord afresh and must run before the naming and the queries. It fills m_notes, picks
// m_root and builds m_degrees; GetChordName then derives the facts and the text. It returns 0 when
// fewer than two notes have a spelling, as there is then no pair to take a root from.
int MCIdentifyChord::Identify(NoteList& notes) {
  m_notes.RemoveAll();
  m_root = nullptr;
  m_degrees.RemoveAll();
  m_info = CHORDINFO();
  MCPitchUtils utils;
  NoteList sorted;
  utils.Sort(notes, sorted, 0, 0);
  // Notes without display data have no spelling to name: they take no part.
  for (POSITION pos = sorted.GetHeadPosition(); pos;) {
    ECBase* note = sorted.GetNext(pos);
    // FindRoot, RemoveDuplicates and BuildDegrees dereference SpellingOf without a check, so this
    // filter must stay ahead of them.
    if (SpellingOf(note)) m_notes.AddTail(note);
  }
  FindRoot();
  if (!m_root) return 0;
  BuildDegrees(m_root, 0);
  return 1;
}

void MCIdentifyChord::FindRoot() {
  MCPitchUtils utils;
  ECBase* bestLower = nullptr;
  ECBase* bestUpper = nullptr;
  int bestStrength = 0;
  for (POSITION qpos = m_notes.GetHeadPosition(); qpos;) {
    ECBase* q = m_notes.GetNext(qpos);
    for (POSITION rpos = qpos; rpos;) {
      ECBase* r = m_notes.GetNext(rpos);
      const int strength = RootStrength(NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(q), *SpellingOf(r)), 0));
      // The second test accepts the first pair even at strength 0, so two notes are enough for a
      // root, be they a tritone or the same pitch class twice.
      if (strength > bestStrength || (strength == bestStrength && !bestLower)) {
        bestLower = q;
        bestUpper = r;
        bestStrength = strength;
      } else if (strength == bestStrength) {
        // A tie goes to the pair whose root lies under the best root by a
        // unison, third, fifth or seventh.
        ECBase* newRoot = IntervalRoot(q, r);
        ECBase* bestRoot = IntervalRoot(bestLower, bestUpper);
        // Example: in E G C B the pair E-B scores 5 with root E, then G-C ties with root C. From C
        // up to E is 2 steps, which is even, so C takes over. In C E G B the later pair E-B ties
        // with C-G, but E up to C is 5 steps and C stays.
        if (utils.OrderedPCInterval(*SpellingOf(newRoot), *SpellingOf(bestRoot)).GetSize() % 2 == 0) {
          bestLower = q;
          bestUpper = r;
        }
      }
    }
  }
  m_root = bestLower ? IntervalRoot(bestLower, bestUpper) : nullptr;
}

void MCIdentifyChord::RemoveDuplicates() {
  MCPitchUtils utils;
  // Of the notes of one spelled pitch class the lowest stays: it is the bass
  // when it is the chord's lowest note. A removed root hands its part to the
  // note kept.
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    ECBase* kept = m_notes.GetNext(pos);
    if (kept->GetEventId() != kNoteEvent) continue;
    for (POSITION later = pos; later;) {
      POSITION at = later;
      ECBase* other = m_notes.GetNext(later);
      // The raw interval is tested, not the normalised one, so C# and Db both stay in the list and
      // can play different parts in the chord.
      if (!Is(utils.OrderedPCInterval(*SpellingOf(kept), *SpellingOf(other)), Utils::kPerfect, 0)) continue;
      if (other == m_root) m_root = kept;
      // pos already names the next note of the outer loop. When that very note is about to be
      // removed, pos has to move on first or it would point at a deleted node.
      if (at == pos) pos = later;
      m_notes.RemoveAt(at);
      m_info.SetBit(kDuplicatesRemoved, 1);
    }
  }
}

// Measures the notes afresh from a new root: m_info is cleared and m_degrees gets one entry per
// remaining note, in the order of m_notes, the root included.
void MCIdentifyChord::BuildDegrees(ECBase* root, int reroot) {
  // On a re-root the doubled notes are already gone from m_notes and would not be found again, so
  // the flag is carried over by hand. NameChord needs it to accept a single remaining note.
  const int duplicates = reroot ? m_info.Bit(kDuplicatesRemoved) : 0;
  m_info = CHORDINFO();
  m_info.SetBit(kDuplicatesRemoved, duplicates);
  m_degrees.RemoveAll();
  // Must come before RemoveDuplicates, which may move m_root to the kept note. From there on
  // m_root counts, not the argument, which may no longer be in the list.
  m_root = root;
  RemoveDuplicates();
  MCPitchUtils utils;
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    ECBase* note = m_notes.GetNext(pos);
    const INTERVAL i = NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(m_root), *SpellingOf(note)), 0);
    DEGREE d;
    d.Set(i.GetQuality(), kRolesBySteps[i.GetSize() % 7]);
    m_degrees.Add(d);
  }
}

// Compares spellings rather than trusting list order; of equal pitches the first is kept. With no
// notes the result is m_root, which may be null.
ECBase* MCIdentifyChord::GetLowestNote() {
  ECBase* lowest = nullptr;
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    ECBase* note = m_notes.GetNext(pos);
    if (!lowest || *SpellingOf(note) < *SpellingOf(lowest)) lowest = note;
  }
  return lowest ? lowest : m_root;
}

// Works on the notes and not on m_degrees, so a minor third that AnalyzeThird has turned into a
// sharp nine is still found as a minor third. Mode 1 lets a diminished fifth match F# as well as
// Gb above C.
ECBase* MCIdentifyChord::FindNoteAtInterval(int steps, int quality) {
  MCPitchUtils utils;
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    ECBase* note = m_notes.GetNext(pos);
    if (note == m_root) continue;
    if (Is(NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(m_root), *SpellingOf(note)), 1), quality, steps))
      return note;
  }
  return nullptr;
}

// kNext means that no such note exists and nothing was changed, so RunRules can go on to the next
// rule.
int MCIdentifyChord::RerootOn(int steps, int quality, CString& text) {
  ECBase* note = FindNoteAtInterval(steps, quality);
  return note ? Reroot(note, text) : kNext;
}

// Names the chord again from another root, through NameChord and the whole cascade, which may land
// here once more. The old root, facts and degrees are not restored if that naming fails. The
// result is 0 or 1, not kNext, so the caller's remaining rules do not run on the new root's facts.
int MCIdentifyChord::Reroot(ECBase* note, CString& text) {
  // Rules that say "also when re-rooted" could hand a chord round its notes
  // for ever: each note can be the root once.
  const int limit = m_rerootLimit > 0 ? m_rerootLimit : (int)m_notes.GetCount();
  if (m_rerootCount >= limit) {
    Fired("guard");
    return 0;
  }
  ++m_rerootCount;
  Fired("reroot");
  BuildDegrees(note, 1);
  m_rerooted = 1;
  return NameChord(text);
}

// Appends to text and returns 1 when the chord is named, which can happen with nothing appended: a
// plain major triad adds an empty string. Re-rooting along the way moves m_root, so GetRootPitch
// afterwards gives the root the text belongs to.
int MCIdentifyChord::GetChordName(CString& text) {
  m_path.clear();
  m_rerooted = 0;
  m_rerootCount = 0;
  if (!m_root) return 0;
  // A cluster (three or more notes, each a semitone from the next) is no
  // chord a musician names.
  bool present[12] = {};
  int count = 0;
  for (POSITION pos = m_notes.GetHeadPosition(); pos;)
    if (MCPitch* p = SpellingOf(m_notes.GetNext(pos)))
      if (!present[p->GetMidiPitch() % 12]) present[p->GetMidiPitch() % 12] = true, ++count;
  // Starting from each pitch class covers runs that wrap round the octave: B C C# is found from 11
  // as 11, 0, 1. Two notes a semitone apart are still named.
  for (int pc = 0; pc < 12 && count >= 3; ++pc) {
    int run = 0;
    while (run < count && present[(pc + run) % 12]) ++run;
    if (run == count) return 0;
  }
  const int before = text.GetLength();
  int named = NameChord(text);
  // A dominant seventh with extensions over its root in the bass (C11, C13,
  // C7 with altered ninths and thirteenths) is named on that root: the rules
  // read it as a slash chord on another note, which no musician writes.
  ECBase* lowest = GetLowestNote();
  // Tested after the cascade because that may already have moved the root to the bass. Only this
  // call's text is cut off, and the re-root count starts again from zero for the second naming.
  if (named && lowest && lowest != m_root && IsDominantOver(lowest)) {
    text = text.Left(before);
    m_path.clear();
    m_rerooted = 0;
    m_rerootCount = 0;
    Fired("dominant over the bass");
    named = Reroot(lowest, text);
  }
  m_rerooted = 0;
  return named;
}

// Needs a minor seventh, an extension, and a major third or a perfect fourth in place of any
// third. C E G Bb D F passes over C; plain C E G Bb has no extension and keeps the name the rules
// gave it. It measures from the bass itself and leaves m_info and m_degrees alone.
bool MCIdentifyChord::IsDominantOver(ECBase* bass) {
  MCPitchUtils utils;
  bool minorSeventh = false, majorThird = false, minorThird = false, fourth = false, extension = false;
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    ECBase* note = m_notes.GetNext(pos);
    if (note == bass || !SpellingOf(note) || !SpellingOf(bass)) continue;
    const INTERVAL i = NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(bass), *SpellingOf(note)), 0);
    const int steps = i.GetSize() % 7, quality = i.GetQuality();
    switch (steps) {
      case 6:
        if (quality != Utils::kMinor) return false;  // a major seventh
        minorSeventh = true;
        break;
      case 2: (quality == Utils::kMajor ? majorThird : minorThird) = true; break;
      case 3:
        fourth = fourth || quality == Utils::kPerfect;
        extension = true;
        break;
      case 1:
      case 5: extension = true; break;
      default: break;
    }
  }
  // A minor third beside the major one is a sharp nine; alone it makes a
  // minor chord. Without a third, the fourth stands for it (suspended).
  if (minorThird && majorThird) extension = true;
  return minorSeventh && extension && (majorThird || (!minorThird && fourth));
}

int MCIdentifyChord::NameChord(CString& text) {
  if (m_notes.GetCount() < 2 && !F(kDuplicatesRemoved)) return 0;
  Analyze();
  return RunCascade(text);
}

// The order matters. The quality starts as major, AnalyzeThird may make it minor, and AnalyzeFifth
// and AnalyzeSeventh read it. The third and fifth steps also turn some degrees into ninths,
// elevenths and thirteenths, which the last three steps must then see. Bits are set but not
// cleared here: BuildDegrees does that.
void MCIdentifyChord::Analyze() {
  m_info.SetQuality(kQualityMajor);
  AnalyzeBass();
  AnalyzeThird();
  AnalyzeFifth();
  AnalyzeSeventh();
  AnalyzeSecond();
  AnalyzeFourth();
  AnalyzeSixth();
}

void MCIdentifyChord::AnalyzeBass() {
  ECBase* lowest = GetLowestNote();
  if (!m_root || !lowest) return;
  MCPitchUtils utils;
  const INTERVAL i = NormalizeInterval(utils.OrderedPCInterval(*SpellingOf(m_root), *SpellingOf(lowest)), 0);
  m_info.SetBassDegree(kBassBySteps[i.GetSize() % 7]);
}

// Two passes, as the minor third may stand before the major one in the list. D# and Eb above C
// both arrive as a minor third: beside E it becomes a sharp nine, alone it makes the chord minor.
// Without a third the quality stays major.
void MCIdentifyChord::AnalyzeThird() {
  bool major = false;
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kThird)) continue;
    m_info.SetBit(kHasThird, 1);
    if (m_degrees[i].GetQuality() == Utils::kMajor) major = true;
  }
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    DEGREE& d = m_degrees.ElementAt(i);
    if (!d.Has(kThird) || d.GetQuality() != Utils::kMinor) continue;
    if (major)
      d.Set(Utils::kAugmented, kSecond | kNinth);  // a sharp nine beside the major third
    else
      m_info.SetQuality(kQualityMinor);
  }
}

// An altered fifth counts as a fifth only when no perfect one is present. Above C, G# beside G
// becomes a flat thirteen, while without G it makes a major chord augmented. kHasFifth stays set
// in either case.
void MCIdentifyChord::AnalyzeFifth() {
  bool perfect = false;
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kFifth)) continue;
    m_info.SetBit(kHasFifth, 1);
    if (m_degrees[i].GetQuality() == Utils::kPerfect) perfect = true;
  }
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    DEGREE& d = m_degrees.ElementAt(i);
    if (!d.Has(kFifth) || d.GetQuality() != Utils::kAugmented) continue;
    if (perfect)
      d.Set(Utils::kMinor, kSixth | kThirteenth);  // a flat thirteen beside the fifth
    else if (Q() == kQualityMajor)
      m_info.SetQuality(kQualityAugmented);
    else if (Q() == kQualityMinor)
      m_info.SetBit(kMinorSharpFive, 1);
  }
  // Runs after the augmented pass: if that has made the chord augmented, a diminished fifth
  // without a perfect one changes neither quality nor flags.
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    DEGREE& d = m_degrees.ElementAt(i);
    if (!d.Has(kFifth) || d.GetQuality() != Utils::kDiminished) continue;
    if (perfect)
      d.Set(Utils::kAugmented, kFourth | kEleventh);  // a sharp eleven beside the fifth
    else if (Q() == kQualityMinor)
      m_info.SetQuality(kQualityDiminished);
    else if (Q() == kQualityMajor)
      m_info.SetBit(kMajorFlatFive, 1);
  }
}

void MCIdentifyChord::AnalyzeSeventh() {
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kSeventh)) continue;
    m_info.SetBit(kHasSeventh, 1);
    if (m_degrees[i].GetQuality() != Utils::kMajor) continue;
    m_info.SetBit(kMajorSeventh, 1);
    // A diminished chord with a major seventh does not get this bit; it goes to the diminished
    // rules, where FormatDiminishedSeventh reads kMajorSeventh.
    if (Q() == kQualityMinor) m_info.SetBit(kMinorMajorSeventh, 1);
  }
}

void MCIdentifyChord::AnalyzeSecond() {
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kSecond)) continue;
    m_info.SetBit(kHasNinth, 1);
    m_info.SetBit(kHasSecond, 1);
    if (m_degrees[i].GetQuality() == Utils::kMinor) m_info.SetBit(kFlatNine, 1);
    if (m_degrees[i].GetQuality() == Utils::kAugmented) m_info.SetBit(kSharpNine, 1);
  }
}

// The first fourth in list order decides kSharpEleven: with F before F# above C the eleventh
// counts as natural. AnalyzeSixth treats the flat thirteen the same way, whereas AnalyzeSecond
// records the flat and the sharp nine side by side.
void MCIdentifyChord::AnalyzeFourth() {
  bool first = true;
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kFourth)) continue;
    m_info.SetBit(kHasEleventh, 1);
    m_info.SetBit(kHasFourth, 1);
    if (first && m_degrees[i].GetQuality() == Utils::kAugmented) m_info.SetBit(kSharpEleven, 1);
    first = false;
  }
}

void MCIdentifyChord::AnalyzeSixth() {
  bool first = true;
  for (int i = 0; i < m_degrees.GetSize(); ++i) {
    if (!m_degrees[i].Has(kSixth)) continue;
    m_info.SetBit(kHasThirteenth, 1);
    m_info.SetBit(kHasSixth, 1);
    if (first && m_degrees[i].GetQuality() == Utils::kMinor) m_info.SetBit(kFlatThirteen, 1);
    first = false;
  }
}

// Moves the root without rebuilding degrees or facts, so it suits a rule that writes its text at
// once. The rules use it for the augmented triad and the diminished seventh, whose evenly spaced
// notes can each be the root.
void MCIdentifyChord::MakeLowestRoot() { m_root = GetLowestNote(); }

ECBase* MCIdentifyChord::GetRootPitch(MCPitch& pitch) {
  if (MCPitch* spelling = SpellingOf(m_root)) pitch = *spelling;
  return m_root;
}

// Call it after GetChordName: with inversions off, the answer hangs on kSlashBass, which a slash
// rule sets during naming and a re-root clears.
int MCIdentifyChord::HasBassNote() {
  if (!m_options.inversions && !(m_options.slash && F(kSlashBass))) return 0;
  ECBase* lowest = GetLowestNote();
  if (!m_root || !lowest || lowest == m_root) return 0;
  MCPitch* root = SpellingOf(m_root);
  MCPitch* bass = SpellingOf(lowest);
  if (!root || !bass) return 0;
  MCPitchUtils utils;
  return Is(utils.UnorderedPCInterval(*root, *bass), Utils::kPerfect, 0) ? 0 : 1;
}

// pitch is written only when the bass differs from the root, yet the lowest note is returned in
// both cases, or null when there is none.
ECBase* MCIdentifyChord::GetBassPitch(MCPitch& pitch) {
  ECBase* lowest = GetLowestNote();
  if (m_root && lowest && lowest != m_root)
    if (MCPitch* spelling = SpellingOf(lowest)) pitch = *spelling;
  return lowest;
}
