// Re-notation after staff and layout edits: staves added, removed and
// changed in kind, staff order, transposition, time edits and layout
// changes, as commands in undo steps on a notated score; the notation state
// after phase 0, the notation after the batch, and undo and redo against
// kernwood's tree picture, the layouts' staff lists and the group table.
#include <sstream>

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "renotate_structure_support.h"

namespace renotate_staves_test {

namespace {

// The controller's members these tests reach directly.
class StaffProbe : public CAutoNote {
 public:
  using CAutoNote::CombineRanges;
  using CAutoNote::PrepareChangeLayout;
  using CAutoNote::PrepareCopyTracks;
  using CAutoNote::PrepareEditData;
  using CAutoNote::PrepareEditDuration;
  using CAutoNote::PrepareEditTime;
  using CAutoNote::PrepareRemoveTrack;
  using CAutoNote::PrepareTranspose;
  using CAutoNote::ProcessEditGraph;
  ANSpell& Spell() { return m_spell; }
};

enum : int { kStaffTestNoteId = 37 };

class StavesRenotate : public RenotateTest {
 protected:
  // Quarter notes on every staff: G4 E4 C4 A3 in each measure, a treble
  // clef and a key of one sharp at zero; page layouts 0 and 1 and the track
  // layout.
  void Build(int staves = 1, int measures = 2) {
    MakeRaw(staves, measures);
    for (int s = 1; s <= staves; ++s) {
      auto* clef = new ECClef(0);
      clef->SetVoiceTrack(0, s);
      MCTime zero(0.0f);
      clef->SetTime(&zero);
      M(s, 1)->AddChild(clef, 1);
      auto* key = new ECKey(1, 0, 0);
      key->SetVoiceTrack(0, s);
      key->SetTime(&zero);
      M(s, 1)->AddChild(key, 1);
      for (int m = 1; m <= measures; ++m) {
        const int pitches[] = {67, 64, 60, 57};
        for (int beat = 0; beat < 4; ++beat) Played(M(s, m), 4.0f * (m - 1) + beat, 1.0f, pitches[beat]);
      }
    }
    MCLayoutMgr* mgr = Layouts();
    mgr->AddDefaultPageLayout(staves, 0);
    mgr->AddDefaultTrackLayout(staves, 0);
    CArray<int, int&> shown;
    for (int s = 0; s < staves; ++s) {
      int one = 1;
      shown.Add(one);
    }
    mgr->AddLayout("Parts", shown, -1, -1, -1, 0);
    mgr->SelectLayout(0);
    Notate();
  }
  // The engine pitches of a staff's notes, in walk order.
  std::string NotePitches(int staff) {
    ACFindEvents find;
    find.AddEvtType(kStaffTestNoteId);
    find.Apply(Staff(staff));
    std::ostringstream out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
      out << ACTranspose::GetPitch(find.GetEvents().GetNext(pos)) << " ";
    return out.str();
  }
  MCLayoutMgr* Layouts() {
    auto* data = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 1));
    return data ? data->GetLayoutMgr() : nullptr;
  }
  // Every layout's staff list: page layouts, then the track layout.
  std::string StaffLists() {
    std::ostringstream out;
    MCLayoutMgr* mgr = Layouts();
    for (auto* layouts : {&mgr->GetLayouts(), &mgr->GetTrackLayouts()}) {
      for (INT_PTR i = 0; i < layouts->GetSize(); ++i) {
        CArray<int, int&>& shown = (*layouts)[i].GetVisibleTracks();
        for (INT_PTR t = 0; t < shown.GetSize(); ++t) out << shown[t];
        out << "|";
      }
    }
    return out.str();
  }
  // Both group tables: first-last/kind of each entry in use.
  std::string Groups() {
    std::ostringstream out;
    MCGroup& group = Staff0()->GetGroup();
    for (MCGroup::GroupTable* table : {&group.GetPrimaryGroup(), &group.GetSecondaryGroup()}) {
      for (INT_PTR i = 0; i < table->GetSize(); ++i)
        if ((*table)[i].IsInUse())
          out << (*table)[i].GetFirst() << "-" << (*table)[i].GetLast() << "/" << (*table)[i].GetKind() << " ";
      out << "|";
    }
    return out.str();
  }
  // A bracket element for a group of the table, as the score keeps it.
  ECBrac* Bracket(int first, int last, int kind) {
    int id = -1;
    EXPECT_EQ(1, Staff0()->GroupStaves(first, last, kind, id));
    auto* brac = new ECBrac((BYTE)kind);
    brac->SetGroupID((BYTE)id, 0);
    conductor->GetMeasure(0, 1)->AddChild(brac, 1);
    return brac;
  }
  // The edit of a staff's type as one undo step.
  void ChangeType(int staff, int type) {
    auto* edit = new CCEdit;
    CCEditItem* item = edit->EditEvent(Staff(staff));
    static_cast<ECStaff*>(item->GetNewEvent())->SetStaffType(type);
    Edit(edit);
  }
  // The clefs and keys of a staff, "c<type>h<hand>v<voice>" and
  // "k<sharps>h<hand>v<voice>", in the order they are met.
  std::string Signs(int staff) {
    ACFindEvents find;
    find.AddEvtType(14);
    find.AddEvtType(29);
    find.SetDepth(2);
    find.Apply(Staff(staff));
    std::ostringstream out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      if (auto* clef = dynamic_cast<ECClef*>(e))
        out << "c" << (int)clef->GetClefType() << "h" << (int)clef->GetHand() << "v" << e->GetVoice() << " ";
      else if (auto* key = dynamic_cast<ECKey*>(e))
        out << "k" << (int)key->GetNumSharps() << "h" << (int)key->GetHand() << "v" << e->GetVoice() << " ";
    }
    return out.str();
  }
  // The voices of the staff's notes by pitch: "60:0 57:4 ...", in time order.
  std::string NoteVoices(int staff) {
    ACFindEvents find;
    find.AddEvtType(kStaffTestNoteId);
    find.Apply(Staff(staff));
    std::ostringstream out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      out << ACTranspose::GetPitch(e) << ":" << e->GetVoice() << " ";
    }
    return out.str();
  }
  typedef CAutoNote::VoiceTrackRanges Ranges;
};

