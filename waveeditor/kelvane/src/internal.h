// Shared inside the library.
#pragma once

#include <string>

#include "kelvane/kelvane.h"

// What the library asks of the open and save file dialogs. On OK fileBox
// holds the names chosen (several names quoted between blanks) and folder
// the dialog's directory.
struct KvFileDialogRequest {
  HWND owner;
  bool save;
  bool multiSelect;
  const char* title;
  const char* filter;  // parts separated by '|'
  const char* defaultExt;
  const char* initialDir;
  char* fileBox;
  int fileBoxSize;
  char folder[KV_NAME_SIZE];
};

int ReadWaveFile(HWND owner, WaveObject* record);
int AddWaveRecord(const WaveObject& record);
int ReplaceWaveRecord(const WaveObject& record);
void NotifyUsers(int kind);
void ClearWaveTable();
void ResetObjectIds();
int32_t TakeObjectId();  // the next id of the counter waves and MIDI objects share

// The name of a file on disk for a stored (upper-cased) name: matched without
// regard to case, a new file's folder matched the same way.
std::string KvNative(const char* name);
// Remembers the spelling a user typed for a new file: while no file of the
// name exists, the stored (upper-cased) name stands for it.
void KvRememberTyped(const std::string& typed);
void KvUpper(char* text);
bool KvSameName(const char* a, const char* b);
bool KvIsUntitled(const char* name);
const char* KvUntitledName();
const char* KvClipboardName();
BOOL KvFileDialog(KvFileDialogRequest* request);
std::string KvFilterText(int id);
// Writes whole buffers; false on failure.
bool KvWriteAll(int fd, const void* data, size_t size);
// Reads exactly size bytes at an offset; false when fewer are there.
bool KvReadAt(int fd, uint64_t offset, void* data, size_t size);
