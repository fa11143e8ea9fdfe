// The wave player: clips through the file output at their times, a newer
// clip replacing the one on its track, previews that end or are stopped,
// players destroyed while they stream, and clips whose file is not ready.

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include "platform/media_timer.h"
#include "platform/sanitizer.h"
#include "wave_test_fixture.h"

using namespace wavetest;

namespace {

const int kRate = 22050;

// Frames of the output at a time in ms.
size_t FrameAt(int ms) { return (size_t)ms * kRate / 1000; }

// The callback of previews.
struct Closings {
  static void Proc(DWORD_PTR user, DWORD_PTR player) {
    auto* self = reinterpret_cast<Closings*>(user);
    self->player = player;
    self->count++;
  }
  DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
  std::atomic<int> count{0};
  std::atomic<DWORD_PTR> player{0};
};

void WaitMs(DWORD ms) {
  DWORD start = timeGetTime();
  WaitUntil([&] { return timeGetTime() - start >= ms; });
}

class WavePlayTest : public WaveTest {
 protected:
  static CMDEventData* WaveEvent(const MD_WaveParams& params, DWORD time) {
    auto* event = new CMDEventData;
    event->SetWaveData(new MD_WaveParams(params));
    event->SetDevice(0);
    event->SetTimeStamp(time);
    return event;
  }
  // The left channel of what the file output wrote, once every device and
  // player has let go of it.
  std::vector<int16_t> Output(const std::string& path) {
    m->CloseDevices();
    Wav wav;
    EXPECT_TRUE(ReadWav(path, &wav));
    EXPECT_EQ(wav.format.nSamplesPerSec, (DWORD)kRate);
    EXPECT_EQ(wav.format.nChannels, 2);
    std::vector<int16_t> all = Samples16(wav.data), left;
    for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    return left;
  }
  static size_t Count(const std::vector<int16_t>& s, int16_t value) {
    size_t n = 0;
    for (int16_t v : s) n += v == value;
    return n;
  }
  PerfLog log;  // lives until the manager has gone
  // The player that sounds on a track of wave output 0, or null.
  CWavePlay* Current(int tag, int track) {
    CSingleLock lock(Out(0)->GetRegistryLock(), TRUE);
    DSTrack* record = Out(0)->GetTrack(Out(0)->GetPerformance(tag), track);
    return record ? record->player : nullptr;
  }
  static size_t Find(const std::vector<int16_t>& s, int16_t value, size_t from = 0) {
    for (size_t i = from; i < s.size(); i++)
      if (s[i] == value) return i;
    return s.size();
  }
};

}  // namespace