// Two staves added at the end take their places in every layout's list
// (shown in page layout 0 and the track layout, hidden in page layout 1);
// the add notates them and undo takes them out of the lists again.
TEST_F(StavesRenotate, AddedStavesJoinEveryLayoutWithTheirStep) {
  Build(2);
  const std::string tree = TreePicture(perf), lists = StaffLists();
  EXPECT_EQ("11|11|11|", lists);
  auto* add = new CCAddTrack;
  add->SetInsertPosition(-1);
  add->AddMidiTrack(0, 2);
  Edit(add);
  EXPECT_EQ(4, conductor->GetMaxTrackNumber(1));
  EXPECT_EQ("1111|1100|1111|", StaffLists());
  EXPECT_EQ(0, prepared.find("range 4"));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(lists, StaffLists()) << "undo";
  EXPECT_EQ(tree, TreePicture(perf)) << "undo";
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ("1111|1100|1111|", StaffLists()) << "redo";
}

// Copying sets the copy flag, never the add flag; removing a staff drops
// its pending range and its place in the layouts.
TEST_F(StavesRenotate, CopiedAndRemovedStaves) {
  Build(3);
  StaffProbe c;
  c.SetBaseEvent(perf);
  auto* add = new CCAddTrack;
  add->AddMidiTrack(0, 1);
  add->Ref();
  c.PrepareCopyTracks(add);
  // Outside a batch the copy's place in the layouts is made at once.
  EXPECT_EQ("1111|1110|1111|", StaffLists());
  EXPECT_EQ(1, c.GetNotateInfo().IsCopyTrack());
  EXPECT_EQ(0, c.GetNotateInfo().IsAddTrack());
  add->Unref(1);

  CNotateInfo& info = c.GetNotateInfo();
  info.Reset();
  info.SetNotateRange(CNotateInfo::kNotateEdits);
  for (int t : {1, 2, 3}) info.AddTrack(t, MCTime(0.0f), MCTime(4.0f), MCTime(0.0f), MCTime(4.0f));
  auto* remove = new CCRemoveTrack(Staff(2));
  remove->Ref();
  c.PrepareRemoveTrack(remove);
  remove->Unref(1);
  std::string tracks;
  for (INT_PTR i = 0; i < info.GetTracks().GetSize() && info.GetTracks()[i].track != -1; ++i)
    tracks += std::to_string(info.GetTracks()[i].track);
  EXPECT_EQ("13", tracks);
  EXPECT_EQ(7, info.GetNotateRange());
  EXPECT_EQ("111|110|111|", StaffLists());
}

