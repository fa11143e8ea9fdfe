/*
 * Holds one page's systems, title texts and background position, and places them with the page
 * size and margins of m_pLayout. InitTracks and UpdateSystems first bring the number of systems to
 * m_byDefaultSystems; AlignSystems sets vertical positions from the system sizes. Title texts are
 * placed lazily: a change sets a dirty flag, and reading a position while it is set places them
 * again. The formulas expect y to fall down the page, so page and system heights are negative
 * while text heights are positive.
 */
#include "grafton/MCPage.h"

#include <algorithm>

#include "TimeSpan.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/cdc.h"
#include "platform/gdi.h"

std::atomic<unsigned> MCPage::s_timeEdits{0};

MCPage::MCPage()
    : m_pLayout(nullptr),
      m_byDefaultSystems(0),
      m_ptBackground(0, 0),
      m_time(MCTime::TimeNull()),
      m_byFlags(0xDD),  // type 5, titles dirty, unused, spread
      m_ptNone(0, 0) {}

// A copy shares the layout pointer, copies systems and titles, and is marked unused (0x10)
// whatever the source says. m_ptNone is scratch space and starts at zero.
MCPage::MCPage(const MCPage& o)
    : m_pLayout(o.m_pLayout),
      m_byDefaultSystems(o.m_byDefaultSystems),
      m_ptBackground(o.m_ptBackground),
      m_time(o.m_time),
      m_byFlags((BYTE)(o.m_byFlags | 0x10)),
      m_ptNone(0, 0) {
  m_aSystems.Copy(o.m_aSystems);
  m_aTitles.Copy(o.m_aTitles);
}

MCPage& MCPage::operator=(const MCPage& o) {
  if (this == &o) return *this;
  m_aSystems.Copy(o.m_aSystems);
  m_aTitles.Copy(o.m_aTitles);
  m_pLayout = o.m_pLayout;
  m_byDefaultSystems = o.m_byDefaultSystems;
  m_ptBackground = o.m_ptBackground;
  m_time = o.m_time;
  // Takes the source's flags except the titles-dirty bit 0x08, which stays this page's own, and
  // sets unused: source 0xC5 onto a page with 0x08 set gives 0xDD.
  m_byFlags = (BYTE)((o.m_byFlags & ~0x08) | (m_byFlags & 0x08) | 0x10);
  return *this;
}

MCPage::~MCPage() {
  m_aSystems.RemoveAll();
  m_aTitles.RemoveAll();
}

// ---- systems --------------------------------------------------------------

void MCPage::SetSystemsPerPage(int count, int override) {
  if (!m_pLayout) return;
  count = std::clamp(count, 0, (int)MCByteSizedArray<MCSystem, MCSystem&>::kMaxSize);
  const int old = m_aSystems.GetSize();
  // Read before the resize, while the last old system is still there. New systems continue its
  // type, or take 0 on an empty page.
  const BYTE type = old ? m_aSystems[old - 1].GetSystemType() : 0;
  m_aSystems.SetSize(count);
  for (int i = old; i < count; ++i) {
    m_aSystems[i].SetNumberOfMeasures(m_pLayout->GetMeasuresPerSystem(), 0);
    m_aSystems[i].SetVisibleTracks(m_pLayout->GetSystemVisibleTracks());
    m_aSystems[i].SetSystemType(type);
  }
  // An override of 1 makes the count the page's own and the new default. Other values leave
  // m_byDefaultSystems alone, so UpdateSystems can still bring back the earlier number.
  if (override == 1) {
    SetFlag(5, 1);
    m_byDefaultSystems = (BYTE)count;
  }
}

// Returns the index of the first added system, which equals the old size even when count is not
// positive or the page is full. What does not fit under kMaxSize is left out.
int MCPage::AddSystem(int count, int measures, CArray<int, int&>& visible, BYTE type) {
  const int first = m_aSystems.GetSize();
  const int n = std::clamp(count, 0, (int)m_aSystems.kMaxSize - first);
  for (int i = 0; i < n; ++i) {
    MCSystem s;
    s.SetNumberOfMeasures(measures, 0);
    s.SetSystemType(type);
    s.SetVisibleTracks(visible);
    m_aSystems.Add(s);
  }
  return first;
}

