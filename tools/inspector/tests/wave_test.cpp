// The wave clip page: times in the wave view's display mode, path and
// format of the file, moving clips, and playing the file on the wave output.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine_support.h"
#include "inspector/PCsqWave.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/media_testing.h"
#include "platform/wave_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"

namespace inspectortest {
namespace {

bool HaveSox() { return system("sox --version >/dev/null 2>&1") == 0; }

class WavePageTest : public EnginePageTest {
 protected:
  void SetUp() override {
    EnginePageTest::SetUp();
    if (!HaveSox()) GTEST_SKIP() << "sox is missing";
    // Two files of other formats and lengths, written by sox; one that is no wave.
    ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + Path("two.wav") + "' synth 2 sine 440").c_str()), 0);
    ASSERT_EQ(system(("sox -n -r 44100 -b 16 -c 2 '" + Path("one.wav") + "' synth 1 sine 330").c_str()), 0);
    WriteText(Path("text.wav"), "RIFF but not a wave at all");
  }
  void TearDown() override {
    if (portlane) {
      // The sheet goes first (it deletes itself): its page stops what it plays.
      if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
      sheet = nullptr;
      CPortlane::ExitPortlane();
      unsetenv("PF_MEDIA_WAVE_OUT_FILE");
      unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
      PfWaveTestReset();
    }
    EnginePageTest::TearDown();
  }
  static void WriteText(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  // A clip of a file on a wave track at a time in quarters (120 a minute:
  // half a second each), as long as the file plays.
  ECWave* Clip(int track, float quarters, const std::string& path, float seconds) {
    CString name(path.c_str());
    MCTime time(quarters);
    auto* wave = new ECWave(time, name);
    wave->SetVoiceTrack(0, (unsigned)track);
    MCTime length(seconds);
    length.SetMode(MCTime::kClock);
    wave->SetDuration(&length);
    doc->GetBaseEvent()->GetConductor()->GetTrack(DCsqTrack::kWaveTrack, track, 1)->AddChild(wave, 1);
    return wave;
  }
  PCsqWave* Show(std::initializer_list<ECWave*> waves) {
    selection.RemoveAll();
    for (ECWave* wave : waves) selection.AddTail(wave);
    EXPECT_EQ(sheet->ShowProperties(selection), 1);
    auto* page = dynamic_cast<PCsqWave*>(sheet->GetActivePage());
    EXPECT_NE(page, nullptr);
    return page;
  }
  // The wave view switched its display mode.
  void Switch(int code) {
    SCTime state(code, MCTime::TimeNull());
    sheet->OnUpdate(code, reinterpret_cast<CObject*>(&state));
  }
  BOOL PlayEnabled(PCsqWave* page) { return ::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_WAVE_PLAY)); }
  int PlayState(PCsqWave* page) {
    auto* button = static_cast<MCButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_WAVE_PLAY)));
    return button ? button->GetButtonState() : -1;
  }
  // A click on the Play button, as the mouse makes it.
  void ClickPlay(PCsqWave* page) {
    HWND button = ::GetDlgItem(page->m_hWnd, IDC_WAVE_PLAY);
    ::SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  static bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      PfUiProcessPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The wave devices of the media layer: output 0 writes what it plays to
  // `out`, `speed` times faster than real time.
  void WaveOutput(const std::string& out, int speed) {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    setenv("PF_MEDIA_WAVE_OUT_FILE", out.c_str(), 1);
    setenv("PF_MEDIA_WAVE_FILE_SPEED", std::to_string(speed).c_str(), 1);
    ASSERT_TRUE(PfMediaTestReset());
    ASSERT_TRUE(PfWaveTestReset());
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_WAVE);
    ASSERT_GE(portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 1);
    ASSERT_EQ(portlane->OpenDevices(), 1);
  }
  // Samples in a WAV file, as soxi counts them.
  static long Samples(const std::string& path) {
    FILE* info = popen(("soxi -s '" + path + "' 2>/dev/null").c_str(), "r");
    long samples = -1;
    if (info) {
      if (fscanf(info, "%ld", &samples) != 1) samples = -1;
      pclose(info);
    }
    return samples;
  }
  MCInspectorEvents selection;
  CPortlane* portlane = nullptr;
};

