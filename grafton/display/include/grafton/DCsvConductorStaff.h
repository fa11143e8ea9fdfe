// The display data of the conductor staff: owns the score's layout manager
// (every layout with its pages and systems, saved with the document) and
// answers which measure column lies under a point or at a time, and which
// rectangles (one per system) cover a stretch of time over a range of
// staves. Draws nothing itself.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCLayoutMgr.h"
#include "platform/collections.h"

class ECConductorMeasure;
class ECConductorStaff;

class DCsvConductorStaff : public DCsvBase {
  DECLARE_SERIAL(DCsvConductorStaff)
  DCSV_KIND_TAG(DCsvConductorStaff, kConductorStaff, kConductorStaff)
 public:
  DCsvConductorStaff();
  // The base part only: a copy starts with an empty manager of its own.
  DCsvConductorStaff(const DCsvConductorStaff& other);
  ~DCsvConductorStaff() override;
  DCsvConductorStaff& operator=(const DCsvConductorStaff& other);

  // The layouts follow the base form; documents before version 3 carry none.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Pages re-attached and given their start times again; the manager
  // attached to the conductor staff.
  void PostSerialize(CArchive& ar) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;

  MCLayoutMgr* GetLayoutMgr() { return &m_mgr; }
  ECMeasure* FindRulerMeasureAtTime(MCTime* time);
  // The column holding the point; a multi-measure rest answers with its
  // first measure. Null when none does.
  ECMeasure* FindRulerMeasureAtPoint(CPoint point);
  // One rectangle per system from start to end over the tracks.
  void CalcCursorRects(MCTime& start, MCTime& end, int firstTrack, int lastTrack, CArray<CRect, CRect&>& rects);
  // The same between the times of the columns under two points.
  void CalcCursorRects(CPoint& from, CPoint& to, int firstTrack, int lastTrack, CArray<CRect, CRect&>& rects);

 protected:
  void GetRectForSystem(ECConductorMeasure* first, ECConductorMeasure* last, int firstTrack, int lastTrack,
                        MCTime* start, MCTime* end, CRect& rect);

 private:
  ECConductorStaff* Owner();
  MCLayoutMgr m_mgr;
};