// Inserts copies of one prepared system and returns the new total, unlike AddSystem, which returns
// an index. An index outside the page is moved to the nearest end.
int MCPage::InsertSystem(int index, int count, int measures, CArray<int, int&>& visible, BYTE type) {
  MCSystem s;
  s.SetNumberOfMeasures(measures, 0);
  s.SetSystemType(type);
  s.SetVisibleTracks(visible);
  const int size = m_aSystems.GetSize();
  index = std::clamp(index, 0, size);
  const int n = std::clamp(count, 0, (int)m_aSystems.kMaxSize - size);
  if (n > 0) m_aSystems.InsertAt(index, s, n);
  return m_aSystems.GetSize();
}

int MCPage::RemoveSystem(int index, int count) {
  const int size = m_aSystems.GetSize();
  if (index < 0 || index >= size || count <= 0) return 0;
  // count is cut to what follows index: with 5 systems, removing 4 from index 3 removes 2.
  m_aSystems.RemoveAt(index, std::min(count, size - index));
  return 0;
}

// With create set to 1 the page grows up to the index, and the new systems get neither the
// layout's measures nor its tracks. Do not keep the pointer across calls that change the number of
// systems.
MCSystem* MCPage::GetSystem(int index, int create) {
  if (index < 0) return nullptr;
  if (index >= m_aSystems.GetSize()) {
    if (create != 1 || index >= m_aSystems.kMaxSize) return nullptr;
    m_aSystems.SetSize(index + 1);
  }
  return &m_aSystems[index];
}

// index receives the search result even when it is negative; the overload for a point leaves index
// untouched when nothing is hit.
MCSystem* MCPage::GetSystem(MCTime& time, int* index) {
  const int found =
      timespan::Find(time, m_aSystems.GetSize(), [&](int i) -> const MCTime& { return *m_aSystems[i].GetTime(); });
  if (index) *index = found;
  return found < 0 ? nullptr : &m_aSystems[found];
}

MCSystem* MCPage::GetSystem(CPoint& point, int* index) {
  for (int i = 0; i < m_aSystems.GetSize(); ++i) {
    const CPoint& p = m_aSystems[i].GetPosition();
    const CSize& s = m_aSystems[i].GetSystemSize();
    CRect r(p.x, p.y + s.cy, p.x + s.cx, p.y);
    // The height may be negative, so the edges are put in order first. The test below leaves out
    // right and bottom, so of two systems that touch, just one claims the shared edge.
    r.NormalizeRect();
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      if (index) *index = i;
      return &m_aSystems[i];
    }
  }
  return nullptr;
}

// Compares addresses, not contents: a copy of a system on this page gives -1.
int MCPage::FindSystem(MCSystem* system) {
  for (int i = 0; i < m_aSystems.GetSize(); ++i)
    if (&m_aSystems[i] == system) return i;
  return -1;
}

void MCPage::SetVisibleTracks(CArray<int, int&>& visible) {
  for (int i = 0; i < m_aSystems.GetSize(); ++i) m_aSystems[i].SetVisibleTracks(visible);
}

void MCPage::AddStaff(int index, int count, int visible) {
  for (int i = 0; i < m_aSystems.GetSize(); ++i) m_aSystems[i].AddStaff(index, count, visible);
}

void MCPage::RemoveStaff(int index) {
  for (int i = 0; i < m_aSystems.GetSize(); ++i) m_aSystems[i].RemoveStaff(index);
}

// A count of -1 means up to the last system. The sum is made in 64 bits and cut to the page: with
// 10 systems, 8 plus 5 gives 10.
int MCPage::RangeEnd(int first, int count) const {
  const int n = m_aSystems.GetSize();
  if (count == -1) return n;
  return (int)std::clamp<long long>((long long)first + count, 0, n);
}

template <class Fn>
int MCPage::EditRange(int first, int count, Fn fn) {
  // A negative first still counts towards the range: first -2 with count 5 ends at 3, so systems 0
  // to 2 are edited.
  for (int i = std::max(first, 0); i < RangeEnd(first, count); ++i) fn(m_aSystems[i]);
  return 0;
}

