// The profile store's file from outside bytes: parsed as the text of a root,
// written out again, and the text written must read back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "regtree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pfprofile::RegKey root;
  pfprofile::ParseTree(text, "HKEY_CURRENT_USER", root, 0);
  const std::string written = pfprofile::SerializeTree(root, "HKEY_CURRENT_USER");
  pfprofile::RegKey again;
  const pfprofile::ParseReport report = pfprofile::ParseTree(written, "HKEY_CURRENT_USER", again, 0);
  if (report.damaged || pfprofile::SerializeTree(again, "HKEY_CURRENT_USER") != written) abort();
  return 0;
}
