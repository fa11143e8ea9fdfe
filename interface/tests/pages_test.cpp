// The bases of inspector, palette and preference pages: edits applied as one
// undo step, Cancel putting the selection's values back, forms of a form
// page, the palette's symbol set and current form, preferences saved on OK.
#include <QApplication>
#include <vector>

#include "archive_support.h"
#include "document_support.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/pages/MCInspectorPage.h"
#include "interface/pages/MCMusicPage.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace pages_test {

using namespace doctest;

namespace {

// Some of these numbers serve as string ids too: a page's id finds its title and a control's id
// its tip.
enum {
  IDD_VOICE_PAGE = 30101,
  IDD_FORM_PAGE = 30102,
  IDD_FORM_A = 30103,
  IDD_FORM_B = 30104,
  IDD_PALETTE_PAGE = 30105,
  IDD_UNTITLED_PAGE = 30106,
  IDC_TRACK = 100,
  IDC_PLACE = 101,
  IDC_SYMBOL = 102,
  IDC_MUSIC = 103,
  IDC_FORM_EDIT = 200,
};

const PfDialogItem kVoiceItems[] = {
    {"Edit", "", IDC_TRACK, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 60, 12},
};
const PfDialogItem kFormPageItems[] = {
    {"Static", "", IDC_PLACE, WS_VISIBLE, 0, 10, 20, 100, 40},
};
// Shared by both forms, so the same control id exists in each; the tests reach it through the
// form's own window.
const PfDialogItem kFormItems[] = {
    {"Edit", "", IDC_FORM_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 2, 2, 50, 12},
};
const PfDialogItem kPaletteItems[] = {
    {"Button", "Note", IDC_SYMBOL, WS_VISIBLE | BS_PUSHBUTTON, 0, 4, 4, 30, 14},
    {"Button", "", IDC_MUSIC, WS_VISIBLE | BS_OWNERDRAW, 0, 40, 4, 20, 24},
};

const PfDialogTemplate kTemplates[] = {
    {IDD_VOICE_PAGE, WS_CHILD | DS_SETFONT, 0, 0, 0, 150, 60, "Voice", "Arial", 8, kVoiceItems, std::size(kVoiceItems),
     nullptr, 0},
    {IDD_FORM_PAGE, WS_CHILD | DS_SETFONT, 0, 0, 0, 150, 80, "Forms", "Arial", 8, kFormPageItems,
     std::size(kFormPageItems), nullptr, 0},
    {IDD_FORM_A, WS_CHILD | DS_SETFONT, 0, 0, 0, 100, 40, "", "Arial", 8, kFormItems, std::size(kFormItems), nullptr,
     0},
    {IDD_FORM_B, WS_CHILD | DS_SETFONT, 0, 0, 0, 80, 30, "", "Arial", 8, kFormItems, std::size(kFormItems), nullptr, 0},
    {IDD_PALETTE_PAGE, WS_CHILD | DS_SETFONT, 0, 0, 0, 120, 40, "Notes", "Arial", 8, kPaletteItems,
     std::size(kPaletteItems), nullptr, 0},
    {IDD_UNTITLED_PAGE, WS_CHILD | DS_SETFONT, 0, 0, 0, 120, 40, "", "Arial", 8, kPaletteItems,
     std::size(kPaletteItems), nullptr, 0},
};

// In a tip entry the text after the newline is the tip. The untitled page has neither an entry
// here nor a caption, which leaves it with the default title.
const PfStringEntry kStrings[] = {
    {IDD_PALETTE_PAGE, "Notes and Rests"},
    {IDC_TRACK, "Sets the track of the selected notes\nTrack of the notes"},
    {IDC_SYMBOL,
     "A tip far too long to be shown as one, for it runs on past the seventy-nine characters a tip may have"},
};

// The tip a page or form gives for one of its children; "-" when it gives none.
template <class Owner>
std::string Tip(Owner& owner, int id) {
  // Goes through the two steps a tooltip control takes: a hit test at the middle of the child,
  // then a request for the text. Each step that fails gives its own string, so a failed comparison
  // tells which one it was.
  HWND child = ::GetDlgItem(owner.m_hWnd, id);
  CRect r;
  ::GetWindowRect(child, &r);
  // The hit test takes client coordinates of the owner, while the window rectangle is in screen
  // coordinates.
  owner.ScreenToClient(&r);
  TOOLINFO info{};
  if (owner.OnToolHitTest(r.CenterPoint(), &info) != id) return "hit test missed";
  // The tool must be identified by the child's window handle, with the flag that says so, because
  // the text request below passes that handle on as the id.
  if (info.uId != (UINT_PTR)child || !(info.uFlags & TTF_IDISHWND)) return "no window tool";
  TOOLTIPTEXT tip{};
  tip.hdr.hwndFrom = nullptr;
  tip.hdr.idFrom = info.uId;
  tip.hdr.code = TTN_NEEDTEXT;
  tip.uFlags = info.uFlags;
  LRESULT result = 0;
  if (!owner.OnToolTipNotify(0, &tip.hdr, &result)) return "-";
  // Returned as a std::string, so the text is copied before the tip structure goes out of scope.
  return tip.lpszText;
}

// Every test's SetUp calls this; the flag keeps the dialog and string tables from being registered
// more than once.
void StartUi() {
  static bool started = false;
  if (started) return;
  started = true;
  uitest::StartUi();
  RegisterDialogTable("pages_test", kTemplates, std::size(kTemplates));
  RegisterStringTable("pages_test", kStrings, std::size(kStrings));
}

// The track lies in the eleven bits above the low four of the voice/track word: 0x72 gives (0x72
// >> 4) & 0x7FF = 7.
int TrackOf(ECBase* e) { return (e->GetVoiceTrack()->GetValue() >> 4) & 0x7FF; }

// A page that sets the track of the selected notes' voice/track word.
class TrackPage : public MCInspectorPage {
 public:
  TrackPage() : MCInspectorPage(IDD_VOICE_PAGE) {}
  int track = 0;
  // Counts the initialisations, which should come once for each window the page gets and not once
  // for each data exchange.
  int inits = 0;
  BOOL InitPage() override {
    ++inits;
    return TRUE;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    MCInspectorPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TRACK, track);
    // The range check follows its own exchange directly, because MFC reports a failure on the
    // control exchanged last. 255 passes and 300 fails.
    DDV_MinMaxInt(pDX, track, 0, 255);
  }
  // Shows the first selected element's track for the whole selection, and 0 when the list is
  // missing or empty.
  void UpdatePage() override {
    MCInspectorEvents* events = GetEventList();
    track = events && !events->IsEmpty() ? TrackOf(events->GetHead()) : 0;
  }
  // Adds one edit command for this element and runs nothing itself. The element is left as it is;
  // the change goes to the command's new event, so a selection of three notes makes three
  // commands.
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override {
    CCEdit* edit = new CCEdit;
    // The voice is read from the element and written back with the new track, since both share one
    // word and setting the track must not move the note to another voice.
    edit->EditEvent(event)->GetNewEvent()->SetVoiceTrack(event->GetVoiceTrack()->GetVoice(), track);
    edit->SetSynchronous(1);
    commands.AddTail(edit);
  }
};

