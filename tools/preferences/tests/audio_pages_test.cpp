// The WAV Audio and Metronome pages over the in-process test devices: the
// formats offered for recording, the track count, Cancel after a test, the
// metronome's note names, enabling and test notes, and profile values out
// of range.
#include <QApplication>
#include <QImage>
#include <algorithm>

#include "interface/controls/MCNoteEdit.h"
#include "platform/media_testing.h"
#include "platform/wave_testing.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "preferences/SequencerPages.h"
#include "prefs_support.h"

using namespace prefstest;

namespace {

// Drives the WAV Audio and Metronome pages through a running preference sheet and checks three
// things: what the controls show, what reaches the output device, and which settings are stored.
// The fixture starts the media layer on test devices. OnPage opens the sheet on one page and hands
// control to the test's callback, which ends by clicking OK or Cancel. Checks placed after OnPage
// therefore see what OK wrote or what Cancel left alone.
class AudioPagesTest : public PrefsTest {
 protected:
  // The environment variables and both resets come before InitPortlane, so they are in place when
  // the device layer starts and opens its devices.
  void SetUp() override {
    PrefsTest::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    setenv("PF_MEDIA_WAVE_OUT_FILE", (m_dir + "/out.wav").c_str(), 1);
    PfMediaTestReset();
    PfWaveTestReset();
    m_portlane = CPortlane::InitPortlane();
    ASSERT_NE(m_portlane, nullptr);
    m_portlane->Initialize(MD_INIT_MIDI | MD_INIT_WAVE);
    m_portlane->OpenDevices();
  }
  // Takes things down in reverse: the media layer goes first, while the output file variable is
  // still set, and the base fixture last.
  void TearDown() override {
    CPortlane::ExitPortlane();
    unsetenv("PF_MEDIA_WAVE_OUT_FILE");
    PrefsTest::TearDown();
  }
  // The sheet opens on the page whose index is stored, so the caption is turned into an index and
  // saved before the sheet runs. An unknown caption saves nothing, and the caption check in the
  // callback then reports it. The callback gets the page first and the sheet second.
  void OnPage(const char* caption, std::function<void(HWND, HWND)> act) {
    CPrefsWnd sheet(1);
    for (int i = 0; i < sheet.GetPageCount(); ++i)
      if (sheet.GetPage(i)->m_strCaption == caption) SaveIntPreference("Settings", "Sequencer Preferences", i);
    RunSheet(sheet, [&](HWND h) {
      EXPECT_EQ(sheet.GetActivePage()->m_strCaption, caption);
      act(ActivePage(sheet), h);
    });
  }
  // Reads the format of output device 0. With no format it gives 0, which fails a comparison with
  // a real rate instead of reading through null.
  int OutputRate() {
    MD_DevFormat* format = m_portlane->GetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, 0);
    return format ? (int)format->nSamplesPerSec : 0;
  }
  CPortlane* m_portlane = nullptr;
};

