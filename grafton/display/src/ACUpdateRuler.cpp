/*
 * Passes each element that affects a measure's ruler to the ruler or rulers concerned, either
 * adding or removing it as m_bRemove says. DoAction first tests the ranges, then picks a handler
 * by event id. The handlers find their target in different ways: through the element's own
 * measure, through the conductor's column at its time, or through the staff measures under a
 * column. They share the m_bRemove and m_bUpdate flags, and plain staff events also queue their
 * measure in m_reRuler when the ruler reports a change. Some texts go to the title page instead of
 * a ruler.
 */
#include "grafton/ACUpdateRuler.h"

#include "ActionShared.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"

using namespace actions;

namespace {

const BYTE kOpenRepeat = 0, kCloseRepeat = 1;

// Asks for the display data with 0 as the second argument, where UpdateMeasure passes 1. A null
// measure, data of another kind or a missing ruler all end as null, so callers need one test.
MCRuler* StaffRuler(ECBase* measure) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  return data ? data->GetRuler() : nullptr;
}

// The title-page slot of a text type; -1 for none.
int TitleSlot(int type) {
  // clang-format off
  static const signed char kSlots[21] = {
      -1, 8, -1, -1, -1, -1, -1, 0, 1, 2, 6, 7, 5, 14, -1, -1, 9, 10, 11, 12, 13};
  // clang-format on
  return type >= 0 && type < 21 ? kSlots[type] : -1;
}

}  // namespace

int ACUpdateRuler::DoAction(ECBase* event) {
  const int tested = TestRanges(event, 0);
  // An element out of range hands the test's own result back to the caller, so the reason for
  // leaving it out is kept.
  if (tested != kInRange) return tested;
  switch (event->GetEventId()) {
    case 5: UpdateBarline(event); break;
    case 12:
    case 14:
    case 29:
    case 30:
    case 35:
    case 37:
    case 51:
    case 66: UpdateEvent(event); break;
    case 24: UpdateFlowControl(event); break;
    // A measure feeds its own children to the ruler here, and returns 1 where the other kinds
    // return 0.
    case kMeasureId: UpdateMeasure(event); return 1;
    case 33: UpdateMeter(event); break;
    case 57: UpdateTempo(event); break;
    case 59: UpdateText(event); break;
    default: break;
  }
  return 0;
}

// Prefers the conductor the walk has passed through. When the walk's staff parent is a group or
// not set, it searches the event's ancestors, so the result can still be null and callers test it.
ECConductor* ACUpdateRuler::ConductorOf(ECBase* event) {
  if (ECConductor* conductor = GetConductor()) return conductor;
  return static_cast<ECConductor*>(event->GetAncestor(kConductorId, -1));
}

MCRuler* ACUpdateRuler::ColumnRuler(ECConductor* conductor, MCTime& time) {
  ECMeasure* column = conductor ? conductor->GetMeasure(0, time, 0, 1) : nullptr;
  auto* data = column ? KindCast<DCsvConductorMeasure>(column->GetData(2, 0)) : nullptr;
  return data ? data->GetRuler() : nullptr;
}

// Tracks are tried from 1 upwards until one has no measure, so a gap in the numbering ends the
// loop. A staff measure without a ruler is passed over and does not stop the others.
void ACUpdateRuler::FeedStaffRulers(ECBase* column, ECBase* event) {
  auto* measure = KindCast<ECConductorMeasure>(column);
  if (!measure) return;
  for (int track = 1;; ++track) {
    ECMeasure* staffMeasure = measure->GetMeasureOnTrack(track);
    if (!staffMeasure) break;
    if (MCRuler* ruler = StaffRuler(staffMeasure)) ruler->UpdateRuler(event, m_bRemove, m_bUpdate);
  }
}

// Needs no conductor, since the ruler is the measure's own. Without a ruler or a child list
// nothing happens.
void ACUpdateRuler::UpdateMeasure(ECBase* event) {
  auto* data = KindCast<DCsvMeasure>(event->GetData(2, 1));
  CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren();
  MCRuler* ruler = data ? data->GetRuler() : nullptr;
  if (!ruler || !children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    PrefetchNext(children, pos);
    ruler->UpdateRuler(child, m_bRemove, m_bUpdate);
  }
}

void ACUpdateRuler::UpdateEvent(ECBase* event) {
  if (!ConductorOf(event)) return;
  ECBase* measure = event->GetAncestor(kMeasureId, -1);
  MCRuler* ruler = StaffRuler(measure);
  // The measure is queued only when UpdateRuler returns nonzero. Nothing checks for an earlier
  // entry, so two such events in one measure queue it twice.
  if (ruler && ruler->UpdateRuler(event, m_bRemove, m_bUpdate)) m_reRuler.AddTail(measure);
}

