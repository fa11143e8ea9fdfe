// Device boxes and lists over the in-process test devices, their label
// formats and context menu, and the device properties dialog.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCDeviceBox.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/ui_qt.h"
#include "platform/wave_testing.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveOut.h"
#include "ui_support.h"

namespace devices_test {

using namespace doctest;

namespace {

using uitest::StartUi;

// The window lives exactly as long as the object. Tests declare the host before its controls, so
// the controls are destructed first, while their parent still exists.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 300, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

// Handles what is already queued and returns, where GetMessage would wait. Tests call it after a
// menu closes so that posted messages take effect before the checks.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Reads at most count rows starting at first and stops at the end of the control, so a short list
// yields a short vector and a failed comparison, not a read past the last row.
template <class Control>
std::vector<std::string> Items(Control& c, int first = 0, int count = 3) {
  std::vector<std::string> out;
  for (int i = first; i < c.GetCount() && i < first + count; ++i) {
    CString text;
    if constexpr (std::is_base_of_v<CComboBox, Control>)
      c.GetLBText(i, text);
    else
      c.GetText(i, text);
    out.push_back(std::string(text));
  }
  return out;
}

// Chooses the pop-up menu item with the text once the menu is up; keeps the
// texts of the checked items.
void ChooseFromMenu(const char* text, std::vector<std::string>* checked) {
  // The menu runs its own event loop and holds up the caller, so this must be called before the
  // menu is opened; the timer then fires inside that loop. Both pointers are captured as they are
  // and must stay valid until then.
  QTimer::singleShot(0, [text, checked] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) {
      if (a->isChecked()) checked->push_back(a->text().toStdString());
      if (a->text() == text) menu->setActiveAction(a);
    }
    // Return triggers the active item and closes the menu, which lets the waiting SendMessage go
    // on.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
  });
}

// Runs the device layer over the test devices, started for MIDI only. The variable and the media
// reset come before InitPortlane so that it finds those devices. TearDown exits the layer, so a
// test that restarts it must leave one running.
class DevicesTest : public DocumentTest {
 protected:
  void SetUp() override {
    StartUi();
    DocumentTest::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_MIDI);
  }
  void TearDown() override {
    CPortlane::ExitPortlane();
    DocumentTest::TearDown();
  }
  CPortlane* portlane = nullptr;
};

}  // namespace

