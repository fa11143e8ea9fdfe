// The upgrade of documents of versions 1 to 3: performances in the shapes
// those versions kept, as the reader leaves them, rewritten into version 4's.
#include <cstdio>
#include <cstring>
#include <set>

#include "document_support.h"
#include "interface/document/MCVersionFix.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "structure_support.h"

using namespace doctest;

namespace {

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Little-endian hex of a 32-bit word and of a float, for archive images.
std::string HexWord(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
  return text;
}
std::string HexFloat(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return HexWord(v);
}

// The engine data's base as versions 1 and 2 wrote it: a word of no meaning,
// the flags, the value and the owner (none; the reader links it later).
const std::string kOldDataBase =
    "00000000"
    "00000000"
    "00000000"
    "0000";

// A dynamic's engine data of version 2: no old filters, the message it played
// (a DCsqMidi, new class, schema 2) and the percent change.
std::string OldDynamicData(uint32_t message, float percent) {
  return kOldDataBase + "0000" +
         "ffff"
         "0200"
         "0800"
         "444373714d696469" /* "DCsqMidi" */
         + kOldDataBase + HexWord(message) + HexFloat(percent);
}

// A tempo mark's engine data of version 2: the percent change.
std::string OldTempoData(float percent) { return kOldDataBase + HexFloat(percent); }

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

  // Reads the element's engine data from its image in a document of the
  // version, as the reader does.
  void ReadOldData(ECBase* owner, const std::string& hex, int version) {
    DCBase* data = owner->GetData(0, 1);
    ASSERT_NE(data, nullptr);
    ECPerformance* perf = doc->GetBaseEvent();
    const int saved = perf->GetVersion();
    perf->SetVersion(version);
    ECPerformance* previous = ECPerformance::SetActivePerformance(perf);
    Bytes bytes = FromHex(hex);
    CMemFile file(bytes.data(), (UINT)bytes.size());
    CArchive ar(&file, CArchive::load);
    data->Serialize(ar);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u) << "the whole image is read";
    ar.Close();
    ECPerformance::SetActivePerformance(previous);
    perf->SetVersion(saved);
    data->SetOwner(owner);
  }

  // The end point of a lasting mark's anchor group; null when it has none.
  static ECEnvPoint* EndPoint(ECEnvPoint* head) {
    CTypedPtrList<MCEventList, ECBase*> anchors;
    head->GetAnchorList(anchors);
    return anchors.IsEmpty() ? nullptr : dynamic_cast<ECEnvPoint*>(anchors.GetTail());
  }

  static ECEnvelope* EnvelopeHolding(ECBase* e) {
    for (POSITION p = e->GetParents().GetHeadPosition(); p;)
      if (auto* envelope = dynamic_cast<ECEnvelope*>(e->GetParents().GetNext(p))) return envelope;
    return nullptr;
  }

  void Upgrade(int version) {
    doc->GetBaseEvent()->SetVersion(version);
    MCVersionFix fix(doc);
    fix.UpdateDocument();
  }

  // A command handler: the elements of the edit commands of each processed
  // batch. 1: done with the batch.
  static int CollectEdits(ECBase*, int phase, void* batch, void* user) {
    if (phase != 1 || !batch) return 1;
    auto* commands = static_cast<MCCommandList*>(batch);
    for (POSITION pos = commands->GetHeadPosition(); pos;) {
      auto* edit = dynamic_cast<CCEdit*>(commands->GetNextCommand(pos));
      if (!edit) continue;
      MCEventList events;
      edit->GetEditEvents(events);
      for (POSITION p = events.GetHeadPosition(); p;)
        static_cast<std::set<ECBase*>*>(user)->insert(static_cast<ECBase*>(events.GetNext(p)));
    }
    return 1;
  }

  MCOpusDoc* doc = nullptr;
  std::set<ECBase*> m_edited;  // outlives the performance, which may still call CollectEdits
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

