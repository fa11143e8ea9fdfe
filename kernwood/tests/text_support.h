// Where two texts (whole-tree pictures, dumps) differ, for a test's message.
#pragma once

#include <sstream>
#include <string>

// The first three lines where the texts differ, each cut to width
// characters.
inline std::string FirstDifference(const std::string& a, const std::string& b,
                                   std::string::size_type width = std::string::npos) {
  std::istringstream x(a), y(b);
  std::string l, r, out;
  for (int line = 1, shown = 0; shown < 3; ++line) {
    const bool more = (bool)std::getline(x, l), other = (bool)std::getline(y, r);
    if (!more && !other) break;
    if (more && other && l == r) continue;
    out += "line " + std::to_string(line) + ":\n  " + l.substr(0, width) + "\n  " + r.substr(0, width) + "\n";
    ++shown;
  }
  return out;
}
