// The notation commands applied through the command pipeline with undo to
// scores built in code: tree, durations, engine data and display data.
#include <vector>

#include "grafton/CCsvCommands.h"
#include "grafton/CTie.h"
#include "grafton/DCsvBeam.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "sequencer/DCsqData.h"
#include "tool_support.h"

namespace {

using tooltest::ToolTest;

class CommandTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 8);
  }
  // A note with the engine data a loaded score gives it.
  ECNote* Note(int staff, int measure, int tick, int ticks, int pitch, int voice = 0) {
    ECNote* n = AddNote(M(staff, measure), M(staff, measure), tick, ticks, pitch, voice);
    FCMidi on((DWORD)(0x90 | (pitch << 8) | (100 << 16)));
    doc->GetSequence()->GetMidiScoreMgr()->AddEventData(n, on);
    return n;
  }
  static int Ticks(ECBase* e) { return (int)e->GetDuration()->GetTicks(256); }
  static int Pitch(ECBase* e) {
    auto* d = dynamic_cast<DCsqMidi*>(e->GetData(0, 0));
    return d ? d->GetMidiData().GetDataByte1() : -1;
  }
  // Applies the list as one labelled, synchronous undo step.
  int Run(MCCommandList& list, const char* label) {
    MCCommandMgr::BeginUndo(perf, label);
    list.SetSynchronous(1);
    const int result = list.Apply(perf);
    MCCommandMgr::EndUndo(perf);
    return result;
  }
  // The view's way: selection ordered, parsed into runs, one command each.
  template <class Command>
  int Parse(std::vector<ECBase*> selected, MCCommandList& list) {
    CsvEventList selection, ordered, run;
    for (ECBase* e : selected) selection.AddTail(e);
    CollectByVoiceAndTrack(selection, ordered);
    POSITION pos = ordered.GetHeadPosition();
    int made = 0;
    while (Command::ParseSelection(ordered, pos, run)) {
      if (run.IsEmpty()) continue;
      list.AddTail(new Command(run));
      ++made;
    }
    return made;
  }
  std::vector<ECBase*> Kids(ECBase* parent, int id) {
    std::vector<ECBase*> out;
    CsvEventList* c = parent->GetChildren();
    for (POSITION pos = c ? c->GetHeadPosition() : nullptr; pos;) {
      ECBase* e = c->GetNext(pos);
      if (e->GetEventId() == id && e->GetChildren() && !e->GetChildren()->IsEmpty()) out.push_back(e);
    }
    return out;
  }
  std::vector<ECBase*> Ties() { return Kids(Staff(1), 60); }
  // The ties starting in measure m of staff 1.
  std::vector<ECBase*> Ties(int m) {
    std::vector<ECBase*> out;
    ECMeasure* here = M(1, m);
    ECMeasure* next = M(1, m + 1);
    for (ECBase* t : Ties())
      if (here && *t->GetTime() >= *here->GetTime() && (!next || *t->GetTime() < *next->GetTime())) out.push_back(t);
    return out;
  }
  // The beams of measure (1, m) as lists of member indices into notes.
  std::vector<std::vector<int>> Beams(const std::vector<ECNote*>& notes, int m) {
    std::vector<std::vector<int>> out;
    for (ECBase* beam : Kids(M(1, m), 7)) {
      std::vector<int> members;
      CsvEventList* c = beam->GetChildren();
      for (POSITION pos = c->GetHeadPosition(); pos;) {
        ECBase* e = c->GetNext(pos);
        for (size_t i = 0; i < notes.size(); ++i)
          if (notes[i] == e) members.push_back((int)i);
      }
      out.push_back(members);
    }
    return out;
  }
  // Beams notes [first, last] of notes by hand, as the notation would.
  void Beam(const std::vector<ECNote*>& notes, int first, int last) {
    auto* beam = new ECBeam;
    beam->SetTime(notes[first]->GetTime());
    beam->SetVoiceTrack(notes[first]->GetVoiceTrack());
    notes[first]->GetAncestor(32, -1)->AddChild(beam, 1);
    for (int i = first; i <= last; ++i) beam->AddChild(notes[i], 1);
  }
};

