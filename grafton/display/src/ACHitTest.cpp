/*
 * Walks the score's element tree and gathers what answers a question: what lies at a point or in a
 * rectangle, what belongs to a voice, a lyric verse or a tie chain, what is hidden. The last part
 * arranges chords and notes instead. The searches run BeginAction first, then put finds in
 * m_events and count them in m_nCount as DoAction is asked about each element. Its result steers
 * the walk: 0 goes on to the children, 1 passes over them, 2 ends the search. The two geometric
 * searches also need a layout and measure from the origin in m_x and m_y.
 */
#include "grafton/ACHitTest.h"

#include "ActionShared.h"
#include "grafton/CTie.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvChord.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

using namespace actions;

namespace {

// MIDI volume, damper, sostenuto and soft pedal. ACPosition places the points of these same four
// controllers, so the two lists have to change together: a number added only here would be tested
// at places that pass never set.
const int kNotatedControllers[] = {7, 64, 66, 67};

}  // namespace

// ---------------------------------------------------------------------------
// ACHitTest

ACHitTest::ACHitTest()
    : ACFindEvents(1),
      m_x(0),
      m_y(0),
      m_pointX(0),
      m_pointY(0),
      m_boxWidth(100),
      m_boxHeight(100),
      m_rect(0, 0, 0, 0),
      m_nVoice(14),
      m_pLayout(nullptr),
      m_layout(0),
      m_pDC(nullptr) {
  m_wFlags |= kCollectTiePartners;
}

// Copies the rectangle, so the caller's may go away afterwards. Null keeps the earlier one, and an
// empty one makes BeginAction build a box around the point instead.
void ACHitTest::SetRect(CRect* rect) {
  if (!rect) return;
  m_rect = *rect;
  m_rect.NormalizeRect();
}

// Only stored here: BeginAction turns point and box into a rectangle, and does so only while
// m_rect is empty, so a rectangle that was set takes precedence. The built box stays in m_rect;
// before the object is used for another point, m_rect has to be emptied through SetRect.
void ACHitTest::SetPoint(CPoint point, CSize box) {
  m_pointX = point.x;
  m_pointY = point.y;
  m_boxWidth = box.cx;
  m_boxHeight = box.cy;
}

void ACHitTest::SetCollectTiePartners(int on) {
  m_wFlags = on ? (WORD)(m_wFlags | kCollectTiePartners) : (WORD)(m_wFlags & ~kCollectTiePartners);
}

void ACHitTest::SetWholeFrame(int on) {
  m_wFlags = on ? (WORD)(m_wFlags | kWholeFrame) : (WORD)(m_wFlags & ~kWholeFrame);
}

void ACHitTest::SetStemsOnly(int on) { m_wFlags = on ? (WORD)(m_wFlags | kStemsOnly) : (WORD)(m_wFlags & ~kStemsOnly); }

int ACHitTest::BeginAction() {
  const int begun = ACFindEvents::BeginAction();
  if (m_rect.IsRectEmpty()) {
    // The box is centred on the point with y growing upwards: point (500, 300) and box 100 by 100
    // give left 450, top 350, right 550, bottom 250, and normalizing swaps top and bottom to 250
    // and 350. Halves are whole numbers, so a side of 25 reaches 12 each way.
    m_rect.SetRect(m_pointX - m_boxWidth / 2, m_pointY + m_boxHeight / 2, m_pointX + m_boxWidth / 2,
                   m_pointY - m_boxHeight / 2);
    m_rect.NormalizeRect();
  }
  return begun;
}

// DoAction adds the element's own position to the origin for the sake of its children; putting the
// origin back here keeps that from reaching the siblings. With the origin at 100 and a child at
// 30, the grandchildren are tested from 130 and the next child from 100 again.
int ACHitTest::Apply(ECBase* event) {
  const int x = m_x, y = m_y;
  const int r = ACFindEvents::Apply(event);
  m_x = x;
  m_y = y;
  return r;
}

