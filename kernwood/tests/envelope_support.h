// Helpers of the envelope, meter, tempo and MIDI point tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "conductor_support.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "support.h"

namespace envelope {

// Takes the first reference on a new element.
template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

// Dismantles a tree held once by the caller.
inline void Dispose(ECBase* e) {
  if (!e) return;
  e->Ref();
  e->RemoveChildren(1);
  e->Unref(1);
  e->Unref(1);
}

// Writes an element and reads it back as a new object, held once; checks that
// the whole record was read.
template <class T>
T* RoundTrip(T* e) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << e; });
  T* out = nullptr;
  const ULONGLONG left = LoadBytes(bytes, [&](CArchive& ar) { ar >> out; });
  EXPECT_EQ(left, 0u);
  if (out) out->Ref();
  return out;
}

// Reads one object of class T from the bytes (held once), under a document version.
template <class T>
T* ReadAs(const Bytes& bytes, int version, ULONGLONG* left = nullptr) {
  ActiveVersion active(version);
  T* out = nullptr;
  const ULONGLONG rest = LoadBytes(bytes, [&](CArchive& ar) { ar >> out; });
  if (left) *left = rest;
  if (out) out->Ref();
  return out;
}

inline ECEnvPoint* MakePoint(float time, float value, int style = ECEnvPoint::kStep) {
  ECEnvPoint* p = new ECEnvPoint;
  MCTime t(time);
  p->SetTime(&t);
  p->SetValue(value);
  p->SetStyle(style);
  return p;
}

inline std::vector<float> Times(ECEnvelope* env) {
  std::vector<float> v;
  for (int i = 0; i < env->GetPointCount(); ++i) v.push_back(TimeOf(env->GetPointAtIndex(i)));
  return v;
}

}  // namespace envelope
