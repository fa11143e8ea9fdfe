#include "grafton/DataPool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "platform/sanitizer.h"

namespace dataPool {
namespace {

constexpr bool kPoolInUse = !kPfAddressSanitizer;

constexpr std::size_t kPoolStep = 16;
constexpr std::size_t kPoolLargest = 512;
// One huge page: the passes visit every record of a score in turn, and on
// small pages each page of records met costs a miss of the address cache.
constexpr std::size_t kPoolBlock = 2 * 1024 * 1024;

struct PoolCell {
  PoolCell* next;
};

// The pool's lock. What it guards takes a few instructions (a block's
// mapping aside), and a load makes a record for every element: a system
// mutex's calls cost more than the taking of a record. A thread that finds
// it held waits its turn with the processor given up.
class PoolLock {
 public:
  constexpr PoolLock() = default;
  void lock() {
    while (m_held.exchange(true, std::memory_order_acquire))
      while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_held{false};
};

struct PoolState {
  PoolLock lock;
  PoolCell* free[kPoolLargest / kPoolStep + 1] = {};
  char* cursor = nullptr;  // the unused rest of the current block
  std::size_t left = 0;
  std::size_t blockBytes = 0;
};

// Set up before any code runs and never taken apart (nothing in it has a
// destructor): data may be freed by a thread that ends after the statics of
// the program.
constinit PoolState g_pool;

PoolState& ThePool() { return g_pool; }

// A block aligned to its size, which the kernel may back with one huge page
// where it is asked (the system's setting "madvise"); else small pages.
void* MapBlock() {
  const std::size_t span = 2 * kPoolBlock;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(mapped);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kPoolBlock - 1) &
                                          ~(std::uintptr_t)(kPoolBlock - 1));
  if (aligned > start) ::munmap(start, (std::size_t)(aligned - start));
  char* end = aligned + kPoolBlock;
  if (start + span > end) ::munmap(end, (std::size_t)(start + span - end));
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, kPoolBlock, MADV_HUGEPAGE);
#endif
  return aligned;
}

std::size_t PoolRounded(std::size_t size) {
  return size == 0 ? kPoolStep : (size + kPoolStep - 1) / kPoolStep * kPoolStep;
}

}  // namespace

void* Allocate(std::size_t size) {
  const std::size_t rounded = PoolRounded(size);
  if (!kPoolInUse || rounded > kPoolLargest) return ::operator new(size);
  PoolState& pool = ThePool();
  std::lock_guard<PoolLock> hold(pool.lock);
  PoolCell*& head = pool.free[rounded / kPoolStep];
  if (head) {
    PoolCell* cell = head;
    head = cell->next;
    // The next object of this size is asked for soon (a load makes them by
    // the thousand), and freed cells lie anywhere: its link is fetched now.
    if (head) __builtin_prefetch(head, 1);
    return cell;
  }
  if (pool.left < rounded) {
    // Blocks are mapped, not taken from the heap: a large heap request
    // first merges and sorts every small block freed since the last one.
    // The rest of the old block stays unused: at most 496 bytes a block.
    void* block = MapBlock();
    pool.cursor = static_cast<char*>(block);
    pool.left = kPoolBlock;
    pool.blockBytes += kPoolBlock;
  }
  void* memory = pool.cursor;
  pool.cursor += rounded;
  pool.left -= rounded;
  return memory;
}

void Release(void* memory, std::size_t size) {
  if (!memory) return;
  const std::size_t rounded = PoolRounded(size);
  if (!kPoolInUse || rounded > kPoolLargest) {
    ::operator delete(memory);
    return;
  }
  PoolState& pool = ThePool();
  std::lock_guard<PoolLock> hold(pool.lock);
  PoolCell* cell = static_cast<PoolCell*>(memory);
  cell->next = pool.free[rounded / kPoolStep];
  pool.free[rounded / kPoolStep] = cell;
}

std::size_t BlockBytes() {
  if (!kPoolInUse) return 0;
  PoolState& pool = ThePool();
  std::lock_guard<PoolLock> hold(pool.lock);
  return pool.blockBytes;
}

}  // namespace dataPool
