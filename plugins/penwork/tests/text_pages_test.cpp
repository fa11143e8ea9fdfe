// The lyric, lyric block and text pages: mixed texts, the kind label, the
// style toggles and the preview font, Enter in the text, the alignment, the
// lyric-block system's count and the commands one Apply makes.
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvText.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "layout_support.h"
#include "message_support.h"

namespace penworktest {
namespace {

// Tests the lyric, lyric block and text pages on top of the layout fixture. Helpers build the
// elements with notation data, the tests select them, work the controls and press Apply, and then
// read back the elements, the layout's systems or the commands that were run. A handler on the
// performance records the class names of applied commands in a list shared by the whole test, so a
// test that looks at the list clears it just before the Apply in question. The preview is followed
// through its build count and its font.
class TextPagesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // The base SetUp has to run first, as it sets perf. The handler is static, so it is given this
    // fixture as its user pointer.
    perf->AddCommandHandler(&TextPagesTest::OnBatch, this);
  }
  // The classes of the commands of every applied batch.
  static int OnBatch(ECBase*, int phase, void* data, void* user) {
    auto* list = static_cast<MCCommandList*>(data);
    // Calls for another phase, or without a list, record nothing; the answer is 1 on both paths.
    if (phase != 1 || !list) return 1;
    for (POSITION pos = list->GetHeadPosition(); pos;)
      static_cast<TextPagesTest*>(user)->commands.push_back(
          list->GetNextCommand(pos)->GetRuntimeClass()->m_lpszClassName);
    return 1;
  }
  ECLyric* Lyric(ECBase* note, const char* text, int verse = 1, int chorus = 0) {
    // Add attaches the lyric and asks for its notation data, which the lyric type below is then
    // written to.
    auto* lyric = Add(note, new ECLyric(text));
    lyric->SetVerse(verse);
    Data<DCsvLyric>(lyric)->SetLyricType((BYTE)chorus);
    return lyric;
  }
  ECText* TextOf(int measure, BYTE kind, const char* text, int size) {
    auto* element = Add(M(1, measure), new ECText(kind, text));
    element->SetPointSize(size);
    return element;
  }
  ECLyricBlock* Block(const char* text) {
    auto* block = new ECLyricBlock(text);
    Conductor()->GetConductorStaff()->AddChild(block, 1);
    block->GetData(2, 1);
    return block;
  }
  // Keys as the program's message loop hands them to the page first.
  static BOOL Key(CWnd* page, CWnd* focus, UINT key) {
    focus->SetFocus();
    MSG msg{focus->m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
    // PreTranslateMessage is called directly because a key sent with SendMessage would go straight
    // to the edit's window procedure and pass the page by. TRUE means that the page used the key
    // itself.
    return page->PreTranslateMessage(&msg);
  }
  // Grows with each recorded batch until a test clears it.
  std::vector<std::string> commands;
};

TEST_F(TextPagesTest, LyricTextsKindsAndStyles) {
  ECLyric* a = Lyric(Note(1, 1, 0), "la", 2);
  ECLyric* b = Lyric(Note(1, 1, 1), "La", 2);
  a->SetItalic(1);
  b->SetBold(1);
  MCInspectorEvents list;
  // The kind label.
  struct Label {
    std::vector<ECLyric*> lyrics;
    const char* shown;
  } labels[] = {
      {{a}, "Verse 2"},
      {{a, b}, "Verse 2"},
      {{a, Lyric(Note(2, 1, 0), "la", 1)}, "Verse"},
      {{Lyric(Note(2, 1, 1), "la", 1, 1)}, "Chorus"},
      {{a, Lyric(Note(2, 1, 2), "la", 2, 1)}, ""},
  };
  // The label shows only what the whole selection shares: the same verse gives "Verse 2", verses 2
  // and 1 leave "Verse" without a number, and a verse with a chorus leaves nothing.
  for (const Label& l : labels) {
    list.RemoveAll();
    for (ECLyric* lyric : l.lyrics) list.AddTail(lyric);
    auto* page = Show<PCsvLyric>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_LYRIC_TYPE), l.shown) << l.lyrics.size();
  }
  // "la" and "La" differ; bold is mixed, so the preview keeps its font.
  auto* page = Show<PCsvLyric>(Select(list, {a, b}));
  EXPECT_EQ(Text(page, IDC_TEXT_EDIT), "");
  // Only the difference in the count matters, as showing the page may already have built the
  // preview.
  const int builds = page->GetPreviewBuilds();
  Picture("lyric-page-mixed.png");
  MouseClick(page, IDC_TEXT_BOLD);
  EXPECT_EQ(page->GetPreviewBuilds(), builds);  // italic is still mixed
  Apply();
  EXPECT_TRUE(a->IsBold() && b->IsBold());
  // Only bold was given a definite state. The mixed italic stays 1 and 0, and the empty edit,
  // which stands for differing texts, must not wipe out "la".
  EXPECT_EQ(a->IsItalic(), 1);
  EXPECT_EQ(b->IsItalic(), 0);
  EXPECT_EQ(a->GetText(), "la");
  // Typing replaces both texts.
  page = Show<PCsvLyric>(Select(list, {a, b}));
  page->SetDlgItemText(IDC_TEXT_EDIT, "lo");
  Apply();
  EXPECT_EQ(a->GetText(), "lo");
  EXPECT_EQ(b->GetText(), "lo");
}