// A staff changed in kind, each change one step that undo and redo carry
// whole: the second hand's clefs and keys, clef types, voices and the
// staff's own brace.
TEST_F(StavesRenotate, StaffKindChanges) {
  const struct {
    int from, to;
    const char* signs;
    const char* voices;
    const char* groups;
  } rows[] = {
      // Ordinary to two-hand: a bass clef and a key for the lower hand in
      // voice 4; the notes split at 60.
      {0, 1, "c0h0v0 k1h0v0 c3h1v4 k1h1v4 ", "67:0 64:0 60:0 57:4 67:0 64:0 60:0 57:4 ", "1-1/1 |1-1/2 |"},
      // Two-hand back to ordinary: the lower hand's signs, the brace and the
      // lower voices go.
      {1, 0, "c0h0v0 k1h0v0 ", "67:0 64:0 60:0 57:0 67:0 64:0 60:0 57:0 ", "1-1/2 |1-1/2 |"},
      // Ordinary to drum staff: the clef becomes a percussion clef.
      {0, 3, "c8h0v0 k1h0v0 ", "67:0 64:0 60:0 57:0 67:0 64:0 60:0 57:0 ", "1-1/2 |1-1/2 |"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.from * 10 + row.to);
    Fresh(&row != rows);
    Build();
    if (row.from == 1) {
      ChangeType(1, 1);
      ASSERT_EQ(1, Staff(1)->GetStaffType());
    }
    const std::string tree = TreePicture(perf), groups = Groups(), signs = Signs(1), voices = NoteVoices(1);
    ChangeType(1, row.to);
    EXPECT_EQ(row.to, Staff(1)->GetStaffType());
    EXPECT_EQ(row.signs, Signs(1));
    EXPECT_EQ(row.voices, NoteVoices(1));
    EXPECT_EQ(row.groups, Groups());
    EXPECT_NE(std::string::npos, prepared.find("track 1 0-max/0-max")) << prepared;
    const std::string treeAfter = TreePicture(perf);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(row.from, Staff(1)->GetStaffType()) << "undo";
    EXPECT_EQ(signs, Signs(1)) << "undo";
    EXPECT_EQ(voices, NoteVoices(1)) << "undo";
    EXPECT_EQ(groups, Groups()) << "undo";
    EXPECT_EQ(tree, TreePicture(perf)) << "undo";
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(row.signs, Signs(1)) << "redo";
    EXPECT_EQ(row.voices, NoteVoices(1)) << "redo";
    EXPECT_EQ(row.groups, Groups()) << "redo";
    EXPECT_EQ(treeAfter, TreePicture(perf)) << "redo";
  }
}

// A change between kinds other than two-hand and drum staves re-notates
// the track without changing the notate range and leaves the signs alone.
TEST_F(StavesRenotate, OtherKindChangesOnlyRenotateTheTrack) {
  Build();
  const std::string signs = Signs(1), text = Texts(1);
  ChangeType(1, 2);
  EXPECT_EQ(signs, Signs(1));
  EXPECT_EQ(text, Texts(1));
  EXPECT_NE(std::string::npos, prepared.find("track 1 0-max/0-max")) << prepared;
}

