/*
 * Reads, writes, opens, saves and deletes wave files, and shows the file dialogs for them. Opening
 * walks a file's RIFF chunks into a WaveObject, which then goes into the table of open waves; the
 * samples stay on disk and only their offset and count are kept. Saving takes one of two ways:
 * when the samples are not yet in the target, a whole new file is built from the working file, and
 * otherwise the target is copied and only its format, alias and marker chunks change. Both ways
 * write to a side file that replaces the target on Commit, and the record is updated only after
 * that succeeds.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "kelvane/midi.h"
#include "platform/dialogs.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace {

void Put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

uint32_t Get32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int Say(HWND owner, UINT id, const char* name, UINT caption, UINT style) {
  return SpfMsgBox(owner, id, name, caption, style);
}

}  // namespace

// The platform's open and save dialogs, asked the library's way.
BOOL KvFileDialog(KvFileDialogRequest* r) {
  std::string filter = r->filter ? r->filter : "";
  for (char& c : filter)
    if (c == '|') c = '\0';
  // The dialogs take the filter as NUL-ended strings closed by an empty one: "Waves|*.wav" becomes
  // Waves, then *.wav, then the empty string made by this NUL and the one c_str adds.
  filter.push_back('\0');
  std::vector<char> names((size_t)std::max(r->fileBoxSize, 2) + 512, '\0');
  std::snprintf(names.data(), names.size(), "%s", r->fileBox);
  OPENFILENAME ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = r->owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = (DWORD)names.size();
  ofn.lpstrInitialDir = r->initialDir;
  ofn.lpstrTitle = r->title;
  ofn.lpstrDefExt = r->defaultExt;
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (r->save)
    ofn.Flags |= OFN_NOREADONLYRETURN;
  else
    ofn.Flags |= OFN_FILEMUSTEXIST;
  if (r->multiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (!(r->save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn))) return FALSE;
  // A pick of several files comes back as the folder, then each name, each ended by a NUL, with an
  // empty string last. A single pick is one full path, so next then points at an empty string.
  const char* first = names.data();
  const char* next = first + std::strlen(first) + 1;
  std::string box;
  if (r->multiSelect && *next) {
    if (std::strlen(first) >= sizeof r->folder) return FALSE;
    std::memcpy(r->folder, first, std::strlen(first) + 1);
    for (const char* p = next; *p; p += std::strlen(p) + 1) {
      if (!box.empty()) box += ' ';
      // Quotes keep a name with spaces whole: a b.wav and c.wav become "a b.wav" "c.wav".
      box += '"' + std::string(p) + '"';
    }
  } else {
    char folder[KV_NAME_SIZE * 2];
    if (std::strlen(first) >= sizeof folder) return FALSE;
    GetFilenamePath(folder, first);
    if (std::strlen(folder) >= sizeof r->folder) return FALSE;
    std::memcpy(r->folder, folder, std::strlen(folder) + 1);
    const char* slash = std::strrchr(first, '/');
    box = slash ? slash + 1 : first;
  }
  if ((int)box.size() >= r->fileBoxSize) return FALSE;
  std::memcpy(r->fileBox, box.c_str(), box.size() + 1);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Writers

int riff_WriteProof(int fd, uint32_t length, const char* formType) {
  // length is the size of the chunks that follow; the field in the file also counts the four bytes
  // of the form type, hence the + 4. Returns the bytes written, or 0 on failure.
  unsigned char b[12];
  std::memcpy(b, "RIFF", 4);
  Put32(b + 4, length + 4);
  std::memcpy(b + 8, formType, 4);
  return KvWriteAll(fd, b, 12) ? 12 : 0;
}

int riff_WriteHeader(int fd, const char* id, uint32_t length) {
  unsigned char b[8];
  std::memcpy(b, id, 4);
  Put32(b + 4, length);
  return KvWriteAll(fd, b, 8) ? 8 : 0;
}

// The bodies written through here are 16, 34 and 68 bytes, all even, so no pad byte is needed;
// with headers they take 24, 42 and 76 bytes, the sums UpdateWaveFile adds.
static int WriteChunk(int fd, const char* id, const void* body, uint32_t size, int header) {
  if (header && !riff_WriteHeader(fd, id, size)) return 0;
  if (!KvWriteAll(fd, body, size)) return 0;
  return (int)size + (header ? 8 : 0);
}

int riff_WriteFormat(int fd, const void* format16, int header) { return WriteChunk(fd, "fmt ", format16, 16, header); }
int riff_WriteAlias(int fd, const char* alias34, int header) { return WriteChunk(fd, "alia", alias34, 34, header); }
int riff_WriteMarker(int fd, const MarkerBlock* markers, int header) {
  return WriteChunk(fd, "mark", markers, 68, header);
}

uint32_t riff_WriteData(int fd, int sourceFd, uint32_t n, int header) {
  if (header && !riff_WriteHeader(fd, "data", n)) return 0;
  if (SMCopyFile(fd, sourceFd, n) != n) return 0;
  // An odd count is followed by a pad byte that the chunk's length does not include: 7 bytes are
  // stored as length 7 and take 8. Only 8-bit samples give an odd count, and 0x80 is their
  // silence.
  uint32_t pad = n & 1;
  if (pad) {
    unsigned char b = 0x80;
    if (!KvWriteAll(fd, &b, 1)) return 0;
  }
  return (header ? 8 : 0) + n + pad;
}

// ---------------------------------------------------------------------------
// Reader

// The message that says what a wave this program does not read holds.
static UINT RefusalText(int tag, int subFormat, int channels, int bits) {
  const bool extensible = tag == 0xFFFE;
  // Order matters below: the first reason that fits is the one told, so a 24-bit file with six
  // channels gets 1293, not 1290. An extensible file without a sub-format has kind -1 and gets
  // 1286.
  const int kind = extensible ? subFormat : tag;
  if (kind == 3) return 1292;                                  // floating point
  if (kind != 1) return extensible && kind < 0 ? 1286 : 1294;  // compressed
  if (channels > 2) return 1293;
  if (bits == 24) return 1290;
  if (bits == 32) return 1291;
  return 1286;
}

// Fills record from the file named by its displayName and returns 1, or 0 on failure. The record
// is written only after the last check, so a refused file leaves it as it was. A null owner means
// no message is shown.
int ReadWaveFile(HWND owner, WaveObject* record) {
  const char* name = record->displayName;
  if (!name[0]) return 0;
  // Opened without waiting, so that a pipe or a device named like a wave
  // never blocks; only a regular file is read.
  int fd = open(KvNative(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (owner) Say(owner, 1284, name, 275, MB_OK | MB_ICONSTOP);
    return 0;
  }
  uint64_t size = (uint64_t)st.st_size;
  // Usable only while fd is open; the checks after the walk's close(fd) report for themselves, as
  // a second close could hit a descriptor opened since by another thread.
  auto fail = [&](UINT id) {
    close(fd);
    if (owner) Say(owner, id, name, 275, MB_OK | MB_ICONSTOP);
    return 0;
  };
  unsigned char head[12];
  if (!KvReadAt(fd, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return fail(1286);

  // The walk ends where the RIFF length or the file does.
  uint64_t end = std::min<uint64_t>(8 + (uint64_t)Get32(head + 4), size);
  unsigned char format[16];
  bool haveFormat = false, haveData = false;
  int subFormat = -1;
  uint64_t dataOffset = 0, dataBytes = 0;
  char alias[KV_ALIAS_SIZE] = {};
  MarkerBlock markers = {};
  uint64_t pos = 12;
  // Fewer than 8 bytes left over cannot hold a chunk header and are ignored. Positions are 64-bit,
  // so adding a 32-bit length cannot wrap past the check against end.
  while (pos + 8 <= end) {
    unsigned char ch[8];
    if (!KvReadAt(fd, pos, ch, 8)) return fail(1285);
    uint64_t length = Get32(ch + 4);
    uint64_t body = pos + 8;
    // Any chunk that runs past the file, or an odd one without its pad
    // byte, is damage: what follows it cannot be trusted.
    if (body + length + (length & 1) > end) return fail(1285);
    if (!std::memcmp(ch, "fmt ", 4)) {
      if (length < 16 || !KvReadAt(fd, body, format, 16)) return fail(1285);
      // The extensible format names its sample kind in the sub-format's first two bytes.
      unsigned char sub[2] = {0, 0};
      // The sub-format starts 24 bytes into the body, so its first two bytes need a length of at
      // least 26. It serves only to choose the refusal message.
      subFormat = length >= 26 && KvReadAt(fd, body + 24, sub, 2) ? (int)(sub[0] | sub[1] << 8) : -1;
      haveFormat = true;
    } else if (!std::memcmp(ch, "data", 4)) {
      // Of several data chunks the last is used, and one shorter than the one before is refused:
      // 400 bytes then 1000 reads the 1000, while 1000 then 400 fails.
      if (haveData && length < dataBytes) return fail(1285);
      haveData = true;
      dataOffset = body;
      dataBytes = length;
    } else if (!std::memcmp(ch, "alia", 4)) {
      std::memset(alias, 0, sizeof alias);
      if (!KvReadAt(fd, body, alias, std::min<uint64_t>(length, KV_ALIAS_SIZE))) return fail(1285);
    } else if (!std::memcmp(ch, "mark", 4)) {
      std::memset(&markers, 0, sizeof markers);
      size_t n = (size_t)std::min<uint64_t>(length, sizeof markers);
      if (!KvReadAt(fd, body, &markers, n)) return fail(1285);
      // Only as many markers as the chunk holds, and never more than 16.
      size_t present = n >= 4 ? (n - 4) / 4 : 0;
      // A chunk of 24 bytes has room for (24 - 4) / 4 = 5 positions, so a count of 9 is cut to 5;
      // unused positions are cleared below.
      markers.count = (uint16_t)std::min<size_t>({markers.count, present, KV_MAX_MARKERS});
      markers.pad = 0;
      for (size_t i = markers.count; i < KV_MAX_MARKERS; ++i) markers.position[i] = 0;
    }
    // Chunks start on even bytes: an odd body is followed by a pad byte.
    pos = body + length + (length & 1);
  }
  close(fd);

  if (!haveFormat) {
    if (owner) Say(owner, 1285, name, 275, MB_OK | MB_ICONSTOP);
    return 0;
  }
  WaveDataBlock block;
  std::memcpy(&block, format, 16);
  bool supported = block.formatTag == 1 && (block.channels == 1 || block.channels == 2) &&
                   (block.bitsPerSample == 8 || block.bitsPerSample == 16) && block.samplesPerSec > 0 &&
                   block.samplesPerSec < 1000000;
  if (!supported) {
    if (owner)
      Say(owner, RefusalText(block.formatTag, subFormat, block.channels, block.bitsPerSample), name, 275,
          MB_OK | MB_ICONSTOP);
    return 0;
  }
  if (!haveData) {  // a wave without samples is a damaged one, not an empty one
    if (owner) Say(owner, 1285, name, 275, MB_OK | MB_ICONSTOP);
    return 0;
  }
  block.blockAlign = (uint16_t)(block.channels * block.bitsPerSample / 8);
  block.avgBytesPerSec = block.samplesPerSec * block.blockAlign;
  // dataLength counts samples over both channels, not bytes: 10 bytes of 16-bit stereo are 5
  // samples, cut to 4 to keep two whole frames.
  uint64_t samples = dataBytes / (block.bitsPerSample / 8);
  samples -= samples % block.channels;  // whole frames only
  if (samples > 0x7FFFFFFF || dataOffset > 0xFFFFFFFFu) {
    if (owner) Say(owner, 1285, name, 275, MB_OK | MB_ICONSTOP);
    return 0;
  }
  block.dataOffset = (uint32_t)dataOffset;
  block.dataLength = (uint32_t)samples;
  block.maxSample = block.bitsPerSample > 8 ? 32767 : 127;
  block.zeroLevel = block.bitsPerSample > 8 ? 0 : 128;

  // A working name equal to the display name marks samples that still lie in the user's file;
  // closing a wave relies on this to know what it may delete.
  std::snprintf(record->workName, KV_NAME_SIZE, "%s", record->displayName);
  std::memset(record->alias, 0, KV_ALIAS_SIZE);
  std::memcpy(record->alias, alias, strnlen(alias, KV_ALIAS_CHARS));
  record->modified = 0;
  record->markers = markers;
  record->format = block;
  record->clipboardValid = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Writing whole files

static int WriteNewWaveFile(HWND owner, WaveObject* record, const char* target, const std::string& native) {
  // KvFileDialog does not ask for an overwrite prompt, so the question is put here, before the
  // side file is opened. Saving a wave over its own name goes ahead unasked.
  if (!KvSameName(target, record->displayName) && access(native.c_str(), F_OK) == 0 &&
      Say(owner, 1282, target, 276, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return -1;
  // Written beside the file and moved over it; a link is written through and
  // the file keeps its permissions and owner.
  PfSideFile out(native.c_str());
  if (out.fd() < 0) {
    Say(owner, 1287, target, 276, MB_OK | MB_ICONSTOP);
    return -1;
  }
  // A write that fails (a full disk) is told; the file stays as it was.
  auto failed = [&] {
    Say(owner, 1289, target, 276, MB_OK | MB_ICONSTOP);
    return -1;
  };
  uint32_t bytes = record->format.dataLength * (record->format.bitsPerSample / 8u);
  uint32_t dataChunk = bytes + (bytes & 1);
  // 150 is the fixed part after the form type: 24 for the format, 8 for the data header, 42 for
  // the alias and 76 for the markers. With 1000 16-bit samples the length field is 150 + 2000 + 4
  // = 2154 and the file 2162 bytes.
  if (!riff_WriteProof(out.fd(), 150 + dataChunk, "WAVE") || !riff_WriteFormat(out.fd(), &record->format, 1))
    return failed();
  if (bytes > 0) {
    // The samples come from the working file, from dataOffset on. An empty wave opens nothing,
    // since a new untitled one has no file behind it.
    int in = open(KvNative(record->workName).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      Say(owner, 1283, record->workName, 276, MB_OK | MB_ICONSTOP);
      return -1;
    }
    bool ok = lseek(in, record->format.dataOffset, SEEK_SET) >= 0 && riff_WriteData(out.fd(), in, bytes, 1) != 0;
    close(in);
    if (!ok) return failed();
  } else if (!riff_WriteHeader(out.fd(), "data", 0)) {
    return failed();
  }
  if (!riff_WriteAlias(out.fd(), record->alias, 1) || !riff_WriteMarker(out.fd(), &record->markers, 1)) return failed();
  return out.Commit() == 0 ? 0 : failed();
}

// Writes the record's format, alias and markers into the file that already
// holds its samples: a copy is changed beside it and moved over it, so the
// samples and any other chunks stay where they are.
static int UpdateWaveFile(HWND owner, WaveObject* record, const char* file) {
  // Goes through the chunks twice: first in the original, to find how much of it is whole, then in
  // the copy, to change chunks where they lie. The samples keep their offset, so the record's
  // dataOffset still holds afterwards.
  std::string native = KvNative(file);
  int in = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  // Moving a file over another needs no write permission on the one replaced, so that permission
  // is asked about here.
  if (in < 0 || access(native.c_str(), W_OK) != 0) {
    if (in >= 0) close(in);
    Say(owner, 1283, file, 276, MB_OK | MB_ICONSTOP);
    return -1;
  }
  unsigned char head[12];
  struct stat st;
  if (fstat(in, &st) != 0 || !KvReadAt(in, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    close(in);
    return -1;
  }
  uint64_t size = (uint64_t)st.st_size;
  uint64_t end = std::min<uint64_t>(8 + (uint64_t)Get32(head + 4), size);
  PfSideFile out(native.c_str());
  if (out.fd() < 0) {
    close(in);
    Say(owner, 1287, file, 276, MB_OK | MB_ICONSTOP);
    return -1;
  }
  auto failed = [&] {
    Say(owner, 1289, file, 276, MB_OK | MB_ICONSTOP);
    return -1;
  };
  // The chunks up to the end of the walk are copied as they stand.
  uint64_t pos = 12;
  while (pos + 8 <= end) {
    unsigned char ch[8];
    if (!KvReadAt(in, pos, ch, 8)) break;
    uint64_t length = Get32(ch + 4);
    uint64_t next = pos + 8 + length + (length & 1);
    if (next > end && pos + 8 + length <= end) next = pos + 8 + length;  // a last odd chunk without its pad
    if (next > end) break;
    pos = next;
  }
  uint64_t kept = pos;
  if (lseek(in, 0, SEEK_SET) < 0 || SMCopyFile(out.fd(), in, (uint32_t)kept) != kept) {
    close(in);
    return failed();
  }
  close(in);
  // kept is odd only when the last chunk lacked its pad byte; adding it here puts appended chunks
  // on an even position, for example 51 becomes 52.
  if (kept & 1) {
    unsigned char zero = 0;
    if (!KvWriteAll(out.fd(), &zero, 1)) return failed();
    ++kept;
  }
  bool haveFormat = false, haveAlias = false, haveMarker = false;
  pos = 12;
  while (pos + 8 <= kept) {
    unsigned char ch[8];
    if (!KvReadAt(out.fd(), pos, ch, 8)) return failed();
    uint64_t length = Get32(ch + 4);
    uint64_t body = pos + 8;
    auto overwrite = [&](const void* data, size_t n) {
      // The whole body is rewritten, with zeros after the new data, so the chunk keeps its length
      // and the ones behind it do not move. n must not exceed length; the tests before each call
      // see to that.
      std::string bytes((size_t)length, '\0');
      std::memcpy(bytes.data(), data, n);
      return pwrite(out.fd(), bytes.data(), bytes.size(), (off_t)body) == (ssize_t)bytes.size();
    };
    if (!std::memcmp(ch, "fmt ", 4) && length >= 16) {
      if (pwrite(out.fd(), &record->format, 16, (off_t)body) != 16) return failed();
      haveFormat = true;
    } else if (!std::memcmp(ch, "alia", 4) && length >= KV_ALIAS_SIZE) {
      if (!overwrite(record->alias, KV_ALIAS_SIZE)) return failed();
      haveAlias = true;
    } else if (!std::memcmp(ch, "mark", 4) && length >= sizeof(MarkerBlock)) {
      if (!overwrite(&record->markers, sizeof(MarkerBlock))) return failed();
      haveMarker = true;
    }
    pos = body + length + (length & 1);
  }
  // Chunks missing, or too short to be changed in place, are appended. ReadWaveFile takes the last
  // alias or marker chunk it meets, so an appended one wins over a short earlier one.
  if (lseek(out.fd(), (off_t)kept, SEEK_SET) < 0) return failed();
  // Counts what follows the form type, as riff_WriteProof expects. A file of only a format and
  // 2000 data bytes has kept 2044, so sum goes 2032 + 42 + 76 = 2150.
  uint64_t sum = kept - 12;
  if (!haveFormat) {
    if (!riff_WriteFormat(out.fd(), &record->format, 1)) return failed();
    sum += 24;
  }
  if (!haveAlias) {
    if (!riff_WriteAlias(out.fd(), record->alias, 1)) return failed();
    sum += 42;
  }
  if (!haveMarker) {
    if (!riff_WriteMarker(out.fd(), &record->markers, 1)) return failed();
    sum += 76;
  }
  // The header comes last because the final length is known only now; the copy still had the old
  // one.
  if (lseek(out.fd(), 0, SEEK_SET) < 0 || !riff_WriteProof(out.fd(), (uint32_t)sum, "WAVE")) return failed();
  return out.Commit() == 0 ? 0 : failed();
}

// ---------------------------------------------------------------------------
// Opening, saving and deleting

std::string KvFilterText(int id) {
  const char* text = LvStringText((UINT)id);
  return text ? text : "";
}

static bool ExtensionIs(const char* path, const char* ext) {
  char buffer[KV_NAME_SIZE * 2];
  if (std::strlen(path) >= sizeof buffer) return false;
  GetFilenameExt(buffer, path);
  return strcasecmp(buffer, ext) == 0;
}

static bool NamePartTooLong(const char* path) {
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  const char* sep = a > b ? a : b;
  return std::strlen(sep ? sep + 1 : path) > 260 || std::strlen(path) >= KV_NAME_SIZE;
}

static std::string JoinName(const char* folder, const char* name) {
  if (name[0] == '/') return name;
  std::string joined = folder;
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

static bool IsClipboardFile(const char* name) {
  const char* clip = KvClipboardName();
  return clip[0] && KvSameName(clip, name);
}

// With a path, reads that one wave and returns its index in the table; a read that fails gives 0,
// an add that fails -1. With a null path, asks the user for files and returns the index of the
// first one taken.
int obj_LoadWave(HWND owner, const char* path) {
  WaveObject scratch;
  if (path) {
    std::memset(&scratch, 0, sizeof scratch);
    scratch.id = -1;
    std::snprintf(scratch.displayName, KV_NAME_SIZE, "%s", path);
    KvUpper(scratch.displayName);
    if (!ReadWaveFile(owner, &scratch)) return 0;
    char name[KV_NAME_SIZE];
    std::strcpy(name, scratch.displayName);
    int open = obj_MatchName(OBJ_KIND_WAVE, name);
    if (open < 0) return std::max(AddWaveRecord(scratch), -1);
    // An open wave with changes is only read again when the user agrees.
    if (obj_GetState(0, obj_GetWave(0, open)) != 0 && Say(owner, 1313, name, 275, MB_YESNO | MB_ICONASTERISK) != IDYES)
      return open;
    return ReplaceWaveRecord(scratch);
  }

  std::string names(49096 + 1, '\0');
  char startDir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_WAVE, startDir);
  std::string filter = KvFilterText(299);
  KvFileDialogRequest request = {};
  request.owner = owner;
  request.multiSelect = true;
  request.title = LvStringText(275);
  request.filter = filter.c_str();
  request.defaultExt = "WAV";
  request.initialDir = startDir;
  request.fileBox = names.data();
  request.fileBoxSize = (int)names.size();
  if (!KvFileDialog(&request)) return -1;
  char first[KV_NAME_SIZE * 2];
  if (GetLongStringVector(0, names.c_str(), first) > 0 && ExtensionIs(first, "WVS")) return -1;
  obj_SetUserDir(OBJ_KIND_WAVE, request.folder);
  int result = 0;
  bool any = false;
  std::string one(names.size(), '\0');
  for (int i = 0; GetLongStringVector(i, names.c_str(), one.data()) > 0; ++i) {
    std::string full = JoinName(request.folder, one.c_str());
    if (full.size() >= KV_NAME_SIZE) continue;
    std::memset(&scratch, 0, sizeof scratch);
    scratch.id = -1;
    std::strcpy(scratch.displayName, full.c_str());
    KvUpper(scratch.displayName);
    if (IsClipboardFile(scratch.displayName)) {
      Say(owner, 1314, scratch.displayName, 275, MB_OK | MB_ICONASTERISK);
      continue;
    }
    if (!ReadWaveFile(owner, &scratch)) continue;
    char name[KV_NAME_SIZE];
    std::strcpy(name, scratch.displayName);
    int open = obj_MatchName(OBJ_KIND_WAVE, name);
    int index;
    if (open < 0) {
      index = AddWaveRecord(scratch);
      if (index < 0) break;
    } else if (obj_GetState(0, obj_GetWave(0, open)) == 0) {
      // An open wave without changes is left as it is and the fresh read dropped, so its id, owner
      // and transport carry on.
      index = open;
    } else if (Say(owner, 1313, name, 275, MB_YESNO | MB_ICONASTERISK) == IDYES) {
      index = ReplaceWaveRecord(scratch);
    } else {
      continue;
    }
    if (!any) result = index;
    any = true;
  }
  return result;
}

// Asks for a save name until one is accepted; false when cancelled.
static bool AskSaveName(HWND owner, const WaveObject* record, char* target, std::string* native) {
  char startDir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_WAVE, startDir);
  std::string filter = KvFilterText(299);
  for (;;) {
    char box[KV_NAME_SIZE * 2] = {};
    // The file's own path as it is on disk, not the stored upper-cased name.
    if (!KvIsUntitled(record->displayName)) std::snprintf(box, sizeof box, "%s", KvNative(record->displayName).c_str());
    KvFileDialogRequest request = {};
    request.owner = owner;
    request.save = true;
    request.title = LvStringText(276);
    request.filter = filter.c_str();
    request.defaultExt = "WAV";
    request.initialDir = startDir;
    request.fileBox = box;
    request.fileBoxSize = (int)sizeof box;
    if (!KvFileDialog(&request)) return false;
    std::string full = JoinName(request.folder, box);
    UINT refuse = 0;
    if (NamePartTooLong(full.c_str()) || !ExtensionIs(full.c_str(), "WAV")) refuse = 1297;
    char name[KV_NAME_SIZE * 2];
    std::snprintf(name, sizeof name, "%s", full.c_str());
    KvUpper(name);
    if (!refuse && IsClipboardFile(name)) refuse = 1314;
    if (!refuse) {
      int open = obj_MatchName(OBJ_KIND_WAVE, name);
      // record points into the table, so comparing addresses tells the wave's own entry, which may
      // be saved over, from another open wave of that name.
      if (open >= 0 && obj_GetWave(0, open) != record) refuse = 1312;
    }
    if (refuse) {
      if (Say(owner, refuse, name, 276, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return false;
      continue;
    }
    std::strcpy(target, name);
    // A new file takes the name as typed; the record keeps it upper-cased.
    KvRememberTyped(full);
    *native = access(KvNative(name).c_str(), F_OK) == 0 ? KvNative(name) : PfNativePath(full.c_str());
    char folder[KV_NAME_SIZE];
    obj_SetUserDir(OBJ_KIND_WAVE, GetFilenamePath(folder, name));
    return true;
  }
}

int obj_SaveWave(HWND owner, int mode, long key, int askName) {
  WaveObject* record = obj_GetWave(mode, key);
  if (!record) return -1;
  char target[KV_NAME_SIZE];
  std::string native;
  bool ask = askName || KvIsUntitled(record->displayName);
  if (!ask) {
    std::strcpy(target, record->displayName);
    native = KvNative(target);
  }
  // Goes round again only when the target is read-only and the user retries; ask is then set, so
  // another name can be picked.
  for (;;) {
    if (ask && !AskSaveName(owner, record, target, &native)) return -1;
    if (record->format.dataLength == 0 && Say(owner, 1304, target, 276, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
      return -1;
    if (IsFileReadOnly(target)) {
      // Cancel keeps the wave's modified flag: its changes are not saved.
      if (Say(owner, 1302, target, 276, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return -1;
      ask = true;
      continue;
    }
    // fresh means the samples are not yet in the target. Opened as A and saved as A with only its
    // alias changed, the wave is updated in place; saved as B, or with its samples in a working
    // file, it is written whole.
    bool fresh = KvIsUntitled(record->displayName) || !KvSameName(record->workName, target);
    // A working copy of the edits (not the file the wave came from) is no
    // longer needed once written to the target.
    std::string scratch;
    if (record->workName[0] && !KvSameName(record->workName, record->displayName) &&
        !KvSameName(record->workName, target))
      scratch = record->workName;
    int rc = fresh ? WriteNewWaveFile(owner, record, target, native) : UpdateWaveFile(owner, record, target);
    if (rc != 0) return -1;
    // Done only after the write has succeeded, as until then the working file is where the edited
    // samples are.
    if (!scratch.empty()) kv_DeleteWorkingFile(scratch.c_str());
    std::strcpy(record->displayName, target);
    std::strcpy(record->workName, target);
    // A newly written file has its samples after 12 bytes of RIFF header, 24 of format and 8 of
    // data header. An updated one keeps its own layout, so its offset stands.
    if (fresh) record->format.dataOffset = 44;
    record->modified = 0;
    return 0;
  }
}

int obj_DeleteWave(HWND owner) {
  std::string names(49096 + 1, '\0');
  char startDir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_WAVE, startDir);
  std::string filter = KvFilterText(300);
  KvFileDialogRequest request = {};
  request.owner = owner;
  request.multiSelect = true;
  request.title = LvStringText(311);
  request.filter = filter.c_str();
  request.defaultExt = "WAV";
  request.initialDir = startDir;
  request.fileBox = names.data();
  request.fileBoxSize = (int)names.size();
  if (!KvFileDialog(&request)) return -1;
  char first[KV_NAME_SIZE * 2];
  if (GetLongStringVector(0, names.c_str(), first) > 0 && ExtensionIs(first, "WVS")) return -1;
  obj_SetUserDir(OBJ_KIND_WAVE, request.folder);
  // One question covers the whole pick; only read-only files are asked about again, one by one.
  // Declining returns 0, the same as going through the list.
  if (MsgBox(owner, 1027, 311, MB_YESNO | MB_ICONASTERISK) != IDYES) return 0;
  std::string one(names.size(), '\0');
  for (int i = 0; GetLongStringVector(i, names.c_str(), one.data()) > 0; ++i) {
    std::string full = JoinName(request.folder, one.c_str());
    if (full.size() >= KV_NAME_SIZE) continue;
    char name[KV_NAME_SIZE];
    std::strcpy(name, full.c_str());
    KvUpper(name);
    if (IsClipboardFile(name)) {
      Say(owner, 1314, name, 275, MB_OK | MB_ICONASTERISK);
      continue;
    }
    std::string native = KvNative(name);
    if (access(native.c_str(), F_OK) != 0) continue;
    if (IsFileReadOnly(name) && Say(owner, 1317, name, 311, MB_YESNO | MB_ICONSTOP) != IDYES) continue;
    char match[KV_NAME_SIZE];
    std::strcpy(match, name);
    // The file's open wave, or else its open MIDI object, is closed first.
    int open = obj_MatchName(OBJ_KIND_WAVE, match);
    if (open >= 0) {
      // Takes the wave's working file with it, so edits not yet saved are dropped too; the named
      // file itself is left for unlink.
      obj_EmptyWave(1, obj_GetWave(0, open)->id);
    } else if ((open = obj_MatchName(OBJ_KIND_MIDI, match)) >= 0) {
      obj_EmptyMidi(1, obj_GetMidi(0, open)->id);
    }
    unlink(native.c_str());
  }
  return 0;
}
