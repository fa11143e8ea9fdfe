// MIDI file objects. Files are checked as they are read: a header that does
// not check out (no ticks per quarter, an unknown frame rate), a truncated
// track, or an event running past its track's data refuses the file. Reading
// never goes past the bytes of a track.
#include "kelvane/midi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Positions shift when an object is erased, and growth may move the storage, so a pointer from
// obj_GetMidi holds only until the table next changes.
std::vector<MidiObject> g_midi;
std::map<uint32_t, std::vector<uint8_t>> g_streams;
// Handle 0 means no stream, as FreeStream assumes, so counting starts at 1.
uint32_t g_nextStream = 1;

void FreeStream(uint32_t handle) {
  if (handle) g_streams.erase(handle);
}

// pos is the next unread byte, pending the ticks left until the next event, and running the last
// channel status, reused when an event starts with a data byte.
struct Track {
  std::vector<uint8_t> data;
  size_t pos = 0;
  uint64_t pending = 0;
  uint8_t running = 0;
  bool ended = false;
};

// Reads a variable-length number inside the track; false past its end.
bool ReadVar(Track& t, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (t.pos >= t.data.size()) return false;
    uint8_t b = t.data[t.pos++];
    // Seven bits come from each byte, high group first: 0x81 0x48 gives (1 << 7) | 0x48 = 200.
    v = (v << 7) | (b & 0x7f);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;  // longer than four bytes
}

// Groups are collected low end first and then written in reverse: 200 is stored as 0x48, 0x81 and
// goes out as 0x81 0x48. Five bytes are enough for 32 bits.
void PutVar(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = (uint8_t)(v & 0x7f);
  while (v >>= 7) tmp[n++] = (uint8_t)((v & 0x7f) | 0x80);
  while (n) out.push_back(tmp[--n]);
}

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(w >> (8 * i)));
}

// Merges the tracks into one stream of 32-bit words, low byte first, and events. A nonzero word is
// a wait in microseconds; a zero word announces an event. A note 5000 microseconds in is 88 13 00
// 00, 00 00 00 00, then 90 3C 40.
struct Merge {
  std::vector<Track> tracks;
  int division = 0;  // ticks per quarter, or 0 with SMPTE timing
  uint64_t smpteTicksPerSecondX100 = 0;
  // Microseconds per quarter, shared by the tracks; this value holds until a tempo event replaces
  // it.
  uint64_t tempo = 500000;
  uint64_t time = 0;  // microseconds written so far
  uint16_t mask = 0;
  std::vector<uint64_t> markers;
  std::vector<uint8_t> out;

  uint64_t Micro(uint64_t ticks) const {
    if (division > 0) {
      uint64_t us = 0;
      // Short steps keep the product small, but each one rounds down: 1500 ticks at division 96
      // and tempo 500000 give 5208333 + 2604166 = 7812499, one less than in a single division.
      while (ticks > 0) {  // in steps, as the tempo applies per quarter
        uint64_t step = std::min<uint64_t>(ticks, 1000);
        us += step * tempo / (uint64_t)division;
        ticks -= step;
      }
      return us;
    }
    return ticks * 100000000ull / smpteTicksPerSecondX100;
  }

  void Elapsed(uint64_t us) {
    time += us;
    // A wait too long for one word is split over several; a zero wait writes nothing, as a zero
    // word would announce an event.
    while (us > 0) {
      uint32_t w = (uint32_t)std::min<uint64_t>(us, 0xFFFFFFFFu);
      PutWord(out, w);
      us -= w;
    }
  }

