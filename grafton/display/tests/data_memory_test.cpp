// The display data's memory and type checks: KindCast answers as
// dynamic_cast for every display kind and the element classes the passes
// ask about; the data pool hands each object its own bytes and gives freed
// ones, from any thread, to the next data of their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvSplit.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/DataPool.h"
#include "grafton/KindCast.h"
#include "grafton/MCPosition.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/CPluginData.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "test_kinds.h"

namespace {

// A kind that declares neither a run-time class nor a kind tag of its own.
class UntaggedGraceNote : public DCsvGraceNote {};

// Every display kind the table registers, one object each, and the kinds it
// does not: those made only by their owners, the tests' own, one derived
// without a tag of its own, the engine's data and the plain base.
std::vector<DCBase*> EveryDisplayKind() {
  RegisterDisplayData();
  std::vector<DCBase*> made;
  for (int id = 0; id < 128; ++id)
    if (DCBase* data = CPluginData::CreateData(2, id)) made.push_back(data);
  for (CRuntimeClass* c : {RUNTIME_CLASS(DCsvLyricBlock), RUNTIME_CLASS(DCsvConductor), RUNTIME_CLASS(DCsvPerformance),
                           RUNTIME_CLASS(DCsvBrac), RUNTIME_CLASS(DCsvTestKind), RUNTIME_CLASS(DCsvTestShared),
                           RUNTIME_CLASS(DCsqNote), RUNTIME_CLASS(DCsqStaff), RUNTIME_CLASS(DCBase)})
    made.push_back(static_cast<DCBase*>(c->CreateObject()));
  made.push_back(new UntaggedGraceNote);
  return made;
}

template <class T, class From>
void ExpectAsDynamicCast(From* object) {
  EXPECT_EQ(KindCast<T>(object), dynamic_cast<T*>(object))
      << object->GetRuntimeClass()->m_lpszClassName << " as " << RUNTIME_CLASS(T)->m_lpszClassName;
}

}  // namespace

TEST(KindCast, AnswersAsDynamicCastForEveryDisplayKind) {
  std::vector<DCBase*> kinds = EveryDisplayKind();
  ASSERT_GT(kinds.size(), 30u);
  for (DCBase* data : kinds) {
    ExpectAsDynamicCast<DCsvBase>(data);
    ExpectAsDynamicCast<DCsvNotate>(data);
    ExpectAsDynamicCast<DCsvNote>(data);
    ExpectAsDynamicCast<DCsvChord>(data);
    ExpectAsDynamicCast<DCsvRest>(data);
    ExpectAsDynamicCast<DCsvGraceNote>(data);
    ExpectAsDynamicCast<DCsvTuplet>(data);
    ExpectAsDynamicCast<DCsvBeam>(data);
    ExpectAsDynamicCast<DCsvMeasure>(data);
    ExpectAsDynamicCast<DCsvConductorMeasure>(data);
    ExpectAsDynamicCast<DCsvConductorStaff>(data);
    ExpectAsDynamicCast<DCsvStaff>(data);
    ExpectAsDynamicCast<DCsvKey>(data);
    ExpectAsDynamicCast<DCsvClef>(data);
    ExpectAsDynamicCast<DCsvLyric>(data);
    ExpectAsDynamicCast<DCsvAccidental>(data);
    ExpectAsDynamicCast<DCsvDot>(data);
    ExpectAsDynamicCast<DCsvChordSymbol>(data);
    ExpectAsDynamicCast<DCsvDynamic>(data);
    ExpectAsDynamicCast<DCsvFlowControl>(data);
    ExpectAsDynamicCast<DCsvGroup>(data);
    ExpectAsDynamicCast<DCsvMirror>(data);
    ExpectAsDynamicCast<DCsvSplit>(data);
    ExpectAsDynamicCast<DCsvTempo>(data);
    ExpectAsDynamicCast<DCsvText>(data);
  }
  for (DCBase* data : kinds) delete data;
  EXPECT_EQ(KindCast<DCsvNote>(static_cast<DCBase*>(nullptr)), nullptr);
}

