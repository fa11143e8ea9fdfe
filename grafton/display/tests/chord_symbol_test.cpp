// Chord symbols: the name composed from root, accidental, quality and bass
// (slash or stacked), the signs of the quality text, the chart glyph of
// every root and flavor, the chart centred on a notehead with the name
// above it, and the place from the ruler and the system's room above.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grafton/DCsvChordSymbol.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "marks_support.h"

namespace {

// What one drawing put down, in order: text runs and music-font signs.
struct DrawnRun {
  std::string text;  // empty for a sign
  UINT glyph;
  int x, y, raised, underline;
};

class ChordProbe : public DCsvChordSymbol {
 public:
  std::vector<DrawnRun> runs;
  int DrawTextA(CDC* dc, CPoint p, int x, const CString& text, int raised, int underline, int draw) override {
    if (draw) runs.push_back({text.c_str(), 0, x, p.y, raised, underline});
    return DCsvChordSymbol::DrawTextA(dc, p, x, text, raised, underline, draw);
  }
  int DrawSymbol(CDC* dc, CPoint p, int x, int line, int code, int raised, int draw) override {
    if (draw && code >= 1 && code <= 8) runs.push_back({"", GetFontForSymbol(code), x, p.y, raised, 0});
    return DCsvChordSymbol::DrawSymbol(dc, p, x, line, code, raised, draw);
  }
};

// A chord element with a probe as its data.
struct Chord {
  ECChordSymbol element;
  ChordProbe* data;
  Chord(BYTE root, BYTE bass, BYTE flavor, BYTE style, const char* quality = "") : element(root, bass, flavor, style) {
    element.SetChordQuality(quality);
    data = new ChordProbe;
    data->SetOwner(&element);
    element.GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), data);
  }
  // Drawn at (1005, -1995) into a fresh surface; the runs of that drawing.
  std::vector<DrawnRun>& Draw(TwipsSurface& s) {
    data->runs.clear();
    data->SetPosition(1005, -1995, 0, 0);  // whole pixels at 96 dpi
    data->SetFrameDirty(1);
    EXPECT_EQ(1, data->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    return data->runs;
  }
};

int TextLine(CDC* dc) {
  MCTextFont* font = MCTextFont::GetTextFont();
  font->SelectFont(dc);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  font->DeselectFont(dc);
  return tm.tmHeight - tm.tmInternalLeading;
}

std::string Describe(const std::vector<DrawnRun>& runs) {
  std::string out;
  for (const DrawnRun& r : runs) out += (r.text.empty() ? "<" + std::to_string(r.glyph) + ">" : r.text) + " ";
  return out;
}

}  // namespace

TEST(DCsvChordSymbolName, RootAndBassCodesWithAccidentals) {
  RegisterDisplayData();
  // Letter and sign of codes 0 to 22.
  const char* letters[23] = {"",  "C", "C", "D", "D", "D", "E", "E", "E", "F", "F", "F",
                             "G", "G", "G", "A", "A", "A", "B", "B", "B", "C", ""};
  const UINT signs[23] = {0, 0, 73, 105, 0, 73, 105, 0, 73, 105, 0, 73, 105, 0, 73, 105, 0, 73, 105, 0, 73, 105, 0};
  for (int code = 0; code <= 22; ++code) {
    for (int asBass : {0, 1}) {
      TwipsSurface s(600, 400, 96);
      Chord c(asBass ? 1 : (BYTE)code, asBass ? (BYTE)code : 0, 0, 1);
      c.data->SetSlashStyle(0);
      const std::vector<DrawnRun>& runs = c.Draw(s);
      std::vector<std::string> want;
      if (asBass) want.push_back("C");
      if (*letters[code]) want.push_back(std::string(asBass ? "/" : "") + letters[code]);
      if (signs[code]) want.push_back("<" + std::to_string(signs[code]) + ">");
      std::string wanted;
      for (const std::string& w : want) wanted += w + " ";
      EXPECT_EQ(wanted, Describe(runs)) << "code " << code << (asBass ? " bass" : " root");
    }
  }
}

