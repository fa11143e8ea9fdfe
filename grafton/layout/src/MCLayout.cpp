/*
 * Keeps the layout of a score: its pages with their systems, the staves shown, margins, print
 * sheets, options and font descriptions. Page set-up works out how many systems fit and gives them
 * default sizes and offsets; the update methods then carry the layout's settings into the pages
 * and clear the flags that edits raise. One walk over the conductor's measures gives pages and
 * systems their times, which the searches by time rely on. A system too tall for the page is first
 * set tighter, then loses staves in the systems only. Drawing, hit testing and margins share one
 * page geometry in which y falls down the page.
 */
#include "grafton/MCLayout.h"

#include <QGuiApplication>
#undef slots  // a name of this file
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TimeSpan.h"
#include "grafton/GraftonStrings.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/registry/MCRegistry.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/gdi.h"

namespace {

struct FontDefault {
  const char* key;
  const char* face;
  int height, bold, italic, underline, charSet;
};

// InitFonts takes the row at the font's type and hands it to the font object of the same type, so
// the rows must stay in the order of the FONT_ constants. The values serve as defaults for the
// stored font preferences.
const FontDefault kFontDefaults[MCLayout::FONT_COUNT] = {
    {"Music Font", "Talvoro Classic", -32, 0, 0, 0, 2},
    {"Chart Font", "Fretwell", -37, 0, 0, 0, 2},
    {"Lyric Font", "Arial", -12, 0, 0, 0, 1},
    {"Text Font", "Arial", -12, 0, 0, 0, 1},
    {"Expression Font", "Times New Roman", -12, 0, 1, 0, 1},
    {"Number Font", "Arial", -10, 0, 1, 0, 1},
};

// The point size of a logical font at the layout's pixels per inch, both
// divisions truncating toward zero: height -32 at 96 gives -24.
bool PointSize(const LOGFONT& lf, int& p) {
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  if (ppi == 0) return false;
  // The product is taken in 64 bits, so a very large height read from a font description cannot
  // overflow before the divisions.
  p = (int)((long long)lf.lfHeight * 1440 / ppi / 20);
  return true;
}

// Writes the text that GetFont reads back, such as "Arial, -12, 0, 0, 0, 1". Order and separators
// must match the parser there. Weight survives only as bold or not: exactly 700 writes 1, and any
// other weight comes back as 400.
CString Describe(const LOGFONT& lf) {
  CString s;
  s.Format("%s, %d, %d, %d, %d, %d", lf.lfFaceName, (int)lf.lfHeight, lf.lfWeight == 700 ? 1 : 0, lf.lfItalic ? 1 : 0,
           lf.lfUnderline ? 1 : 0, (int)lf.lfCharSet);
  return s;
}

}  // namespace

// The state word starts with bits 6 to 11 set, the six bits FontStateBit hands out, so each font
// counts as changed until it has been passed to its font object. Option bits 8 and 9 are also the
// two that Serialize adds when it reads an older archive.
MCLayout::MCLayout()
    : m_pPages(new CArray<MCPage, MCPage&>),
      m_byStaffSize(2),
      m_nSystems(0),
      m_nMeasures(0),
      m_byLayoutType(2),
      m_byViewStyle(0),
      m_tiles{1, 1},
      m_nCurColumn(0),
      m_nCurRow(0),
      m_nCurPage(0),
      m_sizeBackground(0, 0),
      m_ptIndent(0, 0),
      m_rMarginLeft(0, 0, 0, 0),
      m_rMarginRight(0, 0, 0, 0),
      m_byLedgerAbove(MCLayoutMgr::GetDefaultLedgerSpaceAbove()),
      m_byLedgerBelow(MCLayoutMgr::GetDefaultLedgerSpaceBelow()),
      m_byLedgerBetween(MCLayoutMgr::GetDefaultLedgerSpaceBetween()),
      m_bySpaceAbove(MCLayoutMgr::GetDefaultSpaceAbove()),
      m_bySpaceBelow(MCLayoutMgr::GetDefaultSpaceBelow()),
      m_byLyricBelow(MCLayoutMgr::GetDefaultLyricBelow()),
      m_byLyricAbove(MCLayoutMgr::GetDefaultLyricAbove()),
      m_nPaperSize(1),
      m_wState(0x0FC0),
      m_wOptions((1 << 1) | (1 << 5) | (1 << 8) | (1 << 9)),
      m_nMeasureCount(1),
      m_nMeasureOffset(0),
      m_nPageOffset(0),
      m_nPageStart(1),
      m_crStaff(GetSysColor(COLOR_BTNSHADOW)),
      m_byTitleStyle(0),
      m_nTooTallTold(0),
      m_nNameIndent(0) {}

// Builds a complete default layout first, because the assignment leaves the page array alone: the
// copy starts with its own empty array.
MCLayout::MCLayout(const MCLayout& other) : MCLayout() { *this = other; }

// Copies the settings but not the pages. The view style, the current sheet, the background size,
// the list of staves that fit and the record of messages shown also stay as they were here. The
// move assignment builds on this and adds what is left out.
MCLayout& MCLayout::operator=(const MCLayout& o) {
  if (this == &o) return *this;
  // The remembered order of the page times is dropped; GetPage works it out again when it is next
  // needed.
  m_pageOrder.store(0, std::memory_order_relaxed);
  m_aVisible.Copy(o.m_aVisible);
  m_strName = o.m_strName;
  m_byStaffSize = o.m_byStaffSize;
  m_nSystems = o.m_nSystems;
  m_nMeasures = o.m_nMeasures;
  m_byLayoutType = o.m_byLayoutType;
  m_tiles = o.m_tiles;
  m_rMarginLeft = o.m_rMarginLeft;
  m_rMarginRight = o.m_rMarginRight;
  m_ptIndent = o.m_ptIndent;
  m_nNameIndent = o.m_nNameIndent;
  const WORD copied = 0x0FC3;  // margin boxes, print sheets, font changes
  m_wState = (WORD)((m_wState & ~copied) | (o.m_wState & copied));
  m_byLedgerAbove = o.m_byLedgerAbove;
  m_byLedgerBelow = o.m_byLedgerBelow;
  m_byLedgerBetween = o.m_byLedgerBetween;
  m_bySpaceAbove = o.m_bySpaceAbove;
  m_bySpaceBelow = o.m_bySpaceBelow;
  m_byLyricBelow = o.m_byLyricBelow;
  m_byLyricAbove = o.m_byLyricAbove;
  // Whether this layout paginates stays its own setting; the other option bits come from the
  // source.
  const WORD paginate = 1 << 10;
  m_wOptions = (WORD)((o.m_wOptions & ~paginate) | (m_wOptions & paginate));
  m_nMeasureCount = o.m_nMeasureCount;
  m_nMeasureOffset = o.m_nMeasureOffset;
  m_nPageOffset = o.m_nPageOffset;
  m_nPageStart = o.m_nPageStart;
  m_nPaperSize = o.m_nPaperSize;
  m_crStaff = o.m_crStaff;
  m_aFonts.Copy(o.m_aFonts);
  m_byTitleStyle = o.m_byTitleStyle;
  return *this;
}

MCLayout::MCLayout(MCLayout&& other) noexcept : MCLayout() { *this = std::move(other); }

// Copies the settings through the copy assignment, then takes over what that leaves out. The state
// and option words are assigned again as a whole, because the copy only merged some of their bits.
MCLayout& MCLayout::operator=(MCLayout&& o) noexcept {
  if (this == &o) return *this;
  *this = static_cast<const MCLayout&>(o);
  // The arrays are exchanged, so the source still owns a valid array and its destructor frees the
  // pages this layout had.
  std::swap(m_pPages, o.m_pPages);
  // The source now holds other pages, so what it remembered about their times no longer applies.
  o.m_pageOrder.store(0, std::memory_order_relaxed);
  m_byViewStyle = o.m_byViewStyle;
  m_nCurColumn = o.m_nCurColumn;
  m_nCurRow = o.m_nCurRow;
  m_nCurPage = o.m_nCurPage;
  m_sizeBackground = o.m_sizeBackground;
  m_wState = o.m_wState;
  m_wOptions = o.m_wOptions;
  m_aFitVisible.Copy(o.m_aFitVisible);
  m_nTooTallTold = o.m_nTooTallTold;
  return *this;
}

MCLayout::~MCLayout() {
  delete m_pPages;
  m_aVisible.RemoveAll();
  m_aFonts.RemoveAll();
}

// Returns 1 only when the list really differs, so a caller can skip a new layout otherwise. In
// layout type 1 the first system is told at once; for the other types only the layout's own list
// changes here.
int MCLayout::SetVisibleTracks(CArray<int, int&>& tracks) {
  bool same = tracks.GetSize() == m_aVisible.GetSize();
  for (int i = 0; same && i < (int)tracks.GetSize(); ++i) same = tracks[i] == m_aVisible[i];
  if (same) return 0;
  m_aVisible.Copy(tracks);
  if (m_byLayoutType == 1 && m_pPages->GetSize()) {
    MCPage& page = (*m_pPages)[0];
    if (MCSystem* system = page.GetSystem(0, 0)) system->SetVisibleTracks(m_aVisible);
  }
  return 1;
}

// ---- pages ----------------------------------------------------------------

int MCLayout::SetNumberOfPages(int n) {
  m_pPages->SetSize(std::max(n, 0));
  return (int)m_pPages->GetSize();
}

// Appends the pages one by one; a systems value of -1 takes the layout's default number per page.
int MCLayout::AddPage(int count, int systems, int, BYTE type) {
  for (int i = 0; i < count; ++i) {
    const INT_PTR n = m_pPages->GetSize();
    m_pPages->SetSize(n + 1);
    // Attaching has to come before SetSystemsPerPage, which a page without a layout ignores.
    ReattachPages();
    MCPage& page = (*m_pPages)[n];
    page.SetPageType(type);
    page.SetVisibleTracks(m_aVisible);
    page.SetSystemsPerPage(systems == -1 ? m_nSystems : systems, 1);
  }
  return (int)m_pPages->GetSize();
}

// With create set to 1 the array grows up to the index, so asking for page 4 of a two-page layout
// adds three pages. They are not attached to the layout here; callers do that before setting them
// up. Growing may move the array's storage, so page pointers taken earlier must be fetched again.
MCPage* MCLayout::GetPage(int index, int create) {
  if (index < 0) return nullptr;
  if (index >= m_pPages->GetSize()) {
    if (create != 1) return nullptr;
    m_pPages->SetSize(index + 1);
  }
  return &(*m_pPages)[index];
}

int MCLayout::GetNumberOfVirtualPages() const { return (int)m_pPages->GetSize(); }

void MCLayout::ReattachPages() {
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].AttachLayout(this);
}

// The new staves go into the layout's list and into each page, and both update flags are raised
// because staff offsets and system heights no longer match.
void MCLayout::AddStaff(int index, int count, int visible) {
  if (count <= 0) return;
  int v = visible;
  m_aVisible.InsertAt(std::clamp<INT_PTR>(index, 0, m_aVisible.GetSize()), v, count);
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].AddStaff(index, count, visible);
  SetUpdatePages(1);
  SetUpdateTracks(1);
}

// Only ever adds. The layout's list and each system are compared separately, as a system may know
// fewer staves than the layout: with 3 known and 5 asked for, AddStaff(3, 2, 1) appends two shown
// ones. The update flags are raised, and 1 returned, only when something was missing.
int MCLayout::AddMissingStaves(int staves) {
  int added = 0;
  if (m_aVisible.GetSize() < staves) {
    int v = 1;
    m_aVisible.InsertAt(m_aVisible.GetSize(), v, staves - (int)m_aVisible.GetSize());
    added = 1;
  }
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) {
    auto& systems = (*m_pPages)[i].GetSystems();
    for (int j = 0; j < (int)systems.GetSize(); ++j) {
      const int known = systems[j].GetNumberOfTracks();
      if (known >= staves) continue;
      systems[j].AddStaff(known, staves - known, 1);
      added = 1;
    }
  }
  if (added) {
    SetUpdatePages(1);
    SetUpdateTracks(1);
  }
  return added;
}

void MCLayout::RemoveStaff(int index) {
  if (index >= 0 && index < m_aVisible.GetSize()) m_aVisible.RemoveAt(index);
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].RemoveStaff(index);
  SetUpdatePages(1);
  SetUpdateTracks(1);
}

// A tiled page is printed on several sheets, and this counts sheets: 3 pages of 2 by 2 tiles count
// as 12. GetNumberOfVirtualPages gives the 3.
int MCLayout::GetNumberOfPages() const {
  const int n = (int)m_pPages->GetSize();
  return IsTiled() ? n * m_tiles.nColumns * m_tiles.nRows : n;
}

