// The tips file reader (also built alone into its fuzz harness).
#include "app/MCTipsFile.h"

#include <fstream>

namespace {

// A tips file larger than this, or a tip longer, is not a tips file.
const std::streamsize kMaxTipsFileBytes = 1 << 20;
const size_t kMaxTipBytes = 2000;

}  // namespace

std::vector<std::string> MCReadTipsFile(const char* path) {
  std::vector<std::string> tips;
  if (!path || !*path) return tips;
  std::ifstream in(path, std::ios::binary);
  if (!in) return tips;
  std::string data;
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    data.append(chunk, (size_t)in.gcount());
    if ((std::streamsize)data.size() > kMaxTipsFileBytes) return tips;
  }
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    // A tip holds no control characters but tabs.
    bool plain = line.size() <= kMaxTipBytes;
    for (char c : line)
      if ((unsigned char)c < 0x20 && c != '\t') plain = false;
    if (plain) tips.push_back(line.substr(first));
  }
  return tips;
}
