// CD audio objects: what happens on this machine without a disc, and the
// database and play order with a scripted drive.
#include "kelvane/cd.h"
#include "kv_fixture.h"
#include "platform/cdaudio.h"

namespace {

// One scripted disc: playing is recorded in plays instead of heard, and doorWorks decides what a
// door call reports.
struct FakeDrive {
  bool present = true;
  PfCdMode mode = PF_CD_STOPPED;
  bool firstIsData = false;
  bool doorWorks = true;
  std::vector<int> seconds = {125, 61, 300};  // track lengths
  std::vector<std::string> plays;
};
// Global because the callbacks in kFake are plain function pointers and can capture nothing; a
// test changes these fields and the next call into the back end sees them.
FakeDrive drive;

// The fixed disc id becomes the section name abc123 in cdplayer.ini, which the tests below read
// and write.
const PfCdBackend kFake = {
    [] { return true; },
    [] {},
    [] { return drive.present ? drive.mode : PF_CD_NOT_READY; },
    [] { return drive.present; },
    [] { return drive.present ? (int)drive.seconds.size() : 0; },
    [] { return (uint32_t)0xabc123; },
    [](int t, PfCdMsf* len) {
      // Tracks count from 1. The default 125 seconds come out as 2:05 plus 40 frames, so lengths
      // carry a part below a second.
      if (t < 1 || t > (int)drive.seconds.size()) return false;
      *len = PfCdMsf{drive.seconds[(size_t)t - 1] / 60, drive.seconds[(size_t)t - 1] % 60, 40};
      return true;
    },
    [](int t) { return !(t == 1 && drive.firstIsData); },
    [](int ft, PfCdMsf f, int tt, PfCdMsf to) {
      // Written as track:minutes:seconds for start and end, with the frames left out.
      drive.plays.push_back(std::to_string(ft) + ":" + std::to_string(f.minutes) + ":" + std::to_string(f.seconds) +
                            " " + std::to_string(tt) + ":" + std::to_string(to.minutes) + ":" +
                            std::to_string(to.seconds));
      return true;
    },
    [] { return true; },
    [](bool) { return drive.doorWorks; },
};

class Cd : public KvTest {
 protected:
  // The CD objects are emptied while the scripted back end is still in place; nullptr then takes
  // it out, so the next test does not inherit it.
  void TearDown() override {
    obj_EmptyCD(0, 0);
    PfCdSetBackend(nullptr);
    KvTest::TearDown();
  }
  void Scripted() {
    drive = FakeDrive{};
    PfCdSetBackend(&kFake);
  }
  HWND owner = (HWND)(uintptr_t)0x77;
};

TEST_F(Cd, WithoutADiscNothingIsLoadedAndEachCallSaysSo) {
  // This machine has no drive: the built-in back end reports no disc.
  obj_InitCD();
  EXPECT_EQ(obj_LoadCD(owner), 0);
  EXPECT_EQ(obj_GetCDCount(), 0);
  EXPECT_EQ(obj_GetCDPlayCount(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "There is no audio CD in the drive.");
  boxes.clear();
  // No track is loaded, so the record is made by hand; playing it must still end in one message
  // and 0.
  CdTrackObject r{};
  r.track = 1;
  EXPECT_EQ(obj_PlayCD(owner, &r, 0), 0);
  EXPECT_EQ(boxes.size(), 1u);
  int state = -1;
  boxes.clear();
  EXPECT_EQ(obj_SetCDDoor(owner, &state), 0);  // no drive to close
  EXPECT_EQ(state, 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(obj_StopCD(0, 1, 0), 1);
  EXPECT_EQ(obj_Xlate_Index(0), -1);
  EXPECT_EQ(obj_GetCD(0, 0), nullptr);
  EXPECT_EQ(obj_GetCDPlayObject()->count, 0);
  // Drives and discs are told apart by the boxes' texts.
  PfCdSetBackend(&kFake);
  drive = FakeDrive{};
  drive.present = false;
  boxes.clear();
  obj_LoadCD(owner);
  obj_PlayCD(owner, &r, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, boxes[1].text);  // both "no disc"
}

TEST_F(Cd, TracksTitlesAndTheDefaultOrder) {
  Scripted();
  drive.firstIsData = true;
  obj_LoadCD(owner);
  ASSERT_EQ(obj_GetCDCount(), 2);  // the data track is left out
  // Object index 0 is disc track 2, as track 1 is data; the title follows the disc's number, not
  // the index.
  CdTrackObject* t = obj_GetCD(0, 0);
  EXPECT_EQ(t->track, 2);
  EXPECT_STREQ(t->title, "Track 2");
  // Track 2 lasts 61 seconds and 40 frames: 610 tenths, the frames not counted.
  EXPECT_EQ(t->lengthTenths, 1 * 600 + 1 * 10);
  EXPECT_EQ(obj_GetCDPlayCount(), 2);
  EXPECT_EQ(obj_Xlate_Index(1), 1);
  EXPECT_EQ(obj_Xlate_Index(2), -1);
  EXPECT_EQ(obj_Xlate_Index(-1), -1);
  // A new disc is entered in the database.
  char b[64];
  GetPrivateProfileString("abc123", "numtracks", "", b, sizeof b, "cdplayer.ini");
  EXPECT_STREQ(b, "2");
  GetPrivateProfileString("abc123", "EntryType", "", b, sizeof b, "cdplayer.ini");
  EXPECT_STREQ(b, "1");
  // Owners: found only by their own window, and never changed by a lookup.
  t->owner = 0x55;
  // Mode 2 searches by owner while mode 0 takes an index; the miss with 0x56 must not claim a free
  // track, hence the last check.
  EXPECT_EQ(obj_GetCD(2, 0x55), t);
  EXPECT_EQ(obj_GetCD(2, 0x56), nullptr);
  EXPECT_EQ(obj_GetCD(0, 1)->owner, 0u);
}

// Tracks are found by their title exactly as it stands.
TEST_F(Cd, TracksAreMatchedByTitle) {
  Scripted();
  obj_LoadCD(owner);
  ASSERT_EQ(obj_GetCDCount(), 3);
  char second[] = "Track 2", upper[] = "TRACK 2", none[] = "Track 9";
  // The result is the zero-based index, so the second of three tracks gives 1.
  EXPECT_EQ(obj_MatchName(OBJ_KIND_CD, second), 1);
  EXPECT_STREQ(second, "Track 2");  // not upper-cased
  EXPECT_EQ(obj_MatchName(OBJ_KIND_CD, upper), -1);
  EXPECT_EQ(obj_MatchName(OBJ_KIND_CD, none), -1);
  EXPECT_EQ(obj_MatchName(3, second), -1);
  EXPECT_EQ(obj_MatchName(OBJ_KIND_CD, nullptr), -1);
}

TEST_F(Cd, StoredOrdersAreChecked) {
  Scripted();
  struct Case {
    const char *numplay, *order;
    std::vector<int> want;
  } cases[] = {
      {"3", "2 0 1", {2, 0, 1}},
      {"2", "2 0 1", {2, 0}},
      {"5", "1 7 -1 x 0 99999999999", {1, 0}},  // unknown tracks dropped
      {"4", "9 9 9 9", {0, 1, 2}},              // nothing usable: the tracks in order
      {"2", "X", {0, 1, 2}},
      {"0", "1", {0, 1, 2}},
      {"99999999", "2", {2}},
  };
  // Each case is stored before the disc is loaded again, so the load picks it up. A numplay of 2
  // cuts "2 0 1" to 2, 0, and one larger than the list adds nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    WritePrivateProfileString("abc123", "numtracks", "3", "cdplayer.ini");
    WritePrivateProfileString("abc123", "numplay", c.numplay, "cdplayer.ini");
    WritePrivateProfileString("abc123", "order", c.order, "cdplayer.ini");
    // Title keys count from 0, so key 1 names the second track.
    WritePrivateProfileString("abc123", "1", "Second song", "cdplayer.ini");
    obj_LoadCD(owner);
    ASSERT_EQ(obj_GetCDCount(), 3);
    std::vector<int> got;
    for (int i = 0; i < obj_GetCDPlayCount(); ++i) got.push_back(obj_Xlate_Index(i));
    EXPECT_EQ(got, c.want);
    CdPlayObject* p = obj_GetCDPlayObject();
    ASSERT_EQ(p->count, (int)c.want.size());
    EXPECT_EQ(std::vector<int>(p->entries, p->entries + p->count), c.want);
    EXPECT_STREQ(obj_GetCD(0, 1)->title, "Second song");
  }
  // Saving writes the order back as read.
  obj_SaveCD();
  char b[64];
  GetPrivateProfileString("abc123", "order", "", b, sizeof b, "cdplayer.ini");
  // The last case is what remains: order 2 alone, so numplay is saved as 1 and not as the 99999999
  // it was read from.
  EXPECT_STREQ(b, "2");
  GetPrivateProfileString("abc123", "numplay", "", b, sizeof b, "cdplayer.ini");
  EXPECT_STREQ(b, "1");
}

TEST_F(Cd, PlayingAndTheDoor) {
  Scripted();
  obj_LoadCD(owner);
  CdTrackObject* t = obj_GetCD(0, 2);
  drive.plays.clear();
  // Starting 70 seconds in gives 1:10, and the end is the track's own 300 seconds, 5:00.
  EXPECT_EQ(obj_PlayCD(owner, t, 70), 1);
  ASSERT_EQ(drive.plays.size(), 1u);
  EXPECT_EQ(drive.plays[0], "3:1:10 3:5:0");
  drive.mode = PF_CD_PLAYING;
  boxes.clear();
  EXPECT_EQ(obj_PlayCD(owner, t, 0), 0);  // not stopped
  EXPECT_EQ(boxes.size(), 1u);
  int state = -1;
  drive.mode = PF_CD_STOPPED;
  EXPECT_EQ(obj_SetCDDoor(owner, &state), 1);
  EXPECT_EQ(state, 1);
  drive.mode = PF_CD_DOOR_OPEN;
  EXPECT_EQ(obj_SetCDDoor(owner, &state), 0);  // open already
}

}  // namespace
