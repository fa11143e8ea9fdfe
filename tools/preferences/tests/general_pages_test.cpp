// The pages of the general category: what each reads from a fresh profile,
// what it writes after a change, its ranges and its buttons.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <fstream>

#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCRegistry.h"
#include "interface/registry/MCUtilities.h"
#include "platform/dialogs.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// The same number goes into the string table and into the CPluginView record, which ties the view
// to its name.
const UINT kViewString = 31901;
// The ampersand is part of the name and stays in the profile key, so the test below reads
// "\PlugIns\Views\&Test View".
const PfStringEntry kTestStrings[] = {{kViewString, "&Test View"}};

// Adds a template folder to the fresh profile. It lies beside the test program and not in m_dir,
// so the base class does not remove it; it is deleted before and after each test, and a test that
// creates no file starts without templates.
class GeneralPagesTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    m_templates = QCoreApplication::applicationDirPath().toStdString() + "/Templates";
    std::filesystem::remove_all(m_templates);
  }
  void TearDown() override {
    std::filesystem::remove_all(m_templates);
    PrefsTest::TearDown();
  }
  // Makes the folder on first use, so a test that never calls this runs with no folder at all. The
  // single byte of content is a filler: the tests look only at file names.
  void Template(const char* name) {
    std::filesystem::create_directories(m_templates);
    std::ofstream(m_templates + "/" + name) << "x";
  }
  // Runs the general sheet on a page; the action gets the page's window
  // and the sheet's window.
  void OnPage(int page, std::function<void(HWND, HWND)> act) {
    // The sheet opens on the page whose index is stored under this key, so it must be written
    // before the sheet runs.
    SaveIntPreference("Settings", "General Preferences", page);
    CPrefsWnd sheet(0);
    // The page is looked up inside the action because its window exists only while the modal run
    // goes on. The action has to close the sheet, or DoModal does not return.
    RunSheet(sheet, [&](HWND h) { act(ActivePage(sheet), h); });
  }
  std::string m_templates;
};