// Reordering staves: without brackets the group table stays; with them, a
// group whose staves stay neighbours is made again at the new numbers with
// its kind, any other is dissolved; undo gives the old groups back.
TEST_F(StavesRenotate, ReorderedStavesKeepNeighbouringGroups) {
  const struct {
    bool brackets;
    int newOne, newTwo, newThree;
    const char* groups;
    const char* lists;
  } rows[] = {
      // Without brackets: the table as it was.
      {false, 3, 1, 2, "1-2/2 3-3/2 |1-1/2 2-2/2 3-3/2 |", "101|101|101|"},
      // Staves 2 and 3 stay neighbours as 1 and 2.
      {true, 3, 1, 2, "1-2/2 3-3/2 |1-1/2 2-2/2 3-3/2 |", "101|101|101|"},
      // Staves 2 and 3 part as 3 and 1: their group is dissolved.
      {true, 2, 3, 1, "1-1/2 2-2/2 3-3/2 |1-1/2 2-2/2 3-3/2 |", "011|011|011|"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.newOne * 100 + row.newTwo * 10 + row.newThree + (row.brackets ? 1000 : 0));
    Fresh(&row != rows);
    Build(3, 1);
    if (row.brackets) {
      Bracket(2, 3, 2);
    } else {
      int id = -1;
      ASSERT_EQ(1, Staff0()->GroupStaves(1, 2, 2, id));
    }
    // Staff 3 hidden in every layout, so the lists show the order.
    MCLayoutMgr* mgr = Layouts();
    for (auto* layouts : {&mgr->GetLayouts(), &mgr->GetTrackLayouts()})
      for (INT_PTR i = 0; i < layouts->GetSize(); ++i) (*layouts)[i].GetVisibleTracks()[2] = 0;
    const std::string tree = TreePicture(perf), groups = Groups(), lists = StaffLists();
    auto* order = new CCOrderTracks;
    order->OrderTrack(Staff(1), row.newOne);
    order->OrderTrack(Staff(2), row.newTwo);
    order->OrderTrack(Staff(3), row.newThree);
    Edit(order);
    EXPECT_EQ(row.groups, Groups());
    EXPECT_EQ(row.lists, StaffLists());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(groups, Groups()) << "undo";
    EXPECT_EQ(lists, StaffLists()) << "undo";
    EXPECT_EQ(tree, TreePicture(perf)) << "undo";
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(row.groups, Groups()) << "redo";
    EXPECT_EQ(row.lists, StaffLists()) << "redo";
  }
}

