/*
 * Pins down the byte layout of wave records, the table of open waves, the notices sent to
 * registered windows and the conversions between samples and time. The record and unit tests work
 * on local values or a window of their own, while the Table tests run on KvTest and so start with
 * an initialised library and a private profile. Table tests change the state through the obj_
 * calls, then read it back through obj_GetWave and the counts. Notices arrive in NoticeProc, which
 * gathers them in g_notices; a test clears that list before each step it measures.
 */
#include "kv_fixture.h"

namespace {

TEST(Records, LayoutsMatchTheByteFixture) {
  // A record as the other programs of the family lay it out, byte by byte.
  unsigned char raw[680] = {};
  // Writes by shifting, low byte first, so the bytes do not depend on the machine: 0x00010004
  // becomes 04 00 01 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) raw[at + i] = (unsigned char)(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    raw[at] = (unsigned char)v;
    raw[at + 1] = (unsigned char)(v >> 8);
  };
  put32(0, 7);
  put16(4, 2);
  put32(8, 0x00010004);
  // Copied without a terminator; the zero-filled array ends the text. The name fields lie 262
  // bytes apart: 12 + 262 = 274, and 274 + 262 = 536 is the next field.
  std::memcpy(raw + 12, "C:\\A.WAV", 8);
  std::memcpy(raw + 274, "C:\\TMP\\SM000001.WAV", 19);
  put32(536, 1);
  std::memcpy(raw + 540, "intro", 5);
  put16(576, 2);
  put32(580, 100);
  // All ones must read back as -1, which shows that marker positions are signed.
  put32(584, 0xFFFFFFFF);
  put16(644, 1);
  put16(646, 2);
  put32(648, 22050);
  put32(652, 88200);
  put16(656, 4);
  put16(658, 16);
  put32(660, 44);
  put32(664, 32767);
  put32(668, 0);
  put32(672, 1000);
  put32(676, 1);
  WaveObject w;
  // Copied and not cast, since a byte array need not have the record's alignment. The record must
  // not be larger than the array.
  std::memcpy(&w, raw, sizeof w);
  EXPECT_EQ(w.id, 7);
  EXPECT_EQ(w.transport, 2);
  EXPECT_EQ(KvFieldToHandle(w.owner), (HWND)(uintptr_t)0x10004);
  EXPECT_STREQ(w.displayName, "C:\\A.WAV");
  EXPECT_STREQ(w.workName, "C:\\TMP\\SM000001.WAV");
  EXPECT_EQ(w.modified, 1);
  EXPECT_STREQ(w.alias, "intro");
  EXPECT_EQ(w.markers.count, 2);
  EXPECT_EQ(w.markers.position[0], 100);
  EXPECT_EQ(w.markers.position[1], -1);
  EXPECT_EQ(w.format.formatTag, 1);
  EXPECT_EQ(w.format.channels, 2);
  EXPECT_EQ(w.format.samplesPerSec, 22050u);
  EXPECT_EQ(w.format.avgBytesPerSec, 88200u);
  EXPECT_EQ(w.format.blockAlign, 4);
  EXPECT_EQ(w.format.bitsPerSample, 16);
  EXPECT_EQ(w.format.dataOffset, 44u);
  EXPECT_EQ(w.format.maxSample, 32767u);
  EXPECT_EQ(w.format.dataLength, 1000u);
  EXPECT_EQ(w.clipboardValid, 1);
}

TEST(Records, WindowHandlesFitTheirThirtyTwoBitField) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "KvHandleFit";
  RegisterClass(&wc);
  // Uses a handle from a real window, because a made-up small number would fit 32 bits anyway.
  HWND w = CreateWindow("KvHandleFit", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(KvFieldToHandle(KvHandleToField(w)), w);
  DestroyWindow(w);
}

using Table = KvTest;

