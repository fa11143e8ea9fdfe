/*
 * Keeps the size of an ECFrame's picture and paints it through two static callbacks shared by the
 * instances. UpdateFrame asks the extent callback for a size while the stored one is still 0 by 0.
 * Draw then builds a rectangle from that size and the frame's position and hands it to the drawing
 * callback; with none installed, a visible frame's Draw returns 64.
 */
#include "grafton/DCsvFrame.h"

#include "kernwood/kinds/ECText.h"

IMPLEMENT_SERIAL(DCsvFrame, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvFrame::DCsvFrame() {
  auto* record = new MCPosition;
  record->SetSerializePosition(1);
  SetPositionRecord(record);
}

DCsvFrame::DCsvFrame(const DCsvFrame& other) : DCsvBase(other) {
  if (!m_pPosition) {
    auto* record = new MCPosition;
    record->SetSerializePosition(1);
    SetPositionRecord(record);
  }
  m_frame = other.m_frame;
}

DCsvFrame::~DCsvFrame() = default;

DCBase* DCsvFrame::Copy(CObject* other) {
  DCsvBase::Copy(other);
  if (auto* source = dynamic_cast<DCsvFrame*>(other)) {
    m_frame = source->m_frame;
    // The copied size counts as settled, so UpdateFrame won't measure the picture again.
    SetFrameDirty(0);
  }
  return this;
}

DCsvFrameItemDrawer DCsvFrame::s_drawItem = nullptr;
DCsvFrameItemExtent DCsvFrame::s_itemExtent = nullptr;

// Handing back the previous callback lets a caller put it back later.
DCsvFrameItemDrawer DCsvFrame::SetItemDrawer(DCsvFrameItemDrawer drawer) {
  DCsvFrameItemDrawer previous = s_drawItem;
  s_drawItem = drawer;
  return previous;
}

DCsvFrameItemExtent DCsvFrame::SetItemExtent(DCsvFrameItemExtent extent) {
  DCsvFrameItemExtent previous = s_itemExtent;
  s_itemExtent = extent;
  return previous;
}

void DCsvFrame::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty()) return;
  // A frame read from a document has no size yet: its picture's extent
  // gives it. Once sized, the frame's size is the user's (resize, Size to
  // Fit, undo) and stays.
  auto* frame = dynamic_cast<ECFrame*>(GetOwner());
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0 && frame && frame->GetClientItem()) {
    CSize size(0, 0);
    // Returning before the dirty flag is cleared leaves the frame to be measured on a later call,
    // once a device context and callback exist.
    if (!dc || !s_itemExtent) return;
    s_itemExtent(frame, dc, size);
    if (size.cx == 0 && size.cy == 0) return;
    SetSizeLP(size);
  }
  SetFrameDirty(0);
}

int DCsvFrame::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  auto* frame = dynamic_cast<ECFrame*>(GetOwner());
  if (!dc || !frame || !frame->GetClientItem() || !s_drawItem) return 64;
  // The frame's rectangle from its top-left corner, y upward.
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // At (100, 500) with no offsets, a 300 by 200 frame gives left 100, top 500, right 400, bottom
  // 300.
  CRect rect(p.x + m_frame.GetWidthOffset(), p.y + m_frame.GetHeightOffset(), 0, 0);
  rect.right = rect.left + m_frame.GetWidth();
  rect.bottom = rect.top - m_frame.GetHeight();
  CRect frameRect = rect;
  return s_drawItem(frame, dc, rect, frameRect) ? 1 : 64;
}

int DCsvFrame::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  if (!target) return DCsvBase::HitTest(dc, layout, target, origin, option);
  // Normalizes a copy, so the caller's rectangle keeps its orientation.
  CRect upright = *target;
  upright.NormalizeRect();
  return DCsvBase::HitTest(dc, layout, &upright, origin, option);
}

void DCsvFrame::SetSizeLP(CSize& size) {
  m_frame.SetWidth(size.cx);
  m_frame.SetHeight(size.cy);
}
