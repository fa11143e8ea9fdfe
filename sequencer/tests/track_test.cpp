// Track, staff and wave-track engine data: settings, what they send, mute and
// solo, the transposition envelope, filters and the archive forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "seq_fixtures.h"
#include "sequencer/LCMidiFilter.h"
#include "sequencer/LCsqFilters.h"

namespace track_test {

using namespace seqtest;

namespace {

// NaN compares false with everything, so a limit built from plain less-than and greater-than tests
// can let it through. The tests feed it to setters, to a volume calculation and to the archive,
// and expect it to be stored as 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Packs a MIDI control change as a short message: status and channel in the low byte, then the
// controller, then the value. Control(0, 7, 127) is 0x7F07B0. The channel must be 0 to 15, since a
// larger one runs into the status bits.
DWORD Control(int channel, int controller, int value) {
  return (DWORD)(0xB0 | channel) | ((DWORD)controller << 8) | ((DWORD)value << 16);
}

// The filter part of engine data as documents before version 3 hold it: a
// word of no meaning, the field flags, the flag value (active), no owner, no
// old filters.
ByteWriter& OldFilterPart(ByteWriter& w) { return w.u32(0).u32(0).u32(8).null().u16(0); }

}  // namespace

TEST(TrackData, SettingsStayInTheirRanges) {
  // Each row pairs a setter with its getter through member pointers. Pan is held to -1 to 1, and
  // chorus and reverb show the two ends of 0 to 1. Gain has a floor of 0 but keeps 3.0, because
  // loudness is limited only when it is sent. Transposition keeps its sign and its fraction.
  struct Case {
    void (DCsqTrack::*set)(float);
    float (DCsqTrack::*get)() const;
    float value, stored;
  } cases[] = {
      {&DCsqTrack::SetTrackPan, &DCsqTrack::GetTrackPan, 1.5f, 1.0f},
      {&DCsqTrack::SetTrackPan, &DCsqTrack::GetTrackPan, -3.0f, -1.0f},
      {&DCsqTrack::SetTrackPan, &DCsqTrack::GetTrackPan, kNaN, 0.0f},
      {&DCsqTrack::SetTrackGain, &DCsqTrack::GetTrackGain, -0.2f, 0.0f},
      {&DCsqTrack::SetTrackGain, &DCsqTrack::GetTrackGain, 3.0f, 3.0f},
      {&DCsqTrack::SetTrackGain, &DCsqTrack::GetTrackGain, kNaN, 0.0f},
      {&DCsqTrack::SetTrackChorus, &DCsqTrack::GetTrackChorus, 2.0f, 1.0f},
      {&DCsqTrack::SetTrackReverb, &DCsqTrack::GetTrackReverb, -1.0f, 0.0f},
      {&DCsqTrack::SetTrackModulation, &DCsqTrack::GetTrackModulation, 0.25f, 0.25f},
      {&DCsqTrack::SetTrackTransposition, &DCsqTrack::GetTrackTransposition, -14.5f, -14.5f},
  };
  for (const Case& c : cases) {
    DCsqTrack track;
    (track.*c.set)(c.value);
    EXPECT_FLOAT_EQ((track.*c.get)(), c.stored) << c.value;
  }
  DCsqTrack track;
  EXPECT_EQ(track.IsActive(), 1);
  // A track has eight voice maps, 0 to 7. The index after the last gives null, so callers that
  // take a voice number from elsewhere must check the result.
  EXPECT_EQ(track.GetVoiceMap(7) != nullptr, true);
  EXPECT_EQ(track.GetVoiceMap(8), nullptr);
}

// One control change per distinct device and channel, with its value kept
// within 0 to 127 whatever the setting or the master gain.
TEST(TrackData, StaffSendsOneControllerPerDeviceAndChannel) {
  DeviceScope devices;
  ASSERT_GE(devices.MidiOuts(), 2);
  Engine engine;
  DCsqStaff* staff = engine.Staff(1);
  ASSERT_NE(staff, nullptr);
  // A new staff sends its gain on its channel once it is made.
  EXPECT_EQ(devices.Out(0)->Sent(), std::vector<DWORD>{Control(0, 7, 127)});
  devices.Out(0)->Clear();

  staff->SetTrackGain(1.0f);
  EXPECT_EQ(devices.Out(0)->Sent(), std::vector<DWORD>{Control(0, 7, 127)});
  EXPECT_TRUE(devices.Out(1)->Sent().empty());

  // Voices 1 and 4 now share device 1, channel 3, voice 6 is on device 0, channel 9, and the other
  // five stay on device 0, channel 0. Eight voices thus make three distinct pairs, and each
  // setting should send three messages: two on device 0 and one on device 1.
  staff->GetVoiceMap(1)->SetDevice(1);
  staff->GetVoiceMap(1)->SetChannel(3);
  staff->GetVoiceMap(4)->SetDevice(1);
  staff->GetVoiceMap(4)->SetChannel(3);
  staff->GetVoiceMap(6)->SetChannel(9);
  // Volume is track gain times master gain scaled to 127 and cut to a whole number: 1.0 x 0.5 x
  // 127 is 63.5, sent as 63. A gain of 3.0 is stored as it is but sent as 127. Pan puts its centre
  // at 64: 0.5 gives 96, and 1.0 would reach 128 and is held at 127.
  struct Case {
    float master;
    void (*act)(DCsqStaff*);
    int controller, value;
  } cases[] = {
      {0.5f, [](DCsqStaff* s) { s->SetTrackGain(1.0f); }, 7, 63},
      {1.0f, [](DCsqStaff* s) { s->SetTrackGain(3.0f); }, 7, 127},
      {1.0f, [](DCsqStaff* s) { s->SetTrackGain(kNaN); }, 7, 0},
      {1.0f, [](DCsqStaff* s) { s->SetTrackPan(-1.0f); }, 10, 0},
      {1.0f, [](DCsqStaff* s) { s->SetTrackPan(1.0f); }, 10, 127},
      {1.0f, [](DCsqStaff* s) { s->SetTrackPan(0.5f); }, 10, 96},
      {1.0f, [](DCsqStaff* s) { s->SetTrackChorus(0.5f); }, 93, 63},
      {1.0f, [](DCsqStaff* s) { s->SetTrackReverb(4.0f); }, 91, 127},
      {1.0f, [](DCsqStaff* s) { s->SetTrackModulation(-1.0f); }, 1, 0},
      {1.0f, [](DCsqStaff* s) { s->SetTrackExpression(); }, 11, 127},
  };
  for (const Case& c : cases) {
    // The devices must be cleared after this call and before the action, or the volume messages it
    // causes would be counted with those of the case.
    engine.sequence.SetMasterGain(c.master);  // sends the volume again itself
    devices.Out(0)->Clear();
    devices.Out(1)->Clear();
    c.act(staff);
    // The order matters in this comparison: channel 0 comes before channel 9 because voice 0 is
    // met before voice 6.
    EXPECT_EQ(devices.Out(0)->Sent(),
              (std::vector<DWORD>{Control(0, c.controller, c.value), Control(9, c.controller, c.value)}))
        << c.controller;
    EXPECT_EQ(devices.Out(1)->Sent(), std::vector<DWORD>{Control(3, c.controller, c.value)}) << c.controller;
  }
  // The last gain set was NaN, stored as 0. The later rows change other settings, so the factor is
  // still 0 here.
  EXPECT_FLOAT_EQ(staff->GetTrackGainFactor(), 0.0f);
}

// A channel above 15 read from a document never reaches a device.
TEST(TrackData, StaffNeverSendsOnAChannelAbove15) {
  DeviceScope devices;
  Engine engine;
  DCsqStaff* staff = engine.Staff(1);
  Bytes wrong = {0, 20};  // device 0, channel 20
  // All eight voices get the bad channel, since one voice left on a good channel would still send.
  // The map keeps 20 as read, so the check has to happen when sending: 0xB0 | 20 is 0xB4, which a
  // device would take for channel 4.
  for (unsigned v = 0; v < 8; ++v) LoadBytes(wrong, [&](CArchive& ar) { staff->GetVoiceMap(v)->Serialize(ar); });
  EXPECT_EQ(staff->GetVoiceMap(0)->GetChannel(), 20u);
  devices.Out(0)->Clear();  // what the new staff sent before
  staff->SetTrackGain(1.0f);
  EXPECT_TRUE(devices.Out(0)->Sent().empty());
}

TEST(TrackData, WaveTrackVolumeStaysInTheBufferRange) {
  Engine engine;
  DCsqWaveTrack* wave = engine.Wave(1);
  ASSERT_NE(wave, nullptr);
  // The volumes follow 5000 x master x gain - 5000, with 0 as the top: 0.5 gives -2500, a gain of
  // 0 gives -5000, and a master of 4.0 would give 15000 and is held at 0. An inactive track gets
  // -10000, the lowest volume of a sound buffer, whatever its gain.
  struct Case {
    float master, gain;
    int active;
    LONG volume;
  } cases[] = {
      {1.0f, 1.0f, 1, 0},     {1.0f, 3.0f, 1, 0},      {1.0f, 0.5f, 1, -2500}, {0.5f, 1.0f, 1, -2500},
      {1.0f, 0.0f, 1, -5000}, {1.0f, 1.0f, 0, -10000}, {4.0f, 1.0f, 1, 0},     {1.0f, kNaN, 1, -5000},
  };
  for (const Case& c : cases) {
    engine.sequence.SetMasterGain(c.master);
    wave->SetActive(c.active);
    wave->SetTrackGain(c.gain);
    EXPECT_EQ(wave->GetDSParams().volume, c.volume) << c.master << " x " << c.gain << " active " << c.active;
  }
  wave->SetTrackPan(-0.5f);
  EXPECT_EQ(wave->GetDSParams().pan, -5000);
  wave->SetTrackFrequency(2.0f);
  EXPECT_FLOAT_EQ(wave->GetTrackFrequency(), 1.0f);
  EXPECT_EQ(wave->GetDSParams().frequency, 10000);
  // The fields are pan, volume and frequency. Pan and frequency are held to -10000 to 10000, while
  // volume may not rise above 0, so 700 becomes 0.
  MD_DSParams outside{30000, 700, -20000};
  wave->SetDSParams(outside);
  EXPECT_EQ(wave->GetDSParams().pan, 10000);
  EXPECT_EQ(wave->GetDSParams().volume, 0);
  EXPECT_EQ(wave->GetDSParams().frequency, -10000);
}

TEST(TrackData, MuteAndSoloDecideTheActiveTracks) {
  Engine engine;
  DCsqStaff* one = engine.Staff(1);
  DCsqStaff* two = engine.Staff(2);
  DCsqWaveTrack* wave = engine.Wave(1);
  ASSERT_TRUE(one && two && wave);

  // Solo works across track types: soloing staff 1 silences staff 2 and also wave track 1, whose
  // buffer volume drops to -10000 at once.
  one->UpdateSoloState(1, 1);
  EXPECT_EQ(one->IsActive(), 1);
  EXPECT_EQ(two->IsActive(), 0);
  EXPECT_EQ(wave->IsActive(), 0);
  EXPECT_EQ(wave->GetDSParams().volume, -10000);
  // Two list states (3403) go out first, one for the staves and one for the wave tracks, and then
  // the state of the soloed track itself (3401). In the first list staff 1 is on and staff 2 off;
  // in the second wave track 1 is off.
  ASSERT_EQ(engine.Codes(), (std::vector<int>{3403, 3403, 3401}));
  EXPECT_EQ(engine.states[0].type, 1);
  EXPECT_EQ(engine.states[0].on, std::vector<int>{1});
  EXPECT_EQ(engine.states[0].off, std::vector<int>{2});
  EXPECT_EQ(engine.states[1].type, 2);
  EXPECT_EQ(engine.states[1].off, std::vector<int>{1});
  EXPECT_EQ(engine.states[2].track, 1);
  EXPECT_EQ(engine.states[2].value, 1);
  EXPECT_EQ(DCsqTrack::AnyTracksSoloed(&engine.sequence), 1);

  // Muting the soloed track clears its solo first.
  engine.states.clear();
  // The six codes are two complete rounds. The first three announce that the solo is gone, the
  // last three that the mute is set, ending in 3400. Once the solo is cleared, staff 2 and the
  // wave track are active again and the wave volume returns to 0.
  one->UpdateMuteState(1, 1);
  EXPECT_EQ(engine.Codes(), (std::vector<int>{3403, 3403, 3401, 3403, 3403, 3400}));
  EXPECT_EQ(one->IsSoloed(), 0);
  EXPECT_EQ(one->IsActive(), 0);
  EXPECT_EQ(two->IsActive(), 1);
  EXPECT_EQ(wave->IsActive(), 1);
  EXPECT_EQ(wave->GetDSParams().volume, 0);
  EXPECT_EQ(DCsqTrack::AnyTracksSoloed(&engine.sequence), 0);
  EXPECT_EQ(DCsqTrack::AnyTracksMuted(&engine.sequence), 1);

  // The same state again changes and announces nothing.
  engine.states.clear();
  one->UpdateMuteState(1, 1);
  EXPECT_TRUE(engine.states.empty());
  // Soloing a muted track clears its mute.
  one->UpdateSoloState(1, 1);
  EXPECT_EQ(one->IsMuted(), 0);
  EXPECT_EQ(two->IsActive(), 0);
}

// A staff that gets its transposition envelope while outside a performance
// keeps it and attaches it once it is in one.
TEST(TrackData, TranspositionEnvelopeAttachesWhenTheStaffJoins) {
  Engine engine;
  ECStaff* element = new ECStaff;
  auto* staff = dynamic_cast<DCsqStaff*>(element->GetData(0, 1));
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->GetTranspositionEnv(1), nullptr);
  // Its transposition filter is there from the start, without an envelope.
  auto* first = dynamic_cast<LCsqTranspose*>(staff->GetFilter(FilterTranspose, DCsqTrack::kAllVoices));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetEnvelope(), nullptr);

  // The element joins the tree before its data is given the engine. Only after both steps does the
  // test expect the envelope to hang below this staff.
  ASSERT_TRUE(engine.conductor->AddChild(element, 1));
  staff->SetSequence(&engine.sequence);
  ECEnvelope* envelope = staff->GetTranspositionEnv(0);
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->GetEnvelopeName(), CString("Transposition"));
  EXPECT_EQ(envelope->GetAncestor(55, 1), element);
  // The envelope is handed to the filter the staff has had from the start. The comparison with
  // first would fail if joining made a second transposition filter, which would leave two of them
  // on the same notes.
  auto* filter = dynamic_cast<LCsqTranspose*>(staff->GetFilter(FilterTranspose, 3));
  ASSERT_EQ(filter, first);
  EXPECT_EQ(filter->GetEnvelope(), envelope);
  EXPECT_EQ(staff->GetEnvelope(63, 0, 0, 0, 0), envelope);
  CTypedPtrList<MCEventList, ECBase*> list;
  EXPECT_EQ(staff->GetEnvelopes(list, 63, 0, 0), 1);

  // A staff made inside the performance attaches at once.
  DCsqStaff* inside = engine.Staff(2);
  ASSERT_NE(inside->GetTranspositionEnv(1), nullptr);
  EXPECT_EQ(inside->GetTranspositionEnv(1), inside->GetTranspositionEnv(0));
}

