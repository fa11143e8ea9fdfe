// The text tool through the real view's input: a click in a staff opens
// the edit box, keys typed into it through the event loop; Tab and Enter
// commit, Escape abandons, another click commits the first text before it
// opens the next; emptied texts are removed and empty new ones add
// nothing; a click outside every staff chooses the selection tool; the
// text font of the preferences gives the size and styles of new texts.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "grafton/ACPosition.h"
#include "grafton/CTextCursor.h"
#include "kernwood/kinds/ECText.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

int PointerCount() {
  const int count = ::ShowCursor(TRUE) - 1;
  ::ShowCursor(FALSE);
  return count;
}

void Key(QWidget* w, Qt::Key key, const QString& text = QString()) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  Pump();
}
void Type(QWidget* w, const char* text) {
  for (const char* c = text; *c; ++c) {
    const QChar ch = QChar::fromLatin1(*c);
    Key(w, (Qt::Key)ch.toUpper().unicode(), QString(ch));
  }
}

class TextTool : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 4);
    PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
  }
  void TearDown() override {
    PfSetPreTranslateHook(nullptr);
    ToolTest::TearDown();
  }
  // The view shown and the tool made as the view makes it for the palette.
  CTextCursor* Start() {
    Show();
    Palette(59, [] { return new ECText(0, CString()); });
    ECText prototype(0, CString());
    text = Use(dynamic_cast<CTextCursor*>(view->CreateMusicCursor(1502, &prototype)));
    return text;
  }
  void Click(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    EXPECT_EQ(1, tool->OnMouseDown(MK_LBUTTON, &c)) << "the press is consumed";
  }
  QWidget* Box() { return PfWindowWidget(text->GetTextEdit()->m_hWnd); }
  std::vector<ECText*> Texts(int staff) {
    std::vector<ECText*> out;
    CTypedPtrList<MCEventList, ECBase*>* kids = Staff(staff)->GetChildren();
    for (POSITION pos = kids->GetHeadPosition(); pos;)
      if (auto* t = dynamic_cast<ECText*>(kids->GetNext(pos))) out.push_back(t);
    return out;
  }
  CTextCursor* text = nullptr;
};

