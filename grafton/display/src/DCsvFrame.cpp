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
    SetFrameDirty(0);
  }
  return this;
}

DCsvFrameItemDrawer DCsvFrame::s_drawItem = nullptr;

DCsvFrameItemDrawer DCsvFrame::SetItemDrawer(DCsvFrameItemDrawer drawer) {
  DCsvFrameItemDrawer previous = s_drawItem;
  s_drawItem = drawer;
  return previous;
}

int DCsvFrame::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  auto* frame = dynamic_cast<ECFrame*>(GetOwner());
  if (!dc || !frame || !frame->GetClientItem() || !s_drawItem) return 64;
  // The frame's rectangle from its top-left corner, y upward.
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  CRect rect(p.x + m_frame.GetWidthOffset(), p.y + m_frame.GetHeightOffset(), 0, 0);
  rect.right = rect.left + m_frame.GetWidth();
  rect.bottom = rect.top - m_frame.GetHeight();
  CRect frameRect = rect;
  return s_drawItem(frame, dc, rect, frameRect) ? 1 : 64;
}

void DCsvFrame::SetSizeLP(CSize& size) {
  m_frame.SetWidth(size.cx);
  m_frame.SetHeight(size.cy);
}
