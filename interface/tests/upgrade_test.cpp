// The upgrade of documents of versions 1 to 3: performances in the shapes
// those versions kept, as the reader leaves them, rewritten into version 4's.
#include "document_support.h"
#include "interface/MCVersionFix.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "structure_support.h"

using namespace doctest;

namespace {

class UpgradeTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    Fill(*doc, 2, 2, 2);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DocumentTest::TearDown();
  }

  ECConductor* Conductor() { return doc->GetBaseEvent()->GetConductor(); }
  ECTrack* Staff(int n) { return Conductor()->GetTrack(1, n, 0); }
  DCsqStaff* StaffData(int n) {
    auto* data = dynamic_cast<DCsqStaff*>(Staff(n)->GetData(0, 1));
    if (data) data->SetSequence(doc->GetSequence());
    return data;
  }

  // A MIDI event as versions 1 and 2 kept it: a child of its track whose
  // engine data holds the message. Its track number is left wrong (7).
  template <class E>
  E* OldEvent(ECTrack* track, float time, int voice, DWORD status, int data1, int data2) {
    E* e = new E;
    MCTime t(time);
    e->SetTime(&t);
    e->SetVoiceTrack(voice, 7);
    DCsqMidi* data = dynamic_cast<DCsqMidi*>(e->GetData(0, 1));
    EXPECT_NE(data, nullptr) << "engine data of " << e->GetRuntimeClass()->m_lpszClassName;
    if (data) {
      FCMidi message(status | (DWORD)data1 << 8 | (DWORD)data2 << 16);
      data->SetMidiData(message);
    }
    track->AddChild(e, 1);
    return e;
  }

  void Upgrade(int version) {
    doc->GetBaseEvent()->SetVersion(version);
    MCVersionFix fix(doc);
    fix.UpdateDocument();
  }

  MCOpusDoc* doc = nullptr;
};

}  // namespace

TEST_F(UpgradeTest, VersionsZeroAndFourAreLeftAlone) {
  OldEvent<ECControlChange>(Staff(1), 1.0f, 2, 0xB0, 10, 77);
  for (int version : {0, 4, 5}) {
    const std::string before = structure::Picture(doc->GetBaseEvent()).text;
    Upgrade(version);
    EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, before) << version;
  }
}

TEST_F(UpgradeTest, VersionThreeGetsTrackNumbersAndFlowButKeepsItsEvents) {
  ECControlChange* change = OldEvent<ECControlChange>(Staff(1), 1.0f, 2, 0xB0, 10, 77);
  ECFlowControl* flow = new ECFlowControl(3);
  MCTime t(2.0f);
  flow->SetTime(&t);
  Staff(2)->AddChild(flow, 1);
  flow->Ref();
  ECText* marker = new ECText(5, "A");
  marker->SetTime(&t);
  marker->SetVoiceTrack(3, 9);
  Staff(2)->AddChild(marker, 1);
  Upgrade(3);
  // Pass A: the track's number, the voice kept.
  EXPECT_EQ(change->GetTrack(), 1);
  EXPECT_EQ(change->GetVoice(), 2);
  EXPECT_NE(Staff(1)->GetChildren()->Find(change), nullptr) << "no pass B for version 3";
  // Pass C: flow control off a staff; a marker on track 0.
  EXPECT_TRUE(flow->GetParents().IsEmpty());
  EXPECT_EQ(marker->GetTrack(), 0);
  EXPECT_EQ(marker->GetVoice(), 3);
  flow->Unref(1);
}

