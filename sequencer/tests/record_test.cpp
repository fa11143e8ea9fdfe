// MIDI recording: the routing table, each message's road into elements of
// the score, the tracks a recording prepares, step recording, and recording
// from the in-process loop device while the engine plays (held notes, loop
// passes, new tracks, replacing, a flood of input and stops during it).
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/MCStateMgr.h"
#include "platform/debug.h"
#include "platform/media_testing.h"
#include "play_fixture.h"
#include "seq_fixtures.h"
#include "sequencer/CMidiRecorder.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/SCSequence.h"

namespace record_test {

using namespace playtest;

namespace {

void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

template <class F>
bool WaitFor(F condition, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    Pump();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::mutex g_traceMutex;
std::vector<std::string> g_trace;
void KeepTrace(const char* text) {
  std::lock_guard<std::mutex> hold(g_traceMutex);
  g_trace.push_back(text);
}

// One recorded note as the score holds it.
struct NoteSeen {
  float time;
  float duration;
  int key;
  int velocity;
  int voice;
};

// One recorded MIDI point: its kind, controller (or 0) and value.
struct PointSeen {
  float time;
  int kind;
  int controller;
  float value;
};

// The engine's loop-pass count, as the transport sets it.
class LoopCount : public PlaySequence {
 public:
  static void Set(PlaySequence& seq, int passes) { static_cast<LoopCount&>(seq).m_nRecordLoopCount = passes; }
};

}  // namespace

class Recording : public Score {
 protected:
  seqtest::ProfileFolder profile;
  void SetUp() override {
    Score::SetUp();
    perf->AddStateHandler(&Recording::OnState, this);
    ECPerformance::SetActivePerformance(perf);
    recorder = seq.GetMidiRecorder();
    score = seq.GetMidiScoreMgr();
  }
  void TearDown() override {
    if (seq.TestState(CSequence::kRecordGroup & ~CSequence::kRecordIdle)) seq.Stop(0);
    recorder->Stop();
    Pump();
    // A state posted later (a device thread's) must not reach this fixture.
    perf->RemoveStateHandlers();
    ECPerformance::SetActivePerformance(nullptr);
    Score::TearDown();
  }
  static int OnState(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<Recording*>(user);
    auto* state = static_cast<SCBase*>(data);
    self->codes.push_back(state->GetCode());
    if (auto* track = dynamic_cast<SCTrack*>(state)) {
      if (state->GetCode() == 3404) {
        self->on.clear();
        self->off.clear();
        for (POSITION p = track->GetOnList().GetHeadPosition(); p;) self->on.push_back(track->GetOnList().GetNext(p));
        for (POSITION p = track->GetOffList().GetHeadPosition(); p;)
          self->off.push_back(track->GetOffList().GetNext(p));
      }
      if (state->GetCode() == 3405) {
        self->muted.clear();
        for (POSITION p = track->GetMuteList().GetHeadPosition(); p;)
          self->muted.push_back(track->GetMuteList().GetNext(p));
      }
    }
    self->seq.OnUpdate(state->GetCode(), state);
    return 0;
  }
  // A file's message at `at` seconds on track 1, added as the open adds it.
  void AddFileMessage(float at, DWORD message) {
    MCTime time(at);
    FCMidi midi(message);
    score->AddMidiEvent(time, MCVoiceTrack(0, 1), midi, 0, fileOpen);
  }
  MCTime fileOpen = MCTime::TimeNull();
  // The engine records in real time (without playing); the recorder is prepared.
  void StartRecording() {
    seq._ClearState(CSequence::kRecordGroup);
    seq._AddState(CSequence::kRecording);
    Prepare();
  }
  // The arm and mute states are posted: taken before the test reads them.
  void Prepare() {
    recorder->PrepareToRecord();
    Pump();
  }
  void StopRecorder() {
    recorder->Stop();
    Pump();
  }
  void Message(DWORD msg, DWORD ms, unsigned device = 0) { recorder->RecordMidiChannelMessage(device, msg, ms); }
  ECStaff* Staff(int track) { return dynamic_cast<ECStaff*>(conductor->GetTrack(1, track, 0)); }
  int Tracks() { return conductor->GetMaxTrackNumber(1); }
  std::vector<NoteSeen> Notes(int track) {
    std::vector<NoteSeen> out;
    ECStaff* staff = Staff(track);
    if (!staff) return out;
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(staff);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* note = find.GetEvents().GetNext(pos);
      auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
      out.push_back(NoteSeen{note->GetTime()->GetSeconds(), note->GetDuration()->GetSeconds(),
                             data ? data->GetNoteOnData().GetDataByte1() : -1,
                             data ? data->GetNoteOnData().GetDataByte2() : -1, note->GetVoice()});
    }
    std::stable_sort(out.begin(), out.end(), [](const NoteSeen& a, const NoteSeen& b) {
      return a.time < b.time || (a.time == b.time && a.key < b.key);
    });
    return out;
  }
  std::vector<PointSeen> Points(int track) {
    std::vector<PointSeen> out;
    ECStaff* staff = Staff(track);
    if (!staff) return out;
    ACFindEvents find(8);
    for (int id : {10, 18, 21, 41, 43, 45, 47, 49}) find.AddEvtType(id);
    find.Apply(staff);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* point = dynamic_cast<ECEnvPoint*>(find.GetEvents().GetNext(pos));
      if (!point) continue;
      auto* control = dynamic_cast<ECControlChange*>(point);
      out.push_back(PointSeen{point->GetTime()->GetSeconds(), point->GetEventId(),
                              control ? control->GetControllerNum() : 0, point->GetValue()});
    }
    std::stable_sort(out.begin(), out.end(), [](const PointSeen& a, const PointSeen& b) { return a.time < b.time; });
    return out;
  }
  // A note element on the track at the time (the staff made when missing).
  void NoteOn(int track, float time) {
    ECNote* note = new ECNote(MCTime(time), MCTime(0.5f));
    note->SetVoiceTrack(0, track);
    MCTime t(time);
    note->SetTime(&t);
    ECMeasure* measure = conductor->GetMeasure(track, t, 1, 1);
    ASSERT_NE(measure, nullptr);
    measure->AddChild(note, 1);
  }

  CMidiRecorder* recorder = nullptr;
  CMidiScoreMgr* score = nullptr;
  std::vector<int> codes;
  std::vector<int> on, off, muted;
};

// ---------------------------------------------------------------------------
// Routing

TEST_F(Recording, RoutingByConfiguration) {
  struct Case {
    int config;
    unsigned channel, pitch;
    unsigned voice, track;
  };
  // Tracks are relative to the base track (1).
  const Case cases[] = {
      {0, 0, 60, 0, 1}, {0, 9, 30, 0, 1}, {1, 0, 60, 0, 1}, {1, 5, 60, 0, 2047}, {2, 0, 59, 0, 2}, {2, 0, 60, 0, 1},
      {3, 3, 59, 1, 1}, {3, 3, 60, 0, 1}, {4, 0, 60, 0, 1}, {4, 7, 60, 0, 8},    {5, 0, 60, 0, 1}, {5, 1, 60, 0, 1},
      {5, 2, 60, 1, 1}, {5, 6, 60, 5, 1}, {5, 7, 60, 0, 2}, {6, 4, 60, 0, 1},
  };
  for (const Case& c : cases) {
    recorder->SetRecordConfig(c.config);
    MCVoiceTrack word = recorder->GetBaseVoiceTrack(0, c.channel, c.pitch);
    EXPECT_EQ(word.GetVoice(), c.voice) << c.config << " ch" << c.channel;
    EXPECT_EQ((word.GetValue() >> 4) & 0x7FFu, c.track) << c.config << " ch" << c.channel;
  }
  // A word is written only inside the table.
  recorder->SetRecordConfig(0);
  recorder->SetBaseVoiceTrack(MCVoiceTrack(2, 3), 0, 4, 1);
  recorder->SetBaseVoiceTrack(MCVoiceTrack(2, 3), 9, 4, 1);
  recorder->SetBaseVoiceTrack(MCVoiceTrack(2, 3), 0, 16, 1);
  EXPECT_EQ(recorder->GetBaseVoiceTrack(0, 4, 60).GetValue(), MCVoiceTrack(2, 3).GetValue());
  EXPECT_EQ(recorder->GetBaseVoiceTrack(0, 4, 59).GetValue(), MCVoiceTrack(0, 1).GetValue());
}

