// The text page with its lyric, pedal and title text forms (the two edits
// the palette makes itself, each one undo step), and the repeats page with
// its coda expression form.
#include <algorithm>
#include <vector>

#include "glyphery_support.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECRepeat.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "structure_support.h"

namespace glypherytest {
namespace {

using TextRepeats = PaletteTest;

// IsWindowVisible also needs each parent to be visible, so true means that the form itself is on
// screen too. An id the form lacks gives a null handle and therefore false.
bool Visible(CWnd* parent, UINT id) { return ::IsWindowVisible(::GetDlgItem(parent->m_hWnd, (int)id)); }

// Runs a search action over the tree below root and copies its hits, since the action and its list
// end with this function. The pointers still refer to elements of the tree, so the tests search
// again after an edit instead of keeping old results.
std::vector<ECBase*> Find(ECBase* root, int id) {
  ACFindEvents find(1);
  find.AddEvtType(id);
  find.Apply(root);
  std::vector<ECBase*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}

// Returned as std::string so that the tests compare the characters and not two pointers.
std::string UndoLabel(ECPerformance* perf) {
  CString text;
  perf->GetUndoString(text, -1);
  return (const char*)text;
}

// A click on the form's "Insert" as the button reports it.
void Press(CWnd* form, UINT id) {
  // The notification goes straight to the form and returns once handled. The button itself is not
  // clicked, so a check box keeps its state: tests that switch the title form on or off set the
  // check mark first.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(form->m_hWnd, (int)id));
}

TEST_F(TextRepeats, TextSymbolsBuildTheirElementsAndBringTheirForms) {
  MakeWindow();
  wnd->SelectPage(kTextPage);
  auto* page = Page<CPageText>(kTextPage);
  ASSERT_NE(page, nullptr);
  // One row per symbol. eventId is expected both as the published event type and as the id of the
  // element made; a type of -1 skips the type check; a null form means the palette must show none.
  struct Row {
    UINT id;
    int eventId;
    int type;  // text type, pedal style or chord style
    const char* text;
    MCMusicForm* form;
  } rows[] = {
      {IDC_TEXT_GENERAL, 59, 0, "Text", &page->GetTextForm()},
      {IDC_TEXT_MARKER, 59, 5, "Marker", nullptr},
      {IDC_TEXT_LETTER, 59, 15, "A", nullptr},
      {IDC_TEXT_NUMBER, 59, 14, "1", nullptr},
      {IDC_LYRIC, 30, -1, "Lyric", &page->GetLyricForm()},
      {IDC_CHORD, 13, 2, nullptr, nullptr},
      {IDC_PEDAL, 43, 0, nullptr, &page->GetPedalForm()},
  };
  for (const Row& row : rows) {
    // A value no row expects. Four rows in a row publish 59, so without the reset a click that
    // published nothing would still pass on the value left by the row before.
    SCMode::s_eventType = 99;
    Click(page, row.id);
    EXPECT_EQ(SCMode::GetEventType(), row.eventId) << row.id;
    // Rows without a form test the hiding as well: the marker follows the general text, whose form
    // must be gone by then.
    EXPECT_EQ(wnd->GetShownForm(), row.form) << row.id;
    ECBase* element = page->GetEvent();
    ASSERT_NE(element, nullptr) << row.id;
    EXPECT_EQ(element->GetEventId(), row.eventId) << row.id;
    // The id decides which class the element is cast to. Ids 59 and 30 are both read through
    // ECText; the lyric's text type is left unchecked.
    if (row.eventId == 59 || row.eventId == 30) {
      auto* text = static_cast<ECText*>(element);
      EXPECT_STREQ(text->GetText(), row.text) << row.id;
      if (row.type >= 0) {
        EXPECT_EQ(text->GetTextType(), row.type) << row.id;
      }
    } else if (row.eventId == 13) {
      auto* chord = static_cast<ECChordSymbol*>(element);
      // A chord symbol has no plain string in the table, so it is compared as a whole with one
      // built from the expected values.
      EXPECT_TRUE(*chord == ECChordSymbol(1, 0, 0, 2));
    } else {
      EXPECT_EQ(static_cast<ECPedal*>(element)->GetPedalType(), 0);
      EXPECT_FLOAT_EQ(Quarters(element->GetDuration()), 0.0f);
    }
    EXPECT_FLOAT_EQ(Quarters(element->GetTime()), 0.0f) << row.id;
    Drop(element);
    if (row.form) Save(wnd->GetParentFrame()->m_hWnd, "palette_text_form_" + std::to_string(row.id) + ".png");
  }

  // The pedal form's style rebuilds the pedal symbol; choosing it yields it.
  CAuxPedal& pedal = page->GetPedalForm();
  ASSERT_NE(pedal.m_hWnd, nullptr);
  // Item 0 matches pedal type 0 from the table. Choosing item 2 below must give type 2, first in
  // the button's own element without any click, then in the element the page hands out.
  EXPECT_EQ(Shown(&pedal, IDC_PEDAL_STYLE), "Pedal, *");
  ChooseItem(&pedal, IDC_PEDAL_STYLE, 2, CBN_SELCHANGE);
  EXPECT_EQ(static_cast<ECPedal*>(page->GetButton(IDC_PEDAL)->GetEvent())->GetPedalType(), 2);
  Click(page, IDC_PEDAL);
  EXPECT_EQ(SCMode::GetEventType(), 43);
  ECBase* element = page->GetEvent();
  EXPECT_EQ(static_cast<ECPedal*>(element)->GetPedalType(), 2) << "Pedal, Z";
  Drop(element);

  // Another page hides the form; back again, it shows.
  wnd->SelectPage(0);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  wnd->SelectPage(kTextPage);
  // The pedal was the last symbol chosen, and the page keeps that choice while it is hidden, so
  // its form returns without a new click.
  EXPECT_EQ(wnd->GetShownForm(), &pedal);
}

TEST_F(TextRepeats, TheLyricFormChoosesTheEntryAndInsertsABlockAsOneStep) {
  MakeWindow();
  wnd->SelectPage(kTextPage);
  auto* page = Page<CPageText>(kTextPage);
  Click(page, IDC_LYRIC);
  CAuxLyric& form = page->GetLyricForm();
  ASSERT_EQ(wnd->GetShownForm(), &form);
  // A fresh profile: verse, between staves, no text field.
  EXPECT_EQ(Shown(&form, IDC_LYRIC_TYPE), "Verse");
  EXPECT_EQ(Shown(&form, IDC_LYRIC_LOCATION), "Between Staves");
  EXPECT_TRUE(Visible(&form, IDC_LYRIC_LOCATION));
  EXPECT_FALSE(Visible(&form, IDC_LYRIC_TEXT));
  EXPECT_FALSE(Visible(&form, IDC_LYRIC_INSERT));
  // Taken while the form is collapsed. Block must later enlarge both by the same number of pixels,
  // and going back to Verse must restore both exactly.
  const int collapsed = Height(&form), palette = Height(wnd);
  Save(wnd->GetParentFrame()->m_hWnd, "palette_lyric_form_collapsed.png");

  ChooseItem(&form, IDC_LYRIC_LOCATION, 0, CBN_SELENDOK);
  // The choice is stored at once, not when the window closes. The default of -1 cannot be mistaken
  // for the stored 0.
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor\\Lyrics", "LyricLocation", -1), 0);
  // Block: the field and "Insert" show, and the palette grows with the form.
  ChooseItem(&form, IDC_LYRIC_TYPE, 2, CBN_SELENDOK);
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor\\Lyrics", "LyricType", -1), 2);
  EXPECT_TRUE(Visible(&form, IDC_LYRIC_TEXT));
  EXPECT_TRUE(Visible(&form, IDC_LYRIC_INSERT));
  EXPECT_FALSE(Visible(&form, IDC_LYRIC_LOCATION));
  EXPECT_GT(Height(&form), collapsed);
  EXPECT_EQ(Height(wnd) - palette, Height(&form) - collapsed) << "the form area follows the form";
  // A new form object that has no window yet already holds type 2, so the type comes from the
  // stored preference and not from the combo box.
  EXPECT_EQ(CAuxLyric().m_nType, 2) << "the next start shows Block";

  // Enter breaks the line in the field itself and goes no further.
  CWnd* field = form.GetDlgItem(IDC_LYRIC_TEXT);
  field->SetWindowText("");
  // Each character is sent directly to the edit field and handled before the next one, so no
  // message loop is needed.
  for (char c : std::string("Shine")) field->SendMessage(WM_CHAR, (WPARAM)c, 0);
  MSG enter{field->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  // True means the key was used up here, so it does not go on to the usual dialog handling of
  // Enter. The "on" typed next has to land after the break, which shows that the caret moved to
  // the new line.
  EXPECT_TRUE(form.PreTranslateMessage(&enter));
  for (char c : std::string("on")) field->SendMessage(WM_CHAR, (WPARAM)c, 0);
  EXPECT_EQ(FieldText(&form, IDC_LYRIC_TEXT), "Shine\r\non");
  // The same key aimed at the combo box. Only the target window differs, so it is the window in
  // the message that decides whether Enter is taken.
  MSG other{form.GetDlgItem(IDC_LYRIC_TYPE)->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(form.PreTranslateMessage(&other)) << "Enter elsewhere is the form's usual key";
  EXPECT_TRUE(::IsWindow(wnd->m_hWnd));

  // Empty text, or no document: nothing, no undo step.
  ECPerformance* perf = doc->GetBaseEvent();
  const int steps = perf->GetUndoCount();
  // Count and picture together are the baseline for both refused inserts: no step may be recorded
  // and nothing in the score may change.
  const structure::Picture untouched(perf);
  field->SetWindowText("");
  Press(&form, IDC_LYRIC_INSERT);
  // With text in the field, only the missing document can stop this second insert. The document is
  // put back before the comparison.
  field->SetWindowText("la");
  MCOpusDoc::SetActiveDoc(nullptr);
  Press(&form, IDC_LYRIC_INSERT);
  MCOpusDoc::SetActiveDoc(doc);
  EXPECT_EQ(perf->GetUndoCount(), steps);
  EXPECT_EQ(structure::Picture(perf).text, untouched.text);

  // Three lines: one block, one step.
  doc->SetModifiedFlag(FALSE);
  field->SetWindowText("Twin-kle twin-kle\r\nlit-tle star\r\nhow I won-der");
  Press(&form, IDC_LYRIC_INSERT);
  std::vector<ECBase*> blocks = Find(perf, 31);
  // The three lines must not be split into three elements; the line breaks stay inside the one
  // block's text.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_STREQ(static_cast<ECLyricBlock*>(blocks[0])->GetText(), "Twin-kle twin-kle\r\nlit-tle star\r\nhow I won-der");
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), "Add Block Lyric");
  // The flag was cleared just before the insert, so a true value here can only come from the
  // insert.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(FieldText(&form, IDC_LYRIC_TEXT), "Twin-kle twin-kle\r\nlit-tle star\r\nhow I won-der") << "kept";
  Save(wnd->GetParentFrame()->m_hWnd, "palette_lyric_form_block.png");
  const structure::Picture after(perf);
  // Undo returns the number of steps taken back. It is asserted because the picture comparisons
  // mean nothing if no step was undone; a single step has to remove the whole block, and a single
  // redo has to restore it.
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, untouched.text);
  EXPECT_TRUE(Find(perf, 31).empty());
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, after.text);

