/*
 * Makes sure a staff has a key at a measure's time, one for each hand on a grand staff. _GuessKey
 * finds the staff, locks the pass and branches on the staff type, and each branch ends in
 * PlaceKey. A key in force keeps its signature; a new one has no sharps or flats, whatever the
 * notes are.
 */
#include "grafton/ANGuessKey.h"

#include "AutonoteIds.h"

#include "AutonoteLock.h"
#include "grafton/DCsvKey.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

ANGuessKey::ANGuessKey() = default;
ANGuessKey::~ANGuessKey() = default;

void ANGuessKey::GuessKey(ECStaff* staff) {
  auto* measure = staff ? static_cast<ECMeasure*>(staff->GetDescendant(an::kMeasureId, -1)) : nullptr;
  if (measure) _GuessKey(staff, measure);
}

void ANGuessKey::GuessKey(ECMeasure* measure) {
  if (measure) _GuessKey(nullptr, measure);
}

void ANGuessKey::_GuessKey(ECStaff* staff, ECMeasure* measure) {
  ACFindEvents find(1);
  staff = FindNotesToGuessFrom(staff, measure, find);
  if (!staff) return;
  an::PassLock lock(GetBaseEvent());
  switch (staff->GetStaffType()) {
    case an::kGrandStaff: AddGrandKey(staff, measure, find.GetEvents()); break;
    case an::kDrumStaff: AddDrumKey(staff, measure); break;
    default: AddNormalKey(staff, measure, find.GetEvents()); break;
  }
}

ECKey* ANGuessKey::PlaceKey(ECStaff* staff, ECMeasure* measure, unsigned char hand, int voice, int setHand) {
  ECKey* key = staff->GetKeyAtTime(*measure->GetTime(), hand);
  if (key) {
    // The signature is one signed number, sharps positive and flats negative: no sharps and three
    // flats give -3. Writing it back from the key itself leaves the signature as it was.
    if (auto* data = KindCast<DCsvKey>(key->GetData(2, 1)))
      data->SetKey((int)key->GetNumSharps() - (int)key->GetNumFlats(), key->GetMode());
    key->SetVoiceTrack(voice, measure->GetTrack());
    if (setHand && key->GetHand() != hand) {
      key->SetHand(hand);
      staff->RecacheEvent(key, hand);  // the staff finds keys by hand
    }
    return key;
  }
  key = new ECKey(0, 0, 0);
  key->SetHand(hand);
  key->SetTime(measure->GetTime());
  key->SetVoiceTrack(voice, measure->GetTrack());
  if (auto* data = KindCast<DCsvKey>(key->GetData(2, 1))) data->SetKey(0, 0);
  measure->AddChild(key, 1);
  return key;
}

void ANGuessKey::AddNormalKey(ECStaff* staff, ECMeasure* measure, EventList&) {
  PlaceKey(staff, measure, an::kUpper, an::kUpperVoice, 1);
}

void ANGuessKey::AddGrandKey(ECStaff* staff, ECMeasure* measure, EventList&) {
  PlaceKey(staff, measure, an::kUpper, an::kUpperVoice, 1);
  PlaceKey(staff, measure, an::kLower, an::kLowerVoice, 1);
}

// Passing 0 for setHand lets a key found on a drum staff keep its hand; only its voice and track
// are set.
void ANGuessKey::AddDrumKey(ECStaff* staff, ECMeasure* measure) {
  PlaceKey(staff, measure, an::kUpper, an::kUpperVoice, 0);
}
