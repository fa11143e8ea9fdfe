// The chord forms' apply: collecting chords and adding their symbols.
#include "harmonex/MCChordLabeler.h"

#include <algorithm>

#include "grafton/DCsvNotate.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"

namespace {

const int kChordSymbolEvent = 13;
const int kConductorStaffEvent = 17;
const int kMeasureEvent = 32;
const int kNoteEvent = 37;
const int kEngineData = 0;
const int kNotationView = 2;
const int kTicksPerQuarter = 256;
// Show the name, no chart.
const BYTE kStyleName = 1;

// Gives null both when the element has no notation data and when the data is of another class, so
// callers test the result. The element itself must not be null.
DCsvNotate* NotateOf(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(kNotationView, 0)); }

}  // namespace

MCChordLabeler::MCChordLabeler() = default;
MCChordLabeler::~MCChordLabeler() = default;

// Each step depends on the one before, so a null performance also clears the conductor and its
// staff, and no pointer to an earlier performance stays behind. Both runs return at once while the
// conductor staff is null.
int MCChordLabeler::SetPerformance(ECPerformance* performance) {
  m_pPerformance = performance;
  m_pConductor = performance ? performance->GetConductor() : nullptr;
  m_pConductorStaff =
      m_pConductor ? dynamic_cast<ECConductorStaff*>(m_pConductor->GetDescendant(kConductorStaffEvent, -1)) : nullptr;
  return m_pConductorStaff ? 1 : 0;
}

// Loads before handing the options on, so that the analyser gets the current values. Clearing the
// last symbol keeps the first chord of a run from being compared with one from an earlier run.
void MCChordLabeler::BeginRun() {
  m_settings.Load();
  m_settings.ApplyTo(m_analyser);
  m_pLastSymbol = nullptr;
}

// Passes a copy of the list on, because the analysis takes its list by non-const reference and the
// selection belongs to the caller.
void MCChordLabeler::IdentifyChord(EventList& selection, MCCommandList& commands) {
  if (!m_pConductorStaff) return;
  BeginRun();
  EventList notes;
  for (POSITION pos = selection.GetHeadPosition(); pos;) notes.AddTail(selection.GetNext(pos));
  AddChordSymbol(commands, notes);
  // The symbol belongs to the caller's command list, so the pointer must not outlive the run.
  m_pLastSymbol = nullptr;
}

// For each measure, collects one chord at a time, adds its symbol and moves on past the chord. A
// chord that gets no symbol does not stop the walk.
void MCChordLabeler::IdentifyChords(MCCommandList& commands) {
  if (!m_pConductorStaff) return;
  BeginRun();
  // Measure numbers start at 1, and the first number without a conductor measure ends the run.
  for (int number = 1;; ++number) {
    auto* measure = dynamic_cast<ECConductorMeasure*>(m_pConductorStaff->GetMeasure(0, number));
    if (!measure) break;
    // Starts at 0 again in each measure because ticks count from the start of the measure. After a
    // chord at tick 0 lasting 256 the search goes on from 256, so a note starting at 128 is passed
    // over.
    for (unsigned from = 0;;) {
      EventList chord;
      unsigned start = kNone, duration = kNone;
      if (!CollectNextChord(measure, chord, from, start, duration)) break;
      AddChordSymbol(commands, chord);
      // A chord of no duration would be found again for ever.
      from = start + std::max(duration, 1u);
    }
  }
  m_pLastSymbol = nullptr;
}

