// Answers kept while one record stands on this thread: a span of work in
// which what they depend on does not change opens one, and the questions
// asked inside it read the innermost record of their kind (none outside
// any). Records of one kind nest.
#pragma once

#include <vector>

template <class Entry>
class ThreadKept {
 public:
  ThreadKept() : m_outer(s_current) { s_current = this; }
  ~ThreadKept() { s_current = m_outer; }
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;

  // The innermost record on this thread, or null.
  static ThreadKept* Current() { return s_current; }

  std::vector<Entry> entries;

 private:
  ThreadKept* m_outer;
  // Initial-exec: see ACPosition.cpp.
  [[gnu::tls_model("initial-exec")]] static inline thread_local ThreadKept* s_current = nullptr;
};
