// The margin pane, driven as the notation view drives it: a parent window
// (a scroll view) makes it, gives it the document, rebuilds it after edits,
// reports scrolls and records what the pane tells it. The document is made
// in code: staves with clefs, keys and meters in their first measures, and
// measure places as a layout leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_support.h"
#include "grafton/CMarginView.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMeter.h"
#include "interface/controls/MCScrollView.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/ui_qt.h"

namespace {

// The view's part: a scroll view that records the notifications it gets.
class MarginParent : public MCScrollView {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PARENTNOTIFY) notes.push_back({wParam, lParam});
    return MCScrollView::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<WPARAM, LPARAM>> notes;
};

class MarginHost : public CWnd {
 public:
  MarginHost() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 800, nullptr, 0); }
  ~MarginHost() override { DestroyWindow(); }
};

int MarginCount(ECBase* root, int eventId) {
  ACFindEvents find;
  find.AddEvtType(eventId);
  find.Apply(root);
  return find.GetEventCount();
}

std::vector<ECBase*> MarginFound(ECBase* root, int eventId) {
  ACFindEvents find;
  find.AddEvtType(eventId);
  find.Apply(root);
  std::vector<ECBase*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}

class MarginTest : public ProfileTest {
 protected:
  static constexpr int kMarginId = 42;
  static constexpr int kStaffStep = 3200;

  void SetUp() override {
    ProfileTest::SetUp();
    RegisterDisplayData();
    TwipsSurface screen(100, 100, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&screen.dc);
    doc = new MCOpusDoc;
    perf = doc->CreatePerformance(TRUE);
    ECPerformance::SetActivePerformance(perf);
    conductor = dynamic_cast<ECConductor*>(perf->GetChildren()->GetHead());
    ASSERT_NE(conductor, nullptr);
    host = new MarginHost;
    parent = new MarginParent;
    ASSERT_TRUE(parent->Create(nullptr, "score", WS_VISIBLE | WS_CHILD, CRect(0, 0, 400, 780), host, 7));
    margin = new CMarginView;
    ASSERT_TRUE(margin->Create(AfxRegisterWndClass(0), "margin", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 760), parent,
                               kMarginId));
    margin->SetDocument(doc);
    margin->SetViewportExtent(96);
  }
  void TearDown() override {
    margin->DestroyWindow();
    delete margin;
    parent->DestroyWindow();  // a view deletes itself
    delete host;
    ECPerformance::SetActivePerformance(nullptr);
    doc->DestroyPerformance();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    delete doc;
    ProfileTest::TearDown();
  }

  // Staves with a clef (types by staff), a key, 4/4 and two measures; the
  // first measures' places as the layout leaves them.
  void Build(std::vector<int> clefs) {
    for (size_t i = 1; i <= clefs.size(); ++i) conductor->GetTrack(1, (int)i, 1);
    auto* meter = new ECMeter(4, 4, ECMeter::kCommonTime);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    conductor->GetMeasure(0, MCTime(7.999f), 1, 1);
    for (size_t i = 1; i <= clefs.size(); ++i) {
      ECMeasure* first = conductor->GetMeasure((int)i, 1);
      AddSign(first, new ECClef((BYTE)clefs[i - 1]), 0);
      AddSign(first, new ECKey(1, 0, 0), 0);
      auto* data = dynamic_cast<DCsvBase*>(first->GetData(2, 1));
      ASSERT_NE(data, nullptr);
      data->SetPosition(0, StaffY((int)i), 0, 0);
    }
    for (int i = 0; i <= (int)clefs.size(); ++i) conductor->GetTrack(1, i, 0)->GetData(2, 1);
  }
  static int StaffY(int track) { return -600 - (track - 1) * kStaffStep; }
  template <class E>
  E* AddSign(ECMeasure* measure, E* sign, int hand) {
    sign->SetHand((BYTE)hand);
    MCTime at = *measure->GetTime();
    sign->SetTime(&at);
    sign->SetVoiceTrack(0, measure->GetTrack());
    measure->AddChild(sign, 0);
    return sign;
  }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  void Name(int track, const char* name) {
    auto* text = new ECText(3, CString(name));
    Staff(track)->AddChild(text, 1);
  }
  std::vector<ECBase*> PrivateStaves() { return MarginFound(margin->GetMiniRoot(), 55); }
  QImage Shot() {
    margin->Invalidate(FALSE);
    PfUiProcessPending();
    return PfGrabWindow(margin->m_hWnd);
  }

  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  MarginHost* host = nullptr;
  MarginParent* parent = nullptr;
  CMarginView* margin = nullptr;
};

}  // namespace