TEST_F(UpgradeTest, VersionOneMidiEventsMoveIntoEnvelopes) {
  StaffData(1);
  StaffData(2);
  ECControlChange* change = OldEvent<ECControlChange>(Staff(1), 1.0f, 2, 0xB0, 10, 77);
  change->Ref();
  OldEvent<ECControlChange>(Staff(1), 1.0f, 2, 0xB0, 10, 78);
  Upgrade(1);
  EXPECT_EQ(Staff(1)->GetChildren()->Find(change), nullptr) << "no longer a child of the staff";
  ASSERT_EQ(change->GetParents().GetCount(), 1);
  ECEnvelope* envelope = dynamic_cast<ECEnvelope*>(change->GetParents().GetHead());
  ASSERT_NE(envelope, nullptr);
  EXPECT_FLOAT_EQ(change->GetValue(), 77.0f);
  EXPECT_EQ(change->GetControllerNum(), 10);
  EXPECT_EQ(change->GetData(0, 0), nullptr) << "the engine data goes";
  // Two points at one time: only the first remains.
  EXPECT_EQ(envelope->GetPointCount(), 1);
  change->Unref(1);
}

// Bank selects before a program change, on another track, give it its
// bank: the upgrade packs the patch as the patch envelope does.
TEST_F(UpgradeTest, ProgramChangesTakeTheRememberedBankPackedAsThePatchEnvelopeDoes) {
  StaffData(1);
  StaffData(2);
  ECBankMSB* msb = OldEvent<ECBankMSB>(Staff(1), 0.0f, 0, 0xB0, 0, 3);
  msb->Ref();
  OldEvent<ECBankLSB>(Staff(1), 0.0f, 0, 0xB0, 32, 5);
  ECProgramChange* program = OldEvent<ECProgramChange>(Staff(2), 0.5f, 9, 0xC0, 17, 0);
  program->Ref();
  Upgrade(1);
  ASSERT_EQ(program->GetParents().GetCount(), 1);
  ECPatchEnv* patches = dynamic_cast<ECPatchEnv*>(program->GetParents().GetHead());
  ASSERT_NE(patches, nullptr);
  EXPECT_EQ(patches, StaffData(2)->GetMidiEnvelopeMgr(0, 0)->GetPatchEnv(0)) << "voice 9 counts as voice 0";
  EXPECT_TRUE(msb->GetParents().IsEmpty()) << "bank selects are removed";
  msb->Unref(1);
  EXPECT_FLOAT_EQ(program->GetValue(), ECPatchEnv::MakePatchValue(3, 5, 17));
  EXPECT_EQ(ECPatchEnv::GetBankMSB(program->GetValue()), 3u);
  EXPECT_EQ(ECPatchEnv::GetBankLSB(program->GetValue()), 5u);
  EXPECT_EQ(ECPatchEnv::GetProgram(program->GetValue()), 17u);
  EXPECT_EQ(program->GetBankMSB(), 3);
  EXPECT_EQ(program->GetBankLSB(), 5);
  program->Unref(1);
}

// A plain point in a patch envelope becomes a program change whose bank
// bytes are those its value packs.
TEST_F(UpgradeTest, PlainPatchPointsBecomeProgramChangesWithTheirBanks) {
  ECPatchEnv* patches = StaffData(1)->GetMidiEnvelopeMgr(1, 1)->GetPatchEnv(1);
  ASSERT_NE(patches, nullptr);
  ECEnvPoint* point = new ECEnvPoint;
  MCTime t(1.0f);
  point->SetTime(&t);
  point->SetVoiceTrack(1, 1);
  point->SetValue(ECPatchEnv::MakePatchValue(2, 9, 40) + 0.6f);
  patches->AddChild(point, 1);
  Upgrade(3);
  ASSERT_EQ(patches->GetPointCount(), 1);
  ECProgramChange* change = dynamic_cast<ECProgramChange*>(patches->GetPointAtIndex(0));
  ASSERT_NE(change, nullptr);
  EXPECT_FLOAT_EQ(change->GetValue(), ECPatchEnv::MakePatchValue(2, 9, 40));
  EXPECT_EQ(change->GetBankMSB(), 2);
  EXPECT_EQ(change->GetBankLSB(), 9);
  EXPECT_EQ(change->GetStyle(), 0);
  EXPECT_FLOAT_EQ(change->GetTime()->GetSeconds(), 1.0f);
}

