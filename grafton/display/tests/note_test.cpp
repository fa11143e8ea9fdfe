// Notes: kind and flags by value, flag and notehead glyphs, stem offsets by
// style, the assembled frame, hit tests on the notehead, the stored form and
// the drawing on screen and on a printed page.
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvGroup.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

// One staff space at the normal size, in twips; the tests below measure stems, probes and gaps
// with it.
int NoteSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(0); }

// The flag glyph the note draws.
struct FlagNote : DCsvNote {
  using DCsvNote::GetFontFromFlagType;
};

// Brings the music font's metrics up to date before each test, since glyph sizes can be measured
// only on a device and the frames below are built from them.
class NoteTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    // Half and quarter spaces are used as offsets, and with a tiny space they would shrink to
    // nothing or fall together.
    ASSERT_GT(NoteSpace(), 8);
  }
};

}  // namespace

TEST_F(NoteTest, ValueGivesKindFlagsAndStem) {
  // Stem length is 7 half spaces down to the value 64 and then grows by 2 with each further flag:
  // 32 gives 9, 16 gives 11 and 8 gives 13. The value 0 has kind 4, no flag and no stem, but still
  // the longest length.
  struct Case {
    unsigned short ticks;
    int kind, flags, stem, flagGlyphUp, stemLength;
  } cases[] = {
      {2048, 3, 0, 0, 0, 7},  {1024, 2, 0, 0, 0, 7}, {512, 1, 0, 1, 0, 7},  {256, 0, 0, 1, 0, 7},
      {128, 0, 1, 1, 106, 7}, {64, 0, 1, 1, 156, 7}, {32, 0, 1, 1, 157, 9}, {16, 0, 1, 1, 158, 11},
      {8, 0, 1, 1, 159, 13},  {0, 4, 0, 0, 0, 13},
  };
  for (const Case& c : cases) {
    FlagNote note;
    note.SetStemDirection(0, 1);
    note.SetValue(c.ticks, 0);
    EXPECT_EQ(c.kind, note.GetNoteheadKind()) << c.ticks;
    EXPECT_EQ(c.flags, note.GetFlag()) << c.ticks;
    EXPECT_EQ(c.stem, note.HasStem()) << c.ticks;
    EXPECT_EQ(c.stemLength, note.GetStemLength(0)) << c.ticks;
    // Lengthening the stem for its flags must not count as the user's choice, or later automatic
    // changes would be refused.
    EXPECT_EQ(0, note.IsStemLengthOverride()) << c.ticks;
    EXPECT_EQ((UINT)c.flagGlyphUp, note.GetFontFromFlagType()) << c.ticks;
  }
}

TEST_F(NoteTest, FlagAndNoteheadGlyphTables) {
  // Indexed by the number of flags. No flags give glyph 0, and so does a count beyond 5.
  const UINT down[] = {0, 74, 136, 137, 138, 139}, up[] = {0, 106, 156, 157, 158, 159};
  for (int n = 0; n <= 5; ++n) {
    EXPECT_EQ(down[n], DCsvNote::FlagGlyph(n, 0)) << n;
    EXPECT_EQ(up[n], DCsvNote::FlagGlyph(n, 1)) << n;
  }
  EXPECT_EQ(0u, DCsvNote::FlagGlyph(6, 1));
  // Some rows pin the fallbacks: kind 4 takes the glyph of kind 0, and styles without glyphs of
  // their own take those of style 0, as 7, 12 and 255 do. The stem direction matters only for
  // style 8.
  struct Head {
    int style, kind, down;
    UINT glyph;
  } heads[] = {
      {0, 0, 0, 207}, {0, 1, 0, 250}, {0, 2, 0, 119}, {0, 3, 0, 87},   {0, 4, 0, 207},  {7, 1, 0, 250},
      {1, 0, 0, 192}, {1, 2, 0, 218}, {2, 0, 0, 226}, {2, 1, 0, 225},  {3, 3, 0, 208},  {3, 1, 0, 173},
      {4, 0, 0, 243}, {4, 2, 0, 243}, {5, 0, 0, 209}, {5, 1, 0, 121},  {6, 0, 0, 246},  {6, 1, 0, 239},
      {8, 0, 1, 237}, {8, 1, 1, 231}, {8, 0, 0, 247}, {8, 1, 0, 241},  {9, 0, 0, 242},  {9, 1, 0, 194},
      {10, 0, 0, 81}, {10, 2, 0, 88}, {11, 0, 0, 69}, {11, 1, 0, 198}, {12, 1, 0, 207}, {255, 0, 0, 207},
  };
  for (const Head& h : heads)
    EXPECT_EQ(h.glyph, DCsvNote::NoteheadGlyph(h.style, h.kind, h.down)) << h.style << "/" << h.kind << "/" << h.down;

  // Style 8 follows the stem; the override guards the style.
  DCsvNote note;
  note.SetNoteheadStyle(8, 1);
  note.SetStemDirection(1, 1);
  // The glyph is worked out from the present stem direction, so turning the stem is enough to
  // change it.
  EXPECT_EQ(237u, note.GetFontFromType());
  note.SetStemDirection(0, 1);
  EXPECT_EQ(247u, note.GetFontFromType());
  // The first call, made as the user's, set the override. Style 2 is therefore refused here and
  // accepted when the user asks for it below.
  note.SetNoteheadStyle(2, 0);
  EXPECT_EQ(8, note.GetNoteheadStyle()) << "refused under the override";
  note.SetNoteheadStyle(2, 1);
  EXPECT_EQ(2, note.GetNoteheadStyle());
}

