// The program's heap keeps what it frees and asks for huge pages at its start.
#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/MCHeap.h"

namespace {

// Bytes of the process's mappings whose flags hold "hg" (asked for huge pages).
size_t HugeAskedBytes() {
  std::ifstream smaps("/proc/self/smaps");
  size_t total = 0, size = 0;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("Size:", 0) == 0) size = std::stoul(line.substr(5)) * 1024;
    if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) total += size;
  }
  return total;
}

TEST(Heap, TheStartAsksForHugePagesAndFreedBlocksStay) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#endif
  const size_t marked = PrepareHeap();
  std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(thp, mode);
  if (mode.find("[never]") == std::string::npos && !mode.empty()) {
    EXPECT_GE(marked, kHugeStart - (size_t(8) << 20));
    EXPECT_GE(HugeAskedBytes(), marked);
  }
  // The region stays with the heap, and so do blocks freed later.
  EXPECT_GE(mallinfo2().arena, kHugeStart);
  std::vector<void*> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(malloc(size_t(1) << 20));
  const size_t grown = mallinfo2().arena;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) free(*it);
  // (Other threads of the tests may free a little meanwhile.)
  EXPECT_GE(mallinfo2().arena + (size_t(8) << 20), grown) << "nothing handed back";
}

}  // namespace
