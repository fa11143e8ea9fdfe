// Barlines and staff-group signs in a laid-out system: the barline's place
// in its column, its strokes staff by staff or through whole groups with
// hidden staves trimmed, every type's pattern, the stored tick start, the
// colours, and braces and brackets placed at the system's left.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCStaffSpan.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "kernwood/states/SCBase.h"
#include "system_support.h"

namespace {

typedef std::pair<int, int> InkRun;  // device rows, first and last

// Runs of ink down a device column and its neighbours (a one-pixel stroke
// lands on either side of a fractional x).
std::vector<InkRun> ColumnRuns(const QImage& img, int x) {
  std::vector<InkRun> runs;
  for (int y = 0; y < img.height(); ++y) {
    if (!Inked(img, x - 1, y) && !Inked(img, x, y) && !Inked(img, x + 1, y)) continue;
    // Rows that follow one another without a gap join one run, so ink in rows 3, 4, 5 and 9 gives
    // (3, 5) and (9, 9).
    if (!runs.empty() && runs.back().second == y - 1)
      runs.back().second = y;
    else
      runs.push_back(InkRun(y, y));
  }
  return runs;
}

// 96 dots per inch: 15 twips a pixel, logical (0, 0) at the device origin.
const int kTwipsPerPixel = 15;
// Logical y grows upward and device rows grow downward, hence the minus sign: y -300 is row 20.
// The division drops the fraction, which is one reason the tests compare rows with a tolerance.
int Row(int y) { return -y / kTwipsPerPixel; }

// The tests add a barline to column 1 with AddBarline, set which staves are grouped with
// SetGroups, and compare the ink DrawnRuns finds with the runs they expect through ExpectRuns.
class BarlineTest : public SystemTest {
 protected:
  // A barline of the type and position in column 1, with display data.
  ECBarline* AddBarline(int type, int pos, unsigned short tick = DCsvBarline::kNoTickStart) {
    ECBarline* b = new ECBarline;
    b->SetBarlineType((BYTE)type);
    b->SetBarlinePos((BYTE)pos);
    // The barline reaches its column and system through this parent; without one it cannot be
    // placed, as ContextMissing shows.
    columnElement->AddChild(b, 0);
    Data(b)->SetTickStart(tick);
    return b;
  }
  static DCsvBarline* Data(ECBase* b) { return dynamic_cast<DCsvBarline*>(b->GetData(2, 1)); }
  // Replaces the primary groups: {first, last, bar through the group}.
  void SetGroups(std::initializer_list<std::vector<int>> groups) {
    // Ids count from 1 in the order the groups are given, so a brace or bracket made with group id
    // 1 refers to the first group of the list. Each inner list needs its three values, since they
    // are read by index.
    MCGroup::GroupTable& table = cs->GetGroup().GetPrimaryGroup();
    table.RemoveAll();
    int id = 1;
    for (const std::vector<int>& g : groups) {
      MCGroup::tag_group entry;
      entry.SetFirst(g[0]);
      entry.SetLast(g[1]);
      entry.SetInUse(1);
      entry.SetId(id++);
      entry.SetBarEntireGroup(g[2]);
      table.Add(entry);
    }
  }
  // Draws the barline at its column and reads the runs just left of its x.
  std::vector<InkRun> DrawnRuns(ECBarline* b, int* result = nullptr) {
    TwipsSurface s(600, 700, 96);
    DCsvBarline* d = Data(b);
    // Drawing depends on placing: Draw returns 64 for a barline that could not be placed, so
    // Position comes first and must return 1.
    d->UpdateFrame(&s.dc, 0);
    EXPECT_EQ(1, d->Position(nullptr, cs, columnElement, nullptr, 0));
    const int r = d->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr);
    if (result) *result = r;
    // The strokes lie to the left of the barline's x, so the column is looked up one twip left of
    // it, inside the ink. ColumnRuns also takes in the neighbouring pixels to absorb the rounding.
    const int x = (kColumnX + d->GetX(0, 0, 0, 0) - 1) / kTwipsPerPixel;

