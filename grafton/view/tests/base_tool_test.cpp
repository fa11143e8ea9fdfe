// The tool base on a paginated score: targets by the first target type,
// the staff measure and the element under a point, the status texts, and
// the region frame drawn on the window and taken away again.
#include "grafton/CMusicCursor.h"
#include "grafton/DCsvMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

// The base with its hit test reachable from a client point.
class Probe : public CMusicCursor {
 public:
  explicit Probe(CGrafton* view, std::vector<int> types) : CMusicCursor(view) {
    for (int id : types) m_targetTypes.Add(id);
  }
  void Track(CPoint client) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    m_pView->DPtoVP(&dc, &client, 1);
    HitTest(&dc, &client);
    UpdateTime(&dc, &client);
    UpdatePoint(&dc, &client);
  }
  void Feedback() {
    CClientDC dc(m_pView);
    Prepare(&dc);
    DrawFeedback(&dc);
  }
  void Erase(ECBase* measure) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    InvalidateTarget(&dc, measure);
  }
};

}  // namespace

class ToolBase : public ToolTest {
 protected:
  ECNote* note = nullptr;
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 8);
    note = AddNote(M(1, 2), M(1, 2), 256, 256, 72);
    Show();
  }
  // The middle of an element's frame in view coordinates.
  CPoint Middle(ECBase* e) {
    CRect r;
    Data(e)->GetVirtualFrame(0, &r, 0, 0, 0);
    r.NormalizeRect();
    return r.CenterPoint();
  }
};

// The first target type decides: 17 the conductor staff, 32 the staff
// measure, 55 its staff, any other the element of those types under the
// point. Outside every column: no time, point (0, 0), no measure target,
// the no-entry cursor.
TEST_F(ToolBase, TheFirstTargetTypeDecidesTheTarget) {
  ECBase* conductorStaff = conductor->GetConductorStaff();
  struct Case {
    std::vector<int> types;
    ECBase* over;
    ECBase* outside;
  } cases[] = {
      {{17}, conductorStaff, conductorStaff},
      {{32}, M(1, 2), nullptr},
      {{55}, Staff(1), nullptr},
      {{37, 12}, note, nullptr},
  };
  const CPoint onNote = Client(Middle(note));
  const CPoint paper = Client(CPoint(At(1, 2, 0, 0).x, At(1, 2, 0, 0).y + 3000));  // above the system
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types[0]);
    Probe probe(view, c.types);
    probe.Track(onNote);
    EXPECT_EQ(c.over, probe.GetTarget());
    EXPECT_EQ(M(1, 2), probe.GetMeasure());
    EXPECT_EQ(M(0, 2), probe.GetMeasureColumn());
    EXPECT_NE(MCTime::TimeNull(), probe.GetTime());
    EXPECT_EQ(ViewPoint(onNote), probe.GetPoint());
    EXPECT_EQ(probe.GetTarget() ? nullptr : CMusicCursor::NoEntryCursor(),
              probe.GetTarget() ? nullptr : probe.GetCursor());
    probe.Track(paper);
    EXPECT_EQ(c.outside, probe.GetTarget());
    EXPECT_EQ(nullptr, probe.GetMeasure());
    EXPECT_EQ(MCTime::TimeNull(), probe.GetTime());
    EXPECT_EQ(CPoint(0, 0), probe.GetPoint());
    EXPECT_EQ(c.outside ? CMusicCursor::ArrowCursor() : CMusicCursor::NoEntryCursor(), probe.GetCursor());
  }
}

// A staff whose display data is hidden is never found, even under the
// mouse; the other staves still are.
TEST_F(ToolBase, AHiddenStaffIsNeverFound) {
  Probe probe(view, {32});
  CPoint one = At(1, 3, XAtTick(3, 256), -4), two = At(2, 3, XAtTick(3, 256), -4);
  EXPECT_EQ(M(1, 3), probe.FindMeasure(&one));
  Data(Staff(1))->SetHidden(1);
  one = At(1, 3, XAtTick(3, 256), -4);
  EXPECT_EQ(nullptr, probe.FindMeasure(&one));
  EXPECT_EQ(M(2, 3), probe.FindMeasure(&two));
  // A point left of the pages or above them is moved into their plane.
  CPoint left(-500, two.y);
  probe.FindMeasure(&left);
  EXPECT_EQ(1, left.x);
  CPoint above(two.x, 300);
  probe.FindMeasure(&above);
  EXPECT_EQ(-1, above.y);
}

