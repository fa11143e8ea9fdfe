// The layout manager and its layouts: defaults and preferences, the layout
// lists and their selection, the title-page style trees in the registry, page
// geometry, margins and the six font descriptions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "display_support.h"
#include "grafton/DCsvBase.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/registry/MCRegistry.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/states/Preferences.h"
#include "platform/dialogs.h"
#include "platform/framework.h"

namespace {

const char kScore[] = "\\PlugIns\\Views\\Music Score";
const char kNotation[] = "Settings\\Notation";

// Each test starts with an empty profile and registry, Letter paper and 96
// pixels per inch.
class LayoutTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCRegistry::s_strAppKey.Empty();
    MCLayoutMgr::SetPixelsPerInch(96);
    s_marked.clear();
    MCLayoutMgr::s_pfnMarkDirty = &Mark;
  }
  void TearDown() override {
    MCLayoutMgr::s_pfnMarkDirty = &MCLayoutMgr::MarkDisplayDataDirty;
    MCRegistry::s_strAppKey.Empty();
    ProfileTest::TearDown();
  }
  static void Mark(ECBase*, const BYTE* kinds, int n) {
    for (int i = 0; i < n; ++i) s_marked.push_back(kinds[i]);
  }
  static void Visible(CArray<int, int&>& a, int n) {
    a.SetSize(n);
    for (int i = 0; i < n; ++i) a[i] = 1;
  }
  static DWORD StyleValue(const char* style, const char* text, const char* name) {
    CString key;
    key.Format("%s\\%s", style, text);
    MCRegistry reg;
    if (!reg.OpenAppKey(key, 0)) return 0xDEAD;
    DWORD v = 0, type = 0, size = 4;
    const LONG rc = RegQueryValueEx(reg.GetKey(), name, nullptr, &type, (BYTE*)&v, &size);
    return rc == ERROR_SUCCESS ? v : 0xBEEF;
  }
  static std::vector<BYTE> s_marked;
};
std::vector<BYTE> LayoutTest::s_marked;

}  // namespace

TEST_F(LayoutTest, ManagerDefaultsFromAnEmptyProfile) {
  MCLayoutMgr mgr;
  EXPECT_EQ(CRect(1140, -720, -1080, 720), MCLayoutMgr::GetDefaultMarginOffsets(4));
  EXPECT_EQ(CRect(1500, -720, -1080, 720), MCLayoutMgr::GetDefaultMarginOffsets(3));
  EXPECT_EQ(CPoint(1080, -720), MCLayoutMgr::GetDefaultFirstSystemIndent());
  EXPECT_EQ(2, MCLayoutMgr::GetDefaultStaffSize());
  EXPECT_EQ(16, MCLayoutMgr::GetDefaultSystemsPerPage());  // as many as fit, up to 16
  EXPECT_EQ(3, MCLayoutMgr::GetDefaultMeasuresPerSystem());
  EXPECT_EQ(30, MCLayoutMgr::GetDefaultMeasureWidth());
  EXPECT_EQ(5, MCLayoutMgr::GetDefaultLedgerSpaceBetween());
  EXPECT_EQ(2, MCLayoutMgr::GetDefaultLyricAbove());
  // No printer in the tests: Letter.
  EXPECT_EQ(CSize(12240, -15840), MCLayoutMgr::GetPageSize());
  EXPECT_EQ(CSize(360, -360), MCLayoutMgr::GetPrintOffset());
  EXPECT_EQ(CSize(11520, -15120), MCLayoutMgr::GetPrintSize());
  EXPECT_EQ(nullptr, mgr.GetSelectedLayout());
  EXPECT_EQ(0, mgr.GetSelectedLayoutIndex());
  EXPECT_TRUE(mgr.IsPageMode());
  EXPECT_FALSE(mgr.IsXRayMode());
  EXPECT_NEAR(0.92f, MCLayoutMgr::GetDefaultStaffSizePercentage(2), 1e-6);
}

