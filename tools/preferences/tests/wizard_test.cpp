// The device wizard: its forms on a first and a later run, the buttons,
// what Finish and Cancel write, the thru modes, a refused wave format, and
// the introductory sound of the first run.
#include <QCoreApplication>
#include <fstream>

#include "platform/media_testing.h"
#include "platform/wave_testing.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveFile.h"
#include "preferences/DeviceWizard.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// Runs the device wizard and plays its user from a callback: Run keeps an Acting object alive
// around DoWizard, the callback clicks through the forms, and the tests then look at the
// preferences, the engine or the message boxes. Tests that need an engine call StartDevices before
// they run the wizard; the others work on preferences alone. A stored FirstRun of 0 takes away the
// welcome form, which decides how many Next clicks reach a given form. TearDown closes the engine
// unless the test has already done so and cleared m_portlane.
class WizardTest : public PrefsTest {
 protected:
  void StartDevices(bool wave) {
    // The environment is set first, so it is in place for whatever the resets and the engine's
    // start read from it.
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    if (wave) setenv("PF_MEDIA_WAVE_OUT_FILE", (m_dir + "/out.wav").c_str(), 1);
    PfMediaTestReset();
    PfWaveTestReset();
    m_portlane = CPortlane::InitPortlane();
    ASSERT_NE(m_portlane, nullptr);
    // Without wave the engine is started for MIDI alone, which is what the refused format test
    // relies on.
    m_portlane->Initialize(MD_INIT_MIDI | (wave ? static_cast<DWORD>(MD_INIT_WAVE) : 0u));
    m_portlane->OpenDevices();
  }
  void TearDown() override {
    if (m_portlane) CPortlane::ExitPortlane();
    unsetenv("PF_MEDIA_WAVE_OUT_FILE");
    PrefsTest::TearDown();
  }
  int Run(MCDeviceWizard& wizard, std::function<void(HWND)> act) {
    // Must exist before DoWizard is called, since that returns only when the wizard has closed.
    Acting user(wizard, std::move(act));
    int result = wizard.DoWizard(-1, -1);
    PfUiProcessPending();
    return result;
  }
  CPortlane* m_portlane = nullptr;
};

std::string Title(HWND h) { return TextOf(h, IDC_WIZARD_TITLE); }

