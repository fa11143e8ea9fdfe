// The system-exclusive and channel-mode lists of a document's conductor
// staff: which messages each shows, their texts and columns, and the
// selection read back as elements.
#include <sys/stat.h>
#include <QApplication>

#include <string>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCMessageList.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"

using namespace doctest;

namespace {

// Puts each test on a new document and a host window that the tests create their lists in. The Add
// helpers place messages directly under a staff and return the raw pointer, which the tests
// compare with what a list finds or selects. Table reads a filled list back as plain strings.
// Times run four units to a bar here, so 0, 4 and 8 show as 001:01:000, 002:01:000 and 003:01:000.
class MessageLists : public DocumentTest {
 protected:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so both must live as long as the application
    // does, hence the statics.
    static int argc = 1;
    static char arg0[] = "interface_tests";
    static char* argv[] = {arg0, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so this must come before it.
    // A process may hold only one application, so later tests reuse the first, which is not
    // deleted here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    PfUiInitialize();
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
    setenv("PF_MEDIA_TEST_DEVICES", "1", 0);
    DocumentTest::SetUp();
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    Fill(*doc, 2, 4, 0);
    MCOpusDoc::SetActiveDoc(doc);
    host.CreateEx(0, AfxRegisterWndClass(0), "Messages", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 560, 300, nullptr, 0);
  }
  void TearDown() override {
    // The window goes first, then the active-document pointer is cleared, and only then is the
    // document closed, so that pointer does not outlast it.
    host.DestroyWindow();
    MCOpusDoc::SetActiveDoc(nullptr);
    doc->OnCloseDocument();
    DocumentTest::TearDown();
  }
  ECConductorStaff* Staff() { return doc->GetBaseEvent()->GetConductor()->GetConductorStaff(); }
  ECSystemMessage* AddSysEx(float time, const char* name) {
    auto* message = new ECSystemMessage(0);
    MCTime t(time);
    message->SetTime(&t);
    message->SetMessageName(name);
    Staff()->AddChild(message, 1);
    return message;
  }
  ECChannelMode* AddMode(ECBase* parent, float time, int type, int device, int channel) {
    auto* mode = new ECChannelMode;
    MCTime t(time);
    mode->SetTime(&t);
    mode->SetChannelModeType((BYTE)type);
    parent->AddChild(mode, 1);
    // The device and channel live in the mode's data object, not in the element. If the cast
    // fails, both stay unset and no check reports it here.
    if (auto* data = dynamic_cast<DCsqChannelMode*>(mode->GetData(0, 1))) {
      data->SetDevice((unsigned char)device);
      // Channels count from 0 here and from 1 in the list: 15 is shown as 16.
      data->SetBasicChannel((unsigned char)channel);
    }
    return mode;
  }
  std::vector<std::vector<std::string>> Table(CListCtrl& list, int columns) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c) row.push_back((const char*)list.GetItemText(i, c));
      rows.push_back(row);
    }
    return rows;
  }
  void Shot(const char* name) {
    const char* env = getenv("PF_TEST_ARTIFACTS");
    const std::string dir = env ? env : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
    // The result is ignored because the folder usually exists already.
    mkdir(dir.c_str(), 0755);
    // Pending events are handled first so that the picture shows the lists as last filled.
    PfUiProcessPending();
    PfSaveWindowPng(host.m_hWnd, (dir + "/" + name + ".png").c_str());
  }
  MCOpusDoc* doc = nullptr;
  CWnd host;
};