// Hand-edited preferences that would index past the staff-size table, give a
// page no system or a system no measure, or scale fonts to nothing.
TEST_F(LayoutTest, PreferencesAreClamped) {
  struct Case {
    int staffSize, systems, measures;
    float factor;
    int wantStaff, wantSystems, wantMeasures;
    float wantFactor;
  };
  const Case cases[] = {
      {9, 0, 0, 10.0f, 7, 1, 1, 4.0f},
      {-1, 5000, -3, 0.01f, 0, 1023, 1, 0.25f},
      {255, -7, 12, 1.5f, 7, 1, 12, 1.5f},
      {5, 1023, 1, 0.25f, 5, 1023, 1, 0.25f},
  };
  for (const Case& c : cases) {
    SaveIntPreference(kNotation, "StaffSize", c.staffSize);
    SaveIntPreference(kNotation, "SystemsPerPage", c.systems);
    SaveIntPreference(kNotation, "MeasuresPerLine", c.measures);
    SaveFloatPreference(kScore, "StaffSizePercent3", c.factor);
    MCLayoutMgr::LoadPreferences();
    EXPECT_EQ(c.wantStaff, MCLayoutMgr::GetDefaultStaffSize()) << c.staffSize;
    EXPECT_EQ(c.wantSystems, MCLayoutMgr::GetDefaultSystemsPerPage()) << c.systems;
    EXPECT_EQ(c.wantMeasures, MCLayoutMgr::GetDefaultMeasuresPerSystem()) << c.measures;
    EXPECT_FLOAT_EQ(c.wantFactor, MCLayoutMgr::GetDefaultStaffSizePercentage(3)) << c.factor;
  }
  // Sizes past the table take the smallest factor instead of reading beyond it.
  EXPECT_FLOAT_EQ(0.46f, MCLayoutMgr::GetDefaultStaffSizePercentage(200));
  // Inches to twips truncate toward zero; top and right are negated.
  SaveFloatPreference(kScore, "MarginLeft", 1.0f);
  SaveFloatPreference(kScore, "RightMarginTop", 0.25f);
  SaveFloatPreference(kScore, "IndentY", 2.0f);
  MCLayoutMgr::LoadPreferences();
  EXPECT_EQ(1440, MCLayoutMgr::GetDefaultMarginOffsets(0).left);
  EXPECT_EQ(-360, MCLayoutMgr::GetDefaultMarginOffsets(1).top);
  EXPECT_EQ(-2880, MCLayoutMgr::GetDefaultFirstSystemIndent().y);
}

TEST_F(LayoutTest, MeasureWidthIsWrittenBackOnDestruction) {
  {
    MCLayoutMgr mgr;
    MCLayout::SetMeasureWidth(44);
  }
  EXPECT_EQ(44, LoadIntPreference(kNotation, "MeasureWidth", 0));
}

