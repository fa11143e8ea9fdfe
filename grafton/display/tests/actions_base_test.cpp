// The range-limited walk base and the data-creation walk: track ranges and
// their widening, the time and track tests, the walking position, and what
// each kind of element gets from ACCreateData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "actions_support.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "sequencer/DCsqData.h"

using namespace actiontest;

namespace {

// The protected tests, reachable; each note visited leaves a line with the
// walking position and the current range.
class RangeProbe : public ACsvBase {
 public:
  using ACsvBase::IsTimeRange;
  using ACsvBase::IsTrackRange;
  // Packs track, range start and range end into one number for each note in range: track 2 under
  // 4..6 gives 246. This stays readable only while both times are whole and below 10.
  int DoAction(ECBase* e) override {
    const int tested = TestRanges(e, 0);
    if (e && e->GetEventId() == 37 && tested == kInRange)
      seen.push_back(e->GetTrack() * 100 + (int)GetStart().GetSeconds() * 10 + (int)GetEnd().GetSeconds());
    // The position is recorded for every note visited, in range or not, so these lists can be
    // longer than seen.
    if (e && e->GetEventId() == 37) {
      parents.push_back(GetStaffParent());
      staves.push_back(GetCurrentStaff());
      measures.push_back(GetCurrentMeasure());
    }
    // An in-range element answers 0 so that the walk goes on; other results are handed to the walk
    // as they are.
    return tested == kInRange ? 0 : tested;
  }
  std::vector<int> seen;
  std::vector<ECBase*> parents, staves, measures;
};

class ActionBase : public ScoreTest {};

}  // namespace

TEST_F(ActionBase, AddTrackAddsOrWidensOneEntryPerTrack) {
  struct Step {
    int track;
    float start, end;  // -1: null
    float wantStart, wantEnd;
  };
  const float kMax = MCTime::TimeMax().GetSeconds();
  // clang-format off
  const Step steps[] = {
      {3, 4, 8, 4, 8},          // new entry
      {3, 6, 7, 4, 8},          // inside: unchanged
      {3, 2, 10, 2, 10},        // wider both ways
      {3, -1, 5, 0, 10},        // null start reaches time zero
      {3, 1, -1, 0, kMax},      // null end reaches the end
  };
  // clang-format on
  RangeProbe probe;
  // The probe outlives the steps, so each expectation builds on the range left by the step before:
  // 4..8 widens to 2..10, then to 0..10, and at last to 0..kMax.
  for (const Step& s : steps) {
    MCTime start(s.start), end(s.end);
    probe.AddTrack(s.track, s.start < 0 ? nullptr : &start, s.end < 0 ? nullptr : &end);
    // A repeated track must widen its entry; a second entry for track 3 would fail here.
    ASSERT_EQ(1, probe.GetRanges().GetSize());
    EXPECT_EQ(s.wantStart, probe.GetRanges()[0].start.GetSeconds()) << s.start << " " << s.end;
    EXPECT_EQ(s.wantEnd, probe.GetRanges()[0].end.GetSeconds()) << s.start << " " << s.end;
  }
  // Track -1 gets an entry of its own and is not merged with track 3.
  probe.AddTrack(-1, nullptr, nullptr);
  EXPECT_EQ(2, probe.GetRanges().GetSize());
  // Removal goes by track number, not by index, so the -1 entry is the one left.
  probe.RemoveTrack(3);
  ASSERT_EQ(1, probe.GetRanges().GetSize());
  EXPECT_EQ(-1, probe.GetRanges()[0].track);
}

