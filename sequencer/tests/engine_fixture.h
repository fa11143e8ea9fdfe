// A performance with a conductor, attached to an engine, whose state handler
// records every track state it sees; staves and wave tracks with engine data.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"
#include "sequencer/Sequencer.h"

namespace seqtest {

// Holds copies of a track state's values and both its lists, so a test can check them after the
// handler has returned.
struct SeenState {
  int code;
  int track;
  int type;
  int value;
  std::vector<int> on;
  std::vector<int> off;
};

class Engine {
 public:
  Engine() {
    // The function-local static makes this constructor call InitSequencer once, however many
    // fixtures are built, and before the first performance is created.
    static const int registered = InitSequencer();
    (void)registered;
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    perf->AddStateHandler(&Engine::OnState, this);
    perf->AddCommandHandler(&Engine::OnCommand, this);
    sequence.Attach(perf);
  }
  ~Engine() {
    // Teardown runs against setup: the sequence detaches while the performance is still
    // referenced, and Unref comes last because it gives back the reference taken in the
    // constructor.
    sequence.Detach();
    perf->ClearUndo();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  DCsqStaff* Staff(int number) {
    ECTrack* track = conductor->GetTrack(DCsqTrack::kStaff, number, 1);
    // A missing track, or data of another class, ends as nullptr for the caller. The sequence is
    // set again on each call, which ties the data to this fixture's engine.
    auto* data = track ? dynamic_cast<DCsqStaff*>(track->GetData(0, 1)) : nullptr;
    if (data) data->SetSequence(&sequence);
    return data;
  }
  DCsqWaveTrack* Wave(int number) {
    ECTrack* track = conductor->GetTrack(DCsqTrack::kWaveTrack, number, 1);
    auto* data = track ? dynamic_cast<DCsqWaveTrack*>(track->GetData(0, 1)) : nullptr;
    if (data) data->SetSequence(&sequence);
    return data;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const SeenState& s : states) codes.push_back(s.code);
    return codes;
  }

  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  CSequence sequence;
  std::vector<SeenState> states;

 private:
  static std::vector<int> Listed(CList<int, int&>& list) {
    std::vector<int> out;
    // GetNext returns the current element and moves pos on, so an empty list skips the loop.
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
  }
  static int OnState(ECBase*, int, void* data, void* user) {
    // The void pointer has to go back to SCBase first, as dynamic_cast cannot start from void.
    // States that are not track states are dropped here.
    auto* track = dynamic_cast<SCTrack*>(static_cast<SCBase*>(data));
    if (track)
      static_cast<Engine*>(user)->states.push_back(SeenState{track->GetCode(), track->GetTrack(), track->GetTrackType(),
                                                             track->GetValue(), Listed(track->GetOnList()),
                                                             Listed(track->GetOffList())});
    return 0;
  }
  static int OnCommand(ECBase*, int, void*, void*) { return 1; }
};

}  // namespace seqtest
