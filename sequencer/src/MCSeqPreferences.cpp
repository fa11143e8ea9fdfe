/*
 * Keeps the stored sequencer preferences usable and carries them into the running engine.
 * InitPreferences works on the store: it replaces device numbers that are out of range, writes
 * missing defaults and sets up MIDI thru. UpdatePreferences reads the store and pushes the values
 * into a sequence, its preference filters and the shared CPortlane. The filter defaults sit in
 * static tables that the first constructed object fills, so functions that read them create a
 * local object first.
 */
#include "sequencer/MCSeqPreferences.h"

#include <climits>
#include <cstring>

#include "kernwood/spine/MCTime.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveOut.h"
#include "sequencer/CSequence.h"
#include "sequencer/LCsqFilters.h"
#include "sequencer/LCsqQuantize.h"

int MCSeqPreferences::s_bInitialized = 0;
int MCSeqPreferences::s_bPlaybackFilters[10];
int MCSeqPreferences::s_bRecordFilters[10];

namespace {

// Passed as the default when loading, so that an absent key can be told from a stored 0.
const int kMissing = INT_MIN;

int DeviceCount(int kind, int dir) {
  CPortlane* portlane = CPortlane::GetPortlane();
  // With no CPortlane the count is 0, which makes RepairDevice write 0 for whatever number is
  // stored.
  return portlane ? portlane->GetDeviceCount(kind, dir) : 0;
}

// Writes 0 over a device number this machine does not have.
void RepairDevice(const char* section, const char* key, int kind, int dir) {
  const int value = LoadIntPreference(section, key, 0);
  // Valid numbers run from 0 to count - 1: with two devices a stored 2 is replaced by 0, while a
  // stored 1 is left alone.
  if (value < 0 || value >= DeviceCount(kind, dir)) SaveIntPreference(section, key, 0);
}

void ConnectThru(CPortlane* portlane) {
  const int device = LoadIntPreference(SEQ_SECTION_THRU, "Device", 0);
  const int channel = LoadIntPreference(SEQ_SECTION_THRU, "Channel", 0);
  // The stored channel is one higher than the one passed on: 1 becomes 0, and the default of 0
  // becomes -1.
  portlane->ConnectMidiThru(device, channel - 1);
}

int Entry(CString& name, int type) {
  const char* key = LCsqPreferences::GetTypeName(type);
  // For a type without a name, name stays untouched and the 0 result keeps the callers from
  // indexing their tables with that type.
  if (!key) return 0;
  name = key;
  return 1;
}

}  // namespace

MCSeqPreferences::MCSeqPreferences() {
  // The static flag lets only the first object fill the tables; later objects leave their contents
  // as they are.
  if (!s_bInitialized) {
    s_bInitialized = 1;
    for (int i = 0; i < 10; ++i) s_bPlaybackFilters[i] = s_bRecordFilters[i] = 1;
  }
}

