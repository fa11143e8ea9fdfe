// What the view's actions share: the event ids they dispatch on, the codes
// of Draw and HitTest, and the look-up of an element's display data.
#pragma once

#include <atomic>
#include <cstdint>

#include "grafton/DCsvBase.h"
#include "kernwood/spine/ECBase.h"

namespace actions {

enum EventId : int {
  kAccentId = 0,
  kBarlineId = 5,
  kBeamId = 7,
  kChordId = 12,
  kClefId = 14,
  kConductorId = 15,
  kConductorMeasureId = 16,
  kConductorStaffId = 17,
  kControllerEnvId = 19,
  kFlowControlId = 24,
  kFrameId = 25,
  kGraceNoteId = 27,
  kGroupId = 28,
  kKeyId = 29,
  kLyricId = 30,
  kLyricBlockId = 31,
  kMeasureId = 32,
  kMeterId = 33,
  kMirrorId = 35,
  kNoteId = 37,
  kPerformanceId = 44,
  kRestId = 51,
  kSlurId = 54,
  kStaffId = 55,
  kTempoId = 57,
  kTempoEnvId = 58,
  kTextId = 59,
  kTieId = 60,
};

// Codes of Draw and HitTest.
enum Code : int { kHit = 1, kOutside = 2, kAbove = 4, kBelow = 8, kLeft = 16, kRight = 32, kHidden = 128 };

// GetFrame's option for the frame with room for ledger lines.
const int kLedgerAllowance = 1;

// Whether a class record is DCsvBase or derives from it. Every walk asks
// this of every element's data, and climbing the records each time costs
// over half as much as a bare walk of the tree, so the records already seen
// to derive are remembered in a small table indexed by their address
// (records live as long as the program). The zoom worker walks too: relaxed
// atomic slots suffice for a table that may miss but never lies.
inline bool IsDisplayClass(const CRuntimeClass* c) {
  static std::atomic<const CRuntimeClass*> s_known[16];
  std::atomic<const CRuntimeClass*>& slot = s_known[(reinterpret_cast<std::uintptr_t>(c) >> 4) & 15];
  if (slot.load(std::memory_order_relaxed) == c) return true;
  if (!c->IsDerivedFrom(RUNTIME_CLASS(DCsvBase))) return false;
  slot.store(c, std::memory_order_relaxed);
  return true;
}

// The element's display data, never created here.
inline DCsvBase* DataOf(ECBase* event) {
  DCBase* data = event ? event->GetData(2, 0) : nullptr;
  return data && IsDisplayClass(data->GetRuntimeClass()) ? static_cast<DCsvBase*>(data) : nullptr;
}

// An element's lines that a walk reads: the class and data slots at its
// start; its reference count and (with children) its children list lie
// past its first 64 bytes.
inline void PrefetchElement(ECBase* e) {
  __builtin_prefetch(e);
  __builtin_prefetch(reinterpret_cast<char*>(e) + 72);
  __builtin_prefetch(reinterpret_cast<char*>(e) + 104);
}

// The deferred elements are met again long after the walk passed their
// notes, which are then out of the caches: each element, its children, their
// data slots and their display records are dependent misses, one element
// after another. Asking for those of a batch of elements in rounds, one
// level a round, overlaps the misses of the whole batch.
inline void PrefetchWithChildren(ECBase* const* elements, int count) {
  enum { kMost = 64 };
  if (count > kMost) count = kMost;
  ECBase* all[kMost];
  int n = 0;
  for (int i = 0; i < count; ++i) PrefetchElement(all[n++] = elements[i]);
  // The children's lists are followed side by side, one node of every list
  // a round: following them one list after another would wait for each
  // node in turn.
  CTypedPtrList<MCEventList, ECBase*>* lists[kMost];
  POSITION next[kMost];
  for (int i = 0; i < count; ++i) {
    lists[i] = elements[i]->GetChildren();
    next[i] = lists[i] ? lists[i]->GetHeadPosition() : nullptr;
    if (next[i]) __builtin_prefetch(next[i]);
  }
  for (bool more = true; more && n < kMost;) {
    more = false;
    for (int i = 0; i < count && n < kMost; ++i) {
      if (!next[i]) continue;
      PrefetchElement(all[n++] = lists[i]->GetNext(next[i]));
      if (next[i]) {
        __builtin_prefetch(next[i]);
        more = true;
      }
    }
  }
  const int slot = MCDataArray::ViewCodeToIndex(2);
  DCBase** slots[kMost];
  for (int i = 0; i < n; ++i) {
    MCDataArray& data = all[i]->GetData();
    slots[i] = data.GetSize() > slot ? &data.ElementAt(slot) : nullptr;
    if (slots[i]) __builtin_prefetch(slots[i]);
  }
  for (int i = 0; i < n; ++i)
    if (DCBase* record = slots[i] ? *slots[i] : nullptr) {
      __builtin_prefetch(record);
      __builtin_prefetch(reinterpret_cast<char*>(record) + 64);
    }
}

// The walks' own cost on a large score is waiting for list nodes and
// elements out of the caches, one after another. Asked for while the
// current element is walked, the next sibling's element and the node after
// it are there when the walk reaches them. pos is the walk's next position.
inline void PrefetchNext(CTypedPtrList<MCEventList, ECBase*>* list, POSITION pos) {
  if (!pos) return;
  ECBase* next = list->GetNext(pos);  // a copy: the walk's position stays
  __builtin_prefetch(next);
  if (pos) __builtin_prefetch(pos);
}

inline int HiddenNow(DCsvBase* data) { return data && data->IsHidden() && !data->IsShowHidden(); }

}  // namespace actions
