// Notes, grace notes, chords and rests: their kinds, durations, rest codes,
// copies, archive records and how a chord leaves the tree.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace notes_test {

namespace {

template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

std::vector<ECBase*> Items(CTypedPtrList<MCEventList, ECBase*>* list) {
  std::vector<ECBase*> v;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) v.push_back(list->GetNext(pos));
  return v;
}

std::vector<int> Parents(ECBase* e) {
  CArray<int, int> types;
  e->GetParentTypes(types);
  std::vector<int> v;
  for (INT_PTR i = 0; i < types.GetSize(); ++i) v.push_back(types[i]);
  return v;
}

// Restores the process-wide duration functions of notes.
struct DurationFuncsGuard {
  ~DurationFuncsGuard() { ECNote::SetDurationFuncs(nullptr, nullptr, nullptr); }
};

MCTime Twice(MCTime* t, void* data) {
  ++*static_cast<int*>(data);
  return MCTime(t->GetSeconds() * 2.0f);
}
MCTime Half(MCTime* t, void* data) {
  ++*static_cast<int*>(data);
  return MCTime(t->GetSeconds() / 2.0f);
}

}  // namespace

TEST(Notes, KindsMadeFromTheirIds) {
  struct Row {
    int id;
    const char* className;
    std::vector<int> parents;
  } rows[] = {
      {37, "ECNote", {32, 12, 7, 66}},
      {27, "ECGraceNote", {37}},
      {12, "ECChord", {32, 7, 66}},
      {51, "ECRest", {32, 7, 66}},
  };
  for (const Row& row : rows) {
    ECBase* e = Held(CreateEvent(row.id));
    ASSERT_NE(e, nullptr) << row.id;
    EXPECT_STREQ(e->GetRuntimeClass()->m_lpszClassName, row.className);
    EXPECT_EQ(e->GetEventId(), row.id);
    EXPECT_EQ(Parents(e), row.parents) << row.className;
    // The class records agree with the classes: every kind is an element
    // with time and children, and none claims to be what it is not.
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(ECWithTimeChild))) << row.className;
    EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(ECWithTime))) << row.className;
    EXPECT_EQ(e->IsKindOf(RUNTIME_CLASS(ECNote)), dynamic_cast<ECNote*>(e) != nullptr) << row.className;
    e->Unref(1);
  }
}

TEST(Notes, TimesAndDurations) {
  ECNote plain;
  EXPECT_TRUE(*plain.GetTime() == MCTime(0.0f));
  EXPECT_TRUE(*plain.GetDuration() == MCTime(1.0f));
  EXPECT_EQ(plain.GetDuration()->GetMode(), MCTime::kNormalized);
  EXPECT_EQ(plain.GetVoiceTrack()->GetValue(), 0x7FFF);

  ECGraceNote grace(MCTime(2.5f), MCTime(0.25f));
  EXPECT_TRUE(*grace.GetTime() == MCTime(2.5f));
  EXPECT_TRUE(*grace.GetDuration() == MCTime(0.25f));
  MCTime longer(3.0f);
  grace.SetDuration(&longer);
  EXPECT_TRUE(*grace.GetDuration() == longer);
  grace.SetDuration(nullptr);  // ignored
  EXPECT_TRUE(*grace.GetDuration() == longer);

  // Chords and rests have no duration of their own.
  ECChord chord;
  ECRest rest;
  EXPECT_EQ(chord.GetDuration(), nullptr);
  EXPECT_EQ(rest.GetDuration(), nullptr);
  EXPECT_TRUE(*rest.GetTime() == MCTime::TimeNull());
}

TEST(Notes, ScaleDurationThroughTheInstalledFunctions) {
  DurationFuncsGuard guard;
  MCTime d(1.5f);
  for (int inverse : {0, 1}) {
    EXPECT_TRUE(ECNote::ScaleDuration(&d, inverse) == d) << inverse;
    EXPECT_TRUE(ECNote::ScaleDuration(nullptr, inverse) == MCTime::TimeNull());
  }
  int calls = 0;
  ECNote::SetDurationFuncs(&Twice, &Half, &calls);
  EXPECT_TRUE(ECNote::ScaleDuration(&d, 0) == MCTime(3.0f));
  EXPECT_TRUE(ECNote::ScaleDuration(&d, 7) == MCTime(0.75f));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(d == MCTime(1.5f));  // the argument is left alone
}