std::vector<std::string> Items(HWND combo) {
  std::vector<std::string> items;
  for (int i = 0; i < (int)::SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) {
    // CB_GETLBTEXT takes no buffer size, so an entry must fit in 63 characters plus the
    // terminator.
    char text[64] = {};
    ::SendMessage(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
    items.push_back(text);
  }
  return items;
}

std::string Selected(HWND combo) {
  const int sel = (int)::SendMessage(combo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected; that reads as an empty string.
  if (sel < 0) return "";
  char text[64] = {};
  ::SendMessage(combo, CB_GETLBTEXT, (WPARAM)sel, (LPARAM)text);
  return text;
}

// CB_SETCURSEL does not notify the parent, so the WM_COMMAND a user's choice would cause is sent
// by hand. Without it the page would not react. The index is a position in the list as currently
// filled.
void Choose(HWND page, int id, int index, UINT notification) {
  ::SendDlgItemMessage(page, id, CB_SETCURSEL, (WPARAM)index, 0);
  ::SendMessage(page, WM_COMMAND, MAKEWPARAM(id, notification), (LPARAM)::GetDlgItem(page, id));
}

TEST_F(AudioPagesTest, WaveFormatsForRecordingFollowThePlaybackRate) {
  OnPage("WAV Audio", [&](HWND page, HWND sheet) {
    HWND in = ::GetDlgItem(page, IDC_PREFS_WAVE_IN_FORMAT);
    EXPECT_EQ(Selected(::GetDlgItem(page, IDC_PREFS_WAVE_OUT_FORMAT)), "22,050 Hz, 16-bit, Stereo");
    EXPECT_EQ(Selected(in), "22,050 Hz, 16-bit, Stereo") << "matching";
    EXPECT_FALSE(::IsWindowEnabled(in));
    Shot(sheet, "prefs_page_wave");
    Choose(page, IDC_PREFS_WAVE_OUT_FORMAT, 13, CBN_SELCHANGE);
    // The input list is cut down to the four formats that share the output's rate.
    EXPECT_EQ(Items(in), (std::vector<std::string>{"44,100 Hz, 8-bit, Mono", "44,100 Hz, 8-bit, Stereo",
                                                   "44,100 Hz, 16-bit, Mono", "44,100 Hz, 16-bit, Stereo"}));
    EXPECT_EQ(Selected(in), "44,100 Hz, 16-bit, Stereo");
    // Without matching, a compatible input format stays, an incompatible one
    // follows the output.
    Click(page, IDC_PREFS_WAVE_MATCH);
    EXPECT_TRUE(::IsWindowEnabled(in));
    // Position 0 of the shortened list, so 44,100 Hz, 8-bit, Mono and not the first format of the
    // whole table.
    Choose(page, IDC_PREFS_WAVE_IN_FORMAT, 0, CBN_SELCHANGE);
    // Entry 12 has the same 44,100 Hz rate as 13, so the input choice remains valid and is kept.
    Choose(page, IDC_PREFS_WAVE_OUT_FORMAT, 12, CBN_SELCHANGE);
    EXPECT_EQ(Selected(in), "44,100 Hz, 8-bit, Mono");
    // Entry 5 is at 11,025 Hz. The 44,100 Hz input no longer fits and takes over the output's
    // format.
    Choose(page, IDC_PREFS_WAVE_OUT_FORMAT, 5, CBN_SELCHANGE);
    EXPECT_EQ(Selected(in), "11,025 Hz, 16-bit, Stereo");
    Click(sheet, IDOK);
  });
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Output Format", -1), 5);
  // The table number is stored, not the position in the shortened list, where 16-bit Stereo comes
  // last of four, at 3. The fallback of -1 would show a key that was never written.
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Input Format", -1), 5);
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Match Formats", -1), 0);
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Track Count", -1), 0);
  EXPECT_EQ(OutputRate(), 11025);
}

TEST_F(AudioPagesTest, WaveTrackCountAutomaticAndCancelAfterATest) {
  SaveIntPreference("Sequencer\\WaveAudio", "Recommended Track Count", 12);
  SaveIntPreference("Sequencer\\WaveAudio", "Default Output Format", 20);  // out of the table: the default
  MD_DevFormat start{};
  // Format 9 is 22,050 Hz, the state Cancel has to bring back, so it is set before the page opens.
  CMDDevice::FillFormat(&start, 9);
  m_portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, MD_ALL_DEVICES, &start);
  OnPage("WAV Audio", [&](HWND page, HWND sheet) {
    EXPECT_EQ(Selected(::GetDlgItem(page, IDC_PREFS_WAVE_OUT_FORMAT)), "22,050 Hz, 16-bit, Stereo");
    EXPECT_EQ(Check(page, IDC_PREFS_WAVE_AUTO), 1);
    EXPECT_EQ(TextOf(page, IDC_PREFS_WAVE_TRACKS), "12");
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_PREFS_WAVE_TRACKS)));
    Click(page, IDC_PREFS_WAVE_AUTO);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_PREFS_WAVE_TRACKS)));
    Choose(page, IDC_PREFS_WAVE_OUT_FORMAT, 13, CBN_SELCHANGE);
    Click(page, IDC_PREFS_WAVE_TEST);
    EXPECT_EQ(OutputRate(), 44100) << "the test plays in the chosen format";
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(OutputRate(), 22050) << "Cancel puts the format back";
  // The page showed the default in place of 20, yet the stored 20 is untouched.
  EXPECT_EQ(LoadIntPreference("Sequencer\\WaveAudio", "Default Output Format", -1), 20) << "Cancel writes nothing";
}

