/*
 * Keeps the end points of elements that can break across systems, as a record of pieces with
 * several control points each. StorePieces cuts a list of measures into systems with IsSplit,
 * GetNextSystem and GetSystemEndPoints and stores one piece for each. Frames and hit tests then
 * walk the same record, and a hit can leave its piece in m_selected. Only the first and last
 * control points are set here; a derived class with inner points fills those in itself.
 */
#include "grafton/DCsvSplit.h"

#include <algorithm>
#include <cstdlib>

#include "grafton/ACPosition.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCRuler.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvSplit, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvSplit::DCsvSplit() { SetSplit(0); }

// The split flag is cleared in a copy rather than taken over; storing pieces for split measures
// sets it again.
DCsvSplit::DCsvSplit(const DCsvSplit& other) : DCsvBase(other), m_selected(other.m_selected) { SetSplit(0); }

DCsvSplit::~DCsvSplit() = default;

DCsvSplit& DCsvSplit::operator=(const DCsvSplit& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  m_selected = other.m_selected;
  SetSplit(0);
  return *this;
}

void DCsvSplit::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvSplit::Copy(CObject* other) {
  if (DCsvSplit* source = dynamic_cast<DCsvSplit*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

int DCsvSplit::GetControlSize() const { return m_pPosition ? m_pPosition->GetControlSize() : 0; }

int DCsvSplit::GetSplitSize() const { return m_pPosition ? m_pPosition->GetSplitSize() : 0; }

// ---------------------------------------------------------------------------
// Pieces

int DCsvSplit::AddSplitOffset(CPoint start, CPoint end, int piece) {
  // Pieces run from 0 to kMaxPieces - 1; outside that, or without a record, nothing is stored and
  // the result is 0.
  if (!m_pPosition || piece < 0 || piece >= kMaxPieces) return 0;
  m_pPosition->SetPosition(start, 0, piece);
  m_pPosition->SetPosition(end, m_pPosition->GetControlSize() - 1, piece);
  return 1;
}

void DCsvSplit::SetEndPoints(CPoint start, CPoint end) {
  // Rewrites piece 0 if there is one and creates it otherwise; further pieces are left as they
  // are.
  if (m_pPosition && m_pPosition->GetSplitSize() > 0) {
    m_pPosition->SetPosition(start, 0, 0);
    m_pPosition->SetPosition(end, m_pPosition->GetControlSize() - 1, 0);
  } else {
    AddSplitOffset(start, end, 0);
  }
  m_frame.SetWidth(end.x - start.x);
}

void DCsvSplit::GetEndPoints(CPoint& start, CPoint& end, int piece) {
  start = GetPosition(0, 0, 0, piece);
  end = GetPosition(0, 0, GetControlSize() - 1, piece);
}

namespace {

DCsvBase* DataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

}  // namespace

int DCsvSplit::IsSplit(CTypedPtrList<MCEventList, ECBase*>& measures) {
  int first = 1, reference = 0;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    DCsvBase* data = DataOf(measures.GetNext(pos));
    if (!data) return 0;
    const int y = data->GetY(0, 0, 0, 0);
    if (first) {
      reference = y;
      // Measures are compared with the first one, with a tolerance of 20: heights of 100 and 115
      // count as one system, 100 and 130 as two. A measure without display data makes the answer
      // 0.
      first = 0;
    } else if (std::abs(y - reference) > 20) {
      return 1;
    }
  }
  return 0;
}

int DCsvSplit::GetNextSystem(CTypedPtrList<MCEventList, ECBase*>& run, CTypedPtrList<MCEventList, ECBase*>& measures,
                             POSITION& pos) {
  if (!pos) return 0;
  ECBase* first = measures.GetNext(pos);
  // Appends to run without clearing it, so the caller passes a fresh list for each system.
  run.AddTail(first);
  DCsvBase* data = DataOf(first);
  const int y = data ? data->GetY(0, 0, 0, 0) : 0;
  while (pos) {
    POSITION here = pos;
    ECBase* next = measures.GetNext(pos);
    DCsvBase* nextData = DataOf(next);
    // The run ends at the first measure with another y or without display data. pos is set back to
    // that measure so that the next call begins with it; otherwise it would be skipped.
    if (!nextData || nextData->GetY(0, 0, 0, 0) != y) {
      pos = here;
      break;
    }
    run.AddTail(next);
  }
  return (int)run.GetCount();
}

void DCsvSplit::GetSystemEndPoints(CTypedPtrList<MCEventList, ECBase*>& run, CPoint& start, CPoint& end) {
  DCsvBase* first = run.IsEmpty() ? nullptr : DataOf(run.GetHead());
  DCsvBase* last = run.IsEmpty() ? nullptr : DataOf(run.GetTail());
  start = first ? first->GetPosition(0, 0, 0, 0) : CPoint(0, 0);
  // A piece continued on a system starts after the clef, key and meter there.
  auto* measure = dynamic_cast<DCsvMeasure*>(first);
  if (MCRuler* ruler = measure ? measure->GetRuler() : nullptr) start.x += ruler->GetPrologX(4);
  // The end is the right edge of the last measure. An empty run gives (0, 0) for both points.
  end = last ? last->GetPosition(0, 0, 0, 0) + CPoint(last->GetWidth(), 0) : CPoint(0, 0);
}

void DCsvSplit::StorePieces(CTypedPtrList<MCEventList, ECBase*>& measures, CPoint start, CPoint end) {
  if (!m_pPosition) return;
  const int before = m_pPosition->GetSplitSize();
  int stored = 0;
  if (IsSplit(measures)) {
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    int index = 0;
    // A record holds 1023 pieces; systems past that share the last.
    while (pos && index < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint from, to;
      GetSystemEndPoints(run, from, to);
      // Only the outer ends use the caller's points. Over three systems the pieces run from start
      // to the right edge, from edge to edge, and from the left edge to end.
      if (index == 0) from = start;
      if (!pos || index == kMaxPieces - 1) to = end;
      AddSplitOffset(from, to, index++);
    }
    stored = index;
  } else {
    AddSplitOffset(start, end, 0);
    stored = 1;
  }
  // Pieces left from a layout with more systems are cut off.
  if (before > stored) m_pPosition->SetSplitSize(stored);
}

ECBase* DCsvSplit::FindStaffParent() {
  if (!m_pOwner) return nullptr;
  // Direct parents are searched first, and the wider ancestor search is only the fallback.
  for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = m_pOwner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 55) return parent;
  }
  return m_pOwner->GetAncestor(55, -1);
}