TEST(TrackData, FiltersOfVoicesAndTrack) {
  DCsqTrack track;
  auto* shared = new LCsqVelocity;
  auto* own = new LCsqTranspose;
  auto* trackWide = new LCsqTranspose;
  track.AddVoiceFilter(shared, DCsqTrack::kAllVoices);
  track.AddVoiceFilter(own, 2);
  track.AddVoiceFilter(nullptr, 2);
  LCsqVelocity stray;
  track.AddVoiceFilter(&stray, 9);  // no such voice: not taken
  track.AddTrackFilter(trackWide);
  // A filter of the voice itself wins over one of the whole track. Voice 2 therefore gets own,
  // while voice 1 has no transposition filter and falls back to trackWide.
  EXPECT_EQ(track.GetFilter(FilterTranspose, 2), own);
  EXPECT_EQ(track.GetFilter(FilterTranspose, 1), trackWide);
  EXPECT_EQ(track.GetFilter(FilterVelocity, 7), shared);
  EXPECT_EQ(track.GetFilter(FilterAccent, 0), nullptr);
  CTypedPtrList<CObList, LCBase*> list;
  // With 3 the list holds the two filters of voice 2, shared and own, and the track's one as well.
  // With 2 only a single filter is left. The list is emptied between the calls so that each count
  // stands alone.
  track.GetFilterList(list, 2, 3);
  EXPECT_EQ(list.GetCount(), 3);
  list.RemoveAll();
  track.GetFilterList(list, 2, 2);
  EXPECT_EQ(list.GetCount(), 1);
  // Removing a voice filter does not delete it: the test frees own afterwards. The lookup for
  // voice 2 then falls back to the track's filter.
  track.RemoveVoiceFilter(own, 2);
  EXPECT_EQ(track.GetFilter(FilterTranspose, 2), trackWide);
  delete own;
}

