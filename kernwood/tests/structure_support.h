// Helpers of the structural command tests: a performance with a real
// conductor, staves, measures and meter and tempo maps; builders of notes,
// signs and mirrors; and a picture of the whole tree (times, parents,
// children, mirrors, the measure table) that names elements by their place
// in the tree, so that a tree after undo compares equal to the tree before
// even where a command rebuilt an element as a copy.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"

namespace structure {

// Takes a reference for the test (elements a command removes go with the
// command otherwise).
template <class E>
E* Held(E* e) {
  e->Ref();
  return e;
}

inline float T(ECBase* e) { return e && e->GetTime() ? e->GetTime()->GetSeconds() : -1.0f; }

inline std::vector<ECBase*> Listed(CTypedPtrList<MCEventList, ECBase*>* list) {
  std::vector<ECBase*> out;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos));
  return out;
}

// More text for each element of a picture, for tests whose commands change
// what the tree's own fields do not show (engine data, voices); none by
// default. A test that sets it puts it back.
inline std::function<std::string(ECBase*)>& DescribeMore() {
  static std::function<std::string(ECBase*)> describe;
  return describe;
}

// The tree as text: every element reachable from the root by children, in
// walk order, with its class, time, duration, track, value, parents,
// children and mirrors, each element named by its walk index.
class Picture {
 public:
  explicit Picture(ECPerformance* perf) {
    Number(perf);
    std::ostringstream out;
    for (ECBase* e : m_order) Describe(e, out);
    if (ECConductor* conductor = perf->GetConductor()) {
      ECConductorStaff* cs = conductor->GetConductorStaff();
      out << "measures:";
      for (int i = 0; i < cs->GetMaxMeasureNumber(); ++i) {
        ECConductorMeasure* m = cs->GetConductorMeasure(i);
        out << " [" << T(m);
        for (int s = 0; s <= m->GetLastEntryIndex(); ++s) out << " " << Name(m->GetMeasureOnTrack(s));
        out << "]";
      }
      out << " end " << cs->GetMaxMeasureEndTime().GetSeconds() << "\n";
    }
    text = out.str();
  }
  bool operator==(const Picture& o) const { return text == o.text; }
  std::string text;

 private:
  void Number(ECBase* e) {
    if (m_index.count(e)) return;
    m_index[e] = (int)m_order.size();
    m_order.push_back(e);
    for (ECBase* c : Listed(e->GetChildren())) Number(c);
  }
  std::string Name(ECBase* e) {
    if (!e) return "null";
    auto it = m_index.find(e);
    return it == m_index.end() ? "out" : "#" + std::to_string(it->second);
  }
  void Describe(ECBase* e, std::ostringstream& out) {
    out << Name(e) << " " << e->GetRuntimeClass()->m_lpszClassName;
    if (MCTime* t = e->GetTime()) out << " t=" << t->GetSeconds();
    if (MCTime* d = e->GetDuration()) out << " d=" << d->GetSeconds();
    if (e->GetVoiceTrack()) out << " tr=" << e->GetTrack();
    if (ECEnvPoint* p = dynamic_cast<ECEnvPoint*>(e)) out << " v=" << p->GetValue() << " f=" << (int)p->GetPointFlags();
    if (ECEnvelope* env = dynamic_cast<ECEnvelope*>(e))
      out << " default=" << env->GetDefaultValue() << " groups=" << env->GetAnchorGroupCount();
    out << " parents=";
    for (ECBase* p : Listed(&e->GetParents())) out << Name(p) << ",";
    out << " children=";
    for (ECBase* c : Listed(e->GetChildren())) out << Name(c) << ",";
    CTypedPtrList<MCEventList, ECBase*>* mirrors = nullptr;
    if (ECClef* clef = dynamic_cast<ECClef*>(e)) mirrors = &clef->GetMirrors();
    if (ECKey* key = dynamic_cast<ECKey*>(e)) mirrors = &key->GetMirrors();
    if (ECMeter* meter = dynamic_cast<ECMeter*>(e)) mirrors = &meter->GetMirrors();
    if (ECTempo* tempo = dynamic_cast<ECTempo*>(e)) mirrors = &tempo->GetMirrors();
    if (mirrors) {
      out << " mirrors=";
      for (ECBase* m : Listed(mirrors)) out << Name(m) << ",";
    }
    if (ECMirror* mirror = dynamic_cast<ECMirror*>(e)) out << " of=" << Name(mirror->GetMirrorEvent());
    if (DescribeMore()) out << DescribeMore()(e);
    out << "\n";
  }

