// Dynamics and hairpins in a laid-out score: glyphs, placement by staff
// type, marks at the score's end, gradual marks and hairpins over a system
// break, hairpin widths, hits on the lines, the palette sample, old
// documents and a type changed after the record was made.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "marks_support.h"

namespace {

class DynamicTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    MCEngraverSettings::GetEngraverSettings().SetWedgeHeight(6);
  }
  // A dynamic of a type on a staff, lasting quarters, with its data.
  DCsvDynamic* Add(BYTE type, int track, MCTime at, int quarters = 0) {
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* d = new ECDynamic(type, duration);
    d->SetTime(&at);
    Staff(track)->AddChild(d, 1);
    auto* data = dynamic_cast<DCsvDynamic*>(d->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    return data;
  }
  int Place(DCsvDynamic* d, int track) { return d->Position(conductor, Staff(track), nullptr, nullptr, 0); }
};

}  // namespace

TEST(DCsvDynamicKinds, GlyphPerSingleType) {
  RegisterDisplayData();
  const UINT glyphs[17] = {175, 184, 185, 112, 80, 70, 102, 196, 236, 235, 234, 0, 0, 0, 0, 0, 0};
  for (int type = 0; type <= 16; ++type) {
    ECDynamic e((BYTE)type, MCTime());
    auto* d = dynamic_cast<DCsvDynamic*>(e.GetData(2, 1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(glyphs[type], d->GetFontFromType()) << type;
    // The record's kind follows the type.
    const int points = type >= 11 && type <= 13 ? 2 : type == 14 || type == 15 ? 4 : 1;
    EXPECT_EQ(points, d->GetPositionRecord()->GetControlSize()) << type;
    EXPECT_EQ(points == 1 ? 1 : 0, d->GetPositionRecord()->GetSplitSize()) << type;
  }
}

TEST_F(DynamicTest, LocationByStaffTypeUnlessTheUserChose) {
  const int h = H();
  Staff(2)->SetStaffType(1);
  struct Case {
    int track;
    int userLocation;  // -1 none
    int storedLocation;
    int expectedLocation;
    int dy;  // from the staff's top line
  } cases[] = {
      {1, -1, 1, 1, -2 * h - MeasureData(1, 1)->GetHeight()},
      {1, -1, 2, 1, -2 * h - MeasureData(1, 1)->GetHeight()},  // 2 on one staff becomes 1
      {1, -1, 0, 0, 3 * h},
      {2, -1, 1, 2, -MeasureData(2, 1)->GetHeight() / 2},  // midway on two staves
      {2, 0, 1, 0, 3 * h},                                 // the user's choice stays
      {2, 1, 1, 1, -2 * h - MeasureData(2, 1)->GetHeight()},
  };
  for (const Case& c : cases) {
    DCsvDynamic* d = Add(6, c.track, At(1, 2));
    d->SetLocation((BYTE)c.storedLocation, 0);
    if (c.userLocation >= 0) d->SetLocation((BYTE)c.userLocation, 1);
    ASSERT_EQ(1, Place(d, c.track)) << c.track;
    EXPECT_EQ(c.expectedLocation, d->GetLocation()) << c.track << " " << c.storedLocation;
    EXPECT_EQ(CPoint(ColumnX(1) + 1200, StaffTop(1, c.track) + c.dy), d->GetPosition(0, 0, 0, 0))
        << c.track << " " << c.storedLocation << " user " << c.userLocation;
  }
  // A staff placed above by default.
  Staff(1)->SetStaffType(6);
  DCsvDynamic* above = Add(3, 1, At(2, 0));
  ASSERT_EQ(1, Place(above, 1));
  EXPECT_EQ(0, above->GetLocation());
  EXPECT_EQ(StaffTop(2, 1) + 3 * h, above->GetY(0, 0, 0, 0));
}

TEST_F(DynamicTest, AtOrAfterTheEndStandsAtTheLastBarline) {
  const MCTime end = cs->GetMaxMeasureEndTime();
  MCTime later = end + At(1, 3);
  for (MCTime t : {end, later}) {
    DCsvDynamic* d = Add(6, 1, t);
    ASSERT_EQ(1, Place(d, 1));
    EXPECT_EQ(ColumnX(4) + kColumnWidth, d->GetX(0, 0, 0, 0));
    EXPECT_EQ(StaffTop(4, 1) - 2 * H() - MeasureData(1, 4)->GetHeight(), d->GetY(0, 0, 0, 0));
  }
  // Without a conductor root, or a staff measure's data: not placed.
  DCsvDynamic* d = Add(6, 1, At(1, 0));
  EXPECT_EQ(0, d->Position(Staff(1), Staff(1), nullptr, nullptr, 0));
  cs->GetMeasure(1, 1)->RemoveData(2);
  EXPECT_EQ(0, Place(d, 1));
}

TEST_F(DynamicTest, GradualMarkOverABreakDrawsItsLineOnTheBaseline) {
  // From the third quarter of measure 2 to the second of measure 3.
  DCsvDynamic* d = Add(11, 1, At(2, 2), 4);
  ASSERT_EQ(1, Place(d, 1));
  ASSERT_EQ(2, d->GetSplitSize());
  EXPECT_EQ(1, d->GetSplit());
  const int below = -2 * H() - MeasureData(1, 1)->GetHeight();
  EXPECT_EQ(CPoint(ColumnX(2) + 1200, StaffTop(2, 1) + below), d->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, StaffTop(2, 1) + below), d->GetPosition(0, 0, 1, 0));
  EXPECT_EQ(CPoint(ColumnX(3), StaffTop(3, 1) + below), d->GetPosition(0, 0, 0, 1));
  EXPECT_EQ(CPoint(ColumnX(3) + 1200, StaffTop(3, 1) + below), d->GetPosition(0, 0, 1, 1));

  for (int dashed : {1, 0}) {
    d->SetDisplayDashedLine(dashed);
    TwipsSurface s(800, 800, 96);
    d->SetFrameDirty(1);
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    font->SelectFont(&s.dc);
    TEXTMETRIC tm;
    s.dc.GetTextMetrics(&tm);
    const int textWidth = s.dc.GetTextExtent(CString("cresc.")).cx;
    font->DeselectFont(&s.dc);
    const QImage& img = s.Image();
    // Each piece's baseline row: on the first after the text, on the second
    // from its start.
    for (int piece = 0; piece < 2; ++piece) {
      const CPoint a = d->GetPosition(0, 1, 0, piece), b = d->GetPosition(0, 1, 1, piece);
      const int baseline = a.y + d->GetHeight() - tm.tmAscent;
      const int from = piece == 0 ? a.x + textWidth + 60 : a.x;
      const QRect row = s.ToDevice(CRect(from, baseline + 20, b.x - 30, baseline - 20));
      EXPECT_EQ(dashed != 0, InkIn(img, row) > 3) << "piece " << piece << " dashed " << dashed;
      // Nothing above or below the line on the second piece.
      if (piece == 1) {
        EXPECT_EQ(0, InkIn(img, s.ToDevice(CRect(a.x, baseline + 200, b.x, baseline + 40)))) << dashed;
      }
    }
    // The text on the first piece, above its point.
    const CPoint a = d->GetPosition(0, 1, 0, 0);
    EXPECT_GT(InkIn(img, s.ToDevice(CRect(a.x, a.y + d->GetHeight(), a.x + textWidth, a.y))), 20);
    if (dashed) img.save(QString::fromStdString(ArtifactPath("dynamics-gradual-break.png")));
  }
}

TEST_F(DynamicTest, HairpinsOverABreakOpenAndCloseAQuarterOff) {
  MCEngraverSettings::GetEngraverSettings().SetWedgeHeight(8);
  const int w = (8 * H() / 4) / 2;
  for (BYTE type : {(BYTE)14, (BYTE)15}) {
    DCsvDynamic* d = Add(type, 1, At(2, 2), 4);
    ASSERT_EQ(1, Place(d, 1));
    ASSERT_EQ(2, d->GetSplitSize());
    EXPECT_EQ(w & ~1, d->GetHairpinWidth(0, 0)) << "from the wedge setting";
    const CPoint s0 = d->GetPosition(0, 1, 0, 0), e0 = d->GetPosition(0, 1, 3, 0);
    const CPoint s1 = d->GetPosition(0, 1, 0, 1), e1 = d->GetPosition(0, 1, 3, 1);
    if (type == 14) {
      EXPECT_EQ(s0, d->GetPosition(0, 0, 1, 0)) << "closed at its start";
      EXPECT_EQ(CPoint(e0.x, e0.y + w), d->GetPosition(0, 0, 2, 0));
      EXPECT_EQ(CPoint(s1.x, s1.y + w / 4), d->GetPosition(0, 0, 1, 1)) << "continued slightly open";
    } else {
      EXPECT_EQ(CPoint(e0.x, e0.y + w / 4), d->GetPosition(0, 0, 1, 0)) << "ends slightly open";
      EXPECT_EQ(CPoint(s0.x, s0.y + w), d->GetPosition(0, 0, 2, 0));
      EXPECT_EQ(e1, d->GetPosition(0, 0, 1, 1)) << "closes on the last";
    }
    // Frame: the first piece's length, 2h high around the centre line.
    EXPECT_EQ(e0.x - s0.x, d->GetWidth());
    EXPECT_EQ(2 * H(), d->GetHeight());
  }
  // A sloped crescendo: the wide end is turned with the line.
  DCsvDynamic* sloped = Add(14, 1, At(1, 0), 2);
  ASSERT_EQ(1, Place(sloped, 1));
  sloped->SetHairpinEndYOffset(0, 600, 0, 3);
  sloped->SetFrameDirty(1);
  sloped->UpdateFrame(nullptr, 0);
  const CPoint s = sloped->GetPosition(0, 1, 0, 0), e = sloped->GetPosition(0, 1, 3, 0);
  const CPoint wide = sloped->GetPosition(0, 0, 2, 0);
  EXPECT_NEAR(e.x, wide.x + (wide.y - e.y) * (e.y - s.y) / (e.x - s.x), 3);
  EXPECT_LT(wide.x, e.x);
}

TEST_F(DynamicTest, WidthsArePerPieceAndGrowWithTheHairpin) {
  DCsvDynamic* d = Add(14, 1, At(1, 0), 4);
  ASSERT_EQ(1, Place(d, 1));
  ASSERT_EQ(1, d->GetSplitSize());
  d->SetHairpinWidth(0, 501, 0);
  EXPECT_EQ(500, d->GetHairpinWidth(0, 0)) << "half is kept";
  EXPECT_EQ(0, d->GetHairpinWidth(1, 0)) << "another layout";
  // Lengthened onto the second system: the new piece takes the width.
  MCTime longer;
  longer.SetTicks(12 * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  static_cast<ECDynamic*>(d->GetOwner())->SetDuration(&longer);
  ASSERT_EQ(1, Place(d, 1));
  ASSERT_EQ(2, d->GetSplitSize());
  EXPECT_EQ(500, d->GetHairpinWidth(0, 1));
  EXPECT_EQ(CPoint(d->GetPosition(0, 1, 3, 1).x, d->GetPosition(0, 1, 3, 1).y + 500), d->GetPosition(0, 0, 2, 1));
  // Shortened again: one piece.
  MCTime shorter;
  shorter.SetTicks(2 * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  static_cast<ECDynamic*>(d->GetOwner())->SetDuration(&shorter);
  ASSERT_EQ(1, Place(d, 1));
  EXPECT_EQ(1, d->GetSplitSize());
  EXPECT_EQ(0, d->GetSplit());
}

TEST_F(DynamicTest, HairpinHitsOnlyOnItsLines) {
  MCEngraverSettings::GetEngraverSettings().SetWedgeHeight(6);
  DCsvDynamic* d = Add(14, 1, At(1, 0), 4);
  ASSERT_EQ(1, Place(d, 1));
  d->SetPositionDirty(0);
  const CPoint s = d->GetPosition(0, 1, 0, 0), e = d->GetPosition(0, 1, 3, 0);
  const int w = d->GetHairpinWidth(0, 0);
  const CPoint origin(0, 0);
  struct Case {
    CPoint point;
    int result;
  } cases[] = {
      {CPoint(e.x - 2, e.y + w), 1},              // the upper line's wide end
      {CPoint(e.x - 2, e.y - w), 1},              // the lower line's
      {CPoint((s.x + e.x) / 2, s.y + w / 2), 1},  // the upper line halfway
      {CPoint((s.x + e.x) / 2, s.y), 2},          // inside the frame, between the lines
      {CPoint(e.x - 2, e.y + w / 3), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, d->HitTest(nullptr, 0, c.point, origin, 0)) << c.point.x << "," << c.point.y;
    CRect r(c.point.x - 5, c.point.y - 5, c.point.x + 5, c.point.y + 5);
    EXPECT_EQ(c.result, d->HitTest(nullptr, 0, &r, origin, 0) & 3) << "rectangle " << c.point.y;
  }
  // Far outside: the split test's answer.
  EXPECT_EQ(2, d->HitTest(nullptr, 0, CPoint(s.x - 3000, s.y), origin, 0) & 2);
}

TEST_F(DynamicTest, PaletteSampleAtTwiceTheRectangle) {
  TwipsSurface s(400, 200, 96);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT before;
  MCMusicFont::NoteMetrics metrics;
  font->SaveLogFont(&before, &metrics);
  ECDynamic f(6, MCTime());
  auto* d = dynamic_cast<DCsvDynamic*>(f.GetData(2, 1));
  CRect rect(100, -100, 1300, -700);  // 600 high
  ASSERT_EQ(1, d->DrawInRect(&s.dc, &rect));
  const QRect sample = InkBox(s.Image());
  ASSERT_FALSE(sample.isNull());
  LOGFONT after;
  font->SaveLogFont(&after, nullptr);
  EXPECT_EQ(before.lfHeight, after.lfHeight) << "the font's height is put back";
  // The same glyph in the music font 1200 high.
  TwipsSurface t(400, 200, 96);
  font->SetFontHeight(1200);
  font->SelectFont(&t.dc, 0);
  const char glyph = 102;
  t.dc.TextOut(200, -1000, &glyph, 1);
  font->DeselectFont(&t.dc);
  font->RestoreLogFont(after, metrics);
  const QRect reference = InkBox(t.Image());
  EXPECT_NEAR(reference.height(), sample.height(), 1);
  EXPECT_TRUE(s.ToDevice(rect).contains(sample.center()));
  // A hairpin sample: its two lines meet in the inset rectangle's middle.
  ECDynamic cresc(14, MCTime());
  auto* hairpin = dynamic_cast<DCsvDynamic*>(cresc.GetData(2, 1));
  TwipsSurface u(400, 200, 96);
  ASSERT_EQ(1, hairpin->DrawInRect(&u.dc, &rect));
  EXPECT_EQ(CPoint(400, -400), hairpin->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(1000, -400), hairpin->GetPosition(0, 0, 3, 0));
  EXPECT_GT(InkIn(u.Image(), u.ToDevice(CRect(900, -200, 1010, -600))), 4);
}

// The old document form: the base's twelve bytes, the owner, eight unused
// bytes, the offset, then the location.
TEST(DCsvDynamicArchive, OldDocumentsStartRangesAfresh) {
  RegisterDisplayData();
  const Bytes old =
      ByteWriter().cls("DCsvDynamic").u32(0).u32(1).u32(1u << 20).null().u32(0).u32(0).i16(0).i16(0).u8(2).get();
  struct Case {
    BYTE type;
    int points, dashed;
  } cases[] = {{11, 2, 1}, {13, 2, 1}, {14, 4, 0}, {15, 4, 0}, {6, 1, 0}};
  for (const Case& c : cases) {
    ActiveVersion version(2);
    DCsvDynamic* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) {
                ar >> d;
                ECDynamic* owner = new ECDynamic(c.type, MCTime());
                owner->Ref();
                // The element attaches its data before the load's last step.
                d->DCBase::SetOwner(owner);
                d->SetDisplayDashedLine(0);
                d->PostSerialize(ar);
                EXPECT_EQ(c.points, d->GetPositionRecord()->GetControlSize()) << (int)c.type;
                EXPECT_EQ(c.points == 1 ? 1 : 0, d->GetPositionRecord()->GetSplitSize()) << (int)c.type;
                EXPECT_EQ(c.dashed, d->GetDisplayDashedLine()) << (int)c.type;
                EXPECT_EQ(2, d->GetLocation());
                EXPECT_EQ(1, d->GetSplit() == 0 || d->GetSplit() == 1);
                owner->Unref(1);
              }));
    delete d;
  }
  // The current form keeps the location and flags both ways.
  ECDynamic e(12, MCTime());
  auto* d = dynamic_cast<DCsvDynamic*>(e.GetData(2, 1));
  d->SetLocation(0, 1);
  d->SetDisplayDashedLine(0);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << d; });
  DCsvDynamic* back = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(0, back->GetLocation());
  EXPECT_EQ(1, back->IsLocationUser());
  EXPECT_EQ(0, back->GetDisplayDashedLine());
  EXPECT_EQ(2, back->GetPositionRecord()->GetControlSize());
  // The owner read with it holds the data: releasing it frees both.
  ECBase* loadedOwner = back->GetOwner();
  ASSERT_NE(loadedOwner, nullptr);
  EXPECT_EQ(back, loadedOwner->GetData(2, 0));
  loadedOwner->Ref();
  loadedOwner->Unref(1);
}

