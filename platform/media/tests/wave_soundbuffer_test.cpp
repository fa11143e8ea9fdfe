/*
 * Checks DirectSound buffers by playing them and looking at the results: the samples in the WAV
 * file, the events set at buffer positions, the device list and the error codes. The Device helper
 * sets up the object, its cooperative level and its primary format, and hands out filled secondary
 * buffers; Notify attaches events to them. In the file tests the buffers and then the Device are
 * released before the file is read, because the file is complete only after the last object is
 * gone. Sound, SampleAt and Gain give the mixing test its own calculation of the expected output.
 */
#include <cmath>

#include "platform/messages.h"
#include "platform/sync.h"
#include "wave_fixture.h"

using namespace wavetest;

namespace {

// One hidden message-only window serves all the tests. The static initialiser runs once, so the
// class is registered once, and the window is kept until the process ends.
HWND TestWindow() {
  static HWND hwnd = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PfSoundBufferTest";
    RegisterClass(&wc);
    return CreateWindow("PfSoundBufferTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }();
  return hwnd;
}

// A device object on wave output 0 whose primary buffer sets the format the
// device starts in.
struct Device {
  // The order counts: SetFormat on the primary buffer is refused until the priority level is set.
  // The checks are EXPECT because ASSERT returns from the function, which a constructor does not
  // allow.
  explicit Device(const WAVEFORMATEX& format) {
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(TestWindow(), DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
  }
  // Tests that need the finished file release their secondary buffers before this runs, so that
  // nothing holds the device open afterwards.
  ~Device() {
    primary->Release();
    ds->Release();
  }
  // A secondary buffer holding data, with every control.
  IDirectSoundBuffer* Buffer(const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
    // The caller owns the returned reference and must release it. A null result means that
    // creation failed, and the failure is already recorded.
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    // Position notification has to be asked for here, or Notify gets no interface. Global focus
    // keeps the sound audible although the test window never has the focus.
    d.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    d.dwBufferBytes = (DWORD)data.size();
    // A copy, because the description takes a pointer that is not const.
    WAVEFORMATEX f = format;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    void *p1, *p2;
    DWORD n1, n2;
    // With DSBLOCK_ENTIREBUFFER the size argument is ignored, so zero will do. A lock from offset
    // 0 cannot wrap, hence one piece and a null second pointer.
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, data.size());
    EXPECT_EQ(p2, nullptr);
    memcpy(p1, data.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    return b;
  }
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;
};

// Sets events at positions of a buffer (DSBPN_OFFSETSTOP included).
void Notify(IDirectSoundBuffer* b, const std::vector<std::pair<DWORD, HANDLE>>& at) {
  // The interface is needed only to hand over the positions. They stay with the buffer after the
  // release below, and the tests go on waiting for their events.
  IDirectSoundNotify* n = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n)), S_OK);
  std::vector<DSBPOSITIONNOTIFY> p;
  for (auto& [offset, event] : at) p.push_back(DSBPOSITIONNOTIFY{offset, event});
  EXPECT_EQ(n->SetNotificationPositions((DWORD)p.size(), p.data()), DS_OK);
  n->Release();
}

// Turns hundredths of a decibel into a factor: -600 gives about 0.501 and -1200 about 0.251. At
// -10000 the result is exactly zero, not a very small number, so that channel must be fully
// silent.
double Gain(LONG hundredths) { return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0); }

// A sound of large values (never near silence) in the buffer's format.
std::vector<BYTE> Sound(const WAVEFORMATEX& f, size_t frames) {
  std::vector<BYTE> data(frames * f.nBlockAlign);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < f.nChannels; ++c) {
      // The value stays between 0.2 and 0.8 and the second channel is negated. No sample comes
      // near zero, and swapped channels would show up as a wrong sign.
      double v = 0.5 + 0.3 * std::sin(0.05 * (double)i + c);
      if (f.wBitsPerSample == 16) {
        int16_t s = (int16_t)(v * 32767 * (c ? -1 : 1));
        memcpy(&data[i * f.nBlockAlign + 2 * c], &s, 2);
      } else {
        data[i * f.nBlockAlign + c] = (BYTE)(128 + v * 127 * (c ? -1 : 1));
      }
    }
  return data;
}

