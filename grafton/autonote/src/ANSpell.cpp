/*
 * Chooses the written letter and alteration for the notes of a measure and keeps the accidental
 * signs in step with them. AddAccidentalsToMeasure drives the work for each voice: SpellHorizontal
 * follows the line between m_previous and m_next, SpellVertical then settles the other chord notes
 * against their neighbours and the chord's root, and FixUpAccidentals adds, hides or removes
 * signs. m_keyVectors is valid only while a voice is being spelled, m_inBar and m_chords serve one
 * measure, and m_kept and m_lineEnds carry choices into later measures. Transposition shifts
 * finished spellings by m_transpose and reruns the sign step.
 */
#include "grafton/ANSpell.h"

#include "AutonoteIds.h"
#include "AutonoteRoom.h"
#include "AutonoteTies.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "AutonoteLock.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/CTie.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/DCsqData.h"

namespace an = autonote;

namespace {

// The last measure before the given one among the staff's children (the
// last of all where it is not one of them). The children are passed over by
// address alone, without asking each its kind: a loaded score spells every
// measure, and each look reaches back over all the measures before.
ECBase* SpMeasureBefore(ECStaff* staff, ECBase* measure) {
  CTypedPtrList<MCEventList, ECBase*>* measures = staff->GetChildren();
  if (!measures) return nullptr;
  POSITION pos = measures->GetHeadPosition();
  POSITION at = nullptr;
  while (pos) {
    at = pos;
    if (measures->GetNext(pos) == measure) break;
    at = nullptr;
  }
  pos = at ? at : measures->GetTailPosition();
  // GetPrev hands back the element at pos and steps pos back, so this call passes over the given
  // measure itself. Without a match the walk starts at the last child instead.
  if (at) measures->GetPrev(pos);
  while (pos) {
    ECBase* c = measures->GetPrev(pos);
    if (c->GetEventId() == an::kMeasureId) return c;
  }
  return nullptr;
}

enum : int { kAccidentalId = 1, kChordSymbolId = 13, kNoTrack = 2047, kByKey = 15 };

const char kCMajor[7] = {0, 2, 4, 5, 7, 9, 11};
// The letters the key's accidental codes move: 0-6 sharps F C G D A E B,
// 7-13 flats B E A D G C F.
const int kSharpLetter[7] = {3, 0, 4, 1, 5, 2, 6};
const int kFlatLetter[7] = {6, 2, 5, 1, 4, 0, 3};
// The second vector: likely raised and lowered letters of the key.
const char kSecondBase[7] = {1, 2, 4, 6, 8, 9, 11};
const int kSecondSharp[7] = {5, 2, 6, 3, 0, 4, 1};
const int kSecondFlat[7] = {1, 4, 0, 3, 6, 2, 5};

// The semitones from one key up to the pitch class of another, 0-11, for
// any two keys of a byte: unsigned, and never a negative remainder for keys
// far apart (the spelling asks it of every note of every chord).
inline int SemitonesAbove(int from, int to) { return (int)((unsigned)(to - from + 12 * 22) % 12u); }

bool IsNoteKind(ECBase* e) {
  const int id = e->GetEventId();
  return id == an::kNoteId || id == an::kGraceNoteId;
}

DCsvNotate* NotateOf(ECBase* e) { return e ? KindCast<DCsvNotate>(e->GetData(2, 0)) : nullptr; }

// The MIDI key of a note's engine data; false when it has none (a written
// continuation of a tie).
bool MidiOf(ECBase* note, unsigned char& midi) {
  auto* engine = note ? KindCast<DCsqMidi>(note->GetData(0, 0)) : nullptr;
  if (!engine) return false;
  midi = engine->GetMidiData().GetDataByte1();
  return true;
}

// The MIDI key of a note, or of a chord's lowest note; -1 without one.
int LowestMidi(ECBase* e) {
  unsigned char midi;
  if (e->GetEventId() != an::kChordId) return IsNoteKind(e) && MidiOf(e, midi) ? midi : -1;
  int lowest = -1;
  if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (c->GetEventId() == an::kNoteId && MidiOf(c, midi) && (lowest < 0 || midi < lowest)) lowest = midi;
    }
  return lowest;
}

ECBase* AccidentalChild(ECBase* note) {
  CTypedPtrList<MCEventList, ECBase*>* children = note->GetChildren();
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c->GetEventId() == kAccidentalId) return c;
  }
  return nullptr;
}

ECBase* GraceChild(ECBase* note) {
  CTypedPtrList<MCEventList, ECBase*>* children = note->GetChildren();
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c->GetEventId() == an::kGraceNoteId) return c;
  }
  return nullptr;
}

// The alteration an accidental type shows (types 5-9 the second forms);
// false for a type above 9.
bool AlterationOfType(int type, int& alteration) {
  // The second forms repeat the order of the first, so the remainder by 5 folds them together:
  // type 6 gives index 1, an alteration of -1.
  static const int kAlteration[5] = {1, -1, 2, -2, 0};
  if (type > 9) return false;
  alteration = kAlteration[type % 5];
  return true;
}

int TrackOf(ECBase* e) {
  MCVoiceTrack* word = e->GetVoiceTrack();
  if (!word || (word->GetValue() & 0x8000)) return kNoTrack;
  return e->GetTrack();
}

void AddGraces(ECBase* e, CTypedPtrList<MCEventList, ECBase*>& out, int depth) {
  if (depth == 0) return;
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* c = children->GetNext(pos);
    if (c->GetEventId() == an::kGraceNoteId) out.AddTail(c);
    AddGraces(c, out, depth - 1);
  }
}

}  // namespace

// A dirty m_previous stands for no earlier note; each voice starts from that state unless a line
// end is found for it.
ANSpell::ANSpell() { m_previous.SetDirty(1); }
ANSpell::ANSpell(const ANSpell& other) = default;
ANSpell& ANSpell::operator=(const ANSpell& other) = default;
ANSpell::~ANSpell() = default;

// Replaces what is stored for the listed staves with the other object's entries, both line ends
// and kept spellings. Entries of staves not listed stay as they are.
void ANSpell::TakeLineEnds(const ANSpell& other, const std::vector<const ECBase*>& staves) {
  auto of = [&](const LineEnd& end) { return std::find(staves.begin(), staves.end(), end.staff) != staves.end(); };
  m_lineEnds.erase(std::remove_if(m_lineEnds.begin(), m_lineEnds.end(), of), m_lineEnds.end());
  for (const LineEnd& end : other.m_lineEnds)
    if (of(end)) m_lineEnds.push_back(end);
  auto kept = [&](const Kept& k) { return std::find(staves.begin(), staves.end(), k.staff) != staves.end(); };
  m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), kept), m_kept.end());
  for (const Kept& k : other.m_kept)
    if (kept(k)) m_kept.push_back(k);
}

// Remembers the first spelling an out-of-key pitch class gets on a staff; later ones do not
// overwrite it. With follow set, a different spelling is turned back to the remembered one: if
// pitch class 6 was first kept as F sharp, a later G flat is set again with alteration 1. It needs
// m_keyVectors and does nothing for notes of the key.
void ANSpell::KeepSpelling(unsigned char midi, MCPitch& spelling, bool follow) {
  int alteration = 0;
  if (!m_keyVectors.key || IsMidiPitchInIntervalVector(m_keyVectors.major, midi, alteration)) return;
  const int pc = midi % 12;
  auto at = std::find_if(m_kept.begin(), m_kept.end(),
                         [&](const Kept& k) { return k.staff == m_staff && k.pitchClass == pc; });
  if (at == m_kept.end()) {
    m_kept.push_back(Kept{m_staff, pc, spelling.GetAccidental()});
  } else if (follow && at->alteration != spelling.GetAccidental()) {
    spelling.SetPitch(midi, at->alteration, 1);
  }
}