// Runs of the selection: pitch, track and 8-tick gaps end a run.
TEST_F(CommandTest, TieRunsFromTheSelection) {
  struct Case {
    const char* name;
    std::vector<int> pitches, starts;  // quarters, starts in ticks
    int ties;
    std::vector<int> durations;  // ticks after the command
  };
  const std::vector<Case> cases = {
      {"three Cs and a D", {60, 60, 60, 62}, {0, 256, 512, 768}, 2, {768, 0, 0, 256}},
      {"C then two Ds", {60, 62, 62}, {0, 256, 512}, 0, {256, 256, 256}},
      {"7 ticks late", {60, 60}, {0, 263}, 1, {512, 0}},
      {"7 ticks early", {60, 60}, {0, 249}, 1, {512, 0}},
      {"8 ticks late", {60, 60}, {0, 264}, 0, {256, 256}},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++m;  // a measure of its own
    std::vector<ECNote*> notes;
    std::vector<ECBase*> selected;
    for (size_t i = 0; i < c.pitches.size(); ++i) {
      notes.push_back(Note(1, m, c.starts[i], 256, c.pitches[i]));
      selected.push_back(notes.back());
    }
    MCCommandList list;
    Parse<CCsvAddTie>(selected, list);
    Run(list, "Add Tie");
    EXPECT_EQ(c.ties, (int)Ties(m).size());
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(c.durations[i], Ticks(notes[i])) << i;
      // Partners of a chain sound nothing: no engine data.
      EXPECT_EQ(c.durations[i] == 0, notes[i]->GetData(0, 0) == nullptr) << i;
    }
    for (ECBase* tie : Ties(m)) EXPECT_NE(nullptr, tie->GetData(2, 0));
  }
}

// Undo takes out exactly the ties made and gives each note back its own
// duration and message; redo ties again.
TEST_F(CommandTest, TieUndoAndRedo) {
  std::vector<ECNote*> n = {Note(1, 1, 0, 256, 60), Note(1, 1, 256, 256, 60), Note(1, 1, 512, 512, 60)};
  ECNote* a = Note(1, 2, 0, 256, 64);
  ECNote* b = Note(1, 2, 256, 256, 64);
  MCCommandList first;
  ASSERT_EQ(1, Parse<CCsvAddTie>({a, b}, first));
  Run(first, "Add Tie");
  MCCommandList list;
  ASSERT_EQ(1, Parse<CCsvAddTie>({n[0], n[1], n[2]}, list));
  Run(list, "Add Tie");
  ASSERT_EQ(3u, Ties().size());
  EXPECT_EQ(1024, Ticks(n[0]));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(1u, Ties().size());
  EXPECT_EQ((std::vector<int>{256, 256, 512}), (std::vector<int>{Ticks(n[0]), Ticks(n[1]), Ticks(n[2])}));
  for (ECNote* note : n) EXPECT_EQ(60, Pitch(note));
  EXPECT_EQ(512, Ticks(a));
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(3u, Ties().size());
  EXPECT_EQ(1024, Ticks(n[0]));
  EXPECT_EQ(nullptr, n[2]->GetData(0, 0));
}

// The partners' engine data leaves the engine that plays this score, also
// while another document is the active one.
TEST_F(CommandTest, TieUsesTheScoresEngine) {
  MCOpusDoc* other = new MCOpusDoc;
  other->CreatePerformance(TRUE);
  MCOpusDoc::SetActiveDoc(other);
  std::vector<ECNote*> n = {Note(1, 1, 0, 256, 60), Note(1, 1, 256, 256, 60), Note(1, 1, 512, 256, 60)};
  const int before = doc->GetSequence()->GetPlayListCount();
  MCCommandList list;
  Parse<CCsvAddTie>({n[0], n[1], n[2]}, list);
  Run(list, "Add Tie");
  EXPECT_EQ(before - 2, doc->GetSequence()->GetPlayListCount());
  CTie query;
  MCCommandList cut;
  cut.AddTail(new CCsvRemoveTie(query.FindTieParent(n[0], 0)));
  Run(cut, "Delete");
  EXPECT_EQ(before - 1, doc->GetSequence()->GetPlayListCount());
  // The engine still plays over sound entries: a new note goes in.
  Note(1, 2, 0, 256, 62);
  EXPECT_EQ(before, doc->GetSequence()->GetPlayListCount());
  MCOpusDoc::SetActiveDoc(doc);
  other->OnCloseDocument();
}

