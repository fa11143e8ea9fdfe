// Slurs laid out by the positioning walk: the side from stems, voices and
// grace notes, the user's choices, the attachments of a beamed pair, the
// ends of every case, the arc, the stored arc, pieces per system, clipping
// at a system's start and hit tests on the curve.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_support.h"
#include "grafton/DCsvSlur.h"
#include "spanner_support.h"

namespace {

// Runs the positioning walk over linked notes and reads back the slur's display data. In
// GetPosition the third argument picks one of the curve's four points, 0 and 3 being its ends, and
// the fourth picks the piece. Several tests lay out more than one case in the same measures and
// empty them in between.
class SlurTest : public SpannerTest {
 protected:
  DCsvSlur* SlurData(ECSlur* s) { return dynamic_cast<DCsvSlur*>(s->GetData(2, 1)); }
};

// The protected steps of a slur, for the table of ends.
struct OpenSlur : DCsvSlur {
  using DCsvSlur::PositionSlurEnds;
};
struct FrameOnly : DCsvSplit {
  // The qualified name switches off virtual dispatch, so a slur passed in is tested against its
  // frame only and not against its curve.
  static int HitTest(DCsvSplit* item, CPoint p) { return item->DCsvSplit::HitTest(nullptr, 0, p, CPoint(0, 0), 0); }
};

}  // namespace

