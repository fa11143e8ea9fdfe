// The frame tool: the outline that follows the mouse, its drawing and
// erasing, and the placing of a new frame.
#include "grafton/CFrameCursor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cstring.h"

namespace {

const UINT IDS_ADD_FRAME = 14118;

const PfStringEntry kFrameStrings[] = {
    {IDS_ADD_FRAME, "Add Frame"},
};

// Registers the undo label for as long as the program runs; Apply loads it by id.
struct FrameStrings {
  FrameStrings() { RegisterStringTable("grafton-frames", kFrameStrings, std::size(kFrameStrings)); }
  ~FrameStrings() { UnregisterStringTable("grafton-frames"); }
} s_frameStringTable;

// |value| limited to 0..limit, without overflow for the most negative int.
LONG Magnitude(LONG value, LONG limit) {
  const int64_t m = std::llabs((int64_t)value);
  // A negative limit counts as 0. With a limit of 300, -500 gives 300 and -200 gives 200.
  return (LONG)std::min<int64_t>(m, std::max<LONG>(limit, 0));
}

}  // namespace

CFrameCursor::CFrameCursor(CGrafton* view)
    : CMusicCursor(view), m_size(0, 0), m_hotSpot(0, 0), m_drawnOutline(0, 0, 0, 0), m_onScreen(0) {
  // A frame belongs to the performance as a whole, so the base class's target types are replaced
  // by that one.
  m_targetTypes.RemoveAll();
  m_targetTypes.Add(kPerformanceId);
}

CSize CFrameCursor::PageSize() {
  MCLayout* layout = Layout();
  // Without a layout the page is 0 by 0, which makes SetSize shrink the outline to nothing.
  if (!layout) return CSize(0, 0);
  const CSize page = layout->GetPageSize();
  return CSize(std::abs((int)page.cx), std::abs((int)page.cy));
}

void CFrameCursor::SetSize(CSize size) {
  const CSize page = PageSize();
  m_size = CSize(Magnitude(size.cx, page.cx), Magnitude(size.cy, page.cy));
  // A smaller outline may no longer hold the hot spot.
  SetHotSpot(m_hotSpot);
}

// The hot spot is measured from the outline's top left corner with y upward, so y runs from 0 down
// to minus the height. For a size of 200 by 100, (250, -30) becomes (200, -30).
void CFrameCursor::SetHotSpot(CPoint hotSpot) {
  m_hotSpot.x = std::clamp<LONG>(hotSpot.x, 0, m_size.cx);
  m_hotSpot.y = std::clamp<LONG>(hotSpot.y, -m_size.cy, 0);
}

int CFrameCursor::CanAccept(int id) { return id == kFrameId && m_pTarget ? 1 : 0; }

void CFrameCursor::Show() {
  if (IsVisible()) return;
  SetFlag(kVisible, 1);
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
}

void CFrameCursor::Hide() {
  if (!IsVisible()) return;
  SetFlag(kVisible, 0);
  if (!m_onScreen || !m_pView->GetSafeHwnd()) return;
  // Invalidation takes client pixels: the area is converted through a
  // prepared DC, a pixel wider for rounding.
  CRect r = m_drawnOutline;
  {
    CClientDC dc(m_pView);
    Prepare(&dc);
    m_pView->VPtoDP(&dc, &r);
  }
  r.NormalizeRect();
  r.InflateRect(1, 1);
  // Cleared before the repaint, which UpdateWindow runs at once: the outline is wiped by painting
  // over it, and a later Draw must not try to invert it away again.
  m_onScreen = 0;
  m_pView->InvalidateRect(&r, FALSE);
  m_pView->UpdateWindow();
}

void CFrameCursor::Reset() {
  CMusicCursor::Reset();
  m_size = CSize(0, 0);
  m_hotSpot = CPoint(0, 0);
  m_outline.SetRectEmpty();
  m_drawnOutline.SetRectEmpty();
  m_onScreen = 0;
}

int CFrameCursor::OnMouseMove(CPoint* point) {
  if (!point || !m_pView->GetSafeHwnd()) return 1;
  CClientDC dc(m_pView);
  Prepare(&dc);
  m_point = *point;
  CPoint vp = *point;
  m_pView->DPtoVP(&dc, &vp, 1);
  // The performance is the target wherever the pointer is, so CanAccept takes frames after a first
  // move.
  m_pTarget = m_pPerformance;
  // With the pointer at (1000, -500), hot spot (50, -20) and size 200 by 100, the outline runs
  // from 950 to 1150 and from -480 down to -580.
  m_outline.left = vp.x - m_hotSpot.x;
  m_outline.top = vp.y - m_hotSpot.y;
  m_outline.right = m_outline.left + m_size.cx;
  m_outline.bottom = m_outline.top - m_size.cy;
  // An unchanged outline must not be drawn again here: Draw inverts pixels, so a second pass would
  // erase it.
  if (m_outline != m_drawnOutline && IsVisible()) {
    SetFlag(kChanged, 1);
    Draw(&dc);
    SetFlag(kChanged, 0);
  }
  return 1;
}

