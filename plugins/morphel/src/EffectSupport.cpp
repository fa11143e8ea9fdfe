// What the effect forms share: gathering the selected notes, times as
// quarter notes, and the note values of the time menus.
#include <algorithm>
#include <unordered_set>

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

// The key of an item in its command's index.
template <class Command>
struct ItemOf;
// The specializations tell Shared which item class to cast a command's untyped list entries to. A
// command without one fails to compile there.
template <>
struct ItemOf<CCEditTime> {
  typedef CCEditTimeItem type;
};
template <>
struct ItemOf<CCEditDuration> {
  typedef CCEditDurItem type;
};
template <>
struct ItemOf<CCEditData> {
  typedef CCEditDataItem type;
};
template <>
struct ItemOf<CCEdit> {
  typedef CCEditItem type;
};
// Items are keyed by the event they change, except data items, which are keyed by the data object.
// The keys must be the same pointers that Time, Duration, Note and Element look up; with any other
// key an existing item would be missed and a second one added for the same target.
void* Key(CCEditTimeItem* item) { return item->GetEvent(); }
void* Key(CCEditDurItem* item) { return item->GetEvent(); }
void* Key(CCEditDataItem* item) { return item->GetData(); }
void* Key(CCEditItem* item) { return item->GetEvent(); }

// Depth first, parents before children. The seen set keeps a note from being listed twice when the
// selection holds both a staff and a note inside it, and it also ends the recursion on any element
// reached again.
void Walk(ECBase* element, std::unordered_set<ECBase*>& seen, std::vector<ECBase*>& notes) {
  if (!element || !seen.insert(element).second) return;
  if (element->GetEventId() == 37) notes.push_back(element);
  if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) Walk(children->GetNext(pos), seen, notes);
}

}  // namespace

// Gives the notes at or below the selected elements, sorted by start time. A null list or a
// selection without notes gives an empty vector.
std::vector<ECBase*> CollectNotes(MCInspectorEvents* events, BOOL withData) {
  std::vector<ECBase*> notes;
  if (!events) return notes;
  std::unordered_set<ECBase*> seen;
  for (POSITION pos = events->GetHeadPosition(); pos;) Walk(events->GetNext(pos), seen, notes);
  if (withData)
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](ECBase* n) { return !n->GetData(0, 0); }), notes.end());
  // Times are read once: the sort compares many times over.
  ECPerformance* performance = notes.empty() ? nullptr : PerformanceOf(notes.front());
  std::vector<std::pair<float, ECBase*>> timed;
  timed.reserve(notes.size());
  // The performance of the first note is used to convert the start times of the whole list.
  for (ECBase* n : notes) timed.push_back({StartOf(n, performance).GetSeconds(), n});
  // The stable sort leaves notes with equal start times, such as a chord, in the order Walk found
  // them.
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < timed.size(); ++i) notes[i] = timed[i].second;
  return notes;
}

// An element that is itself a performance is returned as it is; otherwise the ancestor of type 44
// is looked up. Null in gives null out.
ECPerformance* PerformanceOf(ECBase* element) {
  if (auto* performance = dynamic_cast<ECPerformance*>(element)) return performance;
  return element ? dynamic_cast<ECPerformance*>(element->GetAncestor(44, -1)) : nullptr;
}

// Brings a time to normalized mode on a copy, using the conductor staff's meters for bar, pulse
// and tick times and its tempi for clock times. Every link from performance to staff may be null.
MCTime Normal(const MCTime& time, ECPerformance* performance) {
  if (time.GetMode() == MCTime::kNormalized) return time;
  MCTime t(time);
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (t.GetMode() == MCTime::kBarPulseTick) {
    // The conversion works in place, so the mode afterwards tells whether it happened. A bar time
    // that could not be converted becomes 0.
    if (ECMeterEnv* meters = staff ? staff->GetMeterEnv() : nullptr) meters->GetNormalizedTime(t);
    if (t.GetMode() == MCTime::kBarPulseTick) return MCTime(0.0f);
  } else if (t.GetMode() == MCTime::kClock) {
    if (ECTempoEnv* tempi = staff ? staff->GetTempoEnv() : nullptr) tempi->GetNormalizedTime(t);
  }
  // A clock time left unconverted for want of a tempo list, or a time in some other mode, is
  // rebuilt from its value in seconds.
  if (t.GetMode() != MCTime::kNormalized) t = MCTime(t.GetSeconds());
  return t;
}

