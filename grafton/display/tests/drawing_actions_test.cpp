// The drawing walks: what a Draw result does to the walk, the origin through
// containers and list elements, state changes repainted into a scroll view's
// image, fragments fitted into buttons, and frame unions.
#include <gtest/gtest.h>

#include <algorithm>

#include "actions_support.h"
#include "grafton/ACDraw.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvMirror.h"
#include "grafton/MCMusicFont.h"
#include "interface/controls/MCScrollView.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMirror.h"
#include "platform/ui_qt.h"

using namespace actiontest;

namespace {

int Logged(const std::string& prefix) {
  return (int)std::count_if(Log().begin(), Log().end(),
                            [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
}

class Drawing : public ScoreTest {};

}  // namespace

TEST_F(Drawing, DrawResultsDecideWhetherChildrenAreDrawn) {
  Build(1, 1);
  ECNote* note = Note(M(1, 1), 0.0f);
  Probe* m = AttachProbe(M(1, 1), "m");
  AttachProbe(note, "n");
  struct Case {
    int result;
    int children;
  };
  const Case cases[] = {{2 | 16, 0}, {2 | 4, 0}, {2 | 32, 1}, {2 | 8, 1}, {128, 0}, {1, 1}, {64, 1}};
  TwipsSurface surface(10, 10, 96);
  for (const Case& c : cases) {
    Log().clear();
    m->drawResult = c.result;
    ACDraw draw;
    draw.SetDC(&surface.dc);
    draw.Apply(M(1, 1));
    EXPECT_EQ(c.children, Logged("D n")) << c.result;
  }
  ACDraw noDC;
  EXPECT_EQ(-1, noDC.Apply(M(1, 1)));
}

TEST_F(Drawing, ContainersMoveTheOriginAndAListRestoresItBetweenElements) {
  Build(1, 2);
  Note(M(1, 1), 0.0f);
  AttachProbe(M(1, 1)->GetChildren()->GetHead(), "n");
  AttachProbe(M(1, 1), "m1")->SetPosition(1000, -500, 0, 0);
  Probe* shared = AttachProbe(M(1, 2), "m2");
  shared->SetPosition(3000, -500, 0, 0);
  TwipsSurface surface(10, 10, 96);
  ACDraw draw;
  draw.SetDC(&surface.dc);
  draw.SetOrigin(10, 20);
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(M(1, 1));
  list.AddTail(M(1, 2));
  draw.Apply(&list, 1);
  const std::vector<std::string> want = {"D m1 10 20", "D n 1010 -480", "D m2 10 20"};
  EXPECT_EQ(want, Log());
  EXPECT_EQ(CPoint(10, 20), draw.GetOrigin());
}

namespace {

// What a kind finds in the context as it draws.
class ContextProbe : public Probe {
 public:
  using Probe::Probe;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override {
    fonts.push_back(::GetCurrentObject(dc->m_hDC, OBJ_FONT));
    aligns.push_back(dc->GetTextAlign());
    colours.push_back(dc->GetTextColor());
    return Probe::Draw(dc, origin, layout, clip);
  }
  std::vector<HGDIOBJ> fonts;
  std::vector<UINT> aligns;
  std::vector<COLORREF> colours;
};

}  // namespace

// The music font that a walk keeps selected from one measure or note to the
// next is put back before a kind of another way of drawing draws (within an
// element's walk and in the list's next element) and as the walk ends: that
// kind, and the context afterwards, find the font, text alignment and text
// colour the walk was given.
TEST_F(Drawing, AnotherKindAndTheContextAfterFindTheFontAlignmentAndColourTheWalkWasGiven) {
  Build(1, 2);
  // A dot draws its glyph in the music font alone.
  Attach(Note(M(1, 1), 0.0f), new DCsvDot);
  auto* child = Attach(Note(M(1, 1), 1.0f), new ContextProbe("n"));
  auto* next = Attach(M(1, 2), new ContextProbe("m2"));
  // A mirror draws as the kind it mirrors: a meter's, another way.
  MCTime zero(0.0f), half(0.5f);
  ECMeter* meter = conductor->GetMeterAtTime(zero);
  ASSERT_NE(nullptr, meter);
  auto* mirrored = Attach(meter, new ContextProbe("meter"));
  ECMirror* mirror = new ECMirror;
  mirror->SetTime(&half);
  M(1, 1)->AddChild(mirror, 1);
  mirror->SetMirrorEvent(meter, 1);
  Attach(mirror, new DCsvMirror);
  Attach(Note(M(1, 2), 4.0f), new DCsvDot);  // the walk ends with the font kept
  TwipsSurface surface(200, 200, 96);
  CFont own;
  ASSERT_TRUE(own.CreatePointFont(240, "Liberation Serif"));
  CFont* old = surface.dc.SelectObject(&own);
  surface.dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  surface.dc.SetTextColor(RGB(10, 20, 30));
  {
    ACDraw draw;
    draw.SetDC(&surface.dc);
    CTypedPtrList<MCEventList, ECBase*> list;
    list.AddTail(M(1, 1));
    list.AddTail(M(1, 2));
    draw.Apply(&list, 1);
    EXPECT_EQ(::GetCurrentObject(surface.dc.m_hDC, OBJ_FONT), own.m_hObject) << "the walk's end";
    EXPECT_EQ(surface.dc.GetTextAlign(), (UINT)(TA_RIGHT | TA_BOTTOM));
    EXPECT_EQ(surface.dc.GetTextColor(), RGB(10, 20, 30));
  }
  for (ContextProbe* p : {child, next, mirrored}) {
    SCOPED_TRACE(p->name);
    ASSERT_EQ(p->fonts.size(), 1u);
    EXPECT_EQ(p->fonts[0], own.m_hObject);
    EXPECT_EQ(p->aligns[0], (UINT)(TA_RIGHT | TA_BOTTOM));
    EXPECT_EQ(p->colours[0], RGB(10, 20, 30));
  }
  EXPECT_EQ(1, Logged("D m2")) << "the measure before was drawn, then the probes";
  surface.dc.SelectObject(old);
}

namespace {

// A view of twips, y upward, whose top-left corner is logical (0, 0); it
// paints white.
class TwipsView : public MCScrollView {
 public:
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override {
    MCScrollView::OnPrepareDC(dc, info);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1440, 1440);
    dc->SetViewportExt(96, -96);
  }
  void OnDraw(CDC* dc) override {
    CRect r = m_rectDraw;
    r.NormalizeRect();
    VPtoLP(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 255));
  }
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Views", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 360, 280, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

class StateDrawing : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    host = new Host;
    view = new TwipsView;
    view->SetViewSize(CSize(2000, 2000));
    ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 200, 150), host, 7));
    view->Invalidate(FALSE);
    PfUiProcessPending();
    ASSERT_NE(nullptr, view->GetImage());
    Build(1, 2);
  }
  void TearDown() override {
    view->DestroyWindow();
    delete host;
    ScoreTest::TearDown();
  }
  // A notehead with ink at (x, y), laid out.
  Probe* Head(ECBase* e, const std::string& name, int x, int y) {
    Probe* p = AttachProbe(e, name);
    p->ink = 1;
    p->SetPosition(x, y, 0, 0);
    p->SetFrame(200, 200, 0, 100);
    p->SetPositionDirty(0);
    p->SetFrameDirty(0);
    return p;
  }
  QImage Shot() {
    PfUiProcessPending();
    return PfGrabWindow(view->m_hWnd);
  }
  void Change(int state, std::vector<ECBase*> elements) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    CRect client;
    view->GetClientRect(&client);
    dc.DPtoLP(&client);
    client.NormalizeRect();
    clip = client;
    ACDisplayState change(state);
    change.SetConductor(conductor);
    change.SetClipRect(&clip);
    change.SetLayoutID(0);
    change.SetView(view);
    change.SetBitmap(view->GetImage());
    change.SetDepth(0);
    CTypedPtrList<MCEventList, ECBase*> list;
    for (ECBase* e : elements) list.AddTail(e);
    change.Apply(&list, 1);
  }
  Host* host = nullptr;
  TwipsView* view = nullptr;
  CRect clip;
};

}  // namespace