int CFrameCursor::Move(CursorOffset* offset) {
  if (!offset || !m_pView->GetSafeHwnd()) return 1;
  // A difference: both ends converted as points, so the view's origin drops
  // out and the direction stays (a size converts to magnitudes).
  POINT ends[2] = {{0, 0}, {offset->x, offset->y}};
  CClientDC dc(m_pView);
  Prepare(&dc);
  m_pView->LPtoDP(&dc, ends, 2);
  const CSize delta(ends[1].x - ends[0].x, ends[1].y - ends[0].y);
  // Only m_point shifts, in device units; the outline stays as it is.
  m_point += delta;
  return 1;
}

// Makes a ring one pixel wide: a 10 by 10 rectangle less its 8 by 8 inside leaves 36 pixels. A
// rectangle too thin to have an inside stays solid. Expects a normalized rectangle, since an
// inverted one counts as empty, and a region object not yet created.
void CFrameCursor::Border(const CRect& r, CRgn& out) {
  out.CreateRectRgn(0, 0, 0, 0);
  if (r.IsRectEmpty()) return;
  out.SetRectRgn(&r);
  CRect inside = r;
  inside.DeflateRect(1, 1);
  if (inside.IsRectEmpty()) return;
  CRgn hole;
  hole.CreateRectRgnIndirect(&inside);
  out.CombineRgn(&out, &hole, RGN_DIFF);
}

// Draws by inverting, so the same pixels inverted twice are restored. After a move the old and new
// rings are combined by XOR, which erases the one and draws the other in a single pass and leaves
// shared pixels untouched. With an unmoved outline the whole ring is inverted, which suits a
// background freshly painted.
void CFrameCursor::Draw(CDC* dc) {
  if (!dc) return;
  CRect now = m_outline, was = m_drawnOutline;
  m_pView->VPtoDP(dc, &now);
  m_pView->VPtoDP(dc, &was);
  now.NormalizeRect();
  was.NormalizeRect();
  const int moved = m_outline != m_drawnOutline;
  m_drawnOutline = m_outline;
  CRgn ring;
  Border(now, ring);
  if (moved && m_onScreen) {
    CRgn old;
    Border(was, old);
    ring.CombineRgn(&ring, &old, RGN_XOR);
  }
  m_onScreen = now.IsRectEmpty() ? 0 : 1;
  CRgn clip;
  clip.CreateRectRgnIndirect(&m_pView->GetViewRect());
  if (ring.CombineRgn(&ring, &clip, RGN_AND) == NULLREGION) return;
  CRect box;
  ring.GetRgnBox(&box);
  // The regions are in device pixels, so the mapping is reset to match them for PatBlt; RestoreDC
  // gives the caller back its mapping and clipping.
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  dc->SetWindowOrg(0, 0);
  dc->SelectClipRgn(&ring);
  CBrush* old = dc->SelectObject(CDC::GetHalftoneBrush());
  dc->PatBlt(box.left, box.top, box.Width(), box.Height(), PATINVERT);
  dc->SelectObject(old);
  dc->RestoreDC(saved);
}

int CFrameCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pPerformance) return 0;
  if (auto* data = dynamic_cast<DCsvBase*>(element->GetData(2, 1))) {
    // The place is the outline last drawn, so the frame lands where the user saw it.
    data->SetPosition(CPoint(m_drawnOutline.left, m_drawnOutline.top), 0, 0);
    if (m_pView->GetSafeHwnd()) {
      CClientDC dc(m_pView);
      Prepare(&dc);
      data->UpdateFrame(DCsvBase::FrameDC(&dc), 0);
    }
  }
  if (list) {
    // With a list, the element joins the add command already there and the caller handles the undo
    // step; without one, the code below makes its own.
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(0, RUNTIME_CLASS(CCAdd))))
      add->Add(element, m_pPerformance, FCMidi::MidiNull());
    return 1;
  }
  CString label;
  label.LoadString(IDS_ADD_FRAME);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* add = new CCAdd(element, m_pPerformance, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return 1;
}

int CFrameCursor::OnMouseDown(UINT, CPoint*) {
  // Hide needs the drawn outline to know what to repaint, so it comes before Reset clears it. Show
  // then has an empty outline and draws nothing until a size is set and the mouse moves.
  Hide();
  Reset();
  Show();
  return 0;
}
