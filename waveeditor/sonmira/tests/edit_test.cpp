// Wave edits through the Edit commands: cut, copy, the three pastes, crop,
// select all and the one level of undo, on sox fixtures in 8 and 16 bits,
// mono and stereo; results read back through sox.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "sonmira/edit.h"
#include "sonmira/wave.h"
#include "support.h"

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A wave made by sox from raw bytes in its own encoding.
std::string SoxFrom(const std::string& path, const std::vector<unsigned char>& raw, int bits, int channels) {
  const std::string r = path + ".raw";
  FILE* f = fopen(r.c_str(), "wb");
  fwrite(raw.data(), 1, raw.size(), f);
  fclose(f);
  const std::string cmd = "sox -t raw -r 8000 -c " + std::to_string(channels) + " -e " +
                          (bits == 8 ? "unsigned" : "signed") + " -b " + std::to_string(bits) + " '" + r + "' '" +
                          path + "'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  return path;
}

// The samples of a wave file as sox reads them, in the file's own encoding.
std::vector<unsigned char> SoxRaw(const std::string& path, int bits) {
  const std::string out = Run(std::string("sox '") + path + "' -t raw -e " + (bits == 8 ? "unsigned" : "signed") +
                              " -b " + std::to_string(bits) + " - 2>/dev/null");
  return std::vector<unsigned char>(out.begin(), out.end());
}

long Soxi(const std::string& path) { return atol(Run("soxi -s '" + path + "' 2>/dev/null").c_str()); }

std::vector<unsigned char> Bytes(int n, int seed) {
  std::vector<unsigned char> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = (unsigned char)((i * 7 + seed) % 200 + 20);
  return v;
}

struct Edit : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  HWND wave = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    obj_LoadAsClipboard(0, (dir + "/clip.wav").c_str());
    Pump();
  }
  void TearDown() override {
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    obj_EmptyClipboard(0, 0);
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
  void Select(long a, long b) {
    WaveLock data(wave, true);
    data->selStart = (int32_t)a;
    data->selEnd = (int32_t)b;
  }
  // The insert cursor at a position (scale 1 from view start 0).
  void InsertAt(long position) {
    WaveLock data(wave, true);
    RefreshWaveWindow(wave, data.get(), 1, false, false);
    data->cursor = 0;
    data->viewStart = (int32_t)position;
  }
  void Command(UINT id) {
    SendMessage(Ed().frame, WM_COMMAND, id, 0);
    Pump();
  }
  std::string Work() { return W().workName; }
  // The clipboard file as the disk spells it.
  std::string Clip() { return PfResolvePath((dir + "/clip.wav").c_str()); }
};

std::vector<unsigned char> Slice(const std::vector<unsigned char>& v, size_t a, size_t b) {
  return std::vector<unsigned char>(v.begin() + (long)a, v.begin() + (long)b);
}

}  // namespace

