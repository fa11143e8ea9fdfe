// The note bars of the piano roll: the notes of the window's track and voice
// as bars on 128 pitch rows (row r is note 127 - r) against time, with row
// lines, measure and beat lines, the play and record regions, marker lines,
// the selection and the play position.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/clipboard.h"

#include "interface/controls/MCButton.h"
#include "keystrip/MCStripChartView.h"

class CKeystripWnd;
class MCCommandList;
class CCCopy;
class MCOleDataInfo;

// The record a piano-roll view attaches under view code 5 to the music data
// it drags: 36 bytes, little-endian 32-bit fields: the union of the dragged
// bars (left, top, right, bottom), the grab offset (x, y), the id of the view
// that started the drag, and whether a resize and an insertion were in
// progress there.
struct KeystripDragRecord {
  CRect rect;
  CPoint grab;
  uint32_t viewId = 0;
  int resizing = 0;
  int inserting = 0;
  enum { kSize = 36 };
  void Pack(BYTE out[kSize]) const;
  // FALSE for a record of any other size.
  BOOL Unpack(const void* data, int size);
  // The record of the data's description; FALSE without one or for one of
  // another size.
  BOOL Read(MCOleDataInfo* info);
};
class MCOpusDoc;
class SCBase;
class SCSelection;
class CKeystripDropTarget;

class CKeystripView : public MCStripChartView {
  DECLARE_DYNCREATE(CKeystripView)
  DECLARE_MESSAGE_MAP()
 public:
  enum : BYTE { kFollow = 0x1, kHighlight = 0x2, kPlayNotes = 0x4, kNeedsBars = 0x8, kInserting = 0x10 };
  static const int kBarHeights[8];

  CKeystripView();
  ~CKeystripView() override;