// Names a pitch by its distance above the root. Root A has pitch class 9 and letter 5; key 61 lies
// 4 semitones above, which is 2 steps, so the letter is (5 + 2) % 7 = 0 and the alteration 1, C
// sharp. Letter and alteration are written even when the result is false, and FindRoot relies on
// that to price such names.
bool ANSpell::AlterationAbove(const Root& root, int midi, int& alteration, int& letter) {
  // Steps above the root by semitones: a tritone is a diminished fifth
  // unless a perfect fifth stands, eight semitones an augmented fifth over
  // a major third without one, nine a diminished seventh in a diminished
  // chord.
  static const int kSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
  const bool* present = root.present;
  const int semitones = SemitonesAbove(root.pitchClass, midi);
  int steps = kSteps[semitones];
  if (semitones == 6 && present[7]) steps = 3;
  if (semitones == 8 && present[4] && !present[7] && !present[3]) steps = 4;
  if (semitones == 9 && present[3] && present[6] && !present[7]) steps = 6;
  letter = (int)((unsigned)(root.letter + steps) % 7u);
  const int a = SemitonesAbove(kCMajor[letter], midi);
  alteration = a > 6 ? a - 12 : a;
  return std::abs(alteration) <= 2;
}

const ANSpell::Kept* ANSpell::KeptFor(int pitchClass) const {
  const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                 [&](const Kept& k) { return k.staff == m_staff && k.pitchClass == pitchClass; });
  return kept != m_kept.end() ? &*kept : nullptr;
}

// Finds the chord note that best serves as root, and the letter to write it with. It needs at
// least two notes and a key in m_keyVectors. A ring of memos holds earlier results; a chord with
// more notes than a memo can store is worked out each time.
bool ANSpell::FindRoot(const std::vector<int>& midis, Root& root) {
  if (midis.size() < 2 || !m_keyVectors.key) return false;
  const int count = (int)midis.size();
  const bool memorable = count <= (int)std::size(m_rootMemos[0].midis);
  RootMemo* memo = nullptr;
  if (memorable)
    for (int i = 0; i < m_rootMemoCount; ++i) {
      RootMemo& same = m_rootMemos[i];
      if (same.count != count || !std::equal(midis.begin(), midis.end(), same.midis) ||
          !std::equal(std::begin(same.major), std::end(same.major), m_keyVectors.major))
        continue;
      // named stays false for a chord whose root was tied. That answer does not depend on the kept
      // spellings, so it is returned at once.
      if (!same.named) return false;
      // The kept spelling can sway the letter, so the stored root is used only if the staff's
      // spelling for it is the same as when it was found.
      const Kept* kept = KeptFor(same.root.pitchClass);
      if ((kept != nullptr) == same.keptFound && (!kept || kept->alteration == same.keptAlteration)) {
        root = same.root;
        return same.found;
      }
      memo = &same;  // found again below, with the spelling kept now
      break;
    }
  if (memorable && !memo) {
    memo = &m_rootMemos[m_rootMemoNext];
    m_rootMemoNext = (m_rootMemoNext + 1) % (int)std::size(m_rootMemos);
    m_rootMemoCount = std::min(m_rootMemoCount + 1, (int)std::size(m_rootMemos));
  }
  // Filled in before the search, so that an early return for a tie leaves a memo that gives the
  // same answer next time.
  if (memo) {
    *memo = RootMemo();
    memo->count = count;
    std::copy(midis.begin(), midis.end(), memo->midis);
    std::copy(std::begin(m_keyVectors.major), std::end(m_keyVectors.major), memo->major);
  }
  // The note the others lie a third, fifth or seventh above; the lowest
  // among equals.
  static const int kWeight[12] = {0, -1, -1, 2, 2, -1, 1, 2, 1, -1, 1, 1};
  int best = INT_MIN, rootMidi = -1;
  bool tied = false;
  for (int r : midis) {
    int score = 0;
    // For keys 60, 64 and 67, root 60 scores 2 + 2 = 4, root 64 scores 1 + 2 = 3 and root 67
    // scores -1 - 1 = -2, so 60 becomes the root.
    for (int t : midis) score += kWeight[SemitonesAbove(r, t)];
    // An octave doubling of the current best is no tie; only another pitch class with an equal
    // score is. A better score clears the mark.
    if (score == best && r % 12 != rootMidi % 12) tied = true;
    if (score > best || (score == best && r < rootMidi)) {
      if (score > best) tied = false;
      best = score, rootMidi = r;
    }
  }
  // Notes that read alike from two roots (a bare tritone, a diminished
  // seventh) name no root.
  if (tied) return false;
  if (memo) memo->named = true;
  root = Root();
  root.pitchClass = rootMidi % 12;
  for (int t : midis) root.present[SemitonesAbove(rootMidi, t)] = true;
  auto alterationOn = [](int letter, int pc) {
    int a = (pc - kCMajor[letter] + 12) % 12;
    return a > 6 ? a - 12 : a;
  };
  // The root's letters: the key's own name, else the sharp and the flat one.
  int letters[7];
  int letterCount = 0;
  for (int letter = 0; letter < 7; ++letter) {
    const int a = alterationOn(letter, root.pitchClass);
    // A root that the key itself names has this one candidate and the search ends. Pitch class 8
    // in C major finds none, and so offers both G sharp and A flat.
    if (a == m_keyVectors.major[letter] - kCMajor[letter]) {
      letters[0] = letter;
      letterCount = 1;
      break;
    }
    if (std::abs(a) == 1) letters[letterCount++] = letter;
  }
  // Of the root's names, the one whose tones stay nearest the key: fewest
  // notes off the key, never a double accidental; then the one the staff
  // keeps for the root.
  int fewest = INT_MAX;
  const Kept* kept = KeptFor(root.pitchClass);
  for (int n = 0; n < letterCount; ++n) {
    const int letter = letters[n];
    Root trial = root;
    trial.letter = letter;
    int cost = 0;
    for (int t : midis) {
      int a = 0, l = 0;
      AlterationAbove(trial, t, a, l);
      // Each note off the key costs 2 and the kept name takes off 1, so the kept name decides only
      // between equal counts. In C major, keys 56, 60 and 63 cost 6 when named from G sharp and 4
      // from A flat. A double accidental costs 100, and a best cost of 100 or more means no root
      // is reported.
      cost += std::abs(a) > 1 ? 100 : a != m_keyVectors.major[l] - kCMajor[l] ? 2 : 0;
    }
    if (kept && alterationOn(letter, root.pitchClass) == kept->alteration) --cost;
    if (cost < fewest) fewest = cost, root.letter = letter;
  }
  if (memo) {
    memo->keptFound = kept != nullptr;
    memo->keptAlteration = kept ? kept->alteration : 0;
    memo->found = fewest < 100;
    memo->root = root;
  }
  return fewest < 100;
}

// Respells chord notes by their place above the root. Notes without a MIDI key or notation data
// take no part, and where no root is found the earlier spellings stand.
void ANSpell::SpellFromRoot(std::vector<ECBase*>& notes) {
  std::vector<int>& midis = m_chordMidis;
  std::vector<ECBase*>& spelled = m_spelledNotes;
  midis.clear();
  spelled.clear();
  for (ECBase* n : notes) {
    unsigned char midi;
    if (MidiOf(n, midi) && NotateOf(n)) midis.push_back(midi), spelled.push_back(n);
  }
  Root root;
  if (!FindRoot(midis, root)) return;
  for (size_t i = 0; i < spelled.size(); ++i) {
    int a = 0, l = 0;
    // A key doubled at the unison keeps the spelling apart from the first.
    if (std::find(midis.begin(), midis.begin() + (long)i, midis[i]) != midis.begin() + (long)i) continue;
    // A tone that would need a double accidental keeps the spelling it came with.
    if (!AlterationAbove(root, midis[i], a, l) || std::abs(a) > 1) continue;
    MCPitch& spelling = NotateOf(spelled[i])->GetSpelling();
    if (spelling.GetAccidental() != a || spelling.GetDegree() != l) spelling.SetPitch((BYTE)midis[i], (char)a, 1);
    KeepSpelling((unsigned char)midis[i], spelling, false);
  }
}

void ANSpell::DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter*) { AddAccidentalsToMeasure(staff, measure, 1); }

int ANSpell::InRange(ECBase* element) {
  MCTime* t = element->GetTime();
  return t && *t >= m_rangeStart && *t < m_rangeEnd;
}