// A sheet that keeps the pages it was told were activated.
class Sheet : public CPropertySheet {
 public:
  Sheet() : CPropertySheet("Inspector") {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The message carries the page's window object in lParam. It is recorded before the base class
    // handles it, and the base class still gets it.
    if (message == WM_MCINSPECTOR_PAGE || message == WM_MCMUSIC_PAGE) activated.push_back((CWnd*)lParam);
    return CPropertySheet::WindowProc(message, wParam, lParam);
  }
  std::vector<CWnd*> activated;
};

// Gives each test a new document with three notes, gathered in a list that plays the part of the
// user's selection.
class PagesTest : public DocumentTest {
 protected:
  void SetUp() override {
    StartUi();  // before the test's message boxes are installed
    DocumentTest::SetUp();
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    Fill(*doc, 1, 1, 3);
    perf = doc->GetBaseEvent();
    ECMeasure* measure = perf->GetConductor()->GetMeasure(1, 1);
    ASSERT_NE(measure, nullptr);
    for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos;) {
      // GetNext moves the position on before the child is looked at, so children that are not
      // notes can simply be passed over.
      ECBase* child = measure->GetChildren()->GetNext(pos);
      if (dynamic_cast<ECNote*>(child)) notes.AddTail(child);
    }
  }
  void TearDown() override {
    // The list holds plain pointers to elements of the document's tree, so it is emptied before
    // the document closes.
    notes.RemoveAll();
    if (doc) doc->OnCloseDocument();
    DocumentTest::TearDown();
  }
  std::vector<int> Tracks() {
    std::vector<int> out;
    for (POSITION pos = notes.GetHeadPosition(); pos;) out.push_back(TrackOf(notes.GetNext(pos)));
    return out;
  }
  // The stored form of the whole tree, so comparing two of them catches a difference in anything
  // the elements archive, not just in the tracks.
  Bytes Tree() {
    return StoreBytes([&](CArchive& ar) { perf->GetConductor()->Serialize(ar); });
  }
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  MCInspectorEvents notes;
};

}  // namespace

