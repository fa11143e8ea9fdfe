// The lyric tool driven as the user drives it: a click at a note opens the
// edit there, syllables are typed and ended with Space, Tab, Shift+Tab,
// "-", "_", Enter or Esc. Each change is one undo step with its own label;
// a hyphen or an extender spans to the onset where typing goes on; moving
// on crosses measures and, past the last, verses.
#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <climits>

#include "grafton/CLyricCursor.h"
#include "grafton/CLyricEdit.h"
#include "kernwood/kinds/ECText.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, mods, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
  Pump();
}

}  // namespace

class LyricTool : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
    // Lyrics above the staff: every click is verse 1.
    WriteProfile({{"Components\\Brightmoor\\Lyrics", "\"LyricLocation\"=dword:00000000\n"}});
    MakeScore(1, 2);
    for (int m = 1; m <= 2; ++m)
      for (int q = 0; q < 4; ++q) AddNote(M(1, m), M(1, m), q * 256, 256, 67 + q);
    Show();
    Palette(30, [] { return new ECLyric; });
    lyric = Use(new CLyricCursor(view));
  }
  void TearDown() override {
    PfSetPreTranslateHook(nullptr);
    ToolTest::TearDown();
  }
  void Click(int measure, int tick) {
    CPoint c = Client(At(1, measure, XAtTick(measure, tick), 4));
    tool->OnMouseMove(&c);
    tool->OnMouseDown(MK_LBUTTON, &c);
    Pump();
  }
  QWidget* Edit() { return lyric->GetLyricEdit() ? PfWindowWidget(lyric->GetLyricEdit()->m_hWnd) : nullptr; }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const QChar ch = QChar::fromLatin1(*c);
      Press(Edit(), (Qt::Key)ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    }
  }
  void End(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const char* text = "") {
    Press(Edit(), key, mods, QString::fromLatin1(text));
  }
  // The lyrics of a measure as "text/kind/verse@quarter+quarters".
  std::string Lyrics(int measure) {
    std::string out;
    MCTime start = *M(1, measure)->GetTime();
    CTypedPtrList<MCEventList, ECBase*>* children = M(1, measure)->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* l = dynamic_cast<ECLyric*>(children->GetNext(pos))) {
        char buf[96];
        snprintf(buf, sizeof buf, "%s%s/%d/%d@%g+%g", out.empty() ? "" : " ", (const char*)l->GetText(),
                 l->GetAuxType(), l->GetVerse(), l->GetTime()->GetSeconds() - start.GetSeconds(),
                 l->GetDuration()->GetSeconds());
        out += buf;
      }
    return out;
  }
  // The notation the program does after each change, then the picture.
  void Picture(const std::string& name) {
    {
      info.SetPaginateRange(0);
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen.dc);
      paginator.BeginPaginate(1);
    }
    view->SetNeedsDraw(TRUE);
    view->Invalidate(FALSE);
    view->UpdateWindow();
    Pump();
    Save(name);
  }
  // Dark pixels in the band just above the staff across measure 1.
  int LyricInk() {
    const CPoint from = Client(At(1, 1, 0, 0)), to = Client(At(1, 2, 0, 0));
    const QImage shot = Grab();
    int ink = 0;
    for (int y = from.y - 28; y < from.y - 4; ++y)
      for (int x = from.x; x < to.x; ++x) ink += qGray(shot.pixel(x, y)) < 128;
    return ink;
  }
  int ActiveIndex() { return lyric->GetEditRuler().GetActiveIndex(); }
  CLyricCursor* lyric = nullptr;
};

