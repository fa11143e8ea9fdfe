// CHighlightMgr: the mailbox through which the engine tells the views which
// elements start and stop sounding, each at its device time; and
// CMeterLevelMgr, the mailbox of the note levels of every track. Producers
// (the output stage and the recorder) run on device threads ahead of the
// audible time; the views poll and take only what has fallen due.
#pragma once

#include <list>

#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"
#include "platform/object.h"
#include "platform/sync.h"
#include "platform/types.h"

class CSequence;
class ECBase;

// The millisecond clock the mailboxes compare with (the device clock).
typedef DWORD (*SeqClockProc)();

class CHighlightMgr : public CObject {
 public:
  // Highlighting off, no engine.
  CHighlightMgr();
  ~CHighlightMgr() override;
  CHighlightMgr(const CHighlightMgr&) = delete;
  CHighlightMgr& operator=(const CHighlightMgr&) = delete;

  void Attach(CSequence* sequence);
  // Switches highlighting off and drops every record.
  void Detach();

  // Stores the flag and empties every queue and handed-out list.
  void EnableHighlighting(int on);
  int HighlightingEnabled() const { return m_bEnabled; }
  // Queue a record for the element at the time (ms of the device clock);
  // nothing while highlighting is off. A waiting record keeps the element
  // alive (it holds a reference) until the record is handed out or dropped.
  void SetHighlightOn(ECBase* element, DWORD time);
  void SetHighlightOff(ECBase* element, DWORD time);
  // The elements due now, oldest first. The list is this manager's and is
  // refilled by the next call: copy it before then.
  CTypedPtrList<MCEventList, ECBase*>& GetHighlightOnList();
  // With all, every pending off record, due or not.
  CTypedPtrList<MCEventList, ECBase*>& GetHighlightOffList(int all);
  // Drops every pending record and empties both handed-out lists.
  void ResetHighlighting();
  // Pending records (for tests and diagnostics).
  int GetPendingCount();

  // The clock of "now": the device layer's play time, the clock the
  // records are stamped with (timeGetTime without a device layer), unless a
  // test sets its own; null restores it. Returns the previous clock.
  static SeqClockProc SetClock(SeqClockProc clock);
  static DWORD Now();

 protected:
  struct Record {
    ECBase* element;  // holds one reference
    DWORD time;
  };
  typedef std::list<Record> Queue;  // newest at the front

  void _Queue(Queue& queue, ECBase* element, DWORD time);
  void _Collect(Queue& queue, CTypedPtrList<MCEventList, ECBase*>& out, int all);
  void _DropQueue(Queue& queue);
  // "Now": the clock, or the engine's location while it step-plays.
  DWORD _Now();

  int m_bEnabled;
  CSequence* m_pSequence;
  Queue m_onQueue;
  Queue m_offQueue;
  CTypedPtrList<MCEventList, ECBase*> m_onList;
  CTypedPtrList<MCEventList, ECBase*> m_offList;
  CCriticalSection m_lock;
};

class CMeterLevelMgr : public CObject {
 public:
  CMeterLevelMgr();
  ~CMeterLevelMgr() override;
  CMeterLevelMgr(const CMeterLevelMgr&) = delete;
  CMeterLevelMgr& operator=(const CMeterLevelMgr&) = delete;

  void Attach(CSequence* sequence) { m_pSequence = sequence; }
  void Detach() { m_pSequence = nullptr; }

  // Sizes the level slots to the highest staff number + 1.
  void UpdateTrackCount();
  // Queues a level (0-127) of the track at the time in ms; time 0 means now
  // and counts at the very next poll.
  void SetMeterLevel(unsigned track, unsigned level, DWORD time);
  // The level of every track: the highest level that fell due since the
  // last poll, / 128, times the track's gain (0 for a track without data).
  // The array is this manager's and is refilled by the next call.
  CArray<float, float&>& GetCurrentLevels();
  // Drops every pending record.
  void ResetLevels();
  int GetTrackCount() const { return m_nCount; }

 protected:
  struct Record {
    unsigned track;
    unsigned level;
    DWORD time;
  };

  CSequence* m_pSequence;
  int m_nCount;
  CArray<DWORD, DWORD> m_peaks;
  CArray<float, float&> m_levels;
  std::list<Record> m_pending;  // newest timed record at the front
  CCriticalSection m_lock;
};
