// Private profile (INI) files from outside bytes: the text is parsed as the
// profile calls parse a file, for its section names, each section, each key
// and its number; then one key is set, and the text written must read back
// with it. No file is touched: each input costs only the reader's work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pfprofile::IniText ini(text);
  for (const std::string& section : ini.SectionNames()) {
    ini.SectionEntries(section.c_str());
    for (const std::string& key : ini.KeyNames(section.c_str())) {
      std::string value;
      unsigned number = 0;
      ini.Value(section.c_str(), key.c_str(), value);
      ini.Number(section.c_str(), key.c_str(), number);
    }
  }
  // A name the profile calls cannot pass (a NUL in it, or a ']') is not
  // written to.
  const auto sections = ini.SectionNames();
  if (sections.empty() || sections[0].find('\0') != std::string::npos || sections[0].find(']') != std::string::npos)
    return 0;
  const char* section = sections[0].c_str();
  ini.Set(section, "FuzzKey", "value");
  pfprofile::IniText again(ini.Text());
  std::string value;
  if (!again.Value(section, "FuzzKey", value) || value != "value") abort();
  return 0;
}
