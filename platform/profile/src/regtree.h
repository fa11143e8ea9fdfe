// The registry's keys and values in memory, the changes made to them, and
// their text form on disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pfprofile {

// Names compare by this form (lower case).
std::string Fold(std::string_view name);

// Now, in the platform's file-time units (100 ns since 1601).
int64_t FileTimeNow();

struct RegValue {
  std::string name;
  std::string folded;
  DWORD type = 0;
  std::string data;
};

struct RegKey {
  std::string name;
  std::map<std::string, std::unique_ptr<RegKey>> subkeys;  // by folded name: enumeration order
  std::vector<RegValue> values;                            // in the order first written
  int64_t lastWrite = 0;

  RegKey* FindSubkey(std::string_view name) const;
  RegKey* GetOrCreateSubkey(std::string_view name, bool* created);
  const RegValue* FindValue(std::string_view name) const;
  void SetValue(std::string_view name, DWORD type, std::string data);
  bool DeleteValue(std::string_view name);
};

// Splits a subkey path at '\', passing over empty components.
std::vector<std::string> SplitPath(const char* path);
RegKey* FindPath(RegKey& root, const std::vector<std::string>& path);
// The same for a path as text, split as SplitPath splits it.
const RegKey* FindPath(const RegKey& root, std::string_view path);

// One change, kept until it is written so that it can be made again on the
// file's newer content when another process wrote it in the meantime.
struct RegOp {
  enum Kind { kCreateKey, kSetValue, kDeleteValue, kDeleteTree, kClearKey } kind = kCreateKey;
  std::vector<std::string> path;
  std::string name;
  DWORD type = 0;
  std::string data;
};
// Makes the change on a tree; keys on the way are created for kCreateKey and
// kSetValue, missing targets of deletions are passed over.
void ApplyOp(RegKey& root, const RegOp& op);

// The text form of one root ("HKEY_CURRENT_USER" ...).
std::string SerializeTree(const RegKey& root, const char* rootName);

struct ParseReport {
  bool damaged = false;
  int line = 0;  // the first damaged line (1-based)
  std::string reason;
};
// Reads the text form into root, taking every line that can be read and
// passing over the others (reported).
ParseReport ParseTree(std::string_view text, const char* rootName, RegKey& root, int64_t loadTime);

}  // namespace pfprofile
