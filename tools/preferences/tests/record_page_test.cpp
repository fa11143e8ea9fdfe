// The MIDI In page and the input-routing dialog it opens: the event list,
// the quantisation label, and the routing keys written by the dialog's OK.
#include "interface/dialogs/MCSharedDialogs.h"
#include "preferences/SequencerPages.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// Opens the MIDI In page directly by its index, and confirms its caption so that a changed page
// order is noticed.
class RecordPageTest : public PrefsTest {
 protected:
  void OnPage(std::function<void(HWND, HWND)> act) {
    SaveIntPreference("Settings", "Sequencer Preferences", 1);
    CPrefsWnd sheet(1);
    RunSheet(sheet, [&](HWND h) {
      EXPECT_EQ(sheet.GetActivePage()->m_strCaption, "MIDI In");
      act(ActivePage(sheet), h);
    });
  }
  // Opens the routing dialog from the page and acts on it.
  void Routing(HWND page, std::function<void(HWND)> act) {
    // The helper has to exist before the click, as the click returns only after the dialog has
    // closed. The action must therefore end the dialog with OK or Cancel.
    Acting user([] { return ::FindWindow(nullptr, "Input Routing"); }, act);
    Click(page, IDC_PREFS_ROUTING);
    EXPECT_EQ(user.runs, 1);
  }
};

// True for state image 2, the ticked box, which is found in bits 12 and up of the item state.
int RecordListCheck(HWND list, int row) {
  return (int)(((UINT)::SendMessage(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK) >> 12) == 2);
}

