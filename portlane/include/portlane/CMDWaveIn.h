// CWaveIn: a wave input device. It records into a ring of four buffers of
// half a second each, three of them with the system while the fourth is
// handed on, and gives every filled buffer to the running recordings as a
// wave input event (the buffer is valid only during the callbacks), on the
// device's own thread. When recording stops, the last, partly filled buffer
// is handed on too.
#pragma once

#include <mutex>
#include <vector>

#include "platform/wave.h"
#include "portlane/CMDDevice.h"

class CWaveIn : public CMDDevice {
 public:
  enum : int { kBufferCount = 4 };

  explicit CWaveIn(int device = 0);
  ~CWaveIn() override;

  // The device's 48-byte capability record; 0 after notification 408.
  static int GetDeviceCaps(int device, MD_DevCaps* caps);
  static int GetDefaultFormat() { return 8; }

  // Replaces the format (null gives 0). An open device is closed and opened
  // again, so that the ring takes the new buffer size; 0 when it cannot be.
  int SetFormat(MD_DevFormat* format) override;

 protected:
  // Opens the input with the device's format (number 8 when none is set),
  // makes the ring and queues three buffers; fewer than two fail the open.
  int DevOpen() override;
  // Fails while a stop is still draining the buffers. A ring that a stop
  // emptied is queued again first.
  int DevStart() override;
  int DevPause() override { return DevStop(); }
  // Stops input and waits (up to 5 s) until every buffer is back.
  int DevStop() override;
  int DevClose() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The ring: four slots of the buffer size, the four headers at the start
  // of the block. Committed memory, locked in physical memory where the
  // system allows it.
  int AllocateBuffers();
  void FreeBuffers();
  // Prepares and queues a buffer of the ring; 1 when it is with the system.
  int PrepareBuffer(WAVEHDR* header);
  // A buffer back from the system leaves the count; the last one back ends
  // the stop.
  void UnprepareBuffer(WAVEHDR* header);
  static void CALLBACK _WaveInProc(HDRVR handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  // On the device thread: a buffer came back.
  void OnWaveInData(WAVEHDR* header);

  int m_nNextBuffer = 0;
  int m_nBuffersQueued = 0;
  DWORD m_dwBufferSize = 0;
  DWORD m_dwBlockSize = 0;
  BYTE* m_pBlock = nullptr;
  WAVEHDR* m_pBuffers[kBufferCount] = {};
  HANDLE m_hAllReturned = nullptr;

 private:
  struct Block {
    BYTE* memory;
    DWORD size;
    BOOL locked;
  };
  HWAVEIN Input() const { return reinterpret_cast<HWAVEIN>(m_hDevice); }
  BOOL IsRingHeader(const WAVEHDR* header) const;
  static void ReleaseBlock(const Block& block);
  // Frees a ring that was given up while buffers of it were still out.
  void FreeOrphan(BYTE* memory);

  BOOL m_bLocked = FALSE;
  // Over the ring and its counts: the device thread and the manager's
  // callers both reach them.
  std::recursive_mutex m_ringLock;
  // Rings given up while buffers were out; the device thread frees each
  // once the messages about its buffers are behind it.
  std::vector<Block> m_orphans;
};