TEST_F(MarginTest, OneStaffMakesAOneMeasureMiniature) {
  Build({0});
  Name(1, "Flute");
  margin->Rebuild();
  ECGroup* root = margin->GetMiniRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(2, root->GetGroupType());
  ASSERT_EQ(2, (int)root->GetChildren()->GetCount());
  EXPECT_EQ(17, root->GetChildren()->GetHead()->GetEventId());
  ASSERT_EQ(1u, PrivateStaves().size());
  ECBase* staff = PrivateStaves()[0];
  EXPECT_EQ(1, MarginCount(staff, 32));
  EXPECT_EQ(1, MarginCount(staff, 14));
  EXPECT_EQ(1, MarginCount(staff, 29));
  EXPECT_EQ(1, MarginCount(staff, 33));
  ASSERT_EQ(1, MarginCount(staff, 59));
  EXPECT_EQ(CString("Flute"), static_cast<ECText*>(MarginFound(staff, 59)[0])->GetText());
  // Every element carries display data, and the tree is not the document's.
  for (int id : {32, 14, 29, 33, 59}) EXPECT_NE(nullptr, MarginFound(staff, id)[0]->GetData(2, 0)) << id;
  EXPECT_EQ(nullptr, root->GetAncestor(12345, -1));
  EXPECT_GT(margin->GetPrologWidth(), 0);
  // The measure stands at the document staff's height.
  EXPECT_EQ(StaffY(1), dynamic_cast<DCsvBase*>(MarginFound(staff, 32)[0]->GetData(2, 0))->GetY(0, 0, 0, 0));
}

TEST_F(MarginTest, TwoHandStaffAndBack) {
  Build({0, 3});
  margin->Rebuild();
  Staff(1)->SetStaffType(1);
  ECMeasure* first = conductor->GetMeasure(1, 1);
  AddSign(first, new ECClef(3), 1);
  AddSign(first, new ECKey(1, 0, 0), 1);
  margin->Rebuild();
  ECBase* staff = PrivateStaves()[0];
  EXPECT_EQ(2, MarginCount(staff, 14));
  EXPECT_EQ(2, MarginCount(staff, 29));
  ASSERT_EQ(2, MarginCount(staff, 33));
  auto* measure = dynamic_cast<DCsvMeasure*>(MarginFound(staff, 32)[0]->GetData(2, 0));
  EXPECT_EQ(measure->GetLeftHandOffset(),
            dynamic_cast<DCsvBase*>(MarginFound(staff, 33)[1]->GetData(2, 0))->GetY(0, 0, 0, 0))
      << "the lower meter at the lower staff";
  EXPECT_EQ(1, MarginCount(PrivateStaves()[1], 33)) << "the other staff keeps one";
  Staff(1)->SetStaffType(0);
  margin->Rebuild();
  EXPECT_EQ(1, MarginCount(staff, 14));
  EXPECT_EQ(1, MarginCount(staff, 29));
  EXPECT_EQ(1, MarginCount(staff, 33));
  EXPECT_EQ(0, static_cast<ECClef*>(MarginFound(staff, 14)[0])->GetHand());
}

