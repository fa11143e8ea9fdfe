// Instrument definition files: bank schemes, patch look-up by bank and
// program, the program tree, the instrument lists, the drums box, and files
// that are damaged.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <fstream>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCProgramTree.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace instruments_test {

using namespace doctest;

namespace {

// Runs bank schemes, patch look-ups and the instrument controls on definition files written for
// each test, and on the shipped files once the instrument folder is set to null. The fixture
// writes one synth file and points the global folder setting at it; TearDown resets that setting.
// Look-ups call the static functions of MCProgramTree directly, while trees, lists and boxes are
// real child windows of a Host that records what they send to their parent. Traces collect in one
// static list, so a test clears it before installing the hook and restores the previous hook
// afterwards.
std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}
// The text is copied into a string, so an entry stays readable after the caller's pointer is gone.
void KeepTrace(const char* text) { Traces().push_back(text); }

using uitest::StartUi;

// Saves a picture of the window under the test program's screenshots folder.
void Screenshot(HWND hwnd, const char* name) {
  const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(dir);
  EXPECT_TRUE(PfSaveWindowPng(hwnd, (dir + "/" + name).toUtf8()));
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps each byte as given, which the damaged file and the equal-size rewrite depend
  // on. The stream closes on return, so the next reader sees the whole file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A window that keeps the commands and context menus its children send.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 400, nullptr, 0); }
  // Destroyed here, while the vectors and the overrides still exist, because messages can arrive
  // during destruction.
  ~Host() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The low word is the control's ID and the high word its notification code. The command is
    // recorded first and then handled as usual.
    commands.push_back({(int)LOWORD(wParam), (int)HIWORD(wParam), (HWND)lParam});
    return CWnd::OnCommand(wParam, lParam);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CONTEXTMENU) menus.push_back({wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  struct Command {
    int id, code;
    HWND from;
  };
  std::vector<Command> commands;
  std::vector<std::pair<WPARAM, LPARAM>> menus;
};

// A patch line reads key=name,bank,program. The key is the program unless a third field replaces
// it, and a missing bank is 0. Programs count from 1 here but from 0 in the look-ups, so key 1 is
// program 0. The odd entries are deliberate cases: two banks with one name, a group without a
// section, a patch without a name, and keys outside 1 to 128.
const char kSynth[] =
    "[Info]\n"
    "Name = Synth MSB\n"
    "Type=BankMSB\n"
    "[Banks]\n"
    "0=Capital\n"
    "2=Variation\n"
    "5=Variation\n"
    "[Groups]\n"
    "g1=Pianos\n"
    "g2=Organs\n"
    "g3=Missing Section\n"
    "[Pianos]\n"
    "1=Grand Piano\n"
    "2=Bright Piano,2\n"
    "3=Odd,,2\n"
    "4=Seven,0,7\n"
    "5=,,,\n"
    "0=Zero\n"
    "200=Huge\n"
    "[Organs]\n"
    "1=Drawbar,2\n"
    "8=Grand Piano,5\n";

class InstrumentsTest : public DocumentTest {
 protected:
  void SetUp() override {
    StartUi();
    DocumentTest::SetUp();
    folder = Path("Instruments");
    // An existing folder fails this too, so a test starts with only the files it writes itself.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    synth = File("Synth MSB.INI", kSynth);
    MCSetInstrumentFolder(folder.c_str());
  }
  void TearDown() override {
    // The setting is global and would otherwise still point into this test's folder after the test
    // ends.
    MCSetInstrumentFolder(nullptr);
    DocumentTest::TearDown();
  }
  CString File(const std::string& name, const std::string& text) {
    WriteText(folder + "/" + name, text);
    return CString((folder + "/" + name).c_str());
  }
  // The patch found, as "group|label", or "-" when there is none.
  std::string Find(const CString& path, int bank, int program, int nameKind = 0, int showBank = 0, int showProg = 0) {
    // The marker text shows whether a failed look-up wrote to its output; on a miss the group must
    // be left alone.
    CString group = "untouched", label = "untouched";
    if (!MCProgramTree::GetPatchName(path, bank, program, group, label, nameKind, showBank, showProg)) {
      EXPECT_EQ(group, "untouched");
      return "-";
    }
    return std::string(group) + "|" + std::string(label);
  }
  // A null parent lists the top level. Nothing is expanded here, so a group that is closed gives
  // an empty list.
  static std::vector<std::string> Labels(MCProgramTree& tree, HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
      out.push_back(std::string(tree.GetItemText(i)));
    return out;
  }
  // Counts from 0 and gives null when the tree has too few top-level items.
  static HTREEITEM Root(MCProgramTree& tree, int n) {
    HTREEITEM i = tree.GetRootItem();
    while (i && n-- > 0) i = tree.GetNextSiblingItem(i);
    return i;
  }
  std::string folder;
  CString synth;
};

}  // namespace

