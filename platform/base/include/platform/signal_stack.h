// A stack of its own for the calling thread's signal handlers, so that a
// handler (the fault report) still runs when the thread's stack has
// overflowed. Every thread the suite starts makes one first thing: those of
// CreateThread, the media library's and the program's listener. Left alone
// when the thread has one already (a sanitizer's, or an outer one); taken
// down when the object goes, on the thread that made it.
#pragma once

#include <cstddef>

class PfSignalStack {
 public:
  PfSignalStack();
  ~PfSignalStack();
  PfSignalStack(const PfSignalStack&) = delete;
  PfSignalStack& operator=(const PfSignalStack&) = delete;

  static constexpr size_t kSize = 64 * 1024;

 private:
  void* m_memory = nullptr;
};
