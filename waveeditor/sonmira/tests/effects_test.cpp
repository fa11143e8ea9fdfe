// The Effects menu over a selection or the whole wave, and single markers,
// through the editor's commands on sox fixtures.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/wave.h"
#include "support.h"
#include "trevanta/trevanta.h"

namespace {

std::vector<unsigned char> ReadData(const std::string& path) {
  std::vector<unsigned char> all;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return all;
  unsigned char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) all.insert(all.end(), b, b + n);
  fclose(f);
  return all.size() > 44 ? std::vector<unsigned char>(all.begin() + 44, all.end()) : std::vector<unsigned char>();
}

std::string Sox8(const std::string& path, const std::vector<unsigned char>& raw, int channels = 1) {
  const std::string r = path + ".raw";
  FILE* f = fopen(r.c_str(), "wb");
  fwrite(raw.data(), 1, raw.size(), f);
  fclose(f);
  const std::string cmd =
      "sox -t raw -r 8000 -c " + std::to_string(channels) + " -e unsigned -b 8 '" + r + "' '" + path + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
  return path;
}

struct Effects : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  HWND wave = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    Pump();
  }
  void TearDown() override {
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
  }
  void Open(const std::string& path) {
    OpenFiles({path});
    Pump();
    wave = ActiveChild();
    ASSERT_TRUE(IsWaveWindow(wave));
    ShowWindow(wave, SW_SHOWNORMAL);
    MoveWindow(wave, 0, 0, 640, 300, TRUE);
    Pump();
  }
  WaveObject W() {
    WaveLock data(wave, true);
    return *data->wave;
  }
  WaveWindowData D() {
    WaveLock data(wave, true);
    return *data.get();
  }
  void Select(long a, long b) {
    WaveLock data(wave, true);
    data->selStart = (int32_t)a;
    data->selEnd = (int32_t)b;
  }
  void Markers(std::vector<int32_t> m) {
    WaveLock data(wave, true);
    data->wave->markers.count = (uint16_t)m.size();
    for (size_t i = 0; i < m.size(); ++i) data->wave->markers.position[i] = m[i];
  }
  std::vector<int32_t> Markers() {
    const WaveObject w = W();
    return std::vector<int32_t>(w.markers.position, w.markers.position + w.markers.count);
  }
  void Command(UINT id) {
    SendMessage(Ed().frame, WM_COMMAND, id, 0);
    Pump();
  }
  std::vector<unsigned char> Work() { return ReadData(PfResolvePath(W().workName)); }
};

std::vector<unsigned char> Ramp(int n) {
  std::vector<unsigned char> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = (unsigned char)(20 + i % 200);
  return v;
}

}  // namespace

TEST_F(Effects, OverASelectionHeadAndTailStayAndAnOddStartMovesBack) {
  const std::vector<unsigned char> raw = Ramp(1000);
  Open(Sox8(dir + "/ramp.wav", raw));
  Select(101, 201);
  Command(414);  // Mute
  const std::vector<unsigned char> out = Work();
  ASSERT_EQ(out.size(), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 100, out.begin())) << "head";
  EXPECT_TRUE(std::equal(raw.begin() + 200, raw.end(), out.begin() + 200)) << "tail";
  for (int i = 100; i < 200; ++i) EXPECT_EQ(out[(size_t)i], 128) << i;
  // Undo brings the old data back; without a selection the whole wave is muted.
  Command(200);
  EXPECT_EQ(Work(), raw);
  Select(-1, -1);
  Command(414);
  EXPECT_EQ(Work(), std::vector<unsigned char>(raw.size(), 128));
}

TEST_F(Effects, SelectionAndStereoNeededSayTheirMessages) {
  Open(Sox8(dir + "/mono.wav", Ramp(500)));
  struct Case {
    UINT id;
    bool select;
    size_t boxes;
  };
  const Case cases[] = {{440, false, 1}, {441, false, 1}, {435, false, 1},
                        {443, true, 1},  {442, true, 1},  {444, false, 1}};
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    Boxes().clear();
    Select(c.select ? 10 : -1, c.select ? 100 : -1);
    Command(c.id);
    ASSERT_EQ(Boxes().size(), c.boxes) << c.id;
    texts.push_back(Boxes()[0]);
  }
  EXPECT_NE(texts[0], texts[3]) << "no selection and stereo needed differ";
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[3], texts[4]);
  EXPECT_EQ(texts[5], texts[3]) << "on a mono wave the stereo message comes first";
}

TEST_F(Effects, AddSilenceOnAnEmptyWaveAndAtTheCursor) {
  SendMessage(Ed().frame, WM_COMMAND, 100, 0);
  Pump();
  wave = ActiveChild();
  ASSERT_TRUE(IsWaveWindow(wave));
  ASSERT_EQ(W().format.dataLength, 0u);
  Command(421);
  const WaveObject w = W();
  EXPECT_EQ((long)w.format.dataLength, (long)units_MS_TO_SAMPLES(&w.format, eff_Settings()->silenceAdd));
  EXPECT_GT(w.format.dataLength, 0u);
}

TEST_F(Effects, RemoveSilenceShortensClearsTheSelectionAndMovesTheMarkers) {
  // Sound, 4000 samples of silence (500 ms), sound.
  std::vector<unsigned char> raw = Ramp(6000);
  for (int i = 1000; i < 5000; ++i) raw[(size_t)i] = 128;
  for (int i = 0; i < 1000; ++i) raw[(size_t)i] = i % 2 ? 20 : 230;
  for (int i = 5000; i < 6000; ++i) raw[(size_t)i] = i % 2 ? 20 : 230;
  Open(Sox8(dir + "/gap.wav", raw));
  Markers({500, 3000, 5500});
  Select(0, 6000);
  Command(420);
  const WaveObject w = W();
  EXPECT_EQ(w.format.dataLength, 2000u);
  EXPECT_EQ(Work().size(), 2000u);
  EXPECT_EQ(D().selStart, -1);
  // The marker in the silence goes; the one after it moves back with the data.
  EXPECT_EQ(Markers(), (std::vector<int32_t>{500, 1500}));
  for (int32_t m : Markers()) EXPECT_LE(m, (int32_t)w.format.dataLength);
}