TEST_F(InstrumentsTest, BankSchemesTurnFileBanksIntoMidiBankWords) {
  // A MIDI bank word holds the MSB above the low 7 bits and the LSB in them: 0x0105 is MSB 2, LSB
  // 5. Under scheme 1 file bank 2 therefore goes out as 2 << 7 = 0x0100, and 0x0105 comes back as
  // 2.
  struct Case {
    int scheme;
    int bank;
    int midiBank;
    unsigned fromWord;
    int fileBank;
  } cases[] = {
      {0, 9, 0, 0x0105, 0},       // no banks: every word is bank 0
      {1, 2, 0x0100, 0x0105, 2},  // the MSB: the LSB is lost
      {1, 0x7F, 0x3F80, 0x3FFF, 0x7F},
      {1, 0x80, 0x0000, 0x4000, 0x80},  // held to 7 bits on the way out
      {2, 0x0105, 0x0105, 0x0105, 0x0105},
      {3, 0x0105, 0x0105, 0x0105, 0x0105},
  };
  for (const Case& c : cases) {
    // The entry belongs to the caller, who deletes it at the end of the pass.
    MCProgramEntry* entry = MCProgramTree::NewProgramEntry(c.scheme);
    entry->SetBank(c.bank);
    entry->SetProgram(5);
    EXPECT_EQ(entry->GetMidiBank(), c.midiBank) << "scheme " << c.scheme;
    EXPECT_EQ(entry->GetBankFromMidi(c.fromWord), c.fileBank) << "scheme " << c.scheme;
    MCProgramEntry copy(*entry);
    EXPECT_EQ(copy.GetProgram(), 5);
    delete entry;
  }
  EXPECT_EQ(MCProgramTree::GetFileType(synth), 1);
  // Types compare with case, and a word that is not known, even an empty one, gives 3. Only a Type
  // that is absent gives 0.
  const std::pair<const char*, int> types[] = {{"NoBank", 0},  {"BankMSB", 1}, {"BankMSBLSB", 2},
                                               {"bankmsb", 3}, {"Banks", 3},   {"", 3}};
  for (const auto& t : types) {
    // The same file is rewritten on each pass, so every type must be read from the new content.
    const CString path = File("t.INI", std::string("[Info]\nType=") + t.first + "\n");
    EXPECT_EQ(MCProgramTree::GetFileType(path), t.second) << t.first;
  }
  EXPECT_EQ(MCProgramTree::GetFileType(File("none.INI", "[Info]\nName=x\n")), 0) << "no Type is NoBank";
  EXPECT_EQ(MCProgramTree::GetFileType(CString(Path("missing.INI").c_str())), 0);
}

