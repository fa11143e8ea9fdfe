// The MIDI recorder: the queue from the device threads, the routing table
// and the road of each message to the score manager.

#include "sequencer/CMidiRecorder.h"

#include <algorithm>

#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CMDEventData.h"
#include "portlane/CPortlane.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/LCsqFilters.h"

namespace {

// The track of a voice/track word (bits 4-14).
unsigned TrackOf(const MCVoiceTrack& word) { return (word.GetValue() >> 4) & 0x7FFu; }

const char kRecordSection[] = "Sequencer\\Midi\\Record";
const char kWindowClass[] = "CMidiRecorder";
// As a word this is track 2047 (0x7FFF >> 4 = 0x7FF), the same as kNewTrack, so an entry that
// nothing has filled asks for a new track.
const WORD kDefaultWord = 0x7FFF;
// Stands for "no track yet" in the routing table. GetRealVoiceTrack puts a real number in its
// place at the first message that meets it.
const unsigned kNewTrack = 2047;

// The engine's lock after the performance's, for reading the time map.
class TimeMapScope {
 public:
  // The performance is looked up once and kept, so the destructor unlocks the same object that was
  // locked here. A sequence without a performance takes only its own lock.
  explicit TimeMapScope(CSequence* seq) : m_seq(seq), m_perf(seq->GetPerformance()) {
    if (m_perf) m_perf->Lock();
    m_seq->GetLock().Lock();
  }
  ~TimeMapScope() {
    m_seq->GetLock().Unlock();
    if (m_perf) m_perf->Unlock();
  }
  // A copy would release both locks a second time.
  TimeMapScope(const TimeMapScope&) = delete;
  TimeMapScope& operator=(const TimeMapScope&) = delete;

 private:
  CSequence* m_seq;
  ECPerformance* m_perf;
};

}  // namespace

CMidiRecorder::CMidiRecorder()
    : m_pSequence(nullptr),
      m_pScoreMgr(nullptr),
      m_pInputFilter(nullptr),
      m_pRouting(nullptr),
      m_lastTime(0.0f),
      m_stepTime(0.0f),
      m_nHeldNotes(0),
      m_nBaseTrack(0),
      m_nLastTrack(0),
      m_nMaxTrack(0),
      m_bModifiedSent(0),
      m_bIgnoresDevice(1),
      m_bAutoSetThru(0),
      m_bGrandStaff(0),
      m_nRecordConfig(0),
      m_nSplitPitch(60),
      m_nTrackOffset(0),
      m_nVoiceOffset(0),
      m_nDeviceCount(0) {}

CMidiRecorder::~CMidiRecorder() { Detach(); }

// ---------------------------------------------------------------------------
// Binding and the window

void CMidiRecorder::Attach(CSequence* sequence) {
  m_pSequence = sequence;
  m_pScoreMgr = sequence ? sequence->GetMidiScoreMgr() : nullptr;
  // Stays null when the filter is missing or of another type; RecordMidiChannelMessage then
  // records without filtering.
  m_pInputFilter = sequence ? dynamic_cast<LCsqPreferences*>(sequence->GetInputFilter(5)) : nullptr;
  delete[] m_pRouting;
  CPortlane* portlane = CPortlane::GetPortlane();
  const int inputs = portlane ? portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT) : 0;
  // At least one record, so that device 0 has a route even when no input is installed.
  m_nDeviceCount = std::max(1, inputs);
  // 32 words for each device: the first 16, one per channel, for pitches below the split, the next
  // 16 for the split pitch and above.
  m_pRouting = new WORD[(size_t)m_nDeviceCount * 32];
  std::fill(m_pRouting, m_pRouting + (size_t)m_nDeviceCount * 32, kDefaultWord);
  m_nRecordConfig = LoadIntPreference(kRecordSection, "Recording Configuration", 0);
  m_nSplitPitch = (unsigned)LoadIntPreference(kRecordSection, "Split Pitch", 60);
  m_bIgnoresDevice = LoadIntPreference(kRecordSection, "Ignore Device", 1);
  // Needs the table and the preferences read above; it returns at once without a table.
  _ConfigureRouting();
  {
    std::lock_guard<std::mutex> hold(m_queueMutex);
    // The slots are allocated once and outlive Detach, which only empties them.
    if (m_queue.empty()) m_queue.resize(kQueueCapacity);
  }
  // Receive refuses input while there is no window, so on a first attach nothing is queued before
  // the routing is in place.
  if (!m_hWnd) _CreateWindow();
}