// ---------------------------------------------------------------------------
// Interval vectors

void ANSpell::CreateIntervalVector(char* vector, DCsvKey* key, int& degree) {
  // Gives each letter's semitones above C under the key. One sharp, code 0, moves letter 3 from 5
  // to 6. Entries can leave the octave: C flat is -1 and B sharp 12, which is why readers add 12
  // and take the remainder. Without a key, or with one that cancels the previous key, the C major
  // values stand.
  for (int i = 0; i < 7; ++i) vector[i] = kCMajor[i];
  degree = key ? key->GetKeyDegree() : 0;
  if (!key || key->GetCancelPreviousKey()) return;
  const auto& row = key->GetAccidentals();
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    const int code = row[i].code;
    if (code >= 0 && code < 7) ++vector[kSharpLetter[code]];
    if (code >= 7 && code < 14) --vector[kFlatLetter[code - 7]];
  }
}

void ANSpell::CreateMinorIntervalVector(char* vector, DCsvKey* key, int& degree) {
  // Before the key is applied, the entries 1, 6 and 8 read as C sharp, F sharp and G sharp,
  // because the alteration is later taken as the difference from kCMajor at the same letter.
  for (int i = 0; i < 7; ++i) vector[i] = kSecondBase[i];
  degree = ((key ? key->GetKeyDegree() : 0) + 5) % 7;
  if (!key || key->GetCancelPreviousKey()) return;
  const auto& row = key->GetAccidentals();
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    const int code = row[i].code;
    if (code >= 0 && code < 7) ++vector[kSecondSharp[code]];
    if (code >= 7 && code < 14) --vector[kSecondFlat[code - 7]];
  }
}

// Returns 1 with the alteration the matching letter needs. The first matching letter wins, and on
// 0 the alteration is left as it was. Under one sharp, key 66 has pitch class 6, letter 3 holds 6,
// and 6 - 5 gives 1.
int ANSpell::IsMidiPitchInIntervalVector(char* vector, int midi, int& alteration) {
  const int pc = midi % 12;
  for (int i = 0; i < 7; ++i) {
    if ((vector[i] + 12) % 12 == pc) {
      alteration = vector[i] - kCMajor[i];
      return 1;
    }
  }
  return 0;
}

// Climbs in thirds from the key's degree, meeting each of the seven letters once, until one lies a
// semitone from the pitch. In C major, from degree 0 with pitch class 6, E and then G are tried; G
// at 7 is a semitone too high, so the alteration is -1. If none fits, the caller's value stays.
void ANSpell::GetAlteredPitchFromExtension(char* keyVector, int midi, int degree, int& alteration) {
  const int pc = midi % 12;
  for (int step = 1; step <= 7; ++step) {
    const int s = (degree + 2 * step) % 7;
    const int kp = (keyVector[s] + 12) % 12;
    const bool raised = (kp + 1) % 12 == pc;
    const bool lowered = (kp + 11) % 12 == pc;
    if (!raised && !lowered) continue;
    int a = pc - kCMajor[s];
    if (a > 6) a -= 12;
    if (a < -6) a += 12;
    if (a == 2 || a == -2) a = 0;
    if ((s == 2 && raised && pc == 5) || (s == 3 && lowered && pc == 4)) a = 0;
    alteration = a;
    return;
  }
}

// ---------------------------------------------------------------------------
// Spelling by interval

MCPitch ANSpell::SetLikelyPitch(MCPitch& from, unsigned char midi, int vertical) {
  // The distance is split into octaves of 7 steps and a remainder below 12 semitones that picks
  // the steps and the quality. From 60 up to 76, d is 16 and c is 4, a major third of 2 steps;
  // with the octave's 7 that makes 9 steps.
  const int d = (int)midi - (int)from.GetMidiPitch();
  const int c = std::abs(d) % 12;
  const bool down = d < 0;
  const int octaves = std::abs(d) / 12 * 7;
  int steps = 0, quality = MCPitchUtils::kPerfect;
  switch (c) {
    case 0:
      // In a chord, a second note on the same key goes to the next letter as a diminished second,
      // so that the two do not share one letter.
      if (vertical && d == 0) steps = 1, quality = MCPitchUtils::kDiminished;
      break;
    case 1:
      if (down || vertical)
        steps = 1, quality = MCPitchUtils::kMinor;
      else
        quality = MCPitchUtils::kAugmented;
      break;
    case 2: steps = 1, quality = MCPitchUtils::kMajor; break;
    case 3: steps = 2, quality = MCPitchUtils::kMinor; break;
    case 4: steps = 2, quality = MCPitchUtils::kMajor; break;
    case 5: steps = 3; break;
    case 6: steps = 3, quality = MCPitchUtils::kAugmented; break;
    case 7: steps = 4; break;
    case 8:
      // Eight and ten semitones depend on direction: upward they are augmented, as C up to G
      // sharp, and downward minor, as C down to E.
      if (down)
        steps = 5, quality = MCPitchUtils::kMinor;
      else
        steps = 4, quality = MCPitchUtils::kAugmented;
      break;
    case 9: steps = 5, quality = MCPitchUtils::kMajor; break;
    case 10:
      if (down)
        steps = 6, quality = MCPitchUtils::kMinor;
      else
        steps = 5, quality = MCPitchUtils::kAugmented;
      break;
    default: steps = 6, quality = MCPitchUtils::kMajor; break;
  }
  MCPitchUtils::INTERVAL interval(quality, steps + octaves, down ? 1 : 0);
  MCPitchUtils utils;
  return utils.GetPitchFromInterval(from, interval);
}

void ANSpell::SpellAgainstKey(unsigned char midi, DCsvKey* key, int minor, const MCPitch& previous, int next,
                              MCPitch& spelling) {
  char vector[7];
  int degree = 0;
  CreateIntervalVector(vector, key, degree);
  SpellAgainstVector(midi, vector, minor, previous, next, spelling);
}