ECBase* DCsvSplit::FindChordParent(ECBase* element) {
  if (!element) return nullptr;
  // Only direct parents count, so an element nested deeper in a chord gives null.
  for (POSITION pos = element->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = element->GetParents().GetNext(pos);
    if (parent->GetEventId() == 12) return parent;
  }
  return nullptr;
}

void DCsvSplit::PositionChildren(BYTE layout, CTypedPtrList<MCEventList, ECBase*>& elements, ECBase* conductor,
                                 ECStaff* staff, ECMeasure* measure) {
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    ECBase* e = elements.GetNext(pos);
    DCsvBase* data = DataOf(e);
    // Elements that are already placed are skipped, so repeated calls cost little.
    if (!data || !data->PositionDirty()) continue;
    // An element that is itself a measure is placed without an enclosing measure.
    ACPosition::PlaceNow(data, conductor, staff, e->GetEventId() == 32 ? nullptr : measure, nullptr, layout);
  }
}

// ---------------------------------------------------------------------------
// Frames and hit tests

void DCsvSplit::GetFrame(BYTE layout, CRect* out, int allPieces, int, int piece) {
  if (!out) return;
  out->SetRectEmpty();
  if (!m_pPosition) return;
  const int last = GetControlSize() - 1;
  const int count = m_pPosition->GetSplitSize();
  // Covers either all pieces or just the one asked for. An index outside the record leaves the
  // rectangle empty.
  const int from = allPieces ? 0 : piece, to = allPieces ? count - 1 : piece;
  int any = 0;
  for (int p = from; p <= to && p < count; ++p) {
    if (p < 0) continue;
    const CPoint start = GetPosition(layout, 1, 0, p);
    const CPoint end = GetPosition(layout, 1, last, p);
    CRect r(start.x, start.y + m_frame.GetHeightOffset(), end.x,
            start.y + m_frame.GetHeightOffset() - m_frame.GetHeight());
    // UnionRect expects top to be no larger than bottom, so rectangles are joined in that form and
    // turned to y upward only at the end.
    r.NormalizeRect();
    if (!any)
      *out = r;
    else
      out->UnionRect(out, &r);
    any = 1;
  }
  // y upward: top is the larger value.
  if (out->top < out->bottom) std::swap(out->top, out->bottom);
}

void DCsvSplit::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  GetFrame(layout, out, allPieces, point, piece);
}

int DCsvSplit::HitTest(CDC*, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  // Stored points are out of date while the position is dirty, so nothing can be hit then.
  if (PositionDirty()) return 2;
  int result = 2;
  const int pieces = GetSplitSize(), points = GetControlSize();
  for (int piece = 0; piece < pieces; ++piece) {
    for (int p = 0; p < points; ++p) {
      result = IsIn(layout, point, origin, 1, allPieces, p, piece);
      if (result & 1) {
        // Remembers which piece was hit, but not when all pieces are tested as one. The first
        // control point hit ends the search.
        if (!allPieces) m_selected = (WORD)piece;
        return result;
      }
    }
  }
  return result;
}

int DCsvSplit::HitTest(CDC*, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  if (PositionDirty()) return 2;
  int result = 2;
  const int pieces = GetSplitSize(), points = GetControlSize();
  for (int piece = 0; piece < pieces; ++piece) {
    for (int p = 0; p < points; ++p) {
      result = IsIn(layout, target, origin, 1, allPieces, p, piece);
      // Same rule as for a point: the low bit marks a hit, and m_selected changes only when pieces
      // are tested singly.
      if (result & 1) {
        if (!allPieces) m_selected = (WORD)piece;
        return result;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Offsets

void DCsvSplit::SetOffset(CPoint p, BYTE layout, int point, int piece) {
  if (!m_pPosition) return;
  // A plain record has no room for offsets, so the first offset replaces it with the matching kind
  // that does, built from the old positions. The classes are compared exactly, so a record already
  // replaced is not converted again. This must come before the base call that stores the offset.
  const CRuntimeClass* kind = m_pPosition->GetRuntimeClass();
  if (kind == RUNTIME_CLASS(MCSplitPosition2))
    SetPositionRecord(new MCSplitPositionAndOffsets2(*static_cast<MCSplitPosition2*>(m_pPosition)));
  else if (kind == RUNTIME_CLASS(MCSplitPosition4))
    SetPositionRecord(new MCSplitPositionAndOffsets4(*static_cast<MCSplitPosition4*>(m_pPosition)));
  // The base's int form: its CPoint form would come back here.
  DCsvBase::SetOffset(p.x, p.y, layout, point, piece);
}

void DCsvSplit::SetOffset(int x, int y, BYTE layout, int point, int piece) {
  // Goes through the CPoint form so that the record is converted on this path too.
  if (m_pPosition) SetOffset(CPoint(x, y), layout, point, piece);
}

CPoint DCsvSplit::GetOffset(BYTE layout, int point, int piece) { return DCsvBase::GetOffset(layout, point, piece); }