// A run starting at a chain's tail extends the chain: its head sums all.
TEST_F(CommandTest, TieExtendsAChain) {
  std::vector<ECNote*> n = {Note(1, 1, 0, 256, 60), Note(1, 1, 256, 256, 60), Note(1, 1, 512, 256, 60)};
  MCCommandList first, second;
  Parse<CCsvAddTie>({n[0], n[1]}, first);
  Run(first, "Add Tie");
  Parse<CCsvAddTie>({n[1], n[2]}, second);
  Run(second, "Add Tie");
  EXPECT_EQ(2u, Ties().size());
  EXPECT_EQ((std::vector<int>{768, 0, 0}), (std::vector<int>{Ticks(n[0]), Ticks(n[1]), Ticks(n[2])}));
}

// A chain longer than 65535 ticks keeps its whole sum.
TEST_F(CommandTest, LongChainSumsInThirtyTwoBits) {
  std::vector<ECBase*> notes;
  for (int m = 1; m <= 4; ++m)
    for (int q = 0; q < 4; ++q) notes.push_back(Note(1, m, q * 256, 256, 60));
  // 300 quarters: the last ones on measures made for the purpose.
  conductor->GetMeasure(0, MCTime(300.0f), 1, 1);
  for (int m = 5; m <= 75; ++m)
    for (int q = 0; q < 4; ++q) notes.push_back(Note(1, m, q * 256, 256, 60));
  ASSERT_EQ(300u, notes.size());
  MCCommandList list;
  ASSERT_EQ(1, Parse<CCsvAddTie>(notes, list));
  Run(list, "Add Tie");
  EXPECT_EQ(299u, Ties().size());
  EXPECT_EQ(300 * 256, Ticks(notes.front()));
}

// Cutting the middle tie of a chain of three: both halves sound their sums,
// the later half's head gets the head's message.
TEST_F(CommandTest, RemoveMiddleTie) {
  std::vector<ECNote*> n = {Note(1, 1, 0, 256, 60), Note(1, 1, 256, 256, 60), Note(1, 1, 512, 256, 60),
                            Note(1, 1, 768, 256, 60)};
  MCCommandList list;
  Parse<CCsvAddTie>({n[0], n[1], n[2], n[3]}, list);
  Run(list, "Add Tie");
  CTie query;
  ECTie* middle = query.FindTieParent(n[1], 0);
  ASSERT_NE(nullptr, middle);
  MCCommandList cut;
  cut.AddTail(new CCsvRemoveTie(middle));
  Run(cut, "Delete");
  EXPECT_EQ(2u, Ties().size());
  EXPECT_EQ((std::vector<int>{512, 0, 512, 0}), (std::vector<int>{Ticks(n[0]), Ticks(n[1]), Ticks(n[2]), Ticks(n[3])}));
  EXPECT_EQ(60, Pitch(n[2]));
  EXPECT_EQ(nullptr, n[3]->GetData(0, 0));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(3u, Ties().size());
  EXPECT_EQ(1024, Ticks(n[0]));
  EXPECT_EQ(nullptr, n[2]->GetData(0, 0));
}

// A removal whose second item fails (its chain's head has no engine data)
// changes nothing, not even the durations of the first item's notes.
TEST_F(CommandTest, FailedRemovalChangesNothing) {
  std::vector<ECNote*> n = {Note(1, 1, 0, 256, 60), Note(1, 1, 256, 256, 60), Note(1, 1, 512, 256, 62),
                            Note(1, 1, 768, 256, 62)};
  MCCommandList ties;
  Parse<CCsvAddTie>({n[0], n[1], n[2], n[3]}, ties);
  Run(ties, "Add Tie");
  ASSERT_EQ(2u, Ties().size());
  n[2]->RemoveData(0);  // the second chain's head lost its engine data
  CTie query;
  auto* remove = new CCsvRemoveTie(query.FindTieParent(n[0], 0));
  remove->RemoveTie(query.FindTieParent(n[2], 0));
  MCCommandList cut;
  cut.AddTail(remove);
  Run(cut, "Delete");
  EXPECT_EQ(2u, Ties().size());
  EXPECT_EQ((std::vector<int>{512, 0, 512, 0}), (std::vector<int>{Ticks(n[0]), Ticks(n[1]), Ticks(n[2]), Ticks(n[3])}));
  EXPECT_EQ(nullptr, n[1]->GetData(0, 0));
}

