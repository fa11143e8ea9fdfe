// What the spelling, transposition and stem tests share: notes that sound
// (a MIDI key in their engine data) but are not spelled yet, voice tables,
// passes set over the whole score, and pitch names of spellings.
#pragma once

#include <string>

#include "grafton/ANSpell.h"
#include "grafton/ANStem.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvChord.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "notation_support.h"

// "C#4" for a spelling (C4 = MIDI 60, octave field 5).
inline std::string NameOf(const MCPitch& p) {
  static const char* kAlteration[] = {"bb", "b", "", "#", "x"};
  std::string s(1, "CDEFGAB"[p.GetDegree() % 7]);
  s += kAlteration[p.GetAccidental() + 2];
  return s + std::to_string((int)p.GetOctave() - 1);
}

class SpellingTest : public NotationTest {
 protected:
  enum : int { kQuarter = 256, kHalf = 512, kEighth = 128 };

  // A score, with the spelling and stem passes set over all of it.
  void Score(int staves, int measures) {
    MakeScore(staves, measures);
    for (ANBase* pass : {(ANBase*)&spell, (ANBase*)&stem}) {
      pass->Attach(perf);
      pass->SetTimeRange(MCTime::TimeZero(), MCTime::TimeMax());
    }
  }
  // The voices of a measure's voice table (bit v for voice v).
  void Voices(ECMeasure* m, int mask, int twoStaff = 0) { Data<DCsvMeasure>(m)->SetVoices((BYTE)mask, twoStaff); }
  // A quarter note playing the key, not spelled yet.
  ECNote* Sounding(ECBase* parent, int tick, int key, int voice = 0, int value = kQuarter) {
    ECNote* note = Written(parent, tick, "C4", value, 0, voice);
    Sound(note, key);
    return note;
  }
  // A chord of notes playing the keys, not spelled yet.
  ECChord* SoundingChord(ECMeasure* m, int tick, std::initializer_list<int> keys, int voice = 0) {
    ECChord* chord = WrittenChord(m, tick, {}, kQuarter, 0, voice);
    for (int k : keys) Sound(Written(chord, tick, "C4", kQuarter, 0, voice), k);
    return chord;
  }
  void Sound(ECNote* note, int key) {
    FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
    Data<DCsvNotate>(note)->GetSpelling().SetDirty(1);
    Data<DCsvNotate>(note)->SetSpellingDirty(1);
  }
  template <class D>
  static D* Data(ECBase* e) {
    return dynamic_cast<D*>(e->GetData(2, 0));
  }
  static std::string Spelled(ECBase* note) { return NameOf(Data<DCsvNotate>(note)->GetSpelling()); }
  static ECAccidental* AccidentalOf(ECBase* note) {
    for (ECBase* c : Listed(note->GetChildren()))
      if (c->GetEventId() == 1) return static_cast<ECAccidental*>(c);
    return nullptr;
  }

  ANSpell spell;
  ANStem stem;
};