TEST_F(DevicesTest, BoxesListTheDevicesOfTheirKind) {
  Host host;
  MCDeviceBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 5, 250, 150), &host, 10));
  // The tests use types 0 for MIDI inputs, 1 for MIDI outputs, 2 for the outputs with their
  // percussion maps, 3 for wave inputs and 4 for wave outputs. Format 0 shows device names and
  // format 1 instrument names.
  EXPECT_EQ(box.GetType(), 1);
  EXPECT_EQ(box.GetFormat(), 0);
  EXPECT_TRUE(box.IsContextMenuEnabled());
  box.LoadDevices();
  ASSERT_GE(box.GetCount(), 3);
  EXPECT_EQ(Items(box),
            (std::vector<std::string>{"A)  Loop MIDI Out", "B)  Recording MIDI Out", "C)  Software Synthesizer"}));
  // The item data holds the device number, while the letter in the label only follows the
  // position: device 2 is shown as "C)".
  EXPECT_EQ(box.GetItemData(2), 2u);

  // Instrument names: the maps of each output, with their defaults.
  PfWriteProfileString("Sequencer\\Midi\\Play\\Devices\\1", "Instrument Map", "Studio Rack");
  box.SetSelectedDevice(1);
  // The second argument asks for a reload at once. Output 1 now shows the map stored under its
  // number, and output 0, with nothing stored, falls back to "General Midi".
  box.SetFormat(1, 1);
  EXPECT_EQ(Items(box, 0, 2), (std::vector<std::string>{"A)  General Midi", "B)  Studio Rack"}));
  EXPECT_EQ(box.GetSelectedDevice(), 1) << "reloading keeps the device";
  box.SetType(2, 1);
  EXPECT_EQ(Items(box, 0, 1), (std::vector<std::string>{"A)  General Midi Drums"}));

  // Values outside the ranges change nothing and do not reload.
  box.SetType(5, 1);
  box.SetFormat(2, 1);
  // Both values remain from the calls before: type 5 is one past the last type, 4, and format 2 is
  // refused as well.
  EXPECT_EQ(box.GetType(), 2);
  EXPECT_EQ(box.GetFormat(), 1);

  // Inputs: their names, or "Device Unavailable" with instrument names.
  box.SetSelectedDevice(2);
  // The reload tries to keep device 2, which was valid as an output but has no matching input, so
  // the selection ends as -1. Format 1 is still set, hence the unavailable label.
  box.SetType(0, 1);
  EXPECT_EQ(Items(box, 0, 1), (std::vector<std::string>{"A)  Device Unavailable"}));
  EXPECT_EQ(box.GetSelectedDevice(), -1) << "input 2 does not exist";
  box.SetFormat(0, 1);
  EXPECT_EQ(Items(box, 0, 1), (std::vector<std::string>{"A)  Loop MIDI In"}));
  box.SetSelectedDevice(99);
  EXPECT_EQ(box.GetSelectedDevice(), -1);

  // The list is the box's twin; without devices of a kind it is empty.
  MCDeviceList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(5, 160, 250, 280), &host, 11));
  list.SetType(1, 1);
  EXPECT_EQ(Items(list, 0, 1), (std::vector<std::string>{"A)  Loop MIDI Out"}));
  list.SetSelectedDevice(2);
  EXPECT_EQ(list.GetSelectedDevice(), 2);
  // A dialog's variable and the chosen device, both ways.
  int device = -5;
  // TRUE copies from the control to the variable and FALSE from the variable to the control. The
  // DDX calls find the control by its id on the host, 10 for the box and 11 for the list.
  CDataExchange save(&host, TRUE), load(&host, FALSE);
  DDX_MCDeviceList(&save, 11, device);
  EXPECT_EQ(device, 2);
  device = 0;
  DDX_MCDeviceList(&load, 11, device);
  EXPECT_EQ(list.GetSelectedDevice(), 0);
  box.SetType(1, 1);
  device = 1;
  DDX_MCDeviceBox(&load, 10, device);
  EXPECT_EQ(box.GetSelectedDevice(), 1);
  // No selection is a value of its own: it is saved as -1 and must not turn into device 0.
  box.SetSelectedDevice(-1);
  DDX_MCDeviceBox(&save, 10, device);
  EXPECT_EQ(device, -1);
  list.SetType(3, 1);
  // The number of wave inputs is not fixed here, so the list is compared with what the device
  // layer reports.
  EXPECT_EQ(list.GetCount(), portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT));
  list.SetType(4, 1);
  list.SetFormat(1, 1);
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text;
    list.GetText(i, text);
    // The label starts with its letter, as in "A)  ", so the text is found at index 4 and never at
    // 0.
    EXPECT_TRUE(text.Find("Device Unavailable") > 0) << text;
  }
}

TEST_F(DevicesTest, ContextMenuSwitchesTheFormatForBoxesMadeLater) {
  Host host;
  MCDeviceBox first, second;
  ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 5, 250, 150), &host, 10));
  ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 40, 250, 150), &host, 12));
  first.LoadDevices();
  second.LoadDevices();
  // Filled while the menu is up and before an item is chosen, so it holds the format in force
  // before the switch.
  std::vector<std::string> checked;
  ChooseFromMenu("Display &Instrument Names", &checked);
  first.SendMessage(WM_CONTEXTMENU, (WPARAM)first.m_hWnd, MAKELPARAM(40, 40));
  Pump();
  EXPECT_EQ(checked, (std::vector<std::string>{"Display &Device Names"})) << "the format shown is marked";
  // The choice reaches two places, this box and the profile. Boxes already open are not told, so
  // second keeps its device names until it is loaded with another format.
  EXPECT_EQ(first.GetFormat(), 1);
  EXPECT_EQ(Items(first, 0, 1), (std::vector<std::string>{"A)  General Midi"}));
  EXPECT_EQ(Items(second, 0, 1), (std::vector<std::string>{"A)  Loop MIDI Out"})) << "open boxes keep theirs";
  // The fallback is the opposite of the expected value, here 0 and further down 1, so the check
  // passes only if the format was really stored.
  EXPECT_EQ(PfGetProfileInt("Settings\\Interface\\Device", "Format", 0), 1u);

  MCDeviceBox later;
  EXPECT_EQ(later.GetFormat(), 1);
  // A dialog's box taken over with format -1 keeps the stored format.
  CWnd* item = host.GetDlgItem(12);
  ASSERT_NE(item, nullptr);
  // The window must be let go by its first object before another can take it over. It stays alive
  // under id 12 with the host as parent.
  second.UnsubclassWindow();
  ASSERT_EQ(later.SubclassDeviceBox(12, &host, 2, -1), 1);
  EXPECT_EQ(Items(later, 0, 1), (std::vector<std::string>{"A)  General Midi Drums"}));
  EXPECT_EQ(later.SubclassDeviceBox(99, &host, 2, 0), 0) << "no such item";

  // ChooseFromMenu appends to the vector, so the first menu's entry has to go.
  checked.clear();
  ChooseFromMenu("Display &Device Names", &checked);
  later.SendMessage(WM_CONTEXTMENU, (WPARAM)later.m_hWnd, MAKELPARAM(40, 40));
  Pump();
  EXPECT_EQ(checked, (std::vector<std::string>{"Display &Instrument Names"}));
  EXPECT_EQ(later.GetFormat(), 0);
  EXPECT_EQ(PfGetProfileInt("Settings\\Interface\\Device", "Format", 1), 0u);

  // A stored format out of range is held to its bits.
  PfWriteProfileInt("Settings\\Interface\\Device", "Format", 0x1F);
  // Only the lowest three bits of the stored number are kept: 0x1F is 31, and 31 & 7 is 7.
  MCDeviceList masked;
  EXPECT_EQ(masked.GetFormat(), 7);
}