// Pitch Split (B) onto a staff of type 1: low notes into voice 4; a voice
// offset of 5 gives 5 and 7 (capped). The split key is read at each lookup.
TEST_F(Recording, SplitVoicesGrandStaffAndVoiceOffset) {
  recorder->SetRecordConfig(3);
  staffElement->SetStaffType(1);
  StartRecording();
  EXPECT_EQ(recorder->IsGrandStaff(), 1);
  EXPECT_EQ(recorder->GetRealVoiceTrack(0, 0, 59).GetVoice(), 4u);
  EXPECT_EQ(recorder->GetRealVoiceTrack(0, 0, 60).GetVoice(), 0u);
  recorder->SetVoiceOffset(5);
  EXPECT_EQ(recorder->GetRealVoiceTrack(0, 0, 60).GetVoice(), 5u);
  EXPECT_EQ(recorder->GetRealVoiceTrack(0, 0, 59).GetVoice(), 7u);
  recorder->SetSplitPitch(50);
  EXPECT_EQ(recorder->GetRealVoiceTrack(0, 0, 55).GetVoice(), 5u);
}

// Input from a device beyond the table is dropped with a trace line; it
// neither reads nor writes outside the table.
TEST_F(Recording, ADeviceBeyondTheTableIsDroppedWithATraceLine) {
  recorder->SetRecordConfig(1);
  StartRecording();
  ASSERT_EQ(recorder->GetDeviceCount(), 1);
  g_trace.clear();
  PfTraceHook previous = PfSetTraceHook(&KeepTrace);
  Message(0x643C95, 0, 7);
  Message(0x643C95, 0, 70000);
  PfSetTraceHook(previous);
  EXPECT_TRUE(Notes(1).empty());
  EXPECT_EQ(Tracks(), 1);
  bool traced = false;
  for (const std::string& line : g_trace) traced |= line.find("beyond") != std::string::npos;
  EXPECT_TRUE(traced);
}

// The queue from the device threads is bounded: a device thread that
// outruns the interface thread never waits, what does not fit is counted as
// lost, and what fitted is all handled, on the interface thread only.
TEST_F(Recording, TheInputQueueIsBoundedAndNeverMakesADeviceThreadWait) {
  StartRecording();
  const int extra = 10;
  std::thread device([&] {
    CMDEventData event;
    event.SetMidiData(0x003C80);  // a note-off that ends nothing
    for (int i = 0; i < CMidiRecorder::kQueueCapacity + extra; ++i) recorder->Receive(&event);
  });
  device.join();  // returns without this thread having handled anything
  EXPECT_EQ(recorder->GetQueuedCount(), (int)CMidiRecorder::kQueueCapacity);
  EXPECT_EQ(recorder->GetDroppedCount(), extra);
  const long handled = recorder->GetHandledCount();
  ASSERT_TRUE(WaitFor([&] { return recorder->GetQueuedCount() == 0; }));
  EXPECT_EQ(recorder->GetHandledCount() - handled, (long)CMidiRecorder::kQueueCapacity);
  EXPECT_EQ(recorder->GetHandlerThread(), GetCurrentThreadId());
  // A message that is neither a channel message nor system exclusive is not taken.
  CMDEventData wave;
  EXPECT_EQ(recorder->Receive(&wave), 0);
}

namespace {

// A view that runs a message loop while it takes the first notice of the
// recorded input (as one showing a message box does), with more input
// arriving meanwhile.
struct PumpingView {
  CMidiRecorder* recorder = nullptr;
  int calls = 0;
  static int OnState(ECBase*, int, void*, void* user) {
    auto* self = static_cast<PumpingView*>(user);
    if (!self->recorder || self->calls++ > 0) return 0;
    CMDEventData event;
    event.SetMidiData(0x643E90);
    event.SetTimeStamp(1200);
    self->recorder->Receive(&event);
    Pump();
    return 0;
  }
};

}  // namespace

// The loop's dispatch of the notice cannot enter the queue while it is being
// handled: the input waiting is still handled once the handling ends.
TEST_F(Recording, InputThatCameWhileAViewPumpedIsHandled) {
  StartRecording();
  static PumpingView view;  // outlives the test: states come until the fixture ends
  view = PumpingView{recorder, 0};
  perf->AddStateHandler(&PumpingView::OnState, &view);
  const long handled = recorder->GetHandledCount();
  CMDEventData event;
  event.SetMidiData(0x643C90);
  event.SetTimeStamp(1000);
  ASSERT_EQ(recorder->Receive(&event), 1);
  EXPECT_TRUE(WaitFor([&] { return recorder->GetQueuedCount() == 0; }, 3000));
  view.recorder = nullptr;
  EXPECT_EQ(recorder->GetHandledCount() - handled, 2);
  StopRecorder();
  EXPECT_EQ(Notes(1).size(), 2u);
}

// ---------------------------------------------------------------------------
// Messages into elements

// Notes, a chord and its ends, controllers, pedal, program: element by
// element with what was sent, at their times (60 quarters a minute).
TEST_F(Recording, EachMessageBecomesItsElementAtItsTime) {
  StartRecording();
  Message(0x643C90, 1000);  // C4 on
  Message(0x503090, 1000);  // chord
  Message(0x503790, 1000);
  Message(0x003C80, 1500);
  Message(0x004080, 1750);
  Message(0x004037, 2000);  // a running-status note-on of velocity 0: ends G
  Message(0x003790, 2000);
  Message(0x7F40B0, 2200);  // pedal down
  Message(0x5007B0, 2300);  // volume
  Message(0x2001B0, 2400);  // modulation
  Message(0x0005C0, 2500);  // program 5
  Message(0x0040B0, 2600);  // pedal up
  Message(0x003080, 2000);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_FLOAT_EQ(notes[0].time, 1.0f);
  EXPECT_EQ(notes[0].key, 0x30);
  EXPECT_FLOAT_EQ(notes[0].duration, 1.0f);
  EXPECT_EQ(notes[1].key, 0x37);
  EXPECT_FLOAT_EQ(notes[1].duration, 1.0f);
  EXPECT_EQ(notes[1].velocity, 0x50);
  EXPECT_EQ(notes[2].key, 0x3C);
  EXPECT_FLOAT_EQ(notes[2].duration, 0.5f);
  EXPECT_EQ(notes[2].velocity, 0x64);
  const std::vector<PointSeen> points = Points(1);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[0].kind, 43);
  EXPECT_FLOAT_EQ(points[0].time, 2.2f);
  EXPECT_FLOAT_EQ(points[1].time, 2.3f);
  EXPECT_FLOAT_EQ(points[1].value, 80.0f);
  EXPECT_EQ(points[2].controller, 1);
  EXPECT_EQ(points[3].kind, 49);
  EXPECT_FLOAT_EQ(points[4].time, 2.6f);
  EXPECT_FLOAT_EQ(points[4].value, 0.0f);
  // The document was marked modified once.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1306), 1);
}