// Tries names in a fixed order: one in the key, the minor key's leading note, a rare name within a
// stepwise line, a natural, and last a sharp or flat chosen by the movement or by nearness to the
// key. next is a MIDI key, or -1 for none; a dirty previous means there is no earlier note.
void ANSpell::SpellAgainstVector(unsigned char midi, const char* vector, int minor, const MCPitch& previous, int next,
                                 MCPitch& spelling) {
  // Letters C..B on the line of fifths (C 0, G 1, F -1); a sharp adds 7.
  static const int kFifth[7] = {0, 2, 4, -1, 1, 3, 5};
  // The key's seven letters fill seven neighbouring places on the line. C major runs from F at -1
  // to B at 5, so low is -1 and high is 5.
  int low = INT_MAX;
  for (int letter = 0; letter < 7; ++letter)
    low = std::min(low, kFifth[letter] + 7 * (vector[letter] - kCMajor[letter]));
  const int high = low + 6;
  // The raised seventh of the minor key: five fifths above its tonic.
  const int leading = minor ? low + 9 : INT_MIN;
  const int pc = midi % 12;
  struct Name {
    int alteration, fifth, letter;
  };
  // At most one name a letter: kept on the stack, as the note is spelled
  // for every note of a loaded file.
  struct Names {
    Name at[7];
    int count = 0;
    const Name* begin() const { return at; }
    const Name* end() const { return at + count; }
    bool empty() const { return count == 0; }
    const Name& front() const { return at[0]; }
    void push_back(const Name& n) { at[count++] = n; }
  };
  Names names;
  for (int letter = 0; letter < 7; ++letter) {
    int alteration = (pc - kCMajor[letter] + 12) % 12;
    if (alteration > 6) alteration -= 12;
    // For pitch class 6 this yields E raised twice at 18, F sharp at 6 and G flat at -6.
    if (std::abs(alteration) <= 2) names.push_back({alteration, kFifth[letter] + 7 * alteration, letter});
  }
  auto take = [&](const Name& n, int show) { spelling.SetPitch(midi, (char)n.alteration, show); };
  // Names of one pitch lie 12 fifths apart, so at most one falls within the key's seven places. In
  // A minor the leading place is -1 + 9 = 8, which is G sharp at 1 + 7. Only the leading note is
  // passed on with show set to 1.
  for (const Name& n : names)
    if ((n.fifth >= low && n.fifth <= high) || (n.fifth == leading && std::abs(n.alteration) <= 1))
      return take(n, n.fifth == leading);
  // B#, E#, Cb and Fb lie six or more fifths from C.
  auto rare = [](const Name& n) { return n.fifth <= -7 || n.fifth >= 11; };
  // They are written where the line steps through their letter: a whole
  // step on from the letter before, a half step on to the next note
  // (C#-D#-E#-F#, Db-Cb-Bb).
  if (!previous.IsDirty() && next >= 0) {
    const int from = (int)midi - (int)previous.GetMidiPitch(), to = next - (int)midi;
    // From D sharp at 63 through 65 to 66 the steps are 2 and 1, so way is 1; D is letter 1, and 1
    // + 1 is E, so E sharp is written.
    const int way = from == 2 && to == 1 ? 1 : from == -2 && to == -1 ? -1 : 0;
    for (const Name& n : names)
      if (way && std::abs(n.alteration) == 1 && rare(n) && (previous.GetDegree() + way + 7) % 7 == n.letter)
        return take(n, 1);
  }
  Names plain;
  for (const Name& n : names)
    if (std::abs(n.alteration) <= 1 && !rare(n)) plain.push_back(n);
  for (const Name& n : plain)
    if (n.alteration == 0) return take(n, 1);
  if (plain.empty()) return take(names.front(), 1);
  const Name* sharp = nullptr;
  const Name* flat = nullptr;
  for (const Name& n : plain) (n.alteration > 0 ? sharp : flat) = &n;
  if (!sharp || !flat) return take(sharp ? *sharp : *flat, 1);
  const int step = previous.IsDirty() ? 0 : (int)midi - (int)previous.GetMidiPitch();
  // A semitone step takes a sharp going up and a flat going down, unless the line turns straight
  // back: 67, 68, 67 gives A flat in the middle, while 69, 68, 69 gives G sharp.
  if (step == 1 || step == -1) {
    const bool returns = next == (int)midi - step;
    return take((step == 1) != returns ? *sharp : *flat, 1);
  }
  auto distance = [&](const Name& n) { return n.fifth < low ? low - n.fifth : n.fifth > high ? n.fifth - high : 0; };
  const int ds = distance(*sharp), df = distance(*flat);
  if (ds != df) return take(ds < df ? *sharp : *flat, 1);
  // In C major G sharp at 8 and A flat at -4 are both 3 places outside the key; low + 1 is 0
  // there, so the flat is taken. One sharp makes it 1 and turns ties to sharps.
  take(low + 1 > 0 ? *sharp : *flat, 1);  // a sharp key leans to sharps
}

// Replaces a spelling that makes an unwanted interval with the reference, keeping the pitch. C
// with D sharp above is an augmented second, size 1 and neither major nor minor, so SetLikelyPitch
// reads the 3 semitones as a minor third and gives E flat.
void ANSpell::CorrectBadInterval(MCPitch& from, MCPitch& spelling, int vertical) {
  MCPitchUtils utils;
  MCPitchUtils::INTERVAL interval = utils.UnorderedInterval(from, spelling);
  const int q = interval.GetQuality();
  const bool perfectish =
      q == MCPitchUtils::kPerfect || q == MCPitchUtils::kAugmented || q == MCPitchUtils::kDiminished;
  const bool majmin = q == MCPitchUtils::kMajor || q == MCPitchUtils::kMinor;
  bool bad = false;
  switch (interval.GetSize() % 7) {
    case 0: bad = !perfectish || (vertical && interval.GetSize() == 0); break;
    case 1:
    case 2:
    case 6: bad = !majmin; break;
    case 3: bad = q != MCPitchUtils::kPerfect && q != MCPitchUtils::kAugmented; break;
    case 4: bad = !perfectish; break;
    default: bad = !majmin && q != MCPitchUtils::kAugmented; break;
  }
  if (bad) spelling = SetLikelyPitch(from, spelling.GetMidiPitch(), vertical);
}

