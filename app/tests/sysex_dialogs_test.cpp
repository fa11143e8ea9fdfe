// The system-exclusive list and editor driven through their controls:
// messages added, edited, ordered and removed by commands (undone in a group
// the test opens), dump files exported and imported through the file dialog
// seam, damaged data refused with a message, and messages sent to every output.
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "app/CSysExDialogs.h"
#include "app/EditResources.h"
#include "dialog_support.h"
#include "interface/registry/MCSysExData.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// The path the next file dialog will hand back. While it is empty the hook answers as a cancelled
// dialog, so SetUp clears it and each test sets it just before the click that opens a dialog.
std::string g_fileAnswer;
std::string g_fileKind;
// Answers in place of the common file dialog: it notes which kind was asked for and copies the
// prepared path into the caller's buffer, at most nMaxFile - 1 characters. The record is read as
// an OPENFILENAME whatever the kind, so only file dialogs may be opened while this hook is in
// place.
BOOL FileHook(const char* kind, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  g_fileKind = kind;
  if (g_fileAnswer.empty()) return FALSE;
  strncpy(ofn->lpstrFile, g_fileAnswer.c_str(), ofn->nMaxFile - 1);
  return TRUE;
}

// Gives each test a document, a portlane with MIDI started, the file dialog hook and an empty
// folder. Messages are put in and read back straight through the document's events, so what a
// dialog did is checked without relying on the dialog's own lists.
class SysExDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    // Set before the portlane is created and initialised, which happens further down. The send
    // test needs at least two outputs to be there.
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    DialogTest::SetUp();
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_MIDI);
    doc = NewDoc(1, 2, 0);
    previousHook = PfSetCommonDialogHook(&FileHook);
    g_fileAnswer.clear();
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal. The result points into that array; folder keeps its own copy
    // after SetUp returns.
    char pattern[] = "/tmp/sysexdlgXXXXXX";
    folder = mkdtemp(pattern);
  }
  // Undoes SetUp from the end backwards: the hook goes first, and the document is closed while the
  // portlane still exists.
  void TearDown() override {
    PfSetCommonDialogHook(previousHook);
    doc->OnCloseDocument();
    CPortlane::ExitPortlane();
    DialogTest::TearDown();
  }
  ECBase* Staff() { return doc->GetBaseEvent()->GetConductor()->GetConductorStaff(); }
  // Adds a message without any dialog. A negative time makes it a pre-start message, a time of
  // zero or later a normal one. The event is placed under the staff before its data is asked for;
  // if that data is not a DCsqSysMsg the message comes back without the bytes, and a later BytesOf
  // comparison shows it.
  ECSystemMessage* AddMessage(float time, const char* name, std::vector<BYTE> bytes) {
    auto* message = new ECSystemMessage(0);
    MCTime t(time);
    message->SetTime(&t);
    message->SetMessageName(name);
    message->SetVoiceTrack(0, 0);
    Staff()->AddChild(message, 1);
    if (auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 1))) {
      FCMidiSysEx sysEx(bytes.data(), (unsigned int)bytes.size());
      data->SetSysExData(sysEx);
    }
    return message;
  }
  // Reads the staff afresh on every call, so a result taken before an edit or an undo does not
  // follow it. Children of other kinds are skipped, and a staff with no child list gives an empty
  // vector.
  std::vector<ECSystemMessage*> Messages() {
    std::vector<ECSystemMessage*> out;
    auto* children = Staff()->GetChildren();
    if (!children) return out;
    // GetNext returns the child at pos and moves pos on, leaving it null after the last one, which
    // is why the loop has no step of its own.
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (auto* m = dynamic_cast<ECSystemMessage*>(children->GetNext(pos))) out.push_back(m);
    return out;
  }
  static std::vector<BYTE> BytesOf(ECSystemMessage* m) {
    auto* data = dynamic_cast<DCsqSysMsg*>(m->GetData(0, 0));
    if (!data) return {};
    FCMidiSysEx& s = data->GetSysExData();
    return std::vector<BYTE>(s.GetSysExBuf(), s.GetSysExBuf() + s.GetSysExBufLength());
  }
  // Sends the command as a menu choice would. SendMessage returns only after the handler has run,
  // so the next line may read the controls it filled.
  static void Command(HWND h, UINT id) { ::SendMessage(h, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  static bool Open(HWND h) { return ::IsWindow(h) && ::IsWindowVisible(h); }
  // The dialog lives only as long as this call. A test that reads the dialog's members afterwards
  // has to declare its own CMidiSysEx, as the send test does.
  void RunList(std::vector<std::function<void(HWND)>> steps) {
    CMidiSysEx dialog;
    RunModal(
        dialog, [&] { return dialog.DoModalForDocument(doc); }, steps);
  }
  // Prepares one step for the editor, which is found by its window title. Call it before the click
  // that opens the editor and keep the returned pointer in a local, so that the driver is still
  // alive while the editor is up.
  std::shared_ptr<Driver> Editor(std::function<void(HWND)> step) {
    return Drive([] { return WindowTitled("System Exclusive Editor"); }, {step});
  }

  MCOpusDoc* doc = nullptr;
  CPortlane* portlane = nullptr;
  PfCommonDialogHook previousHook = nullptr;
  std::string folder;
};

}  // namespace

