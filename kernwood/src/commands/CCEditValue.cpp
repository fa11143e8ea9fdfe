#include "kernwood/commands/CCEditValue.h"

#include <algorithm>
#include <map>
#include <utility>

#include "commands/CCLinks.h"
#include "commands/CmdShared.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/debug.h"

IMPLEMENT_DYNCREATE(CCEditData, CCEdit)
IMPLEMENT_DYNCREATE(CCEditFilter, CCEdit)
IMPLEMENT_DYNCREATE(CCEditDuration, CCEdit)
IMPLEMENT_DYNCREATE(CCEditTime, CCEdit)

namespace {

// A new object of the source's class holding its values; null (with a trace)
// for a class that cannot be made.
template <class T>
T* NewCopyOf(T* source) {
  if (!source) return nullptr;
  CObject* object = source->GetRuntimeClass()->CreateObject();
  T* copy = dynamic_cast<T*>(object);
  if (!copy) {
    delete object;
    TRACE("value edit -- %s cannot be copied\n", source->GetRuntimeClass()->m_lpszClassName);
    return nullptr;
  }
  copy->Copy(source);
  return copy;
}

// A new element of the element's class, held once.
ECBase* NewOfClass(ECBase* event) {
  CObject* object = event->GetRuntimeClass()->CreateObject();
  ECBase* made = dynamic_cast<ECBase*>(object);
  if (!made) {
    delete object;
    return nullptr;
  }
  made->Ref();
  return made;
}

bool IsAnchoredKind(ECBase* event) {
  const int id = event ? event->GetEventId() : -1;
  return id == 21 || id == 43 || id == 57 || id == 62;
}

// The anchor group of a dynamic, pedal, tempo mark or transposition; null
// when the element has none.
MCEventList* AnchorListOf(ECBase* event) {
  if (!IsAnchoredKind(event)) return nullptr;
  ECEnvPoint* point = dynamic_cast<ECEnvPoint*>(event);
  if (!point) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>* list = new CTypedPtrList<MCEventList, ECBase*>;
  if (!point->GetAnchorList(*list) || list->IsEmpty()) {
    delete list;
    return nullptr;
  }
  return list;
}

// Takes a bar/pulse/tick position to quarters through the meter map of the
// element's conductor, since sums and differences with such a time are 0.
// False when it stays bar/pulse/tick (no conductor or no meter).
bool ToQuarters(ECBase* event, MCTime& t) {
  if (t.GetMode() != MCTime::kBarPulseTick) return true;
  ECConductor* conductor = event ? dynamic_cast<ECConductor*>(event->GetAncestor(15, -1)) : nullptr;
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (ECMeterEnv* meters = staff ? staff->GetMeterEnv() : nullptr) meters->GetNormalizedTime(t);
  return t.GetMode() != MCTime::kBarPulseTick;
}

// The span from one position to another in quarters; false (span untouched)
// when either cannot be taken to quarters.
bool SpanBetween(ECBase* event, const MCTime& from, const MCTime& to, MCTime& span) {
  MCTime a(from), b(to);
  if (!ToQuarters(event, a) || !ToQuarters(event, b)) return false;
  span = b - a;
  return true;
}

MCTime DurationOf(ECBase* event) {
  MCTime* d = event ? event->GetDuration() : nullptr;
  return d ? *d : MCTime::TimeZero();
}

}  // namespace

// ---------------------------------------------------------------------------
// CCEditDataItem

CCEditDataItem::CCEditDataItem(DCBase* data, int viewCode)
    : m_pData(data), m_nViewCode(viewCode), m_pNewData(nullptr), m_pOldData(nullptr) {
  if (!data) return;
  m_pEvent = data->GetOwner();
  if (m_pEvent) m_pEvent->Ref();
  m_pNewData = NewCopyOf(data);
}

CCEditDataItem::~CCEditDataItem() {
  delete m_pNewData;
  delete m_pOldData;
}