  // Back to verses: collapsed again, and so is the palette.
  ChooseItem(&form, IDC_LYRIC_TYPE, 0, CBN_SELENDOK);
  EXPECT_EQ(Height(&form), collapsed);
  EXPECT_EQ(Height(wnd), palette);
}

TEST_F(TextRepeats, TheTitleFormWritesTheTitlePageTextsAsOneStepEach) {
  MakeWindow();
  wnd->SelectPage(kTextPage);
  auto* page = Page<CPageText>(kTextPage);
  Click(page, IDC_TEXT_GENERAL);
  CAuxText& form = page->GetTextForm();
  ASSERT_EQ(wnd->GetShownForm(), &form);
  // Off: the check box row alone.
  EXPECT_FALSE(Visible(&form, IDC_TITLE_KIND));
  EXPECT_FALSE(Visible(&form, IDC_TITLE_INSERT));
  const int collapsed = Height(&form);
  CRect check, box;
  form.GetDlgItem(IDC_TITLE_ON)->GetWindowRect(&check);
  form.GetWindowRect(&box);
  EXPECT_LE(check.bottom, box.bottom);
  // The form is as high as collapsed, so the right side is its middle. With a height of 24 the
  // middle lies 12 above the bottom, and the box must start less than 22 above it: a second row of
  // controls would push it higher.
  EXPECT_GT(check.top + 10, box.bottom - collapsed / 2) << "only the first row";
  Save(wnd->GetParentFrame()->m_hWnd, "palette_title_form_off.png");

  // The list: sorted, the text types as item data.
  std::vector<std::pair<std::string, int>> items;
  // Reads the entries in list order, so one comparison covers the sorting, the texts and the item
  // data.
  const int count = (int)form.SendDlgItemMessage(IDC_TITLE_KIND, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    form.SendDlgItemMessage(IDC_TITLE_KIND, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
    items.push_back({text, (int)form.SendDlgItemMessage(IDC_TITLE_KIND, CB_GETITEMDATA, (WPARAM)i, 0)});
  }
  // Position and text type differ: "Arranger" is item 0 with type 11, "Title" is item 10 with type
  // 8. Code that needs the type must take it from the item data and not from the index.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Arranger", 11},    {"Composer", 10}, {"Copyright", 1},       {"Dedication", 7}, {"Metric Scheme", 19},
      {"Opus Number", 13}, {"Quote", 17},    {"Subject Header", 16}, {"Subtitle", 9},   {"Text Author", 12},
      {"Title", 8},        {"Tune", 20},     {"Verse Number", 18},
  };
  EXPECT_EQ(items, expected);

  // On: the list with "Title", the field with the score's title (none yet).
  ECPerformance* perf = doc->GetBaseEvent();
  ::CheckDlgButton(form.m_hWnd, IDC_TITLE_ON, BST_CHECKED);
  Press(&form, IDC_TITLE_ON);
  EXPECT_TRUE(Visible(&form, IDC_TITLE_KIND));
  EXPECT_TRUE(Visible(&form, IDC_TITLE_INSERT));
  EXPECT_EQ(Shown(&form, IDC_TITLE_KIND), "Title");
  EXPECT_EQ(FieldText(&form, IDC_TITLE_TEXT), "");
  EXPECT_GT(Height(&form), collapsed);
  // Ticking the box puts the focus in the field, so the title can be typed straight away.
  EXPECT_EQ(::GetFocus(), form.GetDlgItem(IDC_TITLE_TEXT)->m_hWnd);

  // Empty: nothing. Without a document: nothing.
  const int steps = perf->GetUndoCount();
  // The score before any title. The two refused inserts must leave it as it is, and undoing the
  // first real insert must lead back to it.
  const structure::Picture untitled(perf);
  Press(&form, IDC_TITLE_INSERT);
  ::SetDlgItemText(form.m_hWnd, IDC_TITLE_TEXT, "Evening Song");
  MCOpusDoc::SetActiveDoc(nullptr);
  Press(&form, IDC_TITLE_INSERT);
  MCOpusDoc::SetActiveDoc(doc);
  EXPECT_EQ(perf->GetUndoCount(), steps);
  EXPECT_EQ(structure::Picture(perf).text, untitled.text);

  // A kind the score lacks: one text on the conductor staff.
  ECBase* staff = Find(perf, 17).at(0);
  Press(&form, IDC_TITLE_INSERT);
  // Searches below the staff and not the whole score, so a hit also proves where the text was put.
  std::vector<ECBase*> texts = Find(staff, 59);
  ASSERT_EQ(texts.size(), 1u);
  auto* title = static_cast<ECText*>(texts[0]);
  // 8 is the item data of "Title" in the list above.
  EXPECT_EQ(title->GetTextType(), 8);
  EXPECT_STREQ(title->GetText(), "Evening Song");
  EXPECT_FLOAT_EQ(Quarters(title->GetTime()), 0.0f);
  EXPECT_EQ(title->GetVoice(), 14);
  EXPECT_EQ(title->GetTrack(), 0);
  EXPECT_EQ(UndoLabel(perf), "Add Text");
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  const structure::Picture titled(perf);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, untitled.text);
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, titled.text);

  // Again: the string replaced, no second text.
  ::SetDlgItemText(form.m_hWnd, IDC_TITLE_TEXT, "Night Song");
  Press(&form, IDC_TITLE_INSERT);
  // Searched again after the edit. Still one text: an existing text of the chosen kind is changed
  // in place, and the step is labelled "Edit Text" instead of "Add Text".
  texts = Find(staff, 59);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(static_cast<ECText*>(texts[0])->GetText(), "Night Song");
  EXPECT_EQ(UndoLabel(perf), "Edit Text");
  const structure::Picture renamed(perf);
  // One undo returns to "Evening Song" and not to the untitled score, so the edit is a step of its
  // own, apart from the insert.
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, titled.text);
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(structure::Picture(perf).text, renamed.text);

  // Another kind shows its own text at once; back to the title, its text.
  const int composer =
      (int)form.SendDlgItemMessage(IDC_TITLE_KIND, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "Composer");
  ChooseItem(&form, IDC_TITLE_KIND, composer, CBN_SELENDOK);
  // The composer has no text in the score yet, so the field must be emptied; "Night Song" carried
  // over here would be inserted as the composer.
  EXPECT_EQ(FieldText(&form, IDC_TITLE_TEXT), "");
  ::SetDlgItemText(form.m_hWnd, IDC_TITLE_TEXT, "A. Writer");
  Press(&form, IDC_TITLE_INSERT);
  // A text of another kind is added beside the title instead of replacing it.
  EXPECT_EQ(Find(staff, 59).size(), 2u);
  const int titleItem = (int)form.SendDlgItemMessage(IDC_TITLE_KIND, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "Title");
  ChooseItem(&form, IDC_TITLE_KIND, titleItem, CBN_SELENDOK);
  // Going to the title and back shows both strings again, so each choice loads the text of its own
  // kind.
  EXPECT_EQ(FieldText(&form, IDC_TITLE_TEXT), "Night Song");
  ChooseItem(&form, IDC_TITLE_KIND, composer, CBN_SELENDOK);
  EXPECT_EQ(FieldText(&form, IDC_TITLE_TEXT), "A. Writer");
  Save(wnd->GetParentFrame()->m_hWnd, "palette_title_form_on.png");

  // Enter in the field breaks the line there.
  CWnd* field = form.GetDlgItem(IDC_TITLE_TEXT);
  // Puts the caret after the second character, between "A." and " Writer". The break goes in at
  // that point, and the space stays at the start of the second line.
  field->SendMessage(EM_SETSEL, 2, 2);
  MSG enter{field->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(form.PreTranslateMessage(&enter));
  EXPECT_EQ(FieldText(&form, IDC_TITLE_TEXT), "A.\r\n Writer");

  // Off again: the row alone.
  ::CheckDlgButton(form.m_hWnd, IDC_TITLE_ON, BST_UNCHECKED);
  Press(&form, IDC_TITLE_ON);
  EXPECT_EQ(Height(&form), collapsed);
  EXPECT_FALSE(Visible(&form, IDC_TITLE_KIND));
}

