/*
 * Checks that MIDI notices arrive as queued messages, at a window and at a thread, in order and
 * with the device handle in wParam. The messages are seen only when the test's own thread takes
 * them from its queue, so waits go through PumpUntil. Window messages gather in the shared
 * g_windowMessages, thread messages in a list the test passes in.
 */
#include "media_fixture.h"
#include "platform/messages.h"

namespace {

std::vector<MSG> g_windowMessages;

LRESULT CALLBACK MediaWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The range runs from the input messages over the output ones, so MM_MOM_OPEN to
  // MM_MOM_POSITIONCB are caught too.
  if (message >= MM_MIM_OPEN && message <= MM_MIM_MOREDATA) {
    g_windowMessages.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Handles the calling thread's messages until the condition holds; thread
// messages (without a window) are kept in threadMessages.
template <class Pred>
bool PumpUntil(Pred pred, std::vector<MSG>* threadMessages = nullptr) {
  return WaitUntil([&] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A thread message has no window and DispatchMessage would drop it, so it is saved first.
      if (!msg.hwnd && threadMessages) threadMessages->push_back(msg);
      DispatchMessage(&msg);
    }
    return pred();
  });
}

size_t CountOf(const std::vector<MSG>& list, UINT message) {
  size_t n = 0;
  for (const MSG& m : list) n += m.message == message;
  return n;
}

TEST(MidiCallbackForms, WindowReceivesStreamMessages) {
  UseTestDevices();
  PfMediaClearRecorded();
  WNDCLASS wc{};
  wc.lpfnWndProc = MediaWindowProc;
  wc.lpszClassName = "PfMediaTestWindow";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("PfMediaTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  g_windowMessages.clear();

  UINT device = kRecorderOut;
  HMIDISTRM stream;
  // 0x777 is no window, so the open is refused.
  EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0x777, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(hwnd), 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  StreamBuffer b;
  // The flagged note-on comes 3 ticks before the note-off, so its position notice precedes the
  // buffer's MM_MOM_DONE.
  b.Short(0, Msg(0x90, 60, 1), MEVT_F_CALLBACK).Short(3, Msg(0x80, 60, 0));
  MIDIHDR* h = b.Prepared(stream);
  ASSERT_EQ(midiStreamOut(stream, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([] { return CountOf(g_windowMessages, MM_MOM_DONE) == 1; }));
  ASSERT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
  // The close message still waits in this thread's queue when midiStreamClose returns.
  ASSERT_TRUE(PumpUntil([] { return CountOf(g_windowMessages, MM_MOM_CLOSE) == 1; }));

  // Exactly four: the refused open must leave no message.
  ASSERT_EQ(g_windowMessages.size(), 4u);
  UINT expected[] = {MM_MOM_OPEN, MM_MOM_POSITIONCB, MM_MOM_DONE, MM_MOM_CLOSE};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_windowMessages[i].message, expected[i]) << i;
    EXPECT_EQ(g_windowMessages[i].wParam, reinterpret_cast<WPARAM>(stream)) << i;
  }
  EXPECT_EQ(g_windowMessages[1].lParam, reinterpret_cast<LPARAM>(h));
  EXPECT_EQ(g_windowMessages[2].lParam, reinterpret_cast<LPARAM>(h));
  DestroyWindow(hwnd);
}

TEST(MidiCallbackForms, ThreadReceivesInputMessages) {
  UseTestDevices();
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its queue
  HMIDIIN in;
  // A thread id of 0 is refused.
  EXPECT_EQ(midiInOpen(&in, kLoopIn, 0, 0, CALLBACK_THREAD), MMSYSERR_INVALPARAM);
  ASSERT_EQ(midiInOpen(&in, kLoopIn, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  HMIDIOUT out;
  ASSERT_EQ(midiOutOpen(&out, kLoopOut, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  // The loop output feeds the loop input: a pitch bend on status 0xE3 with data 0 and 64, the
  // centre position.
  ASSERT_EQ(midiOutShortMsg(out, Msg(0xE3, 0, 64)), MMSYSERR_NOERROR);
  std::vector<MSG> got;
  ASSERT_TRUE(PumpUntil([&] { return CountOf(got, MM_MIM_DATA) == 1; }, &got));
  EXPECT_EQ(got[0].message, (UINT)MM_MIM_OPEN);
  for (const MSG& m : got) EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(in));
  // The three bytes come back packed in lParam just as they were sent.
  EXPECT_EQ(got.back().lParam, (LPARAM)Msg(0xE3, 0, 64));
  midiOutClose(out);
  ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(got, MM_MIM_CLOSE) == 1; }, &got));
}

}  // namespace
