/*
 * Registers the sequencer's data classes with the plugin registry, each under the event id of an
 * element kind, and takes them out again when the library's static objects are destroyed.
 * InitSequencer and GetSequencerDataRecords work from the same static table, so a record added
 * there reaches both.
 */
#include "sequencer/Sequencer.h"

#include "kernwood/registry/CPluginData.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"

namespace {

// One record per element kind that carries engine data, by event id.
CPluginData s_records[] = {
    {RUNTIME_CLASS(DCsqAccent), 0, 0},       {RUNTIME_CLASS(DCsqBankLSB), 0, 3},
    {RUNTIME_CLASS(DCsqBankMSB), 0, 4},      {RUNTIME_CLASS(DCsqChannelMode), 0, 9},
    {RUNTIME_CLASS(DCsqMidi), 0, 10},        {RUNTIME_CLASS(DCsqConductorStaff), 0, 17},
    {RUNTIME_CLASS(DCsqMidi), 0, 18},        {RUNTIME_CLASS(DCsqDynamic), 0, 21},
    {RUNTIME_CLASS(DCsqFlowControl), 0, 24}, {RUNTIME_CLASS(DCsqNote), 0, 27},
    {RUNTIME_CLASS(DCsqKey), 0, 29},         {RUNTIME_CLASS(DCsqLyric), 0, 30},
    {RUNTIME_CLASS(DCsqMeter), 0, 33},       {RUNTIME_CLASS(DCsqNote), 0, 37},
    {RUNTIME_CLASS(DCsqMidi), 0, 43},        {RUNTIME_CLASS(DCsqMidi), 0, 45},
    {RUNTIME_CLASS(DCsqMidi), 0, 47},        {RUNTIME_CLASS(DCsqProgram), 0, 49},
    {RUNTIME_CLASS(DCsqStaff), 0, 55},       {RUNTIME_CLASS(DCsqSysMsg), 0, 56},
    {RUNTIME_CLASS(DCsqTempo), 0, 57},       {RUNTIME_CLASS(DCsqText), 0, 59},
    {RUNTIME_CLASS(DCsqTranspose), 0, 62},   {RUNTIME_CLASS(DCsqWave), 0, 70},
    {RUNTIME_CLASS(DCsqWaveTrack), 0, 71},
};
const int kRecordCount = (int)(sizeof(s_records) / sizeof(s_records[0]));

CPluginData* s_recordPointers[kRecordCount];

// When the library goes, the registry must not keep its classes.
struct Unregister {
  ~Unregister() {
    // A record is removed only while the registry still gives its class for that view code and
    // event id, so an entry since taken over by another class stays in place.
    for (CPluginData& record : s_records)
      if (CPluginData::GetDataClass(record.GetViewCode(), record.GetEventType()) == record.GetDataClass())
        CPluginData::RemovePlugin(&record);
  }
} s_unregister;

}  // namespace

extern "C" int InitSequencer() {
  for (CPluginData& record : s_records) CPluginData::AddPlugin(&record);
  return kRecordCount;
}

int GetSequencerDataRecords(CPluginData* const** records) {
  // Refilled on each call with the same addresses. The caller receives a pointer to static storage
  // and must not free it; passing null just returns the count, 25.
  for (int i = 0; i < kRecordCount; ++i) s_recordPointers[i] = &s_records[i];
  if (records) *records = s_recordPointers;
  return kRecordCount;
}