TEST_F(Recording, PendingNotes) {
  StartRecording();
  // A note-off at the time of its note-on: 0.1 beat.
  Message(0x643C90, 1000);
  Message(0x003C80, 1000);
  // Two note-ons of one key: the second replaces the first, which keeps
  // the length it was made with.
  Message(0x644090, 2000);
  Message(0x644090, 2500);
  Message(0x004080, 3000);
  // A note-off from another device finds nothing; its own ends it.
  Message(0x644390, 4000, 0);
  EXPECT_EQ(score->GetPendingNoteCount(), 1);
  std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_FLOAT_EQ(notes[0].duration, 0.1f);
  EXPECT_FLOAT_EQ(notes[2].time, 2.5f);
  EXPECT_FLOAT_EQ(notes[2].duration, 0.5f);
  ECNote probe;
  EXPECT_FLOAT_EQ(notes[1].duration, probe.GetDuration()->GetSeconds());
  Message(0x004380, 4500, 0);
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  EXPECT_FLOAT_EQ(Notes(1)[3].duration, 0.5f);
}

// A note whose add is refused is never pending, and a pending note that
// leaves the score before its note-off is ended safely (the wait holds a
// reference on it).
TEST_F(Recording, APendingNoteIsHeldByReferenceAndOnlyOnceAdded) {
  StartRecording();
  // Track 2047: no parent, the add is refused.
  FCMidi on(0x643C90u);
  MCTime at(1.0f), open = MCTime::TimeNull();
  EXPECT_EQ(score->AddMidiEvent(at, MCVoiceTrack(0, 2047), on, 0, open), nullptr);
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  FCMidi off(0x003C80u);
  MCTime later(1.5f);
  EXPECT_EQ(score->AddMidiEvent(later, MCVoiceTrack(0, 1), off, 0, open), nullptr);
  EXPECT_TRUE(Notes(1).empty());
  // A note that an undo takes out of the score while it is held.
  MCCommandMgr::BeginUndo(perf, CString("take"));
  Message(0x644090, 2000);
  MCCommandMgr::EndUndo(perf);
  ASSERT_EQ(Notes(1).size(), 1u);
  ASSERT_EQ(score->GetPendingNoteCount(), 1);
  perf->GetCommandMgr().Undo(1);
  EXPECT_TRUE(Notes(1).empty());
  Message(0x004080, 3000);  // ends the held element outside the score
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  EXPECT_TRUE(Notes(1).empty());
  perf->GetCommandMgr().Redo(1);
  ASSERT_EQ(Notes(1).size(), 1u);
}

// During the count-in (allowance 0.5), 0.4 beats before the location is
// recorded at the location and 0.6 before is dropped. A note-off after the
// record region's end still ends its note; a note-on there is dropped.
TEST_F(Recording, CountInAllowanceAndTheRecordRegion) {
  MCTime location(4.0f);
  seq.GetLocation() = location;
  seq.SetPreRecordAllowance(MCTime(0.5f));
  seq.SetLeadInLength(0.0f);
  seq._ClearState(CSequence::kRecordGroup);
  seq._AddState(CSequence::kRecordLeadInState);
  recorder->PrepareToRecord();
  Message(0x643C90, 3600);
  Message(0x003C80, 3700);
  Message(0x644090, 3400);
  std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_FLOAT_EQ(notes[0].time, 4.0f);
  seq._ClearState(CSequence::kRecordGroup);
  seq._AddState(CSequence::kRecording);
  MCTime start(5.0f), end(6.0f);
  seq.EnableRecordRegion(1);
  seq.SetRecordRegion(start, end);
  Message(0x643E90, 5500);
  Message(0x003E80, 6500);
  Message(0x644190, 6200);
  Message(0x644290, 4000);  // before the start by more than the allowance
  notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].key, 0x3E);
  EXPECT_FLOAT_EQ(notes[1].duration, 1.0f);
  seq.EnableRecordRegion(0);
}

// Poly mode: the first note on channel 5 makes track max+1 (named, its
// voices on the input's device and channel); the next note on channel 5
// goes to that track.
TEST_F(Recording, PolyModeMakesATrackPerChannelOnFirstUse) {
  recorder->SetRecordConfig(1);
  StartRecording();
  Message(0x643C90, 1000);
  Message(0x643C95, 1100);
  Message(0x003C85, 1200);
  Message(0x644095, 1300);
  Message(0x004085, 1400);
  Message(0x003C80, 1500);
  Pump();
  ASSERT_EQ(Tracks(), 2);
  EXPECT_EQ(Notes(1).size(), 1u);
  EXPECT_EQ(Notes(2).size(), 2u);
  auto* data = dynamic_cast<DCsqTrack*>(Staff(2)->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetVoiceMap(0)->GetChannel(), 5u);
  EXPECT_EQ(data->GetVoiceMap(7)->GetDevice(), 0u);
  ASSERT_NE(data->GetTrackName(), nullptr);
  EXPECT_EQ(std::string(data->GetTrackName()->GetText().c_str()), "Track 2");
}

// A system-exclusive message becomes a system message whose engine data
// keeps the bytes.
TEST_F(Recording, SystemExclusiveBecomesASystemMessage) {
  StartRecording();
  const BYTE bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  recorder->RecordSysExMessage(0, bytes, (int)sizeof(bytes), 1500);
  ACFindEvents find(1);
  find.AddEvtType(56);
  find.Apply(conductor);
  ASSERT_EQ(find.GetEventCount(), 1);
  ECBase* message = find.GetEvents().GetHead();
  EXPECT_FLOAT_EQ(message->GetTime()->GetSeconds(), 1.5f);
  auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetSysExData().GetSysExBufLength(), sizeof(bytes));
  EXPECT_EQ(data->GetSysExData().GetSysExBuf()[6], 0x7E);
}

// The meta events of a MIDI file, without a device.
TEST_F(Recording, MetaEventsOfAFile) {
  score->SetFileLoading(1);
  MCTime zero(0.0f), two(2.0f), four(4.0f);
  const unsigned char marker[] = "Part 2", cue[] = "intro", name[] = "Lead";
  auto text = [&](MCTime& t, int track, const unsigned char* s, int meta) {
    ECBase* e = score->AddTextEvent(t, MCVoiceTrack(0, (unsigned)track), s, (int)strlen((const char*)s), meta);
    return e ? (int)static_cast<ECText*>(e)->GetTextType() : -1;
  };
  EXPECT_EQ(text(zero, 1, marker, 6), 14);
  EXPECT_EQ(text(two, 1, cue, 6), 15);
  EXPECT_EQ(text(zero, 0, name, 3), 8);
  EXPECT_EQ(text(two, 1, name, 3), 3);
  EXPECT_EQ(text(two, 1, cue, 7), 6);
  // The first tempo of the envelope is an anchor head; later ones are not.
  ECBase* first = score->AddTempoEvent(zero, MCVoiceTrack(14, 0), 90.0f, 1.0f);
  ECBase* second = score->AddTempoEvent(four, MCVoiceTrack(14, 0), 120.0f, 1.0f);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(static_cast<ECEnvPoint*>(first)->IsAnchorHead());
  EXPECT_FALSE(static_cast<ECEnvPoint*>(second)->IsAnchorHead());
  // A key once per time; a meter only on the bar grid.
  EXPECT_NE(score->AddKeySignature(zero, MCVoiceTrack(0, 1), 2, 0, 0), nullptr);
  EXPECT_EQ(score->AddKeySignature(zero, MCVoiceTrack(0, 1), 3, 0, 0), nullptr);
  EXPECT_EQ(score->AddKeySignature(zero, MCVoiceTrack(0, 9), 3, 0, 0), nullptr);
  EXPECT_NE(score->AddMeterEvent(zero, MCVoiceTrack(14, 0), 3, 4), nullptr);
  MCTime offGrid(5.0f), onGrid(6.0f);
  EXPECT_EQ(score->AddMeterEvent(offGrid, MCVoiceTrack(14, 0), 2, 4), nullptr);
  EXPECT_NE(score->AddMeterEvent(onGrid, MCVoiceTrack(14, 0), 2, 4), nullptr);
  // Notes from decoded events end at their note-offs.
  FCMidi on(0x643C90u), noteOff(0x003C80u);
  MCTime open = MCTime::TimeNull(), at(1.0f), end(2.5f);
  ASSERT_NE(score->AddMidiEvent(at, MCVoiceTrack(0, 1), on, 0, open), nullptr);
  EXPECT_EQ(score->AddMidiEvent(end, MCVoiceTrack(0, 1), noteOff, 0, open), nullptr);
  ASSERT_EQ(Notes(1).size(), 1u);
  EXPECT_FLOAT_EQ(Notes(1)[0].duration, 1.5f);
  score->SetFileLoading(0);
}