TEST_F(GeneralPagesTest, GeneralPageReadsAndWritesItsKeys) {
  // Two names should be listed and two passed over. The extension counts in either case, while a
  // leading "~" and another extension keep a file out.
  Template("Jazz Band.QZT");
  Template("Strings.qzt");
  Template("~Jazz Band.QZT");
  Template("notes.txt");
  RegisterStringTable("PrefsTestViews", kTestStrings, std::size(kTestStrings));
  // View records live as long as the process (removing one does nothing).
  static CPluginView view(nullptr, nullptr, nullptr, 0, kViewString, 1000);
  // The comma expression makes AddPlugin the initializer of a static, so the view is added once
  // per process even if the test is repeated, and the count of one row below still holds.
  static const bool added = (CPluginView::AddPlugin(&view), true);
  (void)added;
  // Filled while the sheet runs and compared after it has closed.
  std::vector<std::string> templates, shown;
  OnPage(0, [&](HWND page, HWND sheet) {
    HWND combo = ::GetDlgItem(page, IDC_PREFS_TEMPLATE);
    for (int i = 0; i < (int)::SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) {
      char text[64] = {};
      ::SendMessage(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
      templates.push_back(text);
    }
    char selected[64] = {};
    ::GetWindowText(combo, selected, sizeof selected);
    // The order is that of the expected list below: new file box, selected template, follow box,
    // play notes box, undo levels, and whether the template list is enabled.
    shown = {std::to_string(Check(page, IDC_PREFS_AUTONEW)),
             selected,
             std::to_string(Check(page, IDC_PREFS_FOLLOW)),
             std::to_string(Check(page, IDC_PREFS_PLAYNOTES)),
             TextOf(page, IDC_PREFS_UNDOLEVELS),
             std::to_string(::IsWindowEnabled(combo))};
    HWND views = ::GetDlgItem(page, IDC_PREFS_VIEWS);
    EXPECT_EQ(::SendMessage(views, LVM_GETITEMCOUNT, 0, 0), 1);
    // No view marked: documents open in the first one, which shows ticked.
    EXPECT_EQ(::SendMessage(views, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), (LRESULT)INDEXTOSTATEIMAGEMASK(2));
    Shot(sheet, "prefs_page_general");
    // Check the view, clear the playback boxes; no template chosen: the
    // first is stored.
    LVITEM item{};
    // The mask limits the change to the state image, so selection and focus of the row stay as
    // they are. Image 2 is the ticked box and image 1 the empty one.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(2);
    ::SendMessage(views, LVM_SETITEMSTATE, 0, (LPARAM)&item);
    Click(page, IDC_PREFS_FOLLOW);
    Click(page, IDC_PREFS_PLAYNOTES);
    ::SetDlgItemText(page, IDC_PREFS_UNDOLEVELS, "0");
    // Clicked last: the box starts ticked, so this clears it, and that disables the template list
    // checked next.
    Click(page, IDC_PREFS_AUTONEW);
    EXPECT_FALSE(::IsWindowEnabled(combo)) << "the template only with a new file";
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW)));
    Click(sheet, IDOK);
  });
  EXPECT_EQ(templates, (std::vector<std::string>{"Jazz Band", "Strings"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "", "1", "1", "10", "1"}))
      << "no \"Single Staff\" file: no selection";
  // The default of -1 tells a stored 0 from a key that was never written; the checks below use it
  // in the same way.
  EXPECT_EQ(LoadIntPreference("Settings\\New", "AutoNew", -1), 0);
  // Nothing was selected in the list, yet OK stores its first entry, without the extension.
  EXPECT_EQ(LoadStringPreference("Settings\\New", "AutoTemplate", "?"), "Jazz Band");
  EXPECT_EQ(LoadIntPreference("\\PlugIns\\Views\\&Test View", "Visible", -1), 1);
  EXPECT_EQ(LoadIntPreference("Settings", "FollowScore", -1), 0);
  EXPECT_EQ(LoadIntPreference("Settings", "PlayNotes", -1), 0);
  EXPECT_EQ(LoadIntPreference("Settings", "UndoLevels", -1), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GeneralPagesTest, GeneralPageRefusesTooManyUndoLevelsAndMissingTemplates) {
  // Declared outside the action so that the result of the refused OK can be checked after the
  // sheet is gone.
  bool open = false;
  OnPage(0, [&](HWND page, HWND sheet) {
    // SetUp removed the template folder, so the message has already been shown by the time the
    // action runs.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"No music templates were found!\n"}));
    // Emptied so that the count after the next OK covers the range message alone.
    Boxes().clear();
    ::SetDlgItemText(page, IDC_PREFS_UNDOLEVELS, "1001");
    // The first OK is refused at 1001 and leaves the sheet open; the second, at 1000, is accepted
    // and ends the modal run. The previous test stores 0, so both ends of the range are covered.
    Click(sheet, IDOK);
    open = ::IsWindowVisible(sheet);
    EXPECT_EQ(Boxes().size(), 1u) << "the range message";
    ::SetDlgItemText(page, IDC_PREFS_UNDOLEVELS, "1000");
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(LoadIntPreference("Settings", "UndoLevels", -1), 1000);
  EXPECT_EQ(LoadStringPreference("Settings\\New", "AutoTemplate", "?"), "Single Staff") << "kept without templates";
}

TEST_F(GeneralPagesTest, WorkspacePageStoresNoImageAndTheBoxes) {
  std::vector<std::string> shown;
  OnPage(1, [&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_IMAGES);
    char first[64] = {};
    ::SendMessage(list, LB_GETTEXT, 0, (LPARAM)first);
    shown = {first, std::to_string(Check(page, IDC_PREFS_SHRINK_PALETTE)),
             std::to_string(Check(page, IDC_PREFS_SHRINK_INSPECTOR)),
             std::to_string(Check(page, IDC_PREFS_HIDE_INSPECTOR))};
    // Taken before any change, so the picture shows the fresh profile. LB_SETCURSEL sends no
    // LBN_SELCHANGE to the parent, so the notification is sent by hand after it.
    Shot(sheet, "prefs_page_workspace");
    ::SendMessage(list, LB_SETCURSEL, 0, 0);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_PREFS_IMAGES, LBN_SELCHANGE), (LPARAM)list);
    // The three clicks turn the fresh states 0, 0, 1 into 1, 1, 0, which the Components keys below
    // must hold.
    Click(page, IDC_PREFS_SHRINK_PALETTE);
    Click(page, IDC_PREFS_SHRINK_INSPECTOR);
    Click(page, IDC_PREFS_HIDE_INSPECTOR);
    Click(sheet, IDOK);
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"<None>", "0", "0", "1"}));
  // No image is stored as -1, so the default here is 0: a missing key would then fail the check.
  // The module name is stored as well, although no picture of it is used.
  EXPECT_EQ(LoadIntPreference("Settings\\Background", "Image", 0), -1);
  EXPECT_EQ(LoadStringPreference("Settings\\Background", "Module", "?"), "Wallpaper.DLL");
  EXPECT_EQ(LoadIntPreference("Components\\Brightmoor", "AutoCollapse", -1), 1);
  EXPECT_EQ(LoadIntPreference("Components\\Inspector", "AutoCollapse", -1), 1);
  EXPECT_EQ(LoadIntPreference("Components\\Inspector", "AutoHide", -1), 0);
}