TEST_F(SlurTest, SideFromStemsVoicesAndTheUser) {
  struct Case {
    int down1, down2, voices, voice;
    int below;
    const char* what;
  } cases[] = {
      {0, 0, 0, 0, 1, "both stems up: below"},
      {1, 1, 0, 0, 0, "both stems down: above"},
      {0, 1, 0, 0, 0, "mixed stems: above"},
      {1, 1, 0x3, 1, 1, "odd voice of a two-voice measure: below"},
      {0, 0, 0x3, 0, 0, "even voice of a two-voice measure: above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In a two-voice measure the voice outranks the stems: the fourth case has both stems down,
    // which alone would put the slur above, but voice 1 sends it below.
    MeasureData(1, 1)->SetVoices((BYTE)c.voices, 0);
    ECNote* a = AddNote(1, 1, 0, 4, c.down1, c.voice);
    ECNote* b = AddNote(1, 1, 2, 4, c.down2, c.voice);
    ECSlur* slur = Link<ECSlur>({a, b});
    Layout();
    DCsvSlur* data = SlurData(slur);
    EXPECT_EQ(0, data->PositionDirty());
    EXPECT_EQ(c.below, data->GetSlurDirection());
    EXPECT_EQ(1, data->GetSplitSize());
    // The user's side stays through a new layout; an automatic call is
    // ignored.
    data->SetSlurDirection(!c.below, 1);
    data->SetSlurDirection(c.below, 0);
    // The slur was positioned already, so it has to be marked again for the next layout to work on
    // it.
    data->SetPositionDirty(1);
    Layout();
    EXPECT_EQ(!c.below, data->GetSlurDirection());
    // The next case uses the same measure, so its notes must not meet these.
    cs->GetMeasure(1, 1)->RemoveChildren(1);
  }
}

TEST_F(SlurTest, EndsOfEveryCase) {
  // With C at 4, C * h / 4 is a full space and C * h / 8 half a space; the rows keep the products
  // written out so that the integer division falls in the same place.
  const int C = 4, h = H(), w = W(), half = W() / 2;
  DCsvNote first, last;
  first.SetPosition(300, -2 * h, 0, 0);
  last.SetPosition(1500, -h, 0, 0);
  for (DCsvNote* n : {&first, &last}) n->SetStemLength(7, 0, 1);
  // Each row names the anchor its offsets count from: the note's own position or the end of its
  // stem.
  enum { kHead, kStem };
  struct Row {
    int below, continuation, leftHead, rightHead, fDown, lDown;
    int startAt, sx, sy, endAt, ex, ey;
    const char* what;
  } rows[] = {
      // Below.
      {1, 1, 0, 0, 1, 0, kStem, -half, -C * h / 8, kStem, -h / 2, -C * h / 4, "continued, stem down"},
      {1, 1, 0, 0, 0, 0, kHead, half, -C * h / 4, kStem, -h / 2, -C * h / 4, "continued, stem up"},
      {1, 2, 0, 0, 0, 0, kStem, -half, -C * h / 8, kHead, w / 2, -C * h / 4, "continues, last stem up"},
      {1, 2, 0, 0, 0, 1, kStem, -half, -C * h / 8, kStem, -h / 2, -C * h / 4, "continues, last stem down"},
      {1, 0, 1, 1, 1, 1, kHead, half, -C * h / 4, kHead, -w / 2, -C * h / 4, "at noteheads, stems down"},
      {1, 0, 1, 1, 0, 0, kHead, half, -C * h / 4, kHead, w / 2, -C * h / 4, "at noteheads, stems up"},
      {1, 0, 0, 0, 1, 0, kStem, half, -C * h / 8, kStem, -h / 2, -C * h / 4, "stem ends, first down"},
      {1, 0, 0, 0, 0, 1, kStem, -half, -C * h / 8, kStem, -h / 2, -C * h / 4, "stem ends, first up"},
      // Above.
      {0, 1, 0, 0, 1, 1, kHead, half, C * h / 4, kStem, half, C * h / 8, "continued, stem down"},
      {0, 1, 0, 0, 0, 0, kStem, half, C * h / 8, kStem, -half, C * h / 8, "continued, stem up"},
      {0, 2, 0, 0, 0, 1, kStem, half, C * h / 8, kHead, w / 2, C * h / 4, "continues, last stem down"},
      {0, 2, 0, 0, 0, 0, kStem, half, C * h / 8, kStem, -w / 2, C * h / 8, "continues, last stem up"},
      {0, 0, 1, 1, 1, 0, kHead, half, C * h / 4, kHead, w / 2, C * h / 4, "at noteheads, first down"},
      {0, 0, 1, 1, 0, 1, kHead, w * 3 / 2, C * h / 4, kHead, w / 2, C * h / 4, "at noteheads, first up"},
      {0, 0, 0, 0, 1, 1, kStem, -half, C * h / 8, kStem, half, C * h / 8, "stem ends, down"},
      {0, 0, 0, 0, 0, 0, kStem, half, C * h / 8, kStem, -half, C * h / 8, "stem ends, up"},
  };
  const CPoint origin(1000, -4000);
  // The lift is added to y at both ends in every row. An odd number shows up if it is left out or
  // added twice.
  const short lift = 37;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    OpenSlur slur;
    slur.SetSlurDirection(r.below, 1);
    slur.SetLeftEndAtNotehead(r.leftHead, 1);
    slur.SetRightEndAtNotehead(r.rightHead, 1);
    first.SetStemDirection(r.fDown, 1);
    last.SetStemDirection(r.lDown, 1);
    // Read after the stem directions are set, so the anchors describe the notes as the call will
    // see them.
    const CPoint fAt = r.startAt == kHead ? first.GetPosition(0, 1, 0, 0) : first.GetStemPosition(0);
    const CPoint lAt = r.endAt == kHead ? last.GetPosition(0, 1, 0, 0) : last.GetStemPosition(0);
    // Both points go in as the origins for the two notes and come out as the slur's ends. For the
    // row at noteheads with stems down, a space of 100 and a head of 120, the start moves by 60
    // and -100 + 37 = -63 from its anchor, and the end by -60 and -63.
    CPoint start = origin, end = origin + CPoint(2400, 0);
    slur.PositionSlurEnds(0, start, end, &first, &last, lift, (BYTE)r.continuation);
    EXPECT_EQ(origin + fAt + CPoint(r.sx, r.sy + lift), start);
    EXPECT_EQ(origin + CPoint(2400, 0) + lAt + CPoint(r.ex, r.ey + lift), end);
  }
}

