// Tempo marks in a laid-out score: the metronome string and its drawing,
// gradual changes over system breaks with their dotted line, pauses, and
// the stored form of old documents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "archive_support.h"
#include "grafton/DCsvTempo.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCSkyline.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECTempo.h"
#include "marks_support.h"

namespace {

class TempoTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    // The tempo map's first mark stands at the start, as in every document.
    Add(1, At(1, 0));
  }
  // A mark of a type at a time, lasting quarters, on the conductor staff.
  DCsvTempo* Add(BYTE type, MCTime at, int quarters = 0, float tempo = 120.0f, float beat = 1.0f) {
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    auto* t = new ECTempo(type, duration);
    t->SetTime(&at);
    t->SetTempo(tempo, beat);
    // One mark a time: the map refuses a second at the same time.
    EXPECT_EQ(1, cs->GetTempoEnv()->AddChild(t, 1));
    auto* data = dynamic_cast<DCsvTempo*>(t->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    return data;
  }
  int Place(DCsvTempo* d) { return d->Position(conductor, nullptr, nullptr, cs, 0); }
  // "rit." from the second half of measure 1 to the middle of measure 4,
  // with measure 4 moved to a third system.
  DCsvTempo* RitOverThreeSystems() {
    const int third = kSystemY[1] - 5000;
    for (int track = 1; track <= 2; ++track)
      MeasureData(track, 4)->SetY(third - kLedgers * H() - (track - 1) * kStaffGap, 0, 0);
    dynamic_cast<DCsvBase*>(cs->GetMeasure(0, 4)->GetData(2, 0))->SetY(third, 0, 0);
    return Add(23, At(1, 2), 12);
  }
  static std::string Codes(const CString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += std::to_string((unsigned char)s[i]) + " ";
    return out;
  }
};

}  // namespace

TEST_F(TempoTest, MetronomeStrings) {
  struct Case {
    float tempo, beat;
    int withWord;
    const char* codes;
  } cases[] = {
      {120, 1.0f, 1, "40 113 200 193 170 188 41 "},  // "(", quarter, "=", 1 2 0, ")"
      {60, 1.5f, 0, "113 107 200 164 188 "},         // dotted quarter
      {72, 0.375f, 0, "120 107 200 166 170 "},
      {40, 6.0f, 0, "119 107 200 162 188 "},
      {90, 0.625f, 0, ""},          // no note value
      {1200, 1.0f, 0, "113 200 "},  // past 999: no digits
      {999.4f, 1.0f, 0, "113 200 187 187 187 "},
      {107.99f, 1.0f, 0, "113 200 193 188 165 "},  // rounded: 108
      {999.6f, 1.0f, 0, "113 200 "},               // rounds past 999
      {3e9f, 1.0f, 0, "113 200 "},                 // beyond an int
      {1e30f, 2.0f, 0, "104 200 "},
  };
  int n = 0;
  for (const Case& c : cases) {
    DCsvTempo* d = Add(14, At(1 + (n + 1) / 4, (n + 1) % 4), 0, c.tempo, c.beat);
    ++n;
    d->SetExpressionWithBeatEquals(c.withWord, 0);
    EXPECT_EQ(std::string(c.codes), Codes(d->GetBeatEquals())) << c.tempo << " at " << c.beat;
  }
}

