// Texts in a laid-out score: placement, alignment, anchoring and view mode
// of every type, rehearsal boxes, the layout's justification against the
// user's choice, the clipped track name, texts left where they are, and a
// lyric block.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "grafton/DCsvText.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "marks_support.h"

namespace {

class TextTest : public MarksScoreTest {
 protected:
  // The verse height is measured on a device, so a small surface is made just for that. The lyric
  // block's height and line spacing are checked against it.
  void SetUp() override {
    MarksScoreTest::SetUp();
    TwipsSurface screen(100, 100, 96);
    MCLyricFont::GetLyricFont()->UpdateVerseHeight(&screen.dc);
  }
  // A text of a type at a time, under staff 1 for the staff types and the
  // conductor staff for the others.
  template <class E = ECText, class D = DCsvText>
  D* Add(BYTE type, const char* text, MCTime at) {
    // The kind is chosen at compile time because the other element classes are built from the
    // string alone. For those the type serves just to pick the parent below.
    E* e;
    if constexpr (std::is_same_v<E, ECText>)
      e = new ECText(type, CString(text));
    else
      e = new E(CString(text));
    e->SetTime(&at);
    if (type == 0 || type == 3 || type == 4)
      Staff(1)->AddChild(e, 1);
    else
      cs->AddChild(e, 1);
    // A failed cast is reported with EXPECT, as gtest's ASSERT needs a function returning void;
    // the caller then gets the null pointer.
    auto* data = dynamic_cast<D*>(e->GetData(2, 1));
    EXPECT_NE(data, nullptr) << (int)type;
    return data;
  }
  // Staff and measure are passed as null, so the text has to find them from its own element.
  int Place(DCsvText* d) { return d->Position(conductor, nullptr, nullptr, nullptr, 0); }
  MCPage* Page() {
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0));
    return staffData->GetLayoutMgr()->GetSelectedLayout()->GetPage(0, 0);
  }
  // The left margin in the coordinates of positions: the margin's offset on the first page plus
  // the page's own offset.
  int MarginLeft() {
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0));
    return staffData->GetLayoutMgr()->GetSelectedLayout()->GetMarginOffsets(0).left +
           (int)MCLayoutMgr::GetPageOffset().cx;
  }
};

}  // namespace