int MCPage::EditMeasuresPerSystem(int first, int measures, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetNumberOfMeasures(measures, 1); });
}
int MCPage::EditVisibleTracks(int first, CArray<int, int&>& visible, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetVisibleTracks(visible); });
}
int MCPage::EditLedgersAboveStaff(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetLedgersAboveStaff(track, value); });
}
int MCPage::EditLedgersBelowStaff(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetLedgersBelowStaff(track, value); });
}
int MCPage::EditLedgersBetweenStaff(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetLedgersBetweenStaff(track, value); });
}
int MCPage::EditLyricDeltaAbove(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetLyricDeltaAbove(track, value); });
}
int MCPage::EditLyricDeltaBelow(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetLyricDeltaBelow(track, value); });
}
int MCPage::EditAboveStaffDelta(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetAboveStaffDelta(track, value); });
}
int MCPage::EditBelowStaffDelta(int first, int track, BYTE value, int count) {
  return EditRange(first, count, [&](MCSystem& s) { s.SetBelowStaffDelta(track, value); });
}

int MCPage::InitTracks(ECConductorStaff* staff, MCLayout::TRACK_INFO& info, int first, int count) {
  if (m_aSystems.GetSize() != m_byDefaultSystems) SetSystemsPerPage(m_byDefaultSystems, 0);
  const int end = count == -1 ? m_byDefaultSystems : std::min<long long>((long long)first + count, m_byDefaultSystems);
  // Without a layout SetSystemsPerPage changes nothing, so the page may still have fewer systems
  // than the range needs; this stops the loop from reading past them.
  if (m_aSystems.GetSize() < end) return 0;
  for (int i = std::max(first, 0); i < end; ++i) m_aSystems[i].InitTracks(staff, info);
  return 0;
}

// Systems just made to reach the default number need their track settings before offsets and sizes
// are worked out, hence the InitTracks call first.
int MCPage::UpdateSystems(ECConductorStaff* staff, MCLayout::TRACK_INFO& info, int first, int count) {
  if (m_aSystems.GetSize() != m_byDefaultSystems) {
    SetSystemsPerPage(m_byDefaultSystems, 0);
    InitTracks(staff, info, first, count);
  }
  const int end = count == -1 ? m_byDefaultSystems : std::min<long long>((long long)first + count, m_byDefaultSystems);
  if (m_aSystems.GetSize() < end) return 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    m_aSystems[i].UpdateStaffOffsets(staff);
    // A system whose size cannot be updated takes that of the system above, already handled in
    // this pass. The first has none above and keeps its own.
    if (!m_aSystems[i].UpdateSystemSize(staff) && i > 0) m_aSystems[i].SetSystemSize(m_aSystems[i - 1].GetSystemSize());
  }
  return 0;
}

// ---- vertical placement ---------------------------------------------------

int MCPage::Height(int i) const { return m_aSystems[std::min(i, m_aSystems.GetSize() - 1)].GetSystemSize().cy; }

void MCPage::AlignSystems(int page, int flag) {
  // The helpers read system 0 without checking, so an empty page stops here.
  if (!m_pLayout || m_aSystems.GetSize() == 0) return;
  const CSize size = m_pLayout->GetPageSize();
  const CRect margins = m_pLayout->GetMarginOffsets(page);
  switch (GetJustify()) {
    case 0: TopAlignSystems(page, size, margins); break;
    case 1: BottomAlignSystems(page, size, margins); break;
    case 2: MiddleAlignSystems(page, size, margins); break;
    default: CenterSystems(page, size, margins, flag); break;
  }
}

// The first system stays where it is and the others are stacked below without a gap: at 0 with
// height -2000, the next goes to -2000.
void MCPage::TopAlignSystems(int, CSize, CRect) {
  int y = m_aSystems[0].GetPosition().y + Height(0);
  for (int i = 1; i < m_aSystems.GetSize(); ++i) {
    m_aSystems[i].SetPosition(CPoint(0, y));
    y += Height(i);
  }
}

