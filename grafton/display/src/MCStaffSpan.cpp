/*
 * Works out the vertical extent, as a top and a height, of something spanning from staff a to
 * staff b in one measure. The measure at the given time supplies display data through the
 * conductor staff, and the system supplies the staff offsets. Each function returns 1 with both
 * results set, or 0 with them untouched when the data it checks or the system is null.
 */
#include "grafton/MCStaffSpan.h"

#include "grafton/DCsvBase.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECMeasure.h"

namespace {

// Tracks here count from zero while GetMeasure is asked for track + 1, so callers pass the same a
// and b that index the system's staff offsets.
DCsvMeasure* SpanMeasureData(ECConductorStaff* staff, int track, MCTime& time) {
  if (!staff) return nullptr;
  ECMeasure* m = staff->GetMeasure(track + 1, time, 0, 1);
  return m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
}

DCsvBase* SpanDataOf(ECBase* e) { return e ? KindCast<DCsvBase>(e->GetData(2, 0)) : nullptr; }

}  // namespace

namespace MCStaffSpan {

int GetCurrentAndHeight(int a, int b, ECConductorStaff* staff, MCTime& time, MCSystem* system, int space, int refY,
                        int& top, int& height) {
  // Only staff a is looked up; its measure height also stands for staff b's in the sum below.
  DCsvMeasure* m = SpanMeasureData(staff, a, time);
  if (!m || !system) return 0;
  top = refY - space * m->GetLedgersAboveStaff() - system->GetStaffOffset(a);
  height = system->GetStaffOffset(b) + m->GetHeight() - system->GetStaffOffset(a);
  return 1;
}

int GetCurrentAndHeightForSystem(int a, int b, ECConductorStaff* staff, ECBase* conductorMeasure, MCTime& time,
                                 MCSystem* system, int space, int refY, int& top, int& height) {
  DCsvMeasure* ma = SpanMeasureData(staff, a, time);
  DCsvMeasure* mb = SpanMeasureData(staff, b, time);
  DCsvBase* cm = SpanDataOf(conductorMeasure);
  if (!ma || !mb || !cm || !system) return 0;
  // Staff a's place is taken relative to the conductor measure, then shifted to refY.
  top = ma->GetY(0, 0, 0, 0) + refY - cm->GetY(0, 0, 0, 0);
  // With offsets 0 and 100, space 8, ledgers 2 and 3 and a height of 32: (100 + 24) - (0 + 16) +
  // 32 = 140.
  height = (system->GetStaffOffset(b) + space * system->GetLedgersAboveStaff(b)) -
           (system->GetStaffOffset(a) + space * system->GetLedgersAboveStaff(a)) + mb->GetHeight();
  return 1;
}

int GetCurrentAndHeightForExtracting(int a, int b, ECConductorStaff* staff, ECBase* conductorMeasure, MCTime& time,
                                     MCSystem* system, int /*space*/, int refY, int& top, int& height) {
  DCsvMeasure* ma = SpanMeasureData(staff, a, time);
  DCsvBase* cm = SpanDataOf(conductorMeasure);
  if (!ma || !cm || !system) return 0;
  top = ma->GetY(0, 0, 0, 0) + refY - cm->GetY(0, 0, 0, 0);
  height = system->GetStaffOffset(b) - system->GetStaffOffset(a) + ma->GetHeight();
  return 1;
}

}  // namespace MCStaffSpan
