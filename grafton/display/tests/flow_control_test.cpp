// Flow-control marks in a laid-out score: marks at a measure's start that
// belong to the end of the measure before, the left repeat after the
// prolog, endings over one, two and three systems with their number and
// hooks, expression texts, the kinds that draw nothing, the ending's hit
// test, hooks lost to clamped coordinates, old documents, a type changed
// after the record was made, and a segno kept clear of a measure number.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/MCSkyline.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "marks_support.h"

namespace {

class FlowControlTest : public MarksScoreTest {
 protected:
  DCsvFlowControl* Add(BYTE type, MCTime at, int number = 1) {
    auto* f = new ECFlowControl(type);
    f->SetTime(&at);
    f->SetEndingNumber(number);
    cs->AddChild(f, 1);
    auto* data = dynamic_cast<DCsvFlowControl*>(f->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    return data;
  }
  int Place(DCsvFlowControl* d) { return d->Position(conductor, nullptr, nullptr, nullptr, 0); }
  ECFlowControl* Owner(DCsvFlowControl* d) { return static_cast<ECFlowControl*>(d->GetOwner()); }
  // Moves measure n (columns and staff measures) to a system line at y.
  void MoveMeasure(int n, int x, int y) {
    auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 0));
    column->SetPosition(x, y, 0, 0);
    for (int track = 1; track <= 2; ++track)
      MeasureData(track, n)->SetPosition(x, y - kLedgers * H() - (track - 1) * kStaffGap, 0, 0);
  }
  int Above() { return 3 * H(); }  // the systems' room above staff 1
};

}  // namespace

TEST_F(FlowControlTest, MarksAtAMeasureStartBelongToTheBarlineBefore) {
  const int h = H();
  struct Case {
    BYTE type;
    int measure, quarter;
    int x;  // expected x
  } cases[] = {
      {1, 3, 0, ColumnX(2) + kColumnWidth},                           // right repeat at measure 3: end of 2
      {20, 2, 0, ColumnX(1) + kColumnWidth},                          // intro end
      {12, 2, 0, ColumnX(1) + kColumnWidth},                          // "D.S. al Coda"
      {5, 1, 2, ColumnX(1) + 1200},                                   // inside a measure: by its tick
      {1, 1, 2, ColumnX(1) + 1200},          {19, 2, 0, ColumnX(2)},  // intro begin: the measure's first tick
  };
  for (const Case& c : cases) {
    DCsvFlowControl* d = Add(c.type, At(c.measure, c.quarter));
    ASSERT_EQ(1, Place(d)) << (int)c.type;
    EXPECT_EQ(c.x, d->GetX(0, 0, 0, 0)) << "type " << (int)c.type << " measure " << c.measure;
  }
  // At the score's end: the end of the last measure.
  DCsvFlowControl* fine = Add(5, cs->GetMaxMeasureEndTime());
  ASSERT_EQ(1, Place(fine));
  EXPECT_EQ(ColumnX(4) + kColumnWidth, fine->GetX(0, 0, 0, 0));
  EXPECT_EQ(StaffTop(4, 2) - MeasureData(2, 4)->GetHeight() - h, fine->GetY(0, 0, 0, 0)) << "below the last staff";
  // A left repeat at a measure's start stands after the clef, key and meter.
  auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 2)->GetData(2, 0));
  column->GetRuler()->SetPrologX(3, 700);
  DCsvFlowControl* left = Add(0, At(2, 0));
  ASSERT_EQ(1, Place(left));
  EXPECT_EQ(ColumnX(2) + 700, left->GetX(0, 0, 0, 0));
  EXPECT_EQ(kSystemY[0], left->GetY(0, 0, 0, 0));
  // Segno and coda stand above the first staff, centred on their time.
  DCsvFlowControl* segno = Add(3, At(1, 1));
  ASSERT_EQ(1, Place(segno));
  EXPECT_EQ(CPoint(ColumnX(1) + 600 - segno->GetWidth() / 2, StaffTop(1, 1) + h), segno->GetPosition(0, 0, 0, 0));
  EXPECT_GT(segno->GetWidth(), 0);
  // Not under the conductor: not placed.
  EXPECT_EQ(0, segno->Position(Staff(1), nullptr, nullptr, nullptr, 0));
}