TEST_F(WavePlayTest, ClipsStartAtTheirTimesAndANewerOneReplacesItsTrack) {
  const std::string out = TempPath("play_times.wav");
  const std::string a = TempPath("play_a.wav"), b = TempPath("play_b.wav"), c = TempPath("play_c.wav");
  WriteWav(a, Format(8), Level(kRate, 4000));           // 1 s
  WriteWav(b, Format(8), Level(kRate / 5, 8000));       // 0.2 s
  WriteWav(c, Format(8), Level(kRate * 3 / 10, 2000));  // 0.3 s
  BeginWave(out, "", 1);
  // A on track 1 at 300 ms, B on track 2 at 600 ms, C on track 1 at 1000 ms,
  // cutting A short. A and B were prepared ahead, as the engine does for
  // clips about to play; the device makes the player of C. All is handed
  // over before the clock starts, so that a slow test thread cannot make a
  // clip late.
  MD_WaveParams pa{5, 1, 0, 0, 0, a.c_str(), new CWavePlay};
  MD_WaveParams pb{5, 2, 0, 0, 0, b.c_str(), new CWavePlay};
  ASSERT_EQ(pa.player->Prepare(&pa, 0, 1), 1);
  ASSERT_EQ(pb.player->Prepare(&pb, 0, 1), 1);
  MD_EventList list;
  list.AddTail(WaveEvent(pa, 300));
  list.AddTail(WaveEvent(pb, 600));
  list.AddTail(WaveEvent(MD_WaveParams{5, 1, 0, 0, 0, c.c_str(), nullptr}, 1000));
  m->PlayBuffer(list);
  ASSERT_EQ(m->StartDevices(), 1);
  ASSERT_TRUE(WaitUntil([&] { return m->GetElapsedPlayTime() >= 1700; }));
  {
    CSingleLock lock(Out(0)->GetRegistryLock(), TRUE);
    DSPerformance* performance = Out(0)->GetPerformance(5);
    ASSERT_EQ(performance->tracks.GetCount(), 2);
    DSTrack* track1 = Out(0)->GetTrack(performance, 1);
    ASSERT_NE(track1->player, nullptr);
    EXPECT_STREQ(track1->player->GetWaveParameters().file, c.c_str());
    EXPECT_TRUE(track1->pending.IsEmpty());
  }
  std::vector<int16_t> s = Output(out);

  // Each clip begins at its time. The output writes from the moment its
  // device opened, just before the clock started (under a sanitizer, a
  // moment that may last); the others count from A's start.
  size_t startA = Find(s, 4000), startB = Find(s, 12000), startC = Find(s, 2000, startB);
  ASSERT_LT(startC, s.size());
  ASSERT_NEAR((double)startA, (double)FrameAt(300), FrameAt(60 * kPfSanitizerTimeScale));
  EXPECT_NEAR((double)startB - (double)startA, (double)FrameAt(300), FrameAt(60));
  EXPECT_NEAR((double)startC - (double)startA, (double)FrameAt(700), FrameAt(60));
  // A alone, A with B, A alone, C alone (A is gone), then silence.
  const std::pair<int, int16_t> levels[] = {{-150, 0}, {150, 4000}, {400, 12000}, {600, 4000}, {850, 2000}, {1150, 0}};
  for (auto [ms, level] : levels) {
    const size_t at = ms < 0 ? startA - FrameAt(-ms) : startA + FrameAt(ms);
    ASSERT_LT(at, s.size());
    EXPECT_EQ(s[at], level) << ms << " ms from A";
  }
  // C sounds whole; A goes a moment after C began.
  EXPECT_NEAR((double)(Count(s, 2000) + Count(s, 6000)), (double)kRate * 3 / 10, 2);
  EXPECT_LT(Count(s, 6000), FrameAt(20));
}

TEST_F(WavePlayTest, PreviewsEndByThemselvesOrWhenStopped) {
  const std::string out = TempPath("play_preview.wav");
  const std::string shortClip = TempPath("play_short.wav"), longClip = TempPath("play_long.wav");
  WriteWav(shortClip, Format(8), Level(kRate / 5, 1000));  // 0.2 s
  WriteWav(longClip, Format(8), Level(kRate * 3, 3000));   // 3 s
  BeginWave(out, "", 4);
  ASSERT_EQ(m->OpenDevices(), 1);

  // A file that is not there: 0, and the callback came before the return.
  Closings missing;
  EXPECT_EQ(m->PlayWaveFile(TempPath("play_none.wav").c_str(), 0, Closings::Proc, missing.User()), 0);
  EXPECT_EQ(missing.count, 1);

  // A short clip plays to its end, calls back once and goes.
  Closings ended;
  int tag = m->PlayWaveFile(shortClip.c_str(), 0, Closings::Proc, ended.User());
  EXPECT_GT(tag, 0);
  ASSERT_TRUE(WaitUntil([&] { return ended.count > 0; }));
  EXPECT_TRUE(WaitUntil([] { return ProbeWavePlay::s_nRunningThreads == 0; }));
  EXPECT_EQ(ended.count, 1);
  EXPECT_EQ(Out(0)->IsActive(), 0);

  // A long one stopped while it plays: called back once, within the stop,
  // its threads ended.
  Closings stopped;
  tag = m->PlayWaveFile(longClip.c_str(), 0, Closings::Proc, stopped.User());
  EXPECT_GT(tag, 0);
  WaitMs(150);  // 0.6 s of the clip at 4 times the speed
  EXPECT_EQ(stopped.count, 0);
  m->StopPerformance(tag);
  EXPECT_EQ(stopped.count, 1);
  EXPECT_NE(stopped.player, 0u);
  EXPECT_EQ(ProbeWavePlay::s_nRunningThreads, 0);
  EXPECT_EQ(Out(0)->IsActive(), 0);

  std::vector<int16_t> s = Output(out);
  EXPECT_EQ(Count(s, 1000), (size_t)kRate / 5);
  size_t played = Count(s, 3000);
  EXPECT_GT(played, 0u);
  EXPECT_LT(played, (size_t)kRate * 3 / 2) << "the stop did not end the clip";
  EXPECT_EQ(ended.count, 1);
  EXPECT_EQ(stopped.count, 1);
}