TEST(TrackData, TrackNameIsTheFirstNamingText) {
  Engine engine;
  DCsqStaff* staff = engine.Staff(1);
  ECBase* element = engine.conductor->GetTrack(1, 1, 0);
  EXPECT_EQ(staff->GetTrackName(), nullptr);
  ECText* plain = new ECText;
  ECText* instrument = new ECText;
  instrument->SetTextType(4);
  ECText* name = new ECText;
  name->SetTextType(3);
  // The three texts share time 0 and are added unsorted, so their order is that of the calls.
  // Plain is passed over for its type, and instrument is found before name, so position decides
  // between types 4 and 3.
  for (ECText* t : {plain, instrument, name}) {
    MCTime zero(0.0f);
    t->SetTime(&zero);
    ASSERT_TRUE(element->AddChild(t, 0));
  }
  EXPECT_EQ(staff->GetTrackName(), instrument);
}

// The current form: settings, voice maps and filters, a filter of all voices
// coming back as one object.
TEST(TrackArchive, StaffRoundTrip) {
  DCsqStaff staff;
  staff.SetTrackGain(0.5f);
  staff.SetTrackPan(-0.25f);
  staff.SetTrackTransposition(3.0f);
  staff.SetTrackChorus(0.125f);
  staff.SetTrackReverb(0.75f);
  staff.SetTrackModulation(1.0f);
  staff.GetVoiceMap(5)->SetDevice(2);
  staff.GetVoiceMap(5)->SetChannel(11);
  staff.AddVoiceFilter(new LCsqVelocity, DCsqTrack::kAllVoices);
  staff.AddTrackFilter(new LCsqMakeNoteOff);
  // Writing through the pointer stores the class along with the data, so the read below can build
  // a staff of the right type by itself. That object belongs to the test, which deletes it.
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &staff; });

  ActiveVersion active(4);
  DCsqStaff* read = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> read; }), 0u);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == staff);
  EXPECT_FLOAT_EQ(read->GetTrackChorus(), 0.125f);
  EXPECT_FLOAT_EQ(read->GetTrackReverb(), 0.75f);
  EXPECT_FLOAT_EQ(read->GetTrackModulation(), 1.0f);
  EXPECT_EQ(read->GetVoiceMap(5)->GetDevice(), 2u);
  EXPECT_EQ(read->GetVoiceMap(5)->GetChannel(), 11u);
  LCsqBase* velocity = read->GetFilter(FilterVelocity, 0);
  ASSERT_NE(velocity, nullptr);
  // Comparing pointers, not settings, shows that the filter was stored once and referred to by the
  // other voices. Eight equal copies would fail here.
  for (unsigned v = 1; v < 8; ++v) EXPECT_EQ(read->GetFilter(FilterVelocity, v), velocity);
  EXPECT_NE(read->GetFilter(FilterMakeNoteOff, 0), nullptr);
  // Reading gives the track its transposition filter.
  EXPECT_NE(read->GetFilter(FilterTranspose, 0), nullptr);
  delete read;
}