void CCEditDataItem::Process(int saveOld) {
  if (!m_pData || !m_pNewData) return;
  if (saveOld && !m_pOldData) m_pOldData = NewCopyOf(m_pData);
  m_pData->Copy(m_pNewData);
}

// ---------------------------------------------------------------------------
// CCEditData

CCEditData::~CCEditData() = default;

CCEditDataItem* CCEditData::EditData(DCBase* data, int viewCode) {
  if (!data) return nullptr;
  if (CCEditItem* found =
          FindItem(data, [](CCEditItem* i) -> const void* { return static_cast<CCEditDataItem*>(i)->GetData(); }))
    return static_cast<CCEditDataItem*>(found);
  CCEditDataItem* item = new CCEditDataItem(data, viewCode);
  AddItem(data, item);
  return item;
}

void CCEditData::Undo() {
  if (m_editList.IsEmpty()) return;
  CCEditData* inverse = new CCEditData;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditDataItem* item = static_cast<CCEditDataItem*>(m_editList.GetNext(pos));
    CCEditDataItem* back = item->GetOldData() ? inverse->EditData(item->GetData(), item->GetViewCode()) : nullptr;
    if (!back || !back->GetNewData()) {
      delete inverse;  // nothing saved to go back to
      return;
    }
    back->GetNewData()->Copy(item->GetOldData());
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// CCEditFilterItem

CCEditFilterItem::CCEditFilterItem(LCBase* filter)
    : m_pFilter(filter), m_pNewFilter(NewCopyOf(filter)), m_pOldFilter(nullptr) {}

CCEditFilterItem::~CCEditFilterItem() {
  delete m_pNewFilter;
  delete m_pOldFilter;
}

void CCEditFilterItem::Process(int saveOld) {
  if (!m_pFilter || !m_pNewFilter) return;
  if (saveOld && !m_pOldFilter) m_pOldFilter = NewCopyOf(m_pFilter);
  m_pFilter->Copy(m_pNewFilter);
}

// ---------------------------------------------------------------------------
// CCEditFilter

CCEditFilter::~CCEditFilter() = default;

CCEditFilterItem* CCEditFilter::EditFilter(LCBase* filter) {
  if (!filter) return nullptr;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditFilterItem* item = static_cast<CCEditFilterItem*>(m_editList.GetNext(pos));
    if (item->GetFilter() == filter) return item;
  }
  CCEditFilterItem* item = new CCEditFilterItem(filter);
  m_editList.AddTail(item);
  return item;
}