TEST_F(WavePlayTest, PlayersDestroyedWhileTheyStream) {
  const std::string shortClip = TempPath("play_part.wav"), longClip = TempPath("play_stream.wav");
  WriteWav(shortClip, Format(8), Level(2000, 500));      // less than one part
  WriteWav(longClip, Format(8), Level(kRate * 2, 500));  // 2 s
  // Parts of the buffer finish every few ms.
  BeginWave(TempPath("play_stream_out.wav"), "", 20);
  ASSERT_EQ(m->OpenDevices(), 1);
  for (int i = 0; i < 24; i++) {
    SCOPED_TRACE(i);
    auto* player = new CWavePlay;
    MD_WaveParams params{100 + i, 1, 0, 0, 0, (i % 2 ? longClip : shortClip).c_str(), nullptr};
    ASSERT_EQ(player->Play(&params, 0, 0, nullptr, 0, 0), 1);
    WaitMs((DWORD)i);
    // The performance ends: its player goes, with its threads, whatever
    // notification it was handling or about to handle.
    Out(0)->DeletePerformance(100 + i, 1);
    EXPECT_EQ(ProbeWavePlay::s_nRunningThreads, 0);
    EXPECT_EQ(Out(0)->IsActive(), 0);
  }
}

TEST_F(WavePlayTest, AClipNotReadyWhenDueStartsLateOrIsSkipped) {
  const std::string clip = TempPath("play_late.wav"), tiny = TempPath("play_tiny.wav");
  WriteWav(clip, Format(8), Level(kRate, 700));  // 1 s
  WriteWav(tiny, Format(8), Level(100, 700));    // 4.5 ms
  BeginWave("", "", 1);                          // output 0 is the silent device
  ASSERT_EQ(m->OpenDevices(), 1);
  ASSERT_EQ(m->StartDevices(), 1);  // the clock of the start times
  TraceCapture trace;

  // A pipe, whose reading would wait for a writer for ever, is not read: the
  // clip is skipped, and the player can go.
  const std::string fifo = TempPath("play_fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Closings skipped;
  int tag = m->PlayWaveFile(fifo.c_str(), 0, Closings::Proc, skipped.User());
  EXPECT_GT(tag, 0);
  ASSERT_TRUE(WaitUntil([&] { return skipped.count > 0; }));
  EXPECT_TRUE(trace.Has("could not be prepared; the clip is skipped"));
  EXPECT_TRUE(WaitUntil([] { return ProbeWavePlay::s_nRunningThreads == 0; }));

  // Prepared after its start time: it starts late, and says so.
  auto* late = new GatedWavePlay;
  MD_WaveParams params{41, 1, 0, 0, 0, clip.c_str(), nullptr};
  ASSERT_EQ(late->Play(&params, 0, m->GetElapsedPlayTime() + 30, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return late->m_nStartTimer == 0; }));  // its time came
  EXPECT_FALSE(late->m_bStarted);
  late->OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return Current(41, 1) == late; }));
  EXPECT_TRUE(late->m_bStarted);
  EXPECT_TRUE(trace.Has("ms late: its file was not ready"));

  // Ready only after it would have ended: skipped.
  auto* over = new GatedWavePlay;
  params = MD_WaveParams{42, 1, 0, 0, 0, tiny.c_str(), nullptr};
  ASSERT_EQ(over->Play(&params, 0, m->GetElapsedPlayTime() + 30, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return over->m_nStartTimer == 0; }));
  WaitMs(20);
  over->OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return trace.Has("when it would have ended; the clip is skipped"); }));
  EXPECT_FALSE(over->m_bStarted);

  // Asked to start now, a clip starts as soon as it is ready, however short
  // its file and however long its preparation took.
  trace.Clear();
  auto* now = new GatedWavePlay;
  params = MD_WaveParams{43, 1, 0, 0, 0, tiny.c_str(), nullptr};
  ASSERT_EQ(now->Play(&params, 0, 0, nullptr, 0, 0), 1);
  WaitMs(20);
  EXPECT_FALSE(now->m_bStarted);
  now->OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return Current(43, 1) == now; }));
  EXPECT_TRUE(now->m_bStarted);
  EXPECT_FALSE(trace.Has("late"));
  EXPECT_FALSE(trace.Has("skipped"));

  m->StopPerformance(-1);
  EXPECT_EQ(ProbeWavePlay::s_nRunningThreads, 0);
  EXPECT_EQ(ProbeWavePlay::s_nAlive, 0);
}

