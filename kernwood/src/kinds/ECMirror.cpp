#include "kernwood/kinds/ECMirror.h"

#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(ECMirror, ECWithTime, VERSIONABLE_SCHEMA | 2)

namespace {

// Adds (add) or removes the mirror at the list of the element it stands for.
// The kinds call back with SetMirrorEvent(..., 0).
void Register(ECBase* event, ECMirror* mirror, bool add) {
  if (!event) return;
  switch (event->GetEventId()) {
    case 14:
      if (ECClef* clef = dynamic_cast<ECClef*>(event)) add ? clef->AddMirror(mirror) : clef->RemoveMirror(mirror);
      break;
    case 29:
      if (ECKey* key = dynamic_cast<ECKey*>(event)) add ? key->AddMirror(mirror) : key->RemoveMirror(mirror);
      break;
    case 33:
      if (ECMeter* meter = dynamic_cast<ECMeter*>(event)) add ? meter->AddMirror(mirror) : meter->RemoveMirror(mirror);
      break;
    case 57:
      if (ECTempo* tempo = dynamic_cast<ECTempo*>(event)) add ? tempo->AddMirror(mirror) : tempo->RemoveMirror(mirror);
      break;
    default: break;
  }
}

}  // namespace

ECMirror::~ECMirror() = default;

ECMirror& ECMirror::operator=(const ECMirror& other) {
  ECWithTime::operator=(other);
  m_pMirrorEvent = other.m_pMirrorEvent;
  return *this;
}

ECBase* ECMirror::Copy(CObject* source) {
  if (ECMirror* other = dynamic_cast<ECMirror*>(source)) *this = *other;
  return this;
}

int ECMirror::GetEventId() const { return 35; }

int ECMirror::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(35, types); }

int ECMirror::IsMirrorable(ECBase* event) {
  if (!event) return 0;
  switch (event->GetEventId()) {
    case 14: return dynamic_cast<ECClef*>(event) != nullptr;
    case 29: return dynamic_cast<ECKey*>(event) != nullptr;
    case 33: return dynamic_cast<ECMeter*>(event) != nullptr;
    case 57: return dynamic_cast<ECTempo*>(event) != nullptr;
    default: return 0;
  }
}

void ECMirror::SetMirrorEvent(ECBase* event, int reregister) {
  if (!reregister) {
    m_pMirrorEvent = event;
    return;
  }
  // Leaving the old element's list may drop the last outside reference on
  // this mirror: hold it until the end, and let it go then only when it was
  // held when the call began (as leaving a parent does).
  const bool wasHeld = GetRefCount() > 0;
  Ref();
  Register(m_pMirrorEvent, this, false);
  Register(event, this, true);
  m_pMirrorEvent = event;
  if (Unref(0) == 0 && wasHeld) delete this;
}

void ECMirror::PostSerialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteObject(m_pMirrorEvent);
    return;
  }
  ECBase* event = static_cast<ECBase*>(ar.ReadObject(RUNTIME_CLASS(ECBase)));
  // Only the kinds that list their mirrors clear them when they go; a mirror
  // pointing at any other element would outlive it.
  if (event && !IsMirrorable(event)) {
    TRACE("ECMirror::PostSerialize -- a mirror of a %s is left empty\n", event->GetRuntimeClass()->m_lpszClassName);
    event = nullptr;
  }
  SetMirrorEvent(event, 1);
}