// A meter concerns every staff, so it goes to the staff rulers under its column and not to the
// column's own ruler. A conductor without a conductor staff is left alone.
void ACUpdateRuler::UpdateMeter(ECBase* event) {
  ECConductor* conductor = ConductorOf(event);
  if (!conductor || !conductor->GetConductorStaff()) return;
  event->GetData(2, 1);
  ECMeasure* column = conductor->GetMeasure(0, *event->GetTime(), 0, 1);
  if (column) FeedStaffRulers(column, event);
}

void ACUpdateRuler::UpdateTempo(ECBase* event) {
  MCRuler* ruler = ColumnRuler(ConductorOf(event), *event->GetTime());
  if (ruler) ruler->UpdateRuler(event, m_bRemove, m_bUpdate);
}

// Barlines of type 1 and 3 count for the column after their own. One in column 4 of 8 updates the
// ruler of column 5; one in column 8 updates nothing.
void ACUpdateRuler::UpdateBarline(ECBase* event) {
  ECConductor* conductor = ConductorOf(event);
  const BYTE type = static_cast<ECBarline*>(event)->GetBarlineType();
  if (!conductor || (type != 1 && type != 3)) return;
  ECBase* column = event->GetAncestor(kConductorMeasureId, -1);
  if (!column) return;
  const int n = conductor->GetMeasureNumberAtTime(*column->GetTime());
  if (n >= conductor->GetMaxMeasureNumber()) return;  // no measure follows the last
  ECMeasure* following = conductor->GetMeasure(0, n + 1);
  auto* data = following ? KindCast<DCsvConductorMeasure>(following->GetData(2, 0)) : nullptr;
  if (data) data->GetRuler()->UpdateRuler(event, m_bRemove, m_bUpdate);
}

// Handles open and close repeats and leaves other flow-control types alone. The column's ruler is
// always tried first when a column lies at the time; staff rulers follow only for a repeat on a
// measure boundary.
void ACUpdateRuler::UpdateFlowControl(ECBase* event) {
  ECConductor* conductor = ConductorOf(event);
  const BYTE type = static_cast<ECFlowControl*>(event)->GetFlowControlType();
  if (!conductor || (type != kOpenRepeat && type != kCloseRepeat) || !DataOf(event)) return;
  ECConductorStaff* staff = conductor->GetConductorStaff();
  if (!staff) return;
  MCTime time = *event->GetTime();
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  if (column) {
    if (MCRuler* ruler = ColumnRuler(conductor, time)) ruler->UpdateRuler(event, m_bRemove, m_bUpdate);
    if (*column->GetTime() != time) return;  // inside a measure: the column's ruler only
    // On a boundary the two repeats belong to different sides. Where column 3 starts, an open
    // repeat feeds the staves of column 3, but a close repeat feeds those of the measure before
    // it.
    if (type == kCloseRepeat) column = staff->GetMeasure(0, staff->GetMeasureNumberBeforeTime(time));
  } else if (type == kCloseRepeat && time == staff->GetMaxMeasureEndTime()) {
    column = staff->GetMeasure(0, staff->GetMeasureNumberBeforeTime(time));
  }
  if (column) FeedStaffRulers(column, event);
}

// Text types 14 and 15 sit in a column's ruler. Other types reach the title page if TitleSlot
// knows them, and are dropped otherwise. The page gets just the text's size and slot, so the text
// must already have display data.
void ACUpdateRuler::UpdateText(ECBase* event) {
  ECConductor* conductor = ConductorOf(event);
  if (!conductor) return;
  const int type = static_cast<ECText*>(event)->GetTextType();
  if (type == 14 || type == 15) {
    if (MCRuler* ruler = ColumnRuler(conductor, *event->GetTime())) ruler->UpdateRuler(event, m_bRemove, m_bUpdate);
    return;
  }
  const int slot = TitleSlot(type);
  if (slot < 0) return;
  ECConductorStaff* staff = conductor->GetConductorStaff();
  auto* staffData = staff ? KindCast<DCsvConductorStaff>(staff->GetData(2, 0)) : nullptr;
  MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCPage* page = layout ? layout->GetPage(0, 1) : nullptr;
  DCsvBase* data = DataOf(event);
  if (page && data) page->AddTitlePageText(CSize(data->GetWidth(), data->GetHeight()), (BYTE)slot);
}