    return ColumnRuns(s.Image(), x);
  }
  // Strokes that overlap show as one run.
  static void ExpectRuns(std::vector<InkRun> want, const std::vector<InkRun>& got, const char* name) {
    // Sorted by first row, a run that overlaps or touches the one before is merged into it: (10,
    // 20) and (21, 30) become (10, 30), while (10, 20) and (22, 30) stay apart. After a merge the
    // index stays put, because the next run has moved into the erased place.
    std::sort(want.begin(), want.end());
    for (size_t i = 1; i < want.size();) {
      if (want[i].first <= want[i - 1].second + 1) {
        want[i - 1].second = std::max(want[i - 1].second, want[i].second);
        want.erase(want.begin() + (long)i);
      } else {
        ++i;
      }
    }
    // A wrong count ends this helper before the runs are compared by index, which could otherwise
    // read past the end of the shorter list.
    ASSERT_EQ(want.size(), got.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(want[i].first, got[i].first, 2) << name << " run " << i;
      EXPECT_NEAR(want[i].second, got[i].second, 2) << name << " run " << i;
    }
  }
};

}  // namespace

TEST_F(BarlineTest, PlaceInTheColumn) {
  BuildSystem(1);
  MCRulerRuler* ruler = column->GetRuler();
  const int pulse = ruler->GetPulseGroup(0)->m_pulse;
  // The case at tick 100 stands for a start less than one pulse in, so a pulse must be longer than
  // that.
  ASSERT_GT(pulse, 100);
  auto at = [&](int tick) { return (int)(WORD)ruler->GetXPositionForTick2(tick, 0x4000, 0x4000); };
  // With a tick start, an inside barline is expected halfway between its own tick and the tick one
  // pulse earlier, held at 0. If tick 0 lies at x 300 and the first pulse at 700, a barline one
  // pulse in goes to 500. The system barline goes to 0 even with the position that otherwise takes
  // the ruler's barline x.
  struct Case {
    const char* name;
    int type, pos;
    unsigned short tick;
    int x;
  } cases[] = {
      {"at the column's barline", 0, 1, 0, ruler->GetBarlineX()},
      {"a start barline", 1, 0, DCsvBarline::kNoTickStart, 0},
      {"inside without a tick start", 2, 2, DCsvBarline::kNoTickStart, 0},
      {"one pulse in: halfway", 2, 2, (unsigned short)pulse, (at(0) + at(pulse)) / 2},
      {"two pulses in", 2, 2, (unsigned short)(2 * pulse), at(pulse) + (at(2 * pulse) - at(pulse)) / 2},
      {"less than a pulse in: from tick 0", 2, 2, 100, at(0) + (at(100) - at(0)) / 2},
      {"the system barline", 4, 1, 0, 0},
  };
  for (const Case& c : cases) {
    DCsvBarline* d = Data(AddBarline(c.type, c.pos, c.tick));
    // Every argument is null, so the barline has to find the column, its ruler and its height
    // through its own element.
    ASSERT_EQ(1, d->Position(nullptr, nullptr, nullptr, nullptr, 0)) << c.name;
    EXPECT_EQ(c.x, d->GetX(0, 0, 0, 0)) << c.name;
    EXPECT_EQ(column->GetTopToBottomStaffHeight(), d->GetHeight()) << c.name;
  }
  // If both ticks had the same x, the halfway cases would prove nothing.
  EXPECT_LT(at(0), at(pulse));
}

