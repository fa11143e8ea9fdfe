/*
 * Adds and removes envelope points (dynamics, pedals, transpositions, tempo marks) together with
 * the anchor group that ties a lasting point to its end. On an add, Prepare gives each item its
 * value and, where needed, an end point; Process then lets the base class link the item's own
 * point and links the rest of the group itself. Undo builds the opposite command: an add makes a
 * CCRemoveEnvPoint, a removal makes adds with m_bRestoring set, so that stored values are not
 * worked out again. Tempo marks carry extra state between the two: the mark replaced at time zero,
 * the old default value, the times the map moved and the detached mirrors.
 */
#include "kernwood/commands/CCEnvPoint.h"

#include <algorithm>

#include "commands/CmdShared.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"

IMPLEMENT_DYNCREATE(CCAddEnvPoint, CCAdd)
IMPLEMENT_DYNCREATE(CCAddDynamic, CCAddEnvPoint)
IMPLEMENT_DYNCREATE(CCAddPedal, CCAddEnvPoint)
IMPLEMENT_DYNCREATE(CCAddTranspose, CCAddEnvPoint)
IMPLEMENT_DYNCREATE(CCAddTempo, CCAddEnvPoint)
IMPLEMENT_DYNCREATE(CCRemoveEnvPoint, CCRemove)

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The value of the envelope's point found by the look-up, or its default.
float ValueOr(ECEnvPoint* point, ECEnvelope* env) {
  // With neither a point nor an envelope there is no default to fall back on, so the result is 0.
  if (point) return point->GetValue();
  return env ? env->GetDefaultValue() : 0.0f;
}

// The end point of a lasting point: a copy at time + duration, lasting nothing.
template <class T>
T* MakeEnd(T* point) {
  // Copy comes first, so that the time and the zero duration set below are what the end keeps. A
  // start without a duration gets its end at its own time.
  T* end = new T;
  end->Copy(point);
  MCTime* duration = point->GetDuration();
  MCTime t = *point->GetTime() + (duration ? *duration : MCTime::TimeZero());
  MCTime zero = MCTime::TimeZero();
  end->SetTime(&t);
  end->SetDuration(&zero);
  return end;
}

// The order counts: ProcessItem makes the first point of the list the anchor head, so the start
// goes in before the end.
void SetAnchors(CCAddEnvPtItem* item, ECBase* point, ECBase* end) {
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(point);
  list.AddTail(end);
  item->SetAnchorList(&list);
}

// A null event gives false, since the cast gives null. Adding such a pause pushes out the mark
// that starts the map; removing one has to bring a start mark back.
bool IsPauseAtZero(ECBase* event) {
  ECTempo* mark = dynamic_cast<ECTempo*>(event);
  return mark && mark->GetTempoType() == ECTempo::kPause && mark->GetTime() && *mark->GetTime() == MCTime::TimeZero();
}

// The times of an envelope's points.
std::vector<std::pair<ECBase*, MCTime>> TimesOf(ECEnvelope* env) {
  // The times are copied out, so they can still be compared after the map has shifted its marks.
  std::vector<std::pair<ECBase*, MCTime>> out;
  CTypedPtrList<MCEventList, ECBase*>* points = env->GetChildren();
  for (POSITION pos = points ? points->GetHeadPosition() : nullptr; pos;) {
    ECBase* point = points->GetNext(pos);
    out.push_back({point, *point->GetTime()});
  }
  return out;
}

