// Clearing the generated notation of a range before it is notated again,
// and the controller's dirty lists: what goes onto the command's discard
// list, how the caller's range grows, the voice filter, and what is only
// marked dirty. Scores are built written (notation_support.h); times are
// ticks at 256 to the quarter from the start of the score.
#include <string>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "passes_support.h"

namespace clear_range_test {

namespace {

class Clearer : public CAutoNote {
 public:
  using CAutoNote::_ClearTies;
  using CAutoNote::AddRectsToDirtyList;
  using CAutoNote::ClearBeamsInRange;
  using CAutoNote::ClearDottedBarlines;
  using CAutoNote::ClearEvents;
  using CAutoNote::ClearEventsInRange;
  using CAutoNote::ClearRestsInRange;
  using CAutoNote::ClearSlursInRange;
  using CAutoNote::ClearTies;
  using CAutoNote::ClearTiesInRange;
  using CAutoNote::CreateDataForNewMeasureBlock;
  using CAutoNote::DirtyAboveAndBelowStaffEvents;
  using CAutoNote::DirtyBeamParent;
  using CAutoNote::DirtyChordParent;
  using CAutoNote::DirtyLyricEvents;
  using CAutoNote::DirtySlurParent;
  using CAutoNote::DirtySpellingInRange;
  using CAutoNote::DirtyStemsInRange;
  using CAutoNote::DirtyTieParent;
  using CAutoNote::DirtyTitleTextEvents;
  using CAutoNote::UpdateLastPage;
};

// A command being prepared: it only collects what is discarded.
class Prepared : public CCBase {
 public:
  int GetCommandId() override { return 0; }
  bool Discards(ECBase* e) const { return GetDiscardList() && GetDiscardList()->Find(e); }
  int Count() const { return GetDiscardList() ? (int)GetDiscardList()->GetCount() : 0; }
};

// The display data of any element (the fixture's Data is for notes).
DCsvBase* View(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }

class ClearRangeTest : public PassTest {
 protected:
  void TearDown() override {
    clearer.reset();
    PassTest::TearDown();
  }
  Clearer& Make() {
    clearer = std::make_unique<Clearer>();
    clearer->SetBaseEvent(perf);
    clearer->GetDirtyRect().Enable(1);
    return *clearer;
  }
  // A time in ticks from the start of the score.
  static MCTime T(int ticks) {
    MCTime t;
    t.SetTicks(ticks, kPPQ);
    return t;
  }
  static void Move(ECBase* e, int ticks) {
    MCTime t = T(ticks);
    e->SetTime(&t);
  }
  static void Unassign(ECBase* e) {
    MCVoiceTrack word;
    word.SetDevice(0);
    e->SetVoiceTrack(&word);
  }
  void Measures(CAutoNote::EventList& list, std::initializer_list<int> numbers) {
    for (int n : numbers) list.AddTail(M(1, n));
  }
  std::unique_ptr<Clearer> clearer;
};

// Chords by their own time, end excluded; a list starting with the measure
// at the range's start also takes chords up to 6 ticks early; the voice
// filter (14 every voice, 15 the unassigned word only).
TEST_F(ClearRangeTest, ChordsInRangeByTimeAndVoice) {
  struct Row {
    int from, to;
    unsigned int voice;
    const char* removed;  // the chords by name
  } rows[] = {
      {1024, 1536, 14, "early at256"},  // the measure's start: the margin
      {1280, 1536, 14, "at256"},        // not the measure's start: no margin
      {1024, 1280, 14, "early"},        // at256 lies at the end: stays
      {1024, 2048, 2, "voice2"},
      {1024, 2048, 15, "unassigned"},
      {1024, 2048, 14, "early at256 voice2 unassigned"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + ".." + std::to_string(row.to) + " voice " + std::to_string(row.voice));
    MakeScore(1, 3);
    Clearer& c = Make();
    ECChord* early = WrittenChord(M(1, 2), 0, {"C4", "E4"}, 256);
    Move(early, 1024 - 4);
    ECChord* at256 = WrittenChord(M(1, 2), 256, {"D4", "F4"}, 256);
    ECChord* voice2 = WrittenChord(M(1, 2), 512, {"E4", "G4"}, 256, 0, 2);
    ECChord* unassigned = WrittenChord(M(1, 2), 768, {"F4", "A4"}, 256);
    Unassign(unassigned);
    Prepared command;
    CAutoNote::EventList list;
    Measures(list, {2});
    MCTime start = T(row.from), end = T(row.to);
    const int result = c.ClearEventsInRange(&command, list, start, end, 12, row.voice, 0);
    std::string removed;
    for (auto [chord, name] : {std::pair<ECChord*, const char*>{early, "early"},
                               {at256, "at256"},
                               {voice2, "voice2"},
                               {unassigned, "unassigned"}})
      if (command.Discards(chord)) removed += (removed.empty() ? "" : " ") + std::string(name);
    EXPECT_EQ(row.removed, removed);
    EXPECT_EQ(1, result);
    EXPECT_EQ(T(row.from), start) << "the caller's range is not changed";
    TearDown();
    SetUp();
  }
}

// An empty list: 0 and nothing discarded; nothing in range: 0. The notes of
// a removed chord lose the chord's placement (the list form also their stem
// overrides and the accidental's column).
TEST_F(ClearRangeTest, ChordRemovalResetsItsNotes) {
  MakeScore(1, 2);
  Clearer& c = Make();
  Prepared command;
  CAutoNote::EventList empty;
  MCTime start = T(0), end = T(2048);
  EXPECT_EQ(0, c.ClearEventsInRange(&command, empty, start, end, 12, 14, 1));
  EXPECT_EQ(0, command.Count());
  CAutoNote::EventList list;
  Measures(list, {1});
  EXPECT_EQ(0, c.ClearEventsInRange(&command, list, start, end, 12, 14, 1));

  for (int listForm : {1, 0}) {
    SCOPED_TRACE(listForm ? "list" : "element");
    ECChord* chord = WrittenChord(M(1, 1), 0, {"C4", "D4"}, 256);
    auto* note = static_cast<ECNote*>(chord->GetChildren()->GetHead());
    Shown(note, 0);
    auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
    data->SetNoteheadPosition(1);
    data->SetStemDirectionOverride(1);
    auto* sign = dynamic_cast<DCsvAccidental*>(note->GetChildren()->GetHead()->GetData(2, 0));
    sign->SetOffset(CPoint(5, 7), 0, 0, 0);
    sign->SetAlignPosition(3);
    Prepared clear;
    const int result = listForm ? c.ClearEventsInRange(&clear, list, start, end, 12, 14, 0)
                                : c.ClearEventsInRange(&clear, chord, start, end, 12, 14, 0);
    EXPECT_EQ(1, result);
    EXPECT_TRUE(clear.Discards(chord));
    EXPECT_EQ(0, data->GetNoteheadPosition());
    EXPECT_EQ(CPoint(0, 0), sign->GetOffset(0, 0, 0));
    EXPECT_EQ(listForm ? 0 : 1, data->IsStemDirectionOverride());
    EXPECT_EQ(listForm ? 0 : 3, sign->GetAlignPosition());
    chord->RemoveFromParents();
  }
}

// Accidentals and dots are found through the notes of the range; a sign
// without a voice word is filtered by its note's voice. With the flag the
// removed sign's frame goes onto the dirty list.
TEST_F(ClearRangeTest, SignsOfTheNotesInRange) {
  MakeScore(1, 2);
  Clearer& c = Make();
  ECNote* a = Written(M(1, 1), 0, "C#4", 256, 1);
  ECNote* b = Written(M(1, 1), 512, "D#4", 256, 1, 2);
  ECNote* late = Written(M(1, 1), 768, "E4", 256, 1);
  Shown(a, 0);
  Shown(b, 0);
  auto child = [](ECNote* n, int id) { return n->GetDescendant(id, 1); };
  ECBase* dotA = child(a, 20);
  ECBase* dotB = child(b, 20);
  ECBase* dotLate = child(late, 20);
  ASSERT_TRUE(dotA && dotB && dotLate);
  CAutoNote::EventList list;
  Measures(list, {1});
  MCTime start = T(0), end = T(768);

  Prepared voice2;
  EXPECT_EQ(1, c.ClearEventsInRange(&voice2, list, start, end, 20, 2, 0));
  EXPECT_EQ(1, voice2.Count());
  EXPECT_TRUE(voice2.Discards(dotB));

  Prepared all;
  EXPECT_EQ(1, c.ClearEventsInRange(&all, list, start, end, 1, 14, 1));
  EXPECT_EQ(2, all.Count());
  EXPECT_EQ(2, c.GetDirtyRect().GetRectCount());

  Prepared whole;  // ClearEvents has no range
  EXPECT_EQ(1, c.ClearEvents(&whole, list, 20, 14, 0));
  EXPECT_EQ(3, whole.Count());
  EXPECT_TRUE(whole.Discards(dotLate));
}

// A chain of three tied quarters: from any of its notes the two ties and
// the later notes go, the head stays, and the range covers the chain.
TEST_F(ClearRangeTest, TieChainsCleared) {
  MakeScore(1, 3);
  Clearer& c = Make();
  ECNote* n1 = Written(M(1, 1), 512, "C5", 256);
  ECNote* n2 = Written(M(1, 1), 768, "C5", 256);
  ECNote* n3 = Written(M(1, 2), 0, "C5", 256);
  ECTie* t1 = Tie(n1, n2);
  ECTie* t2 = Tie(n2, n3);
  for (ECNote* from : {n1, n2, n3}) {
    Prepared command;
    MCTime start = MCTime::TimeNull(), end = MCTime::TimeNull();
    EXPECT_EQ(1, c._ClearTies(&command, from, start, end, 14));
    EXPECT_EQ(4, command.Count());
    for (ECBase* gone : std::initializer_list<ECBase*>{t1, t2, n2, n3}) EXPECT_TRUE(command.Discards(gone));
    EXPECT_FALSE(command.Discards(n1));
    EXPECT_EQ(T(512), start);
    EXPECT_EQ(T(1280), end) << "to the end of the last note";
  }
  ECNote* loose = Written(M(1, 2), 512, "D5", 256);
  Prepared none;
  MCTime start = T(1024), end = T(2048);
  EXPECT_EQ(0, c.ClearTies(&none, loose, start, end, 14));
  EXPECT_EQ(0, none.Count());
  EXPECT_EQ(T(1024), start);
}

// A chord whose value is to be notated again keeps its ties; else every
// note of the chord has its chain cleared.
TEST_F(ClearRangeTest, TiesOfAChord) {
  MakeScore(1, 2);
  Clearer& c = Make();
  ECChord* chord = WrittenChord(M(1, 1), 768, {"C4", "E4"}, 256);
  auto* low = static_cast<ECNote*>(chord->GetChildren()->GetHead());
  auto* high = static_cast<ECNote*>(chord->GetChildren()->GetTail());
  ECNote* lowNext = Written(M(1, 2), 0, "C4", 256);
  ECNote* highNext = Written(M(1, 2), 0, "E4", 256);
  Tie(low, lowNext);
  Tie(high, highNext);
  View(chord)->SetValueDirty(1);
  Prepared kept;
  MCTime start = T(768), end = T(1024);
  EXPECT_EQ(0, c.ClearTies(&kept, low, start, end, 14));
  EXPECT_EQ(0, kept.Count());
  View(chord)->SetValueDirty(0);
  Prepared cleared;
  EXPECT_EQ(1, c.ClearTies(&cleared, low, start, end, 14));
  EXPECT_TRUE(cleared.Discards(lowNext));
  EXPECT_TRUE(cleared.Discards(highNext));
  EXPECT_EQ(T(1280), end);
}

// The tie search takes the range with both ends: a tied note exactly at the
// end is collected, and the range grows to its chain; the chain's head
// gets its value and time marked dirty.
TEST_F(ClearRangeTest, TiesInRangeClosedAtTheEnd) {
  MakeScore(1, 3);
  Clearer& c = Make();
  ECNote* head = Written(M(1, 1), 512, "G4", 512);
  ECNote* tail = Written(M(1, 2), 0, "G4", 256);
  ECTie* tie = Tie(head, tail);
  CAutoNote::EventList list;
  Measures(list, {1, 2});
  Prepared before;
  MCTime start = T(0), end = T(511);
  EXPECT_EQ(0, c.ClearTiesInRange(&before, list, start, end, 14, 0));
  EXPECT_EQ(0, before.Count());

  Prepared atEnd;
  end = T(512);
  EXPECT_EQ(1, c.ClearTiesInRange(&atEnd, list, start, end, 14, 0));
  EXPECT_TRUE(atEnd.Discards(tie));
  EXPECT_TRUE(atEnd.Discards(tail));
  EXPECT_FALSE(atEnd.Discards(head));
  EXPECT_EQ(T(0), start);
  EXPECT_EQ(T(1280), end);
  EXPECT_EQ(1, View(head)->ValueDirty());
  EXPECT_EQ(1, View(head)->TimeDirty());

  Prepared otherVoice;
  end = T(512);
  EXPECT_EQ(0, c.ClearTiesInRange(&otherVoice, list, start, end, 3, 0));
}

// Rests: one that touches the range at an end point stays; one the range
// overlaps goes and the range grows to the rest's span. A rest without
// notation data is left alone.
TEST_F(ClearRangeTest, RestsOverlappedByTheRange) {
  struct Row {
    int from, to;
    bool gone;
    int grownFrom, grownTo;
  } rows[] = {
      {0, 256, false, 0, 256},      // ends where the rest starts
      {512, 768, false, 512, 768},  // starts where it ends
      {300, 400, true, 256, 512},   // inside
      {0, 1024, true, 0, 1024},     // around
      {500, 600, true, 256, 600},   // across its end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + ".." + std::to_string(row.to));
    MakeScore(1, 2);
    Clearer& c = Make();
    ECRest* rest = WrittenRest(M(1, 1), 256, 256);
    auto* bare = new ECRest;
    Move(bare, 256);
    M(1, 1)->AddChild(bare, 1);
    Prepared command;
    MCTime start = T(row.from), end = T(row.to);
    EXPECT_EQ(1, c.ClearRestsInRange(&command, M(1, 1), start, end, 14));
    EXPECT_EQ(row.gone, command.Discards(rest));
    EXPECT_FALSE(command.Discards(bare));
    EXPECT_EQ(T(row.grownFrom), start);
    EXPECT_EQ(T(row.grownTo), end);
    TearDown();
    SetUp();
  }
}

// A beam partly in the range goes whole and the range grows to its span;
// one the range only touches stays. Slurs and stems are left as they are.
TEST_F(ClearRangeTest, BeamsSlursAndStems) {
  MakeScore(1, 2);
  Clearer& c = Make();
  ECBeam* beam = Beam({Written(M(1, 1), 0, "C5", 128), Written(M(1, 1), 128, "D5", 128),
                       Written(M(1, 1), 256, "E5", 128), Written(M(1, 1), 384, "F5", 128)});
  CAutoNote::EventList list;
  Measures(list, {1, 2});
  Prepared touching;
  MCTime start = T(512), end = T(700);
  EXPECT_EQ(1, c.ClearBeamsInRange(&touching, list, start, end, 14));
  EXPECT_EQ(0, touching.Count());
  Prepared partly;
  start = T(384);
  EXPECT_EQ(1, c.ClearBeamsInRange(&partly, list, start, end, 14));
  EXPECT_TRUE(partly.Discards(beam));
  EXPECT_EQ(T(0), start);
  EXPECT_EQ(T(700), end);

  Prepared untouched;
  start = T(0);
  end = T(2048);
  EXPECT_EQ(0, c.ClearSlursInRange(&untouched, list, start, end, 14));
  EXPECT_EQ(1, c.DirtyStemsInRange(list, start, end, 14));
  EXPECT_EQ(0, untouched.Count());
  EXPECT_EQ(T(0), start);
  EXPECT_EQ(T(2048), end);
}

// Mend: a beam without notation data is judged by its children's span,
// not skipped: partly in the range it goes, and the range grows to it.
TEST_F(ClearRangeTest, BeamWithoutDataSpansItsChildren) {
  MakeScore(1, 2);
  Clearer& c = Make();
  ECBeam* beam = Beam({Written(M(1, 1), 256, "C5", 128), Written(M(1, 1), 384, "D5", 128)});
  beam->RemoveData(2);
  CAutoNote::EventList list;
  Measures(list, {1});
  Prepared touching;
  MCTime start = T(512), end = T(600);
  EXPECT_EQ(1, c.ClearBeamsInRange(&touching, list, start, end, 14));
  EXPECT_EQ(0, touching.Count());
  Prepared partly;
  start = T(400);
  EXPECT_EQ(1, c.ClearBeamsInRange(&partly, list, start, end, 14));
  EXPECT_TRUE(partly.Discards(beam));
  EXPECT_EQ(T(256), start);
  EXPECT_EQ(T(600), end);
}

// Accidentals shown again: every note of the range with voice 14, only
// those of the voice otherwise.
TEST_F(ClearRangeTest, AccidentalsUnhiddenByVoice) {
  for (unsigned int voice : {14u, 2u}) {
    SCOPED_TRACE(voice);
    MakeScore(1, 2);
    Clearer& c = Make();
    ECNote* v0 = Written(M(1, 1), 0, "F#4", 256);
    ECNote* v2 = Written(M(1, 1), 256, "G#4", 256, 0, 2);
    ECNote* outside = Written(M(1, 2), 0, "A#4", 256, 0, 2);
    for (ECNote* n : {v0, v2, outside}) {
      Shown(n, 0);
      View(n->GetDescendant(1, 1))->SetHidden(1);
    }
    CAutoNote::EventList list;
    Measures(list, {1, 2});
    MCTime start = T(0), end = T(1023);
    EXPECT_EQ(1, c.DirtySpellingInRange(list, start, end, voice));
    EXPECT_EQ(voice == 14 ? 0 : 1, View(v0->GetDescendant(1, 1))->IsHidden());
    EXPECT_EQ(0, View(v2->GetDescendant(1, 1))->IsHidden());
    EXPECT_EQ(1, View(outside->GetDescendant(1, 1))->IsHidden());
    TearDown();
    SetUp();
  }
}

// The holders of an edited element are marked and listed for redraw unless
// the command discards them; without a discard list nothing happens.
TEST_F(ClearRangeTest, HoldersMarkedForRedraw) {
  MakeScore(1, 2);
  Clearer& c = Make();
  ECChord* chord = WrittenChord(M(1, 1), 0, {"C5", "E5"}, 128);
  ECNote* second = Written(M(1, 1), 128, "D5", 128);
  ECBeam* beam = Beam({chord, second});
  ECNote* tied = Written(M(1, 1), 512, "G4", 256);
  ECNote* next = Written(M(1, 1), 768, "G4", 256);
  ECTie* tie = Tie(tied, next);
  auto* note = static_cast<ECNote*>(chord->GetChildren()->GetHead());
  auto listed = [&](ECBase* e) {
    CTypedPtrList<MCEventList, ECBase*>& list = c.GetDirtyRect().GetUpdateList();
    return list.Find(e) != nullptr;
  };

  Prepared fresh;  // no discard list yet
  c.DirtyBeamParent(&fresh, note);
  c.DirtyTieParent(&fresh, tied);
  c.DirtyChordParent(&fresh, note);
  EXPECT_FALSE(listed(beam) || listed(tie) || listed(chord));

  Prepared editing;
  editing.Discard(second);
  View(beam)->SetBeamDirty(0);
  c.DirtyBeamParent(&editing, note);  // through the chord
  EXPECT_EQ(1, View(beam)->BeamDirty());
  EXPECT_EQ(1, View(beam)->PositionDirty());
  EXPECT_EQ(1, View(M(1, 1))->BeamDirty());
  EXPECT_TRUE(listed(beam));
  c.DirtyTieParent(&editing, next);
  EXPECT_EQ(1, View(tie)->PositionDirty());
  EXPECT_TRUE(listed(tie));
  c.DirtyChordParent(&editing, note);
  EXPECT_TRUE(listed(chord));

  ECSlur* slur = Group<ECSlur>({note, second});
  View(slur)->SetPositionDirty(0);
  c.DirtySlurParent(nullptr, chord);  // through the chord's notes
  EXPECT_EQ(1, View(slur)->PositionDirty());
  EXPECT_TRUE(listed(slur));

  c.GetDirtyRect().Reset();
  Prepared discarding;
  discarding.Discard(beam);
  discarding.Discard(tie);
  c.DirtyBeamParent(&discarding, second);
  c.DirtyTieParent(&discarding, tied);
  EXPECT_FALSE(listed(beam) || listed(tie));
}

// Dotted barlines are discarded, end barlines stay.
TEST_F(ClearRangeTest, DottedBarlinesDiscarded) {
  MakeScore(1, 2);
  Clearer& c = Make();
  auto barline = [&](int pos) {
    auto* b = new ECBarline;
    b->SetBarlinePos((BYTE)pos);
    b->SetTime(M(0, 1)->GetTime());
    M(0, 1)->AddChild(b, 1);
    return b;
  };
  ECBarline* dotted = barline(2);
  ECBarline* closing = barline(1);
  CAutoNote::EventList list;
  list.AddTail(M(0, 1));
  Prepared command;
  c.ClearDottedBarlines(&command, list);
  EXPECT_TRUE(command.Discards(dotted));
  EXPECT_FALSE(command.Discards(closing));
}

// Texts above and below the staves and lyrics are marked for positioning
// in the range only; the title page's texts are listed for redraw.
TEST_F(ClearRangeTest, TextsAndLyricsMarkedInRange) {
  MakeScore(1, 2);
  Clearer& c = Make();
  auto text = [&](ECBase* parent, int tick, BYTE type) {
    auto* t = new ECText(type, CString("x"));
    Move(t, tick);
    parent->AddChild(t, 1);
    static_cast<DCsvBase*>(t->GetData(2, 1))->SetPositionDirty(0);
    return t;
  };
  ECBase* staff = M(1, 1)->GetAncestor(55, 1);
  ASSERT_NE(nullptr, staff);
  ECBase* conductorStaff = static_cast<ECBase*>(conductor->GetConductorStaff());
  ECText* inside = text(staff, 256, 0);
  ECText* after = text(staff, 1536, 0);
  ECText* tempoText = text(conductorStaff, 0, 0);
  c.DirtyAboveAndBelowStaffEvents(nullptr, T(0), T(1024));
  EXPECT_EQ(1, View(inside)->PositionDirty());
  EXPECT_EQ(0, View(after)->PositionDirty());
  EXPECT_EQ(1, View(tempoText)->PositionDirty());

  auto lyric = [&](int measure) {
    auto* l = new ECLyric(CString("la"));
    l->SetTime(M(1, measure)->GetTime());
    M(1, measure)->AddChild(l, 1);
    static_cast<DCsvBase*>(l->GetData(2, 1))->SetPositionDirty(0);
    return l;
  };
  ECLyric* first = lyric(1);
  ECLyric* second = lyric(2);
  c.DirtyLyricEvents(nullptr, T(0), T(1023));
  EXPECT_EQ(1, View(first)->PositionDirty());
  EXPECT_EQ(0, View(second)->PositionDirty());

  ECText* title = text(conductorStaff, 0, 1);
  c.DirtyTitleTextEvents(nullptr);
  EXPECT_EQ(1, View(title)->PositionDirty());
  EXPECT_NE(nullptr, c.GetDirtyRect().GetUpdateList().Find(title));
  EXPECT_EQ(nullptr, c.GetDirtyRect().GetUpdateList().Find(tempoText)) << "type 0 is no title text";
}

// Frames go onto the dirty list; an element without display data is
// skipped.
TEST_F(ClearRangeTest, RectanglesOfElementsWithData) {
  MakeScore(1, 1);
  Clearer& c = Make();
  ECNote* note = Written(M(1, 1), 0, "C5", 256);
  auto* bare = new ECRest;
  Move(bare, 256);
  M(1, 1)->AddChild(bare, 1);
  CAutoNote::EventList list;
  list.AddTail(note);
  list.AddTail(bare);
  c.AddRectsToDirtyList(list, 1);
  EXPECT_EQ(1, c.GetDirtyRect().GetRectCount());
  c.AddRectsToDirtyList(bare, 0);
  c.AddRectsToDirtyList(note, 0);
  EXPECT_EQ(2, c.GetDirtyRect().GetRectCount());
}

// One new measure: its data and its staff measures' data, one closing
// barline of type 0, and the layouts asked to paginate again.
TEST_F(ClearRangeTest, DataForOneNewMeasure) {
  MakeScore(1, 3);
  Clearer& c = Make();
  ECMeasure* column = M(0, 3);
  column->RemoveData(2);
  M(1, 3)->RemoveData(2);
  c.CreateDataForNewMeasureBlock(column);
  EXPECT_NE(nullptr, column->GetData(2, 0));
  EXPECT_NE(nullptr, M(1, 3)->GetData(2, 0));
  int closing = 0;
  for (POSITION pos = column->GetChildren()->GetHeadPosition(); pos;)
    if (auto* b = dynamic_cast<ECBarline*>(column->GetChildren()->GetNext(pos)))
      closing += b->GetBarlinePos() == 1 && b->GetBarlineType() == 0;
  EXPECT_EQ(1, closing);

  auto* staffData = dynamic_cast<DCsvConductorStaff*>(conductor->GetConductorStaff()->GetData(2, 0));
  ASSERT_NE(nullptr, staffData);
  MCLayoutMgr* mgr = staffData->GetLayoutMgr();
  CArray<int, int&> visible;
  if (mgr->GetLayouts().GetSize() == 0) mgr->AddLayout(CString("Score"), visible, 0, 0, 0, 0);
  for (INT_PTR i = 0; i < mgr->GetLayouts().GetSize(); ++i) mgr->GetLayouts()[i].SetUpdatePages(0);
  c.UpdateLastPage();
  for (INT_PTR i = 0; i < mgr->GetLayouts().GetSize(); ++i) {
    EXPECT_EQ(1, mgr->GetLayouts()[i].IsUpdatePages());
    EXPECT_EQ(1, mgr->GetLayouts()[i].IsUpdateMeasures());
  }
}

}  // namespace

}  // namespace clear_range_test
