// The region tool: a press and a sweep mark a time region over a range of
// staves, shown by inverting its rectangles (one per system) on the window;
// Shift extends the region from its far end; a click without a sweep leaves
// a blinking caret (timer 666). The region is the tool's own; it applies no
// command. Its I-beam shows over measure columns, the no-entry sign elsewhere.
#pragma once

#include "grafton/CMusicCursor.h"

class CRegionCursor : public CMusicCursor {
 public:
  enum : unsigned char { kSelecting = 0x01, kCaretDrawn = 0x04 };
  enum : UINT { kCaretTimerId = 666 };

  explicit CRegionCursor(CGrafton* view);
  ~CRegionCursor() override;

  int CanAccept(int) override { return 0; }
  void Show() override;
  // Repaints the whole view: the region and the caret leave the window.
  void Hide() override;
  void Reset() override;
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  HCURSOR GetCursor() override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  int OnTimer(UINT id) override;
  void HitTest(CDC* dc, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  void UpdateStatus() override;
  // View rectangles to device ones cut to the view's area; the non-empty
  // ones are appended.
  virtual int ClipRects(CDC* dc, CArray<CRect, CRect&>& from, CArray<CRect, CRect&>& to);
  virtual int CopyRects(CArray<CRect, CRect&>& from, CArray<CRect, CRect&>& to);
  // What of r lies outside the first of others that meets it (r itself
  // when none does).
  virtual CRect RectDifference(CRect& r, CArray<CRect, CRect&>& others);

  void StartCaret(CPoint* point);
  void StopCaret();
  void ToggleCaret();

  unsigned char GetRegionFlags() const { return m_regionFlags; }
  int GetFirstStaff() const { return m_nFirstStaff; }
  int GetLastStaff() const { return m_nLastStaff; }
  const MCTime& GetRegionStart() const { return m_regionStart; }
  const MCTime& GetRegionEnd() const { return m_regionEnd; }
  CArray<CRect, CRect&>& GetRegionRects() { return m_rects; }
  UINT_PTR GetCaretTimer() const { return m_nCaretTimer; }
  MCLine GetCaretLine() const { return m_caretLine; }

 protected:
  CRect CaretRect(CDC* dc);

  unsigned char m_regionFlags;
  int m_nFirstStaff;
  int m_nLastStaff;
  MCTime m_anchorTime;
  MCTime m_regionStart;
  MCTime m_regionEnd;
  CArray<CRect, CRect&> m_rects;
  CArray<CRect, CRect&> m_drawnRects;
  MCLine m_caretLine;
  UINT_PTR m_nCaretTimer;
};
