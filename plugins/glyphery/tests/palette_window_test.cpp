// The palette window: its pages from the registry, the active page, the form
// area below the sheet, the event function of insert mode, the states it
// hands the pages and where it floats.
#include "glyphery_support.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/SCInterface.h"
#include "kernwood/states/Preferences.h"

namespace glypherytest {
namespace {

// A note form that counts its initialisations.
class CountingForm : public CAuxNote {
 public:
  // Counts before passing on to the base, so the form is still set up as usual; a count of 1 after
  // several displays shows that its window was not made again.
  void InitForm() override {
    ++inits;
    CAuxNote::InitForm();
  }
  int inits = 0;
};

// Asks the native tab control for the label, with "&" mnemonics still in it. The buffer starts
// zeroed, so a request that fails gives an empty string, and a label is cut at 63 characters.
std::string TabText(CPropertySheet* sheet, int index) {
  char text[64] = {};
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessage((HWND)sheet->GetTabControl()->m_hWnd, TCM_GETITEM, (WPARAM)index, (LPARAM)&item);
  return text;
}

using PaletteWindow = PaletteTest;

TEST_F(PaletteWindow, ShowsTheRegisteredPagesInOrderAndSelectsThem) {
  EXPECT_EQ(GetPluginVersion(), 1);
  EXPECT_EQ(InitPlugins(), 10);
  // The result is the number of registered records, not of newly added ones: the repeat gives 10
  // again, not 20 or 0.
  EXPECT_EQ(InitPlugins(), 10) << "a second call registers nothing twice";
  MakeWindow();
  EXPECT_EQ(MCMusicPage::GetMusicWnd(), wnd);
  const char* titles[] = {"&Notes", "&Accents", "&Dynamics", "&Tempo",     "Text/&Graphics",
                          "&Key",   "&Meter",   "&Clef",     "&Ornaments", "&Repeats"};
  ASSERT_EQ(wnd->GetPageCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TabText(wnd->GetSheet(), i), titles[i]) << i;
  // The registry keeps one page object per record.
  auto* record = (CPluginMusic*)CPluginMusic::GetPlugins().GetHead();
  EXPECT_EQ(record->GetMusicPage(), record->GetMusicPage());
  EXPECT_EQ(record->GetMusicPage(), wnd->GetPage(0));

  EXPECT_EQ(wnd->GetActivePage(), 0);
  const char* names[] = {"notes", "accents", "dynamics", "tempo",     "text",
                         "key",   "meter",   "clef",     "ornaments", "repeats"};
  // Counting down leaves page 0 active at the end, which the rejected indexes below rely on: 10 is
  // one past the last page, and a refused call must not move the selection.
  for (int i = 9; i >= 0; --i) {
    ASSERT_TRUE(wnd->SelectPage(i));
    EXPECT_EQ(wnd->GetActivePage(), i);
    Save(wnd->GetParentFrame()->m_hWnd, std::string("palette_") + names[i] + ".png");
  }
  EXPECT_FALSE(wnd->SelectPage(10));
  EXPECT_FALSE(wnd->SelectPage(-1));
  EXPECT_EQ(wnd->GetActivePage(), 0);
  // The sheet holds the largest page: every page fits its display area.
  CRect area;
  // Page 0 is active here, so its window rectangle serves as the display area that each page's own
  // size is compared with.
  wnd->GetPage(0)->GetWindowRect(&area);
  for (int i = 0; i < 10; ++i) {
    const CSize size = wnd->GetPage(i)->GetSize();
    EXPECT_GE(area.Width(), size.cx) << i;
    EXPECT_GE(area.Height(), size.cy) << i;
  }
}

TEST_F(PaletteWindow, ShowsAFormBelowThePagesMadeOnceAndFollowsItsSize) {
  MakeWindow();
  // Height with no form shown. The later sums are measured against it: with a form the window is
  // exactly this plus the form's height, and hiding the form must bring it back.
  const int alone = Height(wnd);
  CountingForm form;
  form.SetPage(Notes());
  MCMusicForm::SetMusicForm(&form);
  ASSERT_NE(form.m_hWnd, nullptr);
  EXPECT_EQ(form.inits, 1);
  EXPECT_EQ(form.GetParent(), wnd);
  EXPECT_TRUE(form.IsWindowVisible());
  EXPECT_EQ(Height(wnd), alone + Height(&form));
  CRect sheet, shown;
  wnd->GetSheet()->GetWindowRect(&sheet);
  form.GetWindowRect(&shown);
  // Both rectangles are in screen coordinates, so equal values mean the form starts right where
  // the sheet ends, with no gap or overlap.
  EXPECT_EQ(shown.top, sheet.bottom) << "below the pages";
  const int collapsed = Height(wnd);

  // The form resizes itself: the area follows at the next display.
  form.ShowTupletInfo(1);
  MCMusicForm::SetMusicForm(&form);
  EXPECT_GT(Height(wnd), collapsed);
  EXPECT_EQ(Height(wnd), alone + Height(&form));
  Save(wnd->GetParentFrame()->m_hWnd, "palette_form_area.png");
  form.ShowTupletInfo(0);
  MCMusicForm::SetMusicForm(&form);
  EXPECT_EQ(Height(wnd), collapsed);
  // Hidden and shown again: the same window, no second InitForm.
  MCMusicForm::SetMusicForm(nullptr);
  EXPECT_FALSE(form.IsWindowVisible());
  EXPECT_EQ(Height(wnd), alone);
  EXPECT_EQ(wnd->GetShownForm(), nullptr);
  MCMusicForm::SetMusicForm(&form);
  EXPECT_EQ(form.inits, 1);
  EXPECT_TRUE(form.IsWindowVisible());
  // The form lives on this test's stack, while the fixture is torn down after the test body.
  // Taking the form off and closing the window first keeps the palette from holding a destroyed
  // form.
  MCMusicForm::SetMusicForm(nullptr);
  CloseWindow();
}

TEST_F(PaletteWindow, InsertModeTakesTheSymbolPagesElement) {
  MakeWindow();
  CPageNotes* notes = Notes();
  EXPECT_EQ(SCMode::GetEvent(), nullptr) << "select mode";
  Click(notes, IDC_NOTE_QUARTER);
  EXPECT_EQ(SCMode::GetMode(), 1502) << "the choice enters insert mode";
  EXPECT_EQ(SCMode::GetEventType(), 37);
  EXPECT_EQ(MCMusicPage::GetSymbolPage(), notes);
  ECBase* element = SCMode::GetEvent();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetEventId(), 37);
  EXPECT_FLOAT_EQ(Quarters(element->GetDuration()), 1.0f);
  Drop(element);
  SCMode(1500).DoState();
  EXPECT_EQ(SCMode::GetEvent(), nullptr) << "outside insert mode no element is made";
  // Gone with its window: no function is left pointing at it.
  CloseWindow();
  // The function pointer is static and outlives the window; if it stayed set, the next request for
  // an element would call into a destroyed palette.
  EXPECT_EQ(SCMode::s_pEventFunc, nullptr);
  EXPECT_EQ(MCMusicPage::GetMusicWnd(), nullptr);
}

TEST_F(PaletteWindow, HandsStatesToThePagesAndFollowsTheActiveDocument) {
  MakeWindow();
  // Starts away from page 0, so that the switch made by the recording state can be seen.
  ASSERT_TRUE(wnd->SelectPage(2));
  SCFile record(3304);
  wnd->OnUpdate(3304, &record);
  EXPECT_EQ(wnd->GetActivePage(), 0) << "recording brings the notes page forward";
  wnd->OnUpdate(3304, nullptr);

  SCMode(1502).DoState();
  MCHotKey key;
  key.SetInput(VK_RIGHT, FALSE, FALSE, FALSE);
  SCHotKey hot(5002);
  hot.SetHotKey(&key);
  wnd->OnUpdate(5002, &hot);
  EXPECT_EQ(CPageNotes::ChosenValue(), 18435u) << "a hot key with nothing chosen: the half note";

  // Without a document every button is disabled; with one, enabled again.
  MCOpusDoc::SetActiveDoc(nullptr);
  // Changing the active document is followed by an update sent by hand, here and below, because
  // the pages adjust their buttons when the update reaches them.
  wnd->OnUpdate(1303, nullptr);
  for (int i = 0; i < wnd->GetPageCount(); ++i) {
    wnd->SelectPage(i);
    // Walks the page's direct children through the sibling chain, whatever their ids; GetWindow
    // returns null after the last one.
    for (HWND child = ::GetWindow(wnd->GetPage(i)->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      EXPECT_FALSE(::IsWindowEnabled(child)) << i << " " << ::GetDlgCtrlID(child);
  }
  Save(wnd->GetParentFrame()->m_hWnd, "palette_without_document.png");
  MCOpusDoc::SetActiveDoc(doc);
  wnd->OnUpdate(1700, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(wnd->GetPage(8)->m_hWnd, 18851)));
}

TEST_F(PaletteWindow, RemembersWhereItFloats) {
  MakeWindow();
  CWnd* floating = wnd->GetParentFrame();
  ASSERT_NE(floating, nullptr);
  // SWP_NOSIZE makes the two zeros for the size ignored: only the frame's position changes.
  floating->SetWindowPos(nullptr, 123, 145, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The position is read from the preferences only after closing. The default of -1 differs from
  // both coordinates, so a value that was not stored would show up.
  CloseWindow();
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor", "x", -1), 123);
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor", "y", -1), 145);
  MakeWindow();
  CRect r;
  wnd->GetParentFrame()->GetWindowRect(&r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 145);
}

}  // namespace
}  // namespace glypherytest
