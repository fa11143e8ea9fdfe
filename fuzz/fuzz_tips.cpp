// The tip of the day's tips file from outside bytes: every tip taken is a
// non-empty line of the file of at most 2000 bytes, without control
// characters but tabs, not a comment, and taken in the file's order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/MCTipsFile.h"
#include "temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempFile file("Music.tip", data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t from = 0;
  for (const std::string& tip : MCReadTipsFile(file.path())) {
    if (tip.empty() || tip.size() > 2000 || tip[0] == ';' || tip[0] == ' ' || tip[0] == '\t') abort();
    for (char c : tip)
      if ((unsigned char)c < 0x20 && c != '\t') abort();
    const size_t at = bytes.find(tip, from);
    if (at == std::string::npos) abort();
    from = at + tip.size();
  }
  return 0;
}
