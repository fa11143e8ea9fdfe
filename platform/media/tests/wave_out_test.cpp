/*
 * Drives the waveOut functions from open to close and checks what comes back: return codes, header
 * flags, callbacks, positions and, for the file device, the samples in the WAV file. A test first
 * picks its devices with UseDevices, then opens handles, prepares and writes headers, waits for
 * the done notice and closes. The tests that read the file close their handles first. Notices are
 * taken as function calls through Log, as an event, and as window or thread messages. For the
 * messages, PumpUntil runs the loop on the test's own thread while WaveWindowProc collects into a
 * global list.
 */
#include "platform/messages.h"
#include "platform/sync.h"
#include "wave_fixture.h"

namespace wave_out_test {

using namespace wavetest;

namespace {

// A ramp that is never silent, so the played part stands out in the file.
std::vector<int16_t> Ramp(size_t n, int start) {
  // With a start of zero or more the values lie between 1000 and 20999, so they fit 16 bits and
  // none is zero. Ramp(1, 3000), for example, is the single value 4000.
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = (int16_t)(1000 + (start + (int)i * 37) % 20000);
  return s;
}

// The header points into the vector's own storage, so the vector must not be resized or destroyed
// while the header is queued. The flags start at zero, which means not yet prepared.
WAVEHDR Header(std::vector<BYTE>& data) {
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(data.data());
  h.dwBufferLength = (DWORD)data.size();
  return h;
}

TEST(WaveOutput, FileDeviceWritesWhatItPlays) {
  const std::string path = TempPath("out_plain.wav");
  UseDevices(path, "", 4);
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "WAV File Out");
  EXPECT_EQ(caps.dwFormats & WAVE_FORMAT_2M16, WAVE_FORMAT_2M16);

  WAVEFORMATEX f = Format(22050, 1, 16);
  Log log;
  HWAVEOUT out;
  ASSERT_EQ(waveOutOpen(&out, 0, &f, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WOM_OPEN, 1));
  // Buffers of different lengths, the last with half a frame left over.
  std::vector<int16_t> parts[3] = {Ramp(3000, 0), Ramp(1, 3000), Ramp(2500, 3001)};
  std::vector<BYTE> data[3];
  WAVEHDR h[3];
  // Pausing first keeps the queue still while it is filled. Otherwise the buffer of a single frame
  // could finish before its flags are compared with WHDR_INQUEUE below.
  ASSERT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
  for (int i = 0; i < 3; ++i) {
    data[i] = Bytes16(parts[i]);
    // The odd byte goes in before Header runs, because push_back can move the storage that lpData
    // points to. The last buffer is then 5001 bytes: 2500 frames of 2 bytes and one byte over.
    if (i == 2) data[i].push_back(0x55);
    h[i] = Header(data[i]);
    ASSERT_EQ(waveOutPrepareHeader(out, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    EXPECT_EQ(h[i].dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  }
  ASSERT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
  // The flags and the position are read only after the third done notice, when the queue is empty
  // and both have their final values.
  ASSERT_TRUE(log.WaitFor(WOM_DONE, 3));
  auto done = log.Of(WOM_DONE);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].param1, reinterpret_cast<DWORD_PTR>(&h[i])) << i;  // in order
    EXPECT_EQ(done[i].handle, reinterpret_cast<HDRVR>(out));
    EXPECT_EQ(h[i].dwFlags, WHDR_PREPARED | WHDR_DONE) << i;
  }
  MMTIME t{};
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
  // The odd byte is not counted: 3000 + 1 + 2500 = 5501 frames of 2 bytes make 11002 bytes.
  EXPECT_EQ(t.u.cb, 5501u * 2);
  t.wType = TIME_SAMPLES;
  ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.sample, 5501u);
  t.wType = TIME_MS;
  ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
  // Integer division rounds down: 5501000 / 22050 gives 249 ms.
  EXPECT_EQ(t.u.ms, 5501u * 1000 / 22050);
  t.wType = TIME_SMPTE;  // answered in bytes
  ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
  // The call succeeds but changes the unit, so a caller has to look at wType again before it picks
  // a member of the union.
  EXPECT_EQ(t.wType, (UINT)TIME_BYTES);

