// Format changes: Modify, Falsify, Split and Merge on sox fixtures, checked
// against sox doing the same job.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "sonmira/format.h"
#include "sonmira/wave.h"
#include "support.h"

namespace {

// Gives back what the command prints to standard output. The exit status from pclose is dropped
// and a failed popen yields an empty string, so a caller sees a failed command as missing output.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appending by count rather than as a C string keeps zero bytes, which raw sample data is full
  // of.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Strips the header by asking sox for raw output, so two WAV files compare equal when their
// samples match, whatever else their headers hold.
std::string SoxData(const std::string& path) { return Shell("sox '" + path + "' -t raw - 2>/dev/null"); }
// soxi -s counts samples per channel, so a mono and a stereo file of the same duration give the
// same number. Empty output turns into 0 through atol.
long SoxInfo(const std::string& path, const char* what = "-s") {
  return atol(Shell(std::string("soxi ") + what + " '" + path + "' 2>/dev/null").c_str());
}

// The length in samples is rate times seconds, which the expected values below rely on: 8000 Hz
// for 0.5 s gives 4000 per channel. In a stereo file the left channel carries 440 Hz and the right
// 660 Hz, so swapped channels would show up in a comparison.
std::string Synth(const std::string& path, int rate, int channels, int bits, double seconds) {
  const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                          std::to_string(bits) + " '" + path + "' synth " + std::to_string(seconds) +
                          " sine 440 sine 660 vol 0.5";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  return path;
}

// Runs each test in a folder named after it and with an editor of its own, so fixtures and open
// waves don't carry over.
struct Format : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run = new EditorRun();
    // A failure here skips the test body, but TearDown still runs and deletes the editor.
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    Pump();
  }
  void TearDown() override {
    BoxAnswer() = 0;
    // No wave is still marked as modified when the editor goes away, although the tests change
    // their waves.
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
  }
  // The wave opened last is the active child, and that is how its window is found. The check is
  // not fatal, so the handle comes back even if it fails.
  HWND Open(const std::string& path) {
    OpenFiles({path});
    Pump();
    HWND wave = ActiveChild();
    EXPECT_TRUE(IsWaveWindow(wave));
    return wave;
  }
  // Returns a copy taken under the lock. It doesn't follow later changes, so call it again after
  // an operation to see the new state.
  static WaveObject W(HWND wave) {
    WaveLock data(wave, true);
    return *data->wave;
  }
  // Reads workName at the time of the call, so the path belongs to the wave's current state.
  static std::string Work(HWND wave) { return PfResolvePath(W(wave).workName); }
  // Writes into the wave object directly and replaces whatever markers it had with a single one.
  static void Marker(HWND wave, int32_t m) {
    WaveLock data(wave, true);
    data->wave->markers.count = 1;
    data->wave->markers.position[0] = m;
  }
};

}  // namespace

TEST_F(Format, ModifyDoublesLengthAndMarkersAndRescalesWithoutOverflow) {
  HWND wave = Open(Synth(dir + "/m.wav", 11025, 1, 16, 1.0));
  Marker(wave, 5000);
  // The same format does nothing.
  EXPECT_FALSE(ConvertWaveFormat(wave, 11025, 1, 16));
  // Twice the rate doubles both figures: 11025 samples become 22050, and the marker goes from 5000
  // to 5000 x 22050 / 11025 = 10000.
  ASSERT_TRUE(ConvertWaveFormat(wave, 22050, 1, 16));
  WaveObject w = W(wave);
  EXPECT_EQ(w.format.dataLength, 22050u);
  EXPECT_EQ(w.markers.position[0], 10000);
  // The length sox gives for the same job.
  ASSERT_EQ(system(("sox '" + dir + "/m.wav' '" + dir + "/sox.wav' rate 22050").c_str()), 0);
  EXPECT_EQ(SoxInfo(Work(wave)), SoxInfo(dir + "/sox.wav"));
  EXPECT_EQ(SoxInfo(Work(wave), "-r"), 22050);
  // 11025 mono to 44100 stereo: m x 88200 leaves 32 bits.
  HWND big = Open(Synth(dir + "/big.wav", 11025, 1, 8, 10.0));
  // The marker lies inside the 110250 samples of the wave. Scaling it gives 100000 x 88200 =
  // 8820000000 before the division by 11025, and 800000 after it: four times for the rate, twice
  // for the channels.
  Marker(big, 100000);
  ASSERT_TRUE(ConvertWaveFormat(big, 44100, 2, 8));
  EXPECT_EQ(W(big).markers.position[0], 800000);
  EXPECT_EQ(SoxInfo(Work(big), "-c"), 2);
}