// Every glyph a note draws has ink in the music font.
TEST_F(NoteTest, EveryNoteGlyphHasInk) {
  std::vector<UINT> glyphs = {95, 96, 74, 136, 137, 138, 139, 106, 156, 157, 158, 159};
  for (int style = 0; style <= 11; ++style)
    for (int kind = 0; kind <= 4; ++kind)
      for (int down = 0; down <= 1; ++down) glyphs.push_back(DCsvNote::NoteheadGlyph(style, kind, down));
  for (UINT g : glyphs) {
    // An empty box would mean that the font has nothing to draw for that number, although the
    // glyph tables return it.
    const MCMusicFont::MusicFontMetrics m = MCMusicFont::GetMusicFont()->GetMusicMetrics(g, 0);
    EXPECT_GT(m.GetWidth(), 0) << g;
    EXPECT_GT(m.GetHeight(), 0) << g;
  }
}

TEST_F(NoteTest, StemOffsetsByStyle) {
  TwipsSurface s(10, 10, 96);
  const int sw = MCMusicFont::GetMusicFont()->GetStemWidth(0);
  struct Case {
    int style, ticks, down;
    // With a head height of 120, an entry of 2 expects 60, -2 expects -60 and 1 expects 30. Style
    // 0 with the stem up is the one case that expects the stem's own width.
    int y;  // in quarters of the notehead height: 99 for the stem width
  } cases[] = {
      {0, 256, 0, 99}, {0, 256, 1, 0},  {1, 256, 0, 2},  {1, 256, 1, -2}, {1, 512, 0, 0}, {4, 128, 1, -2},
      {5, 256, 0, -2}, {5, 256, 1, -2}, {10, 256, 1, 2}, {11, 256, 0, 1}, {2, 256, 0, 0}, {9, 256, 1, 0},
  };
  for (const Case& c : cases) {
    DCsvNote note;
    note.SetNoteheadStyle((BYTE)c.style, 1);
    note.SetValue((unsigned short)c.ticks, 0);
    note.SetStemDirection(c.down, 1);
    // The side goes against the direction: a stem up stands on the right of the head, a stem down
    // on the left.
    note.SetStemSide(!c.down, 1);
    note.UpdateFrame(&s.dc, 0);
    const int h = note.GetNoteheadHeight();
    const int expected = c.y == 99 ? sw : c.y == 1 ? h / 4 : c.y * (h / 2) / 2;
    EXPECT_EQ(expected, note.GetStemYOffset()) << c.style << "/" << c.down;
    // A stem up begins one stem width inside the head, so that its right edge ends level with the
    // head's; a stem down begins at the head's left edge.
    EXPECT_EQ(c.down ? 0 : note.GetNoteheadWidth() - sw, note.GetStemXOffset()) << c.style << "/" << c.down;
  }
}

