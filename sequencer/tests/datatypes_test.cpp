// The engine data family: class types, bases, precedence on the play list and
// the registrations that give each element kind its engine data.
#include <string>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/CPluginData.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "support.h"

namespace datatypes_test {

namespace {

// One class as the runtime reports it: its name, its direct base, and the number its objects
// return from GetClassType.
struct TypeCase {
  const char* name;
  const char* base;
  int type;
};

// The numbers run from 0 to 22 without a gap or a repeat. They are the same numbers that
// IsPlayListType takes below.
const TypeCase kTypes[] = {
    {"DCsqBase", "DCBase", 0},           {"DCsqAccent", "DCsqFilter", 1},        {"DCsqBankLSB", "DCsqMidi", 2},
    {"DCsqBankMSB", "DCsqMidi", 3},      {"DCsqConductorStaff", "DCsqStaff", 4}, {"DCsqDynamic", "DCsqFilter", 5},
    {"DCsqFlowControl", "DCsqBase", 6},  {"DCsqFilter", "DCsqBase", 7},          {"DCsqKey", "DCsqBase", 8},
    {"DCsqLyric", "DCsqText", 9},        {"DCsqMeter", "DCsqBase", 10},          {"DCsqMidi", "DCsqBase", 11},
    {"DCsqNote", "DCsqMidi", 12},        {"DCsqProgram", "DCsqMidi", 13},        {"DCsqStaff", "DCsqTrack", 14},
    {"DCsqSysMsg", "DCsqMidi", 15},      {"DCsqTempo", "DCsqBase", 16},          {"DCsqText", "DCsqBase", 17},
    {"DCsqTranspose", "DCsqFilter", 18}, {"DCsqTrack", "DCsqFilter", 19},        {"DCsqWave", "DCsqBase", 20},
    {"DCsqWaveTrack", "DCsqTrack", 21},  {"DCsqChannelMode", "DCsqMidi", 22},
};

}  // namespace

// Objects are made through the runtime class, as an archive makes them, so they have no owner,
// links or events yet.
TEST(DataType, EveryClassByNameHasItsTypeBaseAndSchema) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.name);
    CRuntimeClass* cls = CRuntimeClass::FromName(c.name);
    ASSERT_NE(cls, nullptr);
    // VERSIONABLE_SCHEMA lets an archive hand an object stored with another schema number to the
    // class's own reading code instead of refusing it.
    EXPECT_EQ(cls->m_wSchema, VERSIONABLE_SCHEMA | 2);
    EXPECT_STREQ(cls->GetBaseClass()->m_lpszClassName, c.base);
    CObject* object = cls->CreateObject();
    DCsqBase* data = dynamic_cast<DCsqBase*>(object);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((int)data->GetClassType(), c.type);
    EXPECT_EQ(data->GetPrev(), nullptr);
    EXPECT_EQ(data->GetNext(), nullptr);
    // Only the articulation branch holds a filter, and only once it has an owner.
    EXPECT_EQ(data->GetFilter(), nullptr);
    CSeqEventList events;
    data->GetEventData(events, nullptr);
    EXPECT_TRUE(events.IsEmpty());
    delete object;
  }
}

// Precedence does not follow inheritance: DCsqBankLSB and DCsqProgram derive from DCsqMidi (500)
// but give 0, and DCsqLyric gives 200 where its base DCsqText gives 600. A new class therefore
// needs a row of its own.
TEST(DataType, PrecedenceTable) {
  struct Case {
    DCsqBase* data;
    int flowType;  // -1: no element
    int precedence;
  };
  // A flow control takes its value from the mark that owns it: type 1 gives 1000, type 4 gives
  // 950, types 0 and 18 give 900, and without an owner it gives 0.
  const Case cases[] = {
      {new DCsqConductorStaff, -1, 2000},
      {new DCsqStaff, -1, 2000},
      {new DCsqWaveTrack, -1, 2000},
      {new DCsqFlowControl, 1, 1000},
      {new DCsqFlowControl, 4, 950},
      {new DCsqFlowControl, 0, 900},
      {new DCsqFlowControl, 18, 900},
      {new DCsqFlowControl, -1, 0},
      {new DCsqSysMsg, -1, 800},
      {new DCsqChannelMode, -1, 750},
      {new DCsqMeter, -1, 700},
      {new DCsqKey, -1, 650},
      {new DCsqText, -1, 600},
      {new DCsqMidi, -1, 500},
      {new DCsqBankLSB, -1, 0},
      {new DCsqProgram, -1, 0},
      {new DCsqNote, -1, 400},
      {new DCsqWave, -1, 300},
      {new DCsqLyric, -1, 200},
      {new DCsqTempo, -1, 0},
      {new DCsqAccent, -1, 0},
      {new DCsqTrack, -1, 0},
      {new DCsqBase, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data->GetRuntimeClass()->m_lpszClassName + std::string(" flow type ") + std::to_string(c.flowType));
    ECFlowControl* mark = c.flowType >= 0 ? new ECFlowControl((BYTE)c.flowType) : nullptr;
    if (mark) {
      // The test's reference keeps the mark alive while the data names it as owner. The data is
      // deleted first and the mark released after it.
      mark->Ref();
      c.data->SetOwner(mark);
    }
    EXPECT_EQ(CSequence::GetPrecedence(c.data), c.precedence);
    delete c.data;
    if (mark) mark->Unref(1);
  }
  EXPECT_EQ(CSequence::GetPrecedence(nullptr), 0);
}

