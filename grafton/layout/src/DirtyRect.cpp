// The dirty-rectangle collector's invalidation.
#include "grafton/DirtyRect.h"

#include "platform/framework.h"

// A full redraw counts as 1 whatever is queued; without a window the queue is still counted and
// cleared.
int DirtyRect::InvalidateView(CView* view, CDC*) {
  const int queued = m_redrawAll ? 1 : (int)m_rects.GetSize() + (int)m_events.GetCount();
  if (view && view->GetSafeHwnd()) {
    if (m_redrawAll || queued) view->Invalidate(FALSE);
  }
  m_invalidations += queued;
  Clear();
  return queued;
}