// Consolidating a chain: one note of the summed written value, with its
// dots, when that is a plain, dotted or double-dotted value; undo brings the
// chain back.
TEST_F(CommandTest, ConsolidateChains) {
  struct Case {
    const char* name;
    std::vector<int> ticks;
    int dots;  // -1: left alone
  };
  const std::vector<Case> cases = {
      {"half and quarter", {512, 256}, 1},
      {"whole, half and quarter", {1024, 512, 256}, 2},
      {"whole and quarter", {1024, 256}, -1},
      {"two quarters", {256, 256}, 0},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m += 2;  // a long chain runs on past its measure's end, in the measure
    std::vector<ECBase*> chain;
    int at = 0;
    for (int t : c.ticks) {
      chain.push_back(Note(1, m, at, t, 60));
      at += t;
    }
    MCCommandList ties;
    Parse<CCsvAddTie>(chain, ties);
    Run(ties, "Add Tie");
    ASSERT_EQ((int)c.ticks.size() - 1, (int)Ties(m).size() + (int)Ties(m + 1).size());
    const int playing = doc->GetSequence()->GetPlayListCount();
    MCCommandList list;
    Parse<CCsvConsolidateTies>(chain, list);
    Run(list, "Consolidate Ties");
    EXPECT_EQ(playing, doc->GetSequence()->GetPlayListCount()) << "the new note plays in the head's place";
    std::vector<ECBase*> notes;
    CsvEventList* kids = M(1, m)->GetChildren();
    for (POSITION pos = kids->GetHeadPosition(); pos;)
      if (ECBase* e = kids->GetNext(pos); e->GetEventId() == 37) notes.push_back(e);
    if (c.dots < 0) {
      EXPECT_EQ(chain[0], notes[0]);
      EXPECT_EQ(2u, notes.size());
      continue;
    }
    ASSERT_EQ(1u, notes.size());
    ECBase* one = notes[0];
    EXPECT_NE(chain[0], one);
    EXPECT_EQ(at, Ticks(one));
    EXPECT_EQ(at, (int)dynamic_cast<DCsvNotate*>(one->GetData(2, 0))->GetTickDuration(1));
    EXPECT_EQ(60, Pitch(one));
    int dots = 0;
    CsvEventList* below = one->GetChildren();
    for (POSITION pos = below ? below->GetHeadPosition() : nullptr; pos;)
      if (ECBase* d = below->GetNext(pos); d->GetEventId() == 20) dots = static_cast<ECDot*>(d)->GetDotType();
    EXPECT_EQ(c.dots, dots);
    EXPECT_TRUE(Ties(m).empty() && Ties(m + 1).empty());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ((int)c.ticks.size() - 1, (int)Ties(m).size() + (int)Ties(m + 1).size());
    EXPECT_EQ(chain[0], M(1, m)->GetChildren()->Find(chain[0]) ? chain[0] : nullptr);
    EXPECT_EQ(nullptr, M(1, m)->GetChildren()->Find(one));
    EXPECT_EQ(playing, doc->GetSequence()->GetPlayListCount());
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_NE(nullptr, M(1, m)->GetChildren()->Find(one)) << "redo makes the same note again";
    EXPECT_EQ(nullptr, M(1, m)->GetChildren()->Find(chain[0]));
  }
}

// A chain whose notes are beamed loses the beam; undo brings it back.
TEST_F(CommandTest, ConsolidateBreaksBeamsFirst) {
  std::vector<ECNote*> n;
  for (int i = 0; i < 4; ++i) n.push_back(Note(1, 1, i * 128, 128, i < 2 ? 60 : 64 + i));
  Beam(n, 0, 3);
  MCCommandList ties;
  Parse<CCsvAddTie>({n[0], n[1]}, ties);
  Run(ties, "Add Tie");
  MCCommandList list;
  Parse<CCsvConsolidateTies>({n[0], n[1]}, list);
  ASSERT_EQ(1, list.GetCount());
  Run(list, "Consolidate Ties");
  EXPECT_TRUE(Kids(M(1, 1), 7).empty());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2, 3}}), Beams(n, 1));
}

