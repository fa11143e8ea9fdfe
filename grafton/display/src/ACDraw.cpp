/*
 * Draws a tree of score elements by walking it and letting each element's display data paint
 * itself at a running origin. One walk draws to a given device context; a second changes a state
 * such as selection and repaints the elements concerned in a memory bitmap; a third lays out a
 * fragment, measures it and scales it into a rectangle. An element with positioning type 0 moves
 * the origin for what is under it, and the origin is put back once that element's walk ends. The
 * music font may stay selected between elements, so it must be released when a walk ends.
 */
#include "grafton/ACDraw.h"

#include "ActionShared.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "interface/controls/MCScrollView.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"

using namespace actions;

namespace {

// With kTwipsPerInch this gives full size: 1440 logical units on 96 pixels, or 15 twips a pixel.
const int kButtonDpi = 96;
const int kTwipsPerInch = 1440;
// Device pixels the ink of an element may reach past its frame.
const int kInkBeyondFrame = 3;

// The kinds whose Draw selects no font but the music font, sets its text
// colour with it (or draws no text), restores what it changes besides and
// reads no other text state: the font may be left selected for them (exact
// kinds; a derived kind draws its own way). A mirror draws as the kind it
// mirrors, a clef at full size: so for a clef or a key.
bool DrawsInMusicFontAlone(DCsvBase* data) {
  // The comparison is exact, so a kind absent from this table merely has the kept font released
  // before it draws. A kind listed here that needs another text state would draw with whatever the
  // element before it left selected.
  static const CRuntimeClass* const kinds[] = {
      RUNTIME_CLASS(DCsvNote),  RUNTIME_CLASS(DCsvChord),   RUNTIME_CLASS(DCsvRest), RUNTIME_CLASS(DCsvAccidental),
      RUNTIME_CLASS(DCsvDot),   RUNTIME_CLASS(DCsvMeasure), RUNTIME_CLASS(DCsvBeam), RUNTIME_CLASS(DCsvBarline),
      RUNTIME_CLASS(DCsvStaff), RUNTIME_CLASS(DCsvKey)};
  const CRuntimeClass* kind = data->GetRuntimeClass();
  for (const CRuntimeClass* k : kinds)
    if (k == kind) return true;
  if (kind == RUNTIME_CLASS(DCsvMirror)) {
    auto* mirror = KindCast<ECMirror>(data->GetOwner());
    ECBase* mirrored = mirror ? mirror->GetMirrorEvent() : nullptr;
    // Without an owner or a mirrored event the id is -1, which matches neither kind, and the
    // mirror takes the slower path.
    const int id = mirrored ? mirrored->GetEventId() : -1;
    return id == kClefId || id == kKeyId;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// ACDraw

ACDraw::ACDraw() : ACBase(0), m_pDC(nullptr), m_x(0), m_y(0), m_pClip(nullptr), m_pConductor(nullptr), m_layout(0) {}

ACDraw::~ACDraw() { MCMusicFont::GetMusicFont()->ReleaseKept(); }

int ACDraw::Apply(MCEventList* list, int goOn) {
  // Both Apply forms can nest in one another, so the depth is counted and only the outermost call
  // gives the font back; releasing it in an inner call would lose the selection between siblings.
  ++m_walkDepth;
  const int r = ACBase::Apply(list, goOn);
  if (--m_walkDepth == 0) MCMusicFont::GetMusicFont()->ReleaseKept();
  return r;
}

int ACDraw::Apply(ECBase* event) {
  // DoAction adds an element's position to the origin for its children. Restoring it here keeps
  // siblings independent: from x 100, a measure at 500 gives its children 600, and the next
  // measure starts from 100 again.
  const int x = m_x, y = m_y;
  ++m_walkDepth;
  const int r = ACBase::Apply(event);
  if (--m_walkDepth == 0) MCMusicFont::GetMusicFont()->ReleaseKept();
  m_x = x;
  m_y = y;
  return r;
}

int ACDraw::DoAction(ECBase* event) {
  if (!event || !m_pDC) return -1;
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  int flags;
  if (DrawsInMusicFontAlone(data)) {
    MCMusicFont::KeepSelected keep(m_pDC);
    flags = data->Draw(m_pDC, CPoint(m_x, m_y), m_layout, m_pClip);
  } else {
    // This kind may select or read other text state, so a font kept from the element before is
    // released first.
    MCMusicFont::GetMusicFont()->ReleaseKept();
    flags = data->Draw(m_pDC, CPoint(m_x, m_y), m_layout, m_pClip);
  }
  // The origin moves only after the element has drawn, since Draw is given the origin of the
  // parent.
  if (data->PositioningType() == 0) {
    const CPoint p = data->GetPosition(m_layout, 1, 0, 0);
    m_x += p.x;
    m_y += p.y;
  }
  // An element outside to the left or above answers 1, as a hidden one does; one outside only to
  // the right or below answers 0 unless it is hidden too.
  if ((flags & kOutside) && (flags & (kLeft | kAbove))) return 1;
  return (flags & kHidden) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// ACDisplayState

ACDisplayState::ACDisplayState(int state)
    : m_state(state), m_pView(nullptr), m_pBitmap(nullptr), m_pOldBitmap(nullptr) {}

ACDisplayState::~ACDisplayState() {
  if (m_memDC.GetSafeHdc()) {
    // The bitmap was handed in and is not deleted here; it has to be selected out before the
    // context goes, so that its holder can use it elsewhere.
    if (m_pOldBitmap) m_memDC.SelectObject(m_pOldBitmap);
    m_memDC.DeleteDC();
  }
}

int ACDisplayState::BeginAction() {
  if (!ACBase::BeginAction() || !m_pView || !m_pBitmap || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  m_pView->OnPrepareDC(&dc, nullptr);
  if (!m_memDC.GetSafeHdc() && !m_memDC.CreateCompatibleDC(&dc)) return 0;
  // The mapping mode comes first because extents set under a fixed mode are ignored, and the
  // window extent precedes the viewport extent, as an isotropic mode requires.
  m_memDC.SetMapMode(dc.GetMapMode());
  m_memDC.SetWindowExt(dc.GetWindowExt());
  m_memDC.SetViewportExt(dc.GetViewportExt());
  m_memDC.SetBkMode(dc.GetBkMode());
  // The bitmap is drawn from its own corner. The view's scroll origin is kept apart in
  // m_viewportOrg, and Repaint adds it when it invalidates the window.
  m_memDC.SetViewportOrg(0, 0);
  CBitmap* old = m_memDC.SelectObject(m_pBitmap);
  // Only the first selection returns the context's original bitmap; a repeated BeginAction would
  // get m_pBitmap back and must not overwrite it.
  if (!m_pOldBitmap) m_pOldBitmap = old;
  m_viewportOrg = dc.GetViewportOrg();
  m_pDC = &m_memDC;
  return 1;
}

void ACDisplayState::ApplyState(DCsvBase* data) {
  // Even states set a flag and the following odd ones clear it. Other values change nothing, so
  // the element is only repainted.
  switch (m_state) {
    case 0: data->SetSelected(1); break;
    case 1: data->SetSelected(0); break;
    case 2: data->SetGhosted(1); break;
    case 3: data->SetGhosted(0); break;
    case 4: data->SetShowHidden(1); break;
    case 5: data->SetShowHidden(0); break;
    default: break;
  }
}

int ACDisplayState::IsOnHiddenTrack(ECBase* event) {
  if (!m_pConductor) return 0;
  DCsvBase* staff = DataOf(m_pConductor->GetTrack(1, event->GetTrack(), 0));
  return staff && staff->IsHidden() ? 1 : 0;
}

CPoint ACDisplayState::DrawingPoint(ECBase*, DCsvBase* data) {
  // The origin at which an element's own position lands on its virtual one. With the origin at 0,
  // a virtual x of 1500 and a position of 200, this gives 1300, and 1300 + 200 is 1500 again.
  return data->GetVirtualPosition(m_layout, 1, 0, 0) + CPoint(m_x, m_y) - data->GetPosition(m_layout, 1, 0, 0);
}

int ACDisplayState::Repaint(DCsvBase* data, CPoint p) {
  // Answers 1 only for an element that is hidden and not being shown. One that misses the clip
  // answers 0 undrawn, so DoAction still goes on to the mirrors of a clef or key that is out of
  // sight.
  if (data->IsHidden() && !data->IsShowHidden()) return 1;
  if (data->HitTest(&m_memDC, m_layout, m_pClip, p, 1) != kHit) return 0;
  data->Draw(&m_memDC, p, m_layout, m_pClip);
  CRect frame;
  data->GetFrame(m_layout, &frame, kLedgerAllowance, 0, 0);
  frame.OffsetRect(p);
  m_pView->LPtoVP(&frame);
  m_pView->VPtoDP(&m_memDC, &frame);
  // Logical y grows upward, so the converted frame may be upside down; inflating it before it is
  // normalized would shrink it.
  frame.NormalizeRect();
  // The frame is measured on the layout's context; this device draws the
  // glyphs at its own size and rounds the strokes to its pixels, so a stem
  // set against the notehead as drawn may stand a few pixels past the frame.
  frame.InflateRect(kInkBeyondFrame, kInkBeyondFrame);
  frame.OffsetRect(m_viewportOrg);
  m_pView->InvalidateRect(&frame, FALSE);
  return 0;
}

void ACDisplayState::RepaintMirrors(CTypedPtrList<MCEventList, ECBase*>& mirrors, int skipHiddenTracks) {
  for (POSITION pos = mirrors.GetHeadPosition(); pos;) {
    ECBase* mirror = mirrors.GetNext(pos);
    DCsvBase* data = DataOf(mirror);
    if (!data || (skipHiddenTracks && IsOnHiddenTrack(mirror))) continue;
    Repaint(data, DrawingPoint(mirror, data));
  }
}

int ACDisplayState::DoAction(ECBase* event) {
  if (!event) return -1;
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  // The state is set before the tests below, so an element without parents or on a hidden staff
  // still takes it, though nothing is painted.
  ApplyState(data);
  if (event->GetParents().IsEmpty() || IsOnHiddenTrack(event)) return 1;
  const CPoint p = DrawingPoint(event, data);
  switch (event->GetEventId()) {
    case 55:
      m_pView->SetNeedsDraw(1);
      m_pView->Invalidate(TRUE);
      break;
    case 14:
      if (Repaint(data, p) == 0) RepaintMirrors(static_cast<ECClef*>(event)->GetMirrors(), 0);
      break;
    case 29:
      if (Repaint(data, p) == 0) RepaintMirrors(static_cast<ECKey*>(event)->GetMirrors(), 0);
      break;
    // The meter itself is not painted here, only its mirrors; those on hidden staves are passed
    // over when a conductor is set.
    case 33: RepaintMirrors(static_cast<ECMeter*>(event)->GetMirrors(), m_pConductor != nullptr); break;
    default: Repaint(data, p); break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// ACDrawInRect

ACDrawInRect::NotateFn ACDrawInRect::s_pfnNotate = nullptr;

ACDrawInRect::ACDrawInRect()
    : m_pParent(nullptr), m_left(0), m_top(0), m_right(0), m_bottom(0), m_extentX(96), m_extentY(-96), m_savedDC(0) {}

ACDrawInRect::~ACDrawInRect() {
  if (m_pDC && m_savedDC) m_pDC->RestoreDC(m_savedDC);
}

void ACDrawInRect::SetRect(CRect* rect) {
  if (!rect) return;
  m_left = rect->left;
  m_top = rect->top;
  m_right = rect->right;
  m_bottom = rect->bottom;
}

void ACDrawInRect::CalculateExtentForFitToRect(CSize& size) {
  // The rectangle is taken with top above bottom, y upward, in the fragment's units. A rectangle
  // 720 high for a fragment of 1440 gives 0.5 and 48 pixels an inch. The same extent serves both
  // axes, negated for y, so the proportions hold.
  const float ratio = size.cy ? (float)(m_top - m_bottom) / (float)size.cy : 0.0f;
  int a = (int)(ratio * kButtonDpi + 0.5f);
  // A tiny button or a huge fragment would round to no pixels at all, which
  // leaves the mapping undefined.
  if (a < 1) a = 1;
  m_extentX = a;
  m_extentY = -a;
}

void ACDrawInRect::SetExtent(CDC* dc) {
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(kTwipsPerInch, kTwipsPerInch);
  dc->SetViewportExt(m_extentX, m_extentY);
}

void ACDrawInRect::SpaceFragment() {
  ECBase* measure = m_pParent->GetDescendant(32, -1);
  auto* group = dynamic_cast<DCsvGroup*>(m_pParent->GetData(2, 0));
  auto* data = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  // Without a group, a measure and a ruler on each, the fragment keeps the spacing it has.
  if (!group || !data || !group->GetRuler() || !data->GetRuler()) return;
  MCRulerRuler* ruler = group->GetRuler();
  ruler->MediateRulers(*data->GetRuler());
  ruler->SetOptimumWidth(0);
  int width = data->GetWidth();
  // A measure with no width yet takes the one its ruler asks for.
  if (width <= 0) width = ruler->GetWidth();
  ruler->SetWidth(width, 1);
}

void ACDrawInRect::PlaceFragment(CSize& size) {
  DCsvBase* measure = DataOf(m_pParent->GetDescendant(32, -1));
  if (!measure || size.cy == 0) return;
  const int height = m_top - m_bottom;
  const float ratio = (float)height / (float)size.cy;
  const int scaled = (int)((float)size.cx * ratio + 0.5f);
  const int width = m_right - m_left;
  int x;
  // A fragment too wide at this scale starts a fixed indent from the left and runs past the right
  // edge.
  if (scaled > width) {
    x = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  } else {
    const int margin = (width - scaled) / 2;
    // The margin is converted back to unscaled units, because the mapping scales it again. For a
    // rectangle 1000 by 720 and a fragment 1200 by 1440, the scaled width is 600, the margin 200
    // and x 400.
    x = height ? (int)((float)margin * (float)size.cy / (float)height + 0.5f) : 0;
  }
  measure->SetX(x, 0, 0);
}

int ACDrawInRect::BeginAction() {
  if (!ACBase::BeginAction() || !m_pDC || !m_pParent) return 0;
  // Saved once, however often the action begins, so that the destructor restores the state from
  // before the first mapping change; the context must outlive this object.
  if (!m_savedDC) m_savedDC = m_pDC->SaveDC();
  if (s_pfnNotate) s_pfnNotate(m_pParent);

  ACCalculateFrame frames;
  frames.SetStaffParent(m_pParent);
  frames.SetDC(m_pDC);
  frames.Apply(m_pParent);
  ACGroup group;
  group.Apply(m_pParent);
  ACUpdateRuler rulers;
  rulers.SetStaffParent(m_pParent);
  rulers.Apply(m_pParent);
  // Spacing needs the rulers just updated, and the positions computed next depend on the widths it
  // sets.
  SpaceFragment();
  ACPosition positions;
  positions.SetStaffParent(m_pParent);
  positions.SetDC(m_pDC);
  positions.Apply(m_pParent);

  if (!DataOf(m_pParent)) return 0;
  ACGetFrame frame;
  frame.Apply(m_pParent);
  CSize size;
  if (!frame.GetFrame(size)) return 0;
  CalculateExtentForFitToRect(size);
  PlaceFragment(size);
  // The scaled mapping is set last, so that the frames and positions above are measured under the
  // caller's own mapping.
  SetExtent(m_pDC);
  m_x = m_y = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// ACGetFrame

ACGetFrame::ACGetFrame() : ACBase(0), m_rect(0, 0, 0, 0), m_x(0), m_y(0), m_layout(0) {}

int ACGetFrame::GetFrame(CSize& size) {
  // A fragment with no width or no height has no usable scale, so the size is left untouched and
  // BeginAction fails.
  if (m_rect.Width() == 0 || m_rect.Height() == 0) return 0;
  size = CSize(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
  return 1;
}

int ACGetFrame::Apply(ECBase* event) {
  const int x = m_x, y = m_y;
  const int r = ACBase::Apply(event);
  m_x = x;
  m_y = y;
  return r;
}

int ACGetFrame::DoAction(ECBase* event) {
  DCsvBase* data = DataOf(event);
  if (!data) return 0;
  CRect frame;
  data->GetFrame(m_layout, &frame, kLedgerAllowance, 0, 0);
  // A frame with y upward would count as empty in the tests below and drop out of the union;
  // normalizing also keeps the size positive.
  frame.NormalizeRect();
  frame.OffsetRect(m_x, m_y);
  if (m_rect.IsRectEmpty())
    m_rect = frame;
  else if (!frame.IsRectEmpty())
    m_rect.UnionRect(&m_rect, &frame);
  if (data->PositioningType() == 0) {
    const CPoint p = data->GetPosition(m_layout, 1, 0, 0);
    m_x += p.x;
    m_y += p.y;
  }
  return 0;
}