TEST_F(WavePlayTest, ParameterChangesReachTheClipThatSounds) {
  const std::string clip = TempPath("play_change.wav");
  WriteWav(clip, Format(8), Level(kRate * 2, 700));  // 2 s
  BeginWave("", "", 1);
  ASSERT_EQ(m->StartDevices(), 1);
  auto* player = new ProbeWavePlay;
  MD_EventList list;
  list.AddTail(WaveEvent(MD_WaveParams{7, 2, 0, 0, 0, clip.c_str(), player}, 0));
  m->PlayBuffer(list);
  ASSERT_TRUE(WaitUntil([&] { return Current(7, 2) == player; }));
  auto sounding = [&](LONG* pan, LONG* volume, DWORD* rate) {
    CSingleLock lock(&player->m_lock, TRUE);
    ASSERT_NE(player->m_pBuffer, nullptr);
    ASSERT_EQ(player->m_pBuffer->GetPan(pan), DS_OK);
    ASSERT_EQ(player->m_pBuffer->GetVolume(volume), DS_OK);
    ASSERT_EQ(player->m_pBuffer->GetFrequency(rate), DS_OK);
  };

  // A change among the performance's events (no file): taken with the next window.
  list.AddTail(WaveEvent(MD_WaveParams{7, 2, -2500, -600, 5000, nullptr, nullptr}, m->GetBufferTime()));
  m->PlayBuffer(list);
  ASSERT_TRUE(WaitUntil([&] { return player->GetBufferParameters().pan == -2500; }));
  LONG pan = 0, volume = 0;
  DWORD rate = 0;
  sounding(&pan, &volume, &rate);
  EXPECT_EQ(pan, -2500);
  EXPECT_EQ(volume, -600);
  EXPECT_EQ(rate, 61025u);

  // A change sent at once: only the values that changed.
  MD_WaveParams change{7, 2, 3000, -600, 0, nullptr, nullptr};
  EXPECT_EQ(m->SetWaveParams(&change), 1);
  sounding(&pan, &volume, &rate);
  EXPECT_EQ(pan, 3000);
  EXPECT_EQ(volume, -600);
  EXPECT_EQ(rate, (DWORD)kRate);
  // Another track's change leaves it alone.
  MD_WaveParams other{7, 3, -10000, -10000, -10000, nullptr, nullptr};
  EXPECT_EQ(m->SetWaveParams(&other), 1);
  sounding(&pan, &volume, &rate);
  EXPECT_EQ(pan, 3000);
  m->StopPerformance(-1);
  EXPECT_EQ(ProbeWavePlay::s_nAlive, 0);
}

