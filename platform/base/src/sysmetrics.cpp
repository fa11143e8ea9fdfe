/*
 * Keeps window and screen metrics, the work area and the main window handle in process memory,
 * where setters replace them and the query functions read them back. Single numbers and the handle
 * are atomics, so they need no lock. The work area has four fields, so a mutex guards it.
 */
#include "platform/sysmetrics.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_cxScreen{1920};
std::atomic<int> g_cyScreen{1080};
std::atomic<int> g_cxBorder{1};
std::atomic<int> g_cyBorder{1};
// Further metrics, by index, with the desktop's usual values until the user
// interface sets them.
struct MoreMetric {
  int index;
  std::atomic<int> value;
};
MoreMetric g_more[] = {{SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},  {SM_CYCAPTION, 23},     {SM_CYMENU, 20},
                       {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4}, {SM_CXFRAME, 4},        {SM_CYFRAME, 4},
                       {SM_CXEDGE, 2},      {SM_CYEDGE, 2},      {SM_CXMAXIMIZED, 1928}, {SM_CYMAXIMIZED, 1048},
                       {SM_CXDRAG, 4},      {SM_CYDRAG, 4}};

// The getter and the setter both look an index up here, so they know the same set. An unknown
// index gives null, which reads as 0 and makes a set do nothing.
std::atomic<int>* Metric(int index) {
  switch (index) {
    case SM_CXSCREEN: return &g_cxScreen;
    case SM_CYSCREEN: return &g_cyScreen;
    case SM_CXBORDER: return &g_cxBorder;
    case SM_CYBORDER: return &g_cyBorder;
    default:
      for (MoreMetric& m : g_more)
        if (m.index == index) return &m.value;
      return nullptr;
  }
}

std::mutex g_workAreaMutex;
RECT g_workArea = {0, 0, 1920, 1080};

std::atomic<HWND> g_mainWindow{nullptr};

}  // namespace

int GetSystemMetrics(int index) {
  std::atomic<int>* metric = Metric(index);
  return metric ? metric->load() : 0;
}

void PfSetSystemMetric(int index, int value) {
  if (std::atomic<int>* metric = Metric(index)) metric->store(value);
}

BOOL SystemParametersInfo(UINT action, UINT /*uiParam*/, LPVOID param, UINT /*winIni*/) {
  if (action == SPI_GETWHEELSCROLLLINES && param) {
    *static_cast<UINT*>(param) = 3;
    return TRUE;
  }
  if (action != SPI_GETWORKAREA || !param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without the lock a reader could copy a rectangle with some fields old and some new.
  std::lock_guard<std::mutex> lock(g_workAreaMutex);
  *static_cast<RECT*>(param) = g_workArea;
  return TRUE;
}

void PfSetWorkArea(const RECT& area) {
  std::lock_guard<std::mutex> lock(g_workAreaMutex);
  g_workArea = area;
}

HWND PfGetMainWindow() { return g_mainWindow.load(); }
void PfSetMainWindow(HWND hwnd) { g_mainWindow.store(hwnd); }