// "Allegro", half a staff space, then the metronome mark; nothing of the
// mark without the screen's pixels per inch.
TEST_F(TempoTest, WordWithTheBeatEqualsDrawn) {
  DCsvTempo* d = Add(14, At(1, 1));
  d->SetExpressionWithBeatEquals(1, 0);
  ASSERT_EQ(1, Place(d));
  const CPoint at = d->GetPosition(0, 0, 0, 0);
  EXPECT_EQ(CPoint(ColumnX(1) + 600, StaffTop(1, 1) + 3 * H()), at);
  TwipsSurface s(500, 300, 96);
  ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  s.Image().save(QString::fromStdString(ArtifactPath("tempo-allegro.png")));
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  font->SelectFont(&s.dc);
  const int textWidth = s.dc.GetTextExtent(CString("Allegro")).cx;
  font->DeselectFont(&s.dc);
  const int markStart = at.x + textWidth + H() / 2;
  const QRect word = s.ToDevice(CRect(at.x - 30, at.y + 600, at.x + textWidth, at.y - 300));
  const QRect gap = s.ToDevice(CRect(at.x + textWidth + 20, at.y + 600, markStart - 20, at.y - 300));
  const QRect mark = s.ToDevice(CRect(markStart, at.y + 600, markStart + 3000, at.y - 300));
  EXPECT_GT(InkIn(s.Image(), word), 40);
  EXPECT_EQ(0, InkIn(s.Image(), gap));
  EXPECT_GT(InkIn(s.Image(), mark), 40);
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  MCLayoutMgr::SetPixelsPerInch(0);
  TwipsSurface none(500, 300, 96);
  ASSERT_EQ(1, d->Draw(&none.dc, CPoint(0, 0), 0, nullptr));
  MCLayoutMgr::SetPixelsPerInch(ppi);
  EXPECT_GT(InkIn(none.Image(), word), 40);
  EXPECT_EQ(0, InkIn(none.Image(), mark));
}

// A plain metronome mark: the equals sign keeps clear of the note's stem and
// of the digits, with the mark's own font (the text's size) at twice the zoom.
TEST_F(TempoTest, MetronomeMarkEqualsStandsApart) {
  DCsvTempo* d = Add(1, At(1, 1));
  ASSERT_EQ(1, Place(d));
  TwipsSurface s(1000, 600, 96, 200);
  ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  const QImage& img = s.Image();
  img.save(QString::fromStdString(ArtifactPath("tempo-metronome.png")));
  const QRect ink = InkBox(img);
  ASSERT_FALSE(ink.isNull());
  // The glyphs' device widths, in the font the mark is drawn with.
  CFont temporary;
  CFont* previous =
      MCMusicFont::GetMusicFont()->SelectTemporaryFont(&s.dc, &temporary, -DCsvTempo::GetMetronomeEm(&s.dc), 0);
  auto deviceWidth = [&](unsigned char c) {
    const char ch = (char)c;
    POINT w[2] = {{0, 0}, {(int)s.dc.GetTextExtent(&ch, 1).cx, 0}};
    s.dc.LPtoDP(w, 2);
    return w[1].x - w[0].x;
  };
  const int note = deviceWidth(113), equals = deviceWidth(200);
  MCMusicFont::GetMusicFont()->DeselectTemporaryFont(&s.dc, previous);
  ASSERT_GT(note, 4);
  // Runs of inked columns, left to right.
  std::vector<std::pair<int, int>> runs;
  for (int x = ink.left(); x <= ink.right(); ++x) {
    const bool inked = InkIn(img, QRect(x, ink.top(), 1, ink.height())) > 0;
    if (inked && (runs.empty() || runs.back().second != x - 1)) runs.push_back({x, x});
    if (inked) runs.back().second = x;
  }
  ASSERT_GE(runs.size(), 3u) << "note, equals sign and digits as separate shapes";
  EXPECT_LE(runs[0].second - runs[0].first + 1, note + 1) << "the note alone";
  EXPECT_LE(runs[1].second - runs[1].first + 1, equals) << "the equals sign alone";
}

