// The performance page of wave clips: where they start, how long they play
// and where they stop, in the wave view's display mode (clock or musical
// time); the path and format of their file; and a button that plays it.
//
// Playing: the device layer calls back on one of its threads when the file
// ends or is stopped (also before PlayWaveFile answers 0). The callback only
// posts the play's serial number to the page's window; the interface thread
// pops the button up when that play is still the current one. A page window
// that is destroyed stops its play first, and the window layer drops what is
// still posted to it.
#pragma once

#include "inspector/InspectorPages.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCTimeEdit.h"

class CSequence;
class ECWave;

class PCsqWave : public PCsqPage {
  DECLARE_DYNCREATE(PCsqWave)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPath = 0, kStart = 1, kLength = 2, kStop = 3, kFormat = 4 };
  // Display modes, as the wave view's "DisplayMode".
  enum { kMusical = 0, kClock = 1 };
  // Posted by the end-of-play callback: wParam the play's serial number.
  enum : UINT { WM_WAVE_PLAY_ENDED = WM_APP + 0x1F0 };

  PCsqWave();
  ~PCsqWave() override;

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnUpdate(LPARAM code, CObject* state) override;

  // The wave clip of an element, or null.
  static ECWave* WaveOf(ECBase* event);
  // The format text of a wave file ("22.050 kHz 16-bit Mono"); empty when
  // the file cannot be read.
  static CString FormatText(const CString& path);

  int GetDisplayMode() const { return m_nDisplayMode; }
  int GetPlayTag() const { return m_nPlayTag; }
  UINT GetPlaySerial() const { return m_nPlaySerial; }

  CString m_strPath, m_strFormat;
  MCTime m_start = MCTime::TimeZero();
  MCTime m_length = MCTime::TimeZero();
  MCTime m_stop = MCTime::TimeZero();

 protected:
  afx_msg void OnChangeStart();
  afx_msg void OnChangeStop();
  afx_msg void OnPlay();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnPlayEnded(WPARAM serial, LPARAM);
  void PostNcDestroy() override;

  CSequence* Sequence();
  // A time taken to clock time, and from clock time to the display mode.
  MCTime ToClock(const MCTime& time);
  MCTime ToMode(const MCTime& clock);
  // The stop of a clip of that clock length starting at start (display mode).
  MCTime StopOf(const MCTime& start, const MCTime& duration);
  // The edits' formats for the display mode.
  void SetFormats();
  // Whether the selection's clips share one file to play.
  BOOL CanPlay();
  void UpdatePlayButton();
  // Stops the current play, if any, and pops the button up.
  void StopPlaying();
  static void PlayEnded(DWORD_PTR user, DWORD_PTR player);

  MCTimeEdit m_wndStart, m_wndLength, m_wndStop;
  MCButton m_wndPlay;
  // The clips' own length in seconds (clock time) while it is uniform.
  MCTime m_duration = MCTime::TimeZero();
  int m_nDisplayMode = kClock;
  // The device layer's tag of the play in progress (0 none) and the number
  // of the latest play; both are touched only on the interface thread.
  int m_nPlayTag = 0;
  UINT m_nPlaySerial = 0;
  BOOL m_bShowing = FALSE;  // the page itself fills the edits
};
