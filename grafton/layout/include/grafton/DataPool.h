// The memory of the display data (DCsvBase and the kinds derived from it),
// of the position records (MCPosition and its classes) and of the rulers
// the measures' data own (MCRuler and its classes).
// A loaded score makes tens of thousands of these at once while the notation
// passes make and free small lists; from the system heap each one then waits
// for the heap to merge the freed list cells first, which took a third of
// the notation of a loaded file. Here they are cut from 1 MB blocks mapped
// apart from the heap, and a freed one goes to a free list of its size (in
// 16-byte steps, up to 512 bytes; larger ones use the heap) for the next of
// that size. Blocks are kept for later scores, never given back. Any thread
// may make and free (a document is taken apart on a thread of its own): one
// lock guards all. Under the address sanitizer every one comes from the
// heap, so that it still sees uses after freeing.
#pragma once

#include <cstddef>

namespace dataPool {

// size bytes, aligned for any object; throws std::bad_alloc as new does.
void* Allocate(std::size_t size);
// Gives back what Allocate(size) gave, with the same size; null is ignored.
void Release(void* memory, std::size_t size);
// Bytes held in blocks (for tests): 0 under the address sanitizer.
std::size_t BlockBytes();

}  // namespace dataPool
