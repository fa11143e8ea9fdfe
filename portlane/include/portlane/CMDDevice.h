// CMDDevice: the base of every device of the device layer (MIDI input and
// output, wave input and output, wave files). It keeps the device number, the
// system handle, the format and the state bits, runs the open, start, pause,
// stop and close steps around the subclass's device operations, and owns a
// thread with a hidden window on which the device's system messages arrive.
#pragma once

#include <atomic>

#include "platform/cstring.h"
#include "platform/messages.h"
#include "platform/midi.h"
#include "platform/types.h"
#include "platform/wave.h"
#include "portlane/CMDEventData.h"

// A device format has the layout of the system's wave format record.
typedef WAVEFORMATEX MD_DevFormat;

// Room for any device capability record (MIDI input 44 bytes, MIDI output
// 52, wave input 48); the device name is at byte 8 in each.
struct MD_DevCaps {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  BYTE rest[20];
};
static_assert(sizeof(MD_DevCaps) >= sizeof(MIDIOUTCAPS) && sizeof(MD_DevCaps) >= sizeof(MIDIINCAPS) &&
                  sizeof(MD_DevCaps) >= sizeof(WAVEINCAPS) && offsetof(MD_DevCaps, szPname) == 8,
              "the capability record holds every device record");

class CMDDevice {
 public:
  // State bits.
  enum : UINT {
    StateClosed = 1,
    StateOpen = 2,
    StateStopped = 4,
    StatePaused = 8,
    StateStarted = 16,
    StateStopping = 0x100,
    StateDisabled = 0x8000,
  };

  // device: the device number the object stands for; Start opens that
  // device when it is closed.
  explicit CMDDevice(int device = 0);
  // Subclasses whose device operations or window procedure use their own
  // members call Close() and ThreadStop() in their own destructor: the base's
  // destructor no longer reaches the subclass (both calls are harmless twice).
  // An owner calls EndThread before it deletes the object, so that nothing
  // runs on the thread while the object's classes are taken apart.
  virtual ~CMDDevice();
  CMDDevice(const CMDDevice&) = delete;
  CMDDevice& operator=(const CMDDevice&) = delete;

  // Closes the device and ends its thread. 0 when the thread did not end
  // (reported on the trace): the object must then stay alive.
  int EndThread();

  int Open(int device);
  int Start();
  int Pause();
  int Stop();
  int Close();
  int IsEnabled() const { return (m_nState & StateDisabled) == 0; }
  void SetEnabled(int enable);

  int GetDevice() const { return m_nDevice; }
  HANDLE GetHandle() const { return m_hDevice; }
  HWND GetHWnd() const { return m_hWnd; }
  UINT GetState() const { return m_nState; }
  void SetState(UINT state) { m_nState = state; }
  void AddState(UINT bits) { m_nState |= bits; }
  void RemoveState(UINT bits) { m_nState &= ~bits; }
  UINT TestState(UINT mask) const { return m_nState & mask; }

  virtual MD_DevFormat* GetFormat() { return m_pFormat; }
  // Replaces the format with a copy of format; null leaves none and gives 0.
  virtual int SetFormat(MD_DevFormat* format);
  // Takes the pending events of the window [start, end) ms that the device
  // accepts and leaves the rest in the list. 0: the device takes nothing (the
  // caller then drops the list).
  virtual int PlayData(MD_EventList* list, DWORD start, DWORD end);

  // Direct sends of a MIDI output; the base sends nothing and returns 0.
  virtual int PlayMidi(DWORD msg);
  virtual int PlayNote(DWORD noteOn, DWORD duration);
  virtual int PlaySysEx(BYTE* bytes, int length);
  // Wave players of a wave output, by performance tag (-1 all); the base has none.
  virtual void DeletePerformance(int tag, int deletePlayers);
  virtual void SetWaveParams(MD_WaveParams* params);

  // Format numbers 0 to 13 (PCM, 8000 to 44100 samples per second, mono or
  // stereo, 8 or 16 bits); any other number gives number 8.
  static void FillFormat(tWAVEFORMATEX* format, int number);
  // "22.050 kHz 16-bit Stereo".
  static void FillFormatString(tWAVEFORMATEX* format, CString& text);

  static BOOL s_bRegistered;

 protected:
  // The subclass's device operations: 1 success, 0 failure.
  virtual int DevOpen() { return 0; }
  virtual int DevStart() { return 0; }
  virtual int DevPause() { return 0; }
  virtual int DevStop() { return 0; }
  virtual int DevClose() { return 0; }
  // Messages of the device window, on the device's thread.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // Reports a failed system call through the device manager.
  static void Notify(DWORD code, DWORD_PTR a, DWORD_PTR b);

  // Starts the device thread and waits for its window; 0 when there is none.
  int ThreadStart();
  // Ends the device thread (its window goes with it), whatever its stage;
  // 1 once it has ended or when there is none. On the thread itself the
  // thread ends after the message it handles (0).
  int ThreadStop();

  int m_nDevice;
  HANDLE m_hDevice = nullptr;
  std::atomic<UINT> m_nState{StateClosed};
  MD_DevFormat* m_pFormat = nullptr;
  std::atomic<HWND> m_hWnd{nullptr};
  DWORD m_dwThreadId = 0;
  HANDLE m_hThread = nullptr;
  HANDLE m_hStartup = nullptr;
  std::atomic<bool> m_bThreadStop{false};

 private:
  static LRESULT CALLBACK _WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static DWORD _ThreadProc(LPVOID param);
  void ThreadProc();
  static BOOL _Register();
};