TEST_F(BarlineTest, ContextMissing) {
  ECBarline loose;
  DCsvBarline* d = Data(&loose);
  TwipsSurface s(50, 50, 96);
  // No parent and no earlier Position: Draw reports 64, and placing fails with 0. Once hidden, the
  // same unplaced barline returns 128, so being hidden is tested before being placed.
  EXPECT_EQ(64, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << "not placed";
  EXPECT_EQ(0, d->Position(nullptr, nullptr, nullptr, nullptr, 0));
  d->SetHidden(1);
  EXPECT_EQ(128, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  loose.RemoveData(-1);
}

TEST_F(BarlineTest, StrokesThroughGroupsAndStaves) {
  struct Case {
    const char* name;
    int staves;
    std::vector<int> visible;
    int grand;
    std::initializer_list<std::vector<int>> groups;
    int type;
    std::vector<std::pair<int, int>> spans;  // staves a..b drawn as one stroke each
  };
  // A group is {first, last, bar through the group}. With the bar through, one stroke runs from
  // the first visible staff to the last; without it each staff has its own stroke, even a hidden
  // one between visible staves. A group with no visible staff gets no stroke. The system barline
  // ignores the groups and spans from staff 1 to staff 3.
  const Case cases[] = {
      {"one staff", 1, {}, 0, {{1, 1, 0}}, 0, {{1, 1}}},
      {"through a group", 3, {}, 0, {{1, 2, 1}, {3, 3, 0}}, 0, {{1, 2}, {3, 3}}},
      {"staff by staff", 3, {}, 0, {{1, 2, 0}, {3, 3, 0}}, 0, {{1, 1}, {2, 2}, {3, 3}}},
      {"a grand staff", 2, {}, 2, {{1, 2, 1}}, 0, {{1, 2}}},
      {"hidden outer staff trimmed", 3, {0, 1, 1}, 0, {{1, 3, 1}}, 0, {{2, 3}}},
      {"hidden inner staff still stroked", 3, {1, 0, 1}, 0, {{1, 3, 0}}, 0, {{1, 1}, {2, 2}, {3, 3}}},
      {"a group of hidden staves", 4, {0, 0, 1, 1}, 0, {{1, 2, 0}, {3, 4, 1}}, 0, {{3, 4}}},
      {"extracting one staff", 3, {0, 1, 0}, 0, {{1, 3, 1}}, 0, {{2, 2}}},
      {"the system barline", 3, {1, 0, 1}, 0, {{1, 1, 0}, {2, 3, 0}}, 4, {{1, 3}}},
  };
  for (const Case& c : cases) {
    // Each case needs a system of its own, so the fixture is torn down and set up again by hand.
    // The measures are emptied too, so that nothing of the previous system is read by index. The
    // framework's own TearDown then ends the last case.
    SystemTest::TearDown();
    SystemTest::SetUp();
    measures.clear();
    BuildSystem(c.staves, c.visible, c.grand);
    SetGroups(c.groups);
    int result = 0;
    const std::vector<InkRun> got = DrawnRuns(AddBarline(c.type, 0), &result);
    EXPECT_EQ(1, result) << c.name;
    std::vector<InkRun> expected;
    for (const auto& span : c.spans)
      expected.push_back(InkRun(Row(MeasureTop(span.first)), Row(MeasureBottom(span.second))));
    ExpectRuns(expected, got, c.name);
  }
}

TEST_F(BarlineTest, EveryTypesPattern) {
  BuildSystem(1);
  SetGroups({{1, 1, 0}});
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  // The expected extents come from the font's own metrics, so they follow the font and not fixed
  // numbers.
  const int h = Space(), line = font->GetBarlineWidth(3), thick = font->GetMusicMetrics(153, 3).GetWidth();
  const int dot = font->GetMusicMetrics(107, 3).GetWidth();
  ASSERT_GT(thick, line);
  // Ink is expected to end at x and reach left of it. For type 3 with a thick stroke of 60 twips
  // and a line of 20, it starts 60 * 3 / 2 + 20 = 110 twips left of x. Type 2 is checked by its
  // centre and its number of dots instead.
  struct Case {
    int type;
    int left, right;  // twips left of the x that the ink reaches, and right of it
    int strokes;      // separate columns of ink across the staff's middle
  } cases[] = {
      {0, line, 0, 1}, {1, h / 2 + line, 0, 2}, {2, dot / 2 + dot, dot, 1}, {3, thick * 3 / 2 + line, 0, 2},
      {4, line, 0, 1},
  };
  for (const Case& c : cases) {
    TwipsSurface s(600, 300, 96);
    ECBarline* b = AddBarline(c.type, 1);
    DCsvBarline* d = Data(b);
    d->UpdateFrame(&s.dc, 0);
    ASSERT_EQ(1, d->Position(nullptr, cs, columnElement, nullptr, 0));
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr));
    const int x = kColumnX + d->GetX(0, 0, 0, 0);
    const QRect box = InkBox(s.Image());
    s.Image().save(QString::fromStdString(ArtifactPath("display-barline-type-" + std::to_string(c.type) + ".png")));
    ASSERT_FALSE(box.isNull()) << c.type;
    if (c.type != 2) {
      EXPECT_NEAR((x - c.left) / kTwipsPerPixel, box.left(), 2) << c.type;
      EXPECT_NEAR((x - 1) / kTwipsPerPixel, box.right(), 2) << c.type;
      EXPECT_NEAR(Row(MeasureTop(1)), box.top(), 2) << c.type;
      EXPECT_NEAR(Row(MeasureBottom(1)), box.bottom(), 2) << c.type;
      // Columns of ink across the middle of the staff.
      const int row = (box.top() + box.bottom()) / 2;
      // A stroke is counted where an inked pixel has a blank one to its left. The box encloses the
      // ink, so the pixel before its left edge is blank and the first stroke counts too.
      int strokes = 0;
      for (int px = box.left(); px <= box.right(); ++px)
        strokes += Inked(s.Image(), px, row) && !Inked(s.Image(), px - 1, row);
      EXPECT_EQ(c.strokes, strokes) << c.type;
    } else {
      // Dots centred on the x, one per space of the span.
      EXPECT_NEAR(x / kTwipsPerPixel, (box.left() + box.right()) / 2, 2);
      // The number of dots is the height divided by a space, rounded up: a height of 1000 with
      // spaces of 240 gives (1000 + 239) / 240 = 5.
      EXPECT_EQ((measures[0]->GetHeight() + h - 1) / h,
                (int)ColumnRuns(s.Image(), (box.left() + box.right()) / 2).size());
    }
    columnElement->RemoveChild(b, 1);
  }
}

