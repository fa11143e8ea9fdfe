/*
 * Holds a score's page layouts and its track layout, picks the one in use, and supplies the shared
 * defaults they start from. Construction reads the preferences and the printer's page metrics into
 * static members, then writes the title style choices for any style whose registry key is absent;
 * layouts arrive later through the AddDefault functions, AddLayout or Serialize. Because the
 * settings are static, all managers share them, and building another manager reloads them for
 * every one. Layouts sit by value in two arrays while their pages point back at them, so
 * AddLayout, RemoveLayout and loading reattach the pages once the array has changed. Bit 1 of
 * m_byFlags tells whether the page list or the track list is selected.
 */
#include "grafton/MCLayoutMgr.h"

#include "grafton/MCPage.h"
#include "platform/archive.h"

#include <algorithm>

#include "interface/registry/MCRegistry.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/states/Preferences.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/gdi.h"

int MCLayoutMgr::s_nPixels = 96;
// Null until UseLayoutDC first runs; until then IsLayoutDC answers 0 for every context.
CDC* MCLayoutMgr::s_pLayoutDC = nullptr;

// The context is built once, on the first call, by the initializer of a local static; later calls
// return the same object. Callers share it and must not delete it.
CDC* MCLayoutMgr::UseLayoutDC() {
  static CDC* made = [] {
    auto* dc = new CDC;
    // An information context of the printer kind at the screen's 96 dpi:
    // nothing is drawn on it. The layout is what the screen shows at zoom
    // 100 and scale 1, on every screen and printer.
    DEVMODE mode{};
    mode.dmSize = sizeof mode;
    // dmFields names the members that count: without DM_PRINTQUALITY the 96 below would be
    // ignored.
    mode.dmFields = DM_PRINTQUALITY;
    mode.dmPrintQuality = 96;
    dc->CreateIC(nullptr, nullptr, nullptr, &mode);
    // One logical unit becomes 1/1440 inch and y grows upward, which is why distances down the
    // page are negative throughout this code.
    dc->SetMapMode(MM_TWIPS);
    return dc;
  }();
  s_pLayoutDC = made;
  return made;
}

// Compares the device handles, not the CDC pointers, so a second CDC object wrapping the same
// handle is recognised too.
int MCLayoutMgr::IsLayoutDC(CDC* dc) { return dc && s_pLayoutDC && dc->GetSafeHdc() == s_pLayoutDC->GetSafeHdc(); }
// In twips: half an inch to the right and half an inch down.
CSize MCLayoutMgr::s_sizePageOffset(720, -720);
CSize MCLayoutMgr::s_sizePage(0, 0);
CSize MCLayoutMgr::s_sizePrintOffset(0, 0);
CSize MCLayoutMgr::s_sizePrint(0, 0);
// Margins are signed twip offsets: left and bottom are kept positive, right and top negative. This
// set goes to layouts as side 0, s_rMarginRight as side 1.
CRect MCLayoutMgr::s_rMarginLeft(0, 0, 0, 0);
CRect MCLayoutMgr::s_rMarginRight(0, 0, 0, 0);
CPoint MCLayoutMgr::s_ptIndent(0, 0);
// An index into kStaffFactors, 0 to 7, not a measurement; a larger index gives a smaller staff.
// The default 2 means a factor of 0.92.
BYTE MCLayoutMgr::s_byStaffSize = 2;
int MCLayoutMgr::s_nSystems = 16;
int MCLayoutMgr::s_nMeasures = 3;
// Atomic, so threads can read and store it without a lock; the relaxed accesses give no ordering
// with the other settings.
std::atomic<int> MCLayoutMgr::s_nMeasureWidth{30};
BYTE MCLayoutMgr::s_byStaffLedgerAbove = 3;
BYTE MCLayoutMgr::s_byStaffLedgerBelow = 2;
BYTE MCLayoutMgr::s_byStaffLedgerBetween = 5;
BYTE MCLayoutMgr::s_byStaffAbove = 3;
BYTE MCLayoutMgr::s_byStaffBelow = 3;
BYTE MCLayoutMgr::s_byStaffLyricBelow = 3;
BYTE MCLayoutMgr::s_byStaffLyricAbove = 2;
MCLayoutMgr::MarkDirtyFn MCLayoutMgr::s_pfnMarkDirty = nullptr;  // the display library installs its walk

