// The view's dirty-rectangle collector: rectangles and elements queued during
// an edit or a pass, invalidated together afterwards. A stand-in with exactly
// the operations the layout engine uses until the score view is built.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"
#include "platform/geometry.h"

class CDC;
class CView;

class DirtyRect {
 public:
  DirtyRect() = default;
  ~DirtyRect() { Clear(); }
  DirtyRect(const DirtyRect&) = delete;
  DirtyRect& operator=(const DirtyRect&) = delete;

  void AddRect(int left, int top, int right, int bottom) {
    CRect r(left, top, right, bottom);
    m_rects.Add(r);
  }
  // Queues an element to reposition; it is held until the collector clears.
  void AddEvent(ECBase* event) {
    if (!event || m_events.Find(event)) return;
    event->Ref();
    m_events.AddTail(event);
  }
  // The queued elements still in a tree (the others are dropped).
  CTypedPtrList<MCEventList, ECBase*>& GetUpdateList() {
    for (POSITION pos = m_events.GetHeadPosition(); pos;) {
      POSITION at = pos;
      ECBase* e = m_events.GetNext(pos);
      if (e->GetParents().IsEmpty()) {
        m_events.RemoveAt(at);
        e->Unref(1);
      }
    }
    return m_events;
  }
  void SetRedrawAll(int on) { m_redrawAll = on ? 1 : 0; }
  int IsRedrawAll() const { return m_redrawAll; }
  const CArray<CRect, CRect&>& GetRects() const { return m_rects; }
  // Invalidates what was queued (the whole window when redraw-all is set)
  // and clears the collector; counts the invalidations for the caller.
  int InvalidateView(CView* view, CDC* dc);
  int GetInvalidations() const { return m_invalidations; }

 private:
  void Clear() {
    while (!m_events.IsEmpty()) {
      ECBase* e = m_events.GetHead();
      m_events.RemoveHead();
      e->Unref(1);
    }
    m_rects.RemoveAll();
    m_redrawAll = 0;
  }
  CTypedPtrList<MCEventList, ECBase*> m_events;
  CArray<CRect, CRect&> m_rects;
  int m_redrawAll = 0;
  int m_invalidations = 0;
};
