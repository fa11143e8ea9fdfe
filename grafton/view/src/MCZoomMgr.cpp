// The zoom manager and its worker.
#include "grafton/MCZoomMgr.h"

#include "grafton/ACPosition.h"
#include "grafton/CPaginate.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/framework.h"

DWORD MCZoomMgr::s_nLockSlice = 20;

MCZoomMgr::~MCZoomMgr() { Stop(); }

void MCZoomMgr::Stop() {
  if (!m_pThread) return;
  m_info.stop.SetEvent();
  ::WaitForSingleObject(m_pThread->m_hThread, INFINITE);
  delete m_pThread;
  m_pThread = nullptr;
  delete m_info.dc;  // the worker's context goes on the thread that made it
  m_info.dc = nullptr;
  // A worker that ended by itself left the request unseen: the next one
  // must not take it for its own.
  m_info.stop.ResetEvent();
  m_info.running = 0;
}

void MCZoomMgr::PrepareMemoryDC(tagZOOMINFO* info, CDC& dc) {
  dc.CreateCompatibleDC(nullptr);
  dc.SetMapMode(info->mapMode ? info->mapMode : MM_TEXT);
  if (info->mapMode == MM_ANISOTROPIC || info->mapMode == MM_ISOTROPIC) {
    dc.SetWindowExt(info->windowExt.cx, info->windowExt.cy);
    dc.SetViewportExt(info->viewportExt.cx, info->viewportExt.cy);
  }
  dc.SetWindowOrg(info->windowOrg.x, info->windowOrg.y);
  dc.SetViewportOrg(info->viewportOrg.x, info->viewportOrg.y);
}

void MCZoomMgr::DoVisiblePage(CView* view, ECPerformance* performance, MCTime& start, MCTime& end, CPaginate* paginator,
                              MCLayout* layout, BYTE layoutIndex) {
  Stop();
  m_info.pagesDone = 0;
  {
    // Every context of the interface thread here is made and let go before
    // the worker starts: the graphics layer counts the uses of its shared
    // objects without a lock of its own.
    ECPerformanceLock lock(performance);
    // The view's mapping, read here on the interface thread; the measuring is
    // done on a memory context carrying it.
    CDC probe;
    probe.CreateCompatibleDC(nullptr);
    if (view) view->OnPrepareDC(&probe, nullptr);
    m_info.mapMode = probe.GetMapMode();
    m_info.windowExt = probe.GetWindowExt();
    m_info.viewportExt = probe.GetViewportExt();
    m_info.windowOrg = probe.GetWindowOrg();
    m_info.viewportOrg = probe.GetViewportOrg();
    CDC dc;
    PrepareMemoryDC(&m_info, dc);
    MCLayoutMgr::SetPixelsPerInch(dc.GetDeviceCaps(LOGPIXELSX));
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&dc);
    MCLyricFont::GetLyricFont()->UpdateVerseHeight(&dc);
    const int track = layout && layout->GetLayoutType() == 1;
    if (track) {
      start = start - MCTime(16.0f);
      if (start < MCTime::TimeZero()) start = MCTime::TimeZero();
      if (!(end == MCTime::TimeMax())) end = end + MCTime(16.0f);
    }
    m_info.view = view;
    m_info.performance = performance;
    m_info.layout = layout;
    m_info.layoutIndex = layoutIndex;
    m_info.paginator = paginator;
    m_info.start = start;
    m_info.end = end;
    ZoomRange(&m_info, &dc, start, end);
    if (track && !(start == MCTime::TimeZero())) {
      MCTime zero = MCTime::TimeZero(), opening = MCTime(4.0f);
      ZoomRange(&m_info, &dc, zero, opening);
    }
  }
  StartThread();
}

void MCZoomMgr::StartThread() {
  // The worker's context is made here, while no worker runs, and freed by
  // Stop after the join: making and freeing a context touches the graphics
  // layer's shared objects, which the worker's fonts share (the worker
  // selects them only under the performance's lock).
  m_info.dc = new CDC;
  PrepareMemoryDC(&m_info, *m_info.dc);
  m_info.running = 1;
  m_pThread = AfxBeginThread(&MCZoomMgr::ThreadFunc, &m_info, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!m_pThread) {
    m_info.running = 0;
    delete m_info.dc;
    m_info.dc = nullptr;
    return;
  }
  m_pThread->m_bAutoDelete = FALSE;  // Stop joins it
  m_pThread->ResumeThread();
}

// Recalculation of one range: frames and positions snapped to the new zoom.
void MCZoomMgr::ZoomRange(tagZOOMINFO* info, CDC* dc, MCTime& from, MCTime& to) {
  if (from == to) return;
  if (info->performance) {
    ACDirty dirty(2);
    dirty.AddDirtyType(9);
    dirty.AddDirtyType(8);
    dirty.SetTimeRange(from, to, 0);
    dirty.Apply(info->performance);
    ACCalculateFrame frames;
    frames.SetDC(dc);
    frames.SetLayoutID(info->layoutIndex);
    frames.SetTimeRange(from, to, 0);
    frames.Apply(info->performance);
  }
  if (!info->paginator) return;
  info->paginator->SetCurrentLayout(info->layout, info->layoutIndex);
  info->paginator->OnZoomSet(dc, from, to);
}

BOOL MCZoomMgr::LockOrStop(tagZOOMINFO* info) {
  for (;;) {
    if (info->stop.Lock(0)) return FALSE;
    if (!info->performance || info->performance->Lock(s_nLockSlice)) return TRUE;
  }
}

UINT MCZoomMgr::ThreadFunc(void* param) {
  auto* info = static_cast<tagZOOMINFO*>(param);
  if (info->stop.Lock(0)) {
    info->running = 0;
    return 0;
  }
  CDC& dc = *info->dc;
  auto done = [info](int page) {
    const int n = info->pagesDone.load();
    if (n < 64) info->pageOrder[n] = page;
    info->pagesDone = n + 1;
  };
  auto page = [&](int i, int backward) -> int {  // 1 go on, 0 pass over, -1 stop
    if (!LockOrStop(info)) return -1;
    MCTime from, to;
    int r = 0;
    if (info->layout && info->layout->GetTimeRangeForPage(i, i, from, to)) {
      if (backward && info->start < to) to = info->start;
      if (!backward && from < info->end) from = info->end;
      ZoomRange(info, &dc, from, to);
      done(i);
      r = 1;
    }
    if (info->performance) info->performance->Unlock();
    return r;
  };
  int first = -1, last = -1;
  if (LockOrStop(info)) {
    if (info->layout) {
      info->layout->GetPage(info->start, &first);
      info->layout->GetPage(info->end, &last);
    }
    if (info->performance) info->performance->Unlock();
  } else {
    info->running = 0;
    return 0;
  }
  for (int i = first; i >= 0; --i) {
    const int r = page(i, 1);
    if (r < 0) {
      info->running = 0;
      return 0;
    }
    if (r == 0) break;
  }
  for (int i = last; last >= 0; ++i) {
    const int r = page(i, 0);
    if (r < 0) {
      info->running = 0;
      return 0;
    }
    if (r == 0) break;
  }
  if (info->layout && info->layout->GetLayoutType() == 1 && LockOrStop(info)) {
    MCTime zero = MCTime::TimeZero(), max = MCTime::TimeMax();
    info->paginator->SetCurrentLayout(info->layout, info->layoutIndex);
    info->paginator->OnZoomSet(&dc, zero, max);
    if (info->performance) info->performance->Unlock();
  }
  info->running = 0;
  return 0;
}
