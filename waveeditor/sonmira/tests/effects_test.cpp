// The Effects menu over a selection or the whole wave, and single markers,
// through the editor's commands on sox fixtures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include "platform/path.h"
#include "platform/profile.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/wave.h"
#include "support.h"
#include "trevanta/trevanta.h"

namespace {

// Returns the samples only: the first 44 bytes are dropped as the header, so the data must start
// at offset 44. A missing file and one of 44 bytes or less both give an empty vector.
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

// Puts the bytes in a raw file beside the target and lets sox add the header. At 8000 samples a
// second, 8 mono samples make a millisecond. Returns the path so that the call can stand inside
// Open.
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

// Gives each test its own folder and a running editor. Open must come first, as it sets the window
// that the other helpers lock. Those either change the window's record directly or return a copy
// of it, while Command goes through the frame like a menu choice.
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
  // Runs even when SetUp stopped at its ASSERT. The modified marks are cleared before the editor
  // is deleted, so that no wave asks to be saved on closing.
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
  // Returns a copy, so a test can hold values from before a command and compare them with those
  // after it.
  WaveObject W() {
    WaveLock data(wave, true);
    return *data->wave;
  }
  WaveWindowData D() {
    WaveLock data(wave, true);
    return *data.get();
  }
  // Sets the range without any mouse or command. The tests pass -1 for both ends to have no
  // selection.
  void Select(long a, long b) {
    WaveLock data(wave, true);
    data->selStart = (int32_t)a;
    data->selEnd = (int32_t)b;
  }
  // Writes the positions straight into the record, without the duplicate check and the undo entry
  // that the M key brings. Callers give them in ascending order.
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
  // The name is looked up on each call because an edit can give the wave a new working file.
  std::vector<unsigned char> Work() { return ReadData(PfResolvePath(W().workName)); }
};

// Runs from 20 to 219 and starts again every 200 samples. Neighbours differ, so data moved by a
// single sample shows up in a comparison.
std::vector<unsigned char> Ramp(int n) {
  std::vector<unsigned char> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = (unsigned char)(20 + i % 200);
  return v;
}

}  // namespace

TEST_F(Effects, OverASelectionHeadAndTailStayAndAnOddStartMovesBack) {
  const std::vector<unsigned char> raw = Ramp(1000);
  Open(Sox8(dir + "/ramp.wav", raw));
  // Both ends are odd and move back by one: 101 to 201 is handled as 100 to 200, so samples 100 to
  // 199 change and sample 200 is already tail.
  Select(101, 201);
  Command(414);  // Mute
  const std::vector<unsigned char> out = Work();
  ASSERT_EQ(out.size(), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 100, out.begin())) << "head";
  EXPECT_TRUE(std::equal(raw.begin() + 200, raw.end(), out.begin() + 200)) << "tail";
  // 128 is the middle of the unsigned 8-bit range, which is silence.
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
  // The wave is mono. The first three need a selection and get none, the next two have one but
  // need stereo, and the last lacks both, which shows which message wins.
  const Case cases[] = {{440, false, 1}, {441, false, 1}, {435, false, 1},
                        {443, true, 1},  {442, true, 1},  {444, false, 1}};
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    Boxes().clear();
    Select(c.select ? 10 : -1, c.select ? 100 : -1);
    Command(c.id);
    ASSERT_EQ(Boxes().size(), c.boxes) << c.id;
    // The texts are kept in the order of the cases, so the indexes below match the rows. Reading
    // entry 0 relies on the ASSERT before it.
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
  // The wave was empty, so its length now is the silence alone: the setting in milliseconds turned
  // into samples by the wave's own format.
  EXPECT_EQ((long)w.format.dataLength, (long)units_MS_TO_SAMPLES(&w.format, eff_Settings()->silenceAdd));
  EXPECT_GT(w.format.dataLength, 0u);
}

