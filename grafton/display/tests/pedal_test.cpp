// Pedal marks: the drop below the staff, an end past the last measure, the
// signs at the ends only, the lines of the line style by pixels, hits and
// the single offset of old documents.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "grafton/DCsvPedal.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "spanner_support.h"

namespace {

class PedalTest : public SpannerTest {
 protected:
  DCsvPedal* AddPedal(BYTE style, MCTime at, int quarters, int track = 1) {
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* pedal = new ECPedal(style, duration);
    pedal->SetTime(&at);
    Staff(track)->AddChild(pedal, 1);
    auto* data = dynamic_cast<DCsvPedal*>(pedal->GetData(2, 1));
    Layout();
    EXPECT_EQ(0, data->PositionDirty());
    return data;
  }
  // The drop below a staff measure's origin line.
  int Drop(int below, int track = 1, int n = 1) { return below * H() + MeasureData(track, n)->GetHeight(); }
};

// Ink in a box around a point, in layout units.
int InkAround(TwipsSurface& s, CPoint p, int dx, int up, int down) {
  return InkIn(s.Image(), s.ToDevice(CRect(p.x - dx, p.y + up, p.x + dx, p.y - down)));
}

}  // namespace

TEST_F(PedalTest, BelowTheStaffByItsRoomAndEndingAtTheLastBarline) {
  for (int s = 0; s < 2; ++s) systems[s]->SetBelowStaffDelta(0, 3);
  DCsvPedal* inside = AddPedal(0, At(1, 1), 2);
  ASSERT_EQ(1, inside->GetSplitSize());
  EXPECT_EQ(CPoint(ColumnX(1) + kQuarter, StaffTop(1, 1) - Drop(3)), inside->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(ColumnX(1) + 3 * kQuarter, StaffTop(1, 1) - Drop(3)), inside->GetPosition(0, 0, 1, 0));
  // Past the score's end: at measure 4's barline.
  DCsvPedal* beyond = AddPedal(0, At(4, 2), 12);
  ASSERT_EQ(1, beyond->GetSplitSize());
  auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 4)->GetData(2, 0));
  EXPECT_EQ(ColumnX(4) + column->GetRuler()->GetBarlineX(), beyond->GetPosition(0, 0, 1, 0).x);
  EXPECT_EQ(StaffTop(4, 1) - Drop(3, 1, 4), beyond->GetPosition(0, 0, 1, 0).y);
}

TEST_F(PedalTest, SignsOnlyAtTheEndsOverABreak) {
  DCsvPedal* pedal = AddPedal(0, At(2, 1), 8);
  ASSERT_EQ(2, pedal->GetSplitSize());
  TwipsSurface s(900, 1100, 96);
  EXPECT_EQ(1, pedal->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const CPoint start = pedal->GetPosition(0, 1, 0, 0), end = pedal->GetPosition(0, 1, 1, 1);
  const CPoint breakEnd = pedal->GetPosition(0, 1, 1, 0), breakStart = pedal->GetPosition(0, 1, 0, 1);
  const int h = H();
  const MCMusicFont::MusicFontMetrics press = MCMusicFont::GetMusicFont()->GetMusicMetrics(161, 0);
  EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(start.x, start.y + 3 * h, start.x + press.GetWidth(), start.y - 2 * h))),
            0);
  EXPECT_GT(InkAround(s, end + CPoint(h / 2, 0), h, 3 * h, 2 * h), 0) << "the release";
  EXPECT_EQ(0, InkAround(s, breakEnd, h / 2, 3 * h, 2 * h)) << "nothing at the break";
  EXPECT_EQ(0, InkAround(s, breakStart + CPoint(h / 2, 0), h / 2, 3 * h, 2 * h)) << "nothing after the break";
}