void MCPage::BottomAlignSystems(int, CSize size, CRect m) {
  const int last = m_aSystems.GetSize() - 1;
  // The lower edge of the usable area, measured from the top margin as system positions are: page
  // height -15840, bottom offset 720 and top offset -720 give -14400.
  const int yb = size.cy + m.bottom - m.top;
  int y = yb - Height(last);
  for (int i = last; i >= 0; --i) {
    m_aSystems[i].SetPosition(CPoint(0, y));
    y -= Height(i);
  }
}

void MCPage::MiddleAlignSystems(int, CSize size, CRect m) {
  const int yb = size.cy + m.bottom - m.top;
  const int y0 = m_aSystems[0].GetPosition().y;
  long long sum = 0;
  for (int i = 0; i < m_aSystems.GetSize(); ++i) sum += Height(i);
  // Half of the space left over goes above the stack: lower edge -14400, start 0 and heights
  // summing to -10000 leave -4400, so the first system goes to -2200.
  int y = (int)(y0 + (yb - y0 - sum) / 2);
  for (int i = 0; i < m_aSystems.GetSize(); ++i) {
    m_aSystems[i].SetPosition(CPoint(0, y));
    y += Height(i);
  }
}

// Spreads the systems with equal gaps, the first one staying in place. With flag set, a page
// holding fewer systems than the layout's number is spaced as if it held as many as would fit.
void MCPage::CenterSystems(int, CSize size, CRect m, int flag) {
  const int count = m_aSystems.GetSize();
  const int yb = size.cy + m.bottom - m.top;
  const int y0 = m_aSystems[0].GetPosition().y;
  // The room between the bottom of the first system and the lower edge, as a positive number.
  const long long a = (long long)y0 + Height(0) - yb;
  int n = count;
  const int perPage = m_pLayout->GetSystemsPerPage();
  if (flag && perPage > n) {
    long long s = 0;
    for (int i = 0; i < perPage; ++i) {
      s += Height(i);
      // With room 12000 and heights of -2000, five systems pass the test and a sixth, at exactly
      // 12000, does not. The clamp below never goes under the real count, so n is at least 1 for
      // the division.
      if (-s < a) n = i + 1;
    }
    n = std::clamp(n, count, perPage);
  }
  long long s2 = 0;
  for (int i = 1; i < n; ++i) s2 += Height(i);
  // One gap follows each of the n systems, the last included. Room 12000 and four systems of -2000
  // leave 6000 after the other three, so 1500 each; the second system then goes to -3500 when the
  // first is at 0.
  const long long gap = (a + s2) / n;
  long long y = (long long)y0 + Height(0) - gap;
  for (int i = 1; i < count; ++i) {
    m_aSystems[i].SetPosition(CPoint(0, (int)y));
    y += Height(i) - gap;
  }
  bool lyrics = false;
  for (int i = 1; i < count; ++i) lyrics = lyrics || m_aSystems[i].GetSystemType() == 1;
  if (!lyrics) return;
  // Lyric blocks follow directly below the system before them, no gap.
  for (int i = 0; i < count; ++i) {
    if (m_aSystems[i].GetSystemType() != 1) continue;
    if (i == 0) {
      m_aSystems[0].SetPosition(CPoint(0, 0));
      continue;
    }
    // Going from top to bottom, the system above already has its final position, so several lyric
    // blocks in a row stack up correctly.
    const MCSystem& above = m_aSystems[i - 1];
    m_aSystems[i].SetPosition(CPoint(above.GetPosition().x, above.GetPosition().y + above.GetSystemSize().cy));
  }
}

// Marks the page itself, and its systems too when systems is 1.
void MCPage::SetUnused(int unused, int systems, int) {
  SetFlag(4, unused);
  if (systems == 1)
    for (int i = m_aSystems.GetSize() - 1; i >= 0; --i) m_aSystems[i].SetUnused(unused);
}

