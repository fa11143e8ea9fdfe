// Lines of an opened score read from the layout: how many bars each line
// holds, where the bars stand, and that the notes of a full line keep
// clear of each other.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvSplit.h"
#include "grafton/MCLayout.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECText.h"
#include "score_support.h"
#include "structure_support.h"

using namespace scoretest;

namespace {

std::string SpacingFixture(const std::string& kind, int bars) {
  const std::string path = g_dir + "/spacing_" + kind + "_" + std::to_string(bars) + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/view/tests/score/spacing_fixtures.py' " + kind + " " + std::to_string(bars) +
                              " '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes " << kind;
  return path;
}

}  // namespace

class ScoreSpacing : public ZoomKeptScoreView {
 protected:
  MCOpusDoc* doc = nullptr;
  CGrafton* view = nullptr;
  ECConductor* conductor = nullptr;
  BYTE index = 0;

  void OpenScore(const std::string& kind, int bars) {
    if (doc) doc->OnCloseDocument();
    Pump();
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(SpacingFixture(kind, bars).c_str()));
    ASSERT_NE(doc, nullptr);
    view = ShowMaximised(doc, 50);
    ASSERT_NE(view, nullptr);
    conductor = view->GetConductor();
    index = (BYTE)view->GetSelectedLayoutIndex();
  }
  DCsvConductorMeasure* Column(int bar) {
    return dynamic_cast<DCsvConductorMeasure*>(Data(conductor->GetMeasure(0, bar)));
  }
  // The number of bars of each line, by the columns' y.
  std::vector<int> LineCounts() {
    std::vector<int> counts;
    int y = 0;
    for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
      const int my = Column(n)->GetY(index, 0, 0, 0);
      if (counts.empty() || std::abs(my - y) > 20)
        counts.push_back(1);
      else
        ++counts.back();
      y = my;
    }
    return counts;
  }
  static std::string Text(const std::vector<int>& counts) {
    std::string out;
    for (int c : counts) out += (out.empty() ? "" : " ") + std::to_string(c);
    return out;
  }
  CRect Frame(ECBase* e) {
    CRect r;
    Data(e)->GetVirtualFrame(index, &r, 0, 0, 0);
    r.NormalizeRect();
    return r;
  }
  // Bars follow each other without a gap or an overlap, and every line
  // ends where the first one ends: at the right margin.
  void ExpectLinesFillTheMargin(const std::vector<int>& counts) {
    int bar = 1, right = 0;
    for (size_t line = 0; line < counts.size(); ++line) {
      for (int i = 0; i < counts[line]; ++i, ++bar) {
        DCsvConductorMeasure* c = Column(bar);
        if (i > 0) {
          DCsvConductorMeasure* before = Column(bar - 1);
          EXPECT_EQ(c->GetX(index, 0, 0, 0), before->GetX(index, 0, 0, 0) + before->GetWidthForLayout(index))
              << "bar " << bar;
        }
        if (i + 1 == counts[line]) {
          const int end = c->GetX(index, 0, 0, 0) + c->GetWidthForLayout(index);
          if (line == 0) right = end;
          EXPECT_NEAR(end, right, 20) << "line " << line + 1 << " ends at the margin";
        }
      }
    }
  }
  // Noteheads (with their accidentals) of different beats never meet.
  void ExpectNotesClear() {
    std::vector<std::pair<long long, CRect>> notes;
    for (ECBase* note : Find(doc, 37))
      if (note->GetTime() && Data(note) && !Data(note)->IsHidden())
        notes.push_back({note->GetTime()->GetTicks(480), Frame(note)});
    ASSERT_FALSE(notes.empty());
    int met = 0;
    for (size_t i = 0; i < notes.size(); ++i)
      for (size_t j = i + 1; j < notes.size(); ++j) {
        const CRect& a = notes[i].second;
        const CRect& b = notes[j].second;
        if (notes[i].first != notes[j].first && a.left < b.right && b.left < a.right && a.top < b.bottom &&
            b.top < a.bottom && ++met <= 5)
          ADD_FAILURE() << "notes at ticks " << notes[i].first << " and " << notes[j].first << " meet at x " << a.left
                        << ".." << a.right << " and " << b.left << ".." << b.right;
      }
    EXPECT_EQ(met, 0);
  }
  // Every chord's frame stands over its notes, wherever its bar stands on
  // its line.
  void ExpectChordsOverTheirNotes() {
    int chords = 0;
    for (ECBase* chord : Find(doc, 12)) {
      CRect notes;
      CTypedPtrList<MCEventList, ECBase*>* children = chord->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
        ECBase* note = children->GetNext(pos);
        if (note->GetEventId() != 37) continue;
        const CRect r = Frame(note);
        notes.UnionRect(notes.IsRectEmpty() ? &r : &notes, &r);
      }
      const CRect frame = Frame(chord);
      if (notes.IsRectEmpty() || frame.IsRectEmpty()) continue;
      ++chords;
      EXPECT_TRUE(frame.left <= notes.left && notes.left < frame.right)
          << "chord at tick " << chord->GetTime()->GetTicks(480) << ": frame " << frame.left << ".." << frame.right
          << ", notes " << notes.left << ".." << notes.right;
    }
    EXPECT_GT(chords, 0);
  }
};