TEST_F(PedalTest, TheLineStyleByPixelsAndHits) {
  const int h = H();
  DCsvPedal* one = AddPedal(2, At(1, 0), 3);
  DCsvPedal* two = AddPedal(2, At(2, 1), 8);
  ASSERT_EQ(1, one->GetSplitSize());
  ASSERT_EQ(2, two->GetSplitSize());
  TwipsSurface s(900, 1100, 96);
  EXPECT_EQ(1, one->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(1, two->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const CPoint p = one->GetPosition(0, 1, 0, 0), q = one->GetPosition(0, 1, 1, 0);
  // One piece: up the start tick, across rising to the end tick's top, down
  // the end tick.
  EXPECT_GT(InkAround(s, p + CPoint(0, h / 2), 20, h / 4, h / 4), 0) << "start tick";
  EXPECT_GT(InkAround(s, CPoint((p.x + q.x) / 2, p.y + h / 2), 20, h / 4, h / 4), 0) << "the rising line";
  EXPECT_GT(InkAround(s, q + CPoint(0, h / 2), 20, h / 4, h / 4), 0) << "end tick";
  EXPECT_EQ(0, InkAround(s, CPoint((p.x + q.x) / 2, p.y - h / 2), 20, h / 8, h / 8)) << "nothing under it";
  // Over a break: the first piece opens with a tick and stops H/8 short of
  // the top with no tick; the last starts H/8 up and closes with a tick.
  const CPoint a = two->GetPosition(0, 1, 1, 0), b = two->GetPosition(0, 1, 0, 1), e = two->GetPosition(0, 1, 1, 1);
  EXPECT_EQ(0, InkAround(s, a + CPoint(-10, h / 4), 10, h / 8, h / 4)) << "no tick at the break";
  EXPECT_GT(InkAround(s, a + CPoint(-60, h - h / 8), 50, h / 4, h / 4), 0) << "the line up to the break";
  EXPECT_EQ(0, InkAround(s, b + CPoint(10, h - h / 8), 10, h / 8, h / 2)) << "no tick after the break";
  EXPECT_GT(InkAround(s, e + CPoint(0, h / 2), 20, h / 4, h / 4), 0) << "closing tick";
  // Hits on the line, and beside it inside the frame.
  EXPECT_EQ(1, one->HitTest(&s.dc, 0, CPoint((p.x + q.x) / 2, (p.y + q.y) / 2 + h / 2), CPoint(0, 0), 0));
  EXPECT_EQ(2, one->HitTest(&s.dc, 0, CPoint((p.x + q.x) / 2, p.y + h - 2), CPoint(0, 0), 0));
}

TEST_F(PedalTest, AnOldDocumentsSingleOffsetMovesBothEnds) {
  // The form of version 2: a word of no meaning, the element data's
  // header, 8 unused bytes and one offset (x, y) for the whole mark.
  DCsvPedal header;
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar << (UINT)0;
    header.DCBase::Serialize(ar);
    for (int i = 0; i < 8; ++i) ar << (BYTE)0;
    ar << (short)100 << (short)-50;
  });
  perf->SetVersion(2);
  DCsvPedal loaded;
  LoadBytes(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
  EXPECT_EQ(CPoint(100, -50), loaded.GetOffset(0, 0, 0));
  EXPECT_EQ(CPoint(100, -50), loaded.GetOffset(0, 1, 0)) << "copied to the end";
  // Positioned, both ends carry it.
  auto* pedal = new ECPedal(0, MCTime(2.0f));
  MCTime at = At(1, 0);
  pedal->SetTime(&at);
  Staff(1)->AddChild(pedal, 1);
  auto* data = dynamic_cast<DCsvPedal*>(pedal->GetData(2, 1));
  data->Copy(&loaded);
  perf->SetVersion(3);
  ASSERT_EQ(1, data->Position(conductor, Staff(1), nullptr, nullptr, 0));
  EXPECT_EQ(data->GetPosition(0, 0, 0, 0) + CPoint(100, -50), data->GetPosition(0, 1, 0, 0));
  EXPECT_EQ(data->GetPosition(0, 0, 1, 0) + CPoint(100, -50), data->GetPosition(0, 1, 1, 0));
}
