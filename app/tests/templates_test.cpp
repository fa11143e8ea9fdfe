// The template list, New and Save As Template, driven through their controls
// on a folder of template files.
#include "app/DocResources.h"
#include "app/TemplateDialogs.h"
#include "dialog_support.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// Lays out five files of which three are templates to list. "Piano.QZT" tests the extension in
// capitals, "~Piano.qzt" a backup, "Lead~Sheet.qzt" a tilde that is not at the start and so does
// not make a backup, and "notes.txt" another kind of file.
class TemplatesTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    folder = Path("Templates");
    mkdir(folder.c_str(), 0755);
    // The contents do not matter to these dialogs; the length of 8 does, as the save test uses it
    // to see that a file was not overwritten.
    for (const char* name : {"Single Staff.qzt", "Piano.QZT", "~Piano.qzt", "Lead~Sheet.qzt", "notes.txt"})
      doctest::WriteFile(folder + "/" + name, doctest::Bytes(8, 0));
  }
  std::string folder;
};

}  // namespace

TEST_F(TemplatesTest, NewListsTemplatesAndOpensOnTheLastOne) {
  PfWriteProfileString("Settings\\New", "Template", "piano");
  CNewDialog dialog;
  dialog.SetFolder(folder.c_str());
  std::vector<std::string> items;
  std::string selected;
  // firstTop starts at -1 so that a step that never ran cannot pass for the expected 0.
  int firstTop = -1, stripPixels = 0;
  INT_PTR result =
      RunModal(dialog, [&] { return dialog.DoModal(); },
               {[&](HWND h) {
                  items = ItemTexts(h, IDC_NEW_LIST);
                  // The index counts in the list's own order, so the name is looked up now, before
                  // items is sorted for the comparison. With no selection the index is negative
                  // and must not be used.
                  const int at = SelectedItem(h, IDC_NEW_LIST);
                  selected = at >= 0 ? items[(size_t)at] : "";
                },
                [&](HWND h) {
                  Screenshot(h, "new_dialog");
                  // A list of names has no column header: the
                  // first name is at the top, on the list's colour.
                  HWND list = ::GetDlgItem(h, IDC_NEW_LIST);
                  // LVM_GETITEMRECT reads which rectangle is wanted from the left field and then
                  // overwrites it, so LVIR_BOUNDS has to be put there before the message is sent.
                  RECT first{LVIR_BOUNDS, 0, 0, 0};
                  ::SendMessage(list, LVM_GETITEMRECT, 0, (LPARAM)&first);
                  firstTop = first.top;
                  RECT outer, client;
                  ::GetWindowRect(list, &outer);
                  ::GetClientRect(list, &client);
                  POINT origin{0, 0};
                  ::ClientToScreen(list, &origin);
                  // The grab covers the whole window, border included. The distance from its
                  // corner to the client origin is cut away: with the window at 100 and the client
                  // area at 102, the copy starts at 2.
                  const QImage shot =
                      PfGrabWindow(list).copy(origin.x - outer.left, origin.y - outer.top, client.right, client.bottom);
                  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
                  // Samples the top six rows in the right half, away from the start of the names,
                  // at every third column. A client width of 200 gives x from 100 to 196, 33
                  // columns and 198 pixels, all of which must have the window colour.
                  for (int x = client.right / 2; x < client.right - 2; x += 3)
                    for (int y = 0; y < 6; ++y)
                      if (shot.pixel(x, y) != qRgb(GetRValue(window), GetGValue(window), GetBValue(window)))
                        ++stripPixels;
                },
                [&](HWND h) { ClickItem(h, IDC_NEW_LIST, "Single Staff", NM_DBLCLK); }});
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"Lead~Sheet", "Piano", "Single Staff"})) << "no backups, no other files";
  EXPECT_EQ(selected, "Piano") << "the setting's template, found in any case";
  EXPECT_EQ(firstTop, 0) << "no header above the names";
  EXPECT_EQ(stripPixels, 0) << "no header strip drawn";
  EXPECT_EQ(result, IDOK) << "a double click is OK";
  EXPECT_EQ(dialog.GetTemplatePath(), (folder + "/Single Staff.qzt").c_str());
  // OK also stores the choice, replacing the "piano" written at the start.
  EXPECT_EQ(PfGetProfileString("Settings\\New", "Template", ""), "Single Staff");

  // A template written in capitals is opened by its own name.
  CNewDialog second;
  second.SetFolder(folder.c_str());
  result = RunModal(second, [&] { return second.DoModal(); },
                    {[&](HWND h) { ClickItem(h, IDC_NEW_LIST, "Piano"); }, [&](HWND h) { Click(h, IDOK); }});
  EXPECT_EQ(result, IDOK);
  // The path must carry the extension as it is on disk. Adding ".qzt" to the listed name would
  // point to a file that does not exist where case matters.
  EXPECT_EQ(second.GetTemplatePath(), (folder + "/Piano.QZT").c_str());
}