TEST_F(Edit, CutCopyPastesCropAndUndoOnEachFixture) {
  struct Fx {
    int bits, channels;
  };
  for (const Fx fx : {Fx{8, 1}, Fx{8, 2}, Fx{16, 1}, Fx{16, 2}}) {
    SCOPED_TRACE(std::to_string(fx.bits) + " bits, " + std::to_string(fx.channels) + " channels");
    const int bps = fx.bits / 8, frames = 3000, n = frames * fx.channels;
    const std::vector<unsigned char> raw = Bytes(n * bps, fx.bits + fx.channels);
    const std::string path = dir + "/f" + std::to_string(fx.bits) + std::to_string(fx.channels) + ".wav";
    Open(SoxFrom(path, raw, fx.bits, fx.channels));
    ASSERT_EQ((long)W().format.dataLength, n);
    const size_t a = 1000 * fx.channels, b = 1600 * fx.channels;  // positions
    // Copy: the clipboard file holds exactly the selection.
    Select((long)a, (long)b);
    Boxes().clear();
    Command(202);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(SoxRaw(Clip(), fx.bits), Slice(raw, a * bps, b * bps));
    EXPECT_EQ(Soxi(Clip()), 600);  // frames
    // Cut: head and tail joined; sox reads the new working file.
    Command(201);
    std::vector<unsigned char> cut = Slice(raw, 0, a * bps);
    const std::vector<unsigned char> tail = Slice(raw, b * bps, raw.size());
    cut.insert(cut.end(), tail.begin(), tail.end());
    EXPECT_EQ((long)W().format.dataLength, n - (long)(b - a));
    EXPECT_EQ(SoxRaw(PfResolvePath(Work().c_str()), fx.bits), cut);
    EXPECT_EQ(W().format.dataOffset, 44u);
    // Undo returns the whole wave; a second undo does nothing.
    Command(200);
    EXPECT_EQ((long)W().format.dataLength, n);
    EXPECT_EQ(SoxRaw(PfResolvePath(Work().c_str()), fx.bits), raw);
    const std::string afterUndo = Work();
    Command(200);
    EXPECT_EQ(Work(), afterUndo);
    // Paste Insert at position 200 frames: the clipboard goes in whole.
    InsertAt(200 * fx.channels);
    Command(203);
    std::vector<unsigned char> inserted = Slice(raw, 0, 200 * fx.channels * bps);
    const std::vector<unsigned char> clip = Slice(raw, a * bps, b * bps);
    inserted.insert(inserted.end(), clip.begin(), clip.end());
    const std::vector<unsigned char> rest = Slice(raw, 200 * fx.channels * bps, raw.size());
    inserted.insert(inserted.end(), rest.begin(), rest.end());
    EXPECT_EQ(SoxRaw(PfResolvePath(Work().c_str()), fx.bits), inserted);
    Command(200);
    // Paste Replace near the end writes up to the end only; the length stays.
    InsertAt(n - 100 * fx.channels);
    Command(205);
    std::vector<unsigned char> replaced = Slice(raw, 0, (n - 100 * fx.channels) * bps);
    const std::vector<unsigned char> part = Slice(clip, 0, 100 * fx.channels * bps);
    replaced.insert(replaced.end(), part.begin(), part.end());
    EXPECT_EQ((long)W().format.dataLength, n);
    EXPECT_EQ(SoxRaw(PfResolvePath(Work().c_str()), fx.bits), replaced);
    Command(200);
    // Crop keeps the selection only.
    Select((long)a, (long)b);
    Command(210);
    EXPECT_EQ(SoxRaw(PfResolvePath(Work().c_str()), fx.bits), clip);
    EXPECT_EQ(Soxi(PfResolvePath(Work().c_str())), 600);
    Command(200);
    // Select All.
    Command(211);
    WaveLock data(wave, true);
    EXPECT_EQ(data->selStart, 0);
    EXPECT_EQ(data->selEnd, n);
  }
}

TEST_F(Edit, PasteMixSaturatesInBothWidths) {
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const int bps = bits / 8;
    std::vector<unsigned char> raw((size_t)1000 * bps);
    for (int i = 0; i < 1000; ++i) {
      if (bits == 8) {
        raw[(size_t)i] = i < 500 ? 250 : 5;
      } else {
        const int16_t s = i < 500 ? 30000 : -30000;
        std::memcpy(&raw[(size_t)i * 2], &s, 2);
      }
    }
    Open(SoxFrom(dir + "/mix" + std::to_string(bits) + ".wav", raw, bits, 1));
    Select(0, 1000);
    Command(202);
    InsertAt(0);
    Command(206);
    const std::vector<unsigned char> out = SoxRaw(PfResolvePath(Work().c_str()), bits);
    ASSERT_EQ(out.size(), raw.size());
    if (bits == 8) {
      EXPECT_EQ(out[10], 255);
      EXPECT_EQ(out[600], 0);
    } else {
      int16_t hi, lo;
      std::memcpy(&hi, &out[20], 2);
      std::memcpy(&lo, &out[1200], 2);
      EXPECT_EQ(hi, 32767);
      EXPECT_EQ(lo, -32768);
    }
  }
}