// Lines of like bars are balanced: no line is left with a bar or two
// stretched over the whole line beside a full one. The last bars join the
// line before them when all fit it, set closer; else the full line hands
// its last bars on. Either way neighbouring lines differ by a bar at most,
// each ends at the margin and no notes meet.
TEST_F(ScoreSpacing, LinesOfLikeBarsAreBalanced) {
  const struct {
    const char* kind;
    int bars;
  } cases[] = {{"eighths", 4}, {"eighths", 5}, {"eighths", 9}, {"eighths", 13}, {"sixteenths", 7}, {"chords", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.bars));
    OpenScore(c.kind, c.bars);
    const std::vector<int> counts = LineCounts();
    std::printf("%s %d: lines of %s bars\n", c.kind, c.bars, Text(counts).c_str());
    for (size_t i = 0; i + 1 < counts.size(); ++i)
      EXPECT_LE(std::abs(counts[i] - counts[i + 1]), 1) << "lines of " << Text(counts);
    ExpectLinesFillTheMargin(counts);
    ExpectNotesClear();
    Grab(view).save(
        QString::fromStdString(ArtifactPath("spacing_" + std::string(c.kind) + "_" + std::to_string(c.bars) + ".png")));
  }
}

// Full lines of bars of nine chords (two of them sixteenths) hold three
// bars on Letter paper, as a copyist sets them; the chords and their
// accidentals keep clear of each other.
TEST_F(ScoreSpacing, FullLinesOfChordsHoldThreeBars) {
  OpenScore("chords", 24);
  ASSERT_EQ(view->GetSelectedLayout()->GetPaperSize(), DMPAPER_LETTER);
  const std::vector<int> counts = LineCounts();
  std::printf("lines of %s bars\n", Text(counts).c_str());
  // The first line is indented; the last ones share what is left.
  EXPECT_LE(counts.size(), 9u) << "lines of " << Text(counts);
  for (size_t i = 1; i + 2 < counts.size(); ++i) EXPECT_GE(counts[i], 3) << "line " << i + 1 << " of " << Text(counts);
  ExpectLinesFillTheMargin(counts);
  ExpectNotesClear();
  ExpectChordsOverTheirNotes();
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_chords_24.png")));
}

