// The drawing walks: ACDraw calls each element's Draw at the running origin
// of its containers; ACDisplayState changes a display state (select,
// deselect, ghost, unghost, show or hide hidden) and repaints just those
// elements into the view's off-screen image, invalidating what they cover;
// ACDrawInRect notates, groups, rules, positions and frames a stand-alone
// fragment (a group holding a staff and a measure) and draws it fitted into
// a rectangle, for the palette's music buttons; ACGetFrame unites the frames
// of a subtree.
//
// Units: layout twips, y upward. The origin moves by the position (with
// offset) of every container of positioning type 0.
#pragma once

#include "kernwood/commands/ACBase.h"
#include "platform/cdc.h"

class CBitmap;
class DCsvBase;
class ECConductor;
class MCScrollView;

class ACDraw : public ACBase {
 public:
  ACDraw();
  // Puts back what the music font left selected.
  ~ACDraw() override;
  virtual void SetDC(CDC* dc) { m_pDC = dc; }
  virtual void SetOrigin(int x, int y) {
    m_x = x;
    m_y = y;
  }
  virtual void SetClipRect(CRect* clip) { m_pClip = clip; }
  virtual void SetConductor(ECConductor* conductor) { m_pConductor = conductor; }
  virtual void SetLayoutID(unsigned char layout) { m_layout = layout; }

  using ACBase::Apply;
  // The origin is put back after the walk (so a list draws each element at
  // the origin it was given). The music font stays selected from one
  // element to the next where both draw with it alone; a walk (of a list or
  // of an element) puts back the context's font, text alignment and text
  // colour as it ends, and before any other kind draws.
  int Apply(MCEventList* list, int goOn) override;
  int Apply(ECBase* event) override;
  // 1 (children not drawn) when the element lies wholly left of or above
  // the clip, or is hidden.
  int DoAction(ECBase* event) override;

  CPoint GetOrigin() const { return CPoint(m_x, m_y); }

 protected:
  CDC* m_pDC;
  int m_x;
  int m_y;
  CRect* m_pClip;
  ECConductor* m_pConductor;
  BYTE m_layout;
  int m_walkDepth = 0;
};

// State codes: 0 select, 1 deselect, 2 ghost, 3 unghost, 4 show hidden, 5
// hide hidden, any other only repaints.
class ACDisplayState : public ACDraw {
 public:
  explicit ACDisplayState(int state);
  ~ACDisplayState() override;
  virtual void SetView(MCScrollView* view) { m_pView = view; }
  virtual void SetBitmap(CBitmap* bitmap) { m_pBitmap = bitmap; }
  // A memory DC over the bitmap with the view DC's mapping; 0 without a
  // view or a bitmap.
  int BeginAction() override;
  int DoAction(ECBase* event) override;

 protected:
  void ApplyState(DCsvBase* data);
  // The element's drawing point: its place in the page less its own position.
  CPoint DrawingPoint(ECBase* event, DCsvBase* data);
  // 1 hidden, 0 otherwise; draws and invalidates only what meets the clip.
  int Repaint(DCsvBase* data, CPoint p);
  void RepaintMirrors(CTypedPtrList<MCEventList, ECBase*>& mirrors, int skipHiddenTracks);
  int IsOnHiddenTrack(ECBase* event);

  int m_state;
  MCScrollView* m_pView;
  CBitmap* m_pBitmap;
  CDC m_memDC;
  CBitmap* m_pOldBitmap;
  CPoint m_viewportOrg;
};

class ACDrawInRect : public ACDraw {
 public:
  // Runs the notation passes over a fragment (each measure below parent
  // with its staff and the meter); installed by the automatic notation.
  typedef void (*NotateFn)(ECBase* parent);
  static NotateFn s_pfnNotate;

  ACDrawInRect();
  // Puts back the DC's state saved when the walk began.
  ~ACDrawInRect() override;
  void SetParent(ECBase* parent) { m_pParent = parent; }
  void SetRect(CRect* rect);
  int BeginAction() override;
  void EndAction() override {}

  CSize GetViewportExtent() const { return CSize(m_extentX, m_extentY); }

 protected:
  // The viewport extent that fits the fragment's height to the rectangle's
  // at 96 pixels per inch; at least 1 pixel.
  void CalculateExtentForFitToRect(CSize& size);
  void SetExtent(CDC* dc);
  // Spaces the first measure to its frame width through the group's ruler.
  void SpaceFragment();
  // Centres the fragment, or starts a too-wide one a notehead height in.
  void PlaceFragment(CSize& size);

  ECBase* m_pParent;
  int m_left, m_top, m_right, m_bottom;
  int m_extentX;
  int m_extentY;
  int m_savedDC;
};

class ACGetFrame : public ACBase {
 public:
  ACGetFrame();
  void SetLayout(unsigned char layout) { m_layout = layout; }
  // 0 when the union has no width or no height; else its size.
  int GetFrame(CSize& size);
  using ACBase::Apply;
  int Apply(ECBase* event) override;
  int DoAction(ECBase* event) override;
  const CRect& GetRect() const { return m_rect; }

 protected:
  CRect m_rect;
  int m_x;
  int m_y;
  BYTE m_layout;
};
