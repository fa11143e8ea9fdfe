/*
 * Records edits to layouts, pages and systems, and carries them out or takes them back. An item
 * holds a copy of the object as it was and a copy to be altered into the wanted state; it keeps
 * indexes rather than a pointer to the live object, which GetEvent looks up anew on each call.
 * ChangeLayout makes the item, the wanted copy is altered, and Process then brings the live object
 * in line with it. Undo writes the old copies into a second command as its wanted state and
 * applies that one.
 */
#include "grafton/CCsvEditLayout.h"

#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"

IMPLEMENT_SERIAL(CCsvEditLayout, CCBase, 0xFFFF)

namespace {

// The comparison is by position, so the same tracks in another order count as a change.
bool SameTracks(CArray<int, int&>& a, CArray<int, int&>& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (INT_PTR i = 0; i < a.GetSize(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

CCsvEditLayoutItem::CCsvEditLayoutItem() = default;

// This kind and the track list below only carry values for others to read: GetEvent returns null
// for them and Process does nothing.
CCsvEditLayoutItem::CCsvEditLayoutItem(unsigned char mode, unsigned char layout) {
  m_byKind = kModeSwitch;
  m_byMode = mode;
  m_byLayout = layout;
}

CCsvEditLayoutItem::CCsvEditLayoutItem(CWordArray& tracks) {
  m_byKind = kTracks;
  m_tracks.Copy(tracks);
}

CCsvEditLayoutItem::CCsvEditLayoutItem(MCLayoutMgr* mgr, MCLayout* layout) {
  if (!mgr || !layout) return;
  m_byKind = kLayout;
  m_pMgr = mgr;
  // Kind, manager, index and layout type must be set before GetEvent is called further down,
  // because it finds the live layout through them.
  m_nIndex = mgr->FindLayout(layout);
  m_nSelected = mgr->GetSelectedLayoutIndex();
  m_byLayoutType = layout->GetLayoutType();
  if (m_byLayoutType == 1) m_nIndex = 0;  // the track layout
  m_pNew = new MCLayout(*layout);
  m_pOld = CopyOf(GetEvent());
  // The pages are also kept in an array of their own, from which a redo or an undo puts them back
  // after the layout itself has been assigned.
  if (auto* live = static_cast<MCLayout*>(GetEvent())) SetOldPages(live->GetPages());
}

// A removal holds no copies. selected is the layout to switch to if the current one is affected by
// the removal.
CCsvEditLayoutItem::CCsvEditLayoutItem(MCLayoutMgr* mgr, int index, int selected) {
  m_byKind = kRemoveLayout;
  m_pMgr = mgr;
  m_nIndex = index;
  m_nSelected = selected;
}

void CCsvEditLayoutItem::SetOldPages(const CArray<MCPage, MCPage&>& pages) {
  m_pOldPages = std::make_unique<CArray<MCPage, MCPage&>>();
  m_pOldPages->Copy(pages);
}

void CCsvEditLayoutItem::SetNewPages(const CArray<MCPage, MCPage&>& pages) {
  m_pNewPages = std::make_unique<CArray<MCPage, MCPage&>>();
  m_pNewPages->Copy(pages);
}

CCsvEditLayoutItem::CCsvEditLayoutItem(MCLayoutMgr* mgr, MCPage* page, int span, int pageIndex) {
  if (!mgr || !page) return;
  m_byKind = kPage;
  m_pMgr = mgr;
  m_nSpan = span;
  m_nSelected = mgr->GetSelectedLayoutIndex();
  MCLayout* layout = GetLayout();
  if (layout) m_byLayoutType = layout->GetLayoutType();
  // A page index of -1 means that the page is found by its start time. If there is no layout to
  // search, -1 remains, GetEvent returns null, no old copy is made and Undo skips the item.
  if (pageIndex == -1 && layout) layout->GetPage(*page->GetTime(), &pageIndex);
  m_nIndex = m_nPageIndex = pageIndex;
  m_pNew = new MCPage(*page);
  m_pOld = CopyOf(GetEvent());
}

CCsvEditLayoutItem::CCsvEditLayoutItem(MCLayoutMgr* mgr, MCSystem* system, int span, int pageIndex, int systemIndex) {
  if (!mgr || !system) return;
  m_byKind = kSystem;
  m_pMgr = mgr;
  m_nSpan = span;
  m_nSelected = mgr->GetSelectedLayoutIndex();
  MCLayout* layout = GetLayout();
  if (layout) m_byLayoutType = layout->GetLayoutType();
  MCTime time = *system->GetTime();
  MCPage* page = nullptr;
  // The page has to be settled first, as the system is searched for within it. An index given by
  // the caller is used as it is; only -1 is looked up by the system's start time.
  if (layout) page = pageIndex == -1 ? layout->GetPage(time, &pageIndex) : layout->GetPage(pageIndex, 0);
  if (page && systemIndex == -1) page->GetSystem(time, &systemIndex);
  m_nPageIndex = pageIndex;
  m_nIndex = systemIndex;
  m_pNew = new MCSystem(*system);
  m_pOld = CopyOf(GetEvent());
}

CCsvEditLayoutItem::~CCsvEditLayoutItem() {
  DeleteObject(m_pNew);
  DeleteObject(m_pOld);
}

// The copies are held as void*, so m_byKind alone decides which destructor runs. It must therefore
// not change once a copy has been made.
void CCsvEditLayoutItem::DeleteObject(void* object) {
  if (!object) return;
  switch (m_byKind) {
    case kLayout: delete static_cast<MCLayout*>(object); break;
    case kPage: delete static_cast<MCPage*>(object); break;
    case kSystem: delete static_cast<MCSystem*>(object); break;
    default: break;
  }
}

void* CCsvEditLayoutItem::CopyOf(void* live) const {
  if (!live) return nullptr;
  switch (m_byKind) {
    case kLayout: return new MCLayout(*static_cast<MCLayout*>(live));
    case kPage: return new MCPage(*static_cast<MCPage*>(live));
    case kSystem: return new MCSystem(*static_cast<MCSystem*>(live));
    default: return nullptr;
  }
}

int CCsvEditLayoutItem::GetTracks(CWordArray& out) const {
  out.RemoveAll();
  for (INT_PTR i = 0; i < m_tracks.GetSize(); ++i) out.Add(m_tracks[i]);
  return (int)out.GetSize();
}

MCLayout* CCsvEditLayoutItem::GetLayout() const {
  // The negative test must come before the mask, since -1 & 0xFF would be 255 and pass for an
  // index. m_nSelected was noted when the item was made, so the item keeps to that layout even if
  // another has been selected since.
  if (!m_pMgr || m_nSelected < 0) return nullptr;
  return m_byLayoutType == 1 ? m_pMgr->GetTrackLayout(m_nSelected & 0xFF) : m_pMgr->GetLayout(m_nSelected & 0xFF);
}

// Finds the live object by its indexes, and callers must expect null: a page or system may have
// gone since the item was made, and the kinds without a case have no live object.
void* CCsvEditLayoutItem::GetEvent() const {
  if (!m_pMgr) return nullptr;
  switch (m_byKind) {
    case kLayout: return m_byLayoutType == 1 ? m_pMgr->GetTrackLayout(m_nIndex) : m_pMgr->GetLayout(m_nIndex);
    case kPage: {
      MCLayout* layout = GetLayout();
      return layout && m_nIndex >= 0 ? layout->GetPage(m_nIndex, 0) : nullptr;
    }
    case kSystem: {
      MCLayout* layout = GetLayout();
      MCPage* page = layout && m_nPageIndex >= 0 ? layout->GetPage(m_nPageIndex, 0) : nullptr;
      return page && m_nIndex >= 0 ? page->GetSystem(m_nIndex, 0) : nullptr;
    }
    default: return nullptr;
  }
}

void CCsvEditLayoutItem::Process(int) {
  switch (m_byKind) {
    case kLayout: {
      // A layout can only come back at the end of the list, hence the test that m_nIndex equals
      // the number of layouts. With three layouts left, one recorded at index 3 is made again; at
      // any other index the item would refer to the wrong layout.
      if (m_bAdded && !GetEvent() && m_pOld && m_byLayoutType != 1 && m_nIndex == m_pMgr->GetNumberOfLayouts()) {
        // Redone: the layout the step made comes back as it was made.
        auto* made = static_cast<MCLayout*>(m_pOld);
        if (m_pMgr->AddLayout(made->GetName(), made->GetVisibleTracks(), made->GetStaffSize(),
                              made->GetSystemsPerPage(), made->GetMeasuresPerSystem(), 0) != m_nIndex)
          return;
        MCLayout* back = m_pMgr->GetLayout(m_nIndex);
        *back = *made;
        // The pages are copied after the assignment, then reattached and flagged for update. The
        // branch for m_pNewPages below keeps the same order.
        if (m_pOldPages) back->GetPages().Copy(*m_pOldPages);
        back->ReattachPages();
        back->SetUpdatePages(1);
      }
      auto* live = static_cast<MCLayout*>(GetEvent());
      auto* wanted = static_cast<MCLayout*>(m_pNew);
      if (!live || !wanted) return;
      // These edits must run before live is assigned from wanted, as the assignment wipes out the
      // differences they are chosen by. They start at page 0 and system 0 with -1 for track and
      // span, where the system case passes its own page, system and track.
      if (live->GetSystemsPerPage() != wanted->GetSystemsPerPage())
        live->EditSystemsPerPage(0, wanted->GetSystemsPerPage(), -1);
      if (live->GetMeasuresPerSystem() != wanted->GetMeasuresPerSystem())
        live->EditMeasuresPerSystem(0, 0, wanted->GetMeasuresPerSystem(), -1);
      if (live->GetLedgerSpaceAbove() != wanted->GetLedgerSpaceAbove())
        live->EditLedgersAboveStaff(0, 0, -1, wanted->GetLedgerSpaceAbove(), -1);
      if (live->GetLedgerSpaceBelow() != wanted->GetLedgerSpaceBelow())
        live->EditLedgersBelowStaff(0, 0, -1, wanted->GetLedgerSpaceBelow(), -1);
      if (live->GetLedgerSpaceBetween() != wanted->GetLedgerSpaceBetween())
        live->EditLedgersBetweenStaff(0, 0, -1, wanted->GetLedgerSpaceBetween(), -1);
      if (live->GetSpaceAbove() != wanted->GetSpaceAbove())
        live->EditAboveStaffDelta(0, 0, -1, wanted->GetSpaceAbove(), -1);
      if (live->GetSpaceBelow() != wanted->GetSpaceBelow())
        live->EditBelowStaffDelta(0, 0, -1, wanted->GetSpaceBelow(), -1);
      if (live->GetLyricBelow() != wanted->GetLyricBelow())
        live->EditLyricDeltaBelow(0, 0, -1, wanted->GetLyricBelow(), -1);
      if (live->GetLyricAbove() != wanted->GetLyricAbove())
        live->EditLyricDeltaAbove(0, 0, -1, wanted->GetLyricAbove(), -1);
      // The fonts are prepared on the wanted copy because the assignment below then hands its
      // state to the live layout.
      if (live->GetStaffSize() != wanted->GetStaffSize()) wanted->PrepareFonts();
      if (!SameTracks(live->GetVisibleTracks(), wanted->GetVisibleTracks()))
        live->EditVisibleTracks(0, 0, wanted->GetVisibleTracks(), -1);
      *live = *wanted;
      // Set when an undo supplies the earlier pages. They go in last, so they replace whatever the
      // edits above did to the page list.
      if (m_pNewPages) {
        live->GetPages().Copy(*m_pNewPages);
        live->ReattachPages();
        live->SetUpdatePages(1);
      }
      return;
    }
    case kPage: {
      MCLayout* layout = GetLayout();
      auto* live = static_cast<MCPage*>(GetEvent());
      auto* wanted = static_cast<MCPage*>(m_pNew);
      if (!layout || !live || !wanted) return;
      int index = m_nIndex;
      // The page is looked up again by its time, with m_nIndex as the starting value. Only the
      // number of systems and the justification are carried over; the page is not assigned as a
      // whole.
      layout->GetPage(*wanted->GetTime(), &index);
      if (live->GetSystemsPerPage(1) != wanted->GetSystemsPerPage(1))
        layout->EditSystemsPerPage(index, wanted->GetSystemsPerPage(1), m_nSpan);
      if (live->GetJustify() != wanted->GetJustify()) live->SetJustify(wanted->GetJustify());
      return;
    }
    case kSystem: {
      MCLayout* layout = GetLayout();
      auto* live = static_cast<MCSystem*>(GetEvent());
      auto* wanted = static_cast<MCSystem*>(m_pNew);
      if (!layout || !live || !wanted) return;
      // A span of 1 changes this system alone, so the assignment at the end is enough. Any other
      // span also sends the differences through the layout's edit calls, which reach further
      // systems; the measure count uses m_nSpan, the track values -1.
      if (m_nSpan != 1) {
        const int p = m_nPageIndex, s = m_nIndex;
        if (live->GetNumberOfMeasures() != wanted->GetNumberOfMeasures())
          layout->EditMeasuresPerSystem(p, s, wanted->GetNumberOfMeasures(), m_nSpan);
        for (int i = 0; i < wanted->GetNumberOfTracks(); ++i) {
          const MCLayout::TRACK_INFO* w = wanted->GetTrackInfo(i);
          const MCLayout::TRACK_INFO* l = live->GetTrackInfo(i);
          // A track known to only one of the two copies has nothing to be compared with and is
          // left out.
          if (!w || !l) continue;
          if (w->LedgersAbove() != l->LedgersAbove()) layout->EditLedgersAboveStaff(p, s, i, w->LedgersAbove(), -1);
          if (w->LedgersBelow() != l->LedgersBelow()) layout->EditLedgersBelowStaff(p, s, i, w->LedgersBelow(), -1);
          if (w->LedgersBetween() != l->LedgersBetween())
            layout->EditLedgersBetweenStaff(p, s, i, w->LedgersBetween(), -1);
          if (w->LyricBelow() != l->LyricBelow()) layout->EditLyricDeltaBelow(p, s, i, w->LyricBelow(), -1);
          if (w->LyricAbove() != l->LyricAbove()) layout->EditLyricDeltaAbove(p, s, i, w->LyricAbove(), -1);
          if (w->AboveDelta() != l->AboveDelta()) layout->EditAboveStaffDelta(p, s, i, w->AboveDelta(), -1);
          if (w->BelowDelta() != l->BelowDelta()) layout->EditBelowStaffDelta(p, s, i, w->BelowDelta(), -1);
        }
      }
      *live = *wanted;
      return;
    }
    case kRemoveLayout: {
      // Layout 0 is never removed, so there is always one to fall back on.
      if (!m_pMgr || m_nIndex <= 0 || m_nIndex >= m_pMgr->GetNumberOfLayouts()) return;
      // The page layout chosen leaves: another is chosen before it goes,
      // and the track view stays as it is.
      if (m_pMgr->GetCurrentLayoutIndex() >= m_nIndex) {
        // The replacement must lie before m_nIndex, because those positions do not shift when the
        // layout goes. Removing 2 while 3 is current selects 1 if m_nSelected is 1, but 0 if
        // m_nSelected is 3. The mode is read before SelectLayout, which can change it.
        const int pages = m_pMgr->IsPageMode();
        m_pMgr->SelectLayout(m_nSelected >= 0 && m_nSelected < m_nIndex ? m_nSelected : 0);
        if (!pages) m_pMgr->SelectTrackLayout(m_pMgr->GetCurrentTrackLayoutIndex());
      }
      m_pMgr->RemoveLayout(m_nIndex);
      return;
    }
    default: return;
  }
}

// --- command

CCsvEditLayout::~CCsvEditLayout() {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) delete static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos));
  m_items.RemoveAll();
}

CCsvEditLayoutItem* CCsvEditLayout::ChangeLayout(MCLayoutMgr* mgr, MCSystem* system, int span, int pageIndex,
                                                 int systemIndex) {
  // A system that already has an item, matched by start time, gets that item back and the other
  // arguments are ignored. Repeated changes thus gather in one wanted copy, while the old copy
  // still shows the state before the first of them.
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos));
    auto* live = item->GetType() == CCsvEditLayoutItem::kSystem ? static_cast<MCSystem*>(item->GetEvent()) : nullptr;
    if (live && system && *live->GetTime() == *system->GetTime()) return item;
  }
  auto* item = new CCsvEditLayoutItem(mgr, system, span, pageIndex, systemIndex);
  m_items.AddTail(item);
  return item;
}