// The wallpapers the build draws into the "Wallpaper" folder beside the
// program are listed by name (the page listed only "<None>"), the chosen one
// is previewed, and the choice is kept in the profile and shown again.
TEST_F(GeneralPagesTest, WorkspacePageListsPreviewsAndKeepsTheBuiltWallpapers) {
  const std::string root = QCoreApplication::applicationDirPath().toStdString() + "/..";
  // Asserted before the resource root is changed: without the built pictures the remaining checks
  // would mean nothing.
  ASSERT_TRUE(std::filesystem::exists(root + "/Wallpaper/Strings.txt")) << "made by the build";
  // The root outlives the test, so it is put back to nullptr at the end; otherwise later tests
  // would list these wallpapers too.
  MCSetResourceRoot(root.c_str());
  // The preview's colour halfway down, at the middle and near the right edge.
  auto centre = [](HWND window, bool right = false) {
    const QImage shot = PfGrabWindow(window);
    // A failed grab gives an invalid colour, which reads as black and so fails the colour checks
    // instead of reading outside an image.
    return shot.isNull() ? QColor() : shot.pixelColor(right ? shot.width() - 6 : shot.width() / 2, shot.height() / 2);
  };
  std::vector<std::string> names;
  QColor first, chosen, edge;
  std::string selected;
  OnPage(1, [&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_IMAGES);
    for (int i = 0; i < (int)::SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[64] = {};
      ::SendMessage(list, LB_GETTEXT, i, (LPARAM)text);
      names.push_back(text);
    }
    char text[64] = {};
    ::SendMessage(list, LB_GETTEXT, ::SendMessage(list, LB_GETCURSEL, 0, 0), (LPARAM)text);
    selected = text;
    // Sampled before the click, so it shows the default picture.
    first = centre(::GetDlgItem(page, IDC_PREFS_PREVIEW));
    // A click on "Parchment" chooses it and previews it.
    const int index = (int)::SendMessage(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "Parchment");
    // The click needs a point inside the row: 10 pixels from its left edge and halfway between its
    // top and bottom, in the list's client coordinates.
    RECT item{};
    ::SendMessage(list, LB_GETITEMRECT, index, (LPARAM)&item);
    // A real mouse event, so the list itself changes its selection and notifies the page; no
    // message is sent by hand as in the test above.
    QTest::mouseClick(PfClientWidget(list), Qt::LeftButton, {}, QPoint(item.left + 10, (item.top + item.bottom) / 2));
    // Lets the pending repaint run before the preview is grabbed; otherwise the old picture could
    // still be sampled.
    PfUiProcessPending();
    chosen = centre(::GetDlgItem(page, IDC_PREFS_PREVIEW));
    edge = centre(::GetDlgItem(page, IDC_PREFS_PREVIEW), true);
    Shot(sheet, "prefs_page_workspace_wallpaper");
    Click(sheet, IDOK);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"<None>", "Blue Notes", "Parchment", "Piano Keys", "Staff Paper"}));
  EXPECT_EQ(selected, "Staff Paper") << "the first picture, the default";
  EXPECT_EQ(first, QColor(92, 104, 128)) << "its ground in the preview";
  // The tolerance allows for a picture that is not one flat colour: red may lie between 212 and
  // 240.
  EXPECT_NEAR(chosen.red(), 226, 14);
  EXPECT_NEAR(chosen.green(), 211, 14);
  EXPECT_NEAR(chosen.blue(), 174, 14);
  // Near the right edge the same colour must appear; a picture drawn once and too small to reach
  // it would fail here.
  EXPECT_NEAR(edge.red(), 226, 14) << "tiled over the whole preview";
  EXPECT_NEAR(edge.blue(), 174, 14);
  // The stored value is the picture's id, not its row: "Parchment" is in row 2 of the list but has
  // the id 0x6001, which is 24577.
  EXPECT_EQ(LoadIntPreference("Settings\\Background", "Image", 0), 0x6001);
  EXPECT_EQ(LoadStringPreference("Settings\\Background", "Module", "?"), "Wallpaper.DLL");
  // Shown again as kept.
  OnPage(1, [&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_IMAGES);
    char text[64] = {};
    ::SendMessage(list, LB_GETTEXT, ::SendMessage(list, LB_GETCURSEL, 0, 0), (LPARAM)text);
    selected = text;
    // Cancel is enough, as this run only reads what the first one stored.
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(selected, "Parchment");
  MCSetResourceRoot(nullptr);
}

