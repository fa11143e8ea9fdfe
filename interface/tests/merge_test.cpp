// The merge-staves command: voice maps by the number of staves, texts but
// track names copied, notes with engine data and lyrics copied into the
// output staff's measures, voices kept or remapped.
#include "document_support.h"
#include "interface/document/CCMergeStaves.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "midifile_support.h"
#include "sequencer/CSequence.h"

using namespace doctest;
using namespace miditest;

namespace {

class MergeTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    MCInstallMidiFiles();
  }
  // Staves of two notes each (and a lyric, a track name and an instrument
  // name), opened from a type 1 file.
  void Open(int staves) {
    std::vector<Bytes> chunks(1);
    Append(chunks[0], {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8});
    for (int s = 0; s < staves; ++s) {
      Bytes c;
      Append(c, {0x00, 0xFF, 0x03, 0x01, 'n', 0x00, 0xFF, 0x04, 0x01, 'i', 0x00, 0xFF, 0x05, 0x01, 'l'});
      Append(c, {0x00, 0x90, 60 + s, 90, 0x60, 0x80, 60 + s, 0, 0x00, 0x90, 70 + s, 90, 0x60, 0x80, 70 + s, 0});
      chunks.push_back(c);
    }
    WriteFile(Path("m.mid"), File(1, 96, chunks));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(Path("m.mid").c_str()));
    perf = doc->GetBaseEvent();
  }
  void TearDown() override {
    if (doc) doc->OnCloseDocument();
    DocumentTest::TearDown();
  }
  ECBase* Staff(int n, int create = 0) { return perf->GetConductor()->GetTrack(1, n, create); }
  std::vector<std::pair<int, int>> Found(ECBase* staff, int id) {  // (voice, track) of each
    ACFindEvents find(1);
    find.AddEvtType(id);
    find.Apply(staff);
    std::vector<std::pair<int, int>> out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      out.emplace_back(e->GetVoice(), e->GetTrack());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
};

}  // namespace

TEST_F(MergeTest, VoiceMapsFollowTheNumberOfStaves) {
  Open(9);
  struct Case {
    int staves;
    std::vector<int> voices;
  } cases[] = {{2, {0, 4}},          {3, {0, 1, 4}},          {4, {0, 1, 4, 5}},
               {5, {0, 1, 2, 3, 4}}, {6, {0, 1, 2, 4, 5, 6}}, {9, {0, 1, 2, 3, 4, 5, 6, 7, 0}}};
  for (const Case& c : cases) {
    CCMergeStaves merge;
    for (int s = 1; s <= c.staves; ++s) merge.MergeStaff(Staff(s));
    merge.MergeStaff(Staff(1));                                   // once only
    merge.MergeStaff(perf->GetConductor()->GetConductorStaff());  // not a staff
    ASSERT_EQ(merge.GetMergedStaves()->GetCount(), c.staves);
    merge.UpdateMergeInfo();
    for (int s = 1; s <= c.staves; ++s) {
      EXPECT_EQ(merge.GetMergeVoice(Staff(s), 0), c.voices[s - 1]) << c.staves << " staves, staff " << s;
      EXPECT_EQ(merge.GetMergeVoice(Staff(s), 7), c.voices[s - 1]);
      EXPECT_EQ(merge.GetMergeVoice(Staff(s), 9), 0) << "no entry";
    }
    if (c.staves < 9) {
      EXPECT_EQ(merge.GetMergeVoice(Staff(9), 0), 15) << "never merged";
    }
  }
}

TEST_F(MergeTest, CopiesLandInTheOutputStaffWithTheirVoices) {
  Open(2);
  ECBase* output = Staff(3, 1);
  ASSERT_NE(output, nullptr);
  for (int preserve : {0, 1}) {
    auto* merge = new CCMergeStaves;
    merge->MergeStaff(Staff(1));
    merge->MergeStaff(Staff(2));
    merge->SetPreserveVoices(preserve);
    merge->SetOutputStaff(output);
    merge->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "Merge");
    merge->Apply(perf);
    MCCommandMgr::EndUndo(perf);
    std::vector<std::pair<int, int>> notes = preserve
                                                 ? std::vector<std::pair<int, int>>{{0, 3}, {0, 3}, {0, 3}, {0, 3}}
                                                 : std::vector<std::pair<int, int>>{{0, 3}, {0, 3}, {4, 3}, {4, 3}};
    const auto found = Found(output, 37);
    // The second merge adds to the first.
    if (preserve) {
      ASSERT_EQ(found.size(), 8u);
    } else {
      EXPECT_EQ(found, notes);
    }
  }
  // Texts: the instrument names came, the track names did not; lyrics came.
  int names = 0, instruments = 0;
  ACFindEvents texts(1);
  texts.AddEvtType(59);
  texts.SetDepth(1);
  texts.Apply(output);
  for (POSITION pos = texts.GetEvents().GetHeadPosition(); pos;) {
    auto* text = dynamic_cast<ECText*>(texts.GetEvents().GetNext(pos));
    if (text && text->GetTextType() == 3 && text->GetText() == "n") ++names;
    if (text && text->GetTextType() == 4) ++instruments;
  }
  EXPECT_EQ(names, 0);
  EXPECT_EQ(instruments, 4);
  EXPECT_EQ(Found(output, 30).size(), 4u);
  // The sources are unchanged, and the merge has no undo of its own.
  EXPECT_EQ(Found(Staff(1), 37).size(), 2u);
  const size_t before = Found(output, 37).size();
  perf->GetCommandMgr().Undo(1);
  EXPECT_EQ(Found(output, 37).size(), before);
}

TEST_F(MergeTest, WithoutAnOutputStaffTheCommandFails) {
  Open(1);
  CCMergeStaves merge;
  merge.MergeStaff(Staff(1));
  EXPECT_EQ(merge.Prepare(), 0);
  EXPECT_EQ(merge.GetMergeVoice(Staff(1), 0), 0);
  CCMergeStaves never;
  EXPECT_EQ(never.GetMergeVoice(Staff(1), 0), 15);
}
