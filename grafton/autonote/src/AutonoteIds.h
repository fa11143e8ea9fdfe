// Fixed numbers the automatic notation's sources share: event ids of the
// element kinds, staff types, hands and their voices.
#pragma once

namespace autonote {

enum : int {
  kChordId = 12,
  kConductorId = 15,
  kGraceNoteId = 27,
  kGroupId = 28,
  kMeasureId = 32,
  kMeterId = 33,
  kNoteId = 37,
  kRestId = 51,
  kStaffId = 55,
  kTupletId = 66,
};
enum : int { kGrandStaff = 1, kDrumStaff = 3 };
enum : unsigned char { kUpper = 0, kLower = 1 };
// Voices of the upper (or only) and the lower hand's clef and key.
enum : int { kUpperVoice = 0, kLowerVoice = 4 };
// Notation ticks per quarter note.
enum : unsigned short { kNotationPPQ = 256 };
// The first notes of a staff that its clef and key are chosen from.
enum : int { kNotesLooked = 10 };

}  // namespace autonote
