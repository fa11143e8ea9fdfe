// The layout edit command on a paginated score: each field of a layout edit
// reaching the systems through its edit operation, page edits, undo.
#include <algorithm>
#include <functional>
#include <vector>

#include "grafton/CCsvEditLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "tool_support.h"

namespace {

using tooltest::ToolTest;

class LayoutCommandTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 24);
    Show();
    mgr = view->GetLayoutMgr();
    ASSERT_NE(nullptr, mgr);
    layout = mgr->GetSelectedLayout();
    ASSERT_NE(nullptr, layout);
    ASSERT_NE(nullptr, layout->GetPage(0, 0));
    ASSERT_NE(nullptr, layout->GetPage(0, 0)->GetSystem(0, 0));
  }
  void Run(CCsvEditLayout* edit) {
    MCCommandMgr::BeginUndo(perf, "Edit Layout");
    edit->SetSynchronous(1);
    edit->Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }
  const MCLayout::TRACK_INFO* Track0() { return layout->GetPage(0, 0)->GetSystem(0, 0)->GetTrackInfo(0); }
  MCLayoutMgr* mgr = nullptr;
  MCLayout* layout = nullptr;
};

// Each field of a layout edit reaches the systems, and undo takes it back.
TEST_F(LayoutCommandTest, LayoutFieldsReachTheSystems) {
  struct Field {
    const char* name;
    std::function<void(MCLayout&, int)> set;
    std::function<int()> onSystem;
    std::function<int(MCLayout&)> get;
  };
  const std::vector<Field> fields = {
      {"ledgers above", [](MCLayout& l, int v) { l.SetLedgerSpaceAbove((BYTE)v); },
       [&] { return (int)Track0()->LedgersAbove(); }, [](MCLayout& l) { return (int)l.GetLedgerSpaceAbove(); }},
      {"ledgers below", [](MCLayout& l, int v) { l.SetLedgerSpaceBelow((BYTE)v); },
       [&] { return (int)Track0()->LedgersBelow(); }, [](MCLayout& l) { return (int)l.GetLedgerSpaceBelow(); }},
      {"ledgers between", [](MCLayout& l, int v) { l.SetLedgerSpaceBetween((BYTE)v); },
       [&] { return (int)Track0()->LedgersBetween(); }, [](MCLayout& l) { return (int)l.GetLedgerSpaceBetween(); }},
      {"space above", [](MCLayout& l, int v) { l.SetSpaceAbove((BYTE)v); }, [&] { return (int)Track0()->AboveDelta(); },
       [](MCLayout& l) { return (int)l.GetSpaceAbove(); }},
      {"space below", [](MCLayout& l, int v) { l.SetSpaceBelow((BYTE)v); }, [&] { return (int)Track0()->BelowDelta(); },
       [](MCLayout& l) { return (int)l.GetSpaceBelow(); }},
      {"lyric above", [](MCLayout& l, int v) { l.SetLyricAbove((BYTE)v); }, [&] { return (int)Track0()->LyricAbove(); },
       [](MCLayout& l) { return (int)l.GetLyricAbove(); }},
      {"lyric below", [](MCLayout& l, int v) { l.SetLyricBelow((BYTE)v); }, [&] { return (int)Track0()->LyricBelow(); },
       [](MCLayout& l) { return (int)l.GetLyricBelow(); }},
      {"measures per system", [](MCLayout& l, int v) { l.SetMeasuresPerSystem(v); },
       [&] { return layout->GetPage(0, 0)->GetSystem(0, 0)->GetNumberOfMeasures(); },
       [](MCLayout& l) { return l.GetMeasuresPerSystem(); }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    const int before = f.onSystem();
    const int wanted = std::max(before, f.get(*layout)) + 1;
    // The caller edits the item's copy of the live layout.
    auto* edit = new CCsvEditLayout;
    f.set(*static_cast<MCLayout*>(edit->ChangeLayout(mgr, layout)->GetNewEvent()), wanted);
    Run(edit);
    EXPECT_EQ(wanted, f.onSystem());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before, f.onSystem());
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(wanted, f.onSystem());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before, f.onSystem());
  }
}

// A page edit of span 1: the justification, and two edits of one page
// sharing one item; undo through a second command.
TEST_F(LayoutCommandTest, PageEditSharesAnItemAndUndoes) {
  MCPage* page = layout->GetPage(0, 0);
  const BYTE justify = page->GetJustify();
  MCPage wanted(*page);
  wanted.SetJustify((BYTE)((justify + 1) & 3));
  auto* edit = new CCsvEditLayout;
  CCsvEditLayoutItem* first = edit->ChangeLayout(mgr, &wanted, 1, -1);
  EXPECT_EQ(first, edit->ChangeLayout(mgr, &wanted, 1, -1));
  static_cast<MCPage*>(first->GetNewEvent())->SetJustify((BYTE)((justify + 1) & 3));
  Run(edit);
  EXPECT_EQ((justify + 1) & 3, layout->GetPage(0, 0)->GetJustify());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(justify, layout->GetPage(0, 0)->GetJustify());
}

// A system edit whose page is gone by the undo is skipped, the rest undone.
TEST_F(LayoutCommandTest, VanishedPageSkipped) {
  MCSystem wanted(*layout->GetPage(0, 0)->GetSystem(0, 0));
  auto* edit = new CCsvEditLayout;
  CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, &wanted, 1, 0, 0);
  ASSERT_NE(nullptr, item->GetEvent());
  const int before = Track0()->LedgersAbove();
  static_cast<MCLayout*>(edit->ChangeLayout(mgr, layout)->GetNewEvent())->SetLedgerSpaceAbove((BYTE)(before + 1));
  // A page index no layout holds stands for a page removed meanwhile.
  auto* gone = new CCsvEditLayoutItem(mgr, &wanted, 1, 999, 0);
  edit->GetEditList().AddTail(gone);
  EXPECT_EQ(nullptr, gone->GetEvent());
  Run(edit);
  EXPECT_EQ(before + 1, Track0()->LedgersAbove());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(before, Track0()->LedgersAbove());
}

// Systems per page differing on the page edit reach the layout's edit
// operation with span 1: the page then holds that many systems.
TEST_F(LayoutCommandTest, PageSystemsPerPage) {
  MCPage* page = layout->GetPage(0, 0);
  const int systems = page->GetSystemsPerPage(1);
  ASSERT_GT(systems, 1);
  auto* edit = new CCsvEditLayout;
  auto* wanted = static_cast<MCPage*>(edit->ChangeLayout(mgr, page, 1, 0)->GetNewEvent());
  wanted->SetSystemsPerPage(systems - 1, 1);
  ASSERT_EQ(systems - 1, wanted->GetSystemsPerPage(1));
  Run(edit);
  EXPECT_EQ(systems - 1, layout->GetPage(0, 0)->GetSystemsPerPage(1));
}

TEST_F(LayoutCommandTest, MadeByIdAndClass) {
  MCCommandList list;
  CCBase* made = list.GetCommand(3004, RUNTIME_CLASS(CCsvEditLayout));
  ASSERT_NE(nullptr, dynamic_cast<CCsvEditLayout*>(made));
  EXPECT_EQ(made, list.GetCommand(3004, nullptr));
}

}  // namespace