TEST_F(PagesTest, InspectorEditsOfThreeNotesAreOneUndoStep) {
  ASSERT_EQ(notes.GetCount(), 3);
  ASSERT_EQ(Tracks(), (std::vector<int>{1, 1, 1}));
  const Bytes before = Tree();
  TrackPage page;
  page.SetDocument(doc);
  page.SetEventList(&notes);
  Sheet sheet;
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0));
  ASSERT_NE(page.m_hWnd, nullptr);
  EXPECT_EQ(sheet.activated, (std::vector<CWnd*>{&page})) << "the page tells its sheet it is the active one";
  EXPECT_EQ(page.inits, 1);
  page.UpdateData(FALSE);
  EXPECT_EQ(page.inits, 1) << "a second exchange in the same window does not initialise again";
  EXPECT_EQ(Tip(page, IDC_TRACK), "Track of the notes") << "the part after the newline";
  EXPECT_GT(page.GetSize().cx, 0);
  EXPECT_EQ(page.GetSize(), page.GetTemplateSize());
  page.EnableChildWindows(FALSE);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, IDC_TRACK)));
  page.EnableChildWindows(TRUE);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, IDC_TRACK)));

  // Counted relative to this point, so steps left from setting up the document do not matter.
  const int steps = perf->GetUndoCount();
  ::SetDlgItemText(page.m_hWnd, IDC_TRACK, "7");
  // Typing into the control by code does not mark the page here, so the flag is set by hand; it is
  // also what enables the Apply button.
  page.SetModifiedFlag(TRUE);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW)));
  sheet.PressButton(PSBTN_APPLYNOW);
  EXPECT_EQ(Tracks(), (std::vector<int>{7, 7, 7}));
  EXPECT_FALSE(page.IsModified());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(perf->GetUndoCount(), steps + 1) << "three commands, one undo step";
  CString label;
  perf->GetUndoString(label, -1);
  // All three elements are of one kind, so the label can name it; the next test shows the label
  // for a mixed selection.
  EXPECT_EQ(label, "Edit " + GetEventString(notes.GetHead()->GetEventId()));
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(Tracks(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Tree(), before) << "undo restores the tree";

  // A value that fails validation applies nothing and keeps the edit pending.
  ::SetDlgItemText(page.m_hWnd, IDC_TRACK, "300");
  page.SetModifiedFlag(TRUE);
  // Called directly rather than through the Apply button, so that its refusal can be seen in the
  // result.
  EXPECT_FALSE(page.OnApply());
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(Tracks(), (std::vector<int>{1, 1, 1}));

  // Cancel keeps the sheet open and puts the selection's values back.
  sheet.PressButton(PSBTN_CANCEL);
  ASSERT_NE(sheet.m_hWnd, nullptr);
  // The control still held 300 and the undo had put the notes back to 1, so reading 1 shows that
  // it was filled from the selection again.
  EXPECT_EQ(::GetDlgItemInt(page.m_hWnd, IDC_TRACK, nullptr, TRUE), 1u);
  EXPECT_FALSE(page.IsModified());

  // A new window initialises again.
  sheet.DestroyWindow();
  EXPECT_EQ(page.m_hWnd, nullptr);
  EXPECT_FALSE(page.IsInitialized());
  Sheet again;
  again.AddPage(&page);
  ASSERT_TRUE(again.Create(nullptr, WS_POPUP | WS_CAPTION, 0));
  // The same page object in a second sheet: destroying the first window cleared its initialised
  // state, so the count goes from 1 to 2.
  EXPECT_EQ(page.inits, 2);
  again.DestroyWindow();
}