void MCSeqPreferences::InitPreferences() {
  // Created only for its constructor, which fills the filter tables; the cast to void quiets the
  // unused-variable warning.
  MCSeqPreferences statics;
  (void)statics;
  RepairDevice(SEQ_SECTION_METRONOME, "Device", MD_KIND_MIDI, MD_DIR_OUTPUT);
  RepairDevice(SEQ_SECTION_PLAY, "Default Device", MD_KIND_MIDI, MD_DIR_OUTPUT);
  float threshold = LoadFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", 0.1f);
  // Saves in every case, so a missing key is written as 0.1, and a stored 0 is raised to 0.001.
  SaveFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", threshold < 0.001f ? 0.001f : threshold);
  RepairDevice(SEQ_SECTION_RECORD, "Default Device", MD_KIND_MIDI, MD_DIR_INPUT);
  RepairDevice(SEQ_SECTION_THRU, "Device", MD_KIND_MIDI, MD_DIR_OUTPUT);
  RepairDevice(SEQ_SECTION_WAVE, "Default Output Device", MD_KIND_WAVE, MD_DIR_OUTPUT);
  SaveIntPreference(SEQ_SECTION_WAVE, "Recommended Track Count", CWaveOut::GetRecommendedTrackCount());
  // Writes back what was read: a chosen count stays, and a missing key comes into being as -1.
  SaveIntPreference(SEQ_SECTION_WAVE, "Track Count", LoadIntPreference(SEQ_SECTION_WAVE, "Track Count", -1));
  RepairDevice(SEQ_SECTION_WAVE, "Default Input Device", MD_KIND_WAVE, MD_DIR_INPUT);
  // Only an absent key is set to 1, so a stored 0 survives the next initialisation.
  for (const char* key : {"AutoSetSelect", "AutoSetRecord"})
    if (LoadIntPreference(SEQ_SECTION_THRU, key, kMissing) == kMissing) SaveIntPreference(SEQ_SECTION_THRU, key, 1);
  if (CPortlane* portlane = CPortlane::GetPortlane()) {
    // Thru gets its device and channel before it is switched on.
    ConnectThru(portlane);
    portlane->EnableMidiThru(LoadIntPreference(SEQ_SECTION_THRU, "Enabled", kDefaultThruEnabled) == 1);
  }
  for (int type = 0; type < kSeqAccentTypeCount; ++type) {
    const SeqAccentSetting* setting = GetSeqAccentSetting(type);
    // The order must match the index given to GetSeqAccentKey, because defaults[which] is saved
    // under the key for the same index.
    const int defaults[3] = {setting->duration, setting->velocityOn, setting->velocityOff};
    for (int which = 0; which < 3; ++which) {
      CString key = GetSeqAccentKey(*setting, which);
      if (LoadIntPreference(SEQ_SECTION_ACCENTS, key, kMissing) == kMissing)
        SaveIntPreference(SEQ_SECTION_ACCENTS, key, defaults[which]);
    }
  }
}

int MCSeqPreferences::GetPlaybackEntry(CString& name, int type) {
  MCSeqPreferences statics;
  // A 0 result can mean either an unnamed type or an entry that is off; name is changed only in
  // the second case.
  return Entry(name, type) ? s_bPlaybackFilters[type] : 0;
}

int MCSeqPreferences::GetRecordEntry(CString& name, int type) {
  MCSeqPreferences statics;
  return Entry(name, type) ? s_bRecordFilters[type] : 0;
}

