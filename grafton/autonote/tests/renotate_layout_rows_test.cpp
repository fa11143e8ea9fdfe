// Re-notation after staff and layout edits on notated scores: a staff
// turned into a drum staff spelled by the percussion map, clefs and marks
// moved in time, and page settings of a page layout; the notation state
// after phase 0, undo and redo against the tree picture.
#include <string>
#include <vector>

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCPitch.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "renotate_structure_support.h"

namespace renotate_layout_rows_test {

namespace {

class LayoutRows : public RenotateTest {
 protected:
  void TearDown() override {
    for (const auto& [pitch, word] : savedMap) MCPitch::s_percussionMap[pitch].m_word = word;
    savedMap.clear();
    RenotateTest::TearDown();
  }
  // One staff of played quarters with a treble clef at zero, page layouts
  // 0 and 1 and the track layout, notated.
  void Build(int measures, std::initializer_list<int> pitches) {
    MakeRaw(1, measures);
    auto* clef = new ECClef(0);
    clef->SetVoiceTrack(0, 1);
    MCTime zero(0.0f);
    clef->SetTime(&zero);
    M(1, 1)->AddChild(clef, 1);
    for (int m = 1; m <= measures; ++m) {
      float beat = 0;
      for (int pitch : pitches) Played(M(1, m), 4.0f * (float)(m - 1) + beat++, 1.0f, pitch);
    }
    MCLayoutMgr* mgr = Layouts();
    mgr->AddDefaultPageLayout(1, 0);
    mgr->AddDefaultTrackLayout(1, 0);
    CArray<int, int&> shown;
    int one = 1;
    shown.Add(one);
    mgr->AddLayout("Parts", shown, -1, -1, -1, 0);
    mgr->SelectLayout(0);
    Notate();
  }
  MCLayoutMgr* Layouts() {
    auto* data = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 1));
    return data ? data->GetLayoutMgr() : nullptr;
  }
  // A map entry of the test's own, given back in TearDown.
  void Map(int pitch, int position, int notehead) {
    savedMap.emplace_back(pitch, MCPitch::s_percussionMap[pitch].m_word);
    MCPitch::s_percussionMap[pitch].SetPosition(position);
    MCPitch::s_percussionMap[pitch].SetNotehead(notehead);
  }
  // Per note of staff 1 in time order: "pitch:p<percussion> d<staff degree> h<notehead>".
  std::string Spellings() {
    std::string out;
    ACFindEvents find;
    find.AddEvtType(37);
    find.Apply(Staff(1));
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* note = find.GetEvents().GetNext(pos);
      auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
      if (!data) continue;
      MCPitch& p = data->GetSpelling();
      out += std::to_string(p.GetMidiPitch()) + ":p" + std::to_string(p.IsPercussion()) + " d" +
             std::to_string(p.GetOctave() * 7 + p.GetDegree()) + " h" + std::to_string(data->GetNoteheadStyle()) + " ";
    }
    return out;
  }
  std::vector<std::pair<int, WORD>> savedMap;
};

// A staff turned into a drum staff: its notes are spelled by the
// percussion map (staff place and notehead of each pitch's entry, a user's
// map entry included); undo, or the staff made ordinary again, gives back
// the pitched spelling and noteheads, redo the map's.
TEST_F(LayoutRows, ADrumStaffIsSpelledByThePercussionMap) {
  Build(1, {36, 38, 42, 49});
  Map(38, 30, 2);
  Map(49, 40, 3);
  const std::string pitched = Spellings(), tree = TreePicture(perf);
  ASSERT_EQ(std::string::npos, pitched.find(":p1")) << pitched;
  auto* edit = new CCEdit;
  static_cast<ECStaff*>(edit->EditEvent(Staff(1))->GetNewEvent())->SetStaffType(3);
  Edit(edit);
  ASSERT_EQ(3, Staff(1)->GetStaffType());
  auto entry = [](int pitch) {
    return std::to_string(pitch) + ":p1 d" + std::to_string(MCPitch::s_percussionMap[pitch].GetPosition()) + " h" +
           std::to_string(MCPitch::s_percussionMap[pitch].GetNotehead()) + " ";
  };
  const std::string drums = entry(36) + entry(38) + entry(42) + entry(49);
  EXPECT_NE(std::string::npos, drums.find("38:p1 d30 h2 ")) << drums;
  EXPECT_NE(std::string::npos, drums.find("49:p1 d40 h3 ")) << drums;
  EXPECT_EQ(drums, Spellings());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(pitched, Spellings()) << "undo";
  EXPECT_EQ(tree, TreePicture(perf)) << "undo";
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(drums, Spellings()) << "redo";
  // Made an ordinary staff again by an edit of its own.
  auto* back = new CCEdit;
  static_cast<ECStaff*>(back->EditEvent(Staff(1))->GetNewEvent())->SetStaffType(0);
  Edit(back);
  EXPECT_EQ(pitched, Spellings()) << "back to an ordinary staff";
}