// A type changed after the data was made: positioning gives the record the
// kind of the new type, so the mark draws as what it now is.
TEST_F(DynamicTest, ChangedTypeGetsARecordOfItsKind) {
  struct Case {
    BYTE from, to;
    int points;
  } cases[] = {{6, 14, 4}, {6, 11, 2}, {14, 6, 1}, {11, 15, 4}, {15, 12, 2}};
  for (const Case& c : cases) {
    DCsvDynamic* d = Add(c.from, 1, At(1, 0), 2);
    static_cast<ECDynamic*>(d->GetOwner())->SetDynamicType(c.to);
    ASSERT_EQ(1, Place(d, 1)) << (int)c.to;
    EXPECT_EQ(c.points, d->GetPositionRecord()->GetControlSize()) << (int)c.from << "->" << (int)c.to;
    EXPECT_EQ(1, d->GetSplitSize());
    TwipsSurface s(600, 400, 96);
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    if (c.to == 14) {
      // Two lines from the start point to the wide end.
      const CPoint e = d->GetPosition(0, 1, 3, 0);
      const int w = d->GetHairpinWidth(0, 0);
      EXPECT_GT(w, 0);
      EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(e.x - 60, e.y + w + 30, e.x, e.y + w - 30))), 0);
      EXPECT_GT(InkIn(s.Image(), s.ToDevice(CRect(e.x - 60, e.y - w + 30, e.x, e.y - w - 30))), 0);
    }
  }
}

