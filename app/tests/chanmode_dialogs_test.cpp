// The channel-mode list and editor driven through their controls: messages
// added, edited and removed by the commands they apply (undone in a group the
// test opens), the start values of a new message, and the mode-4 count byte.
#include "app/CChanModeDialogs.h"
#include "app/EditResources.h"
#include "dialog_support.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"

using namespace apptest;

namespace {

// Gives each test a new document and an initialised MIDI engine on test devices, with helpers that
// work the dialogs by window messages as a user would.
class ChanModeTest : public DialogTest {
 protected:
  void SetUp() override {
    // Set before the engine starts, since the devices are looked at from there on.
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    DialogTest::SetUp();
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_MIDI);
    doc = NewDoc(1, 2, 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the document goes while the engine still exists.
    doc->OnCloseDocument();
    CPortlane::ExitPortlane();
    DialogTest::TearDown();
  }
  ECBase* Staff() { return doc->GetBaseEvent()->GetConductor()->GetConductorStaff(); }
  // Puts a message straight into the conductor staff, without a command, so undoing a group opened
  // later leaves it in place. The channel counts from 0, and count is the stored byte, not a row
  // of the box.
  ECChannelMode* AddMode(float time, int type, int device, int channel, int count) {
    auto* mode = new ECChannelMode;
    MCTime t(time);
    mode->SetTime(&t);
    mode->SetChannelModeType((BYTE)type);
    mode->SetVoiceTrack(0, 0);
    Staff()->AddChild(mode, 1);
    auto* data = dynamic_cast<DCsqChannelMode*>(mode->GetData(0, 1));
    data->SetDevice((BYTE)device);
    data->SetBasicChannel((BYTE)channel);
    data->SetMode4Channels((BYTE)count);
    return mode;
  }
  // Collects the staff's messages in list order, skipping children of other types; a staff without
  // a child list gives an empty result. GetNext moves pos on, so the loop header has no step.
  std::vector<ECChannelMode*> Modes() {
    std::vector<ECChannelMode*> out;
    auto* children = Staff()->GetChildren();
    if (!children) return out;
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (auto* mode = dynamic_cast<ECChannelMode*>(children->GetNext(pos))) out.push_back(mode);
    return out;
  }
  static DCsqChannelMode* Data(ECChannelMode* mode) { return dynamic_cast<DCsqChannelMode*>(mode->GetData(0, 0)); }
  static int Row(HWND h, int id) { return (int)::SendDlgItemMessage(h, id, CB_GETCURSEL, 0, 0); }
  // CB_SETCURSEL doesn't notify the parent, so the change message is sent separately; otherwise
  // the dialog would not learn of the choice.
  static void Choose(HWND h, int id, int row) {
    ::SendDlgItemMessage(h, id, CB_SETCURSEL, (WPARAM)row, 0);
    Notify(h, id, CBN_SELCHANGE);
  }
  // Marks the button and then clicks it, because the mark alone runs no handler. The type is used
  // as the offset from the first radio button.
  static void Radio(HWND h, int type) {
    ::CheckRadioButton(h, IDC_CME_TYPE_FIRST, IDC_CME_TYPE_LAST, IDC_CME_TYPE_FIRST + type);
    Click(h, IDC_CME_TYPE_FIRST + type);
  }
  static bool Shown(HWND h, int id) { return ::IsWindowVisible(::GetDlgItem(h, id)); }
  // Runs the list dialog; inside it, the editor that the button opens.
  void RunList(std::vector<std::function<void(HWND)>> list) {
    // Returns only when the list dialog has closed, so tests can check the document straight
    // afterwards.
    CMidiChanMode dialog;
    RunModal(
        dialog, [&] { return dialog.DoModalForDocument(doc); }, list);
  }

  MCOpusDoc* doc = nullptr;
  CPortlane* portlane = nullptr;
};

}  // namespace

// Row 0 is "ALL" and is stored as 255; row n is stored as n - 1, so 16 becomes 15. The last loop
// checks that the value sent leads back to the row.
TEST(ChanModeCount, RowsAndStoredBytes) {
  struct Case {
    int row;
    BYTE stored;
  } cases[] = {{0, 255}, {1, 0}, {2, 1}, {16, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMidiChanModeEdit::CountOfRow(c.row), c.stored) << c.row;
    EXPECT_EQ(CMidiChanModeEdit::CountRow(c.stored), c.row) << c.row;
  }
  // The engine sends what the user chose: "ALL" as 0, the count of row n as n.
  for (int row = 0; row <= 16; ++row)
    EXPECT_EQ(DCsqChannelMode::MonoOnValue(CMidiChanModeEdit::CountOfRow(row)), row) << row;
}