// Returns 1 only when the note belongs to the key, and then sets the reference to it as well. A 0
// tells SpellVertical to check the interval with CorrectBadInterval. After the key comes the
// second vector, and after that either the climb in thirds or, where the reference is usable, the
// likely interval from m_previous.
int ANSpell::_SpellByKey(unsigned char midi, MCPitch& spelling, MCPitch& reference, DCsvKey* key) {
  char second[7], keyVector[7];
  int secondDegree = 0, degree = 0, alteration = 0;
  if (key && key == m_keyVectors.key) {
    std::copy(m_keyVectors.major, m_keyVectors.major + 7, keyVector);
    std::copy(m_keyVectors.second, m_keyVectors.second + 7, second);
    degree = m_keyVectors.degree;
    secondDegree = m_keyVectors.secondDegree;
  } else {
    CreateMinorIntervalVector(second, key, secondDegree);
    CreateIntervalVector(keyVector, key, degree);
  }
  if (IsMidiPitchInIntervalVector(keyVector, midi, alteration)) {
    spelling.SetPitch(midi, (char)alteration, 0);
    reference = spelling;
    return 1;
  }
  if (IsMidiPitchInIntervalVector(second, midi, alteration)) {
    spelling.SetPitch(midi, (char)alteration, 1);
    return 0;
  }
  if (reference.IsDirty()) {
    alteration = 0;
    GetAlteredPitchFromExtension(keyVector, midi, degree, alteration);
    spelling.SetPitch(midi, (char)alteration, 1);
  } else {
    spelling = SetLikelyPitch(m_previous, midi, 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Spelling of the elements of a measure

void ANSpell::FlattenList(EventList& in, EventList& out, unsigned) {
  // Into an empty out directly: its order is then the collected order.
  EventList spare;
  EventList& collected = out.IsEmpty() ? out : spare;
  bool added = false;
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    const int id = e->GetEventId();
    if (id == an::kNoteId || id == an::kChordId) collected.AddTail(e);
  }
  // Elements come in kind by kind: the measure's own notes and chords, then the members of
  // tuplets, then grace notes. The list is therefore sorted once if one of the later kinds was
  // added; otherwise the order of in stands.
  for (POSITION pos = in.GetHeadPosition(); pos;) {
    ECBase* e = in.GetNext(pos);
    if (e->GetEventId() != an::kTupletId || !e->GetChildren()) continue;
    for (POSITION c = e->GetChildren()->GetHeadPosition(); c;) {
      ECBase* child = e->GetChildren()->GetNext(c);
      const int id = child->GetEventId();
      if (id == an::kNoteId || id == an::kChordId) collected.AddTail(child), added = true;
    }
  }
  // Grace notes are gathered apart, since adding them to collected during the walk would make the
  // walk run on into them.
  EventList graces;
  for (POSITION pos = collected.GetHeadPosition(); pos;) AddGraces(collected.GetNext(pos), graces, 3);
  if (!graces.IsEmpty()) added = true;
  collected.AddTail(&graces);
  if (added) collected.Sort();
  if (&collected != &out) out.AddTail(&collected);
}

// With spell at 1 the notes are spelled and then given signs; with 0, as after a transposition,
// the spellings on a pitched staff stand and only the signs are redone. A measure whose spelling
// is not dirty is left alone, and the flag is cleared at the end.
void ANSpell::AddAccidentalsToMeasure(ECStaff* staff, ECMeasure* measure, int spell) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!staff || !data || !data->SpellingDirty()) return;
  EventList list;
  if (measure->GetChildren()) FlattenList(*measure->GetChildren(), list, 0);
  CArray<BYTE, BYTE>& voices = data->GetVoiceTable();
  // The measure before this one on the staff, looked for once and only
  // where a line of the staff may go on from it.
  ECBase* before = nullptr;
  bool beforeKnown = false;
  m_staff = staff;
  m_chords.clear();
  for (INT_PTR i = 0; i < voices.GetSize(); ++i) {
    const unsigned voice = voices[i];
    m_previous.SetDirty(1);
    // The line goes on from the voice's last note in the measure before.
    if (!beforeKnown && std::any_of(m_lineEnds.begin(), m_lineEnds.end(),
                                    [&](const LineEnd& end) { return end.staff == staff && end.voice == voice; })) {
      before = SpMeasureBefore(staff, measure);
      beforeKnown = true;
    }
    // The stored end counts only if its measure is the one directly before; otherwise m_previous
    // stays dirty and the voice begins afresh.
    for (const LineEnd& end : m_lineEnds)
      if (before && end.staff == staff && end.voice == voice && end.measure == before) m_previous = end.pitch;
    EventList voiceList;
    GetDataByVoice(voiceList, list, voice, 0);
    if (voiceList.IsEmpty()) continue;
    const unsigned char hand = staff->GetStaffType() == an::kGrandStaff && voice > 3 ? an::kLower : an::kUpper;
    ECKey* key = staff->GetKeyAtTime(*measure->GetTime(), hand);
    if (!key) continue;
    if (staff->GetStaffType() == an::kDrumStaff) {
      SpellPercussion(voiceList);
      continue;
    }
    // Notes spelled on a drum staff before (the staff's kind changed, or
    // such a change was undone) leave the map's place and notehead and are
    // spelled again by their pitch; a notehead the user chose stays.
    auto pitched = [](ECBase* note) {
      auto* noteData = KindCast<DCsvNote>(note->GetData(2, 0));
      if (!noteData || !noteData->GetSpelling().IsPercussion()) return;
      noteData->GetSpelling().SetPercussion(0);
      noteData->SetNoteheadStyle(0, 0);
      noteData->SetSpellingDirty(1);
    };
    for (POSITION pos = voiceList.GetHeadPosition(); pos;) {
      ECBase* e = voiceList.GetNext(pos);
      if (!InRange(e)) continue;
      if (IsNoteKind(e))
        pitched(e);
      else if (e->GetEventId() == an::kChordId && e->GetChildren())
        for (POSITION c = e->GetChildren()->GetHeadPosition(); c;) {
          ECBase* child = e->GetChildren()->GetNext(c);
          if (IsNoteKind(child)) pitched(child);
        }
    }
    if (spell == 1) {
      // The key's data is not changed while the voice is spelled: its
      // vectors are worked out once for the voice's notes.
      struct Keeping {
        KeyVectors& kept;
        explicit Keeping(KeyVectors& vectors, DCsvKey* key) : kept(vectors) {
          kept.key = key;
          if (!key) return;
          CreateIntervalVector(kept.major, key, kept.degree);
          CreateMinorIntervalVector(kept.second, key, kept.secondDegree);
        }
        // The key pointer is dropped on leaving the block, so that code running later does not
        // take the vectors for current ones.
        ~Keeping() { kept.key = nullptr; }
      } keeping(m_keyVectors, KindCast<DCsvKey>(key->GetData(2, 0)));
      // The measure's chords, of every voice: a note outside the key is
      // spelled as the interval it makes with the chord sounding.
      if (m_chords.empty())
        for (POSITION pos = list.GetHeadPosition(); pos;) {
          ECBase* e = list.GetNext(pos);
          if (e->GetEventId() != an::kChordId || !e->GetChildren() || !e->GetTime()) continue;
          std::vector<int>& midis = m_chordMidis;
          midis.clear();
          for (POSITION c = e->GetChildren()->GetHeadPosition(); c;) {
            unsigned char midi;
            if (MidiOf(e->GetChildren()->GetNext(c), midi)) midis.push_back(midi);
          }
          Root root;
          // FindRoot needs m_keyVectors, which is why the chords are named inside the voice loop.
          // Once the list holds a root, the voices after this one use it as it is.
          if (FindRoot(midis, root)) {
            root.time = e->GetTime()->GetSeconds();
            m_chords.push_back(root);
          }
        }
      // 3 lies outside the alterations -2 to 2 and marks a pitch class not yet spelled in this
      // voice's measure.
      std::fill(std::begin(m_inBar), std::end(m_inBar), (char)3);
      for (POSITION pos = voiceList.GetHeadPosition(); pos;) {
        ECBase* e = voiceList.GetNext(pos);
        // pos already stands at the following element here, so m_next is that element's lowest
        // key, or -1 at the voice's end.
        m_next = pos ? LowestMidi(voiceList.GetAt(pos)) : -1;
        if (InRange(e)) SpellHorizontal(e, key);
      }
      m_next = -1;
      if (!m_previous.IsDirty()) {
        // Notes where the voice's line stopped, for the measure after this one. An entry for the
        // same staff and voice is overwritten, not added to.
        auto at = std::find_if(m_lineEnds.begin(), m_lineEnds.end(),
                               [&](const LineEnd& end) { return end.staff == staff && end.voice == voice; });
        if (at == m_lineEnds.end()) at = m_lineEnds.insert(at, LineEnd{staff, voice, nullptr, MCPitch()});
        at->measure = measure;
        at->pitch = m_previous;
      }
      // Runs after the whole line has been spelled, as each chord's other notes are measured from
      // the lowest note, which SpellHorizontal has dealt with.
      for (POSITION pos = voiceList.GetHeadPosition(); pos;) {
        ECBase* e = voiceList.GetNext(pos);
        if (InRange(e)) SpellVertical(e, key);
      }
    }
    FixUpAccidentals(voiceList, key);
  }
  data->SetSpellingDirty(0);
}

// Spells a single note, or only the lowest note of a chord; the chord's other notes are left for
// SpellVertical. A spelling made by the rules becomes m_previous for the next element. The result
// is 0 where a chord has no note with a MIDI key or the note has no notation data.
int ANSpell::SpellHorizontal(ECBase* element, ECKey* key) {
  ECBase* note = element;
  if (element->GetEventId() == an::kChordId) {
    // The chord's lowest note by the MIDI key it plays.
    note = nullptr;
    int lowest = 256;
    CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* c = children->GetNext(pos);
      unsigned char midi;
      if (c->GetEventId() == an::kNoteId && MidiOf(c, midi) && midi < lowest) note = c, lowest = midi;
    }
    if (!note) return 0;
  }
  DCsvNotate* data = NotateOf(note);
  if (!data) return 0;
  if (!data->SpellingDirty()) return 1;
  auto* noteData = KindCast<DCsvNote>(data);
  if (noteData && noteData->IsUserSpelled() && SpellByUser(note, key)) {
    data->SetSpellingDirty(0);
    return 1;
  }
  unsigned char midi;
  // A written continuation has no MIDI key of its own and takes the spelling of its tie's head.
  if (!MidiOf(note, midi)) return SpellByTiePartner(note);
  auto* keyData = KindCast<DCsvKey>(key->GetData(2, 0));
  MCPitch& spelling = data->GetSpelling();
  if (keyData && keyData == m_keyVectors.key)
    SpellAgainstVector(midi, m_keyVectors.major, key->GetMode(), m_previous, m_next, spelling);
  else
    SpellAgainstKey(midi, keyData, key->GetMode(), m_previous, m_next, spelling);
  // A line moving by semitones through the note (on, or on into the next
  // measure) keeps the rule's spelling; elsewhere the pitch class keeps the
  // spelling it has on the staff.
  int inKey = 0;
  if (note == element && keyData && keyData == m_keyVectors.key &&
      !IsMidiPitchInIntervalVector(m_keyVectors.major, midi, inKey)) {
    // Both steps are in semitones, with 0 where there is no neighbour, so a missing one does not
    // count as a step. 60, 61, 62 gives 1 and 1, which is passing and stepping; 60, 61, 60 gives 1
    // and -1, which is stepping only.
    const int from = m_previous.IsDirty() ? 0 : (int)midi - (int)m_previous.GetMidiPitch();
    const int to = m_next < 0 ? 0 : m_next - (int)midi;
    const bool passing = (from == 1 || from == -1) && (m_next < 0 || to == from);
    const bool stepping = from == 1 || from == -1 || to == 1 || to == -1;
    // The chord sounding, else the measure's first: the note is the
    // interval it makes above the chord's root.
    const Root* chord = nullptr;
    const float at = element->GetTime() ? element->GetTime()->GetSeconds() : 0.0f;
    for (const Root& r : m_chords)
      if (!chord || r.time <= at) chord = &r;
    int a = 0, l = 0;
    char& inBar = m_inBar[midi % 12];
    // The choices in order: the measure's earlier spelling of the pitch class, unless a semitone
    // step touches the note; then the name above the chord's root, unless the note is passing;
    // then, without a step, the staff's kept name. If none applies, the spelling found against the
    // key stands.
    if (!stepping && inBar != 3) {
      // Spelled so before in the bar.
      spelling.SetPitch(midi, inBar, 1);
    } else if (!passing && chord && AlterationAbove(*chord, midi, a, l) && std::abs(a) <= 1) {
      spelling.SetPitch(midi, (char)a, 1);
      KeepSpelling(midi, spelling, false);
    } else if (!stepping) {
      KeepSpelling(midi, spelling, true);
    }
    if (inBar == 3) inBar = spelling.GetAccidental();
  }
  m_previous = spelling;
  return 1;
}