// One channel of a frame in the 16-bit scale.
double SampleAt(const WAVEFORMATEX& f, const std::vector<BYTE>& data, size_t frame, int channel) {
  // A mono buffer sounds in both output channels, so asking for the right one gives the only one
  // there is.
  if (channel >= f.nChannels) channel = 0;
  if (f.wBitsPerSample == 16) {
    int16_t s;
    memcpy(&s, &data[frame * f.nBlockAlign + 2 * channel], 2);
    return s;
  }
  // 8-bit samples are unsigned around 128: 192 becomes 64 * 256 = 16384, and 128 becomes 0.
  return (data[frame * f.nBlockAlign + channel] - 128) * 256.0;
}

TEST(SoundBuffers, PlayThroughTheFileWithVolumePanAndFrequency) {
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    DWORD frequency;  // 0: the buffer's own rate
    LONG volume, pan;
  };
  const Case cases[] = {
      {"16-bit stereo at half its rate, softer, to the right", Format(22050, 2, 16), 11025, -600, 600},
      {"8-bit mono at its own rate, left only", Format(11025, 1, 8), 0, 0, -10000},
      {"16-bit mono at twice the device rate, quieter", Format(44100, 1, 16), 0, -1200, 0},
      {"16-bit stereo at an uneven rate", Format(22050, 2, 16), 30000, 0, -300},
  };
  const WAVEFORMATEX deviceFormat = Format(22050, 2, 16);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("sb_mix" + std::to_string(n++) + ".wav");
    UseDevices(path, "", 4);
    // A tenth of a second at the buffer's own rate, for example 2205 frames at 22050.
    const size_t frames = c.format.nSamplesPerSec / 10;
    std::vector<BYTE> data = Sound(c.format, frames);
    {
      Device dev(deviceFormat);
      IDirectSoundBuffer* b = dev.Buffer(c.format, data);
      ASSERT_NE(b, nullptr);
      HANDLE stopped = CreateEvent(nullptr, FALSE, FALSE, nullptr);
      Notify(b, {{DSBPN_OFFSETSTOP, stopped}});
      // Zero is DSBFREQUENCY_ORIGINAL, which selects the buffer's own rate; the read below must
      // then return that rate and not zero.
      ASSERT_EQ(b->SetFrequency(c.frequency), DS_OK);
      ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
      ASSERT_EQ(b->SetPan(c.pan), DS_OK);
      DWORD frequency = 0;
      ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
      EXPECT_EQ(frequency, c.frequency ? c.frequency : c.format.nSamplesPerSec);
      ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
      // The stop event also comes when a buffer that does not loop runs out, so no call to Stop is
      // needed here.
      ASSERT_EQ(WaitForSingleObject(stopped, 10000), WAIT_OBJECT_0);
      DWORD status = 1, play = 1;
      EXPECT_EQ(b->GetStatus(&status), DS_OK);
      EXPECT_EQ(status, 0u);
      EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
      EXPECT_EQ(play, 0u);  // back at the start, ready to play again
      b->Release();
      CloseHandle(stopped);
    }  // the last object released: the file is complete

    Wav wav;
    ASSERT_TRUE(ReadWav(path, &wav));
    EXPECT_EQ(memcmp(&wav.format, &deviceFormat, 16), 0);
    std::vector<int16_t> s = Samples16(wav.data);
    // Rounded down to an even index, the left sample of a frame. If the first sound found were the
    // right sample at index 7, the frame would start at 6.
    size_t first = FirstSound(s) & ~size_t(1);

    // Linear interpolation at frequency / device rate, then the gains.
    DWORD frequency = c.frequency ? c.frequency : c.format.nSamplesPerSec;
    // The step through the buffer for one output frame, in 32.32 fixed point. At 11025 it is half
    // a frame, or 2147483648; at 30000 it is about 1.36 frames.
    uint64_t step = ((uint64_t)frequency << 32) / 22050;
    // Pan only makes one side softer: above zero it lowers the left, below zero the right. In the
    // first case the left gets -600 twice, about 0.251, and the right gets it once, about 0.501.
    double gl = Gain(c.volume) * Gain(c.pan > 0 ? -c.pan : 0);
    double gr = Gain(c.volume) * Gain(c.pan < 0 ? c.pan : 0);
    size_t k = 0;
    for (uint64_t pos = 0; (pos >> 32) < frames; pos += step, ++k) {
      size_t i = (size_t)(pos >> 32);
      // The low 32 bits are the way from frame i to the next one, scaled to a value from 0 to just
      // under 1.
      double f = (double)(uint32_t)pos / 4294967296.0;
      for (int ch = 0; ch < 2; ++ch) {
        double a = SampleAt(c.format, data, i, ch);
        // The last frame has no successor in a buffer that does not loop, so its value is held
        // instead of fading towards silence.
        double b2 = i + 1 < frames ? SampleAt(c.format, data, i + 1, ch) : a;
        double expected = std::round((a + (b2 - a) * f) * (ch ? gr : gl));
        size_t at = first + 2 * k + ch;
        ASSERT_LT(at, s.size());
        // One unit of tolerance leaves room for a different rounding in the mixer.
        ASSERT_NEAR(s[at], expected, 1.0) << "frame " << k << " channel " << ch;
      }
    }
    // Confirms the length as well: 2205 frames at 30000 give 2205 * 22050 / 30000, about 1620.7,
    // and the loop counts 1621.
    EXPECT_NEAR((double)k, (double)frames * 22050 / frequency, 1.0);
    for (size_t i = first + 2 * k; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "after the end, " << i;
  }
}