// The frame of a metronome mark, alone or after a word, reaches as high, as
// low and as far right as the pixels it draws, the note's stem and a raised
// dot or whole note too (within the pixel that positions round to): the view
// draws a strip scrolled into sight from the elements whose frames meet it.
TEST_F(TempoTest, FrameHoldsAllTheMarksPixels) {
  struct Case {
    BYTE type;
    int withWord;
    float beat;
    const char* name;
  } cases[] = {
      {1, 0, 1.0f, "quarter"},
      {1, 0, 1.5f, "dotted quarter"},
      {1, 0, 4.0f, "whole"},
      {14, 1, 1.0f, "Allegro (quarter = 120)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    DCsvTempo* d = Add(c.type, At(1 + (n + 1) / 4, (n + 1) % 4), 0, 120.0f, c.beat);
    ++n;
    d->SetExpressionWithBeatEquals(c.withWord, 0);
    ASSERT_EQ(1, Place(d)) << c.name;
    for (int zoom : {100, 200}) {
      TwipsSurface s(1200, 700, 96, zoom);
      d->SetFrameDirty(1);
      ASSERT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << c.name;
      const QImage& img = s.Image();
      QRect drawn;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (img.pixel(x, y) != qRgb(255, 255, 255)) drawn |= QRect(x, y, 1, 1);
      ASSERT_FALSE(drawn.isNull()) << c.name;
      CRect f;
      d->GetFrame(0, &f, 0, 0, 0);
      const QRect frame = s.ToDevice(f).adjusted(-1, -1, 1, 1);
      const std::string where = std::string(c.name) + " at zoom " + std::to_string(zoom);
      EXPECT_LE(frame.top(), drawn.top()) << where;
      EXPECT_GE(frame.bottom(), drawn.bottom()) << where;
      EXPECT_GE(frame.right(), drawn.right()) << where;
    }
  }
}

// "rit." from the second half of measure 1 to the middle of measure 4, over
// three systems: three pieces, the middle one along its system, and a
// dotted line that starts after the text (and is gone when switched off).
TEST_F(TempoTest, GradualChangeOverThreeSystems) {
  DCsvTempo* d = RitOverThreeSystems();
  ASSERT_EQ(1, Place(d));
  ASSERT_EQ(3, d->GetSplitSize());
  EXPECT_EQ(1, d->GetSplit());
  const int above = 3 * H();
  EXPECT_EQ(CPoint(ColumnX(1) + 1200, StaffTop(1, 1) + above), d->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(StaffTop(1, 1) + above, d->GetPosition(0, 0, 1, 0).y);
  EXPECT_EQ(StaffTop(3, 1) + above, d->GetPosition(0, 0, 0, 1).y) << "the middle piece follows its system";
  EXPECT_EQ(StaffTop(3, 1) + above, d->GetPosition(0, 0, 1, 1).y);
  EXPECT_EQ(ColumnX(4) + 1200, d->GetPosition(0, 0, 1, 2).x);
  TwipsSurface dotted(500, 900, 96), plain(500, 900, 96);
  ASSERT_EQ(1, d->Draw(&dotted.dc, CPoint(0, 0), 0, nullptr));
  dotted.Image().save(QString::fromStdString(ArtifactPath("tempo-rit-three-systems.png")));
  d->SetDisplayDashedLine(0);
  ASSERT_EQ(1, d->Draw(&plain.dc, CPoint(0, 0), 0, nullptr));
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  font->SelectFont(&plain.dc);
  const int textWidth = plain.dc.GetTextExtent(CString("rit.")).cx;
  font->DeselectFont(&plain.dc);
  // The line's pixels: what the dotted drawing adds.
  const QImage a = dotted.Image(), b = plain.Image();
  int lineLeft = a.width(), rows = 0, lastRow = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        lineLeft = std::min(lineLeft, x);
        if (y != lastRow) ++rows, lastRow = y;
      }
  const int firstRowLeft =
      dotted.ToDevice(CRect(ColumnX(1) + 1200 + textWidth, 0, ColumnX(1) + 1201 + textWidth, -1)).left();
  EXPECT_GE(lineLeft, std::min(firstRowLeft, dotted.ToDevice(CRect(ColumnX(3), 0, ColumnX(3) + 1, -1)).left()) - 1);
  EXPECT_EQ(3, rows) << "one dotted line per system";
  EXPECT_GT(InkIn(b, b.rect()), 20) << "the text alone";
}

// Clearing the marks of three systems that a gradual change spans: its
// pieces frame no height here, so the skyline leaves them out, and each
// system's ink is what the system itself draws (here nothing), not a range
// counted past the pieces that were never added.
TEST_F(TempoTest, InkOfSystemsSpannedByPiecesThatFrameNothing) {
  DCsvTempo* d = RitOverThreeSystems();
  ASSERT_EQ(1, Place(d));
  ASSERT_EQ(3, d->GetSplitSize());
  TwipsSurface surface(100, 100, 96);
  d->UpdateFrame(&surface.dc, 0);
  d->SetPositionDirty(0);  // as the layout leaves it
  int empty = 0;
  for (int piece = 0; piece < 3; ++piece) {
    CRect r;
    d->GetVirtualFrame(0, &r, 0, 0, piece);
    if (r.top == r.bottom || r.left == r.right) ++empty;
  }
  ASSERT_GT(empty, 0) << "the case needs a piece the skyline leaves out";
  std::vector<MCSystemInk> inks;
  ASSERT_NO_THROW(PlaceMarksClear(conductor, 0, &surface.dc, nullptr, Start(1), Start(4), &inks));
  ASSERT_EQ(3u, inks.size());
  for (const MCSystemInk& ink : inks) EXPECT_TRUE(ink.boxes.empty());
}

// A fermata below the staff is 'u', centred and half a notehead right; the
// pause of type 29 hangs one staff space below the top line.
TEST_F(TempoTest, Pauses) {
  DCsvTempo* below = Add(24, At(1, 2));
  below->SetLocation(1, 0);
  DCsvTempo* above = Add(24, At(2, 2));
  DCsvTempo* comma = Add(29, At(3, 2));
  EXPECT_EQ((UINT)'u', below->GetFontFromType());
  EXPECT_EQ((UINT)'U', above->GetFontFromType());
  EXPECT_EQ((UINT)'"', comma->GetFontFromType());
  for (DCsvTempo* d : {below, above, comma}) ASSERT_EQ(1, Place(d));
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3) / 2;
  const int x = ColumnX(1) + 1200;
  const int bottom = StaffTop(1, 2) - 2 * H() - MeasureData(2, 1)->GetHeight();
  EXPECT_EQ(CPoint(x - below->GetWidth() / 2 + half, bottom), below->GetPosition(0, 0, 0, 0))
      << "below the last visible staff";
  EXPECT_EQ(CPoint(ColumnX(3) + 1200 - comma->GetWidth() / 2, StaffTop(3, 1) - H()), comma->GetPosition(0, 0, 0, 0));
}

