// Instrument definition files from outside bytes: the bank scheme, bank
// numbers by name and patch names by bank word and program, as the program
// tree and the part dialogs look them up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "interface/controls/MCProgramTree.h"
#include "temp_file.h"

namespace {

const std::string& Path() {
  static const std::string path = FuzzFolder() + "/Fuzz.INI";
  return path;
}

// Gives the file the bytes and a time of their own, long past. A file written
// just now may change again within its clock tick, so the profile reader
// would read it anew at every look-up; an instrument file is an old file, and
// each content is parsed once.
bool Give(int fd, const uint8_t* data, size_t size, long long when) {
  if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != (ssize_t)size)) return false;
  const struct timespec times[2] = {{946684800 + when, 0}, {946684800 + when, 0}};
  futimens(fd, times);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file stays open for the process; each input replaces its bytes.
  static const int fd = open(Path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  static long long inputs = 0;
  if (fd < 0 || !Give(fd, data, size, ++inputs)) return 0;
  const CString path(Path().c_str());
  unsigned sum = (unsigned)MCProgramTree::GetFileType(path);
  sum += MCProgramTree::GetBankNumber(path, "Capital");
  for (int bank : {0, 0x0080, 0x0105, 0x3FFF})
    for (int program : {0, 1, 63, 127}) {
      CString group, label;
      if (MCProgramTree::GetPatchName(path, bank, program, group, label, program % 3, 1, 1))
        sum += (unsigned)(group.GetLength() + label.GetLength());
    }
  // The readers keep what they parsed of the file until it changes: it is
  // made to hold one and the same empty file between inputs, so that what
  // an input made is let go within it (else the fuzzer, seeing more made
  // than let go, scans for leaks after every input).
  CString group, label;
  if (Give(fd, nullptr, 0, 0)) MCProgramTree::GetPatchName(path, 0, 0, group, label, 0, 1, 1);
  return sum == 0xFFFFFFFFu;
}