CCsvEditLayoutItem* CCsvEditLayout::ChangeLayout(MCLayoutMgr* mgr, MCPage* page, int span, int pageIndex) {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos));
    auto* live = item->GetType() == CCsvEditLayoutItem::kPage ? static_cast<MCPage*>(item->GetEvent()) : nullptr;
    if (live && page && *live->GetTime() == *page->GetTime()) return item;
  }
  auto* item = new CCsvEditLayoutItem(mgr, page, span, pageIndex);
  m_items.AddTail(item);
  return item;
}

// Unlike pages and systems, layouts are not searched for: each call adds a new item with a fresh
// old copy.
CCsvEditLayoutItem* CCsvEditLayout::ChangeLayout(MCLayoutMgr* mgr, MCLayout* layout) {
  auto* item = new CCsvEditLayoutItem(mgr, layout);
  m_items.AddTail(item);
  return item;
}

CCsvEditLayoutItem* CCsvEditLayout::ChangeLayout(unsigned char mode, unsigned char layout) {
  auto* item = new CCsvEditLayoutItem(mode, layout);
  m_items.AddTail(item);
  return item;
}

CCsvEditLayoutItem* CCsvEditLayout::ChangeVisibleTracks(CWordArray& tracks) {
  auto* item = new CCsvEditLayoutItem(tracks);
  m_items.AddTail(item);
  return item;
}

