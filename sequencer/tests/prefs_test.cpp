// The preference bridge: start-up repairs and defaults, and every key read
// back from the profile store into the engine and the shared filters.
#include <gtest/gtest.h>

#include <climits>

#include "engine_fixture.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CWaveOut.h"
#include "seq_fixtures.h"
#include "sequencer/LCsqQuantize.h"
#include "sequencer/MCSeqPreferences.h"

namespace prefs_test {

using namespace seqtest;

namespace {

// Used as the fallback for every integer load here, so an absent key reads as INT_MIN and cannot
// be confused with a stored 0 or -1, both of which the tests expect.
const int kMissing = INT_MIN;

int Int(const char* section, const char* key) { return LoadIntPreference(section, key, kMissing); }

// The shared filters go back to letting everything pass.
void ResetSharedFilters() {
  // Both filters are static members of CSequence and outlive the engine of a single test. Anything
  // left blocked or thinned here would carry over into the next test in the same process.
  for (LCsqPreferences* f : {&CSequence::s_PrefsInFilter, &CSequence::s_PrefsOutFilter}) {
    for (int type = 0; type < 10; ++type) f->BlockEventType(type, 0, 0);
    // By the order of names in FilterEntries these are Aftertouch, Controllers, Pitch Bend and
    // Poly Pressure, the four kinds whose thinning KeysReachTheEngine checks.
    for (int type : {0, 2, 6, 7}) f->ThinEventType(type, 0, 0);
  }
}

}  // namespace

// GoogleTest builds a new fixture for each test, so each gets its own profile and device scope.
// TearDown runs before these members are destroyed; devices then goes before profile, the reverse
// of their declaration.
class Prefs : public ::testing::Test {
 protected:
  void TearDown() override { ResetSharedFilters(); }
  ProfileFolder profile;
  DeviceScope devices;
};

TEST_F(Prefs, StartUpRepairsDevicesAndWritesDefaults) {
  // The stored device numbers are built from the real output count, so the cases hold on any
  // machine with at least one output. With 2 outputs, 5 is too high, -1 too low, and 1 is the last
  // valid index.
  const int outs = devices.MidiOuts();
  SaveIntPreference(SEQ_SECTION_PLAY, "Default Device", outs + 3);
  SaveIntPreference(SEQ_SECTION_METRONOME, "Device", -1);
  SaveIntPreference(SEQ_SECTION_THRU, "Device", outs - 1);
  SaveIntPreference(SEQ_SECTION_THRU, "Channel", 3);
  SaveIntPreference(SEQ_SECTION_THRU, "Enabled", 1);
  // Stored as 0 to show that start-up fills in only missing keys: this one must stay 0, while
  // AutoSetSelect, left out on purpose, must come back as 1.
  SaveIntPreference(SEQ_SECTION_THRU, "AutoSetRecord", 0);
  SaveIntPreference(SEQ_SECTION_RECORD, "Default Device", 50);
  SaveFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", 0.0f);
  SaveIntPreference(SEQ_SECTION_ACCENTS, "Marcato Duration percent", 80);
  MCSeqPreferences::InitPreferences();
  // The flush has to come before the reset, so that what InitPreferences wrote is already in the
  // store when the later loads go back to it.
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();  // everything below is read back from the store

  EXPECT_EQ(Int(SEQ_SECTION_PLAY, "Default Device"), 0);
  EXPECT_EQ(Int(SEQ_SECTION_METRONOME, "Device"), 0);
  EXPECT_EQ(Int(SEQ_SECTION_THRU, "Device"), outs - 1);
  EXPECT_EQ(Int(SEQ_SECTION_RECORD, "Default Device"), 0);
  // The stored 0.0 is raised to the minimum of 0.001. The fallback of -1 differs from it, so a
  // missing key would fail the check.
  EXPECT_FLOAT_EQ(LoadFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", -1.0f), 0.001f);
  EXPECT_EQ(Int(SEQ_SECTION_WAVE, "Recommended Track Count"), CWaveOut::GetRecommendedTrackCount());
  // Here -1 is a real stored default, which is why the fallback for missing keys has to be some
  // other number.
  EXPECT_EQ(Int(SEQ_SECTION_WAVE, "Track Count"), -1);
  EXPECT_EQ(Int(SEQ_SECTION_WAVE, "Default Output Device"), 0);
  EXPECT_EQ(Int(SEQ_SECTION_THRU, "AutoSetSelect"), 1);
  EXPECT_EQ(Int(SEQ_SECTION_THRU, "AutoSetRecord"), 0);
  EXPECT_EQ(devices.Get()->GetMidiThruDevice(), outs - 1);
  // The profile counts channels from 1 and the device layer from 0, so the stored 3 arrives as 2.
  EXPECT_EQ(devices.Get()->GetMidiThruChannel(), 2);
  EXPECT_EQ(devices.Get()->MidiThruEnabled(), 1);
  // Missing articulation settings get their defaults; stored ones stay.
  EXPECT_EQ(Int(SEQ_SECTION_ACCENTS, "Staccato Duration percent"), 50);
  EXPECT_EQ(Int(SEQ_SECTION_ACCENTS, "Staccato Velocity ON percent"), 100);
  EXPECT_EQ(Int(SEQ_SECTION_ACCENTS, "Sforzato Velocity OFF percent"), 130);
  EXPECT_EQ(Int(SEQ_SECTION_ACCENTS, "Marcato Duration percent"), 80);
  EXPECT_EQ(Int(SEQ_SECTION_ACCENTS, "Marcato Velocity ON percent"), 150);
  // A threshold already large enough stays as it is.
  SaveFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", 0.25f);
  MCSeqPreferences::InitPreferences();
  EXPECT_FLOAT_EQ(LoadFloatPreference(SEQ_SECTION_PLAY, "Step-play Threshold", -1.0f), 0.25f);
}

TEST_F(Prefs, FilterEntries) {
  // A marker text: a refused index must return 0 and also leave the caller's string alone.
  CString name = "unchanged";
  // Valid indexes run from 0 to 9, so 10 is the first one past the end; -1 is tried on the record
  // side below.
  EXPECT_EQ(MCSeqPreferences::GetPlaybackEntry(name, 10), 0);
  EXPECT_EQ(name, CString("unchanged"));
  const char* names[10] = {"Aftertouch",     "Channel Mode", "Controllers",   "Notes", "NRPN",
                           "Program Change", "Pitch Bend",   "Poly Pressure", "RPN",   "SysEx"};
  for (int type = 0; type < 10; ++type) {
    EXPECT_EQ(MCSeqPreferences::GetPlaybackEntry(name, type), 1);
    EXPECT_EQ(name, CString(names[type]));
    EXPECT_EQ(MCSeqPreferences::GetRecordEntry(name, type), 1);
  }
  EXPECT_EQ(MCSeqPreferences::GetRecordEntry(name, -1), 0);
}

// With nothing stored, everything plays and records.
TEST_F(Prefs, DefaultsLetEverythingPass) {
  Engine engine;
  MCSeqPreferences::UpdatePreferences(&engine.sequence);
  // A null sequence must be accepted. The checks come after this call, so it must not disturb what
  // the first call set up either.
  MCSeqPreferences::UpdatePreferences(nullptr);
  for (int type = 0; type < 10; ++type) {
    EXPECT_EQ(CSequence::s_PrefsOutFilter.EventTypeBlocked(type, 0), 0) << type;
    EXPECT_EQ(CSequence::s_PrefsInFilter.EventTypeBlocked(type, 0), 0) << type;
    EXPECT_EQ(CSequence::s_PrefsOutFilter.EventTypeThinned(type, 0), 0) << type;
  }
  // Compares addresses: the sequence must point at the shared filter itself, so that a later
  // change to the preferences reaches it without another hand-over.
  EXPECT_EQ(engine.sequence.GetInputFilter(FilterPreferences), &CSequence::s_PrefsInFilter);
  EXPECT_EQ(engine.sequence.GetOutputFilter(FilterPreferences), &CSequence::s_PrefsOutFilter);
  EXPECT_EQ(engine.sequence.AutoMuteEnabled(), 1);
  EXPECT_EQ(engine.sequence.AutoRewindEnabled(), 1);
  EXPECT_EQ(engine.sequence.AutoStopEnabled(), 1);
  EXPECT_EQ(engine.sequence.RecordReplaceEnabled(), 0);
  EXPECT_EQ(engine.sequence.RecordLeadInEnabled(), 1);
  EXPECT_EQ(engine.sequence.LoopRecordLeadInEnabled(), 1);
  EXPECT_EQ(engine.sequence.GetNumLeadInMeasures(), 2);
  EXPECT_FLOAT_EQ(engine.sequence.GetPreRecordAllowance().GetSeconds(), 0.5f);
}

// Every key written to the store reaches the engine, the shared filters and
// the device layer.
TEST_F(Prefs, KeysReachTheEngine) {
  // Device 1 is selected below and needs a second output. The fatal check stands before any
  // setting is changed, so leaving here needs no clean-up.
  ASSERT_GE(devices.MidiOuts(), 2);
  // The resolution is global to the process and this test changes it, so the old value is kept and
  // put back at the end.
  const LONG ppq = MCTime::GlobalPPQ;
  SaveIntPreference(SEQ_SECTION_RECORD, "Default Device", 0);
  // A filter key says whether the type passes: 0 blocks it, and a missing key lets it through.
  SaveIntPreference(SEQ_SECTION_RECORD_FILTER, "SysEx", 0);
  SaveIntPreference(SEQ_SECTION_RECORD_FILTER, "RPN", 0);
  SaveIntPreference(SEQ_SECTION_PLAY, "Default Device", 1);
  SaveIntPreference(SEQ_SECTION_PLAY, "Play Default Device", 1);
  SaveIntPreference(SEQ_SECTION_PLAY_FILTER, "Notes", 0);
  SaveIntPreference(SEQ_SECTION_PLAY_FILTER, "Controllers", 0);
  SaveIntPreference(SEQ_SECTION_PLAY, "Thin Controllers", 1);
  SaveIntPreference(SEQ_SECTION_PLAY, "Thin Pitch Bend", 1);
  SaveIntPreference(SEQ_SECTION_PLAY, "AutoMute Tracks", 0);
  // A negative allowance is not usable: it must reach the engine as 0, and the corrected 0 must
  // also replace -2 in the profile.
  SaveFloatPreference(SEQ_SECTION_PLAY, "Pre-Record Allowance", -2.0f);
  SaveIntPreference(SEQ_SECTION_SAVE, "Ignore Filters", 1);
  SaveIntPreference(SEQ_SECTION_WAVE, "Default Output Device", 3);
  SaveIntPreference(SEQ_SECTION_SHUTTLE, "AutoRewind", 0);
  SaveIntPreference(SEQ_SECTION_SHUTTLE, "Replace Mode", 1);
  // The key is not the number of measures itself: a stored 0 gives one lead-in measure, while two
  // is the default.
  SaveIntPreference(SEQ_SECTION_SHUTTLE, "LeadInCount", 0);
  SaveIntPreference(SEQ_SECTION_SHUTTLE, "LeadInLoop", 0);
  // Deliberately too large: the resolution in effect afterwards must be 1000, not 5000.
  SaveIntPreference("Sequencer", "GlobalPPQ", 5000);
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();

  Engine engine;
  MCSeqPreferences::UpdatePreferences(&engine.sequence);
  LCsqPreferences& in = CSequence::s_PrefsInFilter;
  LCsqPreferences& out = CSequence::s_PrefsOutFilter;
  EXPECT_EQ(in.EventTypeBlocked(LCsqPreferences::kSysEx, 0), 1);
  EXPECT_EQ(in.EventTypeBlocked(LCsqPreferences::kRPN, 0), 1);
  // Notes are blocked for playback only, so this shows that the record and playback sections feed
  // separate filters.
  EXPECT_EQ(in.EventTypeBlocked(LCsqPreferences::kNotes, 0), 0);
  EXPECT_EQ(out.EventTypeBlocked(LCsqPreferences::kNotes, 0), 1);
  EXPECT_EQ(out.EventTypeBlocked(LCsqPreferences::kControllers, 0), 1);
  // Blocking Controllers must not take Channel Mode with it, although both travel as control
  // change messages in MIDI.
  EXPECT_EQ(out.EventTypeBlocked(LCsqPreferences::kChannelMode, 0), 0);
  EXPECT_EQ(out.EventTypeThinned(LCsqPreferences::kControllers, 0), 1);
  // No key names Poly Pressure, yet the two thinning keys stored above turn it on along with
  // Controllers and Pitch Bend. Aftertouch stays off.
  EXPECT_EQ(out.EventTypeThinned(LCsqPreferences::kPolyPressure, 0), 1);
  EXPECT_EQ(out.EventTypeThinned(LCsqPreferences::kPitchBend, 0), 1);
  EXPECT_EQ(out.EventTypeThinned(LCsqPreferences::kAftertouch, 0), 0);
  EXPECT_EQ(engine.sequence.GetOutputMidiDevice(), 1);
  EXPECT_EQ(devices.Get()->GetDefaultMidiDevice(), 1);
  EXPECT_EQ(devices.Get()->DefaultMidiDeviceEnabled(), 1);
  EXPECT_EQ(engine.sequence.AutoMuteEnabled(), 0);
  EXPECT_FLOAT_EQ(engine.sequence.GetPreRecordAllowance().GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ(LoadFloatPreference(SEQ_SECTION_PLAY, "Pre-Record Allowance", -1.0f), 0.0f);
  EXPECT_EQ(engine.sequence.GetOutputWaveDevice(), 3);
  EXPECT_EQ(engine.sequence.AutoRewindEnabled(), 0);
  EXPECT_EQ(engine.sequence.RecordReplaceEnabled(), 1);
  EXPECT_EQ(engine.sequence.GetNumLeadInMeasures(), 1);
  EXPECT_EQ(engine.sequence.LoopRecordLeadInEnabled(), 0);
  EXPECT_EQ(MCTime::GlobalPPQ, 1000);
  MCTime::SetGlobalPPQ(ppq);
  // The default device was switched on in the device layer by a stored key, so it is switched off
  // again by hand.
  devices.Get()->EnableDefaultMidiDevice(0);
}

// Applying the preferences reconnects MIDI thru only when neither automatic
// choice is on; start-up always connects it.
TEST_F(Prefs, ThruFollowsTheAutomaticChoices) {
  ASSERT_GE(devices.MidiOuts(), 2);
  Engine engine;
  SaveIntPreference(SEQ_SECTION_THRU, "Device", 1);
  SaveIntPreference(SEQ_SECTION_THRU, "Channel", 5);
  // Neither automatic key is stored yet and both count as on, so device 1 and channel 5 are
  // ignored and thru keeps device 0 and channel -1.
  MCSeqPreferences::UpdatePreferences(&engine.sequence);
  EXPECT_EQ(devices.Get()->GetMidiThruDevice(), 0);
  EXPECT_EQ(devices.Get()->GetMidiThruChannel(), -1);
  // One choice off is not enough: AutoSetRecord still counts as on, so the device must stay 0.
  SaveIntPreference(SEQ_SECTION_THRU, "AutoSetSelect", 0);
  MCSeqPreferences::UpdatePreferences(&engine.sequence);
  EXPECT_EQ(devices.Get()->GetMidiThruDevice(), 0);
  // Now both are off and the stored values take effect: device 1, and channel 5 as 4 counted from
  // 0.
  SaveIntPreference(SEQ_SECTION_THRU, "AutoSetRecord", 0);
  MCSeqPreferences::UpdatePreferences(&engine.sequence);
  EXPECT_EQ(devices.Get()->GetMidiThruDevice(), 1);
  EXPECT_EQ(devices.Get()->GetMidiThruChannel(), 4);
}

// The record quantisation: one set of defaults, the second division 0.
TEST_F(Prefs, QuantizationKeys) {
  EXPECT_EQ(MCSeqPreferences::kDefaultQuantizeDivision2, 0);
  LCsqQuantize filter;
  // Starts from a value other than the default, so the 0 expected below proves that applying
  // really writes the second division.
  filter.SetSecondaryDivision(3);
  MCSeqPreferences::ApplyQuantization(filter);
  EXPECT_EQ(filter.GetPrimaryDivision(), 4);
  EXPECT_EQ(filter.GetSecondaryDivision(), 0);
  EXPECT_EQ(filter.GetQuantizationPercent(), 100);
  EXPECT_EQ(filter.GetQuantizationMode(), 0u);
  // The strength is 100 percent, but mode 0 selects no kind of event, so the filter counts as
  // disabled.
  EXPECT_EQ(filter.IsEnabled(), 0);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 1", 2);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", 3);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", 50);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Mode", 3);
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();
  MCSeqPreferences::ApplyQuantization(filter);
  EXPECT_EQ(filter.GetPrimaryDivision(), 2);
  EXPECT_EQ(filter.GetSecondaryDivision(), 3);
  EXPECT_EQ(filter.GetQuantizationPercent(), 50);
  EXPECT_EQ(filter.GetQuantizationMode(), 3u);
  EXPECT_EQ(filter.IsEnabled(), 1);
  // Only the strength changes and mode 3 stays stored, so this shows that 0 percent alone is
  // enough to disable the filter.
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", 0);
  MCSeqPreferences::ApplyQuantization(filter);
  EXPECT_EQ(filter.IsEnabled(), 0);
}

}  // namespace prefs_test