TEST_F(FlowControlTest, EndingsReachTheirRangeOverSystems) {
  const int h = H();
  // A right repeat at the start of measure 2 ends ending 1; a right repeat
  // at measure 4 ends a closed ending 2 from measure 2.
  Add(1, At(2, 0));
  Add(1, At(4, 0));
  DCsvFlowControl* first = Add(2, At(1, 0), 1);
  ASSERT_EQ(1, Place(first));
  EXPECT_EQ(0, first->GetEndOpen());
  ASSERT_EQ(1, first->GetSplitSize());
  EXPECT_EQ(CPoint(ColumnX(1), StaffTop(1, 1) + Above()), first->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(ColumnX(1) + kColumnWidth - h / 2, StaffTop(1, 1) + Above()), first->GetPosition(0, 0, 1, 0));
  EXPECT_EQ(3 * h, first->GetHeight());

  DCsvFlowControl* second = Add(2, At(2, 0), 2);
  ASSERT_EQ(1, Place(second));
  EXPECT_EQ(1, second->GetEndOpen()) << "open above 1";
  ASSERT_EQ(1, second->GetSplitSize()) << "an open ending lasts one measure";
  EXPECT_EQ(ColumnX(2) + kColumnWidth - h / 2, second->GetX(0, 0, 1, 0));
  // Closed by the user: to the next repeat bar, over the break.
  second->SetEndOpen(0, 1);
  ASSERT_EQ(1, Place(second));
  EXPECT_EQ(0, second->GetEndOpen());
  ASSERT_EQ(2, second->GetSplitSize());
  EXPECT_EQ(1, second->GetSplit());
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, StaffTop(2, 1) + Above()), second->GetPosition(0, 0, 1, 0));
  EXPECT_EQ(CPoint(ColumnX(3), StaffTop(3, 1) + Above()), second->GetPosition(0, 0, 0, 1));
  EXPECT_EQ(CPoint(ColumnX(3) + kColumnWidth - h / 2, StaffTop(3, 1) + Above()), second->GetPosition(0, 0, 1, 1));
}