// Bars of quarter notes are set as closely as a copyist sets them, not as
// far apart as if sixteenths could stand between them: full lines of a
// ballad hold eight bars on Letter paper. Chord names written as text over
// the bars widen a bar only as they need: the names of a line never meet,
// nor do the notes, and a name that sets its bar's width stands about a
// word's space (half a staff space) after the name before it.
TEST_F(ScoreSpacing, LinesOfQuarterNotesWithChordNamesAreSetClose) {
  OpenScore("ballad", 40);
  const std::vector<int> counts = LineCounts();
  std::printf("lines of %s bars\n", Text(counts).c_str());
  for (size_t i = 1; i + 2 < counts.size(); ++i) EXPECT_GE(counts[i], 8) << "line " << i + 1 << " of " << Text(counts);
  ExpectLinesFillTheMargin(counts);
  ExpectNotesClear();
  std::vector<CRect> names;
  for (ECBase* text : Find(doc, 59)) {
    auto* owner = dynamic_cast<ECText*>(text);
    if (owner && owner->GetTextType() == 0 && Data(text) && !Data(text)->IsHidden()) names.push_back(Frame(text));
  }
  ASSERT_GE(names.size(), 80u);
  int met = 0, closest = INT_MAX;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const CRect& a = names[i];
    const CRect& b = names[i + 1];
    if (std::abs(a.top - b.top) >= 20 || b.left < a.left) continue;
    closest = std::min(closest, (int)(b.left - a.right));
    if (b.left < a.right && ++met <= 5)
      ADD_FAILURE() << "names " << i << " and " << i + 1 << " meet at x " << a.left << ".." << a.right << " and "
                    << b.left << ".." << b.right;
  }
  EXPECT_EQ(met, 0);
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  std::printf("closest names %d apart, a staff space %d\n", closest, h);
  EXPECT_LT(closest, h * 3 / 4) << "names that set their bars' widths stand a word's space apart";
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_ballad_40.png")));
}

// A chord name over the end of a tie from a high note keeps clear of the
// tie's arc as it keeps clear of the notes: it moves up by the overlap. It
// keeps clear on every line of a score of several pages, where the lines
// are moved down after their marks are placed (set apart, spread over the
// page) and placed again.
TEST_F(ScoreSpacing, ChordNamesStandClearOfTiesOverHighNotes) {
  for (int bars : {4, 72}) {
    SCOPED_TRACE("held " + std::to_string(bars));
    OpenScore("held", bars);
    std::vector<CRect> ties, names;
    size_t split = 0;
    for (ECBase* tie : Find(doc, 60)) {
      auto* data = dynamic_cast<DCsvSplit*>(Data(tie));
      if (!data || data->IsHidden()) continue;
      // A tie over a line's end: its piece on each line.
      split += data->GetSplitSize() > 1;
      for (int piece = 0; piece < std::max(1, data->GetSplitSize()); ++piece) {
        CRect r;
        data->GetVirtualFrame(index, &r, 0, 0, piece);
        r.NormalizeRect();
        ties.push_back(r);
      }
    }
    for (ECBase* text : Find(doc, 59)) {
      auto* owner = dynamic_cast<ECText*>(text);
      if (owner && owner->GetTextType() == 0 && Data(text) && !Data(text)->IsHidden()) names.push_back(Frame(text));
    }
    ASSERT_EQ(ties.size(), (size_t)bars / 2 + split);
    if (bars > 4) EXPECT_GE(split, 3u) << "ties over lines' ends";
    ASSERT_EQ(names.size(), (size_t)bars * 2);
    const std::vector<int> counts = LineCounts();
    std::printf("held %d: lines of %s bars\n", bars, Text(counts).c_str());
    int met = 0;
    for (const CRect& tie : ties)
      for (const CRect& name : names)
        if (tie.left < name.right && name.left < tie.right && tie.top < name.bottom && name.top < tie.bottom &&
            ++met <= 5)
          ADD_FAILURE() << "a name at x " << name.left << ".." << name.right << ", y " << name.top << ".."
                        << name.bottom << " meets a tie at x " << tie.left << ".." << tie.right << ", y " << tie.top
                        << ".." << tie.bottom;
    EXPECT_EQ(met, 0);
    ExpectNotesClear();
    Grab(view).save(QString::fromStdString(ArtifactPath("spacing_held_" + std::to_string(bars) + ".png")));
  }
}

