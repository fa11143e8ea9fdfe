// The MIDI filter records of older documents: read in their stored forms.
#include <gtest/gtest.h>

#include "seq_fixtures.h"
#include "sequencer/LCMidiFilter.h"

namespace legacy_filters_test {

using namespace seqtest;

namespace {

CObject* ReadOne(const Bytes& bytes, ULONGLONG* left = nullptr) {
  CObject* object = nullptr;
  ULONGLONG rest = LoadBytes(bytes, [&](CArchive& ar) { object = ar.ReadObject(nullptr); });
  if (left) *left = rest;
  return object;
}

}  // namespace

// A voice map keeps devices this machine has and puts others on the default
// device; channels stay as stored.
TEST(LegacyFilters, VoiceMapDevicesAgainstTheMachine) {
  DeviceScope devices;
  const int outs = devices.MidiOuts();
  ASSERT_GE(outs, 2);
  ByteWriter w;
  w.cls("LCMidiVoiceMap").u8(1).u8(0);
  const DWORD stored[8][2] = {
      {1, 3}, {(DWORD)outs, 4}, {(DWORD)outs + 4, 5}, {0, 9}, {(DWORD)outs - 1, 15}, {0xFFFFFFFF, 2}, {0, 0}, {1, 1}};
  for (auto& pair : stored) w.u32(pair[0]).u32(pair[1]);
  ULONGLONG left = 99;
  CObject* object = ReadOne(w.get(), &left);
  EXPECT_EQ(left, 0u);
  auto* map = dynamic_cast<LCMidiVoiceMap*>(object);
  ASSERT_NE(map, nullptr);
  const unsigned expectDevice[8] = {1, 0, 0, 0, (unsigned)outs - 1, 0, 0, 1};
  for (unsigned v = 0; v < 8; ++v) {
    EXPECT_EQ(map->GetVoiceDevice(v), expectDevice[v]) << v;
    EXPECT_EQ(map->GetVoiceChannel(v), stored[v][1]) << v;
  }
  EXPECT_EQ(map->AllVoiceMapsEqual(), 0);
  EXPECT_EQ(map->GetVoiceDevice(8), 0u);  // no ninth voice
  map->SetVoiceDevChan(9, 5, 5);          // ignored
  for (unsigned v = 0; v < 8; ++v) map->SetVoiceDevChan(v, 2, 7);
  EXPECT_EQ(map->AllVoiceMapsEqual(), 1);
  delete object;
}

// The accent record of a version-0 document written with the first form of
// the class stops after the two base bytes; every later form has the factors.
TEST(LegacyFilters, AccentRecordFormsByVersionAndSchema) {
  struct Case {
    int version;
    unsigned schema;
    bool full;
  } cases[] = {{0, 1, false}, {0, 2, true}, {1, 1, true}, {2, 2, true}};
  for (const Case& c : cases) {
    ActiveVersion active(c.version);
    ByteWriter w;
    w.cls("LCMidiAccent", c.schema).u8(0).u8(3);
    if (c.full) w.u8(1).f32(0.5f).f32(1.5f).f32(1.25f);
    ULONGLONG left = 99;
    auto* accent = dynamic_cast<LCMidiAccent*>(ReadOne(w.get(), &left));
    ASSERT_NE(accent, nullptr);
    EXPECT_EQ(left, 0u) << c.version << "/" << c.schema;
    EXPECT_EQ(accent->IsEnabled(), 0);
    EXPECT_EQ(accent->GetPriority(), 3);
    EXPECT_FLOAT_EQ(accent->GetDurationChange(), c.full ? 0.5f : -1.0f);
    EXPECT_FLOAT_EQ(accent->GetVelocityOnChange(), c.full ? 1.5f : -1.0f);
    EXPECT_EQ(accent->ProcessesNotesOff(), c.full ? 1 : 0);
    delete accent;
  }
}

// Velocity and volume records refer to the staff data that holds them; a
// transposition record is only its base bytes. Each writes what it reads.
TEST(LegacyFilters, RecordsRoundTrip) {
  LCMidiVelocity velocity;
  velocity.SetEnabled(0);
  LCMidiVolume volume;
  LCMidiTranspose transpose;
  transpose.SetPriority(4);
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &velocity << &volume << &transpose; });
  ByteWriter expected;
  expected.cls("LCMidiVelocity").u8(0).u8(0).null();
  expected.cls("LCMidiVolume").u8(1).u8(0).null();
  expected.cls("LCMidiTranspose").u8(1).u8(4);
  EXPECT_EQ(bytes, expected.get());
  CObject* read[3] = {};
  EXPECT_EQ(LoadBytes(bytes,
                      [&](CArchive& ar) {
                        for (CObject*& o : read) o = ar.ReadObject(nullptr);
                      }),
            0u);
  ASSERT_NE(dynamic_cast<LCMidiVelocity*>(read[0]), nullptr);
  EXPECT_TRUE(*static_cast<LCMidiVelocity*>(read[0]) == velocity);
  EXPECT_EQ(static_cast<LCMidiVolume*>(read[1])->GetStaffData(), nullptr);
  EXPECT_EQ(static_cast<LCMidiTranspose*>(read[2])->GetPriority(), 4);
  EXPECT_TRUE(static_cast<LCMidiTranspose*>(read[2])->GetEndTime() == MCTime::TimeMax());
  for (CObject* o : read) delete o;
}

// Velocities keep seven bits; without a lasting dynamic both follow each other.
TEST(LegacyFilters, VelocityRecordValues) {
  LCMidiVelocity v;
  v.SetInitialVelocity(200);
  EXPECT_EQ(v.GetInitialVelocity(), 200 & 0x7F);
  EXPECT_EQ(v.GetFinalVelocity(), 200 & 0x7F);
  v.SetDynamicType(10);  // a crescendo lasts
  v.SetFinalVelocity(100);
  EXPECT_EQ(v.GetFinalVelocity(), 100);
  EXPECT_EQ(v.GetInitialVelocity(), 200 & 0x7F);
}

// A truncated record throws instead of reading past its data.
TEST(LegacyFilters, TruncatedVoiceMapFails) {
  ByteWriter w;
  w.cls("LCMidiVoiceMap").u8(1).u8(0).u32(0).u32(1).u32(0);
  EXPECT_EQ(ArchiveFailure([&] { delete ReadOne(w.get()); }), CArchiveException::endOfFile);
}

}  // namespace legacy_filters_test