TEST_F(MarginTest, RemovedStaffLeavesTheOthersInStep) {
  Build({0, 6, 3});
  margin->Rebuild();
  ASSERT_EQ(3u, PrivateStaves().size());
  conductor->RemoveChild(Staff(2), 1);
  ASSERT_EQ(2, conductor->GetConductorStaff()->GetMaxStaffNumber());
  margin->Rebuild();
  ASSERT_EQ(2u, PrivateStaves().size());
  EXPECT_EQ(0, static_cast<ECClef*>(MarginFound(PrivateStaves()[0], 14)[0])->GetClefType());
  EXPECT_EQ(3, static_cast<ECClef*>(MarginFound(PrivateStaves()[1], 14)[0])->GetClefType())
      << "the former third staff's";
}

// A scroll past a change of meter, of a clef on one staff and of keys: every
// meter follows, only that staff's clef, and the prolog grows with the key.
TEST_F(MarginTest, ScrollingPastChangesUpdatesTheSignatures) {
  Build({0, 0});
  auto* threeFour = new ECMeter(3, 4, ECMeter::kCommonTime);
  MCTime second(4.0f);
  threeFour->SetTime(&second);
  conductor->GetConductorStaff()->GetMeterEnv()->AddChild(threeFour, 1);
  AddSign(conductor->GetMeasure(1, 2), new ECClef(3), 0);
  for (int track : {1, 2}) AddSign(conductor->GetMeasure(track, 2), new ECKey(5, 0, 0), 0);
  margin->Rebuild();
  const int before = margin->GetPrologWidth();
  for (ECBase* meter : MarginFound(margin->GetMiniRoot(), 33))
    EXPECT_EQ(4, static_cast<ECMeter*>(meter)->GetNumerator());
  ASSERT_EQ(1, margin->SetScrollOffset(3000, 0));
  margin->UpdateAtTime(conductor, second);
  for (ECBase* meter : MarginFound(margin->GetMiniRoot(), 33))
    EXPECT_EQ(3, static_cast<ECMeter*>(meter)->GetNumerator());
  EXPECT_EQ(3, static_cast<ECClef*>(MarginFound(PrivateStaves()[0], 14)[0])->GetClefType());
  EXPECT_EQ(0, static_cast<ECClef*>(MarginFound(PrivateStaves()[1], 14)[0])->GetClefType());
  EXPECT_GT(margin->GetPrologWidth(), before);
  // Back at the start: the view is told, and the start's signatures return.
  ASSERT_EQ(1, margin->SetScrollOffset(0, 0));
  MCTime zero(0.0f);
  margin->UpdateAtTime(conductor, zero);
  EXPECT_EQ(before, margin->GetPrologWidth());
  EXPECT_EQ(0, static_cast<ECClef*>(MarginFound(PrivateStaves()[0], 14)[0])->GetClefType());
  EXPECT_EQ(0, margin->SetScrollOffset(0, 120)) << "a vertical scroll only";
  EXPECT_EQ(120, margin->GetYOffset());
}

TEST_F(MarginTest, ATrackWithoutANameKeepsItsText) {
  Build({0});
  Name(1, "Oboe");
  margin->Rebuild();
  ECBase* name = MarginFound(Staff(1), 59)[0];
  Staff(1)->RemoveChild(name, 1);
  margin->Rebuild();
  ASSERT_EQ(1, MarginCount(PrivateStaves()[0], 59));
  EXPECT_EQ(CString("Oboe"), static_cast<ECText*>(MarginFound(PrivateStaves()[0], 59)[0])->GetText());
}