  std::map<ECBase*, int> m_index;
  std::vector<ECBase*> m_order;
};

// A performance with a conductor, staves, a 4/4 meter and a tempo mark of
// 120 at time zero, and measures of 4/4 up to the given end.
class StructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
  }
  void TearDown() override {
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    perf->RemoveChildren(1);
    EXPECT_EQ(perf->GetRefCount(), 1);
    perf->Unref(1);
  }

  void Build(int staves, float end, int numerator = 4) {
    for (int i = 1; i <= staves; ++i) conductor->GetTrack(1, i, 1);
    ECMeter* meter = new ECMeter((unsigned char)numerator, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Meters()->AddChild(meter, 1);
    ECTempo* tempo = new ECTempo;
    tempo->SetValue(120.0f);
    tempo->SetTime(&zero);
    Tempi()->AddChild(tempo, 1);
    if (end > 0) conductor->GetMeasure(0, MCTime(end - 0.001f), 1, 1);
  }

  ECConductorStaff* Staff0() { return conductor->GetConductorStaff(); }
  ECMeterEnv* Meters() { return Staff0()->GetMeterEnv(); }
  ECTempoEnv* Tempi() { return Staff0()->GetTempoEnv(); }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  // Measure number n (from 1) of a staff (0 the conductor staff).
  ECMeasure* M(int staff, int n) { return conductor->GetMeasure(staff, n); }
  int Count() { return conductor->GetMaxMeasureNumber(); }

  // A meter put straight into the map (no re-barring).
  ECMeter* PutMeter(float time, int numerator, int denominator = 4) {
    ECMeter* meter = new ECMeter((unsigned char)numerator, (unsigned char)denominator, ECMeter::kComputeType);
    MCTime t(time);
    meter->SetTime(&t);
    Meters()->AddChild(meter, 1);
    return meter;
  }
  ECNote* Note(ECBase* parent, float time, float duration = 1.0f, int track = 1) {
    ECNote* note = new ECNote(MCTime(time), MCTime(duration));
    note->SetVoiceTrack(0, track);
    parent->AddChild(note, 1);
    return note;
  }
  ECClef* Clef(ECMeasure* measure, float time, BYTE type, BYTE hand = 0) {
    ECClef* clef = new ECClef(type);
    clef->SetHand(hand);
    clef->SetVoiceTrack(14, measure->GetTrack());
    MCTime t(time);
    clef->SetTime(&t);
    measure->AddChild(clef, 1);
    return clef;
  }
  ECKey* Key(ECMeasure* measure, float time, BYTE sharps, BYTE flats = 0, BYTE hand = 0) {
    ECKey* key = new ECKey(sharps, flats, 0);
    key->SetHand(hand);
    key->SetVoiceTrack(14, measure->GetTrack());
    MCTime t(time);
    key->SetTime(&t);
    measure->AddChild(key, 1);
    return key;
  }
  ECMirror* Mirror(ECMeasure* measure, ECBase* of) {
    ECMirror* mirror = new ECMirror;
    MCTime t(T(measure));
    mirror->SetTime(&t);
    measure->AddChild(mirror, 1);
    mirror->SetMirrorEvent(of, 1);
    return mirror;
  }

  // Applies a command synchronously in an undo step of its own.
  void Step(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "step");
    EXPECT_EQ(1, command->Apply(perf));
    MCCommandMgr::EndUndo(perf);
  }
  // Applies a command as a step, then checks that undo gives back the tree
  // before it and redo the tree after it (and undo once more). Returns the
  // picture after the command.
  Picture StepAndRoundTrip(CCBase* command) {
    const Picture before(perf);
    Step(command);
    const Picture after(perf);
    EXPECT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, Picture(perf).text) << "after undo";
    EXPECT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, Picture(perf).text) << "after redo";
    EXPECT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, Picture(perf).text) << "after the second undo";
    EXPECT_EQ(1, perf->Redo(1));
    return after;
  }

  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
};

}  // namespace structure