TEST_F(RecordPageTest, ListsNineEventTypesAndTheQuantisationState) {
  // Stored before the sheet opens, so row 3 must show as the one empty box.
  SaveIntPreference("Sequencer\\Midi\\Record\\Filter", "Notes", 0);
  std::vector<std::string> names;
  std::vector<int> checks;
  std::string label, after;
  // Starts as true so that the check below fails if the action never runs.
  bool applyAfter = true;
  OnPage([&](HWND page, HWND sheet) {
    HWND list = ::GetDlgItem(page, IDC_PREFS_RECORD_EVENTS);
    for (int row = 0; row < (int)::SendMessage(list, LVM_GETITEMCOUNT, 0, 0); ++row) {
      char text[64] = {};
      LVITEM item{};
      item.iSubItem = 0;
      // The list copies the row's text into this buffer, whose size goes along in cchTextMax.
      item.pszText = text;
      item.cchTextMax = sizeof text;
      ::SendMessage(list, LVM_GETITEMTEXT, (WPARAM)row, (LPARAM)&item);
      names.push_back(text);
      checks.push_back(RecordListCheck(list, row));
    }
    label = TextOf(page, IDC_PREFS_QUANT_STATE);
    Shot(sheet, "prefs_page_midi_in");
    Acting user([] { return ::FindWindow(nullptr, "Input Quantization Settings"); },
                [](HWND h) {
                  ::CheckDlgButton(h, IDC_MC_QUANT_TIMES, BST_CHECKED);
                  Click(h, IDOK);
                });
    Click(page, IDC_PREFS_QUANTIZATION);
    // Read after the dialog has closed, so it shows whether the page refreshed its label by
    // itself.
    after = TextOf(page, IDC_PREFS_QUANT_STATE);
    applyAfter = ::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW));
    // Record notes again.
    LVITEM item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(2);
    ::SendMessage(list, LVM_SETITEMSTATE, 3, (LPARAM)&item);
    ::SendDlgItemMessage(page, IDC_PREFS_RECORD_DEVICE, LB_SETCURSEL, 0, 0);
    Click(sheet, IDOK);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Aftertouch", "Channel Mode", "Controllers", "Notes", "NRPN",
                                             "Program Change", "Pitch Bend", "Poly Pressure", "RPN"}));
  EXPECT_EQ(checks, (std::vector<int>{1, 1, 1, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(label, "Currently Disabled");
  EXPECT_EQ(after, "Currently Enabled");
  EXPECT_FALSE(applyAfter) << "the dialog stored its own keys";
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record\\Filter", "Notes", -1), 1);
  // Recording has no "SysEx" row, so its key must not be written.
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record\\Filter", "SysEx", -1), -1);
}

TEST_F(RecordPageTest, RoutingDialogWritesItsKeysOnOkOnly) {
  // For each arrangement, whether the split controls and the low channel list are enabled: the
  // split only for 2 and 3, the low channel only for 4 and 5.
  struct Case {
    int config;
    bool split, low;  // enabled
  } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, false},
               {4, false, true},  {5, false, true},  {6, false, false}};
  OnPage([&](HWND page, HWND sheet) {
    std::vector<std::string> fresh;
    Routing(page, [&](HWND h) {
      fresh = {std::to_string(Check(h, IDC_ROUTING_OMNI)), TextOf(h, IDC_ROUTING_LOW),
               std::to_string(Check(h, IDC_ROUTING_DEVICES))};
      Shot(h, "prefs_input_routing");
      for (const Case& c : cases) {
        // The radio buttons have consecutive ids, so the arrangement's number is added to the
        // first.
        Click(h, IDC_ROUTING_OMNI + c.config);
        EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(h, IDC_ROUTING_SPLIT)), c.split) << c.config;
        EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(h, IDC_ROUTING_SPLIT_LABEL)), c.split) << c.config;
        EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(h, IDC_ROUTING_LOW)), c.low) << c.config;
      }
      // Changes one more box before Cancel, so there is something that must not be stored.
      Click(h, IDC_ROUTING_DEVICES);
      Click(h, IDCANCEL);
    });
    // A fresh profile shows the first arrangement, low channel 2 and the devices box clear.
    EXPECT_EQ(fresh, (std::vector<std::string>{"1", "2", "0"}));
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record", "Recording Configuration", -1), -1) << "Cancel";
    Routing(page, [&](HWND h) {
      Click(h, IDC_ROUTING_OMNI + 4);
      ::SendDlgItemMessage(h, IDC_ROUTING_LOW, CB_SETCURSEL, 4, 0);
      Click(h, IDC_ROUTING_DEVICES);
      Shot(h, "prefs_input_routing_guitar");
      Click(h, IDOK);
    });
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record", "Recording Configuration", -1), 4);
    // The list counts from 0 and the key from 1, so row 4 is stored as channel 5.
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record", "Low Channel", -1), 5);
    // Stored with its default although arrangement 4 keeps the split controls disabled.
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record", "Split Pitch", -1), 60);
    // The box has the opposite sense of its key: it was clear, and ticking it stores 0.
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Record", "Ignore Device", -1), 0);
    // The routing keys were checked before this, so they do not depend on how the sheet is closed.
    Click(sheet, IDCANCEL);
  });
}

TEST_F(RecordPageTest, RoutingValuesOutOfRangeReadAsTheirDefaults) {
  struct Case {
    int config, split, low;
    // The wanted channel is a list index, one less than the stored channel: 16 gives 15, and the
    // default channel 2 gives 1. Arrangements from 0 to 6, pitches from 0 to 127 and channels from
    // 1 to 16 are taken as they are; the first two cases lie just outside on either side.
    int wantConfig, wantSplit, wantLowIndex;
  } cases[] = {
      {7, 128, 17, 0, 60, 1},
      {-1, -1, 0, 0, 60, 1},
      {6, 127, 16, 6, 127, 15},
      {0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SaveIntPreference("Sequencer\\Midi\\Record", "Recording Configuration", c.config);
    SaveIntPreference("Sequencer\\Midi\\Record", "Split Pitch", c.split);
    SaveIntPreference("Sequencer\\Midi\\Record", "Low Channel", c.low);
    // LoadSettings fills the members without the dialog being shown, so no window is needed here.
    CInputRouting routing;
    routing.LoadSettings();
    EXPECT_EQ(routing.m_nConfig, c.wantConfig) << c.config;
    EXPECT_EQ(routing.m_nSplitPitch, c.wantSplit) << c.split;
    EXPECT_EQ(routing.m_nLowChannel, c.wantLowIndex) << c.low;
  }
}

}  // namespace