TEST_F(Edit, AnOddEightBitCopyKeepsItsLengthThroughTheClipboard) {
  const std::vector<unsigned char> raw = Bytes(101, 3);
  Open(SoxFrom(dir + "/odd.wav", raw, 8, 1));
  Select(10, 15);
  Command(202);
  EXPECT_EQ(Soxi(Clip()), 5);
  WaveObject clip;
  ASSERT_EQ(obj_GetClipboard(wave, 0, &clip, 0), 1);
  EXPECT_EQ(clip.format.dataLength, 5u);
  // Pasted again and again, the wave grows by five each time.
  InsertAt(0);
  Command(203);
  Command(203);
  EXPECT_EQ(W().format.dataLength, 111u);
  EXPECT_EQ(Soxi(PfResolvePath(Work().c_str())), 111);
}

TEST_F(Edit, MarkersOnInsertionAndRemoval) {
  struct Case {
    int direction;
    long position, count;
    std::vector<int32_t> before, after;
  };
  const Case cases[] = {
      {1, 100, 50, {50, 100, 101, 900}, {50, 100, 151, 950}},        // one at the insert point stays
      {-1, 100, 50, {99, 100, 120, 150, 151, 900}, {99, 101, 850}},  // both ends of the cut go
      {-1, 0, 1000, {0, 500, 1000}, {}},                             // the whole wave
  };
  const std::vector<unsigned char> raw = Bytes(2000, 1);
  Open(SoxFrom(dir + "/marks.wav", raw, 8, 1));
  for (const Case& c : cases) {
    WaveLock data(wave, true);
    data->wave->markers.count = (uint16_t)c.before.size();
    for (size_t i = 0; i < c.before.size(); ++i) data->wave->markers.position[i] = c.before[i];
    ShiftMarkers(data.get(), c.position, c.count, c.direction);
    std::vector<int32_t> got(data->wave->markers.position, data->wave->markers.position + data->wave->markers.count);
    EXPECT_EQ(got, c.after) << c.direction << " " << c.position;
  }
  WaveLock data(wave, true);
  data->wave->markers.count = 0;
}

TEST_F(Edit, UndoAfterTwoEditsAndSavingDropsIt) {
  const std::vector<unsigned char> raw = Bytes(3000, 5);
  const std::string path = SoxFrom(dir + "/two.wav", raw, 8, 1);
  Open(path);
  Select(0, 1000);
  Command(201);
  const std::string first = Work();
  Select(0, 1000);
  Command(201);
  EXPECT_EQ(W().format.dataLength, 1000u);
  Command(200);
  EXPECT_EQ(W().format.dataLength, 2000u);
  EXPECT_EQ(Work(), first);
  Command(200);
  EXPECT_EQ(W().format.dataLength, 2000u);
  // A cut, then a save: the undo entry and its file go.
  Select(0, 500);
  Command(201);
  {
    WaveLock data(wave, true);
    EXPECT_EQ(data->undo, 1);
    EXPECT_EQ(std::string(data->undoName), first);
  }
  const std::string third = Work();
  ASSERT_EQ(access(PfResolvePath(third.c_str()).c_str(), F_OK), 0);
  Command(110);
  {
    WaveLock data(wave, true);
    EXPECT_EQ(data->undo, 0);
  }
  EXPECT_NE(access(PfResolvePath(first.c_str()).c_str(), F_OK), 0) << "the undo file is deleted";
  EXPECT_NE(access(PfResolvePath(third.c_str()).c_str(), F_OK), 0) << "the saved working copy is deleted";
  EXPECT_EQ(Soxi(path), 1500);
  Command(200);
  EXPECT_EQ(W().format.dataLength, 1500u);
}

TEST_F(Edit, CopyAndCropWithoutASelectionSayNoSelection) {
  Open(SoxFrom(dir + "/none.wav", Bytes(100, 1), 8, 1));
  Boxes().clear();
  Command(202);
  Command(210);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0], Boxes()[1]);
}

