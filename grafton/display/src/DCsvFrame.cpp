#include "grafton/DCsvFrame.h"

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

int DCsvFrame::Draw(CDC*, CPoint, BYTE, CRect*) {
  if (IsHiddenNow()) return 128;
  // Nothing to draw without the object's own drawing.
  return 64;
}

void DCsvFrame::SetSizeLP(CSize& size) {
  m_frame.SetWidth(size.cx);
  m_frame.SetHeight(size.cy);
}
