/*
 * Inserts tuplets at the pointer. As the pointer moves, UpdatePoint lends the measure column under
 * it a ruler of the tuplet's ratio, and UpdateTime makes a freshly built tuplet the active ruler
 * before the time is looked up. Apply then shifts the finished tuplet and its members to m_time,
 * checks it against the meter and adds it by command. SetTuplet has to supply the ratio and
 * duration before the highlight can show them, and Reset takes the highlight off again.
 */
#include "grafton/CTupletCursor.h"

#include <set>

#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCRulerRuler.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCModifier.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/framework.h"

namespace {

enum : UINT { IDS_TUPLET_SPAN = 13330, IDS_TUPLET_STEP = 14127 };

// The voice is the low four bits of the word: 0x0013 gives 3. No word, or one with bit 0x8000 set,
// gives 15, which Apply takes as no voice chosen.
int TupletVoiceOf(ECBase* e) {
  MCVoiceTrack* word = e ? e->GetVoiceTrack() : nullptr;
  if (!word) return 15;
  const unsigned value = word->GetValue();
  return (value & 0x8000) ? 15 : (int)(value & 0x0F);
}

}  // namespace

CTupletCursor::CTupletCursor(CGrafton* view, CArray<int, int>* parents)
    : CNoteCursor(view, parents),
      m_nIrregular(0),
      m_nNormal(0),
      m_nUnit(0),
      m_noteDuration(MCTime::TimeZero()),
      m_pHighlighted(nullptr) {}

CTupletCursor::~CTupletCursor() = default;

void CTupletCursor::SetTuplet(int irregular, int normal, int unit, const MCTime& duration) {
  m_nIrregular = (unsigned char)irregular;
  m_nNormal = (unsigned char)normal;
  m_nUnit = (unsigned char)unit;
  m_noteDuration = duration;
}

int CTupletCursor::CanAccept(int type) {
  if (type == -2) return m_pTarget ? 1 : 0;
  return type == 66 && m_pTarget ? 1 : 0;
}

// Nonzero on lends the ruler and zero takes it back. The measure's data changes even when the view
// has no window; only the redraw needs one.
void CTupletCursor::HighlightMeasure(CDC*, ECConductorMeasure* measure, int on) {
  auto* data = measure ? dynamic_cast<DCsvConductorMeasure*>(measure->GetData(2, 0)) : nullptr;
  if (!data) return;
  MCTime duration = m_noteDuration;
  data->SetRulerBorrowed(on, duration, m_nIrregular, m_nNormal, m_nUnit);
  if (!m_pView->GetSafeHwnd()) return;
  m_pView->SetNeedsDraw(TRUE);
  m_pView->Invalidate(FALSE);
}

void CTupletCursor::UpdatePoint(CDC* dc, CPoint* point) {
  CNoteCursor::UpdatePoint(dc, point);
  ECConductorMeasure* column = m_pMeasureColumn;
  // Nothing is done while the pointer stays in one column. On a change the old column is cleared
  // before the new one is lit, so one at most is highlighted.
  if (column == m_pHighlighted) return;
  if (m_pHighlighted) HighlightMeasure(dc, m_pHighlighted, 0);
  m_pHighlighted = column;
  if (column) HighlightMeasure(dc, column, 1);
}

void CTupletCursor::UpdateTime(CDC* dc, CPoint* point) {
  if (m_pMeasureColumnData) {
    // The grid of the time lookup is the tuplet's group.
    ECBase* element = BuildEvent(1);
    // The element serves only to set the ruler; the reference held here is dropped, with its
    // children, once that is done. An element that is not a tuplet sets a null ruler.
    if (element) element->Ref();
    m_pMeasureColumnData->GetRuler()->SetActiveRuler(dynamic_cast<ECTuplet*>(element));
    if (element) {
      element->RemoveChildren(1);
      element->Unref(1);
    }
  }
  CNoteCursor::UpdateTime(dc, point);
}