TEST_F(BarlineTest, DottedOverLessThanASpaceDrawsOneGlyph) {
  BuildSystem(1);
  SetGroups({{1, 1, 0}});
  // Rounding up still leaves one dot for a span shorter than a space: with a height of 120 and a
  // space of 240, (120 + 239) / 240 is 1.
  measures[0]->SetHeights(Space() / 2, Space() / 2, Space() / 2);
  TwipsSurface s(600, 300, 96);
  ECBarline* b = AddBarline(2, 1);
  Data(b)->UpdateFrame(&s.dc, 0);
  ASSERT_EQ(1, Data(b)->Position(nullptr, cs, columnElement, nullptr, 0));
  ASSERT_EQ(1, Data(b)->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr));
  const QRect box = InkBox(s.Image());
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(1u, ColumnRuns(s.Image(), (box.left() + box.right()) / 2).size());
}

TEST_F(BarlineTest, StrokesStayInSixteenBits) {
  struct Case {
    int top, height, wantTop, wantEnd;
  } cases[] = {
      {100, 40000, 100, -32768},
      {40000, 100, 32767, 32667},
      {-40000, 10, -32768, -32768},
      {0, 500, 0, -500},
  };
  for (const Case& c : cases) {
    int top = c.top, height = c.height;
    // Both values are changed in place. The top is held first and the height then counts from the
    // held top: 40000 with height 100 becomes 32767 ending at 32667. Then the end is held: 100
    // with height 40000 would end at -39900, so the height shrinks until it ends at -32768.
    MCStaffSpan::ClampStroke(top, height);
    EXPECT_EQ(c.wantTop, top) << c.top << " " << c.height;
    EXPECT_EQ(c.wantEnd, top - height) << c.top << " " << c.height;
  }
}

