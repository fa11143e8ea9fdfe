// The base of every editing tool of the notation view. The view owns one
// tool, hands it mouse moves (client points), presses, drags, releases and
// timer ticks, draws it after a paint and shows its cursor. The base tracks
// the measure column and staff measure under the mouse, the element a click
// would act on (the target), the score time and point there, and draws the
// measure feedback (ruler and one-pixel region frame) straight onto a
// client DC of the window; feedback is erased by copying the view's image
// back (Refresh). Clicks do nothing here; the tools below give them meaning.
#pragma once

#include "interface/controls/MCGdiObj.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cdc.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/ui.h"

#include <vector>

class CGrafton;
class DCsvConductorMeasure;
class DCsvConductorStaff;
class ECBase;
class ECConductorMeasure;
class ECConductorStaff;
class ECMeasure;
class ECPerformance;
class MCCommandList;
class MCLayout;
class MCLayoutMgr;

// What Move shifts a tool by: a time, a pitch (-1: the element keeps its
// own), a voice (-1: likewise) and a display position difference.
struct CursorOffset {
  MCTime time;
  int pitch = -1;
  int voice = -1;
  int x = 0;
  int y = 0;
};

typedef CTypedPtrList<MCEventList, ECBase*> MCEventPtrList;

class CMusicCursor {
 public:
  enum : unsigned char { kChanged = 0x01, kMeasureChanged = 0x02, kSnap = 0x04, kVisible = 0x08 };
  enum { kNoPitch = 255 };

  explicit CMusicCursor(CGrafton* view);
  virtual ~CMusicCursor();
  CMusicCursor(const CMusicCursor&) = delete;
  CMusicCursor& operator=(const CMusicCursor&) = delete;

  virtual int CanAccept(int) { return 0; }
  virtual void Show() {}
  virtual void Hide() {}
  // Forgets point, time, target and measures.
  virtual void Reset();
  virtual int OnMouseMove(CPoint*) { return 0; }
  virtual int Move(CursorOffset*) { return 0; }
  virtual void Draw(CDC*) {}
  virtual void DrawFeedback(CDC* dc);
  virtual void DrawRuler(CDC* dc);
  virtual void DrawRegion(CDC* dc);
  virtual void InvalidateTarget(CDC* dc, ECBase* measure);
  virtual int Apply(ECBase*, MCCommandList*) { return 0; }
  // The tool's cursor over a target, else the no-entry cursor.
  virtual HCURSOR GetCursor();
  virtual int OnMouseDown(UINT, CPoint*) { return 1; }
  virtual int OnMouseDrag(UINT, CPoint*) { return 1; }
  virtual int OnMouseUp(UINT, CPoint*) { return 1; }
  virtual int OnTimer(UINT) { return 0; }
  // dc prepared by the view; point in view coordinates (may be moved into
  // the plane of the pages).
  virtual void HitTest(CDC* dc, CPoint* point);
  virtual void UpdateTime(CDC* dc, CPoint* point);
  virtual void UpdatePoint(CDC* dc, CPoint* point);
  virtual void UpdateStatus() {}
  // Dropped while more than four status states are alive.
  virtual void ShowStatus(CString& text);

  // The measure column (conductor measure) under a view point.
  ECConductorMeasure* FindMeasureColumn(CPoint* point);
  // The staff measure under a view point on a shown staff of the page.
  ECMeasure* FindMeasure(CPoint* point);
  // The same through a DC the view has prepared.
  ECMeasure* FindMeasure(CDC* prepared, CPoint* point);
  // The visible element of the types (or the target types) under a client
  // point, the current voice's first; failing that, the measure there.
  int FindEventsAtPoint(CPoint* point, MCEventPtrList& found, CArray<int, int>* types);
  // Elements of the types (or the selection types) in a view rectangle,
  // filtered by the view's voice and shown staves.
  int FindEventsInRect(CRect* rect, MCEventPtrList& found, CArray<int, int>* types);

