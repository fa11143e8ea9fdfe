// The palette pages: the shared symbol set, the notes page's choices and the
// element it builds, its hot keys, rest mode and note form, and the single
// choice pages with one row per button.
#include <QImage>
#include <vector>

#include "glyphery_support.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/SCInterface.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/states/Preferences.h"

namespace glypherytest {
namespace {

using Pages = PaletteTest;

// Gives the shared set in ascending order, because the set keeps no order a test could rely on
// here. A table compared with it directly has to list its ids ascending too.
std::vector<UINT> Symbols() {
  std::vector<UINT> out;
  CUIntArray& symbols = MCMusicPage::GetSymbols();
  for (INT_PTR i = 0; i < symbols.GetSize(); ++i) out.push_back(symbols[i]);
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the shared set without a click, so no rule of the page decides what joins the choice.
// Buttons and enabling are brought in line by the UpdatePage call that most callers make next.
void Choose(const std::vector<UINT>& ids) {
  MCMusicPage::RemoveSymbols();
  for (UINT id : ids) MCMusicPage::AddSymbol(id);
}

// Filled by RecordBox through a plain function pointer, which can carry no context, hence a
// global. Clear it before each check, or messages of an earlier step are counted again.
std::vector<std::string> g_boxes;
// Stands in for the message box while hooked: it keeps the text and answers OK at once, so a
// refusal doesn't halt the test waiting for a user.
int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// One page's element described: the kind, its duration, its children's kinds.
struct Built {
  // The defaults describe no element at all, so a table row with id -1, quarters -1 and no
  // children expects a null result.
  int id = -1;
  float quarters = -1;
  std::vector<int> children;
};

// Only reads the element and takes no reference; the caller still has to drop it afterwards.
Built Describe(ECBase* element) {
  Built out;
  if (!element) return out;
  out.id = element->GetEventId();
  // Only these kinds are asked for a duration. Every other kind keeps -1, which a table row reads
  // as "not compared"; a rest, kind 51, is one of them.
  if (out.id == 37 || out.id == 27 || out.id == 21 || out.id == 62) out.quarters = Quarters(element->GetDuration());
  // Goes one level deep: a tuplet holding a note with an accidental yields {37}, not the
  // accidental's 1. To see further down, describe the child in turn.
  if (auto* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) out.children.push_back(children->GetNext(pos)->GetEventId());
  return out;
}

// Moves between two pages to show that the choice is held in common: choosing on page 2 must also
// release the button on page 1, and the page that owns the choice builds its element anew for each
// caller.
TEST_F(Pages, OneSymbolSetAcrossPagesAndFreshElementsFromEachAsk) {
  MakeWindow();
  wnd->SelectPage(1);
  auto* accents = Page<CSymbolPage>(1);
  Click(accents, 18812);
  EXPECT_EQ(Symbols(), std::vector<UINT>{18812});
  EXPECT_EQ(SCMode::GetEventType(), 0);
  EXPECT_EQ(SCMode::GetMode(), 1502) << "applied before the click returned";
  wnd->SelectPage(2);
  auto* dynamics = Page<CSymbolPage>(2);
  Click(dynamics, 18530);
  EXPECT_EQ(Symbols(), std::vector<UINT>{18530}) << "the second page's choice replaces the first";
  EXPECT_EQ(SCMode::GetEventType(), 21);
  wnd->SelectPage(1);
  // n starts at 0 and is filled by the GetSymbols call on the left of &&, which runs before i < n
  // is tested. Swapping the two operands would end the loop at once and check nothing.
  for (size_t i = 0, n = 0; accents->GetSymbols(&n) && i < n; ++i)
    EXPECT_EQ(accents->GetButton(accents->GetSymbols(&n)[i].id)->GetButtonState(), 0) << i;
  // Two asks, two distinct elements with the same values; the page keeps no reference.
  ECBase* a = dynamics->GetEvent();
  // Asked for while the first is still alive, so that two equal addresses could only mean a shared
  // element.
  ECBase* b = dynamics->GetEvent();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<ECDynamic*>(a)->GetDynamicType(), static_cast<ECDynamic*>(b)->GetDynamicType());
  // Ref returns the count after adding one, so 1 means the element was handed over with none. This
  // reference is real and is given back by the Unref that follows.
  EXPECT_EQ(a->Ref(), 1) << "nobody else holds it";
  a->Unref(1);
  Drop(b);
  // Nothing chosen on a page: no element.
  MCMusicPage::RemoveSymbols();
  // The set was emptied directly and not by a click, so the page is brought up to date before it
  // is asked for an element.
  dynamics->UpdatePage();
  EXPECT_EQ(dynamics->GetEvent(), nullptr);
}

// The choice table: handler and prior choice, in and out of insert mode, to
// the symbol set and the published kind.
TEST_F(Pages, NotesChoicesFollowTheirRules) {
  // Each row starts from a forced mode and choice, then makes one real click. Among the ids, 18436
  // and 18437 are values, 18442 and 18443 dots, 18446 and 18448 accidentals, 18455 the reminder
  // and 18444 the tuplet.
  MakeWindow();
  CPageNotes* notes = Notes();
  // For example, with {18436, 18442, 18448, 18444} chosen, a click on 18437 leaves {18437, 18444}:
  // a new value sheds the dot and the accidental but keeps the tuplet, so kind 66 is published.
  // Clicking the chosen accidental 18448 again takes its reminder 18455 away as well, while
  // changing to accidental 18446 keeps it.
  struct Row {
    bool insert;
    std::vector<UINT> before;
    UINT click;
    std::vector<UINT> after;
    int published;  // -1: left as it was (set to 99 before)
  } rows[] = {
      // Outside insert mode the click alone is chosen.
      {false, {18436, 18442}, 18442, {18442}, 20},
      {false, {18436}, 18448, {18448}, 1},
      // In insert mode: a second dot with no value empties the choice.
      {true, {18442}, 18442, {}, -1},
      {true, {18436, 18442, 18448, 18444}, 18437, {18437, 18444}, 66},
      {true, {18436, 18448}, 18436, {18448}, 1},
      {true, {18436, 18442}, 18436, {18442}, 20},
      {true, {18436, 18442}, 18448, {18436, 18442, 18448}, 37},
      {true, {18436, 18448, 18455}, 18448, {18436}, 37},
      {true, {18436, 18448, 18455}, 18446, {18436, 18446, 18455}, 37},
      {true, {18442}, 18448, {18448}, 1},
      {true, {18436, 18448}, 18455, {18436, 18448, 18455}, 37},
      {true, {18436, 18448, 18455}, 18455, {18436, 18448}, 37},
      {true, {18436, 18442}, 18443, {18436, 18443}, 37},
      {true, {18436, 18442}, 18442, {18436}, 37},
      {true, {18436}, 18444, {18436, 18444}, 66},
      {true, {18436, 18444}, 18444, {18436}, 37},
      {true, {18436, 18448}, 18456, {18456}, 27},
      {true, {18436}, 18457, {18457}, 60},
      {true, {18436}, 18458, {18458}, 54},
  };
  for (const Row& row : rows) {
    // The mode comes first because the same click replaces the choice in 1500 and combines with it
    // in 1502.
    SCMode(row.insert ? 1502 : 1500).DoState();
    Choose(row.before);
    notes->UpdatePage();
    // Set after the mode, the choice and the page update, so that only the click itself can
    // replace the 99.
    SCMode::s_eventType = 99;
    Click(notes, row.click);
    // Symbols() is sorted, so the expected ids are sorted as well and the rows may list them in
    // any order.
    std::vector<UINT> expected = row.after;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Symbols(), expected) << row.click << " insert " << row.insert;
    EXPECT_EQ(SCMode::GetEventType(), row.published == -1 ? 99 : row.published) << row.click;
    // A click that publishes ends in insert mode even if it started in 1500, as the rows outside
    // insert mode show.
    EXPECT_EQ(SCMode::GetMode(), row.published == -1 && !row.insert ? 1500 : 1502) << row.click;
  }
}

// The chosen quarter chosen again in insert mode leaves nothing chosen: the
// views hear the mode again and drop the tool of the quarter, which would
// show its target and insert nothing; the event type stays. Choosing it once
// more brings the quarter back.
TEST_F(Pages, TheChosenValueChosenAgainLeavesTheViewsNoToolOfIt) {
  MakeWindow();
  CPageNotes* notes = Notes();
  // A top-level window that plays the main window and notes the code of each state sent to it.
  // Only the code is kept, not the state's pointer, so nothing here depends on how long the state
  // lives.
  struct Host : CWnd {
    Host() { CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0); }
    ~Host() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // The state arrives as a pointer in lParam and is read while the message is being handled;
      // the message then goes on to the normal processing.
      if (message == WM_MCSTATE) codes.push_back(((SCBase*)lParam)->GetCode());
      return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> codes;
  } host;
  // Kept so that the real main window can be put back before host, a local object, destroys its
  // window at the end of the test.
  const HWND previousMain = PfGetMainWindow();
  PfSetMainWindow(host.m_hWnd);
  Click(notes, 18436);  // from select mode: the quarter, insert mode
  ASSERT_EQ(SCMode::GetMode(), 1502);
  ASSERT_EQ(SCMode::GetEventType(), 37);
  // Forgets what the first click sent, so that the single 1502 expected below can only come from
  // the second one.
  host.codes.clear();
  Click(notes, 18436);
  EXPECT_EQ(Symbols(), std::vector<UINT>{}) << "the value is deselected";
  EXPECT_EQ(SCMode::GetEvent(), nullptr) << "nothing to insert";
  EXPECT_EQ(host.codes, std::vector<int>{1502}) << "the views hear it";
  // The kind stays 37 although nothing can be inserted, so the event type alone doesn't tell
  // whether there is an element; GetEvent does.
  EXPECT_EQ(SCMode::GetEventType(), 37);
  Click(notes, 18436);
  ECBase* element = SCMode::GetEvent();
  EXPECT_EQ(Describe(element).id, 37) << "the quarter again";
  Drop(element);
  // Must come before host goes out of scope, or the main window would be left naming a destroyed
  // window.
  PfSetMainWindow(previousMain);
}