TEST_F(InstrumentsTest, PatchLookUpByBankAndProgram) {
  // nameKind chooses what is returned as the group: 0 the patch's group, 1 the name of its bank, 2
  // an empty string. showBank and showProg add prefixes such as "B02: " and "07) " to the label,
  // with the program counted from 1 again.
  struct Case {
    int bank, program, nameKind, showBank, showProg;
    std::string expected;
  } cases[] = {
      {0x0000, 0, 0, 0, 0, "Pianos|Grand Piano"},
      {0x0000, 0, 1, 1, 1, "Capital|B00: 01) Grand Piano"},
      {0x0000, 0, 2, 0, 1, "|01) Grand Piano"},
      {0x0105, 1, 0, 1, 0, "Pianos|B02: Bright Piano"},  // MSB 2, LSB 5: file bank 2
      {0x0100, 2, 1, 0, 0, "Variation|Odd"},             // two commas: bank 2, key's program
      {0x0000, 6, 0, 0, 1, "Pianos|07) Seven"},          // the third field replaces the key
      {0x0000, 3, 0, 0, 0, "-"},                         // key 4 became program 7
      {0x0280, 7, 1, 0, 0, "Variation|Grand Piano"},     // bank 5 is named by its own key
      {0x0100, 0, 0, 0, 0, "Organs|Drawbar"},
      {0x0000, -1, 0, 0, 0, "-"},   // program 0 in the file is never a MIDI program
      {0x0000, 199, 0, 0, 0, "-"},  // nor is 200
      {0x0080, 0, 0, 0, 0, "-"},    // MSB 1: no patch
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(synth, c.bank, c.program, c.nameKind, c.showBank, c.showProg), c.expected)
        << "bank " << c.bank << " program " << c.program;
  EXPECT_EQ(MCProgramTree::GetBankNumber(synth, "Variation"), 2u) << "the first of two";
  EXPECT_EQ(MCProgramTree::GetBankNumber(synth, "variation"), 0u) << "names compare with case";
  // Not found gives 0, which is also the number of the real bank Capital, so the result alone
  // cannot tell the two apart.
  EXPECT_EQ(MCProgramTree::GetBankNumber(synth, "Nothing"), 0u);

  // A "NoBank" file finds bank 0 for every word.
  const CString plain = File("Plain.INI", "[Info]\nName=Plain\n[Groups]\n1=All\n[All]\n1=Only\n");
  // The file has no Type, so it is read as NoBank and the bank word plays no part.
  EXPECT_EQ(Find(plain, 0x0105, 0), "All|Only");
  EXPECT_EQ(Find(plain, 0x3FFF, 0), "All|Only");
}

TEST_F(InstrumentsTest, TheNamedInstrumentLooksUpLsbZeroAsThree) {
  const std::string text =
      "[Info]\nName=Roland SC-88 Pro\nType=BankMSBLSB\n[Groups]\n1=Pianos\n"
      "[Pianos]\n1=Piano Three,3\n2=Piano 131,131,1\n3=Piano 129,129,1\n4=Piano Zero,0,1\n";
  const CString named = File("Roland SC-88 Pro.INI", text);
  EXPECT_EQ(Find(named, 0x0000, 0), "Pianos|Piano Three");
  // 0x0080 is 128, MSB 1 with LSB 0. Taking LSB 0 as 3 makes it 128 + 3 = 131, while 0x0081 has
  // LSB 1 and stays 129.
  EXPECT_EQ(Find(named, 0x0080, 0), "Pianos|Piano 131");
  EXPECT_EQ(Find(named, 0x0081, 0), "Pianos|Piano 129");
  // The text is the same, [Info] Name included, so it is the file's name that switches the rule
  // on.
  const CString other = File("Other.INI", text);
  EXPECT_EQ(Find(other, 0x0000, 0), "Pianos|Piano Zero") << "only that instrument's file";
}

