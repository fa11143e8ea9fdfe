// Instrument definition files from outside bytes: the bank scheme, bank
// numbers by name and patch names by bank word and program, as the program
// tree and the part dialogs look them up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interface/controls/MCProgramTree.h"

namespace {

// In memory where the machine has a folder there (writing a file on a disk
// costs more than the reading it is for), else in the temporary folder.
const std::string& Path() {
  static std::string path = [] {
    char shared[] = "/dev/shm/fuzz-instruments-XXXXXX";
    char temporary[] = "/tmp/fuzz-instruments-XXXXXX";
    const char* folder = mkdtemp(shared);
    if (!folder) folder = mkdtemp(temporary);
    return std::string(folder ? folder : "/tmp") + "/Fuzz.INI";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file stays open for the process; each input replaces its bytes.
  static const int fd = open(Path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != (ssize_t)size)) return 0;
  // A file written just now may change again within its clock tick, so the
  // profile reader would read it anew at every look-up. An instrument file is
  // an old file: each input gets a time of its own, long past, and is parsed
  // once.
  static long long inputs = 0;
  const struct timespec times[2] = {{946684800 + inputs, 0}, {946684800 + inputs, 0}};
  ++inputs;
  if (getenv("FI_NONE")) return 0;
  futimens(fd, times);
  const CString path(Path().c_str());
  unsigned sum = (unsigned)MCProgramTree::GetFileType(path);
  sum += MCProgramTree::GetBankNumber(path, "Capital");
  for (int bank : {0, 0x0080, 0x0105, 0x3FFF})
    for (int program : {0, 1, 63, 127}) {
      CString group, label;
      if (MCProgramTree::GetPatchName(path, bank, program, group, label, program % 3, 1, 1))
        sum += (unsigned)(group.GetLength() + label.GetLength());
    }
  return sum == 0xFFFFFFFFu;
}
