// The MIDI Out, MIDI Thru and Sync pages over the in-process test devices:
// what each reads from a fresh profile, what it writes and applies, and the
// test note.
#include "interface/document/MCOpusDoc.h"
#include "kernwood/spine/MCTime.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "preferences/SequencerPages.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// Runs the pages against a live CPortlane, so a test can check what reaches the engine as well as
// what is stored in the profile.
class MidiPagesTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    // Must be set before the engine is started and opens its devices, so that it finds the test
    // devices and not those of the machine.
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    m_portlane = CPortlane::InitPortlane();
    ASSERT_NE(m_portlane, nullptr);
    m_portlane->Initialize(MD_INIT_MIDI);
    m_portlane->OpenDevices();
    // The resolution is a global that the Sync page changes; it is kept here and restored in
    // TearDown so that no test sees the value of another.
    m_ppq = MCTime::GlobalPPQ;
  }
  void TearDown() override {
    MCTime::SetGlobalPPQ(m_ppq);
    CPortlane::ExitPortlane();
    PrefsTest::TearDown();
  }
  // Runs the sequencer sheet on the page with that caption.
  void OnPage(const char* caption, std::function<void(HWND, HWND)> act) {
    CPrefsWnd sheet(1);
    // Finds the index by caption, so the tests do not depend on the order of the pages. The sheet
    // has to exist for that, so the key is written between its construction and its run. An
    // unknown caption leaves the key alone and is reported by the check inside the run.
    for (int i = 0; i < sheet.GetPageCount(); ++i)
      if (sheet.GetPage(i)->m_strCaption == caption) SaveIntPreference("Settings", "Sequencer Preferences", i);
    RunSheet(sheet, [&](HWND h) {
      ASSERT_EQ(sheet.GetActivePage()->m_strCaption, caption);
      act(ActivePage(sheet), h);
    });
  }
  CPortlane* m_portlane = nullptr;
  LONG m_ppq = 0;
};

// The state image index lies in bits 12 to 15, so 0x2000 shifted by 12 gives 2, a ticked row, and
// 0x1000 gives 1, an empty one.
int ListCheck(HWND list, int row) {
  return (int)(((UINT)::SendMessage(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK) >> 12) == 2);
}

TEST_F(MidiPagesTest, MidiOutShowsDefaultsWritesFiltersAndPlaysTheTestNote) {
  std::vector<int> checks;
  // LB_GETCURSEL returns -1 when nothing is selected, so -2 can only mean that the action did not
  // run.
  int device = -2, events = 0;
  OnPage("MIDI Out", [&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_PLAY_EVENTS);
    events = (int)::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < events; ++row) checks.push_back(ListCheck(list, row));
    for (int id : {IDC_PREFS_THIN_CONTROLLERS, IDC_PREFS_THIN_PITCHBEND, IDC_PREFS_THIN_AFTERTOUCH, IDC_PREFS_AUTOMUTE,
                   IDC_PREFS_PLAY_DEFAULT})
      checks.push_back(Check(page, id));
    device = (int)::SendDlgItemMessage(page, IDC_PREFS_PLAY_DEVICE, LB_GETCURSEL, 0, 0);
    Shot(sheet, "prefs_page_midi_out");
    // Clear "SysEx" (the last entry), check thinning of controllers.
    LVITEM item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    ::SendMessage(list, LVM_SETITEMSTATE, 9, (LPARAM)&item);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW)));
    Click(page, IDC_PREFS_THIN_CONTROLLERS);

    // The test note reaches the chosen device although all output goes to
    // the default device; the switch is put back.
    m_portlane->SetDefaultMidiDevice(0);
    m_portlane->EnableDefaultMidiDevice(1);
    // Cleared just before the click, so the two messages waited for are those of the test note.
    PfMediaClearRecorded();
    ::SendDlgItemMessage(page, IDC_PREFS_PLAY_DEVICE, LB_SETCURSEL, 1, 0);
    Click(page, IDC_PREFS_TEST);
    EXPECT_EQ(m_portlane->DefaultMidiDeviceEnabled(), 1);
    EXPECT_TRUE(PfMediaWaitRecorded(2, 3000));
    std::vector<PfRecordedMidi> sent = PfMediaRecorded();
    // The wait above does not end the test when it fails, so the size is checked before indexing.
    if (sent.size() >= 2) {
      // 0x90 is a note-on on the first channel, with note 69 at velocity 127. The second message
      // repeats it with velocity 0, which MIDI treats as a note-off.
      EXPECT_EQ(sent[0].bytes, (std::vector<BYTE>{0x90, 69, 127}));
      EXPECT_EQ(sent[1].bytes, (std::vector<BYTE>{0x90, 69, 0}));
      // The times are in nanoseconds, so the note has to sound for at least 0.2 seconds.
      EXPECT_GE(sent[1].deliveredNs - sent[0].deliveredNs, 200'000'000);
    }
    Click(sheet, IDOK);
  });
  EXPECT_EQ(events, 10);
  // Ten ticked event rows come first, then the three thinning boxes, off, automatic muting, on,
  // and playing to the default device, off.
  EXPECT_EQ(checks, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(device, 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play\\Filter", "SysEx", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play\\Filter", "Notes", -1), 1);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "Thin Controllers", -1), 1);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "AutoMute Tracks", -1), 1);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "Default Device", -1), 1);
  // Follows the box, which was left clear, and not the engine's switch that the test turned on.
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "Play Default Device", -1), 0);
}

