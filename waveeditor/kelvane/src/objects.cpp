/*
 * Holds the table of open waves, along with format arithmetic and file reads and writes that other
 * code shares. A record enters through AddWaveRecord, which gives it a fresh id, or overwrites the
 * entry of the same name through ReplaceWaveRecord; callers then find it by index, id or owner.
 * Windows registered for waves are messaged after one is added, replaced or removed. A wave whose
 * working name differs from its display name has a working file, which is deleted when the wave is
 * closed.
 */
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "internal.h"
#include "kelvane/cd.h"
#include "kelvane/midi.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace {

// Indexes are positions here, so erasing a wave shifts the later ones down; pointers from
// obj_GetWave stop being valid once the table grows or an entry goes.
std::vector<WaveObject> g_waves;
int32_t g_nextId = 1;
HWND g_users[3][32];

std::string g_untitled;

}  // namespace

const char* KvUntitledName() {
  if (g_untitled.empty()) {
    const char* text = LvStringText(KV_STR_UNTITLED);
    g_untitled = text ? text : "UNTITLED";
    if (g_untitled.size() > 31) g_untitled.resize(31);
  }
  return g_untitled.c_str();
}

void KvUpper(char* text) {
  for (; *text; ++text) *text = (char)std::toupper((unsigned char)*text);
}

bool KvSameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
bool KvIsUntitled(const char* name) { return std::strcmp(name, KvUntitledName()) == 0; }

// write may take fewer bytes than asked, so the loop goes on from where it stopped; an interrupted
// call is tried again.
bool KvWriteAll(int fd, const void* data, size_t size) {
  const char* p = (const char*)data;
  while (size > 0) {
    ssize_t w = write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    size -= (size_t)w;
  }
  return true;
}