// A filter that a damaged document names in a second track's list is refused.
TEST(TrackArchive, FilterOfAnotherTrackIsRefused) {
  DCsqTrack a, b;
  auto* filter = new LCsqMakeNoteOff;
  a.AddTrackFilter(filter);
  b.AddTrackFilter(filter);
  // Both tracks must go into the same archive: the second list then holds a reference to the
  // filter object already written with the first, and reading that reference for another track
  // ends in badIndex.
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &a << &b; });
  // Taken out of b again so that only one of the two tracks still holds the filter when they are
  // destroyed.
  b.RemoveTrackFilter(filter);
  ActiveVersion active(4);
  EXPECT_EQ(ArchiveFailure([&] {
              LoadBytes(bytes, [&](CArchive& ar) {
                DCsqTrack *x = nullptr, *y = nullptr;
                ar >> x >> y;
              });
            }),
            CArchiveException::badIndex);
}

// Staves of documents before version 3 hold the old filter records: each
// voice takes its device and channel from the old voice map, and the four
// records are thrown away.
TEST(TrackArchive, OldStaffFormsTakeTheOldVoiceMap) {
  DeviceScope devices;
  const int outs = devices.MidiOuts();
  ASSERT_GE(outs, 2);
  for (int version = 0; version <= 2; ++version) {
    ByteWriter w;
    w.cls("DCsqStaff");  // class 1, object 2
    OldFilterPart(w);
    // Version 0 stores the transposition first, then the gain, and has no pan, which therefore
    // stays 0. Versions 1 and 2 begin with gain and pan, and version 2 puts one more number before
    // the transposition.
    if (version == 0) {
      w.u32((DWORD)-2).u16(0xABCD).u8(7).f32(0.75f);
    } else {
      w.f32(0.75f).f32(-0.5f);
      if (version == 2) w.u32(12345);
      w.u32((DWORD)-2).u16(0xABCD).u8(7);
    }
    // Reference 2 is the staff being read, so these old records point back at an object that is
    // not finished yet.
    w.cls("LCMidiVelocity").u8(1).u8(0).ref(2);
    w.cls("LCMidiVolume").u8(1).u8(0).ref(2);
    w.cls("LCMidiTranspose").u8(1).u8(0);
    w.cls("LCMidiVoiceMap").u8(1).u8(0);
    // Voice 3 names a device beyond those present and falls back to device 0. The others alternate
    // between 0 and 1, which is why two outputs are required. Voice 5, for instance, ends with
    // device 1 and channel 6.
    for (DWORD v = 0; v < 8; ++v) w.u32(v == 3 ? (DWORD)outs + 3 : v % 2).u32(v == 6 ? 16 : v + 1);

    ActiveVersion active(version);
    // The counter is not reset between versions, so the test looks for a rise of 4 in each pass.
    const int discarded = DCsqBase::GetDiscardedObjectCount();
    DCsqStaff* staff = nullptr;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { ar >> staff; }), 0u) << version;
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(DCsqBase::GetDiscardedObjectCount(), discarded + 4);
    EXPECT_FLOAT_EQ(staff->GetTrackTransposition(), -2.0f);
    EXPECT_FLOAT_EQ(staff->GetTrackGain(), 0.75f);
    EXPECT_FLOAT_EQ(staff->GetTrackPan(), version == 0 ? 0.0f : -0.5f);
    EXPECT_EQ(staff->IsActive(), 1);
    for (unsigned v = 0; v < 8; ++v) {
      EXPECT_EQ(staff->GetVoiceMap(v)->GetDevice(), v == 3 ? 0u : v % 2) << version << " voice " << v;
      // Channel 16 of the old record is not a channel: the voice keeps 0.
      EXPECT_EQ(staff->GetVoiceMap(v)->GetChannel(), v == 6 ? 0u : v + 1) << version << " voice " << v;
    }
    delete staff;
  }
}

