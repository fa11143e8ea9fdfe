// Reading instrument definition files through the private profile reader:
// sections and keys without regard to case, values without surrounding
// blanks. Every list and value is read into a buffer of a fixed size, and
// what lies beyond it is not seen.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"

namespace mcinstrument {

enum { kInfoLimit = 256, kValueLimit = 512, kKeyListLimit = 1024 };

CString ReadValue(const char* path, const char* section, const char* key, const char* defaultValue,
                  DWORD limit = kValueLimit);
// The keys of a section, in file order.
std::vector<CString> ReadKeys(const char* path, const char* section, DWORD limit = kKeyListLimit);
// The same in the file's content as PfPrivateProfileContent gave it, for a
// reader of many keys of one file.
CString ReadValue(const std::shared_ptr<const void>& content, const char* section, const char* key,
                  const char* defaultValue, DWORD limit = kValueLimit);
std::vector<CString> ReadKeys(const std::shared_ptr<const void>& content, const char* section,
                              DWORD limit = kKeyListLimit);
// Whether the file can be read as a profile file at all (it exists, is a
// file and is not too large for the reader).
bool Readable(const char* path);
// The C library's decimal conversion, held within int: leading blanks
// skipped, an optional sign, the digits; 0 when there is no number.
int ToNumber(const char* text);

// One patch: the key gives the program (1-based); the value is the name,
// then optionally the bank and a program that replaces the key's. Empty
// fields are skipped.
struct Patch {
  CString name;
  int bank = 0;
  int program = 0;
};
Patch ParsePatch(const char* key, const char* value);

}  // namespace mcinstrument
