// What the effect forms share: gathering the selected notes, times as
// quarter notes, and the note values of the time menus.
#include <algorithm>
#include <set>

#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"
#include "sequencer/DCsqData.h"

namespace morphel {

namespace {

void Walk(ECBase* element, std::set<ECBase*>& seen, std::vector<ECBase*>& notes) {
  if (!element || !seen.insert(element).second) return;
  if (element->GetEventId() == 37) notes.push_back(element);
  if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) Walk(children->GetNext(pos), seen, notes);
}

}  // namespace

std::vector<ECBase*> CollectNotes(MCInspectorEvents* events, BOOL withData) {
  std::vector<ECBase*> notes;
  if (!events) return notes;
  std::set<ECBase*> seen;
  for (POSITION pos = events->GetHeadPosition(); pos;) Walk(events->GetNext(pos), seen, notes);
  if (withData)
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](ECBase* n) { return !n->GetData(0, 0); }), notes.end());
  std::stable_sort(notes.begin(), notes.end(),
                   [](ECBase* a, ECBase* b) { return StartOf(a, PerformanceOf(a)) < StartOf(b, PerformanceOf(b)); });
  return notes;
}

ECPerformance* PerformanceOf(ECBase* element) {
  if (auto* performance = dynamic_cast<ECPerformance*>(element)) return performance;
  return element ? dynamic_cast<ECPerformance*>(element->GetAncestor(44, -1)) : nullptr;
}

MCTime Normal(const MCTime& time, ECPerformance* performance) {
  if (time.GetMode() == MCTime::kNormalized) return time;
  MCTime t(time);
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (t.GetMode() == MCTime::kBarPulseTick) {
    if (ECMeterEnv* meters = staff ? staff->GetMeterEnv() : nullptr) meters->GetNormalizedTime(t);
    if (t.GetMode() == MCTime::kBarPulseTick) return MCTime(0.0f);
  } else if (t.GetMode() == MCTime::kClock) {
    if (ECTempoEnv* tempi = staff ? staff->GetTempoEnv() : nullptr) tempi->GetNormalizedTime(t);
  }
  if (t.GetMode() != MCTime::kNormalized) t = MCTime(t.GetSeconds());
  return t;
}

MCTime StartOf(ECBase* element, ECPerformance* performance) {
  MCTime* t = element ? element->GetTime() : nullptr;
  return t ? Normal(*t, performance) : MCTime::TimeZero();
}

DCsqNote* NoteData(ECBase* element) { return element ? dynamic_cast<DCsqNote*>(element->GetData(0, 0)) : nullptr; }

void EditTime(ECBase* element, const MCTime& time, MCInspectorCommands& commands) {
  auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
  MCTime t(time);
  if (command) command->EditTime(element, &t);
}

void EditDuration(ECBase* element, const MCTime& duration, MCInspectorCommands& commands) {
  auto* command = static_cast<CCEditDuration*>(commands.GetCommand(24, RUNTIME_CLASS(CCEditDuration)));
  MCTime d(duration);
  if (command) command->EditDuration(element, &d);
}

DCsqNote* EditNote(ECBase* note, MCInspectorCommands& commands) {
  DCsqNote* data = NoteData(note);
  if (!data) return nullptr;
  auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
  return item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr;
}

int ClampMidi(int value) { return value < 1 ? 0 : value > 126 ? 127 : value; }

float NoteValue(unsigned id) {
  static const float kValues[] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.125f, 0.0625f};
  if (id < ID_NOTE_VALUE_FIRST || id > ID_NOTE_VALUE_LAST) return 0.0f;
  return kValues[id - ID_NOTE_VALUE_FIRST];
}

}  // namespace morphel