TEST_F(NoteTest, AssembledFrame) {
  TwipsSurface s(10, 10, 96);
  const int s2 = NoteSpace();
  const MCMusicFont::MusicFontMetrics head = MCMusicFont::GetMusicFont()->GetMusicMetrics(207, 0);
  struct Case {
    int ticks, down;
    UINT flag;
  } cases[] = {{128, 0, 106}, {128, 1, 74}, {256, 0, 0}, {1024, 0, 0}};
  for (const Case& c : cases) {
    DCsvNote note;
    note.SetValue((unsigned short)c.ticks, 0);
    note.SetStemDirection(c.down, 1);
    note.UpdateFrame(&s.dc, 0);
    const int hw = note.GetNoteheadWidth(), hh = note.GetNoteheadHeight();
    const int fw = c.flag ? MCMusicFont::GetMusicFont()->GetMusicMetrics(c.flag, 0).GetWidth() : 0;
    // A whole note has a glyph of its own, so its width is not that of glyph 207.
    if (c.ticks != 1024) {
      EXPECT_EQ(head.GetWidth(), hw);
    }
    // A flag on a stem up starts at the head's right edge and adds its full width. On a stem down
    // it starts at the left edge and runs under the head, so the wider of the two counts.
    const int width = !c.flag ? hw : c.down ? std::max(hw, fw) : hw + fw;
    // The stem is 7 half spaces long and starts at the middle of the head, so half a head is
    // added: with both heights at 120 that is 420 + 60 = 480. A whole note is as high as its head.
    const int height = c.ticks == 1024 ? hh : 7 * s2 / 2 + hh / 2;
    EXPECT_EQ(width, note.GetWidth()) << c.ticks << "/" << c.down;
    EXPECT_EQ(height, note.GetHeight()) << c.ticks << "/" << c.down;
    // The part of the frame above the note's own y. With a stem down it is half the head; with a
    // stem up it is everything but the lower half of the head, 420 in the example of 480.
    EXPECT_EQ(c.down ? hh / 2 : height - hh / 2, note.GetFrameMetrics().GetHeightOffset()) << c.ticks;
  }
  DCsvNote none;
  none.UpdateFrame(nullptr, 0);
  EXPECT_EQ(0, none.GetWidth()) << "nothing is measured without a device";
}

TEST_F(NoteTest, HitsTheNoteheadUnlessWholeFrame) {
  TwipsSurface s(10, 10, 96);
  DCsvNote note;
  note.SetValue(256, 0);
  note.SetStemDirection(0, 1);
  note.UpdateFrame(&s.dc, 0);
  note.SetPosition(1000, 2000, 0, 0);
  // The position was set by hand; marking it clean keeps it as the place the hit tests work from.
  note.SetPositionDirty(0);
  const int hw = note.GetNoteheadWidth();
  // The note's y runs through the middle of the head. The second point is three spaces higher and
  // just inside the right edge, on the stem but well off the head.
  const CPoint onHead(1000 + hw / 2, 2000), onStem(1000 + hw - 5, 2000 + 3 * NoteSpace()), none(0, 0);
  EXPECT_EQ(1, note.HitTest(&s.dc, 0, onHead, none, 0));
  // A miss is 2 together with a bit for the side on which the point lies: 8 above, 16 to the
  // right, 32 to the left.
  EXPECT_EQ(2 | 8, note.HitTest(&s.dc, 0, onStem, none, 0)) << "the stem lies above the notehead";
  // The last argument widens the target from the notehead to the whole frame, and the same point
  // on the stem now hits.
  EXPECT_EQ(1, note.HitTest(&s.dc, 0, onStem, none, 1));
  EXPECT_EQ(2 | 16, note.HitTest(&s.dc, 0, CPoint(5000, 2000), none, 0));
  // The top is the larger number because y grows upwards here.
  CRect far(-500, 2100, -400, 1900);
  EXPECT_EQ(2 | 32, note.HitTest(&s.dc, 0, &far, none, 0));
  // No rectangle to test against counts as a hit.
  EXPECT_EQ(1, note.HitTest(&s.dc, 0, nullptr, none, 0));
  note.SetHidden(1);
  // Hidden comes before geometry: the point that hit the head above now answers 128.
  EXPECT_EQ(128, note.HitTest(&s.dc, 0, onHead, none, 0));
}