// Takes a point out of an envelope without letting the tempo map move the
// mark that becomes its first to time zero: the caller puts another mark
// there.
void RemoveKeepingTimes(ECEnvelope* env, ECBase* point) {
  const std::vector<std::pair<ECBase*, MCTime>> times = TimesOf(env);
  env->RemoveChild(point, 0);
  for (const auto& entry : times) {
    // The point taken out keeps whatever time it has now, and SetTime runs only for marks that the
    // removal really shifted.
    if (entry.first == point || !(*entry.first->GetTime() != entry.second)) continue;
    MCTime t = entry.second;
    entry.first->SetTime(&t);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

CCAddEnvPtItem::~CCAddEnvPtItem() { delete m_pAnchorList; }

// The first list set stays; later calls and null change nothing. The item fills a list of its own,
// so the caller may pass a local one, as SetAnchors does.
void CCAddEnvPtItem::SetAnchorList(MCEventList* list) {
  if (!list || m_pAnchorList) return;
  m_pAnchorList = new CTypedPtrList<MCEventList, ECBase*>;
  m_pAnchorList->AddEvents(list, 0);
}

CCRemoveEnvPtItem::~CCRemoveEnvPtItem() { delete m_pAnchorList; }

// The first list set stays here too. MakeUndo hands over the group of the add, and the group that
// PrepareItem finds in the envelope later does not replace it.
void CCRemoveEnvPtItem::SetAnchorList(MCEventList* list) {
  if (!list || m_pAnchorList) return;
  m_pAnchorList = new CTypedPtrList<MCEventList, ECBase*>;
  m_pAnchorList->AddEvents(list, 0);
}

// ---------------------------------------------------------------------------
// CCAddEnvPoint

CCAddEnvPoint::~CCAddEnvPoint() = default;

// Prepare, Process and MakeUndo cast the entries of m_addList to CCAddEnvPtItem without a check,
// so items on that list must be of this type. The item is returned so that a caller can still
// attach a group to it.
CCAddItem* CCAddEnvPoint::Add(ECBase* point, ECBase* envelope, const FCMidi& midiData) {
  CCAddEnvPtItem* item = new CCAddEnvPtItem;
  item->SetChild(point);
  item->SetParent(envelope);
  item->SetMidiData(midiData);
  m_addList.AddTail(item);
  return item;
}

// A point in another item's group is linked by that item's ProcessItem, so an item of its own
// would add it a second time.
int CCAddEnvPoint::InOtherGroup(CCAddEnvPtItem* item) {
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddEnvPtItem* other = static_cast<CCAddEnvPtItem*>(m_addList.GetNext(pos));
    if (other == item || !other->GetAnchorList()) continue;
    if (other->GetAnchorList()->Find(item->GetChild())) return 1;
  }
  return 0;
}

// Returning 0 makes Prepare drop and delete the item, 1 keeps it. The overrides call this first,
// so no value or end is worked out for an item about to go.
int CCAddEnvPoint::PrepareItem(CCAddEnvPtItem* item) { return InOtherGroup(item) ? 0 : 1; }

int CCAddEnvPoint::Prepare() {
  if (!CCBase::Prepare()) return 0;
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    // The position is saved before GetNext moves on, so RemoveAt hits the item just examined.
    // Dropping at once also affects later checks: if two items both carry the group {a, b}, the
    // first is dropped, and the second, no longer covered by another item, stays.
    POSITION at = pos;
    CCAddEnvPtItem* item = static_cast<CCAddEnvPtItem*>(m_addList.GetNext(pos));
    if (PrepareItem(item)) continue;
    m_addList.RemoveAt(at);
    delete item;
  }
  return 1;
}

int CCAddEnvPoint::Process() {
  // The base class has to run first: ProcessItem tests IsLinked and goes on only for a point that
  // is already in its envelope.
  CCAdd::Process();
  for (POSITION pos = m_addList.GetHeadPosition(); pos;)
    ProcessItem(static_cast<CCAddEnvPtItem*>(m_addList.GetNext(pos)));
  return 1;
}

int CCAddEnvPoint::ProcessItem(CCAddEnvPtItem* item) {
  CTypedPtrList<MCEventList, ECBase*>* list = item->GetAnchorList();
  ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
  if (!list || list->IsEmpty() || !env) return 1;
  // A point the envelope refused brings no group with it.
  if (!item->IsLinked()) return 1;
  ECBase* own = item->GetChild();
  bool first = true;
  // The flags are set before the rest of the group is linked, so those points enter the envelope
  // already marked as anchors.
  for (POSITION pos = list->GetHeadPosition(); pos; first = false) {
    ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(static_cast<ECBase*>(list->GetNext(pos)));
    if (!point) continue;
    point->SetAnchor(1);
    point->SetAnchorHead(first ? 1 : 0);
  }
  // Holds just the points this loop links, so that a refusal unlinks those and nothing that was
  // there before.
  MCEventList added;
  bool refused = false;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    ECBase* point = static_cast<ECBase*>(list->GetNext(pos));
    if (point == own) continue;
    if (env->AddChild(point, 1))
      added.AddTail(point);
    else
      refused = true;
  }
  if (refused) {
    // Half a group would leave a ramp without its end: none of it stays.
    for (POSITION pos = added.GetHeadPosition(); pos;) env->RemoveChild(static_cast<ECBase*>(added.GetNext(pos)), 0);
    // The item's own point was linked by the base class and is not in the added list, so it is
    // taken out separately. Marking the item unlinked makes MakeUndo skip it.
    env->RemoveChild(own, 0);
    item->SetUnlinked();
    return 1;
  }
  // The group is registered only once its points are in. CCRemoveEnvPoint::PrepareItem later finds
  // it again through GetAnchorGroup.
  env->AddAnchorGroup(list);
  // Pause marks take their tempo from their group.
  cmdshared::RefreshEnvelope(env);
  return 1;
}

