// The field-state model shared by the notation pages: packing, the merge,
// each control kind's mixed value and display, saving a third state, value
// tables with their fallback and the choice of a form.
#include <gtest/gtest.h>

#include <vector>

#include "penwork/PenworkFields.h"

namespace {

TEST(PenworkFields, StatesPackTwoBitsPerFieldInOrder) {
  PFieldStates s(4);
  s.Set(0, PFieldStates::kUniform);
  s.Set(1, PFieldStates::kChanged);
  s.Set(2, PFieldStates::kMixed);
  EXPECT_EQ(s.GetByte(), 0x01 | 0x08 | 0x30);
  s.Set(3, PFieldStates::kMixed);
  EXPECT_EQ(s.GetByte(), 0xF9);
  s.Set(1, PFieldStates::kUnset);  // one field cleared leaves the others
  EXPECT_EQ(s.GetByte(), 0xF1);
  s.Set(4, PFieldStates::kChanged);  // outside the page's fields: ignored
  s.Set(-1, PFieldStates::kChanged);
  EXPECT_EQ(s.GetWord(), 0xF1);
  EXPECT_EQ(s.Get(7), PFieldStates::kUnset);
  PFieldStates wide(6);  // more than four fields: a 16-bit word
  wide.Set(5, PFieldStates::kMixed);
  EXPECT_EQ(wide.GetWord(), 0x0C00);
  EXPECT_FALSE(wide.AllMixed());
  for (int f = 0; f < 6; ++f) wide.Set(f, PFieldStates::kMixed);
  EXPECT_TRUE(wide.AllMixed());
  wide.Reset();
  EXPECT_EQ(wide.GetWord(), 0);
  EXPECT_FALSE(PFieldStates(0).AllMixed());
}

// Control kind x (one element, uniform, mixed, clicked, clicked back to the
// third state): the value and state the field holds, whether the control
// shows its indeterminate form, and whether Apply writes the field.
TEST(PenworkFields, EachControlKindOverTheSelections) {
  struct Case {
    const char* name;
    PControl kind;
    std::vector<int> values;  // the selected elements' values
    int click;                // the control's value after the user's click; -2 none
    int value, state;
    bool indeterminate, written;
  } cases[] = {
      {"radio one", PControl::kRadio, {1}, -2, 1, PFieldStates::kUniform, false, false},
      {"radio uniform", PControl::kRadio, {1, 1, 1}, -2, 1, PFieldStates::kUniform, false, false},
      {"radio mixed", PControl::kRadio, {1, 0}, -2, -1, PFieldStates::kMixed, true, false},
      {"radio mixed clicked", PControl::kRadio, {1, 0}, 0, 0, PFieldStates::kChanged, false, true},
      {"music mixed", PControl::kMusicButtons, {4, 7}, -2, -1, PFieldStates::kMixed, true, false},
      {"music mixed clicked", PControl::kMusicButtons, {4, 7}, 2, 2, PFieldStates::kChanged, false, true},
      {"list mixed", PControl::kList, {3, 3, 5}, -2, -1, PFieldStates::kMixed, true, false},
      {"check one", PControl::kCheck3, {1}, -2, 1, PFieldStates::kUniform, false, false},
      {"check mixed", PControl::kCheck3, {0, 1}, -2, 2, PFieldStates::kMixed, true, false},
      {"check mixed clicked", PControl::kCheck3, {0, 1}, 1, 1, PFieldStates::kChanged, false, true},
      {"check clicked back", PControl::kCheck3, {0, 1}, 2, 2, PFieldStates::kMixed, true, false},
      {"spin uniform", PControl::kSpinEdit, {-3, -3}, -2, -3, PFieldStates::kUniform, false, false},
      {"spin mixed keeps first", PControl::kSpinEdit, {-3, 5, 7}, -2, -3, PFieldStates::kMixed, true, false},
      {"spin mixed typed", PControl::kSpinEdit, {-3, 5}, 9, 9, PFieldStates::kChanged, false, true},
  };
  for (const Case& c : cases) {
    PFieldStates states(1);
    int field = 0;
    for (int v : c.values) states.Merge(0, field, v, PMixedValue(c.kind, c.values.front()));
    if (c.click != -2) {
      // The handler marks the field changed; saving reads the control.
      states.Set(0, PFieldStates::kChanged);
      states.Set(0, PStateAfterSave(c.kind, states.Get(0), c.click));
      field = c.click;
    }
    EXPECT_EQ(field, c.value) << c.name;
    EXPECT_EQ(states.Get(0), c.state) << c.name;
    EXPECT_EQ(PShowsIndeterminate(c.kind, states.Get(0)) != 0, c.indeterminate) << c.name;
    EXPECT_EQ(states.IsChanged(0) != 0, c.written) << c.name;
  }
  // A mixed field stays mixed whatever follows; the merge tells when it turned.
  PFieldStates s(1);
  int v = 0;
  EXPECT_FALSE(s.Merge(0, v, 2, -1));
  EXPECT_TRUE(s.Merge(0, v, 3, -1));
  EXPECT_FALSE(s.Merge(0, v, 2, -1));
  EXPECT_EQ(v, -1);
  int first = 0;
  PFieldStates k(1);
  k.MergeKeep(0, first, 12);
  EXPECT_TRUE(k.MergeKeep(0, first, 13));
  EXPECT_EQ(first, 12);
}

TEST(PenworkFields, ValueTablesLoadFirstIndexAndSaveWithFallback) {
  static const int kTable[] = {0, 4, 2, 7, 4};
  const PValueTable table(kTable);
  struct Case {
    int value, index;
  } loads[] = {{0, 0}, {4, 1}, {7, 3}, {3, -1}, {-1, -1}};
  for (const Case& c : loads) EXPECT_EQ(table.IndexOf(c.value), c.index) << c.value;
  struct Save {
    int index, value;
  } saves[] = {{0, 0}, {3, 7}, {4, 4}, {-1, 0}, {5, 0}, {1000, 0}};
  for (const Save& c : saves) EXPECT_EQ(table.ValueAt(c.index), c.value) << c.index;
  EXPECT_EQ(PValueTable(nullptr, 0).ValueAt(0), 0);
  EXPECT_EQ(PValueTable(nullptr, 0).IndexOf(0), -1);
}

TEST(PenworkFields, FormChoiceOverTheSelection) {
  struct Case {
    std::vector<int> forms;
    int chosen;
  } cases[] = {
      {{}, -1}, {{0}, 0}, {{1, 1, 1}, 1}, {{0, 1}, -1}, {{2, 2, 0, 2}, -1}, {{-1}, -1}, {{0, -1}, -1}, {{-1, 0}, -1},
  };
  for (const Case& c : cases) {
    PFormChoice choice;
    for (int f : c.forms)
      if (!choice.Add(f)) break;
    EXPECT_EQ(choice.Get(), c.chosen) << ::testing::PrintToString(c.forms);
  }
}

}  // namespace
