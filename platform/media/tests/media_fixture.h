// Helpers shared by the media tests: the in-process devices, a log of device
// callbacks that can be waited on, and a builder of stream buffers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media.h"
#include "platform/media_testing.h"
#include "platform/sync.h"

// Device numbers with the in-process devices.
const UINT kLoopOut = 0;
const UINT kRecorderOut = 1;
const UINT kSynthOut = 2;
// Inputs are numbered apart from outputs, so 0 here does not clash with kLoopOut.
const UINT kLoopIn = 0;

// The static initializer runs once per process, and sets the variable before the reset that
// follows it. A failed ASSERT leaves only this function; the calling SetUp carries on.
inline void UseTestDevices() {
  static bool ready = [] {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    return PfMediaTestReset();
  }();
  ASSERT_TRUE(ready);
}

// Uses the steady clock, which never runs backwards. Only differences between two readings mean
// anything.
inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Polls a condition until it holds or the timeout passes.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the deadline, so it is checked at least once even with a
  // timeout of 0.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Collects the messages of a device callback (CALLBACK_FUNCTION).
class CallbackLog {
 public:
  struct Entry {
    HDRVR handle;
    UINT message;
    DWORD_PTR param1;
    DWORD_PTR param2;
    // Time of the callback by NowNs, to be compared with the device's own time stamp.
    int64_t ns;
  };

  // Static so that its address can serve as a plain callback; the log to write to travels in the
  // instance value. The lock is released before waiters are woken, so they can take it at once.
  static void Proc(HDRVR handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
    auto* log = reinterpret_cast<CallbackLog*>(instance);
    {
      std::lock_guard<std::mutex> lock(log->m_mutex);
      log->m_entries.push_back(Entry{handle, message, param1, param2, NowNs()});
    }
    log->m_cv.notify_all();
  }
  DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(&Proc); }
  // The device keeps this raw address, so the log must neither move nor be destroyed while the
  // device is open.
  DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }

  // Returns a copy made under the lock, so callers can walk it while more callbacks arrive.
  std::vector<Entry> All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }
  std::vector<Entry> Of(UINT message) {
    std::vector<Entry> out;
    // All takes the lock itself; holding it here as well would deadlock, as the mutex is not
    // recursive.
    for (const Entry& e : All())
      if (e.message == message) out.push_back(e);
    return out;
  }
  // Counts from the start of the log, not from this call: after four MIM_DATA entries, waiting for
  // 5 needs just one more. Returns false on timeout.
  bool WaitFor(UINT message, size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      size_t n = 0;
      for (const Entry& e : m_entries) n += e.message == message;
      return n >= count;
    });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Entry> m_entries;
};

// Builds a buffer of stream events.
class StreamBuffer {
 public:
  StreamBuffer& Short(DWORD delta, DWORD message, DWORD flags = 0) {
    // The top byte holds the event type and flags, the low 24 bits the message. Short(30,
    // Msg(0xC1, 5)) appends the words 30, 0 and 0x000005C1.
    return Event(delta, ((DWORD)MEVT_SHORTMSG << 24) | (message & 0xFFFFFF) | flags);
  }
  StreamBuffer& Tempo(DWORD delta, DWORD tempo) { return Event(delta, ((DWORD)MEVT_TEMPO << 24) | tempo); }
  StreamBuffer& Nop(DWORD delta, DWORD flags = 0) { return Event(delta, ((DWORD)MEVT_NOP << 24) | flags); }
  StreamBuffer& Long(DWORD delta, const std::vector<BYTE>& bytes, DWORD word = (DWORD)MEVT_LONGMSG << 24) {
    Event(delta, word | MEVT_F_LONG | (DWORD)bytes.size());
    // Rounds up to whole words: 5 bytes take 2 words, zero-filled, while the event word still says
    // 5.
    std::vector<DWORD> params((bytes.size() + 3) / 4);
    memcpy(params.data(), bytes.data(), bytes.size());
    m_words.insert(m_words.end(), params.begin(), params.end());
    return *this;
  }
  // Byte offset of the next event.
  DWORD Offset() const { return (DWORD)(m_words.size() * 4); }
  // The header points into m_words, so adding events afterwards can leave it pointing at freed
  // memory. Finish the buffer first, and keep this object alive while a device has the header.
  MIDIHDR* Header() {
    m_header = MIDIHDR{};
    m_header.lpData = reinterpret_cast<LPSTR>(m_words.data());
    m_header.dwBufferLength = m_header.dwBytesRecorded = Offset();
    return &m_header;
  }
  MIDIHDR* Prepared(HMIDISTRM stream) {
    MIDIHDR* h = Header();
    EXPECT_EQ(midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream), h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    return h;
  }

 private:
  // Every event starts with three words, 12 bytes: delta time, a stream number of 0, and the event
  // word.
  StreamBuffer& Event(DWORD delta, DWORD word) {
    m_words.push_back(delta);
    m_words.push_back(0);
    m_words.push_back(word);
    return *this;
  }
  std::vector<DWORD> m_words;
  MIDIHDR m_header{};
};

// The status byte goes lowest: Msg(0x90, 60, 100) is 0x643C90.
inline DWORD Msg(BYTE status, BYTE d1 = 0, BYTE d2 = 0) { return status | (d1 << 8) | (d2 << 16); }
inline std::vector<BYTE> Bytes(std::initializer_list<BYTE> b) { return std::vector<BYTE>(b); }

// Opens a stream on a device with 1 ms ticks and a logging callback.
inline HMIDISTRM OpenMsStream(UINT device, CallbackLog& log) {
  HMIDISTRM stream = nullptr;
  EXPECT_EQ(midiStreamOpen(&stream, &device, 1, log.Callback(), log.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // A negative frame rate in the upper byte selects SMPTE time: 0xE7 is -25, and 0x28 is 40 ticks
  // per frame, so 25 * 40 = 1000 ticks a second.
  MIDIPROPTIMEDIV div{sizeof(MIDIPROPTIMEDIV), 0xFFFFE728};
  EXPECT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV),
            MMSYSERR_NOERROR);
  return stream;
}