// The expected codes are 0 for an element that ends before the range, 13 for one that touches it
// and 3 for one that starts after it. Touching the start counts: a note 4..5 is in a range
// starting at 5. The end counts too under type 0, but not under type 1.
TEST_F(ActionBase, TimeTestSpansGroupsToTheirLastNote) {
  Build(1, 4);
  ECMeasure* m2 = M(1, 2);
  ECMeasure* m3 = M(1, 3);
  ECNote* a = Note(m2, 4.0f);     // 4..5
  ECNote* b = Note(m2, 7.0f);     // 7..8
  ECNote* c = Note(m3, 8.0f, 2);  // 8..10
  // The slur lasts from the start of a to the end of c, 4..10, so a range from 9 catches it and
  // one from 10.5 does not. The tie and beam run to the end of b, at 8.
  ECSlur* slur = Link<ECSlur>({a, c});
  ECTie* tie = Link<ECTie>({a, b});
  ECBeam* beam = Link<ECBeam>({a, b});
  ECSlur* empty = Loose(new ECSlur);
  MCTime at(4.0f);
  // With no notes to take an end from, only this time places the slur: 4.0 lies before a range
  // starting at 4.5.
  empty->SetTime(&at);
  struct Case {
    const char* what;
    ECBase* e;
    float start, end;
    BYTE type;
    int want;
  };
  // clang-format off
  const Case cases[] = {
      {"a note before the range", a, 6, 12, 0, 0},
      {"a note ending at the start", a, 5, 12, 0, 13},
      {"a note after the range", c, 2, 7, 0, 3},
      {"a note at the end, inclusive", c, 2, 8, 0, 13},
      {"a note at the end, exclusive", c, 2, 8, 1, 3},
      {"a slur reaching into the range", slur, 9, 12, 0, 13},
      {"a slur ending before it", slur, 10.5f, 12, 0, 0},
      {"a tie to the end of its last note", tie, 8, 12, 0, 13},
      {"a tie ending before", tie, 8.5f, 12, 0, 0},
      {"a beam likewise", beam, 8, 12, 0, 13},
      {"a slur without notes is a point", empty, 4.5f, 12, 0, 0},
      {"a measure without time range of its own", m3, 0, 8, 0, 13},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new probe for each case keeps an earlier range from widening the one under test.
    RangeProbe probe;
    MCTime s(c.start), e(c.end);
    probe.SetTimeRange(s, e, c.type);
    EXPECT_EQ(c.want, probe.IsTimeRange(c.e, 0)) << c.what;
  }
  RangeProbe none;
  EXPECT_EQ(13, none.IsTimeRange(c, 0)) << "no range: everything is in it";
}

// The second argument of IsTimeRange decides whether a timeless element falls back on its parent.
// Without it the accent counts as in range; with it the accent shares the fate of its note, which
// starts at 4 and is over before 6.
TEST_F(ActionBase, AnElementWithoutTimeIsJudgedByItsParentOnlyWhenAsked) {
  Build(1, 2);
  ECNote* note = Note(M(1, 2), 4.0f);
  ECBase* accent = new ECAccent;
  note->AddChild(accent, 1);
  RangeProbe probe;
  MCTime s(6.0f), e(8.0f);
  probe.SetTimeRange(s, e, 0);
  EXPECT_EQ(13, probe.IsTimeRange(accent, 0));
  EXPECT_EQ(0, probe.IsTimeRange(accent, 1)) << "its note ends before the range";
  EXPECT_EQ(13, probe.IsTimeRange(Loose(new ECAccent), 1)) << "no parent";
}

TEST_F(ActionBase, AnEndingWithoutItsDisplayDataIsSkipped) {
  Build(1, 2);
  ECFlowControl* ending = new ECFlowControl(2);
  MCTime at(4.0f);
  ending->SetTime(&at);
  conductor->GetConductorStaff()->AddChild(ending, 1);
  RangeProbe probe;
  // The range test is called directly here, so no walk has set the staff parent.
  probe.SetStaffParent(conductor);
  MCTime s(0.0f), e(8.0f);
  probe.SetTimeRange(s, e, 0);
  EXPECT_EQ(0, probe.IsTimeRange(ending, 0)) << "no display data anywhere";
  ScopedKind kind(24, RUNTIME_CLASS(DCsvTestKind));
  // Display data is made for the conductor staff as well as the ending; until now neither had any,
  // and the ending was skipped.
  conductor->GetConductorStaff()->GetData(2, 1);
  ending->GetData(2, 1);
  ASSERT_NE(nullptr, Data(ending));
  // The next expectation depends on this state: while the position is dirty, the ending's own time
  // of 4 decides, and that lies within 0..8.
  ASSERT_EQ(1, Data(ending)->PositionDirty());
  EXPECT_EQ(13, probe.IsTimeRange(ending, 0)) << "not laid out yet: judged by its own time";
  MCTime late(9.0f);
  ending->SetTime(&late);
  // Moved to 9, the ending starts after the range's end at 8.
  EXPECT_EQ(3, probe.IsTimeRange(ending, 0));
}

