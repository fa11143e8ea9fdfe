/*
 * Spells a key number for notation: black keys take a sharp, or a flat when the key signature has
 * only flats.
 */
#include "grafton/CAutoNote.h"

#include "kernwood/kinds/ECKey.h"

void CAutoNote::SetPitchFromKey(unsigned char pitch, MCPitch& spelled, ECKey* key) {
  static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  const bool flats = key && key->GetNumFlats() > 0 && key->GetNumSharps() == 0;
  const char accidental = kBlack[pitch % 12] ? (flats ? -1 : 1) : 0;
  spelled.SetPitch(pitch, accidental, 0);
}