// Clefs, dynamics and tempo marks moved in time gather no range and notate
// nothing; a moved mark that is shown (an anchor head) is placed again and
// queued. Undo and redo move them back and forth.
TEST_F(LayoutRows, MovedClefsDynamicsAndTempoMarksGatherNoRange) {
  Build(3, {60, 62, 64, 65});
  auto* clef = new ECClef(3);
  clef->SetVoiceTrack(0, 1);
  MCTime four(4.0f);
  clef->SetTime(&four);
  M(1, 2)->AddChild(clef, 1);
  clef->GetData(2, 1);
  auto* dynamic = new ECDynamic;
  MCTime one(1.0f);
  dynamic->SetTime(&one);
  dynamic->SetVoiceTrack(0, 1);
  dynamic->SetAnchorHead(1);
  Staff(1)->AddChild(dynamic, 1);
  auto* tempo = new ECTempo;
  MCTime two(2.0f);
  tempo->SetTime(&two);
  tempo->SetTempo(90.0f, 1.0f);
  tempo->SetAnchorHead(1);
  Staff0()->GetTempoEnv()->AddChild(tempo, 1);
  for (ECBase* mark : {static_cast<ECBase*>(dynamic), static_cast<ECBase*>(tempo)}) mark->GetData(2, 1);
  Renotate(1, 0.0f, 12.0f);
  const std::string tree = TreePicture(perf), text = Texts(1);
  for (ECBase* mark : {static_cast<ECBase*>(dynamic), static_cast<ECBase*>(tempo)})
    dynamic_cast<DCsvBase*>(mark->GetData(2, 0))->SetPositionDirty(0);
  auto* move = new CCEditTime;
  MCTime clefTo(4.0f), dynamicTo(5.0f), tempoTo(6.0f);
  move->EditTime(dynamic, &dynamicTo);
  move->EditTime(tempo, &tempoTo);
  move->EditTime(clef, &clefTo);  // unchanged
  watch = dynamic;
  Edit(move);
  watch = nullptr;
  EXPECT_EQ(std::string::npos, prepared.find("track")) << prepared;
  EXPECT_EQ(0u, prepared.find("range 7 ")) << prepared;
  EXPECT_EQ(1, watchQueued);
  EXPECT_EQ(1, dynamic_cast<DCsvBase*>(dynamic->GetData(2, 0))->PositionDirty());
  EXPECT_EQ(1, dynamic_cast<DCsvBase*>(tempo->GetData(2, 0))->PositionDirty());
  EXPECT_FLOAT_EQ(5.0f, dynamic->GetTime()->GetSeconds());
  EXPECT_EQ(text, Texts(1));
  ExpectUndoRedo(tree, text);

  // A clef moved alone: no range either.
  auto* clefMove = new CCEditTime;
  MCTime later(6.0f);
  clefMove->EditTime(clef, &later);
  Edit(clefMove);
  EXPECT_EQ(std::string::npos, prepared.find("track")) << prepared;
}

// Page settings of the selected page layout: another number of systems
// per page or another vertical justification paginates again from the
// page (range 8, pagination code 9, the layout's pages, tracks and lyric
// blocks updated); the same settings, or a page of a layout that is not
// selected, ask nothing.
TEST_F(LayoutRows, PageSettingsOnAPageLayout) {
  const struct {
    const char* what;
    int systems;  // added to the page's systems per page
    int justify;  // the new justification, -1 the same
    bool otherLayout;
    int paginated;
  } rows[] = {
      {"systems per page", 1, -1, false, 1},
      {"justification", 0, 2, false, 1},
      {"the same settings", 0, -1, false, 0},
      {"a layout not selected", 1, 2, true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh(&row != rows);
    Build(2, {60, 62, 64, 65});
    MCLayoutMgr* mgr = Layouts();
    mgr->SelectLayout(row.otherLayout ? 1 : 0);
    MCLayout* layout = mgr->GetSelectedLayout();
    ASSERT_NE(nullptr, layout);
    ASSERT_EQ(0, layout->GetLayoutType());
    MCPage* page = layout->GetPage(0, 1);
    ASSERT_NE(nullptr, page);
    MCTime four(4.0f);
    page->SetTime(&four);
    page->GetSystem(0, 1);
    auto* edit = new CCsvEditLayout;
    CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, page, 0, 0);
    ASSERT_NE(nullptr, item);
    auto* copy = static_cast<MCPage*>(item->GetNewEvent());
    if (row.systems) copy->SetSystemsPerPage(page->GetSystemsPerPage(1) + row.systems, 1);
    if (row.justify >= 0) copy->SetJustify((BYTE)row.justify);
    mgr->SelectLayout(0);
    MCLayout* selected = mgr->GetSelectedLayout();
    selected->SetUpdatePages(0);
    selected->SetUpdateTracks(0);
    selected->SetUpdateLyricBlocks(0);
    StructureProbe& c = probe;
    c.GetNotateInfo().Reset();
    const int untouched = c.GetNotateInfo().GetPaginateRange();
    edit->Ref();
    c.OnPrepareCommands(nullptr, edit);
    edit->Unref(1);
    CNotateInfo& info = c.GetNotateInfo();
    // Pagination code 9: range 15 with its style bits.
    EXPECT_EQ(row.paginated ? 15 : untouched, info.GetPaginateRange());
    EXPECT_EQ(row.paginated ? 0x16F1 : 0, info.GetPaginateStyle() & 0x16F1);
    EXPECT_EQ(row.paginated ? 8 : 0, info.GetRange());
    if (row.paginated) {
      EXPECT_EQ("4", Time(info.GetMeasureStart()));
      EXPECT_EQ("max", Time(info.GetMeasureEnd()));
    }
    EXPECT_EQ(row.paginated, selected->IsUpdatePages());
    EXPECT_EQ(row.paginated, selected->IsUpdateTracks());
    EXPECT_EQ(row.paginated, selected->IsUpdateLyricBlocks());
  }
}

}  // namespace

}  // namespace renotate_layout_rows_test