// Breaking a beam of six eighths by the selected members.
TEST_F(CommandTest, BreakBeamCases) {
  struct Case {
    const char* name;
    std::vector<int> selected;
    int commands;
    std::vector<std::vector<int>> beams;
  };
  const std::vector<Case> cases = {
      {"third and fourth", {2, 3}, 1, {{0, 1, 2}, {3, 4, 5}}},
      {"second to fifth", {1, 2, 3, 4}, 1, {{0, 1}, {4, 5}}},
      {"first two", {0, 1}, 1, {{1, 2, 3, 4, 5}}},
      {"last two", {4, 5}, 1, {{0, 1, 2, 3, 4}}},
      {"one note", {2}, 0, {{0, 1, 2, 3, 4, 5}}},
      {"two apart", {1, 3}, 1, {{0, 1, 2, 3, 4, 5}}},
      {"every note", {0, 1, 2, 3, 4, 5}, 1, {}},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++m;
    std::vector<ECNote*> n;
    for (int i = 0; i < 6; ++i) n.push_back(Note(1, m, i * 128, 128, 60 + i));
    Beam(n, 0, 5);
    ECBase* old = Kids(M(1, m), 7).front();
    std::vector<ECBase*> selected;
    for (int i : c.selected) selected.push_back(n[i]);
    MCCommandList list;
    EXPECT_EQ(c.commands, Parse<CCsvBreakBeam>(selected, list));
    Run(list, "Remove Beam");
    EXPECT_EQ(c.beams, Beams(n, m));
    for (ECBase* beam : Kids(M(1, m), 7)) {
      if (beam == old) continue;
      auto* data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 0));
      ASSERT_NE(nullptr, data);
      EXPECT_TRUE(data->GetUser());
    }
    if (c.commands) {
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5}}), Beams(n, m));
      ASSERT_EQ(1, perf->Redo(1));
      EXPECT_EQ(c.beams, Beams(n, m));
    }
  }
}

// A beam of a note, a rest and a note with both notes selected dissolves.
TEST_F(CommandTest, BreakCountsRestsAsChosen) {
  ECNote* a = Note(1, 1, 0, 128, 60);
  auto* rest = new ECRest;
  MCTime at;
  at.SetTicks(128, 256);
  rest->SetTime(&at);
  M(1, 1)->AddChild(rest, 1);
  ECNote* b = Note(1, 1, 256, 128, 62);
  auto* beam = new ECBeam;
  beam->SetTime(a->GetTime());
  M(1, 1)->AddChild(beam, 1);
  beam->AddChild(a, 1);
  beam->AddChild(rest, 1);
  beam->AddChild(b, 1);
  MCCommandList list;
  ASSERT_EQ(1, Parse<CCsvBreakBeam>({a, b}, list));
  Run(list, "Remove Beam");
  EXPECT_TRUE(Kids(M(1, 1), 7).empty());
}

// Joining: neighbours, rest gaps, another voice in the gap, an existing beam
// plus a neighbour, quarters never taken.
TEST_F(CommandTest, JoinBeamCases) {
  struct Note_ {
    int start, ticks, voice;
  };
  struct Case {
    const char* name;
    std::vector<Note_> notes;
    std::vector<int> selected;
    int beamFirst, beamLast;  // an existing beam, -1 none
    std::vector<std::vector<int>> beams;
  };
  const std::vector<Case> cases = {
      {"two successive eighths", {{0, 128, 0}, {128, 128, 0}}, {0, 1}, -1, -1, {{0, 1}}},
      {"a rest between", {{0, 128, 0}, {256, 128, 0}}, {0, 1}, -1, -1, {{0, 1}}},
      {"another voice in the gap", {{0, 128, 0}, {256, 128, 0}, {128, 128, 1}}, {0, 1}, -1, -1, {}},
      {"beam plus neighbour", {{0, 128, 0}, {128, 128, 0}, {256, 128, 0}}, {1, 2}, 0, 1, {{0, 1, 2}}},
      {"a quarter is not taken", {{0, 128, 0}, {128, 256, 0}, {384, 128, 0}}, {0, 1}, -1, -1, {}},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++m;
    std::vector<ECNote*> n;
    for (size_t i = 0; i < c.notes.size(); ++i)
      n.push_back(Note(1, m, c.notes[i].start, c.notes[i].ticks, 60 + (int)i, c.notes[i].voice));
    if (c.beamFirst >= 0) Beam(n, c.beamFirst, c.beamLast);
    std::vector<ECBase*> selected;
    for (int i : c.selected) selected.push_back(n[i]);
    MCCommandList list;
    Parse<CCsvJoinBeam>(selected, list);
    Run(list, "Add Beam");
    EXPECT_EQ(c.beams, Beams(n, m));
    for (ECBase* beam : Kids(M(1, m), 7)) EXPECT_TRUE(dynamic_cast<DCsvBeam*>(beam->GetData(2, 0))->GetUser());
  }
}

