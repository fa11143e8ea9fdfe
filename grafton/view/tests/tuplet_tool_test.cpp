// The tuplet tool over a paginated score: the measure column under the
// mouse shows the tuplet's division marks (pixels) and gives them back when
// the mouse leaves; the time snaps to a note's end on the tuplet's grid;
// a palette tuplet without a time is placed at the tool's time with its
// notes keeping their spacing ("Add Tuplet"); a tuplet running past its
// measure is refused with message 13330.
#include <string>
#include <vector>

#include "grafton/CTupletCursor.h"
#include "kernwood/kinds/ECTuplet.h"
#include "platform/debug.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

std::vector<std::string> g_messages;

int RecordMessage(HWND, const char* text, const char*, UINT) {
  g_messages.push_back(text ? text : "");
  return IDOK;
}

// Three eighths in the time of two, without a time of its own, holding
// notes a third of a quarter apart.
ECTuplet* Triplet() {
  auto* tuplet = new ECTuplet(3, 2, ECTuplet::kEighth);
  MCTime none = MCTime::TimeNull();
  tuplet->SetTime(&none);
  for (int i = 0; i < 3; ++i) {
    MCTime at(i / 3.0f), length(0.5f);
    auto* note = new ECNote(at, length);
    tuplet->AddChild(note, 1);
  }
  return tuplet;
}

class Probe : public CTupletCursor {
 public:
  using CTupletCursor::CTupletCursor;
  void SetTime(float seconds) { m_time = MCTime(seconds); }
};

class TupletTool : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    g_messages.clear();
    previous = PfSetMessageBoxHook(&RecordMessage);
    MakeScore(2, 4);
  }
  void TearDown() override {
    PfSetMessageBoxHook(previous);
    ToolTest::TearDown();
  }
  Probe* Start() {
    Show();
    Palette(66, [] { return Triplet(); });
    CArray<int, int> parents;
    parents.Add(32);
    auto* made = Use(new Probe(view, &parents));
    made->SetTuplet(3, 2, ECTuplet::kEighth, MCTime(0.5f));
    return made;
  }
  float Start(int number) { return M(0, number)->GetTime()->GetSeconds(); }
  // Dark grey or black pixels inside a client rectangle: the ruler's
  // marks, not the red insertion line.
  static int Marks(const QImage& a, CRect r) {
    int n = 0;
    for (int y = std::max(0, (int)r.top); y < std::min(a.height(), (int)r.bottom); ++y)
      for (int x = std::max(0, (int)r.left); x < std::min(a.width(), (int)r.right); ++x) {
        const QColor c(a.pixel(x, y));
        n += c.red() < 128 && c.green() < 128 && c.blue() < 128 ? 1 : 0;
      }
    return n;
  }
  // The view's paint, then the tool's feedback over it, as the view's own
  // tool draws it after each paint.
  QImage Painted() {
    view->UpdateWindow();
    Pump();
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      tool->DrawFeedback(&dc);
    }
    Pump();
    return Grab();
  }
  PfMessageBoxHook previous = nullptr;
};

// The view makes the tool from the palette's tuplet with its settings.
TEST_F(TupletTool, TheViewMakesItFromThePalettesTuplet) {
  Show();
  ECTuplet* tuplet = Triplet();
  tuplet->Ref();
  std::unique_ptr<CMusicCursor> made(view->CreateMusicCursor(1502, tuplet));
  tuplet->RemoveChildren(1);
  tuplet->Unref(1);
  auto* tool = dynamic_cast<CTupletCursor*>(made.get());
  ASSERT_NE(nullptr, tool);
  EXPECT_EQ(3, tool->GetIrregular());
  EXPECT_EQ(2, tool->GetNormal());
  EXPECT_EQ(ECTuplet::kEighth, tool->GetUnit());
  EXPECT_EQ(1, tool->CanAccept(-2) == 0);
  EXPECT_EQ(0, tool->CanAccept(37));
}