// One text of each type from 0 to 21 goes through the same steps: defaults, frame, placement, then
// drawing in both view modes. All stand at quarter 2 of measure 1, and the trace names the type
// that fails.
TEST_F(TextTest, EveryTypePlacedAlignedAnchoredAndHidden) {
  TwipsSurface s(400, 400, 96);
  const int h = H();
  for (int type = 0; type <= 21; ++type) {
    SCOPED_TRACE(type);
    DCsvText* d = Add((BYTE)type, "Text", At(1, 2));
    const int title = type == 1 || (type >= 7 && type <= 13);
    // Default alignment: these title texts keep theirs (centre until
    // placed), the others take their type's.
    const BYTE alignment = type == 3 ? 1 : type == 14 || type == 15 ? 2 : title ? 2 : 0;
    EXPECT_EQ(alignment, d->GetTextAlignment());
    EXPECT_EQ(type == 14 || type == 15, d->GetBoxText());
    // The frame is measured before placing because the expected place of a track name depends on
    // the text's height.
    d->UpdateFrame(&s.dc, 0);
    ASSERT_GT(d->GetHeight(), 0);
    // These types stand on their position, so the frame reaches its full height above it. The
    // others hang from it, with an offset of 0.
    const int bottom = type == 0 || type == 5 || type == 6 || type == 14 || type == 15;
    EXPECT_EQ(bottom ? d->GetHeight() : 0, d->GetFrameMetrics().GetHeightOffset());
    if (type == 21) {
      // Type 21 keeps whatever position it was given, yet Position still reports 1, so the return
      // value alone does not tell that a text was moved.
      d->SetPosition(123, 456, 0, 0);
      EXPECT_EQ(1, Place(d));
      EXPECT_EQ(CPoint(123, 456), d->GetPosition(0, 0, 0, 0)) << "not placed";
    } else {
      ASSERT_EQ(1, Place(d));
      // Quarter 2 lies 1200 right of the column, at 600 a quarter. Types 14 and 15 ignore the
      // quarter and go to the measure's start. A track name is centred on the measure's height:
      // half the difference of the two heights below its top. Title texts take their slot on the
      // page, shifted by the page offset.
      CPoint expected;
      if (type == 0)
        expected = CPoint(ColumnX(1) + 1200, StaffTop(1, 1) + 3 * h);
      else if (type == 3)
        expected = CPoint(ColumnX(1) - 2 * h, StaffTop(1, 1) - (MeasureData(1, 1)->GetHeight() - d->GetHeight()) / 2);
      else if (type == 4)
        expected = CPoint(MarginLeft(), StaffTop(1, 1) + 3 * h);
      else if (type == 2 || type == 5 || type == 6)
        expected = CPoint(ColumnX(1) + 1200, StaffTop(1, 1) + 3 * h);
      else if (type == 14 || type == 15)
        expected = CPoint(ColumnX(1), StaffTop(1, 1) + 3 * h);
      else
        expected = Page()->GetTitlePageTextPosition((BYTE)DCsvText::TitleSlot(type)) +
                   CPoint(MCLayoutMgr::GetPageOffset().cx, MCLayoutMgr::GetPageOffset().cy);
      EXPECT_EQ(expected, d->GetPosition(0, 0, 0, 0));
    }
    // The track view hides the title page and the track names.
    d->SetViewMode(1);
    const int hidden = type == 1 || type == 3 || (type >= 7 && type <= 13) || (type >= 16 && type <= 20);
    // Ten units right of the frame's left edge and ten below the position. That lies within the
    // frame for the hidden types, which all hang from their position.
    const CPoint inside = d->GetPosition(0, 0, 0, 0) + CPoint(d->GetFrameMetrics().GetWidthOffset() + 10, -10);
    // Draw and HitTest both answer 128 for a text that the view mode hides, and 1 for one that is
    // drawn or hit.
    EXPECT_EQ(hidden ? 128 : 1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    if (hidden) {
      EXPECT_EQ(128, d->HitTest(&s.dc, 0, inside, CPoint(0, 0), 0));
    }
    d->SetViewMode(0);
    EXPECT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  }
}

TEST_F(TextTest, ViewModeHidesATitleButNotAMarker) {
  TwipsSurface s(400, 400, 96);
  DCsvText* title = Add(8, "Title", At(1, 0));
  DCsvText* marker = Add(5, "Marker", At(1, 2));
  for (DCsvText* d : {title, marker}) {
    ASSERT_EQ(1, Place(d));
    // The position is marked settled and the frame measured before any hit test, since the test
    // points come from the frame.
    d->SetPositionDirty(0);
    d->UpdateFrame(&s.dc, 0);
    d->SetViewMode(1);
  }
  CRect frame;
  title->GetFrame(0, &frame, 0, 0, 0);
  // The point and the rectangle forms of the hit test are separate overloads, and each has to
  // respect the view mode.
  EXPECT_EQ(128, title->HitTest(&s.dc, 0, frame.CenterPoint(), CPoint(0, 0), 0));
  EXPECT_EQ(128, title->HitTest(&s.dc, 0, &frame, CPoint(0, 0), 0));
  marker->GetFrame(0, &frame, 0, 0, 0);
  EXPECT_EQ(1, marker->HitTest(&s.dc, 0, frame.CenterPoint(), CPoint(0, 0), 0));
  // Only the mode changes here: the same title, not placed again, can be hit once more.
  title->SetViewMode(0);
  title->GetFrame(0, &frame, 0, 0, 0);
  EXPECT_EQ(1, title->HitTest(&s.dc, 0, frame.CenterPoint(), CPoint(0, 0), 0));
}

// A rehearsal mark is boxed and centred on its place; a single narrow
// character gets a square box centred on it.
TEST_F(TextTest, RehearsalMarksBoxedAndCentred) {
  struct Case {
    const char* text;
    bool square;
  } cases[] = {{"i", true}, {"Coda 12", false}};
  for (const Case& c : cases) {
    // A new surface for each case, as both marks stand at the same place and the ink box must hold
    // one of them alone.
    TwipsSurface s(400, 300, 96);
    DCsvText* d = Add(15, c.text, At(1, 0));
    ASSERT_EQ(1, Place(d));
    ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    s.Image().save(
        QString::fromStdString(ArtifactPath(std::string("text-rehearsal-") + (c.square ? "i" : "coda") + ".png")));
    const QRect box = InkBox(s.Image());
    ASSERT_FALSE(box.isNull()) << c.text;
    // A rectangle one unit wide and high gives the device pixel of the mark's place. The
    // comparisons allow two pixels for rounding.
    const QRect at =
        s.ToDevice(CRect(ColumnX(1), StaffTop(1, 1) + 3 * H(), ColumnX(1) + 1, StaffTop(1, 1) + 3 * H() - 1));
    EXPECT_NEAR(at.left(), box.center().x(), 2) << c.text << ": centred on the measure's start";
    EXPECT_NEAR(at.top(), box.bottom(), 2) << c.text << ": the box stands on the place";
    if (c.square)
      EXPECT_NEAR(box.width(), box.height(), 2) << c.text;
    else
      EXPECT_GT(box.width(), 2 * box.height()) << c.text;
  }
}

TEST_F(TextTest, UserAlignmentSurvivesTheLayoutsJustification) {
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0));
  MCLayout* layout = staffData->GetLayoutMgr()->GetSelectedLayout();
  for (BYTE type : {8, 10, 16}) {
    const BYTE wanted = DCsvText::JustificationToAlignment(layout->GetTextJustification(type));
    // An alignment sure to differ from the layout's. Had the text started with the wanted one, the
    // automatic case would pass even if placing changed nothing.
    const BYTE other = wanted == DCsvText::kLeft ? DCsvText::kRight : DCsvText::kLeft;
    DCsvText* automatic = Add(type, "Title", At(1, 0));
    DCsvText* chosen = Add(type, "Title", At(1, 0));
    // The second argument tells who chose: 0 lets the layout replace the alignment when the text
    // is placed, 1 marks it as the user's and keeps it.
    automatic->SetTextAlignment(other, 0);
    chosen->SetTextAlignment(other, 1);
    ASSERT_EQ(1, Place(automatic));
    ASSERT_EQ(1, Place(chosen));
    EXPECT_EQ(wanted, automatic->GetTextAlignment()) << (int)type;
    EXPECT_EQ(other, chosen->GetTextAlignment()) << (int)type;
  }
  // Justifications 1 and 2 swap their numbers as alignments; 0, 3 and 4 all give 0.
  const BYTE mapped[5] = {0, 2, 1, 0, 0};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(mapped[j], DCsvText::JustificationToAlignment(j)) << j;
}

