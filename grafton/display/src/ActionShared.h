// What the view's actions share: the event ids they dispatch on, the codes
// of Draw and HitTest, and the look-up of an element's display data.
#pragma once

#include "grafton/DCsvBase.h"
#include "kernwood/spine/ECBase.h"

namespace actions {

enum EventId : int {
  kAccentId = 0,
  kBarlineId = 5,
  kBeamId = 7,
  kChordId = 12,
  kClefId = 14,
  kConductorId = 15,
  kConductorMeasureId = 16,
  kConductorStaffId = 17,
  kControllerEnvId = 19,
  kFlowControlId = 24,
  kFrameId = 25,
  kGraceNoteId = 27,
  kGroupId = 28,
  kKeyId = 29,
  kLyricId = 30,
  kLyricBlockId = 31,
  kMeasureId = 32,
  kMeterId = 33,
  kMirrorId = 35,
  kNoteId = 37,
  kPerformanceId = 44,
  kRestId = 51,
  kSlurId = 54,
  kStaffId = 55,
  kTempoId = 57,
  kTempoEnvId = 58,
  kTextId = 59,
  kTieId = 60,
};

// Codes of Draw and HitTest.
enum Code : int { kHit = 1, kOutside = 2, kAbove = 4, kBelow = 8, kLeft = 16, kRight = 32, kHidden = 128 };

// GetFrame's option for the frame with room for ledger lines.
const int kLedgerAllowance = 1;

// The element's display data, never created here. The class record is asked
// rather than the language's cast: every walk asks it of every element.
inline DCsvBase* DataOf(ECBase* event) {
  DCBase* data = event ? event->GetData(2, 0) : nullptr;
  return data && data->IsKindOf(RUNTIME_CLASS(DCsvBase)) ? static_cast<DCsvBase*>(data) : nullptr;
}

inline int HiddenNow(DCsvBase* data) { return data && data->IsHidden() && !data->IsShowHidden(); }

}  // namespace actions
