/*
 * Runs the automatic notation passes over a group. Notate gives eight passes the same staff parent
 * and the full time range, then sends each measure through them in array order, with its staff and
 * the meter at its time. A measure without a staff is skipped. Install makes Notate reachable from
 * ACDrawInRect through a function pointer.
 */
#include "grafton/ANFragment.h"

#include "AutonoteIds.h"

#include "grafton/ACDraw.h"
#include "grafton/ANBeam.h"
#include "grafton/ANChord.h"
#include "grafton/ANMultivoice.h"
#include "grafton/ANNote.h"
#include "grafton/ANRest.h"
#include "grafton/ANSpell.h"
#include "grafton/ANStem.h"
#include "grafton/ANTimeCorrect.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"

namespace an = autonote;

void ANFragment::Notate(ECBase* group) {
  if (!group) return;
  ANFragment base;
  base.SetStaffParent(group);
  ANTimeCorrect times;
  ANMultivoice voices;
  ANNote values;
  ANChord chords;
  ANSpell spell;
  ANRest rests;
  ANBeam beams;
  ANStem stem;
  ANBase* passes[] = {&times, &voices, &values, &chords, &spell, &rests, &beams, &stem};
  for (ANBase* pass : passes) {
    pass->SetStaffParent(group);
    pass->SetTimeRange(MCTime::TimeZero(), MCTime::TimeMax());
  }
  ACFindEvents find(1);
  find.AddEvtType(an::kMeasureId);
  find.Apply(group);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* measure = static_cast<ECMeasure*>(find.GetEvents().GetNext(pos));
    ECStaff* staff = base.GetStaff(group, measure->GetTrack());
    if (!staff) continue;
    ECMeter* made = nullptr;
    ECMeter* meter = base.GetMeterAtTime(group, *measure->GetTime(), made, 1);
    for (ANBase* pass : passes) pass->DoMeasure(staff, measure, meter);
    // A meter returned through made carries a reference held by this loop; it is dropped only
    // after the last pass has used the meter.
    if (made) made->Unref(1);
  }
}

void ANFragment::Install() { ACDrawInRect::s_pfnNotate = &ANFragment::Notate; }