TEST(DCsvChordSymbolName, SlashOrStackedBass) {
  RegisterDisplayData();
  TwipsSurface s(800, 400, 96);
  const int line = TextLine(&s.dc);
  Chord slash(16, 13, 5, 1, "m7");
  slash.data->SetSlashStyle(0);
  const std::vector<DrawnRun> a = slash.Draw(s);
  ASSERT_EQ("A m7 /G ", Describe(a));
  EXPECT_EQ(0, a[0].underline);
  EXPECT_EQ(-1995, a[2].y) << "on the name's line";
  EXPECT_GT(a[2].x, a[1].x);
  const int slashHeight = slash.data->GetHeight(), slashOffset = slash.data->GetFrameMetrics().GetHeightOffset();

  Chord stacked(16, 13, 5, 1, "m7");
  const std::vector<DrawnRun> b = stacked.Draw(s);
  ASSERT_EQ("A m7 G ", Describe(b));
  EXPECT_EQ(1, b[0].underline) << "the root over a stacked bass";
  EXPECT_EQ(0, b[1].underline);
  EXPECT_EQ(1005, b[2].x) << "from the name's left";
  EXPECT_EQ(-1995 - line, b[2].y) << "one line lower";
  EXPECT_EQ(slashHeight + line, stacked.data->GetHeight()) << "a line taller, downwards";
  EXPECT_EQ(slashOffset, stacked.data->GetFrameMetrics().GetHeightOffset());
  EXPECT_LT(stacked.data->GetWidth(), slash.data->GetWidth()) << "the bass adds no width";
}

TEST(DCsvChordSymbolName, QualitySigns) {
  RegisterDisplayData();
  TwipsSurface s(800, 400, 96);
  const int line = TextLine(&s.dc);
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  struct Case {
    const char* quality;
    const char* drawn;
  } cases[] = {
      {"sus[^F9]", "C sus <105> 9 "},
      {"^M7", "C <121> 7 "},
      {"^Q", "C <121> "},  // an unlisted letter: the major sign
      {"^N^D^A^H^R", "C <45> <111> <246> <191> <169> "},
      {"7[^S11]", "C 7 <73> 11 "},
      {"7]9", "C 7 "},  // a closing bracket stops
      {"m^", "C m "},   // so does a caret at the end
  };
  for (const Case& c : cases) {
    Chord chord(1, 0, 0, 1, c.quality);
    const std::vector<DrawnRun> runs = chord.Draw(s);
    EXPECT_EQ(c.drawn, Describe(runs)) << c.quality;
  }
  // Raised: the flat keeps the raised line's y without a further raise.
  Chord sus(1, 0, 11, 1, "sus[^F9]");
  const std::vector<DrawnRun> runs = sus.Draw(s);
  ASSERT_EQ(4u, runs.size());
  EXPECT_EQ(0, runs[1].raised);
  EXPECT_EQ(1, runs[2].raised);
  EXPECT_EQ(1, runs[3].raised);
  EXPECT_EQ(0, DCsvChordSymbol::SymbolRaiseQuarters(8, 1));
  EXPECT_EQ(2, DCsvChordSymbol::SymbolRaiseQuarters(8, 0));
  EXPECT_EQ(h / 2, h * DCsvChordSymbol::SymbolRaiseQuarters(1, 1) / 4);
  (void)line;
}

// A sharp or flat in the raised part stands beside the raised text: its ink
// meets the following digit's rows, at the picture's own text size too.
TEST(DCsvChordSymbolName, RaisedSignsBesideTheRaisedText) {
  RegisterDisplayData();
  MCTextFont* text = MCTextFont::GetTextFont();
  LOGFONT saved;
  text->SaveLogFont(&saved);
  const int points = text->GetFontPointSize(1440);
  for (const int size : {points, 2 * points}) {
    text->SetFontPointSize(size, 1440);
    for (const char* quality : {"7[^S9]", "m7[^F5]"}) {
      TwipsSurface s(600, 300, 96);
      Chord chord(1, 0, 0, 1, quality);
      const std::vector<DrawnRun> runs = chord.Draw(s);
      ASSERT_EQ(4u, runs.size()) << quality;
      const QImage& img = s.Image();
      const QRect signCols = s.ToDevice(CRect(runs[2].x, 0, runs[3].x, -4000));
      const QRect digitCols = s.ToDevice(CRect(runs[3].x, 0, runs[3].x + 400, -4000));
      const QRect sign = InkBox(img.copy(signCols));
      const QRect digit = InkBox(img.copy(digitCols));
      ASSERT_FALSE(sign.isNull()) << quality;
      ASSERT_FALSE(digit.isNull()) << quality;
      EXPECT_LE(sign.top(), digit.bottom()) << quality << " at " << size << ": sign below the digit";
      EXPECT_GE(sign.bottom(), digit.top()) << quality << " at " << size << ": sign above the digit";
      if (size == points && quality[0] == '7')
        img.save(QString::fromStdString(ArtifactPath("chord-symbol-raised.png")));
    }
  }
  text->RestoreLogFont(saved);
}

