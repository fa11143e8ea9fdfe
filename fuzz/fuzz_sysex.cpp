// System-exclusive data from outside bytes: the bytes read as the typed or
// imported hexadecimal text, and as a dump file. What the text reader takes
// must come back unchanged through the text it writes, and a dump file that
// is taken holds exactly the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/registry/MCSysExData.h"
#include "temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CString text(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<BYTE> bytes;
  const MCSysExCheck check = MCSysExFromCheckedText(text, bytes);
  unsigned sum = (unsigned)MCSysExFaultText(check).GetLength();
  if (check.ok()) {
    std::vector<BYTE> again;
    if (!MCSysExFromCheckedText(MCSysExToText(bytes), again).ok() || again != bytes) abort();
  }

  TempFile file("Fuzz.syx", data, size);
  int error = -1;
  MCSysExCheck fileCheck;
  if (MCReadSysExFile(file.path(), bytes, &error, &fileCheck)) {
    if (bytes.size() != size || (size && memcmp(bytes.data(), data, size) != 0)) abort();
  } else {
    sum += (unsigned)MCSysExFaultText(fileCheck).GetLength() + (unsigned)error;
  }
  return sum == 0xFFFFFFFFu;
}
