// The preference sheet: its pages in registry order, the remembered page,
// the broadcast after OK and Apply, the page menu, and the image control.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// Plays the user of the preference sheet and checks what is left behind: page captions, stored
// preferences, the codes the host recorded, or pixels. Tests that need an open dialog pass a
// lambda to RunSheet, which clicks and reads while the sheet is up; captured variables carry the
// findings to the checks after it closes. Tests interested just in the page list build a CPrefsWnd
// with a category number and read Captions without running it. The image control is tested apart
// from the sheet, in a plain parent window.
std::vector<std::string> Captions(CPrefsWnd& sheet) {
  std::vector<std::string> captions;
  for (int i = 0; i < sheet.GetPageCount(); ++i) captions.push_back((const char*)sheet.GetPage(i)->m_strCaption);
  return captions;
}

class SheetTest : public PrefsTest {};

TEST_F(SheetTest, InitPrefsRegistersThePagesAndReadsColourAndUndoDepth) {
  // Both starting values differ from every value expected below, so an InitPrefs that left them
  // alone would fail.
  SCSelection::s_color = 1;
  MCCommandMgr::SetUndoLevels(3);
  EXPECT_EQ(InitPrefs(), 9);
  // A COLORREF keeps red in its lowest byte, so 255 is pure red, the colour expected while this
  // test has stored none.
  EXPECT_EQ(SCSelection::s_color, (COLORREF)255);
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 10);
  // Called again, nothing is registered twice.
  CPrefsWnd general(0);
  EXPECT_EQ(Captions(general), (std::vector<std::string>{"General", "Workspace", "Save"}));
  SaveIntPreference("Settings\\Color", "Selection", 0x123456);
  SaveIntPreference("Settings", "UndoLevels", 25);
  InitPrefs();
  EXPECT_EQ(SCSelection::s_color, (COLORREF)0x123456);
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 25);
}

// A page of another library, registered after this library's.
class LaterPage : public MCPrefsPage {
  DECLARE_DYNCREATE(LaterPage)
 public:
  // Borrows the Save page's dialog template; the caption is what tells the two apart in the list.
  LaterPage() : MCPrefsPage(IDD_PREFS_SAVE) { m_strCaption = "Later"; }
};
IMPLEMENT_DYNCREATE(LaterPage, MCPrefsPage)

TEST_F(SheetTest, SequencerTabsInOrderWithTiesInRegistrationOrder) {
  // Records live as long as the process (removing one does nothing): the
  // later page stays in the sequencer's category for the tests after this.
  static CPluginPrefs later(RUNTIME_CLASS(LaterPage), 1, 45);
  // As the initialiser of a static, the registration runs once even when the test is repeated in
  // one process. The record is static too, because AddPlugin is given its address.
  static const bool added = (CPluginPrefs::AddPlugin(&later), true);
  (void)added;
  {
    // The record carries 1, the category this sheet is built with, and 45. Registered last yet
    // listed fifth, it shows that the number decides the place before the order of registration
    // does.
    CPrefsWnd sheet(1);
    EXPECT_EQ(Captions(sheet), (std::vector<std::string>{"MIDI Out", "MIDI In", "MIDI Thru", "WAV Audio", "Later",
                                                         "Metronome", "Sync"}));
  }
  CPrefsWnd notation(3);
  EXPECT_EQ(notation.GetPageCount(), 0) << "no page of this library";
}

TEST_F(SheetTest, CaptionAndRememberedPagePerCategory) {
  // The rows share one profile and depend on their order: the first picks page 2 and closes with
  // OK, so the second must open on 2; that one picks 1 and cancels, and the third must still open
  // on 1. The last two rows overwrite the stored index with one outside the three pages and expect
  // page 0.
  struct Case {
    const char* how;
    int stored;    // written before the run, -100 for none
    int expected;  // the page the sheet opens on
    int pick;      // the page chosen before closing
    int button;
  } cases[] = {
      {"fresh profile", -100, 0, 2, IDOK},
      {"closed with OK on the third page", -100, 2, 1, IDCANCEL},
      {"closed with Cancel on the second page", -100, 1, 1, IDOK},
      {"index past the pages", 7, 0, 0, IDOK},
      {"negative index", -3, 0, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.stored != -100) SaveIntPreference("Settings", "General Preferences", c.stored);
    CPrefsWnd sheet(0);
    // No page has index -1, so the check also fails when the lambda never ran.
    int opened = -1;
    std::string caption;
    EXPECT_EQ(RunSheet(sheet,
                       [&](HWND h) {
                         char text[64] = {};
                         ::GetWindowText(h, text, sizeof text);
                         caption = text;
                         opened = sheet.GetActiveIndex();
                         EXPECT_TRUE(::IsWindowVisible(ActivePage(sheet)));
                         sheet.SetActivePage(c.pick);
                         Click(h, c.button);
                       }),
              c.button);
    EXPECT_EQ(caption, "General Preferences");
    EXPECT_EQ(opened, c.expected);
    // Checked for the Cancel rows as well: the remembered page is not among the things Cancel
    // discards.
    EXPECT_EQ(LoadIntPreference("Settings", "General Preferences", -1), c.pick);
  }
  // Help is not offered.
  CPrefsWnd sheet(0);
  bool help = true;
  RunSheet(sheet, [&](HWND h) {
    help = ::IsWindowVisible(::GetDlgItem(h, IDHELP));
    Shot(h, "prefs_sheet_general");
    Click(h, IDCANCEL);
  });
  EXPECT_FALSE(help);
}