// Sets the choice directly and looks at what the page builds from it, including combinations in
// which one symbol overrides another: 18458 with a value gives kind 54 and no note.
TEST_F(Pages, NotesBuildTheElementOfTheChoice) {
  MakeWindow();
  CPageNotes* notes = Notes();
  // Values halve from one id to the next: 18433 lasts 8 quarters, 18436 lasts 1 and 18441 lasts 8
  // / 256 = 0.03125. One dot makes the quarter 1 + 0.5 = 1.5, two make it 1.75, and neither shows
  // up as a child.
  struct Row {
    std::vector<UINT> chosen;
    bool rests;
    int id;
    float quarters;
    std::vector<int> children;  // kinds of the children
    int inner;                  // kind of the tuplet's child's first child, or -1
  } rows[] = {
      {{18436}, false, 37, 1.0f, {}, -1},
      {{18433}, false, 37, 8.0f, {}, -1},
      {{18441}, false, 37, 0.03125f, {}, -1},
      {{18436, 18442}, false, 37, 1.5f, {}, -1},
      {{18436, 18443}, false, 37, 1.75f, {}, -1},
      {{18436, 18448}, false, 37, 1.0f, {1}, -1},
      {{18436, 18442, 18448, 18455, 18444}, false, 66, -1, {37}, 1},
      {{18448, 18442}, false, 1, -1, {}, -1},
      {{18442}, false, 20, -1, {}, -1},
      {{18456}, false, 27, -1, {}, -1},
      {{18457, 18436}, false, 60, -1, {}, -1},
      {{18458, 18436}, false, 54, -1, {}, -1},
      {{}, false, -1, -1, {}, -1},
      {{18436}, true, 51, -1, {}, -1},
      {{18436, 18444}, true, 66, -1, {51}, -1},
      {{18442}, true, 20, -1, {}, -1},
      {{18457}, true, -1, -1, {}, -1},
  };
  for (const Row& row : rows) {
    // The same ids mean something else in rest mode: 18436 gives kind 51 instead of 37, and 18457
    // gives no element at all.
    notes->UpdateRests(row.rests);
    Choose(row.chosen);
    notes->UpdatePage();
    ECBase* element = notes->GetEvent();
    const Built built = Describe(element);
    const std::string name = ::testing::PrintToString(row.chosen) + (row.rests ? " rests" : "");
    EXPECT_EQ(built.id, row.id) << name;
    if (row.quarters >= 0) {
      EXPECT_FLOAT_EQ(built.quarters, row.quarters) << name;
    }
    EXPECT_EQ(built.children, row.children) << name;
    // Only the full tuplet row goes further down: tuplet, then its dotted note of 1.5 quarters,
    // then the accidental hanging on that note. The tuplet has the counts 3:2 and unit 3 without
    // the form having been touched.
    if (row.inner >= 0 && element) {
      ECBase* note = element->GetChildren()->GetHead();
      EXPECT_FLOAT_EQ(Quarters(note->GetDuration()), 1.5f) << name;
      ASSERT_EQ(Describe(note).children, std::vector<int>{row.inner}) << name;
      auto* accidental = static_cast<ECAccidental*>(note->GetChildren()->GetHead());
      EXPECT_EQ(accidental->GetAccidentalType(), 5) << "the sharp's reminder form";
      auto* tuplet = static_cast<ECTuplet*>(element);
      EXPECT_EQ(tuplet->GetIrregular(), 3);
      EXPECT_EQ(tuplet->GetNormal(), 2);
      EXPECT_EQ(tuplet->GetUnits(), 3);
    }
    // Comes after the last look at the element, since its children are removed here. Rows that
    // build nothing pass null, which Drop accepts.
    Drop(element);
  }
  // A dotted rest is a rest type of its own, with no dot element.
  notes->UpdateRests(1);
  Choose({18436, 18443});
  notes->UpdatePage();
  ECBase* rest = notes->GetEvent();
  ASSERT_NE(rest, nullptr);
  // The dots are part of the rest type, so the type is compared with the one GetRestType works out
  // for two dots, and the child list has to stay empty.
  EXPECT_EQ(static_cast<ECRest*>(rest)->GetRestType(), ECRest::GetRestType(8, 2));
  EXPECT_EQ(Describe(rest).children, std::vector<int>{});
  Drop(rest);
  notes->UpdateRests(0);
}

