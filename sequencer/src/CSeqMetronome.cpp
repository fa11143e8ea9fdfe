/*
 * Produces the metronome: MIDI clicks for the engine's output, and beat notices and beeps given in
 * real time on a thread of its own. PrepareToPlay places the first beat; ClicksBefore and
 * GetOutputEvents then step forward from it, arm a one-shot timer for each beat still to come and
 * queue its click if clicks are MIDI. A timer that fires posts its beat to a hidden window, whose
 * thread makes the notice or the beep. BeatMutex guards the table of armed timers; m_lock keeps
 * Attach and Detach from changing the sequence while a beat is handled.
 */
#include "sequencer/CSeqMetronome.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/media_timer.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"

namespace {

const char kClassName[] = "CSeqMetronome";
const DWORD kStartupWait = 5000;
const DWORD kExitWait = 5000;
// Beats handled in one window at most (a safety bound, far above any tempo).
const int kMaxBeatsPerWindow = 4096;

// One armed beat: the window to post to and what to post. Kept by the timer
// id until the timer fires or its metronome kills it.
struct Beat {
  HWND hwnd;
  int beat;
  LONG value;
};
std::mutex& BeatMutex() {
  static std::mutex mutex;
  return mutex;
}
// One table serves all metronomes in the process; the window in each record tells whose beat it
// is.
std::map<UINT, Beat>& Beats() {
  static std::map<UINT, Beat> beats;
  return beats;
}

void BellBeep() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}
// Atomic because SetBeepProc can swap the procedure while a metronome thread reads it.
std::atomic<CSeqMetronome::BeepProc> g_beep{&BellBeep};

// The meter in force at the time: the last meter of the conductor staff's
// meter envelope at or before it (nothing is made when there is none).
ECMeter* MeterAt(CSequence* sequence, float at) {
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* tracks = conductor ? conductor->GetChildren() : nullptr;
  if (!tracks) return nullptr;
  ECConductorStaff* staff = nullptr;
  for (POSITION pos = tracks->GetHeadPosition(); pos && !staff;)
    staff = dynamic_cast<ECConductorStaff*>(tracks->GetNext(pos));
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return nullptr;
  ECMeterEnv* meters = nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos && !meters;)
    meters = dynamic_cast<ECMeterEnv*>(children->GetNext(pos));
  CTypedPtrList<MCEventList, ECBase*>* list = meters ? meters->GetChildren() : nullptr;
  if (!list) return nullptr;
  ECMeter* found = nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* meter = dynamic_cast<ECMeter*>(list->GetNext(pos));
    MCTime* time = meter ? meter->GetTime() : nullptr;
    if (!time) continue;
    // The tolerance of 0.0001 s keeps a meter from being missed when rounding puts it just after
    // the position. The list need not be in time order; of two meters at the same time the later
    // in the list wins.
    if (time->GetSeconds() <= at + 1e-4f && (!found || *found->GetTime() <= *time)) found = meter;
  }
  return found;
}

}  // namespace

BOOL CSeqMetronome::s_bRegistered = FALSE;

CSeqMetronome::CSeqMetronome()
    : m_nextBeat(0.0),
      m_beatLength(1.0),
      m_nBeatInBar(0),
      m_nBeatsPerBar(4),
      m_nLeadInBarsLeft(0),
      m_bActive(0),
      m_nDevice(0),
      m_primary((DWORD)0x7F4090),
      m_secondary((DWORD)0x6F3290),
      m_bMetroPlay(0),
      m_bMetroRecord(0),
      m_bMidi(1),
      m_hWnd(nullptr),
      m_dwThreadId(0),
      m_hThread(nullptr),
      m_hStartup(nullptr) {
  if (!_RegisterMetronome()) {
    // Without its window the metronome still clicks; only the beat notices
    // are not delivered.
    TRACE("CSeqMetronome -- cannot register the window class; no beat notices\n");
    return;
  }
  if (!_InitializeThread()) TRACE("CSeqMetronome -- the metronome thread cannot run; no beat notices\n");
}

CSeqMetronome::~CSeqMetronome() {
  // Timers go first: _KillTimers finds them by m_hWnd, which the thread clears when it ends.
  _KillTimers();
  _ExitThread();
}

// Returns the procedure used so far, so a caller can put it back; null restores the bell.
CSeqMetronome::BeepProc CSeqMetronome::SetBeepProc(BeepProc beep) { return g_beep.exchange(beep ? beep : &BellBeep); }

// ---------------------------------------------------------------------------
// The thread and its window

