/*
 * Checks the envelope manager that a staff keeps for each voice: MIDI messages become points,
 * envelopes are found or made by identity, and the whole index is written to and read from an
 * archive. Fixture tests work on the staff, sequence and manager that Score provides, while the
 * archive test builds a manager without staff data. Lookups take a final flag, where 0 only finds
 * and 1 may also create, and many checks rely on that difference. Points and events handed out by
 * the manager are deleted by the tests, and envelopes are released through their reference counts.
 */
#include <functional>
#include <string>

#include "play_fixture.h"
#include "support.h"

namespace envmgr_test {

using namespace playtest;

namespace {

// What a point is: its class, its value and, for parameters, the pair.
std::string Describe(ECEnvPoint* point) {
  // Takes ownership: the point is deleted before returning, so a caller can pass the result of
  // GetEnvPoint straight in but must not use the point again. A null point is a normal answer and
  // reads as "none".
  if (!point) return "none";
  std::string text = point->GetRuntimeClass()->m_lpszClassName;
  // The cast drops any fraction, so two values that differ only after the decimal point give the
  // same text.
  text += " " + std::to_string((int)point->GetValue());
  BYTE first = 0, second = 0;
  // At most one branch adds a suffix. Dynamics and pedals take the controller branch too, which is
  // why the rows below expect "ECDynamic 90 #7".
  if (auto* rpn = dynamic_cast<ECRPNPoint*>(point)) {
    rpn->GetRPNValue(first, second);
    text += " (" + std::to_string(first) + "," + std::to_string(second) + ")";
  } else if (auto* nrpn = dynamic_cast<ECNRPNPoint*>(point)) {
    nrpn->GetNRPNValue(first, second);
    text += " (" + std::to_string(first) + "," + std::to_string(second) + ")";
  } else if (auto* cc = dynamic_cast<ECControlChange*>(point)) {
    text += " #" + std::to_string(cc->GetControllerNum());
  } else if (auto* poly = dynamic_cast<ECPolyPressure*>(point)) {
    text += " key " + std::to_string(poly->GetKey());
  }
  delete point;
  return text;
}

}  // namespace

class EnvelopeManager : public Score {};

// Each row: the messages fed in order and what the last one makes.
TEST_F(EnvelopeManager, MessagesBecomePointsWithParameterAndBankSelectsParsed) {
  // Every message is checked, not just the last, so both lists of a row need the same length:
  // points is indexed by the message's position.
  struct Row {
    const char* name;
    std::vector<DWORD> messages;
    std::vector<std::string> points;  // one per message
  };
  // Data entry combines two 7-bit halves: controller 6 with 1 gives 1 * 128 = 128, and controller
  // 38 with 3 then makes it 131. Pitch bend sends its low half first, so 0x7F, 0x40 is 64 * 128 +
  // 127 = 8319.
  const std::vector<Row> rows = {
      {"RPN data entry",
       {Msg(0xB0, 101, 0), Msg(0xB0, 100, 0), Msg(0xB0, 6, 2), Msg(0xB0, 38, 0)},
       {"none", "none", "ECRPNPoint 256 (0,0)", "ECRPNPoint 256 (0,0)"}},
      {"NRPN data entry and increments",
       {Msg(0xB0, 99, 1), Msg(0xB0, 98, 5), Msg(0xB0, 6, 1), Msg(0xB0, 38, 3), Msg(0xB0, 96, 0), Msg(0xB0, 97, 0)},
       {"none", "none", "ECNRPNPoint 128 (1,5)", "ECNRPNPoint 131 (1,5)", "none", "none"}},
      {"a select of 127 unsets the parameter",
       {Msg(0xB0, 101, 0), Msg(0xB0, 100, 0), Msg(0xB0, 101, 127), Msg(0xB0, 6, 9)},
       {"none", "none", "none", "ECControlChange 9 #6"}},
      {"bank then program",
       {Msg(0xB0, 0, 1), Msg(0xB0, 32, 2), Msg(0xC0, 5)},
       {"none", "none", "ECProgramChange " + std::to_string((int)ECPatchEnv::MakePatchValue(1, 2, 5))}},
      {"pitch bend", {Msg(0xE0, 0x7F, 0x40)}, {"ECPitchBend 8319"}},
      {"pressures", {Msg(0xD0, 33), Msg(0xA0, 60, 44)}, {"ECChannelPressure 33", "ECPolyPressure 44 key 60"}},
      {"volume, pedal, other",
       {Msg(0xB0, 7, 90), Msg(0xB0, 64, 127), Msg(0xB0, 11, 5)},
       {"ECDynamic 90 #7", "ECPedal 127 #64", "ECControlChange 5 #11"}},
      {"channel mode and others make none",
       {Msg(0xB0, 121, 0), Msg(0x90, 60, 1), Msg(0xF8, 0)},
       {"none", "none", "none"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Parameter and bank selects are remembered between messages, so each row gets a new manager;
    // otherwise a select left by one row would change what the next one makes.
    CMidiEnvelopeMgr fresh(staff, 0);
    for (size_t i = 0; i < row.messages.size(); ++i) {
      FCMidi message(row.messages[i]);
      EXPECT_EQ(Describe(fresh.GetEnvPoint(message)), row.points[i]) << i;
    }
  }
}

TEST_F(EnvelopeManager, EachVoiceHasItsOwnIndexOfEnvelopes) {
  // The arguments are voice, then staff. Voice 9 is refused even when creation is asked for, and
  // staff 2 does not match any data here.
  MCVoiceTrack voice0(0, 1), voice3(3, 1), voice9(9, 1), otherStaff(0, 2);
  EXPECT_EQ(CMidiEnvelopeMgr::GetEnvMgr(&seq, voice0, 0), manager);
  EXPECT_EQ(CMidiEnvelopeMgr::GetEnvMgr(&seq, voice3, 0), nullptr);
  CMidiEnvelopeMgr* third = CMidiEnvelopeMgr::GetEnvMgr(&seq, voice3, 1);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, manager);
  EXPECT_EQ(third->GetVoice(), 3);
  EXPECT_EQ(CMidiEnvelopeMgr::GetEnvMgr(&seq, voice9, 1), nullptr);
  EXPECT_EQ(CMidiEnvelopeMgr::GetEnvMgr(&seq, otherStaff, 0), nullptr);
  EXPECT_EQ(CMidiEnvelopeMgr::GetEnvMgr(nullptr, voice0, 1), nullptr);

  // Envelopes made for a voice carry its word and join the staff.
  ECControllerEnv* expression = third->GetControllerEnv(11, 1);
  ASSERT_NE(expression, nullptr);
  EXPECT_EQ(*expression->GetVoiceTrack(), voice3);
  EXPECT_EQ(expression->GetControllerType(), 11);
  EXPECT_EQ(expression->GetUpperLimit(), 127.0f);
  EXPECT_EQ(third->GetControllerEnv(11, 0), expression);
  EXPECT_EQ(manager->GetControllerEnv(11, 0), nullptr);
  // Creation has limits: controller 120 and key 128 give nullptr despite the flag, and neither
  // leaves an entry behind.
  EXPECT_EQ(third->GetControllerEnv(120, 1), nullptr);
  EXPECT_EQ(third->GetPolyPressureEnv(128, 1), nullptr);
  ECRPNEnv* bendRange = third->GetRPNEnv(0, 0, 1);
  ASSERT_NE(bendRange, nullptr);
  EXPECT_EQ(third->GetRPNEnv(0, 0, 0), bendRange);
  EXPECT_EQ(third->GetRPNEnv(0, 1, 0), nullptr);
  // Only controller 11 and RPN (0,0) were made; the failed and find-only lookups added nothing.
  EXPECT_EQ(third->GetEnvelopeList().GetCount(), 2);
}

TEST_F(EnvelopeManager, ASecondEnvelopeOfOneIdentityDisplacesTheFirst) {
  ECControllerEnv* first = manager->GetControllerEnv(7, 1);
  auto* second = new ECControllerEnv;
  // The test holds its own reference, so the envelope outlives its removal from the manager until
  // the Unref at the end.
  second->Ref();
  second->SetControllerType(7);
  // The return value is the envelope pushed out of the slot. Null therefore means either that the
  // slot was free, that this envelope already held it, or that the kind is not indexed, as with
  // the plain ECEnvelope below.
  EXPECT_EQ(manager->AddEnvelope(second), first);
  EXPECT_EQ(manager->GetControllerEnv(7, 0), second);
  EXPECT_EQ(manager->AddEnvelope(second), nullptr);  // registered already
  EXPECT_EQ(manager->GetEnvelopeList().GetCount(), 1);
  // The first envelope lost its place when it was displaced, so removing it reports 0 and must
  // leave the second one registered.
  EXPECT_EQ(manager->RemoveEnvelope(first), 0);
  EXPECT_EQ(manager->RemoveEnvelope(second), 1);
  EXPECT_EQ(manager->GetControllerEnv(7, 0), nullptr);
  ECEnvelope plain;
  EXPECT_EQ(manager->AddEnvelope(&plain), nullptr);
  EXPECT_EQ(manager->GetEnvelopeList().GetCount(), 0);
  second->Unref(1);
}

TEST_F(EnvelopeManager, MixerSettingsAdjustTheirControllers) {
  ECControllerEnv* volume = manager->GetControllerEnv(7, 1);
  ECControllerEnv* pan = manager->GetControllerEnv(10, 1);
  ECControllerEnv* other = manager->GetControllerEnv(12, 1);
  staff->SetTrackGain(0.5f);
  staff->SetTrackPan(0.5f);
  // Gain multiplies (100 * 0.5 = 50) while pan shifts (100 + 32 = 132, then limited). Controller
  // 12 has no mixer setting and passes through unchanged.
  EXPECT_FLOAT_EQ(manager->AdjustValue(volume, 100.0f), 50.0f);
  EXPECT_FLOAT_EQ(manager->AdjustValue(pan, 100.0f), 127.0f);  // 132 kept within 127
  EXPECT_FLOAT_EQ(manager->AdjustValue(other, 100.0f), 100.0f);
  staff->SetTrackModulation(1.0f);
  EXPECT_FLOAT_EQ(manager->AdjustValue(manager->GetControllerEnv(1, 1), 10.0f), 127.0f);
}

TEST_F(EnvelopeManager, TheSnapshotHoldsEveryValueAndTheMixersOwnWhileAFileIsWritten) {
  Point(manager->GetPitchBendEnv(1), new ECPitchBend, 0.0f, 8319.0f);
  Point(manager->GetRPNEnv(0, 0, 1), new ECRPNPoint(0, 0), 0.0f, 256.0f);
  CSeqEventList list;
  MCTime at(1.0f);
  // The state is set only around GetMidiData, since it decides whether mixer controllers at their
  // start values are left out.
  seq._AddState(CSequence::kMidiWriting);
  manager->GetMidiData(list, at);
  seq._ClearState(CSequence::kMidiWriting);
  MD_EventList devices;
  // The list does not delete its events when they are removed; each is converted first and then
  // deleted here. Draining it also leaves it empty for the second snapshot.
  while (!list.IsEmpty()) {
    CSeqEvent* e = list.RemoveHead();
    e->ConvertData(devices, 0);
    delete e;
  }
  std::vector<Out> out = Take(devices);
  std::vector<DWORD> messages;
  for (const Out& o : out) messages.push_back(o.msg);
  // Bend and the RPN sequence; the track's mixer controllers are at their
  // start values and a file gets none of them.
  const std::vector<DWORD> expected = {Msg(0xE2, 127, 64), Msg(0xB2, 101, 0),   Msg(0xB2, 100, 0),  Msg(0xB2, 6, 2),
                                       Msg(0xB2, 38, 0),   Msg(0xB2, 101, 127), Msg(0xB2, 100, 127)};
  // The order matters as well as the content: 101 and 100 select the parameter, 6 and 38 carry 256
  // as 2 and 0, and the closing pair of 127s deselects it so later data entry cannot alter it.
  EXPECT_EQ(messages, expected);
  // A mixer setting the staff holds is written; an envelope without a point
  // by then gives nothing.
  manager->GetControllerEnv(12, 1);
  staff->SetTrackGain(0.5f);
  seq._AddState(CSequence::kMidiWriting);
  manager->GetMidiData(list, at);
  seq._ClearState(CSequence::kMidiWriting);
  while (!list.IsEmpty()) {
    CSeqEvent* e = list.RemoveHead();
    e->ConvertData(devices, 0);
    delete e;
  }
  messages.clear();
  for (const Out& o : Take(devices)) messages.push_back(o.msg);
  // Half of 127 is 63.5, and the message carries 63.
  EXPECT_EQ(messages.back(), Msg(0xB2, 7, 63));
  // The mask keeps the status and controller number and ignores the value, so controller 12 is
  // caught whatever value it might have been sent with.
  for (DWORD m : messages) EXPECT_NE(m & 0xFFFF, (DWORD)Msg(0xB2, 12, 0) & 0xFFFF);
}

// A manager of envelopes that belong to no score (the staff data is left
// out: it would bring its whole performance with it).
TEST(EnvelopeManagerArchive, EveryTableReadsBackIncludingPolyPressure) {
  static const int registered = InitSequencer();
  (void)registered;
  CMidiEnvelopeMgr manager(nullptr, 3);
  std::vector<ECEnvelope*> made;
  auto add = [&](ECEnvelope* envelope) {
    // The test keeps one reference to each envelope and releases it through made at the end. A
    // null result from AddEnvelope also proves that no two of them share an identity.
    envelope->Ref();
    made.push_back(envelope);
    EXPECT_EQ(manager.AddEnvelope(envelope), nullptr);
  };
  auto* key60 = new ECPolyPressureEnv;
  key60->SetKey(60);
  auto* key2 = new ECPolyPressureEnv;
  key2->SetKey(2);
  auto* volume = new ECControllerEnv;
  volume->SetControllerType(7);
  auto* rpn = new ECRPNEnv;
  rpn->SetRPNType(0, 2);
  auto* nrpn = new ECNRPNEnv;
  nrpn->SetNRPNType(1, 5);
  // The adding order is deliberately unlike the record's order, with key 2 last, so the order
  // check after loading cannot pass by merely repeating it.
  for (ECEnvelope* e : std::vector<ECEnvelope*>{key60, volume, new ECPatchEnv, new ECPitchBendEnv, rpn, nrpn, key2})
    add(e);
  ActiveVersion version(4);
  Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar.WriteObject(&manager);
    ar << (DWORD)0xC0FFEE;  // what follows must still be in step
  });
  CMidiEnvelopeMgr* back = nullptr;
  DWORD marker = 0;
  EXPECT_EQ(LoadBytes(bytes,
                      [&](CArchive& ar) {
                        back = static_cast<CMidiEnvelopeMgr*>(ar.ReadObject(RUNTIME_CLASS(CMidiEnvelopeMgr)));
                        ar >> marker;
                      }),
            0u);
  EXPECT_EQ(marker, 0xC0FFEEu);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetVoice(), 3);
  EXPECT_EQ(back->GetStaffData(), nullptr);
  ASSERT_NE(back->GetPolyPressureEnv(60, 0), nullptr);
  ASSERT_NE(back->GetPolyPressureEnv(2, 0), nullptr);
  EXPECT_EQ(back->GetPolyPressureEnv(3, 0), nullptr);
  EXPECT_NE(back->GetControllerEnv(7, 0), nullptr);
  EXPECT_NE(back->GetPatchEnv(0), nullptr);
  EXPECT_NE(back->GetPitchBendEnv(0), nullptr);
  // No channel pressure envelope was stored, and reading must not make one up.
  EXPECT_EQ(back->GetChanPressureEnv(0), nullptr);
  // Indexed in the order of the record: controllers from 119 down, poly
  // pressure from 127 down, patch, pitch bend, channel pressure, RPN, NRPN.
  std::vector<std::string> order;
  CTypedPtrList<CPtrList, ECEnvelope*>& all = back->GetEnvelopeList();
  for (POSITION pos = all.GetHeadPosition(); pos;)
    order.push_back(all.GetNext(pos)->GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(order, (std::vector<std::string>{"ECControllerEnv", "ECPolyPressureEnv", "ECPolyPressureEnv", "ECPatchEnv",
                                             "ECPitchBendEnv", "ECRPNEnv", "ECNRPNEnv"}));
  // One controller comes first, then the keys downwards, so key 60 stands at index 1 and key 2 at
  // index 2.
  EXPECT_EQ(back->GetPolyPressureEnv(60, 0), all.GetAt(all.FindIndex(1)));
  // The pointers are copied out because the list goes away with the manager. The loaded envelopes
  // outlive it and are released one by one afterwards.
  std::vector<ECEnvelope*> read;
  for (POSITION pos = all.GetHeadPosition(); pos;) read.push_back(all.GetNext(pos));
  delete back;
  for (ECEnvelope* e : read) e->Unref(1);
  for (ECEnvelope* e : made) e->Unref(1);
}

TEST_F(EnvelopeManager, ADamagedRecordIsAnArchiveError) {
  ActiveVersion version(4);
  // An envelope of the wrong kind in the controller table.
  ByteWriter w;
  w.cls("CMidiEnvelopeMgr", 1).u32(1);
  w.cls("ECPatchEnv");
  Bytes bytes = w.get();
  // Any result but -1 passes, so the test does not pin down which archive error is raised.
  EXPECT_NE(ArchiveFailure([&] {
              LoadBytes(bytes, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CMidiEnvelopeMgr)); });
            }),
            -1);
  // A count of parameter envelopes larger than the bytes left.
  CMidiEnvelopeMgr empty(nullptr, 0);
  Bytes good = StoreBytes([&](CArchive& ar) { ar.WriteObject(&empty); });
  Bytes bad = good;
  // The offset from the end holds only because the manager is empty; stored envelopes or a changed
  // record layout would move the count.
  bad[bad.size() - 4] = 0x7F;  // the RPN count
  EXPECT_NE(ArchiveFailure(
                [&] { LoadBytes(bad, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CMidiEnvelopeMgr)); }); }),
            -1);
}

}  // namespace envmgr_test