// Both divisions round down. With 4 measures a system and 5 systems a page, 100 measures make 25
// systems and 5 pages. A result of -1 means that the layout has no default numbers to estimate
// from.
int MCLayout::EstimateNumberOfPages(int, int measures) const {
  if (m_nMeasures == 0 || m_nSystems == 0) return -1;
  if (m_nMeasures >= measures) return 1;
  const int systems = measures / m_nMeasures;
  return systems > m_nSystems ? systems / m_nSystems : 1;
}

// One page is prepared and the array copies it count times. An index outside the array is moved to
// its nearest end, so a large index appends.
int MCLayout::InsertPage(int index, int count, int systems, int, BYTE type) {
  if (count <= 0) return (int)m_pPages->GetSize();
  MCPage page;
  page.SetPageType(type);
  page.SetVisibleTracks(m_aVisible);
  page.SetSystemsPerPage(systems == -1 ? m_nSystems : systems, 1);  // without layout: ignored
  m_pPages->InsertAt(std::clamp<INT_PTR>(index, 0, m_pPages->GetSize()), page, count);
  return (int)m_pPages->GetSize();
}

// The count is cut at the end of the array: removing 5 pages from index 8 of 10 removes two. An
// index outside the array removes nothing.
int MCLayout::RemovePage(int index, int count) {
  const INT_PTR n = m_pPages->GetSize();
  if (index >= 0 && index < n && count > 0) m_pPages->RemoveAt(index, std::min<INT_PTR>(count, n - index));
  return (int)m_pPages->GetSize();
}

// Finds the page cell under a point. The caller's point is changed: one left of or above the pages
// is moved just inside, at x 1 or y -1. When no page is hit the result is null and the index is
// left as it was.
MCPage* MCLayout::GetPage(CPoint& point, int* index) {
  if (m_byLayoutType == 1) {
    if (index) *index = 0;
    return GetPage(0, 0);
  }
  if (point.x < 0) point.x = 1;
  if (point.y > 0) point.y = -1;
  for (int i = 0; i < m_pPages->GetSize(); ++i) {
    CRect r = GetBackgroundRect(i);
    // The cells have negative heights, and PtInRect needs top below bottom in value.
    r.NormalizeRect();
    if (r.PtInRect(point)) {
      if (index) *index = i;
      return &(*m_pPages)[i];
    }
  }
  return nullptr;
}

MCPage* MCLayout::GetPage(MCTime& time, int* index) {
  if (m_byLayoutType == 1) {
    if (index) *index = 0;
    return GetPage(0, 0);
  }
  // A time before the first page's belongs to the first page, not the last.
  CArray<MCPage, MCPage&>& pages = *m_pPages;
  const int count = (int)pages.GetSize();
  auto timeAt = [&](int i) -> const MCTime& { return *pages[i].GetTime(); };
  int found;
  // Times that never go down up to the first page without one: the linear
  // walk's answer by halving (timespan::Find).
  int ordered = -1;
  // Up to two pages there is nothing to gain from halving, and more than 32767 would not fit the
  // 15-bit fields of the remembered word.
  if (count > 2 && count < (1 << 15)) {
    const unsigned edits = MCPage::TimeEdits();
    // What is remembered holds only for the same number of pages and the same count of time edits;
    // after either changes, the times are walked again.
    unsigned long long kept = m_pageOrder.load(std::memory_order_acquire);
    if (!kept || (unsigned)kept != edits || (int)((kept >> 32) & 0x7FFF) != count) {
      // Counts the pages up to the first one without a time. The comparison starts with pages 1
      // and 2, so the time of page 0 has no part in whether the times rise.
      int untimed = 1;
      bool rising = true;
      const MCTime& none = MCTime::TimeNull();
      while (untimed < count && !timespan::Same(timeAt(untimed), none)) {
        if (untimed > 1 && MCTime::Compare(timeAt(untimed - 1), timeAt(untimed)) > 0) rising = false;
        ++untimed;
      }
      // Everything goes into one word, so a reader gets a matching set with a single load. Bits 0
      // to 31 hold the edit count, 32 to 46 the number of pages, 47 to 61 the pages with a time,
      // and bit 62 whether they rise. Bit 63 keeps the word from being zero, which stands for
      // nothing remembered.
      kept = (unsigned long long)edits | (unsigned long long)count << 32 | (unsigned long long)untimed << 47 |
             (unsigned long long)rising << 62 | 1ull << 63;
      m_pageOrder.store(kept, std::memory_order_release);
    }
    // Times that go down somewhere leave ordered at -1, and the linear search decides.
    if ((kept >> 62) & 1) ordered = (int)((kept >> 47) & 0x7FFF);
  }
  if (ordered > 0)
    found = timespan::FindOrdered(time, ordered, timeAt);
  else
    found = timespan::Find(time, count, timeAt);
  if (index) *index = found;
  return found < 0 ? nullptr : &pages[found];
}

// Compares addresses, not contents, so it finds a page only by a pointer into the present array.
int MCLayout::FindPage(MCPage* page) const {
  for (int i = 0; i < m_pPages->GetSize(); ++i)
    if (&(*m_pPages)[i] == page) return i;
  return -1;
}

void MCLayout::OrderStaves(CUIntArray& order) {
  const int n = (int)m_aVisible.GetSize();
  CArray<int, int> target;
  if (MCSystem::OrderTargets(order, n, target)) {
    CArray<int, int&> old;
    // The old list is copied first, since writing straight into the array would overwrite values
    // still to be read. With targets 2, 0, 1 the first staff's value goes to the third place.
    old.Copy(m_aVisible);
    for (int i = 0; i < n; ++i) m_aVisible[target[i]] = old[i];
  }
  for (int p = 0; p < m_pPages->GetSize(); ++p) {
    MCPage& page = (*m_pPages)[p];
    for (int s = 0; s < page.GetSystemsPerPage(1); ++s) page.GetSystem(s, 0)->OrderStaves(order);
  }
}

// True only when multi-rests are on and exactly one staff is shown.
int MCLayout::IsExtracting() const {
  if (!GetMultiRests()) return 0;
  int shown = 0;
  for (int i = 0; i < m_aVisible.GetSize(); ++i) shown += m_aVisible[i] == 1;
  return shown == 1;
}

// ---- edits over ranges of systems -----------------------------------------

// fn(page, first system, count) runs the page's own range edit.
template <class Fn>
int MCLayout::EditSystems(int page, int system, int count, Fn fn) {
  const int n = (int)m_pPages->GetSize();
  if (page < 0 || page >= n || count == 0) return 0;
  // A count of -1 runs to the end of the score: the first page from the given system, the later
  // ones from their first.
  if (count == -1) {
    for (int p = page; p < n; ++p) fn((*m_pPages)[p], p == page ? system : 0, -1);
    return 1;
  }
  if (count < 0) return 0;
  int p = page, s = system;
  // A positive count runs on over page ends. On pages of 4 systems, 3 systems from system 3 of
  // page 0 are 0/3, 1/0 and 1/1. A start beyond the page's last system falls to the next page, and
  // running out of pages ends the edit early but still returns 1.
  for (int done = 0; done < count && p < n;) {
    MCPage& pg = (*m_pPages)[p];
    if (s >= pg.GetSystemsPerPage(1)) {
      ++p, s = 0;
      continue;
    }
    fn(pg, s, 1);
    ++s, ++done;
  }
  return 1;
}

// A count of -2 stays on the one page, from the given system to its end; any other count follows
// the rules of EditSystems.
int MCLayout::EditMeasuresPerSystem(int page, int system, int measures, int count) {
  if (count == -2) {
    if (page < 0 || page >= m_pPages->GetSize()) return 0;
    return (*m_pPages)[page].EditMeasuresPerSystem(system, measures, -1), 1;
  }
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditMeasuresPerSystem(f, measures, c); });
}

int MCLayout::EditVisibleTracks(int page, int system, CArray<int, int&>& visible, int count) {
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditVisibleTracks(f, visible, c); });
}

// The ledger edits from the very first system to the end also set the
// layout's default for new systems.
int MCLayout::EditLedgersAboveStaff(int page, int system, int track, BYTE value, int count) {
  const int r =
      EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditLedgersAboveStaff(f, track, value, c); });
  if (r && page == 0 && system == 0 && count == -1) m_byLedgerAbove = value;
  return r;
}

int MCLayout::EditLedgersBelowStaff(int page, int system, int track, BYTE value, int count) {
  const int r =
      EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditLedgersBelowStaff(f, track, value, c); });
  if (r && page == 0 && system == 0 && count == -1) m_byLedgerBelow = value;
  return r;
}

int MCLayout::EditLedgersBetweenStaff(int page, int system, int track, BYTE value, int count) {
  const int r =
      EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditLedgersBetweenStaff(f, track, value, c); });
  if (r && page == 0 && system == 0 && count == -1) m_byLedgerBetween = value;
  return r;
}

// Unlike the ledger edits, the lyric edits and the two staff delta edits change systems only,
// whatever the range; the layout's defaults for new systems stay as they are.
int MCLayout::EditLyricDeltaAbove(int page, int system, int track, BYTE value, int count) {
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditLyricDeltaAbove(f, track, value, c); });
}

int MCLayout::EditLyricDeltaBelow(int page, int system, int track, BYTE value, int count) {
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditLyricDeltaBelow(f, track, value, c); });
}

int MCLayout::EditAboveStaffDelta(int page, int system, int track, BYTE value, int count) {
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditAboveStaffDelta(f, track, value, c); });
}

int MCLayout::EditBelowStaffDelta(int page, int system, int track, BYTE value, int count) {
  return EditSystems(page, system, count, [&](MCPage& p, int f, int c) { p.EditBelowStaffDelta(f, track, value, c); });
}

namespace {

// A system moved into another slot keeps the slot's position and its own
// used state (a new slot is unused until it takes one), and has its measure
// widths worked out again.
void MoveInto(MCSystem& slot, const MCSystem& moved) {
  const CPoint pt = slot.GetPosition();
  slot = moved;
  slot.SetPosition(pt);
  slot.SetUnused(moved.IsUnused());
  slot.SetMeasureWidthOverride(0);
  slot.RemoveMeasureWidthOverride(1);
}

}  // namespace

// Only a count of 1 moves systems between pages, so that the music keeps its order when one page
// takes more or fewer. Any other count just sets the number on each page of the range, -1 meaning
// up to the last page. The result is 0 in each case.
int MCLayout::EditSystemsPerPage(int page, int systems, int count) {
  const int n = (int)m_pPages->GetSize();
  // A page holds at most 1023 systems; dialogs may send anything.
  if (page < 0 || page >= n || systems < 0 || systems > MCByteSizedArray<MCSystem, MCSystem&>::kMaxSize) return 0;
  if (count != 1) {
    const int end = count == -1 ? n : std::min(n, page + std::max(count, 0));
    for (int i = page; i < end; ++i) (*m_pPages)[i].SetSystemsPerPage(systems, 1);
    return 0;
  }
  const int current = (*m_pPages)[page].GetSystemsPerPage(1);
  if (systems > current)
    MoreSystemsPerPage(page, systems, systems - current);
  else if (systems < current)
    FewerSystemsPerPage(page, systems, current - systems);
  else
    (*m_pPages)[page].SetSystemsPerPage(systems, 1);
  return 0;
}

// Slots keep their places on the page: a following page's systems move up
// into the slots before them, and the slots its last systems leave take new
// (empty) systems, so the last page keeps its count. Slots the edited page
// gains have no place yet and follow the page's justification, as after a
// full layout.
void MCLayout::MoreSystemsPerPage(int page, int systems, int d) {
  MCPage& edited = (*m_pPages)[page];
  const int had = edited.GetSystemsPerPage(1);
  edited.SetSystemsPerPage(systems, 1);
  for (int i = page; i + 1 < m_pPages->GetSize(); ++i) {
    MCPage& p = (*m_pPages)[i];
    MCPage& q = (*m_pPages)[i + 1];
    const int former = q.GetSystemsPerPage(1);
    const int k = std::min(d, former);
    // The first slot to fill on this page. When a page of 4 goes to 6, d is 2 and base is 4, so
    // the next page's first two systems land in slots 4 and 5. On that next page the count stays 4
    // and base is 2, the slots just emptied there.
    const int base = p.GetSystemsPerPage(1) - d;
    std::vector<CPoint> slots(former);
    // Taking systems off the front moves the others up together with their positions, so the
    // places are saved here and put back after the page is full again.
    for (int j = 0; j < former; ++j) slots[j] = q.GetSystem(j, 0)->GetPosition();
    for (int j = 0; j < k; ++j) MoveInto(*p.GetSystem(base + j, 0), *q.GetSystem(j, 0));
    q.RemoveSystem(0, k);
    q.SetSystemsPerPage(former, 0);
    for (int j = 0; j < former; ++j) q.GetSystem(j, 0)->SetPosition(slots[j]);
  }
  // The slots that were already there kept their places; only the gained ones need a position.
  if (systems > had && IsPageLayout()) edited.AlignSystems(page, page == (int)m_pPages->GetSize() - 1);
}