// Returns null when no item was linked, so callers must test the result. Refused points are left
// out, which keeps the inverse to what this command really added.
CCRemoveEnvPoint* CCAddEnvPoint::MakeUndo() {
  if (m_addList.IsEmpty()) return nullptr;
  CCRemoveEnvPoint* inverse = new CCRemoveEnvPoint;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddEnvPtItem* item = static_cast<CCAddEnvPtItem*>(m_addList.GetNext(pos));
    ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(item->GetChild());
    if (!point || !item->IsLinked()) continue;
    CCRemoveEnvPtItem* back = static_cast<CCRemoveEnvPtItem*>(inverse->Remove(point));
    if (!back) continue;
    // The removal reads the envelope from the item's parent; without one it could not drop the
    // anchor group or restore the start of the map.
    if (!back->GetParent()) back->SetParent(item->GetParent());
    back->SetAnchorList(item->GetAnchorList());
  }
  if (inverse->GetRemoveList().IsEmpty()) {
    delete inverse;
    return nullptr;
  }
  return inverse;
}

void CCAddEnvPoint::Undo() {
  CCRemoveEnvPoint* inverse = MakeUndo();
  if (!inverse) return;
  m_bUndone = 1;
  // The reference holds the inverse for the length of Apply, and the Unref after it lets it go.
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// Value rules

int CCAddDynamic::PrepareItem(CCAddEnvPtItem* item) {
  if (!CCAddEnvPoint::PrepareItem(item)) return 0;
  ECDynamic* point = dynamic_cast<ECDynamic*>(item->GetChild());
  // A restored point still has the value and style it had when it was removed, so the rules below
  // must not run on it.
  if (!point || m_bRestoring) return 1;
  ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
  const BYTE type = point->GetDynamicType();
  if (!ECDynamic::HasDuration(type)) {
    // Type 16 keeps the value the point came with; the other types without a duration take theirs
    // from GetDynamicValue.
    if (type != 16) point->SetValue((float)GetDynamicValue(type));
    point->SetStyle(ECEnvPoint::kStep);
    return 1;
  }
  if (item->GetAnchorList()) return 1;
  MCTime t = *point->GetTime();
  // The ramp starts at the value in force at its time, so the start itself makes no jump. Without
  // an envelope the point's own value is used.
  const float start = Clamp(env ? ValueOr(env->GetPointBeforeEqual(t), env) : point->GetValue(), 0.0f, 127.0f);
  point->SetValue(start);
  point->SetStyle(ECEnvPoint::kRamp);
  ECDynamic* end = MakeEnd(point);
  float endValue;
  // A point at or after t sets the target of the ramp. With none, a start of 80 ends at about
  // 106.7 for types 11 and 14 and at 60 for the others; a start of 100 would give 133.3 and is
  // held at 127.
  if (ECEnvPoint* next = env ? env->GetPointAfterEqual(t) : nullptr)
    endValue = next->GetValue();
  else
    endValue = (type == 11 || type == 14) ? start * 1.3333f : start * 0.75f;
  end->SetValue(Clamp(endValue, 0.0f, 127.0f));
  end->SetStyle(ECEnvPoint::kStep);
  SetAnchors(item, point, end);
  return 1;
}

int CCAddPedal::PrepareItem(CCAddEnvPtItem* item) {
  if (!CCAddEnvPoint::PrepareItem(item)) return 0;
  ECPedal* point = dynamic_cast<ECPedal*>(item->GetChild());
  if (!point || m_bRestoring) return 1;
  point->SetValue(127.0f);
  point->SetStyle(ECEnvPoint::kStep);
  // An item that came with a group already has its release point, so only the value and style
  // above are set. Otherwise the pair built below goes to 127 at the start and back to 0 when the
  // duration is over.
  if (item->GetAnchorList()) return 1;
  point->SetControllerNum(64);
  ECPedal* end = MakeEnd(point);
  end->SetValue(0.0f);
  end->SetStyle(ECEnvPoint::kStep);
  end->SetControllerNum(64);
  SetAnchors(item, point, end);
  return 1;
}

int CCAddTranspose::PrepareItem(CCAddEnvPtItem* item) {
  if (!CCAddEnvPoint::PrepareItem(item)) return 0;
  ECTranspose* point = dynamic_cast<ECTranspose*>(item->GetChild());
  if (!point || m_bRestoring || item->GetAnchorList()) return 1;
  // Types other than 0, 1 and 2 keep the value the point came with. The end point made below
  // returns the envelope to 0.
  switch (point->GetTransposeType()) {
    case 0: point->SetValue(12.0f); break;
    case 1: point->SetValue(-12.0f); break;
    case 2: point->SetValue(24.0f); break;
    default: break;
  }
  point->SetStyle(ECEnvPoint::kStep);
  ECTranspose* end = MakeEnd(point);
  end->SetValue(0.0f);
  end->SetStyle(ECEnvPoint::kStep);
  SetAnchors(item, point, end);
  return 1;
}

int CCAddTempo::PrepareItem(CCAddEnvPtItem* item) {
  if (!CCAddEnvPoint::PrepareItem(item)) return 0;
  ECTempo* mark = dynamic_cast<ECTempo*>(item->GetChild());
  if (!mark || m_bRestoring) return 1;
  ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
  const BYTE type = (BYTE)mark->GetTempoType();
  MCTime t = *mark->GetTime();
  if (!ECTempo::IsRelativeTempo(type)) {
    // kFigure keeps the value it was given; the other absolute types take theirs from
    // GetTempoValue.
    if (type != ECTempo::kFigure) mark->SetValue((float)GetTempoValue(type));
    mark->SetStyle(ECEnvPoint::kStep);
    return 1;
  }
  if (type == ECTempo::kATempo) {
    // The last mark before this one that is not a gradual change or pause.
    float value = env ? env->GetDefaultValue() : mark->GetValue();
    if (env) {
      MCTime zero = MCTime::TimeZero();
      CTypedPtrList<MCEventList, ECBase*> before;
      env->GetPointsInRange(zero, t, before);
      // Walking back from the tail makes the nearest suitable mark win. With a mark of 120
      // followed by a ritardando, the ritardando is passed over and the value is 120. If no mark
      // qualifies, the envelope's default stays.
      for (POSITION pos = before.GetTailPosition(); pos;) {
        ECTempo* earlier = dynamic_cast<ECTempo*>(static_cast<ECBase*>(before.GetPrev(pos)));
        if (earlier && !ECTempo::HasDuration((BYTE)earlier->GetTempoType())) {
          value = earlier->GetValue();
          break;
        }
      }
    }
    mark->SetValue(value);
    mark->SetStyle(ECEnvPoint::kStep);
    return 1;
  }
  if (item->GetAnchorList()) return 1;
  const float v = env ? ValueOr(env->GetPointBeforeEqual(t), env) : mark->GetValue();
  // This relies on the order of the type constants: types up to kRitardando ramp from the tempo in
  // force, and the relative types after it hold a quarter of that tempo as a step. So 120 gives
  // 30, while 60 would give 15 and is raised to 20.
  if (type <= ECTempo::kRitardando) {
    mark->SetValue(Clamp(v, 20.0f, 400.0f));
    mark->SetStyle(ECEnvPoint::kRamp);
  } else {
    mark->SetValue(Clamp(v * 0.25f, 20.0f, 400.0f));
    mark->SetStyle(ECEnvPoint::kStep);
  }
  ECTempo* end = MakeEnd(mark);
  ECEnvPoint* next = env ? env->GetPointAfterEqual(t) : nullptr;
  float e = next ? next->GetValue() : mark->GetValue();
  // Unlike the end of a dynamic, the tempo of the next mark is scaled too. From 120, an
  // accelerando ends at 159.6, a rallentando at 60 and a ritardando at 90. A pause uses v, because
  // the mark's own value has just been cut to a quarter.
  switch (type) {
    case ECTempo::kAccelerando: e *= 1.33f; break;
    case ECTempo::kRallentando: e *= 0.5f; break;
    case ECTempo::kRitardando: e *= 0.75f; break;
    default: e = v; break;  // a pause ends in the tempo before it
  }
  end->SetValue(Clamp(e, 20.0f, 400.0f));
  end->SetStyle(ECEnvPoint::kStep);
  SetAnchors(item, mark, end);
  return 1;
}

// ---------------------------------------------------------------------------
// CCAddTempo

CCAddTempo::~CCAddTempo() {
  ClearReplaced();
  // An empty list takes no new references and releases those held on the old marks.
  SetRetimes({});
}

void CCAddTempo::SetRetimes(const std::vector<Retime>& retimes) {
  // The new references are taken before the old ones are released, so a mark found in both lists
  // does not lose its last reference in between.
  for (const Retime& r : retimes) r.mark->Ref();
  for (Retime& r : m_retime) r.mark->Unref(1);
  m_retime = retimes;
}

// Only releases the records and puts nothing back into an envelope; PutBackReplaced does that and
// then calls this.
void CCAddTempo::ClearReplaced() {
  std::vector<Replaced> gone;
  gone.swap(m_replaced);
  for (Replaced& r : gone) {
    r.mark->Unref(1);
    r.envelope->Unref(1);
  }
  delete m_pReplacedMirrors;
  m_pReplacedMirrors = nullptr;
}

void CCAddTempo::PutBackReplaced() {
  // Newest first: had one envelope been recorded twice, with defaults 120 and then 90, it would
  // end at 120, the value before the first change.
  for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
    it->envelope->AddChild(it->mark, 1);
    it->envelope->SetDefaultValue(it->oldDefault);
  }
  if (m_pReplacedMirrors) m_pReplacedMirrors->Restore();
  ClearReplaced();
}

