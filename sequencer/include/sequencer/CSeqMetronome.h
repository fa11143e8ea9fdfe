// CSeqMetronome: the metronome of one engine. Asked window by window like the
// output window, it adds a click for every beat of the window (the primary
// pulse on the first beat of a bar, the secondary pulse on the others, each
// with its note-off 250 ms later) on its own MIDI output, and arms a one-shot
// timer for the moment each beat sounds. When a timer fires, the metronome's
// own thread posts the beat to the views: time 1900, or count-in beat 1902;
// without MIDI clicks it sounds the beep instead.
#pragma once

#include <atomic>
#include <mutex>

#include "kernwood/spine/FCValues.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "sequencer/CSeqPlay.h"

class CSeqMetronome : public CSeqPlay {
 public:
  // The message of a beat to the metronome's window.
  enum : UINT { WM_METRO_BEAT = 0x3000 };
  // Marks the beat (wParam) of a count-in.
  enum : int { kCountInBeat = 0x10000 };
  typedef void (*BeepProc)();

  CSeqMetronome();
  // Ends the thread (waiting outside every lock) and kills the armed timers.
  ~CSeqMetronome() override;
  CSeqMetronome(const CSeqMetronome&) = delete;
  CSeqMetronome& operator=(const CSeqMetronome&) = delete;

  void Attach(CSequence* sequence) override;
  void Detach() override;
  // The first beat to click: the beat at the location, or the next one.
  void PrepareToPlay() override;
  void PrepareToStop() override { _PrepareToStop(1); }
  void PrepareToPause() override { _PrepareToStop(0); }
  MD_EventList& GetOutputEvents(MCTime& end, int finish, int& drained) override;
  // Makes the clicks of the beats before the time (normalised) by the time
  // map as it stands: the engine calls it before a jump moves the map, so
  // that the beats up to the jump are not lost.
  void ClicksBefore(const MCTime& limit);

  HWND GetHWnd() const { return m_hWnd; }
  void EnableMetroPlay(int on) { m_bMetroPlay = on & 1; }
  void EnableMetroRecord(int on) { m_bMetroRecord = on & 1; }
  int MetroPlayEnabled() const { return m_bMetroPlay; }
  int MetroRecordEnabled() const { return m_bMetroRecord; }
  void SetMetronomeDevice(unsigned device) { m_nDevice = device; }
  unsigned GetMetronomeDevice() const { return m_nDevice; }
  void SetPrimaryPulse(FCMidi& pulse) { m_primary = pulse; }
  void SetSecondaryPulse(FCMidi& pulse) { m_secondary = pulse; }
  FCMidi& GetPrimaryPulse() { return m_primary; }
  FCMidi& GetSecondaryPulse() { return m_secondary; }
  void SetMetronomeMidi(int midi) { m_bMidi = midi & 1; }
  int MetronomeMidiEnabled() const { return m_bMidi; }
  // The beep of the clicks that are not MIDI (a bell on the terminal unless
  // set); null restores it. Returns the previous one.
  static BeepProc SetBeepProc(BeepProc beep);
  // Whether the thread and its window run.
  int IsRunning() const { return m_hWnd != nullptr; }

  static BOOL s_bRegistered;

 protected:
  // Recomputes whether the metronome sounds in the engine's state.
  void _UpdateActive();
  void _GetMeterInformation(MCTime& time);
  // A beat notice on the metronome thread.
  void _MetroTimerProc(int beat, LONG value);
  static void MetroTimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  static BOOL _RegisterMetronome();
  int _InitializeThread();
  void _ExitThread();
  static DWORD MetroThread(LPVOID param);
  void _MetroThread();
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT _WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Arms a timer for the beat; 0 when none could be made.
  int _ArmBeat(LONG delay, int beat, LONG value);
  // The beats from the next one on, up to the window's end or, with a
  // limit, before it.
  void _MakeBeats(const MCTime* limit);
  // Kills every armed timer of this metronome.
  void _KillTimers();

  double m_nextBeat;
  double m_beatLength;
  int m_nBeatInBar;
  int m_nBeatsPerBar;
  int m_nLeadInBarsLeft;
  std::atomic<int> m_bActive;
  unsigned m_nDevice;
  FCMidi m_primary;
  FCMidi m_secondary;
  std::atomic<int> m_bMetroPlay;
  std::atomic<int> m_bMetroRecord;
  std::atomic<int> m_bMidi;
  std::atomic<HWND> m_hWnd;
  DWORD m_dwThreadId;
  HANDLE m_hThread;
  HANDLE m_hStartup;
  // Held while a beat notice is handled; never across a delivery or a wait.
  std::mutex m_lock;
};