  BOOL Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void InitView(MCOpusDoc* doc, CKeystripWnd* frame);
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* state) override;
  // The reaction to one state of the performance.
  void OnState(long code, SCBase* state);

  int NOTEtoVP(int note) { return (127 - note) * m_nRowHeight; }
  int VPtoNOTE(int y);
  void SetRowHeight(int h) override;
  void SetBarHeight(int h);
  int GetBarStep() const { return m_nBarStep; }
  MCTime VPtoTIME(int x) override;
  int TIMEtoVP(MCTime& time) override;
  void SnapTime(MCTime& time);
  void SnapToGrid(CPoint& p) override;
  void SnapToGrid(CRect& r) override { MCStripChartView::SnapToGrid(r); }
  int GetSelection(CTypedPtrList<MCEventList, ECBase*>& list) override;
  void SetNeedsUpdate() override;
  int RefreshBars(int force);
  int UpdateEventRects(int force) override;
  virtual void Update();

  CPoint ScrollBy(CPoint delta, BOOL doScroll) override;
  void UpdateScrollBars() override;
  virtual int GetHScrollInfo(SCROLLINFO& info);
  virtual void ScrollToTime(MCTime& time, int now);
  virtual void ScrollToNote(int note, int now);
  void CalcRects(CRect& client) override;
  void TileViews(BOOL unused) override;

  void OnDraw(CDC* dc) override;
  void DrawGrid(CDC* dc) override;
  void DrawBars(CDC* dc) override;
  void DrawBars(CDC* dc, CTypedPtrList<MCEventList, ECBase*>& list, DWORD color) override {
    MCStripChartView::DrawBars(dc, list, color);
  }
  void DrawMeasure(CDC* dc, ECBase* measure, int allMarks, const CRect& visible);
  void DrawMarkers(CDC* dc);
  // The part of the view being painted (view coordinates), widened by
  // margin; the visible part outside a paint.
  CRect PaintRect(CDC* dc, int margin = 0);
  // How far past the painted part the grid and markers are decided, in
  // pixels: wider than any of their lines.
  static constexpr int kEdgeMargin = 3;

  // Selection states: the bars that changed, redrawn into the image.
  void DrawSelectionChange(SCSelection* state);
  void DrawPlayCursor(MCTime& time);
  void StartPlayCursor();
  void StopPlayCursor();
  void StartFollow();
  void StopFollow();
  void FollowPlay();

  BYTE GetOptions() const { return m_options; }
  void SetOptions(BYTE options) { m_options = options; }
  int GetPlayX() const { return m_nPlayX; }
  UINT_PTR GetPlayTimer() const { return m_nPlayTimer; }
  UINT_PTR GetFollowTimer() const { return m_nFollowTimer; }
  MCTime& GetFollowTime() { return m_followTime; }
  CKeystripWnd* GetFrame() const { return m_pFrame; }
  MCButton& ZoomInButton() { return m_btnZoomIn; }

  // The status text of a point (view coordinates): "time - note", with the
  // note number when the frame shows it beside names.
  CString StatusText(CPoint point);
  void UpdateCursor() override;
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  virtual BOOL OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  // Editing by keys and commands. RemoveEvents applies the remove commands
  // of the list synchronously after clearing the selection; Transpose and
  // Nudge edit the selection in one undo step each and return 0 when nothing
  // changed.
  void RemoveEvents(CTypedPtrList<MCEventList, ECBase*>& list);
  // The id of this view in the process-wide table of live piano-roll views;
  // ids are never reused and only compared.
  uint32_t GetViewId() const { return m_nViewId; }
  static CKeystripView* FindLiveView(uint32_t id);
  static uint32_t RegisterLiveView(CKeystripView* view);
  static void UnregisterLiveView(uint32_t id);
  // The performance's command handler: phase 0 prepares the view for the
  // batch, phase 1 answers 1, others -1; a view that is gone answers 1.
  static int _OnCommand(ECBase* owner, int phase, void* commands, void* user);
  int OnPrepareCommands(MCCommandList* commands);
  // Whether the elements change what the view shows: notes, tuplets, or
  // marker texts. Without rectanglesOnly the bars and markers are rebuilt.
  int AffectsView(MCEventList& elements, int rectanglesOnly);
  // Attaches the drag record to a copy or drag command, only when the drag
  // started in this view: the views of the same performance would otherwise
  // overwrite each other's records.
  void SetDragInfo(CCCopy* command);
  int GetEventsRect(CTypedPtrList<MCEventList, ECBase*>& list, CRect& rect);
  // Drops notes without duration; takes dots and accidentals off the others.
  void PrepareEvents(CTypedPtrList<MCEventList, ECBase*>& list);
  // Adds the notes to the current track and voice with their bars moved to
  // point, in one synchronous add command; a note whose time has no measure
  // on the track is skipped. The number of notes added.
  int InsertEvents(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point);
  CPoint GetGrabOffset() const { return m_ptGrabOffset; }
  // Marks a drag of this view's notes as started here (or over).
  void SetDragStarted(BOOL started) { m_flags = (BYTE)(started ? m_flags | kDragging : m_flags & ~kDragging); }
  // Dragging notes out and dropping music data here. DoDrag runs the drag of
  // the list (a quick copy-only drag for an insertion) and returns the drop
  // effect; the drop-target operations take client points and answer
  // DROPEFFECT_NONE, _COPY or _MOVE.
  void OnMouseDragBegin(UINT flags, CPoint& pt) override;
  DWORD DoDrag(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point, int insert) override;
  DWORD OnDragEnter(IDataObject* data, DWORD keys, CPoint point);
  DWORD OnDragOver(IDataObject* data, DWORD keys, CPoint point);
  void OnDragLeave();
  // Adds the dragged notes at the drag position and selects them. A note
  // with no measure at its new time is left out; a move is done whole or not
  // at all. DROPEFFECT_NONE when nothing was added.
  DWORD OnDrop(IDataObject* data, DWORD effect, CPoint point);
  int BuildDragList(CTypedPtrList<MCEventList, ECBase*>& elements);
  void DrawDragFeedback(CDC* dc, int sound);
  // How many notes of the list would find a measure with their bars moved to
  // point.
  int CountInsertable(CTypedPtrList<MCEventList, ECBase*>& list, CPoint& point);
  CTypedPtrList<MCEventList, ECBase*>& GetDragList() { return m_dragList; }
  CPoint GetDragPosition() const { return m_ptDrag; }
  IDropTarget* GetDropTarget() const;
  int Transpose(int semitones);
  int Nudge(int direction);
  afx_msg void OnEditDelete();
  afx_msg void OnUpdateEditDelete(CCmdUI* ui);
  afx_msg void OnEditSelectAll();
  afx_msg void OnUpdateEditSelectAll(CCmdUI* ui);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnBarHeightUp();
  afx_msg void OnBarHeightDown();
  afx_msg void OnUpdateBarHeightUp(CCmdUI* ui);
  afx_msg void OnUpdateBarHeightDown(CCmdUI* ui);

 protected:
  BYTE m_options;
  int m_nBarStep;
  CTypedPtrList<MCEventList, ECBase*> m_dragList;
  HCURSOR m_hInsertCursor;
  HCURSOR m_hRefusedCursor;
  COLORREF m_crHighlight;
  UINT_PTR m_nPlayTimer;
  int m_nPlayX;
  MCTime m_playTime;
  MCTime m_followTime;
  UINT_PTR m_nFollowTimer;
  MCButton m_btnZoomIn;
  CRect m_rectZoomIn;
  MCButton m_btnZoomOut;
  CRect m_rectZoomOut;
  CKeystripWnd* m_pFrame;

  // The bars' rectangles by their left edge, rebuilt with the rectangles, so
  // that a paint visits only the bars of its part. The elements are held by
  // the bars list.
  struct BarEntry {
    CRect rect;
    ECBase* bar;
  };
  std::vector<BarEntry> m_barIndex;
  int m_nWidestBar = 0;
  uint32_t m_nViewId = 0;
  CPoint m_ptGrabOffset;
  BYTE m_bHandlerAdded = 0;

  // A drag over the view: where the dragged bars go (view coordinates, less
  // the grab offset, snapped), the record of the drag, and every element
  // read from the dragged data.
  void RegisterDropTarget();
  void RevokeDropTarget();
  void ClearDragList();
  int ReadDragRecord(KeystripDragRecord& record);
  DWORD DragEffect(const KeystripDragRecord& record, DWORD keys);
  CPoint DragPoint(CPoint client);
  void PlaceDragList(const KeystripDragRecord& record, BOOL invalidate, BOOL displace);
  CPoint m_ptDrag;
  KeystripDragRecord m_dragRecord;
  BYTE m_bDragRecord = 0;
  CTypedPtrList<MCEventList, ECBase*> m_dropElements;
  // Notes dropped from elsewhere: their distance from the earliest note
  // (ticks) and from the highest (rows).
  struct DropOffset {
    ECBase* note;
    LONG ticks;
    int rows;
  };
  std::vector<DropOffset> m_dropOffsets;
  CKeystripDropTarget* m_pDropTarget = nullptr;
};