// Spells the chord's notes other than the lowest in child order, each checked against the one
// spelled before it, and then lets the chord's root have the last word. Notes marked as spelled by
// the user stay out of that last pass.
int ANSpell::SpellVertical(ECBase* element, ECKey* key) {
  if (element->GetEventId() != an::kChordId) return 1;
  auto* chordData = KindCast<DCsvChord>(element->GetData(2, 0));
  if (!chordData) return 0;
  // The lowest note by the MIDI key it plays, as SpellHorizontal chose it.
  ECBase* lowestNote = nullptr;
  int lowest = 256;
  CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* c = children->GetNext(pos);
    unsigned char midi;
    if (c->GetEventId() == an::kNoteId && MidiOf(c, midi) && midi < lowest) lowestNote = c, lowest = midi;
  }
  // The notes the key and the user leave to the notation, spelled from the
  // chord's root once the pass below is done.
  std::vector<ECBase*>& free = m_freeNotes;
  free.clear();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* c = children->GetNext(pos);
    auto* noteData = IsNoteKind(c) ? KindCast<DCsvNote>(c->GetData(2, 0)) : nullptr;
    // Collected before the pass below, because that pass clears the dirty flag this test reads.
    if (noteData && noteData->SpellingDirty() && !noteData->IsUserSpelled()) free.push_back(c);
  }
  MCPitch reference;
  if (DCsvNotate* low = NotateOf(lowestNote)) reference = low->GetSpelling();
  auto* keyData = KindCast<DCsvKey>(key->GetData(2, 0));
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* c = children->GetNext(pos);
    if (!IsNoteKind(c)) continue;
    DCsvNotate* data = NotateOf(c);
    if (!data) continue;
    unsigned char midi;
    if (!MidiOf(c, midi)) {
      if (SpellByTiePartner(c)) data->SetSpellingDirty(0);
      continue;
    }
    if (c == lowestNote || !data->SpellingDirty()) continue;
    auto* noteData = KindCast<DCsvNote>(data);
    if (noteData && noteData->IsUserSpelled() && SpellByUser(c, key)) {
      data->SetSpellingDirty(0);
      continue;
    }
    MCPitch& spelling = data->GetSpelling();
    // Without a usable reference the note is spelled by the key and becomes the reference.
    // Otherwise only a note outside the key is checked for an unwanted interval.
    if (reference.IsDirty()) {
      _SpellByKey(midi, spelling, reference, keyData);
      reference = spelling;
    } else if (!_SpellByKey(midi, spelling, reference, keyData)) {
      CorrectBadInterval(reference, spelling, 1);
    }
    data->SetSpellingDirty(0);
    reference = spelling;
  }
  if (keyData && keyData == m_keyVectors.key) SpellFromRoot(free);
  chordData->SetSpellingDirty(0);
  return 1;
}

// Returns 1 when the user's choice is settled: through the note's accidental if it has one,
// otherwise by the key's own name for the pitch. A pitch outside the key on a note without an
// accidental returns 0, and the caller spells it by rule.
int ANSpell::SpellByUser(ECBase* note, ECKey* key) {
  auto* noteData = KindCast<DCsvNote>(note->GetData(2, 0));
  if (!noteData) return 0;
  if (ECBase* accidental = AccidentalChild(note))
    return SpellByAccidentalChild(noteData, static_cast<ECAccidental*>(accidental), key);
  unsigned char midi;
  if (!MidiOf(note, midi)) return 0;
  char vector[7];
  int degree = 0, alteration = 0;
  CreateIntervalVector(vector, key ? KindCast<DCsvKey>(key->GetData(2, 0)) : nullptr, degree);
  if (!IsMidiPitchInIntervalVector(vector, midi, alteration)) return 0;
  noteData->GetSpelling().SetPitch(midi, (char)alteration, 0);
  return 1;
}

int ANSpell::SpellByAccidentalChild(DCsvNote* noteData, ECAccidental* accidental, ECKey*) {
  auto* data = KindCast<DCsvBase>(accidental->GetData(2, 0));
  ECBase* note = nullptr;
  for (POSITION pos = accidental->GetParents().GetHeadPosition(); pos && !note;) {
    ECBase* p = accidental->GetParents().GetNext(pos);
    if (IsNoteKind(p)) note = p;
  }
  unsigned char midi;
  // The sign is read only while its own data is marked dirty, and the mark is then cleared, so a
  // later call keeps the spelling as it stands.
  if (data && data->SpellingDirty() && note && MidiOf(note, midi)) {
    int alteration;
    if (AlterationOfType(accidental->GetAccidentalType(), alteration))
      noteData->GetSpelling().SetPitch(midi, (char)alteration, 1);
    data->SetSpellingDirty(0);
  }
  return 1;
}

// Copies the spelling from the head of the tie. For a chord each note is handled in turn and its
// flag cleared here; a result of 1 is given for a single note only.
int ANSpell::SpellByTiePartner(ECBase* element) {
  if (IsNoteKind(element)) {
    if (!an::HasTieParent(element)) return _SpellByTiePartner(element, element);
    CTie tie;
    ECBase* head = tie.GetHeadOfTie(static_cast<ECNote*>(element));
    return _SpellByTiePartner(head, element);
  }
  if (element->GetEventId() == an::kChordId && element->GetChildren()) {
    CTie tie;
    for (POSITION pos = element->GetChildren()->GetHeadPosition(); pos;) {
      ECBase* c = element->GetChildren()->GetNext(pos);
      if (!IsNoteKind(c)) continue;
      ECBase* head = an::HasTieParent(c) ? tie.GetHeadOfTie(static_cast<ECNote*>(c)) : c;
      if (_SpellByTiePartner(head, c))
        if (DCsvNotate* data = NotateOf(c)) data->SetSpellingDirty(0);
    }
  }
  return 0;
}

int ANSpell::_SpellByTiePartner(ECBase* head, ECBase* note) {
  // A note that heads its own tie, or is not tied, has nothing to copy from.
  if (!head || head == note) return 0;
  DCsvNotate* from = NotateOf(head);
  DCsvNotate* to = NotateOf(note);
  if (!from || !to) return 0;
  to->GetSpelling() = from->GetSpelling();
  return 1;
}

int ANSpell::SpellPercussion(EventList& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (!InRange(e)) continue;
    if (IsNoteKind(e)) {
      _SpellPercussion(e);
    } else if (e->GetEventId() == an::kChordId && e->GetChildren()) {
      for (POSITION c = e->GetChildren()->GetHeadPosition(); c;) {
        ECBase* child = e->GetChildren()->GetNext(c);
        if (IsNoteKind(child)) _SpellPercussion(child);
      }
    }
  }
  return 1;
}