// An element of the wanted types under the point wins over the measure; in
// another voice, or over empty staff, the measure is found.
TEST_F(ToolBase, AnElementOfTheVoiceIsPreferredToTheMeasure) {
  Probe probe(view, {37, 51, 32});
  MCEventPtrList found;
  CPoint onNote = Client(Middle(note));
  ASSERT_EQ(1, probe.FindEventsAtPoint(&onNote, found, nullptr));
  ASSERT_EQ(1, found.GetCount());
  EXPECT_EQ(note, found.GetHead());
  view->SetVoice(1);
  ASSERT_EQ(1, probe.FindEventsAtPoint(&onNote, found, nullptr));
  EXPECT_EQ(M(1, 2), found.GetHead()) << "another voice's note gives way to the measure";
  view->SetVoice(0);
  CPoint empty = Client(At(1, 5, XAtTick(5, 512), -4));
  ASSERT_EQ(1, probe.FindEventsAtPoint(&empty, found, nullptr));
  EXPECT_EQ(M(1, 5), found.GetHead());
  CPoint paper = Client(CPoint(At(1, 2, 0, 0).x, At(1, 2, 0, 0).y + 3000));
  EXPECT_EQ(0, probe.FindEventsAtPoint(&paper, found, nullptr));
  // A rectangle over the note finds it through the selection types.
  probe.GetSelectionTypes().Add(37);
  CRect band(Middle(note).x - 100, Middle(note).y + 100, Middle(note).x + 100, Middle(note).y - 100);
  ASSERT_EQ(1, probe.FindEventsInRect(&band, found, nullptr));
  EXPECT_EQ(note, found.GetHead());
}

// While five status states are alive a sixth text is dropped; with four
// it is shown.
TEST_F(ToolBase, ASixthStatusTextIsDropped) {
  Probe probe(view, {32});
  MCCommandMgr::OnIdle();
  PfUiProcessPending();
  statuses.clear();
  ASSERT_EQ(0, SCStatus::s_actionCount.load());
  std::vector<std::unique_ptr<SCStatus>> pending;
  for (int i = 0; i < 5; ++i) pending.push_back(std::make_unique<SCStatus>(1800, CString("held")));
  CString text("dropped");
  probe.ShowStatus(text);
  pending.pop_back();
  text = "shown";
  probe.ShowStatus(text);
  pending.clear();
  MCCommandMgr::OnIdle();
  PfUiProcessPending();
  EXPECT_EQ(std::vector<std::string>({"shown"}), statuses);
}

// The region frame: a one-pixel halftone ring around the staff measure,
// nothing inside; InvalidateTarget copies the picture back over it.
TEST_F(ToolBase, TheRegionFrameIsAOnePixelRingThatARefreshTakesAway) {
  Probe probe(view, {32});
  probe.SetFeedbackMode(2);
  const QImage before = Grab();
  probe.Track(Client(At(1, 3, XAtTick(3, 256), -4)));
  ASSERT_EQ(M(1, 3), probe.GetMeasure());
  probe.Feedback();
  EXPECT_EQ(M(1, 3), probe.GetDrawnMeasure());
  const QImage framed = Grab();
  Save("base-region-frame");
  CRect frame;
  Data(M(1, 3))->GetVirtualFrame(0, &frame, 1, 0, 0);
  const CRect ring = ClientRect(frame);
  int onRing = 0, changedRing = 0, changedElsewhere = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      const bool changed = before.pixel(x, y) != framed.pixel(x, y);
      const bool nearSide = (std::abs(x - ring.left) <= 1 || std::abs(x - (ring.right - 1)) <= 1) &&
                            y >= ring.top - 2 && y <= ring.bottom + 1;
      const bool nearEnd = (std::abs(y - ring.top) <= 2 || std::abs(y - (ring.bottom - 1)) <= 2) &&
                           x >= ring.left - 1 && x <= ring.right;
      const bool edge = nearSide || nearEnd;
      if (edge) {
        ++onRing;
        changedRing += changed;
      } else {
        changedElsewhere += changed;
      }
    }
  EXPECT_EQ(0, changedElsewhere) << "the inside and the outside stay as they were";
  EXPECT_GT(changedRing, ring.Width() / 2) << "the ring is drawn";
  EXPECT_LT(changedRing, onRing / 2) << "a halftone: every other pixel at most, one pixel wide";
  probe.Erase(M(1, 3));
  EXPECT_EQ(before, Grab()) << "the refresh restores the picture";
}
