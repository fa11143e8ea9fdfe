// A library of the tests whose optimised functions call one another and the
// last faults: the fault report walks from the fault through all three.
// None is inlined, and each uses what its callee returns, so that none ends
// in a jump that would leave its caller's frame out.
#include <cstdint>

extern "C" {

__attribute__((noinline, visibility("default"))) int CrashChainStore(volatile int* to, int value) {
  *to = value;
  return value + to[1];
}

__attribute__((noinline, visibility("default"))) int CrashChainMiddle(volatile int* to, int value) {
  const int stored = CrashChainStore(to, value * 3);
  return stored ^ (value << 2);
}

__attribute__((noinline, visibility("default"))) int CrashChainOuter(volatile int* to) {
  const int result = CrashChainMiddle(to, (int)((uintptr_t)to >> 12));
  return result * 7 + 1;
}
}