TEST_F(ChanModeTest, NewMessageStartsFromTheFirstAndMode4AllStores255) {
  AddMode(0.0f, ECChannelMode::kAllNotesOff, 1, 4, 0);
  const std::string before = Picture(doc);
  // Each start value is the opposite of what is expected below, so a step that never ran makes the
  // test fail.
  int channelRow = -1, device = -1;
  bool countShownAtFirst = true, countShownMode4 = false, countShownAgain = true;
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Channel Mode");
  RunList({[&](HWND h) {
             // The driver has to be ready before New is clicked, because that click opens the
             // modal editor and doesn't return until the editor closes.
             auto editor =
                 Drive([] { return WindowTitled("Channel Mode Editor"); }, {[&](HWND e) {
                         channelRow = Row(e, IDC_CME_CHANNEL);
                         device = static_cast<MCDeviceBox*>(CWnd::FromHandlePermanent(::GetDlgItem(e, IDC_CME_DEVICE)))
                                      ->GetSelectedDevice();
                         countShownAtFirst = Shown(e, IDC_CME_COUNT);
                         // Switches to mode 4, away and back again, to show that the count box
                         // follows the type in both directions.
                         Radio(e, ECChannelMode::kOmniOffMono);
                         countShownMode4 = Shown(e, IDC_CME_COUNT) && Shown(e, IDC_CME_COUNT_LABEL);
                         Radio(e, ECChannelMode::kOmniOnPoly);
                         countShownAgain = Shown(e, IDC_CME_COUNT);
                         Radio(e, ECChannelMode::kOmniOffMono);
                         Choose(e, IDC_CME_COUNT, 0);
                         // Channel row 9 differs from the existing message's 4, which lets the new
                         // message be recognised afterwards.
                         Choose(e, IDC_CME_CHANNEL, 9);
                         ::SetDlgItemText(e, IDC_CME_TIME, "2:1:0");
                         Screenshot(e, "channel_mode_editor");
                         Click(e, IDOK);
                       }});
             Click(h, IDC_CM_NEW);
           },
           [&](HWND h) {
             Screenshot(h, "channel_mode_list");
             Click(h, IDOK);
           }});
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  EXPECT_EQ(channelRow, 4);
  EXPECT_EQ(device, 1);
  EXPECT_FALSE(countShownAtFirst);
  EXPECT_TRUE(countShownMode4);
  EXPECT_FALSE(countShownAgain);
  const std::vector<ECChannelMode*> modes = Modes();
  ASSERT_EQ(modes.size(), 2u);
  // Picks the new message by its channel rather than by its place in the list; the same pointer
  // twice would mean that nothing separate was added.
  ECChannelMode* added =
      modes[0] == modes[1] ? nullptr : (Data(modes[0])->GetBasicChannel() == 9 ? modes[0] : modes[1]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetChannelModeType(), ECChannelMode::kOmniOffMono);
  EXPECT_EQ(Data(added)->GetMode4Channels(), 255);
  EXPECT_EQ(Data(added)->GetDevice(), 1);
  // The existing message is at time 0, so any later time shows that the typed position was stored.
  EXPECT_TRUE(MCTime(0.0f) < *added->GetTime()) << "the typed time";
  EXPECT_TRUE(doc->IsModified());
  // One undo has to take back the whole group. The message from AddMode lies outside it and is
  // part of the picture taken before.
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(Picture(doc), before);
}