TEST_F(Effects, RemoveSilenceShortensClearsTheSelectionAndMovesTheMarkers) {
  // Sound, 4000 samples of silence (500 ms), sound.
  std::vector<unsigned char> raw = Ramp(6000);
  for (int i = 1000; i < 5000; ++i) raw[(size_t)i] = 128;
  // Both loud parts swing between 20 and 230, far from 128 on either side, so no sample in them
  // can pass for silence. Together the loops replace the whole ramp.
  for (int i = 0; i < 1000; ++i) raw[(size_t)i] = i % 2 ? 20 : 230;
  for (int i = 5000; i < 6000; ++i) raw[(size_t)i] = i % 2 ? 20 : 230;
  Open(Sox8(dir + "/gap.wav", raw));
  Markers({500, 3000, 5500});
  Select(0, 6000);
  Command(420);
  const WaveObject w = W();
  // 6000 samples less the 4000 silent ones.
  EXPECT_EQ(w.format.dataLength, 2000u);
  EXPECT_EQ(Work().size(), 2000u);
  // The old selection ended at 6000, beyond the new end of the data, so it has to go. By the same
  // shift the marker at 5500 lands on 1500.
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
    // Set after the refresh to scale 1: with the view starting at 0, cursor column 10 is sample
    // 10.
    data->viewStart = 0;
    data->cursor = 10;
    // Three positions are written but the count is 1, so only the one at 10 is a marker and the
    // other two are left-over entries that must not matter.
    for (int i = 0; i < 3; ++i) data->wave->markers.position[i] = 10 + i;
    data->wave->markers.count = 1;
  }
  const WaveWindowData before = D();
  ASSERT_EQ(before.undoText, kUndoCut);
  SendMessage(wave, WM_KEYDOWN, 'M', 0);  // a duplicate of the marker at 10
  // The cut is still what Undo would take back: the refused marker must not push an entry over it.
  EXPECT_EQ(D().undoText, kUndoCut);
  EXPECT_STREQ(D().undoName, before.undoName);
  EXPECT_EQ(Markers().size(), 1u);
  // A new one pushes a marker undo that touches no file.
  const std::string work = W().workName;
  {
    WaveLock data(wave, true);
    // Column 20 is sample 20, where no marker stands yet, so this key press is accepted.
    data->cursor = 20;
  }
  SendMessage(wave, WM_KEYDOWN, 'M', 0);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(D().undoText, 1800);
  Command(200);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{10}));
  // The same working file as before the marker was set: this undo gives back the marker list and
  // swaps no data.
  EXPECT_EQ(std::string(W().workName), work);
  // Sixteen at most.
  WaveLock data(wave, true);
  // One marker is there already, so of these twenty the first fifteen are taken and the other five
  // refused.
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
  // The cursor is not set here, so a marker at 1234 can only come from the play position.
  g_lastPlayPosition = 1234;
  SendMessage(wave, WM_COMMAND, 361, 0);
  EXPECT_EQ(Markers(), (std::vector<int32_t>{1234}));
  WaveLock data(wave, true);
  // Playback was only pretended, so the flag is put back before the editor closes the wave.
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
    // The view goes to the start first, so that zooming out shows the wave from its beginning.
    data->viewStart = 0;
  }
  SendMessage(wave, WM_COMMAND, 351, 0);  // Zoom Out: the whole wave
  // Positions count both channels: two seconds at 8000 frames make 32000 positions, so the markers
  // stand at a quarter, a half and three quarters of the wave.
  Markers({8000, 16000, 24000});
  Select(10000, 20000);
  {
    WaveLock data(wave, true);
    // Markers and Select change only the record. The refresh carries them to the window, and the
    // strip's marks are checked below.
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
  // The lists are offset against each other: entry 1 of From is the first marker, as the beginning
  // is entry 0, while entry 2 of To is the third marker. The dialog thus starts out spanning 1000
  // to 3000.
  EXPECT_EQ(SendDlgItemMessage(dlg, 754, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessage(dlg, 756, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 751))) << "no selection to mark";
  ShowWindow(dlg, SW_SHOWNA);
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(dlg, PicturePath("marker_dialog.png").c_str()));
  // Entry 0 of From is the beginning and entry 3 of To the end, which gives 0 to 4000.
  SendDlgItemMessage(dlg, 754, CB_SETCURSEL, 0, 0);
  SendDlgItemMessage(dlg, 756, CB_SETCURSEL, 3, 0);
  SendMessage(dlg, WM_COMMAND, 760, 0);
  EXPECT_EQ(D().selStart, 0);
  EXPECT_EQ(D().selEnd, 4000);
  // The command may have closed the dialog already, so it is destroyed only if it still exists.
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // Marker 1 to marker 3, then Mark Selection Area adds both ends once.
  dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), Ed().frame, MarkerDlgProc, 0);
  SendMessage(dlg, WM_COMMAND, 752, 0);
  EXPECT_EQ(D().selStart, 1000);
  EXPECT_EQ(D().selEnd, 3000);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // Neither end lies on a marker, so both are added, and they must be sorted in around the three
  // that are there.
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
  // A single Undo brings back all five, not one marker at a time.
  EXPECT_EQ(Markers().size(), 5u);
  Markers({});
}

