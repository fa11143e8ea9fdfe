// The conductor, its staves, wave tracks and clips: creation on first need
// through the command pipeline, track look-ups, wave-track numbering, track
// order, the meter scope and the archive form of a whole performance.
#include <gtest/gtest.h>

#include "conductor_support.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/MCCache.h"

namespace conductor_test {

namespace {

enum { kAddTrack = 11, kAdd = 0 };

MCTime T(float t) { return MCTime(t); }

ECWaveTrack* Wave(ECConductor* c, int n) { return static_cast<ECWaveTrack*>(c->GetTrack(2, n, 0)); }

// The performance, written as the document writes it and read back into a
// new one (held once by the caller).
ECPerformance* RoundTrip(ECPerformance* perf, int version = 4) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar.MapObject(perf);
    perf->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(perf);
  });
  ECPerformance* back = new ECPerformance;
  back->Ref();
  back->SetVersion(version);
  ECPerformance* previous = ECPerformance::SetActivePerformance(back);
  const ULONGLONG left = LoadBytes(bytes, [&](CArchive& ar) {
    ar.MapObject(back);
    back->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(back);
  });
  ECPerformance::SetActivePerformance(previous);
  EXPECT_EQ(left, 0u);
  return back;
}

void Dismantle(ECPerformance* perf) {
  perf->RemoveChildren(1);
  perf->Unref(1);
}

}  // namespace

// The first look-up makes the conductor staff through one add-track command,
// which the handlers see as any edit; every later creation is announced the
// same way, inside a notification batch as part of it.
TEST_F(ConductorTest, StructureIsMadeOnDemandThroughThePipeline) {
  EXPECT_EQ(0, conductor->GetMaxTrackNumber(1));
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{kAddTrack}}));
  ECConductorStaff* cs = Staff0();
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->GetVoice(), 14);
  EXPECT_EQ(cs->GetTrack(), 0);
  EXPECT_TRUE(*cs->GetTime() == MCTime::TimeZero());
  EXPECT_EQ(Listed(conductor->GetChildren()), Elements{cs});
  EXPECT_EQ(cs->GetConductor(), conductor);
  EXPECT_EQ(cs->GetPerformance(), perf);

  batches.clear();
  MCCommandMgr::BeginNotify(perf);
  ECMeasure* m = conductor->GetMeasure(2, T(5.0f), 1, 1);
  MCCommandMgr::EndNotify(perf);
  // Staff 2 was asked for: one staff is made (number 1), then the meter
  // envelope, then two measures of 4.0 without a meter.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 1);
  EXPECT_EQ(m, conductor->GetMeasure(1, 2));
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{kAddTrack}, {kAdd}}));
  EXPECT_EQ(announced, (std::vector<std::vector<int>>{{kAddTrack, kAdd}}));
  ASSERT_NE(cs->GetMeterEnv(), nullptr);
  EXPECT_EQ(cs->GetMeterEnv()->GetTrack(), 0);
  EXPECT_EQ(cs->GetMeterEnv()->GetVoice(), 14);

  batches.clear();
  ECTempoEnv* tempo = cs->GetTempoEnv();
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo, cs->GetTempoEnv());
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{kAdd}}));
}

// Without a performance above, nothing can be applied: no structure is made.
TEST(Conductor, WithoutAPerformanceNothingIsMade) {
  ECConductor* loose = new ECConductor;
  loose->Ref();
  EXPECT_EQ(loose->GetConductorStaff(), nullptr);
  EXPECT_EQ(loose->GetTrack(1, 1, 1), nullptr);
  EXPECT_EQ(loose->GetTrack(2, 1, 1), nullptr);
  EXPECT_EQ(loose->GetMaxMeasureNumber(), 0);
  EXPECT_TRUE(loose->GetChildren()->IsEmpty());
  loose->Unref(1);
}