// Version 2: the base part; flags 21 and 22 from the stored 20, the dotted
// line on; after loading a gradual change gets its split record and marks
// that are no pause go above.
TEST(DCsvTempoArchive, OldDocuments) {
  RegisterDisplayData();
  const Bytes old = ByteWriter().cls("DCsvTempo").u32(0).base(1 << 20).u32(0).u32(0).i16(0).i16(0).get();
  struct Case {
    BYTE type;
    int location, points;
  } cases[] = {{23, 0, 2}, {14, 0, 1}, {24, 1, 1}};
  for (const Case& c : cases) {
    ActiveVersion version(2);
    DCsvTempo* d = nullptr;
    ECTempo* owner = new ECTempo(c.type, MCTime());
    owner->Ref();
    EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) {
                ar >> d;
                EXPECT_EQ(1, d->GetExpressionWithBeatEquals());
                EXPECT_EQ(1, d->GetLocation());
                d->SetDisplayDashedLine(0);
                d->DCBase::SetOwner(owner);
                d->PostSerialize(ar);
              }));
    EXPECT_EQ(c.location, d->GetLocation()) << (int)c.type;
    EXPECT_EQ(DCsvTempo::IsRange(c.type) ? 1 : 0, d->GetDisplayDashedLine()) << (int)c.type;
    EXPECT_EQ(c.points, d->GetPositionRecord()->GetControlSize()) << (int)c.type;
    delete d;
    owner->Unref(1);
  }
}
