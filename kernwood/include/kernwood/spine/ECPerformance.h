// ECPerformance: the root element of one document's performance. It owns the
// performance-wide lock, the command manager (commands, undo history, command
// handlers) and the state manager (state handlers), remembers the file version
// it was read from, and knows the active performance of the application,
// whose file version the archive readers ask for.
#pragma once

#include <atomic>

#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/states/MCStateMgr.h"
#include "platform/cstring.h"
#include "platform/sync.h"

class ECPerformance : public ECWithTimeChild {
  DECLARE_SERIAL(ECPerformance)
 public:
  // A performance starts at time 0.0 with version 0 and no conductor.
  ECPerformance();
  // Stops being the active performance when it goes.
  ~ECPerformance() override;

  // Under the lock; after reading, the conductor is looked up again.
  void Serialize(CArchive& ar) override;
  // Copies the voice/track word only.
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  // The first conductor (event id 15) below the root, cached once found; null
  // while there is none.
  ECConductor* GetConductor();

  // The performance-wide lock; the owning thread may enter it again.
  void Lock() { m_lock.Lock(); }
  // Waits at most timeout milliseconds (0: only tries); FALSE when another
  // thread kept the lock that long. A worker waits in short slices so that it
  // can still see its stop request between them.
  BOOL Lock(DWORD timeout) { return m_lock.Lock(timeout); }
  void Unlock() { m_lock.Unlock(); }

  int GetVersion() const { return m_nVersion; }
  void SetVersion(int version) { m_nVersion = version; }

  static ECPerformance* GetActivePerformance() { return s_pActivePerformance; }
  // Returns the previous active performance.
  static ECPerformance* SetActivePerformance(ECPerformance* performance);
  // The version of the active performance; 0x7FFFFFFF (the newest form) when
  // none is active.
  static int GetActiveVersion();

  MCCommandMgr& GetCommandMgr() { return m_commandMgr; }
  MCStateMgr& GetStateMgr() { return m_stateMgr; }

  // Command handlers, called in the order they were added.
  void AddCommandHandler(MCFUNCPROC handler, void* user) { m_commandMgr.AddCommandHandler(handler, user, 0x7FFFFFFF); }
  void RemoveCommandHandlers() { m_commandMgr.RemoveCommandHandlers(); }
  // Batches posted commands by this many milliseconds; 0 for none.
  void SetCommandRate(unsigned rate) { m_commandMgr.SetCommandRate(rate); }
  int Undo(int count) { return m_commandMgr.Undo(count); }
  int Redo(int count) { return m_commandMgr.Redo(count); }
  int GetUndoIndex() const { return m_commandMgr.GetUndoIndex(); }
  void SetUndoIndex(int index) { m_commandMgr.SetUndoIndex(index); }
  int GetUndoCount() const { return m_commandMgr.GetUndoCount(); }
  int ClearUndo() { return m_commandMgr.ClearUndo(); }
  int GetUndoString(CString& text, int index) { return m_commandMgr.GetUndoString(text, index); }
  int GetRedoString(CString& text, int index) { return m_commandMgr.GetRedoString(text, index); }

  // State handlers, called in the order they were added.
  void AddStateHandler(MCFUNCPROC handler, void* user) { m_stateMgr.AddStateHandler(handler, user); }
  void RemoveStateHandlers() { m_stateMgr.RemoveStateHandlers(); }

  int operator==(const ECPerformance& other) const { return this == &other; }
  int operator!=(const ECPerformance& other) const { return this != &other; }

  // (Archives read a performance reference with CArchive's operator>>, which
  // asks for this class.)
  // Read by device and metronome threads.
  static std::atomic<ECPerformance*> s_pActivePerformance;

 protected:
  int m_nVersion;
  // Destroyed in the reverse order: the lock, the state manager, the command manager.
  MCCommandMgr m_commandMgr;
  MCStateMgr m_stateMgr;
  CCriticalSection m_lock;
  ECConductor* m_pConductor;
};

// Holds a performance's lock for a scope (nothing for a null performance), so
// that an early return or an exception cannot leave it held.
class ECPerformanceLock {
 public:
  explicit ECPerformanceLock(ECPerformance* performance) : m_pPerformance(performance) {
    if (m_pPerformance) m_pPerformance->Lock();
  }
  ~ECPerformanceLock() {
    if (m_pPerformance) m_pPerformance->Unlock();
  }
  ECPerformanceLock(const ECPerformanceLock&) = delete;
  ECPerformanceLock& operator=(const ECPerformanceLock&) = delete;

 private:
  ECPerformance* m_pPerformance;
};
