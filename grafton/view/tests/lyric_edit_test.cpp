// The in-place lyric edit: typed text, the keys that end a syllable as codes
// for the tool (consumed whatever other modifiers are down), Esc closing it,
// its size following the text, its colours, and the mouse pointer left
// showing while it is open.
#include <QCoreApplication>
#include <QKeyEvent>

#include "grafton/CLyricCursor.h"
#include "grafton/CLyricEdit.h"
#include "kernwood/kinds/ECText.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

class RecordingLyricCursor : public CLyricCursor {
 public:
  using CLyricCursor::CLyricCursor;
  std::vector<int> codes;
  void EndLyricEdit(int code) override {
    // Only Esc is passed on: the edit stays open for the next key.
    codes.push_back(code);
    if (code == kEscape) CLyricCursor::EndLyricEdit(code);
  }
  CLyricEdit* Open(CLyricPoint* point, const CRect& rect) {
    if (!m_pEdit) m_pEdit = new CLyricEdit(m_pView, this);
    m_lyricFlags |= kEditing;
    m_pEdit->PlaceLyricEdit(point, rect);
    return m_pEdit;
  }
};

// The display counter of the pointer, left as it was.
int PointerCount() {
  const int count = ::ShowCursor(TRUE) - 1;
  ::ShowCursor(FALSE);
  return count;
}

// A key pressed and released at the widget, through the event loop.
void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, mods, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
  Pump();
}
void Type(QWidget* w, const char* text) {
  for (const char* c = text; *c; ++c) {
    const QChar ch = QChar::fromLatin1(*c);
    Key(w, (Qt::Key)ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
  }
}

CString Text(CWnd* w) {
  CString text;
  w->GetWindowText(text);
  return text;
}

}  // namespace

class LyricEdit : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(1, 2);
    Show();
    lyric = Use(new RecordingLyricCursor(view));
    // The program's loop: each message offered to its window and the
    // window's parents first.
    PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
  }
  void TearDown() override {
    PfSetPreTranslateHook(nullptr);
    ToolTest::TearDown();
  }
  QWidget* Widget() { return PfWindowWidget(lyric->GetLyricEdit()->m_hWnd); }
  RecordingLyricCursor* lyric = nullptr;
};

TEST_F(LyricEdit, TypedSyllableAndEndingKeys) {
  const int pointer = PointerCount();
  CLyricEdit* edit = lyric->Open(nullptr, CRect(100, 100, 160, 118));
  EXPECT_EQ(pointer, PointerCount()) << "the pointer stays visible while the edit is open";
  EXPECT_TRUE(edit->IsWindowVisible());
  EXPECT_EQ(CLyricEdit::kControlId, (UINT)edit->GetDlgCtrlID());
  EXPECT_EQ(edit->m_hWnd, ::GetFocus());
  Type(Widget(), "la");
  Pump();
  EXPECT_STREQ("la", (const char*)Text(edit));
  EXPECT_TRUE(lyric->codes.empty()) << "letters are text";

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    int code;
  } cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "\t", 2},    {Qt::Key_Backtab, Qt::ShiftModifier, "", 3},
      {Qt::Key_Return, Qt::NoModifier, "\r", 1}, {Qt::Key_Space, Qt::NoModifier, " ", 2},
      {Qt::Key_Minus, Qt::NoModifier, "-", 100}, {Qt::Key_Underscore, Qt::ShiftModifier, "_", 101},
      {Qt::Key_Tab, Qt::ControlModifier, "", 2}, {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.mods);
    lyric->codes.clear();
    Key(Widget(), c.key, c.mods, c.text);
    Pump();
    EXPECT_EQ(std::vector<int>{c.code}, lyric->codes);
    EXPECT_STREQ("la", (const char*)Text(edit)) << "an ending key is consumed";
  }

  // Esc closes without committing; the pointer is as it was.
  lyric->codes.clear();
  Key(Widget(), Qt::Key_Escape);
  Pump();
  EXPECT_EQ(std::vector<int>{4}, lyric->codes);
  EXPECT_EQ(nullptr, lyric->GetLyricEdit());
  EXPECT_FALSE(lyric->GetLyricFlags() & CLyricCursor::kEditing);
  EXPECT_EQ(pointer, PointerCount());
}

TEST_F(LyricEdit, ShowsTheOnsetLyricSizedToItsTextInTheSelectionColour) {
  CLyricPoint point;
  ECLyric sung(CString("Hallelujah"));
  point.m_pLyric = &sung;
  CLyricEdit* edit = lyric->Open(&point, CRect(120, 200, 150, 216));
  Pump();
  EXPECT_EQ(&point, edit->GetLyricPoint());
  EXPECT_STREQ("Hallelujah", (const char*)Text(edit));
  int start = -1, end = -1;
  edit->GetSel(start, end);
  EXPECT_EQ(0, start);
  EXPECT_EQ(10, end) << "all selected";
  CRect placed;
  edit->GetWindowRect(&placed);
  view->ScreenToClient(&placed);
  EXPECT_EQ(CPoint(118, 199), placed.TopLeft()) << "grown by one and moved one left";
  const int wide = placed.Width();

  // Typing over the selection shrinks it to the new text and three more.
  Type(Widget(), "i");
  Pump();
  EXPECT_STREQ("i", (const char*)Text(edit));
  edit->GetWindowRect(&placed);
  EXPECT_LT(placed.Width(), wide);
  EXPECT_GT(placed.Width(), 20);
  CRect format;
  edit->GetRect(&format);
  EXPECT_EQ(2, format.top);

  Type(Widget(), "nexcelsisdeo");
  Pump();
  edit->GetWindowRect(&placed);
  EXPECT_GT(placed.Width(), wide) << "grows with the text";
  Save("lyric-edit");
  // The text in the selection colour on the window colour.
  QImage shot = Grab();
  view->ScreenToClient(&placed);
  const QColor ink(GetRValue(SCSelection::s_color), GetGValue(SCSelection::s_color), GetBValue(SCSelection::s_color));
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  int inked = 0, paper = 0;
  for (int y = placed.top + 2; y < placed.bottom - 2; ++y)
    for (int x = placed.left + 2; x < placed.right - 2; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c == ink) ++inked;
      if (c == QColor(GetRValue(window), GetGValue(window), GetBValue(window))) ++paper;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(paper, inked);
}
