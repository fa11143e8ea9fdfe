// KindCast<T>(object): the object as a T when its run-time class is T or
// derives from it, else null (null stays null). The answer of a
// dynamic_cast for the framework's classes, read from the class chain
// (a few pointer steps) instead of the compiler's type search, which
// compares type names across libraries: the notation passes ask it for
// every element of every measure. T must declare its own run-time class.
// A display kind with a kind tag of its own (KindTags.h) is answered by a
// range test on the object's tag instead, without the chain or the memo.
#pragma once

#include <atomic>
#include <type_traits>

#include "kernwood/spine/DCBase.h"
#include "platform/object.h"

// Whether T declares a kind tag of its own (not only its base's).
template <class T, class = void>
struct KindCastTagged : std::false_type {};
template <class T>
struct KindCastTagged<T, std::void_t<typename T::KindTagClass>>
    : std::bool_constant<std::is_same_v<typename T::KindTagClass, T>> {};

// The last two classes found to derive from T and the last two found not
// to, kept for the next question about T: a class's chain never changes,
// and the passes ask about the same few classes by the hundred thousand,
// in turn (a note's record, then a chord's), each step of a chain being a
// call. The newest answer goes first and pushes the older one down. Relaxed
// atomics: a slot another thread has just changed only costs a walk. One
// cache line: the question reads all four.
template <class T>
struct alignas(64) KindCastMemo {
  std::atomic<const CRuntimeClass*> derived[2]{};
  std::atomic<const CRuntimeClass*> other[2]{};

  static KindCastMemo& Get() {
    static KindCastMemo memo;
    return memo;
  }
  static void Keep(std::atomic<const CRuntimeClass*> (&cells)[2], const CRuntimeClass* kind) {
    cells[1].store(cells[0].load(std::memory_order_relaxed), std::memory_order_relaxed);
    cells[0].store(kind, std::memory_order_relaxed);
  }
};

// The walk of the class chain, apart from the question so that a kept
// answer costs no saved registers.
template <class T>
__attribute__((noinline)) bool KindCastWalk(const CRuntimeClass* kind) {
  static const CRuntimeClass* const target = RUNTIME_CLASS(T);
  KindCastMemo<T>& memo = KindCastMemo<T>::Get();
  for (const CRuntimeClass* c = kind; c; c = c->GetBaseClass())
    if (c == target) {
      KindCastMemo<T>::Keep(memo.derived, kind);
      return true;
    }
  KindCastMemo<T>::Keep(memo.other, kind);
  return false;
}

template <class T, class From>
inline T* KindCast(From* object) {
  static_assert(std::is_same_v<typename T::PfThisClass, T>, "the class declares no run-time class of its own");
  static_assert(std::is_base_of_v<CObject, From>, "only framework objects know their run-time class");
  if (!object) return nullptr;
  if constexpr (KindCastTagged<T>::value && std::is_base_of_v<DCBase, From>) {
    const unsigned offset = (unsigned)(static_cast<const DCBase*>(object)->GetKindTag() - T::kKindTagFirst);
    return offset <= (unsigned)(T::kKindTagLast - T::kKindTagFirst) ? static_cast<T*>(object) : nullptr;
  } else {
    const CRuntimeClass* const kind = object->GetRuntimeClass();
    if (!kind) return nullptr;
    KindCastMemo<T>& memo = KindCastMemo<T>::Get();
    if (kind == memo.derived[0].load(std::memory_order_relaxed) ||
        kind == memo.derived[1].load(std::memory_order_relaxed))
      return static_cast<T*>(object);
    if (kind == memo.other[0].load(std::memory_order_relaxed) || kind == memo.other[1].load(std::memory_order_relaxed))
      return nullptr;
    return KindCastWalk<T>(kind) ? static_cast<T*>(object) : nullptr;
  }
}