TEST_F(WavePageTest, ShowsPathAndFormatOfOneFileAndNoneOfTwo) {
  ECWave* two = Clip(1, 4.0f, Path("two.wav"), 2.0f);
  ECWave* one = Clip(2, 4.0f, Path("one.wav"), 1.0f);
  ECWave* text = Clip(3, 8.0f, Path("text.wav"), 0.0f);
  ASSERT_EQ(two->GetEventId(), 70);

  // One clip: its file, the format sox wrote, clock times (the view's default).
  PCsqWave* page = Show({two});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDisplayMode(), PCsqWave::kClock);
  EXPECT_EQ(Text(page, IDC_WAVE_PATH), Path("two.wav"));
  EXPECT_EQ(Text(page, IDC_WAVE_FORMAT), "22.050 kHz 16-bit Mono");
  EXPECT_EQ(Text(page, IDC_WAVE_START), "0:00:02.000");
  EXPECT_EQ(Text(page, IDC_WAVE_LENGTH), "0:00:02.000");
  EXPECT_EQ(Text(page, IDC_WAVE_STOP), "0:00:04.000");
  EXPECT_TRUE(PlayEnabled(page));
  Picture("inspector_wave.png");

  // Two files starting together: no path, no format, nothing to play; the
  // common start shown, the lengths and stops differing.
  page = Show({two, one});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_WAVE_PATH), "");
  EXPECT_EQ(Text(page, IDC_WAVE_FORMAT), "");
  EXPECT_FALSE(PlayEnabled(page));
  EXPECT_EQ(Text(page, IDC_WAVE_START), "0:00:02.000");
  EXPECT_TRUE(Indeterminate(page, IDC_WAVE_LENGTH));
  EXPECT_TRUE(Indeterminate(page, IDC_WAVE_STOP));
  Picture("inspector_wave_two_files.png");

  // A file that is no wave: its path, an empty format.
  page = Show({text});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_WAVE_PATH), Path("text.wav"));
  EXPECT_EQ(Text(page, IDC_WAVE_FORMAT), "");
  EXPECT_EQ(Text(page, IDC_WAVE_START), "0:00:04.000");
  // A missing file likewise.
  EXPECT_EQ(std::string((LPCTSTR)PCsqWave::FormatText(CString(Path("none.wav").c_str()))), "");
  EXPECT_EQ(std::string((LPCTSTR)PCsqWave::FormatText(CString(Path("one.wav").c_str()))), "44.100 kHz 16-bit Stereo");
}

TEST_F(WavePageTest, TheWaveViewsDisplayModeConvertsTheTimesAndTheEdits) {
  ECWave* two = Clip(1, 4.0f, Path("two.wav"), 2.0f);
  PCsqWave* page = Show({two});
  ASSERT_NE(page, nullptr);
  // Measures (1912): bar:beat:tick, the length in quarters and ticks.
  Switch(1912);
  EXPECT_EQ(page->GetDisplayMode(), PCsqWave::kMusical);
  EXPECT_EQ(Text(page, IDC_WAVE_START), "002:01:000");
  EXPECT_EQ(Text(page, IDC_WAVE_LENGTH), "0004:000");
  EXPECT_EQ(Text(page, IDC_WAVE_STOP), "003:01:000");
  Picture("inspector_wave_measures.png");
  // A start typed in measures moves the stop by the clip's length in sound.
  Type(page, IDC_WAVE_START, "002:03:000");
  EXPECT_EQ(Text(page, IDC_WAVE_STOP), "003:03:000");
  // Back to seconds (1911): the typed start is converted and still applied.
  Switch(1911);
  EXPECT_EQ(page->GetDisplayMode(), PCsqWave::kClock);
  EXPECT_EQ(Text(page, IDC_WAVE_START), "0:00:03.000");
  EXPECT_EQ(Text(page, IDC_WAVE_LENGTH), "0:00:02.000");
  EXPECT_EQ(Text(page, IDC_WAVE_STOP), "0:00:05.000");
  // Other codes change nothing.
  Switch(1913);
  EXPECT_EQ(page->GetDisplayMode(), PCsqWave::kClock);
  Apply();
  EXPECT_FLOAT_EQ(two->GetTime()->GetSeconds(), 6.0f);
  EXPECT_EQ(two->GetTime()->GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(two->GetDuration()->GetSeconds(), 2.0f);
}

TEST_F(WavePageTest, TheViewsStoredModeIsTheFirstModeShown) {
  SaveIntPreference("\\PlugIns\\Views\\Wave View", "DisplayMode", 0);
  ECWave* one = Clip(1, 2.0f, Path("one.wav"), 1.0f);
  PCsqWave* page = Show({one});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDisplayMode(), PCsqWave::kMusical);
  EXPECT_EQ(Text(page, IDC_WAVE_START), "001:03:000");
  EXPECT_EQ(Text(page, IDC_WAVE_LENGTH), "0002:000");
  EXPECT_EQ(Text(page, IDC_WAVE_STOP), "002:01:000");
}