// Keeps the earliest start found so far across the staves. If the first staff offers a note at 256
// and the second one at 0, the second replaces the list, start and duration; another note at 0
// joins it and can only lengthen the duration.
int MCChordLabeler::CollectNextChord(ECConductorMeasure* measure, EventList& list, unsigned from, unsigned& start,
                                     unsigned& duration) {
  for (POSITION spos = m_chosenStaves.GetHeadPosition(); spos;) {
    ECBase* staff = m_chosenStaves.GetNext(spos);
    ECMeasure* staffMeasure = measure->GetMeasureOnTrack(staff->GetTrack());
    if (!staffMeasure) break;
    ACFindEvents find;
    find.AddEvtType(kNoteEvent);
    find.Apply(staffMeasure);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* note = find.GetEvents().GetNext(pos);
      DCsvNotate* data = NotateOf(note);
      if (!data || !note->GetData(kEngineData, 0)) continue;
      const unsigned tick = data->GetTickStart(0);
      if (tick < from) continue;
      const unsigned length = data->GetTickDuration(0);
      // The test for an empty list comes first, so the first note is taken whatever start holds on
      // entry.
      if (list.IsEmpty() || tick < start) {
        list.RemoveAll();
        start = tick;
        duration = length;
        list.AddTail(note);
      } else if (tick == start) {
        list.AddTail(note);
        duration = std::max(duration, length);
      } else {
        // Relies on the found notes being in order of start; it leaves only this staff, and the
        // next one is still searched.
        break;  // later notes start later still
      }
    }
  }
  return list.IsEmpty() ? 0 : 1;
}

// Makes every check that can fail before it touches the command list, so a result of 0 leaves the
// list as it was. The root is read after the naming, which may have moved it.
int MCChordLabeler::AddChordSymbol(MCCommandList& commands, EventList& notes) {
  if (!m_pConductor || !m_analyser.Identify(notes)) return 0;
  CString quality;
  if (!m_analyser.GetChordName(quality)) return 0;
  MCPitch rootPitch;
  ECBase* root = m_analyser.GetRootPitch(rootPitch);
  if (!root) return 0;
  const int rootCode = MCIdentifyChord::PitchToChordCode(rootPitch);
  // Stays 0 when no bass is to be shown, and the symbol's bass is then not set.
  int bassCode = 0;
  if (m_analyser.HasBassNote()) {
    MCPitch bassPitch;
    m_analyser.GetBassPitch(bassPitch);
    bassCode = MCIdentifyChord::PitchToChordCode(bassPitch);
  }

  MCTime time;
  if (DCsvNotate* data = NotateOf(root)) {
    ECBase* measure = root->GetAncestor(kMeasureEvent, -1);
    if (!measure || !measure->GetTime()) return 0;
    // The tick is relative to the measure, so the measure's time is added: tick 384 is one and a
    // half quarters into it.
    time.SetTicks(data->GetTickStart(1), kTicksPerQuarter);
    time += *measure->GetTime();
  } else if (root->GetTime()) {
    time = *root->GetTime();
  } else {
    return 0;
  }
  // The target staff may have no measure there (a staff number beyond the
  // staves, or a score that ends earlier): no symbol, the run goes on.
  ECMeasure* target = m_pConductor->GetMeasure(m_nStaff, time, 0, 1);
  if (!target) return 0;
  MCVoiceTrack voiceTrack(0, (unsigned)target->GetTrack());

  auto* symbol = new ECChordSymbol;
  // This reference is held until the end of the method; the duplicate path must release it as
  // well.
  symbol->Ref();
  symbol->SetChordRoot((BYTE)rootCode);
  symbol->SetChordStyle(kStyleName);
  symbol->SetChordQuality(quality);
  symbol->SetTime(&time);
  symbol->SetVoiceTrack(&voiceTrack);
  if (bassCode) symbol->SetChordBass((BYTE)bassCode);

  // A skipped symbol does not replace the last one, so in a row of equal chords each is compared
  // with the one that was added.
  if (m_settings.noDuplicates && m_pLastSymbol && !(*symbol != *m_pLastSymbol)) {
    symbol->Unref(1);
    return 0;
  }
  m_pLastSymbol = symbol;
  if (m_settings.removeExisting) {
    // Start and end are the same time, so the search is for symbols at this position only.
    ACFindTime find(time, time, 0);
    find.AddEvtType(kChordSymbolEvent);
    find.Apply(target);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* remove = static_cast<CCRemove*>(commands.GetCommand(36, RUNTIME_CLASS(CCRemove)));
      remove->Remove(find.GetEvents().GetNext(pos));
    }
  }
  auto* add = static_cast<CCAdd*>(commands.GetCommand(0, RUNTIME_CLASS(CCAdd)));
  add->Add(symbol, target, FCMidi::MidiNull());
  symbol->Unref(1);  // the add command holds it now
  return 1;
}
