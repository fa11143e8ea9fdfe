// Freed list nodes, kept per thread for the next lists: the notation passes
// make and drop short lists by the thousand, and from the heap every such
// node waits for the heap's merging of small blocks. Element lists and
// pointer lists share it: their nodes are all three pointers, made with new.
// At most kMaxNodes a thread; a thread that has ended, or is ending, frees
// to the heap. Under the address sanitizer every node comes from the heap.
#pragma once

#include <new>

#include "platform/sanitizer.h"

namespace nodecache {

constexpr bool kOn = !kPfAddressSanitizer;
constexpr int kMaxNodes = 1 << 16;
constexpr unsigned kNodeBytes = 3 * sizeof(void*);

struct Cell {
  Cell* next;
};

// Plain data, reached without the thread-local set-up call a destructor
// would add to every use; the first node kept arms a second thread-local
// (Arm) whose destructor empties the cache when the thread ends and marks
// it gone, so that later frees go to the heap.
struct Cache {
  Cell* head;
  int count;
  int state;  // 0 unarmed, 1 armed, 2 gone
};

extern __attribute__((tls_model("initial-exec"), visibility("hidden"))) __thread Cache t_cache;

// Sets the thread's cache up to be emptied when the thread ends.
void Arm();

// A kept node's memory, or null when none is kept.
inline void* Take() {
  if (!kOn) return nullptr;
  Cache& cache = t_cache;
  Cell* cell = cache.head;
  if (!cell) return nullptr;
  cache.head = cell->next;
  --cache.count;
  return cell;
}

// Keeps a node's memory (made with new, its object ended) for the next
// node; false when the cache is gone or full, and the caller deletes it.
inline bool Keep(void* node) {
  if (!kOn) return false;
  Cache& cache = t_cache;
  if (__builtin_expect(cache.state == 0, 0)) Arm();
  if (cache.state != 1 || cache.count >= kMaxNodes) return false;
  auto* cell = static_cast<Cell*>(node);
  cell->next = cache.head;
  cache.head = cell;
  ++cache.count;
  return true;
}

}  // namespace nodecache