// A module's damaged names file lists what it reads: lines not of the form
// "<id> <name>" are passed over, and the list stops at the first id missing.
TEST_F(GeneralPagesTest, WorkspacePageReadsOnlyWholeNameLinesOfAModule) {
  // Placed inside the profile folder, so the base class removes it with the rest.
  const std::string root = m_dir + "/modules";
  std::filesystem::create_directories(root + "/Damaged");
  // Binary mode keeps the line ends and the odd bytes exactly as written. Id 24576 gives "First",
  // without its carriage return. For 24577 the malformed lines are skipped and the whole one gives
  // "Second". Id 24578 is missing, so the list ends there and 24579 is not reached.
  std::ofstream(root + "/Damaged/Strings.txt", std::ios::binary) << "24576 First\r\n"
                                                                 << "24577\n"             // no name
                                                                 << "x24577 Bad\n"        // no number
                                                                 << "24577 Second\x01\n"  // a control character
                                                                 << "24577 Second\n"
                                                                 << std::string(300, 'y') << "\n"
                                                                 << "24579 After a gap\n"
                                                                 << std::string("\0\xff\xfe", 3);
  MCSetResourceRoot(root.c_str());
  // The module is stored with its extension, while its names file is read from the folder
  // "Damaged" under the resource root.
  SaveStringPreference("Settings\\Background", "Module", "Damaged.DLL");
  std::vector<std::string> names;
  OnPage(1, [&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_IMAGES);
    for (int i = 0; i < (int)::SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[64] = {};
      ::SendMessage(list, LB_GETTEXT, i, (LPARAM)text);
      names.push_back(text);
    }
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"<None>", "First", "Second"}));
  MCSetResourceRoot(nullptr);
}

// Answers the common dialogs in place of the user: TRUE stands for OK and FALSE for Cancel. The
// kind is checked before the cast because the type behind the record depends on it.
BOOL PickOrange(const char* kind, void* record) {
  if (std::string(kind) != "colour") return FALSE;
  static_cast<CHOOSECOLOR*>(record)->rgbResult = RGB(255, 136, 0);
  return TRUE;
}

TEST_F(GeneralPagesTest, WorkspaceColourWellsShowAndStoreTheColours) {
  std::vector<int> shown;
  bool modified = false;
  // The hook stays in force until it is replaced, so the previous one is kept and put back after
  // the sheet has closed.
  PfCommonDialogHook previous = PfSetCommonDialogHook(PickOrange);
  OnPage(1, [&](HWND page, HWND sheet) {
    auto* workspace = dynamic_cast<CPrefsPgWorkspace*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(workspace, nullptr);
    Shot(sheet, "prefs_page_workspace_colours");
    // The click opens the colour dialog, which the hook answers at once, so the new colour is set
    // when Click returns.
    Click(page, IDC_PREFS_HIGHLIGHT_COLOR);
    modified = ::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW));
    Click(sheet, IDOK);
  });
  PfSetCommonDialogHook(previous);
  EXPECT_TRUE(modified);
  // This colour was not touched, yet OK writes it too, with its default of pure red: RGB(255, 0,
  // 0) is 255.
  EXPECT_EQ(LoadIntPreference("Settings\\Color", "Selection", -1), 255);
  // Red is the lowest byte of a colour value, so this is 255 + 136 * 256 = 35071.
  EXPECT_EQ(LoadIntPreference("Settings\\Color", "Highlight", -1), (int)RGB(255, 136, 0));
}