// Measure 2 highlighted, then 3 (2 plain again), none off the score, and 3
// again on the way back; the ruler under the mouse shows more marks than
// the plain note tool's at the same place.
TEST_F(TupletTool, TheColumnUnderTheMouseShowsTheTupletsMarks) {
  Probe* tool = Start();
  const CPoint in2 = At(1, 2, XAtTick(2, 256), 2), in3 = At(1, 3, XAtTick(3, 256), 2);
  Move(in2);
  EXPECT_EQ(M(0, 2), (ECBase*)tool->GetHighlighted());
  const QImage tuplet = Painted();
  Save("tuplet-tool-ruler");
  Move(in3);
  EXPECT_EQ(M(0, 3), (ECBase*)tool->GetHighlighted());
  Move(CPoint(in3.x, in3.y + 30000));
  EXPECT_EQ(nullptr, tool->GetHighlighted());
  Move(in3);
  EXPECT_EQ(M(0, 3), (ECBase*)tool->GetHighlighted());
  tool->Reset();
  EXPECT_EQ(nullptr, tool->GetHighlighted());
  // The plain note tool at the same place, after the tuplet tool gave the
  // column its plain ruler back.
  CArray<int, int> parents;
  parents.Add(32);
  Use(new CNoteCursor(view, &parents));
  view->SetNeedsDraw(TRUE);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  Pump();
  Move(in2);
  const QImage plain = Painted();
  Save("tuplet-tool-ruler-plain");
  auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
  const CPoint left = Client(CPoint(column->GetX(0, 0, 0, 0), in2.y));
  const CPoint right = Client(CPoint(column->GetEndPosition().x, in2.y));
  // The ruler band above the system of measure 2.
  const CPoint staffTop = Client(At(1, 2, 0, 0));
  CRect band(left.x, 0, right.x, staffTop.y);
  EXPECT_GT(Marks(tuplet, band), Marks(plain, band)) << "the tuplet's divisions add marks";
  EXPECT_GT(Marks(plain, band), 0) << "the plain ruler is there too";
}

// A palette tuplet without a time lands at the tool's time, its notes
// keeping their distance from its start; one "Add Tuplet" step.
TEST_F(TupletTool, APaletteTupletIsPlacedAtTheToolsTime) {
  Probe* tool = Start();
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), 2)));
  tool->SetTime(Start(2) + 1.0f);
  ECTuplet* tuplet = Triplet();
  tuplet->Ref();
  ASSERT_EQ(1, tool->Apply(tuplet, nullptr));
  EXPECT_EQ("Add Tuplet", UndoLabel());
  EXPECT_NEAR(Start(2) + 1.0f, tuplet->GetTime()->GetSeconds(), 1e-3);
  std::vector<float> times;
  for (POSITION pos = tuplet->GetChildren()->GetHeadPosition(); pos;)
    times.push_back(tuplet->GetChildren()->GetNext(pos)->GetTime()->GetSeconds() - Start(2));
  ASSERT_EQ(3u, times.size());
  EXPECT_NEAR(1.0f, times[0], 1e-3);
  EXPECT_NEAR(1.0f + 1 / 3.0f, times[1], 1e-3);
  EXPECT_NEAR(1.0f + 2 / 3.0f, times[2], 1e-3);
  EXPECT_EQ(M(1, 2), tuplet->GetParents().GetHead());
  EXPECT_TRUE(g_messages.empty());
  tuplet->Unref(1);
}

// Three wholes in the time of two from the second beat of a 4/4 measure
// run past its end: message 13330, nothing added, the tuplet emptied. (A
// tuplet is placed on the start of the meter's span it falls in: three
// eighths from the last eighth fit the last beat.)
TEST_F(TupletTool, ATupletPastTheMeasuresEndIsRefused) {
  Probe* tool = Start();
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), 2)));
  tool->SetTime(Start(2) + 3.5f);
  ECTuplet* fits = Triplet();
  fits->Ref();
  EXPECT_EQ(1, tool->Apply(fits, nullptr)) << "eighths from the last eighth";
  fits->Unref(1);
  EXPECT_TRUE(g_messages.empty());
  tool->SetTime(Start(2) + 1.0f);
  const int steps = perf->GetUndoCount();
  ECTuplet* tuplet = Triplet();
  tuplet->SetTuplet(3, 2, ECTuplet::kWhole);
  tuplet->Ref();
  EXPECT_EQ(0, tool->Apply(tuplet, nullptr));
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ("The tuplet spans more beats than are in the measure", g_messages[0]);
  EXPECT_EQ(steps, perf->GetUndoCount());
  EXPECT_TRUE(tuplet->GetParents().IsEmpty());
  EXPECT_TRUE(!tuplet->GetChildren() || tuplet->GetChildren()->IsEmpty());
  tuplet->Unref(1);
}

// With a half note of the tool's voice under the mouse the time moves to
// its end, which lies on the tuplet's grid; at the note's start nothing
// moves.
TEST_F(TupletTool, TheTimeSnapsToANotesEnd) {
  AddNote(M(1, 2), M(1, 2), 0, 512, 67);
  Probe* tool = Start();
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), 2)));
  EXPECT_NEAR(Start(2) + 2.0f, tool->GetTime().GetSeconds(), 1e-3);
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 0), 2)));
  EXPECT_NEAR(Start(2), tool->GetTime().GetSeconds(), 1e-3);
}

}  // namespace