// The values a file gives at one time play in the file's order, whatever
// order their envelopes were made in; recorded values keep the envelopes'.
TEST_F(Recording, AFilesValuesOfOneTimePlayInTheFilesOrder) {
  MCTime zero(0.0f), one(1.0f), open = MCTime::TimeNull();
  auto add = [&](MCTime& at, DWORD message) {
    FCMidi midi(message);
    ASSERT_NE(score->AddMidiEvent(at, MCVoiceTrack(0, 1), midi, 0, open), nullptr) << std::hex << message;
  };
  score->SetFileLoading(1);
  add(zero, Msg(0xB0, 7, 100));
  add(zero, Msg(0xB0, 10, 30));
  add(zero, Msg(0xC0, 5));
  add(one, Msg(0xB0, 10, 90));
  add(one, Msg(0xE0, 0, 70));
  add(one, Msg(0xC0, 6));
  add(one, Msg(0xB0, 7, 80));
  score->SetFileLoading(0);
  // Played in at 2: the envelopes' order.
  MCTime two(2.0f);
  add(two, Msg(0xB0, 10, 20));
  add(two, Msg(0xB0, 7, 40));
  Ready();
  seq.Start(0.0f);
  std::vector<Out> at;
  for (const Out& out : seq.Window(0, 2500))
    if (out.ms > 0) at.push_back(out);
  // A program goes with its bank select.
  EXPECT_EQ(at, (std::vector<Out>{{1000, 1, Msg(0xB2, 10, 90)},
                                  {1000, 1, Msg(0xE2, 0, 70)},
                                  {1000, 1, Msg(0xB2, 0, 0)},
                                  {1000, 1, Msg(0xB2, 32, 0)},
                                  {1000, 1, Msg(0xC2, 6)},
                                  {1000, 1, Msg(0xB2, 7, 80)},
                                  {2000, 1, Msg(0xB2, 7, 40)},
                                  {2000, 1, Msg(0xB2, 10, 20)}}));
}

// A file's notes of one key, overlapping, end first in, first out however
// often the key comes back; a note ending past the measures makes them reach
// its end, and one inside them adds none.
TEST_F(Recording, AFilesNotesOfOneKeyEndInTurnAndReachTheirMeasures) {
  auto add = [&](float at, DWORD message) { AddFileMessage(at, message); };
  score->SetFileLoading(1);
  add(0.0f, Msg(0x90, 60, 1));
  add(40.0f, Msg(0x80, 60, 0));
  EXPECT_FLOAT_EQ(conductor->GetMaxMeasureEndTime().GetSeconds(), 40.0f);
  const int kRounds = 150;  // more notes of the key than a queue block holds
  for (int i = 0; i < kRounds; ++i) {
    const float at = 40.0f + i;
    add(at, Msg(0x90, 60, 10));
    add(at + 0.25f, Msg(0x90, 60, 20));
    add(at + 0.5f, Msg(0x80, 60, 0));
    add(at + 0.75f, Msg(0x80, 60, 0));
  }
  add(200.0f, Msg(0x90, 62, 30));
  add(201.0f, Msg(0x80, 62, 0));
  const float end = conductor->GetMaxMeasureEndTime().GetSeconds();
  add(202.0f, Msg(0x90, 62, 30));
  add(end - 0.5f, Msg(0x80, 62, 0));
  EXPECT_FLOAT_EQ(conductor->GetMaxMeasureEndTime().GetSeconds(), end);
  score->SetFileLoading(0);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u * kRounds + 3u);
  EXPECT_FLOAT_EQ(notes[0].duration, 40.0f);
  for (size_t i = 1; i <= 2u * kRounds; ++i) EXPECT_FLOAT_EQ(notes[i].duration, 0.5f) << "note " << i;
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
}

// A file's note sounds up to its end: one ending on the measures' end adds
// no measure, one ending the least bit after it does.
TEST_F(Recording, AFilesNoteEndingOnTheMeasuresEndAddsNoMeasure) {
  auto add = [&](float at, DWORD message) { AddFileMessage(at, message); };
  score->SetFileLoading(1);
  add(0.0f, Msg(0x90, 60, 10));
  add(1.0f, Msg(0x80, 60, 0));
  const float end = conductor->GetMaxMeasureEndTime().GetSeconds();
  ASSERT_GT(end, 1.0f);
  add(1.0f, Msg(0x90, 61, 10));
  add(end, Msg(0x80, 61, 0));
  EXPECT_EQ(conductor->GetMaxMeasureEndTime().GetSeconds(), end);
  add(2.0f, Msg(0x90, 62, 10));
  add(std::nextafter(end, FLT_MAX), Msg(0x80, 62, 0));
  EXPECT_GT(conductor->GetMaxMeasureEndTime().GetSeconds(), end);
  score->SetFileLoading(0);
}

// A file's notes go to the measure the conductor's look-up finds at their
// time, which the search of a track's notes starts from its last note's:
// notes going on and back in time, other tracks between them, and a meter
// that moves the later measures' starts after the first notes.
TEST_F(Recording, AFilesNotesGoToTheMeasuresOfTheirTimes) {
  MCTime open = MCTime::TimeNull();
  std::vector<ECBase*> added;
  auto add = [&](float at, int track, int key) {
    MCTime time(at), end(at + 0.25f);
    FCMidi on(Msg(0x90, key, 64)), off(Msg(0x80, key, 0));
    added.push_back(score->AddMidiEvent(time, MCVoiceTrack(0, (unsigned)track), on, 0, open));
    score->AddMidiEvent(end, MCVoiceTrack(0, (unsigned)track), off, 0, open);
  };
  score->SetFileLoading(1);
  add(0.5f, 1, 60);
  add(3.5f, 1, 61);
  add(4.0f, 1, 62);
  add(1.0f, 2, 63);
  add(9.0f, 1, 64);
  MCTime bar(4.0f);
  ASSERT_NE(score->AddMeterEvent(bar, MCVoiceTrack(14, 0), 3, 4), nullptr);
  add(6.5f, 1, 65);
  add(7.0f, 1, 66);
  add(10.0f, 1, 67);
  add(2.0f, 1, 68);
  add(7.5f, 2, 69);
  add(13.0f, 1, 70);
  score->SetFileLoading(0);
  for (ECBase* note : added) {
    ASSERT_NE(note, nullptr);
    ASSERT_FALSE(note->GetParents().IsEmpty());
    ECBase* measure = note->GetParents().GetHead();
    MCTime at = *note->GetTime();
    EXPECT_EQ(measure, static_cast<ECBase*>(conductor->GetMeasure(note->GetTrack(), at, 0, 1))) << at.GetSeconds();
    EXPECT_FALSE(at < *measure->GetTime()) << at.GetSeconds();
  }
}

// While recording, measures grow in blocks of 10.
TEST_F(Recording, MeasuresGrowInBlocksOfTenWhileRecording) {
  MCTime eight(31.9f);
  conductor->GetMeasure(0, eight, 1, 1);
  const int before = conductor->GetMaxMeasureNumber();
  StartRecording();
  MCTime at(41.0f);
  score->CapMeasures(at);
  const int after = conductor->GetMaxMeasureNumber();
  EXPECT_GT(after, 11);
  EXPECT_GE(after - before, 10);
}