// A staff with no entry to match it answers 1, while 13 lets it pass. An entry for track -1
// matches every staff, so staff 3 passes once one is added.
TEST_F(ActionBase, TrackTestPassesStavesWithARangeOrAnyTrackEntry) {
  Build(3, 1);
  RangeProbe probe;
  EXPECT_EQ(13, probe.IsTrackRange(Staff(2))) << "no ranges";
  MCTime s(0.0f), e(4.0f);
  probe.AddTrack(2, &s, &e);
  EXPECT_EQ(13, probe.IsTrackRange(Staff(2)));
  EXPECT_EQ(1, probe.IsTrackRange(Staff(3)));
  // Measure 1 of staff 3 passes although its staff was just refused, so keeping it out depends on
  // the walk stopping at the staff.
  EXPECT_EQ(13, probe.IsTrackRange(M(3, 1))) << "only staves are tested";
  probe.AddTrack(-1, &s, &e);
  EXPECT_EQ(13, probe.IsTrackRange(Staff(3)));
}

TEST_F(ActionBase, TheWalkKeepsItsPositionAndEachStaffsOwnRange) {
  Build(3, 3);
  // Each staff gets notes at 1, 5 and 9. The range 0..9 includes its end and takes all three,
  // while 4..6 takes only the note at 5.
  for (int staff = 1; staff <= 3; ++staff)
    for (int m = 1; m <= 3; ++m) Note(M(staff, m), (m - 1) * 4.0f + 1.0f);
  RangeProbe probe;
  MCTime s(0.0f), e(9.0f);
  probe.SetTimeRange(s, e, 0);
  MCTime s2(4.0f), e2(6.0f);
  probe.AddTrack(2, &s2, &e2);
  probe.Apply(conductor);
  // Staff 1 under the every-track range (0..9); staff 2 under its own (4..6),
  // which stays in force for staff 3, entered without one of its own.
  const std::vector<int> want = {109, 109, 109, 246, 346};
  EXPECT_EQ(want, probe.seen);
  // Calling front() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(probe.parents.empty());
  EXPECT_EQ(conductor, probe.parents.front());
  EXPECT_EQ(Staff(1), probe.staves.front());
  EXPECT_EQ(M(1, 1), probe.measures.front());
  EXPECT_EQ(Staff(3), probe.staves.back());
}

TEST_F(ActionBase, SkippingMeasuresPassesOverBothKindsAndWhatTheyHold) {
  Build(2, 2);
  Note(M(1, 1), 1.0f);
  Note(M(2, 2), 5.0f);
  struct Kinds : ACsvBase {
    std::vector<int> ids;
    // Returning 0 for every element means that nothing but SkipMeasures can shorten the walk.
    int DoAction(ECBase* e) override {
      ids.push_back(e->GetEventId());
      return 0;
    }
  };
  auto count = [](const std::vector<int>& ids, int id) { return std::count(ids.begin(), ids.end(), id); };
  Kinds all;
  all.Apply(conductor);
  // Two measures on the conductor staff and two on each of two staves give 2 and 4.
  EXPECT_EQ(2, count(all.ids, 16)) << "conductor measures";
  EXPECT_EQ(4, count(all.ids, 32)) << "staff measures";
  EXPECT_EQ(2, count(all.ids, 37));
  Kinds outside;
  outside.SkipMeasures(1);
  outside.Apply(conductor);
  EXPECT_EQ(0, count(outside.ids, 16));
  EXPECT_EQ(0, count(outside.ids, 32));
  EXPECT_EQ(0, count(outside.ids, 37)) << "the notes lie in the measures";
  EXPECT_EQ(2, count(outside.ids, 55)) << "the staves are walked";
  // The staff parent is still set when the measures are passed over.
  EXPECT_EQ(conductor, outside.GetStaffParent());
}