// The font's size at 96 pixels per inch and its switches; a size beyond
// what the style word holds is kept to 255 points.
TEST_F(TextTool, TheTextFontGivesSizeAndStyles) {
  struct Case {
    const char* font;
    int size;
    bool bold, italic, underline;
    int stored;
  } cases[] = {
      {"Times,-16,1,0,1", 12, true, false, true, 12},
      {"Arial,-20,0,1,0", 15, false, true, false, 15},
      {"Arial,-400,0,0,0", 300, false, false, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    WriteProfile({{"Settings\\Font", std::string("\"Text Font\"=\"") + c.font + "\""}});
    CTextCursor made(nullptr, nullptr);
    EXPECT_EQ(c.size, made.GetTextSize());
    EXPECT_EQ(c.bold, (made.GetTextFlags() & CTextCursor::kBold) != 0);
    EXPECT_EQ(c.italic, (made.GetTextFlags() & CTextCursor::kItalic) != 0);
    EXPECT_EQ(c.underline, (made.GetTextFlags() & CTextCursor::kUnderline) != 0);
    ECText t(0, CString());
    t.Ref();
    made.AddText(&t, "x");  // no target: styled, not added
    EXPECT_EQ(c.stored, t.GetPointSize());
    EXPECT_EQ(c.bold, t.IsBold() != 0);
    EXPECT_EQ(c.italic, t.IsItalic() != 0);
    EXPECT_EQ(c.underline, t.IsUnderline() != 0);
  }
  WriteProfile({});
  CTextCursor plain(nullptr, nullptr);
  EXPECT_EQ(-1, plain.GetTextSize());
}

// A click in staff 1 opens the box (the pointer stays visible); typed
// text and Enter add it there as "Add Text", in the layout's size; Tab
// commits the same way.
TEST_F(TextTool, TypedTextIsAddedOnEnterOrTab) {
  Start();
  const int pointer = PointerCount();
  int n = 0;
  for (Qt::Key ending : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(ending);
    Click(At(1, 2 + n, XAtTick(2 + n, 256), -4));
    ASSERT_NE(nullptr, text->GetTextEdit());
    EXPECT_TRUE(text->GetTextEdit()->IsWindowVisible());
    EXPECT_EQ(text->GetTextEdit()->m_hWnd, ::GetFocus());
    EXPECT_EQ(pointer, PointerCount()) << "the pointer stays visible";
    Type(Box(), n ? "Tab" : "Allegro");
    if (!n) {
      Save("text-tool-edit-open");
      // The box stands above the staff's top line, at the click's x.
      CRect box;
      text->GetTextEdit()->GetWindowRect(&box);
      view->ScreenToClient(&box);
      const CPoint top = Client(At(1, 2, XAtTick(2, 256), 0));
      EXPECT_LE(box.bottom, top.y);
      EXPECT_NEAR(top.x, box.left + 1, 3);
    }
    Key(Box(), ending, ending == Qt::Key_Tab ? "\t" : "\r");
    EXPECT_EQ(nullptr, text->GetTextEdit());
    ++n;
    ASSERT_EQ((size_t)n, Texts(1).size());
    ECText* added = Texts(1).back();
    EXPECT_STREQ(n == 1 ? "Allegro" : "Tab", (const char*)added->GetText());
    // The selected layout's text font is the one taken here.
    EXPECT_EQ(text->GetTextSize(), added->GetPointSize());
    EXPECT_EQ("Add Text", UndoLabel());
  }
  EXPECT_EQ(pointer, PointerCount());
}

// A click on another staff while typing commits the first text into the
// staff it was opened in, then opens the box for the second.
TEST_F(TextTool, AnotherClickCommitsTheFirstText) {
  Start();
  Click(At(1, 2, XAtTick(2, 256), -4));
  Type(Box(), "first");
  Click(At(2, 3, XAtTick(3, 512), -4));
  ASSERT_EQ(1u, Texts(1).size());
  EXPECT_STREQ("first", (const char*)Texts(1)[0]->GetText());
  EXPECT_NEAR(M(0, 2)->GetTime()->GetSeconds() + 1.0f, Texts(1)[0]->GetTime()->GetSeconds(), 0.02);
  EXPECT_TRUE(Texts(2).empty());
  ASSERT_NE(nullptr, text->GetTextEdit());
  EXPECT_TRUE(text->GetTextEdit()->IsWindowVisible());
  Type(Box(), "second");
  Key(Box(), Qt::Key_Return, "\r");
  ASSERT_EQ(1u, Texts(2).size());
  EXPECT_STREQ("second", (const char*)Texts(2)[0]->GetText());
}

// An empty new text adds nothing; Escape leaves the score as it was and
// closes the box; choosing another tool commits.
TEST_F(TextTool, EmptyAndEscapeAddNothing) {
  Start();
  const int steps = perf->GetUndoCount();
  Click(At(1, 2, XAtTick(2, 256), -4));
  Key(Box(), Qt::Key_Return, "\r");
  EXPECT_EQ(nullptr, text->GetTextEdit());
  Click(At(1, 2, XAtTick(2, 256), -4));
  Type(Box(), "gone");
  Key(Box(), Qt::Key_Escape);
  EXPECT_EQ(nullptr, text->GetTextEdit());
  EXPECT_TRUE(Texts(1).empty());
  EXPECT_EQ(steps, perf->GetUndoCount());
  Click(At(1, 2, XAtTick(2, 256), -4));
  Type(Box(), "kept");
  text->Hide();
  ASSERT_EQ(1u, Texts(1).size());
  EXPECT_STREQ("kept", (const char*)Texts(1)[0]->GetText());
}

// An existing text: a new string is "Edit Text", an emptied one "Remove
// Text"; undo brings each back.
TEST_F(TextTool, EditingAndEmptyingAnExistingText) {
  Start();
  auto* t = new ECText(0, CString("old"));
  MCTime at(4.0f);
  t->SetTime(&at);
  t->SetVoiceTrack(0, 1);
  Staff(1)->AddChild(t, 1);
  text->EditText(t, "new");
  EXPECT_STREQ("new", (const char*)t->GetText());
  EXPECT_EQ("Edit Text", UndoLabel());
  text->EditText(t, "");
  EXPECT_TRUE(Texts(1).empty());
  EXPECT_EQ("Remove Text", UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  ASSERT_EQ(1u, Texts(1).size());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_STREQ("old", (const char*)t->GetText());
}

// A click on a text put in through the tool opens the box over it with
// its string, all selected: typing replaces it ("Edit Text", the same
// element, undone back to the old string); emptied, it goes ("Remove
// Text").
TEST_F(TextTool, AClickOnATextOpensItsBoxToEditIt) {
  Start();
  Click(At(1, 2, XAtTick(2, 256), -4));
  Type(Box(), "Allegro");
  Key(Box(), Qt::Key_Return, "\r");
  ASSERT_EQ(1u, Texts(1).size());
  ECText* t = Texts(1)[0];
  ASSERT_NE(nullptr, Data(t)) << "notated with its place";
  // Placed as the notation passes place texts after an edit, then drawn
  // once: the drawing measures the text's frame.
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    ACCalculateFrame frames;
    frames.SetDC(&dc);
    frames.Apply(view->GetConductor());
    ACPosition position;
    position.SetView(view);
    position.SetDC(&dc);
    position.Apply(view->GetConductor());
    position.DoLast();
  }
  view->SetNeedsDraw(TRUE);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  Pump();
  auto onText = [&] {
    CRect r;
    Data(t)->GetVirtualFrame(0, &r, 0, 0, 0);
    r.NormalizeRect();
    return r;
  };
  CRect frame = onText();
  ASSERT_FALSE(frame.IsRectEmpty());
  Save("text-tool-existing-text");
  Click(frame.CenterPoint());
  ASSERT_NE(nullptr, text->GetTextEdit());
  EXPECT_EQ(t, text->GetEditedText()) << "the text under the click";
  EXPECT_FALSE(text->GetTextFlags() & CTextCursor::kNewText);
  CString shown;
  text->GetTextEdit()->GetWindowText(shown);
  EXPECT_STREQ("Allegro", (const char*)shown);
  int from = -1, to = -1;
  text->GetTextEdit()->GetSel(from, to);
  EXPECT_EQ(0, from);
  EXPECT_EQ(7, to);
  // The box stands over the text: its left edge one pixel left of the
  // text's frame.
  CRect box;
  text->GetTextEdit()->GetWindowRect(&box);
  view->ScreenToClient(&box);
  EXPECT_NEAR(Client(frame.TopLeft()).x, box.left + 1, 3);
  Save("text-tool-edit-existing");
  Type(Box(), "Presto");
  Key(Box(), Qt::Key_Return, "\r");
  ASSERT_EQ(1u, Texts(1).size());
  EXPECT_EQ(t, Texts(1)[0]);
  EXPECT_STREQ("Presto", (const char*)t->GetText());
  EXPECT_EQ("Edit Text", UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_STREQ("Allegro", (const char*)t->GetText());

  Click(onText().CenterPoint());
  ASSERT_EQ(t, text->GetEditedText());
  Key(Box(), Qt::Key_Backspace);
  Key(Box(), Qt::Key_Return, "\r");
  EXPECT_TRUE(Texts(1).empty());
  EXPECT_EQ("Remove Text", UndoLabel());
}

// A click outside every staff chooses the selection tool.
TEST_F(TextTool, AClickOutsideEveryStaffChoosesTheSelectionTool) {
  Start();
  CPoint below = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 30000));
  tool->OnMouseMove(&below);
  EXPECT_EQ(nullptr, tool->GetTarget());
  EXPECT_EQ(1, tool->OnMouseDown(MK_LBUTTON, &below));
  EXPECT_EQ(1500, SCMode::GetMode());
  EXPECT_EQ(nullptr, text->GetTextEdit());
}

}  // namespace