// The last page takes the systems pushed off the pages before it in new
// slots at its end, placed by its justification.
void MCLayout::FewerSystemsPerPage(int page, int systems, int d) {
  const int last = (int)m_pPages->GetSize() - 1;
  // Goes from the last page back, so that each page has shifted its systems down before the page
  // ahead of it hands over its last d. The edited page is cut last, once its surplus systems have
  // been copied on.
  for (int i = last; i >= page; --i) {
    MCPage& p = (*m_pPages)[i];
    if (i == page) p.SetSystemsPerPage(systems, 1);
    if (i == last) p.SetSystemsPerPage(p.GetSystemsPerPage(1) + d, 0);
    if (i == page) continue;
    const int size = p.GetSystemsPerPage(1);
    // Runs from the end, since each system is copied d slots down and a forward run would
    // overwrite systems not yet moved. With 7 slots and d of 2, slot 6 takes system 4 and slot 2
    // takes system 0, leaving slots 0 and 1 for the page before.
    for (int j = size - 1; j >= d; --j) {
      MCSystem* to = p.GetSystem(j, 0);
      const MCSystem& src = *p.GetSystem(j - d, 0);
      // The slot keeps its place on the page; the assignment would bring the other system's
      // position along.
      const CPoint pt = to->GetPosition();
      *to = src;
      to->SetPosition(pt);
      to->SetUnused(src.IsUnused());
    }
    MCPage& before = (*m_pPages)[i - 1];
    const int from = before.GetSystemsPerPage(1) - d;
    for (int j = 0; j < d && j < size; ++j)
      if (MCSystem* moved = before.GetSystem(from + j, 0)) MoveInto(*p.GetSystem(j, 0), *moved);
  }
  if (last > page && IsPageLayout()) (*m_pPages)[last].AlignSystems(last, 1);
}

// ---- page set-up and updating ---------------------------------------------

MCLayout::LayoutDialogFn MCLayout::s_pfnLayoutDialog = nullptr;

namespace {

// The unit in which ledger room is counted: the height calculations multiply it by the ledger
// numbers above and below a staff.
int NoteheadHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// A result of -1 means no height is known, and callers leave such a staff out of their sums.
int StaffHeight(ECMeasure* measure) {
  return measure && MCSystem::s_pfnStaffHeight ? MCSystem::s_pfnStaffHeight(measure) : -1;
}

// The performance a staff belongs to, up its parents; null when detached.
ECPerformance* PerformanceOf(ECBase* base) {
  // Follows the first parent only, and at most 16 levels, so that a loop among the parents still
  // comes to an end.
  for (int depth = 0; base && depth < 16; ++depth) {
    if (auto* perf = dynamic_cast<ECPerformance*>(base)) return perf;
    CTypedPtrList<MCEventList, ECBase*>& parents = base->GetParents();
    base = parents.IsEmpty() ? nullptr : parents.GetHead();
  }
  return nullptr;
}

// Hands the layout's ledger room to the display data of a staff measure.
void GiveLedgers(ECMeasure* measure, const MCLayout& layout, int updateFrame) {
  if (measure && MCSystem::s_pfnMeasureLedgers)
    MCSystem::s_pfnMeasureLedgers(measure, layout.GetLedgerSpaceAbove(), layout.GetLedgerSpaceBelow(),
                                  layout.GetLedgerSpaceBetween(), updateFrame);
}

}  // namespace

// The list of staves that fit counts only while it is as long as the layout's own. After staves
// are added or removed it no longer matches, and the full list is used.
CArray<int, int&>& MCLayout::GetSystemVisibleTracks() {
  if (m_aFitVisible.GetSize() > 0 && m_aFitVisible.GetSize() == m_aVisible.GetSize()) return m_aFitVisible;
  return m_aVisible;
}

// Packs the layout's spacing defaults into the record that UpdateSystems and InitTracks receive.
// Within each group the second argument steps by the third, 0, 6, 12, 18, 24 and 16, 23, so the
// fields lie side by side; changing one means moving its neighbours.
MCLayout::TRACK_INFO MCLayout::TrackRecord() const {
  TRACK_INFO t;
  t.Set(1, 24, 6, m_byLyricBelow);
  t.Set(1, 18, 6, m_byLyricAbove);
  t.Set(0, 16, 7, m_bySpaceAbove);
  t.Set(0, 23, 7, m_bySpaceBelow);
  t.Set(1, 0, 6, m_byLedgerAbove);
  t.Set(1, 6, 6, m_byLedgerBelow);
  t.Set(1, 12, 6, m_byLedgerBetween);
  return t;
}

// Adds up the shown staves of the first conductor measure: each counts its own height plus the
// ledger room above and below. A staff 300 high, with a notehead height of 50 and 4 ledgers on
// either side, takes 700. Staff i of the list is track i + 1. Without a conductor measure the
// height is 0, which callers must not divide by.
int MCLayout::DefaultSystemHeight(ECConductorStaff* staff, CArray<int, int&>& visible) {
  auto* conductor = staff ? dynamic_cast<ECConductorMeasure*>(staff->GetMeasure(0, 1)) : nullptr;
  if (!conductor) return 0;
  const long long g = NoteheadHeight();
  long long h = 0;
  for (int i = 0; i < visible.GetSize(); ++i) {
    if (visible[i] != 1) continue;
    const int e = StaffHeight(conductor->GetMeasureOnTrack(i + 1));
    if (e >= 0) h += g * m_byLedgerAbove + g * m_byLedgerBelow + e;
  }
  return (int)std::min<long long>(h, 0x7FFFFFFF);
}

int MCLayout::CalculateDefaultSystemHeight(ECConductorStaff* staff) { return DefaultSystemHeight(staff, m_aVisible); }

// Page heights and positions are negative downwards, hence the signs. A page of -15840 with a top
// offset of -720, a bottom offset of 720 and a system at -1000 leaves 13400.
int MCLayout::AvailableHeight(int page, CPoint position) const {
  const CSize size = GetPageSize();
  const CRect m = GetMarginOffsets(page);
  return m.top - size.cy - m.bottom + position.y;
}

namespace {

// Someone can answer a message only in a graphical application with a real display; Qt's offscreen
// and minimal platforms show nothing, and a dialog there would wait for good.
int Attended() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

// A system taller than the page is set tighter before anyone is asked: the
// room between the staves shrinks to kLeastLedgers staff spaces above and
// below each staff, then the staff size steps down to kSmallestTallSize.
constexpr BYTE kLeastLedgers = 2;
constexpr BYTE kSmallestTallSize = 5;

}  // namespace

MCLayout::CanAskFn MCLayout::s_pfnCanAsk = &Attended;

// Returns 1 when a system of the shown staves fits the available height, tightened if need be, and
// 0 when it is still too tall at the tightest setting. The changed ledger room and staff size stay
// in the layout in both cases.
int MCLayout::SetTallSystemTighter(ECConductorStaff* staff, int available) {
  int h = CalculateDefaultSystemHeight(staff);
  // A height of 0 means that there was nothing to measure and counts as fitting.
  if (h <= 0 || h <= available) return 1;
  const BYTE above = m_byLedgerAbove, below = m_byLedgerBelow;
  while (h > available && (m_byLedgerAbove > kLeastLedgers || m_byLedgerBelow > kLeastLedgers)) {
    // Takes from the larger side first, so both come down evenly: 6 and 4 go to 5/4, 4/4, 3/4, 3/3
    // and so on to 2/2. Neither is lowered below kLeastLedgers.
    if (m_byLedgerAbove >= m_byLedgerBelow && m_byLedgerAbove > kLeastLedgers)
      --m_byLedgerAbove;
    else
      --m_byLedgerBelow;
    h = CalculateDefaultSystemHeight(staff);
  }
  if (m_byLedgerAbove != above || m_byLedgerBelow != below) GiveLedgersToAll(staff);
  if (h <= available) return 1;
  // Every height scales with the staff size: the first size whose scaled
  // height fits is taken, and the height measured again.
  const float now = MCLayoutMgr::GetDefaultStaffSizePercentage(m_byStaffSize);
  for (BYTE size = m_byStaffSize + 1; now > 0 && size <= kSmallestTallSize; ++size) {
    const float f = MCLayoutMgr::GetDefaultStaffSizePercentage(size);
    // The height is estimated by the ratio of the two sizes: 12000 at a factor of 1.0 becomes 9600
    // at 0.8. Sizes that would still be too tall are passed over, except the last one, which is
    // taken in any case.
    if ((long double)h * f / now > available && size < kSmallestTallSize) continue;
    m_byStaffSize = size;
    PrepareFonts();
    if (ECPerformance* perf = PerformanceOf(staff)) {
      // The staves must have taken the new size before the height is measured again below, so the
      // state is applied synchronously.
      SCBase* state = new SCBase(3006);
      state->SetSynchronous(1);
      state->Apply(perf);
    }
    if (CalculateDefaultSystemHeight(staff) <= available) return 1;
  }
  return 0;
}

void MCLayout::GiveLedgersToAll(ECConductorStaff* staff) {
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    auto* cm = dynamic_cast<ECConductorMeasure*>(children->GetNext(pos));
    if (!cm) continue;
    // Track measures are counted from 1, so index 0 of the list is passed over.
    const int count = (int)cm->GetMeasures().GetSize();
    for (int i = 1; i < count; ++i) GiveLedgers(cm->GetMeasureOnTrack(i), *this, 0);
  }
}

// Sets the system tighter first; only a system that does not fit even so
// shows the two messages and the layout dialog, once per page set-up
// (pagination runs this again and again), and only where someone can answer
// them. Staves that do not fit are hidden in the systems only, never in the
// user's visibility array.
int MCLayout::DoSystemLargerThanPage(ECConductorStaff* staff, int page, CPoint position, CGrafton* view) {
  m_nSystems = std::max(m_nSystems, 1);
  const int tight = SetTallSystemTighter(staff, AvailableHeight(page, page == 0 ? GetFirstSystemPlace() : position));
  // Bit 0 of m_nTooTallTold records that the dialog has been shown, bit 1 that the message about
  // hidden staves has. Without a view the dialog is not offered.
  const int ask = !tight && view && s_pfnCanAsk && s_pfnCanAsk() && !(m_nTooTallTold & 1);
  if (ask) AfxMessageBox(IDS_TOO_MANY_TRACKS, MB_OK);
  const BYTE size = m_byStaffSize;
  if (!tight) m_nSystems = 1;
  if (ask) {
    // Set before the dialog opens, so that a layout run from inside it does not ask a second time.
    m_nTooTallTold |= 1;
    const int answer = s_pfnLayoutDialog ? s_pfnLayoutDialog(view, this) : IDCANCEL;
    if (answer == IDOK) {
      PreparePage();
      // PreparePage has just cleared the record, so it is set again; otherwise the update below
      // could start the questions over.
      m_nTooTallTold = 1;
      // Compared with the size after tightening: only a size picked in the dialog needs new fonts
      // and another update.
      if (m_byStaffSize != size) {
        PrepareFonts();
        // The score laid out, not whichever document is active.
        if (ECPerformance* perf = PerformanceOf(staff)) {
          SCBase* state = new SCBase(3006);
          state->SetSynchronous(1);
          state->Apply(perf);
        }
        UpdatePages(staff, 0, -1, nullptr, 0);
      }
    }
  }
  const int h = CalculateDefaultSystemHeight(staff);
  // Read again, because the dialog or the tightening may have moved the place of the first system.
  if (page == 0) position = GetFirstSystemPlace();
  const int a = AvailableHeight(page, position);
  if (a < h) {
    if (!(m_nTooTallTold & 2) && s_pfnCanAsk && s_pfnCanAsk()) AfxMessageBox(IDS_TRACKS_HIDDEN, MB_OK);
    m_nTooTallTold |= 2;
    m_aFitVisible.Copy(m_aVisible);
    // Hides staves from the bottom up until the rest is lower than the room. With ten staves of
    // 1000 and 7500 to fill, the last three go and 7000 remains. Each round measures before it
    // hides, so no staff is hidden needlessly.
    for (int i = (int)m_aFitVisible.GetSize() - 1; i >= 0; --i) {
      if (DefaultSystemHeight(staff, m_aFitVisible) < a) break;
      m_aFitVisible[i] = 0;
    }
    return 1;
  }
  m_aFitVisible.RemoveAll();
  // With all staves fitting, the record is cleared, so a later system that is too tall brings the
  // messages back.
  m_nTooTallTold = 0;
  // Whole systems only: room for 13000 and a height of 4000 give 3, but no more than the default
  // number.
  return h > 0 ? std::max(1, std::min(a / h, m_nSystems)) : 1;
}

