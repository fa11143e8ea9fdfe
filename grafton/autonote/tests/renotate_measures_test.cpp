// Re-notation after meter and measure edits: kernwood's commands in undo
// steps on a notated score; the notation state after phase 0, the score and
// its notation after the batch, and undo and redo against the tree picture.
#include <algorithm>
#include <vector>

#include "grafton/CGrafton.h"
#include "grafton/CMarginView.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvMeter.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECGroup.h"
#include "renotate_structure_support.h"

namespace renotate_measures_test {

namespace {

class MeasureRenotate : public RenotateTest {
 protected:
  // Played quarters on every beat of every staff.
  void Build(int staves, int measures) {
    MakeRaw(staves, measures);
    for (int s = 1; s <= staves; ++s)
      for (int m = 1; m <= measures; ++m)
        for (int beat = 0; beat < 4; ++beat) Played(M(s, m), 4.0f * (m - 1) + beat, 1.0f, 55 + 5 * s + 2 * beat);
    Notate();
  }
  ECMeter* Meter(int numerator, int denominator, float time, int showDivisions = 0) {
    auto* meter = new ECMeter((unsigned char)numerator, (unsigned char)denominator, ECMeter::kComputeType);
    MCTime at(time);
    meter->SetTime(&at);
    if (showDivisions) dynamic_cast<DCsvMeter*>(meter->GetData(2, 1))->SetShowDivisions(1);
    return meter;
  }
  // The ticks of the dotted barlines of a conductor measure.
  std::string Dotted(int number) {
    std::string out;
    std::vector<int> ticks;
    ECMeasure* m = M(0, number);
    if (EventList* kids = m ? m->GetChildren() : nullptr)
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        auto* barline = dynamic_cast<ECBarline*>(kids->GetNext(pos));
        if (!barline || barline->GetBarlinePos() != 2) continue;
        auto* data = dynamic_cast<DCsvBarline*>(barline->GetData(2, 0));
        ticks.push_back(data ? data->GetTickStart() : -1);
      }
    std::sort(ticks.begin(), ticks.end());
    for (int t : ticks) out += (out.empty() ? "" : " ") + std::to_string(t);
    return out;
  }
  // The end barline's type of a conductor measure, -1 without one.
  int EndBarline(int number) {
    ECMeasure* m = M(0, number);
    if (EventList* kids = m ? m->GetChildren() : nullptr)
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        auto* barline = dynamic_cast<ECBarline*>(kids->GetNext(pos));
        if (barline && barline->GetBarlinePos() == 1) return barline->GetBarlineType();
      }
    return -1;
  }
  typedef CAutoNote::EventList EventList;
};

// An equal meter goes to the redundant preparation: nothing re-notated, the
// grid preference asked for; a new meter re-notates from the measure before
// it (from time zero in the first measure) to the end of the old one's
// scope, on every staff. Mend: undo takes out again the measures the
// re-barring appended, though the notation filled them with rests.
TEST_F(MeasureRenotate, AddedMeters) {
  const struct {
    int numerator;
    float time;
    const char* state;
  } rows[] = {
      {4, 8.0f, "range 7 time 4-16 measures 4-16 bits 8 paginate 3 grid reset"},
      {3, 8.0f, "range 3 time 4-16 measures 4-16 bits 8 paginate 3 grid reset"},
      {3, 0.0f, "range 3 time 0-16 measures 0-16 bits 8 paginate 3 grid reset"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.numerator * 100 + (int)row.time);
    Fresh(&row != rows);
    Build(3, 4);
    const std::string tree = TreePicture(perf), text = Texts(3);
    Edit(new CCAddMeter(Meter(row.numerator, 4, row.time)));
    EXPECT_EQ(row.state, prepared);
    EXPECT_EQ(0, probe.ResolutionReset()) << "until the batch is finished";
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(std::string::npos, Texts(s).find('?')) << Texts(s);
    ExpectUndoRedo(tree, text, 3);
  }
}

// A meter that shows its divisions gets a dotted barline at the end of each
// division but the last in every measure of its scope; one division none.
// They go with the step.
TEST_F(MeasureRenotate, DottedBarlinesShowTheDivisions) {
  const struct {
    int numerator, denominator;
    const char* dotted;
  } rows[] = {{9, 8, "384 768"}, {1, 4, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.numerator);
    Fresh(&row != rows);
    Build(1, 4);
    const std::string tree = TreePicture(perf), text = Texts(1);
    Edit(new CCAddMeter(Meter(row.numerator, row.denominator, 8.0f, 1)));
    EXPECT_EQ("", Dotted(2));
    for (int m = 3; m <= conductor->GetMaxMeasureNumber(); ++m) EXPECT_EQ(row.dotted, Dotted(m)) << m;
    ExpectUndoRedo(tree, text);
    EXPECT_EQ(row.dotted, Dotted(3)) << "redo adds no second set";
  }
}