// A long track name drawn left of its staff stops where the music starts.
TEST_F(TextTest, TrackNameClippedAtTheMusicsStart) {
  DCsvText* d = Add(3, "A very long instrument name", At(1, 0));
  // Set as the user's choice, so that placing does not put the layout's justification back.
  d->SetTextAlignment(DCsvText::kLeft, 1);
  // The staff's music starts a little right of the page's left margin.
  MeasureData(1, 1)->SetX(MarginLeft() + 900, 0, 0);
  ASSERT_EQ(1, Place(d));
  const int start = MeasureData(1, 1)->GetX(0, 1, 0, 0);
  TwipsSurface clipped(500, 300, 96), plain(500, 300, 96);
  // Far larger than the surface, so the rectangle itself cuts nothing off. Ink missing from the
  // clipped drawing was cut at the music's start; the drawing without a rectangle shows the whole
  // name.
  CRect clip(-10000, 10000, 10000, -10000);
  ASSERT_EQ(1, d->Draw(&clipped.dc, CPoint(0, 0), 0, &clip));
  ASSERT_EQ(1, d->Draw(&plain.dc, CPoint(0, 0), 0, nullptr));
  clipped.Image().save(QString::fromStdString(ArtifactPath("text-track-name-clipped.png")));
  // At 96 pixels an inch 15 twips are one pixel, so the strips on both sides leave out the pixel
  // at the edge itself.
  const QRect right = clipped.ToDevice(CRect(start + 15, 10000, 10000, -10000));
  EXPECT_GT(InkIn(plain.Image(), right), 20) << "the name runs into the music";
  EXPECT_EQ(0, InkIn(clipped.Image(), right));
  const QRect left = clipped.ToDevice(CRect(MarginLeft(), 10000, start - 15, -10000));
  EXPECT_GT(InkIn(clipped.Image(), left), 20);
  // Equal ink left of the music shows that clipping takes nothing from the part of the name that
  // stays visible.
  EXPECT_EQ(InkIn(plain.Image(), left), InkIn(clipped.Image(), left));
}

