// The program's heap, set up once at the start before anything is
// allocated in bulk. A score read, laid out and printed takes and frees
// tens of megabytes in blocks of every size; by default the heap hands
// back what is free at its top and takes it again page by page, each new
// page a fault. Here the heap keeps up to kKeptFree bytes it has freed, and
// its first kHugeStart bytes ask the system for huge pages, so that the
// first score read after the start faults its memory in 2 MB at a time
// where the system grants huge pages to those who ask (the region is only
// reserved: nothing is resident until it is used).
#pragma once

#include <cstddef>

constexpr size_t kKeptFree = size_t(128) << 20;
constexpr size_t kHugeStart = size_t(62) << 20;

// Sets the heap up; the size of the region that asked for huge pages
// (0 where the system refused).
size_t PrepareHeap();