// Measures appended without content notate range 3 from the old end;
// measures inserted before measure 5 of ten re-notate from there, get their
// data and leave the final barline on the last measure.
TEST_F(MeasureRenotate, AddedMeasures) {
  Build(1, 10);
  const std::string tree = TreePicture(perf), text = Texts(1);
  Edit(new CCAddMeasure(2, 10));
  EXPECT_EQ("range 3 time 40-40 measures 40-40 bits 8 paginate 3 grid reset", prepared);
  EXPECT_EQ(12, conductor->GetMaxMeasureNumber());
  EXPECT_NE(nullptr, M(1, 12)->GetData(2, 0));
  EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  EXPECT_EQ(0, EndBarline(11));
  EXPECT_EQ(3, EndBarline(12)) << "the last measure ends the score";
  ExpectUndoRedo(tree, text);
  ASSERT_EQ(1, perf->Undo(1));

  Edit(new CCAddMeasure(2, 4));
  EXPECT_EQ("range 3 time 12-20 measures 12-20 bits 8 paginate 3 grid reset", prepared);
  EXPECT_EQ(12, conductor->GetMaxMeasureNumber());
  EXPECT_NE(nullptr, M(1, 5)->GetData(2, 0));
  EXPECT_NE(nullptr, M(1, 6)->GetData(2, 0));
  EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  EXPECT_EQ(0, EndBarline(5)) << "new measures get their end barline";
  EXPECT_EQ(0, EndBarline(6));
  ExpectUndoRedo(tree, text);
}

// Removing the last measures retypes the new last barline final and
// re-notates to the new end; removing every measure keeps the last one and
// retypes no barline before the first.
TEST_F(MeasureRenotate, RemovedMeasures) {
  const struct {
    int index, count;
    int left;
    const char* state;
  } rows[] = {
      {2, 2, 2, "range 2 time 4-16 measures 4-16 bits 8 paginate 3 grid reset"},
      {0, 4, 1, "range 2 time 0-max measures 0-12 bits 8 paginate 3 grid reset"},
      {1, 1, 3, "range 2 time 0-max measures 0-8 bits 8 paginate 3 grid reset"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index * 10 + row.count);
    Fresh(&row != rows);
    Build(1, 4);
    Edit(new CCRemoveMeasure(row.count, row.index));
    EXPECT_EQ(row.state, prepared);
    EXPECT_EQ(row.left, conductor->GetMaxMeasureNumber());
    EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  }
}

// A meter's divisions switched on add the dotted barlines over its scope,
// switched off list them for the edit to discard (the edit is not applied
// here, so they stay in the tree); hiding it or overriding what
// it shows re-notates from the measure before it. Nothing else is recorded.
TEST_F(MeasureRenotate, DivisionsSwitchedOnAndOff) {
  MakeRaw(1, 4, 9, 8);
  for (int m = 0; m < 4; ++m)
    for (float at : {0.0f, 1.5f, 3.0f}) Played(M(1, m + 1), 4.5f * m + at, 1.5f, 62);
  Notate();
  auto* meter = dynamic_cast<ECMeter*>(Staff0()->GetMeterEnv()->GetChildren()->GetHead());
  ASSERT_NE(nullptr, meter);
  auto* live = dynamic_cast<DCsvMeter*>(meter->GetData(2, 0));
  ASSERT_NE(nullptr, live);
  const struct {
    int liveShows, newShows, hidden;
    const char* dotted;
    int discarded;
    const char* state;
  } rows[] = {
      {0, 1, 0, "384 768", 0, "range 7 time null-null measures null-null bits 0 paginate 4"},
      {1, 0, 0, "384 768", 8, "range 7 time null-null measures null-null bits 0 paginate 4"},
      {0, 0, 1, "384 768", 0, "range 6 track 1 0-18/0-18 bits 16 paginate 15"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.newShows * 10 + row.hidden);
    live->SetShowDivisions(row.liveShows);
    auto* edit = new CCEditData;
    edit->Ref();
    CCEditDataItem* item = edit->EditData(live, 2);
    auto* changed = dynamic_cast<DCsvMeter*>(item->GetNewData());
    changed->SetShowDivisions(row.newShows);
    changed->SetHidden(row.hidden);
    EXPECT_EQ(1, probe.PrepareEditMeterData(edit, item, live, changed));
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(row.dotted, Dotted(m)) << m;
    int dotted = 0;
    if (MCEventList* list = edit->GetDiscardList())
      for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* barline = dynamic_cast<ECBarline*>(static_cast<ECBase*>(list->GetNext(pos)));
        dotted += barline && barline->GetBarlinePos() == 2 ? 1 : 0;
      }
    EXPECT_EQ(row.discarded, dotted);
    EXPECT_EQ(row.state, StateText(probe.GetNotateInfo()));
    probe.GetNotateInfo().Reset();
    edit->Unref(1);
  }
}

