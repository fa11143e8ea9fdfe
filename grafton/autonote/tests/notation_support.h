// The score builder of the automatic notation's tests: a performance with
// staves of measures under one meter, display data for the staves and
// measures, and two ways to put music in:
// - as played (Played): notes with a time, a duration and a MIDI key in
//   their engine data, as a file or a recording gives them, for the passes
//   to notate;
// - as written (Written, WrittenChord, WrittenRest, WholeRest, Tuplet,
//   Grace, Beam, Tie, Shown, Clef, Key): elements with their notation
//   display data filled in by hand, as a pass would leave them.
// Times of written elements are ticks from the measure's start, 256 to the
// quarter; pitches are names such as "F#4" (letter, # b x bb, octave, C4 =
// MIDI 60). NotationText (notation_text.h) reads the result back.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "conductor_support.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/CPluginData.h"
#include "notation_text.h"
#include "sequencer/DCsqData.h"

// A spelled pitch from its name; MIDI -1 for a name that is none.
struct PitchName {
  int midi = -1;
  int alteration = 0;
  explicit PitchName(const std::string& name) {
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return;
    size_t i = 1;
    if (name.compare(i, 2, "bb") == 0) {
      alteration = -2;
      i += 2;
    } else if (i < name.size() && (name[i] == '#' || name[i] == 'b' || name[i] == 'x')) {
      alteration = name[i] == '#' ? 1 : name[i] == 'b' ? -1 : 2;
      ++i;
    }
    if (i >= name.size()) return;
    const int octave = std::stoi(name.substr(i));
    midi = 12 * (octave + 1) + kSemitones[name[0] - 'A'] + alteration;
  }
};

class NotationTest : public ConductorTest {
 protected:
  enum : int { kPPQ = 256 };

  void SetUp() override {
    ConductorTest::SetUp();
    RegisterDisplayData();
    CPluginData::AddPlugin(&m_engine);
  }
  void TearDown() override {
    CPluginData::RemovePlugin(&m_engine);
    ConductorTest::TearDown();
  }