int CCAddTempo::Process() {
  // Undo reads these records, so those of an earlier run must not mix with the ones made now.
  ClearReplaced();
  // The undo of a removal first gives back the times the map moved.
  MCEventList retimed;
  for (const Retime& r : m_retime) {
    MCTime t = r.time;
    r.mark->SetTime(&t);
    ECBase* parent = r.mark->GetParents().IsEmpty() ? nullptr : r.mark->GetParents().GetHead();
    if (parent && !retimed.Find(parent)) retimed.AddTail(parent);
  }
  // Only sorted: the map recalculates when the marks come back, and doing so
  // before would move its first mark to time zero again.
  cmdshared::SortChildrenOf(retimed);
  for (POSITION pos = retimed.GetHeadPosition(); pos;)
    if (ECEnvelope* map = dynamic_cast<ECEnvelope*>(static_cast<ECBase*>(retimed.GetNext(pos)))) map->UpdateChildren();
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddEnvPtItem* item = static_cast<CCAddEnvPtItem*>(m_addList.GetNext(pos));
    ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
    if (!env || !IsPauseAtZero(item->GetChild())) continue;
    MCTime zero = MCTime::TimeZero();
    ECTempo* p = dynamic_cast<ECTempo*>(env->GetPointBeforeEqual(zero));
    if (!p || p == item->GetChild()) continue;
    // Earlier items of this loop may already have pushed out their marks, so these go back before
    // the command gives up with 0. Nothing from m_addList is linked yet at this point.
    if (p->GetTempoType() == ECTempo::kPause || p->IsAnchor()) {
      // A second pause at time zero, or one over a gradual change there.
      PutBackReplaced();
      return 0;
    }
    // The tempo before the pause becomes the tempo before the first mark.
    env->Ref();
    p->Ref();
    // The old default is stored before it is overwritten. With a default of 120 and a mark of 90
    // at time zero, the record keeps 120 and the default becomes 90. The two references taken
    // above belong to this record and keep the mark alive once it has left the envelope.
    m_replaced.push_back({env, p, env->GetDefaultValue()});
    if (!m_pReplacedMirrors) m_pReplacedMirrors = new cmdshared::LinkSet;
    m_pReplacedMirrors->DetachMirrors(p);
    env->SetDefaultValue(p->GetValue());
    RemoveKeepingTimes(env, p);
  }
  if (!CCAddEnvPoint::Process()) {
    PutBackReplaced();
    return 0;
  }
  return 1;
}

