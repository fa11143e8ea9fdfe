// The dirty list's part in the score view: its rectangles and the frames of
// its elements invalidated in the view's window, in the selected layout.
#include "grafton/DirtyRect.h"

#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"

namespace {

// The notehead size of a normal note.
enum : BYTE { kNormalSize = 3 };

BYTE SelectedLayout(CGrafton* view) {
  ECConductor* conductor = view ? view->GetConductor() : nullptr;
  ECBase* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr()->GetSelectedLayoutIndex() : 0;
}

}  // namespace

int DirtyRect::InvalidateView(CGrafton* view, CDC* dc) {
  int areas = 0;
  const bool window = view && view->GetSafeHwnd();
  if (IsRedrawAll()) {
    if (window) view->Invalidate(FALSE);
    areas = 1;
  } else {
    const int w = 3 * MCMusicFont::GetMusicFont()->GetNoteheadWidth(kNormalSize);
    auto invalidate = [&](CRect r) {
      r.NormalizeRect();  // y grows upward: top is the larger value
      r.InflateRect(w, w);
      if (window && dc) {
        view->VPtoDP(dc, &r);
        r.NormalizeRect();
        view->InvalidateRect(&r, FALSE);
      }
      ++areas;
    };
    for (int i = 0; i < m_nRects; ++i) invalidate(m_rects[i]);
    const BYTE layout = SelectedLayout(view);
    for (POSITION pos = m_updateList.GetHeadPosition(); pos;) {
      auto* data = dynamic_cast<DCsvBase*>(m_updateList.GetNext(pos)->GetData(2, 0));
      if (!data) continue;
      CRect frame;
      data->GetVirtualFrame(layout, &frame, 1, 0, 0);
      invalidate(frame);
    }
  }
  SetRedrawAll(0);
  Reset();
  return areas;
}