  // Staves of measures of one meter, with display data for what exists.
  void MakeScore(int staves, int measures, int numerator = 4, int denominator = 4) {
    ECMeter* meter = new ECMeter((unsigned char)numerator, (unsigned char)denominator, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(staves, meter->GetMeasureLength() * measures);
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
  }
  ECMeasure* M(int staff, int number) { return conductor->GetMeasure(staff, number); }
  // Another thread gets the performance's lock at once: the pass let it go.
  bool LockFree() {
    BOOL got = FALSE;
    std::thread other([&] {
      got = perf->Lock(200);
      if (got) perf->Unlock();
    });
    other.join();
    return got == TRUE;
  }

  // A note as played: time and duration in quarters, the key in its engine data.
  ECNote* Played(ECBase* parent, float time, float duration, int key, int voice = 0) {
    ECNote* note = new ECNote(MCTime(time), MCTime(duration));
    note->SetVoiceTrack(voice, parent->GetTrack());
    FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
    parent->AddChild(note, 1);
    return note;
  }

  // A written note in a measure, tuplet or chord at a tick of its measure,
  // with its value in ticks (1024 a whole note) and dots.
  ECNote* Written(ECBase* parent, int tick, const std::string& pitch, int value, int dots = 0, int voice = 0) {
    return Notated(new ECNote, parent, tick, pitch, value, dots, voice);
  }
  ECChord* WrittenChord(ECBase* parent, int tick, std::initializer_list<const char*> pitches, int value, int dots = 0,
                        int voice = 0) {
    ECChord* chord = new ECChord;
    Place(chord, parent, tick, value, dots, voice);
    for (const char* p : pitches) Notated(new ECNote, chord, tick, p, value, 0, voice);
    return chord;
  }
  ECRest* WrittenRest(ECBase* parent, int tick, int value, int dots = 0, int voice = 0) {
    ECRest* rest = new ECRest;
    Place(rest, parent, tick, value, dots, voice);
    return rest;
  }
  // The rest that fills a voice's measure.
  ECRest* WholeRest(ECMeasure* measure, int voice = 0) {
    ECRest* rest = WrittenRest(measure, 0, 1024, 0, voice);
    dynamic_cast<DCsvRest*>(rest->GetData(2, 0))->SetWholeRest(1);
    return rest;
  }
  // A tuplet of irregular notes in the time of normal ones of a unit (0 a
  // whole ... 3 an eighth); the written elements go into it.
  ECTuplet* Tuplet(ECMeasure* measure, int tick, int irregular, int normal, int unit, int voice = 0) {
    ECTuplet* tuplet = new ECTuplet((BYTE)irregular, (BYTE)normal, (BYTE)unit);
    SetTick(tuplet, measure, tick, voice);
    measure->AddChild(tuplet, 1);
    tuplet->GetData(2, 1);
    return tuplet;
  }
  // A grace note hung on its main note, just before it.
  ECGraceNote* Grace(ECNote* main, const std::string& pitch, int value) {
    auto* grace = new ECGraceNote;
    MCTime t = *main->GetTime();
    grace->SetTime(&t);
    grace->SetVoiceTrack(main->GetVoice(), main->GetTrack());
    main->AddChild(grace, 1);
    Spell(grace, pitch, value, 0);
    return grace;
  }
  template <class G = ECBeam>
  G* Group(std::initializer_list<ECBase*> members) {
    G* group = new G;
    ECBase* first = *members.begin();
    group->SetTime(first->GetTime());
    group->SetVoiceTrack(first->GetVoice(), first->GetTrack());
    ECBase* holder = first->GetAncestor(32, -1);
    holder->AddChild(group, 1);
    for (ECBase* m : members) group->AddChild(m, 1);
    group->GetData(2, 1);
    return group;
  }
  ECBeam* Beam(std::initializer_list<ECBase*> members) { return Group<ECBeam>(members); }
  ECTie* Tie(ECNote* from, ECNote* to) { return Group<ECTie>({from, to}); }
  // The note shows an accidental of the type (0 sharp, 1 flat, 4 natural).
  void Shown(ECNote* note, int type) {
    auto* accidental = new ECAccidental((BYTE)type);
    note->AddChild(accidental, 1);
    accidental->GetData(2, 1);
  }
  ECClef* Clef(ECMeasure* measure, int type, int hand = 0) {
    auto* clef = new ECClef((BYTE)type);
    clef->SetHand((BYTE)hand);
    SetTick(clef, measure, 0, hand ? 4 : 0);
    measure->AddChild(clef, 1);
    clef->GetData(2, 1);
    return clef;
  }
  // A key of sharps or flats; cancel: it shows naturals for the key before.
  ECKey* Key(ECMeasure* measure, int sharps, int flats, int cancel = 0) {
    auto* key = new ECKey((BYTE)sharps, (BYTE)flats, 0);
    SetTick(key, measure, 0, 0);
    measure->AddChild(key, 1);
    auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 1));
    data->SetKey(sharps - flats, 0);
    data->SetCancelPreviousKey(cancel);
    return key;
  }

  std::string Text(int staff, int number) { return NotationText(M(staff, number)); }

 private:
  static void SetTick(ECBase* e, ECBase* parent, int tick, int voice) {
    ECBase* measure = parent->GetEventId() == 32 ? parent : parent->GetAncestor(32, -1);
    MCTime t = *measure->GetTime();
    MCTime offset;
    offset.SetTicks(tick, kPPQ);
    t += offset;
    e->SetTime(&t);
    e->SetVoiceTrack(voice, measure->GetTrack());
  }
  static void Place(ECBase* e, ECBase* parent, int tick, int value, int dots, int voice) {
    SetTick(e, parent, tick, voice);
    MCTime length;
    length.SetTicks(value * (2 * (1 << dots) - 1) / (1 << dots), kPPQ);
    if (e->GetDuration()) e->SetDuration(&length);
    parent->AddChild(e, 1);
    auto* data = dynamic_cast<DCsvNotate*>(e->GetData(2, 1));
    data->SetTickStart((unsigned short)tick);
    data->SetTickDuration((unsigned short)(value * (2 * (1 << dots) - 1) / (1 << dots)));
    data->SetValue((unsigned short)value, 0);
    if (dots) e->AddChild(new ECDot((BYTE)dots), 1);
  }
  static void Spell(ECBase* note, const std::string& pitch, int value, int dots) {
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    const PitchName name(pitch);
    data->GetSpelling().SetPitch((BYTE)name.midi, (char)name.alteration, 0);
    data->SetValue((unsigned short)value, 0);
    if (dots) note->AddChild(new ECDot((BYTE)dots), 1);
  }
  static ECNote* Notated(ECNote* note, ECBase* parent, int tick, const std::string& pitch, int value, int dots,
                         int voice) {
    Place(note, parent, tick, value, dots, voice);
    Spell(note, pitch, value, 0);
    return note;
  }

  CPluginData m_engine{RUNTIME_CLASS(DCsqNote), 0, 37};
};
