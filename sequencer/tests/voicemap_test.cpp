// Voice maps, and the conflict manager's view of the voices of a performance.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "kernwood/states/Preferences.h"
#include "seq_fixtures.h"
#include "sequencer/MCVoiceMap.h"

namespace voicemap_test {

using namespace seqtest;

namespace {

// The voice's map is used unchecked, so the staff must already have one for that voice number.
// Device and channel are set separately, and both have to match a query for the voice to be
// listed.
void Map(DCsqStaff* staff, unsigned voice, unsigned device, unsigned channel) {
  staff->GetVoiceMap(voice)->SetDevice(device);
  staff->GetVoiceMap(voice)->SetChannel(channel);
}

// Keeps the list's order. A null list gives an empty vector, so tests that need to tell null from
// empty compare the pointer itself.
std::vector<WORD> Words(MCVoiceTrackList* list) {
  std::vector<WORD> out;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos).GetValue());
  return out;
}

}  // namespace

TEST(VoiceMap, ValuesAndStoredForm) {
  MCVoiceMap map;
  EXPECT_EQ(map.GetDevice(), 0u);
  EXPECT_EQ(map.GetChannel(), 0u);
  map.SetChannel(15);
  // Channels run from 0 to 15; 16 is refused and the 15 set before it stays.
  map.SetChannel(16);
  EXPECT_EQ(map.GetChannel(), 15u);
  map.SetDevice(0x1FF);
  EXPECT_EQ(map.GetDevice(), 0xFFu);
  map.SetDevice(2);
  // The stored form is two bytes, the device first and then the channel.
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { map.Serialize(ar); }), (Bytes{2, 15}));
  MCVoiceMap read;
  EXPECT_EQ(LoadBytes(Bytes{4, 9}, [&](CArchive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.GetDevice(), 4u);
  EXPECT_EQ(read.GetChannel(), 9u);
  MCVoiceMap copy(read);
  EXPECT_TRUE(copy == read);
}

class Conflicts : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the engine lives entirely within
  // the lifetime of the profile and the devices.
  ProfileFolder profile;
  DeviceScope devices;
  Engine engine;
};

TEST_F(Conflicts, VoicesSharingADeviceAndChannel) {
  DCsqStaff* one = engine.Staff(1);
  DCsqStaff* two = engine.Staff(2);
  for (unsigned v = 0; v < 8; ++v) Map(one, v, 0, 5);
  Map(two, 0, 0, 3);
  Map(two, 1, 0, 3);
  // Same channel but another device: these six voices must not appear in the queries for device 0.
  for (unsigned v = 2; v < 8; ++v) Map(two, v, 1, 3);
  MCConflictMgr manager(&engine.sequence);
  EXPECT_EQ(Words(manager.CheckConflicts(0, 3, 0)),
            (std::vector<WORD>{MCVoiceTrack(0, 2).GetValue(), MCVoiceTrack(1, 2).GetValue()}));
  EXPECT_EQ(Words(manager.CheckConflicts(0, 5, 0)).size(), 8u);
  EXPECT_EQ(manager.CheckConflicts(0, 4, 0), nullptr);  // nobody there
  // 16 and -1 lie just outside the channel range, and MidiOuts() is one past the last device
  // index.
  EXPECT_EQ(manager.CheckConflicts(0, 16, 0), nullptr);
  EXPECT_EQ(manager.CheckConflicts(0, -1, 0), nullptr);
  EXPECT_EQ(manager.CheckConflicts(devices.MidiOuts(), 3, 0), nullptr);
  // Each query sees the voice maps as they are then.
  Map(two, 1, 0, 4);
  // One voice is enough for a list: the result names every voice found there, not only those that
  // clash.
  EXPECT_EQ(Words(manager.CheckConflicts(0, 3, 0)), std::vector<WORD>{MCVoiceTrack(0, 2).GetValue()});
  EXPECT_EQ(Words(manager.CheckConflicts(0, 4, 0)), std::vector<WORD>{MCVoiceTrack(1, 2).GetValue()});
  // A voice on a device this machine lacks is left out.
  Map(two, 0, (unsigned)devices.MidiOuts(), 3);
  EXPECT_EQ(manager.CheckConflicts(0, 3, 0), nullptr);
}