TEST(SysExStandard, AddMenuMessages) {
  struct Case {
    UINT id;
    const char* name;
    const char* data;
  } cases[] = {
      {ID_SYSEX_NEW, "Sys Ex Message", "f0 f7"},
      {ID_SYSEX_GM_ON, "GM System On", "f0 7e 7f 09 01 f7 "},
      {ID_SYSEX_GM_OFF, "GM System Off", "f0 7e 7f 09 02 f7 "},
      {ID_SYSEX_GS_RESET, "GS Reset", "f0 41 10 42 12 40 00 7f 00 41 f7 "},
      {ID_SYSEX_XG_ON, "XG System On", "f0 43 10 4c 00 00 7e 00 f7 "},
  };
  for (const Case& c : cases) {
    CString name, data;
    // The texts are compared to the last character: the four ready-made messages end in a space,
    // while the blank one, "f0 f7", does not. An id outside the table gives 0 instead of 1.
    ASSERT_EQ(CMidiSysExEdit::StandardMessage(c.id, name, data), 1);
    EXPECT_STREQ(name.c_str(), c.name);
    EXPECT_STREQ(data.c_str(), c.data);
  }
  CString name, data;
  EXPECT_EQ(CMidiSysExEdit::StandardMessage(33272, name, data), 0);
}