MCTime StartOf(ECBase* element, ECPerformance* performance) {
  MCTime* t = element ? element->GetTime() : nullptr;
  return t ? Normal(*t, performance) : MCTime::TimeZero();
}

DCsqNote* NoteData(ECBase* element) { return element ? dynamic_cast<DCsqNote*>(element->GetData(0, 0)) : nullptr; }

// Fetches the command for an id once and keeps the pointer in the caller's member, so the index is
// filled from its list just the first time. If the list holds two items for one key, the later one
// wins.
template <class Command>
Command* Edits::Shared(int id, Command*& command, std::unordered_map<void*, void*>& index) {
  if (command) return command;
  command = static_cast<Command*>(m_commands.GetCommand(id, RUNTIME_CLASS(Command)));
  // Items already in the command (from an earlier form) are found too.
  if (command)
    for (POSITION pos = command->GetEditList().GetHeadPosition(); pos;) {
      void* item = command->GetEditList().GetNext(pos);
      index[Key(static_cast<typename ItemOf<Command>::type*>(item))] = item;
    }
  return command;
}

// Sizes the four indexes for the expected number of edits to avoid rehashing. It creates no
// command, so a form that then edits nothing adds nothing.
void Edits::Reserve(size_t count) {
  for (auto* index : {&m_times, &m_durations, &m_data, &m_elements}) index->reserve(count);
}

// Keeps one item per element: a second call for the same element replaces the new time in the
// existing item instead of queueing another.
void Edits::Time(ECBase* element, const MCTime& time) {
  if (!element || !Shared(29, m_pTime, m_times)) return;
  MCTime t(time);
  auto it = m_times.find(element);
  if (it != m_times.end()) {
    static_cast<CCEditTimeItem*>(it->second)->SetNewTime(&t);
    return;
  }
  auto* item = new CCEditTimeItem(element, &t);
  m_pTime->GetEditList().AddTail(item);
  m_times[element] = item;
}

void Edits::Duration(ECBase* element, const MCTime& duration) {
  if (!element || !Shared(24, m_pDuration, m_durations)) return;
  MCTime d(duration);
  auto it = m_durations.find(element);
  if (it != m_durations.end()) {
    static_cast<CCEditDurItem*>(it->second)->SetNewDuration(&d);
    return;
  }
  auto* item = new CCEditDurItem(element, &d);
  m_pDuration->GetEditList().AddTail(item);
  m_durations[element] = item;
}

// Returns the new data held by the edit item, which the caller then changes. Repeated calls for
// one note reach the same item, so changes build up. Null means that the element has no note data
// or the command could not be had.
DCsqNote* Edits::Note(ECBase* note) {
  DCsqNote* data = NoteData(note);
  if (!data || !Shared(23, m_pData, m_data)) return nullptr;
  auto it = m_data.find(data);
  CCEditDataItem* item = nullptr;
  if (it != m_data.end()) {
    item = static_cast<CCEditDataItem*>(it->second);
  } else {
    item = new CCEditDataItem(data, 0);
    m_pData->GetEditList().AddTail(item);
    m_data[data] = item;
  }
  return dynamic_cast<DCsqNote*>(item->GetNewData());
}

// Works as Note does, but for the element itself: the caller changes the returned new event, and
// the original is reached through the command.
ECBase* Edits::Element(ECBase* element) {
  if (!element || !Shared(21, m_pEdit, m_elements)) return nullptr;
  auto it = m_elements.find(element);
  CCEditItem* item = nullptr;
  if (it != m_elements.end()) {
    item = static_cast<CCEditItem*>(it->second);
  } else {
    item = new CCEditItem(element);
    m_pEdit->GetEditList().AddTail(item);
    m_elements[element] = item;
  }
  return item->GetNewEvent();
}

// Limits a value to 0..127: -5 gives 0, 64 stays 64 and 130 gives 127.
int ClampMidi(int value) { return value < 1 ? 0 : value > 126 ? 127 : value; }

// Turns a menu id into a length in quarter notes by its distance from the first id; the fourth
// entry, a dotted quarter, gives 1.5. The range check keeps the index inside the table, and 0
// stands for an id that is no note value.
float NoteValue(unsigned id) {
  static const float kValues[] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.125f, 0.0625f};
  if (id < ID_NOTE_VALUE_FIRST || id > ID_NOTE_VALUE_LAST) return 0.0f;
  return kValues[id - ID_NOTE_VALUE_FIRST];
}

}  // namespace morphel
