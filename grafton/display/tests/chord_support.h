// A staff fragment for the chord tests: a group holding a treble staff with
// one measure, to which chords of spelled notes are added, each note with
// display data and, when asked, an accidental and a dot.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"

struct NoteDesc {
  int midi;
  int alteration = 0;   // the spelling's accidental
  int accidental = -1;  // an accidental element of this type; -1 none
  int dots = 0;         // a dot element of this many dots; 0 none
};

struct ChordStaff {
  ECGroup* group;
  ECStaff* staff;
  ECMeasure* measure;
  ECClef* clef;

  ChordStaff() {
    RegisterDisplayData();
    group = new ECGroup;
    group->Ref();
    group->GetData(2, 1);
    staff = new ECStaff((unsigned char)0);
    measure = new ECMeasure;
    measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    clef = new ECClef((BYTE)0);
    clef->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    group->AddChild(staff, 1);
    staff->AddChild(measure, 1);
    measure->AddChild(clef, 1);
    clef->GetData(2, 1);
    measure->GetData(2, 1);
  }
  ~ChordStaff() {
    group->RemoveChildren(1);
    group->Unref(1);
  }
  ChordStaff(const ChordStaff&) = delete;
  ChordStaff& operator=(const ChordStaff&) = delete;

  DCsvClef* Clef() { return dynamic_cast<DCsvClef*>(clef->GetData(2, 0)); }

  // The notes in the order given (child order), quarters without flags.
  ECChord* AddChord(std::initializer_list<NoteDesc> descs, std::vector<ECNote*>* notes = nullptr) {
    ECChord* chord = new ECChord;
    chord->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    measure->AddChild(chord, 1);
    chord->GetData(2, 1);
    for (const NoteDesc& s : descs) {
      ECNote* note = new ECNote;
      chord->AddChild(note, 0);
      DCsvNote* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
      data->GetSpelling().SetPitch((BYTE)s.midi, (char)s.alteration, 1);
      data->SetFlag(0);
      if (s.accidental >= 0) {
        ECAccidental* a = new ECAccidental((BYTE)s.accidental);
        note->AddChild(a, 0);
        a->GetData(2, 1);
      }
      if (s.dots) {
        ECDot* d = new ECDot((BYTE)s.dots);
        note->AddChild(d, 0);
        d->GetData(2, 1);
      }
      if (notes) notes->push_back(note);
    }
    return chord;
  }
};

inline DCsvChord* ChordData(ECBase* chord) { return dynamic_cast<DCsvChord*>(chord->GetData(2, 0)); }
inline DCsvNote* NoteDataOf(ECBase* note) { return dynamic_cast<DCsvNote*>(note->GetData(2, 0)); }
inline DCsvAccidental* AccidentalOf(ECBase* note) {
  ECBase* a = note->GetDescendant(1, 1);
  return a ? dynamic_cast<DCsvAccidental*>(a->GetData(2, 0)) : nullptr;
}
inline DCsvDot* DotOf(ECBase* note) {
  ECBase* d = note->GetDescendant(20, 1);
  return d ? dynamic_cast<DCsvDot*>(d->GetData(2, 0)) : nullptr;
}