TEST_F(ConductorTest, TrackLookUps) {
  Build(2, 0);
  ECConductorStaff* cs = Staff0();
  struct Case {
    int kind, number, create;
    ECBase* expected;
  } cases[] = {
      {0, 0, 0, cs},       {1, 0, 0, cs},      {1, 1, 0, Staff(1)}, {1, 3, 0, nullptr},
      {1, -1, 1, nullptr}, {3, 1, 0, nullptr}, {2, 1, 0, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(conductor->GetTrack(c.kind, c.number, c.create), c.expected) << c.kind << c.number;

  ECTrack* made = conductor->GetTrack(1, 7, 1);  // one new staff, numbered 3
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(conductor->GetTrackNumber(1, made), 3);
  EXPECT_EQ(made->GetTrack(), 3);
  EXPECT_EQ(made->GetVoice(), 14);
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 3);
  ECTrack* wave = conductor->GetTrack(2, 9, 1);  // one new wave track, numbered 1
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(conductor->GetTrackNumber(2, wave), 1);
  EXPECT_EQ(wave->GetTrack(), 1);

  EXPECT_EQ(conductor->GetTrackNumber(1, cs), 0);
  EXPECT_EQ(conductor->GetTrackNumber(0, made), 0);
  EXPECT_EQ(conductor->GetTrackNumber(2, made), -1);
  ECStaff loose;
  EXPECT_EQ(conductor->GetTrackNumber(1, &loose), -1);
  EXPECT_EQ(conductor->GetMaxTrackNumber(0), 1);
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 1);
  EXPECT_EQ(conductor->GetMaxTrackNumber(5), 0);
}

// Wave tracks carry the numbers of their places: inserting before others or
// removing one that is not the last renumbers the later ones and their clips,
// so that the numbers read back after loading are those of the places.
TEST_F(ConductorTest, WaveTrackNumbersFollowTheirPlaces) {
  conductor->GetTrack(2, 1, 1);
  conductor->GetTrack(2, 2, 1);
  ECWaveTrack* first = Wave(conductor, 1);
  ECWaveTrack* second = Wave(conductor, 2);
  CString name("take.wav");
  MCTime two(2.0f);
  ECWave* clip = new ECWave(two, name);
  second->AddChild(clip, 1);

  CCAddTrack* add = new CCAddTrack(new ECWaveTrack, 0);
  Step(add);
  ECWaveTrack* inserted = Wave(conductor, 1);
  ASSERT_EQ(conductor->GetMaxTrackNumber(2), 3);
  EXPECT_EQ(inserted->GetTrack(), 1);
  EXPECT_EQ(Wave(conductor, 2), first);
  EXPECT_EQ(Wave(conductor, 3), second);
  EXPECT_EQ(first->GetTrack(), 2);
  EXPECT_EQ(second->GetTrack(), 3);
  EXPECT_EQ(clip->GetTrack(), 3);

  ECPerformance* back = RoundTrip(perf);
  ECConductor* loaded = back->GetConductor();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetMaxTrackNumber(2), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Wave(loaded, n)->GetTrack(), n);
  Dismantle(back);

  // Taking the first out moves the others down.
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(Wave(conductor, 1), first);
  EXPECT_EQ(Wave(conductor, 2), second);
  EXPECT_EQ(first->GetTrack(), 1);
  EXPECT_EQ(second->GetTrack(), 2);
  EXPECT_EQ(clip->GetTrack(), 2);
}

TEST_F(ConductorTest, OrderTracksPutsStavesThenWaveTracksInOrder) {
  Build(3, 0);
  conductor->GetTrack(2, 1, 1);
  ECConductorStaff* cs = Staff0();
  ECStaff *s1 = Staff(1), *s2 = Staff(2), *s3 = Staff(3);
  ECWaveTrack* w = Wave(conductor, 1);
  EXPECT_EQ(Listed(conductor->GetChildren()), (Elements{cs, s1, s2, s3, w}));
  // Numbers changed behind the table's back: staff 3 becomes 1 and 1 becomes 3.
  s3->SetTrack(1);
  s1->SetTrack(3);
  conductor->OrderTracks(1);
  EXPECT_EQ(Listed(conductor->GetChildren()), (Elements{cs, s3, s2, s1, w}));
  EXPECT_EQ(Staff(1), s3);
  EXPECT_EQ(Staff(3), s1);
}

