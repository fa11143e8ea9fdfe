// The staves of a system notated on two threads at a file's open give the
// score one thread gives: the same tree, the same display data, positions
// and frames, and the same undo history.
#include "grafton/DisplayDump.h"
#include "score_support.h"
#include "structure_support.h"
#include "text_support.h"

using namespace scoretest;

namespace {

struct Opened {
  std::string tree;
  std::string shown;
  int undoCount = 0;
  int undoIndex = 0;
};

}  // namespace

class ScoreStaffThreads : public ZoomKeptScoreView {
 protected:
  void TearDown() override {
    CAutoNote::SetStaffThreads(0);
    ZoomKeptScoreView::TearDown();
  }

  // The file opened as the user opens it, its staves notated on one
  // thread (-1) or two (1); what it opened to, and the document closed.
  Opened Open(const std::string& path, int threads) {
    CAutoNote::SetStaffThreads(threads);
    Opened opened;
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    EXPECT_NE(doc, nullptr) << path;
    CGrafton* view = doc ? ShowMaximised(doc, 100) : nullptr;
    EXPECT_NE(view, nullptr);
    if (view) {
      auto* root = static_cast<ECPerformance*>(doc->GetBaseEvent());
      opened.tree = structure::Picture(root).text;
      opened.shown = DumpDisplayData(root, (BYTE)view->GetSelectedLayoutIndex());
      opened.undoCount = root->GetCommandMgr().GetUndoCount();
      opened.undoIndex = root->GetCommandMgr().GetUndoIndex();
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    return opened;
  }
};

// Four staves of unequal weight (chords held over barlines, naturals met
// twice in a bar, beams, two lines on one staff, thirty-seconds, a change of
// meter), and two fixtures of two staves.
TEST_F(ScoreStaffThreads, TwoThreadsOpenAsOne) {
  const std::string engraving = std::string(SUITE_SOURCE_DIR) + "/grafton/view/tests/score/engraving_fixtures.py";
  std::vector<std::string> paths = {Fixture("system")};
  for (const char* name : {"beamchords", "staves"}) {
    const std::string path = g_dir + "/threads_" + name + ".mid";
    ASSERT_EQ(system(("/usr/bin/python3 '" + engraving + "' " + name + " '" + path + "' >/dev/null").c_str()), 0);
    paths.push_back(path);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const int runs = CAutoNote::GetStaffThreadsRuns();
    const Opened one = Open(path, -1);
    EXPECT_EQ(CAutoNote::GetStaffThreadsRuns(), runs) << "one thread";
    ASSERT_FALSE(one.shown.empty());
    // Threads meet as they happen to: a few opens, each compared.
    for (int again = 0; again < 3; ++again) {
      const int before = CAutoNote::GetStaffThreadsRuns();
      const Opened two = Open(path, 1);
      EXPECT_GT(CAutoNote::GetStaffThreadsRuns(), before) << "the staves went to two threads";
      if (HasFailure()) return;
      EXPECT_TRUE(one.tree == two.tree) << FirstDifference(one.tree, two.tree, 200);
      EXPECT_TRUE(one.shown == two.shown) << FirstDifference(one.shown, two.shown, 200);
      EXPECT_EQ(one.undoCount, two.undoCount);
      EXPECT_EQ(one.undoIndex, two.undoIndex);
      if (HasFailure()) return;
    }
  }
}
