// Setting up a page with its default systems, checking how many fit, and a
// score whose shown staves do not fit on one page: the messages, the layout
// dialog seam, staves hidden in the systems only and back once they fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conductor_support.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"

namespace {

std::vector<std::string> g_messages;
int g_dialogs = 0;
int g_dialogAnswer = IDCANCEL;
int g_states3006 = 0;

int RecordMessage(HWND, const char* text, const char*, UINT) {
  g_messages.push_back(text ? text : "");
  return IDOK;
}

// The layout dialog stand-in: confirmed, it picks a smaller staff size.
int Dialog(CGrafton*, MCLayout* layout) {
  ++g_dialogs;
  if (g_dialogAnswer == IDOK) layout->SetStaffSize(1);
  return g_dialogAnswer;
}

class LayoutSetupTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    RegisterDisplayData();
    MCLayoutMgr::SetPageSize(CSize(12240, -15840));  // Letter
    Build(3, 8.0f);
    cs = Staff0();
    g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    SetHeights(1000);
    layout.SetLayoutType(0);
    layout.SetSystemsPerPage(10);
    layout.SetMeasuresPerSystem(4);
    layout.SetLedgerSpaceAbove(2);
    layout.SetLedgerSpaceBelow(1);
    layout.SetLedgerSpaceBetween(3);
    layout.SetFirstSystemIndent(CPoint(720, 0));
    CArray<int, int&> v;
    v.SetSize(3);
    v[0] = v[1] = v[2] = 1;
    layout.SetVisibleTracks(v);
    g_messages.clear();
    g_dialogs = 0;
    g_dialogAnswer = IDCANCEL;
    g_states3006 = 0;
    previous = PfSetMessageBoxHook(&RecordMessage);
    MCLayout::s_pfnLayoutDialog = &Dialog;
    canAsk = MCLayout::s_pfnCanAsk;
    MCLayout::s_pfnCanAsk = [] { return 1; };  // the hooks answer
  }
  void TearDown() override {
    PfSetMessageBoxHook(previous);
    MCLayout::s_pfnLayoutDialog = nullptr;
    MCLayout::s_pfnCanAsk = canAsk;
    MCSystem::s_pfnStaffHeight = nullptr;
    MCSystem::s_pfnMeasureLedgers = nullptr;
    ConductorTest::TearDown();
  }

 public:
  int StaffSize() const { return layout.GetStaffSize(); }
  void SetHeights(int h) {
    for (int m = 1; m <= 2; ++m)
      for (int s = 1; s <= 3; ++s) dynamic_cast<DCsvMeasure*>(cs->GetMeasure(s, m)->GetData(2, 1))->SetHeights(h, 0, h);
  }

 protected:
  std::vector<int> Visible(int page, int system) {
    CArray<int, int&> v;
    layout.GetPage(page, 0)->GetSystem(system, 0)->GetVisibleTracks(v);
    return std::vector<int>(v.GetData(), v.GetData() + v.GetSize());
  }
  int Count(int id) {
    CString text;
    text.LoadString(id);
    int n = 0;
    for (const std::string& m : g_messages) n += m == (const char*)text;
    return n;
  }
  ECConductorStaff* cs = nullptr;
  int g = 0;
  MCLayout layout;
  PfMessageBoxHook previous = nullptr;
  MCLayout::CanAskFn canAsk = nullptr;
  CGrafton* view = reinterpret_cast<CGrafton*>(&g_dialogs);  // passed through only
};

}  // namespace

TEST_F(LayoutSetupTest, DefaultPageOfThreeStavesOnLetter) {
  EXPECT_EQ(0, layout.SetupDefaultPage(cs, 1, view));
  const int h = 3 * (1000 + 3 * g);
  const int a = 15840;  // no margins, no indent downwards
  const int n = std::min(a / h, 10);
  MCPage* page = layout.GetPage(0, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(&layout, page->GetLayout());
  ASSERT_EQ(n, page->GetSystemsPerPage(1));
  MCSystem* s0 = page->GetSystem(0, 0);
  EXPECT_EQ(CPoint(720, 0), s0->GetPosition());
  EXPECT_EQ(CSize(12240 - 720, -h), s0->GetSystemSize());
  EXPECT_EQ(1000 + 3 * g, s0->GetStaffOffset(1));
  EXPECT_EQ(2 * (1000 + 3 * g), s0->GetStaffOffset(2));
  EXPECT_EQ(3, s0->GetLedgersBetweenStaff(2));
  EXPECT_LE(page->GetSystem(1, 0)->GetPosition().y, -h);  // aligned below the first
  EXPECT_TRUE(g_messages.empty());
  // Every staff measure took the layout's ledger room.
  auto* data = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(2, 2)->GetData(2, 0));
  EXPECT_EQ(2, data->GetLedgersAboveStaff());
  EXPECT_EQ(3, data->GetLedgersBetweenStaff());
  EXPECT_EQ(1, data->FrameDirty());

  EXPECT_EQ(n, layout.VerifyPage(cs, 0, 1, view));
  // A system grown taller: fewer fit (at least one).
  page->GetSystem(0, 0)->SetSystemSize(CSize(100, -(a - h + 1)));
  EXPECT_EQ(1, layout.VerifyPage(cs, 0, 0, view));
  EXPECT_EQ(0, layout.VerifyPage(cs, 4, 0, view));
  layout.SetLayoutType(1);
  EXPECT_EQ(1, layout.VerifyPage(cs, 4, 0, view));
}