// ---------------------------------------------------------------------------
// Track preparation

// Tracks 1-3 hold notes, 4 is empty: Omni Mode records onto 4, and the arm
// state names 4 on and 1-3 off.
TEST_F(Recording, TheBaseTrackIsTheFirstEmptyOne) {
  for (int t = 1; t <= 3; ++t) NoteOn(t, 0.0f);
  conductor->GetTrack(1, 4, 1);
  StartRecording();
  EXPECT_EQ(recorder->GetBaseTrack(), 4);
  EXPECT_EQ(on, (std::vector<int>{4}));
  EXPECT_EQ(off, (std::vector<int>{1, 2, 3}));
  Message(0x643C90, 1000);
  Message(0x003C80, 2000);
  EXPECT_EQ(Notes(4).size(), 1u);
  EXPECT_EQ(Notes(1).size(), 1u);
}

// Pitch Split (A): two empty tracks are used as they are; an empty first
// and a full second track get one new track at position 2; with every track
// full, two are appended and each is named.
TEST_F(Recording, PitchSplitTracks) {
  recorder->SetRecordConfig(2);
  conductor->GetTrack(1, 2, 1);
  NoteOn(3, 0.0f);
  StartRecording();
  EXPECT_EQ(recorder->GetBaseTrack(), 1);
  EXPECT_EQ(recorder->GetLastTrack(), 2);
  EXPECT_EQ(Tracks(), 3);
  Message(0x643B90, 1000);  // below the split: base + 1
  Message(0x643C90, 1000);
  Message(0x003B80, 2000);
  Message(0x003C80, 2000);
  EXPECT_EQ(Notes(2).size(), 1u);
  EXPECT_EQ(Notes(2)[0].key, 0x3B);
  EXPECT_EQ(Notes(1)[0].key, 0x3C);
  StopRecorder();
  // Now 1-3 hold notes: two tracks are appended.
  Prepare();
  EXPECT_EQ(Tracks(), 5);
  EXPECT_EQ(recorder->GetBaseTrack(), 4);
  for (int t = 4; t <= 5; ++t) {
    auto* data = dynamic_cast<DCsqTrack*>(Staff(t)->GetData(0, 0));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetTrackName(), nullptr);
    EXPECT_EQ(std::string(data->GetTrackName()->GetText().c_str()), "Track " + std::to_string(t));
  }
}

TEST_F(Recording, PitchSplitInsertsBeforeAFullTrack) {
  recorder->SetRecordConfig(2);
  NoteOn(2, 0.0f);
  StartRecording();
  EXPECT_EQ(recorder->GetBaseTrack(), 1);
  ASSERT_EQ(Tracks(), 3);
  EXPECT_TRUE(Notes(2).empty());
  EXPECT_EQ(Notes(3).size(), 1u);
}

// An armed track keeps its notes and is recorded onto; replacing clears
// its notes and points in the range from the location first.
TEST_F(Recording, AnArmedTrackAndReplacing) {
  for (int t = 2; t <= 5; ++t) conductor->GetTrack(1, t, 1);
  NoteOn(5, 1.0f);
  NoteOn(5, 6.0f);
  recorder->SelectBaseRecordingTrack(5);
  StartRecording();
  EXPECT_EQ(recorder->GetBaseTrack(), 5);
  EXPECT_EQ(Notes(5).size(), 2u);
  StopRecorder();
  MCTime location(4.0f);
  seq.GetLocation() = location;
  seq.EnableRecordReplace(1);
  recorder->SelectBaseRecordingTrack(5);
  Prepare();
  ASSERT_EQ(Notes(5).size(), 1u);
  EXPECT_FLOAT_EQ(Notes(5)[0].time, 1.0f);
  seq.EnableRecordReplace(0);
}

// Loop passes: without "same track" and with auto-mute, the previous pass's
// tracks are muted and the next empty ones recorded onto; with "same track"
// and replacing, the recorded tracks are cleared and no other.
TEST_F(Recording, LoopPasses) {
  seq.EnableLoopRecordSameTrack(0);
  seq.EnableLoopRecordAutoMute(1);
  conductor->GetTrack(1, 2, 1);
  conductor->GetTrack(1, 3, 1);
  NoteOn(3, 2.0f);  // a track no pass records onto
  StartRecording();
  Message(0x643C90, 1000);
  Message(0x003C80, 1500);
  LoopCount::Set(seq, 1);
  Prepare();
  EXPECT_EQ(muted, (std::vector<int>{1}));
  EXPECT_EQ(recorder->GetBaseTrack(), 2);
  EXPECT_EQ(on, (std::vector<int>{2}));
  Message(0x643E90, 1000);
  Message(0x003E80, 1500);
  EXPECT_EQ(Notes(2).size(), 1u);
  EXPECT_EQ(Notes(1).size(), 1u);
  seq.EnableLoopRecordSameTrack(1);
  seq.EnableRecordReplace(1);
  LoopCount::Set(seq, 2);
  Prepare();
  EXPECT_TRUE(Notes(2).empty());
  EXPECT_EQ(Notes(1).size(), 1u);
  EXPECT_EQ(Notes(3).size(), 1u);
  seq.EnableRecordReplace(0);
  LoopCount::Set(seq, 0);
}

// Stop after recording beyond the last measure: measures reach the last
// recorded time; every track is disarmed.
TEST_F(Recording, StopExtendsTheMeasuresAndDisarms) {
  StartRecording();
  Message(0x5007B0, 30000);
  StopRecorder();
  MCTime last(30.0f);
  EXPECT_GE(conductor->GetMaxMeasureEndTime().GetSeconds(), 30.0f);
  EXPECT_TRUE(on.empty());
  EXPECT_EQ(off, (std::vector<int>{1}));
  EXPECT_EQ(recorder->GetBaseTrack(), 0);
}

// A real-time recording is one undo step "Record", from its preparation to
// its stop: undo takes every recorded note away and gives back the notes
// replacing cleared, redo records them again; a second recording is a
// second step.
TEST_F(Recording, ARealTimeRecordingIsOneUndoStep) {
  NoteOn(1, 1.0f);
  NoteOn(1, 6.0f);
  MCCommandMgr& commands = perf->GetCommandMgr();
  const int steps = commands.GetUndoCount();
  auto keys = [&] {
    std::string out;
    // The fixture's notes have no MIDI data (an add gives them empty data).
    for (const NoteSeen& n : Notes(1))
      out += (n.key > 0 ? std::to_string(n.key) : std::string("?")) + "@" + std::to_string(n.time) + " ";
    return out;
  };
  const std::string before = keys();
  ASSERT_EQ(2u, Notes(1).size());
  MCTime location(4.0f);
  seq.GetLocation() = location;
  seq.EnableRecordReplace(1);
  recorder->SelectBaseRecordingTrack(1);
  StartRecording();
  seq.EnableRecordReplace(0);
  Message(0x643C90, 4000);
  Message(0x003C80, 4500);
  Message(0x643E90, 5000);
  Message(0x644090, 5500);
  Message(0x003E80, 6000);
  StopRecorder();
  const std::string after = keys();
  // Replacing cleared the note at 6; the note still held ends at the stop.
  EXPECT_EQ("?@1.000000 60@4.000000 62@5.000000 64@5.500000 ", after);
  EXPECT_EQ(steps + 1, commands.GetUndoCount());
  CString label;
  commands.GetUndoString(label, -1);
  EXPECT_EQ("Record", std::string(label.c_str()));
  EXPECT_EQ(0, commands.GetUndoMode()) << "the stop closed the step";
  ASSERT_EQ(1, commands.Undo(1));
  EXPECT_EQ(before, keys());
  ASSERT_EQ(1, commands.Redo(1));
  EXPECT_EQ(after, keys());
  // The next recording is a step of its own.
  StartRecording();
  Message(0x644390, 8000);
  Message(0x004380, 8500);
  StopRecorder();
  EXPECT_EQ(steps + 2, commands.GetUndoCount());
  ASSERT_EQ(1, commands.Undo(1));
  EXPECT_EQ(after, keys());
}