void CCAddTempo::Undo() {
  CCRemoveEnvPoint* inverse = MakeUndo();
  if (!inverse) return;
  m_bUndone = 1;
  // The replaced marks must be handed over before Apply, because the inverse reads them in
  // RestoreStart while it takes the pause out.
  for (const Replaced& r : m_replaced) inverse->SetRestore(r.envelope, r.mark, r.oldDefault);
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
  // The mirrors return through an add of their own, after the inverse has put the replaced marks
  // back.
  if (m_pReplacedMirrors && !m_pReplacedMirrors->IsEmpty()) {
    CCAdd* mirrors = new CCAdd;
    mirrors->SetSynchronous(IsSynchronous());
    m_pReplacedMirrors->AppendTo(mirrors);
    mirrors->Ref();
    mirrors->Apply(m_pTarget);
    mirrors->Unref(1);
  }
}

// ---------------------------------------------------------------------------
// CCRemoveEnvPoint

CCRemoveEnvPoint::CCRemoveEnvPoint() : m_pMirrors(nullptr) {}

CCRemoveEnvPoint::CCRemoveEnvPoint(ECEnvPoint* point) : m_pMirrors(nullptr) { Remove(point); }

CCRemoveEnvPoint::~CCRemoveEnvPoint() {
  ClearRestores();
  SetRetimes({});
  delete m_pMirrors;
}