// Wave tracks: versions 0 and 1 hold the track form only; later ones the
// sound, which is kept within the sound buffer's ranges.
TEST(TrackArchive, WaveTrackForms) {
  {
    ActiveVersion active(1);
    ByteWriter w;
    w.cls("DCsqWaveTrack");
    OldFilterPart(w).f32(2.0f).f32(0.25f);
    DCsqWaveTrack* wave = nullptr;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { ar >> wave; }), 0u);
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->GetTrackGain(), 2.0f);
    EXPECT_FLOAT_EQ(wave->GetTrackPan(), 0.25f);
    delete wave;
  }
  {
    ActiveVersion active(2);
    ByteWriter w;
    w.cls("DCsqWaveTrack");
    OldFilterPart(w).f32(-1.0f).f32(9.0f).u32(0);
    // The stored sound counts, not one worked out from the settings: a frequency of 0.5 would give
    // 5000, yet the record's -30000 is taken and limited to -10000. Pan 20000 and volume 500 are
    // cut to 10000 and 0.
    w.f32(0.5f).u32(20000).u32(500).u32((DWORD)-30000);
    DCsqWaveTrack* wave = nullptr;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { ar >> wave; }), 0u);
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->GetTrackGain(), 0.0f);
    EXPECT_FLOAT_EQ(wave->GetTrackPan(), 1.0f);
    EXPECT_FLOAT_EQ(wave->GetTrackFrequency(), 0.5f);
    EXPECT_EQ(wave->GetDSParams().pan, 10000);
    EXPECT_EQ(wave->GetDSParams().volume, 0);
    EXPECT_EQ(wave->GetDSParams().frequency, -10000);
    delete wave;
  }
  DCsqWaveTrack wave;
  wave.SetTrackPan(0.5f);
  wave.SetTrackFrequency(-0.25f);
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &wave; });
  ActiveVersion active(4);
  DCsqWaveTrack* read = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> read; }), 0u);
  ASSERT_NE(read, nullptr);
  EXPECT_FLOAT_EQ(read->GetTrackPan(), 0.5f);
  EXPECT_EQ(read->GetDSParams().pan, 5000);
  EXPECT_EQ(read->GetDSParams().frequency, -2500);
  delete read;
}

