// Common services of the wave editor's family: texts addressed by number,
// message boxes built from them, number parsing, file-name parts, copying
// between files, free disk space and the companion programs.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/clipboard.h"

// The profile file shared by the wave editor and its libraries.
#define LV_PROFILE "SMPROFIL.INI"

// The text of a string id copied into buffer (cut to size); the buffer is
// returned. Filter texts have '|' between their parts. Unknown ids give "".
char* GetString(UINT id, char* buffer, int size);
// The text itself, or null for an unknown id.
const char* LvStringText(UINT id);

// A message box with the texts of textId and captionId; the pressed button.
int MsgBox(HWND owner, UINT textId, UINT captionId, UINT style);
// As MsgBox, the text being a format with one "%s" that receives insert.
int SpfMsgBox(HWND owner, UINT formatId, const char* insert, UINT captionId, UINT style);

// The leading decimal number of a text (blanks and a sign allowed).
int Asci2Int(const char* text);
int32_t Asci2Long(const char* text);
uint16_t Asci2Word(const char* text);

// A profile number of [section] key in the family's profile: the default when
// the key is missing or does not start with a number, else clamped to
// [low, high].
int32_t LvGetProfileNumber(const char* section, const char* key, int32_t defaultValue, int32_t low, int32_t high);

// File-name parts (both separators accepted): the extension without the dot,
// the name with its extension, the folder without a trailing separator.
// Each returns dest.
char* GetFilenameExt(char* dest, const char* path);
char* GetFilenameName(char* dest, const char* path);
char* GetFilenamePath(char* dest, const char* path);

// Unlocks and frees a memory block.
void GlobalToss(HGLOBAL memory);
// Non-zero when the file exists and cannot be written.
int IsFileReadOnly(const char* path);

// The index-th name (from 0) of a file-name box: quoted names between blanks,
// or one unquoted name. Returns the length copied, 0 when there is none.
int GetLongStringVector(int index, const char* list, char* dest);
// The index-th token of a text, tokens separated by runs of blanks; its
// length, 0 when there is none.
int GetStringVector(int index, const char* text, char* dest);
// The offset of that token in the text, -1 when there is none.
int GetStringIndex(int index, const char* text);

// Copies count bytes from the current position of the source descriptor to
// the current position of the destination; returns the count copied.
uint32_t SMCopyFile(int destFd, int sourceFd, uint32_t count);
// The next line of a file (without its line break) into buffer; 0 at the end
// of the file, else 1.
int ReadLineFromFile(int fd, char* buffer, int size);
// Free bytes on the disk of path (64 bits); 0 when it cannot be told.
uint64_t GetDiskLimit(const char* path);

// Starts the companion program named by [Setup] key of the profile: its value
// is a program and its arguments, split at blanks (double quotes group), and
// run directly, never through a shell. Returns the child's process id, or 0.
long RunProgram(const char* key, int reserved, int show);

// The About box.
void AboutDialog(HWND owner, int kind);
// Called last when the wave editor ends.
void LvShutdown();