// Cuts just the run of unused systems at the end; an unused one with a used system after it stays,
// so the remaining indexes do not shift.
int MCPage::RemoveUnusedSystems() {
  int n = m_aSystems.GetSize();
  while (n > 0 && m_aSystems[n - 1].IsUnused()) --n;
  if (n < m_aSystems.GetSize()) m_aSystems.SetSize(n);
  return 0;
}

int MCPage::UpdateLyricBlocks() {
  int removed = 0;
  // Runs backwards so that RemoveAt does not move a system not yet looked at. The result is 1 when
  // at least one was removed.
  for (int i = m_aSystems.GetSize() - 1; i >= 0; --i)
    if (m_aSystems[i].GetSystemType() == 1) {
      m_aSystems.RemoveAt(i);
      removed = 1;
    }
  return removed;
}

// ---- title-page texts -----------------------------------------------------

BYTE MCPage::SlotOfType(int type) {
  // 17 marks types without a slot. Types outside 0 to 20 are answered with NO_SLOT without
  // touching the table.
  static const BYTE slots[21] = {17, 8, 17, 15, 16, 17, 17, 0, 1, 2, 6, 7, 5, 14, 17, 17, 9, 10, 11, 12, 13};
  return type >= 0 && type <= 20 ? slots[type] : (BYTE)NO_SLOT;
}

// Slots are meant to be unique: both methods that add a record look here first, so the first match
// is enough.
int MCPage::FindTitleIndex(BYTE slot) const {
  for (int i = 0; i < m_aTitles.GetSize(); ++i)
    if (m_aTitles[i].slot == slot) return i;
  return -1;
}

// Updates the slot's record or adds one; on a full page the text is dropped without notice. A new
// size can move other texts through their relations, so all of them are marked for placing again.
void MCPage::AddTitlePageText(CSize size, BYTE slot) {
  int i = FindTitleIndex(slot);
  if (i < 0) {
    if (m_aTitles.GetSize() >= m_aTitles.kMaxSize) return;
    TITLE_INFO t;
    t.slot = slot;
    i = m_aTitles.Add(t);
  }
  m_aTitles[i].size = size;
  DirtyTitlePageText(1);
}

void MCPage::SetTitlePageTextPosition(CPoint pt, BYTE slot) {
  int i = FindTitleIndex(slot);
  if (i < 0) {
    if (m_aTitles.GetSize() >= m_aTitles.kMaxSize) return;
    TITLE_INFO t;
    t.slot = slot;
    i = m_aTitles.Add(t);
  }
  m_aTitles[i].pt = pt;
  DirtyTitlePageText(1);
}

CPoint& MCPage::GetTitlePageTextPosition(BYTE slot) {
  // Placing is put off until a position is read, so several changes in a row cost one pass.
  if (IsTitlePageDirty()) UpdateTitleText();
  const int i = FindTitleIndex(slot);
  if (i >= 0) return m_aTitles[i].pt;
  // No record for the slot: nothing placed, and the page is left as it is.
  m_ptNone = CPoint(0, 0);
  return m_ptNone;
}

void MCPage::RemoveTitlePageText(int type) {
  if (type < 0 || type > 20) return;
  const int i = FindTitleIndex(SlotOfType(type));
  if (i < 0) return;
  m_aTitles.RemoveAt(i);
  DirtyTitlePageText(1);
}

void MCPage::UpdateTitleText() {
  // Returns with the dirty flag still set, so the texts are placed once a layout is there.
  if (!m_pLayout) return;
  // These are the types that SlotOfType maps to something other than 17. A type given a slot later
  // must be added here, or its text is not placed.
  static const int types[15] = {1, 3, 4, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20};
  for (int type : types) UpdateText(type);
  DirtyTitlePageText(0);
}

// Places one text: a base point from its page location, moved by the sizes of the texts it is
// related to. It relies on UpdateTitleText having checked m_pLayout.
void MCPage::UpdateText(int type) {
  if (type < 0 || type > 20) return;
  const int i = FindTitleIndex(SlotOfType(type));
  if (i < 0) return;
  const int location = m_pLayout->GetPageLocation((BYTE)type);
  CPoint pt = GetTextPosition(type, location);
  int dx = 0, dy = 0;
  BYTE relation = 0, related = 0;
  if (m_pLayout->GetVertRelation((BYTE)type, relation, related)) dy = GetVertTextOffset(relation, related, 0);
  if (m_pLayout->GetHorzRelation((BYTE)type, relation, related)) dx = GetHorzTextOffset(relation, related, 0);
  pt.Offset(dx, dy);
  m_aTitles[i].pt = pt;
}