void CCEditFilter::Undo() {
  if (m_editList.IsEmpty()) return;
  CCEditFilter* inverse = new CCEditFilter;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditFilterItem* item = static_cast<CCEditFilterItem*>(m_editList.GetNext(pos));
    CCEditFilterItem* back = item->GetOldFilter() ? inverse->EditFilter(item->GetFilter()) : nullptr;
    if (!back || !back->GetNewFilter()) {
      delete inverse;
      return;
    }
    back->GetNewFilter()->Copy(item->GetOldFilter());
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// CCEditDurItem

CCEditDurItem::CCEditDurItem(ECBase* event, MCTime* duration) : CCEditItem(event), m_pAnchorList(nullptr) {
  if (m_pNewEvent && duration) m_pNewEvent->SetDuration(duration);
  m_pAnchorList = AnchorListOf(event);
}

CCEditDurItem::~CCEditDurItem() { delete m_pAnchorList; }

MCTime CCEditDurItem::GetNewDuration() const { return m_pNewEvent ? DurationOf(m_pNewEvent) : MCTime::TimeZero(); }

MCTime CCEditDurItem::GetOldDuration() const { return m_pOldEvent ? DurationOf(m_pOldEvent) : MCTime::TimeZero(); }

void CCEditDurItem::SetNewDuration(MCTime* duration) {
  if (m_pNewEvent && duration) m_pNewEvent->SetDuration(duration);
}

void CCEditDurItem::Process(int saveOld) {
  if (!m_pEvent || !m_pNewEvent) return;
  if (saveOld && !m_pOldEvent) {
    // The saved object carries only the duration.
    m_pOldEvent = NewOfClass(m_pEvent);
    if (m_pOldEvent) {
      MCTime old = DurationOf(m_pEvent);
      m_pOldEvent->SetDuration(&old);
    }
  }
  MCTime duration = GetNewDuration();
  if (!m_pAnchorList || m_pAnchorList->IsEmpty()) {
    m_pEvent->SetDuration(&duration);
    return;
  }
  ECBase* first = static_cast<ECBase*>(m_pAnchorList->GetHead());
  ECBase* last = static_cast<ECBase*>(m_pAnchorList->GetTail());
  MCTime start = *first->GetTime();
  first->SetTime(&start);
  first->SetDuration(&duration);
  if (last == first) return;
  // The end is written in quarters; a start that cannot be taken there leaves
  // the last point where it is.
  MCTime end = start;
  if (!ToQuarters(first, end)) return;
  end += duration;
  MCTime zero = MCTime::TimeZero();
  last->SetTime(&end);
  last->SetDuration(&zero);
}

// ---------------------------------------------------------------------------
// CCEditDuration

CCEditDuration::CCEditDuration(ECBase* event, MCTime* duration) { EditDuration(event, duration); }

CCEditDuration::~CCEditDuration() = default;

CCEditDurItem* CCEditDuration::EditDuration(ECBase* event, MCTime* duration) {
  if (!event) return nullptr;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditDurItem* item = static_cast<CCEditDurItem*>(m_editList.GetNext(pos));
    if (item->GetEvent() == event) {
      item->SetNewDuration(duration);
      return item;
    }
  }
  CCEditDurItem* item = new CCEditDurItem(event, duration);
  m_editList.AddTail(item);
  return item;
}

int CCEditDuration::Process() {
  CCBase::Process();
  const int saveOld = (m_dwFlags & kCountedUndo) ? 1 : 0;
  MCEventList envelopes;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditDurItem* item = static_cast<CCEditDurItem*>(m_editList.GetNext(pos));
    item->Process(saveOld);
    ECBase* envelope = cmdshared::FindNearestUp(item->GetEvent(), cmdshared::kEnvelopeIds, 10);
    if (envelope && !envelopes.Find(envelope)) envelopes.AddTail(envelope);
  }
  cmdshared::SortChildrenOf(envelopes);
  for (POSITION pos = envelopes.GetHeadPosition(); pos;)
    cmdshared::RefreshEnvelope(static_cast<ECBase*>(envelopes.GetNext(pos)));
  return 1;
}