TEST(SoundBuffers, NotificationsComeAtTheirPositions) {
  UseDevices("");  // the silent device, at the real rate
  const WAVEFORMATEX f = Format(22050, 1, 16);
  Device dev(Format(22050, 2, 16));
  IDirectSoundBuffer* b = dev.Buffer(f, Sound(f, 8820));  // 0.4 s, 17640 bytes
  ASSERT_NE(b, nullptr);
  HANDLE events[4];
  for (HANDLE& e : events) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Offsets are in bytes and fall on whole 2-byte frames. At 44100 bytes a second, 4410 bytes are
  // 100 ms.
  const DWORD offsets[3] = {4410, 8820, 13230};  // 0.1 s apart
  // Given out of order; the stop position last.
  Notify(b, {{offsets[1], events[1]}, {offsets[0], events[0]}, {offsets[2], events[2]}, {DSBPN_OFFSETSTOP, events[3]}});

  // Taken before Play, so the measured time can only be longer than the time played, and the lower
  // limits below hold on a slow machine too.
  int64_t start = NowMs();
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  DWORD status = 0;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  // The refusal must leave the earlier positions in force, as the loop below still waits for their
  // events. The same call succeeds near the end, once the buffer has stopped.
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);  // not while playing
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(WaitForSingleObject(events[i], 5000), WAIT_OBJECT_0) << i;
    int64_t due = (int64_t)offsets[i] * 1000 / f.nAvgBytesPerSec;
    EXPECT_GE(NowMs() - start, due - 12) << i;  // never before its time, less one mixing block
    DWORD play = 0;
    // The position is read before the status on purpose. If the buffer still plays afterwards, it
    // was playing when the position was taken; in the other order it could end in between and
    // report 0.
    b->GetCurrentPosition(&play, nullptr);
    b->GetStatus(&status);
    if (status & DSBSTATUS_PLAYING) {
      EXPECT_GE(play, offsets[i]) << i;
    }
  }
  ASSERT_EQ(WaitForSingleObject(events[3], 5000), WAIT_OBJECT_0);
  EXPECT_GE(NowMs() - start, 400 - 12);
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);

  // Stop signals the stop position at once, and only when the buffer played.
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  ASSERT_EQ(b->Stop(), DS_OK);
  // A zero timeout shows that the event is already set when Stop returns. This wait also resets
  // it, so the second Stop, on a buffer at rest, must leave it unset.
  EXPECT_EQ(WaitForSingleObject(events[3], 0), WAIT_OBJECT_0);
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(WaitForSingleObject(events[3], 0), WAIT_TIMEOUT);
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
  notify->Release();
  b->Release();
  for (HANDLE e : events) CloseHandle(e);
}