// Transposition: a whole staff notates every measure, two notes of one
// measure that measure once; semitones down set the downward bit; a major
// third up spells G E C A as B G# E C#, C as E and not F flat.
TEST_F(StavesRenotate, TranspositionRanges) {
  const struct {
    int whole;  // 1 the staff, 0 two notes of measure 2
    int amount, quality, quantity, changeKey;
    const char* state;
    int descending;
    const char* text;  // the staff transposed, null when not looked at
  } rows[] = {
      {1, 4, 1, 2, 0, "range 1 time 0-max measures 0-max bits 1 paginate 15", 0,
       "m1 clef:G key:1# meter:4/4 v0: B4/4 G#4*/4 E4/4 C#4*/4 | m2 v0: B4/4 G#4*/4 E4/4 C#4*/4"},
      // The measure's range alone; the notate range stays as it was.
      {0, -2, -1, 0, 0, "range 7 time 4-8 measures 4-8 bits 16 paginate 15", 1, nullptr},
      // The key follows a third up: G major becomes B major. The state read
      // is that of the key edit's own batch, which comes last.
      {1, 4, 1, 2, 1, "range 6 track 1 0-max/0-8 bits 17 paginate 15", 0,
       "m1 clef:G key:5# meter:4/4 v0: B4/4 G#4/4 E4/4 C#4/4 | m2 v0: B4/4 G#4/4 E4/4 C#4/4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.amount) + (row.changeKey ? " with the key" : ""));
    Fresh(&row != rows);
    Build(1, 2);
    const std::string tree = TreePicture(perf), text = Texts(1), pitches = NotePitches(1);
    auto* transpose = new CCTranspose;
    transpose->SetTransposeAmount(row.amount);
    transpose->SetTransposeInterval(row.quality, row.quantity);
    transpose->SetChangeKey(row.changeKey);
    if (row.whole) {
      transpose->TransposeEvent(Staff(1));
    } else {
      ACFindEvents find;
      find.AddEvtType(kStaffTestNoteId);
      find.Apply(M(1, 2));
      transpose->TransposeEvent(find.GetEvents().GetHead());
      transpose->TransposeEvent(find.GetEvents().GetTail());
    }
    Edit(transpose);
    EXPECT_EQ(row.state, prepared);
    if (row.text) {
      EXPECT_EQ(row.text, Texts(1));
    }
    // Undo respells the notes as they were and brings the accidentals back;
    // redo transposes the original spelling, not the transposed one again.
    const std::string pitchesAfter = NotePitches(1);
    ExpectUndoRedo(tree, text);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(pitches, NotePitches(1)) << "engine pitches after undo";
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(pitchesAfter, NotePitches(1)) << "engine pitches after redo";
    // The interval handed to the spelling, its downward bit by the amount.
    StaffProbe c;
    c.SetBaseEvent(perf);
    auto* again = new CCTranspose;
    again->SetTransposeAmount(row.amount);
    again->SetTransposeInterval(row.quality, row.quantity);
    again->Ref();
    c.PrepareTranspose(again);
    again->Unref(1);
    EXPECT_EQ(row.descending, c.Spell().GetTransposeInterval().IsDescending());
    EXPECT_EQ(row.whole ? 2 : 1, c.Spell().GetTransposeInterval().GetSize());
  }
}

// Chord symbols transposed alone only record their measures' range: no
// accidental is cleared and no range bit is set.
TEST_F(StavesRenotate, TransposedChordSymbolsRecordRangesOnly) {
  Build(1, 2);
  auto* symbol = new ECChordSymbol;
  symbol->SetVoiceTrack(0, 1);
  MCTime at(5.0f);
  symbol->SetTime(&at);
  M(1, 2)->AddChild(symbol, 1);
  StaffProbe c;
  c.SetBaseEvent(perf);
  c.SetWindowVisible(1);
  c.GetNotateInfo().Reset();
  auto* transpose = new CCTranspose;
  transpose->SetTransposeAmount(2);
  transpose->SetTransposeInterval(1, 1);
  transpose->TransposeEvent(symbol);
  transpose->Ref();
  c.PrepareTranspose(transpose);
  EXPECT_TRUE(!transpose->GetDiscardList() || transpose->GetDiscardList()->IsEmpty());
  transpose->Unref(1);
  CNotateInfo& info = c.GetNotateInfo();
  EXPECT_FLOAT_EQ(4.0f, info.GetTimeStart().GetSeconds());
  EXPECT_FLOAT_EQ(8.0f, info.GetMeasureEnd().GetSeconds());
  EXPECT_EQ(0, info.GetRange());
  EXPECT_EQ(1, info.IsTransposeTrack());
}

// Old and new ranges of one voice and track in a time edit: apart both
// stay; one within the other, or meeting only in part, become their union
// once.
TEST_F(StavesRenotate, TimeEditRangesCombine) {
  const struct {
    float oldStart, oldEnd, newStart, newEnd;
    const char* after;
  } rows[] = {
      {0, 1, 4, 5, "0-1 4-5"},        // apart
      {0, 4, 1, 2, "0-4 null-null"},  // within
      {1, 2, 0, 4, "0-4 null-null"},  // around
      {0, 2, 1, 3, "0-3 null-null"},  // in part: the union
      {2, 4, 1, 3, "1-4 null-null"},  // in part, from before
  };
  auto text = [](const MCTime& t) {
    if (t == MCTime::TimeNull()) return std::string("null");
    std::ostringstream out;
    out << t.GetSeconds();
    return out.str();
  };
  for (const auto& row : rows) {
    Ranges old, moved;
    CAutoNote::VOICETRACKRANGE a, b;
    a.voiceTrack.SetValue((1 << 4) | 0);
    b.voiceTrack = a.voiceTrack;
    a.start = MCTime(row.oldStart);
    a.end = MCTime(row.oldEnd);
    b.start = MCTime(row.newStart);
    b.end = MCTime(row.newEnd);
    old.Add(a);
    moved.Add(b);
    StaffProbe::CombineRanges(old, moved);
    EXPECT_EQ(row.after,
              text(old[0].start) + "-" + text(old[0].end) + " " + text(moved[0].start) + "-" + text(moved[0].end));
  }
}

// A note moved a little within its measure re-notates that measure in one
// step that undoes; one moved to the next measure re-notates both.
TEST_F(StavesRenotate, MovedNotes) {
  const struct {
    float to;
    const char* state;
  } rows[] = {
      {1.5f, "range 6 track 1 0-3/0-4 bits 16 paginate 15"},
      {6.0f, "range 6 track 1 0-7/0-8 bits 16 paginate 15"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.to);
    Fresh(&row != rows);
    Build(1, 2);
    const std::string tree = TreePicture(perf), text = Texts(1);
    ACFindEvents find;
    find.AddEvtType(kStaffTestNoteId);
    find.Apply(M(1, 1));
    MCTime to(row.to);
    Edit(new CCEditTime(find.GetEvents().GetHead(), &to));
    EXPECT_EQ(row.state, prepared);
    ExpectUndoRedo(tree, text);
  }
}

// Edits that change nothing gather no range; a data edit of a kind with no
// member of its own (a clef) goes to the plain data edit, which marks its
// position and frame.
TEST_F(StavesRenotate, EditsThatKeepTheirValuesAndUnlistedData) {
  Build(1, 2);
  StaffProbe c;
  c.SetBaseEvent(perf);
  c.SetWindowVisible(1);
  CNotateInfo& info = c.GetNotateInfo();
  info.Reset();
  ACFindEvents find;
  find.AddEvtType(kStaffTestNoteId);
  find.Apply(M(1, 1));
  ECBase* note = find.GetEvents().GetHead();
  MCTime same = *note->GetTime();
  MCTime length = *note->GetDuration();
  auto* time = new CCEditTime(note, &same);
  auto* duration = new CCEditDuration(note, &length);
  for (CCBase* edit : {static_cast<CCBase*>(time), static_cast<CCBase*>(duration)}) {
    edit->Ref();
    if (edit == time)
      c.PrepareEditTime(edit);
    else
      c.PrepareEditDuration(edit);
    edit->Unref(1);
    EXPECT_EQ(-1, info.GetTracks().GetSize() ? info.GetTracks()[0].track : -1);
  }

  ACFindEvents clefs;
  clefs.AddEvtType(14);
  clefs.Apply(M(1, 1));
  auto* data = dynamic_cast<DCsvBase*>(clefs.GetEvents().GetHead()->GetData(2, 0));
  ASSERT_NE(nullptr, data);
  data->SetPositionDirty(0);
  data->SetFrameDirty(0);
  auto* edit = new CCEditData;
  edit->EditData(data, 2);
  edit->Ref();
  c.PrepareEditData(edit);
  edit->Unref(1);
  EXPECT_EQ(1, data->PositionDirty());
  EXPECT_EQ(1, data->FrameDirty());
}

// A graph edit whose first new element stands on no staff chooses no
// stems: phase 1 answers 0.
TEST_F(StavesRenotate, GraphEditOffEveryStaff) {
  Build();
  StaffProbe c;
  c.SetBaseEvent(perf);
  auto* graph = new CCEditGraph;
  auto* loose = new ECNote(MCTime(0.0f), MCTime(1.0f));
  graph->GetGraphItems(0).AddTail(new CCEditGraphItem(loose));
  graph->Ref();
  EXPECT_EQ(0, c.ProcessEditGraph(graph));
  graph->Unref(1);
}

// Layout changes as a table of items on the selected page layout 0.
TEST_F(StavesRenotate, LayoutChanges) {
  Build(3);
  MCLayoutMgr* mgr = Layouts();
  StaffProbe c;
  c.SetBaseEvent(perf);
  c.SetWindowVisible(1);
  CNotateInfo& info = c.GetNotateInfo();
  // What a reset leaves: nothing asked of the paginator beyond its default.
  info.Reset();
  const int untouched = info.GetPaginateRange();
  auto hidden = [&]() {
    std::string out;
    for (int n = 1; n <= 3; ++n) out += std::to_string(dynamic_cast<DCsvBase*>(Staff(n)->GetData(2, 0))->IsHidden());
    return out;
  };
  auto run = [&](CCsvEditLayout* edit) {
    info.Reset();
    edit->Ref();
    c.PrepareChangeLayout(edit);
    edit->Unref(1);
  };

  // Another kind, and a layout edit of a layout not selected: nothing.
  {
    auto* edit = new CCsvEditLayout;
    edit->GetEditList().AddTail(new CCsvEditLayoutItem);
    MCLayout* other = mgr->GetLayout(1);
    CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, other);
    static_cast<MCLayout*>(item->GetNewEvent())->SetPaperSize((short)(other->GetPaperSize() + 1));
    run(edit);
    EXPECT_EQ(untouched, info.GetPaginateRange());
    EXPECT_EQ(0, info.GetRange());
  }
  // Visible tracks: 0 and 4 are ignored; the set changes and hides staff 2.
  {
    CWordArray tracks;
    for (WORD n : {0, 1, 3, 4}) tracks.Add(n);
    auto* edit = new CCsvEditLayout;
    edit->ChangeVisibleTracks(tracks);
    run(edit);
    EXPECT_EQ("010", hidden());
    EXPECT_EQ(16, info.GetPaginateRange());
  }
  // The same set again is refused: the hidden states stay, range 16 still.
  {
    CWordArray tracks;
    for (WORD n : {1, 3}) tracks.Add(n);
    dynamic_cast<DCsvBase*>(Staff(1)->GetData(2, 0))->SetHidden(1);
    auto* edit = new CCsvEditLayout;
    edit->ChangeVisibleTracks(tracks);
    run(edit);
    EXPECT_EQ("110", hidden());
    EXPECT_EQ(16, info.GetPaginateRange());
  }
  // An empty list shows every staff.
  {
    CWordArray none;
    auto* edit = new CCsvEditLayout;
    edit->ChangeVisibleTracks(none);
    run(edit);
    EXPECT_EQ("000", hidden());
  }
  // Switching to the page view that is selected redraws everything and
  // compares equal; a missing font string counts as changed.
  {
    auto* edit = new CCsvEditLayout;
    edit->ChangeLayout(1, 255);
    run(edit);
    EXPECT_EQ(0, info.GetPaginateStyle() & 0x2000);
    // The default layouts name no fonts: each counts as changed.
    EXPECT_EQ(0x4800, info.GetPaginateStyle() & 0x4800);
  }
  // A page edit on the track layout does nothing.
  {
    mgr->SelectTrackLayout(0);
    MCLayout* track = mgr->GetSelectedLayout();
    ASSERT_EQ(1, track->GetLayoutType());
    if (track->GetPages().GetSize() > 0) {
      auto* edit = new CCsvEditLayout;
      CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, &track->GetPages()[0], 1, 0);
      if (item && item->GetNewEvent()) static_cast<MCPage*>(item->GetNewEvent())->SetJustify(3);
      run(edit);
      EXPECT_EQ(0, info.GetRange());
      EXPECT_EQ(untouched, info.GetPaginateRange());
    }
    mgr->SelectLayout(0);
  }
}