TEST(Rests, TypeCodesWithDots) {
  struct {
    BYTE type, dots;
    int code;
  } types[] = {
      {8, 0, 8},   {2, 1, 3},   {2, 2, 4},   {5, 1, 6}, {8, 1, 9},   {8, 3, 10}, {11, 2, 13}, {14, 1, 15},
      {17, 2, 19}, {20, 1, 21}, {20, 2, 21}, {1, 1, 1}, {22, 2, 22}, {9, 1, 9},  {0, 1, 0},   {200, 1, 200},
  };
  for (auto& c : types) EXPECT_EQ(ECRest::GetRestType(c.type, c.dots), c.code) << (int)c.type << "+" << (int)c.dots;

  const float lengths[] = {8.0f,   4.0f,    6.0f,     7.0f,    2.0f,     3.0f,    3.5f,   1.0f,
                           1.5f,   1.75f,   0.5f,     0.75f,   0.875f,   0.25f,   0.375f, 0.4375f,
                           0.125f, 0.1875f, 0.21875f, 0.0625f, 0.09375f, 0.03125f};
  for (int code = 1; code <= 22; ++code)
    EXPECT_TRUE(ECRest::GetRestDuration((BYTE)code, 0) == MCTime(lengths[code - 1])) << code;
  for (int code : {0, 23, 255}) EXPECT_TRUE(ECRest::GetRestDuration((BYTE)code, 0) == MCTime::TimeNull()) << code;
  EXPECT_TRUE(ECRest::GetRestDuration(5, 1) == MCTime(3.0f));
  EXPECT_TRUE(ECRest::GetRestDuration(2, 2) == MCTime(7.0f));
  EXPECT_TRUE(ECRest::GetRestDuration(20, 2) == MCTime(0.09375f));
}

