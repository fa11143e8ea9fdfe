// The chord analysis settings dialog: what it shows, what OK writes and that
// Cancel writes nothing.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <map>

#include "harmonex/HarmonexResources.h"
#include "harmonex/MCHarmonicSettings.h"
#include "kernwood/states/Preferences.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "ui_support.h"

namespace {

// Drives the real modal dialog and compares its check boxes with the profile. DoModal does not
// return until the dialog closes, so each test first sets up an Acting, whose timer clicks the
// buttons from inside the modal loop. The kKeys table ties each profile key to its control, and
// both Shown and Stored walk it, which makes their maps directly comparable.
const char* kSection = "PlugIns\\Actions\\AnalyzeChords";

// The keys with their check boxes and defaults.
struct KeyBox {
  const char* key;
  int control;
  int byDefault;
};
const KeyBox kKeys[] = {
    {"NoDuplicates", IDC_HX_NO_DUPLICATES, 1},
    {"RemoveExisting", IDC_HX_REMOVE_EXISTING, 1},
    {"IdentifySixth", IDC_HX_SIXTH, 1},
    {"IdentifyFlatSixth", IDC_HX_FLAT_SIXTH, 1},
    {"IdentifySlash", IDC_HX_SLASH, 1},
    {"IdentifyInversions", IDC_HX_INVERSIONS, 1},
    {"IdentifyUnalteredExtensions", IDC_HX_UNALTERED, 1},
    {"ShorthandAlt", IDC_HX_ALT, 0},
    {"ShorthandFlat", IDC_HX_FLAT_NINE, 0},
    {"ShorthandHalfDim", IDC_HX_HALF_DIM, 0},
};

// Runs act on the dialog's window once it shows.
class Acting {
 public:
  // Holds the dialog by reference, so the dialog must outlive this object. Construct it before
  // DoModal; ticks that come before the window is visible do nothing.
  Acting(const CWnd& dialog, std::function<void(HWND)> act) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, &dialog, act] {
      if (!dialog.m_hWnd || !::IsWindowVisible(dialog.m_hWnd)) return;
      // Stopped before acting, so that messages handled during the clicks cannot start the action
      // a second time.
      m_timer.stop();
      act(dialog.m_hWnd);
    });
    m_timer.start(5);
  }

 private:
  QTimer m_timer;
};

// SendMessage returns only after the click is handled, so clicks take effect in the order written.
void Click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::map<std::string, int> Shown(HWND h) {
  std::map<std::string, int> shown;
  for (const KeyBox& k : kKeys) shown[k.key] = (int)::IsDlgButtonChecked(h, k.control);
  return shown;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::StartUi();
    PfProfileTestReset();
    for (const KeyBox& k : kKeys) PfWriteProfileString(kSection, k.key, nullptr);
  }
  // -1 for an absent key.
  std::map<std::string, int> Stored() {
    std::map<std::string, int> stored;
    // A check box stores 0 or 1 here, so -1 cannot be mistaken for a saved value.
    for (const KeyBox& k : kKeys) stored[k.key] = LoadIntPreference(kSection, k.key, -1);
    return stored;
  }
};

}  // namespace

TEST_F(Settings, AFreshProfileShowsTheDefaultsAndCancelWritesNothing) {
  MCHarmonicSettings dialog;
  std::map<std::string, int> shown;
  Acting user(dialog, [&](HWND h) {
    // Read before the click below, so the map holds the boxes as first shown.
    shown = Shown(h);
    char caption[64] = {};
    ::GetWindowText(h, caption, sizeof caption);
    EXPECT_STREQ("Chord Analysis", caption);
    PfSaveWindowPng(h, uitest::Artifact("harmonex_settings.png").c_str());
    Click(h, IDC_HX_ALT);  // a change that Cancel drops
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  for (const KeyBox& k : kKeys) EXPECT_EQ(k.byDefault, shown[k.key]) << k.key;
  for (const auto& [key, value] : Stored()) EXPECT_EQ(-1, value) << key << " written by Cancel";
}

TEST_F(Settings, OkWritesAllTenKeysAndTheNextDialogShowsThem) {
  for (const KeyBox& k : kKeys) SaveIntPreference(kSection, k.key, k.byDefault);
  // Must follow the loop, which would otherwise put the default 1 back.
  SaveIntPreference(kSection, "IdentifySixth", 0);  // stored values win over the defaults
  MCHarmonicSettings dialog;
  Acting user(dialog, [&](HWND h) {
    EXPECT_EQ(0, (int)::IsDlgButtonChecked(h, IDC_HX_SIXTH));
    // Each click toggles a box: NoDuplicates goes from 1 to 0, ShorthandAlt and ShorthandHalfDim
    // from 0 to 1.
    Click(h, IDC_HX_NO_DUPLICATES);
    Click(h, IDC_HX_ALT);
    Click(h, IDC_HX_HALF_DIM);
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  std::map<std::string, int> want;
  // Starts from the defaults, then changes four keys: three for the clicks and IdentifySixth for
  // the value stored beforehand.
  for (const KeyBox& k : kKeys) want[k.key] = k.byDefault;
  want["NoDuplicates"] = 0;
  want["IdentifySixth"] = 0;
  want["ShorthandAlt"] = 1;
  want["ShorthandHalfDim"] = 1;
  EXPECT_EQ(want, Stored());

  MCChordSettings read;
  read.Load();
  EXPECT_EQ(0, read.noDuplicates);
  EXPECT_EQ(1, read.shorthandAlt);

  // A second dialog object has to get its state from the profile, so equal maps show that the
  // saved values are loaded again.
  MCHarmonicSettings again;
  std::map<std::string, int> shown;
  Acting look(again, [&](HWND h) {
    shown = Shown(h);
    Click(h, IDOK);
  });
  EXPECT_EQ(IDOK, again.DoModal());
  EXPECT_EQ(want, shown);
}