TEST_F(TextTest, AStaffTextWaitsForItsMeasure) {
  DCsvText* d = Add(0, "dolce", At(1, 1));
  d->SetPosition(77, 88, 0, 0);
  // While the measure's own position is dirty, Position returns 0 and leaves the text at (77, 88).
  // The caller has to place it again once the measure is settled.
  MeasureData(1, 1)->SetPositionDirty(1);
  EXPECT_EQ(0, Place(d));
  EXPECT_EQ(CPoint(77, 88), d->GetPosition(0, 0, 0, 0));
  MeasureData(1, 1)->SetPositionDirty(0);
  // Location 2 puts the text under the staff: the measure's height and two more staff spaces below
  // the staff's top, at quarter 1, which is 600 right of the column.
  d->SetLocation(2);
  ASSERT_EQ(1, Place(d));
  EXPECT_EQ(CPoint(ColumnX(1) + 600, StaffTop(1, 1) - 2 * H() - MeasureData(1, 1)->GetHeight()),
            d->GetPosition(0, 0, 0, 0));
}

// Every line of a left-aligned block starts at its left edge, half the
// widest line left of its place, one verse height below the last.
TEST_F(TextTest, LyricBlockLinesStartAtItsLeftEdge) {
  TwipsSurface s(500, 300, 96);
  auto* block = Add<ECLyricBlock, DCsvLyricBlock>(0, "Short\nA much longer line\nMid line", At(1, 0));
  ASSERT_NE(block, nullptr);
  // Placing a lyric block succeeds but keeps the position given here, so the lines below are
  // reckoned from (3000, -600).
  block->SetPosition(3000, -600, 0, 0);
  block->SetTextAlignment(DCsvText::kLeft, 1);
  ASSERT_EQ(1, Place(block));
  EXPECT_EQ(CPoint(3000, -600), block->GetPosition(0, 0, 0, 0));
  ASSERT_EQ(1, block->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  s.Image().save(QString::fromStdString(ArtifactPath("text-lyric-block.png")));
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  EXPECT_EQ(3 * v, block->GetHeight());
  const int left = 3000 - block->GetWidth() / 2;
  for (int line = 0; line < 3; ++line) {
    // Each band ends one unit short of the next line's top, so that ink from the following line is
    // not counted with this one.
    const QRect band = s.ToDevice(CRect(0, -600 - line * v, 7000, -600 - (line + 1) * v + 1));
    QImage part = s.Image().copy(band);
    const QRect ink = InkBox(part);
    ASSERT_FALSE(ink.isNull()) << line;
    // The ink was found in a cut-out of the image, so the band's left edge is added to get back to
    // the surface's pixels.
    EXPECT_NEAR(s.ToDevice(CRect(left, 0, left + 1, -1)).left(), band.left() + ink.left(), 2) << line;
  }
}

// The palette samples: each kind draws inside its button and nowhere else.
TEST_F(TextTest, PaletteSamplesStayInTheirButtons) {
  // A gradual change gets a duration, as it spans a stretch of time; the word mark needs none.
  auto* tempo = new ECTempo(23, MCTime(2.0f));
  auto* word = new ECTempo(14, MCTime());
  auto* lyric = new ECLyric(CString("la"));
  auto* text = new ECText(0, CString("Text"));
  std::vector<ECBase*> elements = {tempo, word, lyric, text};
  for (ECBase* e : elements) {
    e->Ref();
    // Each sample has a surface to itself, so ink left by an earlier one cannot count.
    TwipsSurface s(120, 120, 96);
    CRect button(100, -300, 1700, -1000);  // a word's button, wider than high
    auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(1, data->DrawInRect(&s.dc, &button)) << e->GetEventId();
    const QRect inside = s.ToDevice(CRect(button.left, button.bottom, button.right, button.top));
    EXPECT_GT(InkIn(s.Image(), inside), 5) << e->GetEventId();
    // If all the image's ink equals the ink inside the button, nothing was drawn outside it. The
    // check before rules out an empty drawing, which would pass this one too.
    EXPECT_EQ(InkIn(s.Image(), s.Image().rect()), InkIn(s.Image(), inside)) << e->GetEventId();
    e->Unref(1);
  }
}
