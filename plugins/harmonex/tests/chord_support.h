// Notes for the analyser tests: free notes whose display data carry a
// spelling given by name ("C4", "Eb3", "F#5", "Bbb3", "Cx4"; C4 is MIDI 60),
// and a run of the analyser that reports what a chord symbol would show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvNotate.h"
#include "harmonex/MCIdentifyChord.h"
#include "kernwood/kinds/ECNote.h"

namespace hx {

// The spelling a name stands for.
inline MCPitch Spell(const std::string& name) {
  static const int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
  const int degree = (std::string("CDEFGAB").find(name[0]));
  size_t i = 1;
  int accidental = 0;
  for (; i < name.size() && (name[i] == '#' || name[i] == 'b' || name[i] == 'x'); ++i)
    accidental += name[i] == '#' ? 1 : name[i] == 'x' ? 2 : -1;
  const int octave = std::stoi(name.substr(i));
  MCPitch pitch;
  pitch.SetPitch((BYTE)(12 * (octave + 1) + kNatural[degree] + accidental), (char)accidental, 1);
  EXPECT_EQ(degree, pitch.GetDegree()) << name;
  EXPECT_EQ(accidental, pitch.GetAccidental()) << name;
  return pitch;
}

// Notes outside any tree, each held by the set.
class NoteSet {
 public:
  NoteSet() { RegisterDisplayData(); }
  explicit NoteSet(const std::vector<std::string>& names) : NoteSet() {
    for (const std::string& n : names) Add(n);
  }
  ~NoteSet() {
    list.RemoveAll();
    for (ECNote* n : notes) n->Unref(1);
  }
  NoteSet(const NoteSet&) = delete;
  NoteSet& operator=(const NoteSet&) = delete;

  // A note with display data spelled as named; a name starting with "-" gives
  // a note without display data.
  ECNote* Add(const std::string& name) {
    ECNote* note = new ECNote;
    note->Ref();
    if (name[0] != '-') dynamic_cast<DCsvNotate*>(note->GetData(2, 1))->GetSpelling() = Spell(name);
    notes.push_back(note);
    list.AddTail(note);
    return note;
  }

  std::vector<ECNote*> notes;
  MCIdentifyChord::NoteList list;
};

// The analyser's eight options; the defaults are the settings dialog's.
struct Options {
  int sixth = 1, flatSixth = 1, slash = 1, inversions = 1, unaltered = 1;
  int shorthandAlt = 0, shorthandFlat = 0, shorthandHalfDim = 0;

  void ApplyTo(MCIdentifyChord& a) const {
    a.SetIdentifySixth(sixth);
    a.SetIdentifyFlatSixth(flatSixth);
    a.SetIdentifySlash(slash);
    a.SetIdentifyInversions(inversions);
    a.SetIdentifyUnalteredExtensions(unaltered);
    a.SetShorthandAlt(shorthandAlt);
    a.SetShorthandFlat(shorthandFlat);
    a.SetShorthandHalfDim(shorthandHalfDim);
  }
};

// What a chord symbol would show, in the forms' calling order.
struct Naming {
  int named = 0;
  int root = 0;  // chord code of the root, 0 without one
  int bass = 0;  // chord code of the bass, 0 when no bass is shown
  std::string text;
  std::string path;  // the rule path joined by spaces
};

inline Naming Name(MCIdentifyChord& a, NoteSet& set, const Options& options = Options()) {
  Naming n;
  options.ApplyTo(a);
  if (!a.Identify(set.list)) return n;
  CString text;
  n.named = a.GetChordName(text);
  n.text = (const char*)text;
  for (const std::string& step : a.GetRulePath()) n.path += (n.path.empty() ? "" : " ") + step;
  MCPitch pitch;
  if (a.GetRootPitch(pitch)) n.root = MCIdentifyChord::PitchToChordCode(pitch);
  if (a.HasBassNote()) {
    MCPitch bass;
    a.GetBassPitch(bass);
    n.bass = MCIdentifyChord::PitchToChordCode(bass);
  }
  return n;
}

}  // namespace hx