TEST_F(BarlineTest, StoredTickStart) {
  struct Case {
    int version;  // 0: no performance active
    bool word;    // the stored form carries the tick start
    unsigned short want;
  } cases[] = {{0, true, 384}, {4, true, 384}, {3, true, 384}, {2, false, DCsvBarline::kNoTickStart}};
  for (const Case& c : cases) {
    // The version must stay active until the bytes are read, so its guard lives for the whole
    // case. Version 0 makes no guard, and the reader then takes the current form.
    std::unique_ptr<ActiveVersion> active(c.version ? new ActiveVersion(c.version) : nullptr);
    Bytes bytes;
    if (c.word) {
      DCsvBarline stored;
      stored.SetTickStart(384);
      // The number 99 follows the barline in the stream. Reading it back with no bytes left over
      // shows that the reader took exactly the barline's own bytes.
      bytes = StoreBytes([&](CArchive& ar) { ar << &stored << 99; });
    } else {
      // The old base form: flags, value, no owner, eight unused bytes and a
      // 16-bit offset.
      bytes = ByteWriter().cls("DCsvBarline").u32(0).u32(1).u32(0).null().u32(0).u32(0).i16(0).i16(0).i32(99).get();
    }
    DCsvBarline* back = nullptr;
    int after = 0;
    EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> after; })) << c.version;
    std::unique_ptr<DCsvBarline> owned(back);
    ASSERT_TRUE(back);
    EXPECT_EQ(99, after) << c.version;
    EXPECT_EQ(c.want, back->GetTickStart()) << c.version;
  }
}

TEST_F(BarlineTest, Colours) {
  // The staff colour and the print colour setting are shared by the whole program, so both are set
  // back at the end. The checks between are EXPECTs, which do not leave the test early and skip
  // that.
  const COLORREF before = DCsvStaff::s_staffColor;
  DCsvStaff::s_staffColor = RGB(0, 0, 200);
  DCsvBarline d;
  TwipsSurface screen(10, 10, 96);
  TwipsSurface printer(10, 10, 96);
  printer.dc.m_bPrinting = TRUE;
  // Even with print colour on, a barline prints in window text. On the screen the order is
  // ghosted, selected, its own colour, then the staff colour; the flags are added without clearing
  // the earlier ones, so each check shows which one wins.
  DCsvBase::SetPrintColor(1);
  EXPECT_EQ(RGB(0, 0, 200), d.GetColor(&screen.dc)) << "the staff colour";
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), d.GetColor(&printer.dc)) << "window text, whatever the printer";
  d.SetColor(RGB(200, 0, 0));
  EXPECT_EQ(RGB(200, 0, 0), d.GetColor(&screen.dc)) << "its own colour";
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), d.GetColor(&printer.dc));
  d.SetSelected(1);
  EXPECT_EQ(SCSelection::s_color, d.GetColor(&screen.dc));
  d.SetGhosted(1);
  EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), d.GetColor(&screen.dc));
  DCsvBase::SetPrintColor(0);
  DCsvStaff::s_staffColor = before;
}

namespace {

class BraceTest : public BarlineTest {
 protected:
  // A sign of a type over the group of that id in column 1.
  ECBrac* AddBrac(int type, int id, int primary) {
    ECBrac* b = new ECBrac((BYTE)type);
    b->SetGroupID((BYTE)id, primary);
    columnElement->AddChild(b, 0);
    // Called for its effect, not its result: BracData asks with 0 afterwards, and the tests use
    // what it returns without a null check.
    b->GetData(2, 1);
    return b;
  }
  static DCsvBrac* BracData(ECBase* b) { return dynamic_cast<DCsvBrac*>(b->GetData(2, 0)); }
};

}  // namespace

