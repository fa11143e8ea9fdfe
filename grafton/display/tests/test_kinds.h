// Display kinds of the tests: a glyph with a plain position record (the
// filled notehead), and kinds of positioning types 0 and 1 for tree walks.
#pragma once

#include "grafton/DCsvBase.h"

class DCsvTestKind : public DCsvBase {
  DECLARE_SERIAL(DCsvTestKind)
 public:
  DCsvTestKind() { m_pPosition = new MCPosition; }
  DCsvTestKind(const DCsvTestKind& other) : DCsvBase(other) {}
  DCsvTestKind& operator=(const DCsvTestKind& other) {
    DCsvBase::operator=(other);
    return *this;
  }
  UINT GetFontFromType() override { return m_glyph; }

  void SetGlyph(UINT glyph) { m_glyph = glyph; }
  void SetFrame(int width, int height, int widthOffset, int heightOffset) {
    m_frame.SetWidth(width);
    m_frame.SetHeight(height);
    m_frame.SetWidthOffset(widthOffset);
    m_frame.SetHeightOffset(heightOffset);
  }
  void SetRecord(MCPosition* record) { SetPositionRecord(record); }
  BYTE FontSize() const { return GetFontSize(); }
  void SetBitForTest(int bit, int on) { SetBit(bit, on); }
  using DCsvBase::IsIn;

 private:
  UINT m_glyph = 207;
};

// Children share its origin (as chords do).
class DCsvTestShared : public DCsvTestKind {
  DECLARE_SERIAL(DCsvTestShared)
 public:
  BYTE PositioningType() override { return 1; }
};