TEST_F(NoteTest, StoredFormAndOldDocumentsMarkUserSpelled) {
  DCsvNote note;
  note.SetNoteheadStyle(5, 1);
  note.SetValue(64, 0);
  note.SetNoteheadPosition(2);
  note.GetSpelling().SetPitch(64, 0, 1);
  // The number after the note is a marker: it reads back as 77 only if the note took exactly the
  // bytes it had written.
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &note << 77; });
  DCsvNote* back = nullptr;
  int after = 0;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> after; }));
  std::unique_ptr<DCsvNote> owned(back);
  ASSERT_TRUE(back);
  EXPECT_EQ(77, after);
  EXPECT_EQ(5, back->GetNoteheadStyle());
  EXPECT_EQ(2, back->GetNoteheadPosition());
  EXPECT_EQ(6, back->GetFlagType());
  EXPECT_EQ(64, back->GetValue());
  EXPECT_EQ(0, back->IsUserSpelled());

  // A version-2 note: the base part, spelling, start, value, the base pair
  // as bytes, stem word, ledger count; then notehead word (style 3, kind 1)
  // and flag type.
  const Bytes old = ByteWriter()
                        .cls("DCsvNote")
                        .u32(0xFFFFFFFF)
                        .u32(1)
                        .u32(0)
                        .null()
                        .u32(0)
                        .u32(0)
                        .i16(0)
                        .i16(0)
                        .u16(0)
                        .u8(60)
                        .u16(0)
                        .u32(2)
                        .u8(0x12)
                        .u8(0x12)
                        .u32(7u << 8)
                        .u8(0)
                        .u32((3u << 16) | (1u << 12))
                        .u8(6)
                        .u32(0xABCD)
                        .get();
  // From here on loading follows version 2; the note above went out and came back under the
  // default version.
  ActiveVersion version(2);
  DCsvNote* loaded = nullptr;
  DWORD marker = 0;
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { ar >> loaded >> marker; }));
  std::unique_ptr<DCsvNote> ownedOld(loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(0xABCDu, marker);
  // The notehead word holds the style from bit 16 and the kind from bit 12, so (3 << 16) | (1 <<
  // 12) has to come apart into style 3 and kind 1.
  EXPECT_EQ(3, loaded->GetNoteheadStyle());
  EXPECT_EQ(1, loaded->GetNoteheadKind());
  // Loading from the old version sets this mark, while the note reloaded in the current form above
  // keeps it clear. The spelling must not be left dirty either.
  EXPECT_EQ(1, loaded->IsUserSpelled());
  EXPECT_EQ(0, loaded->SpellingDirty());
}

namespace {

// A note with ledger lines set by hand, for drawing.
struct LedgerNote : DCsvNote {
  // Writes what a note otherwise works out from its pitch and a clef. The notes of the sheet stand
  // in no staff, so there is no clef to ask.
  void Ledgers(int count, int below, int halfStep) {
    m_ledgerCount = (BYTE)count;
    SetBit(23, below);
    SetBit(22, halfStep);
  }
};

// A sheet: notes by style (quarters up), eighths up and down, a whole note
// with two ledger lines above, half a space off the notehead.
void DrawNoteSheet(CDC* dc, CPoint origin, std::vector<CRect>* heads) {
  auto draw = [&](LedgerNote& n, int x, int y) {
    n.GetSpelling().SetPitch(67, 0, 1);
    n.SetPosition(x, y, 0, 0);
    n.Draw(dc, origin, 0, nullptr);
    n.SetPositionDirty(0);
    CRect f;
    n.GetNoteheadFrame(0, &f);
    // The notehead frame is in the note's own coordinates, while Draw added the origin. The same
    // shift makes the frame match the ink.
    f.OffsetRect(origin);
    if (heads) heads->push_back(f);
  };
  for (int style = 0; style <= 11; ++style) {
    LedgerNote n;
    n.SetNoteheadStyle((BYTE)style, 1);
    n.SetValue(256, 0);
    n.SetStemDirection(0, 1);
    // Steps of 400 twips put the last style at x 4700, inside the 5200 twips of the screen
    // surface.
    draw(n, 300 + style * 400, -1400);
  }
  for (int down = 0; down <= 1; ++down) {
    LedgerNote n;
    n.SetValue(128, 0);
    n.SetStemDirection(down, 1);
    n.SetStemSide(!down, 1);
    draw(n, 300 + down * 800, -2600);
  }
  LedgerNote whole;
  whole.SetValue(1024, 0);
  whole.Ledgers(2, 0, 1);
  draw(whole, 2200, -2600);
}

}  // namespace