TEST_F(SheetTest, ApplyAndOkBroadcastTheChangeCancelNothing) {
  {
    CPrefsWnd sheet(0);
    RunSheet(sheet, [&](HWND h) {
      sheet.SetActivePage(2);
      // The box starts ticked, so one click makes Apply store 0.
      Click(ActivePage(sheet), IDC_PREFS_BACKUP);
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, ID_APPLY_NOW)));
      Click(h, ID_APPLY_NOW);
      // Pending messages are run before the host's codes are read, so a posted broadcast has
      // arrived.
      PfUiProcessPending();
      EXPECT_EQ(m_host->codes, (std::vector<int>{1600}));
      EXPECT_EQ(LoadIntPreference("Settings\\Save", "CreateBackup", -1), 0);
      Click(h, IDOK);
    });
    // OK broadcasts a second time although nothing was changed after Apply.
    EXPECT_EQ(m_host->codes, (std::vector<int>{1600, 1600}));
  }
  // Clearing the codes and putting the key back to 1 makes a broadcast or a write by the cancelled
  // sheet visible.
  m_host->codes.clear();
  SaveIntPreference("Settings\\Save", "CreateBackup", 1);
  {
    CPrefsWnd sheet(0);
    RunSheet(sheet, [&](HWND h) {
      sheet.SetActivePage(2);
      Click(ActivePage(sheet), IDC_PREFS_BACKUP);
      Click(ActivePage(sheet), IDC_PREFS_OBEY_REPEATS);
      Click(h, IDCANCEL);
    });
    EXPECT_TRUE(m_host->codes.empty());
    EXPECT_EQ(LoadIntPreference("Settings\\Save", "CreateBackup", -1), 1);
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Save", "Ignore Repeats", -1), 0);
  }
}

TEST_F(SheetTest, PageMenuListsTheTabsAndSwitches) {
  CPrefsWnd sheet(0);
  std::vector<std::string> items;
  std::vector<bool> checked;
  int after = -1;
  RunSheet(sheet, [&](HWND h) {
    sheet.SetActivePage(1);
    // Queued before the menu is asked for, because an open menu can hold up the sending code until
    // it closes; the callback then runs from the event loop with the popup on screen.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      for (QAction* a : menu->actions()) {
        items.push_back(a->text().toStdString());
        checked.push_back(a->isChecked());
      }
      // Return triggers the highlighted entry, so "Save" has to be made active first.
      for (QAction* a : menu->actions())
        if (a->text() == "Save") menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    ::SendMessage(h, WM_CONTEXTMENU, (WPARAM)h, MAKELPARAM(50, 50));
    PfUiProcessPending();
    after = sheet.GetActiveIndex();
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(items, (std::vector<std::string>{"General", "Workspace", "Save"}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(after, 2);
}

TEST_F(SheetTest, MiniImageDrawsItsPictureInASunkenFrame) {
  // A 40 x 30 picture: blue with a red pixel at (2, 2), the first pixel
  // shown inside the frame.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  picture.setPixelColor(2, 2, QColor(255, 0, 0));
  const std::string file = m_dir + "/mini.bmp";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "BMP"));
  const UINT id = 31777;
  ASSERT_TRUE(MCBitmapResources::RegisterFile(MAKEINTRESOURCE(id), file.c_str()));

  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "Parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
  HWND statik = ::CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 50, parent.m_hWnd,
                                 (HMENU)(INT_PTR)100, nullptr, nullptr);
  ASSERT_NE(statik, nullptr);
  CMiniImage image;
  ASSERT_TRUE(image.SubclassWindow(statik));
  // Lets outstanding paints finish, saves a picture of the control and reads it back for pixel
  // checks.
  auto grab = [&](const char* name) {
    PfUiProcessPending();
    Shot(statik, name);
    return QImage(QString::fromStdString(uitest::Artifact((std::string(name) + ".png").c_str())));
  };
  QImage empty = grab("prefs_miniimage_empty");
  ASSERT_FALSE(empty.isNull());
  const COLORREF sys = ::GetSysColor(COLOR_APPWORKSPACE);
  // COLORREF and QRgb order their channels differently, so the colour is taken apart and rebuilt.
  const QRgb work = qRgb(GetRValue(sys), GetGValue(sys), GetBValue(sys));
  // (30, 25) is the middle of the 60 x 50 control, while (1, 1) lies in its frame.
  EXPECT_EQ(empty.pixel(30, 25), work);
  EXPECT_NE(empty.pixel(1, 1), work) << "the sunken edge";

  image.SetImage((int)id);
  ASSERT_NE(image.GetImage(), nullptr);
  QImage shown = grab("prefs_miniimage_picture");
  // The red pixel keeps its position, so the picture is drawn unscaled from the control's corner
  // with the frame over its edge. The middle (30, 25) still falls inside the 40 x 30 picture.
  EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(30, 25), qRgb(0, 0, 255));
  EXPECT_NE(shown.pixel(1, 1), qRgb(0, 0, 255));

  // A picture that does not load draws nothing more than the frame.
  image.SetImage(31778);
  // An image object exists even for an id nothing was registered under; its 0 x 0 size shows the
  // failed load.
  ASSERT_NE(image.GetImage(), nullptr);
  EXPECT_EQ(image.GetImage()->GetDimensions(), CSize(0, 0));
  grab("prefs_miniimage_missing");
  image.SetImage(-1);
  EXPECT_EQ(image.GetImage(), nullptr);
  EXPECT_EQ(grab("prefs_miniimage_none").pixel(30, 25), work);
  // Destroying the parent also destroys the child static, so the image lets go of that window
  // first.
  image.UnsubclassWindow();
  parent.DestroyWindow();
  MCBitmapResources::Unregister(MAKEINTRESOURCE(id));
}

}  // namespace
