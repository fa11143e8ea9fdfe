// Audio objects of the wave editor: the table of open waves and their
// records, RIFF WAVE files, the wave clipboard, start-up, the profile and
// file names. Records are little-endian byte layouts shared with the effects
// library and the editor; they cross those boundaries as raw memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lorvane/lorvane.h"
#include "platform/messages.h"

#pragma pack(push, 4)
struct WaveDataBlock {
  uint16_t formatTag;  // 1 = PCM
  uint16_t channels;   // 1 or 2
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;  // samplesPerSec x blockAlign
  uint16_t blockAlign;      // channels x bits / 8
  uint16_t bitsPerSample;   // 8 or 16
  uint32_t dataOffset;      // first sample's byte position in the working file
  uint32_t maxSample;       // 127 or 32767
  uint32_t zeroLevel;       // 128 (8-bit, unsigned) or 0 (16-bit, signed)
  uint32_t dataLength;      // samples of all channels (a stereo frame counts 2)
};

#define KV_MAX_MARKERS 16
struct MarkerBlock {
  uint16_t count;  // 0 .. 16
  uint16_t pad;
  int32_t position[KV_MAX_MARKERS];
};

#define KV_NAME_SIZE 262
#define KV_ALIAS_SIZE 34
#define KV_ALIAS_CHARS 31
struct WaveObject {
  int32_t id;          // -1 outside the table
  uint16_t transport;  // the editor's (0 idle)
  uint16_t reserved;
  uint32_t owner;  // owner window handle
  char displayName[KV_NAME_SIZE];
  char workName[KV_NAME_SIZE];
  int32_t modified;
  char alias[KV_ALIAS_SIZE];
  char aliasSlack[2];
  MarkerBlock markers;
  WaveDataBlock format;
  int32_t clipboardValid;  // only in the clipboard's record
};
#pragma pack(pop)

static_assert(sizeof(WaveDataBlock) == 32);
static_assert(sizeof(MarkerBlock) == 68);
static_assert(sizeof(WaveObject) == 680);
static_assert(offsetof(WaveObject, owner) == 8);
static_assert(offsetof(WaveObject, displayName) == 12);
static_assert(offsetof(WaveObject, workName) == 274);
static_assert(offsetof(WaveObject, modified) == 536);
static_assert(offsetof(WaveObject, alias) == 540);
static_assert(offsetof(WaveObject, markers) == 576);
static_assert(offsetof(WaveObject, format) == 644);
static_assert(offsetof(WaveObject, clipboardValid) == 676);
static_assert(offsetof(WaveDataBlock, dataOffset) == 16);
static_assert(offsetof(WaveDataBlock, dataLength) == 28);

// Window handles stored in 32 bits.
inline uint32_t KvHandleToField(HWND hwnd) { return (uint32_t)(uintptr_t)hwnd; }
inline HWND KvFieldToHandle(uint32_t field) { return (HWND)(uintptr_t)field; }

#define OBJ_NOTIFY_CHANGED 0xF290
#define OBJ_NOTIFY_RELOADED 0xF280

#define OBJ_KIND_WAVE 0
#define OBJ_KIND_MIDI 1
#define OBJ_KIND_CD 2

// Ids of the texts (common services) the library shows or uses.
#define KV_STR_UNTITLED 320

// --- wave objects -----------------------------------------------------------
int obj_FillWaveDataBlock(WaveDataBlock* block, int rate, int channels, int bits);
int obj_NewWave(HWND owner);
WaveObject* obj_GetWave(int mode, long key);
int obj_GetWaveCount();
int obj_EmptyWave(int mode, long key);
int obj_GetState(int mode, const WaveObject* record);
int obj_MatchName(int kind, char* name);
HWND obj_RegisterUser(HWND window, int kind);
HWND obj_UnregisterUser(HWND window, int kind);
int obj_GetUserCount(int any);
int32_t units_SAMPLES_TO_TENTHS(const WaveDataBlock* block, int32_t n);
int32_t units_SAMPLES_TO_MS(const WaveDataBlock* block, int32_t n);
int32_t units_MS_TO_SAMPLES(const WaveDataBlock* block, int32_t ms);

// --- RIFF WAVE files ----------------------------------------------------------
// Writers at the descriptor's current position; byte counts, 0 on failure.
int riff_WriteProof(int fd, uint32_t length, const char* formType);
int riff_WriteFormat(int fd, const void* format16, int header);
int riff_WriteHeader(int fd, const char* id, uint32_t length);
// Copies n bytes from the source's current position as the "data" chunk's
// body; an odd count is followed by one pad byte that the length excludes.
uint32_t riff_WriteData(int fd, int sourceFd, uint32_t n, int header);
int riff_WriteAlias(int fd, const char* alias34, int header);
int riff_WriteMarker(int fd, const MarkerBlock* markers, int header);

int obj_LoadWave(HWND owner, const char* path);
int obj_SaveWave(HWND owner, int mode, long key, int askName);
int obj_DeleteWave(HWND owner);

// --- wave clipboard -------------------------------------------------------------
int obj_LoadAsClipboard(int any, const char* path);
int obj_EmptyClipboard(int mode, int deleteFile);
int obj_GetClipboard(HWND owner, int mode, WaveObject* buffer, int create);
int obj_RedefineClipboard(HWND owner, int mode, WaveObject* buffer);

// --- start-up, profile, folders and names ---------------------------------------
int obj_Initialize();
int obj_Terminate();
int obj_GetUserDir(int kind, char* buffer);
int obj_SetUserDir(int kind, const char* path);
// A new temporary file name in the temporary folder. Without a base name
// (flag 0) the file is created, empty and exclusively, so that programs
// sharing the folder never get the same name; returns 0, or -1 when no name
// could be made.
int obj_MakeTempname(char* buffer, const char* ext, int flag);
int obj_MakeName(HWND owner, int kind, char* buffer);
// Whether a name is one of the working files obj_MakeTempname made in this
// process; only those are ever deleted by the library and the editor, never a
// file the user opened or saved.
int kv_IsWorkingFile(const char* name);
// Deletes a working file (nothing for any other name); 1 when it is gone.
int kv_DeleteWorkingFile(const char* name);
int obj_GetType(const char* path);
// Lets the user choose the default recording format among those both wave
// input and output accept, and keeps the choice in [Wave] of the profile.
void obj_RecordSetupDialog(HWND owner);
// The temporary folder without a trailing separator.
const char* kv_TempDir();
// The file on disk a stored (upper-cased) name stands for: the name as
// written when it exists, else each folder and then the file matched without
// regard to case (the first in name order wins); a file still to be made is
// named in its folder as found. Folders found and folder listings are
// remembered, so a large folder is listed again only after it changed.
std::string kv_NativeName(const char* name);