TEST_F(BraceTest, PlacesBySignAndGroup) {
  BuildSystem(3);
  SetGroups({{1, 2, 1}, {3, 3, 0}});
  const int h = Space();
  // The span from staff 1's top with its ledger room to the bottom of staff
  // 2's measure, relative to the column.
  const int top = -(system->GetStaffOffset(0) + h * kLedgers);
  // The ledger room cancels out. With staff offsets 0 and 2000, ledger room 480 and a measure 1200
  // high, top is -480 and the height is -480 + 2000 + 480 + 1200 = 3200.
  const int height = top + system->GetStaffOffset(1) + h * kLedgers + measures[1]->GetHeight();
  struct Case {
    int type, primary;
    int widths;  // x in frame widths (halves for brackets)
  } cases[] = {{0, 1, -2}, {0, 0, -1}, {1, 1, -2}, {1, 0, -1}, {2, 1, -1}, {2, 0, 0}};
  // A primary group's sign stands one step further left than another group's. The step is the
  // frame width for types 0 and 2 and half of it for type 1.
  for (const Case& c : cases) {
    TwipsSurface s(600, 400, 96);
    DCsvBrac* d = BracData(AddBrac(c.type, 1, c.primary));
    // Draw places the sign itself here, so the height, width and position are read after it.
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr)) << c.type;
    EXPECT_EQ(height, d->GetHeight()) << c.type;
    const int w = d->GetWidth();
    ASSERT_GT(w, 0) << c.type;
    // The half width is cut to a whole number before it is multiplied: a width of 75 gives 2 * 37
    // = 74 twips, not 75.
    const int x = c.type == 1 ? c.widths * (w / 2) : c.widths * w;
    EXPECT_EQ(x, d->GetX(0, 0, 0, 0)) << c.type << " primary " << c.primary;
    // Type 0 is held by its middle and the others by their top: with top -480 and height 3200, the
    // brace's y is -2080.
    EXPECT_EQ(c.type == 0 ? top - height / 2 : top, d->GetY(0, 0, 0, 0)) << c.type;
    const QRect box = InkBox(s.Image());
    ASSERT_FALSE(box.isNull()) << c.type;
    if (c.type == 0) {
      EXPECT_NEAR(Row(kColumnY + top - height / 2), (box.top() + box.bottom()) / 2, 3) << "the brace centred";
    } else {
      // The stroke covers the span (a bracket's hooks reach beyond it).
      EXPECT_LE(box.top(), Row(kColumnY + top) + 2) << c.type;
      EXPECT_GE(box.bottom(), Row(kColumnY + top - height) - 2) << c.type;
    }
  }
}

TEST_F(BraceTest, HiddenOuterStaffOrMissingContext) {
  BuildSystem(3, {1, 1, 0});
  SetGroups({{1, 3, 1}});
  TwipsSurface s(600, 400, 96);
  // Drawing succeeds and leaves no ink. Unlike a barline, the sign is not trimmed to the visible
  // staves when the group's last staff is hidden.
  EXPECT_EQ(1, BracData(AddBrac(1, 1, 1))->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr));
  EXPECT_TRUE(InkBox(s.Image()).isNull()) << "the group's last staff is hidden";
  ECBrac loose(1);
  DCsvBrac* d = dynamic_cast<DCsvBrac*>(loose.GetData(2, 1));
  EXPECT_EQ(64, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << "not placed";
  d->SetHidden(1);
  EXPECT_EQ(128, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  loose.RemoveData(-1);
}

TEST_F(BraceTest, HeightHeldInSixteenBits) {
  BuildSystem(2);
  SetGroups({{1, 2, 1}});
  system->SetStaffOffset(1, 40000);
  // The system itself keeps the large offset, so the limit checked below is that of the sign's
  // height. Cut to sixteen bits without a limit, 40000 would turn into -25536.
  ASSERT_EQ(40000, system->GetStaffOffset(1));
  TwipsSurface s(100, 100, 96);
  DCsvBrac* d = BracData(AddBrac(2, 1, 1));
  ASSERT_EQ(1, d->Draw(&s.dc, CPoint(kColumnX, kColumnY), 0, nullptr));
  EXPECT_EQ(32767, d->GetHeight()) << "a long span is held, not turned round";
  d->SetHeight(-40000);
  EXPECT_EQ(-32768, d->GetHeight());
}
