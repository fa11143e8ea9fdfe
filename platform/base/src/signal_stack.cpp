/*
 * Gives the constructing thread an alternate signal stack, so that handlers using it can run when
 * the normal stack is exhausted. An existing one is kept; destruction belongs on the same thread,
 * as sigaltstack works per thread.
 */
#include "platform/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

PfSignalStack::PfSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = kSize;
  if (sigaltstack(&ss, nullptr) == 0)
    m_memory = memory;
  else
    munmap(memory, kSize);
}

PfSignalStack::~PfSignalStack() {
  if (!m_memory) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(m_memory, kSize);
}