BOOL CSeqMetronome::_RegisterMetronome() {
  // The window class is registered once per process, and the lock keeps two metronomes made at the
  // same time from both trying.
  static std::mutex mutex;
  std::lock_guard<std::mutex> hold(mutex);
  if (s_bRegistered) return TRUE;
  WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  // Room for one pointer at offset 0, where _MetroThread stores the object for WndProc.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hbrBackground = reinterpret_cast<HBRUSH>((INT_PTR)6);
  wc.lpszClassName = kClassName;
  if (!RegisterClass(&wc)) return FALSE;
  s_bRegistered = TRUE;
  return TRUE;
}

int CSeqMetronome::_InitializeThread() {
  m_hStartup = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hThread = CreateThread(nullptr, 0, MetroThread, this, 0, &m_dwThreadId);
  if (!m_hThread) return 0;
  WaitForSingleObject(m_hStartup, kStartupWait);
  ResetEvent(m_hStartup);
  // The thread sets m_hWnd before it signals, so null here means that the window could not be made
  // or that the thread took longer than the wait.
  return m_hWnd ? 1 : 0;
}

DWORD CSeqMetronome::MetroThread(LPVOID param) {
  static_cast<CSeqMetronome*>(param)->_MetroThread();
  return 0;
}

// The window is created on this thread because Windows delivers posted messages to the thread that
// made the window.
void CSeqMetronome::_MetroThread() {
  HWND hwnd = CreateWindowEx(0, kClassName, kClassName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
  if (hwnd) SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
  m_hWnd = hwnd;
  SetEvent(m_hStartup);
  if (!hwnd) return;
  MSG msg;
  for (;;) {
    const BOOL result = GetMessage(&msg, nullptr, 0, 0);
    // 0 is the WM_QUIT posted by _ExitThread; -1 is an error, which could otherwise keep the loop
    // spinning.
    if (result == 0 || result == -1) break;
    DispatchMessage(&msg);
  }
  m_hWnd = nullptr;
  // With the pointer gone, messages sent during destruction reach DefWindowProc with the real
  // handle; _WndProc would pass m_hWnd, which is already null.
  SetWindowLongPtr(hwnd, 0, 0);
  DestroyWindow(hwnd);
}

void CSeqMetronome::_ExitThread() {
  if (m_hThread) {
    // No lock is held here: a beat being handled finishes first.
    PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(m_hThread, kExitWait) != WAIT_OBJECT_0)
      TRACE("CSeqMetronome -- the metronome thread did not end in time\n");
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (m_hStartup) CloseHandle(m_hStartup);
  m_hStartup = nullptr;
}

LRESULT CALLBACK CSeqMetronome::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages sent while the window is being created arrive before the pointer is stored, so null
  // is normal here.
  auto* self = reinterpret_cast<CSeqMetronome*>(GetWindowLongPtr(hwnd, 0));
  if (self) return self->_WndProc(msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CSeqMetronome::_WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_METRO_BEAT) {
    _MetroTimerProc((int)wParam, (LONG)lParam);
    return 0;
  }
  return DefWindowProc(m_hWnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Timers

int CSeqMetronome::_ArmBeat(LONG delay, int beat, LONG value) {
  // Read once, because the metronome thread clears m_hWnd when it ends.
  HWND hwnd = m_hWnd;
  if (!hwnd) return 1;  // no notices to give: the click alone
  // Under the lock, so that the timer cannot fire before its record exists.
  std::lock_guard<std::mutex> hold(BeatMutex());
  const UINT id = timeSetEvent((UINT)(delay < 1 ? 1 : delay), 0, MetroTimerProc, 0, TIME_ONESHOT);
  // Only a refused timer counts as failure. _MakeBeats then returns without moving on, so the same
  // beat comes up again at the next call.
  if (!id) return 0;
  Beats()[id] = Beat{hwnd, beat, value};
  return 1;
}

void CSeqMetronome::MetroTimerProc(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  Beat beat{};
  {
    std::lock_guard<std::mutex> hold(BeatMutex());
    auto it = Beats().find(id);
    if (it == Beats().end()) return;  // killed by its metronome
    beat = it->second;
    // Taking the record out under the lock settles whether this callback or _KillTimers gets the
    // beat; it cannot be both.
    Beats().erase(it);
  }
  // The window may have been destroyed since the beat was armed.
  if (IsWindow(beat.hwnd)) PostMessage(beat.hwnd, WM_METRO_BEAT, (WPARAM)beat.beat, (LPARAM)beat.value);
}

void CSeqMetronome::_KillTimers() {
  std::vector<UINT> ids;
  HWND hwnd = m_hWnd;
  {
    std::lock_guard<std::mutex> hold(BeatMutex());
    for (auto it = Beats().begin(); it != Beats().end();) {
      if (it->second.hwnd == hwnd) {
        ids.push_back(it->first);
        it = Beats().erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: a kill waits for a callback that runs.
  for (UINT id : ids) timeKillEvent(id);
}

// ---------------------------------------------------------------------------
// Engine side

void CSeqMetronome::Attach(CSequence* sequence) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_pSequence = sequence;
}

void CSeqMetronome::Detach() {
  _KillTimers();
  FlushQueues();
  // A beat already posted either finishes under this lock before the pointer is cleared, or finds
  // null and gives up.
  std::lock_guard<std::mutex> hold(m_lock);
  m_pSequence = nullptr;
}

void CSeqMetronome::_UpdateActive() {
  CSequence* sequence = m_pSequence;
  if (!sequence) {
    m_bActive = 0;
    return;
  }
  // Waiting for the clock goes by the play switch, the lead-in by the record switch.
  const bool play = sequence->TestState(CSequence::kPlaying | CSequence::kWaitingForClock) && m_bMetroPlay;
  const bool record = sequence->TestState(CSequence::kRecording | CSequence::kRecordLeadInState) && m_bMetroRecord;
  m_bActive = (play || record) ? 1 : 0;
}

void CSeqMetronome::_GetMeterInformation(MCTime& time) {
  CSequence* sequence = m_pSequence;
  float at = time.GetSeconds();
  // During a count-in the meter is read at the sequence's location, whatever time was passed in,
  // so the counted bars keep the meter of the place where the music will start.
  if (sequence && sequence->TestState(CSequence::kRecordLeadInState | CSequence::kWaitingForClock)) {
    const MCTime& location = sequence->GetLocation();
    at = location == MCTime::TimeNull() ? 0.0f : location.GetSeconds();
  }
  ECMeter* meter = MeterAt(sequence, at);
  const int numerator = meter ? (int)meter->GetNumerator() : 4;
  const float pulse = meter ? meter->GetPulse() : 1.0f;
  // Both results have to stay above zero: PrepareToPlay divides by them, and the length moves
  // m_nextBeat forward. Without a meter there are four beats of length 1.0.
  m_nBeatsPerBar = numerator > 0 ? numerator : 4;
  m_beatLength = pulse > 0.0f ? pulse : 1.0;
}

// Sets the next beat and its number in the bar for a start at the sequence's location. It has to
// run before beats are made, since _MakeBeats only goes forward from there.
void CSeqMetronome::PrepareToPlay() {
  CSequence* sequence = m_pSequence;
  if (!sequence) return;
  MCTime location = sequence->GetLocation();
  if (location == MCTime::TimeNull() || location < MCTime::TimeZero()) location = MCTime(0.0f);
  const bool countIn = sequence->TestState(CSequence::kRecordLeadInState | CSequence::kWaitingForClock) != 0;
  _GetMeterInformation(location);
  m_nLeadInBarsLeft = countIn ? sequence->GetNumLeadInMeasures() : 0;
  const double at = location.GetSeconds();
  if (countIn) {
    // The count-in starts with a bar at the location.
    m_nBeatInBar = 0;
    m_nextBeat = at;
    return;
  }
  // Beats count from the start of the meter in force, which starts a bar.
  ECMeter* meter = MeterAt(sequence, (float)at);
  MCTime* start = meter ? meter->GetTime() : nullptr;
  const double origin = start ? start->GetSeconds() : 0.0;
  const double pulses = (at - origin) / m_beatLength;
  // With beats of 1.0 counted from 0 and a location of 5.3, the index goes from 5 to 6, so in a
  // bar of four the first click is beat 2, counted from 0, at 6.0. The tolerance lets a location a
  // hair off a beat still get that beat.
  double index = std::floor(pulses + 1e-4);
  if (pulses - index > 1e-4) index += 1.0;  // between pulses: the next one
  const long long n = (long long)index;
  m_nBeatInBar = (int)(n % m_nBeatsPerBar);
  m_nextBeat = origin + (double)n * m_beatLength;
}

void CSeqMetronome::ClicksBefore(const MCTime& limit) {
  if (!m_pSequence) return;
  _UpdateActive();
  // The clicks stay in m_work until GetOutputEvents collects them.
  _MakeBeats(&limit);
}

void CSeqMetronome::_MakeBeats(const MCTime* limit) {
  CSequence* sequence = m_pSequence;
  CPortlane* portlane = CPortlane::GetPortlane();
  for (int guard = 0; guard < kMaxBeatsPerWindow; ++guard) {
    MCTime beat((float)m_nextBeat);
    // A given limit is exclusive; without one the sequence's current window decides where to stop.
    if (limit ? !(beat < *limit) : sequence->TimeInCurrentWindow(&beat) > 0) break;
    MCTime t = beat;
    sequence->AbsoluteTime(t);
    const LONG ms = t.GetMSec();
    // The timer needs a wait from now, so the elapsed play time is taken off: a beat at 2500 ms
    // with 2300 elapsed waits 200 ms.
    const LONG delay = ms - (LONG)(portlane ? portlane->GetElapsedPlayTime() : 0);
    // A beat whose moment has passed is skipped: no notice, no click.
    if (delay >= 0) {
      // A beat of the count-in says so itself: its notice comes when the
      // engine may already have left the count-in (windows run ahead).
      const bool countIn =
          m_nLeadInBarsLeft > 0 && sequence->TestState(CSequence::kRecordLeadInState | CSequence::kWaitingForClock);
      // The value is the number of bars left in a count-in, otherwise the beat's position in ms,
      // so 2.5 gives 2500. The kCountInBeat bit tells _MetroTimerProc which of the two it has.
      const LONG value = countIn ? m_nLeadInBarsLeft : (LONG)std::lround(m_nextBeat * 1000.0);
      if (!_ArmBeat(delay, m_nBeatInBar | (countIn ? kCountInBeat : 0), value)) return;
      if (m_bActive && m_bMidi) {
        FCMidi on(m_nBeatInBar == 0 ? m_primary : m_secondary);
        FCMidi off(on);
        // The click ends a quarter of a second later with a note-on of velocity 0, which MIDI
        // reads as a note-off.
        off.SetDataByte2(0);
        MCTime offTime(t.GetSeconds() + 0.25f);
        offTime.SetMode(MCTime::kAbsolute);
        for (int i = 0; i < 2; ++i) {
          CSeqEvent* event = new (std::nothrow) CSeqEvent;
          if (!event) break;
          event->SetMidiEvent(i == 0 ? on : off, nullptr, nullptr, i == 0 ? t : offTime, MCVoiceTrack());
          m_work.AddTail(event);
        }
      }
    }
    // Skipped beats move on too, so the beat number stays in step with the bar.
    m_nextBeat += m_beatLength;
    // The meter is read again only when a bar is full, so a change of meter takes effect at the
    // next bar. A count-in bar is used up at the same point.
    if (++m_nBeatInBar >= m_nBeatsPerBar) {
      m_nBeatInBar = 0;
      if (m_nLeadInBarsLeft > 0) --m_nLeadInBarsLeft;
      MCTime next((float)m_nextBeat);
      _GetMeterInformation(next);
    }
  }
}

MD_EventList& CSeqMetronome::GetOutputEvents(MCTime& end, int finish, int& drained) {
  CSequence* sequence = m_pSequence;
  if (!sequence) return m_output;
  _UpdateActive();
  // While finishing, no beats are added and only queued events go out.
  if (!finish) _MakeBeats(nullptr);
  while (!m_pending.IsEmpty()) m_work.AddTail(m_pending.RemoveHead());
  while (!m_work.IsEmpty()) {
    CSeqEvent* event = m_work.RemoveHead();
    // An event at or past the end waits in m_pending, and the next call puts it behind newer ones,
    // so the output is not bound to be in time order.
    if (!(event->GetTimeStamp() < end)) {
      m_pending.AddTail(event);
      continue;
    }
    event->ConvertData(m_output, (int)m_nDevice);
    delete event;
  }
  // Set but never cleared here, so the caller has to start it at 0.
  if (finish && m_pending.IsEmpty()) drained = 1;
  return m_output;
}

// Runs on the metronome thread for one posted beat. Everything that needs the sequence happens
// under m_lock; the notice and the beep come after it is released.
void CSeqMetronome::_MetroTimerProc(int beat, LONG value) {
  SCTime* notice = nullptr;
  ECPerformance* performance = nullptr;
  bool beep = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    CSequence* sequence = m_pSequence;
    if (!sequence) return;
    performance = sequence->GetPerformance();
    // Only the active performance gives notices and beeps; a beat of another one is dropped.
    if (!performance || performance != ECPerformance::GetActivePerformance()) return;
    if (sequence->TestState(CSequence::kStopped | CSequence::kStopping | CSequence::kPaused | CSequence::kPausing))
      return;
    // Above this count the notice is dropped, not queued; the beep does not depend on it.
    if (SCTime::s_actionCount.load() <= 2) {
      if (beat & kCountInBeat) {
        // Bars left go out as negative numbers: two left give -3, one left gives -2.
        notice = new (std::nothrow) SCTime(1902, beat & ~kCountInBeat, -(int)(value + 1));
      } else {
        MCTime time;
        time.SetMSec(value);
        time.SetMode(MCTime::kNormalized);
        notice = new (std::nothrow) SCTime(1900, time);
      }
    }
    _UpdateActive();
    // With MIDI clicks _MakeBeats has already queued the sound, so the beep is only for the other
    // setting.
    beep = m_bActive && !m_bMidi;
  }
  // Posted, and outside the lock: the views take it on their own thread.
  if (notice) notice->Apply(performance);
  if (beep) g_beep.load()();
}