TEST(Conductor, CopiesAndComparisons) {
  CString name("a.wav");
  MCTime at(3.0f), length(1.5f);
  ECWave clip(at, name);
  clip.SetDuration(&length);
  ECWave copy(clip);
  EXPECT_TRUE(copy == clip);
  EXPECT_EQ(copy.GetFileName(), name);
  EXPECT_TRUE(*copy.GetTime() == at);
  EXPECT_FALSE(*copy.GetDuration() == length);

  ECStaff piano(1);
  piano.SetStaffEmpty(0);
  ECStaff other(piano);
  EXPECT_EQ(other.GetStaffType(), 1);
  EXPECT_EQ(other.IsStaffEmpty(), 1);
  EXPECT_NE(other.GetCache(), piano.GetCache());
  EXPECT_TRUE(other == piano);
  ECStaff plain;
  EXPECT_EQ(plain.GetStaffType(), 0);
  EXPECT_EQ(plain.IsStaffEmpty(), 1);
  EXPECT_EQ(plain.GetTrack(), 2047);
  EXPECT_EQ(plain.GetVoice(), 14);
  EXPECT_TRUE(*plain.GetTime() == MCTime::TimeZero());
  EXPECT_FALSE(plain == piano);

  ECConductor a, b;
  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a == b);
}

TEST_F(ConductorTest, MeterScopeReachesTheNextMeterOrTheEnd) {
  Build(1, 12.0f);
  ECMeterEnv* env = Staff0()->GetMeterEnv();
  ECMeter* four = new ECMeter(4, 4, 255);
  ECMeter* three = new ECMeter(3, 4, 255);
  MCTime zero(0.0f);
  four->SetTime(&zero);
  env->AddChild(four, 1);
  MCTime at(4.0f);
  three->SetTime(&at);
  env->AddChild(three, 1);
  MCTime start, end;
  conductor->GetMeterScope(four, start, end);
  EXPECT_TRUE(start == T(0.0f) && end == T(4.0f));
  conductor->GetMeterScope(three, start, end);
  EXPECT_TRUE(start == T(4.0f) && end == T(12.0f));
  ECMeter outside;
  conductor->GetMeterScope(&outside, start, end);
  EXPECT_TRUE(start == MCTime::TimeNull() && end == MCTime::TimeNull());

  MCTime five(5.0f);
  EXPECT_EQ(conductor->GetMeterAtTime(at), three);
  EXPECT_EQ(conductor->GetMeterBeforeTime(at), four);
  EXPECT_EQ(conductor->GetMeterAtTime(five), three);

  ECTempo* slow = new ECTempo;
  ECTempo* fast = new ECTempo;
  slow->SetTime(&zero);
  fast->SetTime(&at);
  Staff0()->GetTempoEnv()->AddChild(slow, 1);
  Staff0()->GetTempoEnv()->AddChild(fast, 1);
  EXPECT_EQ(conductor->GetTempoAtTime(at), fast);
  EXPECT_EQ(conductor->GetTempoBeforeTime(at), slow);
  EXPECT_EQ(conductor->GetTempoAtTime(five), fast);
}

// A clef added to a measure of a staff is found by the staff; moving it
// re-files it; removing it, or the measure that holds it, falls back to the
// clef before.
TEST_F(ConductorTest, StaffCacheFollowsTheMeasures) {
  Build(1, 12.0f);
  ECStaff* staff = Staff(1);
  ECClef* treble = new ECClef(1);
  ECClef* bass = new ECClef(2);
  bass->Ref();  // the test's own, so that it outlives its removal
  MCTime zero(0.0f), eight(8.0f), six(6.0f), seven(7.0f);
  treble->SetTime(&zero);
  bass->SetTime(&eight);
  conductor->GetMeasure(1, 1)->AddChild(treble, 1);
  ECMeasure* third = conductor->GetMeasure(1, 3);
  third->AddChild(bass, 1);
  EXPECT_EQ(staff->GetClefAtTime(eight, 0), bass);
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), treble);

  bass->SetTime(&six);  // re-filed under its new time
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), bass);
  third->RemoveChild(bass, 0);
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), treble);

  third->AddChild(bass, 1);
  third->Ref();
  staff->RemoveChild(third, 0);  // the measure takes its clef out of the cache
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), treble);
  staff->AddChild(third, 1);  // and brings it back
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), bass);

  // Changed behind the cache's back (time and hand), a recache finds it
  // where it was filed and files it anew.
  bass->ECWithTime::SetTime(&eight);
  bass->SetHand(1);
  EXPECT_EQ(1, staff->RecacheEvent(bass, 1));
  EXPECT_EQ(staff->GetClefAtTime(seven, 0), treble);
  EXPECT_EQ(staff->GetClefAtTime(seven, 1), nullptr);
  EXPECT_EQ(staff->GetClefAtTime(eight, 1), bass);
  EXPECT_EQ(1, staff->GetCache()->ObjectIsCached(bass, -1));
  EXPECT_EQ(0, staff->GetCache()->ObjectIsCached(bass, 0));
  third->Unref(1);
  bass->Unref(1);
}

