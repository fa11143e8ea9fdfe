// CD audio objects over the platform's audio CD calls. The play order read
// from the database is checked: only indexes of tracks that exist are kept.
#include "kelvane/cd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/cdaudio.h"
#include "platform/profile.h"

namespace {

// Holds the tracks of the inserted audio CD in one process-wide list, with a play order that maps
// play positions to list positions. obj_LoadCD drops the old disc, asks the drive for its tracks
// and lets ReadDatabase put titles and order over the defaults; obj_SaveCD writes them back to the
// section named after the disc's identity. Code that changes the order calls SyncOrder afterwards,
// as callers see it through raw pointers. A record from obj_GetCD points into the list and holds
// only until the next load or emptying.
const char kDatabase[] = "cdplayer.ini";

std::vector<CdTrackObject> g_tracks;
std::vector<int32_t> g_order;
CdPlayObject g_play{0, nullptr};
int32_t* g_orderHandle = nullptr;
uint32_t g_identity = 0;
// Set once the database has been read for the loaded disc; until then obj_SaveCD writes nothing.
bool g_known = false;
std::string g_discName, g_title, g_artist;

std::string Str(UINT id) {
  char b[256];
  GetString(id, b, sizeof b);
  return b;
}

// Growing or clearing the vector can move or drop its storage, so both outside views are set again
// here. An empty order is shown as null.
void SyncOrder() {
  g_play.count = (int32_t)g_order.size();
  g_play.entries = g_order.empty() ? nullptr : g_order.data();
  g_orderHandle = g_play.entries;
}

void DefaultOrder() {
  g_order.clear();
  for (int i = 0; i < (int)g_tracks.size(); ++i) g_order.push_back(i);
  SyncOrder();
}

// The identity in lower-case hexadecimal without leading zeros: 0x1A2B gives "1a2b".
std::string Section() {
  char s[16];
  std::snprintf(s, sizeof s, "%x", g_identity);
  return s;
}

// A value longer than 1023 characters is cut to fit the buffer.
std::string Read(const std::string& section, const char* key, const std::string& def) {
  char b[1024];
  GetPrivateProfileString(section.c_str(), key, def.c_str(), b, sizeof b, kDatabase);
  return b;
}

void ReadDatabase() {
  g_discName = Str(320);
  std::string sec = Section();
  int n = (int)g_tracks.size();
  // This key decides whether the disc has been seen before.
  if (!Read(sec, "numtracks", "").empty()) {
    for (int i = 0; i < n; ++i) {
      // Keys are positions in the list, not track numbers: when track 1 was left out, key "0"
      // belongs to track 2. A missing title keeps the default.
      std::string t = Read(sec, std::to_string(i).c_str(), "");
      if (t.empty()) continue;
      std::snprintf(g_tracks[(size_t)i].title, KV_NAME_SIZE, "%s", t.c_str());
      std::snprintf(g_tracks[(size_t)i].title2, KV_NAME_SIZE, "%s", t.c_str());
    }
    g_title = Read(sec, "title", Str(559));
    g_artist = Read(sec, "artist", Str(558));
    long numplay = std::strtol(Read(sec, "numplay", "0").c_str(), nullptr, 10);
    std::string order = Read(sec, "order", "X");
    if (numplay <= 0 || order == "X") {
      DefaultOrder();
    } else {
      g_order.clear();
      const char* p = order.c_str();
      // With 4 tracks, numplay 3 and "2 9 x 0 1 3", the 2 is kept, 9 is out of range, x is
      // skipped, 0 and 1 are kept and reading stops: 2 0 1. Dropped entries do not count towards
      // numplay, and repeated ones are kept.
      while (*p && (long)g_order.size() < numplay) {
        char* end;
        long v = std::strtol(p, &end, 10);
        if (end == p) {
          ++p;  // not a number: skipped
          continue;
        }
        p = end;
        if (v >= 0 && v < n) g_order.push_back((int32_t)v);
      }
      if (g_order.empty()) DefaultOrder();
      SyncOrder();
    }
  } else {
    // A new disc gets its section without track titles or an order; a later load finds those
    // missing and falls back to the defaults.
    WritePrivateProfileString(sec.c_str(), "EntryType", "1", kDatabase);
    g_artist = Str(558);
    g_title = Str(559);
    WritePrivateProfileString(sec.c_str(), "artist", g_artist.c_str(), kDatabase);
    WritePrivateProfileString(sec.c_str(), "title", g_title.c_str(), kDatabase);
    WritePrivateProfileString(sec.c_str(), "numtracks", std::to_string(n).c_str(), kDatabase);
    DefaultOrder();
  }
  g_known = true;
}

}  // namespace

int obj_InitCD() {
  g_order.clear();
  SyncOrder();
  return PfCdAudio().open() ? 1 : 0;
}