// Checks which controls can be used for a given choice, first for notes and then for rests with
// the same choice.
TEST_F(Pages, NotesEnableByModeChoiceAndTupletSpan) {
  MakeWindow();
  CPageNotes* notes = Notes();
  // Asks the control's own window and turns the BOOL into a bool, so that it compares cleanly with
  // id >= 18436 below.
  auto enabled = [&](UINT id) { return (bool)::IsWindowEnabled(::GetDlgItem(notes->m_hWnd, (int)id)); };
  Choose({});
  notes->UpdatePage();
  EXPECT_FALSE(enabled(IDC_TUPLET)) << "no value";
  EXPECT_FALSE(enabled(IDC_REMINDER)) << "no accidental";
  // With the tuplet chosen, values longer than its span are closed: the half, 18435, needs 2
  // quarters and doesn't fit into 1.5, while the quarter, 18436, needs 1 and does.
  Choose({18436, 18448, 18444});
  notes->UpdatePage();
  EXPECT_TRUE(enabled(IDC_TUPLET));
  EXPECT_TRUE(enabled(IDC_REMINDER));
  // 3:2 of eighths spans 1.5 quarters.
  for (UINT id = IDC_NOTE_FIRST; id <= IDC_NOTE_LAST; ++id) EXPECT_EQ(enabled(id), id >= 18436) << id;
  Save(wnd->GetParentFrame()->m_hWnd, "palette_notes_tuplet.png");
  // No UpdatePage follows, so UpdateRests has to bring the enabling up to date by itself.
  notes->UpdateRests(1);
  // The sharp is still in the choice, yet accidentals and the reminder are closed: rest mode
  // outweighs the choice. The limit set by the tuplet's span goes on applying to rests.
  for (UINT id : {IDC_DOUBLE_FLAT, IDC_SHARP, IDC_REMINDER, IDC_GRACE_NOTE}) EXPECT_FALSE(enabled(id)) << id;
  for (UINT id = IDC_NOTE_FIRST; id <= IDC_NOTE_LAST; ++id) EXPECT_EQ(enabled(id), id >= 18436) << id;
  Save(wnd->GetParentFrame()->m_hWnd, "palette_notes_rests.png");
  notes->UpdateRests(0);
}