// Fills page 0 when first is 1 and page 1 otherwise with default systems, so the first page can
// leave room for its title. It sets the sizes, staff offsets and spacing that the updates later
// start from. Without a conductor measure nothing is done.
int MCLayout::SetupDefaultPage(ECConductorStaff* staff, BYTE first, CGrafton* view) {
  const int p = first == 1 ? 0 : 1;
  CPoint indent(0, 0);
  if (IsPageLayout() && first == 1) indent = GetFirstSystemPlace();
  const CSize size = GetPageSize();
  const CRect m = GetMarginOffsets(p);
  const int a = AvailableHeight(p, indent);
  // The right margin offset is negative, so adding it narrows the width: 12240 - 720 - 720 leaves
  // 10800.
  const int w = size.cx - m.left + m.right;
  auto* conductor = staff ? dynamic_cast<ECConductorMeasure*>(staff->GetMeasure(0, 1)) : nullptr;
  if (!conductor) return 0;
  int h = CalculateDefaultSystemHeight(staff);
  int n = 1;
  if (!IsPageLayout()) {
    n = 1;
  } else if (a < h) {
    n = DoSystemLargerThanPage(staff, p, indent, view);
    // Staves may have been hidden and the spacing changed, so height and indent are taken again
    // from the staves that really show.
    h = DefaultSystemHeight(staff, GetSystemVisibleTracks());
    if (first == 1) indent = GetFirstSystemPlace();
  } else {
    m_aFitVisible.RemoveAll();  // every shown staff fits again
    n = h > 0 ? std::min(a / h, m_nSystems) : m_nSystems;
  }
  MCPage* page = GetPage(p, 1);
  // Has to come before the number of systems is set, which a page without a layout ignores.
  page->AttachLayout(this);
  page->SetSystemsPerPage(n, 1);
  CArray<int, int&>& visible = GetSystemVisibleTracks();
  const int g = NoteheadHeight();
  for (int s = 0; s < page->GetSystemsPerPage(1); ++s) {
    MCSystem* system = page->GetSystem(s, 0);
    system->SetVisibleTracks(visible);
    system->SetSystemSize(CSize(w - indent.x, -h));
    long long o = 0;
    for (int j = 0; j < system->GetNumberOfTracks(); ++j) {
      // Each staff starts where the one above it ends. With staves of 300 and ledger room of 400
      // the offsets are 0, 700 and 1400. A hidden staff adds nothing and shares its offset with
      // the next shown one. The sum is kept in 64 bits and held at 0xFFFE.
      system->SetStaffOffset(j, (UINT)std::min<long long>(o, 0xFFFE));
      const int e = StaffHeight(conductor->GetMeasureOnTrack(j + 1));
      if (e >= 0 && system->IsTrackVisible(j)) o += e + (long long)g * (m_byLedgerAbove + m_byLedgerBelow);
      system->SetLyricDeltaBelow(j, m_byLyricBelow);
      system->SetLyricDeltaAbove(j, m_byLyricAbove);
      system->SetAboveStaffDelta(j, m_bySpaceAbove);
      system->SetBelowStaffDelta(j, m_bySpaceBelow);
      system->SetLedgersAboveStaff(j, m_byLedgerAbove);
      system->SetLedgersBelowStaff(j, m_byLedgerBelow);
      system->SetLedgersBetweenStaff(j, m_byLedgerBetween);
    }
  }
  // The first system gets its place before the alignment, which sets out the systems of the page
  // from there.
  if (MCSystem* s0 = page->GetSystem(0, 0)) s0->SetPosition(indent);
  if (IsPageLayout()) page->AlignSystems(p, 0);
  // The measures are shared by all pages, so they get the ledger room once, with the first page.
  if (first == 1) {
    CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      auto* cm = dynamic_cast<ECConductorMeasure*>(children->GetNext(pos));
      if (!cm) continue;
      const int count = (int)cm->GetMeasures().GetSize();
      for (int i = 1; i < count; ++i) GiveLedgers(cm->GetMeasureOnTrack(i), *this, 0);
    }
  }
  return 0;
}

// Returns how many of the page's systems fit, at least 1, or 0 when the page has no system. Only
// with allowResize set to 1 may it change staves or spacing; otherwise it merely counts. In
// layouts without pages the answer is 1.
int MCLayout::VerifyPage(ECConductorStaff* staff, int page, int allowResize, CGrafton* view) {
  if (!IsPageLayout()) return 1;
  MCPage* p = GetPage(page, 0);
  MCSystem* s0 = p ? p->GetSystem(0, 0) : nullptr;
  if (!s0) return 0;
  const CPoint pt = s0->GetPosition();
  const int a = AvailableHeight(page, pt);
  // System heights are stored as negative numbers, so the sign is turned before comparing.
  if (allowResize == 1 && a < -s0->GetSystemSize().cy) {
    const int n = DoSystemLargerThanPage(staff, page, pt, view);
    // The call above may have updated the pages and grown their array, so the old pointer is no
    // longer used.
    p = GetPage(page, 0);
    if (MCSystem* first = p ? p->GetSystem(0, 0) : nullptr) first->SetPosition(GetFirstSystemPlace());
    SetUpdateTracks(1);
    SetUpdatePages(1);
    // The choice made for this system holds from here to the end of the score: shown staves,
    // systems per page and measures per system are all set again for the later pages.
    EditVisibleTracks(page, 0, GetSystemVisibleTracks(), -1);
    EditSystemsPerPage(page, std::max(n, 1), -1);
    EditMeasuresPerSystem(page, 0, m_nMeasures, -1);
    return n;
  }
  // Staves hidden to fit come back once a system of all of them fits.
  if (allowResize == 1 && m_aFitVisible.GetSize() > 0) {
    const int full = CalculateDefaultSystemHeight(staff);
    // Tested with all staves the user shows, not with the reduced list the systems have now.
    if (full > 0 && full <= AvailableHeight(page, page == 0 ? GetFirstSystemPlace() : pt)) {
      m_aFitVisible.RemoveAll();
      m_nTooTallTold = 0;
      EditVisibleTracks(page, 0, m_aVisible, -1);
      SetUpdateTracks(1);
      SetUpdatePages(1);
    }
  }
  const int n = p->GetSystemsPerPage(1);
  long long sum = 0;
  int fit = 0;
  for (; fit < n; ++fit) {
    // Heights are added until they pass the room: three systems of 4000 in 10000 give 2.
    sum += -p->GetSystem(fit, 0)->GetSystemSize().cy;
    if (sum > a) break;
  }
  return std::clamp(fit, 1, std::max(n, 1));
}

// Brings the systems of a range of pages up to date and checks how many fit on each. Returns 1
// when the number of systems on some page changed, which means the measures have to be spread
// again. A count of -1 goes to the last page.
int MCLayout::UpdatePages(ECConductorStaff* staff, int first, int count, CGrafton* view, int flag) {
  MCPage* p0 = GetPage(0, 0);
  if (!p0 || !p0->GetSystem(0, 0)) return 0;
  TRACK_INFO record = TrackRecord();
  p0->GetSystem(0, 0)->SetPosition(GetFirstSystemPlace());
  int changed = 0;
  for (int i = std::max(first, 0);; ++i) {
    // Read again in each round, since checking a page can add or remove pages.
    const int n = (int)m_pPages->GetSize();
    const int end = count == -1 ? n : std::min(n, first + count);
    if (i >= end) break;
    MCPage* page = &(*m_pPages)[i];
    page->UpdateSystems(staff, record, 0, -1);
    const int size = page->GetSystemsPerPage(1);
    if (i == n - 1 && size > 0) {
      MCSystem* last = page->GetSystem(size - 1, 0);
      // The last system may hold a short count from the end of the music; it goes back to the
      // default unless the user set a number.
      if (!last->IsNumberOfMeasuresOverride()) last->SetNumberOfMeasures(m_nMeasures, 0);
    }
    // Only the first page of the range may resize, and only when flag is not 1; the pages after it
    // are just counted, so one run does not resize over and over.
    const int fit = VerifyPage(staff, i, i == first && flag != 1 ? 1 : 0, i == first ? view : nullptr);
    page = GetPage(i, 0);
    if (!page) break;
    if (fit != page->GetSystemsPerPage(1)) {
      // The check may have changed staves or spacing, so the tracks are set up and the systems
      // measured again before the new number is stored.
      page->InitTracks(staff, record, 0, -1);
      page->UpdateSystems(staff, record, 0, -1);
      changed = 1;
      // Passing the page's own override state back keeps a number set by the user marked as such,
      // and a computed one unmarked.
      page->SetSystemsPerPage(fit, page->IsSystemsPerPageOverride());
    }
    if (IsPageLayout()) page->AlignSystems(i, i == (int)m_pPages->GetSize() - 1);
  }
  SetUpdatePages(0);
  return changed;
}

int MCLayout::UpdateTracks(ECConductorStaff* staff, int first, int count) {
  MCPage* p0 = GetPage(0, 0);
  MCSystem* s0 = p0 ? p0->GetSystem(0, 0) : nullptr;
  if (!s0 || !staff) return 0;
  for (int i = 0; i < staff->GetMaxStaffNumber(); ++i) {
    // Ledger room is handed out only for tracks the first system has not set up yet. A first
    // system of type 1 holds lyric blocks and has no staves to serve.
    if (s0->IsTrackInit(i) || s0->GetSystemType() == 1) continue;
    ECStaff* track = staff->GetStaff(i + 1, 0);
    CTypedPtrList<MCEventList, ECBase*>* children = track ? track->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == 32) GiveLedgers(static_cast<ECMeasure*>(child), *this, 1);
    }
  }
  TRACK_INFO record = TrackRecord();
  const int n = (int)m_pPages->GetSize();
  const int end = count == -1 ? n : std::min(n, first + count);
  for (int j = std::max(first, 0); j < end; ++j) {
    MCPage& page = (*m_pPages)[j];
    const int size = page.GetSystemsPerPage(1);
    if (j == n - 1 && size > 0) {
      MCSystem* last = page.GetSystem(size - 1, 0);
      if (!last->IsNumberOfMeasuresOverride()) last->SetNumberOfMeasures(m_nMeasures, 0);
    }
    // Runs after the measures have their ledger room, so that the pages set up their tracks with
    // it in place.
    page.InitTracks(staff, record, 0, -1);
  }
  SetUpdateTracks(0);
  return 0;
}

// ---- unused pages, lyric blocks, times --------------------------------------

int MCLayout::ResetPages(int first, int system, int third) {
  if (first < 0) return 0;
  for (int i = (int)m_pPages->GetSize() - 1; i >= first; --i) {
    MCPage& p = (*m_pPages)[i];
    if (i == first) {
      for (int s = system == 0 ? 1 : system; s < p.GetSystemsPerPage(1); ++s) p.GetSystem(s, 0)->SetUnused(1);
    } else {
      p.SetUnused(1, 1, third);
    }
    if (p.GetSystemsPerPage(1) == 0) m_pPages->RemoveAt(i);
  }
  return 0;
}

// Works back from the end and stops at the first page that still has systems in use, after
// dropping that page's unused ones. Page 0 is kept even if it is unused. The pages to go form one
// run at the end and are removed in a single step.
int MCLayout::RemoveUnusedPages() {
  const int n = (int)m_pPages->GetSize();
  int keep = n;
  for (int i = n - 1; i >= 0; --i) {
    MCPage& p = (*m_pPages)[i];
    if (i > 0 && p.IsUnused()) {
      keep = i;
      continue;
    }
    p.RemoveUnusedSystems();
    if (i > 0 && p.GetSystemsPerPage(1) == 0) {
      keep = i;
      continue;
    }
    break;
  }
  if (keep < n) m_pPages->RemoveAt(keep, n - keep);
  return 0;
}

