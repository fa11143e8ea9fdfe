/*
 * Gives a staff a clef at a measure's time where none is in force. Both public entries lead to
 * _GuessClef, which lets FindNotesToGuessFrom settle the staff and collect the notes, holds a
 * PassLock during the change and branches on the staff type. Only a normal staff has its clef
 * chosen from the pitches; grand and drum staves get fixed ones. A clef already in force keeps its
 * type.
 */
#include "grafton/ANGuessClef.h"

#include "AutonoteIds.h"

#include <cstdlib>

#include "AutonoteLock.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/DCsqData.h"

namespace an = autonote;

namespace {

// Middle lines of the treble, bass and lower bass clefs.
enum : int { kTrebleMiddle = 71, kBassMiddle = 50, kLowBassMiddle = 38 };

ECClef* NewClef(ECMeasure* measure, unsigned char hand, int voice, unsigned char type) {
  ECClef* clef = new ECClef(type);
  clef->SetHand(hand);
  clef->SetTime(measure->GetTime());
  clef->SetVoiceTrack(voice, measure->GetTrack());
  clef->GetData(2, 1);
  measure->AddChild(clef, 1);
  return clef;
}

}  // namespace

ANGuessClef::ANGuessClef() = default;
ANGuessClef::~ANGuessClef() = default;

void ANGuessClef::GuessClef(ECStaff* staff) {
  auto* measure = staff ? static_cast<ECMeasure*>(staff->GetDescendant(an::kMeasureId, -1)) : nullptr;
  if (measure) _GuessClef(staff, measure);
}

// The null staff leaves FindNotesToGuessFrom to supply one; if it returns none, nothing is added.
void ANGuessClef::GuessClef(ECMeasure* measure) {
  if (measure) _GuessClef(nullptr, measure);
}

void ANGuessClef::_GuessClef(ECStaff* staff, ECMeasure* measure) {
  ACFindEvents find(1);
  staff = FindNotesToGuessFrom(staff, measure, find);
  if (!staff) return;
  an::PassLock lock(GetBaseEvent());
  switch (staff->GetStaffType()) {
    case an::kGrandStaff: AddGrandClef(staff, measure, find.GetEvents()); break;
    case an::kDrumStaff: AddDrumClef(staff, measure); break;
    default: AddNormalClef(staff, measure, find.GetEvents()); break;
  }
}

// With highest note 61 the distances are 10 to treble and 11 to bass, so treble wins; with 60 they
// are 11 and 10, so bass does. If no note has engine data, hi stays 0 and lo 127, the low bass
// score becomes 38 + 89 = 127, and the three-way tie falls to treble.
unsigned char ANGuessClef::GuessClefType(EventList& notes) {
  if (notes.IsEmpty()) return kTreble;
  int hi = 0, lo = 127;
  for (POSITION pos = notes.GetHeadPosition(); pos;) {
    auto* engine = KindCast<DCsqMidi>(notes.GetNext(pos)->GetData(0, 0));
    if (!engine) continue;
    const int pitch = engine->GetMidiData().GetDataByte1();
    if (pitch > hi) hi = pitch;
    if (pitch < lo) lo = pitch;
  }
  // Only the score of the clef whose middle line lies nearest the highest
  // note is computed; the others stay at 127.
  int treble = 127, bass = 127, lowBass = 127;
  if (std::abs(hi - kTrebleMiddle) <= std::abs(hi - kBassMiddle))
    treble = std::abs(hi - kTrebleMiddle) + std::abs(lo - kTrebleMiddle);
  else if (std::abs(hi - kBassMiddle) <= std::abs(hi - kLowBassMiddle))
    bass = std::abs(hi - kBassMiddle) + std::abs(lo - kBassMiddle);
  else
    lowBass = std::abs(hi - kLowBassMiddle) + std::abs(lo - kLowBassMiddle);
  if (treble <= bass && treble <= lowBass) return kTreble;
  return bass <= lowBass ? kBass : kBassOctaveLower;
}

void ANGuessClef::AddNormalClef(ECStaff* staff, ECMeasure* measure, EventList& notes) {
  ECClef* clef = staff->GetClefAtTime(*measure->GetTime(), an::kUpper);
  if (!clef) {
    clef = NewClef(measure, an::kUpper, an::kUpperVoice, kTreble);
    // The clef is made as treble and takes its guessed type here, so the pitches are weighed only
    // when a clef was missing.
    clef->SetClefType(GuessClefType(notes));
  }
  clef->GetData(2, 1);
}

void ANGuessClef::AddGrandClef(ECStaff* staff, ECMeasure* measure, EventList&) {
  struct Hand {
    unsigned char hand;
    int voice;
    unsigned char type;
  };
  for (const Hand& h : {Hand{an::kUpper, an::kUpperVoice, kTreble}, Hand{an::kLower, an::kLowerVoice, kBass}}) {
    ECClef* clef = staff->GetClefAtTime(*measure->GetTime(), h.hand);
    if (!clef) clef = NewClef(measure, h.hand, h.voice, h.type);
    clef->GetData(2, 1);
    // A clef that was already there is also put in its hand's voice and the measure's track; a new
    // one has these from NewClef.
    clef->SetVoiceTrack(h.voice, measure->GetTrack());
  }
}

void ANGuessClef::AddDrumClef(ECStaff* staff, ECMeasure* measure) {
  ECClef* clef = staff->GetClefAtTime(*measure->GetTime(), an::kUpper);
  if (!clef) clef = NewClef(measure, an::kUpper, an::kUpperVoice, kPercussion);
  clef->GetData(2, 1);
}