TEST_F(PagesTest, MixedKindsAndMissingSelectionApplyAsTheyShould) {
  TrackPage page;
  Sheet sheet;
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0));
  // Without a document and elements the flag is cleared and nothing is applied.
  page.SetModifiedFlag(TRUE);
  EXPECT_TRUE(page.OnApply());
  EXPECT_FALSE(page.IsModified());
  EXPECT_FALSE(doc->IsModified());

  // A note and a measure: the label has an empty kind name.
  MCInspectorEvents mixed;
  // The note comes first, because the page reads the head of the list to fill its control.
  mixed.AddTail(notes.GetHead());
  mixed.AddTail(perf->GetConductor()->GetMeasure(1, 1));
  page.SetDocument(doc);
  page.SetEventList(&mixed);
  page.track = 4;
  // Puts the 4 into the control. Applying reads the control back, so a value set in the member
  // alone would be lost.
  page.UpdateData(FALSE);
  page.SetModifiedFlag(TRUE);
  EXPECT_TRUE(page.OnApply());
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_EQ(label, "Edit ");
  EXPECT_EQ(TrackOf(notes.GetHead()), 4);
  sheet.DestroyWindow();
}

namespace {

class FormPage : public MCInspectorFormPage {
 public:
  FormPage() : MCInspectorFormPage(IDD_FORM_PAGE, 0, IDC_PLACE) {}
};

class CountingForm : public MCInspectorForm {
 public:
  CountingForm(MCInspectorPage* page, UINT id) : MCInspectorForm(page, id) {}
  int updates = 0;
  CString text;
  // Counts the calls, which shows that the page updates the form in use and leaves the others
  // alone.
  void UpdateForm() override {
    MCInspectorForm::UpdateForm();
    ++updates;
  }
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_FORM_EDIT, text); }
};

}  // namespace