int MCLayout::UpdateLyricBlocks() {
  int all = 1;
  // One page that is not finished is enough to keep the flag raised, so the rest need not be
  // asked.
  for (int i = (int)m_pPages->GetSize() - 1; i >= 0; --i)
    if (!(*m_pPages)[i].UpdateLyricBlocks()) {
      all = 0;
      break;
    }
  if (all) SetUpdateLyricBlocks(0);
  return 0;
}

// ---- lyric-block systems ---------------------------------------------------

MCSystem* MCLayout::GetFirstLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create) {
  int p = (int)m_pPages->GetSize() - 1;
  if (p >= 0 && (*m_pPages)[p].GetSystemsPerPage(1) == 0) --p;
  if (p < 0 || !page || !system) return nullptr;
  *page = p;
  *system = (*m_pPages)[p].GetSystemsPerPage(1) - 1;
  return _GetFirstLyricBlockSystem(staff, page, system, create);
}

// Steps back while the systems are lyric blocks. With types 0, 0, 1, 1 it goes from index 3 to 2,
// finds music at 1 and returns 2. If the starting system holds music there is no block yet, and
// one is made only when create is 1.
MCSystem* MCLayout::_GetFirstLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create) {
  MCPage* pg = GetPage(*page, 0);
  MCSystem* s = pg ? pg->GetSystem(*system, 0) : nullptr;
  if (!s) return nullptr;
  const BYTE type = s->GetSystemType();
  if (type == 1) {
    // The recursive call moves the caller's page and system; these copies put them back when the
    // system before turns out not to be a lyric block.
    const int p0 = *page, s0 = *system;
    if (p0 == 0 && s0 == 0) return nullptr;
    if (s0 > 0) {
      *system = s0 - 1;
    } else {
      // Back to the last system of the nearest earlier page that has one.
      int p = p0 - 1;
      while (p > 0 && (*m_pPages)[p].GetSystemsPerPage(1) == 0) --p;
      *page = p;
      *system = (*m_pPages)[p].GetSystemsPerPage(1) - 1;
    }
    if (MCSystem* earlier = _GetFirstLyricBlockSystem(staff, page, system, 0)) return earlier;
    *page = p0, *system = s0;
    return GetPage(p0, 0)->GetSystem(s0, 0);
  }
  // The recursion passes 0 for create, so reaching a music system ends the search instead of
  // adding a block behind it.
  if (type != 0 || create != 1) return nullptr;
  return NewLyricBlockSystem(staff, page, system);
}

// A page the lyric blocks continue on: created when missing and, when it
// has no layout yet, attached and emptied, holding no music (time at the
// end of all times).
MCPage* MCLayout::PrepareLyricPage(ECConductorStaff* staff, int p) {
  MCPage* page = GetPage(p, 1);
  if (page->IsInit()) return page;
  page->AttachLayout(this);
  // The set-up makes page 1's default systems; later pages are only emptied.
  if (p == 1) {
    SetupDefaultPage(staff, 0, nullptr);
    page = GetPage(p, 0);
  }
  page->SetSystemsPerPage(0, 0);
  page->SetDefaultSystemsPerPage(m_nSystems);
  // A search by time takes the last page that does not start after the time, so a page at the end
  // of all times is not picked for music.
  MCTime end = MCTime::TimeMax();
  page->SetTime(&end);
  page->SetUnused(0, 0);
  page->SetBackgroundPosition(GetBackgroundRect(p).TopLeft());
  return page;
}

// A lyric-block system after (page, system): on the same page while it has
// room by its default number of systems, else at the top of the next page.
MCSystem* MCLayout::NewLyricBlockSystem(ECConductorStaff* staff, int* page, int* system) {
  int p = *page, s = *system;
  MCPage* pg = GetPage(p, 0);
  if (!pg) return nullptr;
  bool newPage = false;
  // GetSystemsPerPage(0) gives the page's default number and (1) the number it has now. With a
  // default of 5 and 3 present, a block after index 2 still goes on this page.
  if (s + 1 >= pg->GetSystemsPerPage(0)) {
    pg = PrepareLyricPage(staff, ++p);
    s = -1;
    newPage = true;
  }
  int index;
  // At the end of the page a system is added; a system already standing in the next slot is turned
  // into a lyric block instead.
  if (newPage || s + 1 >= pg->GetSystemsPerPage(1)) {
    pg->AddSystem(1, m_nMeasures, GetSystemVisibleTracks(), 1);
    index = pg->GetSystemsPerPage(1) - 1;
  } else {
    index = s + 1;
    pg->GetSystem(index, 0)->SetSystemType(1);
  }
  if (index < 0) return nullptr;
  *page = p, *system = index;
  return pg->GetSystem(index, 0);
}

// Page and system name the wanted place on entry and the real one on return. A lyric block there
// is returned, and an unused system is turned into one. If music stands there, the search falls
// back to the first lyric block of the score. Without create set to 1, anything but an existing
// block gives null.
MCSystem* MCLayout::GetNextLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create) {
  if (!page || !system || *page < 0 || *system < 0) return nullptr;
  if (*page >= m_pPages->GetSize()) {
    if (create != 1) return nullptr;
    PrepareLyricPage(staff, *page);
    *system = 0;
  }
  MCPage* pg = GetPage(*page, 0);
  if (MCSystem* s = pg->GetSystem(*system, 0)) {
    if (s->GetSystemType() == 1) return s;
    if (create != 1) return nullptr;
    if (!s->IsUnused()) return GetFirstLyricBlockSystem(staff, page, system, create);
    s->SetSystemType(1);
    return s;
  }
  if (create != 1) return nullptr;
  // No system stands at the wanted place: the new block follows the page's last system, or the one
  // before the wanted slot. On an empty page there is nothing to follow, so the system is added
  // directly.
  int s = std::min(*system, pg->GetSystemsPerPage(1)) - 1;
  if (s < 0) {
    pg->AddSystem(1, m_nMeasures, GetSystemVisibleTracks(), 1);
    *system = pg->GetSystemsPerPage(1) - 1;
    return pg->GetSystem(*system, 0);
  }
  *system = s;
  return NewLyricBlockSystem(staff, page, system);
}

MCLayout::ColumnCountsFn MCLayout::s_pfnColumnCounts = nullptr;

// Walks the conductor's children once, alongside pages and systems, each system using up as many
// measures as it holds. With 4 measures in the first system, the second starts at the time of the
// fifth. A page takes the time of its first system, and systems behind the music get the end of
// all times.
void MCLayout::UpdatePageSystemTime(ECConductorStaff* staff) {
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  POSITION pos = children ? children->GetHeadPosition() : nullptr;
  MCTime time = MCTime::TimeZero();
  for (int p = 0; p < m_pPages->GetSize(); ++p) {
    MCPage& page = (*m_pPages)[p];
    page.SetTime(&time);
    for (int s = 0; s < page.GetSystemsPerPage(1); ++s) {
      MCSystem* system = page.GetSystem(s, 0);
      system->SetTime(time);
      for (int n = system->GetNumberOfMeasures(); n > 0 && pos;) {
        // Only conductor measures, event id 16, for which the callback gives 1 use up a place;
        // others are passed without counting.
        ECBase* child = children->GetNext(pos);
        if (child && child->GetEventId() == 16 && s_pfnColumnCounts && s_pfnColumnCounts(child) == 1) --n;
      }
      // The next conductor measure, not consumed, starts what follows.
      POSITION look = pos;
      ECBase* next = nullptr;
      while (look && !next) {
        ECBase* child = children->GetNext(look);
        if (child && child->GetEventId() == 16) next = child;
      }
      time = next && next->GetTime() ? *next->GetTime() : MCTime::TimeMax();
    }
  }
}

MCLayout::ColumnGeometryFn MCLayout::s_pfnColumnGeometry = nullptr;

// Gives the time span that covers a rectangle. Layout type 1 goes by the columns of the measures;
// the paged layouts go by whole pages, from the page at the upper left corner to the one at the
// lower right. The rectangle passed in may be changed.
void MCLayout::GetTimeRange(CRect& rect, MCTime& start, MCTime& end, ECConductorStaff* staff) {
  if (m_byLayoutType == 1) {
    if (!staff || !staff->GetData(2, 0) || !s_pfnColumnGeometry) return;
    CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
    ECBase* first = nullptr;
    ECBase* last = nullptr;
    ECBase* before = nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      if (!child || child->GetEventId() != 16) continue;
      int x = 0, w = 0;
      if (!s_pfnColumnGeometry(child, &x, &w)) break;
      if (!first) {
        // The column before the first one starting inside the rectangle may reach into it, so the
        // span starts there. With columns at 0, 100 and 200 and a left edge of 150, it starts at
        // the one at 100.
        if (x >= rect.left) first = before ? before : child;
        before = child;
      }
      if (first && x < rect.right && rect.right < x + w) {
        last = child;
        break;
      }
    }
    start = first && first->GetTime() ? *first->GetTime() : MCTime::TimeMax();
    end = MCTime::TimeMax();
    if (last && last->GetTime()) {
      const int number = staff->GetMeasureNumberAtTime(*last->GetTime());
      // The span runs to the start of the measure after the last one touched; at the end of the
      // score it stays open to the end of all times.
      ECMeasure* next = staff->GetMeasure(0, number + 1);
      if (next && next->GetTime()) end = *next->GetTime();
    }
    return;
  }
  const CRect b = GetBackgroundRect(-1);
  // Pages side by side have one row, so only the lower edge is pulled in; otherwise the right edge
  // is. A point outside the cells would find no page.
  if (m_byViewStyle == 1) {
    if (rect.top < b.bottom) rect.top = b.bottom + 1;
  } else if (rect.right > b.right) {
    rect.right = b.right - 1;
  }
  // Here bottom is the upper edge, since y falls down the page. One unit inwards keeps the point
  // off the cell's border, which PtInRect may leave out.
  CPoint from(rect.left, rect.bottom - 1);
  MCPage* page = GetPage(from, nullptr);
  start = page ? *page->GetTime() : MCTime::TimeMax();
  CPoint to(rect.right, rect.top + 1);
  int k = -1;
  end = MCTime::TimeMax();
  if (GetPage(to, &k) && k + 1 < m_pPages->GetSize()) end = *(*m_pPages)[k + 1].GetTime();
}

// Collects the measures of the given measure's track from the start of its system. The span ends
// with the system, with the page when extent is 1, or with the score when it is 2. In layout type
// 1, or when no system is found, it covers the whole score.
int MCLayout::GetMeasures(ECConductorStaff* staff, ECMeasure* measure, CTypedPtrList<MCEventList, ECBase*>& list,
                          BYTE extent) {
  if (!staff || !measure || !measure->GetTime()) return 0;
  MCTime start = MCTime::TimeZero(), end = MCTime::TimeMax();
  if (m_byLayoutType != 1) {
    MCTime t = *measure->GetTime();
    int k = -1, s = -1;
    MCPage* page = GetPage(t, &k);
    MCSystem* system = page ? page->GetSystem(t, &s) : nullptr;
    if (system) {
      start = *system->GetTime();
      if (MCSystem* next = page->GetSystem(s + 1, 0))
        end = *next->GetTime();
      else if (k + 1 < m_pPages->GetSize())
        end = *(*m_pPages)[k + 1].GetTime();
      if (extent == 1) end = k + 1 < m_pPages->GetSize() ? *(*m_pPages)[k + 1].GetTime() : MCTime::TimeMax();
      if (extent == 2) end = MCTime::TimeMax();
    }
  }
  MCVoiceTrack* vt = measure->GetVoiceTrack();
  // The track number is bits 4 to 14 of the voice track's value, or 0 when there is no track or it
  // is a converted one.
  staff->GetMeasures(vt && !vt->IsConverted() ? (int)((vt->GetValue() & 0x7FFF) >> 4) : 0, start, end, list);
  return list.IsEmpty() ? 0 : 1;
}

// The end is the start of the page after the last one: pages 2 to 3 of 6 run from the time of page
// 2 to that of page 4. The last page runs to the end of all times.
int MCLayout::GetTimeRangeForPage(int first, int last, MCTime& start, MCTime& end) {
  const int n = (int)m_pPages->GetSize();
  if (first == -1 || last == -1 || first >= n) return 0;
  last = std::min(last, n);
  start = *(*m_pPages)[first].GetTime();
  end = last + 1 < n ? *(*m_pPages)[last + 1].GetTime() : MCTime::TimeMax();
  return 1;
}