void CCRemoveEnvPoint::ClearRestores() {
  std::vector<Restore> gone;
  gone.swap(m_restores);
  for (Restore& r : gone) {
    // A record may have no mark, when only the default value is to be restored.
    if (r.mark) r.mark->Unref(1);
    r.envelope->Unref(1);
  }
}

// The first record for an envelope stays. The final 1 says that the default value is to be
// restored as well, unlike in the records RestoreStart makes for itself.
void CCRemoveEnvPoint::SetRestore(ECEnvelope* envelope, ECTempo* mark, float defaultValue) {
  if (!envelope) return;
  for (Restore& r : m_restores)
    if (r.envelope == envelope) return;
  envelope->Ref();
  if (mark) mark->Ref();
  m_restores.push_back({envelope, mark, defaultValue, 1});
}

// An event goes on the list once: null or a repeated event gives null, so callers must test the
// result.
CCRemoveItem* CCRemoveEnvPoint::Remove(ECBase* event) {
  if (!event || FindRemovePosition(event)) return nullptr;
  CCRemoveEnvPtItem* item = new CCRemoveEnvPtItem;
  item->SetChild(event);
  m_removeList.AddTail(item);
  return item;
}

int CCRemoveEnvPoint::PrepareItem(CCRemoveEnvPtItem* item) {
  ECBase* own = item->GetChild();
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveEnvPtItem* other = static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos));
    if (other != item && other->GetAnchorList() && other->GetAnchorList()->Find(own)) return 0;
  }
  ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
  ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(own);
  if (env && point) {
    // The item takes its own copy of the group now, because ProcessItem drops the group from the
    // envelope and Undo still needs its points.
    if (MCEventList* group = env->GetAnchorGroup(point)) item->SetAnchorList(group);
  }
  return 1;
}

int CCRemoveEnvPoint::Prepare() {
  if (!CCBase::Prepare()) return 0;
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    POSITION at = pos;
    CCRemoveEnvPtItem* item = static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos));
    // If both ends of a group are to be removed, the item that comes first receives the whole
    // group; the other then finds its point in that group and is dropped.
    if (PrepareItem(item)) continue;
    m_removeList.RemoveAt(at);
    delete item;
  }
  return 1;
}