TEST_F(SlurTest, ABeamedPairKeepsItsAttachmentsAndALoosePairAttachesAtTheNoteheads) {
  MeasureData(1, 1)->SetVoices(0x3, 0);
  // Same voice and same stems in both passes, so the beam alone accounts for the difference.
  for (int beamed = 0; beamed <= 1; ++beamed) {
    SCOPED_TRACE(beamed ? "beamed" : "loose");
    ECNote* a = AddNote(1, 1, 0, 4, 0, 0);
    ECNote* b = AddNote(1, 1, 1, 4, 0, 0);
    if (beamed) {
      // The beam has to hold both notes before Layout, since the choice of attachment is made
      // there.
      auto* beam = new ECBeam;
      beam->SetTime(a->GetTime());
      cs->GetMeasure(1, 1)->AddChild(beam, 1);
      beam->AddChild(a, 1);
      beam->AddChild(b, 1);
    }
    ECSlur* slur = Link<ECSlur>({a, b});
    Layout();
    DCsvSlur* data = SlurData(slur);
    EXPECT_EQ(0, data->PositionDirty());
    // Without a beam both ends sit at the noteheads; with one, neither does.
    EXPECT_EQ(!beamed, data->IsLeftEndAtNotehead());
    EXPECT_EQ(!beamed, data->IsRightEndAtNotehead());
    cs->GetMeasure(1, 1)->RemoveChildren(1);
  }
}

TEST_F(SlurTest, AGraceNoteFirstOnADrumStaffGoesBelowToTheNotehead) {
  Staff(1)->SetStaffType(3);
  ECNote* main = AddNote(1, 1, 1, 4, 0);
  auto* grace = new ECGraceNote(*main->GetTime(), *main->GetDuration());
  grace->SetVoiceTrack(0, 1);
  main->AddChild(grace, 1);
  DCsvNote* g = NoteData(grace);
  g->SetGrace(1);
  g->GetSpelling().SetPitch(69, 0, 1);
  // The grace note is placed by hand, left of the main note, and its mark is cleared afterwards so
  // that it counts as placed.
  g->SetPosition(-300, H() / 2, 0, 0);
  g->SetStemDirection(0, 1);
  g->SetStemLength(5, 0, 1);
  g->SetPositionDirty(0);
  ECSlur* slur = Link<ECSlur>({grace, main});
  Layout();
  DCsvSlur* data = SlurData(slur);
  ASSERT_EQ(0, data->PositionDirty());
  EXPECT_EQ(1, data->GetSlurDirection());
  EXPECT_EQ(1, data->IsRightEndAtNotehead());
  // The right end under the main note's head: its x plus half a head.
  const CPoint head = PageOf(main, 1, 1);
  const CPoint end = data->GetPosition(0, 1, 3, 0);
  EXPECT_EQ(head.x + W() / 2, end.x);
  // y grows upward, so a smaller y is below the head.
  EXPECT_LT(end.y, head.y);
}

