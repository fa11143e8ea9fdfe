// CCBase: the base of every command that changes a performance. Editing code
// creates a command, fills it and applies it; from the apply on, the command
// manager, command lists, undo groups and notifications share it by reference
// count (bits 16-31 of the flags word) and the last release deletes it.
#pragma once

#include "platform/object.h"
#include "platform/types.h"

class ECBase;
class ECPerformance;
class MCEventList;

class CCBase : public CObject {
  DECLARE_SERIAL(CCBase)
 public:
  // Flags word.
  enum : DWORD {
    kSynchronous = 0x1,    // delivered by a send: processed when Apply returns
    kCanUndo = 0x2,        // entered into the open undo group
    kCountedUndo = 0x4,    // counted in the open undo group of its last apply
    kCountedNotify = 0x8,  // counted in the open notification batch of its last apply
    kPhaseMask = 0xF000,   // 0 Prepare, 1 Process, 2 Finish
    kPhaseShift = 12,
    kRefMask = 0xFFFF0000,
    kRefShift = 16,
  };

  // Asynchronous, undoable, count 0, no target.
  CCBase();
  // Deletes the discard list, which releases the elements it holds.
  ~CCBase() override;

  // Commands keep no archive form.
  void Serialize(CArchive&) override {}

  virtual int GetCommandId();
  // Hands the command to the command manager of the performance (see
  // MCCommandMgr::ApplyCommand); 0 when it could not be delivered.
  virtual int Apply(ECPerformance* performance);
  // Caches the target's conductor; fails when there is none.
  virtual int Prepare();
  // Releases the discarded elements; returns 1.
  virtual int Process();
  virtual int Finish();
  virtual void Abort();
  // Subclasses apply their inverse command here.
  virtual void Undo();

  int IsSynchronous() const { return (m_dwFlags & kSynchronous) ? 1 : 0; }
  void SetSynchronous(int synchronous);
  int CanUndo() const { return (m_dwFlags & kCanUndo) ? 1 : 0; }
  void SetCanUndo(int canUndo);
  int GetCommandPhase() const { return (int)((m_dwFlags & kPhaseMask) >> kPhaseShift); }
  void SetCommandPhase(int phase);
  WORD GetRefCount() const { return (WORD)(m_dwFlags >> kRefShift); }
  ECPerformance* GetTarget() const { return m_pTarget; }
  void SetTarget(ECPerformance* target) { m_pTarget = target; }
  MCEventList* GetDiscardList() const { return m_pDiscardList; }

  // Adds one reference; returns the new count.
  WORD Ref();
  // Drops one reference (none below 0); with bDelete, deletes the command when
  // none is left and returns 0.
  WORD Unref(int bDelete);

  // Elements to be released when the command is processed. An element is
  // listed once; the list form stops at the first element already listed.
  void Discard(ECBase* event);
  void Discard(MCEventList* events);
  // Discards the mirrors that show a clef, key, meter or tempo mark elsewhere.
  void DiscardMirrors(ECBase* event);

 protected:
  // Unlinks every discarded element from its parents and children and
  // releases it, then deletes the list.
  void ProcessDiscardList();

  DWORD m_dwFlags;
  MCEventList* m_pDiscardList;
  ECPerformance* m_pTarget;
  // Set by Prepare: the target's conductor (the conductor element, id 15).
  ECBase* m_pConductor;

  friend class MCCommandMgr;
};