// A manager goes with every closed document and every copy of a conductor
// staff's data: one that leaves the width as stored has the profile's file
// written again by none of them.
TEST_F(LayoutTest, AnUnchangedMeasureWidthLeavesTheProfileFileAlone) {
  { MCLayoutMgr first; }
  ASSERT_TRUE(PfProfileFlush());
  const std::string file = m_folder + "/DisplayTests.reg";
  struct stat before {};
  ASSERT_EQ(0, ::stat(file.c_str(), &before));
  { MCLayoutMgr second; }
  ASSERT_TRUE(PfProfileFlush());
  struct stat after {};
  ASSERT_EQ(0, ::stat(file.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);  // written whole to a new file when written
  EXPECT_EQ(30, LoadIntPreference(kNotation, "MeasureWidth", 0));
}

TEST_F(LayoutTest, AddLayoutStopsAt101) {
  MCLayoutMgr mgr;
  CArray<int, int&> visible;
  Visible(visible, 3);
  for (int i = 0; i < 101; ++i) ASSERT_EQ(i, mgr.AddLayout("Part", visible, -1, -1, -1, 0));
  // A full list adds nothing and says so.
  EXPECT_EQ(-1, mgr.AddLayout("One more", visible, -1, -1, -1, 0));
  EXPECT_EQ(101, mgr.GetNumberOfLayouts());

  MCLayout* first = mgr.GetLayout(0);
  EXPECT_EQ(CString("Part"), first->GetName());
  EXPECT_EQ(0, first->GetLayoutType());
  EXPECT_EQ(3, first->GetVisibleTracks().GetSize());
  EXPECT_EQ(2, first->GetStaffSize());
  EXPECT_EQ(16, first->GetSystemsPerPage());
  EXPECT_EQ(3, first->GetMeasuresPerSystem());
  EXPECT_EQ(CRect(1140, -720, -1080, 720), first->GetMarginOffsets(0));
  EXPECT_EQ(CRect(1500, -720, -1080, 720), first->GetMarginOffsets(1));
  EXPECT_EQ(CPoint(0, 0), first->GetFirstSystemIndent());
  EXPECT_EQ(nullptr, mgr.GetLayout(101));
  EXPECT_EQ(100, mgr.FindLayout(mgr.GetLayout(100)));
  MCLayout stranger;
  EXPECT_EQ(-1, mgr.FindLayout(&stranger));
  EXPECT_EQ(100, mgr.RemoveLayout(5));
  EXPECT_EQ(100, mgr.RemoveLayout(100));  // past the end: nothing removed
  EXPECT_EQ(0, mgr.RemoveAll());
}

TEST_F(LayoutTest, SelectLayout) {
  MCLayoutMgr mgr;
  CArray<int, int&> visible;
  Visible(visible, 2);
  // No layout yet: nothing selected, page mode kept.
  EXPECT_EQ(0, mgr.SelectLayout(1));
  EXPECT_EQ(0, mgr.SelectTrackLayout(7));
  EXPECT_FALSE(mgr.IsPageMode());
  EXPECT_EQ(0, mgr.SelectLayout(0));
  EXPECT_TRUE(mgr.IsPageMode());

  mgr.AddLayout("Full Score", visible, 2, -1, -1, 0);
  mgr.AddLayout("Same size", visible, 2, -1, -1, 0);
  mgr.AddLayout("Small", visible, 5, -1, -1, 0);
  mgr.GetTrackLayouts().SetSize(1);
  mgr.GetTrackLayout(0)->SetStaffSize(5);
  std::unique_ptr<ECConductorStaff> staff(new ECConductorStaff);
  mgr.Attach(staff.get());
  mgr.GetTrackLayout(0)->SetStaffSize(2);

  struct Step {
    bool track;
    int index;
    int want;
    int wantSelected;
    bool fontsPrepared;
  };
  const Step steps[] = {
      {false, 0, 0, 0, false},     // already selected
      {false, 1, 1, 1, false},     // same staff size: nothing dirtied
      {false, 3, 0, 1, false},     // no such layout: refused, nothing changed
      {false, -1, 0, 1, false},    // refused
      {false, 2, 1, 2, true},      // another staff size: fonts prepared
      {true, 55, 1, 101, true},    // any index names the track layout (size 2)
      {true, 101, 0, 101, false},  // already selected
      {false, 0, 1, 0, false},     // same size 2
  };
  for (const Step& s : steps) {
    MCMusicFont::GetMusicFont()->SetExtentDirty(0, 4);
    const int got = s.track ? mgr.SelectTrackLayout(s.index) : mgr.SelectLayout(s.index);
    EXPECT_EQ(s.want, got) << s.track << " " << s.index;
    EXPECT_EQ(s.wantSelected, mgr.GetSelectedLayoutIndex()) << s.index;
    EXPECT_EQ(s.fontsPrepared, MCMusicFont::GetMusicFont()->IsExtentDirty(0) != 0) << s.index;
  }
  // The track layout of another size dirtied the conductor staff's display
  // data: frame, position, assemble, collision. The page layout of another
  // size finds no conductor above a lone staff and marks nothing.
  EXPECT_EQ(std::vector<BYTE>({8, 9, 11, 10}), s_marked);
  EXPECT_EQ(mgr.GetLayout(0), mgr.GetSelectedLayout());
}

TEST_F(LayoutTest, TitleStyleTreesAreWrittenOnce) {
  { MCLayoutMgr mgr; }
  const char* classic = MCLayoutMgr::StyleKey(0);
  const char* hymnRight = MCLayoutMgr::StyleKey(2);
  const char* pop = MCLayoutMgr::StyleKey(3);
  EXPECT_EQ(1u, StyleValue(classic, "Copyright", "Justification"));
  EXPECT_EQ(4u, StyleValue(classic, "Copyright", "Location"));
  EXPECT_EQ(12u, StyleValue(hymnRight, "Dedication", "RelationType"));
  EXPECT_EQ(18u, StyleValue(hymnRight, "Quote", "HorzRelation"));
  EXPECT_EQ(1u, StyleValue(pop, "TrackName", "Hidden"));
  EXPECT_EQ(19u, StyleValue(pop, "Tune", "VertRelation"));

  // A user's change survives the next manager: all four keys exist.
  {
    CString key;
    key.Format("%s\\Title", classic);
    MCRegistry reg;
    ASSERT_TRUE(reg.OpenAppKey(key, 0));
    DWORD v = 2;
    RegSetValueEx(reg.GetKey(), "Justification", 0, REG_DWORD, (const BYTE*)&v, 4);
  }
  { MCLayoutMgr mgr; }
  EXPECT_EQ(2u, StyleValue(classic, "Title", "Justification"));

  // The layout reads its style; flip pages picks the right-hand hymn.
  MCLayout layout;
  EXPECT_EQ(2, layout.GetTextJustification(8));
  EXPECT_EQ(6, layout.GetPageLocation(10));
  layout.SetTitlePageStyle(1);
  layout.SetFlipPages(1);
  BYTE type = 0, related = 0;
  EXPECT_EQ(1, layout.GetHorzRelation(17, type, related));
  EXPECT_EQ(12, type);
  EXPECT_EQ(18, related);
  EXPECT_EQ(1, layout.GetVertRelation(8, type, related));
  EXPECT_EQ(7, related);
  // A kind without a subkey reads as nothing.
  EXPECT_EQ(0, layout.GetTextJustification(2));
  EXPECT_EQ(0, layout.GetVertRelation(2, type, related));
}

TEST_F(LayoutTest, NewLayoutAndCopy) {
  MCLayout a;
  EXPECT_EQ(2, a.GetStaffSize());
  EXPECT_EQ(2, a.GetLayoutType());
  EXPECT_EQ(1, a.GetDisplayMeasureNum());
  EXPECT_EQ(1, a.GetDisplayPageNum());
  EXPECT_EQ(1, a.GetDisplayKeysClefs());
  EXPECT_EQ(1, a.GetDisplayCourtesyKeysClefs());
  EXPECT_EQ(1, a.GetPaperSize());
  EXPECT_EQ(1, a.GetPageStart());
  EXPECT_EQ(1, a.GetMeasureCount());
  EXPECT_EQ(0x0FC0, a.GetStateFlags());
  EXPECT_EQ(3, a.GetLedgerSpaceAbove());

  a.SetName("Copy me");
  a.SetPaginate(1);
  a.SetMultiRests(3);  // low bit only
  a.SetPageNumLocation(7);
  a.SetViewStyle(2);
  a.SetUpdatePages(1);
  a.ShowMarginRect(1);
  MCLayout::TILES t = {2, 3};
  a.SetTileArrangment(t);
  MCLayout b(a);
  EXPECT_EQ(CString("Copy me"), b.GetName());
  EXPECT_EQ(0, b.IsPaginate());
  EXPECT_EQ(1, b.GetMultiRests());
  EXPECT_EQ(3, b.GetPageNumLocation());
  EXPECT_EQ(0, b.GetViewStyle());
  EXPECT_EQ(0, b.IsUpdatePages());
  EXPECT_EQ(1, b.IsMarginRect());
  EXPECT_EQ(2, b.GetTileArrangment().nColumns);
  EXPECT_EQ(3, b.GetTileArrangment().nRows);
}

TEST_F(LayoutTest, PageGeometry) {
  MCLayoutMgr mgr;
  MCLayout layout;
  layout.SetLayoutType(0);
  EXPECT_EQ(CSize(12240 + 1440, -15840 - 1440), layout.GetBackgroundSize());
  MCLayout::TILES t = {2, 1};
  layout.SetTileArrangment(t);
  EXPECT_TRUE(layout.IsTiled());
  EXPECT_EQ(CSize(23760, -15840), layout.GetPageSize());
  // Zero or negative tiles would divide by zero later: a page is one sheet at least.
  t = {0, -4};
  layout.SetTileArrangment(t);
  EXPECT_EQ(1, layout.GetTileArrangment().nColumns);
  EXPECT_EQ(1, layout.GetTileArrangment().nRows);
  EXPECT_FALSE(layout.IsTiled());

  const int w = 13680, h = -17280;
  struct Case {
    BYTE style;
    int page;
    CRect want;
  };
  layout.SetNumberOfPages(3);
  const Case cases[] = {
      {0, 2, CRect(0, 2 * h, w, 3 * h)}, {0, -1, CRect(0, 0, w, 3 * h)},    {1, 1, CRect(w, 0, 2 * w, h)},
      {1, -1, CRect(0, 0, 3 * w, h)},    {2, 3, CRect(w, h, 2 * w, 2 * h)}, {2, -1, CRect(0, 0, 2 * w, 2 * h)},
      {9, 4, CRect(0, 0, w, h)},
  };
  for (const Case& c : cases) {
    layout.SetViewStyle(c.style);
    EXPECT_EQ(c.want, layout.GetBackgroundRect(c.page)) << (int)c.style << " " << c.page;
  }
  // Page 3 two per row: right column, second row; its sheet (1, 1) of a tiled page.
  layout.SetViewStyle(2);
  EXPECT_EQ(CRect(720 + w, -720 + h, 720 + w + 12240, -720 + h - 15840), layout.GetPageRect(3, 0, 0));
  EXPECT_EQ(CRect(720 + w + 11520, -720 + h - 15120, 720 + w + 11520 + 12240, -720 + h - 15120 - 15840),
            layout.GetPageRect(3, 1, 1));
  MCLayout track;
  track.SetLayoutType(1);
  track.SetBackgroundSize(CSize(50000, -9000));
  EXPECT_EQ(CRect(0, 0, 50000, -9000), track.GetBackgroundRect(7));
  MCLayout unset;
  EXPECT_EQ(CRect(0, 0, 0, 0), unset.GetBackgroundRect(0));

  t = {2, 2};
  layout.SetTileArrangment(t);
  layout.SetCurrentColumnRowByPhysicalPageNumber(5);
  EXPECT_EQ(0, layout.GetCurrentColumn());
  EXPECT_EQ(0, layout.GetCurrentRow());
  EXPECT_EQ(1, layout.GetCurrentPageIndex());
  layout.SetCurrentColumnRowByPhysicalPageNumber(4);
  EXPECT_EQ(1, layout.GetCurrentColumn());
  EXPECT_EQ(1, layout.GetCurrentRow());
  EXPECT_EQ(0, layout.GetCurrentPageIndex());

  CRect client(0, 0, 1000, 500);
  CSize extent;
  t = {1, 1};
  layout.SetTileArrangment(t);
  layout.CalculateExtentForFitToPage(client, extent);
  EXPECT_EQ(CSize(500, h), extent);
}

TEST_F(LayoutTest, MarginsFlipAndLimits) {
  MCLayoutMgr mgr;
  MCLayout layout;
  layout.SetLayoutType(0);
  CRect left(1000, -700, -900, 600), right(1500, -800, -1000, 900);
  layout.SetMarginOffsets(left, 0);
  layout.SetMarginOffsets(right, 1);
  EXPECT_EQ(left, layout.GetMarginOffsets(0));
  EXPECT_EQ(right, layout.GetMarginOffsets(1));
  layout.SetFlipPages(1);
  EXPECT_EQ(left, layout.GetMarginOffsets(1));
  EXPECT_EQ(right, layout.GetMarginOffsets(2));
  EXPECT_EQ(CRect(1500, -800, 12240 - 1000, -15840 + 900), layout.GetMarginRect(0));

  // Offsets outside the printable area (360 from each edge) are pulled in.
  CRect wide(100, -100, -50, 10);
  layout.SetMarginOffsets(wide, 2);
  EXPECT_EQ(CRect(360, -360, -360, 360), layout.GetMarginOffsets(1));
  CRect abs(400, -500, 12240 - 600, -15840 + 700);
  layout.SetMarginRect(abs, 3);
  EXPECT_EQ(CRect(400, -500, -600, 700), layout.GetMarginOffsets(0));
}

TEST_F(LayoutTest, FontDescriptions) {
  MCLayoutMgr mgr;
  MCLayout layout;
  EXPECT_EQ(nullptr, layout.GetFont(0));
  layout.InitFonts();
  ASSERT_EQ(6, layout.GetNumberOfFonts());
  EXPECT_EQ(CString("Talvoro Classic, -32, 0, 0, 0, 2"), *layout.GetFontString(0));
  EXPECT_EQ(CString("Times New Roman, -12, 0, 1, 0, 1"), *layout.GetFontString(4));
  EXPECT_EQ(0, layout.GetStateFlags() & 0x0FC0);

  // The same description leaves the bit; another sets it.
  std::unique_ptr<CFont> same(layout.GetFont(2));
  layout.SetFont(2, same.get());
  EXPECT_EQ(0, layout.IsFontChanged(2));
  CFont other;
  LOGFONT lf = {};
  lf.lfHeight = -20;
  lf.lfWeight = 700;
  strcpy(lf.lfFaceName, "Arial");
  other.CreateFontIndirect(&lf);
  layout.SetFont(2, &other);
  EXPECT_EQ(1, layout.IsFontChanged(2));
  EXPECT_EQ(CString("Arial, -20, 1, 0, 0, 0"), *layout.GetFontString(2));
  // Only changed fonts reach their font objects; the music font's answer is 1.
  EXPECT_EQ(0, layout.UpdateFonts(0));
  EXPECT_EQ(0, layout.IsFontChanged(2));
  EXPECT_EQ(-15, MCLyricFont::GetLyricFont()->GetFontPointSize(1440));  // -20 px at 96 ppi
  layout.DirtyFont(0, 1);
  EXPECT_EQ(1, layout.UpdateFonts(0));
  EXPECT_EQ(1, layout.UpdateFonts(1));
  layout.SetFont(9, &other);  // no such type: nothing
  layout.SetFont(3, nullptr);

  // A garbled description falls back field by field.
  MCLayout garbled;
  garbled.InitFonts();
  CFont g;
  LOGFONT glf = {};
  strcpy(glf.lfFaceName, "X, y, 1");
  g.CreateFontIndirect(&glf);
  garbled.SetFont(3, &g);  // "X, y, 1, 0, 0, 0, 0, 0" : height "y" reads 0
  std::unique_ptr<CFont> back(garbled.GetFont(3));
  ASSERT_TRUE(back);
  LOGFONT blf = {};
  back->GetLogFont(&blf);
  EXPECT_STREQ("X", blf.lfFaceName);
  EXPECT_EQ(0, blf.lfHeight);
  EXPECT_EQ(700, blf.lfWeight);
}

TEST_F(LayoutTest, PrepareFontsScalesByStaffSize) {
  MCLayoutMgr mgr;
  struct Case {
    int lyricScale, textScale;
    int music, lyric, text;
  };
  const Case cases[] = {
      {150, 150, -22, -5, -7},
      {0, 0, -22, -9, -9},
      {200, 200, -22, -5, -7},  // acts as 150
      {20, 20, -22, -16, -8},   // acts as 50: -8*100/50, then -8*50/100*... text -16*50/100
  };
  for (const Case& c : cases) {
    SaveIntPreference(kScore, "ScaleLyricFont", c.lyricScale);
    SaveIntPreference(kScore, "ScaleTextFont", c.textScale);
    MCLayout layout;
    layout.SetStaffSize(2);
    layout.PrepareFonts();
    EXPECT_EQ(c.music, MCMusicFont::GetMusicFont()->GetFontPointSize(1440)) << c.lyricScale;
    EXPECT_EQ(c.lyric, MCLyricFont::GetLyricFont()->GetFontPointSize(1440)) << c.lyricScale;
    EXPECT_EQ(c.text, MCTextFont::GetTextFont()->GetFontPointSize(1440)) << c.textScale;
    EXPECT_EQ(c.music, LoadIntPreference("Settings\\Font", "Current Size", 0));
  }
  // At a second screen scale the same heights are smaller points: -32 px at
  // 192 ppi is -12 pt, -12 x 0.92 - 0.5 truncates to -11. The music font
  // reads its pixels per inch from the manager.
  MCLayoutMgr::SetPixelsPerInch(192);
  EXPECT_EQ(192, MCMusicFont::GetLayoutPixelsPerInch());
  MCLayout layout;
  layout.PrepareFonts();
  EXPECT_EQ(-11, MCMusicFont::GetMusicFont()->GetFontPointSize(1440));
  // No pixels per inch: fonts are left as they are.
  MCLayoutMgr::SetPixelsPerInch(0);
  MCLayout none;
  none.PrepareFonts();
  EXPECT_EQ(-11, MCMusicFont::GetMusicFont()->GetFontPointSize(1440));
  MCLayoutMgr::SetPixelsPerInch(96);
}

// The application's printer is the PDF printer; a layout turns it to its
// paper and orientation, Letter portrait, then A4 landscape. Sizes are
// whole printer pixels: within 20 twips.
TEST_F(LayoutTest, PrinterMetricsThroughTheFramework) {
  CWinApp app("LayoutsTest");
  MCLayoutMgr mgr;
  EXPECT_EQ(0, MCLayoutMgr::OnInitialUpdate());
  MCLayout letter;
  letter.SetPaperSize(DMPAPER_A4);
  letter.PreparePage();  // A4 portrait: whichever the default was, now known
  letter.SetPaperSize(DMPAPER_LETTER);
  letter.PreparePage();
  EXPECT_EQ(1, letter.IsUpdatePages());
  EXPECT_NEAR(12240, MCLayoutMgr::GetPageSize().cx, 20);
  EXPECT_NEAR(-15840, MCLayoutMgr::GetPageSize().cy, 20);
  const CSize letterPrint = MCLayoutMgr::GetPrintSize();
  EXPECT_GT(letterPrint.cx, 0);
  EXPECT_LT(letterPrint.cy, 0);

  MCLayout layout;
  layout.SetPaperSize(DMPAPER_A4);
  layout.SetPageOrientation(1);
  layout.PreparePage();
  // A4 is 210 x 297 mm: 11906 x 16838 twips, here on its side.
  EXPECT_NEAR(16838, MCLayoutMgr::GetPageSize().cx, 20);
  EXPECT_NEAR(-11906, MCLayoutMgr::GetPageSize().cy, 20);
  EXPECT_EQ(1, layout.IsUpdatePages());
  PRINTDLG pd = {};
  ASSERT_TRUE(app.GetPrinterDeviceDefaults(&pd));
  auto* dm = (DEVMODE*)GlobalLock(pd.hDevMode);
  ASSERT_NE(nullptr, dm);
  EXPECT_EQ(DMPAPER_A4, dm->dmPaperSize);
  EXPECT_EQ(DMORIENT_LANDSCAPE, dm->dmOrientation);
  GlobalUnlock(pd.hDevMode);

  // Nothing to change: the printer is left alone.
  MCLayout same;
  same.SetPaperSize(DMPAPER_A4);
  same.SetPageOrientation(1);
  same.PreparePage();
  EXPECT_EQ(0, same.IsUpdatePages());

  CDC dc;
  ASSERT_TRUE(app.CreatePrinterDC(dc));
  EXPECT_EQ(1, MCLayoutMgr::CalculateMargins(&dc));
  MCLayoutMgr::SetPageSize(CSize(1, -1));
  MCLayoutMgr::SetPrintOffset(CSize(123, -123));
  EXPECT_EQ(1 | 2 | 0x10, MCLayoutMgr::CalculateMargins(&dc));
  MCLayoutMgr::SetPrintSize(letterPrint);
  EXPECT_EQ(1 | 8, MCLayoutMgr::CalculateMargins(&dc));
  EXPECT_EQ(1, MCLayoutMgr::CalculateMargins(&dc));
}

// The walk marks the conductor's display data and that of everything below.
TEST_F(LayoutTest, DirtyWalkSetsTheFourKinds) {
  EXPECT_GE(RegisterDisplayData(), 1);
  ECConductor* conductor = new ECConductor;
  conductor->Ref();
  auto* data = dynamic_cast<DCsvBase*>(conductor->GetData(2, 1));
  ASSERT_NE(nullptr, data);
  data->SetFrameDirty(0);
  data->SetPositionDirty(0);
  data->SetCollisionDirty(0);
  data->SetAssembleDirty(0);
  data->SetTimeDirty(0);
  const BYTE kinds[4] = {8, 9, 11, 10};
  MCLayoutMgr::MarkDisplayDataDirty(conductor, kinds, 4);
  EXPECT_EQ(1, data->FrameDirty());
  EXPECT_EQ(1, data->PositionDirty());
  EXPECT_EQ(1, data->CollisionDirty());
  EXPECT_EQ(1, data->AssembleDirty());
  EXPECT_EQ(0, data->TimeDirty());
  conductor->RemoveChildren(1);
  conductor->Unref(1);
}