namespace {

// The stereo 16-bit test signal: two tones with 300 ms of silence between and
// two pops in a short quiet stretch.
std::vector<int16_t> MenuSignal() {
  // Samples are interleaved: frame f has its left sample at 2f and its right one at 2f + 1. The
  // tones differ per channel, so mixed-up channels show, and the added 300 and -200 give DC Offset
  // something to remove. Frames 3000 to 5399 are the 300 ms of silence.
  std::vector<int16_t> s;
  const int frames = 8000;
  for (int i = 0; i < frames; ++i) {
    const bool quiet = (i >= 3000 && i < 5400) || (i >= 6400 && i < 6800);
    const double t = i / 8000.0;
    s.push_back(quiet ? 0 : (int16_t)(9000 * std::sin(2 * M_PI * 440 * t) + 300));
    s.push_back(quiet ? 0 : (int16_t)(7000 * std::sin(2 * M_PI * 660 * t) - 200));
  }
  s[2 * 6600] = 30000;  // pops in a short quiet stretch
  s[2 * 6650 + 1] = -30000;
  return s;
}

// The size counts the samples of both channels, so every value is written as two bytes in the
// machine's own order.
std::string WriteStereo16(const std::string& path, const std::vector<int16_t>& s) {
  const std::string raw = path + ".raw";
  FILE* f = fopen(raw.c_str(), "wb");
  fwrite(s.data(), 2, s.size(), f);
  fclose(f);
  EXPECT_EQ(system(("sox -t raw -r 8000 -c 2 -e signed -b 16 '" + raw + "' '" + path + "'").c_str()), 0);
  return path;
}

// Copies whole samples only; an odd last byte would be dropped.
std::vector<int16_t> AsSamples(const std::vector<unsigned char>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

using Fx = std::function<int(WaveDataBlock*, int, int, int32_t)>;

// What the effects library makes of the whole signal, run on its own.
std::vector<int16_t> Reference(const std::string& dir, const std::vector<int16_t>& s, const Fx& fx) {
  // Both files hold bare samples without a header. The effect runs with the same global settings
  // as the editor, so the two results can be compared sample by sample.
  const std::string in = dir + "/ref.in", out = dir + "/ref.out";
  FILE* f = fopen(in.c_str(), "wb");
  fwrite(s.data(), 2, s.size(), f);
  fclose(f);
  WaveDataBlock b{};
  obj_FillWaveDataBlock(&b, 8000, 2, 16);
  // The length counts samples over both channels, not bytes or frames.
  b.dataLength = (uint32_t)s.size();
  // The output is emptied on opening, so nothing of the item before it remains when this one
  // writes less.
  const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  const int status = fx(&b, i, o, (int32_t)s.size());
  close(i);
  close(o);
  // Status 0 means the effect gave no result, and the signal is returned unchanged. The caller's
  // check that something changed then catches it.
  if (!status) return s;
  std::vector<unsigned char> bytes;
  f = fopen(out.c_str(), "rb");
  unsigned char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return AsSamples(bytes);
}

}  // namespace

// Every item of the Effects menu, found by its text and clicked, runs the
// effect its text names over the whole wave, and Undo from the Edit menu
// brings the signal back.
TEST_F(Effects, EveryMenuItemRunsTheEffectItNames) {
  const std::vector<int16_t> signal = MenuSignal();
  Open(WriteStereo16(dir + "/menu.wav", signal));
  struct Item {
    const char* text;
    Fx fx;
  };
  using B = WaveDataBlock;
  // Functions with more or fewer arguments are wrapped to fit one signature. The last two
  // arguments of eff_Filter choose the kind: 1, 0 for pops, 0, 0 for hiss and 1, 1 for both.
  const Item items[] = {
      {"&Pops", [](B* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 1, 0); }},
      {"&Hiss", [](B* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 0, 0); }},
      {"Pops &and Hiss", [](B* b, int i, int o, int32_t n) { return eff_Filter(b, i, o, n, 1, 1); }},
      {"E&qualize", eff_Equalize},
      {"&DC Offset", eff_DCOffset},
      {"F&lip", eff_Flip},
      {"&Reverse", eff_Reverse},
      {"&Adjust", eff_Gain},
      {"&Normalize", eff_Normalize},
      {"&Compression", eff_Compression},
      {"&Distortion", eff_Distortion},
      {"&Mute", eff_Mute},
      {"&Remove", eff_RemoveSilence},
      {"&Add", [](B* b, int, int o, int32_t) { return eff_AddSilence(b, o); }},
      {"&Echo", eff_Echo},
      {"&Multi-Echo", eff_MultiEcho},
      {"&Pre-Echo", eff_PreEcho},
      {"&Chorus", eff_Chorus},
      {"&Flange", eff_Flange},
      {"&Replicate", eff_Replicate},
      {"Fade &In", eff_FadeIn},
      {"Fade &Out", eff_FadeOut},
      {"&Crossfade", [](B* b, int i, int o, int32_t n) { return eff_CrossFade(b, i, o, n, 0); }},
      {"Pan &Left", [](B* b, int i, int o, int32_t n) { return eff_PanLeft(b, i, o, n, 0); }},
      {"Pan &Right", [](B* b, int i, int o, int32_t n) { return eff_PanRight(b, i, o, n, 0); }},
  };
  std::map<std::string, std::vector<int16_t>> results;
  for (const Item& item : items) {
    Boxes().clear();
    // The whole wave selected (Add Silence goes to the insert cursor at 0).
    ASSERT_TRUE(ClickMenu("&Edit", "&Select All")) << item.text;
    ASSERT_TRUE(ClickMenu("Effec&ts", item.text)) << item.text;
    EXPECT_TRUE(Boxes().empty()) << item.text << ": " << (Boxes().empty() ? "" : Boxes()[0]);
    std::vector<int16_t> got = AsSamples(Work());
    std::vector<int16_t> want = Reference(dir, signal, item.fx);
    // The library writes only the silence for this item, while the editor's file also holds the
    // wave after it, so the signal is appended before comparing.
    if (std::string(item.text) == "&Add") want.insert(want.end(), signal.begin(), signal.end());
    // Needed beside the comparison below: an effect that did nothing in both places would pass
    // there.
    EXPECT_NE(got, signal) << item.text << " changed nothing";
    EXPECT_TRUE(got == want) << item.text << ": " << got.size() << " samples, " << want.size() << " expected";
    EXPECT_EQ((size_t)W().format.dataLength, got.size()) << item.text;
    results[item.text] = got;
    ASSERT_TRUE(ClickMenu("&Edit", "&Undo*")) << item.text;
    // Each item starts from the untouched signal, which is also what Reference works on, so a
    // failed undo would spoil the items after it.
    EXPECT_EQ(AsSamples(Work()), signal) << item.text;
  }
  // What the texts name, on the signal itself.
  const size_t n = signal.size();
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(results["F&lip"][i], -signal[i]) << i;
    // The frames run backwards but left stays left: sample 0 comes from n - 2, sample 1 from n - 1
    // and sample 2 from n - 4.
    EXPECT_EQ(results["&Reverse"][i], signal[n - 2 + i % 2 - (i - i % 2)]) << i;
    EXPECT_EQ(results["&Mute"][i], 0) << i;
  }
  // Fades are ramps: silent at one end, the signal at the other.
  EXPECT_EQ(results["Fade &In"][0], 0);
  // n - 2 is the left sample of the last frame. The tolerance allows for a ramp that is not quite
  // at its end there.
  EXPECT_NEAR(results["Fade &In"][n - 2], signal[n - 2], 100);
  EXPECT_NEAR(results["Fade &In"][n / 2], signal[n / 2] / 2, 100);
  EXPECT_NEAR(results["Fade &Out"][0], signal[0], 2);
  EXPECT_NEAR(results["Fade &Out"][n - 2], 0, 100);
  // Add Silence puts silence first; Remove shortens by the quiet stretch.
  const std::vector<int16_t>& added = results["&Add"];
  ASSERT_GT(added.size(), n);
  // Whatever the result has beyond the signal's n samples is the inserted silence, and it comes
  // first.
  for (size_t i = 0; i < added.size() - n; ++i) ASSERT_EQ(added[i], 0) << i;
  EXPECT_LT(results["&Remove"].size(), n);
  EXPECT_EQ(results["&Replicate"].size(), n * (size_t)eff_Settings()->replicateCount);
  // The pops went; the pans differ from each other.
  EXPECT_LT(results["&Pops"][2 * 6600], 20000);
  EXPECT_NE(results["Pan &Left"], results["Pan &Right"]);
}