// Drum notes with a MIDI key get alteration 0 whatever the staff's key. The order matters: the
// pitch has to be set, or copied from the tie's head, before the notehead is looked up from it.
int ANSpell::_SpellPercussion(ECBase* note) {
  auto* data = KindCast<DCsvNote>(note->GetData(2, 0));
  if (!data) return 0;
  unsigned char midi;
  if (MidiOf(note, midi)) {
    data->GetSpelling().SetPitch(midi, 0, 1);
  } else {
    CTie tie;
    ECBase* head = an::HasTieParent(note) ? tie.GetHeadOfTie(static_cast<ECNote*>(note)) : note;
    if (!_SpellByTiePartner(head, note)) return 0;
  }
  data->GetSpelling().SetPercussion(1);
  data->SetNoteheadStyle(data->GetSpelling().GetNoteheadFromPercussionPitch(), 0);
  data->SetSpellingDirty(0);
  return 1;
}

void ANSpell::GetSpellingFromKey(unsigned char midi, MCPitch& out, ECKey* key) {
  char vector[7];
  int degree = 0, alteration = 0;
  CreateIntervalVector(vector, key ? KindCast<DCsvKey>(key->GetData(2, 0)) : nullptr, degree);
  const int pc = midi % 12;
  // Only black keys that belong to the key take its alteration. With one sharp, 66 gives 1; under
  // six sharps, 65 is in the key as E sharp but is a white key, so it gets 0.
  bool white = false;
  for (int i = 0; i < 7; ++i) white = white || kCMajor[i] == pc;
  if (IsMidiPitchInIntervalVector(vector, midi, alteration) && !white)
    out.SetPitch(midi, (char)alteration, 0);
  else
    out.SetPitch(midi, 0, 1);
}

// Gives each selected note alteration 0 without looking at the key, its neighbours or the signs.
// Only elements that are notes themselves are touched, so a selected chord is passed over.
void ANSpell::QuickSpellSelection(ECStaff* staff, EventList& list) {
  const int drums = staff && staff->GetStaffType() == an::kDrumStaff;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (e->GetEventId() != an::kNoteId) continue;
    DCsvNotate* data = NotateOf(e);
    unsigned char midi;
    if (!data || !MidiOf(e, midi)) continue;
    data->GetSpelling().SetPitch(midi, 0, 1);
    if (drums) data->GetSpelling().SetPercussion(1);
  }
}

// ---------------------------------------------------------------------------
// Accidentals

void ANSpell::SetAccidentalsToKey(ACCIDENTAL_HISTORY (*history)[kOctaves], ECKey* key) {
  // The table starts from the key signature in every octave, with kByKey as owner. One sharp
  // leaves letter 3 at 1 in each octave, so an F sharp needs no sign and an F natural does.
  for (int l = 0; l < kLetters; ++l)
    for (int o = 0; o < kOctaves; ++o) history[l][o] = {0, kByKey};
  auto* data = key ? KindCast<DCsvKey>(key->GetData(2, 0)) : nullptr;
  if (!data || data->GetCancelPreviousKey()) return;
  const auto& row = data->GetAccidentals();
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    const int code = row[i].code;
    int letter = -1, alteration = 0;
    if (code >= 0 && code < 7) letter = kSharpLetter[code], alteration = 1;
    if (code >= 7 && code < 14) letter = kFlatLetter[code - 7], alteration = -1;
    if (letter < 0) continue;
    for (int o = 0; o < kOctaves; ++o)
      history[letter][o].alteration = (signed char)(history[letter][o].alteration + alteration);
  }
}

// The history is built anew for each call, that is for one voice in one measure, so a sign lasts
// no longer than its measure. The elements must come in time order, as each note is judged by what
// the ones before it left.
void ANSpell::FixUpAccidentals(EventList& list, ECKey* key) {
  ACCIDENTAL_HISTORY history[kLetters][kOctaves];
  SetAccidentalsToKey(history, key);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (IsNoteKind(e)) {
      _FixUpAccidentals(static_cast<ECNote*>(e), history);
    } else if (e->GetEventId() == an::kChordId && e->GetChildren()) {
      for (POSITION c = e->GetChildren()->GetHeadPosition(); c;) {
        ECBase* child = e->GetChildren()->GetNext(c);
        if (IsNoteKind(child)) _FixUpAccidentals(static_cast<ECNote*>(child), history);
      }
    }
  }
}

void ANSpell::_FixUpAccidentals(ECNote* note, ACCIDENTAL_HISTORY (*history)[kOctaves]) {
  DCsvNotate* data = NotateOf(note);
  if (!data) return;
  MCPitch& spelling = data->GetSpelling();
  if (spelling.IsDirty()) return;
  // A spelling read from a file may hold a letter or octave beyond the
  // history: such a note takes no part in it and keeps what it shows.
  if (spelling.GetDegree() >= kLetters || spelling.GetOctave() >= kOctaves) return;
  ACCIDENTAL_HISTORY& entry = history[spelling.GetDegree()][spelling.GetOctave()];
  bool needed = false;
  // A note tied from an earlier one neither asks for a sign nor changes the history.
  if (!an::HasTieParent(note) || !CTie().FindTieParent(note, 1)) {
    const unsigned voice = VoiceOf(note);
    // With one sharp, a first F natural differs from the entry's 1, gets a sign and sets the entry
    // to 0; the next F natural in that octave needs none, and a following F sharp needs one again.
    if (spelling.GetAccidental() != entry.alteration && (entry.voice == voice || entry.voice == kByKey)) {
      needed = true;
      entry.alteration = spelling.GetAccidental();
      entry.voice = (unsigned char)voice;
    }
  }
  // Notes outside the range have updated the history by now, which the notes inside depend on, but
  // their own signs stay untouched.
  if (!InRange(note)) return;
  if (needed) {
    AddAccidental(note, spelling);
    return;
  }
  ECBase* accidental = AccidentalChild(note);
  if (!accidental) return;
  auto* accData = KindCast<DCsvAccidental>(accidental->GetData(2, 0));
  const int type = static_cast<ECAccidental*>(accidental)->GetAccidentalType();
  const bool secondForm = type >= 5 && type <= 9;
  if (secondForm || (accData && accData->GetCourtesy())) {
    if (accData && accData->IsDirty()) ReportAccidental(note, accidental);
    return;
  }
  // A user-spelled sign is hidden, not removed, so that AddAccidental can show the same one again
  // when it is needed.
  if (accData && accData->IsUserSpelled()) {
    accData->SetHidden(1);
    accData->SetDirty(1);
    ReportAccidental(note, accidental);
    return;
  }
  RemoveAccidental(note, accidental);
}

unsigned char ANSpell::AccidentalType(int alteration) {
  // The reverse of AlterationOfType for the first forms: -1 gives index 1 and type 1, while 1
  // gives index 3 and type 0. An alteration beyond two either way gives 4, the natural.
  static const unsigned char kType[5] = {3, 1, 4, 0, 2};
  return alteration >= -2 && alteration <= 2 ? kType[alteration + 2] : 4;
}

void ANSpell::AddAccidental(ECBase* note, MCPitch& spelling) {
  const unsigned char type = AccidentalType(spelling.GetAccidental());
  ECBase* accidental = AccidentalChild(note);
  if (accidental) {
    auto* acc = static_cast<ECAccidental*>(accidental);
    if (acc->GetAccidentalType() != type && acc->GetAccidentalType() != type + 5) acc->SetAccidentalType(type);
    // A sign the user once hid is shown again where the note needs it.
    if (auto* data = KindCast<DCsvBase>(accidental->GetData(2, 0)); data && data->IsHidden()) {
      data->SetHidden(0);
      data->SetDirty(1);
    }
  } else {
    an::PassLock lock(GetBaseEvent());
    accidental = new ECAccidental(type);
    note->AddChild(accidental, 1);
    auto* data = KindCast<DCsvBase>(accidental->GetData(2, 1));
    if (data && note->GetEventId() == an::kGraceNoteId) {
      data->SetGrace(1);
      data->SetSpellingDirty(0);
    }
  }
  auto* data = KindCast<DCsvBase>(accidental->GetData(2, 0));
  if (data && data->IsDirty()) ReportAccidental(note, accidental);
}

// Requires m_pUpdateRect; both callers test it first.
void ANSpell::GiveBackRoom(ECBase* note) {
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetUpdate(0);
  an::FeedNoteAgain(note, ruler, *m_pUpdateRect);
}