CCsvEditLayoutItem* CCsvEditLayout::RemoveLayout(MCLayoutMgr* mgr, int index, int selected) {
  auto* item = new CCsvEditLayoutItem(mgr, index, selected);
  m_items.AddTail(item);
  return item;
}

// Edits in place do not count; only a removal or an item marked as added changes which layouts
// exist.
bool CCsvEditLayout::ChangesLayoutList() {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos));
    if (item->GetType() == CCsvEditLayoutItem::kRemoveLayout || item->IsAdded()) return true;
  }
  return false;
}

int CCsvEditLayout::Process() {
  CCBase::Process();
  const int recorded = (m_dwFlags & kCountedUndo) ? 1 : 0;
  // Items run in the order they were added, and each looks up its live object only then, so it
  // sees the list as the earlier items left it.
  for (POSITION pos = m_items.GetHeadPosition(); pos;)
    static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos))->Process(recorded);
  return 1;
}

// The inverse is built from the live state, so its own old copies hold what was there just before
// the undo, and undoing the inverse brings that back.
void CCsvEditLayout::Undo() {
  if (m_items.IsEmpty()) return;
  auto* inverse = new CCsvEditLayout;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditLayoutItem*>(m_items.GetNext(pos));
    void* live = item->GetEvent();
    // This must come before the test for an old copy: a layout that the step made is taken out of
    // the list, not set back to earlier values.
    if (item->IsAdded() && live) {
      // The layout the step made leaves the list again.
      inverse->RemoveLayout(item->GetLayoutMgr(), item->GetIndex(), item->GetSelected());
      continue;
    }
    if (!live || !item->GetOldEvent()) continue;  // a vanished page or system is skipped
    switch (item->GetType()) {
      case CCsvEditLayoutItem::kLayout: {
        // ChangeLayout fills both copies from the live layout, and the wanted one is then
        // overwritten with the recorded old state. It cannot be null here, since a live object was
        // found and therefore the manager exists.
        CCsvEditLayoutItem* back = inverse->ChangeLayout(item->GetLayoutMgr(), static_cast<MCLayout*>(live));
        *static_cast<MCLayout*>(back->GetNewEvent()) = *static_cast<MCLayout*>(item->GetOldEvent());
        if (item->GetOldPages()) back->SetNewPages(*item->GetOldPages());
        break;
      }
      case CCsvEditLayoutItem::kPage:
        *static_cast<MCPage*>(
            inverse->ChangeLayout(item->GetLayoutMgr(), static_cast<MCPage*>(live), item->GetCount(), -1)
                ->GetNewEvent()) = *static_cast<MCPage*>(item->GetOldEvent());
        break;
      case CCsvEditLayoutItem::kSystem:
        *static_cast<MCSystem*>(inverse
                                    ->ChangeLayout(item->GetLayoutMgr(), static_cast<MCSystem*>(live), item->GetCount(),
                                                   item->GetPageIndex(), item->GetIndex())
                                    ->GetNewEvent()) = *static_cast<MCSystem*>(item->GetOldEvent());
        break;
      default: break;
    }
  }
  // Without items there is nothing to apply. No reference has been taken yet, so the command is
  // deleted directly, whereas below it is released through Unref.
  if (inverse->GetEditList().IsEmpty()) {
    delete inverse;
    return;
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