// A tied note stands for its chain: the head and the partners go in, and the note is not added by
// itself. DoAction counts the hit once, so m_events can hold more elements than m_nCount says. A
// note without partners is added like any other element.
void ACHitTest::Collect(ECBase* event) {
  if (event->GetEventId() == kNoteId && (m_wFlags & kCollectTiePartners)) {
    CTie tie;
    ECNote* note = static_cast<ECNote*>(event);
    CTypedPtrList<MCEventList, ECBase*>* partners = tie.GetTiePartners(note, 0);
    if (partners && !partners->IsEmpty()) {
      m_events.AddTail(tie.GetHeadOfTie(note));
      m_events.AddTail(partners);
      return;
    }
  }
  m_events.AddTail(event);
}

int ACHitTest::DoAction(ECBase* event) {
  if (!event) return -1;
  // Voice 14 as the setting means no filter. Elements in voice 14 or 15 pass whatever voice is
  // set, and one of another voice returns 0, so its children are still asked.
  if (m_nVoice != 14) {
    const int voice = event->GetVoice();
    if (voice != 14 && voice != 15 && voice != m_nVoice) return 0;
  }
  if (!m_pLayout) return -1;
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  const int id = event->GetEventId();
  int type = id;
  // The type filter looks at what the mirror shows, so a search for one kind also finds mirrors of
  // that kind. The variable id keeps the mirror's own kind for the tests further down.
  if (id == kMirrorId) {
    ECBase* mirrored = static_cast<ECMirror*>(event)->GetMirrorEvent();
    if (mirrored) type = mirrored->GetEventId();
    if (HiddenNow(DataOf(mirrored))) return 1;
  }
  if (m_nTypesInUse == 0 || FindEvtType(type) >= 0) {
    // Stems only outranks whole frame: with both flags set the option is 2.
    const int option = (m_wFlags & kStemsOnly) ? 2 : (m_wFlags & kWholeFrame) ? 1 : 0;
    const int flags = data->HitTest(m_pDC, (BYTE)m_layout, &m_rect, CPoint(m_x, m_y), option);
    if (flags == kHit) {
      ++m_nCount;
      Collect(event);
    } else if ((flags & kOutside) && (id == kMeasureId || id == kConductorMeasureId) &&
               m_pLayout->BreakCondition(flags, event->GetTime())) {
      // Only measures, of a staff or of the conductor, put the sides they missed on to the
      // layout's break condition. Other elements outside the rectangle let the walk go on.
      return 3;
    }
    if (m_nCount >= m_nMaxCount) return 2;
    if (flags & kHidden) return 1;
  } else if (id == kSlurId) {
    // A slur that is not among the wanted types is not entered, so nothing is collected by way of
    // it.
    return 1;
  }
  // Type 0 places children relative to this element, so its position joins the origin until Apply
  // restores it. Type 2 keeps the walk out of the children, and the other types leave the origin
  // alone.
  switch (data->PositioningType()) {
    case 0: {
      const CPoint p = data->GetPosition((BYTE)m_layout, 1, 0, 0);
      m_x += p.x;
      m_y += p.y;
      break;
    }
    case 2: return 1;
    default: break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// ACInRect

ACInRect::ACInRect()
    : ACFindEvents(1),
      m_pDC(nullptr),
      m_pConductor(nullptr),
      m_pRect(nullptr),
      m_x(0),
      m_y(0),
      m_pLayout(nullptr),
      m_layout(0),
      m_bPages(0) {}

// Unlike ACHitTest::SetRect, this keeps the caller's pointer and normalizes the caller's rectangle
// in place; the rectangle has to live as long as the search uses it.
void ACInRect::SetRect(CRect* rect) {
  m_pRect = rect;
  if (m_pRect) m_pRect->NormalizeRect();
}

int ACInRect::BeginAction() {
  const int begun = ACFindEvents::BeginAction();
  // A measure's band lies on its own page: a page the rectangle misses
  // holds nothing to find, and a page printed or shown late in the score
  // need not test every measure before it.
  m_bPages = 0;
  if (m_pLayout && m_pRect) {
    CRect wanted = *m_pRect;
    // The tests add the origin to the elements, so the rectangle is moved the other way to compare
    // with the layout's pages: with m_x at 200, a span of 250 to 300 becomes 50 to 100. The times
    // filled in by the next call are read only while m_bPages is set.
    wanted.OffsetRect(-m_x, -m_y);
    m_bPages = m_pLayout->GetTimeRangeMeeting(wanted, m_pagesStart, m_pagesEnd);
  }
  return begun;
}

int ACInRect::OnOtherPage(ECBase* measure) const {
  if (!m_bPages) return 0;
  const MCTime* time = measure->GetTime();
  // The range is half open: with pages from 8 to 16, a measure at 8 belongs and one at 16 does
  // not. A measure without a time is not ruled out.
  return time && (*time < m_pagesStart || *time >= m_pagesEnd) ? 1 : 0;
}

int ACInRect::Stop(int code, ECBase* event) {
  return (code & kOutside) && m_pLayout->BreakCondition(code, event->GetTime()) ? 1 : 0;
}

int ACInRect::PlainTest(ECBase* event) {
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  const int code = data->HitTest(m_pDC, m_layout, m_pRect, CPoint(m_x, m_y), 1);
  if (code == kHit) {
    m_events.AddTail(event);
    ++m_nCount;
    return 0;
  }
  return event->GetEventId() == kMeasureId ? Stop(code, event) : 0;
}

// A null envelope is accepted, so callers can pass a lookup's result straight in. Each anchor or
// head point is tested by itself over the whole time of the score. A point without display data is
// passed over, while one that meets the layout's break condition ends this envelope.
int ACInRect::TestPoints(ECBase* envelope) {
  if (!envelope) return 0;
  CTypedPtrList<MCEventList, ECBase*> points;
  MCTime start = MCTime::TimeZero(), end = MCTime::TimeMax();
  static_cast<ECEnvelope*>(envelope)->GetAnchorHeadPointsInRange(start, end, points);
  for (POSITION pos = points.GetHeadPosition(); pos;) {
    ECBase* point = points.GetNext(pos);
    DCsvBase* data = DataOf(point);
    if (!data) continue;
    const int code = data->HitTest(m_pDC, m_layout, m_pRect, CPoint(m_x, m_y), 1);
    if (code == kHit) {
      m_events.AddTail(point);
      ++m_nCount;
    } else if (Stop(code, point)) {
      break;
    }
  }
  return 0;
}

namespace {

// The y of the measure of a track (0-based) at a time and its frame height;
// 0 when the measure or its display data is missing.
int StaffEdge(ECConductor* conductor, int track, MCTime time, BYTE layout, int bottom, int& y) {
  ECMeasure* measure = conductor ? conductor->GetMeasure(track + 1, time, 0, 1) : nullptr;
  DCsvBase* data = DataOf(measure);
  // Leaves y untouched, so BandTest, which does not look at the result, keeps the edge it had from
  // the measure's own frame.
  if (!data) return 0;
  y = data->GetVirtualPosition(layout, 1, 0, 0).y;
  if (bottom) {
    CRect f;
    data->GetFrame(layout, &f, kLedgerAllowance, 0, 0);
    // y grows upwards, so the lower edge is the position less the height: a staff at -500 that is
    // 300 high ends at -800.
    y -= std::abs(f.Height());
  }
  return 1;
}

}  // namespace

// Tests the measure with its frame stretched up to the lower edge of the staff above and down to
// the upper edge of the staff below, so a rectangle between two staves finds both. With staves at
// 0 to -300 and -500 to -800, the first band reaches down to -500 and the second up to -300; a
// rectangle around -400 meets both. A result of 1 ends the scan of this staff.
int ACInRect::BandTest(ECBase* measure) {
  MCTime time = *measure->GetTime();
  int pageIndex = -1, systemIndex = -1;
  MCPage* page = m_pLayout->GetPage(time, &pageIndex);
  MCSystem* system = page ? page->GetSystem(time, &systemIndex) : nullptr;
  if (!system) return 1;
  DCsvBase* data = DataOf(measure);
  if (!data) return 0;
  CRect f;
  data->GetFrame(m_layout, &f, kLedgerAllowance, 0, 0);
  int top = f.top, bottom = f.bottom;
  ECConductor* conductor =
      m_pConductor ? m_pConductor : static_cast<ECConductor*>(measure->GetAncestor(kConductorId, -1));
  // Measures number their tracks from 1, a system from 0; StaffEdge adds the 1 back.
  const int k = measure->GetTrack() - 1;
  const int systems = page->GetSystemsPerPage(1);
  const int prev = system->GetPrevVisibleTrack(k);
  if (prev >= 0) {
    StaffEdge(conductor, prev, time, m_layout, 1, top);
  } else if (systemIndex > 0) {
    MCSystem* above = page->GetSystem(systemIndex - 1, 0);
    // The system above starts at an earlier time, so its lowest staff is looked up at that
    // system's own time and not at this measure's.
    if (above) StaffEdge(conductor, above->GetLastVisibleTrack(), *above->GetTime(), m_layout, 1, top);
  } else {
    top = m_pLayout->GetPageRect(pageIndex, 0, 0).top;
  }
  const int next = system->GetNextVisibleTrack(k);
  if (next >= 0) {
    StaffEdge(conductor, next, time, m_layout, 0, bottom);
  } else if (systemIndex + 1 < systems) {
    MCSystem* below = page->GetSystem(systemIndex + 1, 0);
    if (below) StaffEdge(conductor, below->GetFirstVisibleTrack(), *below->GetTime(), m_layout, 0, bottom);
  } else {
    // Mirrors the choice for the top: next visible staff in the system, else the first staff of
    // the system below, else the page edge.
    bottom = m_pLayout->GetPageRect(pageIndex, 0, 0).bottom;
  }
  CRect band(f.left, top, f.right, bottom);
  band.OffsetRect(m_x, m_y);
  // With y upwards the top is the larger number, which IntersectRect would take for an empty
  // rectangle.
  band.NormalizeRect();
  CRect meet;
  if (meet.IntersectRect(&band, m_pRect)) {
    m_events.AddTail(measure);
    ++m_nCount;
    return 0;
  }
  // Rectangles that merely touch do not intersect and get no side either: a band ending at 500 and
  // a rectangle starting at 500 leave kOutside alone. After normalizing, top holds the smaller y,
  // so a band of -300 to 0 against a rectangle of -700 to -500 counts as above.
  int code = kOutside;
  if (band.right < m_pRect->left) code |= kLeft;
  if (band.left > m_pRect->right) code |= kRight;
  if (band.top > m_pRect->bottom) code |= kAbove;
  if (band.bottom < m_pRect->top) code |= kBelow;
  return m_pLayout->BreakCondition(code, &time) ? 1 : 0;
}

void ACInRect::ScanStaff(ECBase* staff) {
  if (auto* engine = dynamic_cast<DCsqStaff*>(staff->GetData(0, 0))) {
    for (unsigned voice = 0; voice < DCsqTrack::kVoiceCount; ++voice) {
      CMidiEnvelopeMgr* mgr = engine->GetMidiEnvelopeMgr(voice, 0);
      if (!mgr) continue;
      for (int number : kNotatedControllers) TestPoints(mgr->GetControllerEnv(number, 0));
    }
    TestPoints(engine->GetTranspositionEnv(0));
  }
  CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    // The notated controllers were tested point by point above; taking the envelope as a child too
    // would test it a second time.
    if (id == kControllerEnvId) continue;
    // Only the measures before the pages: one past them may still end the
    // scan by the layout's break condition.
    if (id == kMeasureId && m_bPages && child->GetTime() && *child->GetTime() < m_pagesStart) continue;
    // Breaking ends this staff alone, as DoAction is asked anew for the next one.
    if (id == kMeasureId ? BandTest(child) : PlainTest(child)) break;
  }
}

void ACInRect::ScanConductorStaff(ECBase* staff) {
  TestPoints(static_cast<ECConductorStaff*>(staff)->GetTempoEnv());
  CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id != kConductorMeasureId && id != kFlowControlId && id != kTextId) continue;
    // Only measures are sorted out by page. Flow controls and texts are tested whatever their
    // time.
    if (id == kConductorMeasureId && OnOtherPage(child)) continue;
    if (PlainTest(child)) break;
  }
}

