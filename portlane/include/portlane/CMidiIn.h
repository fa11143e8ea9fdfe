// CMidiIn: a MIDI input device. Channel messages go to every running
// recording (and out again on the thru device when MIDI thru is on); in slave
// sync mode, start, continue, stop and clock become the device manager's
// synchronisation messages; other system messages are dropped. System
// exclusive input is not received.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/midi.h"
#include "portlane/CMDDevice.h"

class CMidiIn : public CMDDevice {
 public:
  // The sync event armed by a start or continue, sent with the next clock.
  enum : int {
    ArmedNone = 0,
    ArmedStart = 1,
    ArmedContinue = 2,
  };

  explicit CMidiIn(int device = 0);
  ~CMidiIn() override;

  // The device's capability record; 0 after notification 204.
  static int GetDeviceCaps(int device, MD_DevCaps* caps);

 protected:
  int DevOpen() override;
  int DevStart() override;
  // A paused input is a stopped one.
  int DevPause() override;
  int DevStop() override;
  int DevClose() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // On the device thread: the message as an event to every recording. Time
  // stamps count from the input's start; in slave sync mode, from the moment
  // the external start began the performance.
  void OnMidiInData(DWORD msg, DWORD time);
  static void CALLBACK _MidiInProc(HDRVR handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

 private:
  // The notice to the device window that channel messages wait.
  enum : UINT { WM_INPUT_WAITING = 0x308A };

  HMIDIIN Input() const { return reinterpret_cast<HMIDIIN>(m_hDevice); }
  // On the system's thread: keeps the message and posts the notice unless
  // one is outstanding.
  void _Keep(DWORD msg, DWORD time);
  // On the device thread: every waiting message to OnMidiInData, in order.
  void _ForwardWaiting();

  std::atomic<int> m_nArmed{ArmedNone};
  // Channel messages with their stamps, waiting for the device thread. A
  // message posted for each would be lost once the thread's queue holds its
  // most posted messages, as it soon does when input comes faster than the
  // thread forwards it.
  std::mutex m_waitingMutex;
  std::deque<std::pair<DWORD, DWORD>> m_waiting;
  bool m_bNoticePosted = false;
};