// Left and right walk through the values, up through the accidentals and down through the dots.
// The last two cycles each include a step with none chosen.
TEST_F(Pages, ArrowKeysStepTheChoiceAndWrap) {
  MakeWindow();
  CPageNotes* notes = Notes();
  SCMode(1502).DoState();
  // Hands the page a key press as the state a view update carries, bypassing keyboard messages.
  // Key and state are locals, so they are valid only during the OnUpdate call.
  auto press = [&](UINT key) {
    MCHotKey hot;
    hot.SetInput(key, TRUE, FALSE, FALSE);  // modifiers are not looked at
    SCHotKey state(5002);
    state.SetHotKey(&hot);
    // The pointer travels as a plain CObject hint, and the code 5002 is what tells the page which
    // state it points to.
    notes->OnUpdate(5002, reinterpret_cast<CObject*>(&state));
  };
  // The values wrap between 18441 and 18433, and with nothing chosen either direction starts at
  // the half, 18435. The accidentals run 18447, 18448, 18449, 18445, 18446 and then none. The
  // after lists are compared unsorted, so keep them ascending.
  struct Row {
    std::vector<UINT> before;
    UINT key;
    std::vector<UINT> after;
  } rows[] = {
      {{}, VK_LEFT, {18435}},
      {{}, VK_RIGHT, {18435}},
      {{18441}, VK_RIGHT, {18433}},
      {{18433}, VK_LEFT, {18441}},
      {{18436}, VK_RIGHT, {18437}},
      {{18436}, VK_LEFT, {18435}},
      {{18436}, VK_UP, {18436, 18447}},
      {{18436, 18447}, VK_UP, {18436, 18448}},
      {{18436, 18448}, VK_UP, {18436, 18449}},
      {{18436, 18449}, VK_UP, {18436, 18445}},
      {{18436, 18445}, VK_UP, {18436, 18446}},
      {{18436, 18446}, VK_UP, {18436}},
      {{18436}, VK_DOWN, {18436, 18442}},
      {{18436, 18442}, VK_DOWN, {18436, 18443}},
      {{18436, 18443}, VK_DOWN, {18436}},
  };
  for (const Row& row : rows) {
    // The page isn't updated between this and the key, so the step has to start from the shared
    // set as it stands.
    Choose(row.before);
    press(row.key);
    EXPECT_EQ(Symbols(), row.after) << ::testing::PrintToString(row.before) << " key " << row.key;
  }
  notes->OnUpdate(5002, nullptr);  // no state: nothing
}

