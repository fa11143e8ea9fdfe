// The dirty list: what it collects and when, the order of its update list,
// the elements that leave the score while queued, the growth of its
// rectangles, the chords and beams it marks, and the areas of a view's
// window that it invalidates at two zooms.
#include <QApplication>

#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/commands/CCRemove.h"
#include "notation_support.h"
#include "platform/framework.h"
#include "platform/ui_qt.h"

namespace dirty_rect_test {

namespace {

std::vector<ECBase*> Updates(DirtyRect& dirty) { return Listed(&dirty.GetUpdateList()); }

class DirtyRectTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    MakeScore(1, 2);
    dirty.Enable(1);
  }
  void TearDown() override {
    dirty.Reset();
    NotationTest::TearDown();
  }
  DirtyRect dirty;
};

TEST_F(DirtyRectTest, ADisabledListStoresNothing) {
  ECNote* note = Played(M(1, 1), 0.0f, 1.0f, 60);
  dirty.Enable(0);
  dirty.AddEvent(note);
  dirty.AddMeasure(M(1, 1));
  dirty.AddRect(0, 0, 10, 10);
  EXPECT_TRUE(Updates(dirty).empty());
  EXPECT_EQ(0, dirty.GetRectCount());
  dirty.Enable(1);
  dirty.AddEvent(note);
  dirty.Enable(0);  // what it holds it still answers
  EXPECT_EQ((std::vector<ECBase*>{note}), Updates(dirty));
}

TEST_F(DirtyRectTest, MeasuresComeFirstAndTheMeasureListOnceAtTheEnd) {
  ECNote* a = Played(M(1, 1), 0.0f, 1.0f, 60);
  ECNote* b = Played(M(1, 2), 4.0f, 1.0f, 62);
  dirty.AddEvent(a);
  dirty.AddEvent(M(1, 1));
  CTypedPtrList<MCEventList, ECBase*> both;
  both.AddTail(b);
  both.AddTail(M(1, 2));
  dirty.AddEvents(&both);
  dirty.AddMeasure(M(1, 2));
  dirty.AddMeasure(M(1, 1));
  dirty.AddMeasure(M(1, 2));
  EXPECT_EQ((std::vector<ECBase*>{M(1, 2), M(1, 1), a, b, M(1, 1), M(1, 2)}), Updates(dirty));
  dirty.Reset();
  EXPECT_TRUE(Updates(dirty).empty());
}

// A note that leaves the score while queued is dropped from the update
// list; when the command that removed it is released too, the list's own
// reference is the last, so reading it is safe (checked under
// AddressSanitizer).
TEST_F(DirtyRectTest, AnElementThatLeftTheScoreIsDropped) {
  ECNote* kept = Played(M(1, 1), 0.0f, 1.0f, 60);
  ECNote* removed = Played(M(1, 1), 1.0f, 1.0f, 62);
  ECNote* released = Played(M(1, 1), 2.0f, 1.0f, 64);
  for (ECNote* n : {kept, removed, released}) dirty.AddEvent(n);
  M(1, 1)->RemoveChild(removed, 1);
  Step(new CCRemove(released));
  perf->ClearUndo();
  MCCommandMgr::OnIdle();
  EXPECT_EQ((std::vector<ECBase*>{kept}), Updates(dirty));
}

TEST_F(DirtyRectTest, RectanglesGrowTenAtATime) {
  for (int i = 0; i < 10; ++i) dirty.AddRect(i, 0, i + 1, 1);
  EXPECT_EQ(10, dirty.GetRectCapacity());
  dirty.AddRect(10, 0, 11, 1);
  EXPECT_EQ(20, dirty.GetRectCapacity());
  EXPECT_EQ(11, dirty.GetRectCount());
  EXPECT_EQ(CRect(10, 0, 11, 1), dirty.GetRect(10));
  dirty.SetRedrawAll(1);
  EXPECT_EQ(1, dirty.InvalidateView(nullptr, nullptr)) << "the whole window, once";
  EXPECT_EQ(0, dirty.GetRectCount());
  EXPECT_EQ(0, dirty.IsRedrawAll());
}