TEST_F(MarginTest, PressNotifiesTheParentAndTheSizerHasItsCursor) {
  Build({0});
  margin->Rebuild();
  parent->notes.clear();
  margin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
  ASSERT_EQ(1u, parent->notes.size());
  EXPECT_EQ((WPARAM)MAKEWPARAM(WM_LBUTTONDOWN, kMarginId), parent->notes[0].first);
  EXPECT_EQ((LPARAM)MAKELPARAM(20, 30), parent->notes[0].second);
  struct Case {
    int x;
    LPCTSTR cursor;
  } cases[] = {{157, IDC_SIZEWE}, {20, IDC_ARROW}, {155, IDC_SIZEWE}, {154, IDC_ARROW}};
  for (const Case& c : cases) {
    margin->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, 50));
    margin->SendMessage(WM_SETCURSOR, (WPARAM)margin->m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::LoadCursor(nullptr, c.cursor), ::GetCursor()) << c.x;
  }
  // Narrowed by the view: the strip follows the new right edge, and the
  // picture is painted afresh at the new size.
  const QImage wide = Shot();
  margin->SetWindowPos(nullptr, 0, 0, 120, 760, SWP_NOZORDER | SWP_NOMOVE);
  PfUiProcessPending();
  margin->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(117, 50));
  margin->SendMessage(WM_SETCURSOR, (WPARAM)margin->m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::LoadCursor(nullptr, IDC_SIZEWE), ::GetCursor());
  const QImage narrow = Shot();
  ASSERT_EQ(120, narrow.width());
  EXPECT_EQ(wide.pixel(159, 300), narrow.pixel(119, 300)) << "the raised edge at the new right side";
  EXPECT_EQ(wide.pixel(20, 300), narrow.pixel(20, 300));
}

// Four staves: treble, a grand staff, bass and drums, each with its name.
TEST_F(MarginTest, PictureOfFourStaves) {
  Build({0, 0, 3, 8});
  Staff(2)->SetStaffType(1);
  AddSign(conductor->GetMeasure(2, 1), new ECClef(3), 1);
  AddSign(conductor->GetMeasure(2, 1), new ECKey(1, 0, 0), 1);
  const char* names[4] = {"Violin", "Piano", "Cello", "Drums"};
  for (int i = 0; i < 4; ++i) Name(i + 1, names[i]);
  margin->Rebuild();
  const QImage image = Shot();
  image.save(QString::fromStdString(ArtifactPath("margin-four-staves.png")));
  ASSERT_FALSE(image.isNull());
  const QColor face(QColor::fromRgb(::GetSysColor(COLOR_BTNFACE) & 0xFF, (::GetSysColor(COLOR_BTNFACE) >> 8) & 0xFF,
                                    (::GetSysColor(COLOR_BTNFACE) >> 16) & 0xFF));
  EXPECT_EQ(face.rgb() & 0xFFFFFF, image.pixel(2, 2) & 0xFFFFFF) << "button face";
  // Ink on each staff's band, and a raised edge at the right.
  for (int track = 1; track <= 4; ++track) {
    const int top = -StaffY(track) * 96 / 1440;
    EXPECT_GT(InkIn(image, QRect(0, top, 150, 40)), 30) << track;
  }
  EXPECT_NE(image.pixel(159, 200), image.pixel(150, 200));
}

// A zoom to 150 %: the prolog keeps its width in twips, the picture grows
// by half, and the staves stay at their staves' heights.
TEST_F(MarginTest, ZoomScalesThePicture) {
  Build({0, 3});
  Name(1, "Horn");
  margin->Rebuild();
  const int width = margin->GetPrologWidth();
  const QImage at100 = Shot();
  margin->SetWindowExtent(1440);
  margin->SetViewportExtent(144);
  margin->RefreshAfterZoom();
  const QImage at150 = Shot();
  at150.save(QString::fromStdString(ArtifactPath("margin-zoom-150.png")));
  EXPECT_NEAR(width, margin->GetPrologWidth(), width / 10 + 1);
  // Staff 2's ink: its box grows by half and moves down by half.
  auto box = [](const QImage& image, int top, int bottom) {
    return InkBox(image.copy(QRect(0, top, 150, bottom - top))).translated(0, top);
  };
  const QRect a = box(at100, -StaffY(2) * 96 / 1440 - 10, -StaffY(2) * 96 / 1440 + 60);
  const QRect b = box(at150, -StaffY(2) * 144 / 1440 - 15, -StaffY(2) * 144 / 1440 + 90);
  ASSERT_FALSE(a.isNull());
  ASSERT_FALSE(b.isNull());
  EXPECT_NEAR(1.5 * a.width(), b.width(), 4);
  EXPECT_NEAR(1.5 * a.height(), b.height(), 4);
  EXPECT_NEAR(1.5 * a.top(), b.top(), 4);
}