  // Copies the event at the track's position; false when it does not check out.
  bool Event(Track& t) {
    if (t.pos >= t.data.size()) return false;
    uint8_t status = t.data[t.pos];
    // With running status the byte just seen is already data, so pos stays on it.
    if (status < 0x80) {
      if (!t.running) return false;  // data with no status before it
      status = t.running;
    } else {
      ++t.pos;
    }
    size_t start = out.size();
    PutWord(out, 0);
    if (status < 0xF0) {
      t.running = status;
      // Statuses 0xC0 to 0xDF carry one data byte, the other channel statuses two.
      int n = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
      if (t.pos + (size_t)n > t.data.size()) return false;
      out.push_back(status);
      for (int i = 0; i < n; ++i) {
        if (t.data[t.pos] & 0x80) return false;
        out.push_back(t.data[t.pos++]);
      }
      // Bit n stands for channel n counted from 0: status 0x93 sets 0x0008.
      mask = (uint16_t)(mask | (1u << (status & 0x0f)));
      return true;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t len;
      // Comparing with the bytes left, rather than adding len to pos, cannot overflow.
      if (!ReadVar(t, &len) || len > t.data.size() - t.pos) return false;
      out.push_back(status);
      PutVar(out, len);
      out.insert(out.end(), t.data.begin() + (long)t.pos, t.data.begin() + (long)(t.pos + len));
      t.pos += len;
      return true;
    }
    if (status == 0xFF) {
      if (t.pos >= t.data.size()) return false;
      uint8_t type = t.data[t.pos++];
      uint32_t len;
      if (!ReadVar(t, &len) || len > t.data.size() - t.pos) return false;
      const uint8_t* d = t.data.data() + t.pos;
      if (type == 0x2F) {
        out.resize(start);  // the word before the end of a track is taken back
        t.pos += len;
        t.ended = true;
        return true;
      }
      if (type == 0x51) {
        if (len < 3) return false;
        // The bytes 07 A1 20 give 500000. Run has already written the wait before this event, so
        // the new tempo counts from the next wait on.
        tempo = ((uint64_t)d[0] << 16) | ((uint64_t)d[1] << 8) | d[2];
      }
      if ((type == 1 || type == 6) && time > 0 && markers.size() < KV_MIDI_MARKERS) markers.push_back(time);
      out.push_back(0xFF);
      out.push_back(type);
      PutVar(out, len);
      out.insert(out.end(), d, d + len);
      t.pos += len;
      return true;
    }
    return false;  // system common and real-time bytes do not belong in a file
  }

  // Copies due events and reads the next delta; false on a damaged track.
  bool Due(Track& t) {
    // Called when a track's wait is over. Events with delta 0 follow at once; a track that runs
    // out of bytes without an end event simply counts as ended.
    for (;;) {
      if (!Event(t)) return false;
      if (t.ended || t.pos >= t.data.size()) {
        t.ended = true;
        return true;
      }
      uint32_t delta;
      if (!ReadVar(t, &delta)) return false;
      if (delta > 0) {
        t.pending = delta;
        return true;
      }
    }
  }

  bool Run() {
    // Events at time zero are copied here, track by track, before any wait is written.
    for (Track& t : tracks) {
      if (t.data.empty()) {
        t.ended = true;
        continue;
      }
      uint32_t delta;
      if (!ReadVar(t, &delta)) return false;
      if (delta == 0) {
        if (!Due(t)) return false;
      } else {
        t.pending = delta;
      }
    }
    for (;;) {
      // Each round advances by the shortest wait: with 96 and 120 ticks pending, 96 pass, the
      // first track plays and the second keeps 24.
      uint64_t m = UINT64_MAX;
      for (const Track& t : tracks)
        if (!t.ended) m = std::min(m, t.pending);
      if (m == UINT64_MAX) break;
      bool first = true;
      for (Track& t : tracks) {
        if (t.ended) continue;
        t.pending -= m;
        if (t.pending == 0) {
          // The wait is written once a round, ahead of the first due track; the others due at that
          // moment follow without one.
          if (first) Elapsed(Micro(m));
          first = false;
          if (!Due(t)) return false;
        }
      }
    }
    // The tracks' own end events were dropped, so the merged stream gets a single one here.
    PutWord(out, 0);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return true;
  }
};

bool ReadExact(int fd, void* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(fd, (char*)p + done, n - done);
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

uint32_t Be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }

// ext must be given in upper case. A dot in a folder name does not count: "/a.b/song" has no
// extension.
bool HasExtension(const char* path, const char* ext) {
  const char* dot = std::strrchr(path, '.');
  if (!dot || std::strchr(dot, '/')) return false;
  std::string e(dot + 1);
  for (char& c : e) c = (char)std::toupper((unsigned char)c);
  return e == ext;
}