TEST_F(DirtyRectTest, DirtyChordAndBeamMarkAndQueueAsAsked) {
  ECChord* chord = WrittenChord(M(1, 1), 0, {"C4", "E4"}, 256);
  ECNote* top = static_cast<ECNote*>(chord->GetChildren()->GetTail());
  ECNote* x = Written(M(1, 1), 256, "D4", 128);
  ECNote* y = Written(M(1, 1), 384, "E4", 128);
  ECBeam* beam = Beam({x, y});
  auto data = [](ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); };
  for (ECBase* e : {(ECBase*)chord, (ECBase*)top, (ECBase*)beam, (ECBase*)x}) {
    data(e)->SetDirty(0);
    data(e)->SetStemDirty(0);
    data(e)->SetAssembleDirty(0);
    data(e)->SetPositionDirty(0);
  }

  EXPECT_EQ(chord, dirty.DirtyChord(top, nullptr, nullptr, 0));
  EXPECT_TRUE(data(chord)->IsDirty());
  EXPECT_TRUE(data(top)->StemDirty()) << "the chord's notes";
  EXPECT_TRUE(Updates(dirty).empty()) << "not queued";
  EXPECT_EQ(nullptr, dirty.DirtyChord(x, nullptr, nullptr, 1)) << "no chord";

  CCRemove command;
  EXPECT_EQ(chord, dirty.DirtyChord(top, chord, &command, 0));
  EXPECT_TRUE(Updates(dirty).empty()) << "a command without its list";
  command.Discard(x);
  dirty.DirtyChord(top, chord, &command, 0);
  EXPECT_EQ((std::vector<ECBase*>{chord}), Updates(dirty));
  command.Discard(chord);
  dirty.Reset();
  dirty.DirtyChord(top, chord, &command, 0);
  EXPECT_TRUE(Updates(dirty).empty()) << "the command discards it";

  EXPECT_EQ(beam, dirty.DirtyBeam(y, nullptr, nullptr, 1));
  EXPECT_TRUE(data(beam)->AssembleDirty());
  EXPECT_TRUE(data(beam)->PositionDirty());
  EXPECT_TRUE(data(x)->StemDirty());
  EXPECT_EQ((std::vector<ECBase*>{beam}), Updates(dirty));
}

// The cue action's beam hook: the beam above a note (here over its chord)
// marked, queued and returned; none for a note under no beam or without a
// collector.
TEST_F(DirtyRectTest, TheCueHookFindsTheBeamAboveANote) {
  ECChord* chord = WrittenChord(M(1, 1), 0, {"C4", "E4"}, 128);
  ECNote* x = Written(M(1, 1), 128, "D4", 128);
  ECBeam* beam = Beam({chord, x});
  ECNote* alone = Written(M(1, 1), 512, "G4", 256);
  auto* data = dynamic_cast<DCsvBase*>(beam->GetData(2, 0));
  data->SetAssembleDirty(0);
  EXPECT_EQ(beam, DirtyRect::DirtyBeamOfNote(&dirty, chord->GetChildren()->GetHead()));
  EXPECT_TRUE(data->AssembleDirty());
  EXPECT_EQ((std::vector<ECBase*>{beam}), Updates(dirty));
  dirty.Reset();
  EXPECT_EQ(nullptr, DirtyRect::DirtyBeamOfNote(&dirty, alone));
  EXPECT_EQ(nullptr, DirtyRect::DirtyBeamOfNote(nullptr, x));
  EXPECT_TRUE(Updates(dirty).empty());
}

// A score view at a zoom: twips, y upward, 96 pixels per inch times the zoom.
class ZoomView : public CGrafton {
 public:
  int zoom = 1;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override {
    CGrafton::OnPrepareDC(dc, info);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1440, 1440);
    dc->SetViewportExt(96 * zoom, -96 * zoom);
  }
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 900, 700, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

// A rectangle an inch square, an inch in and down, is invalidated widened by
// three notehead widths on every side, in pixels of the zoom.
TEST_F(DirtyRectTest, InvalidatesTheWidenedRectangleAtEachZoom) {
  const int w = 3 * MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  ASSERT_GT(w, 0);
  for (int zoom : {1, 2}) {
    SCOPED_TRACE(zoom);
    Host host;
    auto* view = new ZoomView;
    view->zoom = zoom;
    view->SetPerformance(perf);
    ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 800, 600), &host, 7));
    PfUiProcessPending();
    view->ValidateRect(nullptr);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    const CPoint origin = view->GetViewRect().TopLeft();
    dirty.AddRect(1440, -1440, 2880, -2880);
    EXPECT_EQ(1, dirty.InvalidateView(view, &dc));
    CRect update;
    ASSERT_TRUE(view->GetUpdateRect(&update, FALSE));
    const int px = 96 * zoom;
    const CRect expected(origin.x + (1440 - w) * px / 1440, origin.y + (1440 - w) * px / 1440,
                         origin.x + (2880 + w) * px / 1440, origin.y + (2880 + w) * px / 1440);
    EXPECT_NEAR(expected.left, update.left, 1);
    EXPECT_NEAR(expected.top, update.top, 1);
    EXPECT_NEAR(expected.right, update.right, 1);
    EXPECT_NEAR(expected.bottom, update.bottom, 1);
    EXPECT_EQ(0, dirty.GetRectCount());
    view->DestroyWindow();
  }
}

}  // namespace

}  // namespace dirty_rect_test