TEST_F(SlurTest, ArcShortUnderTenSpacesFullAboveAndTheStoredArc) {
  const int h = H();
  // The arc is counted in tenths of a space with integer division, so a space under 10 would make
  // it zero.
  ASSERT_GE(h, 10);
  // Two notes at one height: the control points stand off the line by the
  // arc the curve was given, times the curve's own factor.
  auto standOff = [&](DCsvSlur* s) { return s->GetPosition(0, 0, 1, 0).y - s->GetPosition(0, 0, 0, 0).y; };
  const int arc = 15 * (h / 10);
  for (int far = 0; far <= 1; ++far) {
    ECNote* a = AddNote(1, 1, 0, 4, 1);
    ECNote* b = far ? AddNote(1, 2, 3, 4, 1) : AddNote(1, 1, 0, 4, 1);
    // Both notes stand at beat 0, so the second is moved by hand to five spaces from kNoteX, well
    // short of the ten at which the arc becomes full.
    if (!far) NoteData(b)->SetX(kNoteX + 5 * h, 0, 0);
    ECSlur* slur = Link<ECSlur>({a, b});
    Layout();
    DCsvSlur* data = SlurData(slur);
    const CPoint p0 = data->GetPosition(0, 0, 0, 0), p3 = data->GetPosition(0, 0, 3, 0);
    const int length = std::abs(p3.x - p0.x);
    ASSERT_EQ(far ? 1 : 0, length >= 10 * h) << length;
    // Below ten spaces the arc shrinks with the length. With a space of 100 the full arc is 150,
    // and a slur 500 long gets 75.
    const int height = far ? arc : (int)std::lround((double)arc * length / (10.0 * h));
    // Adding 0.5 before the cut rounds to the nearest twip: 75 * 1.2677 = 95.08 gives 95, and 150
    // gives 190.
    EXPECT_EQ((int)(height * (1 + 0.2676999866962433) + 0.5), standOff(data)) << length;
    cs->GetMeasure(1, 1)->RemoveChildren(1);
    cs->GetMeasure(1, 2)->RemoveChildren(1);
  }
  // The arc is stored from version 3 on; older documents, which end with
  // the base's single offset, show 15.
  DCsvSlur stored;
  stored.SetSlurArc(22);
  // The version is taken from the score, so it is set before anything is stored or loaded.
  perf->SetVersion(3);
  DCsvSlur loaded;
  LoadBytes(StoreBytes([&](CArchive& ar) { stored.Serialize(ar); }), [&](CArchive& ar) { loaded.Serialize(ar); });
  EXPECT_EQ(22, loaded.GetSlurArc());
  const Bytes old = StoreBytes([&](CArchive& ar) {
    // Writes the older form by hand: the base, then a single pair of shorts at the end and no arc.
    ar << (UINT)0;
    stored.DCBase::Serialize(ar);
    for (int i = 0; i < 8; ++i) ar << (BYTE)0;
    ar << (short)0 << (short)0;
  });
  perf->SetVersion(2);
  DCsvSlur older;
  // Starts at 7, so that 15 afterwards must come from the loading and not from a value that was
  // there before.
  older.SetSlurArc(7);
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { older.Serialize(ar); })) << "every byte read, no more";
  EXPECT_EQ(15, older.GetSlurArc());
}

TEST_F(SlurTest, PiecesPerSystemClippedAfterTheFirst) {
  // Measure 4 on a third system.
  MoveMeasure(4, ColumnX(3), -11000);
  for (int withMiddle = 0; withMiddle <= 1; ++withMiddle) {
    SCOPED_TRACE(withMiddle ? "a note on every system" : "none on the middle system");
    std::vector<ECBase*> notes = {AddNote(1, 1, 1, 4, 1)};
    if (withMiddle) notes.push_back(AddNote(1, 3, 1, 4, 1));
    notes.push_back(AddNote(1, 4, 2, 4, 1));
    ECSlur* slur = Link<ECSlur>(notes);
    Layout();
    DCsvSlur* data = SlurData(slur);
    ASSERT_EQ(0, data->PositionDirty());
    EXPECT_EQ(1, data->GetSplit());
    // A system without a note of the slur gets no piece, so leaving out the middle note gives two
    // pieces and not three.
    ASSERT_EQ(2 + withMiddle, data->GetSplitSize());
    // The first piece ends at its system's end, the last starts at its
    // system's start and ends at the last note.
    EXPECT_EQ(ColumnX(2) + kColumnWidth, data->GetPosition(0, 0, 3, 0).x);
    const int last = data->GetSplitSize() - 1;
    EXPECT_EQ(ColumnX(3), data->GetPosition(0, 0, 0, last).x);
    if (withMiddle) {
      EXPECT_EQ(ColumnX(3), data->GetPosition(0, 0, 0, 1).x);
      EXPECT_EQ(ColumnX(3) + kColumnWidth, data->GetPosition(0, 0, 3, 1).x);
    }
    // The clip lies one and a half noteheads left of the system's start: 180 for a head 120 wide.
    EXPECT_EQ(data->GetClipX(), ColumnX(3) + 0 - W() * 3 / 2);
    for (int m = 1; m <= 4; ++m) cs->GetMeasure(1, m)->RemoveChildren(1);
  }
}