// Takes the form through its states in one run: collapsed, opened by a tuplet, refused counts,
// accepted counts, notehead and rests. Each stage builds on the choice left by the one before.
TEST_F(Pages, TheNoteFormShowsTheChoiceAndRefusesCountsOutOfRange) {
  MakeWindow();
  CPageNotes* notes = Notes();
  SCMode(1502).DoState();
  Click(notes, IDC_NOTE_QUARTER);
  CAuxNote& form = notes->GetForm();
  ASSERT_NE(form.m_hWnd, nullptr);
  EXPECT_EQ(wnd->GetShownForm(), &form);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(form.m_hWnd, IDC_AUX_IRREGULAR))) << "collapsed without a tuplet";
  Save(wnd->GetParentFrame()->m_hWnd, "palette_note_form_collapsed.png");
  // Measured before the tuplet is chosen, as the form is expected to grow from this height.
  const int collapsed = Height(&form);
  // In insert mode the tuplet joins the chosen quarter instead of replacing it, which opens the
  // counts of the form.
  Click(notes, IDC_TUPLET);
  EXPECT_GT(Height(&form), collapsed);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(form.m_hWnd, IDC_AUX_IRREGULAR)));
  char label[64] = {};
  ::GetDlgItemText(form.m_hWnd, IDC_AUX_EQUIV, label, sizeof label);
  EXPECT_STREQ(label, "8th Note") << "3:2 of eighths";
  Save(wnd->GetParentFrame()->m_hWnd, "palette_note_form.png");

  // Counts typed out of range are refused with the range message; the
  // tuplet stays 3:2 of eighths.
  PfMessageBoxHook previous = PfSetMessageBoxHook(&RecordBox);
  struct Row {
    UINT control;
    const char* text;
  } rows[] = {{IDC_AUX_IRREGULAR, "300"}, {IDC_AUX_IRREGULAR, "1"}, {IDC_AUX_NORMAL, "0"}, {IDC_AUX_NORMAL, "33"}};
  for (const Row& row : rows) {
    // Emptied for each row so that a size of 1 means exactly one message for this text, neither
    // none nor a second one for the same change. The field gets its valid count back at the end of
    // the row, so a refused text doesn't carry over.
    g_boxes.clear();
    // The text as typed; its last key sends the change.
    MCSpinEdit& edit = row.control == IDC_AUX_IRREGULAR ? form.m_editIrregular : form.m_editNormal;
    edit.SetWindowText(row.text);
    edit.OnChange();
    EXPECT_EQ(g_boxes.size(), 1u) << row.text;
    // This is the button's own element, not a fresh one as the page gives, so it isn't dropped. It
    // is fetched again for each row because an accepted change may replace it.
    auto* tuplet = static_cast<ECTuplet*>(notes->GetButton(IDC_TUPLET)->GetEvent());
    EXPECT_EQ(tuplet->GetIrregular(), 3) << row.text;
    EXPECT_EQ(tuplet->GetNormal(), 2) << row.text;
    EXPECT_EQ(form.m_nIrregular, 3) << row.text;
    EXPECT_EQ(form.m_nNormal, 2) << row.text;
    ::SetDlgItemText(form.m_hWnd, (int)row.control, row.control == IDC_AUX_IRREGULAR ? "3" : "2");
  }
  PfSetMessageBoxHook(previous);
  // In range: 5:4 of 16ths.
  g_boxes.clear();
  // Typed as the keyboard types, key by key.
  form.m_editIrregular.SetSel(0, -1);
  // With the whole text selected, the character replaces the old count, and the edit reports the
  // change itself; no OnChange call is needed here. The tuplet passes through 5:2 before the 4
  // makes it 5:4.
  form.m_editIrregular.SendMessage(WM_CHAR, '5', 0);
  form.m_editNormal.SetSel(0, -1);
  form.m_editNormal.SendMessage(WM_CHAR, '4', 0);
  ::SendDlgItemMessage(form.m_hWnd, IDC_AUX_UNITS, CB_SETCURSEL, 4, 0);
  // CB_SETCURSEL sends no selection notice to the parent, so the handler is called by hand, as for
  // the notehead list below.
  form.OnChangeUnit();
  EXPECT_TRUE(g_boxes.empty());
  auto* tuplet = static_cast<ECTuplet*>(notes->GetButton(IDC_TUPLET)->GetEvent());
  EXPECT_EQ(tuplet->GetIrregular(), 5);
  EXPECT_EQ(tuplet->GetNormal(), 4);
  EXPECT_EQ(tuplet->GetUnits(), 4);
  EXPECT_EQ(SCMode::GetEventType(), 66);

  // The notehead: stored, and the value buttons get new prototypes.
  ECBase* before = notes->GetButton(IDC_NOTE_QUARTER)->GetEvent();
  ::SendDlgItemMessage(form.m_hWnd, IDC_AUX_HEAD, CB_SETCURSEL, 2, 0);
  form.OnChangeHead();
  // The default of -1 differs from each list index, so a setting that was never stored fails here
  // instead of passing.
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor\\Notes", "NoteheadStyle", -1), 2) << "Diamond";
  // The earlier pointer is only compared, not followed, since its element may be gone once the
  // button has a new one.
  EXPECT_NE(notes->GetButton(IDC_NOTE_QUARTER)->GetEvent(), before);

  // Rest mode: the notehead hides, the value buttons hold rests.
  ::CheckDlgButton(form.m_hWnd, IDC_AUX_RESTS, BST_CHECKED);
  // CheckDlgButton changes the box without notifying the form, so the handler has to be called
  // after it, here and when going back to notes.
  form.OnRests();
  EXPECT_TRUE(notes->IsRests());
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(form.m_hWnd, IDC_AUX_HEAD)));
  EXPECT_EQ(notes->GetButton(IDC_NOTE_QUARTER)->GetEvent()->GetEventId(), 51);
  Save(wnd->GetParentFrame()->m_hWnd, "palette_note_form_rests.png");
  ::CheckDlgButton(form.m_hWnd, IDC_AUX_RESTS, BST_UNCHECKED);
  form.OnRests();
  EXPECT_FALSE(notes->IsRests());

  // Another page hides the form.
  wnd->SelectPage(1);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  EXPECT_FALSE(form.IsWindowVisible());
}