TEST_F(DevicesTest, PropertiesShowTheDeviceAndStoreTheChosenMaps) {
  // An unknown device ends DoDevice before any window is made, so the caller gets the same
  // IDCANCEL as from a user who backs out.
  MCDeviceProperties none(nullptr);
  EXPECT_EQ(none.DoDevice(99), IDCANCEL) << "no such output: nothing is shown";
  EXPECT_EQ(none.m_hWnd, nullptr);

  MCDeviceProperties dialog(nullptr);
  std::string name, driver, type;
  std::vector<std::string> melodic;
  int melodicSel = -1, percussionSel = -1, folderPixels = 0, keyPixels = 0;
  // DoDevice returns only when the dialog closes, so everything done to the open dialog is queued
  // beforehand and runs inside its loop. The captured locals outlive it because the test waits in
  // DoDevice meanwhile.
  QTimer::singleShot(0, [&] {
    ASSERT_NE(dialog.m_hWnd, nullptr);
    CString text;
    dialog.GetDlgItemText(11781, text);
    name = text;
    dialog.GetDlgItemText(11782, text);
    driver = text;
    dialog.GetDlgItemText(11783, text);
    type = text;
    CListBox* list = (CListBox*)dialog.GetDlgItem(11786);
    for (int i = 0; i < list->GetCount(); ++i) {
      list->GetText(i, text);
      melodic.push_back(std::string(text));
    }
    // List 11786 holds the melodic maps and 11787 the percussion maps. Both selections are read
    // before the test changes anything, so they show what the dialog itself chose.
    melodicSel = (int)dialog.SendDlgItemMessage(11786, LB_GETCURSEL);
    percussionSel = (int)dialog.SendDlgItemMessage(11787, LB_GETCURSEL);
    // The information group shows the device's icon, not a folder.
    const QImage info = PfGrabWindow(dialog.GetDlgItem(11797)->m_hWnd);
    // Counts exact colour matches: one colour belongs to the folder picture and must be absent,
    // the other to the device's icon and must appear more than ten times.
    for (int y = 0; y < info.height(); ++y)
      for (int x = 0; x < info.width(); ++x) {
        if (info.pixel(x, y) == qRgb(0xF0, 0xC0, 0x40)) ++folderPixels;
        if (info.pixel(x, y) == qRgb(0xF8, 0xF8, 0xF8)) ++keyPixels;
      }
    // The user picks the drums for melodic sounds too, and confirms.
    dialog.SendDlgItemMessage(11786, LB_SELECTSTRING, (WPARAM)-1, (LPARAM) "General Midi Drums");
    // The delay gives the dialog time to repaint with the new selection before its picture is
    // saved. IDOK then ends the dialog and lets DoDevice return.
    QTimer::singleShot(200, [&] {
      const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
      QDir().mkpath(dir);
      PfSaveWindowPng(dialog.m_hWnd, (dir + "/device_properties.png").toUtf8());
      dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
  });
  EXPECT_EQ(dialog.DoDevice(1), IDOK);
  EXPECT_EQ(name, "Recording MIDI Out");
  // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
  // version itself open.
  EXPECT_EQ(driver.rfind("Driver Version ", 0), 0u) << driver;
  EXPECT_EQ(type, "MIDI Port");
  EXPECT_EQ(folderPixels, 0) << "no folder for the device's information";
  EXPECT_GT(keyPixels, 10);
  ASSERT_GE(melodic.size(), 2u);
  EXPECT_EQ(melodic[0], "General Midi");
  // Output 1 has no stored maps in this test, so the dialog selects the defaults: row 0 for
  // melodic sounds and row 1, the drums, for percussion.
  EXPECT_EQ(melodicSel, 0);
  EXPECT_EQ(percussionSel, 1);
  // GetInstrument takes the type first and then the device. Confirming stores both lists, so type
  // 1 has the new choice and type 2 the selection that was left alone.
  EXPECT_EQ(MCDeviceList::GetInstrument(1, 1), "General Midi Drums");
  EXPECT_EQ(MCDeviceList::GetInstrument(2, 1), "General Midi Drums");
  EXPECT_EQ(MCDeviceList::GetInstrument(1, 0), "General Midi") << "other devices keep theirs";

  // Cancel stores nothing.
  MCDeviceProperties cancelled(nullptr);
  QTimer::singleShot(0, [&] {
    // Row 0 is not the stored percussion map, so a cancel that saved anyway would change the
    // answer checked below.
    cancelled.SendDlgItemMessage(11787, LB_SETCURSEL, 0);
    cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(cancelled.DoDevice(1), IDCANCEL);
  EXPECT_EQ(MCDeviceList::GetInstrument(2, 1), "General Midi Drums");

  // Without instrument files the lists are empty after the warning, and
  // confirming stores empty names.
  MCSetInstrumentFolder(Path("no-instruments").c_str());
  // Drops earlier messages so that the first one recorded belongs to this dialog.
  TheAnswers().asked.clear();
  MCDeviceProperties empty(nullptr);
  int listed = -1;
  QTimer::singleShot(0, [&] {
    listed = (int)(empty.SendDlgItemMessage(11786, LB_GETCOUNT) + empty.SendDlgItemMessage(11787, LB_GETCOUNT));
    empty.SendMessage(WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(empty.DoDevice(0), IDOK);
  // The folder setting is not tied to the dialog, so it is undone before the ASSERT below could
  // end the test early.
  MCSetInstrumentFolder(nullptr);
  EXPECT_EQ(listed, 0);
  ASSERT_FALSE(TheAnswers().asked.empty());
  EXPECT_EQ(TheAnswers().asked[0], "No instrument definition files were found!\n");
  // A stored empty name is not the same as nothing stored: output 0 answered with the default
  // "General Midi" above and now answers with the empty name.
  EXPECT_EQ(MCDeviceList::GetInstrument(1, 0), "");
}

TEST_F(DevicesTest, WaveOutputsAreNamedByTheirSoundDevice) {
  // The fixture started the layer without wave devices, so it is shut down, given the output file
  // and a reset, and started again with both kinds.
  CPortlane::ExitPortlane();
  setenv("PF_MEDIA_WAVE_OUT_FILE", Path("out.wav").c_str(), 1);
  ASSERT_TRUE(PfWaveTestReset());
  portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(MD_INIT_MIDI | MD_INIT_WAVE);
  ASSERT_GE(portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 1);
  Host host;
  MCDeviceList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 250, 150), &host, 10));
  // The 0 puts off the reload, so the list is filled once, by SetType on the next line, with type
  // and format both set.
  list.SetFormat(0, 0);
  list.SetType(4, 1);
  const char* description = CWaveOut::DSGetDescription(0);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(Items(list, 0, 1), (std::vector<std::string>{std::string("A)  ") + description}));
  list.SetFormat(1, 1);
  EXPECT_EQ(Items(list, 0, 1), (std::vector<std::string>{"A)  Device Unavailable"}));
  // The list goes before the device layer whose devices it shows.
  list.DestroyWindow();
  CPortlane::ExitPortlane();
  portlane = nullptr;
  unsetenv("PF_MEDIA_WAVE_OUT_FILE");
  PfWaveTestReset();
  // Started again after the wave settings are undone, so that the fixture's TearDown has a running
  // layer to exit.
  portlane = CPortlane::InitPortlane();
}

}  // namespace devices_test