// A system taller than the page is set tighter with no box: first less room
// above and below the staves (as far as needed, down to two spaces), then a smaller staff size
// (the display data shrinks with it on code 3006).
TEST_F(LayoutSetupTest, TallSystemIsSetTighterBeforeAnyBox) {
  layout.SetLedgerSpaceAbove(8);
  SetHeights(5280 - 6 * g);  // fits with 6 spaces a staff, not with 9
  EXPECT_EQ(0, layout.SetupDefaultPage(cs, 1, view));
  EXPECT_EQ(5, layout.GetLedgerSpaceAbove()) << "only as tight as needed";
  EXPECT_EQ(1, layout.GetLedgerSpaceBelow());
  EXPECT_EQ(2, layout.GetStaffSize());
  EXPECT_EQ(5, dynamic_cast<DCsvMeasure*>(cs->GetMeasure(3, 2)->GetData(2, 0))->GetLedgersAboveStaff());
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Visible(0, 0));

  perf->AddStateHandler(
      [](ECBase*, int, void* data, void* user) -> int {
        auto* state = static_cast<SCBase*>(data);
        if (state && state->GetCode() == 3006) {
          ++g_states3006;
          static_cast<LayoutSetupTest*>(user)->SetHeights(1000);
        }
        return 0;
      },
      this);
  SetHeights(5200);
  layout.SetupDefaultPage(cs, 1, view);
  EXPECT_EQ(1, g_states3006);
  EXPECT_GT(layout.GetStaffSize(), 2) << "a smaller staff";
  EXPECT_LE(layout.GetStaffSize(), 5) << "not below the floor";
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(0, g_dialogs);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Visible(0, 0));
}

// Below the floor: the messages and the dialog, once.
TEST_F(LayoutSetupTest, TooTallHidesStavesInTheSystemsOnlyAndWarnsOnce) {
  SetHeights(5200);  // two staves fit on Letter, three do not, at any size here
  EXPECT_EQ(0, layout.SetupDefaultPage(cs, 1, view));
  EXPECT_EQ(5, layout.GetStaffSize()) << "the smallest size tried";
  EXPECT_EQ(1, Count(13333));
  EXPECT_EQ(1, Count(13337));
  EXPECT_EQ(1, g_dialogs);
  EXPECT_EQ(1, layout.GetSystemsPerPage());
  ASSERT_EQ(1, layout.GetPage(0, 0)->GetSystemsPerPage(1));
  EXPECT_EQ((std::vector<int>{1, 1, 0}), Visible(0, 0));
  EXPECT_EQ(1, layout.GetVisibleTracks()[2]);  // the user's array is untouched

  // Paginating again warns no more; new systems show what fits.
  layout.GetPage(0, 0)->SetSystemsPerPage(2, 0);
  EXPECT_EQ((std::vector<int>{1, 1, 0}), Visible(0, 1));
  layout.UpdatePages(cs, 0, -1, view, 0);
  layout.SetupDefaultPage(cs, 1, view);
  EXPECT_EQ(1, Count(13333));
  EXPECT_EQ(1, Count(13337));
  EXPECT_EQ(1, g_dialogs);

  // With room again the staff returns.
  SetHeights(1000);
  layout.UpdatePages(cs, 0, -1, nullptr, 0);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Visible(0, 0));
  EXPECT_FALSE(layout.IsFittingStaves());
}

// Where nobody can answer (a platform without a screen) no box and no
// dialog is shown; the staves that do not fit are hidden all the same.
TEST_F(LayoutSetupTest, TooTallWithoutAScreenShowsNoBox) {
  MCLayout::s_pfnCanAsk = canAsk;
  SetHeights(5200);
  EXPECT_EQ(0, layout.SetupDefaultPage(cs, 1, view));
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(0, g_dialogs);
  EXPECT_EQ((std::vector<int>{1, 1, 0}), Visible(0, 0));
}

// The dialog confirmed with a smaller staff size: the score laid out hears
// of it (code 3006 to its own performance) and its staves fit again.
TEST_F(LayoutSetupTest, ConfirmedDialogNotifiesTheScoresPerformance) {
  perf->AddStateHandler(
      [](ECBase*, int, void* data, void* user) -> int {
        auto* state = static_cast<SCBase*>(data);
        if (state && state->GetCode() == 3006) {
          ++g_states3006;
          // The display data shrinks at the size the dialog chose.
          if (static_cast<LayoutSetupTest*>(user)->StaffSize() == 1)
            static_cast<LayoutSetupTest*>(user)->SetHeights(1000);
        }
        return 0;
      },
      this);
  SetHeights(5200);
  g_dialogAnswer = IDOK;
  layout.SetupDefaultPage(cs, 1, view);
  EXPECT_EQ(1, g_dialogs);
  EXPECT_EQ(4, g_states3006) << "sizes 3 to 5 tried first, then the dialog's";
  EXPECT_EQ(1, layout.GetStaffSize());
  EXPECT_EQ(0, Count(13337));
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Visible(0, 0));
}
