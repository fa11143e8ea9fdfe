/*
 * Links repeat, ending, segno, coda and loop marks on a sequence's conductor staff to the marks
 * they jump to, and resets their playback state. The public passes share one source: a list
 * gathered afresh from the staff on each call and sorted by time, so staff edits show up in the
 * next call. Coordinate gives each mark's data a backward or forward target found by searching
 * that list from the mark's own position.
 */
#include "sequencer/MCFlowControl.h"

#include <algorithm>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqFlowControl.h"

namespace {

DCsqFlowControl* DataOf(ECFlowControl* mark, int create) {
  return mark ? dynamic_cast<DCsqFlowControl*>(mark->GetData(0, create)) : nullptr;
}

// A mark without a time counts as 0 seconds and sorts to the front.
float TimeOf(ECFlowControl* mark) {
  MCTime* time = mark->GetTime();
  return time ? time->GetSeconds() : 0.0f;
}

}  // namespace

ECConductorStaff* MCFlowControl::ExistingConductorStaff(ECConductor* conductor) {
  CTypedPtrList<MCEventList, ECBase*>* tracks = conductor ? conductor->GetChildren() : nullptr;
  ECConductorStaff* staff = nullptr;
  // A child of another class leaves staff null, so the walk goes on until the first conductor
  // staff or the end.
  for (POSITION pos = tracks ? tracks->GetHeadPosition() : nullptr; pos && !staff;)
    staff = dynamic_cast<ECConductorStaff*>(tracks->GetNext(pos));
  return staff;
}

MCFlowControl::Marks MCFlowControl::_Collect(CSequence* sequence) {
  Marks marks;
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  ECConductorStaff* staff = ExistingConductorStaff(conductor);
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return marks;
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (auto* mark = dynamic_cast<ECFlowControl*>(children->GetNext(pos))) marks.push_back(mark);
  // The searches stop at their first hit, which is the nearest mark only because the list is in
  // time order.
  std::stable_sort(marks.begin(), marks.end(),
                   [](ECFlowControl* a, ECFlowControl* b) { return TimeOf(a) < TimeOf(b); });
  return marks;
}

DCsqFlowControl* MCFlowControl::_GetPrevFlow(int type, const Marks& marks, size_t index) {
  // The strict comparison passes over marks at the same instant: for a right repeat at 4 s with
  // left repeats at 0 s and 4 s, the one at 0 s is taken.
  const float at = TimeOf(marks[index]);
  for (size_t i = index; i-- > 0;)
    if (marks[i]->GetFlowControlType() == type && TimeOf(marks[i]) < at) return DataOf(marks[i], 1);
  return nullptr;
}

DCsqFlowControl* MCFlowControl::_GetNextFlow(int type, const Marks& marks, size_t index) {
  const float at = TimeOf(marks[index]);
  for (size_t i = index + 1; i < marks.size(); ++i)
    if (marks[i]->GetFlowControlType() == type && TimeOf(marks[i]) > at) return DataOf(marks[i], 1);
  return nullptr;
}

void MCFlowControl::Reset(CSequence* sequence) {
  if (!sequence) return;
  for (ECFlowControl* mark : _Collect(sequence))
    if (DCsqFlowControl* data = DataOf(mark, 0)) data->Reset();
  sequence->SetFlowState(0);
}

void MCFlowControl::Coordinate(CSequence* sequence) {
  const Marks marks = _Collect(sequence);
  for (size_t i = 0; i < marks.size(); ++i) {
    DCsqFlowControl* data = DataOf(marks[i], 0);
    if (!data) continue;
    data->ClearTargets();
    DCsqFlowControl* back = nullptr;
    DCsqFlowControl* forward = nullptr;
    switch (marks[i]->GetFlowControlType()) {
      case DCsqFlowControl::kRightRepeat: back = _GetPrevFlow(DCsqFlowControl::kLeftRepeat, marks, i); break;
      case DCsqFlowControl::kEnding: forward = _GetNextFlow(DCsqFlowControl::kRightRepeat, marks, i); break;
      case DCsqFlowControl::kSegno:
      // A coda also looks forward, so it pairs with the next later coda and not with itself.
      case DCsqFlowControl::kCoda: forward = _GetNextFlow(DCsqFlowControl::kCoda, marks, i); break;
      case DCsqFlowControl::kDalSegno:
      case DCsqFlowControl::kDalSegnoAlFine:
      case DCsqFlowControl::kDalSegnoAlCoda: back = _GetPrevFlow(DCsqFlowControl::kSegno, marks, i); break;
      case DCsqFlowControl::kLoopEnd: back = _GetPrevFlow(DCsqFlowControl::kLoopStart, marks, i); break;
      default: break;
    }
    data->SetTargets(back, forward, sequence);
  }
}

MCTime* MCFlowControl::PerformIntro(CSequence* sequence) {
  for (ECFlowControl* mark : _Collect(sequence)) {
    if (mark->GetFlowControlType() != DCsqFlowControl::kIntroBegin) continue;
    DCsqFlowControl* data = DataOf(mark, 0);
    // A disabled intro is passed over, so a later enabled one can still be used.
    if (data && data->IsEnabled()) return mark->GetTime();
  }
  return nullptr;
}
