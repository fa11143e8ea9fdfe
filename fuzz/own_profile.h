// A profile of the harness's own in its folder, named as the program names
// its own at start-up (unnamed, every profile call looks the name up again).
#pragma once

#include <cstdlib>

#include "platform/profile.h"
#include "temp_file.h"

inline bool UseOwnProfile(const char* name) {
  setenv("PF_PROFILE_DIR", FuzzFolder().c_str(), 1);
  PfProfileSetAppName(name);
  return true;
}