// The window goes first: without its handle Receive turns input away, so the queue emptied next
// stays empty. The routing table is freed last, and a second call finds nothing left to do.
void CMidiRecorder::Detach() {
  _DestroyWindow();
  {
    std::lock_guard<std::mutex> hold(m_queueMutex);
    for (int i = 0; i < m_nCount; ++i) m_queue[(size_t)((m_nHead + i) % kQueueCapacity)].sysex.clear();
    m_nHead = m_nCount = 0;
    m_nSysExBytes = 0;
  }
  m_pSequence = nullptr;
  m_pScoreMgr = nullptr;
  m_pInputFilter = nullptr;
  m_nDeviceCount = 0;
  delete[] m_pRouting;
  m_pRouting = nullptr;
}

// The window serves only to bring work from the device threads to the thread that creates it. The
// class is registered once for the process and the outcome kept, so a failed registration is not
// tried again.
void CMidiRecorder::_CreateWindow() {
  static const BOOL registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = &CMidiRecorder::WndProc;
    // Room for one pointer in each window; WndProc reads the recorder back from offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = kWindowClass;
    return RegisterClass(&wc) ? TRUE : FALSE;
  }();
  if (!registered) return;
  HWND hwnd = CreateWindowEx(0, kWindowClass, kWindowClass, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) return;
  // Messages sent during CreateWindowEx come before this and find no recorder; WndProc gives them
  // to DefWindowProc.
  SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
  // The handle is published under the queue's lock, since Receive reads it there from other
  // threads.
  std::lock_guard<std::mutex> hold(m_queueMutex);
  m_hWnd = hwnd;
}

// The handle is taken away under the lock, so later calls of Receive see no window, and the window
// is destroyed with the lock released.
void CMidiRecorder::_DestroyWindow() {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_queueMutex);
    hwnd = m_hWnd;
    m_hWnd = nullptr;
  }
  if (!hwnd) return;
  SetWindowLongPtr(hwnd, 0, 0);
  DestroyWindow(hwnd);
  // A notice still waiting is lost with its window. If the flag stayed set, Receive would never
  // post to the next window.
  m_bPosted = false;
}

LRESULT CALLBACK CMidiRecorder::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CMidiRecorder*>(GetWindowLongPtr(hwnd, 0));
  if (msg == WM_RECORD_INPUT) {
    if (!self) return 0;
    // Cleared before the queue is read, so that input arriving during the delivery can post a
    // notice of its own.
    self->m_bPosted = false;
    if (self->DeliverReceived(kSliceSize)) {
      // More waits: handled after what else this thread has to do.
      if (!self->m_bPosted.exchange(true) && !PostMessage(hwnd, WM_RECORD_INPUT, 0, 0)) self->m_bPosted = false;
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The queue

int CMidiRecorder::Receive(const CMDEventData* event) {
  // Runs on the device threads: it copies the event into the queue and posts a notice, and leaves
  // the score alone. Returns 1 when the message was queued, 0 when it was refused or lost.
  if (!event) return 0;
  const bool midi = event->m_nType == CMDEventData::TypeMidi;
  const bool sysex = event->m_nType == CMDEventData::TypeSysEx;
  if (!midi && !sysex) return 0;
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_queueMutex);
    if (!m_hWnd || m_queue.empty()) return 0;
    const long bytes = sysex ? (long)event->m_dwExtra : 0;
    // Two limits hold: the number of slots, and the bytes of all waiting system exclusive messages
    // together. A message over either is dropped whole, and those already queued are kept.
    if (m_nCount >= kQueueCapacity || (sysex && (!event->m_dwData || m_nSysExBytes + bytes > kSysExCapacity))) {
      // The first loss is traced and then each thousandth, so that a flood of input doesn't flood
      // the trace too.
      const long lost = ++m_nDropped;
      if (lost == 1 || lost % 1000 == 0) TRACE("CMidiRecorder -- input queue full, %ld message(s) lost\n", lost);
      return 0;
    }
    // The queue is a ring: m_nHead is the oldest message and the free slot lies m_nCount after it.
    // With the head on the last slot and two waiting, the new message goes to slot 1.
    Received& slot = m_queue[(size_t)((m_nHead + m_nCount) % kQueueCapacity)];
    slot.device = event->m_nDevice;
    slot.time = event->m_dwTimeStamp;
    slot.sysex.clear();
    if (sysex) {
      const BYTE* data = reinterpret_cast<const BYTE*>(event->m_dwData);
      // Copied, so the sender's buffer need not last until the message is handled.
      slot.sysex.assign(data, data + bytes);
      slot.message = 0xF0;
      m_nSysExBytes += bytes;
    } else {
      slot.message = (DWORD)event->m_dwData;
    }
    ++m_nCount;
    if (m_nCount > m_nHighWater.load()) m_nHighWater = m_nCount;
    hwnd = m_hWnd;
  }
  // One notice at a time; the window handles everything that waits.
  if (!m_bPosted.exchange(true) && !PostMessage(hwnd, WM_RECORD_INPUT, 0, 0)) m_bPosted = false;
  return 1;
}