TEST_F(Format, FalsifyDoublesTheLengthAndLeavesTheFile) {
  const std::string path = Synth(dir + "/f.wav", 8000, 1, 16, 0.5);
  HWND wave = Open(path);
  // Feeding the file through standard input keeps its name out of the md5sum output, so the two
  // strings depend on the contents alone.
  const std::string before = Shell("md5sum < '" + Work(wave) + "'");
  // The bytes stay and only their reading changes: 4000 samples of 16 bits are 8000 bytes, which
  // count as 8000 samples of 8 bits.
  ASSERT_TRUE(FalsifyWave(wave, 8000, 1, 8));
  EXPECT_EQ(W(wave).format.dataLength, 8000u);
  EXPECT_EQ(W(wave).format.bitsPerSample, 8);
  EXPECT_EQ(Shell("md5sum < '" + Work(wave) + "'"), before);
  // Command 200 takes the change back, which restores both the width and the length.
  SendMessage(wave, WM_COMMAND, 200, 0);
  EXPECT_EQ(W(wave).format.bitsPerSample, 16);
  EXPECT_EQ(W(wave).format.dataLength, 4000u);
}

TEST_F(Format, SplitMatchesSoxRemixAndHalvesMarkers) {
  for (int bits : {8, 16}) {
    const std::string path = Synth(dir + "/s" + std::to_string(bits) + ".wav", 8000, 2, bits, 0.3);
    HWND wave = Open(path);
    Marker(wave, 1000);
    const std::string right = dir + "/right" + std::to_string(bits) + ".wav";
    // The wave itself keeps the left channel and the right one goes to the named file. Marker
    // positions count the samples of both channels, so 1000 in stereo is 500 in mono.
    ASSERT_TRUE(SplitWave(wave, right.c_str()));
    Pump();
    // Both rounds write the same l.wav and r.wav, so the comparisons have to happen before the
    // next width starts.
    ASSERT_EQ(system(("sox '" + path + "' '" + dir + "/l.wav' remix 1").c_str()), 0);
    ASSERT_EQ(system(("sox '" + path + "' '" + dir + "/r.wav' remix 2").c_str()), 0);
    EXPECT_EQ(SoxData(Work(wave)), SoxData(dir + "/l.wav")) << bits;
    EXPECT_EQ(SoxData(PfResolvePath(right.c_str())), SoxData(dir + "/r.wav")) << bits;
    EXPECT_EQ(W(wave).format.channels, 1);
    EXPECT_EQ(W(wave).markers.position[0], 500);
    // The right channel opened as a wave of its own.
    char name[KV_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", right.c_str());
    EXPECT_GE(obj_MatchName(OBJ_KIND_WAVE, name), 0);
  }
}

TEST_F(Format, MergePadsAShorterAndCutsALongerWave) {
  const std::string a = Synth(dir + "/a.wav", 8000, 1, 16, 0.5);
  const std::string shorter = Synth(dir + "/short.wav", 8000, 1, 16, 0.25);
  const std::string longer = Synth(dir + "/long.wav", 8000, 1, 16, 1.0);
  HWND sw = Open(shorter);
  HWND lw = Open(longer);
  HWND wave = Open(a);
  Marker(wave, 1000);
  // With 774 this wave becomes the left channel. The other has 2000 samples against 4000 and is
  // filled up with silence. dataLength counts both channels, hence 8000, and the marker doubles
  // for the same reason.
  ASSERT_TRUE(MergeWaves(wave, W(sw).id, 774));
  EXPECT_EQ(W(wave).format.channels, 2);
  EXPECT_EQ(W(wave).format.dataLength, 8000u);
  EXPECT_EQ(W(wave).markers.position[0], 2000);
  // Against sox: this wave left, the other padded to the length right.
  ASSERT_EQ(system(("sox '" + shorter + "' '" + dir + "/padded.wav' pad 0 0.25").c_str()), 0);
  ASSERT_EQ(system(("sox -M '" + a + "' '" + dir + "/padded.wav' '" + dir + "/m1.wav'").c_str()), 0);
  EXPECT_EQ(SoxData(Work(wave)), SoxData(dir + "/m1.wav"));
  // A longer one as the left channel is cut.
  SendMessage(wave, WM_COMMAND, 200, 0);
  // The command before this made the wave mono again, without which the merge would be refused.
  // With 773 the other wave goes left, and its 8000 samples are cut to 4000.
  ASSERT_TRUE(MergeWaves(wave, W(lw).id, 773));
  ASSERT_EQ(system(("sox '" + longer + "' '" + dir + "/cut.wav' trim 0 4000s").c_str()), 0);
  ASSERT_EQ(system(("sox -M '" + dir + "/cut.wav' '" + a + "' '" + dir + "/m2.wav'").c_str()), 0);
  EXPECT_EQ(SoxData(Work(wave)), SoxData(dir + "/m2.wav"));
  // A stereo wave cannot take another: 556; a mono one cannot split: 555.
  Boxes().clear();
  EXPECT_FALSE(MergeWaves(wave, W(sw).id, 774));
  EXPECT_FALSE(SplitWave(sw, (dir + "/x.wav").c_str()));
  // Fatal, because the next line indexes both entries. Their texts must differ, so each refusal
  // has its own message.
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[0], Boxes()[1]);
}