// The walk tells its actions the kind it asked of the element being acted
// on; told of any other element, or of the same storage once its walk has
// ended, the kind is asked anew.
TEST_F(ActionBase, TheKindTheWalkAskedHoldsOnlyWhileItsElementIsWalked) {
  Build(1, 1);
  ECNote* note = Note(M(1, 1), 1.0f);
  // The tie puts an element other than a plain note among those walked, so the comparison covers
  // more kinds.
  Link<ECTie>({note, Note(M(1, 1), 2.0f)});
  struct Told : ACsvBase {
    using ACsvBase::KindOf;
    std::vector<std::pair<int, int>> kinds;  // asked, told
    int DoAction(ECBase* e) override {
      kinds.emplace_back(e->GetEventId(), KindOf(e));
      return 0;
    }
  } told;
  told.Apply(conductor);
  ASSERT_FALSE(told.kinds.empty());
  for (const auto& [asked, kind] : told.kinds) EXPECT_EQ(asked, kind);
  // The walk is over, so this answer has to come from the note itself.
  EXPECT_EQ(37, told.KindOf(note));
  // A rest built where a walked note stood.
  alignas(std::max_align_t) unsigned char storage[std::max(sizeof(ECNote), sizeof(ECRest))];
  // The note and the rest share one address. A kind remembered by pointer alone would still answer
  // 37 for the rest, which is what the check after the walk rules out.
  auto* walked = new (storage) ECNote(MCTime(0.0f), MCTime(1.0f));
  told.kinds.clear();
  told.Apply(walked);
  ASSERT_EQ(1u, told.kinds.size());
  EXPECT_EQ(37, told.kinds[0].second);
  // Objects made by placement new are ended by calling the destructor; the storage is a local
  // array and must not be deleted. The note has to end before the rest is built over it.
  walked->~ECNote();
  auto* rest = new (storage) ECRest((BYTE)0);
  EXPECT_EQ(rest->GetEventId(), told.KindOf(rest));
  rest->~ECRest();
}

TEST_F(ActionBase, CreateDataMakesTheDrawnKindsAndPrimesRulers) {
  Build(2, 2);
  ECMeter* three = new ECMeter(3, 4, ECMeter::kComputeType);
  MCTime at(4.0f);
  three->SetTime(&at);
  // The meter takes effect at 4, the start of measure 2, so measure 1 keeps the 4/4 in force
  // before it.
  conductor->GetConductorStaff()->GetMeterEnv()->AddChild(three, 1);
  ECNote* note = Note(M(1, 1), 0.0f);
  ECChord* chord = new ECChord;
  chord->SetTime(&at);
  M(1, 2)->AddChild(chord, 1);
  ECTempo* head = new ECTempo;
  ECTempo* follower = new ECTempo;
  head->SetAnchorHead(1);
  follower->SetAnchorHead(0);
  MCTime one(1.0f), two(2.0f);
  head->SetTime(&one);
  follower->SetTime(&two);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(head, 1);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(follower, 1);
  // Staves and tempos are given a test data class for this scope, so that Data() can show which of
  // them the walk reached.
  ScopedKind staffKind(55, RUNTIME_CLASS(DCsvTestKind));
  ScopedKind tempoKind(57, RUNTIME_CLASS(DCsvTestKind));
  ACCreateData create;
  create.Apply(conductor);
  EXPECT_NE(nullptr, Data(note));
  EXPECT_NE(nullptr, Data(M(0, 1))) << "conductor measure";
  EXPECT_NE(nullptr, Data(Staff(2)));
  EXPECT_EQ(nullptr, Data(chord)) << "not a created kind";
  EXPECT_NE(nullptr, Data(head)) << "anchor head";
  EXPECT_EQ(nullptr, Data(follower));
  // Gives the number of divisions in the measure's first pulse group, or -1 if the data or the
  // group is absent. A 3/4 measure has three quarters of the 16 found in 4/4, which is 12.
  auto divs = [](ECBase* m) {
    auto* d = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    return d && d->GetRuler()->GetPulseGroup(0) ? d->GetRuler()->GetPulseGroup(0)->GetCount() : -1;
  };
  EXPECT_EQ(16, divs(M(1, 1))) << "4/4 at 64";
  EXPECT_EQ(12, divs(M(2, 2))) << "the meter in force: 3/4";

  // The second walk covers the same score, and only CreateAll differs, so the chord's data must
  // come from that switch.
  ACCreateData all;
  all.CreateAll(1);
  all.Apply(conductor);
  EXPECT_NE(nullptr, Data(chord)) << "create-all";
}