// Reads one file into record; false when it does not read.
bool ReadMidiFile(HWND owner, MidiObject* record) {
  if (!record->givenName[0]) return false;
  int fd = open(KvNative(record->givenName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (owner) SpfMsgBox(owner, 1284, record->name, 277, MB_OK | MB_ICONSTOP);
    return false;
  }
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
  record->riff = HasExtension(record->givenName, "RMI") ? 1 : 0;
  if (record->riff) {
    uint8_t riff[20];
    if (!ReadExact(fd, riff, 20) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "RMIDdata", 8) != 0)
      return false;
  }
  uint8_t head[14];
  if (!ReadExact(fd, head, 14) || std::memcmp(head, "MThd", 4) != 0 || Be32(head + 4) < 6) return false;
  // A header longer than six bytes is accepted and the excess skipped: length 8 skips two.
  if (Be32(head + 4) > 6 && lseek(fd, (off_t)Be32(head + 4) - 6, SEEK_CUR) < 0) return false;
  int tracks = std::min<int>(Be16(head + 10), KV_MIDI_TRACKS);
  uint16_t division = Be16(head + 12);
  Merge merge;
  if (division & 0x8000) {
    // Frames per second (negative) and ticks per frame; 29 stands for 29.97.
    int fps = -(int)(int8_t)(division >> 8);
    int perFrame = division & 0xff;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) return false;
    // Division 0xE728 is 25 frames of 40 ticks: 2500 x 40 = 100000, which makes a tick 1000
    // microseconds in Micro.
    merge.smpteTicksPerSecondX100 = (uint64_t)(fps == 29 ? 2997 : fps * 100) * (uint64_t)perFrame;
  } else {
    if (division == 0) return false;
    merge.division = division;
  }
  record->division = division;
  record->markerCount = 0;
  std::memset(record->markers, 0, sizeof record->markers);
  for (int i = 0; i < tracks; ++i) {
    uint8_t th[8];
    if (!ReadExact(fd, th, 8) || std::memcmp(th, "MTrk", 4) != 0) return false;
    uint32_t len = Be32(th + 4);
    off_t here = lseek(fd, 0, SEEK_CUR), end = lseek(fd, 0, SEEK_END);
    // The length is checked against the rest of the file before memory is taken for it, then the
    // position is restored.
    if (here < 0 || end < 0 || (uint64_t)len > (uint64_t)(end - here) || lseek(fd, here, SEEK_SET) < 0) return false;
    Track t;
    try {
      t.data.resize(len);
    } catch (...) {
      if (owner) MsgBox(owner, 769, 768, MB_OK | MB_ICONSTOP);
      return false;
    }
    if (len && !ReadExact(fd, t.data.data(), len)) return false;
    merge.tracks.push_back(std::move(t));
  }
  try {
    if (!merge.Run()) return false;
  } catch (...) {
    return false;
  }
  record->tracks = tracks;
  record->channelMask = merge.mask;
  record->tempo = (int32_t)merge.tempo;
  // Whole tenths of a second, rounded down: 12345678 microseconds give 123.
  record->lengthTenths = (int32_t)std::min<uint64_t>(merge.time / 100000, INT32_MAX);
  std::sort(merge.markers.begin(), merge.markers.end());
  record->markerCount = (uint16_t)merge.markers.size();
  for (size_t i = 0; i < merge.markers.size(); ++i)
    record->markers[i] = (int32_t)std::min<uint64_t>(merge.markers[i] / 1000, INT32_MAX);
  // The stream is stored only once everything has checked out, so a refused file leaves none
  // behind. From here the caller must free it or keep the record.
  uint32_t handle = g_nextStream++;
  g_streams[handle] = std::move(merge.out);
  record->stream = handle;
  return true;
}

}  // namespace

