// A file of the harness's bytes in a folder of its own, for readers that take
// a path.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// In memory where the machine has a folder there (writing a file on a disk
// costs more than the reading it is for), else in the temporary folder. It
// goes with what is in it when the process ends.
inline std::string FuzzFolder() {
  static std::string folder;
  if (folder.empty()) {
    char shared[] = "/dev/shm/fuzz-XXXXXX";
    char temporary[] = "/tmp/fuzz-XXXXXX";
    const char* made = mkdtemp(shared);
    if (!made) made = mkdtemp(temporary);
    if (!made) return folder = "/tmp";
    folder = made;
    atexit([] {
      nftw(
          folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
          FTW_DEPTH | FTW_PHYS);
    });
  }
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