TEST_F(FlowControlTest, EndingOverThreeSystemsThenOne) {
  const int h = H();
  MoveMeasure(4, 1000, -11000);
  DCsvFlowControl* ending = Add(2, At(2, 0), 3);
  ending->SetEndOpen(0, 1);
  // A final barline in measure 4 closes the range at its end.
  auto* barline = new ECBarline;
  MCTime t = Start(4);
  barline->SetTime(&t);
  barline->SetBarlineType(3);
  cs->GetMeasure(0, 4)->AddChild(barline, 1);
  ASSERT_EQ(1, Place(ending));
  ASSERT_EQ(3, ending->GetSplitSize());
  EXPECT_EQ(CPoint(1000, -11000 - kLedgers * h + Above()), ending->GetPosition(0, 0, 0, 2));
  EXPECT_EQ(CPoint(1000 + kColumnWidth - h / 2, -11000 - kLedgers * h + Above()), ending->GetPosition(0, 0, 1, 2));

  // Drawn: the number on the first piece only, the closing hook on the last
  // only while closed.
  for (int open : {0, 1}) {
    ending->SetEndOpen(open, 1);
    TwipsSurface s(500, 900, 96);
    ASSERT_EQ(1, ending->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    const QImage& img = s.Image();
    auto inkNear = [&](int piece, int point, int dx0, int dy0, int dx1, int dy1) {
      const CPoint p = ending->GetPosition(0, 1, point, piece);
      return InkIn(img, s.ToDevice(CRect(p.x + dx0, p.y + dy0, p.x + dx1, p.y + dy1)));
    };
    for (int piece = 0; piece < 3; ++piece) {
      // The number sits under the top line after the start hook.
      EXPECT_EQ(piece == 0, inkNear(piece, 0, 2 * h / 3, 2 * h, 3 * h, h / 4) > 5) << "number, piece " << piece;
      // Start hook: first piece only; end hook: last piece when closed.
      EXPECT_EQ(piece == 0, inkNear(piece, 0, -20, 2 * h, 20, h / 2) > 2) << "start hook " << piece;
      EXPECT_EQ(piece == 2 && !open, inkNear(piece, 1, -20, 2 * h, 20, h / 2) > 2) << "end hook " << piece;
      EXPECT_GT(inkNear(piece, 0, h, 3 * h + 30, 2 * h, 3 * h - 30), 2) << "top line " << piece;
    }
    if (!open) img.save(QString::fromStdString(ArtifactPath("flow-ending-three-systems.png")));
  }
  // Shrunk back to one measure: one piece is left.
  ending->SetEndOpen(1, 1);
  ASSERT_EQ(1, Place(ending));
  EXPECT_EQ(1, ending->GetSplitSize());
  EXPECT_EQ(0, ending->GetSplit());
}

TEST_F(FlowControlTest, EndingHitsOnItsStartSquareAndTopLine) {
  const int h = H();
  DCsvFlowControl* ending = Add(2, At(1, 0), 1);
  ASSERT_EQ(1, Place(ending));
  ending->SetPositionDirty(0);
  const CPoint a = ending->GetPosition(0, 1, 0, 0), b = ending->GetPosition(0, 1, 1, 0);
  struct Case {
    CPoint point;
    int result;
  } cases[] = {
      {CPoint(a.x + h, a.y + h), 1},                   // in the start square
      {CPoint((a.x + b.x) / 2, a.y + 3 * h - 10), 1},  // on the top line
      {CPoint((a.x + b.x) / 2, a.y + h), 2},           // in the frame, under the line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, ending->HitTest(nullptr, 0, c.point, CPoint(0, 0), 0)) << c.point.x << "," << c.point.y;
    CRect r(c.point.x - 5, c.point.y - 5, c.point.x + 5, c.point.y + 5);
    EXPECT_EQ(c.result, ending->HitTest(nullptr, 0, &r, CPoint(0, 0), 0) & 3) << "rectangle " << c.point.y;
  }
  EXPECT_NE(1, ending->HitTest(nullptr, 0, CPoint(a.x - 3000, a.y), CPoint(0, 0), 0));
}

// A segno on a barline stands over the measure number there once the marks
// are cleared: the number keeps its place, which no note takes, and the
// segno rises off it by the overlap and a quarter staff space.
TEST_F(FlowControlTest, ASegnoOnABarlineRisesOffTheMeasureNumber) {
  struct Kept {
    int mode = DCsvConductorMeasure::s_nMeasureNum, option = DCsvConductorMeasure::s_nMeasureNumOpt;
    ~Kept() { DCsvConductorMeasure::s_nMeasureNum = mode, DCsvConductorMeasure::s_nMeasureNumOpt = option; }
  } kept;
  DCsvConductorMeasure::s_nMeasureNum = 1;     // above the system
  DCsvConductorMeasure::s_nMeasureNumOpt = 1;  // every measure
  for (int n = 1; n <= 4; ++n)
    dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 0))->SetMeasureIndex(n);
  auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 2)->GetData(2, 0));
  TwipsSurface surface(100, 100, 96);
  DCsvFlowControl* segno = Add(3, At(2, 0));
  ASSERT_EQ(1, Place(segno));
  segno->UpdateFrame(&surface.dc, 0);
  segno->SetPositionDirty(0);
  auto frame = [&] {
    CRect r;
    segno->GetVirtualFrame(0, &r, 0, 0, 0);
    r.NormalizeRect();
    return r;
  };
  const CRect number = column->GetMeasureNumberBox(&surface.dc);
  ASSERT_FALSE(number.IsRectNull());
  CRect own = frame(), met;
  ASSERT_TRUE(met.IntersectRect(own, CRect(number.left, number.bottom, number.right, number.top)))
      << "the case needs the segno on the number";
  PlaceMarksClear(conductor, 0, &surface.dc, nullptr, Start(1), Start(4));
  EXPECT_EQ(0, column->GetNumberShift());
  EXPECT_TRUE(column->GetMeasureNumberBox(&surface.dc) == number);
  EXPECT_EQ(frame().top, number.top + H() / 4) << "the segno's bottom a quarter space over the number's top";
  EXPECT_EQ(frame().left, own.left);
}