// The tempo mark stands outermost above the staff: over the chord names of
// the first bar, not under them, and neither meets the other; the title
// above keeps clear of both.
TEST_F(ScoreSpacing, TempoMarkStandsOverTheChordNamesOfTheFirstBar) {
  OpenScore("song", 8);
  std::vector<CRect> tempos, names, titles;
  for (ECBase* tempo : Find(doc, 57))
    if (tempo->GetTime() && *tempo->GetTime() < *conductor->GetMeasure(0, 2)->GetTime() && Data(tempo) &&
        !Data(tempo)->IsHidden())
      tempos.push_back(Frame(tempo));
  for (ECBase* text : Find(doc, 59)) {
    auto* owner = dynamic_cast<ECText*>(text);
    if (!owner || !Data(text) || Data(text)->IsHidden()) continue;
    if (ECText::IsTitlePageText(owner->GetTextType()))
      titles.push_back(Frame(text));
    else if (owner->GetTextType() == 0 && *text->GetTime() < *conductor->GetMeasure(0, 2)->GetTime())
      names.push_back(Frame(text));
  }
  ASSERT_EQ(tempos.size(), 1u);
  ASSERT_EQ(names.size(), 2u);
  // Frames read with y upward: top is the lower edge.
  const CRect& tempo = tempos[0];
  auto meet = [](const CRect& a, const CRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  int over = 0;
  for (const CRect& name : names) {
    EXPECT_FALSE(meet(tempo, name)) << "the tempo mark at y " << tempo.top << ".." << tempo.bottom
                                    << " meets a name at y " << name.top << ".." << name.bottom;
    if (tempo.left < name.right && name.left < tempo.right) {
      ++over;
      EXPECT_GE(tempo.top, name.bottom) << "the tempo mark at y " << tempo.top << ".." << tempo.bottom
                                        << " stands under the name at y " << name.top << ".." << name.bottom;
    }
  }
  EXPECT_GE(over, 1) << "the first name stands under the tempo mark's span";
  std::printf("%zu title texts\n", titles.size());
  for (const CRect& title : titles) {
    EXPECT_FALSE(meet(title, tempo)) << "a title at y " << title.top << ".." << title.bottom << " meets the tempo mark";
    for (const CRect& name : names) EXPECT_FALSE(meet(title, name)) << "a title meets a name";
  }
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_song_8.png")));
}

// Bars of sixteenths set between bars of quarter notes are spaced a level
// closer than the line's level, as bars of eighths are: each line of the
// alternating bars holds two pairs, the first line too, and the notes of
// the sixteenths keep clear of each other.
TEST_F(ScoreSpacing, BarsOfSixteenthsBesideBarsOfQuartersAreSetCloser) {
  OpenScore("mixed", 12);
  const std::vector<int> counts = LineCounts();
  std::printf("lines of %s bars\n", Text(counts).c_str());
  EXPECT_EQ(Text(counts), "4 4 4");
  ExpectLinesFillTheMargin(counts);
  ExpectNotesClear();
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_mixed_12.png")));
}

// A chord name keeps clear of the notes under it, also of high notes whose
// stems a beam sets after the notes were first laid out.
TEST_F(ScoreSpacing, ChordNamesStandClearOfHighBeamedNotes) {
  OpenScore("soaring", 16);
  std::vector<CRect> notes, names;
  for (ECBase* note : Find(doc, 37))
    if (Data(note) && !Data(note)->IsHidden()) notes.push_back(Frame(note));
  for (ECBase* text : Find(doc, 59)) {
    auto* owner = dynamic_cast<ECText*>(text);
    if (owner && owner->GetTextType() == 0 && Data(text) && !Data(text)->IsHidden()) names.push_back(Frame(text));
  }
  ASSERT_EQ(names.size(), 32u);
  int met = 0;
  for (const CRect& note : notes)
    for (const CRect& name : names)
      if (note.left < name.right && name.left < note.right && note.top < name.bottom && name.top < note.bottom &&
          ++met <= 5)
        ADD_FAILURE() << "a name at x " << name.left << ".." << name.right << ", y " << name.top << ".." << name.bottom
                      << " meets a note at x " << note.left << ".." << note.right << ", y " << note.top << ".."
                      << note.bottom;
  EXPECT_EQ(met, 0);
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_soaring_16.png")));
}