CPoint MCPage::GetTextPosition(int type, int location) {
  const CRect r = m_pLayout->GetMarginRect(0);
  const int half = m_pLayout->GetPageSize().cx / 2;
  // The text's own height, 0 without a record. The lower locations add it to keep the text above
  // the margin: bottom -15120 and height 240 give -14880.
  const int own = FindTitleIndex(SlotOfType(type)) >= 0 ? m_aTitles[FindTitleIndex(SlotOfType(type))].size.cy : 0;
  const bool systems = m_aSystems.GetSize() > 0;
  switch (location) {
    case 0: return CPoint(r.left, r.top);
    case 1: return CPoint(half, r.top);
    case 2: return CPoint(r.right, r.top);
    case 3: return CPoint(r.left, r.bottom + own);
    case 4: return CPoint(half, r.bottom + own);
    case 5: return CPoint(r.right, r.bottom + own);
    case 6: {
      int s = 0;
      if (systems) {
        const MCSystem& first = m_aSystems[0];
        s = first.GetPosition().y + r.top - first.GetStaffOffset(first.GetFirstVisibleTrack());
      }
      // Location 6 lies halfway between the lower edge of slot 1's text and the first system's top
      // staff, raised by half its own height: -1200, -2000 and height 240 give -1480. Slot 1
      // belongs to type 8, so types listed after 8 in UpdateTitleText see its new position.
      const int ti = FindTitleIndex(1);
      const int t = ti >= 0 ? m_aTitles[ti].pt.y - m_aTitles[ti].size.cy : r.top;
      return CPoint(r.right, t + (s - t) / 2 + own / 2);
    }
    case 7: {
      if (!systems) return CPoint(0, 0);
      const MCSystem& first = m_aSystems[0];
      const int g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
      // Raised above the system by whole notehead heights: height 120 and a delta of 3 give 5
      // times 120, or 600.
      return CPoint(first.GetPosition().x + r.left,
                    first.GetPosition().y + r.top + g * (first.GetAboveStaffDelta(first.GetFirstVisibleTrack()) + 2));
    }
    case 8:
      if (!systems) return CPoint(0, 0);
      return CPoint(m_aSystems[0].GetPosition().x + r.left, m_aSystems[0].GetPosition().y + r.top);
    default: return CPoint(0, 0);
  }
}

// Relation chains come from editable registry values and may loop; a chain
// ends after MAX_RELATION_STEPS steps.
int MCPage::GetVertTextOffset(BYTE relation, BYTE related, int offset, int depth) {
  // Adds up heights along the chain of relations, bit 2 moving up and bit 4 down. Below a text of
  // height 240 that is itself below one of 300, the offset is -540. A text without a record adds
  // nothing, but the chain goes on through it, so its place closes up.
  if (related <= 20) {
    const int i = FindTitleIndex(SlotOfType(related));
    if (i >= 0) {
      if (relation & 2)
        offset += m_aTitles[i].size.cy;
      else if (relation & 4)
        offset -= m_aTitles[i].size.cy;
    }
  }
  BYTE nextRelation = 0, nextRelated = 0;
  if (depth + 1 < MAX_RELATION_STEPS && m_pLayout->GetVertRelation(related, nextRelation, nextRelated))
    return GetVertTextOffset(nextRelation, nextRelated, offset, depth + 1);
  return offset;
}