TEST_F(LyricTool, TypesSyllablesAndMovesOnWithUndoSteps) {
  const int bare = LyricInk();  // the clef's and the staff's own
  Click(1, 0);
  ASSERT_NE(nullptr, lyric->GetLyricEdit());
  EXPECT_TRUE(lyric->GetLyricEdit()->IsWindowVisible());
  EXPECT_EQ(0, ActiveIndex());
  EXPECT_EQ(1, lyric->GetEditRuler().GetVerse());

  Type("Glo");
  End(Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ("Glo/1/1@0+1", Lyrics(1)) << "a hyphen spanning to the next onset";
  EXPECT_EQ("Add Lyric", UndoLabel());
  EXPECT_EQ(1, ActiveIndex());
  Type("ri");
  End(Qt::Key_Space, Qt::NoModifier, " ");
  Type("a");
  End(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ("Glo/1/1@0+1 ri/0/1@1+0 a/0/1@2+0", Lyrics(1));
  EXPECT_EQ(3, ActiveIndex());
  Picture("lyric-tool-typing");
  EXPECT_GT(LyricInk(), bare + 40) << "the syllables drawn above the staff";
  {
    // The open edit stands over the syllables' row: it reaches up from the
    // lyric line as high as they do, not down into the staff from it.
    CRect edit;
    lyric->GetLyricEdit()->GetWindowRect(&edit);
    view->ScreenToClient(&edit);
    // From the first onset on: the clef reaches above the staff.
    const CPoint from = Client(At(1, 1, XAtTick(1, 0), 0)), to = Client(At(1, 2, 0, 0));
    const QImage shot = Grab();
    int top = INT_MAX, bottom = -1;
    for (int y = from.y - 40; y < from.y - 2; ++y)
      for (int x = from.x; x < to.x; ++x)
        if ((x < edit.left - 1 || x > edit.right + 1) && qGray(shot.pixel(x, y)) < 128) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(bottom, 0);
    EXPECT_LE(edit.top, top) << "syllables " << top << ".." << bottom;
    EXPECT_GE(edit.bottom, bottom);
    EXPECT_LT(edit.bottom, from.y) << "above the staff's top line";
  }

  // Shift+Tab back to "a", all selected; typing over it and Enter edits it.
  End(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(2, ActiveIndex());
  CString shown;
  lyric->GetLyricEdit()->GetWindowText(shown);
  EXPECT_STREQ("a", (const char*)shown);
  Type("in");
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(nullptr, lyric->GetLyricEdit()) << "Enter closes";
  EXPECT_EQ("Glo/1/1@0+1 ri/0/1@1+0 in/0/1@2+0", Lyrics(1));
  EXPECT_EQ("Edit Lyric", UndoLabel());

  // Esc commits nothing; Tab from the last onset goes on in the next measure.
  Click(1, 768);
  Type("x");
  End(Qt::Key_Escape);
  EXPECT_EQ(nullptr, lyric->GetLyricEdit());
  EXPECT_EQ("Glo/1/1@0+1 ri/0/1@1+0 in/0/1@2+0", Lyrics(1));
  Click(1, 768);
  Type("ex");
  End(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(M(1, 2), lyric->GetEditRuler().GetMeasure());
  EXPECT_EQ(0, ActiveIndex());
  Type("cel");
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ("cel/0/1@0+0", Lyrics(2));

  // An empty commit removes the syllable; undo steps come back one by one.
  Click(1, 512);
  End(Qt::Key_Delete);
  Press(Edit(), Qt::Key_Backspace);
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ("Remove Lyric", UndoLabel());
  EXPECT_EQ("Glo/1/1@0+1 ri/0/1@1+0 ex/0/1@3+0", Lyrics(1));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ("Glo/1/1@0+1 ri/0/1@1+0 in/0/1@2+0 ex/0/1@3+0", Lyrics(1));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ("", Lyrics(2));
  Picture("lyric-tool-done");
}

TEST_F(LyricTool, HyphensExtendersAndUnchangedCommits) {
  Click(1, 0);
  // "-" and "_" into an empty edit with nothing pending only move on.
  End(Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ(1, ActiveIndex());
  End(Qt::Key_Underscore, Qt::ShiftModifier, "_");
  EXPECT_EQ(2, ActiveIndex());
  EXPECT_EQ("", Lyrics(1));
  // A held syllable: the edit opens one onset later; another "_" typed
  // there holds it on to that onset.
  Click(1, 0);
  Type("Ah");
  End(Qt::Key_Underscore, Qt::ShiftModifier, "_");
  EXPECT_EQ("Ah/2/1@0+1", Lyrics(1));
  EXPECT_EQ(2, ActiveIndex());
  End(Qt::Key_Underscore, Qt::ShiftModifier, "_");
  EXPECT_EQ("Ah/2/1@0+2", Lyrics(1));
  EXPECT_EQ(3, ActiveIndex());
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  // A hyphen stretched over a skipped onset by a second "-".
  Click(2, 0);
  Type("San");
  End(Qt::Key_Minus, Qt::NoModifier, "-");
  End(Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ("San/1/1@0+2", Lyrics(2));
  Type("na");
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ("San/1/1@0+2 na/0/1@2+0", Lyrics(2));

  // Enter on an unchanged edit commits nothing; Tab after changing a
  // hyphenated syllable makes it plain.
  const std::string label = UndoLabel();
  Click(2, 0);
  End(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(label, UndoLabel());
  Click(2, 0);
  Type("Sun");
  End(Qt::Key_Tab, Qt::NoModifier, "\t");
  End(Qt::Key_Escape);
  EXPECT_EQ("Sun/0/1@0+2 na/0/1@2+0", Lyrics(2));
}

TEST_F(LyricTool, WalksAcrossVersesAndLeavesOutsideMeasures) {
  // Past the last onset of the last measure: measure 1 of the next verse;
  // verse 15 goes on to the chorus, and back before verse 0 to the count.
  CLyricRuler& ruler = lyric->GetEditRuler();
  ruler.InitRuler(conductor->GetConductorStaff(), 0);
  ruler.UpdateRuler(M(1, 2), 15, 0, 0);
  ruler.SetActiveIndex(3);
  lyric->NextLyricPoint(ruler);
  EXPECT_EQ(M(1, 1), ruler.GetMeasure());
  EXPECT_EQ(0, ruler.GetVerse());
  EXPECT_EQ(0, ruler.GetActiveIndex());
  lyric->PreviousLyricPoint(ruler);
  EXPECT_EQ(M(1, 2), ruler.GetMeasure());
  EXPECT_EQ(lyric->GetVerseCount(), ruler.GetVerse());
  EXPECT_EQ(3, ruler.GetActiveIndex());

  // A block type opens nothing; a click outside any measure is selection.
  WriteProfile(
      {{"Components\\Brightmoor\\Lyrics", "\"LyricLocation\"=dword:00000000\n\"LyricType\"=dword:00000002\n"}});
  Click(1, 0);
  EXPECT_EQ(nullptr, lyric->GetLyricEdit());
  CPoint outside(5, 5);
  tool->OnMouseMove(&outside);
  tool->OnMouseDown(MK_LBUTTON, &outside);
  EXPECT_EQ(1500, SCMode::GetMode());
}

TEST_F(LyricTool, StatusCursorAndPaletteInsert) {
  CPoint c = Client(At(1, 1, XAtTick(1, 512), 4));
  tool->OnMouseMove(&c);
  Pump();  // the status notice is posted
  ASSERT_FALSE(statuses.empty());
  const std::string status = statuses.back();
  EXPECT_NE(std::string::npos, status.find(" - Verse 1")) << status;
  EXPECT_EQ(CMusicCursor::IBeamCursor(), tool->GetCursor());
  EXPECT_NE(MCLine(), lyric->GetLine()) << "the insertion line at the onset";

  // A lyric from the palette or the clipboard goes at the onset under the mouse.
  auto* amen = new ECLyric(CString("Amen"));
  MCTime none = MCTime::TimeNull();
  amen->SetTime(&none);
  amen->Ref();
  EXPECT_EQ(1, tool->Apply(amen, nullptr));
  amen->Unref(1);
  EXPECT_EQ("Amen/0/0@2+0", Lyrics(1));
  EXPECT_EQ("Add Lyric", UndoLabel());

  // Outside any measure: no target, an empty status and the "no" cursor.
  CPoint outside(5, 5);
  tool->OnMouseMove(&outside);
  Pump();
  EXPECT_EQ("", statuses.back());
  EXPECT_NE(CMusicCursor::IBeamCursor(), tool->GetCursor());
}