// Crossfade and the pans over a whole stereo wave reach their end at its end:
// the last frames are fully crossed or moved, the middle half way.
TEST_F(Effects, CrossfadeAndPansReachTheirEndAtTheSelectionsEnd) {
  std::vector<int16_t> signal;
  for (int i = 0; i < 2050; ++i) signal.insert(signal.end(), {1000, -3000});
  Open(WriteStereo16(dir + "/lr.wav", signal));
  // Crossfade swaps the channels, so the last frame is -3000 and 1000. The pans end with both
  // channels summed on one side, 1000 - 3000 = -2000, and nothing on the other.
  struct Item {
    const char* text;
    int left, right;  // the last frame
  };
  for (const Item& item :
       {Item{"&Crossfade", -3000, 1000}, Item{"Pan &Left", -2000, 0}, Item{"Pan &Right", 0, -2000}}) {
    SCOPED_TRACE(item.text);
    ASSERT_TRUE(ClickMenu("&Edit", "&Select All"));
    ASSERT_TRUE(ClickMenu("Effec&ts", item.text));
    const std::vector<int16_t> got = AsSamples(Work());
    ASSERT_EQ(got.size(), signal.size());
    EXPECT_EQ(got[0], 1000);
    EXPECT_EQ(got[1], -3000);
    // Frame 1000 of 2050 is about the middle. Half way from 1000 to the last value is -1000 for
    // Crossfade, -500 for Pan Left and 500 for Pan Right.
    EXPECT_NEAR(got[2 * 1000], (1000 + item.left) / 2, 20);
    EXPECT_EQ(got[got.size() - 2], item.left);
    EXPECT_EQ(got[got.size() - 1], item.right);
    ASSERT_TRUE(ClickMenu("&Edit", "&Undo*"));
  }
}