// A whole performance written and read back: tables, measures, groups,
// envelopes and staff caches come back as they were.
TEST_F(ConductorTest, ArchiveRoundTripOfTheTimeStructure) {
  Build(3, 12.0f);
  conductor->GetTrack(2, 1, 1);
  ECConductorStaff* cs = Staff0();
  int id = -1;
  ASSERT_EQ(cs->GroupStaves(1, 2, 0, id), 1);
  cs->GetGroup().SetBarEntireGroup(id, 0);
  ECClef* clef = new ECClef(3);
  MCTime four(4.0f);
  clef->SetTime(&four);
  conductor->GetMeasure(2, 2)->AddChild(clef, 1);
  cs->GetTempoEnv();
  const Structure before = TakeStructure(conductor);

  ECPerformance* back = RoundTrip(perf);
  ECConductor* loaded = back->GetConductor();
  ASSERT_NE(loaded, nullptr);
  ECConductorStaff* lcs = loaded->GetConductorStaff();
  ASSERT_NE(lcs, nullptr);
  const Structure after = TakeStructure(loaded);
  EXPECT_EQ(after.staffTable.size(), before.staffTable.size());
  EXPECT_EQ(after.measureTimes, before.measureTimes);
  EXPECT_EQ(after.endTime, 12.0f);
  EXPECT_EQ(after.primary, before.primary);
  EXPECT_EQ(after.secondary, before.secondary);
  EXPECT_EQ(lcs->GetGroup().IsBarEntireGroup(id), 0);
  ASSERT_EQ(loaded->GetMaxMeasureNumber(), 3);
  for (int n = 1; n <= 3; ++n)
    for (int s = 0; s <= 3; ++s) {
      ECMeasure* m = loaded->GetMeasure(s, n);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->GetTrack(), s);
      EXPECT_EQ(TimeOf(m), 4.0f * (n - 1));
      EXPECT_EQ(Listed(&m->GetParents()), Elements{loaded->GetTrack(1, s, 0)});
    }
  EXPECT_NE(lcs->GetTempoEnv(), nullptr);
  EXPECT_NE(lcs->GetMeterEnv(), nullptr);
  EXPECT_EQ(Listed(lcs->GetChildren()).size(), Listed(cs->GetChildren()).size());  // no envelope made twice
  MCTime five(5.0f);
  ECClef* found = static_cast<ECStaff*>(loaded->GetTrack(1, 2, 0))->GetClefAtTime(five, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetClefType(), 3);
  EXPECT_EQ(Wave(loaded, 1)->GetConductor(), loaded);
  EXPECT_EQ(Wave(loaded, 1)->GetPerformance(), back);
  Dismantle(back);
}

// The fields of a conductor staff that only loading and the tables show.
struct StaffFields : ECConductorStaff {
  static ECConductor*& Conductor(ECConductorStaff* s) { return s->*(&StaffFields::m_pConductor); }
  static ECPerformance*& Performance(ECConductorStaff* s) { return s->*(&StaffFields::m_pPerformance); }
  static int& StaffCount(ECConductorStaff* s) { return s->*(&StaffFields::m_nStaffCount); }
  static int& LastMeasure(ECConductorStaff* s) { return s->*(&StaffFields::m_nLastMeasure); }
  static MCTime& EndTime(ECConductorStaff* s) { return s->*(&StaffFields::m_endTime); }
  static ECTempoEnv*& Tempo(ECConductorStaff* s) { return s->*(&StaffFields::m_pTempoEnv); }
  static ECMeterEnv*& Meter(ECConductorStaff* s) { return s->*(&StaffFields::m_pMeterEnv); }
  static int LoadedStaffCount(ECConductorStaff* s) { return s->*(&StaffFields::m_nLoadedStaffCount); }
  static int LoadedLastMeasure(ECConductorStaff* s) { return s->*(&StaffFields::m_nLoadedLastMeasure); }
};