TEST_F(FlowControlTest, ClampedEndsLoseTheirHooks) {
  const int h = H();
  DCsvFlowControl* ending = Add(2, At(1, 0), 1);
  ASSERT_EQ(1, Place(ending));
  // Device x 100 shows logical x 32767.
  const int originX = 100 - 32767 * 96 / 1440;
  for (int endX : {32400, 40000}) {
    ending->GetPositionRecord()->SetPosition(CPoint(31000, 0), 0, 0);
    ending->GetPositionRecord()->SetPosition(CPoint(endX, 0), 1, 0);
    TwipsSurface s(300, 300, 96, 100, QPoint(originX, 50));
    ASSERT_EQ(1, ending->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    const int hookX = std::min(endX, 32767);
    const int hook = InkIn(s.Image(), s.ToDevice(CRect(hookX - 45, 2 * h, hookX + 30, h / 2)));
    EXPECT_EQ(endX<32767, hook> 2) << endX;
    EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(31500, 3 * h + 30, 32000, 3 * h - 30))), 2) << endX;
  }
}

TEST_F(FlowControlTest, ExpressionTextsAndKindsThatDrawNothing) {
  DCsvFlowControl* own = Add(12, At(1, 2));
  Owner(own)->SetText("To Coda");
  DCsvFlowControl* plain = Add(12, At(1, 2));
  TwipsSurface s(400, 200, 96);
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  font->SelectFont(&s.dc);
  const int ownWidth = s.dc.GetTextExtent(CString("To Coda")).cx;
  const int plainWidth = s.dc.GetTextExtent(CString("D.S. al Coda")).cx;
  font->DeselectFont(&s.dc);
  for (auto [d, width] : {std::pair{own, ownWidth}, std::pair{plain, plainWidth}}) {
    d->SetFrameDirty(1);
    d->UpdateFrame(&s.dc, 0);
    EXPECT_EQ(width, d->GetWidth());
    EXPECT_EQ(-width, d->GetFrameMetrics().GetWidthOffset()) << "right-aligned";
  }
  for (int type = 13; type <= 18; ++type) {
    DCsvFlowControl* d = Add((BYTE)type, At(1, 2));
    d->SetPosition(123, -456, 0, 0);
    EXPECT_EQ(1, Place(d)) << type;
    EXPECT_EQ(CPoint(123, -456), d->GetPosition(0, 0, 0, 0)) << "left as it was";
    TwipsSurface t(300, 300, 96);
    EXPECT_EQ(1, d->Draw(&t.dc, CPoint(0, 0), 0, nullptr));
    EXPECT_TRUE(InkBox(t.Image()).isNull()) << type;
  }
}

// The old document form: the base's twelve bytes (the location in bit 20),
// the owner, eight unused bytes and the offset.
TEST(DCsvFlowControlArchive, OldDocuments) {
  RegisterDisplayData();
  struct Case {
    BYTE type;
    int number, stored20;
    int points, below, bit22, open;
  } cases[] = {
      {2, 2, 1, 2, 0, 1, 1},  // an ending: empty record, above, open
      {2, 1, 0, 2, 0, 0, 0},
      {5, 1, 1, 1, 1, 1, 0},  // others keep what they read
      {5, 1, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes old = ByteWriter()
                          .cls("DCsvFlowControl")
                          .u32(0)
                          .u32(1)
                          .u32(c.stored20 ? 1u << 20 : 0)
                          .null()
                          .u32(0)
                          .u32(0)
                          .i16(0)
                          .i16(0)
                          .get();
    ActiveVersion version(2);
    DCsvFlowControl* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) {
                ar >> d;
                auto* owner = new ECFlowControl(c.type);
                owner->SetEndingNumber(c.number);
                owner->Ref();
                d->DCBase::SetOwner(owner);
                d->PostSerialize(ar);
                EXPECT_EQ(c.points, d->GetPositionRecord()->GetControlSize()) << (int)c.type;
                EXPECT_EQ(c.points == 2 ? 0 : 1, d->GetPositionRecord()->GetSplitSize());
                EXPECT_EQ(c.below, d->GetLocation()) << (int)c.type << " " << c.stored20;
                EXPECT_EQ(c.bit22, (d->GetFlagsValue() >> 22) & 1);
                EXPECT_EQ(c.open, d->GetEndOpen()) << (int)c.type << " " << c.number;
                owner->Unref(1);
              }));
    d->DCBase::SetOwner(nullptr);
    delete d;
  }
}