TEST_F(MidiPagesTest, ChangeDeviceWarnsOnlyWithADocumentOpen) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "document open" : "no document");
    MCOpusDoc* doc = nullptr;
    if (open) {
      doc = new MCOpusDoc;
      ASSERT_TRUE(doc->OnNewDocument());
      MCOpusDoc::SetActiveDoc(doc);
    }
    int warned = -1;
    OnPage("MIDI Out", [&](HWND page, HWND sheet) {
      // Set up before the selection changes, because the message that reports the change does not
      // return while the warning is open. The timer then finds the warning by its title and closes
      // it.
      Acting warning([] { return ::FindWindow(nullptr, "Change Device"); }, [](HWND h) { Click(h, IDOK); });
      ::SendDlgItemMessage(page, IDC_PREFS_PLAY_DEVICE, LB_SETCURSEL, 1, 0);
      ::SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_PREFS_PLAY_DEVICE, LBN_SELCHANGE),
                    (LPARAM)::GetDlgItem(page, IDC_PREFS_PLAY_DEVICE));
      // Still 0 if no warning appeared, since the timer then never found a window to act on.
      warned = warning.runs;
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW)));
      Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(warned, open ? 1 : 0);
    if (doc) {
      // Done before the document closes, so that a closed document is never left as the active
      // one.
      MCOpusDoc::SetActiveDoc(nullptr);
      doc->OnCloseDocument();
    }
  }
}

TEST_F(MidiPagesTest, MidiThruEnablesManualChoiceAndConnectsOnApply) {
  // Row 2 of the device list is chosen below, which takes at least three outputs.
  ASSERT_GE(m_portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT), 3);
  struct Case {
    int record, select;
    // The lists are open to the user only when both automatic boxes are off. That case comes last,
    // so they are enabled for the choice that follows.
    bool manual;
  } cases[] = {{1, 1, false}, {1, 0, false}, {0, 1, false}, {0, 0, true}};
  OnPage("MIDI Thru", [&](HWND page, HWND sheet) {
    Shot(sheet, "prefs_page_midi_thru");
    EXPECT_EQ(Check(page, IDC_PREFS_THRU_RECORD), 1);
    EXPECT_EQ(Check(page, IDC_PREFS_THRU_SELECT), 1);
    for (const Case& c : cases) {
      // A click toggles the box, so it is sent only when the state differs from the wanted one.
      if (Check(page, IDC_PREFS_THRU_RECORD) != c.record) Click(page, IDC_PREFS_THRU_RECORD);
      if (Check(page, IDC_PREFS_THRU_SELECT) != c.select) Click(page, IDC_PREFS_THRU_SELECT);
      EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(page, IDC_PREFS_THRU_DEVICE)), c.manual) << c.record << c.select;
      EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(page, IDC_PREFS_THRU_CHANNEL)), c.manual) << c.record << c.select;
    }
    ::SendDlgItemMessage(page, IDC_PREFS_THRU_DEVICE, LB_SETCURSEL, 2, 0);
    ::SendDlgItemMessage(page, IDC_PREFS_THRU_CHANNEL, CB_SETCURSEL, 0, 0);
    Shot(sheet, "prefs_page_midi_thru_manual");
    // Gives the engine another connection first, so that device 2 and channel -1 can only have
    // come from the page.
    m_portlane->ConnectMidiThru(0, 5);
    Click(sheet, IDOK);
  });
  EXPECT_EQ(m_portlane->GetMidiThruDevice(), 2);
  // Row 0 of the channel list is stored as 0 but reaches the engine as -1.
  EXPECT_EQ(m_portlane->GetMidiThruChannel(), -1);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Device", -1), 2);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Channel", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetRecord", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetSelect", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Enabled", -1), -1) << "the page leaves the switch alone";
}

TEST_F(MidiPagesTest, SyncRefusesResolutionsOutOfRangeAndSetsTheGlobalOne) {
  // Sets a known value, which the page must show and which the refused entry must leave in place.
  MCTime::SetGlobalPPQ(480);
  for (const char* value : {"10", "1000"}) {
    SCOPED_TRACE(value);
    Boxes().clear();
    OnPage("Sync", [&](HWND page, HWND sheet) {
      // The fresh defaults can be checked in the first pass only, since its OK stores other
      // values. That pass also tries 9, which is refused where 10 is accepted, so the lower end is
      // 10.
      if (std::string(value) == "10") {
        EXPECT_EQ(Check(page, IDC_PREFS_SYNC_NONE), 1);
        EXPECT_EQ(Check(page, IDC_PREFS_BUFFER_SHORT), 1);
        EXPECT_EQ(TextOf(page, IDC_PREFS_PPQ), "480");
        Shot(sheet, "prefs_page_sync");
        ::SetDlgItemText(page, IDC_PREFS_PPQ, "9");
        Click(sheet, IDOK);
        EXPECT_TRUE(::IsWindowVisible(sheet));
        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(MCTime::GlobalPPQ, 480);
      }
      ::SetDlgItemText(page, IDC_PREFS_PPQ, value);
      Click(page, IDC_PREFS_SYNC_MASTER);
      Click(page, IDC_PREFS_BUFFER_LONG);
      Click(sheet, IDOK);
    });
    EXPECT_EQ(MCTime::GlobalPPQ, std::stol(value));
    EXPECT_EQ(LoadIntPreference("Sequencer", "GlobalPPQ", -1), std::stoi(value));
    EXPECT_EQ(LoadIntPreference("Sequencer\\Sync", "Buffer Mode", -1), 1);
    EXPECT_EQ(m_portlane->GetSyncMode(), 1u);
    // Put back so that the second pass has to set the mode itself.
    m_portlane->SetSyncMode(0);
  }
}

}  // namespace