TEST_F(Effects, MarkersTheSeventeenthDuplicatesAndUndo) {
  Open(Sox8(dir + "/marks.wav", Ramp(4000)));
  // A cut first: its undo entry must survive a refused duplicate.
  obj_LoadAsClipboard(0, (dir + "/clip.wav").c_str());
  Select(0, 100);
  Command(201);
  {
    WaveLock data(wave, true);
    RefreshWaveWindow(wave, data.get(), 1, false, false);
    data->viewStart = 0;
    data->cursor = 10;
    for (int i = 0; i < 3; ++i) data->wave->markers.position[i] = 10 + i;
    data->wave->markers.count = 1;
  }
  const WaveWindowData before = D();
  ASSERT_EQ(before.undoText, kUndoCut);
  SendMessage(wave, WM_KEYDOWN, 'M', 0);  // a duplicate of the marker at 10
  EXPECT_EQ(D().undoText, kUndoCut);
  EXPECT_STREQ(D().undoName, before.undoName);
  EXPECT_EQ(Markers().size(), 1u);
  // A new one pushes a marker undo that touches no file.
  const std::string work = W().workName;
  {
    WaveLock data(wave, true);
    data->cursor = 20;
  }
  SendMessage(wave, WM_KEYDOWN, 'M', 0);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(D().undoText, 1800);
  Command(200);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{10}));
  EXPECT_EQ(std::string(W().workName), work);
  // Sixteen at most.
  WaveLock data(wave, true);
  for (int i = 0; i < 20; ++i) AddMarker(data.get(), 100 + i);
  EXPECT_EQ(data->wave->markers.count, KV_MAX_MARKERS);
  EXPECT_EQ(AddMarker(data.get(), 999), 0);
  data->wave->markers.count = 0;
}

TEST_F(Effects, MarkerDuringPlaybackGoesToThePlayPosition) {
  Open(Sox8(dir + "/play.wav", Ramp(4000)));
  {
    WaveLock data(wave, true);
    data->wave->transport = 1;
  }
  g_lastPlayPosition = 1234;
  SendMessage(wave, WM_COMMAND, 361, 0);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{1234}));
  WaveLock data(wave, true);
  data->wave->transport = 0;
  data->wave->markers.count = 0;
}

TEST_F(Effects, PictureOfAWaveWithSelectionAndMarkers) {
  const std::string path = dir + "/picture.wav";
  ASSERT_EQ(
      system(("sox -n -r 8000 -c 2 -b 16 '" + path + "' synth 2 sine 300 sine 500 vol 0.7 fade 0.2 2 0.5").c_str()), 0);
  Open(path);
  {
    WaveLock data(wave, true);
    data->viewStart = 0;
  }
  SendMessage(wave, WM_COMMAND, 351, 0);  // Zoom Out: the whole wave
  Markers({8000, 16000, 24000});
  Select(10000, 20000);
  {
    WaveLock data(wave, true);
    RefreshWaveWindow(wave, data.get(), data->scale, true, false);
  }
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(Ed().frame, PicturePath("wave_selection_markers.png").c_str()));
  WaveLock data(wave, true);
  EXPECT_EQ(StripOf(data->strip)->marks.size(), 3u);
  data->wave->markers.count = 0;
}

TEST_F(Effects, MarkerDialogFromBeginningToEndSelectsTheWholeWave) {
  Open(Sox8(dir + "/dialog.wav", Ramp(4000)));
  Markers({1000, 2000, 3000});
  HWND dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), Ed().frame, MarkerDlgProc, 0);
  ASSERT_TRUE(dlg);
  // From: beginning and three markers; To: three markers and the end.
  EXPECT_EQ(SendDlgItemMessage(dlg, 754, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendDlgItemMessage(dlg, 756, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendDlgItemMessage(dlg, 754, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessage(dlg, 756, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 751))) << "no selection to mark";
  ShowWindow(dlg, SW_SHOWNA);
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(dlg, PicturePath("marker_dialog.png").c_str()));
  SendDlgItemMessage(dlg, 754, CB_SETCURSEL, 0, 0);
  SendDlgItemMessage(dlg, 756, CB_SETCURSEL, 3, 0);
  SendMessage(dlg, WM_COMMAND, 760, 0);
  EXPECT_EQ(D().selStart, 0);
  EXPECT_EQ(D().selEnd, 4000);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // Marker 1 to marker 3, then Mark Selection Area adds both ends once.
  dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), Ed().frame, MarkerDlgProc, 0);
  SendMessage(dlg, WM_COMMAND, 752, 0);
  EXPECT_EQ(D().selStart, 1000);
  EXPECT_EQ(D().selEnd, 3000);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  Select(500, 3500);
  dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), Ed().frame, MarkerDlgProc, 0);
  SendMessage(dlg, WM_COMMAND, 751, 0);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{500, 1000, 2000, 3000, 3500}));
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // Remove all markers, undone in one step.
  dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), Ed().frame, MarkerDlgProc, 0);
  SendMessage(dlg, WM_COMMAND, 750, 0);
  EXPECT_TRUE(Markers().empty());
  if (IsWindow(dlg)) DestroyWindow(dlg);
  SendMessage(wave, WM_COMMAND, 200, 0);
  EXPECT_EQ(Markers().size(), 5u);
  Markers({});
}
