// CScoreCntrItem: the picture item of a frame on the score. It binds a
// framework client item (a PNG, JPEG or SVG picture) to its ECFrame and
// translates between the picture's extent (HIMETRIC) and the frame's size
// and place (logical and virtual points of the view).
//
// Archive form, after the client item's own (which names the sub-storage
// holding the picture's bytes): the frame as an object reference, then the
// extent's width and height as 32-bit signed little-endian HIMETRIC.
//
// Without a score view of its document an item keeps its picture, frame and
// extent as they are: every operation that needs the view does nothing.
#pragma once

#include "platform/oleitem.h"

class CGrafton;
class ECFrame;

class CScoreCntrItem : public COleClientItem {
  DECLARE_SERIAL(CScoreCntrItem)
 public:
  explicit CScoreCntrItem(CDocument* document = nullptr, CGrafton* view = nullptr);
  // Clears its frame's pointer to it (when the frame still holds this item).
  ~CScoreCntrItem() override;

  void Serialize(CArchive& ar) override;
  // A changed picture whose extent is still 0 x 0 takes the cached extent;
  // then the frame takes the extent's size. Inside a notification batch,
  // unless a drag or drop of the view runs (or a batch is already open).
  void OnChange(OLE_NOTIFICATION nCode, DWORD dwParam) override;

  // Item and frame point at each other.
  void Bind(ECFrame* frame);
  ECFrame* GetFrame() const { return m_pFrame; }
  // The first score view of the document, found once; null without one.
  CGrafton* FindView();
  CSize GetExtent() const { return m_sizeExtent; }
  // The extent from the frame's size (the user's, after a resize or its
  // undo); nothing without a view or while the frame has no size. Saving
  // runs it first.
  void SyncExtent();

  // The extent in the DC's logical units (through device units), as
  // magnitudes; 0 x 0 without a DC or a view.
  void GetLogicalExtent(CDC* dc, CSize& size);
  // One undo step `label`: the frame moves to a rectangle of client pixels
  // (its left-top corner the frame's place) and takes its size; the extent
  // becomes the rectangle's size. 0 (nothing changed) without a DC, a view or
  // an empty rectangle.
  int MoveToRect(CDC* dc, const CRect& rect, const CString& label);
  // The frame takes the extent's size (a synchronous edit of its notation
  // data, no undo step of its own); nothing when it has that size already.
  void UpdateFrameSize();
  // Draws the picture into itemRect (logical units), clipped to frameRect;
  // on screen a tracker follows: resize handles and a solid border when the
  // frame is the only element selected, the picture inverted when more are
  // selected. 1 when drawn, 0 when the picture could not be drawn.
  int DrawInFrame(CDC* dc, CRect& itemRect, CRect& frameRect, DVASPECT aspect);

  // The label of Size to Fit's undo step, and of a resize by the tracker.
  static CString SizeToFitLabel();
  static CString ResizeLabel();

 private:
  ECFrame* m_pFrame = nullptr;
  CGrafton* m_pView = nullptr;
  CSize m_sizeExtent{0, 0};
};
