// The repeats planner: which marks a mark's targets are, the pass counters
// reset, and the intro a performance starts at.
#include "kernwood/kinds/ECBarline.h"
#include "play_fixture.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/MCFlowControl.h"

namespace planner_test {

using namespace playtest;

class Planner : public Score {
 protected:
  // Hangs a mark of the given type on the conductor's staff and returns its engine data, which is
  // what the planner links. The data belongs to the mark, so tests don't delete it.
  DCsqFlowControl* Mark(int type, float time) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime t(time);
    mark->SetTime(&t);
    conductor->GetConductorStaff()->AddChild(mark, 1);
    return dynamic_cast<DCsqFlowControl*>(mark->GetData(0, 1));
  }
  MCFlowControl flow;
};

TEST_F(Planner, TargetsByType) {
  DCsqFlowControl* left1 = Mark(DCsqFlowControl::kLeftRepeat, 0.0f);
  DCsqFlowControl* left2 = Mark(DCsqFlowControl::kLeftRepeat, 2.0f);
  DCsqFlowControl* ending = Mark(DCsqFlowControl::kEnding, 3.0f);
  DCsqFlowControl* right = Mark(DCsqFlowControl::kRightRepeat, 4.0f);
  // This mark stands at 4.5, before the only sign at 5.0. Its null target shows that the search
  // for a sign runs backwards in time only.
  DCsqFlowControl* earlyDs = Mark(DCsqFlowControl::kDalSegnoAlCoda, 4.5f);
  DCsqFlowControl* segno = Mark(DCsqFlowControl::kSegno, 5.0f);
  DCsqFlowControl* toCoda = Mark(DCsqFlowControl::kCoda, 6.0f);
  DCsqFlowControl* sameTime = Mark(DCsqFlowControl::kCoda, 6.0f);
  DCsqFlowControl* ds = Mark(DCsqFlowControl::kDalSegno, 7.0f);
  DCsqFlowControl* coda = Mark(DCsqFlowControl::kCoda, 8.0f);
  DCsqFlowControl* loopStart = Mark(DCsqFlowControl::kLoopStart, 9.0f);
  DCsqFlowControl* loopEnd = Mark(DCsqFlowControl::kLoopEnd, 10.0f);
  // Added last but earliest in time: both left repeats come later than -1.0, so it finds none.
  // Time decides, not the order of adding.
  DCsqFlowControl* lonely = Mark(DCsqFlowControl::kRightRepeat, -1.0f);
  // Targets are worked out over the marks present at this call, so they must all be added first.
  flow.Coordinate(&seq);
  // Left repeats stand at 0.0 and 2.0 before this one at 4.0, and the later of them wins.
  EXPECT_EQ(right->GetInitialTarget(), left2);  // the nearer left repeat
  EXPECT_EQ(ending->GetFinalTarget(), right);
  EXPECT_EQ(earlyDs->GetInitialTarget(), nullptr);  // no sign before it
  EXPECT_EQ(segno->GetFinalTarget(), toCoda);
  EXPECT_EQ(toCoda->GetFinalTarget(), coda);  // not the one at the same time
  // Two coda marks share time 6.0. Each looks for a strictly later one, so both reach 8.0 instead
  // of pointing at each other.
  EXPECT_EQ(sameTime->GetFinalTarget(), coda);
  EXPECT_EQ(ds->GetInitialTarget(), segno);
  EXPECT_EQ(loopEnd->GetInitialTarget(), loopStart);
  EXPECT_EQ(lonely->GetInitialTarget(), nullptr);
  EXPECT_EQ(left1->GetInitialTarget(), nullptr);
  EXPECT_EQ(left1->GetFinalTarget(), nullptr);
}

TEST_F(Planner, ResetAndIntro) {
  DCsqFlowControl* right = Mark(DCsqFlowControl::kRightRepeat, 4.0f);
  right->SetTargets(nullptr, nullptr, &seq);
  int jumped = 0;
  // Asking for the next target counts a pass even though both targets are null, which gives Reset
  // a counter to clear.
  right->GetNextTarget(jumped);
  seq.SetFlowState(DCsqFlowControl::kFineReached);
  ASSERT_EQ(right->GetCount(), 1);
  flow.Reset(&seq);
  EXPECT_EQ(right->GetCount(), 0);
  EXPECT_EQ(seq.GetFlowState(), 0u);
  EXPECT_EQ(flow.PerformIntro(&seq), nullptr);
  DCsqFlowControl* first = Mark(DCsqFlowControl::kIntroBegin, 2.0f);
  Mark(DCsqFlowControl::kIntroBegin, 3.0f);
  // With the mark at 2.0 disabled, the intro must come from the next enabled one, at 3.0.
  first->SetEnabled(0);  // skipped
  MCTime* intro = flow.PerformIntro(&seq);
  ASSERT_NE(intro, nullptr);
  EXPECT_FLOAT_EQ(intro->GetSeconds(), 3.0f);
}

}  // namespace planner_test