TEST_F(WizardTest, FirstRunShowsFourFormsAndFinishWritesEveryForm) {
  // The sounds beside this test program, as beside the main program.
  const std::string sounds = QCoreApplication::applicationDirPath().toStdString() + "/Sounds";
  std::filesystem::create_directories(sounds);
  ASSERT_TRUE(PrefsWriteSounds(sounds.c_str()));
  StartDevices(true);
  MCDeviceWizard wizard(nullptr);
  std::vector<std::string> titles, next;
  std::vector<int> back;
  EXPECT_EQ(Run(wizard,
                [&](HWND h) {
                  // Four forms but three Next clicks: on the last form the same button would
                  // finish the wizard.
                  for (int i = 0; i < 4; ++i) {
                    titles.push_back(Title(h));
                    next.push_back(TextOf(h, IDC_WIZARD_NEXT));
                    back.push_back(::IsWindowEnabled(::GetDlgItem(h, IDC_WIZARD_BACK)));
                    Shot(h, ("prefs_wizard_" + std::to_string(i)).c_str());
                    if (i < 3) Click(h, IDC_WIZARD_NEXT);
                  }
                  // Going back from the last form must turn the button's text from "Finish" to
                  // "Next >" again. Of the two clicks that follow, the first returns to the last
                  // form and the second finishes.
                  Click(h, IDC_WIZARD_BACK);
                  EXPECT_EQ(Title(h), "Midi Thru Options");
                  EXPECT_EQ(TextOf(h, IDC_WIZARD_NEXT), "Next >");
                  Click(h, IDC_WIZARD_NEXT);
                  Click(h, IDC_WIZARD_NEXT);
                }),
            IDOK);
  EXPECT_TRUE(wizard.IsFirstRun());
  EXPECT_EQ(titles, (std::vector<std::string>{"Welcome!", "Midi Playback Device", "Midi Thru Options",
                                              "Digital Audio Options"}));
  EXPECT_EQ(next, (std::vector<std::string>{"Next >", "Next >", "Next >", "Finish"}));
  EXPECT_EQ(back, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "Default Device", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Enabled", -1), 0) << "absent: off, as the engine reads it";
  // A format index, not a rate; CMDDevice::FillFormat with 9 gives the 22050 Hz seen in the cancel
  // test below.
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Output Format", -1), 9);
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Output Device", -1), 0);
  // The introductory sound went to wave output 0, the file device.
  CPortlane::ExitPortlane();
  m_portlane = nullptr;
  MD_DevFormat played{};
  EXPECT_EQ(CWaveFile::FileFormat((m_dir + "/out.wav").c_str(), played), 1);
  std::filesystem::remove_all(sounds);
}

TEST_F(WizardTest, LaterRunsStartWithThePlaybackDeviceAndCancelWritesNothing) {
  SaveIntPreference("Settings", "FirstRun", 0);
  MCDeviceWizard wizard(nullptr);
  std::string first;
  int forms = 0;
  EXPECT_EQ(Run(wizard,
                [&](HWND h) {
                  first = Title(h);
                  forms = wizard.FormCount();
                  // Moves on one form before cancelling, so the playback form has been left by
                  // Next and still must not have written its device.
                  Click(h, IDC_WIZARD_NEXT);
                  Click(h, IDCANCEL);
                }),
            IDCANCEL);
  EXPECT_EQ(first, "Midi Playback Device");
  EXPECT_EQ(forms, 3);
  // The fallback -1 coming back means the key does not exist, not merely that it is unchanged.
  for (const char* key : {"Enabled", "AutoSetRecord", "Device", "Channel"})
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", key, -1), -1) << key;
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Play", "Default Device", -1), -1);
}

TEST_F(WizardTest, ThruModesWriteTheirSwitches) {
  StartDevices(true);
  // Automatic mode turns on all three switches; manual mode turns on thru alone and is the one
  // that enables the device and channel boxes.
  struct Case {
    int button;
    int enabled, autoRecord, autoSelect;
    bool manual;
  } cases[] = {
      {IDC_WIZARD_THRU_NONE, 0, 0, 0, false},
      {IDC_WIZARD_THRU_AUTO, 1, 1, 1, false},
      {IDC_WIZARD_THRU_MANUAL, 1, 0, 0, true},
  };
  SaveIntPreference("Settings", "FirstRun", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    MCDeviceWizard wizard(nullptr);
    // Starts as the opposite of the expected value, so a callback that never ran fails the check.
    bool manual = !c.manual;
    Run(wizard, [&](HWND h) {
      Click(h, IDC_WIZARD_NEXT);
      // Fetched after Next, because each form has a window of its own and the buttons belong to
      // the current one.
      HWND form = wizard.GetCurrentForm()->m_hWnd;
      Click(form, c.button);
      manual = ::IsWindowEnabled(::GetDlgItem(form, IDC_WIZARD_THRU_DEVICE));
      EXPECT_EQ((bool)::IsWindowEnabled(::GetDlgItem(form, IDC_WIZARD_THRU_CHANNEL)), c.manual);
      if (c.manual) Shot(h, "prefs_wizard_thru_manual");
      // The first click leads to the audio form, the second finishes and writes.
      Click(h, IDC_WIZARD_NEXT);
      Click(h, IDC_WIZARD_NEXT);
    });
    EXPECT_EQ(manual, c.manual);
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Enabled", -1), c.enabled);
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetRecord", -1), c.autoRecord);
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetSelect", -1), c.autoSelect);
    // The running engine has to follow at once, not just the stored keys.
    EXPECT_EQ(m_portlane->MidiThruEnabled(), c.enabled);
  }
}

TEST_F(WizardTest, CancelAfterAWaveTestPutsTheFormatBack) {
  StartDevices(true);
  SaveIntPreference("Settings", "FirstRun", 0);
  MD_DevFormat start{};
  CMDDevice::FillFormat(&start, 9);
  // Gives the wave outputs a known format, 22050 Hz, that differs from the one tested.
  m_portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, MD_ALL_DEVICES, &start);
  // Asks the engine anew at each call, so the same lambda serves during and after the wizard.
  auto rate = [&] { return (int)m_portlane->GetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 0)->nSamplesPerSec; };
  int tested = 0;
  MCDeviceWizard wizard(nullptr);
  Run(wizard, [&](HWND h) {
    Click(h, IDC_WIZARD_NEXT);
    Click(h, IDC_WIZARD_NEXT);
    HWND form = wizard.GetCurrentForm()->m_hWnd;
    ::SendDlgItemMessage(form, IDC_WIZARD_WAVE_FORMAT, CB_SETCURSEL, 13, 0);
    // CB_SETCURSEL sends no selection notification, so the test button has to take the format from
    // the list itself.
    Click(form, IDC_WIZARD_WAVE_TEST);
    // Read while the wizard is still open; after Cancel the rate is the old one again.
    tested = rate();
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(tested, 44100);
  EXPECT_EQ(rate(), 22050);
}

TEST_F(WizardTest, RefusedFormatIsReportedAndTheKeysAreWritten) {
  StartDevices(false);  // no wave device takes a format
  SaveIntPreference("Settings", "FirstRun", 0);
  MCDeviceWizard wizard(nullptr);
  Run(wizard, [&](HWND h) {
    Click(h, IDC_WIZARD_NEXT);
    Click(h, IDC_WIZARD_NEXT);
    ::SendDlgItemMessage(wizard.GetCurrentForm()->m_hWnd, IDC_WIZARD_WAVE_FORMAT, CB_SETCURSEL, 12, 0);
    // On the last form this finishes the wizard, and here the format is refused.
    Click(h, IDC_WIZARD_NEXT);
  });
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unable to set requested WAV output format."}));
  // The choice is kept in spite of the refusal.
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Output Format", -1), 12);
}

// A form whose template is missing: its window cannot be made.
class BrokenForm : public MCWizardForm {
  DECLARE_DYNCREATE(BrokenForm)
 public:
  BrokenForm() : MCWizardForm(39999) {}
  CString GetTitle() const override { return "Broken"; }
};
IMPLEMENT_DYNCREATE(BrokenForm, MCWizardForm)

TEST_F(WizardTest, FormsThatCannotBeMadeAreLeftOut) {
  SaveIntPreference("Settings", "FirstRun", 0);
  MCDeviceWizard wizard(nullptr);
  // Added before the wizard runs, so it would show up among the titles if it were kept.
  wizard.AddForm(RUNTIME_CLASS(BrokenForm));
  std::vector<std::string> titles;
  std::string last;
  Run(wizard, [&](HWND h) {
    // Listed from inside the running wizard, when the forms that could not be made are already
    // gone.
    for (int i = 0; i < wizard.FormCount(); ++i) titles.push_back((const char*)wizard.GetForm(i)->GetTitle());
    Click(h, IDC_WIZARD_NEXT);
    // Two clicks lead from the first to the third form, where the button must read "Finish" with
    // no broken form behind it.
    Click(h, IDC_WIZARD_NEXT);
    last = TextOf(h, IDC_WIZARD_NEXT);
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"Midi Playback Device", "Midi Thru Options", "Digital Audio Options"}));
  EXPECT_EQ(last, "Finish") << "the last form that exists ends the wizard";
}

}  // namespace