// The first argument of obj_GetWave chooses the key: 0 for index, 1 for id, 2 for owner. Another
// value, or a key that matches nothing, gives null.
TEST_F(Table, LookupsByIndexIdAndOwnerAndRemoval) {
  ASSERT_EQ(obj_GetWaveCount(), 0);
  EXPECT_EQ(obj_GetWave(0, 0), nullptr);
  EXPECT_EQ(obj_NewWave(nullptr), 0);
  EXPECT_EQ(obj_NewWave(nullptr), 1);
  EXPECT_EQ(obj_NewWave(nullptr), 2);
  int32_t ids[3];
  for (int i = 0; i < 3; ++i) ids[i] = obj_GetWave(0, i)->id;
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[2], 3);
  EXPECT_EQ(obj_GetWave(0, 3), nullptr);
  EXPECT_EQ(obj_GetWave(0, -1), nullptr);
  EXPECT_EQ(obj_GetWave(3, 1), nullptr);
  obj_GetWave(0, 2)->owner = 0x10010;
  EXPECT_EQ(obj_GetWave(2, 0x10010)->id, ids[2]);
  // Removing the first wave moves the others down one index while their ids stay, so an index held
  // across a removal may name another wave.
  EXPECT_EQ(obj_EmptyWave(0, 0), 0);
  EXPECT_EQ(obj_GetWaveCount(), 2);
  EXPECT_EQ(obj_GetWave(0, 0)->id, ids[1]);
  EXPECT_EQ(obj_GetWave(1, ids[1])->id, ids[1]);
  EXPECT_EQ(obj_GetWave(1, ids[2])->id, ids[2]);
  EXPECT_EQ(obj_GetWave(1, ids[0]), nullptr);
  // An unknown id also returns 0, so the result does not tell whether a wave was removed. The next
  // new wave getting index 2 shows that both were still there.
  EXPECT_EQ(obj_EmptyWave(1, 999), 0);
  EXPECT_EQ(obj_NewWave(nullptr), 2);
  EXPECT_EQ(obj_GetWave(0, 2)->id, 4);  // ids keep counting
}

TEST_F(Table, NewWavesTakeTheProfileFormatClamped) {
  // Out-of-range values are pulled in: 5 channels become 2, 500 samples a second become 1000 and
  // 12 bits become 8. That gives 2 bytes a frame and 2000 a second.
  WritePrivateProfileString("Wave", "Channels", "5", LV_PROFILE);
  WritePrivateProfileString("Wave", "SamplesPerSec", "500", LV_PROFILE);
  WritePrivateProfileString("Wave", "BitsPerSample", "12", LV_PROFILE);
  WaveDataBlock b = {};
  b.dataLength = 77;
  // Zero arguments ask for the profile's values, and the result is the bits per sample. The data
  // length of 77 must survive the call.
  EXPECT_EQ(obj_FillWaveDataBlock(&b, 0, 0, 0), 8);
  EXPECT_EQ(b.channels, 2);
  EXPECT_EQ(b.samplesPerSec, 1000u);
  EXPECT_EQ(b.blockAlign, 2);
  EXPECT_EQ(b.avgBytesPerSec, 2000u);
  EXPECT_EQ(b.maxSample, 127u);
  EXPECT_EQ(b.zeroLevel, 128u);
  EXPECT_EQ(b.dataLength, 77u);
  // Values that cannot be used fall back to 1 channel, 11025 samples a second and 8 bits.
  WritePrivateProfileString("Wave", "Channels", "0", LV_PROFILE);
  WritePrivateProfileString("Wave", "SamplesPerSec", "fast", LV_PROFILE);
  WritePrivateProfileString("Wave", "BitsPerSample", "99999999999", LV_PROFILE);
  obj_FillWaveDataBlock(&b, 0, 0, 0);
  EXPECT_EQ(b.channels, 1);
  EXPECT_EQ(b.samplesPerSec, 11025u);
  EXPECT_EQ(b.bitsPerSample, 8);
  // Nonzero arguments win over the profile: 44100 * 2 channels * 2 bytes = 176400.
  EXPECT_EQ(obj_FillWaveDataBlock(&b, 44100, 2, 16), 16);
  EXPECT_EQ(b.avgBytesPerSec, 176400u);
  EXPECT_EQ(b.maxSample, 32767u);
  EXPECT_EQ(b.zeroLevel, 0u);

  int i = obj_NewWave(nullptr);
  WaveObject* w = obj_GetWave(0, i);
  EXPECT_STREQ(w->displayName, "UNTITLED");
  EXPECT_STREQ(w->workName, "UNTITLED");
  EXPECT_EQ(w->format.formatTag, 1);
  EXPECT_EQ(w->format.dataLength, 0u);
}