// Asks the page for its tips the way a tooltip control would, in note mode and again in rest mode.
TEST_F(Pages, TipsOfTheValueButtonsFollowRestMode) {
  MakeWindow();
  CPageNotes* notes = Notes();
  // TTF_IDISHWND says that idFrom holds the button's window handle rather than its id. The text is
  // copied before ttt goes out of scope, and "-" marks a request the page didn't answer, as
  // distinct from an empty tip.
  auto tip = [&](UINT id) {
    TOOLTIPTEXT ttt{};
    ttt.hdr.code = TTN_NEEDTEXT;
    ttt.hdr.idFrom = (UINT_PTR)::GetDlgItem(notes->m_hWnd, (int)id);
    ttt.uFlags = TTF_IDISHWND;
    LRESULT result = 0;
    return notes->OnToolTipNotify(0, &ttt.hdr, &result) ? std::string(ttt.lpszText) : std::string("-");
  };
  EXPECT_EQ(tip(18433), "Double Whole Note");
  EXPECT_EQ(tip(18441), "128th Note");
  notes->UpdateRests(1);
  // Ordered like the button ids from IDC_NOTE_FIRST on, longest value first, because the loop
  // pairs them by position.
  const char* rests[] = {"Double Whole Rest", "Whole Rest", "Half Rest", "Quarter Rest", "8th Rest",
                         "16th Rest",         "32nd Rest",  "64th Rest", "128th Rest"};
  for (UINT i = 0; i < 9; ++i) EXPECT_EQ(tip(IDC_NOTE_FIRST + i), rests[i]) << i;
  EXPECT_EQ(tip(IDC_DOT), "Dot");
  notes->UpdateRests(0);
  // The two pizzicato tips are spelt right.
  wnd->SelectPage(1);
  CString text;
  ASSERT_TRUE(MCToolTipText(18832, text));
  EXPECT_STREQ(text, "Left Hand Pizzicato");
  ASSERT_TRUE(MCToolTipText(18833, text));
  EXPECT_STREQ(text, "Snap Pizzicato");
}