TEST_F(TextPagesTest, LyricPreviewFollowsTheFontPreferenceAndTheStyle) {
  LOGFONT pref{};
  strcpy(pref.lfFaceName, "Liberation Serif");
  pref.lfHeight = -20;
  // Saved before the page is first shown, so that the preview can take its face from it.
  SaveFontPreference("Settings\\Font", "Lyric Font", pref);
  ECLyric* a = Lyric(Note(1, 1, 0), "sing");
  MCInspectorEvents list;
  auto* page = Show<PCsvLyric>(Select(list, {a}));
  ASSERT_NE(page, nullptr);
  LOGFONT shown = page->GetPreviewFont();
  EXPECT_STREQ(shown.lfFaceName, "Liberation Serif");
  EXPECT_EQ(shown.lfHeight, 14);
  EXPECT_EQ(shown.lfWeight, FW_NORMAL);
  const int builds = page->GetPreviewBuilds();
  MouseClick(page, IDC_TEXT_BOLD);
  // A single lyric leaves no style mixed, so one click gives exactly one new preview font.
  EXPECT_EQ(page->GetPreviewBuilds(), builds + 1);
  shown = page->GetPreviewFont();
  EXPECT_EQ(shown.lfWeight, FW_BOLD);
  MouseClick(page, IDC_TEXT_ITALIC);
  EXPECT_TRUE(page->GetPreviewFont().lfItalic);
  Picture("lyric-page.png");
  // The spacing box left in its third state writes no spacing.
  ECLyric* b = Lyric(Note(1, 1, 1), "song");
  Data<DCsvLyric>(a)->SetSpacing(0);
  Data<DCsvLyric>(b)->SetSpacing(1);
  page = Show<PCsvLyric>(Select(list, {a, b}));
  EXPECT_EQ(Checked(page, IDC_LYRIC_SPACING), BST_INDETERMINATE);
  HWND location = ::GetDlgItem(page->m_hWnd, IDC_LYRIC_LOCATION);
  ::SendMessage(location, CB_SETCURSEL, 2, 0);  // below the staff
  // CB_SETCURSEL does not notify the parent, so the change notice has to be sent by hand for the
  // page to see the choice.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LYRIC_LOCATION, CBN_SELCHANGE), (LPARAM)location);
  Apply();
  EXPECT_EQ(Data<DCsvLyric>(a)->GetLyricPosition(), 1);
  EXPECT_EQ(Data<DCsvLyric>(b)->GetLyricPosition(), 1);
  // The position was written to both lyrics, but each keeps its own spacing, 0 and 1.
  EXPECT_EQ(Data<DCsvLyric>(a)->IsSpacing(), 0);
  EXPECT_EQ(Data<DCsvLyric>(b)->IsSpacing(), 1);
}

TEST_F(TextPagesTest, LyricBlockEnterBreaksTheLineAndItsSystemCountIsOneLayoutEdit) {
  std::vector<ECLyricBlock*> blocks;
  for (int i = 0; i < 7; ++i) blocks.push_back(Block(("verse " + std::to_string(i + 1)).c_str()));
  MCInspectorEvents list;
  // Blocks 1-2 fill the first system, 3-5 the second, 6-7 the third.
  struct Case {
    int block, count;
  } cases[] = {{0, 2}, {2, 3}, {4, 3}, {5, 4}, {6, 4}};
  // The block index counts from 0: index 4 is the fifth block, in the second system, whose count
  // is 3. The number belongs to the system, not to the blocks in it: the third has only two blocks
  // but shows 4.
  for (const Case& c : cases) {
    auto* page = Show<PCsvLyricBlockPage>(Select(list, {blocks[(size_t)c.block]}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_LYRIC_BLOCK_SYSTEMS), std::to_string(c.count)) << c.block;
  }
  auto* page = Show<PCsvLyricBlockPage>(Select(list, {blocks[5]}));
  EXPECT_EQ(sheet->GetPage(0), page);  // before the General page
  const int steps = UndoCount();
  CWnd* edit = page->GetDlgItem(IDC_TEXT_EDIT);
  // Puts the caret after "verse", so the space before the 6 moves to the new line with it.
  edit->SendMessage(EM_SETSEL, 5, 5);
  EXPECT_TRUE(Key(page, edit, VK_RETURN));
  EXPECT_EQ(Text(page, IDC_TEXT_EDIT), "verse\r\n 6");
  // Enter changes only the edit control; the element is written at Apply.
  EXPECT_EQ(UndoCount(), steps);
  Type(page, IDC_LYRIC_BLOCK_SYSTEMS, "2");
  Picture("lyric-block-page.png");
  Apply();
  // The new text and the new system count must go into one undo step together.
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(Items(CCsvEditLayoutItem::kSystem), 1);
  // Systems count from 0 here, so 2 is the third, the one that block 5 of the list belongs to.
  MCSystem* third = layout->GetPage(1, 0)->GetSystem(2, 0);
  EXPECT_EQ(third->GetNumberOfMeasures(), 2);
  EXPECT_TRUE(third->IsNumberOfMeasuresOverride());
  EXPECT_EQ(layout->GetPage(1, 0)->GetSystem(0, 0)->GetNumberOfMeasures(), 2);
  EXPECT_EQ(blocks[5]->GetText(), "verse\r\n 6");
  // Blocks of two lyric-block systems (which share one time) edit both.
  items.clear();
  page = Show<PCsvLyricBlockPage>(Select(list, {blocks[0], blocks[3]}));
  // The two blocks lie in systems of 2 and 3, so the field has no common value until one is typed.
  EXPECT_TRUE(SpinEdit(page, IDC_LYRIC_BLOCK_SYSTEMS)->GetIndeterminate());
  Type(page, IDC_LYRIC_BLOCK_SYSTEMS, "5");
  Apply();
  EXPECT_EQ(Items(CCsvEditLayoutItem::kSystem), 2);
  EXPECT_EQ(layout->GetPage(1, 0)->GetSystem(0, 0)->GetNumberOfMeasures(), 5);
  EXPECT_EQ(layout->GetPage(1, 0)->GetSystem(1, 0)->GetNumberOfMeasures(), 5);
}