// Covers an edit from "ALL" to 16, then a second opening that confirms the values without changing
// them.
TEST_F(ChanModeTest, EditingShowsAndStoresTheCountAndUnchangedOkStillEdits) {
  ECChannelMode* mode = AddMode(0.0f, ECChannelMode::kOmniOffMono, 0, 2, 255);
  int countRow = -1;
  RunList({[&](HWND h) {
    ClickItem(h, IDC_CM_LIST, "Mode 4");
    auto editor = Drive([] { return WindowTitled("Channel Mode Editor"); }, {[&](HWND e) {
                          countRow = Row(e, IDC_CME_COUNT);
                          Choose(e, IDC_CME_COUNT, 16);
                          Click(e, IDOK);
                        }});
    Click(h, IDC_CM_EDIT);
    Click(h, IDOK);
  }});
  EXPECT_EQ(countRow, 0) << "a stored 255 shows as ALL";
  EXPECT_EQ(Data(mode)->GetMode4Channels(), 15);
  // Changing the count must leave the other fields of the message alone.
  EXPECT_EQ(Data(mode)->GetBasicChannel(), 2);

  // Opened again: "16"; OK unchanged still marks the document modified.
  doc->SetModifiedFlag(FALSE);
  // Taken after the first edit, so it holds the stored 15 and not the original 255.
  const std::string before = Picture(doc);
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Channel Mode");
  CMidiChanModeEdit editor;
  // Opens the editor directly on the message, without the list dialog around it.
  RunModal(editor, [&] { return editor.DoModalForDocument(doc, mode); }, {[&](HWND e) {
             countRow = Row(e, IDC_CME_COUNT);
             Click(e, IDOK);
           }});
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  EXPECT_EQ(countRow, 16);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(Picture(doc), before);
  // Equal pictures can't tell unchanged edits from no edits at all; the entry in the undo list
  // can.
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 1) << "the time, type and data edits were issued";
}

// Removal is checked with and without a selection, and the start values of a new message once the
// document holds none.
TEST_F(ChanModeTest, RemoveAsksNothingAndNewStartsAtChannelOne) {
  AddMode(0.0f, ECChannelMode::kResetControllers, 0, 0, 0);
  RunList({[&](HWND h) {
    Click(h, IDC_CM_REMOVE);  // nothing selected: nothing happens
    EXPECT_EQ(Modes().size(), 1u);
    ClickItem(h, IDC_CM_LIST, "Reset All Controllers");
    Click(h, IDC_CM_REMOVE);
    EXPECT_TRUE(ItemTexts(h, IDC_CM_LIST).empty());
    Click(h, IDOK);
  }});
  EXPECT_TRUE(Modes().empty());
  // Without a message in the document the editor starts at device 0, channel 1.
  CMidiChanModeEdit editor;
  int channelRow = -1;
  // A null message asks for a new one; the editor is cancelled, as only its start values matter
  // here.
  RunModal(editor, [&] { return editor.DoModalForDocument(doc, nullptr); }, {[&](HWND e) {
             channelRow = Row(e, IDC_CME_CHANNEL);
             Click(e, IDCANCEL);
           }});
  EXPECT_EQ(channelRow, 0);
  EXPECT_EQ(editor.m_nDevice, 0);
  CMidiChanMode none;
  // Without a document the list dialog returns 0 at once, with no driver needed to close it.
  EXPECT_EQ(none.DoModalForDocument(nullptr), 0);
}

// Device 200 has no row in the device box, so confirming the editor must not replace it with a
// listed device or the first row.
TEST_F(ChanModeTest, ADeviceTheBoxDoesNotListStaysAsStored) {
  ECChannelMode* mode = AddMode(0.0f, ECChannelMode::kAllSoundOff, 200, 3, 0);
  CMidiChanModeEdit editor;
  RunModal(editor, [&] { return editor.DoModalForDocument(doc, mode); }, {[&](HWND e) { Click(e, IDOK); }});
  EXPECT_EQ(Data(mode)->GetDevice(), 200);
  EXPECT_EQ(Data(mode)->GetBasicChannel(), 3);
}

// The list's columns hold their titles, the first one its longest name.
TEST_F(ChanModeTest, ColumnTitlesAndMessageNamesFit) {
  AddMode(0.0f, ECChannelMode::kResetControllers, 0, 0, 0);
  RunList({[&](HWND h) {
    HWND list = ::GetDlgItem(h, IDC_CM_LIST);
    Screenshot(h, "chanmode_list");
    HDC dc = ::GetDC(list);
    // Measures with the list's own font; the device context's default font would give other
    // widths. The old font is put back before the context is released.
    HGDIOBJ old = ::SelectObject(dc, (HFONT)::SendMessage(list, WM_GETFONT, 0, 0));
    // Titles, and the longest message name in the first column.
    const char* titles[] = {"Reset All Controllers", "Time", "Device", "Chan"};
    for (int c = 0; c < 4; ++c) {
      const int width = (int)::SendMessage(list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0);
      SIZE size{};
      ::GetTextExtentPoint32(dc, titles[c], (int)strlen(titles[c]), &size);
      // The 8 extra pixels stand for the space around a text, so a column exactly as wide as its
      // title fails.
      EXPECT_GE(width, size.cx + 8) << "\"" << titles[c] << "\" is cut";
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    Click(h, IDOK);
  }});
}