// One row per button of the single-choice pages.
TEST_F(Pages, SingleChoiceButtonsBuildTheirElements) {
  MakeWindow();
  // A type of -1 belongs to a kind the switch below doesn't read, as for 18873. For quarters, 0 is
  // a real expectation: Quarters gives -1 for a missing duration, so these rows also prove that a
  // duration is there.
  struct Row {
    int page;
    UINT id;
    int eventId;
    int type;
    float quarters;  // -1: not asked
  } rows[] = {
      {1, 18801, 0, 0, -1},  {1, 18802, 0, 4, -1},  {1, 18803, 0, 2, -1},   {1, 18804, 0, 7, -1},
      {1, 18805, 0, 5, -1},  {1, 18806, 0, 10, -1}, {1, 18807, 0, 3, -1},   {1, 18808, 0, 11, -1},
      {1, 18809, 0, 1, -1},  {1, 18810, 0, 8, -1},  {1, 18811, 0, 6, -1},   {1, 18812, 0, 9, -1},
      {1, 18813, 0, 15, -1}, {1, 18814, 0, 12, -1}, {1, 18815, 0, 13, -1},  {1, 18816, 0, 14, -1},
      {1, 18830, 0, 30, -1}, {1, 18831, 0, 31, -1}, {1, 18832, 0, 32, -1},  {1, 18833, 0, 33, -1},
      {1, 18834, 0, 35, -1}, {1, 18835, 0, 50, -1}, {1, 18836, 0, 51, -1},  {2, 18501, 21, 5, 0},
      {2, 18502, 21, 6, 0},  {2, 18503, 21, 7, 0},  {2, 18504, 21, 8, 0},   {2, 18505, 21, 9, 0},
      {2, 18506, 21, 10, 0}, {2, 18507, 21, 4, 0},  {2, 18508, 21, 3, 0},   {2, 18509, 21, 2, 0},
      {2, 18510, 21, 1, 0},  {2, 18511, 21, 0, 0},  {2, 18515, 21, 11, 1},  {2, 18516, 21, 12, 1},
      {2, 18517, 21, 13, 1}, {2, 18530, 21, 14, 1}, {2, 18531, 21, 15, 1},  {7, 18621, 14, 0, -1},
      {7, 18622, 14, 1, -1}, {7, 18623, 14, 2, -1}, {7, 18624, 14, 7, -1},  {7, 18625, 14, 6, -1},
      {7, 18626, 14, 8, -1}, {7, 18627, 14, 3, -1}, {7, 18628, 14, 4, -1},  {7, 18629, 14, 5, -1},
      {7, 18635, 62, 0, 0},  {7, 18636, 62, 1, 0},  {7, 18637, 62, 2, 0},   {8, 18851, 65, 0, -1},
      {8, 18852, 65, 1, -1}, {8, 18853, 65, 2, -1}, {8, 18854, 65, 3, -1},  {8, 18860, 36, 0, -1},
      {8, 18861, 36, 1, -1}, {8, 18862, 36, 2, -1}, {8, 18863, 36, 3, -1},  {8, 18870, 67, 0, -1},
      {8, 18871, 67, 3, -1}, {8, 18872, 67, 1, -1}, {8, 18873, 26, -1, -1}, {8, 18880, 40, 0, -1},
      {8, 18881, 40, 1, -1}, {8, 18882, 40, 2, -1}, {8, 18883, 40, 3, -1},  {8, 18884, 40, 4, -1},
      {8, 18885, 40, 5, -1}, {8, 18886, 40, 6, -1}, {8, 18900, 2, 0, -1},   {8, 18901, 2, 1, -1},
      {8, 18902, 2, 2, -1},  {8, 18910, 64, 0, -1}, {8, 18911, 64, 1, -1},  {8, 18912, 64, 2, -1},
  };
  // Indexed by page number, the highest being 8, hence nine places; pages without rows stay at 0.
  size_t counted[9] = {};
  for (const Row& row : rows) {
    wnd->SelectPage(row.page);
    auto* page = Page<CSymbolPage>(row.page);
    ++counted[row.page];
    // Neighbouring rows often publish the same kind, so without this reset a click that published
    // nothing would pass on the kind left by the row before.
    SCMode::s_eventType = 99;
    Click(page, row.id);
    EXPECT_EQ(SCMode::GetEventType(), row.eventId) << row.id;
    EXPECT_EQ(SCMode::GetMode(), 1502) << row.id;
    EXPECT_EQ(page->GetButton(row.id)->GetButtonState(), 1) << row.id;
    ECBase* element = page->GetEvent();
    ASSERT_NE(element, nullptr) << row.id;
    EXPECT_EQ(element->GetEventId(), row.eventId) << row.id;
    int type = -1;
    // Each kind has its own class and getter, so the expected kind picks the cast. A new kind in
    // the table needs a case here, or its type stays -1.
    switch (row.eventId) {
      case 0: type = static_cast<ECAccent*>(element)->GetAccentType(); break;
      case 21: type = static_cast<ECDynamic*>(element)->GetDynamicType(); break;
      case 14: type = static_cast<ECClef*>(element)->GetClefType(); break;
      case 62: type = static_cast<ECTranspose*>(element)->GetTransposeType(); break;
      case 65: type = static_cast<ECTrill*>(element)->GetTrillType(); break;
      case 36: type = static_cast<ECMordent*>(element)->GetMordentType(); break;
      case 67: type = static_cast<ECTurn*>(element)->GetTurnType(); break;
      case 40: type = static_cast<ECOrnament*>(element)->GetOrnamentType(); break;
      case 2: type = static_cast<ECArpeggio*>(element)->GetArpeggioType(); break;
      case 64: type = static_cast<ECTremolo*>(element)->GetTremoloType(); break;
      default: break;
    }
    EXPECT_EQ(type, row.type) << row.id;
    if (row.quarters >= 0) {
      EXPECT_FLOAT_EQ(Quarters(element->GetDuration()), row.quarters) << row.id;
    }
    Drop(element);
  }
  // Every button of the four pages has its row.
  for (int p : {1, 2, 7, 8}) {
    // Only the number of symbols is wanted; comparing it with the rows counted makes a button
    // added to a page fail until it gets a row.
    size_t n = 0;
    Page<CSymbolPage>(p)->GetSymbols(&n);
    EXPECT_EQ(counted[p], n) << p;
  }
}