// The names are read once for each content of a file: a file written again,
// at once and to the same size, gives its new names; a file gone, none.
TEST_F(InstrumentsTest, AFileWrittenAgainGivesItsNewNames) {
  const std::string before = "[Info]\nName=Changing\nType=NoBank\n[Groups]\n1=Pianos\n[Pianos]\n1=Grand\n2=Upright\n";
  const std::string after = "[Info]\nName=Changing\nType=NoBank\n[Groups]\n1=Organs\n[Organs]\n1=Drawb\n2=Uprigh2\n";
  // Equal sizes ensure that the length cannot give the change away.
  ASSERT_EQ(before.size(), after.size());
  const CString path = File("Changing.INI", before);
  EXPECT_EQ(Find(path, 0, 1), "Pianos|Upright");
  // Asked twice so that names kept from the first reading are in use before the file changes.
  EXPECT_EQ(Find(path, 0, 1), "Pianos|Upright");
  WriteText(folder + "/Changing.INI", after);
  EXPECT_EQ(Find(path, 0, 0), "Organs|Drawb");
  EXPECT_EQ(Find(path, 0, 1), "Organs|Uprigh2");
  // Names kept in memory must not answer for a file that no longer exists.
  ASSERT_EQ(unlink((folder + "/Changing.INI").c_str()), 0);
  EXPECT_EQ(Find(path, 0, 1), "-");
}

TEST_F(InstrumentsTest, DamagedFilesFindNothingAndNeverCrash) {
  std::string garbage = "\x01\x02[Info\nName\n=Broken\n[[Groups]\n";
  for (int i = 0; i < 256; ++i) garbage += (char)i;
  garbage += "\n[Groups]\n1=Groups\n2=Banks\n3=Pianos\n4=" + std::string(3000, 'x') + "\n[Banks]\n0=\n";
  garbage += "[Pianos]\n1=" + std::string(2000, ',') + "\n2=" + std::string(5000, 'P') + ",0,99999999999999\n";
  garbage += "3=Name,-5,-7\n5=\xff\xfe,0,50\n";
  const CString broken = File("Broken.INI", garbage);
  EXPECT_EQ(MCProgramTree::GetFileType(broken), 0);
  for (int program : {0, 1, 2, 3, 127, -1, 1000})
    for (int bank : {0, 5, 0x3FFF, -1}) {
      // No result is checked here: the look-ups, with programs and banks out of range among them,
      // only have to return.
      CString group, label;
      MCProgramTree::GetPatchName(broken, bank, program, group, label, 1, 1, 1);
    }
  // A group may name any section; bytes that are not UTF-8 read as windows-1252.
  EXPECT_EQ(Find(broken, 0, 0), "Groups|Groups");
  // Program 50 in the file is 49 here. The bytes FF and FE are not valid UTF-8; as windows-1252
  // they are two letters, each two bytes long in UTF-8.
  EXPECT_EQ(Find(broken, 0, 49), "Pianos|\xc3\xbf\xc3\xbe");
  EXPECT_EQ(Find(CString(Path("nowhere.INI").c_str()), 0, 0), "-");
  EXPECT_EQ(Find(CString(folder.c_str()), 0, 0), "-") << "a folder is no file";

  // Declared before the tree, so the parent window is destroyed after its child control.
  Host host;
  MCProgramTree tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 300), &host, 5));
  tree.LoadInstrument(broken, 0, 0);
  tree.ExpandAll(1);
  tree.SetDisplayStyle(1);
  tree.Refresh();
  tree.ExpandAll(1);
  // Cleared only after the damaged file has been loaded, so the count below covers just the two
  // paths that cannot be read.
  Traces().clear();
  PfTraceHook previous = PfSetTraceHook(&KeepTrace);
  tree.LoadInstrument(Path("nowhere.INI").c_str(), 0, 0);
  EXPECT_EQ(tree.GetCount(), 0u);
  tree.LoadInstrument(folder.c_str(), 0, 0);
  PfSetTraceHook(previous);
  // One trace for the missing file and one for the folder, in the order of the loads.
  ASSERT_EQ(Traces().size(), 2u);
  EXPECT_NE(Traces()[0].find("nowhere.INI cannot be read"), std::string::npos) << Traces()[0];
  tree.DestroyWindow();
}