TEST_F(PagesTest, FormPageShowsTheFormOfTheSelection) {
  FormPage page;
  auto* a = new CountingForm(&page, IDD_FORM_A);
  auto* b = new CountingForm(&page, IDD_FORM_B);
  page.SetForm(0, a);
  page.SetForm(2, b);  // slot 1 stays empty
  // The count runs to the highest slot in use, 2 + 1 = 3, with the empty slot included. That slot
  // and the numbers outside the range give null.
  EXPECT_EQ(page.GetFormCount(), 3);
  EXPECT_EQ(page.GetForm(-1), nullptr);
  EXPECT_EQ(page.GetForm(1), nullptr);
  EXPECT_EQ(page.GetForm(3), nullptr);
  page.SetDocument(doc);
  page.SetEventList(&notes);
  // Document and selection were set on the page after the forms were added, and reach the forms in
  // both slots.
  EXPECT_EQ(b->GetDocument(), doc);
  EXPECT_EQ(a->GetEventList(), &notes);

  // Chosen before any window exists; the page remembers it and shows this form once the sheet is
  // created.
  page.SetCurrentForm(2);
  Sheet sheet;
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0));
  ASSERT_NE(a->m_hWnd, nullptr);
  ASSERT_NE(b->m_hWnd, nullptr);
  EXPECT_EQ(a->GetDlgCtrlID(), 1000);
  // A form's control id is 1000 plus its slot, so the empty slot leaves a gap: 1000 and 1002.
  EXPECT_EQ(b->GetDlgCtrlID(), 1002);
  // The forms sit where the hidden placeholder was.
  HWND place = ::GetDlgItem(page.m_hWnd, IDC_PLACE);
  EXPECT_FALSE(::IsWindowVisible(place));
  CRect placeRect, formRect;
  ::GetWindowRect(place, &placeRect);
  b->GetWindowRect(&formRect);
  EXPECT_EQ(formRect.TopLeft(), placeRect.TopLeft());
  EXPECT_EQ(page.GetDisplayedForm(), 2);
  EXPECT_TRUE(b->IsWindowVisible());
  EXPECT_FALSE(a->IsWindowVisible());

  // The current form exchanges its data with the page's.
  ::SetDlgItemText(b->m_hWnd, IDC_FORM_EDIT, "swing");
  ASSERT_TRUE(page.UpdateData(TRUE));
  EXPECT_EQ(b->text, "swing");
  page.UpdatePage();
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(a->updates, 0);
  // A form's edits mark its page.
  b->SetModifiedFlag(TRUE);
  EXPECT_TRUE(page.IsModified());
  // The help number is 0x20000 plus the dialog id: 30104 is 0x7598, which gives 0x27598.
  EXPECT_EQ(b->SendMessage(WM_HELPHITTEST, 0, 0), 0x20000 + IDD_FORM_B);
  EXPECT_EQ(page.SendMessage(WM_HELPHITTEST, 0, 0), 0x20000 + IDD_FORM_B) << "help goes to the form shown";
  // With this answer a click inside the form does not activate its window, yet the click itself is
  // still delivered.
  EXPECT_EQ(b->SendMessage(WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);

  // A slot of -1 shows no form at all, and the help request then gets 0 because there is no form
  // to pass it to.
  page.DisplayForm(-1);
  EXPECT_FALSE(b->IsWindowVisible());
  EXPECT_FALSE(a->IsWindowVisible());
  EXPECT_EQ(page.SendMessage(WM_HELPHITTEST, 0, 0), 0);
  page.DisplayForm(0);
  EXPECT_TRUE(a->IsWindowVisible());

  page.DestroyForms();
  // Just the windows are destroyed; the form objects keep their slots.
  EXPECT_EQ(a->m_hWnd, nullptr);
  EXPECT_EQ(page.GetForm(0), a) << "the forms stay";
  sheet.DestroyWindow();
  EXPECT_EQ(page.GetCurrentForm(), -1);
}

TEST_F(PagesTest, PaletteSymbolsFormsAndTitles) {
  // The symbol set is static and shared by all palette pages, so anything left in it from before
  // is cleared first.
  MCMusicPage::RemoveSymbols();
  MCMusicPage::AddSymbol(0);
  // Symbol 0 is not taken into the set.
  EXPECT_EQ(MCMusicPage::GetSymbols().GetSize(), 0);
  MCMusicPage::AddSymbol(5);
  MCMusicPage::AddSymbol(9);
  MCMusicPage::AddSymbol(5);
  // Duplicates are kept, and a removal takes out the first match alone: 5, 9, 5 becomes 9, 5.
  MCMusicPage::RemoveSymbol(5);
  ASSERT_EQ(MCMusicPage::GetSymbols().GetSize(), 2);
  EXPECT_EQ(MCMusicPage::GetSymbols()[0], 9u);
  EXPECT_EQ(MCMusicPage::GetSymbols()[1], 5u);
  EXPECT_TRUE(MCMusicPage::FindSymbol(5));
  MCMusicPage::RemoveSymbols();
  EXPECT_FALSE(MCMusicPage::FindSymbol(9));

  MCMusicPage titled(IDD_PALETTE_PAGE), untitled(IDD_UNTITLED_PAGE);
  EXPECT_EQ(titled.GetTitle(), "Notes and Rests");
  EXPECT_EQ(untitled.GetTitle(), "Music");

  titled.SetEventType(37);
  // Setting the type on one page also changes shared state: this page becomes the symbol page, and
  // the input mode takes over the type.
  EXPECT_EQ(MCMusicPage::GetSymbolPage(), &titled);
  EXPECT_EQ(SCMode::GetEventType(), 37);
  EXPECT_EQ(SCMode::GetMode(), 1502);

  // The palette's buttons are enabled only while a document is active.
  MCOpusDoc::SetActiveDoc(nullptr);
  Sheet palette;
  palette.AddPage(&titled);
  ASSERT_TRUE(palette.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0));
  EXPECT_EQ(palette.activated, (std::vector<CWnd*>{&titled}));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(titled.m_hWnd, IDC_SYMBOL)));
  EXPECT_EQ(Tip(titled, IDC_SYMBOL), "-") << "longer than 79 characters";
  MCOpusDoc::SetActiveDoc(doc);
  // Called by hand in place of a new activation, so the page looks at the active document again
  // and enables its buttons.
  titled.OnSetActive();
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(titled.m_hWnd, IDC_SYMBOL)));
  // Clearing the page puts its symbol buttons back to their first state.
  MCMusicButton symbol;
  ASSERT_TRUE(symbol.SubclassMusicButton(IDC_MUSIC, &titled, nullptr));
  symbol.SetButtonState(1);
  ASSERT_EQ(symbol.GetButtonState(), 1);
  titled.ClearPage();
  EXPECT_EQ(symbol.GetButtonState(), 0);
  palette.DestroyWindow();
}