namespace {

const char kNotation[] = "Settings\\Notation";
const char kScore[] = "\\PlugIns\\Views\\Music Score";

// Inches to twips, truncating toward zero; the float widened first so that
// 0.792 gives 1140 and 1.042 gives 1500.
int Twips(float inches) { return (int)((long double)inches * 1440.0L); }

// Fallback factors by staff size, used by GetDefaultStaffSizePercentage when the preferences hold
// none.
const float kStaffFactors[8] = {1.08f, 1.00f, 0.92f, 0.79f, 0.75f, 0.67f, 0.58f, 0.46f};

// One title page item with a row of six values per style. The row index must match the StyleKey
// index, and the six values follow AddChoice's parameters: justification, location, relation type,
// vertical relation, horizontal relation, hidden. Title in Pop, row 3, thus has justification 1,
// relation type 4 and vertical relation 7.
struct Choice {
  const char* text;
  BYTE v[4][6];  // Classic, HymnLeft, HymnRight, Pop
};

// In the order Classic writes them.
const Choice kChoices[15] = {
    {"Copyright", {{1, 4, 1, 0, 0, 0}, {0, 3, 1, 0, 0, 0}, {0, 3, 1, 0, 0, 0}, {1, 4, 1, 0, 0, 0}}},
    {"TrackName", {{0, 8, 1, 0, 0, 0}, {0, 8, 1, 0, 0, 1}, {0, 8, 1, 0, 0, 1}, {0, 8, 1, 0, 0, 1}}},
    {"InstrumentName", {{0, 7, 2, 12, 0, 1}, {0, 7, 2, 12, 0, 1}, {0, 7, 2, 12, 0, 1}, {0, 7, 2, 12, 0, 1}}},
    {"Dedication", {{1, 1, 1, 0, 0, 0}, {0, 0, 20, 16, 13, 0}, {2, 2, 12, 16, 13, 0}, {1, 1, 1, 0, 0, 0}}},
    {"Title", {{1, 1, 4, 7, 0, 0}, {0, 0, 20, 7, 13, 0}, {2, 2, 12, 7, 13, 0}, {1, 1, 4, 7, 0, 0}}},
    {"SubTitle", {{1, 1, 4, 8, 0, 0}, {0, 0, 20, 8, 13, 0}, {2, 2, 12, 8, 13, 0}, {1, 1, 4, 8, 0, 0}}},
    {"Composer", {{2, 6, 1, 0, 0, 0}, {0, 3, 2, 1, 0, 0}, {0, 3, 2, 1, 0, 0}, {1, 1, 4, 9, 0, 0}}},
    {"Arranger", {{2, 6, 4, 10, 0, 0}, {0, 3, 2, 12, 0, 0}, {0, 3, 2, 12, 0, 0}, {1, 1, 4, 10, 0, 0}}},
    {"TextAuthor", {{0, 7, 1, 0, 0, 0}, {0, 3, 2, 10, 0, 0}, {0, 3, 2, 10, 0, 0}, {1, 1, 4, 11, 0, 0}}},
    {"MetricScheme", {{2, 5, 1, 0, 0, 0}, {2, 5, 1, 0, 0, 0}, {2, 5, 1, 0, 0, 0}, {2, 5, 1, 0, 0, 0}}},
    {"Tune", {{2, 5, 2, 19, 0, 0}, {2, 5, 2, 19, 0, 0}, {2, 5, 2, 19, 0, 0}, {2, 5, 2, 19, 0, 0}}},
    {"Quote", {{1, 1, 4, 9, 0, 0}, {0, 0, 20, 9, 13, 0}, {2, 2, 12, 9, 18, 0}, {1, 1, 4, 12, 0, 0}}},
    {"Verse", {{1, 1, 4, 17, 0, 0}, {0, 0, 20, 9, 17, 0}, {2, 2, 12, 9, 13, 0}, {1, 1, 4, 17, 0, 0}}},
    {"SubjectHeader", {{0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {2, 2, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}}},
    {"OpusNumber", {{0, 0, 4, 16, 0, 0}, {0, 0, 4, 16, 0, 0}, {2, 2, 4, 16, 0, 0}, {0, 0, 4, 16, 0, 0}}},
};
// The order Pop writes them, as indices into kChoices.
const int kPopOrder[15] = {3, 4, 5, 6, 7, 8, 11, 12, 1, 2, 13, 14, 0, 9, 10};

}  // namespace

// The order is fixed by the rows of Choice::v and by InitTitlePage's test for index 3. An index
// outside 0 to 3 yields the Classic key instead of null.
const char* MCLayoutMgr::StyleKey(int i) {
  static const char* const keys[4] = {
      "PlugIns\\Views\\Music Score\\Layout\\Classic", "PlugIns\\Views\\Music Score\\Layout\\HymnLeft",
      "PlugIns\\Views\\Music Score\\Layout\\HymnRight", "PlugIns\\Views\\Music Score\\Layout\\Pop"};
  return i >= 0 && i < 4 ? keys[i] : keys[0];
}

// Flag 1 selects the page list from the start although both lists are still empty, so
// GetSelectedLayout returns null until a layout is added or loaded.
MCLayoutMgr::MCLayoutMgr() : m_pStaff(nullptr), m_nCurrent(0), m_nCurrentTrack(TRACK_LAYOUT_INDEX), m_byFlags(1) {
  LoadPreferences();
  OnInitialUpdate();
  InitTitlePage();
}

MCLayoutMgr::~MCLayoutMgr() {
  SavePreferences();
  m_aTrackLayouts.RemoveAll();
  m_aLayouts.RemoveAll();
}

// Stored preferences are hand-editable: values that would index past the
// staff-size table or give no system or measure on a page are clamped.
void MCLayoutMgr::LoadPreferences() {
  // Only the lower end is limited: a stored 0 becomes 1, while large values pass.
  s_nMeasures = std::max(1, LoadIntPreference(kNotation, "MeasuresPerLine", 3));
  // A page holds as many systems as fit, up to this many.
  s_nSystems = std::clamp(LoadIntPreference(kNotation, "SystemsPerPage", 16), 1, 1023);
  // Clamped before the cast: a stored -1 would otherwise turn into 255 as a byte and point far
  // past the eight factors.
  s_byStaffSize = (BYTE)std::clamp(LoadIntPreference(kNotation, "StaffSize", 2), 0, 7);
  s_rMarginLeft.bottom = Twips(LoadFloatPreference(kScore, "MarginBottom", 0.5f));
  s_rMarginLeft.left = Twips(LoadFloatPreference(kScore, "MarginLeft", 0.792f));
  // Negated because it is measured inward from the right edge: 0.75 inch is stored as -1080.
  s_rMarginLeft.right = -Twips(LoadFloatPreference(kScore, "MarginRight", 0.75f));
  s_rMarginLeft.top = -Twips(LoadFloatPreference(kScore, "MarginTop", 0.5f));
  s_rMarginRight.bottom = Twips(LoadFloatPreference(kScore, "RightMarginBottom", 0.5f));
  // The default left margin of side 1 is wider than that of side 0: 1500 twips against 1140.
  s_rMarginRight.left = Twips(LoadFloatPreference(kScore, "RightMarginLeft", 1.042f));
  s_rMarginRight.right = -Twips(LoadFloatPreference(kScore, "RightMarginRight", 0.75f));
  s_rMarginRight.top = -Twips(LoadFloatPreference(kScore, "RightMarginTop", 0.5f));
  s_ptIndent.x = Twips(LoadFloatPreference(kScore, "IndentX", 0.75f));
  // Room above the first system for the title and the tempo mark.
  s_ptIndent.y = -Twips(LoadFloatPreference(kScore, "IndentY", 0.5f));
  s_nMeasureWidth.store(LoadIntPreference(kNotation, "MeasureWidth", 30), std::memory_order_relaxed);
  // Room above and below each staff, in staff spaces: five between two staves.
  s_byStaffLedgerAbove = (BYTE)LoadIntPreference(kNotation, "StaffLedgerAbove", 3);
  s_byStaffLedgerBelow = (BYTE)LoadIntPreference(kNotation, "StaffLedgerBelow", 2);
  s_byStaffLedgerBetween = (BYTE)LoadIntPreference(kNotation, "StaffLedgerBetween", 5);
  s_byStaffAbove = (BYTE)LoadIntPreference(kNotation, "StaffAbove", 3);
  s_byStaffBelow = (BYTE)LoadIntPreference(kNotation, "StaffBelow", 3);
  s_byStaffLyricBelow = (BYTE)LoadIntPreference(kNotation, "StaffLyricBelow", 3);
  s_byStaffLyricAbove = (BYTE)LoadIntPreference(kNotation, "StaffLyricAbove", 2);
}

// Written only when it differs from the stored one: a manager goes with every
// document closed and every copy of a conductor staff's data, and each write
// has the whole profile written to its file again.
void MCLayoutMgr::SavePreferences() {
  const int width = s_nMeasureWidth.load(std::memory_order_relaxed);
  // The default passed in is the width with its lowest bit flipped, so it can never equal the
  // width. With nothing stored and a width of 30 the load returns 31, the test sees a difference
  // and the value gets written.
  if (LoadIntPreference(kNotation, "MeasureWidth", width ^ 1) != width)
    SaveIntPreference(kNotation, "MeasureWidth", width);
}

// Despite the name the result is a factor, not a percentage: size 2 reads StaffSizePercent2 and
// falls back to 0.92, and a stored 92 would be cut to 4. Sizes above 7 are treated as 7.
float MCLayoutMgr::GetDefaultStaffSizePercentage(BYTE size) {
  if (size > 7) size = 7;
  CString key;
  key.Format("StaffSizePercent%d", (int)size);
  // A factor outside 0.25..4 would shrink fonts to nothing or blow them up.
  return std::clamp(LoadFloatPreference(kScore, key, kStaffFactors[size]), 0.25f, 4.0f);
}

// Converts the device's pixel measures to twips, with vertical values negated. At 600 dpi a page
// 5100 pixels wide gives 5100 * 1440 / 600 = 12240, or 8.5 inches.
void MCLayoutMgr::ReadPrinterMetrics(CDC* dc, CSize& page, CSize& offset, CSize& print) {
  const int x = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 0;
  const int y = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
  // With no context or no usable resolution there is nothing to divide by, so US Letter is assumed
  // with a quarter-inch unprintable edge: 12240 - 2 * 360 = 11520 wide and 15840 - 2 * 360 = 15120
  // high.
  if (x <= 0 || y <= 0) {
    page = CSize(12240, -15840);
    offset = CSize(360, -360);
    print = CSize(11520, -15120);
    return;
  }
  page = CSize(MulDiv(dc->GetDeviceCaps(PHYSICALWIDTH), 1440, x), -MulDiv(dc->GetDeviceCaps(PHYSICALHEIGHT), 1440, y));
  offset =
      CSize(MulDiv(dc->GetDeviceCaps(PHYSICALOFFSETX), 1440, x), -MulDiv(dc->GetDeviceCaps(PHYSICALOFFSETY), 1440, y));
  print = CSize(MulDiv(dc->GetDeviceCaps(HORZRES), 1440, x), -MulDiv(dc->GetDeviceCaps(VERTRES), 1440, y));
}

int MCLayoutMgr::OnInitialUpdate() {
  CSize page, offset, print;
  CWinApp* app = AfxGetApp();
  PRINTDLG pd = {};
  CDC dc;
  // The steps depend on each other from left to right; if one fails, the Letter fallback is used,
  // so a machine without a printer still gets a page size.
  if (app && app->GetPrinterDeviceDefaults(&pd) && app->CreatePrinterDC(dc))
    ReadPrinterMetrics(&dc, page, offset, print);
  else
    ReadPrinterMetrics(nullptr, page, offset, print);
  // A device that reports no physical page leaves the previous static sizes untouched; the metrics
  // are stored together or not at all.
  if (page.cx == 0 && page.cy == 0) return -1;
  s_sizePage = page;
  s_sizePrintOffset = offset;
  s_sizePrint = print;
  return 0;
}

// Refreshes the shared metrics from the given context and returns a mask of what changed: 2 page,
// 0x10 offset, 8 printable area, with bit 1 set in every case. A new page and printable area with
// the same offset give 1 + 2 + 8 = 11. A null context compares against the Letter fallback.
BYTE MCLayoutMgr::CalculateMargins(CDC* dc) {
  CSize page, offset, print;
  ReadPrinterMetrics(dc, page, offset, print);
  BYTE result = 1;
  if (page != s_sizePage) {
    s_sizePage = page;
    result |= 2;
  }
  if (offset != s_sizePrintOffset) {
    s_sizePrintOffset = offset;
    result |= 0x10;
  }
  if (print != s_sizePrint) {
    s_sizePrint = print;
    result |= 8;
  }
  return result;
}

// A first pass only counts the absent styles, so that the progress display gets its length and
// nothing is shown when all four exist.
void MCLayoutMgr::InitTitlePage() {
  int missing = 0;
  bool absent[4];
  for (int i = 0; i < 4; ++i) {
    MCRegistry reg;
    absent[i] = !reg.OpenAppKey(StyleKey(i), 0);
    if (absent[i]) ++missing;
  }
  if (missing == 0) return;
  CWinApp* app = AfxGetApp();
  if (app) app->BeginWaitCursor();
  MCProgressBegin("Initializing layouts for the first time", 0, missing);
  for (int i = 0; i < 4; ++i) {
    MCRegistry reg;
    // A style whose key opens is skipped, which keeps the choices already stored under it.
    if (reg.OpenAppKey(StyleKey(i), 0)) continue;
    CString style = StyleKey(i);
    for (int k = 0; k < 15; ++k) {
      // Only the order of writing changes for Pop: its first item is kPopOrder[0] = 3, Dedication.
      // The values still come from row i of that item.
      const Choice& c = kChoices[i == 3 ? kPopOrder[k] : k];
      CString text = c.text;
      AddChoice(style, text, c.v[i][0], c.v[i][1], c.v[i][2], c.v[i][3], c.v[i][4], c.v[i][5]);
    }
    MCProgressStep();
  }
  MCProgressEnd();
  if (app) app->EndWaitCursor();
}

void MCLayoutMgr::AddChoice(CString& style, CString& text, BYTE justification, BYTE location, BYTE relationType,
                            BYTE vertRelation, BYTE horzRelation, int hidden) {
  CString key;
  key.Format("%s\\%s", (LPCTSTR)style, (LPCTSTR)text);
  MCRegistry reg;
  // The old key is removed first so that no value from an earlier write stays under it.
  reg.DeleteAppKey(key);
  if (!reg.CreateAppKey(key)) return;
  const char* names[6] = {"Justification", "Location", "RelationType", "VertRelation", "HorzRelation", "Hidden"};
  // REG_DWORD values are four bytes long, so the byte parameters are widened here before their
  // addresses are passed on.
  const DWORD values[6] = {justification, location, relationType, vertRelation, horzRelation, (DWORD)hidden};
  for (int i = 0; i < 6; ++i)
    RegSetValueEx(reg.GetKey(), names[i], 0, REG_DWORD, (const BYTE*)&values[i], sizeof(DWORD));
  reg.Close();
}

// Appends a page layout and returns its index. For staff size, systems and measures, -1 means the
// shared default. The function adds no page itself, unlike AddDefaultPageLayout.
int MCLayoutMgr::AddLayout(CString name, CArray<int, int&>& visible, int staffSize, int systems, int measures,
                           BYTE type) {
  const int n = GetNumberOfLayouts();
  // The list is full: nothing added, and no index to pretend it was.
  if (n >= MAX_PAGE_LAYOUTS) return -1;
  m_aLayouts.SetSize(n + 1);
  // The list may have moved: its pages point at their layouts.
  for (int i = 0; i < n; ++i) m_aLayouts[i].ReattachPages();
  MCLayout& layout = m_aLayouts[n];
  layout.SetName(name);
  layout.SetLayoutType(type);
  layout.SetVisibleTracks(visible);
  // Values other than -1 are clamped into the factor table: 9 becomes 7 and -2 becomes 0.
  layout.SetStaffSize((BYTE)(staffSize == -1 ? s_byStaffSize : std::clamp(staffSize, 0, 7)));
  layout.SetMeasuresPerSystem(measures == -1 ? s_nMeasures : measures);
  layout.SetSystemsPerPage(systems == -1 ? s_nSystems : systems);
  layout.SetMarginOffsets(s_rMarginLeft, 0);
  layout.SetMarginOffsets(s_rMarginRight, 1);
  return n;
}

// Removal shifts the later layouts down one place, so their indices and addresses change and
// pointers from GetLayout must be fetched again. A bad index removes nothing; either way the
// current count is returned.
int MCLayoutMgr::RemoveLayout(int index) {
  if (index >= 0 && index < GetNumberOfLayouts()) m_aLayouts.RemoveAt(index);
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].ReattachPages();
  return GetNumberOfLayouts();
}

