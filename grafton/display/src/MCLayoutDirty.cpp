// Marks the notation display data of an element and everything below it
// dirty with given kinds (8 frame, 9 position, 10 collision, 11 assemble):
// what a layout of another staff size asks of the whole conductor. Loading
// this library installs it as the layout manager's marker.
#include "grafton/ACPosition.h"
#include "grafton/MCLayoutMgr.h"

namespace {
const bool s_layoutMarkerInstalled = (MCLayoutMgr::s_pfnMarkDirty = &MCLayoutMgr::MarkDisplayDataDirty, true);
}  // namespace

void MCLayoutMgr::MarkDisplayDataDirty(ECBase* target, const BYTE* kinds, int count) {
  if (!target || !kinds || count <= 0) return;
  ACDirty dirty(count);
  for (int i = 0; i < count; ++i) dirty.AddDirtyType(kinds[i]);
  dirty.Apply(target);
}
