/*
 * Keeps the editor's folder settings, makes names for temporary and new files, and stores the
 * recording format. obj_Initialize loads the folders from the profile into g_userDir and g_tempDir
 * and must run before obj_MakeTempname, which builds on g_tempDir. Files created there are entered
 * in g_workingFiles, which kv_DeleteWorkingFile consults before it unlinks. obj_MakeName asks the
 * user for a name instead and moves the matching user folder along. The last obj_Terminate writes
 * the folders back and empties the object tables.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "kelvane/cd.h"
#include "kelvane/midi.h"
#include "platform/formatchoose.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace {

// Nested users: the first obj_Initialize sets up and the last obj_Terminate saves and clears; the
// calls between just count.
int g_initCount = 0;
long g_tempCounter = 0;
// Indexed by the same kind as kUserKeys; entries hold at most 127 characters.
std::string g_userDir[3] = {"c:\\", "c:\\", "c:\\"};
std::string g_tempDir;
const char* const kUserKeys[3] = {"WaveUserPath", "MidiUserPath", "CDUserPath"};
// The working files this process made in the temporary folder (upper-cased):
// the only files the editor ever deletes on its own.
std::set<std::string> g_workingFiles;

std::string UpperName(const char* name) {
  std::string upper = name ? name : "";
  KvUpper(upper.data());
  return upper;
}

// size counts the terminating null, so 128 yields at most 127 characters; the string is then cut
// to the length returned.
std::string ReadSetup(const char* key, const char* defaultValue, DWORD size) {
  std::string buffer(size, '\0');
  DWORD n = GetPrivateProfileString("Setup", key, defaultValue, buffer.data(), size, LV_PROFILE);
  buffer.resize(n);
  return buffer;
}

// Stops at one character so that the root folder "/" survives; "/tmp//" becomes "/tmp".
void StripSeparator(std::string& path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
}

bool IsUserFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UserHome() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment, else
// from the user's folder list ("$HOME/..." or an absolute path in quotes),
// else the home folder.
std::string DocumentsFolder() {
  const std::string home = UserHome();
  const char* named = std::getenv("XDG_DOCUMENTS_DIR");
  if (named && IsUserFolder(named)) return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::ifstream list((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
  std::string line;
  while (std::getline(list, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) break;
    std::string path = line.substr(key.size(), end - key.size());
    // With home /home/u, $HOME/Docs keeps /Docs after the first five characters and becomes
    // /home/u/Docs.
    if (path.compare(0, 5, "$HOME") == 0) path = home + path.substr(5);
    if (IsUserFolder(path)) return path;
    // The first complete entry decides: if its folder does not exist, later lines are not read and
    // the home folder is used.
    break;
  }
  return home;
}

}  // namespace

// Defined with the clipboard.
void KvClipboardStart();
std::string KvClipboardProfileText();

const char* kv_TempDir() { return g_tempDir.c_str(); }

int obj_Initialize() {
  if (g_initCount > 0) {
    ++g_initCount;
    return 1;
  }
  g_initCount = 1;
  ResetObjectIds();
  g_tempCounter = 0;
  // The user folders start in the documents folder; "c:\\", which earlier
  // versions stored as the default, names no folder here and means the same.
  const std::string documents = DocumentsFolder().substr(0, 127);
  for (int k = 0; k < 3; ++k) {
    g_userDir[k] = ReadSetup(kUserKeys[k], documents.c_str(), 128);
    if (g_userDir[k] == "c:\\" || g_userDir[k] == "C:\\") g_userDir[k] = documents;
  }
  std::string temp = ReadSetup("TempDir", "?", 261);
  // A "?" comes back when TempDir is not stored; like an empty value, it means the system's
  // folder.
  if (temp.empty() || temp[0] == '?') {
    char system[260];
    DWORD n = GetTempPath(sizeof system, system);
    // When the buffer is too small, GetTempPath returns the size it needs, so a result of 260 or
    // more is not a text length.
    temp = n < sizeof system ? std::string(system, n) : std::string();
    // The dialog that asks for a folder is not offered: the system always
    // names one here.
  }
  StripSeparator(temp);
  g_tempDir = temp;
  // Writing the values back makes the choice last: the next start finds the temporary folder in
  // the profile.
  for (int k = 0; k < 3; ++k) WritePrivateProfileString("Setup", kUserKeys[k], g_userDir[k].c_str(), LV_PROFILE);
  WritePrivateProfileString("Setup", "TempDir", g_tempDir.c_str(), LV_PROFILE);
  KvClipboardStart();
  return 1;
}

// Returns 1 just for the call that ends the last use; an unmatched or nested call returns 0 and
// saves nothing.
int obj_Terminate() {
  if (g_initCount == 0) return 0;
  if (--g_initCount > 0) return 0;
  for (int k = 0; k < 3; ++k) WritePrivateProfileString("Setup", kUserKeys[k], g_userDir[k].c_str(), LV_PROFILE);
  WritePrivateProfileString("Setup", "TempDir", g_tempDir.c_str(), LV_PROFILE);
  WritePrivateProfileString("Setup", "WaveClipboardFile", KvClipboardProfileText().c_str(), LV_PROFILE);
  ClearWaveTable();
  obj_FreeMidi();
  obj_EmptyCD(0, 0);
  return 1;
}

int obj_GetUserCount(int) { return g_initCount; }

int obj_GetUserDir(int kind, char* buffer) {
  if (kind < 0 || kind > 2) return 0;
  std::snprintf(buffer, KV_NAME_SIZE, "%s", g_userDir[kind].c_str());
  return (uint16_t)std::strlen(buffer);
}

// Changes memory only; the profile gets the folder at the last obj_Terminate. The cut at 127
// characters matches what ReadSetup can read back.
int obj_SetUserDir(int kind, const char* path) {
  if (kind < 0 || kind > 2 || !path) return 0;
  g_userDir[kind] = std::string(path).substr(0, 127);
  return (uint16_t)std::strlen(path);
}

// With flag set, buffer brings a base name and returns it as a path in the temporary folder; no
// file is made or recorded. Without it, a new empty file is created and recorded as a working
// file; on failure buffer is emptied and the result is -1.
int obj_MakeTempname(char* buffer, const char* ext, int flag) {
  bool withExt = ext && *ext;
  if (flag) {
    // Copied first because the result is written over the buffer it comes from.
    std::string base = std::string(buffer).substr(0, 31);
    if (withExt)
      std::snprintf(buffer, KV_NAME_SIZE, "%s/%s.%s", g_tempDir.c_str(), base.c_str(), ext);
    else
      std::snprintf(buffer, KV_NAME_SIZE, "%s/%s", g_tempDir.c_str(), base.c_str());
    return 0;
  }
  // Each name is taken by creating its file exclusively; a name that another
  // program holds already is passed over. The folder is resolved once: the
  // file names are made here in the case they are looked up by, so each try
  // is one open, not a listing of the folder.
  const std::string folder = PfResolvePath(g_tempDir.c_str());
  for (long tries = 0; tries < 1000000; ++tries) {
    long number = g_tempCounter;
    // The counter moves on even when the name turns out to be taken, and wraps from 999999 to 0;
    // the loop's limit is one full round.
    g_tempCounter = (g_tempCounter + 1) % 1000000;
    char name[KV_NAME_SIZE];
    int n = withExt ? std::snprintf(name, sizeof name, "%s/SM%6.6ld.%s", g_tempDir.c_str(), number, ext)
                    : std::snprintf(name, sizeof name, "%s/SM%6.6ld", g_tempDir.c_str(), number);
    if (n < 0 || n >= (int)sizeof name) break;
    // Skipping the folder's length leaves, for number 42, "/SM000042.WAV", which brings its own
    // slash to the resolved folder.
    const std::string native = folder + PfNativePath(name + g_tempDir.size());
    int fd = open(native.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::strcpy(buffer, name);
      g_workingFiles.insert(UpperName(name));
      return 0;
    }
    // Only a taken name is worth another number; a missing or read-only folder would fail the same
    // way again.
    if (errno != EEXIST) break;
  }
  buffer[0] = '\0';
  return -1;
}

int kv_IsWorkingFile(const char* name) { return name && name[0] && g_workingFiles.count(UpperName(name)) ? 1 : 0; }

// A file already missing counts as deleted. If unlink fails otherwise, the name stays in the set,
// so a later call can try again.
int kv_DeleteWorkingFile(const char* name) {
  if (!kv_IsWorkingFile(name)) return 0;
  const int gone = unlink(KvNative(name).c_str()) == 0 || errno == ENOENT;
  if (gone) g_workingFiles.erase(UpperName(name));
  return gone ? 1 : 0;
}

int obj_GetType(const char* path) {
  char ext[KV_NAME_SIZE * 2];
  if (!path || std::strlen(path) >= sizeof ext) return 0xFFFF;
  GetFilenameExt(ext, path);
  if (!strcasecmp(ext, "WAV")) return 0;
  if (!strcasecmp(ext, "MID") || !strcasecmp(ext, "RMI")) return 1;
  return 0xFFFF;
}

// Loops until a name is accepted or the user gives up. buffer is written just on success; a new
// name then has an empty file on disk.
int obj_MakeName(HWND owner, int kind, char* buffer) {
  if (kind != OBJ_KIND_WAVE && kind != OBJ_KIND_MIDI) return -1;
  std::string filter = KvFilterText(299);
  for (;;) {
    char box[KV_NAME_SIZE * 2] = {};
    KvFileDialogRequest request = {};
    request.owner = owner;
    request.save = true;
    request.title = LvStringText(kind == OBJ_KIND_WAVE ? 273 : 274);
    request.filter = kind == OBJ_KIND_WAVE ? filter.c_str() : nullptr;
    request.defaultExt = "WAV";
    request.initialDir = g_userDir[kind].c_str();
    request.fileBox = box;
    request.fileBoxSize = (int)sizeof box;
    if (!KvFileDialog(&request)) return -1;
    std::string full = box[0] == '/' ? std::string(box) : std::string(request.folder) + "/" + box;
    char name[KV_NAME_SIZE * 2];
    std::snprintf(name, sizeof name, "%s", full.c_str());
    KvUpper(name);
    char ext[KV_NAME_SIZE * 2], part[KV_NAME_SIZE * 2];
    GetFilenameExt(ext, name);
    GetFilenameName(part, name);
    // The first check that fails sets refuse and the later ones are skipped, so the user gets one
    // message per try.
    UINT refuse = 0;
    bool extOk =
        kind == OBJ_KIND_WAVE ? !std::strcmp(ext, "WAV") : (!std::strcmp(ext, "MID") || !std::strcmp(ext, "RMI"));
    if (std::strlen(part) > 260 || std::strlen(name) >= KV_NAME_SIZE || !extOk) refuse = 1297;
    if (!refuse && kind == OBJ_KIND_WAVE && KvClipboardName()[0] && KvSameName(KvClipboardName(), name)) refuse = 1314;
    char match[KV_NAME_SIZE * 2];
    std::strcpy(match, name);
    if (!refuse && obj_MatchName(OBJ_KIND_WAVE, match) >= 0) refuse = 1312;
    if (refuse) {
      if (SpfMsgBox(owner, refuse, name, 512, MB_RETRYCANCEL | MB_ICONASTERISK) != IDRETRY) return -1;
      continue;
    }
    // A new file is made with the name as typed.
    KvRememberTyped(full);
    // O_EXCL makes the existence check and the creation one step, and an existing file is not
    // truncated here, even after Yes.
    int fd = open(KvNative(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
    } else if (errno == EEXIST) {
      if (SpfMsgBox(owner, 1281, name, 272, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return -1;
    } else {
      return -1;
    }
    std::strcpy(buffer, name);
    char folder[KV_NAME_SIZE];
    obj_SetUserDir(kind, GetFilenamePath(folder, name));
    return 0;
  }
}

void obj_RecordSetupDialog(HWND owner) {
  DWORD size = PfAcmMaxFormatSize();
  // Room for the largest format reported, and at least a plain WAVEFORMATEX, whose fields are read
  // below.
  std::vector<BYTE> buffer(std::max<DWORD>(size, sizeof(WAVEFORMATEX)), 0);
  char name[201] = "";
  GetPrivateProfileString("Wave", "UserFormat", "", name, sizeof name, LV_PROFILE);
  ACMFORMATCHOOSE choose{};
  choose.cbStruct = sizeof choose;
  choose.hwndOwner = owner;
  choose.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
  choose.cbwfx = (DWORD)buffer.size();
  choose.pszTitle = "Select a Recording Format";
  choose.pszName = name;
  choose.cchName = sizeof name;
  choose.fdwEnum = ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;
  // Cancelling ends here too, so the stored format stays as it was.
  if (acmFormatChoose(&choose) != MMSYSERR_NOERROR) return;
  const WAVEFORMATEX* f = choose.pwfx;
  char text[16];
  std::snprintf(text, sizeof text, "%u", (unsigned)f->nChannels);
  WritePrivateProfileString("Wave", "Channels", text, LV_PROFILE);
  std::snprintf(text, sizeof text, "%u", (unsigned)f->nSamplesPerSec);
  WritePrivateProfileString("Wave", "SamplesPerSec", text, LV_PROFILE);
  std::snprintf(text, sizeof text, "%u", (unsigned)f->wBitsPerSample);
  WritePrivateProfileString("Wave", "BitsPerSample", text, LV_PROFILE);
  WritePrivateProfileString("Wave", "UserFormat", name, LV_PROFILE);
}