// Dynamics of version 2: a user-defined mark keeps the level its old engine
// data played (64 here); a lasting mark starts at the level in force and ends
// where its percent change of it leads: cresc. 25% from 64 at 80, decresc.
// at 48; a change past the MIDI range stops at 127 or 0.
TEST_F(UpgradeTest, DynamicsKeepTheirLevelAndLastingOnesEndWhereTheirChangeLeads) {
  struct Case {
    int staff;
    BYTE type;
    float percent;
    float end;
  };
  const Case cases[] = {{1, 11, 25.0f, 80.0f}, {2, 12, 25.0f, 48.0f}, {3, 11, 150.0f, 127.0f}, {4, 12, 150.0f, 0.0f}};
  for (const Case& c : cases) Conductor()->GetTrack(1, c.staff, 1);
  for (const Case& c : cases) StaffData(c.staff);
  const uint32_t level64 = 0xB0u | 7u << 8 | 64u << 16;
  auto oldDynamic = [&](int staff, BYTE type, float time, float percent) {
    auto* dynamic = new ECDynamic(type, MCTime(2.0f));
    MCTime t(time);
    dynamic->SetTime(&t);
    dynamic->SetVoiceTrack(0, 7);
    Staff(staff)->AddChild(dynamic, 1);
    ReadOldData(dynamic, OldDynamicData(level64, percent), 2);
    dynamic->Ref();
    return dynamic;
  };
  std::vector<std::pair<ECDynamic*, ECDynamic*>> marks;  // the user-defined one and the lasting one
  for (const Case& c : cases) {
    ECDynamic* user = oldDynamic(c.staff, 16, 0.0f, 0.0f);
    ECDynamic* lasting = oldDynamic(c.staff, c.type, 1.0f, c.percent);
    ASSERT_FLOAT_EQ(static_cast<DCsqDynamic*>(lasting->GetData(0, 0))->GetPercentChange(), c.percent);
    marks.emplace_back(user, lasting);
  }
  Upgrade(2);
  for (size_t i = 0; i < marks.size(); ++i) {
    SCOPED_TRACE((int)cases[i].type);
    auto [user, lasting] = marks[i];
    ASSERT_NE(EnvelopeHolding(user), nullptr);
    EXPECT_EQ(EnvelopeHolding(user), EnvelopeHolding(lasting));
    EXPECT_EQ(user->GetControllerNum(), 7);
    EXPECT_FLOAT_EQ(user->GetValue(), 64.0f) << "the level the old document played";
    EXPECT_FLOAT_EQ(lasting->GetValue(), 64.0f);
    ECEnvPoint* end = EndPoint(lasting);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(end, lasting);
    EXPECT_FLOAT_EQ(end->GetValue(), cases[i].end);
    EXPECT_EQ(lasting->GetData(0, 0), nullptr) << "the engine data goes";
    user->Unref(1);
    lasting->Unref(1);
  }
}

// Lasting tempo marks on the conductor staff move into the tempo envelope and
// end where their change of the tempo in force leads: accel. by 20% from the
// 120 in force ends at 144, a later rall. by 20% from that 144 at 115.2.
TEST_F(UpgradeTest, LastingTempiMoveIntoTheTempoEnvelopeAndEndWhereTheirChangeLeads) {
  ECConductorStaff* cs = Conductor()->GetConductorStaff();
  struct Case {
    BYTE type;
    float time;
    float end;
  };
  const Case cases[] = {{ECTempo::kAccelerando, 1.0f, 144.0f}, {ECTempo::kRallentando, 5.0f, 115.2f}};
  std::vector<ECTempo*> tempi;
  for (const Case& c : cases) {
    auto* tempo = new ECTempo(c.type, MCTime(2.0f));
    MCTime t(c.time);
    tempo->SetTime(&t);
    cs->AddChild(tempo, 1);
    ReadOldData(tempo, OldTempoData(20.0f), 2);
    tempo->Ref();
    tempi.push_back(tempo);
  }
  Upgrade(2);
  for (size_t i = 0; i < tempi.size(); ++i) {
    SCOPED_TRACE((int)cases[i].type);
    ECTempo* tempo = tempi[i];
    EXPECT_EQ(EnvelopeHolding(tempo), cs->GetTempoEnv());
    EXPECT_EQ(cs->GetChildren()->Find(tempo), nullptr) << "no longer a child of the staff";
    ECEnvPoint* end = EndPoint(tempo);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(end, tempo);
    EXPECT_FLOAT_EQ(end->GetValue(), cases[i].end);
    EXPECT_EQ(tempo->GetData(0, 0), nullptr);
    tempo->Unref(1);
  }
}

// A pedal-up after a pedal-down gives the pedal-down its length; after a
// pedal-up, zero.
TEST_F(UpgradeTest, PedalUpGivesThePedalDownItsLength) {
  StaffData(1);
  ECPedal* down = OldEvent<ECPedal>(Staff(1), 1.0f, 0, 0xB0, 64, 127);
  ECPedal* up = OldEvent<ECPedal>(Staff(1), 3.0f, 0, 0xB0, 64, 0);
  OldEvent<ECPedal>(Staff(1), 4.5f, 0, 0xB0, 64, 0);
  down->Ref();
  up->Ref();
  Upgrade(1);
  ASSERT_NE(EnvelopeHolding(down), nullptr);
  EXPECT_EQ(EnvelopeHolding(down), EnvelopeHolding(up));
  EXPECT_EQ(down->GetControllerNum(), 64);
  EXPECT_FLOAT_EQ(down->GetDuration()->GetSeconds(), 2.0f);
  EXPECT_FLOAT_EQ(up->GetDuration()->GetSeconds(), 0.0f);
  down->Unref(1);
  up->Unref(1);
}