TEST_F(MessageLists, SystemMessagesSplitAtZeroIntoPrestartAndNormal) {
  ECSystemMessage* early = AddSysEx(-3.0f, "GM Reset");
  ECSystemMessage* atZero = AddSysEx(0.0f, "Reverb Hall");
  // An empty name checks the fallback text, "SysEx Message".
  ECSystemMessage* unnamed = AddSysEx(8.0f, "");

  MCSysExList prestart, normal;
  prestart.SetPrestartList(1);
  ASSERT_TRUE(prestart.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 270, 140), &host, 1));
  ASSERT_TRUE(normal.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(280, 0, 550, 140), &host, 2));
  EXPECT_TRUE(normal.GetStyle() & LVS_SINGLESEL);
  EXPECT_EQ(normal.GetColumnWidth(1), 80);
  // The sum reduces to the client width less 80: the first column takes whatever the time column
  // leaves, after borders.
  EXPECT_EQ(normal.GetColumnWidth(0), 270 - 80 - (270 - [&] {
                                        CRect r;
                                        normal.GetClientRect(&r);
                                        return r.Width();
                                      }()));
  prestart.SetDocument(doc, 1);
  normal.SetDocument(doc, 1);
  // The message at -3 has an empty time column, and the one at exactly 0 belongs to the other
  // list.
  EXPECT_EQ(Table(prestart, 2), (std::vector<std::vector<std::string>>{{"GM Reset", ""}}));
  EXPECT_EQ(Table(normal, 2),
            (std::vector<std::vector<std::string>>{{"Reverb Hall", "001:01:000"}, {"SysEx Message", "003:01:000"}}));
  // A row carries its element's pointer as item data.
  EXPECT_EQ((ECBase*)prestart.GetItemData(0), early);

  EXPECT_EQ(normal.FindEvent(unnamed), 1);
  EXPECT_EQ(normal.FindEvent(early), -1);
  // A failed selection must select nothing, which the count of 0 below confirms.
  EXPECT_EQ(normal.SelectEvent(early), -1);
  MCEventList chosen;
  EXPECT_EQ(normal.GetSelectedEvents(chosen), 0);
  EXPECT_EQ(normal.SelectEvent(unnamed), 1);
  EXPECT_EQ(normal.GetSelectedEvents(chosen), 1);
  EXPECT_EQ(chosen.GetHead(), unnamed);

  MCEventList all;
  // One element is put in beforehand to tell the two calls apart: GetEvents adds its two rows to
  // make 3, while GetMessages clears the list first and leaves 2.
  all.AddTail(early);
  EXPECT_EQ(normal.GetEvents(all), 3) << "appended";
  EXPECT_EQ(normal.GetMessages(all), 1);
  ASSERT_EQ(all.GetCount(), 2) << "emptied first";
  EXPECT_EQ(all.GetHead(), atZero);
  Shot("sysex_lists");

  // Without a document nothing changes; an empty performance empties the list.
  normal.SetDocument(nullptr, 1);
  EXPECT_EQ(normal.GetItemCount(), 2);
  MCOpusDoc* empty = new MCOpusDoc;
  ASSERT_TRUE(empty->OnNewDocument());
  normal.SetDocument(empty, 1);
  EXPECT_EQ(normal.GetItemCount(), 0);
  EXPECT_EQ(normal.GetMessages(all), 0);
  normal.SetDocument(nullptr, 0);
  empty->OnCloseDocument();
}

TEST_F(MessageLists, ChannelModesShowTheirDeviceAndChannel) {
  // The modes are added out of time order (4, 0, 8), so the row order below shows that the list
  // sorts by time.
  ECChannelMode* later = AddMode(Staff(), 4.0f, ECChannelMode::kOmniOffMono, 0, 15);
  ECChannelMode* first = AddMode(Staff(), 0.0f, ECChannelMode::kAllNotesOff, 0, 0);
  // No output name is expected for device 57, so its column must be empty while the channel still
  // shows.
  ECChannelMode* away = AddMode(Staff(), 8.0f, ECChannelMode::kResetControllers, 57, 2);
  ECBase* staff = doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 0);
  ASSERT_NE(staff, nullptr);
  ECChannelMode* elsewhere = AddMode(staff, 2.0f, ECChannelMode::kLocalOn, 0, 0);

  // The in-process MIDI devices, for this test when no device manager runs.
  CPortlane* portlane = CPortlane::GetPortlane();
  // Remembers whether this test started the device manager, so that at the end it shuts down only
  // its own.
  const bool own = !portlane;
  if (own) {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_MIDI);
  }
  MD_DevCaps caps = {};
  ASSERT_TRUE(portlane->GetDeviceCaps(0, 1, 0, &caps));
  ASSERT_NE(caps.szPname[0], 0);
  CString output;
  // Device numbers are also shown from 1, so device 0 reads "1) " and its name.
  output.Format("1) %s", caps.szPname);

  MCChanModeList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 550, 160), &host, 3));
  list.SetDocument(doc, 1);
  EXPECT_EQ(Table(list, 4), (std::vector<std::vector<std::string>>{
                                {"All Notes Off", "001:01:000", (const char*)output, "1"},
                                {"Mode 4", "002:01:000", (const char*)output, "16"},
                                {"Reset All Controllers", "003:01:000", "", "3"},
                            }));
  EXPECT_EQ(list.FindEvent(first), 0);
  EXPECT_EQ(list.FindEvent(later), 1);
  EXPECT_EQ(list.FindEvent(away), 2);
  EXPECT_EQ(list.FindEvent(elsewhere), -1) << "only children of the conductor staff";
  EXPECT_EQ(list.SelectEvent(elsewhere), -1);
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  Shot("channel_mode_list");

  // Codes 0 to 8 have names and anything outside gives an empty text. 255 is what -1 becomes once
  // stored in a BYTE, as AddMode does with its type.
  struct Case {
    int type;
    const char* text;
  } names[] = {{0, "All Sounds Off"},
               {1, "Reset All Controllers"},
               {2, "Local Control ON"},
               {3, "Local Control OFF"},
               {4, "All Notes Off"},
               {5, "Mode 1"},
               {6, "Mode 2"},
               {7, "Mode 3"},
               {8, "Mode 4"},
               {9, ""},
               {-1, ""},
               {255, ""}};
  for (const Case& c : names) EXPECT_STREQ(MCChanModeList::ModeName(c.type), c.text) << c.type;
  list.DestroyWindow();
  if (own) CPortlane::ExitPortlane();
}

}  // namespace