TEST_F(NoteTest, DrawsHeadsStemsFlagsAndLedgers) {
  // Two resolutions, so that thin stems and ledger lines also have to survive at the coarser one.
  for (int dpi : {96, 300}) {
    TwipsSurface s(5200 * dpi / 1440, 3200 * dpi / 1440, dpi);
    std::vector<CRect> heads;
    DrawNoteSheet(&s.dc, CPoint(0, 0), &heads);
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("notes_" + std::to_string(dpi) + ".png")));
    // Twelve styles, two eighths and the whole note.
    ASSERT_EQ(15u, heads.size());
    for (int style = 0; style <= 11; ++style) {
      const QRect head = s.ToDevice(heads[style]);
      // Left half of the notehead, away from the up stem on the right.
      const QRect left(head.left(), head.top(), std::max(1, head.width() / 2 - 1), head.height());
      // Only the left half is examined because style 7 still has its stem, and that stands on the
      // right.
      if (style == 7)
        EXPECT_EQ(0, InkIn(img, left)) << "style 7 draws no head, " << dpi;
      else
        EXPECT_GT(InkIn(img, left), 0) << style << ", " << dpi;
      // The stem rises three spaces above the head.
      const QRect above(head.left(), head.top() - 3 * NoteSpace() * dpi / 1440, head.width(), head.height());
      // Style 7 is not exempt here: leaving out the head must not take the stem with it.
      EXPECT_GT(InkIn(img, above), 0) << "stem of style " << style << ", " << dpi;
    }
    // Eighths: the flag reaches right of the head when the stem is up.
    const QRect up = s.ToDevice(heads[12]);
    // Three spaces up, near the tip of a stem of three and a half, which is where the flag begins.
    const int top = up.top() - 3 * NoteSpace() * dpi / 1440;
    EXPECT_GT(InkIn(img, QRect(up.right() + 2, top, up.width(), up.height() * 2)), 0) << dpi;
    // Ledger lines of the whole note: below the head (towards the staff) and
    // wider than it, none above.
    const QRect whole = s.ToDevice(heads[14]);
    // One staff space in pixels, the depth unit for the ledger probes below.
    const int sp = NoteSpace() * dpi / 1440;
    EXPECT_GT(InkIn(img, QRect(whole.left() - 2, whole.bottom() + 1, 2, sp * 2)), 0) << dpi;
    EXPECT_EQ(0, InkIn(img, QRect(whole.left(), whole.top() - sp, whole.width(), sp - 1))) << dpi;
  }
}

TEST_F(NoteTest, PrintedPageShowsTheSheet) {
  std::vector<CRect> heads;
  // The origin moves the sheet an inch in from the left and the top of the page, and the frames in
  // heads move with it.
  const QImage page = PrintAndReadPdfPage("notes_page", DMPAPER_LETTER, false, 150,
                                          [&](CDC* dc) { DrawNoteSheet(dc, CPoint(1440, -1440), &heads); });
  ASSERT_FALSE(page.isNull());
  ASSERT_EQ(15u, heads.size());
  // One ordinary head, one of another style, the flagged eighth and the whole note. The boxes are
  // widened by a pixel for rounding between twips and page pixels.
  for (int i : {0, 5, 12, 14}) EXPECT_GT(InkIn(page, PagePixels(heads[i], 150).adjusted(-1, -1, 1, 1)), 0) << i;
  // The right half of the box is cut away, since the stem of style 7 is still printed there.
  EXPECT_EQ(0, InkIn(page, PagePixels(heads[7], 150).adjusted(0, 0, -PagePixels(heads[7], 150).width() / 2, 0)))
      << "style 7 draws no head";
}