// Meters and plain tempo marks of the conductor staff move into its meter and
// tempo envelopes (a meter elsewhere stays); a transposition moves into its
// staff's transposition envelope.
TEST_F(UpgradeTest, MetersTempiAndTranspositionsMoveIntoTheirEnvelopes) {
  StaffData(1);
  ECConductorStaff* cs = Conductor()->GetConductorStaff();
  MCTime t(4.0f);
  auto* meter = new ECMeter(3, 4, 0);
  meter->SetTime(&t);
  cs->AddChild(meter, 1);
  auto* stray = new ECMeter(5, 8, 0);
  stray->SetTime(&t);
  Staff(2)->AddChild(stray, 1);
  auto* tempo = new ECTempo;
  tempo->SetValue(90.0f);
  tempo->SetTime(&t);
  cs->AddChild(tempo, 1);
  auto* transpose = new ECTranspose(0, MCTime(4.0f));
  transpose->SetTime(&t);
  transpose->SetVoiceTrack(0, 7);
  Staff(1)->AddChild(transpose, 1);
  for (ECBase* e : std::initializer_list<ECBase*>{meter, stray, tempo, transpose}) e->Ref();
  Upgrade(2);
  EXPECT_EQ(EnvelopeHolding(meter), cs->GetMeterEnv());
  EXPECT_EQ(cs->GetChildren()->Find(meter), nullptr);
  EXPECT_NE(Staff(2)->GetChildren()->Find(stray), nullptr) << "a meter off the conductor staff stays";
  EXPECT_EQ(EnvelopeHolding(tempo), cs->GetTempoEnv());
  EXPECT_FLOAT_EQ(tempo->GetValue(), 90.0f);
  ECEnvelope* transpositions = EnvelopeHolding(transpose);
  ASSERT_NE(transpositions, nullptr);
  EXPECT_EQ(Staff(1)->GetChildren()->Find(transpose), nullptr);
  EXPECT_TRUE(transpositions->GetParents().Find(Staff(1))) << "the staff's own envelope";
  for (ECBase* e : std::initializer_list<ECBase*>{meter, stray, tempo, transpose}) e->Unref(1);
}

// A two-handed staff (type 1) of version 2 gets a hand-1 copy of each hand-0
// key where hand 1 has none at that time; its hand-1 clefs take the staff's
// own voice/track word.
TEST_F(UpgradeTest, HandOneGetsTheKeysOfHandZeroAndItsClefsTheStaffsWord) {
  auto* staff = static_cast<ECStaff*>(Staff(1));
  staff->SetStaffType(1);
  ECKey* keys[2];
  for (int m = 1; m <= 2; ++m) {
    auto* key = new ECKey((BYTE)(m == 1 ? 2 : 0), (BYTE)(m == 1 ? 0 : 3), 0);
    key->SetHand(0);
    MCTime t((m - 1) * 4.0f);
    key->SetTime(&t);
    key->SetVoiceTrack(0, 1);
    Conductor()->GetMeasure(1, m)->AddChild(key, 1);
    keys[m - 1] = key;
  }
  auto* clef = new ECClef(1);
  clef->SetHand(1);
  MCTime zero(0.0f);
  clef->SetTime(&zero);
  clef->SetVoiceTrack(3, 9);
  Conductor()->GetMeasure(1, 1)->AddChild(clef, 1);
  Upgrade(2);
  for (int m = 1; m <= 2; ++m) {
    SCOPED_TRACE(m);
    MCTime t((m - 1) * 4.0f + 0.5f);
    ECKey* hand1 = staff->GetKeyAtTime(t, 1);
    ASSERT_NE(hand1, nullptr);
    EXPECT_NE(hand1, keys[m - 1]);
    EXPECT_EQ(hand1->GetHand(), 1);
    EXPECT_TRUE(*hand1->GetTime() == *keys[m - 1]->GetTime());
    EXPECT_EQ(hand1->GetNumSharps(), keys[m - 1]->GetNumSharps());
    EXPECT_EQ(hand1->GetNumFlats(), keys[m - 1]->GetNumFlats());
    EXPECT_EQ(staff->GetKeyAtTime(t, 0), keys[m - 1]) << "hand 0 keeps its own";
  }
  EXPECT_EQ(clef->GetVoiceTrack()->GetValue(), staff->GetVoiceTrack()->GetValue());
}

