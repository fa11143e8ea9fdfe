// Helpers of the sequencer tests: archives in memory, byte fixtures in the
// archive format, the active document version, a small performance whose
// elements carry engine data, and an engine with its protected parts open.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "archive_support.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqBase.h"
#include "sequencer/Sequencer.h"

// Registers the engine data classes once for the whole test program.
inline void RegisterEngineData() {
  static const int registered = InitSequencer();
  (void)registered;
}

// The engine with its protected parts reachable.
class TestSequence : public CSequence {
 public:
  using CSequence::_AddState;
  using CSequence::_ClearState;
  void SetWriteTrack(int track) { m_nWriteTrack = track; }
  void SetUnwrappedOffset(float offset) { m_unwrappedOffset = offset; }
  void SetLoopMarks(DCsqBase* start, DCsqBase* end) {
    m_pLoopStart = start;
    m_pLoopEnd = end;
  }
};

// A performance held by the test whose elements hang directly below it.
class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineData();
    perf = new ECPerformance;
    perf->Ref();
    seq.Attach(perf);
  }
  void TearDown() override {
    seq.Detach();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }

  // Adds the element at the time (unsorted, in call order) and returns it.
  template <class T>
  T* Add(T* element, float time, ECBase* parent = nullptr) {
    MCTime t(time);
    element->SetTime(&t);
    (parent ? parent : perf)->AddChild(element, 0);
    return element;
  }
  // The element's engine data, made when missing.
  template <class T = DCsqBase>
  static T* Data(ECBase* element) {
    return dynamic_cast<T*>(element->GetData(0, 1));
  }
  // The play list from the head, at most 1000 entries.
  std::vector<DCsqBase*> Order() {
    std::vector<DCsqBase*> out;
    for (DCsqBase* d = seq.GetHead(); d && out.size() < 1000; d = d->GetNext()) out.push_back(d);
    return out;
  }
  // Whether every link agrees with its neighbour's and the tail ends the list.
  bool LinksAgree() {
    std::vector<DCsqBase*> list = Order();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]->GetPrev() != (i ? list[i - 1] : nullptr)) return false;
    }
    return list.empty() ? seq.GetTail() == nullptr : seq.GetTail() == list.back();
  }

  ECPerformance* perf = nullptr;
  TestSequence seq;
};
