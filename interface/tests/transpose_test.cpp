// The transpose command: pitches of notes, poly pressure and portamento
// control move and clamp; keys follow the interval; undo restores exactly.
#include "document_support.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECKey.h"
#include "midifile_support.h"
#include "sequencer/CSequence.h"

using namespace doctest;
using namespace miditest;

namespace {

struct KeyProbe : CCTranspose {
  using CCTranspose::TransposeKey;
};

class TransposeTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
    // One staff: notes 120, 5 and 60 and a key of one sharp. (Pressure and
    // controller points carry no engine data here, so the walk leaves them.)
    Bytes t;
    Append(t, {0x00, 0xFF, 0x59, 0x02, 0x01, 0x00});
    Append(t, {0x00, 0x90, 120, 90, 0x00, 5, 90, 0x00, 60, 90});
    Append(t, {0x10, 0xA0, 60, 30, 0x00, 0xB0, 84, 60, 0x00, 7, 60});
    Append(t, {0x50, 0x80, 120, 0, 0x00, 5, 0, 0x00, 60, 0});
    WriteFile(Path("t.mid"), File(0, 96, {t}));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(Path("t.mid").c_str()));
    perf = doc->GetBaseEvent();
    staff = perf->GetConductor()->GetTrack(1, 1, 0);
    ASSERT_NE(staff, nullptr);
  }
  void TearDown() override {
    if (doc) doc->OnCloseDocument();
    DocumentTest::TearDown();
  }
  // The pitches of the staff's elements, by kind, in the order found.
  std::vector<int> Pitches(int id) {
    ACFindEvents find(1);
    find.AddEvtType(id);
    find.Apply(staff);
    std::vector<int> out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      const int p = ACTranspose::GetPitch(find.GetEvents().GetNext(pos));
      if (p >= 0) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::pair<int, int> Key() {
    ACFindEvents find(1);
    find.AddEvtType(29);
    find.Apply(staff);
    if (find.GetEvents().IsEmpty()) return {-1, -1};
    auto* key = static_cast<ECKey*>(find.GetEvents().GetHead());
    return {key->GetNumSharps(), key->GetNumFlats()};
  }
  void Transpose(int amount, int quality, int quantity, int changeKey) {
    auto* command = new CCTranspose;
    command->SetTransposeAmount(amount);
    command->SetTransposeInterval(quality, quantity);
    command->SetChangeKey(changeKey);
    command->TransposeEvent(staff);
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "Transpose");
    command->Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  ECBase* staff = nullptr;
};

}  // namespace

TEST(TransposeKey, KeysMoveByFifthsAndRespellPastSeven) {
  struct Case {
    int sharps, flats, fifths, wantSharps, wantFlats;
  } cases[] = {
      {1, 0, 2, 3, 0},                                       // major second up: G to A
      {0, 1, 2, 1, 0},                                       // F to G
      {6, 0, 2, 0, 4},                                       // 8 sharps are spelled as 4 flats
      {0, 0, 3, 3, 0},                                       // minor third down: C to A
      {0, 2, -2, 0, 4}, {3, 0, -5, 0, 2}, {0, 6, -3, 3, 0},  // 9 flats are spelled as 3 sharps
  };
  for (const Case& c : cases) {
    int sharps = c.sharps, flats = c.flats;
    KeyProbe::TransposeKey(sharps, flats, c.fifths);
    EXPECT_EQ(std::make_pair(sharps, flats), std::make_pair(c.wantSharps, c.wantFlats))
        << c.sharps << "#" << c.flats << "b by " << c.fifths;
  }
  CCTranspose down;
  down.SetTransposeAmount(-3);
  down.SetTransposeInterval(2, 2);
  EXPECT_EQ(down.GetFifths(), 3);
  CCTranspose up;
  up.SetTransposeAmount(2);
  up.SetTransposeInterval(1, 8);  // a ninth is a second
  EXPECT_EQ(up.GetFifths(), 2);
}

TEST_F(TransposeTest, PitchesClampAndUndoRestoresThemAndTheKey) {
  ASSERT_EQ(Pitches(37), (std::vector<int>{5, 60, 120}));
  ASSERT_EQ(Key(), std::make_pair(1, 0));

  Transpose(12, 0, 7, 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{17, 72, 127}));
  EXPECT_EQ(Key(), std::make_pair(1, 0)) << "an octave keeps the key";

  // Down a major second with the key: G becomes F; 5 clamps at 0.
  Transpose(-14, 1, 8, 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{3, 58, 113}));
  EXPECT_EQ(Key(), std::make_pair(0, 1));

  ASSERT_EQ(perf->GetCommandMgr().Undo(1), 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{17, 72, 127}));
  EXPECT_EQ(Key(), std::make_pair(1, 0));
  ASSERT_EQ(perf->GetCommandMgr().Undo(1), 1);
  // The clamped 120 comes back as 120, not 115.
  EXPECT_EQ(Pitches(37), (std::vector<int>{5, 60, 120}));
  // A redo transposes again, and its undo restores again.
  ASSERT_EQ(perf->GetCommandMgr().Redo(1), 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{17, 72, 127}));
  ASSERT_EQ(perf->GetCommandMgr().Undo(1), 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{5, 60, 120}));
}

TEST_F(TransposeTest, AnEmptyListChangesNothing) {
  auto* command = new CCTranspose;
  command->SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, "Transpose");
  command->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  EXPECT_EQ(Pitches(37), (std::vector<int>{5, 60, 120}));
}

// Undo hands the opposite transposition to the performance's pipeline, so
// the command handlers (the notation respells by the interval) see it: the
// amount negated, the same interval, key setting and elements.
TEST_F(TransposeTest, UndoAppliesTheOppositeCommandThroughThePipeline) {
  static std::vector<std::string> seen;
  seen.clear();
  auto handler = [](ECBase*, int phase, void* data, void*) -> int {
    auto* batch = static_cast<MCCommandList*>(data);
    for (POSITION pos = batch && phase == 1 ? batch->GetHeadPosition() : nullptr; pos;) {
      auto* t = dynamic_cast<CCTranspose*>(batch->GetNextCommand(pos));
      if (!t) continue;
      seen.push_back(std::to_string(t->GetTransposeAmount()) + " " + std::to_string(t->GetTransposeQuality()) + "/" +
                     std::to_string(t->GetTransposeQuantity()) + " key " + std::to_string(t->GetChangeKey()) + " x" +
                     std::to_string(t->GetTransposeEvents()->GetCount()));
    }
    return 1;
  };
  perf->AddCommandHandler(handler, nullptr);
  Transpose(5, 0, 3, 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{10, 65, 125}));
  ASSERT_EQ(perf->GetCommandMgr().Undo(1), 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{5, 60, 120}));
  EXPECT_EQ(Key(), std::make_pair(1, 0));
  ASSERT_EQ(perf->GetCommandMgr().Redo(1), 1);
  EXPECT_EQ(Pitches(37), (std::vector<int>{10, 65, 125}));
  EXPECT_EQ(seen, (std::vector<std::string>{"5 0/3 key 1 x1", "-5 0/3 key 1 x1", "5 0/3 key 1 x1"}));
}