TEST_F(TextRepeats, RepeatSignsFlowMarksAndTheCodaExpression) {
  MakeWindow();
  wnd->SelectPage(kRepeatsPage);
  auto* page = Page<CPageRepeats>(kRepeatsPage);
  ASSERT_NE(page, nullptr);
  // A new page's expression: D.C. al Fine.
  auto* expression = static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent());
  EXPECT_EQ(expression->GetFlowControlType(), 7);
  // Both classes publish event type 50 and their type numbers overlap: 0 occurs for a repeat and
  // for a flow mark. The flag therefore says which class to expect before the type is compared.
  struct Row {
    UINT id;
    bool repeat;  // ECRepeat, else ECFlowControl
    int type;
  } rows[] = {{18921, true, 0},  {18922, true, 1},   {18923, true, 2},   {18924, true, 3},  {18925, true, 4},
              {18926, true, 5},  {18930, false, 0},  {18931, false, 1},  {18932, false, 2}, {18933, false, 3},
              {18934, false, 4}, {18935, false, 19}, {18936, false, 20}, {18938, false, 7}};
  for (const Row& row : rows) {
    // All rows expect 50, so the reset is needed here as well to notice a click that publishes
    // nothing.
    SCMode::s_eventType = 99;
    Click(page, row.id);
    EXPECT_EQ(SCMode::GetEventType(), 50) << row.id;
    ECBase* element = page->GetEvent();
    ASSERT_NE(element, nullptr) << row.id;
    if (row.repeat) {
      // Asserted before the static_cast below, which checks nothing itself and would read a wrong
      // object as an ECRepeat.
      ASSERT_NE(dynamic_cast<ECRepeat*>(element), nullptr) << row.id;
      EXPECT_EQ(static_cast<ECRepeat*>(element)->GetRepeatType(), row.type) << row.id;
    } else {
      ASSERT_NE(dynamic_cast<ECFlowControl*>(element), nullptr) << row.id;
      EXPECT_EQ(static_cast<ECFlowControl*>(element)->GetFlowControlType(), row.type) << row.id;
    }
    Drop(element);
    EXPECT_EQ(wnd->GetShownForm(), row.id == IDC_FLOW_EXPRESSION ? &page->GetForm() : nullptr) << row.id;
  }
  CAuxFlow& form = page->GetForm();
  EXPECT_EQ(FieldText(&form, IDC_AUX_FLOW_TEXT), "D.C. al Fine");

  // A typed text labels the expression: its type stays (7 at first).
  CWnd* field = form.GetDlgItem(IDC_AUX_FLOW_TEXT);
  // Selects the whole text, so the first typed character replaces "D.C. al Fine" and the rest
  // follow it.
  field->SendMessage(EM_SETSEL, 0, -1);
  for (char c : std::string("Da capo al fine")) field->SendMessage(WM_CHAR, (WPARAM)c, 0);
  // The button is asked again after each change. A rebuild may replace its element, so the pointer
  // fetched earlier must not be used any more.
  auto* typed = static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent());
  EXPECT_EQ(typed->GetFlowControlType(), 7) << "not the left repeat bar";
  EXPECT_STREQ(typed->GetText(), "Da capo al fine");
  ECBase* element = page->GetEvent();
  EXPECT_STREQ(static_cast<ECFlowControl*>(element)->GetText(), "Da capo al fine") << "the symbol inserted";
  Drop(element);
  Save(wnd->GetParentFrame()->m_hWnd, "palette_coda_form_typed.png");

  // From the menu: D.S. al Coda; typing then keeps that type; emptied, the
  // type's own text.
  SCMode::s_eventType = 99;
  // The menu command is sent without opening the menu. Both commands used in this test fit type =
  // id - 47135: 47147 gives 12, and 47140 further down gives 5.
  form.SendMessage(WM_COMMAND, 47147, 0);
  EXPECT_EQ(FieldText(&form, IDC_AUX_FLOW_TEXT), "D.S. al Coda");
  // The 99 set before the command is still there: the menu only changes what the button holds. The
  // event type becomes 50 when the symbol is clicked.
  EXPECT_EQ(SCMode::GetEventType(), 99) << "rebuilding publishes nothing";
  auto* chosen = static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent());
  EXPECT_EQ(chosen->GetFlowControlType(), 12);
  EXPECT_STREQ(chosen->GetText(), "D.S. al Coda");
  Click(page, IDC_FLOW_EXPRESSION);
  EXPECT_EQ(SCMode::GetEventType(), 50);
  element = page->GetEvent();
  EXPECT_EQ(static_cast<ECFlowControl*>(element)->GetFlowControlType(), 12);
  Drop(element);
  // These characters are added at the end, so the caret has to stand behind the text that the menu
  // filled in.
  for (char c : std::string(" e poi")) field->SendMessage(WM_CHAR, (WPARAM)c, 0);
  chosen = static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent());
  EXPECT_EQ(chosen->GetFlowControlType(), 12);
  EXPECT_STREQ(chosen->GetText(), "D.S. al Coda e poi");
  ::SetDlgItemText(form.m_hWnd, IDC_AUX_FLOW_TEXT, "");
  // The notification is sent by hand, so the form handles the emptied field whether or not the
  // edit control reported the change itself.
  form.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUX_FLOW_TEXT, EN_UPDATE), (LPARAM)field->m_hWnd);
  chosen = static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent());
  EXPECT_EQ(chosen->GetFlowControlType(), 12);
  // Empty text does not produce a mark without a label: the type stays 12 and its own wording
  // returns.
  EXPECT_STREQ(chosen->GetText(), "D.S. al Coda");
  form.SendMessage(WM_COMMAND, 47140, 0);
  EXPECT_EQ(static_cast<ECFlowControl*>(page->GetButton(IDC_FLOW_EXPRESSION)->GetEvent())->GetFlowControlType(), 5);
  EXPECT_EQ(FieldText(&form, IDC_AUX_FLOW_TEXT), "Fine");
  Save(wnd->GetParentFrame()->m_hWnd, "palette_coda_form.png");

  // The form only while the expression is chosen and the page active.
  EXPECT_EQ(wnd->GetShownForm(), &form);
  wnd->SelectPage(kTextPage);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  wnd->SelectPage(kRepeatsPage);
  EXPECT_EQ(wnd->GetShownForm(), &form);
  // Another symbol of the same page takes the form off too, so the active page alone is not enough
  // to show it.
  Click(page, IDC_FLOW_SEGNO);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  EXPECT_FALSE(form.IsWindowVisible());
  // The background pages' refresh leaves another page's form alone.
  CPageNotes* notes = Notes();
  Click(notes, IDC_NOTE_QUARTER);
  ASSERT_EQ(wnd->GetShownForm(), &notes->GetForm());
  // Refreshes every page, the repeats page included. Its choice is now the segno, which has no
  // form, and it must not clear the form that belongs to the notes page.
  for (int i = 0; i < wnd->GetPageCount(); ++i) wnd->GetPage(i)->UpdatePage();
  EXPECT_EQ(wnd->GetShownForm(), &notes->GetForm());
  wnd->SelectPage(kRepeatsPage);
  Click(page, IDC_FLOW_EXPRESSION);
  // The same refresh with the roles swapped: the expression's form has to survive the update of
  // the notes page, which showed its own form a moment ago.
  for (int i = 0; i < wnd->GetPageCount(); ++i) wnd->GetPage(i)->UpdatePage();
  EXPECT_EQ(wnd->GetShownForm(), &form) << "the notes page in the background too";
}

}  // namespace
}  // namespace glypherytest