int CCRemoveEnvPoint::Process() {
  // Tempo marks take their mirrors with them.
  if (!m_pMirrors) m_pMirrors = new cmdshared::LinkSet;
  m_pMirrors->Clear();
  // Mirrors are detached before any point leaves its envelope. The other points of a group are
  // included, since ProcessItem removes them although they have no item of their own.
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveEnvPtItem* item = static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos));
    m_pMirrors->DetachMirrors(item->GetChild());
    if (CTypedPtrList<MCEventList, ECBase*>* list = item->GetAnchorList())
      for (POSITION at = list->GetHeadPosition(); at;) {
        ECBase* point = static_cast<ECBase*>(list->GetNext(at));
        if (point != item->GetChild()) m_pMirrors->DetachMirrors(point);
      }
  }
  // The tempo map moves its first mark to time zero: the times before are
  // kept, to put back removed marks as they were and to undo the move.
  m_before.clear();
  MCEventList maps;
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    ECTempoEnv* map =
        dynamic_cast<ECTempoEnv*>(static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos))->GetParent());
    // Several items may share one map, whose times are recorded just once, before the removal can
    // shift them.
    if (!map || maps.Find(map)) continue;
    maps.AddTail(map);
    for (const auto& entry : TimesOf(map)) m_before.push_back({entry.first, entry.second});
  }
  // The base class takes out each item's own point; ProcessItem then removes the rest of its
  // group. m_before must stay filled until that loop ends, because UnmoveMarks reads it.
  CCRemove::Process();
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;)
    ProcessItem(static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos)));
  std::vector<CCAddTempo::Retime> moved;
  for (const CCAddTempo::Retime& r : m_before) {
    if (!(*r.mark->GetTime() != r.time)) continue;
    if (r.mark->GetParents().IsEmpty()) {
      MCTime t = r.time;  // taken out: as it was
      r.mark->SetTime(&t);
    } else {
      // A mark still in the map keeps its new time, and its old one is stored for Undo.
      moved.push_back(r);
    }
  }
  // m_before takes no references on its marks, so it is emptied before Process returns; SetRetimes
  // takes references for the list that is kept.
  m_before.clear();
  SetRetimes(moved);
  return 1;
}

// Undo passes these times to its CCAddTempo, whose Process sets them before the removed marks
// return.
void CCRemoveEnvPoint::SetRetimes(const std::vector<CCAddTempo::Retime>& retimes) {
  for (const CCAddTempo::Retime& r : retimes) r.mark->Ref();
  for (CCAddTempo::Retime& r : m_moved) r.mark->Unref(1);
  m_moved = retimes;
}

void CCRemoveEnvPoint::UnmoveMarks(ECEnvelope* env) {
  for (const CCAddTempo::Retime& r : m_before) {
    // Only marks still in this envelope are handled here. Those taken out have no parent and get
    // their old time at the end of Process.
    if (r.mark->GetParents().IsEmpty() || r.mark->GetParents().GetHead() != env) continue;
    if (!(*r.mark->GetTime() != r.time)) continue;
    MCTime t = r.time;
    r.mark->SetTime(&t);
  }
}

int CCRemoveEnvPoint::ProcessItem(CCRemoveEnvPtItem* item) {
  ECEnvelope* env = dynamic_cast<ECEnvelope*>(item->GetParent());
  ECBase* own = item->GetChild();
  if (CTypedPtrList<MCEventList, ECBase*>* list = item->GetAnchorList()) {
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      ECBase* point = static_cast<ECBase*>(list->GetNext(pos));
      if (point != own) point->RemoveFromParents();
    }
    ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(own);
    if (env && point) {
      // The envelope is given the group it holds itself, looked up again, since the item's list is
      // only a copy.
      if (MCEventList* group = env->GetAnchorGroup(point)) env->RemoveAnchorGroup(group);
    }
  }
  if (env && IsPauseAtZero(own)) {
    // The moved marks go back first: RestoreStart looks for a point at time zero, and a mark that
    // had slid there would be taken for the start of the map.
    UnmoveMarks(env);
    RestoreStart(env);
  }
  return 1;
}

