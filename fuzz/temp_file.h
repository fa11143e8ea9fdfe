// A file of the harness's bytes in a folder of its own, for readers that take
// a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string FuzzFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// Writes the bytes to a file that goes when the object does.
class TempFile {
 public:
  TempFile(const char* name, const uint8_t* data, size_t size) : m_path(FuzzFolder() + "/" + name) {
    if (FILE* f = fopen(m_path.c_str(), "wb")) {
      if (size) fwrite(data, 1, size, f);
      fclose(f);
    }
  }
  ~TempFile() { unlink(m_path.c_str()); }
  const char* path() const { return m_path.c_str(); }

 private:
  std::string m_path;
};
