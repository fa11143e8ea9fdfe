// The engine's play position with a copy for other threads: the engine's own
// code reads and writes it as an MCTime under its lock, and every assignment
// also stores the value and its mode in one atomic word, which the views read
// every few milliseconds while playing without taking the engine's lock. A
// bar/pulse/tick value (a pointer to its record) is not published; the copy
// keeps the value before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernwood/spine/MCTime.h"

class MCSharedLocation : public MCTime {
 public:
  explicit MCSharedLocation(const MCTime& time) : MCTime(time) { Publish(); }
  MCSharedLocation(const MCSharedLocation& other) : MCTime(other) { Publish(); }
  MCSharedLocation& operator=(const MCSharedLocation& other) { return *this = static_cast<const MCTime&>(other); }
  MCSharedLocation& operator=(const MCTime& time) {
    MCTime::operator=(time);
    Publish();
    return *this;
  }
  MCSharedLocation& operator=(float value) {
    MCTime::operator=(value);
    Publish();
    return *this;
  }

  // The last published value, from any thread.
  MCTime Load() const {
    const uint64_t word = m_shared.load(std::memory_order_acquire);
    const uint32_t bits = (uint32_t)word;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    MCTime time(value);
    time.SetMode((BYTE)(word >> 32));  // retags, the value stays
    return time;
  }

 private:
  void Publish() {
    if (GetMode() == kBarPulseTick) return;
    const float value = GetSeconds();
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    m_shared.store(((uint64_t)GetMode() << 32) | bits, std::memory_order_release);
  }

  std::atomic<uint64_t> m_shared{0};
};
