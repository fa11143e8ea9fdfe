// KindCast<T>(object): the object as a T when its run-time class is T or
// derives from it, else null (null stays null). The answer of a
// dynamic_cast for the framework's classes, read from the class chain
// (a few pointer steps) instead of the compiler's type search, which
// compares type names across libraries: the notation passes ask it for
// every element of every measure. T must declare its own run-time class.
#pragma once

#include <type_traits>

#include "platform/object.h"

template <class T, class From>
T* KindCast(From* object) {
  static_assert(std::is_same_v<typename T::PfThisClass, T>, "the class declares no run-time class of its own");
  static_assert(std::is_base_of_v<CObject, From>, "only framework objects know their run-time class");
  if (!object) return nullptr;
  static const CRuntimeClass* const target = RUNTIME_CLASS(T);
  for (const CRuntimeClass* c = object->GetRuntimeClass(); c; c = c->GetBaseClass())
    if (c == target) return static_cast<T*>(object);
  return nullptr;
}
