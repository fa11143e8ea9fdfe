/*
 * Keeps the layouts of a conductor staff, archives them, and works out where measures and
 * stretches of time lie on the page. After loading, PostSerialize links the pages again and
 * attaches the layouts to the owner, which must be set by then. For a selection, points become
 * measures, measures become times, and the columns between those times become one rectangle per
 * system. Coordinates grow upward here, so a rectangle's top is larger than its bottom.
 */
#include "grafton/DCsvConductorStaff.h"

#include <vector>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvConductorStaff, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvConductorStaff::DCsvConductorStaff() = default;

// The base assignment fills the copy. Nothing here copies m_mgr, so layouts do not travel with a
// copied staff.
DCsvConductorStaff::DCsvConductorStaff(const DCsvConductorStaff& other) : DCsvBase() { DCsvBase::operator=(other); }

DCsvConductorStaff::~DCsvConductorStaff() = default;

DCsvConductorStaff& DCsvConductorStaff::operator=(const DCsvConductorStaff& other) {
  if (this != &other) DCsvBase::operator=(other);
  return *this;
}

// Takes the base part from any DCsvBase, whatever its exact class; a null or unrelated object
// leaves this one unchanged.
DCBase* DCsvConductorStaff::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvBase*>(other)) DCsvBase::operator=(*source);
  return this;
}

// The layouts are always written; they are read by the version of the
// document being read, the current form when no performance is active (the
// form this writer wrote), so that reading never falls out of step.
void DCsvConductorStaff::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) m_mgr.Serialize(ar);
}

ECConductorStaff* DCsvConductorStaff::Owner() { return dynamic_cast<ECConductorStaff*>(GetOwner()); }

void DCsvConductorStaff::PostSerialize(CArchive& ar) {
  DCBase::PostSerialize(ar);
  ECConductorStaff* owner = Owner();
  if (ar.IsStoring() || !owner) return;
  for (int i = 0; i < m_mgr.GetLayouts().GetSize(); ++i) {
    // Pages are reattached before their system times are updated, and Attach follows once both
    // layout arrays are done; keep that order.
    m_mgr.GetLayouts()[i].ReattachPages();
    m_mgr.GetLayouts()[i].UpdatePageSystemTime(owner);
  }
  for (int i = 0; i < m_mgr.GetTrackLayouts().GetSize(); ++i) {
    m_mgr.GetTrackLayouts()[i].ReattachPages();
    m_mgr.GetTrackLayouts()[i].UpdatePageSystemTime(owner);
  }
  m_mgr.Attach(owner);
}

// Nothing is painted for the staff itself: 128 reports a hidden object, 64 one that was not drawn.
int DCsvConductorStaff::Draw(CDC*, CPoint, BYTE, CRect*) { return IsHiddenNow() ? 128 : 64; }

ECMeasure* DCsvConductorStaff::FindRulerMeasureAtTime(MCTime* time) {
  ECConductorStaff* owner = Owner();
  return owner && time ? owner->GetMeasure(0, *time, 0, 1) : nullptr;
}

// Tests the owner's children in list order and returns the first measure whose box holds the
// point. All edges count as inside, so a point on a shared edge goes to the earlier child.
ECMeasure* DCsvConductorStaff::FindRulerMeasureAtPoint(CPoint point) {
  ECConductorStaff* owner = Owner();
  CTypedPtrList<MCEventList, ECBase*>* children = owner ? owner->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (!child) break;
    if (child->GetEventId() != 16) continue;
    auto* data = dynamic_cast<DCsvConductorMeasure*>(child->GetData(2, 0));
    if (!data) break;
    MCRulerRuler* ruler = data->GetRuler();
    if (ruler->IsCollapsed() && !ruler->IsCollapsedHead()) continue;
    const int x = data->GetX(0, 0, 0, 0), w = data->GetWidth();
    const int y = data->GetY(0, 0, 0, 0), h = data->GetSystemHeight();
    // With y 1000 and a system height of 300, points from 1000 down to 700 hit. The cast relies on
    // the event id 16 test above.
    if (x <= point.x && point.x <= x + w && y >= point.y && point.y >= y - h) return static_cast<ECMeasure*>(child);
  }
  return nullptr;
}

namespace {

DCsvMeasure* TrackData(ECConductorMeasure* column, int track) {
  ECMeasure* m = column ? column->GetMeasureOnTrack(track) : nullptr;
  return m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
}

// The x of a time within a column, by the column's ruler.
int XInColumn(ECConductorMeasure* column, MCTime& time) {
  // The column must not be null; GetRectForSystem makes sure of that through TrackData before it
  // calls.
  auto* data = dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0));
  if (!data || !column->GetTime()) return 0;
  const MCTime offset = time - *column->GetTime();
  return data->GetRuler()->GetXPositionForTick2((int)offset.GetTicks(256), 0x4000, 0x4000);
}

}  // namespace

