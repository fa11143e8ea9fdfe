/*
 * Carries what commands share: their steps, their flags and a list of elements to discard. Apply
 * hands the command to MCCommandMgr, and the steps here are defaults for derived commands to
 * replace. Process empties the discard list, so an override has to call it, as CCAdd does at its
 * start. The reference count and the phase share m_dwFlags with the option bits, so each setter
 * masks its own field.
 */
#include "kernwood/commands/CCBase.h"

#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(CCBase, CObject, 0xFFFF)

CCBase::CCBase() : m_dwFlags(kCanUndo), m_pDiscardList(nullptr), m_pTarget(nullptr), m_pConductor(nullptr) {}

CCBase::~CCBase() {
  delete m_pDiscardList;
  m_pDiscardList = nullptr;
}

int CCBase::GetCommandId() { return 15; }

int CCBase::Apply(ECPerformance* performance) { return MCCommandMgr::ApplyCommand(this, performance); }

int CCBase::Prepare() {
  // Without a target, or with one that has no conductor, the result is 0.
  m_pConductor = m_pTarget ? m_pTarget->GetConductor() : nullptr;
  return m_pConductor ? 1 : 0;
}

int CCBase::Process() {
  ProcessDiscardList();
  return 1;
}

int CCBase::Finish() { return 1; }

void CCBase::Abort() {}

void CCBase::Undo() {}

void CCBase::SetSynchronous(int synchronous) {
  if (synchronous)
    m_dwFlags |= kSynchronous;
  else
    m_dwFlags &= ~kSynchronous;
}

void CCBase::SetCanUndo(int canUndo) {
  if (canUndo)
    m_dwFlags |= kCanUndo;
  else
    m_dwFlags &= ~kCanUndo;
}

void CCBase::SetCommandPhase(int phase) {
  // Four bits are kept, so phase 17 is stored as 1.
  m_dwFlags = (m_dwFlags & ~kPhaseMask) | (((DWORD)phase & 0xF) << kPhaseShift);
}

WORD CCBase::Ref() {
  WORD count = GetRefCount();
  if (count == 0xFFFF) {
    // One more holder would wrap the count to 0 and free the command under
    // its holders; keep it alive instead.
    TRACE("CCBase::Ref -- reference count full\n");
    return count;
  }
  ++count;
  m_dwFlags = (m_dwFlags & ~kRefMask) | ((DWORD)count << kRefShift);
  return count;
}

// The count stops at 0 instead of wrapping. Unref(1) on a command that nobody referenced deletes
// it too; with bDelete 0 a command at count 0 stays for the caller to free.
WORD CCBase::Unref(int bDelete) {
  WORD count = GetRefCount();
  if (count > 0) {
    --count;
    m_dwFlags = (m_dwFlags & ~kRefMask) | ((DWORD)count << kRefShift);
  }
  if (bDelete && count == 0) {
    delete this;
    return 0;
  }
  return count;
}

void CCBase::Discard(ECBase* event) {
  if (!event) return;
  if (!m_pDiscardList) m_pDiscardList = new MCEventList;
  // An event queued twice is listed once, so it is not touched again after its Unref(1) may have
  // deleted it.
  if (!m_pDiscardList->Find(event)) m_pDiscardList->AddTail(event);
}

void CCBase::Discard(MCEventList* events) {
  if (!events) return;
  if (!m_pDiscardList) m_pDiscardList = new MCEventList;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    CObject* event = events->GetNext(pos);
    if (!event || m_pDiscardList->Find(event)) break;
    m_pDiscardList->AddTail(event);
  }
}

// Queues the mirrors of the event, not the event itself.
void CCBase::DiscardMirrors(ECBase* event) {
  if (!event) return;
  CTypedPtrList<MCEventList, ECBase*>* mirrors = nullptr;
  switch (event->GetEventId()) {
    case 14:
      if (ECClef* clef = dynamic_cast<ECClef*>(event)) mirrors = &clef->GetMirrors();
      break;
    case 29:
      if (ECKey* key = dynamic_cast<ECKey*>(event)) mirrors = &key->GetMirrors();
      break;
    case 33:
      if (ECMeter* meter = dynamic_cast<ECMeter*>(event)) mirrors = &meter->GetMirrors();
      break;
    case 57:
      if (ECTempo* tempo = dynamic_cast<ECTempo*>(event)) mirrors = &tempo->GetMirrors();
      break;
    default: break;
  }
  if (mirrors && !mirrors->IsEmpty()) Discard(mirrors);
}

void CCBase::ProcessDiscardList() {
  if (!m_pDiscardList) return;
  for (POSITION pos = m_pDiscardList->GetHeadPosition(); pos;) {
    ECBase* event = static_cast<ECBase*>(m_pDiscardList->GetNext(pos));
    if (!event) continue;
    // Unlinking may release the last reference a parent held, so one is held here until the
    // children are gone too; Unref(1) then deletes the event if nobody else holds it.
    event->Ref();
    // A mirror first leaves the list of the element it stands for.
    if (event->GetEventId() == 35) {
      if (ECMirror* mirror = dynamic_cast<ECMirror*>(event)) mirror->SetMirrorEvent(nullptr, 1);
    }
    event->RemoveFromParents();
    event->RemoveChildren(0);
    event->Unref(1);
  }
  delete m_pDiscardList;
  m_pDiscardList = nullptr;
}