void MCSeqPreferences::ApplyQuantization(LCsqQuantize& filter) {
  filter.SetPrimaryDivision(
      LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Division 1", kDefaultQuantizeDivision1));
  filter.SetSecondaryDivision(
      LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", kDefaultQuantizeDivision2));
  filter.SetQuantizationPercent(LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", kDefaultQuantizePercent));
  // Mode and percent must be set before the enable step, which reads both back from the filter
  // rather than from the store.
  filter.SetQuantizationMode(
      (unsigned)LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Mode", kDefaultQuantizeMode));
  // On when mode and percent are both at least 1.
  filter.SetEnabled(filter.GetQuantizationMode() >= 1 && filter.GetQuantizationPercent() >= 1);
}

void MCSeqPreferences::ApplyFilterSection(LCsqPreferences& filter, const char* section) {
  MCSeqPreferences statics;
  // Only the record filter section selects the record defaults; any other section name falls back
  // to the playback ones.
  const int* defaults = strcmp(section, SEQ_SECTION_RECORD_FILTER) == 0 ? s_bRecordFilters : s_bPlaybackFilters;
  // The stored sense is the reverse of the call's: a stored 0 blocks the event type, and any other
  // value lets it through.
  for (int type = 0; type < LCsqPreferences::kTypeCount; ++type)
    filter.BlockEventType(type, 0, LoadIntPreference(section, LCsqPreferences::GetTypeName(type), defaults[type]) == 0);
}

void MCSeqPreferences::UpdatePreferences(CSequence* sequence) {
  if (!sequence) return;
  MCSeqPreferences statics;
  CPortlane* portlane = CPortlane::GetPortlane();

  sequence->SetInputMidiDevice(LoadIntPreference(SEQ_SECTION_RECORD, "Default Device", 0));
  // The recorder's own settings ("Recording Configuration", "Split Pitch",
  // "Ignore Device") and its quantise filter (ApplyQuantization) are taken by
  // the recorder itself.
  if (auto* filter = dynamic_cast<LCsqPreferences*>(sequence->GetInputFilter(FilterPreferences)))
    ApplyFilterSection(*filter, SEQ_SECTION_RECORD_FILTER);

  const int playDevice = LoadIntPreference(SEQ_SECTION_PLAY, "Default Device", 0);
  sequence->SetOutputMidiDevice(playDevice);
  // Without a CPortlane the device-wide settings are skipped, but the sequence still receives its
  // own.
  if (portlane) {
    portlane->SetDefaultMidiDevice(playDevice);
    portlane->EnableDefaultMidiDevice(LoadIntPreference(SEQ_SECTION_PLAY, "Play Default Device", 0));
  }
  if (auto* filter = dynamic_cast<LCsqPreferences*>(sequence->GetOutputFilter(FilterPreferences))) {
    ApplyFilterSection(*filter, SEQ_SECTION_PLAY_FILTER);
    // One preference drives the thinning of both controllers and poly pressure; pitch bend and
    // aftertouch have their own keys.
    const int thinControllers = LoadIntPreference(SEQ_SECTION_PLAY, "Thin Controllers", 0);
    filter->ThinEventType(LCsqPreferences::kControllers, 0, thinControllers);
    filter->ThinEventType(LCsqPreferences::kPolyPressure, 0, thinControllers);
    filter->ThinEventType(LCsqPreferences::kPitchBend, 0, LoadIntPreference(SEQ_SECTION_PLAY, "Thin Pitch Bend", 0));
    filter->ThinEventType(LCsqPreferences::kAftertouch, 0, LoadIntPreference(SEQ_SECTION_PLAY, "Thin Aftertouch", 0));
  }
  sequence->EnableAutoMute(LoadIntPreference(SEQ_SECTION_PLAY, "AutoMute Tracks", 1));
  sequence->SetPreRecordAllowance(MCTime(LoadFloatPreference(SEQ_SECTION_PLAY, "Pre-Record Allowance", 0.5f)));

  if (portlane) {
    portlane->EnableMidiThru(LoadIntPreference(SEQ_SECTION_THRU, "Enabled", kDefaultThruEnabled) == 1);
    // The stored thru device and channel are applied again only when both automatic settings are
    // 0. Both default to 1, so normally the current connection is left alone.
    if (LoadIntPreference(SEQ_SECTION_THRU, "AutoSetSelect", 1) == 0 &&
        LoadIntPreference(SEQ_SECTION_THRU, "AutoSetRecord", 1) == 0)
      ConnectThru(portlane);
  }

  sequence->SetIgnoreTrackStates(LoadIntPreference(SEQ_SECTION_SAVE, "Ignore Track State", 1));
  sequence->SetIgnoreFilters(LoadIntPreference(SEQ_SECTION_SAVE, "Ignore Filters", 0));
  sequence->SetIgnoreFlowControl(LoadIntPreference(SEQ_SECTION_SAVE, "Ignore Repeats", 0));
  // The metronome's keys ("Channel", "Pitch 1", ...) are read by the metronome.

  sequence->SetInputWaveDevice(LoadIntPreference(SEQ_SECTION_WAVE, "Default Input Device", 0));
  sequence->SetOutputWaveDevice(LoadIntPreference(SEQ_SECTION_WAVE, "Default Output Device", 0));

  sequence->EnableAutoRewind(LoadIntPreference(SEQ_SECTION_SHUTTLE, "AutoRewind", 1));
  sequence->EnableAutoStop(LoadIntPreference(SEQ_SECTION_SHUTTLE, "AutoStop", 1));
  sequence->EnableRecordReplace(LoadIntPreference(SEQ_SECTION_SHUTTLE, "Replace Mode", 0) == 1);
  sequence->EnableRecordLeadIn(LoadIntPreference(SEQ_SECTION_SHUTTLE, "LeadInEnabled", 1));
  sequence->SetNumLeadInMeasures(LoadIntPreference(SEQ_SECTION_SHUTTLE, "LeadInCount", 2));
  sequence->EnableLoopRecordLeadIn(LoadIntPreference(SEQ_SECTION_SHUTTLE, "LeadInLoop", 1));

  // The current value serves as the default, so a missing key changes nothing. The setting is
  // static and therefore not limited to this sequence.
  MCTime::SetGlobalPPQ(LoadIntPreference("Sequencer", "GlobalPPQ", (int)MCTime::GlobalPPQ));
}