// A mark turned into an ending after its data was made: positioning gives
// it the ending's record and it draws as an ending.
TEST_F(FlowControlTest, ChangedTypeGetsARecordOfItsKind) {
  DCsvFlowControl* d = Add(5, At(1, 0));
  ASSERT_EQ(1, d->GetPositionRecord()->GetControlSize());
  Owner(d)->SetFlowControlType(2);
  ASSERT_EQ(1, Place(d));
  EXPECT_EQ(2, d->GetPositionRecord()->GetControlSize());
  EXPECT_EQ(1, d->GetSplitSize());
  EXPECT_EQ(0, d->GetLocation()) << "endings stand above";
  TwipsSurface s(500, 300, 96);
  ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const CPoint a = d->GetPosition(0, 1, 0, 0), b = d->GetPosition(0, 1, 1, 0);
  EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(a.x + 300, a.y + 3 * H() + 30, b.x - 300, a.y + 3 * H() - 30))), 10);
  // And back: a plain record again.
  Owner(d)->SetFlowControlType(3);
  ASSERT_EQ(1, Place(d));
  EXPECT_EQ(1, d->GetPositionRecord()->GetControlSize());
}

// Repeat bars through the primary groups of a three-staff system: a bar per
// group or per staff, hidden staves passed over, an extracting system, and
// dots on every shown staff (both staves of a two-staff instrument).
TEST_F(FlowControlTest, RepeatBarsThroughGroups) {
  const int h = H();
  conductor->GetTrack(1, 3, 1);
  Staff(3)->GetData(2, 1);
  for (int n = 1; n <= 4; ++n) {
    auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(3, n)->GetData(2, 1));
    ASSERT_NE(m, nullptr);
    m->SetPosition(ColumnX(n), StaffTop(n, 3), 0, 0);
    m->SetWidth(kColumnWidth);
    m->SetLedgersAboveStaff(kLedgers);
    m->SetPositionDirty(0);
  }
  DCsvFlowControl* repeat = Add(1, At(2, 0));  // the end of measure 1
  TwipsSurface probe(100, 100, 96);
  repeat->SetFrameDirty(1);
  repeat->UpdateFrame(&probe.dc, 0);
  ASSERT_EQ(1, Place(repeat));
  const int x = repeat->GetX(0, 0, 0, 0);
  ASSERT_EQ(ColumnX(1) + kColumnWidth, x);
  const int staffHeight = MeasureData(1, 1)->GetHeight();

  struct Group {
    int first, last, entire;
  };
  struct Case {
    const char* what;
    std::vector<Group> groups;
    std::vector<int> visible;
    int twoStaff;
    int gap12, gap23;  // a bar through the space between shown staves
    std::vector<int> dots;
  } cases[] = {
      {"one group barred through", {{1, 3, 1}}, {1, 1, 1}, 0, 1, 1, {1, 1, 1}},
      {"a bar per staff", {{1, 3, 0}}, {1, 1, 1}, 0, 0, 0, {1, 1, 1}},
      {"groups of one", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, {1, 1, 1}, 0, 0, 0, {1, 1, 1}},
      {"hidden middle staff", {{1, 3, 1}}, {1, 0, 1}, 0, 1, 0, {1, 0, 1}},
      {"hidden last group", {{1, 2, 1}, {3, 3, 1}}, {1, 1, 0}, 0, 1, 0, {1, 1, 0}},
      {"extracting", {{1, 3, 1}}, {0, 1, 0}, 0, 0, 0, {0, 1, 0}},
      {"two-staff instrument", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, {1, 1, 1}, 1, 0, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    MCGroup::GroupTable& table = cs->GetGroup().GetPrimaryGroup();
    table.RemoveAll();
    for (const Group& g : c.groups)
      table.Add(MCGroup::tag_group((DWORD)g.first | ((DWORD)g.last << 8) | MCGroup::tag_group::kInUse |
                                   (g.entire ? (DWORD)MCGroup::tag_group::kBarEntireGroup : 0u)));
    CArray<int, int&> visible;
    visible.SetSize(3);
    for (int t = 0; t < 3; ++t) visible[t] = c.visible[t];
    systems[0]->SetVisibleTracks(visible);
    systems[0]->SetStaffOffset(2, 2 * kStaffGap);
    systems[0]->SetLedgersAboveStaff(2, kLedgers);
    // The layout puts each staff at the system's offset for it: a hidden
    // staff passes no room on.
    // A hidden staff's measure is put out of the way, where stray dots
    // would show.
    for (int t = 1; t <= 3; ++t)
      MeasureData(t, 1)->SetPosition(
          ColumnX(1), c.visible[t - 1] ? kSystemY[0] - kLedgers * h - systems[0]->GetStaffOffset(t - 1) : -10000, 0, 0);
    auto topOf = [&](int t) { return MeasureData(t, 1)->GetY(0, 0, 0, 0); };
    Staff(3)->SetStaffType(c.twoStaff ? 1 : 0);
    // A grand staff: the lower staff 1200 below the upper.
    MeasureData(3, 1)->SetLeftHandOffset(-1200);
    if (c.twoStaff) MeasureData(3, 1)->SetHeights(staffHeight, staffHeight, 1200 + staffHeight);
    TwipsSurface s(500, 800, 96);
    ASSERT_EQ(1, repeat->Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << c.what;
    const QImage& img = s.Image();
    // The thick bar lies left of x; the gaps between the staves' lines.
    auto bar = [&](int top, int bottom) { return InkIn(img, s.ToDevice(CRect(x - 40, top, x - 5, bottom))); };
    // Between staves 1 and 2, and 2 and 3 (a hidden staff 2 lies on staff 3).
    if (c.visible[0]) {
      const int next = c.visible[1] ? topOf(2) : topOf(3);
      EXPECT_EQ(c.gap12, bar(topOf(1) - staffHeight - 200, next + 200) > 3) << c.what;
    }
    if (c.visible[1] && c.visible[2]) {
      EXPECT_EQ(c.gap23, bar(topOf(2) - staffHeight - 200, topOf(3) + 200) > 3) << c.what;
    }
    // A shown staff has its bar.
    for (int t = 1; t <= 3; ++t)
      if (c.visible[t - 1]) {
        EXPECT_GT(bar(topOf(t) - 30, topOf(t) - staffHeight + 30), 3) << c.what << " staff " << t;
      }
    // Dots: in the two middle spaces, left of the bars.
    for (int t = 1; t <= 3; ++t) {
      const int top = topOf(t);
      const int dots = InkIn(img, s.ToDevice(CRect(x - 1000, top - h - 20, x - 150, top - 3 * h + 20)));
      EXPECT_EQ(c.dots[t - 1], dots > 3) << c.what << ": dots on staff " << t;
    }
    const int lower = topOf(3) - 1200;
    const int lowerDots = InkIn(img, s.ToDevice(CRect(x - 1000, lower - h - 20, x - 150, lower - 3 * h + 20)));
    EXPECT_EQ(c.twoStaff, lowerDots > 3) << c.what << ": the lower staff's dots";
    if (c.twoStaff) img.save(QString::fromStdString(ArtifactPath("flow-repeat-groups.png")));
  }
}