void CCEditDuration::Undo() {
  if (m_editList.IsEmpty()) return;
  CCEditDuration* inverse = new CCEditDuration;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditDurItem* item = static_cast<CCEditDurItem*>(m_editList.GetNext(pos));
    if (!item->GetOldEvent()) {
      delete inverse;  // nothing saved to go back to
      return;
    }
    MCTime old = item->GetOldDuration();
    inverse->EditDuration(item->GetEvent(), &old);
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// CCEditTimeItem

CCEditTimeItem::CCEditTimeItem(ECBase* event, MCTime* time)
    : m_newTime(time ? *time : MCTime::TimeNull()),
      m_oldTime(MCTime::TimeNull()),
      m_pNewParent(nullptr),
      m_pTuplet(nullptr),
      m_pSharedTuplet(nullptr) {
  m_pEvent = event;
  if (!event) return;
  event->Ref();
  FindNewParent();
}

CCEditTimeItem::~CCEditTimeItem() {
  ReleaseNewParent();
  ReleaseLinks(m_cut);
  ReleaseLinks(m_restore);
}

void CCEditTimeItem::ReleaseNewParent() {
  if (m_pNewParent) m_pNewParent->Unref(1);
  if (m_pTuplet) m_pTuplet->Unref(1);
  m_pNewParent = nullptr;
  m_pTuplet = nullptr;
}

void CCEditTimeItem::ReleaseLinks(std::vector<Link>& links) {
  std::vector<Link> gone;
  gone.swap(links);
  for (Link& link : gone) {
    ReleaseLinks(link.above);
    link.parent->Unref(1);
  }
}

void CCEditTimeItem::CopyLinks(const std::vector<Link>& from, std::vector<Link>& to) {
  for (const Link& link : from) {
    link.parent->Ref();
    to.push_back({link.parent, link.childIndex, link.parentIndex, {}});
    CopyLinks(link.above, to.back().above);
  }
}

void CCEditTimeItem::SetRestoreLinks(const std::vector<Link>& links) {
  ReleaseLinks(m_restore);
  CopyLinks(links, m_restore);
}

void CCEditTimeItem::SetNewTime(MCTime* time) {
  if (!time) return;
  m_newTime = *time;
  ReleaseNewParent();
  FindNewParent();
}

void CCEditTimeItem::FindNewParent() {
  ECBase* e = m_pEvent;
  if (!e || e->GetEventId() == 27) return;  // grace notes stay on their note
  ECBase* measure = e->GetAncestor(32, -1);
  if (!measure) return;
  ECConductor* conductor = dynamic_cast<ECConductor*>(e->GetAncestor(15, -1));
  ECMeasure* target = nullptr;
  if (conductor) {
    // The element's own staff: its track when that names a staff, else the
    // track of its measure.
    int track = e->GetTrack();
    if (track < 0 || track > conductor->GetMaxTrackNumber(1)) track = measure->GetTrack();
    // The measure table is in quarters: a bar/pulse/tick time is looked up
    // through the meter map (the element keeps the time as given); one that
    // cannot be read leaves the element in its measure.
    MCTime at(m_newTime);
    if (ToQuarters(e, at)) target = conductor->GetMeasure(track, at, 1, 1);
  }
  ECBase* tuplet = e->GetAncestor(66, -1);
  ECBase* chord = e->GetAncestor(12, -1);
  if (target && target != measure)
    m_pNewParent = target;
  else if (tuplet || chord)
    m_pNewParent = measure;
  if (!m_pNewParent) return;
  m_pNewParent->Ref();
  if (tuplet) {
    m_pTuplet = tuplet;
    m_pTuplet->Ref();
  }
}

namespace {

// The links between the element and its parents, each with the links of a
// parent that would leave the tree with it (a chord or tuplet it empties).
void RecordLinks(ECBase* child, std::vector<CCEditTimeItem::Link>& out) {
  int parentIndex = 0;
  CTypedPtrList<MCEventList, ECBase*>& parents = child->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos; ++parentIndex) {
    ECBase* parent = parents.GetNext(pos);
    const int childIndex = cclinks::IndexOf(parent->GetChildren(), child);
    if (childIndex < 0) continue;
    parent->Ref();
    out.push_back({parent, childIndex, parentIndex, {}});
    const int id = parent->GetEventId();
    if ((id == 12 || id == 66) && parent->GetChildren()->GetCount() == 1) RecordLinks(parent, out.back().above);
  }
}

// Makes the links again: a parent that left the tree first goes back to its
// own places.
void MakeLinks(ECBase* child, const std::vector<CCEditTimeItem::Link>& links) {
  for (const CCEditTimeItem::Link& link : links) {
    if (!link.above.empty() && link.parent->GetParents().IsEmpty()) MakeLinks(link.parent, link.above);
    if (cclinks::IndexOf(link.parent->GetChildren(), child) < 0 && !link.parent->AddChild(child, 1)) continue;
    cclinks::MoveTo(link.parent->GetChildren(), child, link.childIndex, false);
    cclinks::MoveTo(&child->GetParents(), link.parent, link.parentIndex, true);
  }
}

}  // namespace

