// After a zoom change: the visible time range is recalculated at once on the
// interface thread, the rest of the score by one worker page by page,
// backwards from the first visible page, then forwards from the last.
//
// Exclusion: the worker holds the performance's lock for each page, waiting
// for it in slices while watching its stop event, so Stop never deadlocks
// against a holder; the interface thread holds it while it edits, paints and
// paginates. The worker works on a memory device context with the view's
// mapping, made by the manager on the interface thread, never on a window's.
#pragma once

#include <atomic>

#include "kernwood/spine/MCTime.h"
#include "platform/geometry.h"
#include "platform/sync.h"
#include "platform/types.h"

class CDC;
class CPaginate;
class CView;
class ECPerformance;
class MCLayout;

class MCZoomMgr {
 public:
  struct tagZOOMINFO {
    MCTime start;
    MCTime end;
    CPaginate* paginator = nullptr;
    ECPerformance* performance = nullptr;
    MCLayout* layout = nullptr;
    BYTE layoutIndex = 0;
    CView* view = nullptr;
    CEvent stop;  // automatic reset, not signalled
    std::atomic<int> running{0};
    // The view's mapping at the zoom, for the worker's memory context.
    int mapMode = 0;
    CSize windowExt, viewportExt;
    CPoint windowOrg, viewportOrg;
    CDC* dc = nullptr;  // the worker's memory context, made and freed by the manager
    // Pages the worker recalculated, in order (for the caller's checks).
    std::atomic<int> pagesDone{0};
    int pageOrder[64] = {};
  };

  MCZoomMgr() = default;
  // Stops a running worker: it never outlives the manager.
  virtual ~MCZoomMgr();
  MCZoomMgr(const MCZoomMgr&) = delete;
  MCZoomMgr& operator=(const MCZoomMgr&) = delete;

  // Interface thread: stops a running worker, recalculates [start, end) on a
  // context prepared as the view paints, then starts the worker.
  void DoVisiblePage(CView* view, ECPerformance* performance, MCTime& start, MCTime& end, CPaginate* paginator,
                     MCLayout* layout, BYTE layoutIndex);
  // Signals the worker and waits until its thread has ended; at once when
  // none runs.
  void Stop();
  int IsRunning() const { return m_info.running.load(); }
  const tagZOOMINFO& GetInfo() const { return m_info; }

  // Slice of the worker's wait for the performance's lock, milliseconds.
  static DWORD s_nLockSlice;

 protected:
  void StartThread();
  static UINT ThreadFunc(void* info);
  static void ZoomRange(tagZOOMINFO* info, CDC* dc, MCTime& from, MCTime& to);
  // Waits for the lock in slices; FALSE when the stop event came first.
  static BOOL LockOrStop(tagZOOMINFO* info);
  static void PrepareMemoryDC(tagZOOMINFO* info, CDC& dc);

  tagZOOMINFO m_info;
  CWinThread* m_pThread = nullptr;
};