void ANSpell::ReportAccidental(ECBase* note, ECBase* accidental) {
  if (!m_pUpdateRect) return;
  GiveBackRoom(note);
  if (auto* data = KindCast<DCsvBase>(accidental->GetData(2, 0))) data->SetDirty(0);
}

void ANSpell::RemoveAccidental(ECBase* note, ECBase* accidental) {
  an::PassLock lock(GetBaseEvent());
  // The note gives up the room it claims with the sign while the sign is
  // still its child, and is fed again without it.
  if (m_pUpdateRect) GiveBackRoom(note);
  note->RemoveChild(accidental, 1);
}

// Changes only the sign and the note's flag; the spelling itself is not written here. Alteration 0
// gets a sign too, the natural.
void ANSpell::DoEnharmonic(ECBase* note, MCPitch& pitch) {
  if (!note) return;
  const unsigned char type = AccidentalType(pitch.GetAccidental());
  if (ECBase* accidental = AccidentalChild(note)) {
    static_cast<ECAccidental*>(accidental)->SetAccidentalType(type);
    ACDirty dirty(1);
    dirty.AddDirtyType(8);
    dirty.Apply(accidental);
  } else {
    an::PassLock lock(GetBaseEvent());
    accidental = new ECAccidental(type);
    note->AddChild(accidental, 1);
    accidental->GetData(2, 1);
  }
  if (DCsvNotate* data = NotateOf(note)) data->SetSpellingDirty(0);
}

// ---------------------------------------------------------------------------
// Transposition

void ANSpell::SetTransposeInterval(MCPitchUtils::INTERVAL& interval) {
  // The transposing methods read m_transpose, so the interval has to be set before they run.
  // Handing in m_transpose itself changes nothing.
  if (&interval == &m_transpose) return;
  m_transpose.SetQuality(interval.GetQuality());
  m_transpose.SetSize(interval.GetSize());
  m_transpose.SetDescending(interval.IsDescending());
}

void ANSpell::ChordSymbolToPitch(unsigned char code, MCPitch& pitch) {
  static const unsigned char kMidi[22] = {0,  60, 61, 61, 62, 63, 63, 64, 65, 64, 65,
                                          66, 66, 67, 68, 68, 69, 70, 70, 71, 72, 71};
  static const signed char kAlteration[22] = {0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1};
  // Codes that name no pitch fall to entry 0. Code 2 gives key 61 with alteration 1, and
  // PitchToChordSymbol leads that back through letter 0 and column 2 to code 2.
  if (code < 1 || code > 21) code = 0;
  pitch.SetPitch(kMidi[code], kAlteration[code], 1);
}

void ANSpell::PitchToChordSymbol(MCPitch& pitch, unsigned char& code) {
  // Per letter C to B the codes of its flat, natural and sharp.
  static const unsigned char kCodes[7][3] = {{21, 1, 2},   {3, 4, 5},    {6, 7, 8},   {9, 10, 11},
                                             {12, 13, 14}, {15, 16, 17}, {18, 19, 20}};
  const int alteration = pitch.GetAccidental();
  if (alteration < -1 || alteration > 1 || pitch.GetDegree() > 6) return;
  code = kCodes[pitch.GetDegree()][alteration + 1];
}

// Moves the written pitch of the note and of its first grace note; the MIDI data is not touched
// here.
void ANSpell::TransposeNote(ECBase* note, MCPitchUtils& utils) {
  if (DCsvNotate* data = NotateOf(note))
    data->GetSpelling() = utils.GetPitchFromInterval(data->GetSpelling(), m_transpose);
  if (ECBase* grace = GraceChild(note))
    if (DCsvNotate* data = NotateOf(grace))
      data->GetSpelling() = utils.GetPitchFromInterval(data->GetSpelling(), m_transpose);
}

void ANSpell::TransposeChordSymbol(ECChordSymbol* symbol, MCPitchUtils& utils) {
  // Codes outside 1 to 21 name no pitch (0 none, 28 no bass, others
  // unknown): they stay as they are.
  auto move = [&](unsigned char code) {
    if (code < 1 || code > 21) return code;
    MCPitch pitch;
    ChordSymbolToPitch(code, pitch);
    // The codes reach no further than one sharp or flat, so a result with a double accidental is
    // rewritten enharmonically before it is turned back into a code.
    pitch = utils.GetPitchFromInterval(pitch, m_transpose);
    while (pitch.GetAccidental() > 1 || pitch.GetAccidental() < -1) pitch.ToggleEnharmonic();
    PitchToChordSymbol(pitch, code);
    return code;
  };
  symbol->SetChordRoot(move(symbol->GetChordRoot()));
  symbol->SetChordBass(move(symbol->GetChordBass()));
  if (m_pUpdateRect) m_pUpdateRect->AddEvent(symbol);
}

void ANSpell::TransposeMeasure(ECStaff* staff, ECMeasure* measure) {
  if (!measure) return;
  ACFindEvents find(1);
  find.AddEvtType(an::kNoteId);
  find.AddEvtType(kChordSymbolId);
  find.Apply(measure);
  MCPitchUtils utils;
  EventList& found = find.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* e = found.GetNext(pos);
    if (e->GetEventId() == kChordSymbolId)
      TransposeChordSymbol(static_cast<ECChordSymbol*>(e), utils);
    else
      TransposeNote(e, utils);
  }
  // Spelling again by rule could undo the interval just applied, so only the signs are redone.
  AddAccidentalsToMeasure(staff, measure, 0);
}

void ANSpell::TransposeStaff(ECStaff* staff) {
  if (!staff || !staff->GetChildren()) return;
  EventList measures;
  for (POSITION pos = staff->GetChildren()->GetHeadPosition(); pos;) {
    ECBase* e = staff->GetChildren()->GetNext(pos);
    if (e->GetEventId() == an::kMeasureId) measures.AddTail(e);
  }
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    TransposeMeasure(staff, static_cast<ECMeasure*>(measures.GetNext(pos)));
}

void ANSpell::AccidentalsOfRun(int track, ECMeasure* measure) {
  if (!measure || track == kNoTrack) return;
  // A track without a staff is passed over; the tracks after it still get
  // their accidentals.
  if (ECStaff* staff = GetStaff(m_pStaffParent, track)) AddAccidentalsToMeasure(staff, measure, 0);
}

// Moves everything first and sees to the signs of single notes after. Measures and staves redo
// their signs as they go; notes do not, so if the last such element was a note, a second walk
// splits the list into runs of one track and measure and redoes the signs run by run.
void ANSpell::TransposeSelection(EventList& list) {
  MCPitchUtils utils;
  int kind = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    switch (e->GetEventId()) {
      case kChordSymbolId: TransposeChordSymbol(static_cast<ECChordSymbol*>(e), utils); break;
      case an::kMeasureId:
        if (auto* staff = static_cast<ECStaff*>(e->GetAncestor(an::kStaffId, -1))) {
          TransposeMeasure(staff, static_cast<ECMeasure*>(e));
          kind = an::kMeasureId;
        }
        break;
      case an::kNoteId:
        TransposeNote(e, utils);
        kind = an::kNoteId;
        break;
      case an::kStaffId:
        TransposeStaff(static_cast<ECStaff*>(e));
        kind = an::kStaffId;
        break;
      default: break;
    }
  }
  if (kind != an::kNoteId) return;
  int track = kNoTrack;
  ECMeasure* measure = nullptr;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    const int own = TrackOf(e);
    auto* ownMeasure = static_cast<ECMeasure*>(e->GetAncestor(an::kMeasureId, -1));
    if (track == kNoTrack) {
      track = own;
    } else if (own != track) {
      // The run that ends here is finished before the track and measure of the new one are taken
      // over.
      AccidentalsOfRun(track, measure);
      track = own;
      measure = ownMeasure;
    }
    if (!measure) {
      measure = ownMeasure;
    } else if (ownMeasure != measure) {
      AccidentalsOfRun(track, measure);
      track = own;
      measure = ownMeasure;
    }
  }
  if (track != kNoTrack && measure) AccidentalsOfRun(track, measure);
}