namespace {

// The record's peak cache: its step, then its entries.
std::vector<int16_t> CacheOf(WaveWindowData* d) {
  std::vector<int16_t> v{(int16_t)d->cacheStep};
  if (!d->cache) return v;
  const auto* p = (const int16_t*)GlobalLock(d->cache);
  v.insert(v.end(), p, p + d->cacheEntries);
  GlobalUnlock(d->cache);
  return v;
}

// The cache as reading the working file again builds it.
std::vector<int16_t> RebuiltCacheOf(WaveWindowData* d) {
  ReadPeaks(d, 1, 0, 0, nullptr, true);
  return CacheOf(d);
}

// Long sox waves, each above the cache's threshold: 16-bit stereo (columns
// of 48 of many frames read), 16-bit mono of short columns read whole, and
// 8-bit mono.
struct LongWave {
  const char* name;
  const char* format;
  const char* seconds;
};
const LongWave kLongWaves[] = {
    {"stereo.wav", "-r 44100 -c 2 -b 16", "20"},
    {"mono.wav", "-r 22050 -c 1 -b 16", "32"},
    {"eight.wav", "-r 11025 -c 1 -b 8", "320"},
};

}  // namespace

TEST_F(Edit, PeaksTakenWhileWritingEqualThePeaksReadBack) {
  for (const LongWave& lw : kLongWaves) {
    SCOPED_TRACE(lw.name);
    const std::string path = dir + "/" + lw.name;
    const std::string cmd = std::string("sox -n ") + lw.format + " '" + path + "' synth " + lw.seconds +
                            " sine 300-2000 sine 90 tremolo 7 vol 0.7";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    Open(path);
    WaveLock data(wave, true);
    ASSERT_TRUE(data);
    const std::vector<int16_t> read = RebuiltCacheOf(data.get());
    ASSERT_GT(read.size(), 1000u);
    // The data fed in pieces of any size, odd ones across sample and column ends.
    const int width = data->wave->format.bitsPerSample / 8;
    std::vector<unsigned char> bytes((size_t)data->wave->format.dataLength * width);
    const int fd = open(PfResolvePath(data->wave->workName).c_str(), O_RDONLY);
    ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), data->wave->format.dataOffset), (ssize_t)bytes.size());
    close(fd);
    for (size_t piece : {(size_t)7, (size_t)4096, (size_t)1 << 20}) {
      PeakTap tap(data->wave->format, (long)data->wave->format.dataLength);
      for (size_t at = 0; at < bytes.size(); at += piece) tap.Feed(&bytes[at], std::min(piece, bytes.size() - at));
      tap.Install(data.get());
      EXPECT_EQ(CacheOf(data.get()), read) << piece;
    }
    // Fed half the data it gives no cache: the next read builds one.
    PeakTap part(data->wave->format, (long)data->wave->format.dataLength);
    part.Feed(bytes.data(), bytes.size() / 2);
    part.Install(data.get());
    EXPECT_EQ(data->cache, nullptr);
    RefreshWaveWindow(wave, data.get(), 0, true, false);
    EXPECT_EQ(CacheOf(data.get()), read);
  }
}

TEST_F(Edit, EditsAndEffectsLeaveThePeaksAReadBackGives) {
  for (const LongWave& lw : kLongWaves) {
    SCOPED_TRACE(lw.name);
    const std::string path = dir + "/" + lw.name;
    const std::string cmd = std::string("sox -n ") + lw.format + " '" + path + "' synth " + lw.seconds +
                            " sine 300-2000 sine 90 tremolo 7 vol 0.7";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    Open(path);
    const long length = (long)W().format.dataLength, third = length / 3 & ~3L;
    // Copy, then each change: Cut, the three pastes, effects over all, over a
    // selection, one that takes the tail along, one that changes the length.
    Select(third, third + 12345 * 2);
    Command(202);
    const struct {
      UINT id;
      long from, to;  // the selection; the insert point at from without one
    } steps[] = {
        {201, third, third + 2000}, {203, -1, third}, {205, -1, third / 2}, {206, -1, 4}, {411, -1, -1},
        {410, 1001, third},         {443, 0, third},  {421, -1, third},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.id);
      if (s.from >= 0) {
        Select(s.from, s.to);
      } else {
        if (s.to >= 0) InsertAt(s.to);
        Select(-1, -1);
      }
      if (s.id == 443 && W().format.channels != 2) continue;
      const std::string before = Work();
      Command(s.id);
      ASSERT_NE(Work(), before) << "a new working file";
      WaveLock data(wave, true);
      const std::vector<int16_t> kept = CacheOf(data.get());
      EXPECT_GT(kept.size(), 1000u);
      EXPECT_EQ(kept, RebuiltCacheOf(data.get()));
    }
  }
}