TEST_F(InstrumentsTest, ManyPatchesInOneGroupAreFoundAsTheTreeShowsThem) {
  std::string text = "[Info]\nName=Big\n[Groups]\n1=Big\n[Big]\n";
  for (int i = 0; i < 100; ++i) {
    char line[64];
    // The keys are not numbers, so the program has to come from the third field. Each key takes 7
    // characters and a terminator, about 800 bytes for 100 keys, well over 512.
    snprintf(line, sizeof line, "key-%03d=Patch %d,0,%d\n", i, i + 1, i + 1);
    text += line;
  }
  const CString big = File("Big.INI", text);
  EXPECT_EQ(Find(big, 0, 99), "Big|Patch 100") << "past the first 512 bytes of keys";
  Host host;
  MCProgramTree tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &host, 5));
  // Program 99 counts from 0 and is shown as 100.
  tree.LoadInstrument(big, 0, 99);
  ASSERT_NE(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "100) Patch 100");
}

TEST_F(InstrumentsTest, ProgramTreeListsGroupsAndBanksAndSelectsThePatch) {
  Host host;
  MCProgramTree tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                          CRect(0, 0, 280, 380), &host, 5));
  tree.LoadInstrument(synth, -1, -1);
  EXPECT_EQ(Labels(tree, nullptr), (std::vector<std::string>{"Pianos", "Organs", "Missing Section"}));
  EXPECT_EQ(tree.GetChildItem(Root(tree, 0)), nullptr) << "voices come when a group opens";
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);

  // Opened by the user: a double click on the group.
  CRect r;
  ASSERT_TRUE(tree.GetItemRect(Root(tree, 0), &r, TRUE));
  // These are the messages of a double click in their usual order, aimed two pixels inside the
  // label's rectangle.
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.CenterPoint().y));
  tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, r.CenterPoint().y));
  tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 2, r.CenterPoint().y));
  // Voices stand in file order: key 4 became program 7 and still comes before 5. Grouped this way,
  // patches of all banks appear together, and the one without a name shows only its number.
  EXPECT_EQ(Labels(tree, Root(tree, 0)),
            (std::vector<std::string>{"01) Grand Piano", "02) Bright Piano", "03) Odd", "07) Seven", "05) "}))
      << "once each; programs outside 1..128 are left out";
  // Collapsing deletes them; the missing section has none.
  tree.Expand(Root(tree, 0), TVE_COLLAPSE);
  // The children are gone after a collapse, so a handle to a voice must not be kept across one.
  EXPECT_EQ(tree.GetChildItem(Root(tree, 0)), nullptr);
  tree.Expand(Root(tree, 2), TVE_EXPAND);
  EXPECT_EQ(tree.GetChildItem(Root(tree, 2)), nullptr);

  // The patch of a bank word and program is selected, its group opened.
  tree.SetShowBank(1);
  tree.SetShowProg(0);
  tree.Refresh();
  // The word gives file bank 2. Grand Piano has program 0 as well, but in bank 0, so Drawbar is
  // the match.
  tree.LoadInstrument(synth, 0x0105, 0);
  HTREEITEM chosen = tree.GetSelectedItem();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(tree.GetItemText(chosen), "B02: Drawbar");
  EXPECT_EQ(tree.GetItemText(tree.GetParentItem(chosen)), "Organs");
  MCProgramEntry* entry = tree.GetEntry(chosen);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetMidiBank(), 0x0100) << "the LSB is lost";
  EXPECT_EQ(entry->GetProgram(), 0);
  // The tree keeps the bank word as it was asked for, while the entry above can give back only the
  // MSB.
  EXPECT_EQ(tree.GetBank(), 0x0105);
  // The same path again keeps the tree and only moves the selection.
  HTREEITEM organs = Root(tree, 1);
  tree.LoadInstrument(synth, 0x0100, 1);
  // The same handle shows that the tree was not rebuilt, and Organs stays open although the
  // selection has moved to Pianos.
  EXPECT_EQ(Root(tree, 1), organs);
  EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "B02: Bright Piano");
  EXPECT_TRUE(tree.GetItemState(organs, TVIS_EXPANDED) & TVIS_EXPANDED);
  // A bank of -1 matches no patch, even with a valid program, and the old selection is cleared.
  tree.LoadInstrument(synth, -1, 3);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  tree.Refresh();
  // The root is fetched again because the rebuild replaced the items, so the handle in organs is
  // no longer valid.
  EXPECT_FALSE(tree.GetItemState(Root(tree, 1), TVIS_EXPANDED) & TVIS_EXPANDED) << "refresh rebuilds";

  // Searching labels never returns the start and ignores case unless exact.
  tree.ExpandAll(1);
  HTREEITEM pianos = Root(tree, 0);
  // Pianos contains the text as well, but a search does not return its starting item. The voice
  // below it is reached because ExpandAll opened the groups: TVGN_NEXTVISIBLE passes over children
  // of a closed item.
  HTREEITEM found = tree.GetNextItemWithString("PIANO", pianos, TVGN_NEXTVISIBLE, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(tree.GetItemText(found), "B00: Grand Piano");
  EXPECT_EQ(tree.GetNextItemWithString("PIANO", pianos, TVGN_NEXTVISIBLE, 1), nullptr);
  EXPECT_EQ(tree.GetNextItemWithString("Pianos", pianos, TVGN_NEXT, 1), nullptr);
  // TVGN_ROOT leads to the first item from anywhere, so repeating the step makes no progress. The
  // search must notice this and stop instead of looping.
  EXPECT_EQ(tree.GetNextItemWithString("Nothing", pianos, TVGN_ROOT, 0), nullptr) << "a relation that stays ends";
  Screenshot(host.m_hWnd, "program_tree.png");
  tree.ExpandAll(0);
  EXPECT_EQ(tree.GetChildItem(pianos), nullptr);

  // By bank: each bank lists the patches of its number, group after group.
  tree.SetDisplayStyle(1);
  tree.SetShowBank(0);
  tree.Refresh();
  EXPECT_EQ(Labels(tree, nullptr), (std::vector<std::string>{"Capital", "Variation", "Variation"}));
  // This is the Variation with key 5. The name leads to bank 2, the first one that bears it, so
  // the patches of bank 2 are listed here as well.
  tree.Expand(Root(tree, 2), TVE_EXPAND);
  EXPECT_EQ(Labels(tree, Root(tree, 2)), (std::vector<std::string>{"Bright Piano", "Odd", "Drawbar"}))
      << "a bank named twice lists the first number's patches";
  tree.LoadInstrument(synth, 0x0100, 0);
  ASSERT_NE(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Drawbar");
  EXPECT_EQ(tree.GetItemText(tree.GetParentItem(tree.GetSelectedItem())), "Variation");
  // Bank 5 shares its name with bank 2, so its patches are not in the tree.
  tree.LoadInstrument(synth, 0x0280, 7);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);

  tree.DestroyWindow();
  // A load of the same path keeps the existing tree, so a path remembered after the window is gone
  // would stand for items that no longer exist.
  EXPECT_TRUE(tree.GetPath().IsEmpty());
}