namespace {

// Keeps the forms announced to the palette window, in order; a null entry means that no form is
// current any more.
class CountingForms : public CPropertySheet {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MCMUSIC_FORM) forms.push_back((CWnd*)lParam);
    return CPropertySheet::WindowProc(message, wParam, lParam);
  }
  std::vector<CWnd*> forms;
};

class SavingPage : public MCPrefsPage {
 public:
  SavingPage() : MCPrefsPage(IDD_VOICE_PAGE) {}
  int saves = 0;
  // Counts instead of saving, so the test writes no preferences through this page.
  void SavePrefs() override { ++saves; }
};

}  // namespace

TEST_F(PagesTest, CurrentFormIsAnnouncedAndPreferencesSaveOnOk) {
  CountingForms paletteWnd;
  ASSERT_TRUE(paletteWnd.Create(nullptr, WS_POPUP, 0));
  MCMusicPage::SetMusicWnd(&paletteWnd);
  MCMusicForm::SetMusicForm(nullptr);
  // The call above brings the shared current form to null, whatever it was; any message that
  // caused is dropped here so the list starts empty.
  paletteWnd.forms.clear();
  MCMusicForm::SetMusicForm(nullptr);
  MCMusicForm form(IDD_FORM_A);
  // From null, this call and the next each change the current form and send a message. The last
  // one changes nothing, so two entries are left.
  MCMusicForm::SetMusicForm(&form);
  MCMusicForm::SetMusicForm(nullptr);
  MCMusicForm::SetMusicForm(nullptr);
  EXPECT_EQ(paletteWnd.forms, (std::vector<CWnd*>{&form, nullptr})) << "null while none is current sends nothing";
  // The window pointer is static, so it is cleared before the local window is destroyed and cannot
  // be used by later announcements.
  MCMusicPage::SetMusicWnd(nullptr);
  paletteWnd.DestroyWindow();

  // A palette form takes its template's size.
  CountingForms host;
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, 0));
  MCMusicForm sized(IDD_FORM_B);
  // Asks for 500 by 500 pixels; the smaller width checked below shows that the template's 80 by 30
  // dialog units win over the rectangle.
  ASSERT_TRUE(sized.Create(WS_CHILD, CRect(0, 0, 500, 500), &host, 7));
  CRect r;
  sized.GetWindowRect(&r);
  EXPECT_LT(r.Width(), 500);
  EXPECT_EQ(sized.SendMessage(WM_HELPHITTEST, 0, 0), 0x20000 + IDD_FORM_B);
  sized.DestroyWindow();
  host.DestroyWindow();

  SavingPage prefs;
  CPropertySheet sheet("Preferences");
  sheet.AddPage(&prefs);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0));
  // Nothing was marked as modified, yet applying saves, and OK afterwards saves a second time.
  sheet.PressButton(PSBTN_APPLYNOW);
  EXPECT_EQ(prefs.saves, 1);
  sheet.PressButton(PSBTN_OK);
  EXPECT_EQ(prefs.saves, 2);
  // The window may still exist after OK, as the sheet is modeless; it has to go before the sheet
  // and page objects do.
  if (sheet.m_hWnd) sheet.DestroyWindow();
}

}  // namespace pages_test
