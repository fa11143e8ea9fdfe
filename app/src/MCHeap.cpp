#include "app/MCHeap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

size_t PrepareHeap() {
  mallopt(M_TRIM_THRESHOLD, (int)kKeptFree);
  // Blocks of a few megabytes come from the heap too, so a freed one is
  // kept with the rest.
  constexpr size_t kPiece = size_t(31) << 20;
  mallopt(M_MMAP_THRESHOLD, (int)(kPiece + (size_t(1) << 20)));
  // The region: pieces taken from the top of the heap one after another,
  // marked where they cover whole huge pages, and given back at once. Only
  // their first bytes are written (by the allocator), so little of them is
  // resident.
  constexpr size_t kHuge = size_t(2) << 20;
  void* pieces[kHugeStart / kPiece + 1] = {};
  size_t count = 0, marked = 0;
  for (size_t done = 0; done < kHugeStart && count < sizeof pieces / sizeof *pieces; done += kPiece) {
    void* piece = malloc(kPiece);
    if (!piece) break;
    pieces[count++] = piece;
    const uintptr_t from = ((uintptr_t)piece + kHuge - 1) & ~(uintptr_t)(kHuge - 1);
    const uintptr_t to = ((uintptr_t)piece + kPiece) & ~(uintptr_t)(kHuge - 1);
    if (to > from && madvise((void*)from, to - from, MADV_HUGEPAGE) == 0) marked += to - from;
  }
  for (size_t i = count; i > 0; --i) free(pieces[i - 1]);
  return marked;
}