// Empties the page list only. The track layout stays, and GetSelectedLayout then falls back to it.
int MCLayoutMgr::RemoveAll() {
  m_aLayouts.RemoveAll();
  return 0;
}

MCLayout* MCLayoutMgr::GetLayout(int index) {
  return index >= 0 && index < GetNumberOfLayouts() ? &m_aLayouts[index] : nullptr;
}

// Matches by address, not by content. The result does not tell which list matched: 0 can be the
// first page layout or the track layout.
int MCLayoutMgr::FindLayout(MCLayout* layout) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i)
    if (&m_aLayouts[i] == layout) return i;
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i)
    if (&m_aTrackLayouts[i] == layout) return i;
  return -1;
}

// The index is ignored, since the first track layout serves for every track.
MCLayout* MCLayoutMgr::GetTrackLayout(int) { return m_aTrackLayouts.GetSize() ? &m_aTrackLayouts[0] : nullptr; }

// A page index that no longer names a layout falls through to the track layout, so the result is
// null only when that is absent as well.
MCLayout* MCLayoutMgr::GetSelectedLayout() {
  if ((m_byFlags & 1) && m_nCurrent >= 0 && m_nCurrent < GetNumberOfLayouts()) return &m_aLayouts[m_nCurrent];
  return GetTrackLayout(0);
}