// Moves m_time to the end of a note of the current voice, so that the tuplet follows it. Returns 1
// if the time was set, and 0 if it was left alone.
int CTupletCursor::SnapToNote() {
  if (!m_pMeasure || !m_pMeasureColumnData || m_time == MCTime::TimeNull()) return 0;
  MCTime offset = m_time;
  offset -= *m_pMeasure->GetTime();
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  // The pointer's offset from the measure's start, in the same ticks as the notes' starts and
  // durations below.
  const int p = (int)offset.GetTicks(256);
  ACFindTime find(MCTime::TimeZero(), m_time, 0);
  find.AddEvtType(37);
  find.SetDepth(2);  // through chords and tuplets
  find.Apply(m_pMeasure);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = find.GetEvents().GetNext(pos);
    if (TupletVoiceOf(note) != m_nVoice) continue;
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 0));
    if (!data) continue;
    const int s = data->GetTickStart(0), d = data->GetTickDuration(0);
    if (s == p) return 0;  // at a note's start nothing moves
    // A note that is over by the pointer is passed over. With p at 300, a note from 0 lasting 256
    // is skipped, while one from 256 lasting 256 is used and gives an end of 512.
    if (s < p && s + d <= p) continue;
    // The grid division nearest the note's end (the measure's end past
    // the last one).
    const int e = s + d;
    MCRulerRuler* ruler = m_pMeasureColumnData->GetRuler();
    int pulse = 0x4000, borrowed = 0x4000;
    ruler->GetGroupPulse2(ruler->GetGroupIndex(0x4000, 0x4000), pulse, borrowed);
    const int div = ruler->GetDivMarkForTranslatedTick(e, pulse, borrowed, 1);
    MCRuler::RulerGroup* group = ruler->GetPulseGroup(ruler->GetGroupIndex(pulse, borrowed));
    const int tick = group && div < group->GetCount() ? ruler->GetTickForDivMark2(div, pulse, borrowed, 1) : e;
    MCTime end;
    end.SetTicks(tick, 256);
    // The tick counts from the measure's start, so the measure's own time is added back.
    m_time = *m_pMeasure->GetTime();
    m_time += end;
    return 1;
  }
  return 0;
}

void CTupletCursor::Reset() {
  CNoteCursor::Reset();
  if (!m_pHighlighted) return;
  ECConductorMeasure* measure = m_pHighlighted;
  // Cleared first, so the next UpdatePoint lights its column afresh, even if it is the same one.
  m_pHighlighted = nullptr;
  if (m_pView->GetSafeHwnd()) {
    CClientDC dc(m_pView);
    m_pView->OnPrepareDC(&dc, nullptr);
    HighlightMeasure(&dc, measure, 0);
  } else {
    HighlightMeasure(nullptr, measure, 0);
  }
}

// Returns 1 when the tuplet was handed to a command and 0 when it was refused. With a list the add
// joins the caller's commands; without one it is applied here as its own undo step.
int CTupletCursor::Apply(ECBase* element, MCCommandList* list) {
  auto* tuplet = dynamic_cast<ECTuplet*>(element);
  if (!tuplet || !m_pTarget || !m_pPerformance) return 0;
  ECConductor* conductor = m_pPerformance->GetConductor();
  MCTime at = m_time;
  ECMeter* meter = conductor ? conductor->GetMeterAtTime(at) : nullptr;
  // A tuplet without a time counts as starting at zero, which gives the members a start to be
  // measured from.
  if (!tuplet->GetTime() || *tuplet->GetTime() == MCTime::TimeNull()) {
    MCTime zero = MCTime::TimeZero();
    tuplet->SetTime(&zero);
  }
  const unsigned char style = (unsigned char)LoadIntPreference("Components\\Brightmoor\\Notes", "NoteheadStyle", 0);
  // The members keep their distance from the tuplet's start.
  const MCTime start = *tuplet->GetTime();
  ACFindEvents find(1);
  find.Apply(tuplet);
  std::set<ECBase*> seen;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = find.GetEvents().GetNext(pos);
    // The tuplet itself is moved after the loop. The set keeps an event that the search returns
    // twice from being shifted twice.
    if (e == tuplet || !seen.insert(e).second) continue;
    if (MCTime* own = e->GetTime()) {
      // With the tuplet's start at 10, a member at 14 and m_time at 100, the member lands on 104.
      MCTime moved = m_time;
      moved += *own;
      moved -= start;
      e->SetTime(&moved);
    }
    if (e->GetEventId() == 37)
      if (auto* data = dynamic_cast<DCsvNote*>(e->GetData(2, 1))) data->SetNoteheadStyle(style, 0);
  }
  MCTime now = m_time;
  tuplet->SetTime(&now);
  // A missing meter leaves the span unknown: refused as well.
  if (!meter || tuplet->IsValid(m_pTarget, meter) != 0) {
    AfxMessageBox(IDS_TUPLET_SPAN, MB_OK);
    tuplet->Ref();
    tuplet->RemoveChildren(1);
    tuplet->Unref(1);
    return 0;
  }
  // Voice 15 is replaced by the tuplet's own, and the tool keeps that voice afterwards.
  if (m_nVoice == 15) m_nVoice = TupletVoiceOf(tuplet);
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
  voiceTrack.Apply(tuplet);
  FCMidi midi = FCMidi::MidiNull();
  CInsertCursor::FillMidi(tuplet, &midi);
  if (list) {
    auto* add = dynamic_cast<CCAdd*>(list->GetCommand(13, RUNTIME_CLASS(CCAddTuplet)));
    if (!add) return 0;
    add->Add(tuplet, m_pTarget, midi);
    return 1;
  }
  CString label;
  label.LoadString(IDS_TUPLET_STEP);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* add = new CCAddTuplet;
  add->Add(tuplet, m_pTarget, midi);
  add->SetSynchronous(1);
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return 1;
}