// Objects that records name, entered in an archive first so that they show as
// references: 1 the conductor, 2 the performance, 3 and 4 the envelopes.
struct Named {
  ECConductor* conductor = new ECConductor;
  ECPerformance* perf = new ECPerformance;
  ECTempoEnv* tempo = new ECTempoEnv;
  ECMeterEnv* meter = new ECMeterEnv;
  Named() {
    for (ECBase* e : All()) e->Ref();
  }
  ~Named() {
    for (ECBase* e : All()) e->Unref(1);
  }
  std::vector<ECBase*> All() { return {conductor, perf, tempo, meter}; }
  void Map(CArchive& ar) {
    for (ECBase* e : All()) ar.MapObject(e);
  }
  Bytes Record(ECBase* e) {
    return StoreBytes([&](CArchive& ar) {
      Map(ar);
      e->Serialize(ar);
    });
  }
  // Reads the record into e.
  void Read(const Bytes& bytes, ECBase* e) {
    EXPECT_EQ(LoadBytes(bytes,
                        [&](CArchive& ar) {
                          Map(ar);
                          e->Serialize(ar);
                        }),
              0u);
  }
};

// The element part of a track's record: flags byte (no data, no children),
// then the time (seconds) and the voice/track word.
ByteWriter TrackHead(ECBase* e) {
  ByteWriter w;
  w.u8(0).u8(0).f32(TimeOf(e)).u16(e->GetVoiceTrack()->GetValue());
  return w;
}

// The records of the time structure byte for byte, written and read.
TEST(Conductor, RecordsByteForByte) {
  ActiveVersion version(4);
  Named named;

  ECTrack track;
  MCTime t(1.5f);
  track.SetTime(&t);
  EXPECT_EQ(named.Record(&track), TrackHead(&track).get());

  ECStaff staff;  // the kind byte: the type, and the empty flag in bit 7
  staff.SetStaffType(5);
  const Bytes staffRecord = TrackHead(&staff).u8(0x85).get();
  EXPECT_EQ(named.Record(&staff), staffRecord);
  ECStaff staffBack;
  staffBack.SetStaffEmpty(0);
  named.Read(staffRecord, &staffBack);
  EXPECT_EQ(staffBack.GetStaffType(), 5);
  EXPECT_EQ(staffBack.IsStaffEmpty(), 1);
  staff.SetStaffEmpty(0);
  EXPECT_EQ(named.Record(&staff), TrackHead(&staff).u8(0x05).get());

  ECWaveTrack wave(named.conductor, named.perf);
  const Bytes waveRecord = TrackHead(&wave).ref(1).ref(2).get();
  EXPECT_EQ(named.Record(&wave), waveRecord);
  ECWaveTrack waveBack;
  named.Read(waveRecord, &waveBack);
  EXPECT_EQ(waveBack.GetConductor(), named.conductor);
  EXPECT_EQ(waveBack.GetPerformance(), named.perf);

  ECConductor conductor;  // no children: the flags byte and no conductor staff
  EXPECT_EQ(named.Record(&conductor), (ByteWriter().u8(0).null().get()));

  ECConductorStaff* cs = new ECConductorStaff(named.conductor, named.perf);
  cs->Ref();
  StaffFields::StaffCount(cs) = 3;
  StaffFields::LastMeasure(cs) = 7;
  StaffFields::EndTime(cs) = 28.0f;
  StaffFields::Tempo(cs) = named.tempo;
  StaffFields::Meter(cs) = named.meter;
  const Bytes staffRecord0 = TrackHead(cs).u8(0x80).ref(1).ref(2).u32(3).u32(7).u8(0).f32(28.0f).ref(3).ref(4).get();
  EXPECT_EQ(named.Record(cs), staffRecord0);
  StaffFields::Tempo(cs) = nullptr;
  StaffFields::Meter(cs) = nullptr;
  ECConductorStaff* back = new ECConductorStaff;
  back->Ref();
  named.Read(staffRecord0, back);
  EXPECT_EQ(StaffFields::Conductor(back), named.conductor);
  EXPECT_EQ(StaffFields::Performance(back), named.perf);
  EXPECT_EQ(StaffFields::LoadedStaffCount(back), 3);
  EXPECT_EQ(StaffFields::LoadedLastMeasure(back), 7);
  EXPECT_EQ(StaffFields::EndTime(back), MCTime(28.0f));
  EXPECT_EQ(StaffFields::Tempo(back), nullptr);  // not among its children
  cs->Unref(1);
  back->Unref(1);
}

