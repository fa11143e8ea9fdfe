/*
 * Walks and edits the graph of elements on behalf of the commands that change it. An element can
 * have several parents, so the search climbs each parent line in turn. After times move, the tempo
 * and meter maps are recomputed from their points. LinkSet cuts an element from its parents,
 * remembers both positions of each link and rebuilds the links in reverse, either directly or as
 * items of an add command. It and the mirror helpers walk copies of lists that their own work may
 * change.
 */
#include "commands/CmdShared.h"

#include "commands/CCLinks.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"

namespace cmdshared {

const int kEnvelopeIds[10] = {11, 19, 22, 38, 42, 46, 48, 52, 58, 34};

// The walk of a first-match search toward the parents without clipping or
// bypassing (the element, then each parent's line in order), done directly:
// it runs for every element an edit touches.
ECBase* FindNearestUp(ECBase* event, const int* ids, int count) {
  // The search is depth first: everything above the first parent is tried before the second
  // parent, so a match three levels up the first line wins over the second parent itself.
  if (!event) return nullptr;
  const int id = event->GetEventId();
  bool match = count <= 0;  // no kinds given: any element
  for (int i = 0; i < count && !match; ++i) match = ids[i] == id;
  if (match) return event;
  CTypedPtrList<MCEventList, ECBase*>& parents = event->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;)
    if (ECBase* found = FindNearestUp(parents.GetNext(pos), ids, count)) return found;
  return nullptr;
}

void SortChildrenOf(MCEventList& parents) {
  if (parents.IsEmpty()) return;
  ACSortChildren sort;
  sort.SetDepth(0);
  sort.BypassNone();
  sort.Apply(&parents, 1);
}

void RefreshEnvelope(ECBase* envelope) {
  // The general envelope test comes last, or a map that also passes it would miss the
  // recalculation of its times. A null envelope passes none of the casts.
  if (ECTempoEnv* tempo = dynamic_cast<ECTempoEnv*>(envelope)) {
    tempo->UpdateChildren();
    tempo->RecalculateClockTimes();
  } else if (ECMeterEnv* meters = dynamic_cast<ECMeterEnv*>(envelope)) {
    meters->UpdateChildren();
    meters->RecalculateBPTTimes();
  } else if (ECEnvelope* env = dynamic_cast<ECEnvelope*>(envelope)) {
    env->UpdateChildren();
  }
}

void ShiftTimes(ECBase* performance, const MCTime& delta, const MCTime& start, const int* keep, int keepCount) {
  if (!performance) return;
  ACDeltaTime shift(delta, start, MCTime::TimeMax(), 3);
  // Plain groups live in a staff and list notes that their measures hold too:
  // walking them would move those notes twice.
  shift.ClipEvtType(28);
  for (int i = 0; i < keepCount; ++i) shift.BypassEvtType(keep[i]);
  shift.Apply(performance);
  // The cast is unchecked, so callers must pass a performance although the parameter is a plain
  // element.
  if (ECConductor* conductor = dynamic_cast<ECConductor*>(static_cast<ECPerformance*>(performance)->GetConductor())) {
    if (ECConductorStaff* staff = conductor->GetConductorStaff()) {
      // Both maps keep derived positions of their points.
      CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
        ECBase* child = children->GetNext(pos);
        if (child->GetEventId() == 58 || child->GetEventId() == 34) RefreshEnvelope(child);
      }
    }
  }
}

void SortTracks(ECBase* conductor) {
  if (!conductor) return;
  ACSortChildren sort(3);
  sort.AddEvtType(17);
  sort.AddEvtType(55);
  sort.AddEvtType(71);
  sort.SetDepth(1);
  sort.Apply(conductor);
}

int ApplyNested(CCBase* command, ECPerformance* performance) {
  if (!command) return 0;
  command->SetSynchronous(1);
  command->SetCanUndo(0);
  // This reference keeps the command alive through Apply. The Unref below also runs without a
  // performance, so a new command is handed over in either case.
  command->Ref();
  const int result = performance ? command->Apply(performance) : 0;
  command->Unref(1);
  return result;
}