// Settings a document holds outside their ranges are kept within them.
TEST(TrackArchive, SettingsReadAreLimited) {
  ActiveVersion active(4);
  ByteWriter w;
  w.cls("DCsqTrack").u32(0).u32(8).null();
  // In order these are gain, pan, transposition, chorus, reverb and modulation. Gain -4 becomes 0,
  // 1e30 as transposition becomes 127, chorus 3 becomes 1, reverb -2 becomes 0, and both NaN
  // values become 0.
  w.f32(-4.0f).f32(kNaN).f32(1e30f).f32(3.0f).f32(-2.0f).f32(kNaN);
  for (int v = 0; v < 8; ++v) w.u16(0).u8(0).u8(0);
  w.u16(0);
  DCsqTrack* track = nullptr;
  EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { ar >> track; }), 0u);
  ASSERT_NE(track, nullptr);
  EXPECT_FLOAT_EQ(track->GetTrackGain(), 0.0f);
  EXPECT_FLOAT_EQ(track->GetTrackPan(), 0.0f);
  EXPECT_FLOAT_EQ(track->GetTrackTransposition(), 127.0f);
  EXPECT_FLOAT_EQ(track->GetTrackChorus(), 1.0f);
  EXPECT_FLOAT_EQ(track->GetTrackReverb(), 0.0f);
  EXPECT_FLOAT_EQ(track->GetTrackModulation(), 0.0f);
  delete track;
}