// Returns the stored index unchecked, so it can name a page layout even while GetSelectedLayout is
// falling back to the track layout.
BYTE MCLayoutMgr::GetSelectedLayoutIndex() const { return (BYTE)((m_byFlags & 1) ? m_nCurrent : m_nCurrentTrack); }

// Goes through the installed function pointer; while none is installed, or without a target,
// nothing is marked.
void MCLayoutMgr::MarkConductorDirty(ECBase* target) {
  static const BYTE kinds[4] = {8, 9, 11, 10};  // frame, position, assemble, collision
  if (target && s_pfnMarkDirty) s_pfnMarkDirty(target, kinds, 4);
}

// Switches to a page layout and returns 1 if the selection changed, 0 if it was already selected
// or was refused. Fonts and display data are renewed only when the staff size differs, since that
// costs a walk over the score.
int MCLayoutMgr::SelectLayout(int index) {
  if ((m_byFlags & 1) && index == m_nCurrent) return 0;
  MCLayout* old = GetSelectedLayout();
  if (!old) {
    m_byFlags |= 1;
    return 0;
  }
  // An index naming no page layout would select nothing; refused.
  if (index < 0 || index >= GetNumberOfLayouts()) return 0;
  const BYTE oldSize = old->GetStaffSize();
  m_byFlags |= 1;
  m_nCurrent = index;
  MCLayout& now = m_aLayouts[index];
  if (now.GetStaffSize() == oldSize) return 1;
  now.PrepareFonts();
  // Starts at an ancestor of the staff, so the walk reaches beyond the single staff that
  // SelectTrackLayout marks.
  if (m_pStaff) MarkConductorDirty(m_pStaff->GetAncestor(15, -1));
  return 1;
}