// A conductor staff of a version 2 document names no envelopes: it finds its
// tempo and meter maps among its children.
TEST(Conductor, VersionTwoStaffFindsItsEnvelopesAmongItsChildren) {
  ECTempoEnv* tempo = new ECTempoEnv;
  ECMeterEnv* meter = new ECMeterEnv;
  const Bytes tempoBytes = StoreBytes([&](CArchive& ar) { ar << tempo; });
  const Bytes meterBytes = StoreBytes([&](CArchive& ar) { ar << meter; });
  delete tempo;
  delete meter;
  ECConductor* conductor = new ECConductor;
  conductor->Ref();
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  ByteWriter w;
  w.cls("ECConductorStaff").u8(ECBase::kHasChildren).u16(2).bytes(tempoBytes).bytes(meterBytes);
  w.u8(0).f32(0.0f).u16(0x7FFF).u8(0);            // time, word, staff type
  w.ref(1).ref(2).u32(1).u32(0).u8(0).f32(4.0f);  // no envelope references
  ActiveVersion version(2);
  ECConductorStaff* cs = nullptr;
  EXPECT_EQ(LoadBytes(w.get(),
                      [&](CArchive& ar) {
                        ar.MapObject(conductor);
                        ar.MapObject(perf);
                        ar >> cs;
                      }),
            0u);
  ASSERT_NE(cs, nullptr);
  cs->Ref();
  const Elements children = Listed(cs->GetChildren());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(StaffFields::Tempo(cs), children[0]);
  EXPECT_EQ(StaffFields::Meter(cs), children[1]);
  EXPECT_NE(nullptr, dynamic_cast<ECTempoEnv*>(children[0]));
  EXPECT_NE(nullptr, dynamic_cast<ECMeterEnv*>(children[1]));
  EXPECT_EQ(StaffFields::Conductor(cs), conductor);
  EXPECT_EQ(StaffFields::LoadedStaffCount(cs), 1);
  EXPECT_EQ(StaffFields::EndTime(cs), MCTime(4.0f));
  cs->RemoveChildren(1);
  cs->Unref(1);
  conductor->Unref(1);
  perf->Unref(1);
}