TEST_F(AudioPagesTest, MetronomeNamesDrumsOnChannelTenAndDisablesNotesForTheSpeaker) {
  OnPage("Metronome", [&](HWND page, HWND sheet) {
    auto* metronome = dynamic_cast<CPrefsPgMetronome*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(metronome, nullptr);
    // Asks both pitch fields anew at each call, so the same check works before and after the
    // channel changes.
    auto formats = [&] {
      return std::vector<int>{metronome->GetPitchEdit(1)->GetNoteFormat(), metronome->GetPitchEdit(2)->GetNoteFormat()};
    };
    EXPECT_EQ(Check(page, IDC_PREFS_METRO_PLAY), 0);
    EXPECT_EQ(Check(page, IDC_PREFS_METRO_RECORD), 1);
    EXPECT_EQ(Check(page, IDC_PREFS_METRO_MIDI), 1);
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_CHANNEL), "10");
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_VELOCITY1), "127");
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_VELOCITY2), "64");
    EXPECT_EQ(formats(), (std::vector<int>{MCNoteEdit::kDrums, MCNoteEdit::kDrums}));
    Shot(sheet, "prefs_page_metronome");
    Type(page, IDC_PREFS_METRO_CHANNEL, "5");
    EXPECT_EQ(formats(), (std::vector<int>{MCNoteEdit::kSharps, MCNoteEdit::kSharps}));
    // The pitch is unchanged at 48; only its naming differs: 48 / 12 - 1 = 3, hence C3.
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_PITCH1), "C3");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW)));
    // The primary test note on device 1, channel 5.
    Choose(page, IDC_PREFS_METRO_DEVICE, 1, CBN_SELCHANGE);
    // Cleared just before the click, so that the first two recorded messages belong to the test
    // note.
    PfMediaClearRecorded();
    Click(page, IDC_PREFS_METRO_PRIMARY);
    EXPECT_TRUE(PfMediaWaitRecorded(2, 3000));
    std::vector<PfRecordedMidi> sent = PfMediaRecorded();
    // Keeps the indexing in range if the wait above ran out.
    if (sent.size() >= 2) {
      // 0x90 is note on and channel 5 is sent as 4, giving 0x94; then pitch 48 and the primary
      // velocity 127.
      EXPECT_EQ(sent[0].bytes, (std::vector<BYTE>{0x94, 48, 127}));
      // Note on with velocity 0 ends the note in MIDI.
      EXPECT_EQ(sent[1].bytes, (std::vector<BYTE>{0x94, 48, 0}));
    }
    Click(page, IDC_PREFS_METRO_SPEAKER);
    for (int id : {IDC_PREFS_METRO_PITCH1, IDC_PREFS_METRO_PITCH2, IDC_PREFS_METRO_VELOCITY1, IDC_PREFS_METRO_VELOCITY2,
                   IDC_PREFS_METRO_CHANNEL, IDC_PREFS_METRO_DEVICE, IDC_PREFS_METRO_PRIMARY, IDC_PREFS_METRO_GROUP})
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
    Shot(sheet, "prefs_page_metronome_speaker");
    Click(sheet, IDOK);
  });
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Source", -1), 0);
  // Channel, device and pitch are stored even though their fields were disabled when OK was
  // clicked.
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Channel", -1), 5);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Device", -1), 1);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Pitch 1", -1), 48);
}

// Only the field with the focus shows its text highlighted (the velocities
// and the channel showed theirs at once), also after a click moves it.
TEST_F(AudioPagesTest, OnlyTheFocusedFieldOfTheMetronomePageShowsItsSelection) {
  OnPage("Metronome", [&](HWND page, HWND sheet) {
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const int ids[] = {IDC_PREFS_METRO_VELOCITY1, IDC_PREFS_METRO_VELOCITY2, IDC_PREFS_METRO_CHANNEL};
    // Finds highlighted fields by their pixels: each is redrawn, grabbed and searched for the
    // exact highlight colour. RGB32 makes every pixel opaque, so it compares directly with the
    // colour's rgb value.
    auto highlighted = [&] {
      std::vector<int> shown;
      for (int id : ids) {
        HWND edit = ::GetDlgItem(page, id);
        ::RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const QImage image = PfGrabWindow(edit).convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == highlight.rgb();
        // A handful of matching pixels is not taken for a selection.
        if (count > 10) shown.push_back(id);
      }
      return shown;
    };
    HWND focus = ::GetFocus();
    const bool inPage = std::find_if(std::begin(ids), std::end(ids),
                                     [&](int id) { return ::GetDlgItem(page, id) == focus; }) != std::end(ids);
    // The focus may start on another control, in which case none of the three may be highlighted.
    EXPECT_LE(highlighted().size(), inPage ? 1u : 0u);
    Shot(sheet, "prefs_page_metronome_focus");
    // A click in the second velocity selects its text, and only its.
    HWND second = ::GetDlgItem(page, IDC_PREFS_METRO_VELOCITY2);
    ::SendMessage(second, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::SendMessage(second, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    PfUiProcessPending();
    EXPECT_EQ(::GetFocus(), second);
    EXPECT_EQ(highlighted(), std::vector<int>{IDC_PREFS_METRO_VELOCITY2});
    Shot(sheet, "prefs_page_metronome_clicked");
    Click(sheet, IDCANCEL);
  });
}

TEST_F(AudioPagesTest, MetronomeValuesOutOfRangeReadAsTheirDefaults) {
  const char* keys[] = {"Channel", "Pitch 1", "Pitch 2", "Velocity 1", "Velocity 2"};
  // Paired with keys by position. Channel 17 and pitch 128 lie just above their ranges, pitch -1
  // just below; velocity 0 and 200 miss on either side.
  const int bad[] = {17, 128, -1, 0, 200};
  for (size_t i = 0; i < std::size(keys); ++i) SaveIntPreference("Sequencer\\Midi\\Metronome", keys[i], bad[i]);
  OnPage("Metronome", [&](HWND page, HWND sheet) {
    auto* metronome = dynamic_cast<CPrefsPgMetronome*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(metronome, nullptr);
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_CHANNEL), "10");
    EXPECT_EQ(metronome->GetPitchEdit(1)->GetValue(), 48);
    EXPECT_EQ(metronome->GetPitchEdit(2)->GetValue(), 36);
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_VELOCITY1), "127");
    EXPECT_EQ(TextOf(page, IDC_PREFS_METRO_VELOCITY2), "64");
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(Boxes().empty()) << "the defaults pass the ranges";
  // OK replaces the stored 17 and 0 with the defaults the page showed.
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Channel", -1), 10);
  EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Metronome", "Velocity 1", -1), 127);
}

}  // namespace
