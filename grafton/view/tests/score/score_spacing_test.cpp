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
// tie's arc as it keeps clear of the notes: it moves up by the overlap.
TEST_F(ScoreSpacing, ChordNamesStandClearOfTiesOverHighNotes) {
  OpenScore("held", 4);
  std::vector<CRect> ties, names;
  for (ECBase* tie : Find(doc, 60))
    if (Data(tie) && !Data(tie)->IsHidden()) ties.push_back(Frame(tie));
  for (ECBase* text : Find(doc, 59)) {
    auto* owner = dynamic_cast<ECText*>(text);
    if (owner && owner->GetTextType() == 0 && Data(text) && !Data(text)->IsHidden()) names.push_back(Frame(text));
  }
  ASSERT_EQ(ties.size(), 2u);
  ASSERT_EQ(names.size(), 8u);
  int met = 0;
  for (const CRect& tie : ties)
    for (const CRect& name : names)
      if (tie.left < name.right && name.left < tie.right && tie.top < name.bottom && name.top < tie.bottom &&
          ++met <= 5)
        ADD_FAILURE() << "a name at x " << name.left << ".." << name.right << ", y " << name.top << ".." << name.bottom
                      << " meets a tie at x " << tie.left << ".." << tie.right << ", y " << tie.top << ".."
                      << tie.bottom;
  EXPECT_EQ(met, 0);
  ExpectNotesClear();
  Grab(view).save(QString::fromStdString(ArtifactPath("spacing_held_4.png")));
}