TEST(DataType, PlayListHoldsMarksAndEventsButNotTracksTemposOrFilters) {
  for (int type = 0; type <= 22; ++type) {
    // Ten of the 23 types are listed. The bank and program types (2, 3 and 13) are left out
    // although their base, type 11, is in, and staves (4 and 14) are left out although their
    // precedence is 2000.
    const bool listed = type == 6 || (type >= 8 && type <= 12) || type == 15 || type == 17 || type == 20 || type == 22;
    EXPECT_EQ(CSequence::IsPlayListType(type), listed ? 1 : 0) << type;
  }
}

TEST(Registration, InitSequencerBindsEachElementKindToItsDataClassInOrder) {
  RegisterEngineData();
  // The count is that of the table below: 25 element kinds share 20 data classes, since DCsqMidi
  // serves five kinds and DCsqNote two.
  EXPECT_EQ(InitSequencer(), 25);
  struct Case {
    int eventId;
    const char* dataClass;
  };
  const Case cases[] = {
      {0, "DCsqAccent"},       {3, "DCsqBankLSB"},         {4, "DCsqBankMSB"},    {9, "DCsqChannelMode"},
      {10, "DCsqMidi"},        {17, "DCsqConductorStaff"}, {18, "DCsqMidi"},      {21, "DCsqDynamic"},
      {24, "DCsqFlowControl"}, {27, "DCsqNote"},           {29, "DCsqKey"},       {30, "DCsqLyric"},
      {33, "DCsqMeter"},       {37, "DCsqNote"},           {43, "DCsqMidi"},      {45, "DCsqMidi"},
      {47, "DCsqMidi"},        {49, "DCsqProgram"},        {55, "DCsqStaff"},     {56, "DCsqSysMsg"},
      {57, "DCsqTempo"},       {59, "DCsqText"},           {62, "DCsqTranspose"}, {70, "DCsqWave"},
      {71, "DCsqWaveTrack"},
  };
  CPluginData* const* records = nullptr;
  // An ASSERT, because the loop reads 25 records through the pointer filled in here.
  ASSERT_EQ(GetSequencerDataRecords(&records), 25);
  // Records are compared by index, so their order counts as well: ascending event id. Each binding
  // is then looked up a second time by view code 0 and event id, the way an element kind finds its
  // class.
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(cases[i].dataClass);
    EXPECT_EQ(records[i]->GetViewCode(), 0);
    EXPECT_EQ(records[i]->GetEventType(), cases[i].eventId);
    EXPECT_STREQ(records[i]->GetDataClass()->m_lpszClassName, cases[i].dataClass);
    EXPECT_STREQ(CPluginData::GetDataClass(0, cases[i].eventId)->m_lpszClassName, cases[i].dataClass);
  }
  // Kinds without engine data get none.
  for (int id : {1, 5, 12, 15, 16, 35, 51, 54}) EXPECT_EQ(CPluginData::GetDataClass(0, id), nullptr) << id;
}

TEST(Registration, ANoteAskedForEngineDataWithCreationGetsNoteData) {
  RegisterEngineData();
  ECNote* note = new ECNote;
  note->Ref();
  // The 1 asks for the data to be made when there is none. The second call below must return the
  // same object, so a note does not gather several data objects for one view.
  DCBase* data = note->GetData(0, 1);
  ASSERT_NE(dynamic_cast<DCsqNote*>(data), nullptr);
  EXPECT_EQ(data->GetOwner(), note);
  EXPECT_EQ(note->GetData(0, 1), data);
  ECRest* rest = new ECRest;
  rest->Ref();
  // No data class is registered for a rest, so even a request to create gives null, and callers
  // must be ready for that.
  EXPECT_EQ(rest->GetData(0, 1), nullptr);
  note->Unref(1);
  rest->Unref(1);
}

}  // namespace datatypes_test