// Gives the span of the pages whose cell or paper meets the rectangle. A result of 0 means that no
// span can be told, not that nothing is there: the layout is not paged, no page is met, or the
// times do not rise.
int MCLayout::GetTimeRangeMeeting(const CRect& rect, MCTime& start, MCTime& end) const {
  if (m_byLayoutType != 0) return 0;
  CRect wanted = rect;
  wanted.NormalizeRect();
  const int n = (int)m_pPages->GetSize();
  int first = -1, last = -1;
  // Each page's cell and paper are the first page's moved to the cell's
  // corner (the first cell's is the origin).
  CRect firstCell = GetBackgroundRect(0), firstPage = GetPageRect(0, -1, -1);
  firstCell.NormalizeRect();
  firstPage.NormalizeRect();
  const CPoint origin = GetBackgroundRect(0).TopLeft();
  firstCell.UnionRect(&firstCell, &firstPage);
  for (int i = 0; i < n; ++i) {
    CRect cell = firstCell, meet;
    cell.OffsetRect(GetBackgroundRect(i).TopLeft() - origin);
    if (!meet.IntersectRect(&cell, &wanted)) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return 0;
  // GetPage gives a time the page whose time is the last not after it only
  // while the times rise; a null time (a page not yet paginated) ends that.
  const int checked = std::min(last + 1, n - 1);
  // The times must rise strictly from page 0 to the page after the last one met; two equal times
  // would already make the search by time ambiguous.
  for (int i = 0; i <= checked; ++i) {
    const MCTime& t = *(*m_pPages)[i].GetTime();
    if (t == MCTime::TimeNull() || (i > 0 && !(*(*m_pPages)[i - 1].GetTime() < t))) return 0;
  }
  // Times before the first page belong to it, so a span that includes that page starts with no
  // lower limit.
  start = first > 0 ? *(*m_pPages)[first].GetTime() : MCTime::TimeNull();
  end = last + 1 < n ? *(*m_pPages)[last + 1].GetTime() : MCTime::TimeMax();
  return 1;
}

// Which flag ends a piece of output depends on how the pages lie. One below the other, bit 8 is
// enough; side by side, both 8 and 0x20 are needed. In the two-across view bit 8 counts only on
// pages with an odd index, the right-hand ones that end a row.
int MCLayout::BreakCondition(int flags, MCTime* time) {
  if (!IsPageLayout()) return (flags & 0x20) ? 1 : 0;
  switch (m_byViewStyle) {
    case 0: return (flags & 8) ? 1 : 0;
    case 1: return (flags & 0x28) == 0x28 ? 1 : 0;
    default: {
      if (!time) return 0;
      int index = -1;
      GetPage(*time, &index);
      return index >= 0 && index % 2 == 1 && (flags & 8) ? 1 : 0;
    }
  }
}

// ---- archive --------------------------------------------------------------

void MCLayout::Serialize(CArchive& ar) {
  // Both branches have to name the fields in the same order and with the same widths; a field
  // added to one must be added to the other at the same place.
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_pPages->GetSize());
    for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].Serialize(ar);
    ar.WriteCount((DWORD_PTR)m_aVisible.GetSize());
    for (INT_PTR i = 0; i < m_aVisible.GetSize(); ++i) ar << (LONG)m_aVisible[i];
    ar << m_strName << m_byStaffSize << (LONG)m_nSystems << (LONG)m_nMeasures << m_byLayoutType;
    ar << (LONG)m_ptIndent.x << (LONG)m_ptIndent.y;
    for (const CRect* r : {&m_rMarginLeft, &m_rMarginRight})
      ar << (LONG)r->left << (LONG)r->top << (LONG)r->right << (LONG)r->bottom;
    ar << (LONG)m_tiles.nColumns << (LONG)m_tiles.nRows << m_wOptions;
    ar << (LONG)m_nMeasureCount << (LONG)m_nMeasureOffset << (LONG)m_nPageOffset << (LONG)m_nPageStart;
    ar << (WORD)m_nPaperSize << m_byLedgerAbove << m_byLedgerBelow << m_byLedgerBetween << m_bySpaceAbove
       << m_bySpaceBelow << m_byLyricBelow << m_crStaff << m_byLyricAbove << m_byTitleStyle;
    m_aFonts.Serialize(ar);
    return;
  }
  // Archives before 4 keep the options in one byte and a second byte of flags after the page
  // numbers, and they end after the staff colour.
  const bool old = ECPerformance::GetActiveVersion() < 4;
  // A page takes at least 14 bytes (two counts, position, flags, systems).
  const DWORD_PTR pages = ar.ReadCount();
  ar.CheckCount(pages, 14);
  if (pages > MCByteSizedArray<MCPage, MCPage&>::kMaxSize)
    AfxThrowArchiveException(CArchiveException::genericException);
  m_pPages->SetSize((INT_PTR)pages);
  for (DWORD_PTR i = 0; i < pages; ++i) (*m_pPages)[(INT_PTR)i].Serialize(ar);
  // Pages read from an archive carry no link to this layout, which later calls on them need.
  ReattachPages();
  const DWORD_PTR tracks = ar.ReadCount();
  ar.CheckCount(tracks, 4);
  m_aVisible.SetSize((INT_PTR)tracks);
  for (DWORD_PTR i = 0; i < tracks; ++i) {
    LONG v;
    ar >> v;
    m_aVisible[(INT_PTR)i] = v;
  }
  LONG l[8];
  ar >> m_strName >> m_byStaffSize;
  // The staff size indexes the eight-entry factor table.
  if (m_byStaffSize > 7) AfxThrowArchiveException(CArchiveException::genericException);
  ar >> l[0] >> l[1] >> m_byLayoutType;
  m_nSystems = l[0], m_nMeasures = l[1];
  ar >> l[0] >> l[1];
  m_ptIndent = CPoint(l[0], l[1]);
  for (CRect* r : {&m_rMarginLeft, &m_rMarginRight}) {
    ar >> l[0] >> l[1] >> l[2] >> l[3];
    *r = CRect(l[0], l[1], l[2], l[3]);
  }
  ar >> l[0] >> l[1];
  // Tiles divide the physical page number: a page is one sheet at least.
  if (l[0] < 1 || l[1] < 1) AfxThrowArchiveException(CArchiveException::genericException);
  m_tiles = {l[0], l[1]};
  BYTE oldOptions = 0;
  if (old) {
    ar >> oldOptions;
    // The older byte has no room for bits 8 and 9, so they are set as in a new layout.
    m_wOptions = (WORD)(oldOptions | (1 << 8) | (1 << 9));
  } else {
    ar >> m_wOptions;
  }
  ar >> l[0] >> l[1] >> l[2] >> l[3];
  m_nMeasureCount = l[0], m_nMeasureOffset = l[1], m_nPageOffset = l[2], m_nPageStart = l[3];
  if (old) {
    BYTE more;
    ar >> more;
    // Bit 6 of the second byte is the orientation and bit 0 pagination: 0x41 turns both on. This
    // follows the option word, which would otherwise overwrite them.
    SetPageOrientation((more >> 6) & 1);
    SetPaginate(more & 1);
  }
  WORD paper;
  ar >> paper >> m_byLedgerAbove >> m_byLedgerBelow >> m_byLedgerBetween >> m_bySpaceAbove >> m_bySpaceBelow >>
      m_byLyricBelow;
  m_nPaperSize = (short)paper;
  // A layout of type 1 is not divided into pages, whatever the archive says.
  if (m_byLayoutType == 1) SetPaginate(0);
  ar >> m_crStaff;
  if (old) {
    m_byLyricAbove = 0;
    m_byTitleStyle = 0;
    // Left empty, so that InitFonts fills in the preferred fonts the next time they are prepared.
    m_aFonts.RemoveAll();
    return;
  }
  ar >> m_byLyricAbove >> m_byTitleStyle;
  const DWORD_PTR fonts = ar.ReadCount();
  // Six descriptions are written; a stray count is refused before allocating.
  ar.CheckCount(fonts, 1);
  if (fonts > 64) AfxThrowArchiveException(CArchiveException::genericException);
  m_aFonts.SetSize((INT_PTR)fonts);
  for (DWORD_PTR i = 0; i < fonts; ++i) ar >> m_aFonts[(INT_PTR)i];
}

void MCLayout::SetMeasureWidth(int width) { MCLayoutMgr::SetDefaultMeasureWidth(width); }
int MCLayout::GetMeasureWidth() { return MCLayoutMgr::GetDefaultMeasureWidth(); }

// The state bits do not follow the order of the font types: the chart font, second by type, has
// bit 11. An unknown type gives -1.
int MCLayout::FontStateBit(BYTE type) {
  static const int bits[FONT_COUNT] = {6, 11, 7, 8, 9, 10};
  return type < FONT_COUNT ? bits[type] : -1;
}

// ---- page geometry -------------------------------------------------------

void MCLayout::SetTileArrangment(TILES& tiles) {
  // Sheets per page are divisors later (the physical page number): at least 1.
  m_tiles.nColumns = std::max(1, tiles.nColumns);
  m_tiles.nRows = std::max(1, tiles.nRows);
}

CSize MCLayout::GetPageSize() const {
  const CSize paper = MCLayoutMgr::GetPageSize();
  if (!IsTiled()) return paper;
  const CSize print = MCLayoutMgr::GetPrintSize();
  // Sheets are joined along their printable areas, so the unprintable border counts only once.
  // With paper 12240 wide and 11520 of it printable, two columns make 23040 + 720 = 23760.
  return CSize(print.cx * m_tiles.nColumns + paper.cx - print.cx, print.cy * m_tiles.nRows + paper.cy - print.cy);
}

CSize MCLayout::GetBackgroundSize() const {
  if (m_byLayoutType == 1) return m_sizeBackground;
  const CSize page = GetPageSize();
  const CSize off = MCLayoutMgr::GetPageOffset();
  return CSize(page.cx + 2 * off.cx, page.cy + 2 * off.cy);
}

// A page of -1 asks for the area of all pages together. The height h is negative, so later pages
// lie at lower y, and the result is not normalized.
CRect MCLayout::GetBackgroundRect(int page) const {
  const CSize b = GetBackgroundSize();
  const int w = b.cx, h = b.cy;
  if (m_byLayoutType == 1) return CRect(0, 0, w, h);
  if (m_byLayoutType != 0) return CRect(0, 0, 0, 0);
  const int n = (int)m_pPages->GetSize();
  switch (m_byViewStyle) {
    case 0: return page == -1 ? CRect(0, 0, w, n * h) : CRect(0, page * h, w, h + page * h);
    case 1: return page == -1 ? CRect(0, 0, n * w, h) : CRect(page * w, 0, w + page * w, h);
    case 2:
      // Two pages a row, rounded up: 5 pages take 1 + 4 / 2 = 3 rows.
      if (page == -1) return CRect(0, 0, 2 * w, h + (std::max(n, 1) - 1) / 2 * h);
      // Page 3 goes to the second column of the second row.
      return CRect((page % 2) * w, (page / 2) * h, w + (page % 2) * w, h + (page / 2) * h);
    default: return CRect(0, 0, w, h);
  }
}

CRect MCLayout::OffsetByBackground(int page, CRect r) const {
  const CRect b0 = GetBackgroundRect(0);
  const int w = b0.Width(), h = b0.Height();
  if (m_byLayoutType == 0) {
    switch (m_byViewStyle) {
      case 0: r.OffsetRect(0, page * h); break;
      case 1: r.OffsetRect(page * w, 0); break;
      case 2: r.OffsetRect((page % 2) * w, (page / 2) * h); break;
      default: break;
    }
  } else {
    r.OffsetRect(w, 0);
  }
  return r;
}

// Column and row of -1 give the whole page, tiles included; other values give a single sheet of
// it. Both move with the page's cell.
CRect MCLayout::GetPageRect(int page, int column, int row) const {
  const CSize o = MCLayoutMgr::GetPageOffset();
  const CSize paper = MCLayoutMgr::GetPageSize();
  CRect r(o.cx, o.cy, o.cx + paper.cx, o.cy + paper.cy);
  if (column == -1 && row == -1) {
    if (IsTiled()) {
      const CSize size = GetPageSize();
      r.right = o.cx + size.cx;
      r.bottom = o.cy + size.cy;
    }
    return OffsetByBackground(page, r);
  }
  if (column == 0 && row == 0) return OffsetByBackground(page, r);
  const CSize print = MCLayoutMgr::GetPrintSize();
  r = OffsetByBackground(page, r);
  // Sheets step by the printable size, not the paper size, so neighbouring sheets overlap by the
  // border a printer cannot reach.
  r.OffsetRect(column * print.cx, row * print.cy);
  return r;
}