TEST_F(Format, FormatValuesOutsideTheirRangesAreRefused) {
  HWND wave = Open(Synth(dir + "/v.wav", 8000, 1, 16, 0.1));
  // 999 and 200000 lie just outside the accepted rates, 1000 to 199999. The last check makes sure
  // that the refusals left the rate alone.
  EXPECT_FALSE(ConvertWaveFormat(wave, 999, 1, 16));
  EXPECT_FALSE(ConvertWaveFormat(wave, 200000, 1, 16));
  EXPECT_FALSE(FalsifyWave(wave, 8000, 3, 16));
  EXPECT_FALSE(FalsifyWave(wave, 8000, 1, 12));
  EXPECT_EQ(W(wave).format.samplesPerSec, 8000u);
}

TEST_F(Format, FormatAndMergeDialogsShowTheWaveAndCheckTheRate) {
  HWND mono = Open(Synth(dir + "/one.wav", 8000, 1, 16, 0.1));
  HWND wave = Open(Synth(dir + "/d.wav", 22050, 2, 8, 0.1));
  (void)wave;
  // Created modeless, so the test can fill in controls and send commands itself. It shows the
  // stereo wave, which was opened last and is therefore active.
  HWND dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(FORMAT_DIALOG), Ed().frame, WaveFormatDlgProc, 0);
  ASSERT_TRUE(dlg);
  char text[64];
  GetDlgItemText(dlg, 701, text, sizeof text);
  EXPECT_STREQ(text, "22050 Hz");
  EXPECT_EQ(IsDlgButtonChecked(dlg, 707), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 708), BST_CHECKED);
  EXPECT_EQ(SendDlgItemMessage(dlg, 711, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendDlgItemMessage(dlg, 711, CB_GETCURSEL, 0, 0), 1);
  ShowWindow(dlg, SW_SHOWNA);
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(dlg, PicturePath("format_dialog.png").c_str()));
  // A rate outside 1000-199999: message 557 and the dialog stays.
  Boxes().clear();
  SetDlgItemText(dlg, 711, "999");
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(IsWindow(dlg));
  SetDlgItemText(dlg, 711, "44100 Hz");
  // 706 and 707 are mono and stereo, 708 and 709 are 8 and 16 bits. Every setting is moved away
  // from what the dialog showed at first, so the choice read back can't be the old format.
  CheckRadioButton(dlg, 706, 707, 706);
  CheckRadioButton(dlg, 708, 709, 709);
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  const FormatChoice c = LastFormatChoice();
  EXPECT_EQ(c.rate, 44100);
  EXPECT_EQ(c.channels, 1);
  EXPECT_EQ(c.bits, 16);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // MERGE_DIALOG lists the other mono waves and keeps the side.
  SendMessage(Ed().client, WM_MDIACTIVATE, (WPARAM)mono, 0);
  Pump();
  HWND merge = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MERGE_DIALOG), Ed().frame, MergeDlgProc, 0);
  ASSERT_TRUE(merge);
  EXPECT_EQ(IsDlgButtonChecked(merge, 774), BST_CHECKED);
  EXPECT_EQ(SendDlgItemMessage(merge, 281, LB_GETCOUNT, 0, 0), 0) << "the stereo wave is not offered";
  if (IsWindow(merge)) DestroyWindow(merge);
}