// Tuplets whose counts differ by a power of two get an edit that names them
// (and changes nothing); 3 in the time of 2 and equal counts are left alone.
TEST_F(UpgradeTest, TupletsOfPowerOfTwoRatiosAreEdited) {
  struct Case {
    BYTE irregular, normal;
    bool edited;
  };
  const Case cases[] = {{3, 2, false}, {4, 2, true}, {2, 8, true}, {6, 6, false}, {6, 4, false}};
  std::vector<ECTuplet*> tuplets;
  int m = 1;
  for (const Case& c : cases) {
    auto* tuplet = new ECTuplet(c.irregular, c.normal, 1);
    MCTime t((m - 1) * 4.0f + (float)tuplets.size() * 0.25f);
    tuplet->SetTime(&t);
    tuplet->SetVoiceTrack(0, 1);
    Conductor()->GetMeasure(1, m)->AddChild(tuplet, 1);
    tuplets.push_back(tuplet);
    m = m % 2 + 1;
  }
  doc->GetBaseEvent()->AddCommandHandler(&CollectEdits, &m_edited);
  Upgrade(3);
  for (size_t i = 0; i < tuplets.size(); ++i)
    EXPECT_EQ(m_edited.count(tuplets[i]) == 1, cases[i].edited)
        << (int)cases[i].irregular << " in the time of " << (int)cases[i].normal;
  EXPECT_EQ(tuplets[1]->GetIrregular(), 4) << "nothing of it changes";
  EXPECT_EQ(tuplets[1]->GetNormal(), 2);
}

// After the upgrade a run of points at one time keeps only its first, and an
// envelope left without points goes. The points are listed as the old reader
// lists them, appended to the envelope's children (today's AddChild refuses a
// second point at one time); the ones the upgrade takes out are freed.
TEST_F(UpgradeTest, PointsAtOneTimeKeepTheFirstAndEmptyEnvelopesGo) {
  CMidiEnvelopeMgr* manager = StaffData(1)->GetMidiEnvelopeMgr(0, 1);
  ASSERT_NE(manager, nullptr);
  ECEnvelope* envelope = manager->GetControllerEnv(10, 1);
  ECEnvelope* empty = manager->GetControllerEnv(11, 1);
  ASSERT_TRUE(envelope && empty);
  empty->Ref();
  std::vector<ECControlChange*> points;
  for (float at : {1.0f, 1.0f, 1.0f, 2.0f}) {
    auto* point = new ECControlChange;
    MCTime t(at);
    point->SetTime(&t);
    point->SetVoiceTrack(0, 1);
    point->SetControllerNum(10);
    point->SetValue((float)(points.size() + 1) * 10.0f);
    envelope->GetChildren()->AddTail(point);
    point->GetParents().AddTail(envelope);
    points.push_back(point);
  }
  envelope->UpdateChildren();
  ASSERT_EQ(envelope->GetPointCount(), 4);
  // Held here to see them go: the upgrade leaves them to this hold alone.
  points[1]->Ref();
  points[2]->Ref();
  Upgrade(3);
  ASSERT_EQ(envelope->GetPointCount(), 2);
  EXPECT_EQ(envelope->GetPointAtIndex(0), points[0]);
  EXPECT_FLOAT_EQ(envelope->GetPointAtIndex(0)->GetValue(), 10.0f);
  EXPECT_EQ(envelope->GetPointAtIndex(1), points[3]);
  EXPECT_TRUE(empty->GetParents().IsEmpty()) << "the empty envelope is removed";
  for (int i : {1, 2}) {
    EXPECT_TRUE(points[i]->GetParents().IsEmpty()) << i;
    EXPECT_EQ(points[i]->Unref(1), 0) << "point " << i << " is still held after the upgrade";
  }
  empty->Unref(1);
}

// Whole documents of versions 1, 2 and 3, written by hand: the header of the
// version, a performance holding a conductor, and the engine's state in the
// version's form (versions 1 and 2 keep only the references and the speed as
// a double). Each opens with the note on older files, is upgraded, and is
// written back in today's form.
TEST_F(DocumentTest, OldDocumentsFromHandWrittenBytes) {
  const std::string performance =
      "02"
      "0100"  // flags: children; one child
      "ffff"
      "0200"
      "0b00"
      "4543436f6e647563746f72"  // new class ECConductor, schema 2
      "00"
      "0000"  // the conductor: no children, no staves
      "00"
      "00000000"
      "ff7f"  // the performance's time (mode, value) and word
      ;
  const std::string engineOld =
      "0200"
      "0400"
      "0000"
      "0000"
      "000000000000f03f";  // refs; speed 1.0 (double)
  struct Case {
    int version;
    std::string header;
    std::string engine;
  };
  const std::string engine3 =
      "0200"
      "0400"
      "0000"
      "0000"
      "0000803f"
      "00"
      "0000"
      "0000"
      "02000000"
      "0000000000"
      "0000000000"
      "0000000000"
      "0000000000"
      "0000"
      "0000";
  const Case cases[] = {
      {1, "515a4d4601000000", engineOld},
      {2, "515a4d4602000000", engineOld},
      {3,
       "515a4d4603000000"
       "00"
       "00"
       "00000000"
       "00000000"
       "ffffffff",
       engine3},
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