// pread leaves the descriptor's own position alone, so callers can mix this with sequential
// copying. Reaching the end of the file before size bytes is a failure.
bool KvReadAt(int fd, uint64_t offset, void* data, size_t size) {
  char* p = (char*)data;
  while (size > 0) {
    ssize_t r = pread(fd, p, size, (off_t)offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    offset += (uint64_t)r;
    size -= (size_t)r;
  }
  return true;
}

// A zero argument takes its value from the profile. For example 44100, 2, 16 gives a blockAlign of
// 4 and 176400 bytes per second.
int obj_FillWaveDataBlock(WaveDataBlock* block, int rate, int channels, int bits) {
  if (channels == 0) channels = LvGetProfileNumber("Wave", "Channels", 1, 1, 2);
  if (rate == 0) rate = LvGetProfileNumber("Wave", "SamplesPerSec", 11025, 1000, 199999);
  if (bits == 0) {
    bits = LvGetProfileNumber("Wave", "BitsPerSample", 8, INT32_MIN, INT32_MAX);
    if (bits != 8 && bits != 16) bits = 8;
  }
  block->formatTag = 1;
  block->channels = (uint16_t)channels;
  block->samplesPerSec = (uint32_t)rate;
  block->bitsPerSample = (uint16_t)bits;
  block->blockAlign = (uint16_t)(channels * bits / 8);
  block->avgBytesPerSec = block->samplesPerSec * block->blockAlign;
  // 8-bit samples are unsigned with silence at 128, 16-bit ones signed around 0.
  block->maxSample = bits > 8 ? 32767 : 127;
  block->zeroLevel = bits > 8 ? 0 : 128;
  return (uint16_t)bits;
}

void NotifyUsers(int kind) {
  if (kind < 0 || kind > 2) return;
  // SendMessage runs the window's procedure before it returns, and that may register or unregister
  // windows; the copy keeps the loop on a fixed list.
  HWND copy[32];
  std::memcpy(copy, g_users[kind], sizeof copy);
  for (HWND w : copy)
    if (w) SendMessage(w, WM_SYSCOMMAND, OBJ_NOTIFY_CHANGED, 0);
}

int AddWaveRecord(const WaveObject& record) {
  try {
    g_waves.push_back(record);
  } catch (const std::bad_alloc&) {
    MsgBox(nullptr, 769, 275, MB_OK | MB_ICONSTOP);
    return -1;
  }
  WaveObject& w = g_waves.back();
  w.id = g_nextId++;
  w.owner = 0;
  w.transport = 0;
  int index = (int)g_waves.size() - 1;
  NotifyUsers(OBJ_KIND_WAVE);
  return index;
}

int ReplaceWaveRecord(const WaveObject& record) {
  int index = -1;
  for (size_t i = 0; i < g_waves.size(); ++i)
    if (KvSameName(g_waves[i].displayName, record.displayName)) {
      index = (int)i;
      break;
    }
  if (index >= 0) {
    WaveObject& w = g_waves[(size_t)index];
    // The id and owner outlive the reload, so those who hold them still find this wave.
    int32_t id = w.id;
    uint32_t owner = w.owner;
    w = record;
    w.id = id;
    w.owner = owner;
    w.transport = 0;
    if (owner) SendMessage(KvFieldToHandle(owner), WM_SYSCOMMAND, OBJ_NOTIFY_RELOADED, 0);
  }
  NotifyUsers(OBJ_KIND_WAVE);
  return index;
}

void ClearWaveTable() {
  // Equal names mean the wave still reads from the user's own file, which must not be deleted.
  for (WaveObject& w : g_waves)
    if (w.workName[0] && !KvSameName(w.workName, w.displayName)) kv_DeleteWorkingFile(w.workName);
  g_waves.clear();
  g_waves.shrink_to_fit();
}

void ResetObjectIds() { g_nextId = 1; }
int32_t TakeObjectId() { return g_nextId++; }

int obj_NewWave(HWND) {
  WaveObject w;
  std::memset(&w, 0, sizeof w);
  w.id = -1;
  std::strcpy(w.displayName, KvUntitledName());
  std::strcpy(w.workName, KvUntitledName());
  obj_FillWaveDataBlock(&w.format, 0, 0, 0);
  int index = AddWaveRecord(w);
  return index < 0 ? 0 : index;
}

WaveObject* obj_GetWave(int mode, long key) {
  switch ((uint16_t)mode) {
    case 0:
      if (key < 0 || key >= (long)g_waves.size()) return nullptr;
      return &g_waves[(size_t)key];
    case 1:
      for (WaveObject& w : g_waves)
        if (w.id == (int32_t)key) return &w;
      return nullptr;
    case 2:
      for (WaveObject& w : g_waves)
        if (w.owner == (uint32_t)key) return &w;
      return nullptr;
    default: return nullptr;
  }
}

int obj_GetWaveCount() { return (int)g_waves.size(); }

int obj_EmptyWave(int mode, long key) {
  WaveObject* w = obj_GetWave(mode, key);
  if (!w) return 0;
  if (w->workName[0] && !KvSameName(w->workName, w->displayName)) kv_DeleteWorkingFile(w->workName);
  g_waves.erase(g_waves.begin() + (w - g_waves.data()));
  NotifyUsers(OBJ_KIND_WAVE);
  return 0;
}

// 0 is unchanged, 1 changed, 2 untitled. Mode 0 gives 2 only while an untitled wave has no working
// file yet; mode 1 gives 2 for an untitled wave whatever it holds.
int obj_GetState(int mode, const WaveObject* record) {
  if (!record) return 0;
  bool untitled = KvIsUntitled(record->displayName);
  bool changed = !KvSameName(record->workName, record->displayName) || record->modified;
  switch ((uint16_t)mode) {
    case 0:
      if (untitled) return KvIsUntitled(record->workName) ? 2 : 1;
      return changed ? 1 : 0;
    case 1:
      if (untitled) return 2;
      return changed ? 1 : 0;
    default: return 0;
  }
}

// Upper-cases the caller's buffer for waves and MIDI, so pass a copy of a name that must keep its
// spelling.
int obj_MatchName(int kind, char* name) {
  if (!name) return -1;
  switch (kind) {
    case OBJ_KIND_WAVE:
      KvUpper(name);
      for (size_t i = 0; i < g_waves.size(); ++i)
        if (KvSameName(g_waves[i].displayName, name)) return (int)i;
      return -1;
    case OBJ_KIND_MIDI:
      KvUpper(name);
      for (int i = 0; i < obj_GetMidiCount(); ++i)
        if (KvSameName(obj_GetMidi(0, i)->name, name)) return i;
      return -1;
    case OBJ_KIND_CD:  // the track title exactly as it stands
      for (int i = 0; i < obj_GetCDCount(); ++i)
        if (std::strcmp(obj_GetCD(0, i)->title, name) == 0) return i;
      return -1;
    default: return -1;
  }
}

HWND obj_RegisterUser(HWND window, int kind) {
  if (kind < 0 || kind > 2) return window;
  for (HWND& slot : g_users[kind])
    if (!slot) {
      slot = window;
      break;
    }
  return window;
}

HWND obj_UnregisterUser(HWND window, int kind) {
  if (kind < 0 || kind > 2) return window;
  for (HWND& slot : g_users[kind])
    if (slot == window) slot = nullptr;
  return window;
}

// n counts the samples of both channels: 88200 at 44100 Hz stereo is 88200 / 8820 = 10 tenths. A
// block with no channels or rate gives 0 instead of dividing by zero.
int32_t units_SAMPLES_TO_TENTHS(const WaveDataBlock* block, int32_t n) {
  double per = (double)block->channels * (double)block->samplesPerSec * 0.1;
  return per > 0 ? (int32_t)((double)n / per) : 0;
}

int32_t units_SAMPLES_TO_MS(const WaveDataBlock* block, int32_t n) {
  double per = (double)block->channels * (double)block->samplesPerSec * 0.001;
  return per > 0 ? (int32_t)((double)n / per) : 0;
}

int32_t units_MS_TO_SAMPLES(const WaveDataBlock* block, int32_t ms) {
  return (int32_t)((double)block->channels * (double)block->samplesPerSec * (double)ms * 0.001);
}
