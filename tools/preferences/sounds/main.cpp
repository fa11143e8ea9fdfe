// Writes the program's sounds into the folder named by the argument.
#include <cstdio>

#include "preferences/Preferences.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  if (!PrefsWriteSounds(argv[1])) {
    std::fprintf(stderr, "%s: cannot write the sounds into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
