// The transpose effects: what each selection and setting transposes, the
// staves' playback transposition (its envelope made and taken back by the
// step), the instruments' intervals and their profile key.
#include "archive_support.h"
#include "interface/document/CCTranspose.h"
#include "interface/registry/MCRegistry.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/states/Preferences.h"
#include "staff_support.h"

namespace effects {
namespace {

// Runs the transpose forms over a small score and checks what they leave behind: note pitches, the
// staves' playback transposition and the intervals between instruments. A test places notes with
// Put, fills in a form, runs it through FormStep as one step, then reads the result with Key and
// Data; where the step itself matters, a Made record tells what it contained. Pitch and playback
// transposition are checked separately because a form can move either or both. The instrument
// tests call RefreshChoices before they look up an interval, since the instruments are kept in the
// registry.
class Transpose : public StaffScore {};

// What sounds is the pitch plus the staff's transposition. Starting from 60, performance only
// gives 60 + 2, notation only gives 62 - 2 and so still sounds as 60, and both together move the
// pitch and leave the transposition at 0.
TEST_F(Transpose, WhatEachSelectionAndSettingChanges) {
  struct Case {
    const char* what;
    int select;  // 0 the notes, 1 staff 1
    BOOL performance, notation;
    int amount, direction;
    int pitch, transposition;  // of staff 1 after
    bool transposeCommand;
  };
  const Case cases[] = {
      {"notes: both forced on, pitches only", 0, FALSE, FALSE, 2, 0, 62, 0, true},
      {"staff, performance only", 1, TRUE, FALSE, 2, 0, 60, 2, false},
      {"staff, notation only keeps the sound", 1, FALSE, TRUE, 2, 0, 62, -2, true},
      {"staff, both, 3 down", 1, TRUE, TRUE, 3, 1, 57, 0, true},
      {"staff, both, by 0 still one step", 1, TRUE, TRUE, 0, 0, 60, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row took its notes out of the staff directly, so its undo step must not linger
    // into this one.
    perf->ClearUndo();
    ECNote* a = Put(1, 0, 1, 60);
    ECNote* b = Put(1, 1, 1, 60);
    // The staff is shared by all rows. Without this reset the performance row's 2 would carry
    // over, and the notation row would end at 0 instead of -2.
    Data(1)->SetTrackTransposition(0.0f);
    XCTranspose form;
    form.m_bPerformance = c.performance;
    form.m_bNotation = c.notation;
    form.m_nAmount = c.amount;
    form.m_nDirection = c.direction;
    Made made;
    std::vector<ECBase*> selected = c.select ? std::vector<ECBase*>{Staff(1)} : std::vector<ECBase*>{a, b};
    EXPECT_TRUE(FormStep(form, "Transpose", selected, &made));
    EXPECT_EQ(Key(a), c.pitch);
    EXPECT_EQ(Key(b), c.pitch);
    EXPECT_EQ((int)Data(1)->GetTrackTransposition(), c.transposition);
    EXPECT_EQ(made.transpose, c.transposeCommand);
    // A data edit is expected when a staff is selected and exactly one of the two settings is on.
    // With both on, the transpose command alone does the work and the staff's transposition stays
    // 0.
    EXPECT_EQ(made.edits > 0, c.performance != c.notation && c.select == 1) << "the staff's data edit";
    if (made.transpose) {
      // The form keeps the amount unsigned with a separate direction, while the command holds one
      // signed number: 3 with direction 1 becomes -3, taking 60 to 57.
      EXPECT_EQ(made.amount, c.direction ? -c.amount : c.amount);
    }
    // Notes left behind would still be in the staff when the next row selects it as a whole.
    for (ECBase* n : {a, b}) n->GetParents().GetHead()->RemoveChild(n, 1);
  }
}

TEST_F(Transpose, TheWholePerformanceLeavesDrumStavesOut) {
  // Type 3 is what makes staff 2 the drum staff here.
  Staff(2)->SetStaffType(3);
  ECNote* tune = Put(1, 0, 1, 60);
  ECNote* drum = Put(2, 0, 1, 38);
  XCTranspose form;
  form.m_bPerformance = TRUE;
  form.m_bNotation = FALSE;
  form.m_nAmount = 5;
  ASSERT_TRUE(FormStep(form, "Transpose", {perf}));
  EXPECT_EQ((int)Data(1)->GetTrackTransposition(), 5);
  EXPECT_EQ((int)Data(2)->GetTrackTransposition(), 0) << "the drum staff";
  EXPECT_EQ(Data(2)->GetTranspositionEnv(0), nullptr) << "no envelope for the drum staff";
  // Notation: the drum staff's notes keep their pitch; drum notes selected
  // on their own are transposed.
  form.m_bPerformance = TRUE;
  form.m_bNotation = TRUE;
  // The first run moved only the playback, so the tune is still at 60 and this run takes it to 65,
  // not 70.
  ASSERT_TRUE(FormStep(form, "Transpose", {perf}));
  EXPECT_EQ(Key(tune), 65);
  EXPECT_EQ(Key(drum), 38);
  ASSERT_TRUE(FormStep(form, "Transpose", {drum}));
  EXPECT_EQ(Key(drum), 43);
}

TEST_F(Transpose, TheEnvelopeComesAndGoesWithTheStep) {
  ASSERT_EQ(Data(1)->GetTranspositionEnv(0), nullptr);
  // Baseline for both undo checks below, taken before the staff has ever had an envelope.
  const Bytes stored = StoreBytes([&](CArchive& ar) { Data(1)->Serialize(ar); });
  XCTranspose form;
  form.m_bPerformance = TRUE;
  form.m_bNotation = FALSE;
  form.m_nAmount = 2;
  // Step compares the tree before the form ran with the tree after Undo.
  ASSERT_TRUE(FormStep(form, "Transpose", {Staff(1)}));
  EXPECT_NE(Data(1)->GetTranspositionEnv(0), nullptr) << "made by the step, back after Redo";
  // Undone, the staff neither hands out nor saves the envelope; a second
  // transposition makes it again.
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(Data(1)->GetTranspositionEnv(0), nullptr);
  EXPECT_EQ(stored, StoreBytes([&](CArchive& ar) { Data(1)->Serialize(ar); })) << "saved as before";
  // Drops the undone step together with its redo, so the envelope found next can only come from
  // the new run.
  perf->ClearUndo();
  ASSERT_TRUE(FormStep(form, "Transpose", {Staff(1)}));
  EXPECT_NE(Data(1)->GetTranspositionEnv(0), nullptr) << "made again";
  EXPECT_EQ((int)Data(1)->GetTrackTransposition(), 2);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(stored, StoreBytes([&](CArchive& ar) { Data(1)->Serialize(ar); })) << "saved as before, again";
  // Puts the transposition of 2 and its envelope back; the next run adds its own 2 to reach 4.
  ASSERT_EQ(1, perf->Redo(1));
  // A staff that has its envelope gets no second one.
  Made made;
  ASSERT_TRUE(FormStep(form, "Transpose", {Staff(1)}, &made));
  EXPECT_EQ(made.count, 1) << "the data edit only";
  EXPECT_EQ((int)Data(1)->GetTrackTransposition(), 4);
}

TEST_F(Transpose, InstrumentIntervalsAndTheirDescription) {
  CInstrIntervalBox().RefreshChoices();
  struct Case {
    const char* from;
    const char* to;
    const char* text;
    // halfSteps is the whole distance, octaves included: 14 is one octave plus 2. In the rows
    // below quality is 0 perfect, 1 major, 2 minor, and quantity is one less than the interval's
    // number, so 4 is a 5th.
    int direction, halfSteps, octaves, quality, quantity;
  };
  // The interval is the target's minus the source's. Clarinet, A lies 3 up from concert and
  // Clarinet, Bb 2 up, so going from A to Bb gives 2 - 3 = -1. Equal instruments and an unknown
  // name both give all zeros.
  const Case cases[] = {
      {"Concert C", "Clarinet, A", "Up Minor 3rd", 1, 3, 0, 2, 2},
      {"Concert C", "Piccolo", "Down 1 Octave", -1, 12, 1, 0, 0},
      {"Clarinet, Bb", "Saxophone, Alto", "Up Perfect 5th", 1, 7, 0, 0, 4},
      // Absolute differences would say "Major 2nd" for this one half step.
      {"Clarinet, A", "Clarinet, Bb", "Down Minor 2nd", -1, 1, 0, 2, 1},
      {"Clarinet, Bb", "Clarinet, A", "Up Minor 2nd", 1, 1, 0, 2, 1},
      {"Concert C", "Baritone Horn", "Up 1 Octave + Major 2nd", 1, 14, 1, 1, 1},
      {"Concert C", "Glockenspiel", "Down 2 Octaves", -1, 24, 2, 0, 0},
      {"Trumpet, Eb", "Clarinet, Bb", "Up Perfect 4th", 1, 5, 0, 0, 3},
      {"Clarinet, Bb", "Trumpet, Bb", "Does not transpose", 0, 0, 0, 0, 0},
      {"Concert C", "No Such Horn", "Does not transpose", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    XCTransposeInstrument form;
    form.m_strFrom = c.from;
    form.m_strTo = c.to;
    form.ComputeInterval();
    const morphel::Interval& i = form.m_interval;
    EXPECT_EQ(std::vector<int>({i.direction, i.halfSteps, i.octaves, i.quality, i.quantity}),
              std::vector<int>({c.direction, c.halfSteps, c.octaves, c.quality, c.quantity}));
    EXPECT_STREQ((const char*)morphel::DescribeInterval(i), c.text);
  }
}

TEST_F(Transpose, ByInstrumentTransposesStavesByTheDifference) {
  CInstrIntervalBox().RefreshChoices();
  ECNote* note = Put(1, 0, 1, 60);
  XCTransposeInstrument form;
  form.m_strFrom = "Clarinet, Bb";
  form.m_strTo = "Trumpet, Bb";
  form.ComputeInterval();
  EXPECT_FALSE(FormStep(form, "Transpose By Instrument", {Staff(1)})) << "no interval, no step";
  form.m_strFrom = "Clarinet, A";
  form.m_strTo = "Clarinet, Bb";
  // The interval is computed only on this call, so it must follow each change of the names.
  form.ComputeInterval();
  Made made;
  ASSERT_TRUE(FormStep(form, "Transpose By Instrument", {Staff(1)}, &made));
  ASSERT_TRUE(made.transpose);
  EXPECT_EQ(made.amount, -1);
  EXPECT_EQ(made.quality, 2);
  EXPECT_EQ(made.quantity, 1);
  EXPECT_EQ(made.changeKey, 1) << "on by default here";
  EXPECT_EQ(Key(note), 59);
}

TEST_F(Transpose, DefaultInstrumentsWrittenOnceAndAgainWhenEmptied) {
  const CString section = CInstrIntervalBox::kSection;
  auto names = [&] {
    std::vector<std::string> out;
    HKEY key = PfGetSectionKey(section);
    char name[256];
    for (DWORD i = 0;; ++i) {
      // RegEnumKeyEx overwrites length with the size of the name it returned. Unless it is reset
      // on each pass, a longer name after a short one would fail and end the list early.
      DWORD length = sizeof name;
      if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      out.push_back(name);
    }
    RegCloseKey(key);
    std::sort(out.begin(), out.end());
    return out;
  };
  CInstrIntervalBox().RefreshChoices();
  std::vector<std::string> defaults;
  for (const CString& n : CInstrIntervalBox::DefaultNames()) defaults.push_back((const char*)n);
  ASSERT_EQ(defaults.size(), 48u);
  EXPECT_EQ(defaults.front(), "Baritone Horn");
  EXPECT_EQ(defaults.back(), "Xylophone");
  // The defaults have an order of their own, while names() returns its list sorted, so a sorted
  // copy is compared.
  std::vector<std::string> sorted = defaults;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names(), sorted);
  morphel::Interval a;
  ASSERT_TRUE(CInstrIntervalBox::GetInstrumentParams("Clarinet, A", a));
  EXPECT_EQ(std::vector<int>({a.direction, a.halfSteps, a.octaves, a.quality, a.quantity}),
            std::vector<int>({1, 3, 0, 2, 2}));
  // A key the user changed is read as it is.
  MCRegistry registry;
  ASSERT_TRUE(registry.DeleteAppKey(section + "\\Piccolo"));
  CInstrIntervalBox().RefreshChoices();
  EXPECT_EQ(names().size(), 47u) << "not refilled while it holds instruments";
  // Emptied: filled again.
  ASSERT_TRUE(registry.DeleteAppKey(section));
  CInstrIntervalBox().RefreshChoices();
  EXPECT_EQ(names(), sorted);
}

}  // namespace
}  // namespace effects