TEST(Notes, CopiesTakeAttributesOnly) {
  ECNote a(MCTime(1.0f), MCTime(2.0f));
  a.SetVoiceTrack(3, 7);
  ECNote b(MCTime(5.0f), MCTime(0.5f));
  EXPECT_EQ(b.Copy(&a), &b);
  EXPECT_EQ(b.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  EXPECT_TRUE(*b.GetTime() == MCTime(5.0f));
  EXPECT_TRUE(*b.GetDuration() == MCTime(0.5f));
  EXPECT_TRUE(a != b);

  ECNote c(a);  // a copy is the whole note
  EXPECT_TRUE(c == a);
  EXPECT_EQ(c.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  ECNote sameTimes(MCTime(1.0f), MCTime(2.0f));
  EXPECT_TRUE(sameTimes == a);  // the voice/track word does not count

  ECGraceNote g;
  g.Copy(&a);  // a grace note takes a note's attributes
  EXPECT_EQ(g.GetVoice(), 3);
  EXPECT_TRUE(*g.GetDuration() == MCTime(1.0f));

  ECChord chord;
  chord.SetVoiceTrack(2, 9);
  ECChord other;
  other.Copy(&chord);
  EXPECT_EQ(other.GetTrack(), 9);
  other.Copy(&a);  // not a chord: nothing happens
  EXPECT_EQ(other.GetTrack(), 9);

  ECRest quarter(8);
  quarter.SetVoiceTrack(1, 4);
  MCTime zero(0.0f);
  quarter.SetTime(&zero);
  ECRest copied(quarter);
  EXPECT_EQ(copied.GetRestType(), 8);
  EXPECT_TRUE(*copied.GetTime() == MCTime::TimeZero());
  ECRest target(2);
  target.Copy(&quarter);
  EXPECT_EQ(target.GetRestType(), 8);
  EXPECT_EQ(target.GetTrack(), 4);
  EXPECT_TRUE(*target.GetTime() == MCTime::TimeNull());
  EXPECT_TRUE(target == quarter);  // rest types alone
  target.SetRestType(11);
  EXPECT_TRUE(target != quarter);
}

// The records of the four kinds, written and read through real archives, and
// the older forms of the grace note and the note from byte fixtures.
TEST(Notes, ArchiveRecords) {
  ActiveVersion version(4);
  ECNote note(MCTime(1.5f), MCTime(0.5f));
  note.SetVoiceTrack(2, 3);
  note.SetSelected(1);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &note; });
  EXPECT_EQ(bytes, ByteWriter().cls("ECNote").u8(0x04).u8(0).f32(1.5f).u16(0x32).u8(0).f32(0.5f).get());
  ECNote* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(*back == note);
  EXPECT_EQ(back->GetVoiceTrack()->GetValue(), 0x32);
  EXPECT_EQ(back->IsSelected(), 0);
  delete back;

  // A grace note writes the note's record; documents before version 3 carry a
  // second duration that replaces the first.
  ECGraceNote grace(MCTime(1.0f), MCTime(0.125f));
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << &grace; }),
            ByteWriter().cls("ECGraceNote").u8(0).u8(0).f32(1.0f).u16(0x7FFF).u8(0).f32(0.125f).get());
  struct {
    const char* name;
    int version;
    Bytes bytes;
    float duration;
  } graces[] = {
      {"version 0", 0, ByteWriter().cls("ECGraceNote").u8(0).f32(1.0f).u16(0x7FFF).f32(0.5f).f32(0.25f).get(), 0.25f},
      {"version 1", 1,
       ByteWriter().cls("ECGraceNote").u8(0).u8(0).f32(1.0f).u16(0x7FFF).u8(0).f32(0.5f).u8(0).f32(0.25f).get(), 0.25f},
      {"version 3", 3, ByteWriter().cls("ECGraceNote").u8(0).u8(0).f32(1.0f).u16(0x7FFF).u8(0).f32(0.5f).get(), 0.5f},
  };
  for (auto& c : graces) {
    ActiveVersion v(c.version);
    ECGraceNote* g = nullptr;
    EXPECT_EQ(LoadBytes(c.bytes, [&](CArchive& ar) { ar >> g; }), 0u) << c.name;
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_TRUE(*g->GetDuration() == MCTime(c.duration)) << c.name;
    EXPECT_TRUE(*g->GetTime() == MCTime(1.0f)) << c.name;
    delete g;
  }

  // A chord's record is the element with time and children; its notes follow.
  ECChord* chord = Held(new ECChord);
  chord->AddChild(new ECNote, 0);
  const Bytes chordBytes = StoreBytes([&](CArchive& ar) { ar << chord; });
  EXPECT_EQ(chordBytes, ByteWriter()
                            .cls("ECChord")
                            .u8(0x02)
                            .u16(1)
                            .cls("ECNote")
                            .u8(0)
                            .u8(0)
                            .f32(0.0f)
                            .u16(0x7FFF)
                            .u8(0)
                            .f32(1.0f)
                            .u8(0)
                            .f32(MCTime::TimeNull().GetSeconds())
                            .u16(0x7FFF)
                            .get());
  ECChord* chordBack = nullptr;
  EXPECT_EQ(LoadBytes(chordBytes, [&](CArchive& ar) { ar >> chordBack; }), 0u);
  ASSERT_NE(chordBack, nullptr);
  chordBack->Ref();
  ASSERT_EQ(Items(chordBack->GetChildren()).size(), 1u);
  EXPECT_EQ(Items(&Items(chordBack->GetChildren())[0]->GetParents()), std::vector<ECBase*>{chordBack});
  chordBack->RemoveChildren(1);
  chordBack->Unref(1);
  chord->RemoveChildren(1);
  chord->Unref(1);
}

// The rest type travels in bits 3 to 7 of the flags byte, so the record keeps
// the layout of an element with time and children.
TEST(Rests, TheRestTypeSurvivesSaving) {
  ActiveVersion version(4);
  struct {
    BYTE type;
    BYTE flagsByte;  // as written, with the selected bit set
    BYTE readBack;
  } cases[] = {{0, 0x04, 0}, {11, 0x5C, 11}, {22, 0xB4, 22}, {31, 0xFC, 31}, {32, 0x04, 0}, {200, 0x04, 0}};
  for (auto& c : cases) {
    ECRest rest(c.type);
    rest.SetSelected(1);
    const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &rest; });
    EXPECT_EQ(bytes,
              ByteWriter().cls("ECRest").u8(c.flagsByte).u8(0).f32(MCTime::TimeNull().GetSeconds()).u16(0x7FFF).get())
        << (int)c.type;
    EXPECT_EQ(rest.GetRestType(), c.type);  // writing changes nothing in memory
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << &rest; }), bytes);
    ECRest* back = nullptr;
    EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRestType(), c.readBack) << (int)c.type;
    EXPECT_EQ(back->IsSelected(), 0);
    // Read and written again, the record is the same.
    back->SetSelected(1);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << back; }), bytes) << (int)c.type;
    delete back;
  }
  // Documents that never carried it read as type 0, with the older time form too.
  ActiveVersion old(0);
  ECRest* rest = nullptr;
  EXPECT_EQ(LoadBytes(ByteWriter().cls("ECRest").u8(0).f32(3.0f).u16(0x12).get(), [&](CArchive& ar) { ar >> rest; }),
            0u);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->GetRestType(), 0);
  EXPECT_TRUE(*rest->GetTime() == MCTime(3.0f));
  delete rest;
}