// A range limits what gets display data, by time and by track; without one
// every element walked gets its data.
TEST_F(ActionBase, CreateDataKeepsToItsRange) {
  Build(2, 3);
  ECNote* notes[2][3];
  for (int s = 0; s < 2; ++s)
    for (int m = 0; m < 3; ++m) notes[s][m] = Note(M(s + 1, m + 1), m * 4.0f);
  ACCreateData ranged;
  MCTime start(0.0f), end(4.0f);
  ranged.AddTrack(Staff(1)->GetTrack(), &start, &end);
  // Type 1 leaves out the range's end. The notes of measure 2 start exactly at 4 and would
  // otherwise get data too.
  ranged.SetRangeType(1);
  // Apply starts at a staff here, not at the conductor, so the parent is given by hand.
  ranged.SetStaffParent(conductor);
  ranged.Apply(Staff(1));
  ranged.Apply(Staff(2));
  for (int s = 0; s < 2; ++s)
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(s == 0 && m == 0, Data(notes[s][m]) != nullptr) << "staff " << s + 1 << ", measure " << m + 1;
  EXPECT_EQ(nullptr, Data(M(2, 1))) << "a staff without a range is passed over";

  // An action without ranges then fills in the notes that the ranged one left without data.
  ACCreateData whole;
  whole.Apply(conductor);
  for (auto& staff : notes)
    for (ECNote* note : staff) EXPECT_NE(nullptr, Data(note));
}

// The group has no conductor to take a meter from. A meter inside the measure gives 12 divisions,
// and without one the 4/4 fallback gives 16. The group's ruler must agree with the measure's.
TEST_F(ActionBase, AFragmentIsPrimedWithItsOwnMeterOr44) {
  for (int withMeter = 0; withMeter < 2; ++withMeter) {
    ECGroup* group = Loose(new ECGroup);
    ECStaff* staff = new ECStaff;
    group->AddChild(staff, 1);
    ECMeasure* measure = new ECMeasure;
    MCTime zero(0.0f);
    measure->SetTime(&zero);
    staff->AddChild(measure, 1);
    if (withMeter) {
      ECMeter* three = new ECMeter(3, 4, ECMeter::kComputeType);
      three->SetTime(&zero);
      measure->AddChild(three, 1);
    }
    ACCreateData create;
    create.Apply(group);
    auto* groupData = dynamic_cast<DCsvGroup*>(Data(group));
    auto* measureData = dynamic_cast<DCsvMeasure*>(Data(measure));
    ASSERT_NE(nullptr, groupData);
    ASSERT_NE(nullptr, measureData);
    const int want = withMeter ? 12 : 16;
    EXPECT_EQ(want, measureData->GetRuler()->GetPulseGroup(0)->GetCount()) << withMeter;
    EXPECT_EQ(want, groupData->GetRuler()->GetPulseGroup(0)->GetCount()) << withMeter;
  }
}