TEST_F(Conflicts, NextAvailableDeviceAndChannel) {
  // The second table expects the search to move on to device 1.
  ASSERT_GE(devices.MidiOuts(), 2);
  DCsqStaff* one = engine.Staff(1);
  DCsqStaff* two = engine.Staff(2);
  // Device 0: channels 0 to 8 taken.
  for (unsigned v = 0; v < 8; ++v) Map(one, v, 0, v);
  for (unsigned v = 0; v < 8; ++v) Map(two, v, 0, 8);
  MCConflictMgr manager(&engine.sequence);
  struct Case {
    // As the results show, 1 passes over channel 9 and 4 keeps the search on the default device; 5
    // combines both.
    unsigned long flags;
    int result, device, channel;
  } first[] = {{0, 1, 0, 9}, {1, 1, 0, 10}, {4, 1, 0, 9}, {5, 1, 0, 10}};
  for (const Case& c : first) {
    int device = -1, channel = -1;
    EXPECT_EQ(manager.GetNextAvailable(device, channel, c.flags), c.result) << c.flags;
    EXPECT_EQ(device, c.device) << c.flags;
    EXPECT_EQ(channel, c.channel) << c.flags;
  }
  // Every channel of device 0 but 9 taken.
  Map(two, 1, 0, 10);
  Map(two, 2, 0, 11);
  Map(two, 3, 0, 12);
  Map(two, 4, 0, 13);
  Map(two, 5, 0, 14);
  Map(two, 6, 0, 15);
  // Channel 9 is the only one free on device 0. Flag 1 skips it and lands on device 1, channel 0;
  // with 5 the search may not leave device 0, so it fails and sets both numbers to 0.
  Case second[] = {{0, 1, 0, 9}, {1, 1, 1, 0}, {5, 0, 0, 0}, {4, 1, 0, 9}};
  for (const Case& c : second) {
    int device = -1, channel = -1;
    EXPECT_EQ(manager.GetNextAvailable(device, channel, c.flags), c.result) << c.flags;
    EXPECT_EQ(device, c.device) << c.flags;
    EXPECT_EQ(channel, c.channel) << c.flags;
  }
  // The default device comes from the preferences; one the machine lacks
  // gives nothing and leaves both numbers alone.
  SaveIntPreference("Sequencer\\Midi\\Play", "Default Device", 1);
  int device = -1, channel = -1;
  // The flags that just failed on device 0 now succeed, with the same manager, so the preference
  // is not fixed when the manager is built.
  EXPECT_EQ(manager.GetNextAvailable(device, channel, 5), 1);
  EXPECT_EQ(device, 1);
  EXPECT_EQ(channel, 0);
  SaveIntPreference("Sequencer\\Midi\\Play", "Default Device", devices.MidiOuts());
  // Starting from 7 tells untouched numbers from the zeros that a full device gives.
  device = channel = 7;
  EXPECT_EQ(manager.GetNextAvailable(device, channel, 4), 0);
  EXPECT_EQ(device, 7);
  EXPECT_EQ(channel, 7);
}

// With no DeviceScope, the search fails and overwrites both 3s with 0.
TEST(ConflictsWithoutDevices, NothingIsFree) {
  Engine engine;
  engine.Staff(1);
  MCConflictMgr manager(&engine.sequence);
  int device = 3, channel = 3;
  EXPECT_EQ(manager.GetNextAvailable(device, channel, 1), 0);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(manager.CheckConflicts(0, 0, 0), nullptr);
  // A manager built without a sequence answers a query with null.
  MCConflictMgr empty;
  EXPECT_EQ(empty.CheckConflicts(0, 0, 0), nullptr);
}

}  // namespace voicemap_test