CTypedPtrList<MCEventList, ECBase*>* MirrorsOf(ECBase* sign) {
  if (!sign) return nullptr;
  switch (sign->GetEventId()) {
    case 14:
      if (ECClef* clef = dynamic_cast<ECClef*>(sign)) return &clef->GetMirrors();
      break;
    case 29:
      if (ECKey* key = dynamic_cast<ECKey*>(sign)) return &key->GetMirrors();
      break;
    case 33:
      if (ECMeter* meter = dynamic_cast<ECMeter*>(sign)) return &meter->GetMirrors();
      break;
    case 57:
      if (ECTempo* tempo = dynamic_cast<ECTempo*>(sign)) return &tempo->GetMirrors();
      break;
    default: break;
  }
  return nullptr;
}

void DropLooseMirrors(ECBase* sign) {
  CTypedPtrList<MCEventList, ECBase*>* mirrors = MirrorsOf(sign);
  if (!mirrors || mirrors->IsEmpty()) return;
  // SetMirrorEvent takes the mirror off this list, so the walk uses a copy.
  MCEventList copy;
  copy.AddEvents(static_cast<MCEventList*>(mirrors), 0);
  for (POSITION pos = copy.GetHeadPosition(); pos;) {
    auto* mirror = dynamic_cast<ECMirror*>(static_cast<ECBase*>(copy.GetNext(pos)));
    if (mirror && mirror->GetParents().IsEmpty()) mirror->SetMirrorEvent(nullptr, 1);
  }
}

// ---------------------------------------------------------------------------
// LinkSet

void LinkSet::Detach(ECBase* child) {
  if (!child) return;
  // Held for the whole loop, since cutting the last parent could otherwise free the child.
  child->Ref();
  MCEventList parents;
  parents.AddEvents(static_cast<MCEventList*>(&child->GetParents()), 0);
  int parentIndex = 0;
  for (POSITION pos = parents.GetHeadPosition(); pos; ++parentIndex) {
    ECBase* parent = static_cast<ECBase*>(parents.GetNext(pos));
    const int childIndex = cclinks::IndexOf(parent->GetChildren(), child);
    if (childIndex < 0) continue;
    // Unlinked one parent at a time, each recorded with the places it had.
    const int at = cclinks::IndexOf(&child->GetParents(), parent);
    parent->RemoveChild(child, 0);
    // A link that is still there was not cut and is not recorded, so Restore does not make it
    // twice.
    if (cclinks::IndexOf(parent->GetChildren(), child) >= 0) continue;
    child->Ref();
    parent->Ref();
    // The parent index counts only the parents still linked. For parents A, B, C the records are
    // 0, 0, 0, because each cut moves the next one to the front; restoring C, B, A at 0 gives A,
    // B, C again.
    m_links.push_back({child, parent, childIndex, at < 0 ? parentIndex : at});
  }
  child->Unref(1);
}

void LinkSet::DetachMirrors(ECBase* sign) {
  CTypedPtrList<MCEventList, ECBase*>* mirrors = MirrorsOf(sign);
  if (!mirrors || mirrors->IsEmpty()) return;
  MCEventList copy;
  copy.AddEvents(static_cast<MCEventList*>(mirrors), 0);
  for (POSITION pos = copy.GetHeadPosition(); pos;) Detach(static_cast<ECBase*>(copy.GetNext(pos)));
}

void LinkSet::Restore() {
  // Backwards, because each pair of indexes describes the lists as they stood after the earlier
  // cuts. Where AddChild refuses, the moves are skipped too.
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
    if (!it->parent->AddChild(it->child, 1)) continue;
    cclinks::MoveTo(it->parent->GetChildren(), it->child, it->childIndex, false);
    cclinks::MoveTo(&it->child->GetParents(), it->parent, it->parentIndex, true);
  }
}

void LinkSet::AppendTo(CCAdd* add) const {
  if (!add) return;
  for (auto it = m_links.rbegin(); it != m_links.rend(); ++it)
    add->Add(it->child, it->parent, FCMidi::MidiNull())->SetPlace(it->childIndex, it->parentIndex);
}

void LinkSet::Clear() {
  // The member is emptied before the first Unref, so anything a released element sets off finds no
  // half-cleared records.
  std::vector<PlacedLink> links;
  links.swap(m_links);
  for (PlacedLink& link : links) {
    link.parent->Unref(1);
    link.child->Unref(1);
  }
}

}  // namespace cmdshared