TEST_F(TextPagesTest, TextKindSizeAlignmentAndTheCommandsOfOneApply) {
  ECText* title = TextOf(1, 8, "Title text", 24);
  ECText* a = TextOf(2, 0, "p", 12);
  ECText* b = TextOf(3, 0, "q", 14);
  MCInspectorEvents list;
  auto* page = Show<PCsvText>(Select(list, {title}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_TEXT_KIND), "Title");
  // The location control is still there for a title but hidden; the kind 0 text below shows it.
  EXPECT_FALSE(page->GetDlgItem(IDC_TEXT_LOCATION)->IsWindowVisible());
  Picture("text-page-title.png");
  page = Show<PCsvText>(Select(list, {a}));
  EXPECT_EQ(Text(page, IDC_TEXT_KIND), "");
  EXPECT_TRUE(page->GetDlgItem(IDC_TEXT_LOCATION)->IsWindowVisible());
  // 12 and 14 points: indeterminate, the former preview kept; 18 sets both
  // and rebuilds it at 18 points.
  page = Show<PCsvText>(Select(list, {a, b}));
  EXPECT_TRUE(SpinEdit(page, IDC_TEXT_SIZE)->GetIndeterminate());
  const int builds = page->GetPreviewBuilds();
  Type(page, IDC_TEXT_SIZE, "18");
  EXPECT_EQ(page->GetPreviewBuilds(), builds + 1);
  CClientDC screen(nullptr);
  // A negative height asks for a character height in pixels, 1/72 inch to the point: at 96 dots
  // per inch, 18 points are 18 x 96 / 72 = 24, so -24.
  EXPECT_EQ(page->GetPreviewFont().lfHeight, -MulDiv(18, screen.GetDeviceCaps(LOGPIXELSY), 72));
  // Right alignment shows at once; frame and size make one element edit
  // and one data edit.
  MouseClick(page, IDC_TEXT_ALIGNRIGHT);
  EXPECT_TRUE(page->GetDlgItem(IDC_TEXT_EDIT)->GetStyle() & ES_RIGHT);
  MouseClick(page, IDC_TEXT_BOX);
  Picture("text-page.png");
  commands.clear();
  Apply();
  // The point size belongs to the element, the alignment and box to its notation data, hence two
  // commands in this order, each serving both texts.
  EXPECT_EQ(commands, (std::vector<std::string>{"CCEdit", "CCEditData"}));
  for (ECText* t : {a, b}) {
    EXPECT_EQ(t->GetPointSize(), 18);
    EXPECT_EQ(Data<DCsvText>(t)->GetTextAlignment(), 1);
    EXPECT_EQ(Data<DCsvText>(t)->GetBoxText(), 1);
  }
  // Enter in the text inserts a new line.
  page = Show<PCsvText>(Select(list, {a}));
  CWnd* edit = page->GetDlgItem(IDC_TEXT_EDIT);
  edit->SendMessage(EM_SETSEL, 1, 1);
  EXPECT_TRUE(Key(page, edit, VK_RETURN));
  EXPECT_EQ(Text(page, IDC_TEXT_EDIT), "p\r\n");
  // Sizes outside 1..255 are refused.
  MessageLog log;
  Type(page, IDC_TEXT_SIZE, "300");
  commands.clear();
  Apply();
  // The line break entered above is still waiting to be applied, so an empty list shows that one
  // refused field holds back the whole page.
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(a->GetPointSize(), 18);
}

}  // namespace
}  // namespace penworktest
