// Instrument definition files from outside bytes: the bank scheme, bank
// numbers by name and patch names by bank word and program, as the program
// tree and the part dialogs look them up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interface/controls/MCProgramTree.h"

namespace {

const std::string& Path() {
  static std::string path = [] {
    char pattern[] = "/tmp/fuzz-instruments-XXXXXX";
    std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
    return folder + "/Fuzz.INI";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = fopen(Path().c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  const CString path(Path().c_str());
  unsigned sum = (unsigned)MCProgramTree::GetFileType(path);
  sum += MCProgramTree::GetBankNumber(path, "Capital");
  for (int bank : {0, 0x0080, 0x0105, 0x3FFF})
    for (int program : {0, 1, 63, 127}) {
      CString group, label;
      if (MCProgramTree::GetPatchName(path, bank, program, group, label, program % 3, 1, 1))
        sum += (unsigned)(group.GetLength() + label.GetLength());
    }
  unlink(Path().c_str());
  return sum == 0xFFFFFFFFu;
}