TEST_F(WavePageTest, AStopBeforeTheLengthMovesTheClipToZeroAndUndoPutsItBack) {
  ECWave* two = Clip(1, 8.0f, Path("two.wav"), 2.0f);
  PCsqWave* page = Show({two});
  ASSERT_NE(page, nullptr);
  Type(page, IDC_WAVE_STOP, "0:00:01.000");
  EXPECT_EQ(Text(page, IDC_WAVE_START), "0:00:00.000");
  EXPECT_EQ(page->GetStates().Get(PCsqWave::kStart), MCFieldStates::kChanged);
  EXPECT_EQ(page->GetStates().Get(PCsqWave::kLength), MCFieldStates::kUniform);
  Apply();
  EXPECT_FLOAT_EQ(two->GetTime()->GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ(two->GetDuration()->GetSeconds(), 2.0f);
  EXPECT_EQ(two->GetFileName(), CString(Path("two.wav").c_str()));
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  EXPECT_FLOAT_EQ(two->GetTime()->GetSeconds(), 8.0f);

  // A stop typed for clips of two lengths ends each of them there.
  ECWave* one = Clip(2, 4.0f, Path("one.wav"), 1.0f);
  page = Show({two, one});
  ASSERT_NE(page, nullptr);
  Type(page, IDC_WAVE_STOP, "0:00:06.000");
  Apply();
  EXPECT_FLOAT_EQ(two->GetTime()->GetSeconds(), 8.0f);   // 4 s
  EXPECT_FLOAT_EQ(one->GetTime()->GetSeconds(), 10.0f);  // 5 s
  // An Apply without an edit writes nothing.
  const int undo = doc->GetBaseEvent()->GetCommandMgr().GetUndoCount();
  Show({two, one});
  Apply();
  EXPECT_EQ(doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(), undo);
}

TEST_F(WavePageTest, PlayTwiceStopsAndTheButtonPopsUpWhenTheFileEnds) {
  const std::string out = Path("played.wav");
  WaveOutput(out, 4);
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + Path("long.wav") + "' synth 3 sine 440").c_str()), 0);
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + Path("short.wav") + "' synth 0.2 sine 440").c_str()), 0);
  ECWave* longClip = Clip(1, 0.0f, Path("long.wav"), 3.0f);
  ECWave* shortClip = Clip(2, 0.0f, Path("short.wav"), 0.2f);

  PCsqWave* page = Show({longClip});
  ASSERT_NE(page, nullptr);
  ClickPlay(page);
  EXPECT_NE(page->GetPlayTag(), 0);
  EXPECT_EQ(PlayState(page), 1);
  Picture("inspector_wave_playing.png");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 0.4 s of the file
  ClickPlay(page);
  EXPECT_EQ(page->GetPlayTag(), 0);
  EXPECT_EQ(PlayState(page), 0);
  EXPECT_TRUE(PlayEnabled(page));
  // The stop's own notice comes later and changes nothing.
  PfUiProcessPending();
  EXPECT_EQ(PlayState(page), 0);

  // A short file plays to its end: the button pops up by itself.
  page = Show({shortClip});
  ASSERT_NE(page, nullptr);
  ClickPlay(page);
  EXPECT_NE(page->GetPlayTag(), 0);
  EXPECT_EQ(PlayState(page), 1);
  EXPECT_TRUE(PumpUntil([&] { return PlayState(page) == 0; }));
  EXPECT_EQ(page->GetPlayTag(), 0);
  EXPECT_TRUE(PumpUntil([&] { return !portlane->IsActive(); }));

  // A file that cannot be played: the device layer gives up on it on its
  // own thread, and the button comes up again.
  ECWave* text = Clip(3, 0.0f, Path("text.wav"), 1.0f);
  page = Show({text});
  ASSERT_NE(page, nullptr);
  ClickPlay(page);
  EXPECT_TRUE(PumpUntil([&] { return PlayState(page) == 0; }));
  EXPECT_EQ(page->GetPlayTag(), 0);

  // What reached the output: all of the short file, part of the long one.
  portlane->CloseDevices();
  const long samples = Samples(out);
  EXPECT_GT(samples, 22050 / 5) << "the short file plays whole";
  EXPECT_LT(samples, 22050 * 2) << "the stop ended the long file";
}

TEST_F(WavePageTest, ClosingTheInspectorWhilePlayingStopsThePlay) {
  WaveOutput(Path("closed.wav"), 2);
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + Path("long.wav") + "' synth 3 sine 440").c_str()), 0);
  ECWave* longClip = Clip(1, 0.0f, Path("long.wav"), 3.0f);
  PCsqWave* page = Show({longClip});
  ASSERT_NE(page, nullptr);
  ClickPlay(page);
  ASSERT_NE(page->GetPlayTag(), 0);
  // A notice of an earlier play leaves the button down.
  page->SendMessage(PCsqWave::WM_WAVE_PLAY_ENDED, page->GetPlaySerial() - 1, 0);
  EXPECT_EQ(PlayState(page), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const HWND window = page->m_hWnd;
  sheet->DestroyWindow();  // deletes the sheet
  sheet = nullptr;
  EXPECT_EQ(page->GetPlayTag(), 0);
  EXPECT_EQ(portlane->IsActive(), 0) << "the play stopped with the page";
  // What the stop posted went with the window, and a late notice finds no
  // window to go to.
  EXPECT_FALSE(::PostMessage(window, PCsqWave::WM_WAVE_PLAY_ENDED, page->GetPlaySerial(), 0));
  for (int i = 0; i < 20; ++i) {
    PfUiProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The page shows again in a new sheet, with nothing playing.
  sheet = new CInspector(frame);
  ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  page = Show({longClip});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(PlayState(page), 0);
  EXPECT_TRUE(PlayEnabled(page));
}

}  // namespace
}  // namespace inspectortest