void CCEditTimeItem::MoveToNewParent(ECBase* sharedTuplet) {
  ECBase* e = m_pEvent;
  ReleaseLinks(m_cut);
  RecordLinks(e, m_cut);
  e->SetTime(&m_newTime);
  e->Ref();
  if (!m_pTuplet) {
    e->RemoveFromParents();
    m_pNewParent->AddChild(e, 1);
  } else {
    e->RemoveFromParents();
    ECBase* copy = sharedTuplet;
    if (!copy) {
      ECTuplet* old = dynamic_cast<ECTuplet*>(m_pTuplet);
      copy = old ? new ECTuplet(*old) : nullptr;
      if (copy) copy->SetTime(&m_newTime);
    }
    if (copy) {
      copy->Ref();
      copy->AddChild(e, 1);
      if (copy->GetParents().IsEmpty()) m_pNewParent->AddChild(copy, 1);
      copy->Unref(1);
    } else {
      m_pNewParent->AddChild(e, 1);
    }
  }
  e->Unref(1);
}

void CCEditTimeItem::RestoreLinks() {
  ECBase* e = m_pEvent;
  e->Ref();
  e->SetTime(&m_newTime);
  ReleaseLinks(m_cut);
  RecordLinks(e, m_cut);
  e->RemoveFromParents();
  MakeLinks(e, m_restore);
  e->Unref(1);
}

void CCEditTimeItem::Process(int saveOld) {
  ECBase* e = m_pEvent;
  if (!e) return;
  if (saveOld && m_oldTime == MCTime::TimeNull()) {
    if (MCTime* t = e->GetTime()) m_oldTime = *t;
  }
  if (!m_restore.empty()) {
    RestoreLinks();
    return;
  }
  if (m_pNewParent) {
    MoveToNewParent(m_pSharedTuplet);
    return;
  }
  ECEnvPoint* point = IsAnchoredKind(e) ? dynamic_cast<ECEnvPoint*>(e) : nullptr;
  MCEventList* anchors = point ? AnchorListOf(e) : nullptr;
  if (anchors && anchors->GetCount() > 1) {
    ECBase* first = static_cast<ECBase*>(anchors->GetHead());
    ECBase* last = static_cast<ECBase*>(anchors->GetTail());
    // The span's length is measured in quarters (the times themselves are
    // written as given); a length that cannot be measured is kept.
    MCTime length;
    if (e == first) {
      // The span keeps its end.
      if (SpanBetween(e, m_newTime, *last->GetTime(), length)) e->SetDuration(&length);
      e->SetTime(&m_newTime);
    } else if (e == last) {
      if (SpanBetween(e, *first->GetTime(), m_newTime, length)) first->SetDuration(&length);
      e->SetTime(&m_newTime);
    } else {
      e->SetTime(&m_newTime);
    }
  } else {
    e->SetTime(&m_newTime);
  }
  delete anchors;
}

// ---------------------------------------------------------------------------
// CCEditTime

CCEditTime::CCEditTime(ECBase* event, MCTime* time) { EditTime(event, time); }

CCEditTime::~CCEditTime() {
  ReleaseOrders(m_sorted);
  ReleaseOrders(m_restore);
}

void CCEditTime::ReleaseOrders(std::vector<ChildOrder>& orders) {
  for (ChildOrder& o : orders) o.parent->Unref(1);
  orders.clear();
}

CCEditTimeItem* CCEditTime::EditTime(ECBase* event, MCTime* time) {
  if (!event) return nullptr;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditTimeItem* item = static_cast<CCEditTimeItem*>(m_editList.GetNext(pos));
    if (item->GetEvent() == event) {
      item->SetNewTime(time);
      return item;
    }
  }
  CCEditTimeItem* item = new CCEditTimeItem(event, time);
  m_editList.AddTail(item);
  return item;
}