int MCPage::GetHorzTextOffset(BYTE relation, BYTE related, int offset, int depth) {
  if (related <= 20) {
    const int i = FindTitleIndex(SlotOfType(related));
    if (i >= 0) {
      // Half the text height serves as the space between neighbours: width 600 and height 240 move
      // the text by 720, left for bit 8 and right for bit 16.
      const int w = m_aTitles[i].size.cx + m_aTitles[i].size.cy / 2;
      if (relation & 8)
        offset -= w;
      else if (relation & 16)
        offset += w;
    }
  }
  BYTE nextRelation = 0, nextRelated = 0;
  if (depth + 1 < MAX_RELATION_STEPS && m_pLayout->GetHorzRelation(related, nextRelation, nextRelated))
    return GetHorzTextOffset(nextRelation, nextRelated, offset, depth + 1);
  return offset;
}

// ---- drawing and archive --------------------------------------------------

int MCPage::OnDraw(CDC* dc, CRect* clip, CPoint origin) {
  if (!dc || !m_pLayout) return 0;
  const CSize size = m_pLayout->GetPageSize();
  CRect r(m_ptBackground.x, m_ptBackground.y, m_ptBackground.x + size.cx, m_ptBackground.y + size.cy);
  const CSize off = MCLayoutMgr::GetPageOffset();
  r.OffsetRect(off.cx + origin.x, off.cy + origin.y);
  // The page height may be negative, and IntersectRect needs its edges in order.
  r.NormalizeRect();
  CRect c = clip ? *clip : r;
  c.NormalizeRect();
  CRect hit;
  if (!hit.IntersectRect(&r, &c) || dc->IsPrinting()) return 0;
  CBrush brush(GetSysColor(COLOR_WINDOW));
  dc->FillRect(&hit, &brush);
  return 0;
}

// Storing and loading must keep the same order: systems, titles, background point, flags, default
// count. m_pLayout and m_time are not written, so loading leaves them as they are.
void MCPage::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_aSystems.GetSize());
    for (int i = 0; i < m_aSystems.GetSize(); ++i) m_aSystems[i].Serialize(ar);
    ar.WriteCount((DWORD_PTR)m_aTitles.GetSize());
    for (int i = 0; i < m_aTitles.GetSize(); ++i) {
      const TITLE_INFO& t = m_aTitles[i];
      ar << t.slot << t.pad[0] << t.pad[1] << t.pad[2] << (LONG)t.pt.x << (LONG)t.pt.y << (LONG)t.size.cx
         << (LONG)t.size.cy;
    }
    ar << (LONG)m_ptBackground.x << (LONG)m_ptBackground.y << m_byFlags << m_byDefaultSystems;
    return;
  }
  // A system takes at least 21 bytes (count, size, position, flags, measures).
  const int systems = MCByteSizedArray<MCSystem, MCSystem&>::ReadArrayCount(ar, 21);
  m_aSystems.SetSize(systems);
  for (int i = 0; i < systems; ++i) m_aSystems[i].Serialize(ar);
  // A title record takes 20 bytes: slot and three pad bytes, then four LONGs of 4 bytes.
  const int titles = MCByteSizedArray<TITLE_INFO, TITLE_INFO&>::ReadArrayCount(ar, 20);
  m_aTitles.SetSize(titles);
  for (int i = 0; i < titles; ++i) {
    TITLE_INFO& t = m_aTitles[i];
    LONG x, y, cx, cy;
    ar >> t.slot >> t.pad[0] >> t.pad[1] >> t.pad[2] >> x >> y >> cx >> cy;
    t.pt = CPoint(x, y);
    t.size = CSize(cx, cy);
  }
  LONG x, y;
  BYTE flags;
  ar >> x >> y >> flags >> m_byDefaultSystems;
  m_ptBackground = CPoint(x, y);
  if (ECPerformance::GetActiveVersion() < 4) {
    // The old byte: type in bits 0-3 (above 7 reads 0), unused bit 5,
    // override bit 6; titles placed again, systems spread.
    const BYTE type = (flags & 0x0F) > 7 ? 0 : (flags & 0x0F);
    // An old 0x65 has type 5 with unused and override set; moved to bits 4 and 5, with dirty 0x08
    // and spread 0xC0 added, it becomes 0xFD.
    m_byFlags = (BYTE)(type | 0x08 | ((flags >> 5) & 1) << 4 | ((flags >> 6) & 1) << 5 | 0xC0);
  } else {
    m_byFlags = flags;
  }
}