// The answers kept for the next question: more kinds than the memo keeps,
// asked in turn and in several rounds, so that answers come from either
// slot, and from walks after another kind pushed a class out.
TEST(KindCast, KeptAnswersStayRightWhenKindsAlternate) {
  std::vector<DCBase*> kinds = EveryDisplayKind();
  ASSERT_GT(kinds.size(), 30u);
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < kinds.size(); ++i)
      for (DCBase* data : {kinds[i], kinds[(i + 1) % kinds.size()], kinds[i], kinds[(i + 2) % kinds.size()]}) {
        ExpectAsDynamicCast<DCsvNotate>(data);
        ExpectAsDynamicCast<DCsvBase>(data);
        ExpectAsDynamicCast<DCsvNote>(data);
        ExpectAsDynamicCast<DCsvRest>(data);
      }
  for (DCBase* data : kinds) delete data;
}

TEST(KindCast, AnswersAsDynamicCastForTheElementClassesThePassesAsk) {
  CRuntimeClass* classes[] = {RUNTIME_CLASS(ECNote),   RUNTIME_CLASS(ECChord),      RUNTIME_CLASS(ECRest),
                              RUNTIME_CLASS(ECTuplet), RUNTIME_CLASS(ECMeasure),    RUNTIME_CLASS(ECStaff),
                              RUNTIME_CLASS(ECKey),    RUNTIME_CLASS(ECClef),       RUNTIME_CLASS(ECBarline),
                              RUNTIME_CLASS(ECMeter),  RUNTIME_CLASS(ECText),       RUNTIME_CLASS(ECConductorStaff),
                              RUNTIME_CLASS(ECLyric),  RUNTIME_CLASS(ECGraceNote),  RUNTIME_CLASS(ECConductorMeasure),
                              RUNTIME_CLASS(ECMirror), RUNTIME_CLASS(ECAccidental), RUNTIME_CLASS(ECDot)};
  for (CRuntimeClass* c : classes) {
    CObject* made = c->CreateObject();
    ASSERT_NE(made, nullptr) << c->m_lpszClassName;
    auto* e = static_cast<ECBase*>(made);
    e->Ref();
    ExpectAsDynamicCast<ECNote>(e);
    ExpectAsDynamicCast<ECTuplet>(e);
    ExpectAsDynamicCast<ECMeasure>(e);
    ExpectAsDynamicCast<ECStaff>(e);
    ExpectAsDynamicCast<ECConductorStaff>(e);
    ExpectAsDynamicCast<ECKey>(e);
    ExpectAsDynamicCast<ECClef>(e);
    ExpectAsDynamicCast<ECBarline>(e);
    ExpectAsDynamicCast<ECLyric>(e);
    ExpectAsDynamicCast<ECConductorMeasure>(e);
    ExpectAsDynamicCast<ECMirror>(e);
    ExpectAsDynamicCast<ECAccidental>(e);
    ExpectAsDynamicCast<ECDot>(e);
    ExpectAsDynamicCast<ECMeter>(e);
    e->Unref(1);
  }
}

// KindCast remembers the last class found to be a T and the last found not
// to be: questions alternating between kinds, in both orders and from two
// threads at once, still answer as dynamic_cast.
TEST(KindCast, AlternatingKindsGetNoRememberedWrongAnswer) {
  std::vector<DCBase*> kinds = EveryDisplayKind();
  ASSERT_GT(kinds.size(), 30u);
  auto ask = [&kinds](int rounds) {
    int wrong = 0;
    auto same = [&wrong](auto* cast, auto* dynamic) { wrong += cast != dynamic; };
    for (int round = 0; round < rounds; ++round)
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Forward, backward and in pairs, so that each slot is overwritten
        // between two questions about the same class.
        DCBase* order[3] = {kinds[i], kinds[kinds.size() - 1 - i], kinds[(i * 7) % kinds.size()]};
        for (DCBase* data : order) {
          same(KindCast<DCsvNotate>(data), dynamic_cast<DCsvNotate*>(data));
          same(KindCast<DCsvNote>(data), dynamic_cast<DCsvNote*>(data));
          same(KindCast<DCsvRest>(data), dynamic_cast<DCsvRest*>(data));
          same(KindCast<DCsvBase>(data), dynamic_cast<DCsvBase*>(data));
        }
      }
    return wrong;
  };
  EXPECT_EQ(ask(3), 0);
  int other = -1;
  std::thread second([&] { other = ask(50); });
  const int here = ask(50);
  second.join();
  EXPECT_EQ(here, 0);
  EXPECT_EQ(other, 0);
  for (DCBase* data : kinds) delete data;
}