TEST_F(StateDrawing, AStateChangeOutsideTheClipPaintsNothing) {
  ECNote* far = Note(M(1, 1), 0.0f);
  ECNote* near = Note(M(1, 1), 1.0f);
  Probe* outside = Head(far, "far", 40000, -600);
  Probe* inside = Head(near, "near", 600, -600);
  const QImage before = Shot();
  Change(0, {far});
  EXPECT_EQ(1, outside->IsSelected());
  EXPECT_EQ(0, Logged("D far"));
  EXPECT_EQ(before, Shot()) << "nothing painted or invalidated";
  Change(0, {near});
  EXPECT_EQ(1, inside->IsSelected());
  EXPECT_EQ(1, Logged("D near"));
  const QImage after = Shot();
  after.save(QString::fromStdString(ArtifactPath("actions-state-select.png")));
  // The head at 600 twips = 40 pixels in, 40 down.
  EXPECT_GT(InkIn(after, QRect(38, 32, 16, 16)), 20);
  EXPECT_EQ(0, InkIn(after, QRect(70, 0, 100, 120))) << "nothing else in the view area";
  Change(1, {near});
  EXPECT_EQ(0, inside->IsSelected());
  Data(near)->SetHidden(1);
  Change(4, {near});
  EXPECT_EQ(1, Data(near)->IsShowHidden());
}

