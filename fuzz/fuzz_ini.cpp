// Private profile (INI) files from outside bytes: the file is read for its
// section names, each section, each key and its number, then one key is
// written and read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile.h"

namespace {

const char* Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/fuzz-ini-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("PF_PROFILE_DIR", made.c_str(), 1);
    return made;
  }();
  return folder.c_str();
}

std::vector<std::string> Split(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> items;
  for (DWORD i = 0; i < length && buffer[i];) {
    std::string item(&buffer[i]);
    i += (DWORD)item.size() + 1;
    items.push_back(item);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = std::string(Folder()) + "/fuzz.ini";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  std::vector<char> buffer(4096);
  const DWORD n = GetPrivateProfileSectionNames(buffer.data(), (DWORD)buffer.size(), "fuzz.ini");
  for (const std::string& section : Split(buffer, n)) {
    std::vector<char> keys(4096), value(256);
    GetPrivateProfileSection(section.c_str(), keys.data(), (DWORD)keys.size(), "fuzz.ini");
    const DWORD k = GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), (DWORD)keys.size(), "fuzz.ini");
    for (const std::string& key : Split(keys, k)) {
      GetPrivateProfileString(section.c_str(), key.c_str(), "", value.data(), (DWORD)value.size(), "fuzz.ini");
      GetPrivateProfileInt(section.c_str(), key.c_str(), 0, "fuzz.ini");
    }
    WritePrivateProfileString(section.c_str(), "FuzzKey", "value", "fuzz.ini");
    GetPrivateProfileString(section.c_str(), "FuzzKey", "", value.data(), (DWORD)value.size(), "fuzz.ini");
    break;
  }
  unlink(path.c_str());
  return 0;
}
