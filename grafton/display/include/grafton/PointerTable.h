// A table keyed by pointer, its entries in one array (open addressing): the
// walks of a layout pass mark every element they meet, and a node-based
// table pays the heap for each. Clear keeps the room, so one table serves
// every walk of a pass. The null pointer is not a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Keyed by K*, with values V.
template <class K, class V>
class PointerTable {
 public:
  struct Entry {
    K* key;
    V value;
  };

  // The entry of the key, added with the value when it has none; whether it
  // was added.
  std::pair<Entry*, bool> Insert(K* key, const V& value) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Entry* at = Slot(key);
    if (at->key) return {at, false};
    *at = {key, value};
    ++m_count;
    return {at, true};
  }

  // The entry of the key; null when it has none.
  Entry* Find(K* key) {
    if (m_count == 0) return nullptr;
    Entry* at = Slot(key);
    return at->key ? at : nullptr;
  }

  void Clear() {
    if (m_count == 0) return;
    for (Entry& entry : m_slots) entry.key = nullptr;
    m_count = 0;
  }

  std::size_t Size() const { return m_count; }

  // Every entry, in no particular order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Entry& entry : m_slots)
      if (entry.key) f(entry.key, entry.value);
  }

 private:
  // The key's slot, or the free slot where it would go.
  Entry* Slot(K* key) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = (std::size_t)(((std::uintptr_t)key >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (m_slots[i].key && m_slots[i].key != key) i = (i + 1) & mask;
    return &m_slots[i];
  }

  void Grow() {
    std::vector<Entry> old(m_slots.empty() ? 64 : m_slots.size() * 2, Entry{nullptr, V()});
    old.swap(m_slots);
    for (const Entry& entry : old)
      if (entry.key) *Slot(entry.key) = entry;
  }

  std::vector<Entry> m_slots;
  std::size_t m_count = 0;
};