// System edits on a page of two systems (at 0 and 4): scope 1 reaches the
// next system unless a ledger setting changed, which runs to the end; a
// lyric-block system ends the command's handling.
TEST_F(StavesRenotate, SystemEdits) {
  const struct {
    int span;
    int ledgers;  // 1: ledgers above staff 1 change
    int lyricBlock;
    const char* tracks;
  } rows[] = {
      {1, 0, 0, "1:0-4"},
      {0, 0, 0, "1:0-max"},
      {1, 1, 0, "1:0-max"},
      {1, 0, 1, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.span * 100 + row.ledgers * 10 + row.lyricBlock);
    Fresh(&row != rows);
    Build(2, 2);
    MCLayoutMgr* mgr = Layouts();
    MCLayout* layout = mgr->GetSelectedLayout();
    MCPage* page = layout->GetPage(0, 1);
    CArray<int, int&> shown;
    for (int i = 0; i < 2; ++i) {
      int one = 1;
      shown.Add(one);
    }
    page->AddSystem(2, 1, shown, 0);
    for (int i = 0; i < 2; ++i) {
      MCTime t(4.0f * i);
      page->GetSystem(i, 0)->SetTime(t);
    }
    StaffProbe c;
    c.SetBaseEvent(perf);
    c.SetWindowVisible(1);
    CNotateInfo& info = c.GetNotateInfo();
    info.Reset();
    auto* edit = new CCsvEditLayout;
    CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, page->GetSystem(0, 0), row.span, 0, 0);
    ASSERT_NE(nullptr, item);
    auto* wanted = static_cast<MCSystem*>(item->GetNewEvent());
    wanted->SetLyricDeltaBelow(0, (BYTE)(wanted->GetLyricDeltaBelow(0) + 1));
    if (row.ledgers) wanted->SetLedgersAboveStaff(0, (BYTE)(wanted->GetLedgersAboveStaff(0) + 1));
    if (row.lyricBlock) wanted->SetSystemType(1);
    // A later item that would set a range of its own.
    CWordArray none;
    edit->ChangeVisibleTracks(none);
    edit->Ref();
    c.PrepareChangeLayout(edit);
    edit->Unref(1);
    std::string tracks;
    for (INT_PTR i = 0; i < info.GetTracks().GetSize() && info.GetTracks()[i].track != -1; ++i) {
      const CNotateInfo::StaffInfo& e = info.GetTracks()[i];
      tracks += std::to_string(e.track) + ":" + Time(e.timeStart) + "-" + Time(e.timeEnd);
    }
    EXPECT_EQ(row.tracks, tracks);
    // The later item is looked at unless the lyric-block system ended the
    // handling.
    EXPECT_EQ(row.lyricBlock ? 0 : 16, row.lyricBlock ? 0 : (int)info.GetPaginateRange());
    if (row.lyricBlock) {
      EXPECT_EQ(0, info.GetRange() & 1);
    }
  }
}

// A layout switch keeps the undo history: a note edited, the view toggled
// to the track layout and back and another layout chosen, undo still
// undoes the note edit.
TEST_F(StavesRenotate, LayoutSwitchesKeepTheUndoHistory) {
  Build(1, 2);
  const std::string tree = TreePicture(perf), text = Texts(1);
  ACFindEvents find;
  find.AddEvtType(kStaffTestNoteId);
  find.Apply(M(1, 1));
  MCTime to(1.5f);
  Edit(new CCEditTime(find.GetEvents().GetHead(), &to));
  for (auto [mode, layout] : {std::pair<int, int>{0, 255}, {1, 255}, {255, 1}}) {
    auto* edit = new CCsvEditLayout;
    edit->ChangeLayout((BYTE)mode, (BYTE)layout);
    edit->SetSynchronous(1);
    edit->Apply(perf);
  }
  EXPECT_EQ(1, Layouts()->GetSelectedLayoutIndex());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(tree, TreePicture(perf));
  EXPECT_EQ(text, Texts(1));
}

}  // namespace

}  // namespace renotate_staves_test