TEST_F(NoteTest, PlacedOnTheRulerAndTheStaff) {
  ChordStaff staff;
  // A ruler is built from a 4/4 meter and given to the group, because the note looks up its x in
  // the ruler of the root it is passed. Without division marks there would be no place for tick
  // 256.
  ECMeter divisions(4, 4, 0);
  MCRuler staffRuler;
  staffRuler.CreateDivMarks(&divisions, 64);
  MCRulerRuler* ruler = dynamic_cast<DCsvGroup*>(staff.group->GetData(2, 0))->GetRuler();
  *ruler = staffRuler;
  ruler->MediateRulers(staffRuler);
  ruler->SetOptimumWidth(1);
  auto* measureData = dynamic_cast<DCsvMeasure*>(staff.measure->GetData(2, 0));
  const int w = MCMusicFont::GetMusicFont()->GetMusicMetrics(207, 3).GetWidth();
  for (int place = 0; place <= 2; ++place) {
    ECNote* note = new ECNote;
    // One quarter into the measure, matching the 256 ticks set on the display data below.
    note->GetTime()->SetTicks(MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    staff.measure->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    data->SetTickStart(256);
    data->GetSpelling().SetPitch(84, 0, 1);  // C6: two ledger lines above
    data->SetNoteheadPosition((BYTE)place);
    ASSERT_EQ(1, data->Position(staff.group, nullptr, nullptr, nullptr, 0)) << place;
    // Notehead position 0 stays in the column, 1 moves one head width to the left and 2 one to the
    // right, as the displaced notes of a chord need.
    const int x = ruler->GetXPositionForTick2(256, 256, 256) + (place == 2 ? w : place == 1 ? -w : 0);
    EXPECT_EQ(x, data->GetX(0, 0, 0, 0)) << place;
    EXPECT_EQ(measureData->GetYPositionForPitch(data->GetSpelling(), note->GetVoice(), 0), data->GetY(0, 0, 0, 0));
    // Never set by hand here: positioning the note also works out its ledger lines from pitch and
    // clef.
    EXPECT_EQ(2, data->GetLedgerLineCount());
    EXPECT_EQ(0, data->GetLedgerLineDirection()) << "above";
  }
  ECNote* unpitched = new ECNote;
  staff.measure->AddChild(unpitched, 1);
  auto* data = dynamic_cast<DCsvNote*>(unpitched->GetData(2, 1));
  // A new note has no pitch yet, so there is no height to place it at, even with a valid root.
  EXPECT_EQ(0, data->Position(staff.group, nullptr, nullptr, nullptr, 0)) << "MIDI pitch 0";
  EXPECT_EQ(0, data->Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no root";
}

TEST_F(NoteTest, DrawnAloneInARectangleOrInItsMeasure) {
  RegisterDisplayData();
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT before;
  // DrawInRect changes the height of the font that all notes share; this copy shows at the end
  // whether it was put back.
  font->SaveLogFont(&before, nullptr);
  // Alone (a palette button): a middle C centred in the rectangle, in a font
  // five quarters of the rectangle's height.
  for (int value : {256, 128, 1024}) {
    // A note without a parent, which is what makes DrawInRect take the palette way instead of
    // drawing in a measure.
    ECNote alone;
    auto* data = dynamic_cast<DCsvNote*>(alone.GetData(2, 1));
    ASSERT_NE(data, nullptr);
    data->SetValue((unsigned short)value, 0);
    TwipsSurface s(200, 200, 96);
    // A square of 1200 twips, 80 pixels at 96 dpi, with y running negative down the page.
    CRect rect(300, -300, 1500, -1500);
    ASSERT_EQ(1, data->DrawInRect(&s.dc, &rect)) << value;
    // The note was given no pitch; drawing it alone leaves middle C in its spelling.
    EXPECT_EQ(60, data->GetSpelling().GetMidiPitch());
    const QRect ink = InkBox(s.Image());
    ASSERT_TRUE(ink.isValid()) << value;
    const QRect box = s.ToDevice(rect);
    // It is the ink as a whole, stem and flag included, that has to be centred, to within 4
    // pixels.
    EXPECT_NEAR(box.center().x(), ink.center().x(), 4) << value;
    EXPECT_NEAR(box.center().y(), ink.center().y(), 4) << value;
    // Stemmed values reach well up the rectangle; a whole note is a head.
    if (value != 1024) {
      EXPECT_GT(ink.height(), box.height() / 3) << value;
    }
    s.Image().save(QString::fromStdString(ArtifactPath("note_alone_" + std::to_string(value) + ".png")));
  }
  LOGFONT after;
  font->SaveLogFont(&after, nullptr);
  EXPECT_EQ(before.lfHeight, after.lfHeight) << "the font's height is put back";

  // In a measure: drawn where it stands, as Draw draws it; position and
  // frame clean after.
  ChordStaff staff;
  ECNote* note = new ECNote;
  staff.measure->AddChild(note, 1);
  auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
  data->GetSpelling().SetPitch(67, 0, 1);
  data->SetPosition(400, -300, 0, 0);
  TwipsSurface drawn(200, 200, 96), expected(200, 200, 96);
  // Less than a pixel wide, so a note fitted into this rectangle could not look like the full-size
  // one expected below.
  CRect ignored(0, 0, 10, -10);
  ASSERT_EQ(1, data->DrawInRect(&drawn.dc, &ignored));
  EXPECT_EQ(0, data->PositionDirty());
  EXPECT_EQ(0, data->FrameDirty());
  // In a measure the pitch must survive; the middle C of the palette way is not to be written
  // here.
  EXPECT_EQ(67, data->GetSpelling().GetMidiPitch());
  data->Draw(&expected.dc, CPoint(0, 0), 0, nullptr);
  EXPECT_TRUE(drawn.Image() == expected.Image());
  // Two blank pictures would be equal as well, so there has to be ink.
  EXPECT_GT(InkIn(drawn.Image(), QRect(0, 0, 200, 200)), 20);
}