namespace {

// Reads one named file into the table: its index, -1 when it did not read,
// -2 when it could not be added.
int ReadInto(HWND owner, const char* path) {
  MidiObject r{};
  std::snprintf(r.givenName, sizeof r.givenName, "%s", path);
  std::snprintf(r.name, sizeof r.name, "%s", path);
  KvUpper(r.name);
  if (!ReadMidiFile(owner, &r)) return -1;
  for (size_t i = 0; i < g_midi.size(); ++i) {
    if (KvSameName(g_midi[i].name, r.name)) {
      // The old stream goes only after the new file has been read, so a failed reload leaves the
      // object intact. The id is carried over.
      FreeStream(g_midi[i].stream);
      r.id = g_midi[i].id;
      g_midi[i] = r;
      NotifyUsers(OBJ_KIND_MIDI);
      return (int)i;
    }
  }
  try {
    r.id = TakeObjectId();
    g_midi.push_back(r);
  } catch (...) {
    FreeStream(r.stream);
    return -2;
  }
  NotifyUsers(OBJ_KIND_MIDI);
  return (int)g_midi.size() - 1;
}

}  // namespace

// Gives the index of the first file loaded. When none reads, it gives the old count, an index
// where obj_GetMidi finds nothing; -1 means cancelled, an MDS file, or a failure to add.
int obj_LoadMidi(HWND owner, const char* path) {
  int before = (int)g_midi.size();
  if (path) {
    if (HasExtension(path, "MDS")) return -1;
    int i = ReadInto(owner, path);
    return i == -2 ? -1 : i < 0 ? before : i;
  }
  std::string names(49096 + 1, '\0');
  char startDir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_MIDI, startDir);
  std::string filter = KvFilterText(298);
  KvFileDialogRequest request = {};
  request.owner = owner;
  request.multiSelect = true;
  request.title = LvStringText(277);
  request.filter = filter.c_str();
  request.defaultExt = "MID";
  request.initialDir = startDir;
  request.fileBox = names.data();
  request.fileBoxSize = (int)names.size();
  if (!KvFileDialog(&request)) return -1;
  std::string one(names.size(), '\0');
  if (GetLongStringVector(0, names.c_str(), one.data()) > 0 && HasExtension(one.c_str(), "MDS")) return -1;
  obj_SetUserDir(OBJ_KIND_MIDI, request.folder);
  int first = -1;
  for (int k = 0; GetLongStringVector(k, names.c_str(), one.data()) > 0; ++k) {
    std::string name = one.c_str();
    std::string full = name.size() && name[0] == '/' ? name : std::string(request.folder) + "/" + name;
    KvUpper(full.data());
    // A name too long for the record counts as unread instead of being cut short.
    int i = full.size() < KV_NAME_SIZE ? ReadInto(owner, full.c_str()) : -1;
    // Files added before this failure stay in the table.
    if (i == -2) return -1;
    if (i < 0) {
      if (owner) SpfMsgBox(owner, 1288, full.c_str(), 277, MB_OK | MB_ICONSTOP);
      continue;
    }
    if (first < 0) first = i;
  }
  return first >= 0 ? first : before;
}

int obj_SaveMidi(int, int, int, int) { return 0; }

int obj_GetMidiCount() { return (int)g_midi.size(); }

// Mode 0 looks up by index, 1 by id and 2 by owner; the first match wins.
MidiObject* obj_GetMidi(int mode, long key) {
  for (size_t i = 0; i < g_midi.size(); ++i) {
    MidiObject& m = g_midi[i];
    if ((mode == 0 && (long)i == key) || (mode == 1 && m.id == key) || (mode == 2 && m.owner == (uint32_t)key))
      return &m;
  }
  return nullptr;
}

int obj_EmptyMidi(int mode, long key) {
  MidiObject* m = obj_GetMidi(mode, key);
  if (m) {
    FreeStream(m->stream);
    // Later objects move down one index, so ids are the keys to hold on to.
    g_midi.erase(g_midi.begin() + (m - g_midi.data()));
    NotifyUsers(OBJ_KIND_MIDI);
  }
  return 0;
}

// The bytes belong to g_streams and stay valid until that stream is freed. For an unknown handle
// size is left untouched.
const uint8_t* obj_GetMidiStream(uint32_t handle, uint32_t* size) {
  auto it = g_streams.find(handle);
  if (it == g_streams.end()) return nullptr;
  if (size) *size = (uint32_t)it->second.size();
  return it->second.data();
}

// g_nextStream is not reset, so a handle kept from before does not match the next streams read.
void obj_FreeMidi() {
  g_midi.clear();
  g_streams.clear();
}