int ACInRect::DoAction(ECBase* event) {
  if (!event || !m_pLayout || !m_pDC || !m_pRect) return -1;
  switch (event->GetEventId()) {
    case kStaffId: {
      DCsvBase* data = DataOf(event);
      if (data && !data->IsHidden()) ScanStaff(event);
      // The scan has been through the staff's children itself, so the walk must not enter them
      // again. The same holds for the conductor staff, while the performance returns 0 to let the
      // walk reach the staves.
      return 1;
    }
    case kConductorStaffId: ScanConductorStaff(event); return 1;
    case kPerformanceId: {
      CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
        ECBase* child = children->GetNext(pos);
        const int id = child->GetEventId();
        if ((id == kFrameId || id == kLyricBlockId) && PlainTest(child)) break;
      }
      return 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// AnyMarkedToPlace

bool AnyMarkedToPlace(ECBase* root) {
  // A stack in place of recursion. All children of an element are asked before one of them is
  // entered, and the first mark found ends the search. The root's own mark is not looked at, and a
  // null root gives false.
  std::vector<ECBase*> pending;
  for (ECBase* e = root; e;) {
    CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      DCsvBase* data = DataOf(child);
      if (data && data->PositionDirty()) return true;
      pending.push_back(child);
    }
    if (pending.empty()) break;
    e = pending.back();
    pending.pop_back();
  }
  return false;
}

// ---------------------------------------------------------------------------
// ACExtractVoice, ACFindHiddenEvents, ACFindLyricVerse

int ACExtractVoice::BeginAction() {
  const int begun = ACFindEvents::BeginAction();
  // A voice below 8 replaces the caller's types with these four; other values keep the types that
  // were set.
  if (m_nVoice < 8) {
    RemoveEvtTypes();
    for (int id : {kNoteId, kBeamId, kRestId, kTieId}) AddEvtType(id);
  }
  return begun;
}

// The base class decides and appends, then an element on the wrong side of the voice test is taken
// off the tail. For voice 2, excluding drops elements of voice 2, and otherwise those of other
// voices are dropped. Excluding voice 14 would leave nothing, so that search ends at once.
int ACExtractVoice::DoAction(ECBase* event) {
  if (m_nVoice == 14 && m_bExclude) return 2;
  const int before = m_events.GetCount();
  ACFindEvents::DoAction(event);
  if (m_events.GetCount() > before && m_nVoice != 14) {
    const int same = event->GetVoice() == m_nVoice;
    if (same == (m_bExclude ? 1 : 0)) {
      m_events.RemoveTail();
      --m_nCount;
    }
  }
  return 0;
}

int ACFindHiddenEvents::DoAction(ECBase* event) {
  const int before = m_events.GetCount();
  const int r = ACFindEvents::DoAction(event);
  if (m_events.GetCount() > before) {
    DCsvBase* data = DataOf(event);
    if (!data || !data->IsHidden()) {
      m_events.RemoveTail();
      --m_nCount;
    }
  }
  // A 1 from the base becomes 0, so hidden elements are also looked for below an element the base
  // would not enter.
  return r == 2 ? 2 : 0;
}

// Replaces the base test entirely: only kind and verse count here. The kind is checked first
// because the cast relies on it.
int ACFindLyricVerse::DoAction(ECBase* event) {
  if (!event || event->GetEventId() != kLyricId || static_cast<ECLyric*>(event)->GetVerse() != m_nVerse) return 0;
  m_events.AddTail(event);
  return ++m_nCount >= m_nMaxCount ? 2 : 0;
}

// ---------------------------------------------------------------------------
// ACFindTie

ACFindTie::ACFindTie(const MCTime& start, const MCTime& end)
    : ACFindTime(start, end, 0), m_wideStart(start), m_wideEnd(end) {}

int ACFindTie::BeginAction() {
  const int begun = ACFindTime::BeginAction();
  RemoveEvtTypes();
  AddEvtType(kNoteId);
  return begun;
}

int ACFindTie::Apply(ECBase* event) {
  if (event) {
    const int id = event->GetEventId();
    // Keeps notes from being met again by way of a beam, slur or tie that holds them.
    if (id == kBeamId || id == kSlurId || id == kTieId) return 1;
  }
  return ACFindTime::Apply(event);
}

int ACFindTie::DoAction(ECBase* event) {
  if (!event || event->GetEventId() != kNoteId) return 0;
  const int before = m_events.GetCount();
  const int r = ACFindTime::DoAction(event);
  if (m_events.GetCount() == before) return r;
  CTie tie;
  ECNote* note = static_cast<ECNote*>(event);
  MCTime start, end;
  tie.GetTieRange(note, start, end);
  // Grows over all notes found: a range of 4 to 8 with a tie running from 3 to 5 becomes 3 to 8.
  if (start < m_wideStart) m_wideStart = start;
  if (end > m_wideEnd) m_wideEnd = end;
  // Backwards to the head: the ties and the notes they lead from, each chain
  // note met once so that a cycle of ties in a damaged score ends.
  CTypedPtrList<MCEventList, ECBase*> met;
  met.AddTail(note);
  ECTie* back = tie.FindTieParent(note, 1);
  if (back) {
    m_events.AddTail(back);
    // The head of the chain stays out of the result. For A tied to B tied to C, found at C, the
    // list gets C, the tie B to C, B, then the tie A to B; A has no tie before it, so the loop
    // ends without adding it.
    for (ECTie* link = back; link;) {
      ECNote* earlier = tie.FindNoteChild(link, 1);
      if (!earlier || met.Find(earlier)) break;
      met.AddTail(earlier);
      link = tie.FindTieParent(earlier, 1);
      if (!link) break;
      m_events.AddTail(earlier);
      m_events.AddTail(link);
    }
  } else {
    // A note with no tie leading to it is a head itself and comes off the list again; its onward
    // ties are still added below.
    m_events.RemoveTail();
  }
  // Onwards each tie goes in before the note it leads to, and a tie with no note after it is still
  // kept.
  for (ECTie* link = tie.FindTieParent(note, 0); link;) {
    m_events.AddTail(link);
    ECNote* later = tie.FindNoteChild(link, 0);
    if (!later || met.Find(later)) break;
    met.AddTail(later);
    m_events.AddTail(later);
    link = tie.FindTieParent(later, 0);
  }
  return r;
}

// ---------------------------------------------------------------------------
// ACGroup

void ACGroup::GroupOne(ECBase* event, DCsvBase* data) {
  // A chord arranges its notes for the layout (while its element data is
  // marked changed); a note lays out its grace notes.
  if (event->GetEventId() == kNoteId) {
    if (DCsvNote* note = KindCast<DCsvNote>(data)) note->Group();
    return;
  }
  if (event->GetEventId() != kChordId) return;
  if (DCsvChord* chord = KindCast<DCsvChord>(data)) chord->Assemble(m_layout);
}

namespace {

// The chords, notes and beams up to levels below e, in the order a walk
// with the default settings limited to that depth meets them: the envelope
// kinds it passes through count no level, and it does not enter beams,
// slurs, ties and glissandi.
void GroupedBelow(ECBase* e, int levels, std::vector<ECBase*>& found) {
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (ACBase::BypassedByDefault(id)) {
      GroupedBelow(child, levels, found);
      continue;
    }
    // An element goes in ahead of its children, so a chord is arranged before its notes lay out
    // their grace notes.
    if (id == kChordId || id == kNoteId || id == kBeamId) found.push_back(child);
    // From a measure with 3 levels, a tuplet is entered with 2 and a chord in it with 1; that
    // chord's notes are still found but not entered.
    if (levels > 1 && !ACBase::ClippedByDefault(id)) GroupedBelow(child, levels - 1, found);
  }
}

}  // namespace

int ACGroup::DoAction(ECBase* event) {
  const int tested = TestRanges(event, 0);
  if (tested != kInRange) return tested;
  const int id = event->GetEventId();
  if (id == kChordId || id == kNoteId) {
    if (DCsvBase* data = DataOf(event)) GroupOne(event, data);
    return 0;
  }
  if (id != kMeasureId) return 0;
  // The measure's elements to the depth of a note in a chord in a tuplet,
  // read in place: grouping arranges and places; it adds and takes away no
  // element.
  std::vector<ECBase*>& found = m_found;
  // The list is a member reused from measure to measure; without clearing, the elements of the
  // last measure would be grouped again.
  found.clear();
  GroupedBelow(event, 3, found);
  for (ECBase* item : found) {
    if (item->GetEventId() == kBeamId) {
      // Beams are not grouped here but handed to the caller's list, when there is one.
      if (m_pBeams) m_pBeams->push_back(item);
    } else if (DCsvBase* data = DataOf(item)) {
      GroupOne(item, data);
    }
  }
  // Everything wanted below the measure has been handled, so entering it would group the chords
  // and notes twice.
  return 1;
}