  for (WAVEHDR& x : h) EXPECT_EQ(waveOutUnprepareHeader(out, &x, sizeof x), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WOM_CLOSE, 1));

  // The file holds the three buffers back to back, between silence.
  Wav wav;
  ASSERT_TRUE(ReadWav(path, &wav));
  // 16 bytes cover the format up to wBitsPerSample. The cbSize field behind it is left out of the
  // comparison.
  EXPECT_EQ(memcmp(&wav.format, &f, 16), 0);
  std::vector<int16_t> s = Samples16(wav.data);
  std::vector<int16_t> expected;
  for (auto& p : parts) expected.insert(expected.end(), p.begin(), p.end());
  // The device may write silence before the first buffer, so the comparison starts at the first
  // sound. That is the ramp's 1000, as no ramp value is zero.
  size_t first = FirstSound(s);
  // Keeps std::equal from reading past the end when the file is too short.
  ASSERT_LE(first + expected.size(), s.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s.begin() + (long)first));
  for (size_t i = first + expected.size(); i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST(WaveOutput, HandlesOfOtherFormatsAreConvertedIntoTheDevice) {
  const std::string path = TempPath("out_convert.wav");
  UseDevices(path, "", 4);
  // The first handle starts the device in its format.
  WAVEFORMATEX deviceFormat = Format(22050, 2, 16);
  // The order of the two opens matters: the file must take the format of the first handle, so that
  // the second one, 8-bit mono at half the rate, has to be converted.
  HWAVEOUT first, second;
  ASSERT_EQ(waveOutOpen(&first, 0, &deviceFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEFORMATEX f = Format(11025, 1, 8);
  // An auto-reset event: a successful wait clears it, so the wait for the open notice must come
  // before the write, or it could be mistaken for the done notice.
  HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(waveOutOpen(&second, 0, &f, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);  // WOM_OPEN
  std::vector<BYTE> data(1000, 192);                          // half of full scale
  WAVEHDR h = Header(data);
  ASSERT_EQ(waveOutPrepareHeader(second, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(second, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);  // WOM_DONE
  EXPECT_TRUE(h.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveOutClose(second), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
  // The event is closed after the handle that signals it, since closing the output sends a notice
  // too.
  CloseHandle(done);

  Wav wav;
  ASSERT_TRUE(ReadWav(path, &wav));
  EXPECT_EQ(memcmp(&wav.format, &deviceFormat, 16), 0);
  std::vector<int16_t> s = Samples16(wav.data);
  size_t start = FirstSound(s);
  size_t frames = 0;
  // The bound covers both samples of a frame, left at 2 * frames and right one behind it. The loop
  // ends at the first silent left sample.
  while (start + 2 * frames + 1 < s.size() && s[start + 2 * frames] != 0) {
    // An 8-bit sample is centred on 128, so 192 becomes (192 - 128) * 256 = 16384, and the mono
    // value must appear in both channels.
    EXPECT_EQ(s[start + 2 * frames], 16384) << frames;
    EXPECT_EQ(s[start + 2 * frames + 1], 16384) << frames;
    ++frames;
  }
  EXPECT_NEAR((double)frames, 2000.0, 2.0);  // twice the rate: twice the frames
}

TEST(WaveOutput, PauseHoldsAndResetReturnsEverything) {
  UseDevices("");  // the silent device
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetNumDevs(), 1u);
  ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Silent Wave Out");

  WAVEFORMATEX f = Format(22050, 2, 16);
  Log log, other;
  HWAVEOUT paused, playing;
  ASSERT_EQ(waveOutOpen(&paused, 0, &f, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&playing, 0, &f, other.Callback(), other.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPause(paused), MMSYSERR_NOERROR);
  // At 88200 bytes a second, 8820 bytes last 100 ms and 4410 bytes last 50 ms.
  std::vector<BYTE> a(8820, 1), b(8820, 2), c(4410, 3);
  WAVEHDR ha = Header(a), hb = Header(b), hc = Header(c);
  for (WAVEHDR* h : {&ha, &hb}) {
    ASSERT_EQ(waveOutPrepareHeader(paused, h, sizeof *h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(paused, h, sizeof *h), MMSYSERR_NOERROR);
  }
  // A queued header still belongs to the device: it can be neither written again nor unprepared,
  // and its handle cannot be closed until it comes back.
  EXPECT_EQ(waveOutWrite(paused, &ha, sizeof ha), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(paused, &ha, sizeof ha), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(paused), WAVERR_STILLPLAYING);

  // While another handle plays a buffer through, the paused one stays put.
  int64_t started = NowMs();
  ASSERT_EQ(waveOutPrepareHeader(playing, &hc, sizeof hc), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(playing, &hc, sizeof hc), MMSYSERR_NOERROR);
  ASSERT_TRUE(other.WaitFor(WOM_DONE, 1));
  EXPECT_GE(NowMs() - started, 50 - 10);  // 50 ms of sound, less one mixing block: real time
  MMTIME t{};
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveOutGetPosition(paused, &t, sizeof t), MMSYSERR_NOERROR);
  // The position belongs to the handle, not to the device: the other handle has played 50 ms by
  // now, yet this one still stands at zero.
  EXPECT_EQ(t.u.cb, 0u);
  EXPECT_TRUE(log.Of(WOM_DONE).empty());

  // Reset returns both, in order.
  ASSERT_EQ(waveOutReset(paused), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(WOM_DONE, 2));
  auto done = log.Of(WOM_DONE);
  EXPECT_EQ(done[0].param1, reinterpret_cast<DWORD_PTR>(&ha));
  EXPECT_EQ(done[1].param1, reinterpret_cast<DWORD_PTR>(&hb));
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(hb.dwFlags, WHDR_PREPARED | WHDR_DONE);
  ASSERT_EQ(waveOutClose(paused), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(playing), MMSYSERR_NOERROR);
  // A closed handle keeps its old value in the variable, and the calls must recognise it as no
  // longer open.
  EXPECT_EQ(waveOutClose(paused), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutWrite(playing, &hc, sizeof hc), MMSYSERR_INVALHANDLE);
}

TEST(WaveOutput, RefusesWhatItCannotPlay) {
  const std::string path = TempPath("out_refuse.wav");
  UseDevices(path, "", 4);
  // Every format of the suite's format table is accepted.
  const DWORD rates[] = {8000, 11025, 22050, 44100};
  for (DWORD rate : rates)
    for (WORD channels : {1, 2})
      for (WORD bits : {8, 16}) {
        // A query only asks about the format, so it needs no place for a handle and leaves nothing
        // to close.
        WAVEFORMATEX f = Format(rate, channels, bits);
        EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR) << rate << bits;
      }

  struct Case {
    const char* what;
    WAVEFORMATEX format;
  };
  // Starts from a format that is accepted and spoils one field, so a refusal can only come from
  // that field. For 16-bit stereo at 22050 the right values are a block of 4 bytes and 88200 bytes
  // a second.
  auto with = [](auto change) {
    WAVEFORMATEX f = Format(22050, 2, 16);
    change(f);
    return f;
  };
  const Case bad[] = {
      {"not PCM", with([](WAVEFORMATEX& f) { f.wFormatTag = 2; })},
      {"three channels", Format(22050, 3, 16)},
      {"24 bits", Format(22050, 2, 24)},
      {"rate too low", Format(50, 2, 16)},
      {"rate too high", Format(400000, 2, 16)},
      {"wrong block alignment", with([](WAVEFORMATEX& f) { f.nBlockAlign = 2; })},
      {"wrong byte rate", with([](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; })},
  };
  // Starts as a value that is not null, so the check in the loop shows that a failed open clears
  // the handle.
  HWAVEOUT out = reinterpret_cast<HWAVEOUT>(1);
  for (const Case& c : bad) {
    EXPECT_EQ(waveOutOpen(&out, 0, &c.format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(waveOutOpen(nullptr, 0, &c.format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT) << c.what;
  }
  WAVEFORMATEX f = Format(22050, 2, 16);
  EXPECT_EQ(waveOutOpen(&out, 7, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&out, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, 0x100), MMSYSERR_INVALFLAG);
  // The flags promise a callback function, but none is given; the next line passes a number that
  // is no window.
  EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&out, 0, &f, 0x1234, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  WAVEOUTCAPS caps;
  EXPECT_EQ(waveOutGetDevCaps(9, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

  ASSERT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<BYTE> data(400);
  WAVEHDR h = Header(data);
  EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(out, &h, sizeof h - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  // Loop flags are added after preparing, so only the write can refuse them. As the header never
  // enters the queue, the close below does not fail with WAVERR_STILLPLAYING.
  h.dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
  h.dwLoops = 2;
  EXPECT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOTSUPPORTED);
  // An open handle is accepted in place of a device number and leads to the device it was opened
  // on.
  EXPECT_EQ(waveOutGetDevCaps(reinterpret_cast<UINT_PTR>(out), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "WAV File Out");
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(out), MMSYSERR_INVALHANDLE);
  // The handle is checked before the other arguments, so the null time record and the zero size do
  // not change the result.
  EXPECT_EQ(waveOutGetPosition(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);

  char text[MAXERRORLENGTH];
  EXPECT_EQ(waveOutGetErrorText(WAVERR_STILLPLAYING, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_STRNE(text, "");
  EXPECT_EQ(waveOutGetErrorText(MMSYSERR_BADDEVICEID, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_STRNE(text, "");
  EXPECT_EQ(waveOutGetErrorText(200, text, sizeof text), MMSYSERR_BADERRNUM);

  // A file that cannot be created: the device cannot start.
  UseDevices(TempPath("no/such/folder/out.wav"));
  EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

LRESULT CALLBACK WaveWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Filled by the window procedure, which runs on the test's thread from DispatchMessage, so no lock
// is needed. The test clears it before each round.
std::vector<MSG> g_windowMessages;

LRESULT CALLBACK WaveWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The three message numbers follow each other as open, close, done, so this range takes in the
  // close message as well.
  if (message >= MM_WOM_OPEN && message <= MM_WOM_DONE) {
    g_windowMessages.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Handles the calling thread's messages until the condition holds; thread
// messages (without a window) are kept in threadMessages.
template <class Pred>
bool PumpUntil(Pred pred, std::vector<MSG>* threadMessages = nullptr) {
  // Ten seconds bound the whole wait, so a notice that never comes fails the test instead of
  // hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    MSG msg;
    // With no window given, this takes messages for the thread's windows and those posted to the
    // thread itself. The queue is emptied before the condition is tested.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!msg.hwnd && threadMessages) threadMessages->push_back(msg);
      DispatchMessage(&msg);
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Sleeps until a message arrives, but at most 5 ms, so the condition and the deadline are
    // looked at again even when the queue stays empty.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

TEST(WaveOutput, WindowAndThreadCallbacksCarryTheHandleAndHeader) {
  UseDevices("");
  WNDCLASS wc{};
  wc.lpfnWndProc = WaveWindowProc;
  wc.lpszClassName = "PfWaveTestWindow";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("PfWaveTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  MSG msg;
  // Messages posted to a thread are lost while it has no message queue, and peeking creates one.
  // Without it the open notice of the thread round could go missing.
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its queue

  WAVEFORMATEX f = Format(22050, 1, 8);
  // 441 bytes at 22050 bytes a second are 20 ms, and 128 is silence in 8 bits.
  std::vector<BYTE> data(441, 128);
  for (DWORD form : {CALLBACK_WINDOW, CALLBACK_THREAD}) {
    SCOPED_TRACE(form);
    g_windowMessages.clear();
    std::vector<MSG> threadMessages;
    DWORD_PTR target = form == CALLBACK_WINDOW ? reinterpret_cast<DWORD_PTR>(hwnd) : GetCurrentThreadId();
    HWAVEOUT out;
    ASSERT_EQ(waveOutOpen(&out, 0, &f, target, 0, form), MMSYSERR_NOERROR);
    WAVEHDR h = Header(data);
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    std::vector<MSG>& got = form == CALLBACK_WINDOW ? g_windowMessages : threadMessages;
    auto count = [&] { return got.size(); };
    // Both the open and the done message must be in before the close, which is refused while the
    // buffer is still queued.
    ASSERT_TRUE(PumpUntil([&] { return count() >= 2; }, &threadMessages));
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return count() >= 3; }, &threadMessages));
    // An exact count, so a repeated or stray message fails too.
    ASSERT_EQ(got.size(), 3u);
    UINT expected[] = {MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].message, expected[i]) << i;
      EXPECT_EQ(got[i].wParam, reinterpret_cast<WPARAM>(out)) << i;
    }
    EXPECT_EQ(got[1].lParam, reinterpret_cast<LPARAM>(&h));
  }
  DestroyWindow(hwnd);
}

}  // namespace

}  // namespace wave_out_test
