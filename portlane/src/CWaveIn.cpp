// Wave input: the ring of recording buffers and their way to the recordings.

#include <errno.h>
#include <sys/mman.h>

#include "platform/debug.h"
#include "portlane/CMDWaveIn.h"
#include "portlane/CPortlane.h"

namespace {

// How long a stop waits for the buffers to come back.
const DWORD kStopWait = 5000;
// Buffers queued when the ring is filled: the fourth is the one handed on.
const int kQueuedAtStart = 3;
// To the device window: free a ring given up earlier (wParam: its memory).
const UINT WM_WAVEIN_FREERING = WM_APP + 0x108;

}  // namespace

CWaveIn::CWaveIn(int device) : CMDDevice(device) {}

CWaveIn::~CWaveIn() {
  Close();
  ThreadStop();
  // The thread is gone: nothing refers to any ring any more.
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  for (const Block& block : m_orphans) ReleaseBlock(block);
  m_orphans.clear();
  if (m_pBlock) FreeBuffers();
  if (m_hAllReturned) CloseHandle(m_hAllReturned);
  m_hAllReturned = nullptr;
}

int CWaveIn::GetDeviceCaps(int device, MD_DevCaps* caps) {
  if (!caps) return 0;
  MMRESULT r = waveInGetDevCaps((UINT_PTR)(UINT)device, reinterpret_cast<WAVEINCAPS*>(caps), sizeof(WAVEINCAPS));
  if (r != MMSYSERR_NOERROR) {
    Notify(408, r, (DWORD_PTR)device);
    return 0;
  }
  return 1;
}

int CWaveIn::SetFormat(MD_DevFormat* format) {
  if (!CMDDevice::SetFormat(format)) return 0;
  if (!TestState(StateOpen)) return 1;
  int device = m_nDevice;
  if (!Close()) return 0;
  return Open(device);
}

// ---------------------------------------------------------------------------
// The ring.

void CWaveIn::ReleaseBlock(const Block& block) {
  if (block.locked) munlock(block.memory, block.size);
  munmap(block.memory, block.size);
}

int CWaveIn::AllocateBuffers() {
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  if (m_pBlock) return 1;
  DWORD size = m_pFormat ? m_pFormat->nAvgBytesPerSec / 2 : 0;
  if (size == 0) {
    Notify(803, 0, (DWORD_PTR)m_nDevice);
    return 0;
  }
  // The headers hold pointers: they sit together at the start of the block,
  // aligned, and the four buffers follow.
  DWORD blockSize = kBufferCount * ((DWORD)sizeof(WAVEHDR) + size);
  void* memory = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    Notify(803, (DWORD_PTR)errno, (DWORD_PTR)m_nDevice);
    return 0;
  }
  // Locking keeps the buffers from being paged out while recording. Where
  // the system's limit refuses it, recording goes on without it.
  m_bLocked = mlock(memory, blockSize) == 0;
  if (!m_bLocked) Notify(804, (DWORD_PTR)errno, (DWORD_PTR)m_nDevice);
  m_pBlock = static_cast<BYTE*>(memory);
  m_dwBufferSize = size;
  m_dwBlockSize = blockSize;
  auto* headers = reinterpret_cast<WAVEHDR*>(m_pBlock);
  BYTE* data = m_pBlock + kBufferCount * sizeof(WAVEHDR);
  for (int i = 0; i < kBufferCount; i++) {
    WAVEHDR* header = &headers[i];
    *header = WAVEHDR{};
    header->lpData = reinterpret_cast<LPSTR>(data + (size_t)i * size);
    header->dwBufferLength = size;
    m_pBuffers[i] = header;
  }
  m_nBuffersQueued = 0;
  return 1;
}

void CWaveIn::FreeBuffers() {
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  if (m_pBlock) ReleaseBlock(Block{m_pBlock, m_dwBlockSize, m_bLocked});
  m_pBlock = nullptr;
  for (WAVEHDR*& header : m_pBuffers) header = nullptr;
  m_dwBlockSize = 0;
  m_bLocked = FALSE;
  m_nNextBuffer = 0;
  m_nBuffersQueued = 0;
  m_dwBufferSize = 0;
}

BOOL CWaveIn::IsRingHeader(const WAVEHDR* header) const {
  if (!header) return FALSE;
  for (const WAVEHDR* own : m_pBuffers)
    if (own == header) return TRUE;
  return FALSE;
}

