/*
 * Holds the one wave clipboard of the process in g_clip, whose data sits in a named file. A
 * non-empty displayName means a clipboard is defined, while clipboardValid tells whether its file
 * read as a wave. The name comes from the profile at start or from the save dialog, and both ways
 * end in obj_LoadAsClipboard, which stores it upper-cased and reads the file. Callers get a copy
 * of the record, so they see later changes only by asking again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "platform/profile.h"

namespace {

WaveObject g_clip = [] {
  WaveObject w;
  std::memset(&w, 0, sizeof w);
  w.id = -1;
  return w;
}();

// Only the name and the valid flag are reset; the other fields keep their last values, so test the
// name first.
void ClearName() {
  g_clip.displayName[0] = '\0';
  g_clip.clipboardValid = 0;
}

// The clipboard name dialog; false when no name was given.
bool AskClipboardName(HWND owner, char* chosen) {
  char startDir[KV_NAME_SIZE];
  obj_GetUserDir(OBJ_KIND_WAVE, startDir);
  // Without a wave folder of the user's the dialog starts in the working
  // folder, never wherever the program happened to be started.
  struct stat st;
  if (stat(KvNative(startDir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    std::snprintf(startDir, sizeof startDir, "%s", kv_TempDir());
  std::string filter = KvFilterText(299);
  for (;;) {
    // The box offers a name for the clipboard file, in the folder it starts in.
    char box[KV_NAME_SIZE * 2] = "clipboard.wav";
    KvFileDialogRequest request = {};
    request.owner = owner;
    request.save = true;
    request.title = LvStringText(273);
    request.filter = filter.c_str();
    request.defaultExt = "WAV";
    request.initialDir = startDir;
    request.fileBox = box;
    request.fileBoxSize = (int)sizeof box;
    if (!KvFileDialog(&request)) return false;
    std::string full = box[0] == '/' ? std::string(box) : std::string(request.folder) + "/" + box;
    char name[KV_NAME_SIZE * 2];
    std::snprintf(name, sizeof name, "%s", full.c_str());
    KvUpper(name);
    char ext[KV_NAME_SIZE * 2], part[KV_NAME_SIZE * 2];
    GetFilenameExt(ext, name);
    GetFilenameName(part, name);
    UINT refuse = 0;
    // The length limit also protects the callers, whose chosen buffers hold KV_NAME_SIZE bytes
    // including the final zero.
    if (std::strlen(part) > 260 || std::strlen(name) >= KV_NAME_SIZE || std::strcmp(ext, "WAV") != 0) refuse = 1297;
    char match[KV_NAME_SIZE * 2];
    std::strcpy(match, name);
    if (!refuse && obj_MatchName(OBJ_KIND_WAVE, match) >= 0) refuse = 1312;
    if (refuse) {
      if (SpfMsgBox(owner, refuse, name, 512, MB_RETRYCANCEL | MB_ICONASTERISK) != IDRETRY) return false;
      continue;
    }
    // Declining to overwrite ends the whole dialog, whereas Retry on a refused name shows it
    // again.
    if (access(KvNative(name).c_str(), F_OK) == 0 &&
        SpfMsgBox(owner, 1281, name, 272, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
    KvRememberTyped(full);
    std::strcpy(chosen, name);
    return true;
  }
}

}  // namespace

const char* KvClipboardName() { return g_clip.displayName; }

std::string KvClipboardProfileText() { return g_clip.displayName; }

void KvClipboardStart() {
  char text[KV_NAME_SIZE];
  GetPrivateProfileString("Setup", "WaveClipboardFile", "X", text, sizeof text, LV_PROFILE);
  if (!std::strcmp(text, "X") || std::strlen(text) < 4)
    ClearName();
  else
    obj_LoadAsClipboard(0, text);
}

int obj_LoadAsClipboard(int, const char* path) {
  // A null path changes nothing and only asks whether a clipboard is defined.
  if (!path) return g_clip.displayName[0] != '\0';
  std::snprintf(g_clip.displayName, KV_NAME_SIZE, "%s", path);
  KvUpper(g_clip.displayName);
  g_clip.clipboardValid = ReadWaveFile(nullptr, &g_clip) ? 1 : 0;
  // The result tells whether a name is held, not whether the file was read.
  return g_clip.displayName[0] != '\0';
}

int obj_EmptyClipboard(int mode, int deleteFile) {
  // Only the low 16 bits count: 0x10000 passes as mode 0.
  if ((uint16_t)mode != 0) return 0;
  if (deleteFile && g_clip.displayName[0]) {
    char match[KV_NAME_SIZE];
    std::strcpy(match, g_clip.displayName);
    // The file is deleted only when obj_MatchName finds no wave object under its name.
    if (obj_MatchName(OBJ_KIND_WAVE, match) < 0) unlink(KvNative(g_clip.displayName).c_str());
  }
  ClearName();
  return 0;
}

int obj_GetClipboard(HWND owner, int mode, WaveObject* buffer, int create) {
  if ((uint16_t)mode != 0) return 0;
  if (g_clip.displayName[0]) {
    std::string native = KvNative(g_clip.displayName);
    if (access(native.c_str(), F_OK) != 0) {
      // Only a name where a file can be made is kept.
      int fd = open(native.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        close(fd);
        unlink(native.c_str());
      } else {
        ClearName();
      }
    }
  }
  if (g_clip.displayName[0]) {
    // The copy is needed because obj_LoadAsClipboard prints into displayName, and source and
    // target must not overlap.
    std::string name = g_clip.displayName;
    obj_LoadAsClipboard(0, name.c_str());
    if (buffer) *buffer = g_clip;
    return 1;
  }
  char chosen[KV_NAME_SIZE];
  if (create && AskClipboardName(owner, chosen)) {
    obj_LoadAsClipboard(0, chosen);
    if (buffer) *buffer = g_clip;
    return 1;
  }
  ClearName();
  if (buffer) *buffer = g_clip;
  return 0;
}

int obj_RedefineClipboard(HWND owner, int mode, WaveObject* buffer) {
  if ((uint16_t)mode != 0) return 0;
  char chosen[KV_NAME_SIZE];
  if (!AskClipboardName(owner, chosen)) return 0;
  obj_LoadAsClipboard(0, chosen);
  if (buffer) *buffer = g_clip;
  return 1;
}
