// A performance built in code for the engine's output tests: a conductor with
// a tempo map, staff 1 whose voice 0 plays on device 1, channel 2, notes
// and chords hung below the performance, and envelopes of the staff's voice
// 0 made through its envelope manager. The engine's windows are asked for as
// the device layer would ask, without a device layer: device time starts at 0.
#pragma once

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/messages.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/Sequencer.h"

namespace playtest {

// One device event: its time in ms, device and packed message (status low).
struct Out {
  DWORD ms;
  int device;
  DWORD msg;
  bool operator==(const Out& o) const { return ms == o.ms && device == o.device && msg == o.msg; }
};

inline std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "{" << o.ms << "ms dev" << o.device << " " << std::hex << o.msg << std::dec << "}";
}

inline DWORD Msg(int status, int d1, int d2 = 0) { return (DWORD)status | ((DWORD)d1 << 8) | ((DWORD)d2 << 16); }

// Takes every event out of the list (as the device layer's PlayBuffer does).
inline std::vector<Out> Take(MD_EventList& list) {
  std::vector<Out> out;
  while (!list.IsEmpty()) {
    CMDEventData* e = list.RemoveHead();
    if (e->m_nType == CMDEventData::TypeMidi) out.push_back(Out{e->m_dwTimeStamp, e->m_nDevice, (DWORD)e->m_dwData});
    delete e;
  }
  return out;
}

// The engine with the device layer's window steps open to the test.
class PlaySequence : public CSequence {
 public:
  using CSequence::_AddState;
  using CSequence::_ClearState;
  using CSequence::_SetLoopPoints;
  // Starts playing at the location as a first window would.
  void Start(float location) {
    m_location = MCTime(location);
    _ClearState(kPlayGroup);
    _AddState(kPlaying);
    m_play.PrepareToPlay();
    _InitTimingFactors();
  }
  // One window [from, to) ms: the begin and end in device and score time.
  std::vector<Out> Window(DWORD from, DWORD to, int finish = 0) {
    m_windowBeginClock.SetMSec((LONG)from);
    m_windowBeginClock.SetMode(MCTime::kAbsolute);
    m_windowBegin = m_windowBeginClock;
    NormalizeTime(m_windowBegin);
    m_windowEndClock.SetMSec((LONG)to);
    m_windowEndClock.SetMode(MCTime::kAbsolute);
    m_windowEnd = m_windowEndClock;
    NormalizeTime(m_windowEnd);
    if (moveLocation) m_location = m_windowBegin;
    MCTime end = m_windowEndClock;
    lastDrained = 0;
    return Take(m_play.GetOutputEvents(end, finish, lastDrained));
  }
  float ActualSpeed() const { return m_actualSpeed; }
  void SetLeadInLength(float quarters) { m_leadInLength = MCTime(quarters); }
  int lastDrained = 0;
  // The location follows the windows, as it does once a count-in has ended.
  bool moveLocation = true;
};

class Score : public ::testing::Test {
 protected:
  void SetUp() override {
    static const int registered = InitSequencer();
    (void)registered;
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    seq.Attach(perf);
    staffElement = static_cast<ECStaff*>(conductor->GetTrack(1, 1, 1));
    staff = dynamic_cast<DCsqStaff*>(staffElement->GetData(0, 1));
    ASSERT_NE(staff, nullptr);
    staff->SetSequence(&seq);
    for (unsigned v = 0; v < 8; ++v) {
      staff->GetVoiceMap(v)->SetDevice(1);
      staff->GetVoiceMap(v)->SetChannel(2);
    }
    tempos = conductor->GetConductorStaff()->GetTempoEnv();
    ASSERT_NE(tempos, nullptr);
    manager = staff->GetMidiEnvelopeMgr(0, 1);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // States the engine posted (tempo shown, jumps) are delivered first.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    seq.Detach();
    perf->ClearUndo();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }

  void Tempo(float time, float bpm) {
    ECTempo* mark = new ECTempo;
    MCTime t(time);
    mark->SetTime(&t);
    mark->SetTempo(bpm, 1.0f);
    tempos->AddChild(mark, 1);
    tempos->RecalculateClockTimes();
  }
  ECNote* Note(float time, float duration, int key, int velocity, int release = 0) {
    ECNote* note = new ECNote(MCTime(time), MCTime(duration));
    MCTime t(time);
    note->SetTime(&t);
    note->SetVoiceTrack(0, 1);
    perf->AddChild(note, 0);
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    FCMidi on(Msg(0x90, key, velocity));
    FCMidi off(Msg(0x80, key, release));
    data->SetNoteOnData(on);
    data->SetNoteOffData(off);
    return note;
  }
  // A point of the envelope at the time; style 0 steps, 1 ramps.
  template <class P>
  P* Point(ECEnvelope* envelope, P* point, float time, float value, int style = ECEnvPoint::kStep) {
    MCTime t(time);
    point->SetTime(&t);
    point->SetValue(value);
    point->SetStyle(style);
    envelope->AddChild(point, 1);
    return point;
  }
  // Links every element's engine data on the play list; the staff holds
  // music (an empty staff is silent while auto-mute is on).
  void Ready() {
    staffElement->SetStaffEmpty(0);
    seq.CheckDataIntegrity();
  }

  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  ECStaff* staffElement = nullptr;
  DCsqStaff* staff = nullptr;
  ECTempoEnv* tempos = nullptr;
  CMidiEnvelopeMgr* manager = nullptr;
  PlaySequence seq;
};

}  // namespace playtest