int CWaveIn::PrepareBuffer(WAVEHDR* header) {
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  MMRESULT r = waveInPrepareHeader(Input(), header, sizeof(WAVEHDR));
  if (r != MMSYSERR_NOERROR) {
    Notify(404, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  // Counted before it is queued: it may come back at once.
  ResetEvent(m_hAllReturned);
  m_nBuffersQueued++;
  r = waveInAddBuffer(Input(), header, sizeof(WAVEHDR));
  if (r != MMSYSERR_NOERROR) {
    Notify(405, r, (DWORD_PTR)m_nDevice);
    waveInUnprepareHeader(Input(), header, sizeof(WAVEHDR));
    if (--m_nBuffersQueued < 1) SetEvent(m_hAllReturned);
    return 0;
  }
  return 1;
}

void CWaveIn::UnprepareBuffer(WAVEHDR* header) {
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  MMRESULT r = waveInUnprepareHeader(Input(), header, sizeof(WAVEHDR));
  if (r != MMSYSERR_NOERROR) {
    Notify(406, r, (DWORD_PTR)m_nDevice);
    return;
  }
  if (--m_nBuffersQueued < 1) {
    RemoveState(StateStopping);
    SetEvent(m_hAllReturned);
  }
}

void CWaveIn::FreeOrphan(BYTE* memory) {
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it) {
    if (it->memory != memory) continue;
    ReleaseBlock(*it);
    m_orphans.erase(it);
    return;
  }
}

// ---------------------------------------------------------------------------
// Device operations.

int CWaveIn::DevOpen() {
  if (!m_pFormat) {
    MD_DevFormat format;
    FillFormat(&format, GetDefaultFormat());
    CMDDevice::SetFormat(&format);
  }
  HWAVEIN input = nullptr;
  MMRESULT r = waveInOpen(&input, (UINT)m_nDevice, m_pFormat, reinterpret_cast<DWORD_PTR>(&_WaveInProc),
                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    Notify(400, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_hDevice = input;
  if (!m_hAllReturned) m_hAllReturned = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  if (!AllocateBuffers()) {
    DevClose();
    return 0;
  }
  int queued = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    m_nNextBuffer = 0;
    m_nBuffersQueued = 0;
    SetEvent(m_hAllReturned);
    // In ring order, so that the next buffer to queue is the one after them.
    while (queued < kQueuedAtStart && PrepareBuffer(m_pBuffers[queued])) queued++;
    m_nNextBuffer = queued;
  }
  if (queued < 2) {
    DevStop();
    DevClose();
    return 0;
  }
  return 1;
}

int CWaveIn::DevStart() {
  if (TestState(StateStopping)) return 0;
  {
    // A stop took every buffer back: the ring is queued again.
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    if (m_pBlock && m_nBuffersQueued == 0) {
      int queued = 0;
      while (queued < kQueuedAtStart && PrepareBuffer(m_pBuffers[queued])) queued++;
      m_nNextBuffer = queued;
      if (queued == 0) return 0;
    }
  }
  MMRESULT r = waveInStart(Input());
  if (r != MMSYSERR_NOERROR) {
    Notify(401, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  return 1;
}

int CWaveIn::DevStop() {
  AddState(StateStopping);
  MMRESULT r = waveInStop(Input());
  if (r != MMSYSERR_NOERROR) Notify(402, r, (DWORD_PTR)m_nDevice);
  r = waveInReset(Input());
  if (r != MMSYSERR_NOERROR) Notify(407, r, (DWORD_PTR)m_nDevice);
  // The buffers come back on the device thread. Once all are back nothing
  // drains any more; otherwise the last one back ends the stop.
  if (m_hAllReturned && WaitForSingleObject(m_hAllReturned, kStopWait) == WAIT_OBJECT_0)
    RemoveState(StateStopping);
  else
    TRACE("CWaveIn::DevStop -- buffers of wave input %d are still out\n", m_nDevice);
  return 1;
}

int CWaveIn::DevClose() {
  MMRESULT r = waveInClose(Input());
  if (r != MMSYSERR_NOERROR) {
    Notify(403, r, (DWORD_PTR)m_nDevice);
    return 0;
  }
  m_hDevice = nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  if (m_pBlock && m_nBuffersQueued > 0) {
    // Buffers of this ring are still on their way to the device thread:
    // it frees the ring once their messages are behind it.
    Block block{m_pBlock, m_dwBlockSize, m_bLocked};
    m_orphans.push_back(block);
    m_pBlock = nullptr;
    if (!PostMessage(GetHWnd(), WM_WAVEIN_FREERING, reinterpret_cast<WPARAM>(block.memory), 0))
      TRACE("CWaveIn::DevClose -- the ring of wave input %d is freed with the device\n", m_nDevice);
  }
  FreeBuffers();
  if (m_hAllReturned) CloseHandle(m_hAllReturned);
  m_hAllReturned = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// The device thread.

void CWaveIn::_WaveInProc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  auto* self = reinterpret_cast<CWaveIn*>(instance);
  if (HWND hwnd = self->GetHWnd()) PostMessage(hwnd, msg, param1, (LPARAM)param2);
}

LRESULT CWaveIn::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WIM_OPEN:
    case WIM_CLOSE: return 0;
    case WIM_DATA: OnWaveInData(reinterpret_cast<WAVEHDR*>(wParam)); return 0;
    case WM_WAVEIN_FREERING: FreeOrphan(reinterpret_cast<BYTE*>(wParam)); return 0;
  }
  return CMDDevice::WndProc(msg, wParam, lParam);
}

void CWaveIn::OnWaveInData(WAVEHDR* header) {
  BOOL forward;
  {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    // A buffer of a ring given up since is not touched.
    if (!IsRingHeader(header)) return;
    UINT state = GetState();
    BOOL started = (state & StateStarted) != 0;
    BOOL stopping = (state & StateStopping) != 0;
    if (started && !stopping) {
      PrepareBuffer(m_pBuffers[m_nNextBuffer]);
      m_nNextBuffer = (m_nNextBuffer + 1) % kBufferCount;
    }
    // While stopping, the last buffer comes back partly filled: it is handed
    // on too, so that nothing recorded is lost. Empty buffers are not.
    forward = started && header->dwBytesRecorded > 0;
  }
  if (forward) {
    if (CPortlane* manager = CPortlane::s_pSharedPortlane) {
      CMDEventData event;
      event.SetWaveHeader(header);
      event.SetDevice(m_nDevice);
      manager->ForwardRecordedData(&event);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(m_ringLock);
  // The ring may have been given up while the recordings had the buffer.
  if (IsRingHeader(header)) UnprepareBuffer(header);
}
