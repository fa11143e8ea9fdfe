// The effect forms' arithmetic, a table per effect, each run as one undo
// step that undo and redo take back and forth.
#include <map>

#include "effects_support.h"
#include "interface/document/SCInterface.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"

namespace effects {
namespace {

using Notes = std::vector<ECBase*>;

// Each row builds its notes, runs one form over them and checks both whether a step was made and
// which velocities came out. Scaled values round half up and are then held to 0..127: 50 % of 3 is
// 1.5 and gives 2, while 150 % of 100 is 150 and gives 127. The ramp goes by time, so the note at
// 2 between 0 and 4 gets 20 + 80 * 2 / 4 = 60.
TEST_F(EffectScore, VelocityModes) {
  struct Case {
    const char* what;
    int mode;
    double percent;
    int from, to, addend, lower, upper;
    std::vector<std::pair<float, int>> notes;  // time, velocity
    std::vector<int> expected;                 // empty: no step
  };
  // Limits given the wrong way round still work: 100..60 acts as 60..100, so 40 rises to 60, 110
  // falls to 100 and 80 stays. A ramp whose notes share one time has no span to spread over and
  // makes no step; neither do limits that already hold both notes.
  const Case cases[] = {
      {"untouched form keeps velocities", 0, 100, 0, 127, 64, 0, 127, {{0, 90}, {1, 33}}, {90, 33}},
      {"scale 150 %", 0, 150, 0, 127, 64, 0, 127, {{0, 100}, {1, 50}}, {127, 75}},
      {"scale 0 %", 0, 0, 0, 127, 64, 0, 127, {{0, 100}, {1, 50}}, {0, 0}},
      {"scale rounds half up", 0, 50, 0, 127, 64, 0, 127, {{0, 3}, {1, 1}}, {2, 1}},
      {"ramp 20..100", 1, 100, 20, 100, 64, 0, 127, {{0, 64}, {2, 64}, {4, 64}}, {20, 60, 100}},
      {"ramp clamps its ends", 1, 100, -5, 300, 64, 0, 127, {{0, 64}, {4, 64}}, {0, 127}},
      {"ramp over one time stays", 1, 100, 20, 100, 64, 0, 127, {{2, 64}, {2, 70}}, {}},
      {"add -200", 2, 100, 0, 127, -200, 0, 127, {{0, 100}, {1, 5}}, {0, 0}},
      {"add 64", 2, 100, 0, 127, 64, 0, 127, {{0, 100}, {1, 10}}, {127, 74}},
      {"constrain 100..60", 3, 100, 0, 127, 64, 100, 60, {{0, 40}, {1, 110}, {2, 80}}, {60, 100, 80}},
      {"constrain leaves notes within", 3, 100, 0, 127, 64, 60, 100, {{0, 60}, {1, 100}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes notes;
    for (auto& n : c.notes) notes.push_back(Put(1, n.first, 1.0f, 60, n.second));
    XCVelocity form;
    // The first row leaves the members as the constructor set them, so it checks the defaults
    // themselves; its numbers only write down what those defaults amount to.
    if (std::string(c.what) != "untouched form keeps velocities") {
      form.m_nMode = c.mode;
      form.m_fPercent = c.percent;
      form.m_nRampStart = c.from;
      form.m_nRampEnd = c.to;
      form.m_nAddend = c.addend;
      form.m_nLower = c.lower;
      form.m_nUpper = c.upper;
    }
    // The last argument is false only for scaling by 100 %. That row still expects a step,
    // although each velocity comes out as it went in.
    const bool stepped = Run(form, "Velocity", notes, c.mode != 0 || c.percent != 100);
    EXPECT_EQ(stepped, !c.expected.empty());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Vel(notes[i]), c.expected[i]) << i;
    // The notes leave their measures after the checks, so the next row starts without them.
    for (ECBase* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

// The selection is the staff itself, so the form has to find the notes in its measures: one lies
// in measure 1 and one in measure 2. At 50 % they go from 40 to 20 and from 80 to 40.
TEST_F(EffectScore, VelocityReachesNotesBelowAStaffAndSkipsNotesWithoutData) {
  ECNote* a = Put(1, 0, 1, 60, 40);
  ECNote* b = Put(1, 4, 1, 62, 80);
  ECNote* bare = Note(M(1, 1), 2.0f, 1.0f, Staff(1)->GetTrack());
  XCVelocity form;
  form.m_fPercent = 50;
  EXPECT_TRUE(Run(form, "Velocity", {Staff(1)}));
  EXPECT_EQ(Vel(a), 20);
  EXPECT_EQ(Vel(b), 40);
  // Scaling must pass over a note that has no velocity rather than give it data on the way, so the
  // lookup still has to come back null.
  EXPECT_EQ(bare->GetData(0, 0), nullptr) << "no engine data was made for a bare note";
}

// The form counts voices from 1 and the notes from 0, so "change 2 to 4" turns a stored 1 into 3.
// Swapping hands exchanges 0..3 with 4..7 by a distance of four: 0 becomes 4 and 7 becomes 3.
TEST_F(EffectScore, VoiceModes) {
  struct Case {
    const char* what;
    int mode, target, from, to;
    std::vector<int> voices;    // 0-based, 15 unassigned
    std::vector<int> expected;  // empty: no step
  };
  // Unassigned notes (15) depend on the mode: "all to voice 3" assigns them too, while the swap
  // leaves them at 15. Voice numbers outside 1..8 make no step at all, and neither does changing a
  // voice to itself.
  const Case cases[] = {
      {"untouched form: all to voice 1", -1, 0, 0, 0, {2, 0}, {0, 0}},
      {"all to voice 3", 0, 3, 1, 1, {0, 2, 15}, {2, 2, 2}},
      {"change 2 to 4", 1, 1, 2, 4, {1, 0, 1}, {3, 0, 3}},
      {"change 2 to 2 adds nothing", 1, 1, 2, 2, {1, 1}, {}},
      {"swap hands", 2, 1, 1, 1, {0, 4, 3, 7}, {4, 0, 7, 3}},
      {"swap leaves unassigned notes", 2, 1, 1, 1, {15, 1}, {15, 5}},
      {"voice 9 is refused", 0, 9, 1, 1, {0, 1}, {}},
      {"voice 0 is refused", 1, 1, 0, 2, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes notes;
    float t = 0;
    for (int v : c.voices) notes.push_back(Put(1, t++, 1.0f, 60, 64, v));
    XCVoice form;
    // Mode -1 is not a mode of the form; it marks the row that leaves the form as constructed.
    if (c.mode >= 0) {
      form.m_nMode = c.mode;
      form.m_nTarget = c.target;
      form.m_nFrom = c.from;
      form.m_nTo = c.to;
    }
    EXPECT_EQ(Run(form, "Voice", notes), !c.expected.empty());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(notes[i]->GetVoice(), c.expected[i]) << i;
    for (ECBase* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

// Scaling and setting leave notes of length 0 alone. Stretching maps the span from the first start
// to the last end onto the new length and scales starts and lengths alike: 0..4 stretched to 8
// doubles both, so the note at 1 lasting 2 moves to 2 and lasts 4.
TEST_F(EffectScore, DurationModes) {
  struct Case {
    const char* what;
    int mode, percent;
    float set, length;
    std::vector<std::pair<float, float>> notes;     // start, length
    std::vector<std::pair<float, float>> expected;  // empty: no step
  };
  // In the row with a start below 0 the span -1..2 is 3 long and grows to 6, a factor of 2. The
  // first note would run from -1 to 1; its start is raised to 0 and its end stays at 1, which
  // leaves a length of 1. The second goes to -1 + 2 * 2 = 3.
  const Case cases[] = {
      {"scale 50 % of a half", 0, 50, 1, 1, {{0, 2}, {2, 0}}, {{0, 1}, {2, 0}}},
      {"set 1.5, zero lengths left", 1, 100, 1.5f, 1, {{0, 2}, {2, 0}, {3, 0.5f}}, {{0, 1.5f}, {2, 0}, {3, 1.5f}}},
      {"stretch 0-4 to 8", 2, 100, 1, 8, {{0, 1}, {1, 2}, {3, 1}}, {{0, 2}, {2, 4}, {6, 2}}},
      {"stretch raises a start below 0", 2, 100, 1, 6, {{-1, 1}, {1, 1}}, {{0, 1}, {3, 2}}},
      {"stretch of no span stays", 2, 100, 1, 4, {{2, 0}, {2, 0}}, {}},
      {"stretch to no length is refused", 2, 100, 1, 0, {{0, 1}, {1, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes notes;
    for (auto& n : c.notes) notes.push_back(Put(1, n.first, n.second, 60));
    XCDuration form;
    form.m_nMode = c.mode;
    form.m_nPercent = c.percent;
    form.m_setDuration = MCTime(c.set);
    form.m_stretchLength = MCTime(c.length);
    EXPECT_EQ(Run(form, "Duration", notes), !c.expected.empty());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_FLOAT_EQ(Start(notes[i]), c.expected[i].first) << i;
      EXPECT_FLOAT_EQ(Length(notes[i]), c.expected[i].second) << i;
    }
    for (ECBase* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

// With the scope left as constructed only the selected note moves: from 1 by 1.5 to 2.5, past its
// neighbour at 2, which stays where it is.
TEST_F(EffectScore, MoveSelectedOnlyAndByZero) {
  ECNote* a = Put(1, 1, 1, 60);
  ECNote* b = Put(1, 2, 1, 62);
  XCMove form;
  form.m_amount = MCTime(0.0f);
  EXPECT_FALSE(Run(form, "Move", {a})) << "a move by 0 makes no step";
  form.m_amount = MCTime(1.5f);
  EXPECT_TRUE(Run(form, "Move", {a}));
  EXPECT_FLOAT_EQ(Start(a), 2.5f);
  EXPECT_FLOAT_EQ(Start(b), 2.0f);
}

// Direction 1 moves back and scope 1 adds what follows the selection on its staff. From the
// selected note at 8 onward that takes in the grace note at 10 and the note at 12, but not the one
// at 4.
TEST_F(EffectScore, MoveBackWithAllRemainingTakesGraceNotesOfTheStaff) {
  ECNote* early = Put(1, 4, 1, 60);
  ECNote* selected = Put(1, 8, 1, 62);
  ECNote* later = Put(1, 12, 1, 64);
  auto* grace = new ECGraceNote(MCTime(10.0f), MCTime(0.25f));
  grace->SetVoiceTrack(0, Staff(1)->GetTrack());
  // Measures here are four quarters long, so time 10 belongs to measure 3, which covers 8 to 12.
  M(1, 3)->AddChild(grace, 1);
  SetMidi(grace, 65, 64);
  ECNote* other = Put(2, 12, 1, 67);
  XCMove form;
  form.m_nDirection = 1;
  form.m_nScope = 1;
  form.m_amount = MCTime(1.0f);
  EXPECT_TRUE(Run(form, "Move", {selected}));
  EXPECT_FLOAT_EQ(Start(early), 4.0f);
  EXPECT_FLOAT_EQ(Start(selected), 7.0f);
  EXPECT_FLOAT_EQ(Start(grace), 9.0f);
  EXPECT_FLOAT_EQ(Start(later), 11.0f);
  EXPECT_FLOAT_EQ(Start(other), 12.0f) << "another staff's notes stay";
}

// Each staff has its own starting point, its first selected note: 4 on staff 1 and 8 on staff 2.
// The note at 5 on staff 2 therefore stays, although it lies after the selected note of staff 1.
TEST_F(EffectScore, MoveWithAllRemainingSearchesEveryStaffOfTheSelection) {
  ECNote* first = Put(1, 4, 1, 60);
  ECNote* firstLater = Put(1, 9, 1, 62);
  ECNote* second = Put(2, 8, 1, 64);
  ECNote* secondEarlier = Put(2, 5, 1, 65);
  ECNote* secondLater = Put(2, 12, 1, 67);
  XCMove form;
  form.m_nScope = 1;
  form.m_amount = MCTime(1.0f);
  // The selection is handed over with the later note first, so the result must not depend on its
  // order.
  EXPECT_TRUE(Run(form, "Move", {second, first}));
  EXPECT_FLOAT_EQ(Start(first), 5.0f);
  EXPECT_FLOAT_EQ(Start(firstLater), 10.0f);
  EXPECT_FLOAT_EQ(Start(second), 9.0f);
  EXPECT_FLOAT_EQ(Start(secondLater), 13.0f);
  EXPECT_FLOAT_EQ(Start(secondEarlier), 5.0f) << "before the staff's first selected note";
}

// The same scope works for elements that are not notes: selecting the mark at 4 also takes the one
// at 8, and both move by 2.
TEST_F(EffectScore, MoveOfATempoMarkWithAllRemainingTakesTheLaterMarks) {
  std::vector<ECTempo*> marks;
  for (float t : {4.0f, 8.0f}) {
    auto* tempo = new ECTempo;
    tempo->SetValue(100.0f);
    MCTime time(t);
    tempo->SetTime(&time);
    Tempi()->AddChild(tempo, 1);
    marks.push_back(tempo);
  }
  XCMove form;
  form.m_nScope = 1;
  form.m_amount = MCTime(2.0f);
  EXPECT_TRUE(Run(form, "Move", {marks[0]}));
  EXPECT_FLOAT_EQ(Start(marks[0]), 6.0f);
  EXPECT_FLOAT_EQ(Start(marks[1]), 10.0f);
}

// A time held as bar, beat and tick has to be turned into quarters through the meters before an
// amount in quarters can be added to it. The test does that conversion on a copy and expects the
// moved note one quarter after the result, held in the normalized mode.
TEST_F(EffectScore, MoveReadsATimeHeldAsBarBeatTick) {
  ECNote* note = Put(1, 4, 1, 60);
  MCTime bar(1, 0, 0, MCTime::GlobalPPQ);
  MCTime quarters(bar);
  Meters()->GetNormalizedTime(quarters);
  ASSERT_EQ(quarters.GetMode(), MCTime::kNormalized);
  // Were the bar to fall at 0, a move from its place and a move from 0 would both end at 1, and
  // the last check would prove nothing.
  ASSERT_GT(quarters.GetSeconds(), 0.0f);
  note->SetTime(&bar);
  XCMove form;
  form.m_amount = MCTime(1.0f);
  ECBase* measure = note->GetParents().GetHead();
  EXPECT_TRUE(Run(form, "Move", {note}));  // undo puts the note back in its measure
  EXPECT_EQ(measure, note->GetParents().GetHead());
  ASSERT_EQ(note->GetTime()->GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(Start(note), quarters.GetSeconds() + 1.0f) << "moved from its place, not from 0";
}

// Primary 3 is the sixteenth grid and 0 the quarter grid. On sixteenths a start of 1.1 lies
// nearest to 1.0 and a length of 0.9 also nearest to 1.0 (0.9 / 0.25 = 3.6, rounded to 4 steps).
// On quarters 1.4 goes to 1.0. Starts and durations are switched separately, and an amount of 0
// makes no step even with both on.
TEST_F(EffectScore, QuantizeModes) {
  struct Case {
    const char* what;
    bool starts, durations;
    int primary, amount;
    std::pair<float, float> note;
    std::pair<float, float> expected;
    bool stepped;
  };
  const Case cases[] = {
      {"nothing checked", false, false, 3, 100, {1.1f, 0.9f}, {1.1f, 0.9f}, false},
      {"amount 0", true, true, 3, 0, {1.1f, 0.9f}, {1.1f, 0.9f}, false},
      {"starts on sixteenths", true, false, 3, 100, {1.1f, 0.9f}, {1.0f, 0.9f}, true},
      {"durations only", false, true, 3, 100, {1.1f, 0.9f}, {1.1f, 1.0f}, true},
      {"starts on quarters", true, false, 0, 100, {1.4f, 1.0f}, {1.0f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ECNote* note = Put(1, c.note.first, c.note.second, 60);
    XCQuantize form;
    form.m_bStarts = c.starts;
    form.m_bDurations = c.durations;
    form.m_nPrimary = c.primary;
    form.m_nAmount = c.amount;
    EXPECT_EQ(Run(form, "Quantize", {note}), c.stepped);
    EXPECT_NEAR(Start(note), c.expected.first, 1e-3);
    EXPECT_NEAR(Length(note), c.expected.second, 1e-3);
    note->GetParents().GetHead()->RemoveChild(note, 1);
  }
}

// Only the switch for other events is set, so the text moves from 2.1 to 2.0 on the grid of a new
// form, while the note on the same staff keeps its start of 1.1.
TEST_F(EffectScore, QuantizeOfAStaffTakesItsTimedElementsWithNonNoteEvents) {
  ECNote* note = Put(1, 1.1f, 1, 60);
  auto* text = new ECText;
  MCTime at(2.1f);
  text->SetTime(&at);
  text->SetVoiceTrack(0, Staff(1)->GetTrack());
  M(1, 1)->AddChild(text, 1);
  XCQuantize form;
  form.m_bOthers = TRUE;
  EXPECT_TRUE(Run(form, "Quantize", {Staff(1)}));
  EXPECT_NEAR(Start(text), 2.0f, 1e-3);
  EXPECT_NEAR(Start(note), 1.1f, 1e-3) << "note starts are not asked for";
  EXPECT_FLOAT_EQ(Start(M(1, 2)), 4.0f) << "measures stay";
}

// The settings must survive outside the form's members: running the form stores them, and a later
// UpdateForm reads them back.
TEST_F(EffectScore, QuantizeKeepsItsSettingsInTheFilter) {
  ECNote* note = Put(1, 1.1f, 1, 60);
  XCQuantize form;
  // A new form shows the new filter's settings: nothing checked, 16ths, none, 100 %.
  form.UpdateForm();
  EXPECT_FALSE(form.m_bStarts || form.m_bDurations || form.m_bOthers);
  EXPECT_EQ(form.m_nPrimary, 3);
  EXPECT_EQ(form.m_nSecondary, 0);
  EXPECT_EQ(form.m_nAmount, 100);
  form.m_bStarts = TRUE;
  form.m_nPrimary = 2;  // 8th note triplets
  form.m_nAmount = 50;
  Run(form, "Quantize", {note});
  // The members are overwritten with values that differ from the stored ones, so the checks below
  // can pass only if UpdateForm really loads them.
  form.m_bStarts = FALSE;
  form.m_nPrimary = 0;
  form.m_nAmount = 0;
  form.UpdateForm();
  EXPECT_TRUE(form.m_bStarts);
  EXPECT_EQ(form.m_nPrimary, 2);
  EXPECT_EQ(form.m_nAmount, 50);
}

// Notated times from a table, as the notation view answers 5200; a note
// missing from the table gets no answer.
struct NotatedTimes {
  std::map<ECBase*, std::pair<float, float>> table;
  int asked = 0;
  // The state arrives as an untyped pointer and is read as SCBase first, because a dynamic_cast
  // needs a class type to start from. A state of another class or code is left alone. For the
  // events in the table, info 1 is set to the notated start and info 2 to the notated length.
  static int Answer(ECBase*, int, void* data, void* user) {
    auto* state = static_cast<SCBase*>(data);
    auto* info = dynamic_cast<SCNotationInfo*>(state);
    if (!info || state->GetCode() != 5200) return 0;
    auto* self = static_cast<NotatedTimes*>(user);
    ++self->asked;
    for (POSITION pos = info->GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = info->GetEvents().GetNext(pos);
      auto it = self->table.find(e);
      if (it == self->table.end()) continue;
      info->SetInfo(e, 1, MCTime(it->second.first));
      info->SetInfo(e, 2, MCTime(it->second.second));
    }
    return 0;
  }
};

// The notated span is turned round, so each new start is the span's start plus its end minus the
// note's own end. Over 0..3 the half note ending at 3 goes to 0 and the quarter ending at 1 goes
// to 2.
TEST_F(EffectScore, RetrogradeReversesTheNotatedSpan) {
  NotatedTimes view;
  perf->AddStateHandler(&NotatedTimes::Answer, &view);
  ECNote* quarter = Put(1, 0, 1, 60);
  ECNote* half = Put(1, 1, 2, 62);
  ECNote* unknown = Put(1, 2, 1, 64);
  view.table = {{quarter, {0, 1}}, {half, {1, 2}}};
  XCRetrograde form;
  EXPECT_TRUE(Run(form, "Retrograde", {quarter, half, unknown}));
  // One query covers the whole selection, and undo and redo do not ask again.
  EXPECT_EQ(view.asked, 1);
  EXPECT_FLOAT_EQ(Start(half), 0.0f);
  EXPECT_FLOAT_EQ(Start(quarter), 2.0f);
  EXPECT_FLOAT_EQ(Start(unknown), 2.0f) << "a note the view knows nothing of stays";
  EXPECT_FLOAT_EQ(Length(half), 2.0f) << "lengths are not changed";

  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> notated;
  };
  // Turning round a single note, or notes that share one time and have no length, would put them
  // back where they were, so no step is made.
  const Case still[] = {{"one note", {{3, 1}}}, {"no span", {{3, 0}, {3, 0}}}};
  for (const Case& c : still) {
    SCOPED_TRACE(c.what);
    Notes notes;
    view.table.clear();
    for (auto& n : c.notated) {
      notes.push_back(Put(2, n.first, n.second, 60));
      view.table[notes.back()] = n;
    }
    EXPECT_FALSE(Run(form, "Retrograde", notes));
  }
  view.table.clear();
  EXPECT_FALSE(Run(form, "Retrograde", {quarter, half})) << "no view answers: nothing to reverse";
  // The handler holds a pointer to the local table object, so it has to be removed before that
  // object goes out of scope.
  perf->RemoveStateHandlers();
}

// A key becomes twice the pivot minus the key, held to 0..127: about 64, 60 gives 128 - 60 = 68,
// and about 127 it gives 194, held to 127. A note on the pivot maps to itself and gets no edit, so
// a selection of such notes alone makes no step.
TEST_F(EffectScore, InversionAboutThePivot) {
  struct Case {
    const char* what;
    int pivot;
    std::vector<int> keys;
    std::vector<int> expected;  // empty: no step
  };
  const Case cases[] = {
      {"about 64", 64, {60, 64, 67}, {68, 64, 61}},
      {"the pivot itself gets no edit", 64, {64}, {}},
      {"clamped at 127", 127, {60}, {127}},
      {"clamped at 0", 0, {10}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notes notes;
    float t = 0;
    for (int k : c.keys) notes.push_back(Put(1, t++, 1, k));
    XCInversion form;
    selection.RemoveAll();
    for (ECBase* n : notes) selection.AddTail(n);
    form.SetEventList(&selection);
    // UpdateForm sets the pivot to the first note's key, so the row's own pivot can be set only
    // after this call.
    form.UpdateForm();
    EXPECT_EQ(form.m_nPivot, c.keys.front()) << "the pivot starts at the first note";
    form.m_nPivot = c.pivot;
    EXPECT_EQ(Run(form, "Inversion", notes), !c.expected.empty());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Key(notes[i]), c.expected[i]) << i;
    // The note-off must carry the same key as its note-on, or the sounding note would not be
    // released.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(morphel::NoteData(notes[i])->GetNoteOffData().GetDataByte1(), c.expected[i]) << "note-off " << i;
    for (ECBase* n : notes) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

// UpdateForm fixes the notes to work on as well as the pivot, and a selection changed afterwards
// has no effect until the next update. The note at 60 is therefore still inverted about 67, to 134
// - 60 = 74, although it is no longer selected; the other one is the pivot and keeps its key.
TEST_F(EffectScore, InversionWorksOnTheNotesOfTheLastUpdate) {
  ECNote* a = Put(1, 0, 1, 67);
  ECNote* b = Put(1, 1, 1, 60);
  XCInversion form;
  selection.AddTail(b);
  // The later note is added first, so a pivot of 67 shows that the earliest time decides and not
  // the order of selection.
  selection.AddTail(a);
  form.SetEventList(&selection);
  form.UpdateForm();
  EXPECT_EQ(form.m_nPivot, 67) << "the first note in time";
  MCInspectorCommands commands;
  selection.RemoveAll();
  selection.AddTail(a);  // selected later without an update
  form.UpdateEvent(perf, commands);
  commands.SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, "Inversion");
  commands.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  EXPECT_EQ(Key(a), 67);
  EXPECT_EQ(Key(b), 74);
}

}  // namespace
}  // namespace effects