int MCLayoutMgr::SelectTrackLayout(int index) {
  if (!(m_byFlags & 1) && index == m_nCurrentTrack) return 0;
  MCLayout* old = GetSelectedLayout();
  if (!old) {
    m_byFlags &= ~1;
    return 0;
  }
  const BYTE oldSize = old->GetStaffSize();
  m_byFlags &= ~1;
  // The argument serves only for the early exit above; whatever was asked for, the one track
  // layout is selected.
  m_nCurrentTrack = TRACK_LAYOUT_INDEX;
  MCLayout* now = GetTrackLayout(0);
  if (!now || now->GetStaffSize() == oldSize) return 1;
  now->PrepareFonts();
  if (m_pStaff) MarkConductorDirty(m_pStaff);
  return 1;
}

void MCLayoutMgr::SetUpdatePages(int on) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].SetUpdatePages(on);
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].SetUpdatePages(on);
}

void MCLayoutMgr::SetUpdateTracks(int on) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].SetUpdateTracks(on);
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].SetUpdateTracks(on);
}

void MCLayoutMgr::SetUpdateLyricBlocks(int on) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].SetUpdateLyricBlocks(on);
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].SetUpdateLyricBlocks(on);
}

// Bit 2 of the flags holds the mode, leaving the page or track selection in bit 1 alone.
void MCLayoutMgr::SetXRayMode(int on) {
  m_byFlags = (BYTE)(on ? m_byFlags | 2 : m_byFlags & ~2);
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].ShowMarginRect(on);
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].ShowMarginRect(on);
}