// Without flipping, the first page and the others with an even index use the left margins;
// flipping exchanges the two sets.
CRect MCLayout::GetMarginOffsets(int page) const { return page % 2 == GetFlipPages() ? m_rMarginLeft : m_rMarginRight; }

// Right and bottom are stored as distances from the page's far edges, so the same margins hold for
// any paper: -720 on a width of 12240 gives 11520. The rectangle is relative to the corner of the
// page.
CRect MCLayout::GetMarginRect(int page) const {
  const CSize size = GetPageSize();
  const CRect m = GetMarginOffsets(page);
  return CRect(m.left, m.top, size.cx + m.right, size.cy + m.bottom);
}

// Each side kept inside the printable area of the current printer. The
// bottom offset (positive, above the paper's bottom edge) is at least the
// distance of the printable area's bottom from the paper's bottom.
void MCLayout::SetMarginOffsets(CRect& rect, int side) {
  const CSize off = MCLayoutMgr::GetPrintOffset();
  const CSize print = MCLayoutMgr::GetPrintSize();
  const CSize paper = MCLayoutMgr::GetPageSize();
  CRect m;
  m.left = std::max((int)rect.left, (int)off.cx);
  m.top = std::min((int)rect.top, (int)off.cy);
  // With 360 unprintable on the left, 11520 printable and paper 12240 wide, the limit is -360, and
  // a wanted offset of -100 becomes -360.
  m.right = std::min((int)rect.right, (int)(off.cx + print.cx - paper.cx));
  m.bottom = std::max((int)rect.bottom, (int)(off.cy + print.cy - paper.cy));
  (side % 2 ? m_rMarginRight : m_rMarginLeft) = m;
}

void MCLayout::SetMarginRect(CRect& rect, int side) {
  const CSize size = GetPageSize();
  CRect offsets(rect.left, rect.top, rect.right - size.cx, rect.bottom - size.cy);
  SetMarginOffsets(offsets, side);
}

// Sheets count from 1, across first and then down. With 2 columns and 2 rows, sheet 7 is column 0,
// row 1 of page 1.
void MCLayout::SetCurrentColumnRowByPhysicalPageNumber(int n) {
  const int cols = std::max(1, m_tiles.nColumns), rows = std::max(1, m_tiles.nRows);
  const int i = n - 1;
  m_nCurColumn = i % cols;
  m_nCurRow = (i / cols) % rows;
  m_nCurPage = i / cols / rows;
}

// The extent is a ratio, not a size: cx is the client's length and cy the page cell's, both on the
// side with the smaller scale.
void MCLayout::CalculateExtentForFitToPage(CRect& client, CSize& extent) const {
  const CRect b = GetBackgroundRect(0);
  const long double byHeight = b.Height() ? (long double)client.Height() / b.Height() : 0.0L;
  const long double byWidth = b.Width() ? (long double)client.Width() / b.Width() : 0.0L;
  if (byHeight <= byWidth)
    extent = CSize(client.Height(), b.Height());
  else
    extent = CSize(client.Width(), b.Width());
}

// Makes the printer settings follow the layout's orientation and paper, then reads the metrics
// anew, as the page geometry is built on them. A setting the driver does not report is left alone.
// The record of messages shown is cleared, so a system that is too tall on the new paper is
// reported again.
void MCLayout::PreparePage() {
  m_nTooTallTold = 0;
  CWinApp* app = AfxGetApp();
  PRINTDLG pd = {};
  if (!app || !app->GetPrinterDeviceDefaults(&pd) || !pd.hDevMode) return;
  auto* dm = (DEVMODE*)GlobalLock(pd.hDevMode);
  if (!dm) return;
  bool changed = false;
  if (dm->dmFields & DM_ORIENTATION) {
    const int landscape = dm->dmOrientation != DMORIENT_PORTRAIT ? 1 : 0;
    if (landscape != GetPageOrientation()) {
      // The layout counts orientation from 0, the printer settings from 1 for portrait.
      dm->dmOrientation = (short)(GetPageOrientation() + 1);
      changed = true;
    }
  }
  if ((dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize != m_nPaperSize) {
    dm->dmPaperSize = m_nPaperSize;
    changed = true;
  }
  // The memory has to be unlocked before the handle is passed on to SelectPrinter.
  GlobalUnlock(pd.hDevMode);
  if (!changed) return;
  app->SelectPrinter(pd.hDevNames, pd.hDevMode, FALSE);
  CDC dc;
  CSize page, offset, print;
  MCLayoutMgr::ReadPrinterMetrics(app->CreatePrinterDC(dc) ? &dc : nullptr, page, offset, print);
  MCLayoutMgr::SetPageSize(page);
  MCLayoutMgr::SetPrintOffset(offset);
  MCLayoutMgr::SetPrintSize(print);
  SetUpdatePages(1);
}

// ---- fonts ---------------------------------------------------------------

MCFont* MCLayout::FontObject(BYTE type) {
  switch (type) {
    case FONT_MUSIC: return MCMusicFont::GetMusicFont();
    case FONT_CHART: return MCChartFont::GetChartFont();
    case FONT_LYRIC: return MCLyricFont::GetLyricFont();
    case FONT_TEXT: return MCTextFont::GetTextFont();
    case FONT_EXPRESSION: return MCExpressionFont::GetExpressionFont();
    case FONT_NUMBER: return MCNumberFont::GetNumberFont();
    default: return nullptr;
  }
}

void MCLayout::UpdateFont(CFont* font, MCFont& target) {
  LOGFONT lf = {};
  font->GetLogFont(&lf);
  int p;
  if (!PointSize(lf, p)) return;
  target.SetFontName(lf.lfFaceName);
  target.SetFontPointSize(p, 1440);
  target.SetFontStyle(lf.lfWeight == 700, lf.lfItalic ? 1 : 0, lf.lfUnderline ? 1 : 0);
  target.SetCharSet(lf.lfCharSet);
}

// Fonts already described, as after loading an archive, are left alone. If a font cannot be
// created its description stays empty.
void MCLayout::InitFonts() {
  if (m_aFonts.GetSize()) return;
  m_aFonts.SetSize(FONT_COUNT);
  for (BYTE t = 0; t < FONT_COUNT; ++t) {
    const FontDefault& d = kFontDefaults[t];
    LOGFONT lf = {};
    LoadFontPreference("Settings\\Font", d.key, d.face, d.height, d.bold, d.italic, d.underline, d.charSet, lf);
    CFont font;
    if (!font.CreateFontIndirect(&lf)) continue;
    if (MCFont* target = FontObject(t)) UpdateFont(&font, *target);
    SetFont(t, &font);
    // SetFont has just marked the font as changed, but its font object is already up to date.
    SetState(FontStateBit(t), 0);
  }
}

// Passes changed fonts, or all of them when all is 1, on to the font objects. The music font comes
// last because it alone decides the result: 1 means it was passed on. Each CFont from GetFont is a
// new object that has to be deleted here.
int MCLayout::UpdateFonts(int all) {
  static const BYTE order[5] = {FONT_LYRIC, FONT_TEXT, FONT_EXPRESSION, FONT_NUMBER, FONT_CHART};
  for (BYTE t : order) {
    if (!State(FontStateBit(t)) && all != 1) continue;
    CFont* font = GetFont(t);
    if (!font) continue;
    if (MCFont* target = FontObject(t)) UpdateFont(font, *target);
    SetState(FontStateBit(t), 0);
    delete font;
  }
  if (!State(FontStateBit(FONT_MUSIC)) && all != 1) return 0;
  CFont* font = GetFont(FONT_MUSIC);
  if (!font) return 0;
  if (MCFont* target = FontObject(FONT_MUSIC)) UpdateFont(font, *target);
  SetState(FontStateBit(FONT_MUSIC), 0);
  delete font;
  return 1;
}

// Sets the font sizes for the present staff size; it has to run after each change of
// m_byStaffSize, since the notehead height is taken from the music font.
void MCLayout::PrepareFonts() {
  InitFonts();
  const float f = MCLayoutMgr::GetDefaultStaffSizePercentage(m_byStaffSize);
  if (CFont* font = GetFont(FONT_MUSIC)) {
    LOGFONT lf = {};
    font->GetLogFont(&lf);
    delete font;
    int p;
    if (!PointSize(lf, p)) return;
    // Sizes are usually negative here, so taking off a half before the cut rounds to the nearest:
    // -24 at 0.9 is -21.6, then -22.1, and gives -22.
    p = (int)((long double)p * f - 0.5L);
    MCMusicFont* music = MCMusicFont::GetMusicFont();
    music->SetFontPointSize(p, 1440);
    music->SetExtentDirty(1, 4);
    SaveIntPreference("Settings\\Font", "Current Size", p);
  }
  struct Scaled {
    BYTE type;
    const char* key;
  };
  static const Scaled scaled[5] = {{FONT_LYRIC, "ScaleLyricFont"},
                                   {FONT_TEXT, "ScaleTextFont"},
                                   {FONT_EXPRESSION, "ScaleExpressionFont"},
                                   {FONT_CHART, "ScaleChartFont"},
                                   {FONT_NUMBER, "ScaleNumberFont"}};
  for (const Scaled& s : scaled) {
    CFont* font = GetFont(s.type);
    if (!font) continue;
    LOGFONT lf = {};
    font->GetLogFont(&lf);
    delete font;
    int p;
    if (!PointSize(lf, p)) return;
    // Zero, also the default, means that the font keeps its own size whatever the staff size.
    int scale = LoadIntPreference("\\PlugIns\\Views\\Music Score", s.key, 0);
    if (scale != 0) {
      p = (int)((long double)p * f - 0.5L);
      scale = std::clamp(scale, 50, 150);
      p = f >= 0 ? p * 100 / scale : p * scale / 100;
      if (s.type != FONT_LYRIC) p = p * scale / 100;
    }
    if (MCFont* target = FontObject(s.type)) target->SetFontPointSize(p, 1440);
  }
}

// Keeps only a description of the font, so the caller still owns the object. The changed bit is
// raised only when the text differs, which spares the font objects needless updates.
void MCLayout::SetFont(BYTE type, CFont* font) {
  if (!font || type >= m_aFonts.GetSize()) return;
  LOGFONT lf = {};
  font->GetLogFont(&lf);
  const CString desc = Describe(lf);
  if (desc != m_aFonts[type]) {
    m_aFonts[type] = desc;
    SetState(FontStateBit(type), 1);
  }
}

const CString* MCLayout::GetFontString(BYTE type) const {
  return type < m_aFonts.GetSize() ? &m_aFonts[type] : nullptr;
}

// Builds a font from its description, the reverse of Describe. "Fretwell, -37, 1, 0, 0, 2" gives
// height -37, weight 700 and character set 2. The caller has to delete the result, which is null
// for an unknown type or when the font cannot be created.
CFont* MCLayout::GetFont(BYTE type) const {
  if (type >= m_aFonts.GetSize()) return nullptr;
  CString face;
  int height = 10, weight = 400, charSet = 1;
  BYTE italic = 0, underline = 0;
  const CString& desc = m_aFonts[type];
  if (!desc.IsEmpty()) {
    // Fields separated by ", "; a missing or unreadable field keeps its default
    // (a number that does not read is 0, as atoi gives).
    CString fields[6];
    int n = 0, start = 0;
    const int len = desc.GetLength();
    for (int i = 0; i <= len && n < 6; ++i) {
      if (i == len || desc[i] == ',') {
        CString field = desc.Mid(start, i - start);
        field.Trim();
        fields[n++] = field;
        start = i + 1;
      }
    }
    face = fields[0];
    if (n > 1) height = atoi(fields[1]);
    if (n > 2 && atoi(fields[2]) == 1) weight = 700;
    if (n > 3) italic = atoi(fields[3]) == 1;
    if (n > 4) underline = atoi(fields[4]) == 1;
    if (n > 5 && !fields[5].IsEmpty()) charSet = atoi(fields[5]);
  }
  LOGFONT lf = {};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // The name is cut to the room in the LOGFONT, with one byte kept for the closing zero.
  const int faceLen = std::min(face.GetLength(), (int)sizeof(lf.lfFaceName) - 1);
  memcpy(lf.lfFaceName, (LPCTSTR)face, faceLen);
  lf.lfFaceName[faceLen] = 0;
  auto* font = new CFont;
  if (!font->CreateFontIndirect(&lf)) {
    delete font;
    return nullptr;
  }
  return font;
}

// ---- title-page styles ----------------------------------------------------

void MCLayout::SetTitlePageStyle(BYTE style) {
  m_byTitleStyle = style;
  if (m_pPages->GetSize()) (*m_pPages)[0].DirtyTitlePageText(1);
}

// These names are part of the registry path that ReadStyleValue builds, so changing one loses the
// settings stored under it.
const char* MCLayout::TextKindKey(BYTE kind) {
  switch (kind) {
    case 1: return "Copyright";
    case 3: return "TrackName";
    case 4: return "InstrumentName";
    case 7: return "Dedication";
    case 8: return "Title";
    case 9: return "SubTitle";
    case 10: return "Composer";
    case 11: return "Arranger";
    case 12: return "TextAuthor";
    case 13: return "OpusNumber";
    case 16: return "SubjectHeader";
    case 17: return "Quote";
    case 18: return "Verse";
    case 19: return "MetricScheme";
    case 20: return "Tune";
    default: return "";
  }
}

// Style 1 has two sets of settings, picked by whether pages are flipped; style 2 has its own, and
// other values share the first.
CString MCLayout::GetStyleKeyName() const {
  switch (m_byTitleStyle) {
    case 1: return MCLayoutMgr::StyleKey(GetFlipPages() ? 2 : 1);
    case 2: return MCLayoutMgr::StyleKey(3);
    default: return MCLayoutMgr::StyleKey(0);
  }
}

// Reads one number from the key of the present title style and text kind. The caller's value is
// written only on success, so a missing key, another type or a wrong size leaves it alone. The key
// is closed before the result is judged, so the early return does not leave it open.
int MCLayout::ReadStyleValue(BYTE kind, const char* name, int* value) {
  CString key;
  key.Format("%s\\%s", (LPCTSTR)GetStyleKeyName(), TextKindKey(kind));
  MCRegistry reg;
  if (!reg.OpenAppKey(key, 1)) return 0;
  DWORD v = 0, type = 0, size = sizeof(v);
  const LONG rc = RegQueryValueEx(reg.GetKey(), name, nullptr, &type, (BYTE*)&v, &size);
  reg.Close();
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(v)) return 0;
  *value = (int)v;
  return 1;
}