TEST_F(InstrumentsTest, InstrumentListsShowTheFilesByName) {
  File("Unnamed.INI", "[Info]\nType=NoBank\n");
  File("notes.txt", "[Info]\nName=Text\n");
  Host host;
  MCInstrumentList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 200, 100), &host, 7));
  Traces().clear();
  PfTraceHook previous = PfSetTraceHook(&KeepTrace);
  // The result reports success and is not a count: it is 1 here with one instrument and 1 again
  // for the box below, which lists two.
  EXPECT_EQ(list.LoadInstruments(), 1);
  PfSetTraceHook(previous);
  ASSERT_EQ(list.GetCount(), 1) << "a file without a Name is not listed";
  // Only the definition file without a Name is reported; the text file is passed over without a
  // trace.
  ASSERT_EQ(Traces().size(), 1u);
  EXPECT_NE(Traces()[0].find("Unnamed.INI has no [Info] Name"), std::string::npos) << Traces()[0];
  // The beginning of a name is enough, whatever its case.
  list.SetSelectedInstrument("synth");
  EXPECT_EQ(list.GetSelectedInstrument(), "Synth MSB");
  // The file name is joined with a backslash, even though the folder was given with forward
  // slashes.
  EXPECT_EQ(list.GetSelectedInstrumentFile(), CString(folder.c_str()) + "\\Synth MSB.INI");
  list.SetSelectedInstrument("Nothing");
  EXPECT_EQ(list.GetSelectedInstrument(), "");
  EXPECT_EQ(list.GetSelectedInstrumentFile(), "");

  MCInstrumentBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 120, 200, 300), &host, 8));
  File("Alpha.INI", "[Info]\nName=Alpha\n");
  EXPECT_EQ(box.LoadInstruments(), 1);
  ASSERT_EQ(box.GetCount(), 2);
  box.SetSelectedInstrument("ALP");
  EXPECT_EQ(box.GetSelectedInstrument(), "Alpha");
  box.RemoveInstruments();
  EXPECT_EQ(box.GetCount(), 0);

  // An empty folder: a warning, nothing listed.
  MCSetInstrumentFolder(Path("empty").c_str());
  // Earlier messages are dropped so that the comparison below sees only this warning.
  TheAnswers().asked.clear();
  EXPECT_EQ(list.LoadInstruments(), 0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(TheAnswers().asked, (std::vector<std::string>{"No instrument definition files were found!\n"}));

  // The device maps resolve to files of the folder by name.
  MCSetInstrumentFolder(nullptr);
  EXPECT_EQ(MCDeviceList::GetInstrument(1, 3), "General Midi");
  EXPECT_EQ(MCDeviceList::GetInstrument(2, 3), "General Midi Drums");
  EXPECT_EQ(MCDeviceList::GetInstrument(3, 3), "");
  // Only the end is compared, since the folder depends on where the program is installed. The
  // backslash, the 12 characters of the name and the extension make 17.
  EXPECT_TRUE(MCDeviceList::GetInstrumentFile(1, 3).Right(17) == "\\General Midi.INI");
  // A map name that would leave the folder gives no file.
  for (const char* name : {"..\\..\\etc\\passwd", "../secret", "sub/Map", "..", "a\\b"}) {
    // The name is stored for play device 3, the device asked for in the next line. Separators of
    // either kind and a bare ".." must all give an empty path.
    PfWriteProfileString("Sequencer\\Midi\\Play\\Devices\\3", "Instrument Map", name);
    EXPECT_TRUE(MCDeviceList::GetInstrumentFile(1, 3).IsEmpty()) << name;
  }
  // An ordinary name resolves again straight away, so the setting is read at each call and a
  // refused name leaves nothing behind.
  PfWriteProfileString("Sequencer\\Midi\\Play\\Devices\\3", "Instrument Map", "Roland 8");
  EXPECT_TRUE(MCDeviceList::GetInstrumentFile(1, 3).Right(13) == "\\Roland 8.INI");
}