// ---------------------------------------------------------------------------
// Step recording: one undo step "Add Note (step-record)" per chord, a rest
// in its own step, a note-off with no key held closes once more.
TEST_F(Recording, StepRecordingOneUndoStepPerChord) {
  MCTime at(4.0f);
  seq.GetLocation() = at;
  seq.Step();
  ASSERT_EQ(seq.GetStepMode(), 1);
  seq.Record();
  ASSERT_TRUE(seq.TestState(CSequence::kStepRecording));
  MCCommandMgr& commands = perf->GetCommandMgr();
  const int steps = commands.GetUndoCount();
  for (DWORD key : {60u, 64u, 67u}) Message(0x90 | (key << 8) | (100u << 16), 0);
  for (DWORD key : {60u, 64u, 67u}) Message(0x80 | (key << 8), 0);
  Message(0x90 | (62u << 8) | (90u << 16), 0);
  Message(0x80 | (62u << 8), 0);
  Message(0x80 | (62u << 8), 0);  // no key held
  seq.Step();                     // a rest
  Message(0x90 | (64u << 8) | (90u << 16), 0);
  Message(0x80 | (64u << 8), 0);
  Message(0x5007B0, 0);  // not a note: dropped
  Pump();
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(notes[(size_t)i].time, 4.0f);
  EXPECT_FLOAT_EQ(notes[3].time, 5.0f);
  EXPECT_FLOAT_EQ(notes[4].time, 7.0f);
  EXPECT_FLOAT_EQ(notes[4].duration, 1.0f);
  EXPECT_TRUE(Points(1).empty());
  EXPECT_EQ(commands.GetUndoCount() - steps, 4);
  CString label;
  commands.GetUndoString(label, -1);
  EXPECT_EQ(std::string(label.c_str()), "Add Note (step-record)");
  // The last chord goes with one undo.
  commands.Undo(1);
  EXPECT_EQ(Notes(1).size(), 4u);
  seq.Stop(0);
}

// A note still held when a loop pass begins ends at the loop's end, once
// the input has got past it (till then its note-off may still come); its
// note-off in the next pass finds nothing.
TEST_F(Recording, ANoteHeldAcrossALoopPassEndsAtTheLoopEnd) {
  MCTime start(0.0f), end(2.0f);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRecordSameTrack(1);
  StartRecording();
  Message(0x643C90, 500);
  Message(0x644090, 1800);
  Message(0x004080, 1900);
  LoopCount::Set(seq, 1);
  Prepare();
  EXPECT_EQ(score->GetPendingNoteCount(), 1);
  Message(0x003C80, 300);  // the next pass
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FLOAT_EQ(notes[0].time, 0.5f);
  EXPECT_FLOAT_EQ(notes[0].duration, 1.5f);
  EXPECT_NEAR(notes[1].duration, 0.1f, 1e-4);
  LoopCount::Set(seq, 0);
}

// ---------------------------------------------------------------------------
// From the in-process loop device while the engine plays: what goes out on
// output 0 comes in on input 0 and reaches the recorder through its queue.

namespace {

// Every event the device layer hands to recordings, with its stamp.
struct InputLog {
  struct Entry {
    DWORD msg;
    DWORD time;
  };
  static int Proc(DWORD_PTR user, int, CMDEventData* event) {
    auto* log = reinterpret_cast<InputLog*>(user);
    if (event->m_nType != CMDEventData::TypeMidi) return 1;
    std::lock_guard<std::mutex> hold(log->mutex);
    log->entries.push_back(Entry{(DWORD)event->m_dwData, event->m_dwTimeStamp});
    return 1;
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> hold(mutex);
    return entries;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return entries.size();
  }
  std::mutex mutex;
  std::vector<Entry> entries;
};

}  // namespace

class LoopRecording : public Recording {
 protected:
  void SetUp() override {
    Recording::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    m = CPortlane::InitPortlane();
    ASSERT_NE(m, nullptr);
    m->Initialize(MD_INIT_MIDI);
    ASSERT_EQ(m->OpenDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0), 1);
    ASSERT_EQ(m->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0), 1);
    // The routing counts the inputs of the device layer.
    recorder->Attach(&seq);
    seq.EnableRecordLeadIn(0);
    seq.EnableAutoRewind(0);
    // What the score plays goes to the recording output, not into the loop.
    for (unsigned v = 0; v < 8; ++v) staff->GetVoiceMap(v)->SetDevice(1);
    logTag = m->StartRecording(&InputLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 0);
  }
  void TearDown() override {
    seq.Stop(0);
    if (m) {
      m->StopRecording(logTag);
      m->StopPerformance(-1);
    }
    Pump();
    recorder->Stop();
    recorder->Detach();
    Recording::TearDown();
    CPortlane::ExitPortlane();
    recorder->Attach(&seq);
  }
  // Records and plays; the input starts with the play clock.
  void Go() {
    const float from = seq.GetLocation() == MCTime::TimeNull() ? 0.0f : seq.GetLocation().GetSeconds();
    seq.Record();
    ASSERT_TRUE(seq.TestState(CSequence::kRecording));
    ASSERT_NE(seq.GetRecordTag(), 0);
    m->StartDevices();
    // The score starts once the first windows are out; input before that
    // lies before the location.
    // The window's begin is written by the polling thread under the engine's lock.
    ASSERT_TRUE(WaitFor([&] {
      CSingleLock lock(&seq.GetLock(), TRUE);
      return seq.GetCurrentWindowBegin() > MCTime(from + 0.3f);
    }));
  }
  void Send(DWORD msg) { m->SendMidiMsg(0, msg, 0); }
  // A message of input device 0 with the stamp that device gave it.
  void Input(DWORD msg, DWORD stamp) {
    CMDEventData event;
    event.SetMidiData(msg);
    event.SetDevice(0);
    event.SetTimeStamp(stamp);
    m->ForwardRecordedData(&event);
  }
  // Waits until the layer has handed n messages to recordings and the
  // recorder has placed them.
  bool Arrived(size_t n) {
    return WaitFor([&] { return log.Count() >= n && recorder->GetQueuedCount() == 0; });
  }
  // The score time of an input stamp by the test's own clock: the device
  // clock starts with the input's, the buffers written ahead at the start
  // are silent, and the score runs from the location once they have played,
  // at the given tempo (the default 60 quarter notes a minute without one).
  float Expected(DWORD stamp, float from = 0.0f, float bpm = 60.0f) {
    const float lead = (float)m->GetPerformanceLatency();
    return from + ((float)stamp - lead) / 1000.0f * bpm / 60.0f;
  }

  CPortlane* m = nullptr;
  InputLog log;
  int logTag = 0;
};