TEST_F(StateDrawing, AClefRepaintsItsCourtesyCopiesAMeterOnlyItsCopies) {
  ECClef* clef = new ECClef(0);
  MCTime zero(0.0f), four(4.0f);
  clef->SetTime(&zero);
  clef->SetVoiceTrack(14, 1);
  M(1, 1)->AddChild(clef, 1);
  Head(clef, "clef", 300, -600);
  ECMeter* meter = conductor->GetMeterAtTime(zero);
  ASSERT_NE(nullptr, meter);
  Head(meter, "meter", 900, -600);
  int n = 0;
  for (ECBase* of : std::vector<ECBase*>{clef, clef, meter}) {
    ECMirror* mirror = new ECMirror;
    mirror->SetTime(&four);
    M(1, 2)->AddChild(mirror, 1);
    mirror->SetMirrorEvent(of, 1);
    Head(mirror, "mirror" + std::to_string(n), 1200 + 300 * n, -600);
    ++n;
  }
  Change(0, {clef});
  EXPECT_EQ(1, Logged("D clef"));
  EXPECT_EQ(1, Logged("D mirror0"));
  EXPECT_EQ(1, Logged("D mirror1"));
  EXPECT_EQ(0, Logged("D mirror2"));
  Log().clear();
  Change(0, {meter});
  EXPECT_EQ(0, Logged("D meter"));
  EXPECT_EQ(1, Logged("D mirror2"));
  EXPECT_EQ(0, Logged("D mirror0"));
  EXPECT_EQ(1, Data(meter)->IsSelected());
}

TEST_F(StateDrawing, AStaffRedrawsTheWholeView) {
  AttachProbe(Staff(1), "staff");
  view->SetNeedsDraw(0);
  Change(2, {Staff(1)});
  EXPECT_EQ(1, Data(Staff(1))->IsGhosted());
  EXPECT_TRUE(view->GetNeedsDraw());
  ACDisplayState noBitmap(0);
  noBitmap.SetView(view);
  EXPECT_EQ(-1, noBitmap.Apply(Staff(1)));
}