// Sets the track list to exactly one layout with one system per page, no indent and all tracks
// visible. A negative track count is taken as zero.
int MCLayoutMgr::AddDefaultTrackLayout(int tracks, int) {
  m_aTrackLayouts.SetSize(1);
  MCLayout& layout = m_aTrackLayouts[0];
  layout.AddPage(1, 1, -1, 0);
  CArray<int, int&> visible;
  visible.SetSize(std::max(tracks, 0));
  for (int i = 0; i < (int)visible.GetSize(); ++i) visible[i] = 1;
  layout.SetVisibleTracks(visible);
  layout.SetName("Track Layout 1");
  layout.SetLayoutType(1);
  layout.SetMarginOffsets(s_rMarginLeft, 0);
  layout.SetFirstSystemIndent(CPoint(0, 0));
  layout.SetSystemsPerPage(1);
  if (MCPage* page = layout.GetPage(0, 0)) {
    page->SetVisibleTracks(visible);
    // The page needs its layout's address and a start time of zero.
    page->AttachLayout(&layout);
    MCTime zero = MCTime::TimeZero();
    page->SetTime(&zero);
  }
  return 0;
}

// Sets the page list to one layout showing all tracks, with its systems, measures, margins, indent
// and staff size taken from the shared settings. Those must be loaded first, which the constructor
// does.
int MCLayoutMgr::AddDefaultPageLayout(int tracks, int) {
  m_aLayouts.SetSize(1);
  MCLayout& layout = m_aLayouts[0];
  layout.AddPage(1, 0, -1, 0);
  CArray<int, int&> visible;
  visible.SetSize(std::max(tracks, 0));
  for (int i = 0; i < (int)visible.GetSize(); ++i) visible[i] = 1;
  layout.SetVisibleTracks(visible);
  layout.SetName("Full Score");
  layout.SetLayoutType(0);
  layout.SetSystemsPerPage(s_nSystems);
  layout.SetMeasuresPerSystem(s_nMeasures);
  layout.SetMarginOffsets(s_rMarginLeft, 0);
  layout.SetMarginOffsets(s_rMarginRight, 1);
  layout.SetFirstSystemIndent(s_ptIndent);
  layout.SetStaffSize(s_byStaffSize);
  return 0;
}