  // State, for the view and tests.
  unsigned char GetFlags() const { return m_flags; }
  int GetFeedbackMode() const { return (m_flags >> 5) & 7; }
  void SetFeedbackMode(int mode) { m_flags = (unsigned char)((m_flags & 0x1F) | ((mode & 7) << 5)); }
  void SetSnap(int on) { SetFlag(kSnap, on); }
  int IsVisible() const { return (m_flags & kVisible) ? 1 : 0; }
  ECBase* GetTarget() const { return m_pTarget; }
  const MCTime& GetTime() const { return m_time; }
  CPoint GetPoint() const { return m_point; }
  ECMeasure* GetMeasure() const { return m_pMeasure; }
  ECMeasure* GetDrawnMeasure() const { return m_pDrawnMeasure; }
  ECConductorMeasure* GetMeasureColumn() const { return m_pMeasureColumn; }
  CArray<int, int>& GetTargetTypes() { return m_targetTypes; }
  CArray<int, int>& GetSelectionTypes() { return m_selectionTypes; }
  CGrafton* GetView() const { return m_pView; }

  static HCURSOR ArrowCursor();
  static HCURSOR IBeamCursor();
  static HCURSOR NoEntryCursor();
  static HCURSOR CrossCursor();
  // A synchronous global mode state 1500: the view goes back to selecting.
  static void ReturnToSelectionTool();
  // Applies a new element of the palette's into list (null: a step of its
  // own), held across the add: the add keeps it, or it goes. 0 without one.
  int ApplyPaletteElement(MCCommandList* list = nullptr);

 protected:
  void SetFlag(unsigned char bit, int on) { m_flags = (unsigned char)(on ? (m_flags | bit) : (m_flags & ~bit)); }
  // A client DC's mapping as the view prepares it.
  void Prepare(CDC* dc);
  // One device pixel in logical units (positive).
  CSize OnePixel(CDC* dc);
  // The box of n device pixels in the score's units (2 at least): what a
  // point hits around it.
  CSize PixelBox(CDC* dc, int n);
  MCLayout* Layout();
  int LayoutIndex();
  // A staff measure's area in view coordinates, widened by n pixels at top
  // and bottom; empty without display data.
  CRect MeasureArea(CDC* dc, ECBase* measure, int pixels);
  // The region ring (device pixels) of the measure under the tool, painted
  // where it meets the rectangles within (everywhere when null).
  void PaintRing(CDC* dc, const std::vector<CRect>* within);
  // The ruler's marks within a device rectangle (all when null).
  void PaintRuler(CDC* dc, const CRect* within);
  // The ruler's area in view coordinates.
  CRect RulerFrame();
  // That area in device pixels, with room for rounding.
  CRect RulerBand(CDC* dc, CRect frame);
  // A move to another measure: the ring and ruler drawn for the last one
  // are copied away, not its whole area (the line, square and ledger lines
  // go with copies of their own).
  void TakeFeedbackAway(CDC* dc);
  // A move's drawing: while on, the tool notes the areas (view coordinates)
  // its own drawing and refreshes touch, and DrawFeedback repaints the ring
  // and ruler of an unchanged measure only there. Both are opaque and drawn
  // last, so the window ends as a whole draw would leave it.
  void BeginMoveDrawing();
  void EndMoveDrawing();
  void Touched(CDC* dc, CRect viewRect);
  // An area in device pixels, noted as it is.
  void TouchedPixels(CRect deviceRect);
  int IsMoveDrawing() const { return m_moveDrawing; }
  // Areas that overlap or abut along x (alongX) or y, merged into spans.
  static std::vector<CRect> MergedSpans(std::vector<CRect> areas, int alongX);
  // The parts (device pixels) of a view rectangle the move's drawing
  // touched so far.
  std::vector<CRect> TouchedWithin(CDC* dc, CRect viewRect);

  unsigned char m_flags;
  CPoint m_point;
  MCTime m_time;
  ECBase* m_pTarget;
  CArray<int, int> m_targetTypes;
  CArray<int, int> m_selectionTypes;
  HCURSOR m_hCursor;
  CGrafton* m_pView;
  ECPerformance* m_pPerformance;
  ECConductorStaff* m_pConductorStaff;
  DCsvConductorStaff* m_pConductorStaffData;
  MCLayoutMgr* m_pLayoutMgr;
  ECMeasure* m_pMeasure;
  ECMeasure* m_pDrawnMeasure;
  ECConductorMeasure* m_pMeasureColumn;
  DCsvConductorMeasure* m_pMeasureColumnData;
  int m_moveDrawing;
  int m_feedbackDrawn;           // ring and ruler of m_pDrawnMeasure are on the window
  std::vector<CRect> m_touched;  // device pixels
  ECBase* m_ringMeasure;         // whose ring frame (view coordinates) is kept
  CRect m_ringFrame;
  CRect m_drawnRing;       // the ring and ruler band (view) of the measure whose
  CRect m_drawnRulerBand;  // feedback is on the window; empty when not drawn
};