TEST(Chords, TheLastNoteTakesTheSignsAndTheChordGoes) {
  TestKind* measure = Held(new TestKind(32, 0.0f));
  ECChord* chord = Held(new ECChord);
  ECNote* low = Held(new ECNote);
  ECNote* high = Held(new ECNote);
  ECAccent* accent = Held(new ECAccent(3));
  ECDot* dot = Held(new ECDot);
  measure->AddChild(chord, 1);
  for (ECBase* e : std::initializer_list<ECBase*>{low, high, accent, dot}) chord->AddChild(e, 0);

  EXPECT_EQ(chord->RemoveChild(measure, 0), 0);  // not a child
  EXPECT_EQ(chord->RemoveChild(high, 0), 1);     // a note remains: all stays
  EXPECT_EQ(Items(chord->GetChildren()), (std::vector<ECBase*>{low, accent, dot}));
  EXPECT_EQ(Items(measure->GetChildren()), std::vector<ECBase*>{chord});

  EXPECT_EQ(chord->RemoveChild(low, 0), 1);
  EXPECT_TRUE(Items(chord->GetChildren()).empty());
  EXPECT_TRUE(chord->GetParents().IsEmpty());
  EXPECT_TRUE(Items(measure->GetChildren()).empty());
  for (ECBase* e : std::initializer_list<ECBase*>{low, high, accent, dot}) {
    EXPECT_TRUE(e->GetParents().IsEmpty());
    EXPECT_EQ(e->GetRefCount(), 1);  // only this test holds them now
  }
  EXPECT_EQ(chord->GetRefCount(), 1);
  for (ECBase* e : std::initializer_list<ECBase*>{chord, low, high, accent, dot, measure}) e->Unref(1);
}

TEST(Chords, LeavingHandsTheNotesToTheMeasure) {
  TestKind* measure = Held(new TestKind(32, 0.0f));
  TestKind* beam = new TestKind(7, 0.0f);
  TestKind* later = new TestKind(29, 3.0f);
  ECChord* chord = Held(new ECChord);
  ECNote* first = new ECNote(MCTime(1.0f), MCTime(1.0f));
  ECNote* second = new ECNote(MCTime(2.0f), MCTime(1.0f));
  ECAccent* accent = Held(new ECAccent);
  measure->AddChild(beam, 1);
  measure->AddChild(later, 1);
  measure->AddChild(first, 1);  // already in the measure as well
  beam->AddChild(chord, 0);
  for (ECBase* e : std::initializer_list<ECBase*>{first, second, accent}) chord->AddChild(e, 0);

  EXPECT_EQ(chord->RemoveFromParents(), 1);
  // Each note once, in time order; the chord and its accent are gone.
  EXPECT_EQ(Items(measure->GetChildren()), (std::vector<ECBase*>{beam, first, second, later}));
  EXPECT_EQ(Items(&first->GetParents()), std::vector<ECBase*>{measure});
  EXPECT_EQ(Items(&second->GetParents()), std::vector<ECBase*>{measure});
  EXPECT_TRUE(Items(beam->GetChildren()).empty());
  EXPECT_TRUE(Items(chord->GetChildren()).empty());
  EXPECT_TRUE(accent->GetParents().IsEmpty());

  // Without a measure above, the chord just leaves, taking everything along.
  ECChord* loose = Held(new ECChord);
  TestKind* holder = Held(new TestKind(7));
  ECNote* note = Held(new ECNote);
  holder->AddChild(loose, 0);
  loose->AddChild(note, 0);
  EXPECT_EQ(loose->RemoveChildren(0), 1);
  EXPECT_TRUE(loose->GetParents().IsEmpty());
  EXPECT_TRUE(note->GetParents().IsEmpty());

  for (ECBase* e : std::initializer_list<ECBase*>{note, loose, holder, accent, chord}) e->Unref(1);
  measure->RemoveChildren(1);
  measure->Unref(1);
}

}  // namespace notes_test