void MCLayoutMgr::AddStaff(int index, int count) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i) {
    // The last argument is 1 for the first page layout alone; the others get 0.
    m_aLayouts[i].AddStaff(index, count, i == 0 ? 1 : 0);
    m_aLayouts[i].SetUpdatePages(1);
    m_aLayouts[i].SetUpdateTracks(1);
  }
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) {
    MCLayout& layout = m_aTrackLayouts[i];
    // Stays 1 only if every present track is visible, or if there are none: 1, 0, 1 gives 0.
    int all = 1;
    for (int j = 0; j < (int)layout.GetVisibleTracks().GetSize(); ++j) all = all && layout.GetVisibleTracks()[j];
    layout.AddStaff(index, count, all);
    layout.SetUpdatePages(1);
    layout.SetUpdateTracks(1);
  }
}

void MCLayoutMgr::RemoveStaff(int index) {
  for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].RemoveStaff(index);
  for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].RemoveStaff(index);
}

// Both directions use the same order: a count and its page layouts, then a count and its track
// layouts. Changing it would make stored documents unreadable.
void MCLayoutMgr::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_aLayouts.GetSize());
    for (int i = 0; i < GetNumberOfLayouts(); ++i) m_aLayouts[i].Serialize(ar);
    ar.WriteCount((DWORD_PTR)m_aTrackLayouts.GetSize());
    for (int i = 0; i < (int)m_aTrackLayouts.GetSize(); ++i) m_aTrackLayouts[i].Serialize(ar);
    return;
  }
  try {
    // A layout takes at least 90 bytes; the page-layout list holds 101 at most.
    for (CArray<MCLayout, MCLayout&>* list : {&m_aLayouts, &m_aTrackLayouts}) {
      const DWORD_PTR n = ar.ReadCount();
      ar.CheckCount(n, 90);
      // Checked before SetSize, so a damaged count ends the load instead of sizing the array.
      if (n > (DWORD_PTR)MAX_PAGE_LAYOUTS) AfxThrowArchiveException(CArchiveException::genericException);
      // Emptying the list first makes SetSize build new layouts, so nothing from before the load
      // carries over.
      list->RemoveAll();
      list->SetSize((INT_PTR)n);
      for (DWORD_PTR i = 0; i < n; ++i) (*list)[(INT_PTR)i].Serialize(ar);
      // Done after the array has its final size, so the addresses given to the pages stay valid.
      for (DWORD_PTR i = 0; i < n; ++i) (*list)[(INT_PTR)i].ReattachPages();
    }
  } catch (...) {
    // A failure in either list clears both, even if the page layouts had loaded, so no half-read
    // state remains; the exception then goes on to the caller.
    m_aLayouts.RemoveAll();
    m_aTrackLayouts.RemoveAll();
    throw;
  }
}