int obj_LoadCD(HWND owner) {
  // Done before the disc is looked for, so without one the list ends up empty.
  obj_EmptyCD(0, 0);
  const PfCdBackend& cd = PfCdAudio();
  cd.open();
  if (!cd.mediaPresent()) {
    MsgBox(owner, 546, 512, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  int n = cd.trackCount();
  g_identity = cd.identity();
  std::string prefix = Str(549);
  for (int t = 1; t <= n; ++t) {
    PfCdMsf len;
    // A track whose length cannot be read is left out, and the later ones move up in the list.
    if (!cd.trackLength(t, &len)) continue;
    // The first track counts only when a frame of it plays as audio.
    if (t == 1) {
      bool plays = cd.isAudio(1) && cd.play(1, PfCdMsf{}, 1, PfCdMsf{0, 0, 1});
      cd.stop();
      if (!plays) continue;
    }
    CdTrackObject r{};
    r.id = TakeObjectId();
    r.track = t;
    std::snprintf(r.title, KV_NAME_SIZE, "%s%d", prefix.c_str(), t);
    std::memcpy(r.title2, r.title, KV_NAME_SIZE);
    // Frames are dropped: 3:25 becomes 3 x 600 + 25 x 10 = 2050.
    r.lengthTenths = len.minutes * 600 + len.seconds * 10;
    g_tracks.push_back(r);
    NotifyUsers(OBJ_KIND_CD);
  }
  ReadDatabase();
  return 0;
}

int obj_SaveCD() {
  if (!g_known) return 0;
  std::string sec = Section();
  WritePrivateProfileString(sec.c_str(), "title", g_title.c_str(), kDatabase);
  WritePrivateProfileString(sec.c_str(), "artist", g_artist.c_str(), kDatabase);
  WritePrivateProfileString(sec.c_str(), "numtracks", std::to_string(g_tracks.size()).c_str(), kDatabase);
  for (size_t i = 0; i < g_tracks.size(); ++i)
    WritePrivateProfileString(sec.c_str(), std::to_string(i).c_str(), g_tracks[i].title, kDatabase);
  std::string order;
  for (int32_t v : g_order) order += std::to_string(v) + " ";
  // Removes the last separator, so 2, 0, 1 is stored as "2 0 1".
  if (!order.empty()) order.pop_back();
  WritePrivateProfileString(sec.c_str(), "order", order.c_str(), kDatabase);
  WritePrivateProfileString(sec.c_str(), "numplay", std::to_string(g_order.size()).c_str(), kDatabase);
  return 0;
}

int obj_PlayCD(HWND owner, const CdTrackObject* record, int32_t seconds) {
  const PfCdBackend& cd = PfCdAudio();
  if (!cd.mediaPresent()) {
    MsgBox(owner, 546, 512, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (cd.mode() != PF_CD_STOPPED) {
    MsgBox(owner, 545, 512, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // Plays from the given second to the end of the same track. 75 seconds start at 1:15, and a
  // length of 2050 tenths ends at 3:25.
  if (!record || seconds < 0 ||
      !cd.play(record->track, PfCdMsf{seconds / 60, seconds % 60, 0}, record->track,
               PfCdMsf{record->lengthTenths / 600, (record->lengthTenths / 10) % 60, 0})) {
    MsgBox(owner, 544, 512, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

int obj_StopCD(int, int stop, int) {
  if (stop) PfCdAudio().stop();
  return 1;
}

// Opens the door when a disc is present and closes it when none is. The state reports the disc, 1
// or 0, as found before the door moves, and may be null.
int obj_SetCDDoor(HWND owner, int* state) {
  const PfCdBackend& cd = PfCdAudio();
  int dummy;
  if (!state) state = &dummy;
  if (cd.mediaPresent()) {
    *state = 1;
    if (cd.mode() == PF_CD_DOOR_OPEN) return 0;
    if (cd.door(true)) return 1;
    MsgBox(owner, 2056, 512, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  *state = 0;
  if (cd.door(false)) return 1;
  MsgBox(owner, 2055, 512, MB_OK | MB_ICONINFORMATION);
  return 0;
}

int obj_GetCDCount() { return (int)g_tracks.size(); }
int obj_GetCDPlayCount() { return (int)g_order.size(); }

int obj_Xlate_Index(int i) {
  if (i < 0 || i >= (int)g_order.size()) return -1;
  return g_order[(size_t)i];
}

// Mode 0 takes the key as a list position, mode 1 as an object id, mode 2 as an owner; no match
// gives null.
CdTrackObject* obj_GetCD(int mode, long key) {
  for (size_t i = 0; i < g_tracks.size(); ++i) {
    CdTrackObject& r = g_tracks[i];
    if ((mode == 0 && (long)i == key) || (mode == 1 && r.id == key) || (mode == 2 && r.owner == (uint32_t)key)) {
      // Filled in at lookup, because the disc name is read only after the records are made.
      std::snprintf(r.discName, KV_NAME_SIZE, "%s", g_discName.c_str());
      return &r;
    }
  }
  return nullptr;
}

CdPlayObject* obj_GetCDPlayObject() { return &g_play; }
// The address of the pointer stays the same while SyncOrder changes what it points to.
int32_t** obj_GetCDPlayOrderHandle() { return &g_orderHandle; }

int obj_EmptyCD(int, int) {
  if (!g_tracks.empty()) {
    g_tracks.clear();
    g_order.clear();
    SyncOrder();
    g_discName.clear();
    g_identity = 0;
    g_known = false;
    NotifyUsers(OBJ_KIND_CD);
  }
  return 0;
}