TEST(DCsvChordSymbolChart, GlyphOfEveryRootAndFlavor) {
  RegisterDisplayData();
  // Flavor: offset in the chart font's row.
  const std::vector<std::pair<int, int>> flavors = {
      {0, 0},   {8, 1},   {1, 2},   {2, 3},   {19, 4},  {5, 5},   {3, 6},   {20, 7},  {21, 8}, {4, 9},
      {22, 10}, {23, 11}, {24, 12}, {25, 13}, {26, 14}, {10, 15}, {11, 16}, {27, 17}, {6, 0},  {28, 0}};
  // Root code: pitch class (B sharp in the C column, C flat in B's).
  const int classes[23] = {0, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0, 11, 0};
  for (int root = 0; root <= 22; ++root) {
    for (const auto& f : flavors) {
      ECChordSymbol e((BYTE)root, 0, (BYTE)f.first, 3);
      DCsvChordSymbol d;
      d.SetOwner(&e);
      EXPECT_EQ((UINT)(33 + 18 * classes[root] + f.second), d.GetFontFromType()) << root << " " << f.first;
    }
  }
}

TEST(DCsvChordSymbolChart, CentredOnANoteheadUnderTheName) {
  RegisterDisplayData();
  TwipsSurface s(800, 800, 96);
  MCChartFont* chart = MCChartFont::GetChartFont();
  Chord c(13, 0, 8, 3, "7");  // G7, name and chart
  const std::vector<DrawnRun> runs = c.Draw(s);
  ASSERT_EQ("G 7 ", Describe(runs));
  chart->SelectFont(&s.dc);
  const char glyph = (char)c.data->GetFontFromType();
  const CSize extent = s.dc.GetTextExtent(&glyph, 1);
  chart->DeselectFont(&s.dc);
  const int notehead = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  // Snapped to a whole pixel, as the drawing does.
  POINT above = {1005, -1995 + extent.cy};
  s.dc.LPtoDP(&above, 1);
  s.dc.DPtoLP(&above, 1);
  EXPECT_EQ(above.y, runs[0].y) << "the name stands on the chart";
  // The name is centred on the notehead too.
  TwipsSurface m(800, 800, 96);
  Chord nameOnly(13, 0, 8, 1, "7");
  const std::vector<DrawnRun> plain = nameOnly.Draw(m);
  const int nameWidth = nameOnly.data->GetWidth();
  EXPECT_EQ(1005 + (notehead - nameWidth) / 2, runs[0].x);
  EXPECT_EQ(1005, plain[0].x);
  // The frame: as wide as the wider part, centred on the notehead; as high
  // as the chart and a line.
  EXPECT_EQ(std::max<int>(extent.cx, nameWidth), c.data->GetWidth());
  EXPECT_EQ((notehead - c.data->GetWidth()) / 2, c.data->GetFrameMetrics().GetWidthOffset());
  EXPECT_EQ(extent.cy + TextLine(&s.dc), c.data->GetHeight());
  // The chart's ink lies centred on the notehead, below the name's baseline.
  const QImage& img = s.Image();
  const QRect chartInk = InkBox(img.copy(s.ToDevice(CRect(0, -1995 + extent.cy - 20, 3000, -4000))));
  ASSERT_FALSE(chartInk.isNull());
  const QRect whole = s.ToDevice(CRect(0, -1995 + extent.cy - 20, 3000, -4000));
  POINT centre = {1005 + notehead / 2, 0};
  s.dc.LPtoDP(&centre, 1);
  EXPECT_NEAR(centre.x, whole.left() + chartInk.center().x(), 3);
  img.save(QString::fromStdString(ArtifactPath("chord-symbol-chart.png")));
}

TEST_F(MarksScoreTest, ChordSymbolPlacedFromTheRulerAndTheRoomAbove) {
  const int h = H();
  for (int track : {1, 2}) {
    systems[0]->SetAboveStaffDelta(track - 1, (BYTE)(2 + track));
    auto* chord = new ECChordSymbol(1, 0, 0, 1);
    MCTime t = At(2, 2);
    chord->SetTime(&t);
    chord->SetVoiceTrack(0, track);
    cs->GetMeasure(track, 2)->AddChild(chord, 1);
    auto* data = dynamic_cast<DCsvChordSymbol*>(chord->GetData(2, 1));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(1, data->Position(conductor, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(CPoint(1200, (2 + track) * h), data->GetPosition(0, 0, 0, 0)) << track;
    // Under another root: the measure's start without a shift.
    EXPECT_EQ(1, data->Position(Staff(track), nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(CPoint(0, 0), data->GetPosition(0, 0, 0, 0));
  }
  // Without a layout: not placed.
  dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0))->GetLayoutMgr()->SelectLayout(-1);
  auto* lone = new ECChordSymbol(1, 0, 0, 1);
  MCTime t = At(1, 0);
  lone->SetTime(&t);
  cs->GetMeasure(1, 1)->AddChild(lone, 1);
  auto* data = dynamic_cast<DCsvChordSymbol*>(lone->GetData(2, 1));
  if (dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0))->GetLayoutMgr()->GetSelectedLayout() == nullptr) {
    EXPECT_EQ(0, data->Position(conductor, nullptr, nullptr, nullptr, 0));
  }
}