int CCEditTime::Process() {
  CCBase::Process();
  const int saveOld = (m_dwFlags & kCountedUndo) ? 1 : 0;

  // Members of one tuplet that move into one parent travel in one copy of
  // it, starting at the earliest of their new times.
  typedef std::pair<ECBase*, ECBase*> Route;  // old tuplet, new parent
  std::map<Route, ECTuplet*> copies;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditTimeItem* item = static_cast<CCEditTimeItem*>(m_editList.GetNext(pos));
    item->m_pSharedTuplet = nullptr;
    if (!item->m_restore.empty() || !item->GetNewParent() || !item->GetTuplet()) continue;
    ECTuplet* old = dynamic_cast<ECTuplet*>(item->GetTuplet());
    if (!old) continue;
    const Route route(old, item->GetNewParent());
    auto found = copies.find(route);
    if (found == copies.end()) {
      ECTuplet* copy = new ECTuplet(*old);
      copy->Ref();
      MCTime t = item->GetNewTime();
      copy->SetTime(&t);
      found = copies.emplace(route, copy).first;
    } else if (item->GetNewTime() < *found->second->GetTime()) {
      MCTime t = item->GetNewTime();
      found->second->SetTime(&t);
    }
    item->m_pSharedTuplet = found->second;
  }

  MCEventList parents;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditTimeItem* item = static_cast<CCEditTimeItem*>(m_editList.GetNext(pos));
    ECBase* e = item->GetEvent();
    const bool moved = !item->m_restore.empty() || item->GetNewParent();
    item->Process(saveOld);
    item->m_pSharedTuplet = nullptr;
    if (moved || !e) continue;
    CArray<int, int> types;
    if (!e->GetParentTypes(types) || types.IsEmpty()) continue;
    ECBase* parent = cmdshared::FindNearestUp(e, types.GetData(), (int)types.GetSize());
    if (parent && !parents.Find(parent)) parents.AddTail(parent);
  }
  for (auto& entry : copies) entry.second->Unref(1);  // the tree holds those in use
  // The order each parent had is kept for Undo: sorting by time alone would
  // put an element back after others of its time that it stood before.
  ReleaseOrders(m_sorted);
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = static_cast<ECBase*>(parents.GetNext(pos));
    auto children = std::make_unique<MCEventList>();
    if (CTypedPtrList<MCEventList, ECBase*>* list = parent->GetChildren())
      for (POSITION c = list->GetHeadPosition(); c;) children->AddTail(list->GetNext(c));
    parent->Ref();
    m_sorted.push_back({parent, std::move(children)});
  }
  MCEventList sort;
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = static_cast<ECBase*>(parents.GetNext(pos));
    auto restore =
        std::find_if(m_restore.begin(), m_restore.end(), [&](const ChildOrder& o) { return o.parent == parent; });
    if (restore != m_restore.end())
      cclinks::Reorder(parent->GetChildren(), *restore->children);
    else
      sort.AddTail(parent);
  }
  cmdshared::SortChildrenOf(sort);
  for (POSITION pos = parents.GetHeadPosition(); pos;)
    cmdshared::RefreshEnvelope(static_cast<ECBase*>(parents.GetNext(pos)));
  return 1;
}

void CCEditTime::Undo() {
  if (m_editList.IsEmpty()) return;
  CCEditTime* inverse = new CCEditTime;
  inverse->SetSynchronous(IsSynchronous());
  // From the last item to the first, so that each element goes back into
  // lists as they were when it left them.
  for (POSITION pos = m_editList.GetTailPosition(); pos;) {
    CCEditTimeItem* item = static_cast<CCEditTimeItem*>(m_editList.GetPrev(pos));
    if (item->GetOldTime() == MCTime::TimeNull()) {
      delete inverse;  // nothing saved to go back to
      return;
    }
    MCTime old = item->GetOldTime();
    CCEditTimeItem* back = inverse->EditTime(item->GetEvent(), &old);
    // An element that left its parents goes back into them, in its places.
    if (back && !item->GetCutLinks().empty()) back->SetRestoreLinks(item->GetCutLinks());
  }
  // Parents this command sorted go back to the order they had.
  for (const ChildOrder& o : m_sorted) {
    auto children = std::make_unique<MCEventList>();
    for (POSITION pos = o.children->GetHeadPosition(); pos;) children->AddTail(o.children->GetNext(pos));
    o.parent->Ref();
    inverse->m_restore.push_back({o.parent, std::move(children)});
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