TEST(SoundBuffers, LoopingRepeatsTheBufferUntilStopped) {
  const std::string path = TempPath("sb_loop.wav");
  UseDevices(path, "", 4);
  const WAVEFORMATEX f = Format(22050, 2, 16);
  const size_t frames = 1000;
  std::vector<int16_t> ramp(2 * frames);
  // The values run from 500 to 14493, all different and none zero, so a shifted or skipped frame
  // shows and the sound can be told from silence.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (int16_t)(500 + i * 7);
  std::vector<BYTE> data = Bytes16(ramp);
  {
    Device dev(f);
    // The buffer starts as zeros, so whatever is heard must have come through the lock below.
    IDirectSoundBuffer* b = dev.Buffer(f, std::vector<BYTE>(data.size()));
    ASSERT_NE(b, nullptr);
    // Written in one lock that wraps past the end of the buffer.
    void *p1, *p2;
    DWORD n1, n2;
    // From offset 3000 only 1000 bytes are left in the 4000-byte buffer, so the other 3000 come
    // back as a second piece at its start.
    ASSERT_EQ(b->Lock(3000, 4000, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, 1000u);
    ASSERT_EQ(n2, 3000u);
    // Each piece is filled from the matching place in the data, so the buffer ends up holding the
    // ramp in its normal order.
    memcpy(p1, data.data() + 3000, n1);
    memcpy(p2, data.data(), n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

    HANDLE lastFrame = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The last frame starts at byte 999 * 4 = 3996, so this event comes once in every pass.
    Notify(b, {{(DWORD)(frames - 1) * 4, lastFrame}});
    ASSERT_EQ(b->SetFrequency(11025), DS_OK);  // half speed: the last frame leads into the first
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The event resets itself with each successful wait, so three waits need three separate
    // signals.
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(WaitForSingleObject(lastFrame, 5000), WAIT_OBJECT_0) << pass;
    ASSERT_EQ(b->Stop(), DS_OK);
    b->Release();
    CloseHandle(lastFrame);
  }
  Wav wav;
  ASSERT_TRUE(ReadWav(path, &wav));
  std::vector<int16_t> s = Samples16(wav.data);
  size_t first = FirstSound(s);
  size_t played = 0;
  while (first + 2 * played + 1 < s.size() && s[first + 2 * played] != 0) {
    // Two output frames fall on each buffer frame. The successor wraps round, so frame 999 is
    // blended with frame 0.
    size_t i = (played / 2) % frames, next = (i + 1) % frames;
    for (int ch = 0; ch < 2; ++ch) {
      // Even output frames hit a buffer frame exactly and odd ones lie halfway. For output frame
      // 1999 the left value is (14486 + 500) / 2 = 7493.
      double expected = played % 2 ? (ramp[2 * i + ch] + ramp[2 * next + ch]) / 2.0 : ramp[2 * i + ch];
      ASSERT_NEAR(s[first + 2 * played + ch], expected, 1.0) << played;
    }
    ++played;
  }
  // The third signal proves two whole passes and 999 frames of the next: 2999 buffer frames, or
  // 5998 output frames.
  EXPECT_GE(played, 2 * (2 * frames + frames - 1));  // three passes at half speed
  for (size_t i = first + 2 * played; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST(SoundBuffers, LoudBuffersSaturateInsteadOfWrapping) {
  const std::string path = TempPath("sb_loud.wav");
  UseDevices(path, "", 4);
  const WAVEFORMATEX f = Format(22050, 2, 16);
  // Two of these add up to 60000, beyond the 16-bit limit of 32767. Cut to 16 bits without a
  // limit, the sum would turn into -5536.
  std::vector<BYTE> loud = Bytes16(std::vector<int16_t>(2 * 500, 30000));
  {
    Device dev(f);
    IDirectSoundBuffer* a = dev.Buffer(f, loud);
    IDirectSoundBuffer* b = dev.Buffer(f, loud);
    HANDLE pass = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The event sits on the buffer started second, at its last frame, byte 1996. Its passes
    // therefore run while the other buffer is already playing.
    Notify(b, {{(DWORD)loud.size() - 4, pass}});
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(pass, 5000), WAIT_OBJECT_0);
    a->Stop();
    b->Stop();
    a->Release();
    b->Release();
    CloseHandle(pass);
  }
  Wav wav;
  ASSERT_TRUE(ReadWav(path, &wav));
  std::vector<int16_t> s = Samples16(wav.data);
  size_t full = 0;
  for (int16_t v : s) {
    // A negative sample could only come from a sum that wrapped, since both sounds are positive
    // throughout.
    ASSERT_GE(v, 0);
    // Counts single samples, so one pass of 500 stereo frames adds 1000.
    full += v == 32767;
  }
  EXPECT_GE(full, 2u * 500);  // at least a pass of both together
}

// Copies each entry into the list that context points to. The flag records whether a GUID was
// passed, because the default entry has none and a zeroed GUID is stored in its place. Returning
// TRUE asks for the next device.
BOOL CALLBACK Collect(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
  auto* list = static_cast<std::vector<std::tuple<bool, GUID, std::string, std::string>>*>(context);
  list->emplace_back(guid != nullptr, guid ? *guid : GUID{}, description, module);
  return TRUE;
}

TEST(SoundBuffers, EnumerationFindsEveryOutputDevice) {
  UseDevices(TempPath("sb_enum.wav"));  // the file device and the silent one
  std::vector<std::tuple<bool, GUID, std::string, std::string>> list;
  ASSERT_EQ(DirectSoundEnumerate(Collect, &list), DS_OK);
  // The default entry comes first, so wave output i is found at index i + 1.
  ASSERT_EQ(list.size(), 1 + waveOutGetNumDevs());
  EXPECT_FALSE(std::get<0>(list[0]));
  EXPECT_EQ(std::get<2>(list[0]), "Primary Sound Driver");
  for (UINT i = 0; i < waveOutGetNumDevs(); ++i) {
    WAVEOUTCAPS caps;
    ASSERT_EQ(waveOutGetDevCaps(i, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_TRUE(std::get<0>(list[i + 1]));
    EXPECT_EQ(std::get<2>(list[i + 1]), caps.szPname);
    EXPECT_FALSE(std::get<3>(list[i + 1]).empty());
    IDirectSound* ds = nullptr;
    GUID guid = std::get<1>(list[i + 1]);
    ASSERT_EQ(DirectSoundCreate(&guid, &ds, nullptr), DS_OK);
    ds->Release();
  }
  // The file device and the silent one must differ in their GUIDs, or DirectSoundCreate could not
  // tell them apart.
  EXPECT_FALSE(std::get<1>(list[1]) == std::get<1>(list[2]));
  EXPECT_EQ(DirectSoundEnumerate(nullptr, nullptr), DSERR_INVALIDPARAM);
  int calls = 0;
  // Returning FALSE has to end the enumeration, so exactly one call is counted although the list
  // is longer.
  auto first = [](LPGUID, LPCSTR, LPCSTR, LPVOID c) -> BOOL {
    ++*static_cast<int*>(c);
    return FALSE;
  };
  ASSERT_EQ(DirectSoundEnumerate(first, &calls), DS_OK);
  EXPECT_EQ(calls, 1);

  // The same devices have the same GUIDs after the lists are built again.
  UseDevices(TempPath("sb_enum.wav"));
  std::vector<std::tuple<bool, GUID, std::string, std::string>> again;
  DirectSoundEnumerate(Collect, &again);
  ASSERT_EQ(again.size(), list.size());
  EXPECT_TRUE(std::get<1>(again[1]) == std::get<1>(list[1]));

  // Preset to a value that is not null, to show that a failed create clears the pointer.
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DirectSoundCreate(&unknown, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // The outer object is never meant to be used here: any request for aggregation is refused, and
  // the address only has to be other than null.
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, reinterpret_cast<IUnknown*>(&unknown)), DSERR_NOAGGREGATION);
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST(SoundBuffers, RefuseWhatTheyCannotDo) {
  UseDevices("");
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  WAVEFORMATEX good = Format(22050, 2, 16), bad = Format(22050, 2, 24);

  // The cooperative level.
  DSBUFFERDESC pd{};
  pd.dwSize = sizeof pd;
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer *primary = nullptr, *again = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
  // No level has been set yet. The format stays refused under the normal level further down and is
  // accepted only with priority.
  EXPECT_EQ(primary->SetFormat(&good), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->SetCooperativeLevel(TestWindow(), 9), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->SetCooperativeLevel(TestWindow(), DSSCL_WRITEPRIMARY), DSERR_UNSUPPORTED);
  ASSERT_EQ(ds->SetCooperativeLevel(TestWindow(), DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&good), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel(TestWindow(), DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
  EXPECT_EQ(primary->SetFormat(&good), DS_OK);
  WAVEFORMATEX read{};
  DWORD written = 0;
  EXPECT_EQ(primary->GetFormat(&read, sizeof read, &written), DS_OK);
  // The whole WAVEFORMATEX, including the 2 bytes of cbSize, is returned.
  EXPECT_EQ(written, 18u);
  EXPECT_EQ(memcmp(&read, &good, 18), 0);
  EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);  // the primary buffer plays looping
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // Writing straight into the primary buffer needs the write-primary level, which was refused
  // above, so priority is not enough.
  EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->CreateSoundBuffer(&pd, &again, nullptr), DS_OK);
  // The second create returns the same object with one more reference, which the release below
  // gives back.
  EXPECT_EQ(again, primary);  // one primary buffer per device object
  again->Release();

  // Buffer descriptions.
  struct Case {
    const char* what;
    DWORD size, flags, bytes;
    const WAVEFORMATEX* format;
    HRESULT result;
  };
  // The accepted format has frames of 4 bytes, so 4000 bytes are valid and 4002 would end inside a
  // frame. The last row shows that the older, shorter record is still taken.
  const Case cases[] = {
      {"wrong record size", 12, 0, 4000, &good, DSERR_INVALIDPARAM},
      {"primary with a size", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 4000, nullptr, DSERR_INVALIDPARAM},
      {"primary with a format", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, &good, DSERR_INVALIDPARAM},
      {"primary with a volume", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, nullptr,
       DSERR_CONTROLUNAVAIL},
      {"no format", sizeof(DSBUFFERDESC), 0, 4000, nullptr, DSERR_INVALIDPARAM},
      {"unknown format", sizeof(DSBUFFERDESC), 0, 4000, &bad, DSERR_BADFORMAT},
      {"too small", sizeof(DSBUFFERDESC), 0, 0, &good, DSERR_INVALIDPARAM},
      {"part of a frame", sizeof(DSBUFFERDESC), 0, 4002, &good, DSERR_INVALIDPARAM},
      {"too large", sizeof(DSBUFFERDESC), 0, DSBSIZE_MAX + 1, &good, DSERR_INVALIDPARAM},
      {"unknown flag", sizeof(DSBUFFERDESC), 0x80000000u, 4000, &good, DSERR_INVALIDPARAM},
      {"three dimensions", sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4000, &good, DSERR_CONTROLUNAVAIL},
      {"in hardware", sizeof(DSBUFFERDESC), DSBCAPS_LOCHARDWARE, 4000, &good, DSERR_UNSUPPORTED},
      {"the short record", sizeof(DSBUFFERDESC1), 0, 4000, &good, DS_OK},
  };
  for (const Case& c : cases) {
    DSBUFFERDESC d{};
    d.dwSize = c.size;
    d.dwFlags = c.flags;
    d.dwBufferBytes = c.bytes;
    d.lpwfxFormat = const_cast<LPWAVEFORMATEX>(c.format);
    // Again not null at first, so that a refusal must be seen to clear it.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.result) << c.what;
    if (c.result == DS_OK)
      b->Release();
    else
      EXPECT_EQ(b, nullptr) << c.what;
  }

  // A buffer without controls.
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  d.dwBufferBytes = 4000;
  d.lpwfxFormat = &good;
  IDirectSoundBuffer* plain = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &plain, nullptr), DS_OK);
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
  void* notify = reinterpret_cast<void*>(1);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
  EXPECT_EQ(notify, nullptr);
  EXPECT_EQ(plain->SetFormat(&good), DSERR_INVALIDCALL);

  // Lock and unlock.
  EXPECT_EQ(plain->Lock(4000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(plain->Lock(0, 4004, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(plain->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // 3000 + 2000 passes the end by 1000 bytes, and without the second pair of pointers there is
  // nowhere to report that piece.
  EXPECT_EQ(plain->Lock(3000, 2000, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);  // wraps
  ASSERT_EQ(plain->Lock(1000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 2000u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  BYTE elsewhere[16];
  // Unlock must check that the pointer lies inside the buffer and not simply accept any address.
  EXPECT_EQ(plain->Unlock(elsewhere, 16, nullptr, 0), DSERR_INVALIDPARAM);
  // The pointer stands at offset 1000, so 3001 bytes would reach 4001, one more than the buffer
  // has.
  EXPECT_EQ(plain->Unlock(p1, 3001, nullptr, 0), DSERR_INVALIDPARAM);  // past the end
  EXPECT_EQ(plain->Unlock(p1, n1, p2, n2), DS_OK);
  plain->Release();

  // Controls out of range; the limited values are the caller's to make.
  IDirectSoundBuffer* b = nullptr;
  d.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  // Holds the code a call returned beside the one expected, so a single loop can compare them.
  struct Control {
    HRESULT result;
    HRESULT expected;
  };
  // The calls run while this table is being built, from top to bottom, so their order decides the
  // state left behind: volume and pan at -10000 and a frequency of 100000.
  const Control controls[] = {
      {b->SetVolume(1), DSERR_INVALIDPARAM},
      {b->SetVolume(-10001), DSERR_INVALIDPARAM},
      {b->SetVolume(-10000), DS_OK},
      {b->SetPan(10001), DSERR_INVALIDPARAM},
      {b->SetPan(-10001), DSERR_INVALIDPARAM},
      {b->SetPan(-10000), DS_OK},
      {b->SetFrequency(99), DSERR_INVALIDPARAM},
      {b->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM},
      {b->SetFrequency(100000), DS_OK},
      {b->Play(1, 0, 0), DSERR_INVALIDPARAM},
      {b->Play(0, 0, 0x10), DSERR_INVALIDPARAM},
  };
  for (size_t i = 0; i < sizeof controls / sizeof controls[0]; ++i)
    EXPECT_EQ(controls[i].result, controls[i].expected) << i;
  LONG volume = 0, pan = 0;
  DWORD frequency = 0;
  EXPECT_EQ(b->GetVolume(&volume), DS_OK);
  EXPECT_EQ(b->GetPan(&pan), DS_OK);
  EXPECT_EQ(volume, -10000);
  EXPECT_EQ(pan, -10000);
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
  // Back from 100000 to the rate of the format the buffer was created with.
  EXPECT_EQ(frequency, 22050u);

  IDirectSoundNotify* n = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n)), S_OK);
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Offset 4000 is one past the last byte, and 0x5151 is not the handle of an event. Either one
  // makes the whole call fail.
  DSBPOSITIONNOTIFY past{4000, e}, noEvent{0, reinterpret_cast<HANDLE>(0x5151)};
  EXPECT_EQ(n->SetNotificationPositions(1, &past), DSERR_INVALIDPARAM);
  EXPECT_EQ(n->SetNotificationPositions(1, &noEvent), DSERR_INVALIDPARAM);
  EXPECT_EQ(n->SetNotificationPositions(2, nullptr), DSERR_INVALIDPARAM);
  n->Release();
  CloseHandle(e);

  // A buffer goes on working after its device object is gone.
  primary->Release();
  // Zero means this was the last reference to the device object: the secondary buffer still alive
  // does not add to its count.
  EXPECT_EQ(ds->Release(), 0u);
  // The buffer keeps the priority level that was set through the device object, so it may still
  // play.
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD status = 0;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Released while looping; the buffer goes away without a Stop before it.
  EXPECT_EQ(b->Release(), 0u);

  // Without a cooperative level nothing plays.
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  // The description is used again without controls, and its size and format are still the valid
  // ones from above.
  d.dwFlags = 0;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  // Creating a buffer needs no cooperative level; only playing it does.
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_PRIOLEVELNEEDED);
  b->Release();
  ds->Release();
}

}  // namespace
