/*
 * Finds the instrument folder and turns the sections of a profile file into values, key lists and
 * patches. Reading by path and reading from loaded content go through the same Buffer and KeysIn,
 * so they keep the same limits. The folder override is the one piece of lasting state.
 */
#include "MCInstrumentFile.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "interface/controls/MCProgramEntry.h"
#include "interface/registry/MCUtilities.h"
#include "platform/profile.h"
#include "platform/profile_content.h"

namespace {

// The string is built on first use, so it is ready even for a call made during static
// initialisation.
CString& FolderOverride() {
  static CString folder;
  return folder;
}

}  // namespace

CString MCGetInstrumentFolder() {
  if (!FolderOverride().IsEmpty()) return FolderOverride();
  return MCGetAppPath("Instruments");
}

// A null or empty folder removes the override, and the application's own folder counts again.
void MCSetInstrumentFolder(const char* folder) { FolderOverride() = folder ? folder : ""; }

namespace mcinstrument {

namespace {

// A buffer of the limit's size, on the stack for the usual limits.
class Buffer {
 public:
  // Zero-filled, as the reader's lists end where the zeros begin.
  explicit Buffer(DWORD limit) {
    // Limits up to 1024 use the array on the stack, larger ones the vector. An empty m_large is
    // what tells the accessors which of the two is in use.
    if (limit > sizeof m_small)
      m_large.assign(limit, '\0');
    else
      std::memset(m_small, 0, limit ? limit : 1);
  }
  char* data() { return m_large.empty() ? m_small : m_large.data(); }
  const char& operator[](DWORD i) const { return m_large.empty() ? m_small[i] : m_large[i]; }
  char& operator[](DWORD i) { return data()[i]; }

 private:
  char m_small[kKeyListLimit];
  std::vector<char> m_large;
};

// The names lie one after another, each closed by a zero, with an empty name at the end. For
// "A\0BC\0\0" the index goes 0, 2, 5 and stops, giving A and BC. A name cut off by the limit is
// returned as far as it was read.
std::vector<CString> KeysIn(const Buffer& buffer, DWORD n, DWORD limit) {
  std::vector<CString> keys;
  DWORD i = 0;
  while (i < n && i < limit && buffer[i] != '\0') {
    const char* key = &buffer[i];
    DWORD length = 0;
    while (i + length < limit && buffer[i + length] != '\0') ++length;
    keys.emplace_back(CString(key, (int)length));
    i += length + 1;
  }
  return keys;
}

}  // namespace

CString ReadValue(const char* path, const char* section, const char* key, const char* defaultValue, DWORD limit) {
  Buffer buffer(limit);
  GetPrivateProfileString(section, key, defaultValue, buffer.data(), limit, path);
  // The limit must be at least 1, as limit - 1 would wrap round at zero.
  buffer[limit - 1] = '\0';
  return CString(buffer.data());
}

std::vector<CString> ReadKeys(const char* path, const char* section, DWORD limit) {
  Buffer buffer(limit);
  // A null key asks the reader for the names of the section's keys instead of a value.
  const DWORD n = GetPrivateProfileString(section, nullptr, "", buffer.data(), limit, path);
  return KeysIn(buffer, n, limit);
}

CString ReadValue(const std::shared_ptr<const void>& content, const char* section, const char* key,
                  const char* defaultValue, DWORD limit) {
  Buffer buffer(limit);
  PfPrivateProfileContentString(content, section, key, defaultValue, buffer.data(), limit);
  buffer[limit - 1] = '\0';
  return CString(buffer.data());
}

std::vector<CString> ReadKeys(const std::shared_ptr<const void>& content, const char* section, DWORD limit) {
  Buffer buffer(limit);
  const DWORD n = PfPrivateProfileContentString(content, section, nullptr, "", buffer.data(), limit);
  return KeysIn(buffer, n, limit);
}

bool Readable(const char* path) {
  char names[4];
  GetPrivateProfileSectionNames(names, sizeof names, path);
  // The names are thrown away, and the answer comes from the last error the reader set.
  return GetLastError() == ERROR_SUCCESS;
}

int ToNumber(const char* text) {
  if (!text) return 0;
  while (isspace((unsigned char)*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; isdigit((unsigned char)*text); ++text) {
    value = value * 10 + (*text - '0');
    // Holding the value at 2147483648 stops it overflowing on long input and still lets the lowest
    // int through once negated. A positive value is brought down to INT_MAX below.
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return (int)value;
}

Patch ParsePatch(const char* key, const char* value) {
  Patch patch;
  patch.program = ToNumber(key);
  const char* p = value ? value : "";
  // Fields count by what is present, not by commas: key "5" with "Piano,,2" gives name Piano, bank
  // 2 and program 5. With "Piano,1,9" the program becomes 9.
  for (int field = 0; field < 3; ++field) {
    while (*p == ',') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ',') ++end;
    CString text(p, (int)(end - p));
    if (field == 0)
      patch.name = text;
    else if (field == 1)
      patch.bank = ToNumber(text);
    else
      patch.program = ToNumber(text);
    p = end;
  }
  return patch;
}

}  // namespace mcinstrument
