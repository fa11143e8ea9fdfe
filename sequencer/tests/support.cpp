#include "support.h"

#include <stdlib.h>

// Tests that reach the preferences without choosing a folder write into a
// folder of this run, never into the user's configuration.
static const bool s_profileFolderSet = [] {
  if (getenv("PF_PROFILE_DIR")) return false;
  char folder[] = "/tmp/sequencer_tests_XXXXXX";
  if (!mkdtemp(folder)) return false;
  setenv("PF_PROFILE_DIR", folder, 1);
  return true;
}();