TEST_F(InstrumentsTest, TheShippedFilesNameTheStandardSounds) {
  MCSetInstrumentFolder(nullptr);
  const CString melodic = MCDeviceList::GetInstrumentFile(1, 0);
  const CString drums = MCDeviceList::GetInstrumentFile(2, 0);
  EXPECT_EQ(Find(melodic, 0, 0), "Piano|Acoustic Grand Piano");
  EXPECT_EQ(Find(melodic, 0, 40), "Strings|Violin");
  EXPECT_EQ(Find(melodic, 0x1234, 127), "Sound Effects|Gunshot") << "no banks";
  int named = 0;
  for (int program = 0; program < 128; ++program) {
    CString group, label;
    // Adding up the results works because a look-up that succeeds returns exactly 1.
    named += MCProgramTree::GetPatchName(melodic, 0, program, group, label, 0, 0, 0);
  }
  EXPECT_EQ(named, 128);
  EXPECT_EQ(Find(drums, 0, 0), "Drum Kits|Standard Kit");
  MCSetInstrumentFolder(nullptr);
  Host host;
  MCInstrumentList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT, CRect(0, 0, 200, 100), &host, 7));
  ASSERT_EQ(list.LoadInstruments(), 1);
  EXPECT_GE(list.GetCount(), 2);
  // The list is sorted, and a name comes before a longer one that starts with it. A shipped
  // instrument that sorts earlier would shift both positions and fail this test.
  EXPECT_EQ(list.FindStringExact(-1, "General Midi"), 0);
  EXPECT_EQ(list.FindStringExact(-1, "General Midi Drums"), 1);
}