TEST_F(WavePlayTest, AFileShorterThanOnePartEndsByItself) {
  const std::string out = TempPath("play_tiny_out.wav"), tiny = TempPath("play_one_part.wav");
  WriteWav(tiny, Format(8), Level(2000, 900));  // 4000 bytes, half a part
  BeginWave(out, "", 4);
  ASSERT_EQ(m->OpenDevices(), 1);
  Closings ended;
  EXPECT_GT(m->PlayWaveFile(tiny.c_str(), 0, Closings::Proc, ended.User()), 0);
  ASSERT_TRUE(WaitUntil([&] { return ended.count > 0; }));
  EXPECT_TRUE(WaitUntil([] { return ProbeWavePlay::s_nRunningThreads == 0; }));
  EXPECT_EQ(ended.count, 1);
  EXPECT_EQ(Out(0)->IsActive(), 0);
  std::vector<int16_t> s = Output(out);
  EXPECT_EQ(Count(s, 900), 2000u);
}

TEST_F(WavePlayTest, APerformanceThatEndsTakesItsPlayersAlong) {
  const std::string clip = TempPath("play_ending.wav");
  WriteWav(clip, Format(8), Level(kRate * 5, 700));  // 5 s
  BeginWave("", "", 1);
  log.keep = false;
  int tag = m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  ASSERT_EQ(m->StartDevices(), 1);
  MD_EventList list;
  for (int track = 1; track <= 2; track++)
    list.AddTail(WaveEvent(MD_WaveParams{tag, track, 0, 0, 0, clip.c_str(), new ProbeWavePlay}, 0));
  m->PlayBuffer(list);
  ASSERT_TRUE(WaitUntil([&] { return Current(tag, 1) && Current(tag, 2); }));
  EXPECT_EQ(ProbeWavePlay::s_nAlive, 2);
  // Its next window ends it: the device lets go of its players and destroys them.
  log.result = 0;
  EXPECT_TRUE(WaitUntil([&] { return m->IsActive() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return ProbeWavePlay::s_nAlive == 0; }));
  EXPECT_EQ(Out(0)->IsActive(), 0);
  EXPECT_EQ(ProbeWavePlay::s_nRunningThreads, 0);
}

TEST_F(WavePlayTest, PanVolumeAndFrequencyAreLimited) {
  const std::string clip = TempPath("play_params.wav");
  WriteWav(clip, Format(8), Level(kRate, 700));
  BeginWave("", "", 1);
  ProbeWavePlay player;
  MD_WaveParams params{9, 1, 0, 0, 0, clip.c_str(), nullptr};
  ASSERT_EQ(player.Prepare(&params, 0, 1), 1);
  ASSERT_EQ(player.m_nPrepareState, ProbeWavePlay::PrepareDone);
  struct Case {
    MD_DSParams set;
    MD_DSParams kept;
    DWORD rate;
  };
  const Case cases[] = {
      {{0, 5, 10000}, {0, 0, 10000}, 100000},
      {{-20000, -20000, -10000}, {-10000, -10000, -10000}, 100},
      {{20000, -300, 5000}, {10000, -300, 5000}, 61025},
      {{-2500, -300, 0}, {-2500, -300, 0}, (DWORD)kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.frequency);
    MD_DSParams set = c.set;
    player.SetBufferParameters(set);
    MD_DSParams kept = player.GetBufferParameters();
    EXPECT_EQ(kept.pan, c.kept.pan);
    EXPECT_EQ(kept.volume, c.kept.volume);
    EXPECT_EQ(kept.frequency, c.kept.frequency);
    DWORD rate = 0;
    LONG pan = 1, volume = 1;
    ASSERT_EQ(player.m_pBuffer->GetFrequency(&rate), DS_OK);
    ASSERT_EQ(player.m_pBuffer->GetPan(&pan), DS_OK);
    ASSERT_EQ(player.m_pBuffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(pan, c.kept.pan);
    EXPECT_EQ(volume, c.kept.volume);
  }
}