// Notes, a chord, a held note, pedal, controllers and a program change on
// one track, compared element by element with what came in.
TEST_F(LoopRecording, WhatComesInIsRecordedElementByElement) {
  Go();
  const std::vector<DWORD> sent = {0x643C90, 0x503090, 0x503490, 0x503790, 0x7F40B0, 0x003C80, 0x5007B0, 0x2001B0,
                                   0x0005C0, 0x003080, 0x003480, 0x003780, 0x0040B0, 0x453E90, 0x004580};
  for (DWORD msg : sent) {
    Send(msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  ASSERT_TRUE(Arrived(sent.size()));
  const std::vector<InputLog::Entry> in = log.Entries();
  ASSERT_EQ(in.size(), sent.size());
  auto stampOf = [&](DWORD msg) {
    for (const InputLog::Entry& e : in)
      if (e.msg == msg) return e.time;
    return 0u;
  };
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 5u);
  struct Want {
    int key, velocity;
    DWORD on, off;
  };
  const Want want[] = {{0x3C, 0x64, 0x643C90, 0x003C80},
                       {0x30, 0x50, 0x503090, 0x003080},
                       {0x34, 0x50, 0x503490, 0x003480},
                       {0x37, 0x50, 0x503790, 0x003780},
                       {0x3E, 0x45, 0x453E90, 0x000000}};
  for (const Want& w : want) {
    auto found = std::find_if(notes.begin(), notes.end(), [&](const NoteSeen& n) { return n.key == w.key; });
    ASSERT_NE(found, notes.end()) << w.key;
    EXPECT_EQ(found->velocity, w.velocity);
    EXPECT_NEAR(found->time, Expected(stampOf(w.on)), 1e-3) << w.key;
    if (w.off) {
      EXPECT_NEAR(found->time + found->duration, Expected(stampOf(w.off)), 1e-3) << w.key;
    }
  }
  // 0x453E90 is still held: the stop ends it where the recording got to.
  const float heldStart = Expected(stampOf(0x453E90));
  std::vector<PointSeen> points = Points(1);
  ASSERT_EQ(points.size(), 5u);
  const int kinds[] = {43, 21, 18, 49, 43};
  const DWORD msgs[] = {0x7F40B0, 0x5007B0, 0x2001B0, 0x0005C0, 0x0040B0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(points[(size_t)i].kind, kinds[i]) << i;
    EXPECT_NEAR(points[(size_t)i].time, Expected(stampOf(msgs[i])), 1e-3) << i;
  }
  seq.Stop(1);
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  for (const NoteSeen& n : Notes(1)) {
    if (n.key == 0x3E) {
      EXPECT_GT(n.time + n.duration, heldStart);
    }
  }
}

// A note played just before the loop's end is recorded there, not before
// the loop's start: the jump, produced a window or two ahead, moves the map
// only from the moment it sounds. It begins the next pass as it is
// produced: a note held then and let go before the end keeps its own end.
// The input comes stamped as the input device stamps it, so that the order
// of pass and input, not the speed of the machine, decides.
TEST_F(LoopRecording, ANoteJustBeforeTheLoopEndIsRecordedThere) {
  Tempo(0.0f, 120.0f);
  MCTime start(0.0f), end(2.0f);  // 1000 ms a pass
  seq.EnableLoopRegion(1);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRecordSameTrack(1);
  Go();
  // The score starts once the buffers written ahead have played.
  const DWORD passEnd = 1000 + m->GetPerformanceLatency();
  // The jump is out and its pass posted (under the engine's lock); this
  // thread takes it with its next messages.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      CSingleLock lock(&seq.GetLock(), TRUE);
      if (seq.GetRecordLoopCount() >= 1) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no second pass";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Input(0x643C90, passEnd - 200);  // held as the pass begins
  ASSERT_TRUE(Arrived(1));
  Input(0x003C80, passEnd - 150);
  Input(0x603E90, passEnd - 90);  // played after it began
  Input(0x003E80, passEnd - 70);
  ASSERT_TRUE(Arrived(4));
  seq.Stop(1);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  const std::pair<int, DWORD> want[] = {{0x3C, passEnd - 200}, {0x3E, passEnd - 90}};
  for (auto [key, on] : want) {
    auto found = std::find_if(notes.begin(), notes.end(), [&](const NoteSeen& n) { return n.key == key; });
    ASSERT_NE(found, notes.end()) << key;
    EXPECT_NEAR(found->time, Expected(on, 0.0f, 120.0f), 1e-3) << key;
    EXPECT_NEAR(found->time + found->duration, Expected(key == 0x3C ? passEnd - 150 : passEnd - 70, 0.0f, 120.0f), 1e-3)
        << key;
  }
  seq.EnableLoopRegion(0);
}

// Poly mode: each channel that sounds gets its own new track.
TEST_F(LoopRecording, NewTracksPerChannel) {
  recorder->SetRecordConfig(1);
  NoteOn(1, 8.0f);
  Go();
  for (DWORD ch : {0u, 3u, 9u, 3u}) {
    Send(0x604090 | ch);
    Send(0x004080 | ch);
  }
  ASSERT_TRUE(Arrived(8));
  seq.Stop(1);
  Pump();
  // Track 1 holds music: the base is a new track 2; channels 3 and 9 get 3 and 4.
  ASSERT_EQ(Tracks(), 4);
  EXPECT_EQ(Notes(2).size(), 1u);
  EXPECT_EQ(Notes(3).size(), 2u);
  EXPECT_EQ(Notes(4).size(), 1u);
  EXPECT_EQ(dynamic_cast<DCsqTrack*>(Staff(4)->GetData(0, 0))->GetVoiceMap(0)->GetChannel(), 9u);
}

// Replacing: what the armed track held from the location on is gone, what
// came in is there.
TEST_F(LoopRecording, Replacing) {
  NoteOn(1, 0.0f);
  NoteOn(1, 20.0f);
  MCTime from(10.0f);
  seq.SetLocation(from);
  seq.EnableRecordReplace(1);
  recorder->SelectBaseRecordingTrack(1);
  Go();
  Send(0x644590);
  Send(0x004580);
  ASSERT_TRUE(Arrived(2));
  seq.Stop(1);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FLOAT_EQ(notes[0].time, 0.0f);
  EXPECT_EQ(notes[1].key, 0x45);
  EXPECT_GE(notes[1].time, 10.0f);
}

// A stop in the middle of held notes: every held note ends where the
// recording got to, after its start.
TEST_F(LoopRecording, AStopEndsTheHeldNotes) {
  Go();
  Send(0x643C90);
  Send(0x644090);
  Send(0x644390);
  ASSERT_TRUE(Arrived(3));
  ASSERT_EQ(score->GetPendingNoteCount(), 3);
  // Hold the notes until the engine has played on past them, however loaded
  // the machine is.
  MCTime arrived;
  {
    CSingleLock lock(&seq.GetLock(), TRUE);
    arrived = seq.GetCurrentWindowBegin();
  }
  ASSERT_TRUE(WaitFor([&] {
    CSingleLock lock(&seq.GetLock(), TRUE);
    return seq.GetCurrentWindowBegin() > MCTime(arrived.GetSeconds() + 0.3f);
  }));
  seq.Stop(1);
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 3u);
  for (const NoteSeen& n : notes) {
    EXPECT_GE(n.duration, 0.15f) << n.key;
    EXPECT_LT(n.duration, 30.0f) << n.key;
  }
}

// System exclusive: the loop input does not take it, the device layer's
// record path does.
TEST_F(LoopRecording, SystemExclusiveThroughTheRecordPath) {
  Go();
  const BYTE bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  CMDEventData event;
  event.SetSysExData(bytes, sizeof(bytes));
  event.SetTimeStamp(250);
  m->ForwardRecordedData(&event);
  ASSERT_TRUE(WaitFor([&] { return recorder->GetQueuedCount() == 0; }));
  ACFindEvents find(1);
  find.AddEvtType(56);
  find.Apply(conductor);
  ASSERT_EQ(find.GetEventCount(), 1);
  auto* data = dynamic_cast<DCsqSysMsg*>(find.GetEvents().GetHead()->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetSysExData().GetSysExBufLength(), sizeof(bytes));
}

