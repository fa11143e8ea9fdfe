// A rotary knob and a fader drawn from bitmaps, each holding a value of
// 0..1 (the knob also -1..1) and telling its parent of every change.
#pragma once

#include "interface/controls/MCBitmap.h"
#include "platform/framework.h"

// Two mouse-driven CWnd controls share one pattern: attach to a window through Create or a
// Subclass call, supply bitmaps through SetImageInfo, then exchange values through GetValue and
// SetValue. The knob has no field for its value; its position is held as an angle in whole
// degrees, so the value's resolution is limited by that. The fader stores its value directly as a
// double and converts to and from points with Value2XY and XY2Value. Both keep a tracking flag and
// separate codes for a change in progress and a finished one.
class MCDial : public CWnd {
 public:
  enum { kChanging = 0x3080, kChanged = 0x3081 };
  enum { kMinAngle = 30, kMaxAngle = 330 };

  MCDial() = default;
  virtual BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
  BOOL SubclassDial(UINT id, CWnd* parent, int mode);
  double GetValue() const;
  void SetValue(double value);
  void SizeToContent();
  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode; }
  BOOL SetImageInfo(UINT bitmapId, const CRect& face);
  // Only stores the two settings and requests no repaint, so a visible knob shows them at its next
  // painting.
  void SetIndicator(int size, COLORREF color) {
    m_nIndicatorSize = size;
    m_crIndicator = color;
  }
  void SetStickyAngle(int angle, int value);
  int GetStyle() const { return m_nStyle; }
  void SetStyle(int style) { m_nStyle = style; }
  int GetConstraint() const { return m_nConstraint; }
  // The mask keeps the low two bits to match the two-bit field: 3 stays 3, while 5 becomes 1.
  void SetConstraint(int constraint) { m_nConstraint = constraint & 3; }
  int GetAngle() const { return m_nAngle; }
  void SetAngle(int angle);
  CPoint Angle2XY(int angle) const;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  DECLARE_MESSAGE_MAP()

 private:
  void Notify(int code);
  void UseDefaultImage();

  // The flags are unsigned because a signed one-bit field could read back as -1 instead of 1.
  unsigned m_bTracking : 1 = 0;
  unsigned m_bImageSet : 1 = 0;
  unsigned m_nConstraint : 2 = 0;
  int m_nMode = 0;
  int m_nStyle = 1;
  int m_nIndicatorSize = 1;
  int m_nAngle = kMinAngle;
  int m_nStickyAngle = 0;  // 0: none set; a double click then goes to the minimum
  int m_nStickyValue = 0;
  COLORREF m_crIndicator = RGB(0, 0, 0);
  CRect m_rectFace;
  CPoint m_ptLast;
  MCBitmap* m_pImage = nullptr;
};

class MCSlider : public CWnd {
 public:
  // These codes differ from the knob's 0x3080 and 0x3081, so a parent holding both controls can
  // tell their notifications apart.
  enum { kChanging = 0x3090, kChanged = 0x3091 };

  MCSlider() = default;
  virtual BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
  BOOL SubclassSlider(UINT id, CWnd* parent, int mode);
  double GetValue() const { return m_dValue; }
  void SetValue(double value);
  void SizeToContent();
  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode; }
  void SetImageInfo(UINT backgroundId, UINT thumbId, const CRect& track, const CPoint& hotSpot);
  CPoint Value2XY(double value, BOOL topLeft) const;
  // The point is taken by non-const reference, so pass a copy if the original coordinates are
  // still needed.
  double XY2Value(CPoint& point, int unused = 0) const;
  CPoint GetThumbPos() const { return m_ptThumb; }
  BOOL IsPositioned() const { return m_bPositioned; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void Notify(int code);
  void UseDefaultImages();
  CRect ThumbRect() const;

  unsigned m_bPositioned : 1 = 0;
  unsigned m_bImageSet : 1 = 0;
  unsigned m_bTracking : 1 = 0;
  int m_nMode = 0;
  // A new fader starts halfway, unlike the knob, which starts at its minimum angle.
  double m_dValue = 0.5;
  CRect m_rectTrack;
  CPoint m_ptHotSpot{0, 0};
  CPoint m_ptThumb{0, 0};
  MCBitmap* m_pBackground = nullptr;
  MCBitmap* m_pThumb = nullptr;
};
