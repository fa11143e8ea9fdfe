// KindCast<T>(object): the object as a T when its run-time class is T or
// derives from it, else null (null stays null). The answer of a
// dynamic_cast for the framework's classes, read from the class chain
// (a few pointer steps) instead of the compiler's type search, which
// compares type names across libraries: the notation passes ask it for
// every element of every measure. T must declare its own run-time class.
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/object.h"

// The last class found to derive from T and the last found not to, kept
// for the next question about T: a class's chain never changes, and the
// passes ask about the same few classes by the hundred thousand, each step
// of a chain being a call. Relaxed atomics: a slot another thread has just
// changed only costs a walk.
template <class T>
struct KindCastMemo {
  static inline std::atomic<const CRuntimeClass*> derived{nullptr};
  static inline std::atomic<const CRuntimeClass*> other{nullptr};
};

template <class T, class From>
T* KindCast(From* object) {
  static_assert(std::is_same_v<typename T::PfThisClass, T>, "the class declares no run-time class of its own");
  static_assert(std::is_base_of_v<CObject, From>, "only framework objects know their run-time class");
  if (!object) return nullptr;
  static const CRuntimeClass* const target = RUNTIME_CLASS(T);
  const CRuntimeClass* const kind = object->GetRuntimeClass();
  if (!kind) return nullptr;
  if (kind == target || kind == KindCastMemo<T>::derived.load(std::memory_order_relaxed))
    return static_cast<T*>(object);
  if (kind == KindCastMemo<T>::other.load(std::memory_order_relaxed)) return nullptr;
  for (const CRuntimeClass* c = kind->GetBaseClass(); c; c = c->GetBaseClass())
    if (c == target) {
      KindCastMemo<T>::derived.store(kind, std::memory_order_relaxed);
      return static_cast<T*>(object);
    }
  KindCastMemo<T>::other.store(kind, std::memory_order_relaxed);
  return nullptr;
}