namespace {

// A window of the test's thread whose messages carry the time they were
// posted: the delay until the thread handles them.
std::atomic<long> g_maxDelayUs{0};
std::atomic<int> g_probes{0};
std::atomic<int> g_probesWhileQueued{0};
CMidiRecorder* g_probeRecorder = nullptr;
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) {
    const long now =
        (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const long delay = now - (long)lParam;
    long seen = g_maxDelayUs.load();
    while (delay > seen && !g_maxDelayUs.compare_exchange_weak(seen, delay)) {
    }
    ++g_probes;
    if (g_probeRecorder && g_probeRecorder->GetQueuedCount() > 0) ++g_probesWhileQueued;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// 20,000 messages in a second: every one is recorded, the queue stays
// within its bound, and the interface thread goes on handling its other
// messages meanwhile.
TEST_F(LoopRecording, AFloodOfInputLosesNothing) {
  static const BOOL registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = "RecordProbe";
    return RegisterClass(&wc) ? TRUE : FALSE;
  }();
  ASSERT_TRUE(registered);
  HWND probe = CreateWindowEx(0, "RecordProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  g_maxDelayUs = 0;
  g_probes = 0;
  g_probesWhileQueued = 0;
  g_probeRecorder = recorder;
  Go();
  const int kMessages = 20000;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; i += 2) {
      // 5000 notes and 5000 controller values.
      const DWORD key = 36 + (DWORD)((i / 2) % 48);
      if ((i / 2) % 2 == 0) {
        m->SendMidiMsg(0, 0x500090 | (key << 8), 0);
        m->SendMidiMsg(0, 0x000080 | (key << 8), 0);
      } else {
        m->SendMidiMsg(0, 0x0001B0 | ((DWORD)(i % 128) << 16), 0);
        m->SendMidiMsg(0, 0x000AB0 | ((DWORD)(i % 128) << 16), 0);
      }
      if (i % 200 == 0) {
        const long now = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        PostMessage(probe, WM_USER + 7, 0, (LPARAM)now);
        // Paced over a second.
        std::this_thread::sleep_until(start + std::chrono::microseconds(50 * (i + 200)));
      }
    }
    done = true;
  });
  const bool arrived =
      WaitFor([&] { return done && log.Count() >= (size_t)kMessages && recorder->GetQueuedCount() == 0; }, 120000);
  sender.join();
  Pump();
  ASSERT_TRUE(arrived) << log.Count() << " in, " << recorder->GetQueuedCount() << " waiting";
  EXPECT_EQ(log.Count(), (size_t)kMessages);
  EXPECT_EQ(recorder->GetDroppedCount(), 0);
  EXPECT_LE(recorder->GetQueueHighWater(), (int)CMidiRecorder::kQueueCapacity);
  EXPECT_EQ(Notes(1).size(), (size_t)kMessages / 4);
  EXPECT_EQ(score->GetPendingNoteCount(), 0);
  // A controller envelope keeps one point per time: one for each stamp.
  for (int controller : {1, 10}) {
    std::vector<DWORD> stamps;
    for (const InputLog::Entry& e : log.Entries())
      if ((e.msg & 0xFFFF) == (0xB0u | ((DWORD)controller << 8))) stamps.push_back(e.time);
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    size_t points = 0;
    for (const PointSeen& p : Points(1))
      if ((p.kind == 18 && p.controller == controller) || (controller == 10 && p.kind == 41)) ++points;
    EXPECT_EQ(points, stamps.size()) << controller;
  }
  EXPECT_EQ(recorder->GetHandledCount(), (long)kMessages);
  EXPECT_EQ(recorder->GetHandlerThread(), GetCurrentThreadId());
  EXPECT_EQ(g_probes.load(), kMessages / 200);
  // Handled while input still waited, and never held back for long.
  EXPECT_LT(g_maxDelayUs.load(), 5000000L);
  RecordProperty("queue_high_water", recorder->GetQueueHighWater());
  RecordProperty("max_probe_delay_us", (int)g_maxDelayUs.load());
  RecordProperty("probes_while_queued", g_probesWhileQueued.load());
  g_probeRecorder = nullptr;
  DestroyWindow(probe);
}

// Stops while input floods in: every stop returns, the engine rests, and the
// held notes are ended; 200 times.
TEST_F(LoopRecording, StopsWhileInputFloods) {
  std::atomic<bool> quit{false};
  std::thread sender([&] {
    DWORD n = 0;
    while (!quit) {
      // Mostly note-offs that end nothing; now and then a held note.
      const DWORD key = 40 + (n % 40);
      m->SendMidiMsg(0, (n % 50 == 0 ? 0x500090u : 0x000080u) | (key << 8), 0);
      if (++n % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool ok = true;
  for (int i = 0; i < 200 && ok; ++i) {
    seq.Record();
    if (i == 0) m->StartDevices();
    WaitFor([&] { return recorder->GetQueuedCount() > 0; }, 50);
    const auto start = std::chrono::steady_clock::now();
    seq.Stop(1);
    const auto took = std::chrono::steady_clock::now() - start;
    ok = took < std::chrono::seconds(20) && seq.TestState(CSequence::kRecordIdle) && seq.GetRecordTag() == 0 &&
         score->GetPendingNoteCount() == 0 && !recorder->IsActive();
    EXPECT_TRUE(ok) << "stop " << i;
    Pump();
    // Each recording is an undo step; the steps past the undo levels wait
    // for the program's idle time to be freed.
    MCCommandMgr::OnIdle();
  }
  quit = true;
  sender.join();
  EXPECT_EQ(recorder->GetDroppedCount(), 0);
}

// An engine that goes while its recording takes input: its recording is
// stopped first, so no input reaches what is gone.
TEST_F(LoopRecording, AnEngineGoesWhileInputArrives) {
  auto* other = new ECPerformance;
  other->Ref();
  auto* otherConductor = new ECConductor;
  other->AddChild(otherConductor, 1);
  otherConductor->GetTrack(1, 1, 1);
  auto* engine = new CSequence;
  engine->Attach(other);
  engine->EnableRecordLeadIn(0);
  engine->Record();
  ASSERT_NE(engine->GetRecordTag(), 0);
  m->StartDevices();
  std::atomic<bool> quit{false};
  std::thread sender([&] {
    while (!quit) {
      m->SendMidiMsg(0, 0x003C80, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_TRUE(WaitFor([&] { return engine->GetMidiRecorder()->GetHandledCount() > 20; }));
  engine->Stop(0);
  EXPECT_TRUE(engine->TestState(CSequence::kRecordIdle));
  EXPECT_EQ(engine->GetRecordTag(), 0);
  engine->Record();
  // Recording again when it goes: its recording and its performance run.
  EXPECT_TRUE(engine->TestState(CSequence::kRecording));
  EXPECT_NE(engine->GetRecordTag(), 0);
  EXPECT_NE(engine->GetPerformTag(), 0);
  EXPECT_TRUE(engine->GetMidiRecorder()->IsActive());
  delete engine;
  // The input goes on reaching the layer's other recording (the log), and
  // nothing reaches the engine that is gone (the sanitizer run sees any use).
  const size_t before = log.Count();
  EXPECT_TRUE(WaitFor([&] { return log.Count() > before + 20; }));
  Pump();
  quit = true;
  sender.join();
  other->ClearUndo();
  other->RemoveChildren(1);
  other->Unref(1);
}

// Loop recording in real time: a note held when play jumps back to the loop
// start ends at the loop's end; its note-off in the next pass ends nothing.
TEST_F(LoopRecording, AHeldNoteOverALoopPass) {
  MCTime start(0.0f), end(1.5f);
  seq.EnableLoopRegion(1);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRecordSameTrack(1);
  Go();
  Send(0x643C90);
  ASSERT_TRUE(Arrived(1));
  // The pass is counted on the device thread and begins on this one.
  ASSERT_TRUE(WaitFor([&] { return seq.GetRecordLoopCount() >= 1 && score->GetPendingNoteCount() == 0; }));
  Send(0x003C80);
  ASSERT_TRUE(Arrived(2));
  seq.Stop(1);
  const std::vector<NoteSeen> notes = Notes(1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NEAR(notes[0].time + notes[0].duration, 1.5f, 1e-4);
  seq.EnableLoopRegion(0);
}

}  // namespace record_test
