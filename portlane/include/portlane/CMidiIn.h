// CMidiIn: a MIDI input device. Channel messages go to every running
// recording (and out again on the thru device when MIDI thru is on); in slave
// sync mode, start, continue, stop and clock become the device manager's
// synchronisation messages; other system messages are dropped. System
// exclusive input is not received.
#pragma once

#include <atomic>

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
  HMIDIIN Input() const { return reinterpret_cast<HMIDIIN>(m_hDevice); }

  std::atomic<int> m_nArmed{ArmedNone};
};
