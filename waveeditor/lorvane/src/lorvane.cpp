/*
 * Gives the editor its texts, message boxes, number and name parsing, file helpers and program
 * starts. Texts sit in one table searched by id, and both message box functions and GetString draw
 * on that search. Number readers share one parser that works in 64 bits and differ in how they
 * narrow its result. Path functions split at the last separator of either kind, while those that
 * touch the disk by name first resolve it through the platform layer. Started programs are kept in
 * a list of process ids, which is swept at each new start and at shutdown.
 */
#include "lorvane/lorvane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/profile.h"

extern char** environ;

namespace {

// The table is searched from the top and is not sorted, so a new entry may stand anywhere, but of
// two entries with the same id the first would win.
struct Text {
  UINT id;
  const char* text;
};

// The family's texts. Filters keep '|' between their parts.
const Text kTexts[] = {
    {4, "Wave Editor"},
    {6, "Composer"},
    {16, "Tracks"},
    {18, "Time Line"},
    {19, "Build Size"},
    {256, "The disk is full. The recording stops here."},
    {272, "New Wave File"},
    {273, "Name the New Wave File"},
    {274, "Name the New MIDI File"},
    {275, "Open Wave File"},
    {276, "Save Wave File"},
    {297, "Play Composition"},
    {277, "Open MIDI File"},
    {298, "MIDI Files (*.mid;*.rmi)|*.mid;*.rmi|All Files (*.*)|*.*|"},
    {299, "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*|"},
    {300, "Wave and MIDI Files (*.wav;*.mid;*.rmi)|*.wav;*.mid;*.rmi|All Files (*.*)|*.*|"},
    {307, "Open Wave Composition File"},
    {308, "Save Wave Composition File"},
    {311, "Delete Files"},
    {314, "Record"},
    {320, "UNTITLED"},
    {321, "Wave"},
    {512, "Wave Editor"},
    {513, "No wave input device is available."},
    {514, "No wave output device is available."},
    {515, "The wave input device cannot record in the format of this wave."},
    {520, "The wave is busy. Wait until its operation ends."},
    {544, "The CD track cannot be played."},
    {545, "The CD player is busy."},
    {546, "There is no audio CD in the drive."},
    {549, "Track "},
    {551, "Please select part of the wave first."},
    {552, "Please select a track first."},
    {553, "Please select a snap line first."},
    {554, "There is no wave clipboard to paste from."},
    {555, "This needs a stereo wave."},
    {556, "This needs a mono wave."},
    {557, "The sampling rate must lie between 1000 and 199999."},
    {558, "New Artist"},
    {559, "New Title"},
    {560, "A file cannot be created in that directory. Please type the name of an existing directory."},
    {561, "Temporary Directory"},
    {564, "There is not enough free disk space to record."},
    {565, "There is not enough free disk space for this operation."},
    {566, "A track's wave is playing, recording or being edited."},
    {568, "None of the dropped files is a wave file."},
    {570, "Some of the dropped files are not wave files and were not opened."},
    {581, "No more composition windows can be opened."},
    {582,
     "The tracks of this composition do not all have its format, so it cannot be played. Compose it into a wave "
     "first."},
    {768, "Out of Memory"},
    {770, "The recording could not be written to the disk and stops here."},
    {769, "There is not enough memory to open another wave."},
    {771, "The wave could not be read or converted."},
    {772, "The working file or the wave clipboard cannot be opened."},
    {773, "The new file cannot be created."},
    {1024, "Wave Clipboard"},
    {1026, "Empty the wave clipboard?"},
    {1027, "Delete the chosen files?"},
    {1281, "The file %s exists already. Use it?"},
    {1282, "The file %s exists already. Replace it?"},
    {1283, "The file %s cannot be opened."},
    {1284, "The wave file %s cannot be opened."},
    {1285, "The wave file %s is damaged."},
    {1286, "The file %s is not a PCM wave file this program can read."},
    {1287, "The file %s cannot be created."},
    {1288, "The MIDI file %s cannot be read."},
    {1289,
     "The file %s could not be written (is the disk full?). It is left as it was, and the wave keeps its changes."},
    {1290, "The file %s uses 24-bit samples; this program reads 8- and 16-bit PCM waves."},
    {1291, "The file %s uses 32-bit samples; this program reads 8- and 16-bit PCM waves."},
    {1292, "The file %s holds floating-point samples; this program reads 8- and 16-bit PCM waves."},
    {1293, "The file %s has more than two channels; this program reads mono and stereo PCM waves."},
    {1294, "The file %s holds compressed sound; this program reads 8- and 16-bit PCM waves."},
    {1297, "The name %s is too long or does not end in .WAV."},
    {1298, "The name %s is longer than a wave's file name can be."},
    {1264, "Close Wave"},
    {1296, "%s has changes. Save them before it closes?"},
    {1299, "The wave %s has changes. Close it and lose them?"},
    {1300, "The wave %s holds sound already. Record over it?"},
    {1301, "The file %s is read-only and cannot be recorded into."},
    {1302, "The file %s is read-only."},
    {1304, "The wave %s is empty. Save it all the same?"},
    {1312, "Another open wave is named %s."},
    {1313, "The wave %s is open already and has changes. Read it again from the file and lose them?"},
    {1314, "%s is the wave clipboard's file."},
    {1316, "The wave %s has another format than the composition. Insert it all the same?"},
    {1317, "The file %s is read-only. Delete it all the same?"},
    {1318, "Remove the track of the wave %s?"},
    {1538, "(no file)"},
    {1539, "(empty)"},
    {1540, "Mono"},
    {1541, "Stereo"},
    {1542, "8 bit"},
    {1543, "16 bit"},
    {1544, "Hz"},
    {1545, "ms."},
    {1546, "times"},
    {1600, "Insert Tracks"},
    {1602, "Compose"},
    {1604, "Snap"},
    {1606, "Beginning"},
    {1607, "Marker"},
    {1608, "End"},
    {1610, "Speed"},
    {1611, "Play Rate"},
    {1633, "Wave"},
    {1635, "Composer"},
    {1636, "Counter"},
    {1637, "Length"},
    {1638, "Sel. Length"},
    {1639, "Position"},
    {1640, "Sel. Start"},
    {1641, "Sel. End"},
    {1642, "Build Length"},
    {1643, "View Span"},
    {1644, "Track Start"},
    {1645, "Track Length"},
    {1656, "Uniform Format"},
    {1681, "&Define"},
    {1689, "&About Wave Editor..."},
    {1690, "Always on &Top"},
    {1791, "&Undo"},
    {1792, "Cut"},
    {1793, "Paste Insert"},
    {1794, "Paste Replace"},
    {1795, "Paste Mix"},
    {1796, "Crop"},
    {1797, "Format Change"},
    {1798, "Split"},
    {1799, "Merge"},
    {1800, "Marker"},
    {1801, "Marker Removal"},
    {1802, "Filter"},
    {1803, "Equalize"},
    {1804, "DC Offset"},
    {1805, "Flip"},
    {1806, "Reverse"},
    {1807, "Adjust"},
    {1808, "Normalize"},
    {1809, "Compression"},
    {1810, "Distortion"},
    {1811, "Mute"},
    {1812, "Remove Silence"},
    {1813, "Add Silence"},
    {1815, "Falsify"},
    {1816, "Echo"},
    {1817, "Multi-Echo"},
    {1818, "Pre-Echo"},
    {1819, "Chorus"},
    {1820, "Flange"},
    {1821, "Replicate"},
    {1822, "Fade In"},
    {1823, "Fade Out"},
    {1824, "Crossfade"},
    {1825, "Pan Left"},
    {1826, "Pan Right"},
    {1898, "Mixed Formats"},
    {2048, "Track Insertion"},
    {2049, "Track Removal"},
    {2050, "Format Change"},
    {2051, "Snap Line"},
    {2052, "Snap Line Removal"},
    {2053, "Track Move"},
    {2054, "Snap Line Move"},
    {2055, "The CD drive's door cannot be closed."},
    {2056, "The CD drive's door cannot be opened."},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Leading decimal number with optional blanks and sign; saturates to 64 bits.
long long LeadingNumber(const char* text, bool* found) {
  if (found) *found = false;
  if (!text) return 0;
  while (IsBlank(*text)) ++text;
  // One sign is taken and a digit must follow it directly: "--5" and "- 5" both give 0 with found
  // left false.
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  long long value = 0;
  while (std::isdigit((unsigned char)*text)) {
    if (found) *found = true;
    // Once the value reaches 2^40, further digits are skipped but not added, so it stays near
    // 1.1e13 at most and cannot overflow. Twenty nines stop growing at thirteen.
    if (value < (1LL << 40)) value = value * 10 + (*text - '0');
    ++text;
  }
  return negative ? -value : value;
}

const char* LastSeparator(const char* path) {
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  // The later separator wins, so mixed paths work: in C:\WAVES/A.WAV the slash is the one that
  // counts.
  return a > b ? a : b;
}

}  // namespace

// The pointer is to a constant text that lasts as long as the program; callers must not free or
// change it.
const char* LvStringText(UINT id) {
  for (const Text& t : kTexts)
    if (t.id == id) return t.text;
  return nullptr;
}

char* GetString(UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  const char* text = LvStringText(id);
  if (!text) text = "";
  // The text goes in as an argument, not as the format, because some texts contain "%s"
  // themselves, which must come out unchanged. snprintf cuts to size - 1 characters and ends the
  // text with a null.
  std::snprintf(buffer, (size_t)size, "%s", text);
  return buffer;
}

int MsgBox(HWND owner, UINT textId, UINT captionId, UINT style) {
  const char* text = LvStringText(textId);
  const char* caption = LvStringText(captionId);
  return MessageBox(owner, text ? text : "", caption ? caption : "", style);
}

int SpfMsgBox(HWND owner, UINT formatId, const char* insert, UINT captionId, UINT style) {
  const char* format = LvStringText(formatId);
  std::string text = format ? format : "";
  size_t at = text.find("%s");
  // Replacing by hand instead of through printf keeps percent signs in a file name as they are and
  // sets no limit on its length. Just the first "%s" is filled; a null insert leaves nothing in
  // its place.
  if (at != std::string::npos) text.replace(at, 2, insert ? insert : "");
  const char* caption = LvStringText(captionId);
  return MessageBox(owner, text.c_str(), caption ? caption : "", style);
}

// Going through uint32_t keeps the low 32 bits, so a larger number wraps instead of being clamped:
// "4294967297" gives 1. Asci2Word keeps 16 bits in the same way.
int Asci2Int(const char* text) { return (int)(int32_t)(uint32_t)LeadingNumber(text, nullptr); }
int32_t Asci2Long(const char* text) { return (int32_t)(uint32_t)LeadingNumber(text, nullptr); }
uint16_t Asci2Word(const char* text) { return (uint16_t)LeadingNumber(text, nullptr); }

int32_t LvGetProfileNumber(const char* section, const char* key, int32_t defaultValue, int32_t low, int32_t high) {
  char text[64];
  GetPrivateProfileString(section, key, "", text, sizeof text, LV_PROFILE);
  bool found = false;
  long long value = LeadingNumber(text, &found);
  if (!found) return defaultValue;
  // The limits are applied to the 64-bit value before it is narrowed. With limits 0 and 100,
  // "999999999999" gives 100; narrowed first it would turn into -727379969 and give 0. The default
  // is returned as passed, without clamping.
  if (value < low) return low;
  if (value > high) return high;
  return (int32_t)value;
}

char* GetFilenameExt(char* dest, const char* path) {
  const char* name = LastSeparator(path);
  // The dot is searched for in the name alone, so a dot in a folder does not count: "/a.b/noext"
  // has no extension. The strcpy below requires that dest does not overlap path.
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  std::strcpy(dest, dot ? dot + 1 : "");
  return dest;
}

char* GetFilenameName(char* dest, const char* path) {
  const char* name = LastSeparator(path);
  // memmove permits dest and path to be the same buffer; the count includes the ending null.
  std::memmove(dest, name ? name + 1 : path, std::strlen(name ? name + 1 : path) + 1);
  return dest;
}

char* GetFilenamePath(char* dest, const char* path) {
  const char* sep = LastSeparator(path);
  // Without a separator the folder is empty. "C:\SONG.WAV" gives "C:", because the separator is
  // kept just when it is the first character, as in "/SONG.WAV".
  size_t n = sep ? (size_t)(sep - path) : 0;
  if (sep == path) n = 1;  // the root keeps its separator
  std::memmove(dest, path, n);
  dest[n] = '\0';
  return dest;
}

void GlobalToss(HGLOBAL memory) {
  if (!memory) return;
  GlobalUnlock(memory);
  GlobalFree(memory);
}

int IsFileReadOnly(const char* path) {
  std::string native = PfResolvePath(path);
  struct stat st;
  // A missing file counts as not read-only, so a caller may go on to create it.
  if (stat(native.c_str(), &st) != 0) return 0;
  // No write permission for anyone counts even for a user who may write anyway.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return 1;
  return access(native.c_str(), W_OK) != 0 ? 1 : 0;
}

// The first character that is not blank decides the form. Without a quote the whole text is a
// single name, blanks inside included, and has index 0 alone. dest has no size limit here and must
// have room for the longest name; it is left untouched when 0 is returned.
int GetLongStringVector(int index, const char* list, char* dest) {
  if (!list || index < 0) return 0;
  const char* p = list;
  while (IsBlank(*p)) ++p;
  if (*p != '"') {  // one name, as it stands
    if (index != 0 || !*p) return 0;
    size_t n = std::strlen(p);
    while (n > 0 && IsBlank(p[n - 1])) --n;
    std::memcpy(dest, p, n);
    dest[n] = '\0';
    return (int)n;
  }
  for (int i = 0;; ++i) {
    while (IsBlank(*p)) ++p;
    if (*p != '"') return 0;
    const char* start = ++p;
    const char* end = std::strchr(start, '"');
    // A missing closing quote lets the name run to the end of the text.
    if (!end) end = start + std::strlen(start);
    if (i == index) {
      size_t n = (size_t)(end - start);
      std::memcpy(dest, start, n);
      dest[n] = '\0';
      return (int)n;
    }
    // Stepping past the closing quote must not pass the ending null; at the end p stays on it, and
    // the next round finds no quote and returns 0.
    p = *end ? end + 1 : end;
  }
}

int GetStringIndex(int index, const char* text) {
  if (!text || index < 0) return -1;
  const char* p = text;
  // Each round skips blanks, then either answers or steps over one token. In "  a   bc d" the
  // tokens start at 2, 6 and 9, so index 2 gives 9.
  for (int i = 0;; ++i) {
    while (IsBlank(*p)) ++p;
    if (!*p) return -1;
    if (i == index) return (int)(p - text);
    while (*p && !IsBlank(*p)) ++p;
  }
}

int GetStringVector(int index, const char* text, char* dest) {
  int at = GetStringIndex(index, text);
  if (at < 0) return 0;
  const char* p = text + at;
  size_t n = 0;
  while (p[n] && !IsBlank(p[n])) ++n;
  std::memcpy(dest, p, n);
  dest[n] = '\0';
  return (int)n;
}

uint32_t SMCopyFile(int destFd, int sourceFd, uint32_t count) {
  char buffer[65536];
  uint32_t copied = 0;
  while (copied < count) {
    // Asking for no more than is still missing keeps copied from passing count and leaves the
    // source positioned right after the copied part.
    size_t want = std::min<size_t>(sizeof buffer, count - copied);
    ssize_t got = read(sourceFd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ssize_t done = 0;
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    // On failure the result counts what was written, while the source has already moved past the
    // whole block. A result below count means the end of the source or an error.
    while (done < got) {
      ssize_t w = write(destFd, buffer + done, (size_t)(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return copied + (uint32_t)done;
      done += w;
    }
    copied += (uint32_t)got;
  }
  return copied;
}

int ReadLineFromFile(int fd, char* buffer, int size) {
  if (size <= 0) return 0;
  int n = 0;
  bool any = false;
  char c;
  for (;;) {
    // Reading byte by byte leaves the descriptor right after the line break, where the next call
    // goes on; a larger read would swallow part of the next line.
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    // Characters beyond size - 1 are read and dropped, so the rest of a long line does not come
    // back as the next one.
    if (n < size - 1) buffer[n++] = c;
  }
  buffer[n] = '\0';
  // This tells an empty line, which gives 1 with an empty buffer, from the end of the file. A last
  // line without a line break still gives 1.
  return any ? 1 : 0;
}

uint64_t GetDiskLimit(const char* path) {
  std::string native = PfResolvePath(path);
  struct statvfs st;
  if (statvfs(native.c_str(), &st) != 0) return 0;
  // Both factors are widened first, since the product can exceed 32 bits: 2000000 blocks of 4096
  // bytes are 8192000000. f_bavail counts the blocks open to ordinary users, without those
  // reserved for the superuser.
  return (uint64_t)st.f_bavail * (uint64_t)st.f_frsize;
}

namespace {
// Process ids started by RunProgram and not yet seen to have ended. There is no lock, so the calls
// that use the list must not overlap.
std::vector<pid_t> g_children;

// Companion programs that have ended are waited for, so none lingers.
void ReapChildren() {
  // With WNOHANG, waitpid returns 0 for a child still running and does not wait for it. An ended
  // child gives its id, and one already waited for elsewhere gives -1; both leave the list.
  std::vector<pid_t> running;
  for (pid_t pid : g_children)
    if (waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
  g_children.swap(running);
}
}  // namespace

long RunProgram(const char* key, int, int) {
  ReapChildren();
  char line[1024];
  GetPrivateProfileString("Setup", key, "", line, sizeof line, LV_PROFILE);
  std::vector<std::string> args;
  const char* p = line;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    std::string arg;
    // Quotes group characters but do not end an argument: a"b c"d becomes the one argument ab cd,
    // and "" alone becomes an empty one. A missing closing quote takes the rest of the line.
    while (*p && !IsBlank(*p)) {
      if (*p == '"') {
        ++p;
        while (*p && *p != '"') arg += *p++;
        if (*p) ++p;
      } else {
        arg += *p++;
      }
    }
    args.push_back(arg);
  }
  if (args.empty()) return 0;
  args[0] = PfNativePath(args[0].c_str());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change or go away before the spawn.
  // posix_spawnp needs the null that ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  g_children.push_back(pid);
  return (long)pid;
}

void AboutDialog(HWND owner, int) {
  MessageBox(owner, "Wave editor\nAudio objects and effects libraries", "About", MB_OK | MB_ICONASTERISK);
}

// The sweep does not wait, so programs still running go on after the editor has ended.
void LvShutdown() { ReapChildren(); }