// A meter change whose range cuts a tie chain widens to the whole chain.
TEST_F(MeasureRenotate, MeterChangeWidensToTheTieChainItCuts) {
  const struct {
    bool tied;
    const char* state;
  } rows[] = {
      {false, "range 3 time 4-16 measures 4-16 bits 8 paginate 3 grid reset"},
      {true, "range 3 time 3-16 measures 0-16 bits 8 paginate 3 grid reset"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tied);
    Fresh(&row != rows);
    MakeRaw(1, 4);
    for (int m = 0; m < 4; ++m)
      for (int beat = 0; beat < 4; ++beat) {
        const float at = 4.0f * m + beat;
        if (row.tied && at > 3.0f && at < 9.0f) continue;
        Played(M(1, m + 1), at, row.tied && at == 3.0f ? 6.0f : 1.0f, 60 + 2 * beat);
      }
    Notate();
    const std::string tree = TreePicture(perf), text = Texts(1);
    Edit(new CCAddMeter(Meter(3, 4, 8.0f)));
    EXPECT_EQ(row.state, prepared);
    ExpectUndoRedo(tree, text);
  }
}

// Measures inserted after the first clear the ties over the barline before
// the insertion, with the rests, chords and beams of their chain. Mend: the
// undo removes the measure, and the chain tied on from measure 4 ends again
// in the measure after it, whose rest at the start goes (measure 5 held a
// rest and four quarters without).
TEST_F(MeasureRenotate, InsertedMeasuresClearTheTiesOverTheBarlineBefore) {
  MakeRaw(1, 6);
  for (int m = 0; m < 6; ++m)
    for (int beat = 0; beat < 4; ++beat) {
      const float at = 4.0f * m + beat;
      if (at == 16.0f) continue;
      Played(M(1, m + 1), at, at == 15.0f ? 2.0f : 1.0f, 60 + 2 * beat);
    }
  Notate();
  ASSERT_NE(std::string::npos, Texts(1).find('~')) << Texts(1);
  const std::string tree = TreePicture(perf), text = Texts(1);
  Edit(new CCAddMeasure(1, 4));
  EXPECT_LT(0, discarded) << "the tie over the barline";
  EXPECT_EQ("range 3 time 15-17 measures 12-20 bits 8 paginate 3 grid reset", prepared)
      << "the times of the chain cleared, the measures from the one before";
  EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  ExpectUndoRedo(tree, text);
}

// What a meter shows changed: the margin of the view is rebuilt; a
// controller without a view has none to rebuild.
TEST_F(MeasureRenotate, ShownMeterRebuildsTheViewsMargin) {
  Build(1, 2);
  auto* meter = dynamic_cast<ECMeter*>(Staff0()->GetMeterEnv()->GetChildren()->GetHead());
  auto* live = dynamic_cast<DCsvMeter*>(meter->GetData(2, 0));
  ASSERT_NE(nullptr, live);
  CGrafton view;
  ASSERT_NE(nullptr, view.GetMarginView());
  const struct {
    bool attached;
    int override_;
    int rebuilt;
  } rows[] = {{true, 0, 0}, {true, 1, 1}, {false, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.attached * 10 + row.override_);
    view.GetMarginView()->SetRebuildPending(0);
    probe.Attach(row.attached ? &view : nullptr);
    auto* edit = new CCEditData;
    edit->Ref();
    CCEditDataItem* item = edit->EditData(live, 2);
    dynamic_cast<DCsvMeter*>(item->GetNewData())->SetDisplayOverride(row.override_);
    EXPECT_EQ(1, probe.PrepareEditMeterData(edit, item, live, item->GetNewData()));
    EXPECT_EQ(row.rebuilt, view.GetMarginView()->IsRebuildPending());
    probe.GetNotateInfo().Reset();
    edit->Unref(1);
  }
  probe.Attach(nullptr);
}

}  // namespace

}  // namespace renotate_measures_test