namespace {

// A fragment: a group holding a staff and a measure with noteheads at the
// given places (200 x 200 frames reaching 100 above), drawn by hand.
struct Fragment {
  ECGroup* group;
  ECMeasure* measure;
  explicit Fragment(std::vector<CPoint> heads) {
    group = new ECGroup;
    group->Ref();
    ECStaff* staff = new ECStaff;
    group->AddChild(staff, 1);
    measure = new ECMeasure;
    MCTime zero(0.0f);
    measure->SetTime(&zero);
    staff->AddChild(measure, 1);
    group->GetData(2, 1);
    measure->GetData(2, 1);
    float t = 0.0f;
    for (CPoint p : heads) {
      ECNote* note = new ECNote(MCTime(t), MCTime(1.0f));
      t += 1.0f;
      measure->AddChild(note, 1);
      Probe* head = AttachProbe(note, "head");
      head->ink = 1;
      head->SetPosition(p.x, p.y, 0, 0);
      head->SetFrame(200, 200, 0, 100);
      head->SetFrameDirty(0);
    }
  }
  ~Fragment() {
    group->RemoveChildren(1);
    group->Unref(1);
  }
};

// A button image of w x h pixels; its DC maps twips at 96 per inch, y
// upward, logical (0, 0) a third of the way down.
QImage Button(Fragment& f, int w, int h, CSize* extent, int* measureX) {
  TwipsSurface surface(w, h, 96, 100, QPoint(0, h / 3));
  CRect rect(0, 0, w * 15, -h * 15);
  {
    ACDrawInRect draw;
    draw.SetParent(f.group);
    draw.SetRect(&rect);
    draw.SetDC(&surface.dc);
    draw.Apply(f.group);
    *extent = draw.GetViewportExtent();
  }
  *measureX = Data(f.measure)->GetX(0, 0, 0, 0);
  return surface.Image().copy();
}

}  // namespace

TEST_F(Drawing, AFragmentFillsTheButtonsHeightCentredOrANoteheadIn) {
  struct Case {
    const char* name;
    std::vector<CPoint> heads;
    int w, h;
    int extent;
    int x;  // -1: one notehead height
  };
  // One head: 200 x 200 twips. 32 x 32 pixels (480 twips): 480 / 200 x 96 =
  // 230.4; 480 wide, no margin. 64 x 24 (960 x 360): 172.8, 360 wide, margin
  // 300 twips of the button = 166.7 of the fragment. Two heads 2000 wide,
  // 500 high: 92.16 and 1920 wide, too wide for 480.
  const Case cases[] = {
      {"actions-button-32x32.png", {{0, 0}}, 32, 32, 230, 0},
      {"actions-button-64x24.png", {{0, 0}}, 64, 24, 173, 167},
      {"actions-button-wide.png", {{0, 0}, {1800, -300}}, 32, 32, 92, -1},
  };
  for (const Case& c : cases) {
    Fragment f(c.heads);
    CSize extent;
    int x = 0;
    const QImage image = Button(f, c.w, c.h, &extent, &x);
    image.save(QString::fromStdString(ArtifactPath(c.name)));
    EXPECT_EQ(CSize(c.extent, -c.extent), extent) << c.name;
    const int noteheadHeight = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    EXPECT_EQ(c.x < 0 ? noteheadHeight : c.x, x) << c.name;
    EXPECT_FALSE(InkBox(image).isNull()) << c.name;
  }
}

TEST_F(Drawing, ATinyButtonStillMapsAtLeastOnePixelAnInch) {
  Fragment f({{0, 0}, {1800, -300}});
  TwipsSurface surface(4, 4, 96);
  CRect rect(0, 0, 60, -1);  // one twip high
  ACDrawInRect draw;
  draw.SetParent(f.group);
  draw.SetRect(&rect);
  draw.SetDC(&surface.dc);
  draw.Apply(f.group);
  EXPECT_EQ(CSize(1, -1), draw.GetViewportExtent());
  ACDrawInRect noParent;
  noParent.SetDC(&surface.dc);
  EXPECT_EQ(-1, noParent.Apply(f.group));
}

TEST_F(Drawing, FrameUnionThroughContainers) {
  Fragment f({{0, 0}, {1800, -300}});
  Data(f.measure)->SetPosition(500, 1000, 0, 0);
  ACGetFrame frame;
  frame.Apply(f.group);
  CSize size;
  ASSERT_EQ(1, frame.GetFrame(size));
  EXPECT_EQ(CSize(2000, 500), size);
  EXPECT_EQ(CRect(500, 600, 2500, 1100), frame.GetRect());
  ACGetFrame empty;
  EXPECT_EQ(0, empty.GetFrame(size));
}
