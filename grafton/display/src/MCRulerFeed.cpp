// What the display data of each kind of element claims on a staff ruler:
// the widths and durations that MCRuler::UpdateRuler feeds in, read here so
// that the rulers themselves know no display class. Loading this library
// installs the feed.
#include "grafton/MCRuler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "grafton/DCsvClef.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"

namespace {

WORD FeedClampWord(long long v) { return (WORD)(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

const bool s_rulerFeedInstalled = (MCRuler::s_pfnFeed = &MCRuler::Feed, true);

// The durational display data of an element, or null. Every note of a score
// is fed to a ruler: the data classes seen to derive are remembered in a
// small table by address (a table that may miss but never lies), at a
// fraction of the cost of a dynamic_cast.
DCsvNotate* FeedNotateOf(ECBase* element) {
  DCBase* data = element->GetData(2, 0);
  if (!data) return nullptr;
  static std::atomic<const CRuntimeClass*> s_known[16];
  const CRuntimeClass* c = data->GetRuntimeClass();
  std::atomic<const CRuntimeClass*>& slot = s_known[(reinterpret_cast<std::uintptr_t>(c) >> 4) & 15];
  if (slot.load(std::memory_order_relaxed) != c) {
    if (!c->IsDerivedFrom(RUNTIME_CLASS(DCsvNotate))) return nullptr;
    slot.store(c, std::memory_order_relaxed);
  }
  return static_cast<DCsvNotate*>(data);
}

}  // namespace

int MCRuler::Feed(MCRuler& ruler, ECBase* element, int remove, int edit) {
  switch (element->GetEventId()) {
    case 12: return ruler.DoChord(element, remove);
    case 14: return ruler.DoClef(element, remove, 0);
    case 24: return ruler.DoFlowControl(element, remove, edit);
    case 29: return ruler.DoKey(element, remove);
    case 30: return ruler.DoLyric(element, remove, edit);
    case 33: return ruler.DoMeter(element, remove);
    case 35: return ruler.DoMirror(element, remove);
    case 37: return ruler.DoNote(element, remove, edit);
    case 51: return ruler.DoRest(element, remove);
    case 66: return ruler.DoTuplet(element, remove);
    default: return 0;
  }
}

int MCRuler::OccupyNotate(DCsvNotate* data, int remove, int left, int right, int ticks) {
  // The group found once serves the division and the claim (SetDivOccupied2's
  // work); without one the main group's first division is claimed.
  const int found = ResolveKeys(data->GetBase(1), data->GetBase(0));
  const int g = found < 0 ? 0 : found;
  if (g >= m_groups.GetSize()) return 0;
  RulerGroup& group = m_groups[g];
  const int div = found < 0 ? 0 : group.DivAt(data->GetTickStart(1));
  if (div >= group.GetCount()) return 0;
  m_dirty = 1;
  return group.m_divs.GetData()[div].Occupy(remove ? 0 : 1, left, right, ticks);
}

int MCRuler::DoNote(ECBase* element, int remove, int edit) {
  DCsvNotate* data = FeedNotateOf(element);
  if (!data) return 0;
  const int result =
      OccupyNotate(data, remove, data->GetTotalWidthLeft(0), data->GetTotalWidthRight(0), data->GetTickDuration(1));
  if (!remove)
    m_eventAdded = 1;
  else if (edit == 1)
    m_eventRemoved = 1;
  return result;
}

int MCRuler::DoRest(ECBase* element, int remove) {
  DCsvNotate* data = FeedNotateOf(element);
  if (!data) return 0;
  // A whole-measure rest at the start claims no division.
  if (!remove && data->GetValue() >= 1024 && data->GetTickStart(1) == 0) return 0;
  return OccupyNotate(data, remove, 0, data->GetTotalWidthRight(0), data->GetTickDuration(1));
}

int MCRuler::DoChord(ECBase* element, int remove) {
  DCsvNotate* data = FeedNotateOf(element);
  if (!data) return 0;
  return OccupyNotate(data, remove, data->GetTotalWidthLeft(0), data->GetTotalWidthRight(0), data->GetValue());
}

int MCRuler::DoTuplet(ECBase* element, int remove) {
  DCsvTuplet* tuplet = KindCast<DCsvTuplet>(element->GetData(2, 0));
  CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren();
  if (!tuplet || !children) return 0;
  const int pulse = tuplet->GetBase(1), borrowed = tuplet->GetBase(0);
  const int group = GetGroupIndex(pulse, borrowed);
  int several = 0;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child ? child->GetEventId() : 0;
    if (id != 37 && id != 51 && id != 12) continue;
    DCsvNotate* data = FeedNotateOf(child);
    if (!data) continue;
    const int div = GetDivMarkForTick2(data->GetTickStart(1), pulse, borrowed);
    const int left = id == 51 ? 0 : data->GetTotalWidthLeft(0);
    if (SetDivOccupied2(div, remove ? 0 : 1, left, data->GetTotalWidthRight(0), data->GetTickDuration(1), group))
      several = 1;
  }
  return several;
}

int MCRuler::DoLyric(ECBase* element, int remove, int edit) {
  DCsvLyric* data = KindCast<DCsvLyric>(element->GetData(2, 0));
  ECBase* measure = element->GetAncestor(32, -1);
  if (!data || !data->IsSpacing() || !measure || data->GetBase(0) == 0) return 0;
  const int pulse = data->GetBase(1), borrowed = data->GetBase(0);
  const int g = ResolveKeys(pulse, borrowed);
  const int r = g < 0 ? 64 : m_groups[g].GetResolution();
  MCTime* at = element->GetTime();
  MCTime* start = measure->GetTime();
  long long offset = (at ? at->GetTicks(256) : 0) - (start ? start->GetTicks(256) : 0);
  if (offset < 0) offset = 0;
  long long tick = offset * pulse / borrowed;
  tick = (tick + r / 2) / r * r;
  const int div = GetDivMarkForTick2((int)std::min<long long>(tick, 0x7FFF), pulse, borrowed);
  const int result = SetDivOccupied2(div, remove ? 0 : 1, data->GetTotalWidthLeft(0), data->GetTotalWidthRight(0), 0,
                                     GetGroupIndex(pulse, borrowed));
  if (!remove)
    m_eventAdded = 1;
  else if (edit == 1)
    m_eventRemoved = 1;
  return result;
}

int MCRuler::DoClef(ECBase* element, int remove, int mirrored) {
  DCsvBase* data = KindCast<DCsvBase>(element->GetData(2, 0));
  if (!data) return 0;
  MCTime* at = element->GetTime();
  ECBase* measure = mirrored ? nullptr : element->GetAncestor(32, -1);
  MCTime* start = measure ? measure->GetTime() : nullptr;
  // A clef on its measure's first beat stands in the prolog, before the key
  // and the meter, as the score's first clef does.
  const int inProlog = mirrored || (at && *at == MCTime()) || (at && start && *at == *start);
  if (inProlog) {
    if (remove)
      RemoveProlog(0);
    else if (!data->IsHidden())
      SetPrologWidth(0, data->GetWidth());
    return 0;
  }
  // A change written at the measure's end gets its room before the barline.
  int pulse = 0, borrowed = 0;
  if (!at || !start || m_groups.GetSize() == 0 || !GetGroupPulse2(0, pulse, borrowed)) return 0;
  const long long tick = at->GetTicks(256) - start->GetTicks(256);
  if (tick < GetTickForDivMark2(m_groups[0].GetCount(), pulse, borrowed, 0)) {
    // A change inside the measure claims its room left of its division,
    // in each group with a division there, on top of what the notes there
    // reach left and what the chords before may reach right.
    auto* clef = KindCast<DCsvClef>(data);
    if (remove || !clef || clef->IsHidden() || tick < 0) return 0;
    const int left =
        DCsvClef::GetNotesLeftAt(measure, *at) + DCsvClef::GetTurnReachBefore(measure, *at) + clef->GetMidMeasureRoom();
    for (int g = 0; g < m_groups.GetSize(); ++g) {
      if (!GetGroupPulse2(g, pulse, borrowed)) continue;
      const int div = GetDivMarkForTick2((int)tick, pulse, borrowed);
      if (div >= 0 && GetTickForDivMark2(div, pulse, borrowed, 0) == tick) SetDivOccupied2(div, 1, left, 0, 0, g);
    }
    m_eventAdded = 1;
    return 0;
  }
  const int h = NoteheadHeight();
  if (remove)
    m_minWidthLeft = FeedClampWord(h / 2);
  else if (!data->IsHidden())
    m_minWidthLeft = std::max<WORD>(m_minWidthLeft, FeedClampWord(data->GetWidth() + EndClefGap()));
  m_dirty = 1;
  return 0;
}

int MCRuler::DoKey(ECBase* element, int remove) {
  DCsvKey* data = KindCast<DCsvKey>(element->GetData(2, 0));
  if (!data) return 0;
  if (remove)
    RemoveProlog(1);
  else if (data->GetAccidentalCount() != 0 && !data->IsHidden())
    SetPrologWidth(1, data->GetXOfLastAccidental());
  return 0;
}

int MCRuler::DoMeter(ECBase* element, int remove) {
  DCsvMeter* data = KindCast<DCsvMeter>(element->GetData(2, 0));
  if (!data) return 0;
  if (remove)
    RemoveProlog(2);
  else if (!data->IsHidden())
    SetPrologWidth(2, data->GetXOfLastNumerator());
  return 0;
}

int MCRuler::DoFlowControl(ECBase* element, int remove, int edit) {
  ECFlowControl* flow = KindCast<ECFlowControl>(element);
  DCsvBase* data = KindCast<DCsvBase>(element->GetData(2, 0));
  if (!flow || !data) return 0;
  if (flow->GetFlowControlType() == 0) {
    if (remove)
      RemoveProlog(3);
    else if (!data->IsHidden())
      SetPrologWidth(3, data->GetWidth());
  } else if (flow->GetFlowControlType() == 1) {
    if (!remove) {
      m_minWidthLeft = std::max<WORD>(m_minWidthLeft, FeedClampWord(data->GetWidth()));
      m_eventAdded = 1;
    } else {
      m_minWidthLeft = 0;
      if (edit == 1) m_eventRemoved = 1;
    }
  }
  return 0;
}

int MCRuler::DoMirror(ECBase* element, int remove) {
  ECMirror* mirror = KindCast<ECMirror>(element);
  ECBase* source = mirror ? mirror->GetMirrorEvent() : nullptr;
  if (!source) return 0;
  const int id = source->GetEventId();
  if (id == 14) return DoClef(source, remove, 1);
  if (id != 29 && id != 33) return 0;
  DCsvMirror* own = KindCast<DCsvMirror>(element->GetData(2, 0));
  if (own && own->IsProlog()) return id == 29 ? DoKey(source, remove) : DoMeter(source, remove);
  const int entry = id == 29 ? 0 : 1;
  if (remove) {
    RemovePostlog(entry);
    return 0;
  }
  DCsvBase* data = KindCast<DCsvBase>(source->GetData(2, 0));
  if (data && !data->IsHidden()) SetPostlog(entry, data->GetWidth());
  return 0;
}
