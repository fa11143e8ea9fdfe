// The text of a wave composition file (".wac") from outside bytes. What is
// read is written again and read back: the second reading must give the
// same composition.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sonmira/wac.h"
#include "temp_file.h"

namespace {

bool Same(const CompositionFile& a, const CompositionFile& b) {
  if (a.buildSize != b.buildSize || a.viewSize != b.viewSize || a.viewOffset != b.viewOffset ||
      a.rowOffset != b.rowOffset || a.snapLines != b.snapLines || a.channels != b.channels || a.bits != b.bits ||
      a.rate != b.rate || a.tracks.size() != b.tracks.size())
    return false;
  for (size_t i = 0; i < a.tracks.size(); ++i)
    if (a.tracks[i].start != b.tracks[i].start || a.tracks[i].state != b.tracks[i].state ||
        a.tracks[i].path != b.tracks[i].path)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The recording format the fallbacks read comes from an empty profile.
  static const bool profile = (setenv("PF_PROFILE_DIR", FuzzFolder().c_str(), 1), true);
  (void)profile;
  const CompositionFile file = ParseCompositionText(std::string(reinterpret_cast<const char*>(data), size));
  const CompositionFile again = ParseCompositionText(CompositionText("FUZZ.WAC", file));
  if (!Same(file, again)) abort();
  return 0;
}