TEST(DataPool, EveryObjectHasItsOwnBytes) {
  // Ten of every kind, interleaved, so that sizes mix within the blocks.
  std::vector<std::pair<char*, std::size_t>> spans;
  std::vector<DCBase*> all;
  for (int round = 0; round < 10; ++round)
    for (DCBase* data : EveryDisplayKind()) {
      all.push_back(data);
      spans.emplace_back(reinterpret_cast<char*>(data), data->GetRuntimeClass()->m_nObjectSize);
    }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 0; i + 1 < spans.size(); ++i)
    EXPECT_LE(spans[i].first + spans[i].second, spans[i + 1].first)
        << "objects " << i << " and " << i + 1 << " overlap";
  for (const auto& span : spans)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(span.first) % alignof(std::max_align_t), 0u);
  for (DCBase* data : all) delete data;
}

TEST(DataPool, DataFreedOnAnotherThreadServeTheNextScore) {
  // A score's notes made here and taken apart on a thread of its own, as a
  // closed document is: the next score's notes take the same bytes, and the
  // pool does not grow.
  RegisterDisplayData();
  auto makeNotes = [] {
    std::vector<DCBase*> notes;
    for (int i = 0; i < 20000; ++i) notes.push_back(CPluginData::CreateData(2, 37));
    return notes;
  };
  std::vector<DCBase*> first = makeNotes();
  const std::size_t held = dataPool::BlockBytes();
  if (held == 0) {
    for (DCBase* data : first) delete data;
    GTEST_SKIP() << "no pool under the address sanitizer";
  }
  const std::set<DCBase*> firstBytes(first.begin(), first.end());
  std::thread closer([&first] {
    for (DCBase* data : first) delete data;
  });
  closer.join();
  std::vector<DCBase*> second = makeNotes();
  EXPECT_EQ(dataPool::BlockBytes(), held);
  int reused = 0;
  for (DCBase* data : second) reused += firstBytes.count(data) ? 1 : 0;
  EXPECT_EQ(reused, 20000);
  for (DCBase* data : second) delete data;
}

TEST(DataPool, PositionRecordsComeFromThePoolAndServeTheNextScore) {
  // Records of every class, as a loaded score's elements hold them: made
  // here, freed through the base class on a thread of their own, made again.
  auto makeRecords = [] {
    std::vector<MCPosition*> records;
    for (int i = 0; i < 25000; ++i) {
      records.push_back(new MCPosition);
      records.push_back(new MCPositionAndOffsets);
      records.push_back(new MCPositionBeam);
      records.push_back(new MCPositionBeamAndOffsets);
    }
    return records;
  };
  const std::size_t before = dataPool::BlockBytes();
  std::vector<MCPosition*> first = makeRecords();
  const std::size_t held = dataPool::BlockBytes();
  if (held == 0) {
    for (MCPosition* record : first) delete record;
    GTEST_SKIP() << "no pool under the address sanitizer";
  }
  EXPECT_GT(held, before) << "the records took blocks of the pool";
  const std::set<MCPosition*> firstBytes(first.begin(), first.end());
  std::thread closer([&first] {
    for (MCPosition* record : first) delete static_cast<CObject*>(record);
  });
  closer.join();
  std::vector<MCPosition*> second = makeRecords();
  EXPECT_EQ(dataPool::BlockBytes(), held);
  int reused = 0;
  for (MCPosition* record : second) reused += firstBytes.count(record) ? 1 : 0;
  EXPECT_EQ(reused, (int)second.size());
  for (std::size_t i = 0; i < second.size(); ++i) second[i]->SetPosition((int)i, -(int)i, 0, 0);
  for (std::size_t i = 0; i < second.size(); ++i) {
    ASSERT_EQ(CPoint((int)i, -(int)i), second[i]->GetPosition(0, 0, 0, 0)) << i;
    const BYTE kinds[4] = {0, 1, 6, 7};
    ASSERT_EQ(kinds[i % 4], second[i]->GetPositionID()) << i;
  }
  for (MCPosition* record : second) delete record;
}