// A gradual mark ending exactly at a system break runs its line from after
// its text to that system's end; it does not end at the next system's start.
TEST_F(DynamicTest, GradualMarkEndingAtABreakRunsToTheSystemsEnd) {
  DCsvDynamic* d = Add(11, 1, At(2, 1), 3);
  ASSERT_EQ(1, Place(d, 1));
  ASSERT_GE(d->GetSplitSize(), 1);
  const CPoint from = d->GetPosition(0, 0, 0, 0), to = d->GetPosition(0, 0, 1, 0);
  EXPECT_EQ(ColumnX(2) + 600, from.x);
  EXPECT_EQ(CPoint(ColumnX(2) + kColumnWidth, from.y), to) << "the first system's end";
  for (int piece = 1; piece < d->GetSplitSize(); ++piece)
    EXPECT_LE(d->GetPosition(0, 0, 1, piece).x, d->GetPosition(0, 0, 0, piece).x) << "nothing drawn past the break";
}

// Pieces continued on a later system start after the clef, key and meter
// of its first measure, not over them.
TEST_F(DynamicTest, ContinuedPiecesStartAfterTheProlog) {
  MCRuler* ruler = MeasureData(1, 3)->GetRuler();
  ASSERT_NE(ruler, nullptr);
  ruler->SetPrologWidth(0, 300);
  ruler->SetPrologWidth(1, 400);
  const int prolog = ruler->GetPrologX(4);
  ASSERT_GT(prolog, 700);
  for (BYTE type : {(BYTE)11, (BYTE)14}) {
    DCsvDynamic* d = Add(type, 1, At(2, 2), 4);
    ASSERT_EQ(1, Place(d, 1));
    ASSERT_EQ(2, d->GetSplitSize()) << (int)type;
    EXPECT_EQ(ColumnX(3) + prolog, d->GetPosition(0, 0, 0, 1).x) << (int)type;
    TwipsSurface s(800, 900, 96);
    d->SetFrameDirty(1);
    for (int n = 2; n <= 3; ++n) MeasureData(1, n)->Draw(&s.dc, CPoint(0, 0), 0, nullptr);
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    s.Image().save(QString::fromStdString(
        ArtifactPath(type == 14 ? "dynamics-hairpin-continued.png" : "dynamics-gradual-continued.png")));
  }
}