// Other writers of the format keep the tables with spare room: arrays of 16
// slots whose unused ones are null. Such tables read as the exact ones do.
TEST_F(ConductorTest, TablesWithSpareNullSlotsAreRead) {
  Build(2, 8.0f);
  conductor->GetTrack(2, 1, 1);
  const Structure before = TakeStructure(conductor);
  struct Tables : ECConductorStaff {
    static CTypedPtrArray<CObArray, ECStaff*>& Staves(ECConductorStaff* s) { return s->*(&Tables::m_staves); }
    static CTypedPtrArray<CObArray, ECConductorMeasure*>& Measures(ECConductorStaff* s) {
      return s->*(&Tables::m_measureTable);
    }
  };
  ECConductorStaff* cs = Staff0();
  std::vector<CTypedPtrArray<CObArray, ECMeasure*>*> entries;
  for (int i = 0; i < cs->GetMaxMeasureNumber(); ++i) entries.push_back(&cs->GetConductorMeasure(i)->GetMeasures());
  const INT_PTR staves = Tables::Staves(cs).GetSize(), measures = Tables::Measures(cs).GetSize();
  std::vector<INT_PTR> used;
  for (auto* e : entries) used.push_back(e->GetSize());
  Tables::Staves(cs).SetSize(16);
  Tables::Measures(cs).SetSize(16);
  for (auto* e : entries) e->SetSize(16);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar.MapObject(perf);
    perf->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(perf);
  });
  Tables::Staves(cs).SetSize(staves);
  Tables::Measures(cs).SetSize(measures);
  for (size_t i = 0; i < entries.size(); ++i) entries[i]->SetSize(used[i]);

  ECPerformance* back = new ECPerformance;
  back->Ref();
  back->SetVersion(4);
  ECPerformance* previous = ECPerformance::SetActivePerformance(back);
  EXPECT_EQ(LoadBytes(bytes,
                      [&](CArchive& ar) {
                        ar.MapObject(back);
                        back->Serialize(ar);
                        ACPostSerialize post(ar);
                        post.Apply(back);
                      }),
            0u);
  ECPerformance::SetActivePerformance(previous);
  ASSERT_NE(back->GetConductor(), nullptr);
  const Structure after = TakeStructure(back->GetConductor());
  EXPECT_EQ(after.staffTable.size(), before.staffTable.size());
  EXPECT_EQ(after.waveTracks.size(), before.waveTracks.size());
  EXPECT_EQ(after.measureTimes, before.measureTimes);
  ASSERT_EQ(after.measureTables.size(), before.measureTables.size());
  for (size_t i = 0; i < after.measureTables.size(); ++i)
    EXPECT_EQ(after.measureTables[i].size(), before.measureTables[i].size());
  ECConductorStaff* lcs = back->GetConductor()->GetConductorStaff();
  EXPECT_EQ(Tables::Staves(lcs).GetSize(), staves);
  EXPECT_EQ(Tables::Measures(lcs).GetSize(), measures);
  Dismantle(back);
}

// A staff table that does not agree with the staff count is a damaged
// document: reading it fails with an archive exception.
TEST_F(ConductorTest, DamagedStaffTableIsRefused) {
  Build(2, 4.0f);
  struct Corrupt : ECConductorStaff {
    static void SetCount(ECConductorStaff* s, int n) {
      int ECConductorStaff::*count = &Corrupt::m_nStaffCount;
      s->*count = n;
    }
  };
  Corrupt::SetCount(Staff0(), 5);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar.MapObject(perf);
    perf->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(perf);
  });
  Corrupt::SetCount(Staff0(), 2);
  ECPerformance* back = new ECPerformance;
  back->Ref();
  back->SetVersion(4);
  const int cause = ArchiveFailure([&] {
    LoadBytes(bytes, [&](CArchive& ar) {
      ar.MapObject(back);
      back->Serialize(ar);
      ACPostSerialize post(ar);
      post.Apply(back);
    });
  });
  EXPECT_EQ(cause, CArchiveException::badIndex);
  Dismantle(back);
}

// Wave tracks whose numbers are out of step (as older documents may hold)
// are ordered by number, ties in load order, and numbered without gaps.
TEST_F(ConductorTest, LoadedWaveTracksAreNumberedWithoutGaps) {
  Build(0, 0);
  conductor->GetTrack(2, 1, 1);
  conductor->GetTrack(2, 2, 1);
  conductor->GetTrack(2, 3, 1);
  ECWaveTrack *a = Wave(conductor, 1), *b = Wave(conductor, 2), *c = Wave(conductor, 3);
  a->SetTrack(7);
  b->SetTrack(2);
  c->SetTrack(2);
  ECPerformance* back = RoundTrip(perf);
  ECConductor* loaded = back->GetConductor();
  ASSERT_EQ(loaded->GetMaxTrackNumber(2), 3);
  // b and c claim 2 (b first), a claims 7.
  const Elements loadedChildren = Listed(loaded->GetChildren());
  ASSERT_EQ(loadedChildren.size(), 4u);
  EXPECT_EQ(Wave(loaded, 1), loadedChildren[2]);
  EXPECT_EQ(Wave(loaded, 2), loadedChildren[3]);
  EXPECT_EQ(Wave(loaded, 3), loadedChildren[1]);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Wave(loaded, n)->GetTrack(), n);
  Dismantle(back);
}

}  // namespace conductor_test
