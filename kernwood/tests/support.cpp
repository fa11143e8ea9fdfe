#include "support.h"

#include <stdlib.h>

#include <string>

// Every test that reaches the preferences without choosing a folder of its own
// writes into a folder of this run, never into the user's configuration.
static const bool s_profileFolderSet = [] {
  if (getenv("PF_PROFILE_DIR")) return false;
  char folder[] = "/tmp/kernwood_tests_XXXXXX";
  if (!mkdtemp(folder)) return false;
  setenv("PF_PROFILE_DIR", folder, 1);
  return true;
}();

IMPLEMENT_SERIAL(TestKind, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

int TestKind::s_live = 0;