TEST_F(Table, StatesOfUntitledAndNamedWaves) {
  WaveObject w = {};
  std::strcpy(w.displayName, "UNTITLED");
  std::strcpy(w.workName, "UNTITLED");
  // Selector 0 compares the two names: both untitled give 2, different names 1, equal names 0.
  // Selector 1 gives 2 for an untitled display name, whatever the work name, and 1 for a named
  // wave that was modified.
  EXPECT_EQ(obj_GetState(0, &w), 2);
  EXPECT_EQ(obj_GetState(1, &w), 2);
  std::strcpy(w.workName, "/TMP/SM000001.WAV");
  EXPECT_EQ(obj_GetState(0, &w), 1);
  EXPECT_EQ(obj_GetState(1, &w), 2);
  std::strcpy(w.displayName, "/W/A.WAV");
  EXPECT_EQ(obj_GetState(0, &w), 1);
  std::strcpy(w.workName, "/W/A.WAV");
  EXPECT_EQ(obj_GetState(0, &w), 0);
  w.modified = 1;
  EXPECT_EQ(obj_GetState(1, &w), 1);
  // An unknown selector gives 0, even for this modified wave.
  EXPECT_EQ(obj_GetState(5, &w), 0);
}

TEST_F(Table, UserCountCountsInitialisationsNotWindows) {
  // The fixture's own obj_Initialize is the first user. The argument makes no difference, as the
  // call with 123 shows.
  EXPECT_EQ(obj_GetUserCount(0), 1);
  EXPECT_EQ(obj_Initialize(), 1);
  EXPECT_EQ(obj_GetUserCount(123), 2);
  obj_RegisterUser((HWND)(uintptr_t)0x10000, OBJ_KIND_WAVE);
  EXPECT_EQ(obj_GetUserCount(0), 2);
  EXPECT_EQ(obj_Terminate(), 0);
  EXPECT_EQ(obj_GetUserCount(0), 1);
  obj_UnregisterUser((HWND)(uintptr_t)0x10000, OBJ_KIND_WAVE);
}

// Global because a window procedure is given no test object to store into.
std::vector<std::pair<HWND, WPARAM>> g_notices;
LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The notice code travels as the command of WM_SYSCOMMAND. Everything else, such as the messages
  // sent at creation, has to reach DefWindowProc.
  if (msg == WM_SYSCOMMAND) {
    g_notices.push_back({hwnd, wp});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST_F(Table, RegisteredWindowsAreToldOfChangesInSlotOrder) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = NoticeProc;
  wc.lpszClassName = "KvNotice";
  RegisterClass(&wc);
  HWND a = CreateWindow("KvNotice", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindow("KvNotice", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Registered in the reverse of their creation order, so the check tells slot order from creation
  // order.
  obj_RegisterUser(b, OBJ_KIND_WAVE);
  obj_RegisterUser(a, OBJ_KIND_WAVE);
  obj_RegisterUser(a, OBJ_KIND_MIDI);  // another kind: not told of waves
  g_notices.clear();
  obj_NewWave(nullptr);
  // Read straight after the call without running a message loop, so the notices must be delivered
  // before obj_NewWave returns.
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[0].first, b);
  EXPECT_EQ(g_notices[1].first, a);
  EXPECT_EQ(g_notices[0].second, (WPARAM)OBJ_NOTIFY_CHANGED);
  // 32 slots per kind: a 33rd registration is left out.
  for (int i = 0; i < 31; ++i) obj_RegisterUser(b, OBJ_KIND_WAVE);
  obj_RegisterUser(a, OBJ_KIND_WAVE);
  g_notices.clear();
  obj_EmptyWave(0, 0);
  // Two slots were taken and 31 more asked for, so the last b finds no room, nor does the extra a.
  // The slots hold b, a and 30 more b.
  EXPECT_EQ(g_notices.size(), 32u);
  obj_UnregisterUser(b, OBJ_KIND_WAVE);  // every slot holding it
  g_notices.clear();
  obj_NewWave(nullptr);
  // A single notice confirms that the second registration of a was dropped and not kept for later.
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].first, a);
  obj_UnregisterUser(a, OBJ_KIND_WAVE);
  obj_UnregisterUser(a, OBJ_KIND_MIDI);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Units, SamplesAndTimes) {
  WaveDataBlock b = {};
  b.channels = 2;
  b.samplesPerSec = 22050;
  // Samples are counted over all channels: 22050 * 2 = 44100 for one second.
  EXPECT_EQ(units_MS_TO_SAMPLES(&b, 1000), 44100);
  // A tenth of a second is 4410 samples, and 44099 falls one short of ten tenths, so the result is
  // rounded down to 9. In the same way 44 samples stay below one millisecond and give 0.
  EXPECT_EQ(units_SAMPLES_TO_TENTHS(&b, 44099), 9);
  EXPECT_EQ(units_SAMPLES_TO_MS(&b, 44100), 1000);
  EXPECT_EQ(units_SAMPLES_TO_MS(&b, 44), 0);
  b.channels = 0;
  EXPECT_EQ(units_SAMPLES_TO_MS(&b, 44), 0);  // no division by zero
}

}  // namespace
