// A score built in code for the action tests: a performance with a
// conductor, staves and 4/4 measures; notes, ties, slurs and signs placed by
// time (quarter notes); display data made by the kind registry, or a probe
// kind attached by hand that logs what the walks ask of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_support.h"
#include "grafton/DCsvBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "test_kinds.h"

namespace actiontest {

// What the probes were asked, in order: "P name" a position, "F name" a
// frame, "D name x y" a drawing at an origin.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A display kind that logs and answers as it is told.
class Probe : public DCsvTestKind {
 public:
  explicit Probe(std::string n = "") : name(std::move(n)) {}
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase* context, BYTE) override {
    Log().push_back("P " + name);
    lastContext = context;
    return positionResult;
  }
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override {
    Log().push_back("D " + name + " " + std::to_string(origin.x) + " " + std::to_string(origin.y));
    if (ink) DCsvTestKind::Draw(dc, origin, layout, clip);
    return drawResult;
  }
  void UpdateFrame(CDC*, BYTE) override {
    Log().push_back("F " + name);
    SetFrameDirty(0);
  }
  BYTE PositioningType() override { return type; }

  std::string name;
  int positionResult = 1;
  int drawResult = 1;
  int ink = 0;  // also draws its glyph (a filled notehead)
  BYTE type = 0;
  ECBase* lastContext = nullptr;
};

// Puts data on an element in place of what it has (the element owns it).
template <class D>
D* Attach(ECBase* e, D* data) {
  e->RemoveData(2);
  e->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), data);
  data->SetOwner(e);
  return data;
}

inline Probe* AttachProbe(ECBase* e, const std::string& name) { return Attach(e, new Probe(name)); }

// A display class put in the registry's cell of an event id for a test; the
// cell's class is put back afterwards.
class ScopedKind {
 public:
  ScopedKind(int eventId, CRuntimeClass* kind) : m_cell(CPluginData::GetDataClass(2, eventId)), m_previous(m_cell) {
    m_cell = kind;
  }
  ~ScopedKind() { m_cell = m_previous; }
  ScopedKind(const ScopedKind&) = delete;
  ScopedKind& operator=(const ScopedKind&) = delete;

 private:
  CRuntimeClass*& m_cell;
  CRuntimeClass* m_previous;
};

inline DCsvBase* Data(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

inline std::vector<ECBase*> Listed(CTypedPtrList<MCEventList, ECBase*>& list) {
  std::vector<ECBase*> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

class ScoreTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    RegisterDisplayData();
    Log().clear();
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
  }
  void TearDown() override {
    perf->RemoveChildren(1);
    perf->Unref(1);
    for (ECBase* e : m_loose) {
      e->RemoveChildren(1);
      e->Unref(1);
    }
    ProfileTest::TearDown();
  }

  // Staves 1..staves and 4/4 measures up to the end (quarters).
  void Build(int staves, int measures) {
    for (int i = 1; i <= staves; ++i) conductor->GetTrack(1, i, 1);
    ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
    conductor->GetMeasure(0, MCTime(measures * 4.0f - 0.001f), 1, 1);
  }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  // Measure n (from 1) of a staff (0 the conductor staff).
  ECMeasure* M(int staff, int n) { return conductor->GetMeasure(staff, n); }

  // A chord at the time, of the parent's track, for notes added with Note.
  ECChord* Chord(ECBase* parent, float time, int voice = 0) {
    ECChord* chord = new ECChord;
    MCTime at(time);
    chord->SetTime(&at);
    chord->SetVoiceTrack(voice, parent->GetTrack());
    parent->AddChild(chord, 1);
    return chord;
  }
  ECNote* Note(ECBase* parent, float time, float duration = 1.0f, int voice = 0) {
    ECNote* note = new ECNote(MCTime(time), MCTime(duration));
    note->SetVoiceTrack(voice, parent->GetTrack());
    parent->AddChild(note, 1);
    return note;
  }
  // A tie or slur over the notes, a child of the first note's measure.
  template <class G>
  G* Link(std::vector<ECNote*> notes, ECBase* parent = nullptr) {
    G* group = new G;
    group->SetTime(notes.front()->GetTime());
    group->SetVoiceTrack(notes.front()->GetVoice(), notes.front()->GetTrack());
    (parent ? parent : notes.front()->GetParents().GetHead())->AddChild(group, 1);
    for (ECNote* n : notes) group->AddChild(n, 1);
    return group;
  }
  // An element kept outside the score, let go at the end.
  template <class E>
  E* Loose(E* e) {
    e->Ref();
    m_loose.push_back(e);
    return e;
  }

  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;

 private:
  std::vector<ECBase*> m_loose;
};

}  // namespace actiontest
