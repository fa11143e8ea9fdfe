// A second process for the profile tests: writes values into the profile of
// PF_PROFILE_DIR, as the tests' own process does.
//   profile_writer rounds N  writes Software\Shared\Child cI = I, flushing each
//   profile_writer atexit    writes Software\Later atexit = 7 and exits at once
//   profile_writer ini FILE SECTION PREFIX N
//                            writes PREFIX0 .. PREFIX<N-1> = their numbers into
//                            the private profile file, one call each
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/profile.h"

namespace {

bool WriteDword(const char* path, const char* name, DWORD v) {
  HKEY key;
  if (RegCreateKey(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return false;
  LONG r = RegSetValueEx(key, name, 0, REG_DWORD, (const BYTE*)&v, 4);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  PfProfileSetRegistryKey("Talvoro");
  PfProfileSetAppName("Tests");
  if (argc == 3 && std::strcmp(argv[1], "rounds") == 0) {
    int rounds = std::atoi(argv[2]);
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
      ok = ok && WriteDword("Software\\Shared\\Child", ("c" + std::to_string(i)).c_str(), (DWORD)i);
      ok = ok && PfProfileFlush();
    }
    return ok ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "atexit") == 0) {
    // Left to the flush at exit.
    WriteDword("Software\\Later", "atexit", 7);
    std::exit(0);
  }
  if (argc == 6 && std::strcmp(argv[1], "ini") == 0) {
    int rounds = std::atoi(argv[5]);
    for (int i = 0; i < rounds; ++i) {
      std::string key = argv[4] + std::to_string(i);
      if (!WritePrivateProfileString(argv[3], key.c_str(), std::to_string(i).c_str(), argv[2])) return 1;
    }
    return 0;
  }
  return 2;
}