TEST_F(ActionBase, AStaffPlayingOnChannelTenTurnsDrum) {
  Build(2, 1);
  for (int staff = 1; staff <= 2; ++staff) {
    ECNote* note = Note(M(staff, 1), 0.0f);
    auto* engine = new DCsqNote;
    // The low byte is a MIDI note-on status whose low four bits hold the channel, counted from
    // zero. Staff 1 gets 0x99, which is channel ten, and staff 2 gets 0x90, channel one. The next
    // byte, 0x3C, is note 60.
    FCMidi on((DWORD)(0x3C90 | (staff == 1 ? 9 : 0)));
    engine->SetNoteOnData(on);
    note->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(0), engine);
    engine->SetOwner(note);
  }
  conductor->GetTrack(1, 3, 1);  // a staff without notes
  ACCreateData create;
  create.Apply(conductor);
  // Type 3 is the drum staff. The staff on channel one and the staff without notes both stay at
  // type 0.
  EXPECT_EQ(3, Staff(1)->GetStaffType());
  EXPECT_EQ(0, Staff(2)->GetStaffType());
  EXPECT_EQ(0, Staff(3)->GetStaffType());
}

TEST_F(ActionBase, CreateDataSetsKeysUnlessCancellingAndMetersUnlessOverridden) {
  Build(1, 2);
  // Puts a key at the start of a measure, counting four seconds to each, so measure 2 gets time 4.
  auto key = [&](int measure, BYTE sharps, BYTE flats, int minor) {
    ECKey* k = new ECKey(sharps, flats, (BYTE)minor);
    MCTime t((measure - 1) * 4.0f);
    k->SetTime(&t);
    k->SetVoiceTrack(14, 1);
    M(1, measure)->AddChild(k, 1);
    return k;
  };
  ECKey* sharps = key(1, 2, 0, 0);
  ECKey* cancelling = key(2, 0, 3, 1);
  // The data is made ahead of the walk so that the cancel flag is already set when ACCreateData
  // reaches the key.
  auto* cancelData = dynamic_cast<DCsvKey*>(cancelling->GetData(2, 1));
  ASSERT_NE(nullptr, cancelData);
  cancelData->SetCancelPreviousKey(1);
  // Read before the walk, as this is the value that the walk has to leave alone.
  const int before = cancelData->GetKeyType();

  ECMeterEnv* meters = conductor->GetConductorStaff()->GetMeterEnv();
  auto meter = [&](float time, int n, int d, int type) {
    ECMeter* m = new ECMeter((unsigned char)n, (unsigned char)d, (unsigned char)type);
    MCTime t(time);
    m->SetTime(&t);
    meters->AddChild(m, 1);
    return m;
  };
  struct MeterCase {
    ECMeter* meter;
    int numerator, denominator;
  };
  // The element says 7/8 while its display data is set to 5/8 with the override on. Finding 5/8
  // after the walk shows that the element's own meter was not copied over it.
  ECMeter* overridden = meter(16.0f, 7, 8, ECMeter::kComputeType);
  auto* overriddenData = dynamic_cast<DCsvMeter*>(overridden->GetData(2, 1));
  ASSERT_NE(nullptr, overriddenData);
  overriddenData->SetMeter(5, 8);
  overriddenData->SetDisplayOverride(1);
  // Building this list also adds the other three meters to the environment, so it has to come
  // before Apply.
  const MeterCase cases[] = {
      {meter(4.0f, 4, 4, ECMeter::kCommonTime), 4, 4},
      {meter(8.0f, 2, 2, ECMeter::kCutTime), 2, 2},
      {meter(12.0f, 3, 4, ECMeter::kComputeType), 3, 4},
      {overridden, 5, 8},
  };
  ACCreateData create;
  create.Apply(conductor);

  auto* sharpsData = dynamic_cast<DCsvKey*>(Data(sharps));
  ASSERT_NE(nullptr, sharpsData);
  EXPECT_EQ(2, sharpsData->GetAccidentalCount());
  EXPECT_EQ(DCsvKey::kSharps, DCsvKey::KeyFlavor(sharpsData->GetKeyType()));
  EXPECT_EQ(before, cancelData->GetKeyType()) << "a cancelling key keeps its own type";
  for (const MeterCase& c : cases) {
    auto* d = dynamic_cast<DCsvMeter*>(Data(c.meter));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(c.numerator, d->GetDisplayNumerator()) << c.meter->GetTime()->GetSeconds();
    EXPECT_EQ(c.denominator, d->GetDisplayDenominator()) << c.meter->GetTime()->GetSeconds();
  }
}