TEST_F(InstrumentsTest, DrumsBoxNamesTheKeysAndReportsTheChoice) {
  Host host;
  CWnd buddy;
  MCDrumsBox box;
  ASSERT_TRUE(box.Create(CRect(10, 10, 170, 30), &host, 9));
  EXPECT_FALSE(box.IsWindowVisible()) << "shown by its owner";
  box.ShowWindow(SW_SHOW);
  ASSERT_EQ(box.GetCount(), 128);
  CString text;
  // The index of an item is its key number. Keys without a name of their own, such as 26 and 88,
  // show the number instead.
  box.GetLBText(26, text);
  EXPECT_EQ(text, "Drum:  26");
  box.GetLBText(88, text);
  EXPECT_EQ(text, "Drum:  88");
  box.GetLBText(36, text);
  EXPECT_EQ(text, "Kick 1");
  box.GetLBText(87, text);
  EXPECT_EQ(text, "Open Surdo");
  // The list drops as wide as the box was created, 170 - 10 = 160.
  EXPECT_EQ(box.GetDroppedWidth(), 160);
  EXPECT_EQ(box.GetValue(), -1);
  box.SetValue(36);
  box.SetShowNoteNumber(1);
  EXPECT_EQ(box.GetValue(), 36) << "the choice survives the new names";
  box.GetLBText(36, text);
  EXPECT_EQ(text, "Kick 1 (36)");
  box.SetValue(200);
  // A key outside the 128 items clears the choice, so -1 stands both for nothing chosen yet and
  // for a value refused.
  EXPECT_EQ(box.GetValue(), -1);

  // A choice confirmed with the keyboard goes to the parent, then to the buddy.
  box.SetValue(40);
  // Emptied first, so what is recorded next comes from the key press and not from setting the
  // value.
  host.commands.clear();
  box.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(box.GetValue(), 41);
  ASSERT_FALSE(host.commands.empty());
  EXPECT_EQ(host.commands.back().id, 9);
  EXPECT_EQ(host.commands.back().code, MCN_DRUMS_CHOSEN);
  EXPECT_EQ(host.commands.back().from, box.m_hWnd);
  box.SendMessage(WM_CONTEXTMENU, (WPARAM)box.m_hWnd, MAKELPARAM(20, 30));
  ASSERT_EQ(host.menus.size(), 1u);
  EXPECT_EQ(host.menus[0].second, MAKELPARAM(20, 30));

  Host other;
  box.SetBuddy(&other);
  box.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_FALSE(other.commands.empty());
  EXPECT_EQ(other.commands.back().code, MCN_DRUMS_CHOSEN);

  // Note edits drop down this box.
  ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 80, 20, host.m_hWnd, (HMENU)20, nullptr,
                   nullptr);
  MCNoteEdit edit;
  // Takes over the plain edit created above through its ID, 20, so that window must exist first.
  ASSERT_TRUE(edit.SubclassNoteEdit(20, &host, 0));
  edit.SetNoteFormat(MCNoteEdit::kDrums);
  // The cast gives null both when there is no box and when it is of another class, so the
  // assertion below covers both.
  auto* list = dynamic_cast<MCDrumsBox*>(edit.GetDrumsBox());
  ASSERT_NE(list, nullptr);
  list->GetLBText(36, text);
  EXPECT_EQ(text.Left(6), "Kick 1");

  // The setting gives new boxes their numbers.
  PfWriteProfileInt("Settings\\Interface\\NoteEdit", "ShowNoteNumber", 1);
  // This box has no window yet, so the setting must be picked up when the object is constructed,
  // not when its window is created.
  MCDrumsBox numbered;
  EXPECT_EQ(numbered.GetShowNoteNumber(), 1);
}

}  // namespace instruments_test
