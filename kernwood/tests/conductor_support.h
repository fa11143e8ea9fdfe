// Helpers of the conductor, measure, cache, group and track-command tests: a
// performance with a real conductor whose command handler records every
// batch, a builder of staves and measures through the look-ups, a picture of
// the whole time structure for exact before/after comparisons, and access to
// the measure operations the measure commands use.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "structure_support.h"
#include "support.h"

// The measure operations of the conductor staff, for the tests.
struct MeasureAccess : ECConductorStaff {
  static int Insert(ECConductorStaff* staff, int index, int count, MCTime time, ECMeter* meter) {
    int (ECConductorStaff::*insert)(int, int, MCTime, ECMeter*) = &MeasureAccess::InsertMeasures;
    return (staff->*insert)(index, count, time, meter);
  }
  static int Insert(ECConductorStaff* staff, int index, CTypedPtrList<MCEventList, ECBase*>& list, MCTime time,
                    ECMeter* meter) {
    int (ECConductorStaff::*insert)(int, CTypedPtrList<MCEventList, ECBase*>&, MCTime, ECMeter*) =
        &MeasureAccess::InsertMeasures;
    return (staff->*insert)(index, list, time, meter);
  }
  static int Remove(ECConductorStaff* staff, int index, int count) {
    int (ECConductorStaff::*remove)(int, int) = &MeasureAccess::RemoveMeasures;
    return (staff->*remove)(index, count);
  }
};

typedef std::vector<ECBase*> Elements;

using structure::Listed;

// The time of an element in seconds; -1 without an element or time.
inline float TimeOf(ECBase* e) { return e && e->GetTime() ? e->GetTime()->GetSeconds() : -1.0f; }

// The valid entries of a group table, in order.
inline std::vector<DWORD> ValidEntries(MCGroup::GroupTable& table) {
  std::vector<DWORD> out;
  for (INT_PTR i = 0; i < table.GetSize(); ++i)
    if (table[i].IsInUse()) out.push_back(table[i].value);
  return out;
}

// Everything of the time structure that a structural change touches.
struct Structure {
  Elements conductorChildren;
  Elements staffTable;
  Elements waveTracks;
  std::vector<Elements> measureTables;  // per conductor measure: its entries
  std::vector<float> measureTimes;
  float endTime = 0;
  std::map<ECBase*, Elements> children;  // of every element below the conductor
  std::map<ECBase*, WORD> words;
  std::vector<DWORD> primary, secondary;
  bool operator==(const Structure& o) const {
    return conductorChildren == o.conductorChildren && staffTable == o.staffTable && waveTracks == o.waveTracks &&
           measureTables == o.measureTables && measureTimes == o.measureTimes && endTime == o.endTime &&
           children == o.children && words == o.words && primary == o.primary && secondary == o.secondary;
  }
};

inline void CollectTree(ECBase* e, Structure& s) {
  if (s.children.count(e)) return;
  s.children[e] = Listed(e->GetChildren());
  if (MCVoiceTrack* word = e->GetVoiceTrack()) s.words[e] = word->GetValue();
  for (ECBase* child : s.children[e]) CollectTree(child, s);
}

inline Structure TakeStructure(ECConductor* conductor) {
  Structure s;
  ECConductorStaff* cs = conductor->GetConductorStaff();
  s.conductorChildren = Listed(conductor->GetChildren());
  for (int i = 0; i <= cs->GetMaxStaffNumber(); ++i) s.staffTable.push_back(cs->GetStaff(i, 0));
  for (int i = 1; i <= conductor->GetMaxTrackNumber(2); ++i) s.waveTracks.push_back(conductor->GetTrack(2, i, 0));
  for (int i = 0; i < cs->GetMaxMeasureNumber(); ++i) {
    ECConductorMeasure* m = cs->GetConductorMeasure(i);
    Elements entries;
    for (int e = 0; e <= m->GetLastEntryIndex(); ++e) entries.push_back(m->GetMeasureOnTrack(e));
    s.measureTables.push_back(entries);
    s.measureTimes.push_back(TimeOf(m));
  }
  s.endTime = cs->GetMaxMeasureEndTime().GetSeconds();
  CollectTree(conductor, s);
  s.primary = ValidEntries(cs->GetGroup().GetPrimaryGroup());
  s.secondary = ValidEntries(cs->GetGroup().GetSecondaryGroup());
  return s;
}

// A performance with an empty conductor, held by the test, whose command
// handler records the command ids of every processed batch and whose state
// handler records the command ids announced in each state 500.
class ConductorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    perf->AddCommandHandler(&ConductorTest::OnCommand, this);
    perf->AddStateHandler(&ConductorTest::OnState, this);
  }
  void TearDown() override {
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    perf->RemoveChildren(1);
    EXPECT_EQ(perf->GetRefCount(), 1);
    perf->Unref(1);
  }

  static std::vector<int> Ids(MCCommandList* list) {
    std::vector<int> ids;
    for (POSITION pos = list->GetHeadPosition(); pos;) ids.push_back(list->GetNextCommand(pos)->GetCommandId());
    return ids;
  }
  static int OnCommand(ECBase*, int phase, void* data, void* user) {
    if (phase == 1) static_cast<ConductorTest*>(user)->batches.push_back(Ids(static_cast<MCCommandList*>(data)));
    return 1;
  }
  static int OnState(ECBase*, int, void* data, void* user) {
    SCCommand* state = dynamic_cast<SCCommand*>(static_cast<SCBase*>(data));
    if (state && state->GetCode() == 500)
      static_cast<ConductorTest*>(user)->announced.push_back(Ids(state->GetCommands()));
    return 0;
  }

  ECConductorStaff* Staff0() { return conductor->GetConductorStaff(); }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  // Makes staves up to the number and measures of 4/4 up to (not including) the time.
  void Build(int staves, float end) {
    for (int i = 1; i <= staves; ++i) conductor->GetTrack(1, i, 1);
    if (end > 0) conductor->GetMeasure(0, MCTime(end - 0.001f), 1, 1);
  }
  // Applies a command synchronously in an undo step of its own.
  void Step(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "step");
    EXPECT_EQ(1, command->Apply(perf));
    MCCommandMgr::EndUndo(perf);
  }

  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  std::vector<std::vector<int>> batches;
  std::vector<std::vector<int>> announced;
};