void CCRemoveEnvPoint::RestoreStart(ECEnvelope* env) {
  Restore* entry = nullptr;
  for (Restore& r : m_restores)
    if (r.envelope == env) entry = &r;
  MCTime zero = MCTime::TimeZero();
  // A start mark is needed only if nothing stands at time zero and either other points remain or a
  // replaced mark is waiting. A map left empty with no such mark simply runs on its default.
  if (!env->GetPointAt(zero) && (env->GetPointCount() > 0 || (entry && entry->mark))) {
    if (!entry) {
      // The tempo before the pause was the default: a mark of it starts the map.
      env->Ref();
      m_restores.push_back({env, nullptr, 0.0f, 0});
      // The pointer is taken after push_back, because growing the vector may move its records.
      entry = &m_restores.back();
    }
    if (!entry->mark) {
      ECTempo* mark = new ECTempo;
      mark->Ref();
      mark->SetValue(env->GetDefaultValue());
      // The record keeps the new mark and its reference, so a later run puts the same mark back
      // instead of making another.
      entry->mark = mark;
    }
    entry->mark->SetTime(&zero);
    env->AddChild(entry->mark, 1);
  }
  // The old default returns only now, because a mark made above has to read the default that was
  // in force during the pause.
  if (entry && entry->hasDefault) env->SetDefaultValue(entry->defaultValue);
  if (ECTempoEnv* tempo = dynamic_cast<ECTempoEnv*>(env)) tempo->RecalculateClockTimes();
}

void CCRemoveEnvPoint::Undo() {
  if (m_removeList.IsEmpty()) return;
  // Tempo marks go through CCAddTempo, which can give back moved times and handle a pause at time
  // zero. The plain base command is enough for the other points, as no values are worked out when
  // restoring.
  CCAddEnvPoint* points = new CCAddEnvPoint;
  CCAddTempo* marks = new CCAddTempo;
  points->m_bRestoring = 1;
  marks->m_bRestoring = 1;
  marks->SetRetimes(m_moved);
  points->SetSynchronous(IsSynchronous());
  marks->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveEnvPtItem* item = static_cast<CCRemoveEnvPtItem*>(m_removeList.GetNext(pos));
    ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(item->GetChild());
    if (!point || item->GetLinks().empty()) continue;
    CCAddEnvPoint* add = dynamic_cast<ECTempo*>(point) ? marks : points;
    CCAddEnvPtItem* back = static_cast<CCAddEnvPtItem*>(add->Add(point, item->GetParent(), FCMidi::MidiNull()));
    // With the group attached, ProcessItem links its other points again, which have no items in
    // this command.
    back->SetAnchorList(item->GetAnchorList());
  }
  for (CCAddEnvPoint* add : {points, static_cast<CCAddEnvPoint*>(marks)}) {
    add->Ref();
    // A command with no items is not applied, but the Ref and Unref around this line still release
    // it.
    if (!add->GetAddList().IsEmpty()) add->Apply(m_pTarget);
    add->Unref(1);
  }
  // The mirrors come back last, once the marks they belong to are in their envelopes again.
  if (m_pMirrors && !m_pMirrors->IsEmpty()) {
    CCAdd* mirrors = new CCAdd;
    mirrors->SetSynchronous(IsSynchronous());
    m_pMirrors->AppendTo(mirrors);
    mirrors->Ref();
    mirrors->Apply(m_pTarget);
    mirrors->Unref(1);
  }
}

// ---------------------------------------------------------------------------
// CCTempoInfo

CCTempoInfo::CCTempoInfo(ECTempo* tempo)
    : m_pTempo(tempo), m_Time(tempo && tempo->GetTime() ? *tempo->GetTime() : MCTime::TimeNull()), m_nFlag(0) {
  // Keeps the mark alive and remembers the time it had at this moment, whatever happens to the
  // mark later. A null mark, or one without a time, is stored with TimeNull.
  if (m_pTempo) m_pTempo->Ref();
}

CCTempoInfo::CCTempoInfo(const CCTempoInfo& other)
    : m_pTempo(other.m_pTempo), m_Time(other.m_Time), m_nFlag(other.m_nFlag) {
  // Each copy takes a reference of its own, because each destructor releases one.
  if (m_pTempo) m_pTempo->Ref();
}

CCTempoInfo& CCTempoInfo::operator=(const CCTempoInfo& other) {
  if (this == &other) return *this;
  // The new mark is referenced before the old one is released, so assigning between two objects
  // that share a mark cannot drop its last reference.
  if (other.m_pTempo) other.m_pTempo->Ref();
  if (m_pTempo) m_pTempo->Unref(1);
  m_pTempo = other.m_pTempo;
  m_Time = other.m_Time;
  m_nFlag = other.m_nFlag;
  return *this;
}

CCTempoInfo::~CCTempoInfo() {
  if (m_pTempo) m_pTempo->Unref(1);
}