// The conductor staff's data knows its meter and tempo envelopes only.
TEST(TrackData, ConductorStaffEnvelopes) {
  Engine engine;
  ECConductorStaff* element = engine.conductor->GetConductorStaff();
  ASSERT_NE(element, nullptr);
  auto* data = dynamic_cast<DCsqConductorStaff*>(element->GetData(0, 1));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetTrackType(), DCsqTrack::kConductorStaff);
  EXPECT_EQ(data->GetEnvelope(58, 0, 0, 0, 0), static_cast<ECEnvelope*>(element->GetTempoEnv()));
  EXPECT_EQ(data->GetEnvelope(34, 0, 0, 0, 0), static_cast<ECEnvelope*>(element->GetMeterEnv()));
  EXPECT_EQ(data->GetEnvelope(19, 1, 0, 7, 0), nullptr);
  CTypedPtrList<MCEventList, ECBase*> list;
  // The comparison with the tempo envelope above would also hold if both sides were null. This
  // check rules that out before the list is expected to hold one entry.
  ASSERT_NE(element->GetTempoEnv(), nullptr);
  EXPECT_EQ(data->GetEnvelopes(list, 58, 0, 0), 1);
  EXPECT_EQ(data->GetEnvelopes(list, 19, 0, 0), 0);
}

}  // namespace track_test