TEST_F(TemplatesTest, NewWithoutAChoiceStaysOpen) {
  struct Case {
    const char* what;
    std::string folder;
    std::vector<std::string> told;
  } cases[] = {
      {"a template that has gone", folder, {}},
      {"no templates", Path("empty"), {"No music templates were found!\n"}},
  };
  // Path only gave the table a name; the folder has to exist before the loop, so that the second
  // case is an empty folder and not an absent one.
  mkdir(Path("empty").c_str(), 0755);
  PfWriteProfileString("Settings\\New", "Template", "Gone");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case was told, so each list holds only its own messages.
    TheAnswers().Reset();
    CNewDialog dialog;
    dialog.SetFolder(c.folder.c_str());
    bool stayed = false;
    // Starts at 0 because -1 is the expected answer; a step that did not run would then fail the
    // check.
    int selected = 0;
    INT_PTR result = RunModal(dialog, [&] { return dialog.DoModal(); },
                              {[&](HWND h) {
                                 selected = SelectedItem(h, IDC_NEW_LIST);
                                 Click(h, IDOK);
                               },
                               [&](HWND h) {
                                 stayed = ::IsWindow(h);
                                 Click(h, IDCANCEL);
                               }});
    EXPECT_EQ(selected, -1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(TheAnswers().asked, c.told);
    // Neither the refused OK nor Cancel may touch the stored name, even though no such template
    // exists.
    EXPECT_EQ(PfGetProfileString("Settings\\New", "Template", ""), "Gone");
  }
}

TEST_F(TemplatesTest, SaveAsTemplateRefusesNamesInUse) {
  MCTemplateDlg dialog;
  dialog.SetFolder(folder.c_str());
  std::vector<std::string> edits;
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModal(); },
                            {[&](HWND h) {
                               // A click on a template copies its name.
                               ClickItem(h, IDC_TEMPLATE_LIST, "Lead~Sheet");
                               edits.push_back(ItemText(h, IDC_TEMPLATE_NAME));
                               // Turns the focus check into text: "1" means the click also moved
                               // the focus to the name field, ready for typing.
                               edits.push_back(std::to_string(::GetFocus() == ::GetDlgItem(h, IDC_TEMPLATE_NAME)));
                               Click(h, IDOK);  // in use: refused
                             },
                             [&](HWND h) {
                               ::SetDlgItemText(h, IDC_TEMPLATE_NAME, "PIANO");
                               Click(h, IDOK);  // in use in other letters
                             },
                             [&](HWND h) {
                               // Each of the five names gives one message and leaves the dialog
                               // open for the next. With the two names in use before them, seven
                               // messages are expected in all.
                               for (const char* bad : {"", "  ", "../Escape", "a/b", "~Quartet"}) {
                                 ::SetDlgItemText(h, IDC_TEMPLATE_NAME, bad);
                                 Click(h, IDOK);
                               }
                             },
                             [&](HWND h) {
                               Screenshot(h, "save_template_dialog");
                               ::SetDlgItemText(h, IDC_TEMPLATE_NAME, "Quartet");
                               Click(h, IDOK);
                             }});
  EXPECT_EQ(edits, (std::vector<std::string>{"Lead~Sheet", "1"}));
  EXPECT_EQ(TheAnswers().asked,
            (std::vector<std::string>{
                "A template named \"Lead~Sheet\" already exists.  Please select a different name.",
                "A template named \"PIANO\" already exists.  Please select a different name.",
                // Names that cannot make a listed template are refused, saying why.
                "Please enter a name for the template.", "Please enter a name for the template.",
                "\"../Escape\" cannot be the name of a template: a name may not contain \"/\" or \"\\\" or be "
                "\".\" or \"..\".",
                "\"a/b\" cannot be the name of a template: a name may not contain \"/\" or \"\\\" or be \".\" or "
                "\"..\".",
                "\"~Quartet\" cannot be the name of a template: names beginning with \"~\" are kept for backup "
                "files and are not listed.  Please select a different name."}));
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(::access((folder + "/~Quartet.qzt").c_str(), F_OK), 0);
  // The typed name has no extension; the dialog adds ".qzt" and the folder.
  EXPECT_EQ(dialog.GetTemplatePath(), (folder + "/Quartet.qzt").c_str());
  EXPECT_EQ(doctest::FileBytes(folder + "/Lead~Sheet.qzt").size(), 8u) << "never replaced";
}