// Equalize doubles loud sound: the result stays at the rails of the sample
// range and never wraps over to the other sign.
TEST_F(Effects, EqualizeOfLoudSoundIsClippedNotWrapped) {
  const std::string path = dir + "/loud.wav";
  ASSERT_EQ(system(("sox -n -r 22050 -c 1 -b 16 '" + path + "' synth 0.3 square 100").c_str()), 0);
  Open(path);
  const std::vector<int16_t> before = AsSamples(Work());
  ASSERT_TRUE(ClickMenu("&Edit", "&Select All"));
  ASSERT_TRUE(ClickMenu("Effec&ts", "E&qualize"));
  EXPECT_TRUE(Boxes().empty());
  const std::vector<int16_t> after = AsSamples(Work());
  ASSERT_EQ(after.size(), before.size());
  int top = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    // A doubled value that wrapped would change sign: 20000 would become 40000 and read as -25536.
    // Quieter samples are left out.
    if (std::abs(before[i]) > 20000) ASSERT_EQ(after[i] >= 0, before[i] > 0) << i << ": " << after[i];
    top = std::max(top, (int)after[i]);
  }
  // The peak sits exactly on the upper rail, so the test did drive the sound into clipping.
  EXPECT_EQ(top, 32767);
}

// The Effects menu as the user sees it.
TEST_F(Effects, PictureOfTheEffectsMenu) {
  Open(WriteStereo16(dir + "/menu.wav", MenuSignal()));
  QAction* flip = MenuAction("Effec&ts", "F&lip");
  ASSERT_TRUE(flip);
  // The action's parent is the menu that holds it, which saves a separate search for the menu.
  auto* menu = qobject_cast<QMenu*>(flip->parent());
  ASSERT_TRUE(menu);
  // popup returns at once, so the test can go on to take the picture and hide the menu itself.
  menu->popup(PfWindowWidget(Ed().frame)->mapToGlobal(QPoint(300, 30)));
  Pump();
  EXPECT_TRUE(menu->grab().save(QString::fromStdString(PicturePath("effects_menu.png"))));
  std::vector<std::string> texts;
  // Separators are listed as "-", so the comparison checks the grouping as well as the order.
  for (QAction* a : menu->actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  menu->hide();
  EXPECT_EQ(texts, (std::vector<std::string>{"&Pops",
                                             "&Hiss",
                                             "Pops &and Hiss",
                                             "E&qualize",
                                             "&DC Offset",
                                             "F&lip",
                                             "&Reverse",
                                             "-",
                                             "&Adjust",
                                             "&Normalize",
                                             "&Compression",
                                             "&Distortion",
                                             "&Mute",
                                             "-",
                                             "&Silence",
                                             "-",
                                             "&Echo",
                                             "&Multi-Echo",
                                             "&Pre-Echo",
                                             "&Chorus",
                                             "&Flange",
                                             "&Replicate",
                                             "-",
                                             "Fade &In",
                                             "Fade &Out",
                                             "&Crossfade",
                                             "Pan &Left",
                                             "Pan &Right",
                                             "-",
                                             "Effec&ts Setup..."}));
}

// Effects Setup from the menu: every control shows; OK takes the typed
// settings, which the effects then use and the profile keeps; Cancel keeps
// the settings as they were.
TEST_F(Effects, SetupShowsItsControlsAndItsSettingsReachTheEffects) {
  // The settings are global to the program, so they are kept here and put back at the end for the
  // tests that follow.
  const EffectSettings saved = *eff_Settings();
  const std::vector<int16_t> signal = MenuSignal();
  Open(WriteStereo16(dir + "/setup.wav", signal));
  std::vector<int> hidden;
  bool shown = false;
  // Answers the dialog once it shows (tried again every 10 ms while the
  // menu command is on its way); stops trying when the test has gone on.
  auto trying = std::make_shared<bool>(true);
  // The timer's function refers to the test's local variables. This clears the flag however the
  // test is left, also by a failed ASSERT, and a late timer then returns before touching them. The
  // flag itself is shared by copy and outlives the test.
  struct StopTrying {
    std::shared_ptr<bool> trying;
    ~StopTrying() { *trying = false; }
  } stopTrying{trying};
  // Has to be called before the menu click, which comes back only when the dialog is closed. With
  // 500 tries 10 ms apart it waits about five seconds for the dialog, then gives up.
  std::function<void(const char*, int, int)> answer = [&, trying](const char* adjust, int button, int tries) {
    QTimer::singleShot(10, [&, trying, adjust, button, tries] {
      if (!*trying) return;
      HWND d = FindWindow(WC_DIALOG, "Effects Setup");
      if (!d) {
        if (tries > 0) answer(adjust, button, tries - 1);
        return;
      }
      shown = true;
      // Emptied for each dialog, so the list holds only the controls missing from the last one
      // seen.
      hidden.clear();
      for (int id :
           {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 120, 121, IDOK, IDCANCEL})
        if (!GetDlgItem(d, id) || !IsWindowVisible(GetDlgItem(d, id))) hidden.push_back(id);
      EXPECT_TRUE(PfSaveWindowPng(d, PicturePath("effects_setup.png").c_str()));
      SetDlgItemText(d, 102, adjust);
      // The right channel only: a click on the left box.
      SendMessage(GetDlgItem(d, 120), BM_CLICK, 0, 0);
      // The button comes last, after the picture and the entries, because it closes the dialog.
      SendMessage(GetDlgItem(d, button), BM_CLICK, 0, 0);
    });
  };
  answer("50 %", IDOK, 500);
  ASSERT_TRUE(ClickMenu("Effec&ts", "Effec&ts Setup..."));
  ASSERT_TRUE(shown) << "the dialog did not show";
  EXPECT_EQ(hidden, std::vector<int>{}) << "controls not shown";
  EXPECT_FALSE(FindWindow(WC_DIALOG, "Effects Setup")) << "OK closes it";
  EXPECT_EQ(eff_Settings()->adjustPercent, 50);
  EXPECT_FALSE(eff_Settings()->left);
  char text[16];
  // The profile holds the settings as text: the percentage without its sign, and the switched-off
  // channel as No.
  GetPrivateProfileString("Effects", "AdjustPercent", "", text, sizeof text, LV_PROFILE);
  EXPECT_STREQ(text, "50");
  GetPrivateProfileString("Effects", "Left", "", text, sizeof text, LV_PROFILE);
  EXPECT_STREQ(text, "No");
  // Adjust now adds half to the right channel and leaves the left as it was.
  ASSERT_TRUE(ClickMenu("Effec&ts", "&Adjust"));
  const std::vector<int16_t> got = AsSamples(Work());
  ASSERT_EQ(got.size(), signal.size());
  for (size_t i = 0; i < got.size(); i += 2) {
    ASSERT_EQ(got[i], signal[i]) << i;
    // Adding 50 percent is times 150 / 100 in whole numbers, held to the 16-bit range: the pop of
    // -30000 would be -45000 and stays at -32768.
    ASSERT_EQ(got[i + 1], std::clamp(signal[i + 1] * 150 / 100, -32768, 32767)) << i;
  }
  // Cancel changes nothing.
  answer("200 %", IDCANCEL, 500);
  ASSERT_TRUE(ClickMenu("Effec&ts", "Effec&ts Setup..."));
  EXPECT_FALSE(FindWindow(WC_DIALOG, "Effects Setup")) << "Cancel closes it";
  EXPECT_EQ(eff_Settings()->adjustPercent, 50);
  EXPECT_FALSE(eff_Settings()->left);
  // A later start reads them back.
  *eff_Settings() = saved;
  eff_ReadProfile();
  EXPECT_EQ(eff_Settings()->adjustPercent, 50);
  EXPECT_FALSE(eff_Settings()->left);
  *eff_Settings() = saved;
}