TEST_F(GeneralPagesTest, ResetWarningsAsksAndDeletesOnlyOnYes) {
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    // Written anew in each pass, since the pass answered with Yes deletes it.
    SaveIntPreference(MC_SECTION_WARNINGS, "52002", 1);
    BoxAnswer() = answer;
    Boxes().clear();
    OnPage(1, [&](HWND page, HWND sheet) {
      Click(page, IDC_PREFS_RESET_WARNINGS);
      // The deletion takes place at the click and does not wait for OK. That is why the sheet can
      // be cancelled next and the key is still gone after Yes.
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW))) << "not a change of the page";
      Click(sheet, IDCANCEL);
    });
    // Asserted, as the next line takes the first element.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("reactivates display of all warning dialogs"), std::string::npos);
    // Reading back the default of -1 means the key is gone; after No the stored 1 is still there.
    EXPECT_EQ(LoadIntPreference(MC_SECTION_WARNINGS, "52002", -1), answer == IDYES ? -1 : 1);
  }
}

TEST_F(GeneralPagesTest, SavePageWritesInvertedObeyBoxesAndChecksThePeriod) {
  std::vector<int> shown;
  OnPage(2, [&](HWND page, HWND sheet) {
    for (int id : {IDC_PREFS_BACKUP, IDC_PREFS_PROMPT_QZM, IDC_PREFS_AUTOSAVE, IDC_PREFS_AUTOSAVE_NEW,
                   IDC_PREFS_OBEY_TRACKSTATE, IDC_PREFS_OBEY_FILTERS, IDC_PREFS_OBEY_REPEATS})
      shown.push_back(Check(page, id));
    shown.push_back(std::stoi(TextOf(page, IDC_PREFS_AUTOSAVE_PERIOD)));
    Shot(sheet, "prefs_page_save");
    // Each control marks the page changed.
    for (int id : {IDC_PREFS_BACKUP, IDC_PREFS_OBEY_TRACKSTATE}) {
      ::EnableWindow(::GetDlgItem(sheet, ID_APPLY_NOW), FALSE);
      // Apply was disabled by hand just before, so only this click can have enabled it again;
      // without that the second control would pass on the strength of the first.
      Click(page, id);
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW))) << id;
    }
    // The values just outside the range of 1 to 1440; each must give one message and leave the
    // sheet open.
    for (const char* refused : {"0", "1441"}) {
      Boxes().clear();
      ::SetDlgItemText(page, IDC_PREFS_AUTOSAVE_PERIOD, refused);
      Click(sheet, IDOK);
      EXPECT_TRUE(::IsWindowVisible(sheet)) << refused;
      EXPECT_EQ(Boxes().size(), 1u) << refused;
    }
    ::SetDlgItemText(page, IDC_PREFS_AUTOSAVE_PERIOD, "1440");
    // Clearing the box disables the period's edit, but the 1440 typed before is still stored on
    // OK.
    Click(page, IDC_PREFS_AUTOSAVE);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_PREFS_AUTOSAVE_PERIOD)));
    Click(sheet, IDOK);
  });
  // Backup, prompt and autosave are on, autosave of new files and track state are off, filters and
  // repeats are on, and the period is 10.
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 10}));
  EXPECT_EQ(LoadIntPreference("Settings\\Save", "CreateBackup", -1), 0);
  EXPECT_EQ(LoadIntPreference("Settings\\Save", "AutoSave", -1), 0);
  EXPECT_EQ(LoadIntPreference("Settings\\Save", "AutoSavePeriod", -1), 1440);
  // The keys say "Ignore" where the boxes say obey, so a ticked box is stored as 0. The track
  // state box became ticked by the click above, and the other two were ticked from the start.
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Save", "Ignore Track State", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Save", "Ignore Filters", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Save", "Ignore Repeats", -1), 0);
}

}  // namespace