// Left and top come from the first column on the first track, right and bottom from the last
// column on the last track. A null start means the column's left edge, a null end its full width.
// When either measure has no display data, rect is left as it was.
void DCsvConductorStaff::GetRectForSystem(ECConductorMeasure* first, ECConductorMeasure* last, int firstTrack,
                                          int lastTrack, MCTime* start, MCTime* end, CRect& rect) {
  DCsvMeasure* a = TrackData(first, firstTrack);
  DCsvMeasure* b = TrackData(last, lastTrack);
  if (!a || !b) return;
  rect.left = a->GetX(0, 0, 0, 0);
  if (start) rect.left += XInColumn(first, *start);
  rect.right = b->GetX(0, 0, 0, 0) + (end ? XInColumn(last, *end) : b->GetWidth());
  const int g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  // With y 1000, 3 ledgers above and g 10 the top is 1030; with height 40 and 2 ledgers below the
  // bottom is 940.
  rect.top = a->GetY(0, 0, 0, 0) + a->GetLedgersAboveStaff() * g;
  rect.bottom = b->GetY(0, 0, 0, 0) - b->GetHeight() - b->GetLedgersBelowStaff() * g;
}

void DCsvConductorStaff::CalcCursorRects(MCTime& start, MCTime& end, int firstTrack, int lastTrack,
                                         CArray<CRect, CRect&>& rects) {
  ECConductorStaff* owner = Owner();
  if (!owner) return;
  CTypedPtrList<MCEventList, ECBase*> list;
  owner->GetMeasures(0, start, end, list);
  std::vector<ECConductorMeasure*> columns;
  for (POSITION pos = list.GetHeadPosition(); pos;)
    if (auto* cm = dynamic_cast<ECConductorMeasure*>(list.GetNext(pos))) columns.push_back(cm);
  if (columns.empty()) return;
  auto store = [&](int k, ECConductorMeasure* f, ECConductorMeasure* l, MCTime* s, MCTime* e) {
    // The array grows but is not shortened, so entries past the last system keep what the caller
    // had in them.
    if (rects.GetSize() <= k) rects.SetSize(k + 1);
    GetRectForSystem(f, l, firstTrack, lastTrack, s, e, rects[k]);
  };
  if (columns.size() == 1) {
    store(0, columns[0], columns[0], &start, &end);
    return;
  }
  ECConductorMeasure* f = nullptr;
  ECConductorMeasure* l = nullptr;
  int systemY = 0, k = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    ECConductorMeasure* m = columns[i];
    const bool isLast = i + 1 == columns.size();
    DCsvMeasure* data = TrackData(m, firstTrack);
    if (!data) return;
    const int y = data->GetY(0, 0, 0, 0);
    if (!f) f = m, systemY = y;
    if (y == systemY || !isLast) {
      // A run of columns with equal y is one system. With A and B at y 1000, C and D at 700, C
      // closes rectangle 0 as A to B with the start time, and D closes rectangle 1 as C to D with
      // the end time.
      if (y != systemY || isLast) {
        ECConductorMeasure* to = isLast && y == systemY ? m : l;
        if (!f || !to) return;
        store(k, f, to, k == 0 ? &start : nullptr, isLast && y == systemY ? &end : nullptr);
        f = m, systemY = y, l = nullptr, ++k;
      }
    } else {
      // The last column stands alone on a new system: the run before it is closed and the column
      // gets its own rectangle.
      if (!f || !l) return;
      store(k, f, l, k == 0 ? &start : nullptr, nullptr);
      store(k + 1, m, m, nullptr, &end);
    }
    l = m;
  }
}

// The stretch between the columns under the two points: from the start of
// the first column to the end of the second, one rectangle per system.
void DCsvConductorStaff::CalcCursorRects(CPoint& from, CPoint& to, int firstTrack, int lastTrack,
                                         CArray<CRect, CRect&>& rects) {
  ECMeasure* a = FindRulerMeasureAtPoint(from);
  ECMeasure* b = FindRulerMeasureAtPoint(to);
  ECConductorStaff* owner = Owner();
  if (!a || !b || !owner || !a->GetTime() || !b->GetTime()) return;
  if (*b->GetTime() < *a->GetTime()) std::swap(a, b);
  MCTime start = *a->GetTime();
  const int number = owner->GetMeasureNumberAtTime(*b->GetTime());
  ECMeasure* after = owner->GetMeasure(0, number + 1);
  // The second column ends where the following measure starts; after the last measure there is
  // none, and the range runs to TimeMax.
  MCTime end = after && after->GetTime() ? *after->GetTime() : MCTime::TimeMax();
  CalcCursorRects(start, end, firstTrack, lastTrack, rects);
}