TEST_F(CommandTest, CompareForBeamBits) {
  ECNote* a = Note(1, 1, 0, 128, 60);
  ECNote* b = Note(1, 1, 128, 128, 62);
  ECNote* c = Note(1, 1, 512, 128, 64);
  ECNote* same = Note(1, 1, 0, 128, 67, 1);
  ECNote* voice = Note(1, 1, 384, 128, 65, 1);
  ECNote* other = Note(1, 2, 0, 128, 60);
  ECNote* track = Note(2, 1, 128, 128, 60);
  struct Case {
    ECNote *first, *second;
    int bits;
  };
  const std::vector<Case> cases = {
      {a, b, 2}, {a, same, 16 | 128}, {b, c, 1}, {a, other, 8 | 128}, {a, track, 8 | 32 | 2}, {c, voice, 16 | 4},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].bits, CompareForBeam(cases[i].first, cases[i].second)) << i;
}

// Glissandi between pairs of successive notes on one track.
TEST_F(CommandTest, GlissandoPairs) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> notes;  // staff, start, pitch, voice
    int glissandi;
  };
  const std::vector<Case> cases = {
      {"four eighths", {{1, 0, 60, 0}, {1, 128, 62, 0}, {1, 256, 64, 0}, {1, 384, 65, 0}}, 2},
      {"a rest between", {{1, 0, 60, 0}, {1, 256, 62, 0}}, 0},
      {"pitch and voice differ", {{1, 0, 60, 0}, {1, 128, 67, 1}}, 1},
      {"tracks differ", {{1, 0, 60, 0}, {2, 128, 62, 0}}, 0},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++m;
    std::vector<ECBase*> n;
    for (auto& v : c.notes) n.push_back(Note(v[0], m, v[1], 128, v[2], v[3]));
    MCCommandList list;
    Parse<CCsvAddGlissando>(n, list);
    Run(list, "Add Glissando");
    std::vector<ECBase*> made = Kids(Staff(1), 26);
    ASSERT_EQ(c.glissandi, (int)made.size());
    if (c.glissandi == 2) {
      EXPECT_EQ(n[0], made[0]->GetChildren()->GetHead());
      EXPECT_EQ(n[1], made[0]->GetChildren()->GetTail());
      EXPECT_EQ(n[2], made[1]->GetChildren()->GetHead());
    }
    if (c.glissandi) {
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_TRUE(Kids(Staff(1), 26).empty());
    }
  }
}

TEST_F(CommandTest, SelectionOrderedByTrackThenVoice) {
  ECNote* t2 = Note(2, 1, 0, 128, 60);
  ECNote* v1 = Note(1, 1, 0, 128, 60, 1);
  ECNote* v0a = Note(1, 1, 256, 128, 60);
  ECNote* v0b = Note(1, 1, 0, 128, 60);
  CsvEventList in, out;
  for (ECBase* e : std::vector<ECBase*>{t2, v1, v0a, v0b}) in.AddTail(e);
  CollectByVoiceAndTrack(in, out);
  std::vector<ECBase*> order;
  for (POSITION pos = out.GetHeadPosition(); pos;) order.push_back(out.GetNext(pos));
  EXPECT_EQ((std::vector<ECBase*>{v0a, v0b, v1, t2}), order);
}

// Other plug-ins make the commands by id and class.
TEST_F(CommandTest, MadeByIdAndClass) {
  MCCommandList list;
  struct Case {
    int id;
    CRuntimeClass* cls;
  };
  const std::vector<Case> cases = {{3008, RUNTIME_CLASS(CCsvAddTie)},       {3009, RUNTIME_CLASS(CCsvRemoveTie)},
                                   {3001, RUNTIME_CLASS(CCsvJoinBeam)},     {3002, RUNTIME_CLASS(CCsvBreakBeam)},
                                   {3010, RUNTIME_CLASS(CCsvAddGlissando)}, {3000, RUNTIME_CLASS(CCsvConsolidateTies)}};
  for (const Case& c : cases) {
    CCBase* made = list.GetCommand(c.id, c.cls);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(c.id, made->GetCommandId());
    EXPECT_EQ(made, list.GetCommand(c.id, nullptr));
  }
}

}  // namespace