// A missing setting gives 0 and cannot be told from a stored 0; the two methods after this one do
// the same.
int MCLayout::GetTextJustification(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Justification", &v) ? v : 0;
}

int MCLayout::GetPageLocation(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Location", &v) ? v : 0;
}

int MCLayout::GetTextHidden(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Hidden", &v) ? v : 0;
}

// RelationType is a set of bits: 2 and 4 stand for vertical relations, 8 and 16 for horizontal
// ones, so 10 has one of each. The type is handed back even when the result is 0 because no
// vertical bit is set.
int MCLayout::GetVertRelation(BYTE kind, BYTE& type, BYTE& related) {
  int t = 0, r = 0;
  if (!ReadStyleValue(kind, "RelationType", &t)) return 0;
  type = (BYTE)t;
  if (!(t & (2 | 4)) || !ReadStyleValue(kind, "VertRelation", &r)) return 0;
  related = (BYTE)r;
  return 1;
}

int MCLayout::GetHorzRelation(BYTE kind, BYTE& type, BYTE& related) {
  int t = 0, r = 0;
  if (!ReadStyleValue(kind, "RelationType", &t)) return 0;
  type = (BYTE)t;
  if (!(t & (8 | 16)) || !ReadStyleValue(kind, "HorzRelation", &r)) return 0;
  related = (BYTE)r;
  return 1;
}

// ---- page decorations -------------------------------------------------------

namespace {

const int kShadow = 180;  // an eighth of an inch

int Clamp16(long v) { return (int)std::clamp<long>(v, -32768, 32767); }

}  // namespace

void MCLayout::ClipRectTo16(CRect* rect) {
  if (!rect) return;
  rect->left = Clamp16(rect->left);
  rect->top = Clamp16(rect->top);
  rect->right = Clamp16(rect->right);
  rect->bottom = Clamp16(rect->bottom);
}

// Draws a rectangle's outline within a clip. A side that the clip cuts off is not drawn at the
// clip's edge, which would look like a border: a box from 0 to 100 clipped at 50 loses its left
// side and keeps the other three.
void MCLayout::DrawBox(CDC* dc, CRect rect, CRect* clip) {
  if (!dc) return;
  rect.NormalizeRect();
  CRect c = clip ? *clip : rect;
  c.NormalizeRect();
  if (rect.right < c.left || rect.left > c.right || rect.bottom < c.top || rect.top > c.bottom) return;
  bool left = true, top = true, right = true, bottom = true;
  if (rect.left < c.left) rect.left = c.left, left = false;
  if (rect.right > c.right) rect.right = c.right, right = false;
  if (rect.top < c.top) rect.top = c.top, top = false;
  if (rect.bottom > c.bottom) rect.bottom = c.bottom, bottom = false;
  auto line = [dc](int x1, int y1, int x2, int y2) {
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
  };
  if (top) line(rect.left, rect.top, rect.right, rect.top);
  if (right) line(rect.right, rect.top, rect.right, rect.bottom);
  if (bottom) line(rect.right, rect.bottom, rect.left, rect.bottom);
  if (left) line(rect.left, rect.bottom, rect.left, rect.top);
}

// Draws the pages that meet the clip. On screen each gets a shadow and a border, on paper a tiled
// page gets its sheet lines; margins and page numbers follow in both cases.
int MCLayout::OnDraw(CDC* dc, CRect* clip, CPoint origin) {
  if (!dc) return 0;
  CRect c = clip ? *clip : CRect(-32768, -32768, 32767, 32767);
  c.NormalizeRect();
  ClipRectTo16(&c);
  const CSize off = MCLayoutMgr::GetPageOffset();
  int x = 0, y = 0;
  for (int i = 0; i < m_pPages->GetSize(); ++i) {
    CRect r = GetBackgroundRect(i);
    r.OffsetRect(origin);
    r.NormalizeRect();
    CRect k;
    if (k.IntersectRect(&r, &c)) {
      MCPage& page = (*m_pPages)[i];
      page.SetBackgroundPosition(CPoint(x, y));
      page.OnDraw(dc, &c, origin);
      const CPoint at(x + origin.x, y + origin.y);
      if (!dc->IsPrinting()) {
        CRect p = GetPageRect(i, -1, -1);
        p.OffsetRect(origin);
        CBrush shadow(GetSysColor(COLOR_WINDOWTEXT));
        // Strips to the right of and below the paper, moved by the shadow's width. Down is
        // negative, so the width is subtracted from y.
        const CRect sides[2] = {CRect(p.right, p.top - kShadow, p.right + kShadow, p.bottom - kShadow),
                                CRect(p.left + kShadow, p.bottom, p.right + kShadow, p.bottom - kShadow)};
        for (CRect s : sides) {
          s.NormalizeRect();
          CRect cut;
          if (cut.IntersectRect(&s, &c)) dc->FillRect(&cut, &shadow);
        }
        MCGdiObj::GetGdiObj().SelectPen(dc, PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        DrawBox(dc, p, &k);
        MCGdiObj::GetGdiObj().DeselectPen(dc);
      } else if (IsTiled()) {
        DrawPrintRect(dc, i, at, &c);
      }
      if (IsMarginRect() && m_byLayoutType == 0) {
        DrawMargin(dc, i, at, &c);
        MCGdiObj::GetGdiObj().SelectPen(dc, PS_DOT, 1, SCSelection::GetColor());
        const CRect m = GetMarginRect(i);
        for (int s = 0; s < page.GetSystemsPerPage(1); ++s) {
          const MCSystem* system = page.GetSystem(s, 0);
          const CPoint sp = system->GetPosition();
          const CSize ss = system->GetSystemSize();
          CRect box(sp.x, sp.y, sp.x + ss.cx, sp.y + ss.cy);
          // System positions count from the corner of the margins, so margin and page offset are
          // added to the place of the cell.
          box.OffsetRect(at.x + m.left + off.cx, at.y + m.top + off.cy);
          DrawBox(dc, box, &c);
        }
        MCGdiObj::GetGdiObj().DeselectPen(dc);
      }
      // Pages count from 1 here: with a start of 2, the first page shows no number.
      if (GetDisplayPageNum() && m_byLayoutType == 0 && i + 1 >= m_nPageStart) DrawPageNumber(dc, i, at, &c);
    }
    // Pages off the clip are placed all the same.
    const int width = r.right - r.left;
    const int height = -(r.bottom - r.top);  // negative: pages go down
    switch (m_byViewStyle) {
      case 0: y += height; break;
      case 1: x += width; break;
      default:
        // The place of the next page in the two-across view: after page 0 it is the right-hand
        // cell of the same row, after page 1 the left-hand cell one row down.
        x = ((i + 1) % 2) * width;
        y = ((i + 1) / 2) * height;
        break;
    }
  }
  return 0;
}

void MCLayout::DrawMargin(CDC* dc, int page, CPoint position, CRect* clip) {
  if (!dc) return;
  CRect m = GetMarginRect(page);
  const CSize off = MCLayoutMgr::GetPageOffset();
  m.OffsetRect(position.x + off.cx, position.y + off.cy);
  MCGdiObj::GetGdiObj().SelectPen(dc, PS_DOT, 1, GetSysColor(COLOR_BTNFACE));
  DrawBox(dc, m, clip);
  MCGdiObj::GetGdiObj().DeselectPen(dc);
}

// Marks where the current sheet joins its neighbours. The last column gets no line on the right
// and the last row none below, as nothing follows there.
void MCLayout::DrawPrintRect(CDC* dc, int page, CPoint position, CRect*) {
  if (!dc) return;
  const int ppx = dc->GetDeviceCaps(LOGPIXELSX), ppy = dc->GetDeviceCaps(LOGPIXELSY);
  const CSize ext = dc->GetWindowExt();
  // The window extent per device pixel: 1440 units at 96 pixels an inch make 15. Drawing the lines
  // this much further in keeps them within the printable area.
  const int dx = ppx > 0 ? ext.cx / ppx : 0, dy = ppy > 0 ? ext.cy / ppy : 0;
  MCGdiObj::GetGdiObj().SelectPen(dc, PS_DOT, 1, GetSysColor(COLOR_BTNFACE));
  const CSize po = MCLayoutMgr::GetPrintOffset(), ps = MCLayoutMgr::GetPrintSize();
  CRect r = GetPageRect(page, m_nCurColumn, m_nCurRow);
  r.OffsetRect(position);
  r.NormalizeRect();
  const int xL = r.left + po.cx, xR = xL + ps.cx - dx;
  // After normalizing, bottom is the upper edge in these coordinates, so the printable area is
  // measured down from it.
  const int yT = r.bottom + po.cy, yB = yT + ps.cy + dy;
  if (m_nCurColumn < m_tiles.nColumns - 1) {
    dc->MoveTo(xR, yB);
    dc->LineTo(xR, yT);
  }
  if (m_nCurRow < m_tiles.nRows - 1) {
    dc->MoveTo(xL, yB);
    dc->LineTo(xR, yB);
  }
  MCGdiObj::GetGdiObj().DeselectPen(dc);
}

CString MCLayout::GetPageNumberText(int page) const {
  CString text;
  // Location 2 puts dashes around the number. With an offset of 0, page index 2 reads "-3-" there
  // and "3" elsewhere.
  text.Format(GetPageNumLocation() == 2 ? "-%d-" : "%d", page + 1 + m_nPageOffset);
  return text;
}

// Location 0 is the top margin and the others are at the bottom, with 2 centred on the page.
// Numbers that are not centred change sides from page to page by the same test that picks the
// margins.
void MCLayout::DrawPageNumber(CDC* dc, int page, CPoint position, CRect*) {
  if (!dc) return;
  const CString text = GetPageNumberText(page);
  const CSize off = MCLayoutMgr::GetPageOffset();
  CRect m = GetMarginRect(page);
  m.OffsetRect(position.x + off.cx, position.y + off.cy);
  MCNumberFont::GetNumberFont()->SelectFont(dc);
  const UINT align = dc->GetTextAlign();
  const int location = GetPageNumLocation();
  int x;
  UINT h;
  if (location == 2) {
    x = position.x + GetPageSize().cx / 2 + off.cx;
    h = TA_CENTER;
  } else if (page % 2 == GetFlipPages()) {
    x = m.left;
    h = TA_LEFT;
  } else {
    x = m.right;
    h = TA_RIGHT;
  }
  const int y = location == 0 ? m.top : m.bottom;
  dc->SetTextAlign(h | (location == 0 ? TA_TOP : TA_BOTTOM));
  dc->TextOut(x, y, text);
  // The text alignment belongs to the device context, so it is put back for whatever is drawn
  // next.
  dc->SetTextAlign(align);
  MCNumberFont::GetNumberFont()->DeselectFont(dc);
}