TEST_F(SysExDialogTest, NewMessageFromTheAddMenuIsAddedAndUndone) {
  const std::string before = Picture(doc);
  std::string data, name;
  // The group is open around the whole dialog run, so the single Undo(1) below must bring back the
  // same picture of the document as before, however many edits the dialog made.
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "SysEx");
  RunList({[&](HWND h) {
             auto editor = Editor([&](HWND e) {
               Command(e, ID_SYSEX_GM_ON);
               // Read before OK, since the controls go away with the editor.
               data = ItemText(e, IDC_SXE_DATA);
               name = ItemText(e, IDC_SXE_NAME);
               Screenshot(e, "sysex_editor");
               Click(e, IDOK);
             });
             Click(h, IDC_SX_NEW);
           },
           [&](HWND h) {
             // Checked in a step of its own, after the editor has closed. The message was not
             // marked pre-start, so it belongs in the normal list.
             EXPECT_EQ(ItemTexts(h, IDC_SX_NORMAL).size(), 1u);
             Screenshot(h, "sysex_list");
             Click(h, IDOK);
           }});
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  EXPECT_EQ(data, "f0 7e 7f 09 01 f7 ");
  EXPECT_EQ(name, "GM System On");
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The text ends in a space, yet six bytes are expected: the trailing space must not add a
  // seventh.
  EXPECT_EQ(BytesOf(messages[0]), (std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_STREQ(messages[0]->GetMessageName().c_str(), "GM System On");
  EXPECT_TRUE(doc->IsModified());
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(Picture(doc), before);
}

TEST_F(SysExDialogTest, EmptyTextKeepsTheEditorOpenAndBadBytesAreTold) {
  ECSystemMessage* message = AddMessage(1.0f, "Old", {0xF0, 0x01, 0xF7});
  const std::string before = Picture(doc);
  bool openAfterBlank = false, openAfterBad = false;
  CMidiSysExEdit editor;
  const INT_PTR result = RunModal(editor, [&] { return editor.DoModalForDocument(doc, message); }, {[&](HWND e) {
                                    // Bytes are shown as two lower-case hex digits, each pair
                                    // followed by a space, so three bytes make nine characters.
                                    EXPECT_EQ(ItemText(e, IDC_SXE_DATA), "f0 01 f7 ");
                                    ::SetDlgItemText(e, IDC_SXE_DATA, "   ");
                                    Click(e, IDOK);
                                    openAfterBlank = Open(e);
                                    ::SetDlgItemText(e, IDC_SXE_DATA, "f0 7e 90 3c f7");
                                    // Between f0 and f7 MIDI allows only data bytes, 00 to 7f. 90
                                    // has its high bit set and is a status byte, so the text is
                                    // refused although each number fits in a byte.
                                    Click(e, IDOK);
                                    openAfterBad = Open(e);
                                    // A number above ff is refused, not cut to its low byte.
                                    ::SetDlgItemText(e, IDC_SXE_DATA, "f0 100 f7");
                                    Click(e, IDOK);
                                    // Joined with the earlier result, so one flag passes only if
                                    // the editor stayed open after both refusals.
                                    openAfterBad = openAfterBad && Open(e);
                                    Click(e, IDCANCEL);
                                  }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(openAfterBlank);
  EXPECT_TRUE(openAfterBad);
  ASSERT_EQ(TheAnswers().asked.size(), 2u) << "blank text is silent, bad bytes are told";
  EXPECT_NE(TheAnswers().asked[0].find("not allowed inside a message"), std::string::npos);
  // Characters are counted from one: in "f0 100 f7" the f is 1, the 0 is 2, the space is 3 and the
  // refused number starts at 4.
  EXPECT_NE(TheAnswers().asked[1].find("\"100\" at character 4"), std::string::npos);
  EXPECT_EQ(Picture(doc), before);
  EXPECT_EQ(BytesOf(message), (std::vector<BYTE>{0xF0, 0x01, 0xF7}));

  // A change of name, time and data: one edit of each, undone together.
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "SysEx");
  CMidiSysExEdit change;
  RunModal(change, [&] { return change.DoModalForDocument(doc, message); }, {[&](HWND e) {
             ::SetDlgItemText(e, IDC_SXE_NAME, "New");
             ::SetDlgItemText(e, IDC_SXE_DATA, "F0,7e 7F\r\n9 01 f7");
             // The text mixes capitals, a comma, a line break and the single digit 9, and must
             // still be read as f0 7e 7f 09 01 f7.
             Click(e, IDOK);
           }});
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  EXPECT_STREQ(message->GetMessageName().c_str(), "New");
  EXPECT_EQ(BytesOf(message), (std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(Picture(doc), before);
}

TEST_F(SysExDialogTest, ExportThenImportAndDamagedFilesRefused) {
  ECSystemMessage* message = AddMessage(0.0f, "Dump", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
  const std::string path = folder + "/Bank A.syx";
  const std::string damaged = folder + "/cut.syx";
  {
    std::ofstream out(damaged, std::ios::binary);
    // Starts with f0 but stops before any f7, like a dump broken off in transfer.
    out.write("\xF0\x43\x10", 3);
  }
  std::string importedName, importedData, afterDamaged;
  bool timeEnabledPrestart = true, timeEnabledAfter = false;
  CMidiSysExEdit editor;
  RunModal(editor, [&] { return editor.DoModalForDocument(doc, message); }, {[&](HWND e) {
             // The same path answers both the save and the open dialog. Name and data are blanked
             // in between, so what the import shows can only have come from the file.
             g_fileAnswer = path;
             Click(e, IDC_SXE_EXPORT);
             EXPECT_EQ(g_fileKind, "save");
             ::SetDlgItemText(e, IDC_SXE_DATA, "");
             ::SetDlgItemText(e, IDC_SXE_NAME, "");
             Click(e, IDC_SXE_IMPORT);
             EXPECT_EQ(g_fileKind, "open");
             importedName = ItemText(e, IDC_SXE_NAME);
             importedData = ItemText(e, IDC_SXE_DATA);
             g_fileAnswer = damaged;
             Click(e, IDC_SXE_IMPORT);
             afterDamaged = ItemText(e, IDC_SXE_DATA);
             ::CheckDlgButton(e, IDC_SXE_PRESTART, BST_CHECKED);
             // The box's state is set by hand before the click, and the results follow that state:
             // checked gives TimeNull and a disabled time field, unchecked gives TimeZero and an
             // enabled one.
             Click(e, IDC_SXE_PRESTART);
             timeEnabledPrestart = ::IsWindowEnabled(::GetDlgItem(e, IDC_SXE_TIME));
             EXPECT_TRUE(editor.m_time == MCTime::TimeNull());
             ::CheckDlgButton(e, IDC_SXE_PRESTART, BST_UNCHECKED);
             Click(e, IDC_SXE_PRESTART);
             timeEnabledAfter = ::IsWindowEnabled(::GetDlgItem(e, IDC_SXE_TIME));
             EXPECT_TRUE(editor.m_time == MCTime::TimeZero());
             Click(e, IDCANCEL);
           }});
  std::vector<BYTE> written;
  int error = 0;
  // The editor was cancelled, yet the file is there: export writes at once and does not wait for
  // OK.
  ASSERT_TRUE(MCReadSysExFile(path.c_str(), written, &error, nullptr));
  EXPECT_EQ(written, BytesOf(message));
  // The name is taken from the file, without folder or extension; the message itself was called
  // "Dump".
  EXPECT_EQ(importedName, "Bank A");
  EXPECT_EQ(importedData, "f0 43 10 4c 00 00 7e 00 f7 ");
  EXPECT_EQ(afterDamaged, importedData) << "a damaged file changes nothing";
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find("must end with f7"), std::string::npos);
  EXPECT_FALSE(timeEnabledPrestart);
  EXPECT_TRUE(timeEnabledAfter);

  // A file that cannot be read: the system's error code.
  CMidiSysExEdit again;
  // The damaged file left its message in this list. Without clearing it the count below would be
  // two.
  TheAnswers().asked.clear();
  RunModal(again, [&] { return again.DoModalForDocument(doc, message); }, {[&](HWND e) {
             g_fileAnswer = folder + "/missing.syx";
             Click(e, IDC_SXE_IMPORT);
             Click(e, IDCANCEL);
           }});
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find("There was an unexpected error while reading sysex binary."), std::string::npos);
}

TEST_F(SysExDialogTest, MovingPreStartMessagesRetimesThemInOrder) {
  AddMessage(-3.0f, "A", {0xF0, 0x01, 0xF7});
  AddMessage(-2.0f, "B", {0xF0, 0x02, 0xF7});
  ECSystemMessage* c = AddMessage(-1.0f, "C", {0xF0, 0x03, 0xF7});
  std::vector<std::string> order, unchanged;
  RunList({[&](HWND h) {
    ClickItem(h, IDC_SX_PRESTART, "C");
    Click(h, IDC_SX_UP);
    order = ItemTexts(h, IDC_SX_PRESTART);
    ClickItem(h, IDC_SX_PRESTART, "A");
    Click(h, IDC_SX_UP);  // the first row: nothing
    unchanged = ItemTexts(h, IDC_SX_PRESTART);
    Click(h, IDOK);
  }});
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(unchanged, order);
  // C started at -1.0 and moved one row up, to the time B had held. A place in this list is a
  // time, so reordering must change times.
  EXPECT_TRUE(*c->GetTime() == MCTime(-2.0f));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(SysExDialogTest, PreStartMessagesKeepTheirTimesThroughTheEditor) {
  ECSystemMessage* a = AddMessage(-2.0f, "A", {0xF0, 0x01, 0xF7});
  ECSystemMessage* b = AddMessage(-1.0f, "B", {0xF0, 0x02, 0xF7});
  std::vector<std::string> early, normal;
  RunList({[&](HWND h) {
             // A new message marked pre-start goes before every other one.
             auto editor = Editor([&](HWND e) {
               ::SetDlgItemText(e, IDC_SXE_NAME, "Early");
               ::SetDlgItemText(e, IDC_SXE_DATA, "f0 03 f7");
               ::CheckDlgButton(e, IDC_SXE_PRESTART, BST_CHECKED);
               // The click lets the dialog act on the checked box before OK; the time checked at
               // the end, TimeNull, depends on it.
               Click(e, IDC_SXE_PRESTART);
               Click(e, IDOK);
             });
             Click(h, IDC_SX_NEW);
           },
           [&](HWND h) {
             // An existing one renamed keeps its time and its place.
             ClickItem(h, IDC_SX_PRESTART, "A");
             // Tells the dialog by hand that the pre-start list has the focus, so that Edit is
             // clicked with that list as the current one.
             NMHDR focus{::GetDlgItem(h, IDC_SX_PRESTART), IDC_SX_PRESTART, (UINT)NM_SETFOCUS};
             ::SendMessage(h, WM_NOTIFY, IDC_SX_PRESTART, (LPARAM)&focus);
             auto editor = Editor([&](HWND e) {
               ::SetDlgItemText(e, IDC_SXE_NAME, "A2");
               Click(e, IDOK);
             });
             Click(h, IDC_SX_EDIT);
           },
           [&](HWND h) {
             early = ItemTexts(h, IDC_SX_PRESTART);
             normal = ItemTexts(h, IDC_SX_NORMAL);
             Click(h, IDOK);
           }});
  EXPECT_EQ(early, (std::vector<std::string>{"Early", "A2", "B"}));
  EXPECT_TRUE(normal.empty());
  EXPECT_STREQ(a->GetMessageName().c_str(), "A2");
  EXPECT_TRUE(*a->GetTime() == MCTime(-2.0f));
  EXPECT_TRUE(*b->GetTime() == MCTime(-1.0f));
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  ECSystemMessage* added = nullptr;
  // The new message is found by ruling out the two known ones, so the test does not depend on the
  // order of the staff's children.
  for (ECSystemMessage* m : messages)
    if (m != a && m != b) added = m;
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(*added->GetTime() == MCTime::TimeNull()) << "the earliest time";
  EXPECT_EQ(BytesOf(added), (std::vector<BYTE>{0xF0, 0x03, 0xF7}));
}

TEST_F(SysExDialogTest, SendNowGoesToEveryOutputFromTheNormalList) {
  ECSystemMessage* normal = AddMessage(1.0f, "Normal", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  AddMessage(-1.0f, "Early", {0xF0, 0x05, 0xF7});
  CMidiSysEx dialog;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             ClickItem(h, IDC_SX_NORMAL, "Normal");
             ClickItem(h, IDC_SX_PRESTART, "Early");
             // Both lists have a selection and the focus is reported on the pre-start one, the
             // case most likely to send the wrong message. Only the normal list's selection may go
             // out.
             NMHDR focus{::GetDlgItem(h, IDC_SX_PRESTART), IDC_SX_PRESTART, (UINT)NM_SETFOCUS};
             ::SendMessage(h, WM_NOTIFY, IDC_SX_PRESTART, (LPARAM)&focus);
             Click(h, IDC_SX_SEND);
             Click(h, IDOK);
           }});
  const int outputs = portlane->GetDeviceCount(0, 1);
  // With a single output, sending to the first device and sending to all of them would give the
  // same count. One message and two outputs must give two sends.
  ASSERT_GE(outputs, 2);
  EXPECT_EQ(dialog.m_lastSent, std::vector<ECBase*>{normal});
  EXPECT_EQ(dialog.m_nSends, outputs) << "once per output";
}

TEST_F(SysExDialogTest, RemoveAsksFirst) {
  AddMessage(1.0f, "Gone", {0xF0, 0x01, 0xF7});
  RunList({[&](HWND h) {
    ClickItem(h, IDC_SX_NORMAL, "Gone");
    NMHDR focus{::GetDlgItem(h, IDC_SX_NORMAL), IDC_SX_NORMAL, (UINT)NM_SETFOCUS};
    ::SendMessage(h, WM_NOTIFY, IDC_SX_NORMAL, (LPARAM)&focus);
    // The driver has to be waiting before Remove is clicked, because the question is answered
    // while that click is still being handled. The message count can therefore be checked on the
    // very next line.
    auto refuse = Drive([] { return WindowTitled("Cannot Undo Remove SysEx"); }, {[&](HWND w) { Click(w, IDCANCEL); }});
    Click(h, IDC_SX_REMOVE);
    EXPECT_EQ(Messages().size(), 1u);
    auto consent = Drive([] { return WindowTitled("Cannot Undo Remove SysEx"); }, {[&](HWND w) { Click(w, IDOK); }});
    Click(h, IDC_SX_REMOVE);
    EXPECT_TRUE(ItemTexts(h, IDC_SX_NORMAL).empty());
    Click(h, IDOK);
  }});
  EXPECT_TRUE(Messages().empty());
  CMidiSysEx none;
  // No driver is set up here: without a document the call has to return 0 by itself, as nothing
  // would close a window.
  EXPECT_EQ(none.DoModalForDocument(nullptr), 0);
}
