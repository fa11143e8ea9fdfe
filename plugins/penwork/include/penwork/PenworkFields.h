// The field states of the notation pages. A page reads one value per field
// from every selected element: the first value makes the field uniform, a
// different later one mixed; the user's touch makes it changed, and only
// changed fields are written on Apply. Two bits per field, field k in bits
// 2k and 2k+1 of one word (eight fields at most).
#pragma once

#include "platform/types.h"

class PFieldStates {
 public:
  enum { kUnset = 0, kUniform = 1, kChanged = 2, kMixed = 3 };
  enum { kMaxFields = 8 };

  explicit PFieldStates(int fields) : m_nFields(fields < 0 ? 0 : fields > kMaxFields ? kMaxFields : fields) {}
  int Get(int field) const { return Valid(field) ? (m_word >> (2 * field)) & 3 : kUnset; }
  void Set(int field, int state);
  void Reset() { m_word = 0; }
  int GetCount() const { return m_nFields; }
  WORD GetWord() const { return m_word; }
  // The low byte: the whole state of a page with four fields or fewer.
  BYTE GetByte() const { return (BYTE)(m_word & 0xFF); }
  BOOL IsChanged(int field) const { return Get(field) == kChanged; }
  BOOL AnyChanged() const;
  // Every field mixed: further elements change nothing.
  BOOL AllMixed() const;
  // Folds one element's value v into a field: unset takes v (uniform); a
  // uniform field meeting a different v becomes mixed and takes `mixed`.
  // TRUE when this value made the field mixed.
  template <class T>
  BOOL Merge(int field, T& stored, const T& v, const T& mixed) {
    switch (Get(field)) {
      case kUnset:
        stored = v;
        Set(field, kUniform);
        return FALSE;
      case kUniform:
        if (stored == v) return FALSE;
        stored = mixed;
        Set(field, kMixed);
        return TRUE;
      default: return FALSE;
    }
  }
  // The same for controls whose mixed field keeps the first value (spin and
  // time edits, colours).
  template <class T>
  BOOL MergeKeep(int field, T& stored, const T& v) {
    const T first = Get(field) == kUnset ? v : stored;
    return Merge(field, stored, v, first);
  }

 private:
  BOOL Valid(int field) const { return field >= 0 && field < m_nFields; }
  WORD m_word = 0;
  int m_nFields;
};

// The kinds of control a field is shown by, and what each shows for a mixed
// field.
enum class PControl { kRadio, kMusicButtons, kList, kCheck3, kSpinEdit, kText };

// The value a mixed field holds for a control kind: -1 for the groups and
// lists (nothing chosen), 2 for a three-state check box (its third state),
// the first element's value for spin and time edits; texts hold "" (not an
// int: see the text pages).
int PMixedValue(PControl kind, int first);
// Whether the control shows its indeterminate form for a field state.
BOOL PShowsIndeterminate(PControl kind, int state);
// The field state after saving a control: a three-state check box left in
// its third state makes the field mixed (not written); any other keeps it.
int PStateAfterSave(PControl kind, int state, int controlValue);

// A page's values in control order, when the control index is not the
// stored value.
class PValueTable {
 public:
  // The table refers to the page's static array.
  template <int N>
  explicit PValueTable(const int (&values)[N]) : m_values(values), m_count(N) {}
  PValueTable(const int* values, int count) : m_values(values), m_count(count < 0 ? 0 : count) {}
  // The first index that holds v; -1 when none does.
  int IndexOf(int v) const;
  // The value at an index; the first value for an index out of range.
  int ValueAt(int index) const;
  int GetCount() const { return m_count; }

 private:
  const int* m_values;
  int m_count;
};

// The choice of a form over a selection: the first element's form index
// (none is -1) holds while every later element maps to the same index; any
// other index, none included, leaves no form.
class PFormChoice {
 public:
  // FALSE once the walk may stop (the choice is none for good).
  BOOL Add(int index);
  int Get() const { return m_bStarted ? m_nForm : -1; }

 private:
  BOOL m_bStarted = FALSE;
  BOOL m_bStopped = FALSE;
  int m_nForm = -1;
};