// Compares two grabs of the same button, before and after its click, and checks that the picture
// is drawn at all.
TEST_F(Pages, ADownButtonLooksDifferentFromAnUpOne) {
  MakeWindow();
  wnd->SelectPage(7);
  auto* clefs = Page<CSymbolPage>(7);
  HWND button = ::GetDlgItem(clefs->m_hWnd, 18621);
  // Lets the pending painting finish first, or the grab could show the button before its picture
  // is drawn.
  PfUiProcessPending();
  const QImage up = PfGrabWindow(button);
  Click(clefs, 18621);
  ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  PfUiProcessPending();
  const QImage down = PfGrabWindow(button);
  ASSERT_FALSE(up.isNull());
  // Has to hold before the loop, which reads both images at the same coordinates.
  ASSERT_EQ(up.size(), down.size());
  int differ = 0, dark = 0;
  for (int y = 0; y < up.height(); ++y)
    for (int x = 0; x < up.width(); ++x) {
      // Each comparison adds 0 or 1, so these are pixel counts. Dark means a grey value below 80
      // and is counted in the up picture only, so a button left blank in both states fails.
      differ += up.pixel(x, y) != down.pixel(x, y);
      dark += qGray(up.pixel(x, y)) < 80;
    }
  EXPECT_GT(differ, 10);
  EXPECT_GT(dark, 10) << "the clef is drawn";
  // The pictures are kept for looking at; nothing compares them with stored ones.
  up.save(uitest::Artifact("palette_button_up.png").c_str());
  down.save(uitest::Artifact("palette_button_down.png").c_str());
}

}  // namespace
}  // namespace glypherytest