int CMidiRecorder::GetQueuedCount() {
  std::lock_guard<std::mutex> hold(m_queueMutex);
  return m_nCount;
}

// Takes up to max messages, or all that wait when max is negative, and records them in the order
// received. Returns 1 when input is still waiting afterwards. A nested call returns 0 without
// touching the queue.
int CMidiRecorder::DeliverReceived(int max) {
  // A command applied below may pump messages; the queue is not entered twice.
  if (m_bDelivering || !m_pSequence) return 0;
  m_bDelivering = 1;
  std::vector<Received> taken;
  {
    std::lock_guard<std::mutex> hold(m_queueMutex);
    const int n = max < 0 ? m_nCount : std::min(max, m_nCount);
    // The messages are moved out under the lock and recorded after it is released, so a device
    // thread waits only for this copying and not for the score commands.
    taken.resize((size_t)n);
    for (int i = 0; i < n; ++i) {
      Received& slot = m_queue[(size_t)m_nHead];
      taken[(size_t)i].device = slot.device;
      taken[(size_t)i].message = slot.message;
      taken[(size_t)i].time = slot.time;
      // The swap hands over the bytes without copying them and leaves the slot's buffer empty.
      taken[(size_t)i].sysex.swap(slot.sysex);
      m_nSysExBytes -= (long)taken[(size_t)i].sysex.size();
      m_nHead = (m_nHead + 1) % kQueueCapacity;
      --m_nCount;
    }
  }
  ECPerformance* performance = m_pSequence->GetPerformance();
  // One notification for the messages handled together.
  const bool notify = performance && !performance->GetCommandMgr().GetNotifyMode();
  if (notify) MCCommandMgr::BeginNotify(performance);
  m_nHandled += (long)taken.size();
  m_dwHandlerThread = GetCurrentThreadId();
  for (Received& r : taken) {
    if (!r.sysex.empty())
      RecordSysExMessage((unsigned)r.device, r.sysex.data(), (int)r.sysex.size(), r.time);
    else
      RecordMidiChannelMessage((unsigned)r.device, r.message, r.time);
  }
  if (notify) MCCommandMgr::EndNotify(performance);
  m_bDelivering = 0;
  // Counted again: input that came while these were handled may have had its
  // notice taken by a message loop run meanwhile (a view's), which could not
  // enter the queue; nothing else would call for it.
  std::lock_guard<std::mutex> hold(m_queueMutex);
  return m_nCount > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Routing

void CMidiRecorder::SetRecordConfig(int config) {
  m_nRecordConfig = config;
  // Fills the table anew, which also drops the tracks GetRealVoiceTrack had given to channels.
  _ConfigureRouting();
}

void CMidiRecorder::SetIgnoresDevice(int ignores) {
  m_bIgnoresDevice = ignores;
  _ConfigureRouting();
}

// Writes a voice and track for each device, channel and half of the pitch range. Tracks count from
// 1 here; GetRealVoiceTrack later moves them to the base track.
void CMidiRecorder::_ConfigureRouting() {
  if (!m_pRouting) return;
  // The preference counts channels from 1 and the table from 0: the default 2 becomes 1. A value
  // below 1 ends at 0.
  const int low = std::max(0, LoadIntPreference(kRecordSection, "Low Channel", 2) - 1);
  int voice = 0;
  int track = 1;
  for (int device = 0; device < m_nDeviceCount; ++device) {
    WORD* record = m_pRouting + (size_t)device * 32;
    // The same word for both halves, so the split pitch makes no difference to this channel.
    auto put = [&](int channel, unsigned v, unsigned t) {
      const WORD w = MCVoiceTrack(v, t).GetValue();
      record[channel] = w;
      record[16 + channel] = w;
    };
    // When devices are not told apart, each starts again at track 1 and they share their tracks.
    if (m_bIgnoresDevice && m_nRecordConfig != 5) track = 1;
    switch (m_nRecordConfig) {
      case 1: {
        // Channel 0 has a fixed track, with 16 numbers set apart for each device when they are
        // told apart: device 2 starts at 33. The other channels get a track when their first
        // message comes.
        const int base = m_bIgnoresDevice ? 1 : 16 * device + 1;
        put(0, 0, (unsigned)base);
        for (int c = 1; c < 16; ++c) put(c, 0, kNewTrack);
        break;
      }
      case 2:
        // Split over two tracks: pitches below the split go to the second, the others to the
        // first. With devices told apart, device 0 has tracks 1 and 2, device 1 has 3 and 4.
        for (int c = 0; c < 16; ++c) {
          record[c] = MCVoiceTrack(0, (unsigned)track + 1).GetValue();
          record[16 + c] = MCVoiceTrack(0, (unsigned)track).GetValue();
        }
        track += 2;
        break;
      case 3:
        // Split within one track: pitches below the split take voice 1, the others voice 0.
        for (int c = 0; c < 16; ++c) {
          record[c] = MCVoiceTrack(1, (unsigned)track).GetValue();
          record[16 + c] = MCVoiceTrack(0, (unsigned)track).GetValue();
        }
        track += 1;
        break;
      case 4: {
        const int base = m_bIgnoresDevice ? 1 : 16 * device + 1;
        for (int c = 0; c < 16; ++c) put(c, 0, (unsigned)(base + c));
        break;
      }
      case 5: {
        if (m_bIgnoresDevice && device > 0) track = 1;
        for (int c = 0; c < low && c < 16; ++c) put(c, (unsigned)voice, (unsigned)track);
        // One voice per channel, with a new track after channels low + 5 and 2 * low + 11. For the
        // first device with low = 1, channels 1 to 6 are voices 0 to 5 of track 1, channels 7 to
        // 13 are voices 0 to 6 of track 2, and channels 14 and 15 begin track 3.
        for (int c = low; c < 16; ++c) {
          put(c, (unsigned)voice, (unsigned)track);
          voice = (voice + 1) % 16;
          if (c == low + 5 || c == 2 * low + 11) {
            voice = 0;
            ++track;
          }
        }
        track = m_bIgnoresDevice ? 1 : track + 1;
        break;
      }
      default:  // 0 and 6
        for (int c = 0; c < 16; ++c) put(c, 0, (unsigned)track);
        track += 1;
        break;
    }
  }
}

// Gives the table record for a device, or -1 when it has none; callers must test this before
// indexing. With devices told apart, the sequence's current input device and device 0 trade
// records. If the current one is 2, device 2 reads record 0, device 0 reads record 2, and device 1
// keeps its own.
int CMidiRecorder::_RoutingRecord(unsigned device) {
  if (!m_pRouting || device >= (unsigned)m_nDeviceCount) {
    TRACE("CMidiRecorder -- input from device %u, beyond the %d routed, dropped\n", device, m_nDeviceCount);
    return -1;
  }
  int record = (int)device;
  if (!m_bIgnoresDevice && m_pSequence) {
    const int current = m_pSequence->GetInputMidiDevice();
    if (current > 0 && current < m_nDeviceCount) {
      if (record == 0)
        record = current;
      else if (record == current)
        record = 0;
    }
  }
  return record;
}

// Sets one half of one channel's route, and leaves the table as it is when an argument is out of
// range. The entry holds until _ConfigureRouting next fills the table.
void CMidiRecorder::SetBaseVoiceTrack(MCVoiceTrack word, unsigned device, unsigned channel, int high) {
  if (!m_pRouting || device >= (unsigned)m_nDeviceCount || channel >= 16) return;
  m_pRouting[(size_t)device * 32 + (high ? 16 : 0) + channel] = word.GetValue();
}

// The word as the table has it, before base track and voice offset are added. With a split at 60,
// pitch 59 reads the first half and pitch 60 the second. An unrouted device or channel gets a
// default word, which looks no different to the caller.
MCVoiceTrack CMidiRecorder::GetBaseVoiceTrack(unsigned device, unsigned channel, unsigned pitch) {
  MCVoiceTrack word;
  const int record = _RoutingRecord(device);
  if (record < 0 || channel >= 16) return word;
  word.SetValue(m_pRouting[(size_t)record * 32 + (pitch < m_nSplitPitch ? 0 : 16) + channel]);
  return word;
}

// Turns the table's word into the track and voice to record on. A channel still marked kNewTrack
// is given the number after the conductor's last track, and the table remembers it.
MCVoiceTrack CMidiRecorder::GetRealVoiceTrack(unsigned device, unsigned channel, unsigned pitch) {
  MCVoiceTrack word = GetBaseVoiceTrack(device, channel, pitch);
  const int record = _RoutingRecord(device);
  if (record < 0 || channel >= 16) return word;
  if (TrackOf(word) == kNewTrack) {
    const int max =
        (m_pSequence && m_pSequence->GetConductor()) ? m_pSequence->GetConductor()->GetMaxTrackNumber(1) : 0;
    // Stored less the offset, because the offset is added again below for each message. With 5
    // tracks and an offset of 2 the table gets 4, and the message goes to track 6.
    const int track = std::max(1, max + 1 - (int)m_nTrackOffset);
    word.SetTrack((unsigned)track);
    // Both halves are written, so that the channel keeps this track whatever the pitch of its next
    // note.
    m_pRouting[(size_t)record * 32 + channel] = word.GetValue();
    m_pRouting[(size_t)record * 32 + 16 + channel] = word.GetValue();
  }
  word.SetTrack(TrackOf(word) + m_nTrackOffset);
  unsigned voice = word.GetVoice();
  // On a grand staff the lower part of the split is recorded as voice 4 in place of 1.
  if (m_bGrandStaff && voice == 1) voice = 4;
  // Voices end at 7: voice 4 with an offset of 5 gives 7, not 9.
  voice = std::min(voice + m_nVoiceOffset, 7u);
  word.SetVoice(voice);
  return word;
}

// The table counts tracks from 1, so the offset is one less than the base: with base 4, table
// track 1 records on 4 and track 2 on 5. Zero or less means no choice, and _PrepareNewTracks then
// looks for an empty track.
void CMidiRecorder::SelectBaseRecordingTrack(int track) {
  if (track <= 0) {
    m_nBaseTrack = 0;
    m_nTrackOffset = 0;
  } else {
    m_nBaseTrack = track;
    m_nTrackOffset = (unsigned)(track - 1);
  }
}

// ---------------------------------------------------------------------------
// The road of a message

int CMidiRecorder::_PlaceInTime(FCMidi& message, unsigned long timeMs, MCTime& time) {
  // Turns the device's clock time into a place in the score, left in time, and returns 0 when the
  // message should not be recorded. Both locks are held to the end, so the map can't change
  // between the steps.
  TimeMapScope hold(m_pSequence);
  time.SetMSec((LONG)timeMs);
  time.SetMode(MCTime::kAbsolute);
  // By the map in force when the input came: the windows run ahead of what
  // sounds, and a jump or a tempo point they met moves the map later.
  const int countIn = m_pSequence->InputTime(time);
  const float allowance = m_pSequence->GetPreRecordAllowance().GetSeconds();
  // Lets in a player who is slightly early by moving the event onto the limit. With a limit of 10
  // s and an allowance of 0.25 s, 9.8 s becomes 10 s and 9.7 s is refused.
  auto allow = [&](float limit) {
    if (time.GetSeconds() + allowance >= limit) {
      time = MCTime(limit);
      return 1;
    }
    return 0;
  };
  if (countIn) {
    // The lead-in is taken off first; what then passes is put at the start location itself.
    time = MCTime(time.GetSeconds() - m_pSequence->GetLeadInTime().GetSeconds());
    MCTime location = m_pSequence->GetLocation();
    if (location == MCTime::TimeNull()) location = MCTime(0.0f);
    if (!allow(location.GetSeconds())) return 0;
  }
  if (m_pSequence->RecordRegionEnabled()) {
    MCTime start, end;
    m_pSequence->GetRecordRegion(start, end);
    if (time < start && !allow(start.GetSeconds())) return 0;
    // A note-off after the region is let through, since its note may have begun inside and still
    // needs its end.
    if (time >= end && !message.IsNoteOff()) return 0;
  }
  if (time.GetSeconds() < 0.0f && !allow(0.0f)) return 0;
  return 1;
}

// Filters a message, finds its time (from the step clock or from the time stamp), then its track
// and voice, and hands it to the score manager. A message refused on the way leaves m_lastTime and
// the modified state as they were.
void CMidiRecorder::RecordMidiChannelMessage(unsigned device, unsigned long message, unsigned long timeMs) {
  if (!m_pSequence || !m_pScoreMgr || !m_bActive) return;
  ECPerformance* performance = m_pSequence->GetPerformance();
  MCTime time = MCTime((float)timeMs / 1000.0f);
  MCTime duration = MCTime::TimeNull();
  FCMidi midi((DWORD)message);
  if (m_pInputFilter && midi.HasData() && m_pInputFilter->FilterEvent(midi)) return;
  const bool step = m_pSequence->TestState(CSequence::kStepRecording) != 0;
  if (step) {
    if (midi.HasData() && !midi.IsNote()) return;
    // The count of held keys marks out a chord. The first key opens an undo step and moves the
    // clock, further keys join at the same m_stepTime, and the release of the last key closes the
    // undo step.
    if (midi.IsNoteOn()) ++m_nHeldNotes;
    if (midi.IsNoteOff()) {
      m_nHeldNotes = std::max(0, m_nHeldNotes - 1);
      if (m_nHeldNotes == 0) MCCommandMgr::EndUndo(performance);
      return;
    }
    if (m_nHeldNotes == 1 || !midi.HasData()) {
      MCCommandMgr::BeginUndo(performance, CString("Add Note (step-record)"));
      // Read before the clock command is applied: the notes belong at the old position, and the
      // clock goes one step duration further.
      m_stepTime = m_pSequence->GetStepRecordTime();
      auto* clock = new CCAdvanceClock();
      clock->m_from = m_stepTime;
      clock->m_to = MCTime(m_stepTime.GetSeconds() + m_pSequence->GetStepRecordDuration().GetSeconds());
      clock->m_to.SetMode(MCTime::kNormalized);
      clock->SetSynchronous(1);
      clock->Apply(performance);
      // A message without data is a rest: the clock has moved, nothing is added, and its undo step
      // closes at once.
      if (!midi.HasData()) {
        MCCommandMgr::EndUndo(performance);
        return;
      }
    }
    time = m_stepTime;
    MCTime value = m_pSequence->GetStepRecordDuration();
    duration = ECNote::ScaleDuration(&value, 0);
    m_pSequence->_AddStepEntry(m_stepTime, (DWORD)message);
  } else {
    // Comes before placing this message: if its time is past the end of the last pass, the notes
    // held over from that pass must be closed first.
    _EndPassNotes(timeMs);
    if (!_PlaceInTime(midi, timeMs, time)) return;
  }
  const BYTE status = midi.GetStatusMSB();
  unsigned pitch = 0, velocity = 0;
  // Only note-on, note-off and key pressure carry a pitch. Other messages keep pitch 0 and so
  // follow the channel's lower half, given a split above 0.
  if (status == 0x90 || status == 0x80 || status == 0xA0) {
    pitch = midi.GetDataByte1();
    velocity = midi.GetDataByte2();
  }
  // Tested here because GetRealVoiceTrack reports no failure for a device without a route.
  if (_RoutingRecord(device) < 0) return;
  MCVoiceTrack word = GetRealVoiceTrack(device, midi.GetStatusLSB(), pitch);
  if (step) {
    if (SCMode::GetEventType() == 66)
      m_pScoreMgr->AddTupletEvent(time, word, midi, device, duration);
    else
      m_pScoreMgr->AddMidiEvent(time, word, midi, device, duration);
  } else {
    // Only messages other than notes are quantized at this point; notes go on with their time as
    // placed.
    if (!midi.IsNote() && m_quantize.IsEnabled()) m_quantize.QuantizeEvent(midi, time, word);
    // Its own notification unless the caller's batch is open.
    const bool own = performance && !performance->GetCommandMgr().GetNotifyMode();
    if (own) MCCommandMgr::BeginNotify(performance);
    m_pScoreMgr->AddMidiEvent(time, word, midi, device, duration);
    if (own) MCCommandMgr::EndNotify(performance);
    m_pSequence->GetMeterLevelMgr()->SetMeterLevel(TrackOf(word), velocity, 0);
  }
  _SetModified();
  m_lastTime = time;
}

// Takes a message that starts with 0xF0 and has at least two bytes. It follows the road of
// real-time channel input, but without input filter, quantizing or meter.
void CMidiRecorder::RecordSysExMessage(unsigned device, const BYTE* bytes, int length, unsigned long timeMs) {
  if (!m_pSequence || !m_pScoreMgr || !m_bActive || !bytes || length < 2 || bytes[0] != 0xF0) return;
  // Step recording takes notes only.
  if (m_pSequence->TestState(CSequence::kStepRecording)) return;
  _EndPassNotes(timeMs);
  FCMidiSysEx midi;
  midi.SetSysExBuf(const_cast<unsigned char*>(bytes), (unsigned)length, 1);
  MCTime time;
  if (!_PlaceInTime(midi, timeMs, time)) return;
  if (_RoutingRecord(device) < 0) return;
  // A system exclusive message has no channel or pitch, so it takes the route of channel 0 at
  // pitch 0.
  MCVoiceTrack word = GetRealVoiceTrack(device, 0, 0);
  MCTime duration = MCTime::TimeNull();
  m_pScoreMgr->AddMidiEvent(time, word, midi, device, duration);
  _SetModified();
  m_lastTime = time;
}

// The zero message has no data, which step recording takes as a rest.
void CMidiRecorder::StepRecordRest() { RecordMidiChannelMessage(0, 0, 0); }

// Sends the command once for a recording, at the first event that is added; Stop clears the flag
// for the next one.
void CMidiRecorder::_SetModified() {
  if (m_bModifiedSent || !m_pSequence || !m_pSequence->GetPerformance()) return;
  m_bModifiedSent = 1;
  (new SCFile(1306))->Apply(m_pSequence->GetPerformance());
}

// The later of the last recorded event and the play clock, so held notes can end where the sound
// has got to. When the engine is not running, the last event alone decides.
MCTime CMidiRecorder::_TimeReached() {
  MCTime reached = m_lastTime;
  if (!m_pSequence) return reached;
  TimeMapScope hold(m_pSequence);
  if (CPortlane* portlane = CPortlane::GetPortlane()) {
    if (m_pSequence->TestState(CSequence::kPlaying | CSequence::kRecording | CSequence::kStopping)) {
      MCTime now;
      now.SetMSec((LONG)portlane->GetElapsedPlayTime());
      now.SetMode(MCTime::kAbsolute);
      // The clock gives absolute time; it must be brought to the score's time before it can be
      // compared with m_lastTime.
      m_pSequence->NormalizeTime(now);
      if (now > reached) reached = now;
    }
  }
  return reached;
}

// The order matters: waiting input is placed first, as it may hold the note-offs. Notes left from
// a finished pass then end at that pass's end, and whatever is still held ends at the time
// reached.
void CMidiRecorder::Pause() {
  DeliverReceived(-1);
  if (CPortlane* portlane = CPortlane::GetPortlane()) _EndPassNotes(portlane->GetElapsedPlayTime());
  m_bPassNotesDue = 0;
  if (m_pScoreMgr) m_pScoreMgr->ClosePendingNotes(_TimeReached());
}