TEST_F(SlurTest, LaterPiecesLeaveNoInkLeftOfTheClipAndHitsFollowTheCurve) {
  ECNote* a = AddNote(1, 2, 2, 8, 1);
  ECNote* b = AddNote(1, 3, 2, 8, 1);
  ECSlur* slur = Link<ECSlur>({a, b});
  Layout();
  DCsvSlur* data = SlurData(slur);
  ASSERT_EQ(2, data->GetSplitSize());
  // Pull the second piece's start far left of the clip x: what lies left of
  // it must not be drawn.
  data->SetOffset(-1500, 0, 0, 0, 1);
  data->SetFrameDirty(1);
  // The offset moves the curve, so the frame is marked and worked out again before drawing and hit
  // testing.
  data->UpdateFrame(nullptr, 0);
  TwipsSurface s(1000, 900, 96);
  CRect clip(0, 0, 12000, -12000);
  EXPECT_EQ(128, data->Draw(&s.dc, CPoint(0, 0), 0, &clip));
  const QImage& image = s.Image();
  const CPoint p0 = data->GetPosition(0, 1, 0, 1), p3 = data->GetPosition(0, 1, 3, 1);
  // At 96 dpi a pixel is 15 twips, so both areas stay one pixel away from the clip and rounding at
  // its edge cannot count as ink.
  const QRect left = s.ToDevice(CRect(p0.x - 100, p0.y + 2 * H(), data->GetClipX() - 15, p0.y - 4 * H()));
  const QRect right = s.ToDevice(CRect(data->GetClipX() + 15, p0.y + 2 * H(), p3.x, p0.y - 4 * H()));
  EXPECT_EQ(0, InkIn(image, left)) << "clipped";
  // Without this, a piece that was not drawn at all would also pass the check on the left.
  EXPECT_GT(InkIn(image, right), 0) << "drawn right of the clip";
  // On the curve 1; inside the frame away from it 2.
  const CPoint m0 = data->GetPosition(0, 1, 0, 0), m3 = data->GetPosition(0, 1, 3, 0);
  CRect frame;
  data->GetFrame(0, &frame, 0, 0, 0);
  const CPoint m1 = data->GetPosition(0, 1, 1, 0), m2 = data->GetPosition(0, 1, 2, 0);
  // The middle of a cubic curve, where its four points weigh 1, 3, 3 and 1 eighths: heights of 0,
  // 100, 100 and 0 give 75.
  const CPoint onCurve((m0.x + 3 * m1.x + 3 * m2.x + m3.x) / 8, (m0.y + 3 * m1.y + 3 * m2.y + m3.y) / 8);
  EXPECT_EQ(1, FrameOnly::HitTest(data, onCurve)) << "in the frame";
  EXPECT_EQ(1, data->HitTest(&s.dc, 0, onCurve, CPoint(0, 0), 0)) << "on the curve";
  // The point chosen next is away from the curve only if the slur arches upward, so this is
  // checked first.
  ASSERT_EQ(0, data->GetSlurDirection());
  // Halfway between the ends and 2 twips over the frame's lower edge, where an upward arch leaves
  // the frame empty.
  const CPoint inside((m0.x + m3.x) / 2, frame.bottom + 2);
  EXPECT_EQ(1, FrameOnly::HitTest(data, inside)) << "in the frame";
  EXPECT_EQ(2, data->HitTest(&s.dc, 0, inside, CPoint(0, 0), 0)) << "away from the curve";
}