// A tie that holds one note goes (versions 1 and 2); a channel mode on a
// staff moves to the conductor staff (versions 1 to 3).
TEST_F(UpgradeTest, LoneTiesGoAndChannelModesMoveToTheConductorStaff) {
  ECMeasure* measure = Conductor()->GetMeasure(1, 1);
  ECBase* note = structure::Listed(measure->GetChildren()).front();
  ECTie* tie = new ECTie;
  MCTime t(0.0f);
  tie->SetTime(&t);
  measure->AddChild(tie, 1);
  tie->AddChild(note, 1);
  tie->Ref();
  ECChannelMode* mode = new ECChannelMode;
  mode->SetTime(&t);
  mode->SetVoiceTrack(0, 1);
  Staff(1)->AddChild(mode, 1);
  mode->Ref();
  Upgrade(2);
  EXPECT_TRUE(tie->GetParents().IsEmpty());
  EXPECT_NE(measure->GetChildren()->Find(note), nullptr) << "the note stays";
  ASSERT_EQ(mode->GetParents().GetCount(), 1);
  EXPECT_EQ(mode->GetParents().GetHead(), Conductor()->GetConductorStaff());
  EXPECT_EQ(Staff(1)->GetChildren()->Find(mode), nullptr);
  tie->Unref(1);
  mode->Unref(1);
}

namespace {

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

// Whole documents of versions 1, 2 and 3, written by hand: the header of the
// version, a performance holding a conductor, and the engine's state in the
// version's form (versions 1 and 2 keep only the references and the speed as
// a double). Each opens with the note on older files, is upgraded, and is
// written back in today's form.
TEST_F(DocumentTest, OldDocumentsFromHandWrittenBytes) {
  const std::string performance =
      "02" "0100"                           // flags: children; one child
      "ffff" "0200" "0b00" "4543436f6e647563746f72"  // new class ECConductor, schema 2
      "00" "0000"                           // the conductor: no children, no staves
      "00" "00000000" "ff7f"                // the performance's time (mode, value) and word
      ;
  const std::string engineOld = "0200" "0400" "0000" "0000" "000000000000f03f";  // refs; speed 1.0 (double)
  struct Case {
    int version;
    std::string header;
    std::string engine;
  };
  const std::string engine3 =
      "0200" "0400" "0000" "0000" "0000803f" "00" "0000" "0000" "02000000"
      "0000000000" "0000000000" "0000000000" "0000000000" "0000" "0000";
  const Case cases[] = {
      {1, "515a4d4601000000", engineOld},
      {2, "515a4d4602000000", engineOld},
      {3, "515a4d4603000000" "00" "00" "00000000" "00000000" "ffffffff", engine3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string path = Path("old.qzm");
    WriteCompound(path, FromHex(c.header + performance + c.engine));
    TheAnswers().Reset();
    MCOpusDoc* doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    ASSERT_EQ(TheAnswers().asked.size(), 1u);
    EXPECT_NE(TheAnswers().asked[0].find("older version"), std::string::npos);
    EXPECT_EQ(doc->GetBaseEvent()->GetVersion(), c.version);
    ASSERT_NE(doc->GetSequence()->GetConductor(), nullptr);
    // As the document manager does after an open.
    MCVersionFix fix(doc);
    fix.UpdateDocument();
    doc->GetHeader()->SetVersion(4);
    doc->GetBaseEvent()->SetVersion(4);
    const std::string picture = structure::Picture(doc->GetBaseEvent()).text;
    ASSERT_TRUE(doc->DoSave(Path("new.qzm").c_str()));
    doc->OnCloseDocument();
    EXPECT_EQ(Hex(ContentsOf(Path("new.qzm")), 22), "515a4d460400000000000000000000000000ffffffff");
    TheAnswers().Reset();
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(Path("new.qzm").c_str()));
    EXPECT_TRUE(TheAnswers().asked.empty());
    EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, picture);
    doc->OnCloseDocument();
  }
}
