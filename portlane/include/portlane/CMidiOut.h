// CMidiOut: a MIDI output device. Timed events reach it window by window
// from the device manager and leave through a MIDI stream whose ticks are
// milliseconds; single messages and timed single notes go out at once. The
// first open MIDI output is the clock of the whole layer: each stream buffer
// it finishes starts the next poll of the performances.
//
// CMidiStreamBuffer: one window of events in the stream's format, with the
// stream header that carries it.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/collections.h"
#include "platform/midi.h"
#include "platform/sync.h"
#include "portlane/CMDDevice.h"
#include "portlane/CMDEventData.h"

class CMidiStreamBuffer : public MD_EventList {
 public:
  // Stream event words: the type code in the high byte.
  static const DWORD STRMBUF_SHORT_MESSAGE = 0x00000000;  // a short message in the low 24 bits
  static const DWORD STRMBUF_SHORT_NO_OP = 0x02000000;    // only its delta time counts
  static const DWORD STRMBUF_LONG_SYSTEM = 0x80000000;    // system exclusive bytes follow
  static const DWORD STRMBUF_LONG_CALLBACK = 0xC2000000;  // a no-op that calls back; parameters follow

  CMidiStreamBuffer();
  // Events count from origin; the buffer ends at end.
  CMidiStreamBuffer(DWORD origin, DWORD end);
  // Destroys the events that were never converted.
  ~CMidiStreamBuffer();
  CMidiStreamBuffer(const CMidiStreamBuffer&) = delete;
  CMidiStreamBuffer& operator=(const CMidiStreamBuffer&) = delete;

  // Takes the event; the buffer grows by the room it needs.
  void AddStreamData(CMDEventData* event);
  // Converts the collected events (destroying them) and closes the buffer
  // with a no-op at its end time. 0 when no memory could be had: the buffer
  // then stays empty.
  int CapStreamBuffer();
  midihdr_tag* GetStreamHeader() { return &m_header; }
  static CMidiStreamBuffer* GetBufferFromHeader(midihdr_tag* header);

  // The parameters of an event in the stream, in 32-bit words. A wave start
  // carries the word 1 and the player pointer at its full width.
  static DWORD StreamParamWords(const CMDEventData* event);

 private:
  void BufferStreamData(CMDEventData* event);
  void PutEvent(DWORD delta, DWORD word);

  MIDIHDR m_header;
  DWORD* m_pBlock = nullptr;
  DWORD m_dwSize = 0;  // words the block needs; while converting, the write position
  DWORD m_dwCursor = 0;
  DWORD m_dwOrigin = 0;
  DWORD m_dwEnd = 0;
  DWORD m_dwTotalDelta = 0;
};

class CMidiOut : public CMDDevice {
 public:
  // Stream flags.
  enum : BYTE {
    StreamOpen = 1,     // open and accepting buffers before it is started
    StreamRunning = 2,  // started
  };

  explicit CMidiOut(int device = 0);
  ~CMidiOut() override;

  // The device's capability record; 0 after notification 309.
  static int GetDeviceCaps(int device, MD_DevCaps* caps);

  // Writes the events of the window [start, end) as one stream buffer that
  // lasts from start to end; later events stay in the list. 0 (taking
  // nothing) unless the stream is open or running, or the manager follows
  // an external clock.
  int PlayData(MD_EventList* list, DWORD start, DWORD end) override;
  // One packed short message at once. 0 when closed or refused.
  int PlayMidi(DWORD msg) override;
  // The note-on at once and its note-off after duration ms; notes played
  // while a note-off is pending end together with the earlier ones.
  int PlayNote(DWORD noteOn, DWORD duration) override;
  // System exclusive data leaves only through the stream: sends nothing, 0.
  int PlaySysEx(BYTE* bytes, int length) override;

 protected:
  int DevOpen() override;
  int DevStart() override;
  int DevPause() override;
  int DevStop() override;
  int DevClose() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void OnMidiOutDone(midihdr_tag* header);
  // Queues a converted buffer on the stream; the buffer is released on failure.
  int PlayBuffer(midihdr_tag* header);
  void FinishBuffer(midihdr_tag* header);
  void TurnOffNotes();
  static void CALLBACK _MidiOutProc(HDRVR handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  static void _NoteTimerFunc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

 private:
  HMIDISTRM Stream() const { return m_hStream; }
  // Waits (up to 5 s) until every queued buffer came back.
  void WaitAllDone();

  std::atomic<BYTE> m_nStreamFlags{0};
  int m_nOutstanding = 0;
  HANDLE m_hAllDone = nullptr;
  UINT m_nNoteTimer = 0;
  CDWordArray m_pendingNotes;
  CCriticalSection m_noteLock;
  // The buffer count and the all-done event change together.
  std::mutex m_countLock;
  // The stream handle for direct sends, which come from any thread.
  std::atomic<HMIDISTRM> m_hStream{nullptr};
};
