/*
 * Lays out and draws a line from its owner's first child note to its last, either straight or as a
 * run of '~' characters turned to the line's angle. Position works out the end points and stores
 * them in the split position record, one pair per system the line crosses. UpdateFrame, Draw and
 * the hit tests read those pairs back through GetPosition, so they depend on Position having run.
 * DrawInRect needs no notes: it sets end points from a rectangle and draws between them. The music
 * font is shared, so drawing code that changes its size or selection puts it back.
 */
#include "grafton/DCsvGlissando.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "grafton/DCsvNotate.h"
#include "grafton/DrawLine.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"

IMPLEMENT_SERIAL(DCsvGlissando, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

// Null for a null event as well as for data of another kind, so callers can pass a lookup result
// straight in and test once.
DCsvBase* GlissandoDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
int GlissandoH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int GlissandoW() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

// A font turns counterclockwise as the device shows it, and the angle counts
// as a device whose y grows downward sees it: where the logical y grows
// upward (the page's twips) the turn is the other way, or a rising wave
// would fall.
int DeviceEscapement(CDC* dc, int escapement) {
  POINT axis[2] = {{0, 0}, {0, 1000}};
  dc->LPtoDP(axis, 2);
  // For a line rising at 45 degrees CalculateAngle gives -450; where logical y grows upward this
  // returns 450, a counterclockwise turn.
  return axis[1].y < axis[0].y ? -escapement : escapement;
}

// The note's time, or its measure's start when that is later and the note
// opens the measure; 0 when such a note has no measure.
int GlissandoTimeOf(ECBase* note, DCsvNotate* data, MCTime& t) {
  // Dereferences the note's time unchecked: Position tests both notes for a null time before
  // calling.
  t = *note->GetTime();
  if (data->GetTickStart(1) != 0) return 1;
  ECBase* measure = note->GetAncestor(32, -1);
  if (!measure) return 0;
  if (measure->GetTime() && *measure->GetTime() > t) t = *measure->GetTime();
  return 1;
}

}  // namespace

DCsvGlissando::DCsvGlissando() {
  SetBit(21, 0);
  SetPositionRecord(new MCSplitPosition2);
}

// Delegating to the default constructor puts the split position record in place before the
// assignment runs.
DCsvGlissando::DCsvGlissando(const DCsvGlissando& other) : DCsvGlissando() { *this = other; }

DCsvGlissando::~DCsvGlissando() = default;

DCsvGlissando& DCsvGlissando::operator=(const DCsvGlissando& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  SetBit(21, other.Bit(21));
  return *this;
}

DCBase* DCsvGlissando::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvGlissando*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvGlissando::Serialize(CArchive& ar) { DCsvSplit::Serialize(ar); }

// ---------------------------------------------------------------------------
// Positioning

int DCsvGlissando::Position(ECBase* root, ECStaff* staff, ECMeasure*, ECBase*, BYTE layout) {
  // The static_cast to ECConductor below relies on this event id test. A return of 0 means
  // something needed for the layout was absent; an owner with fewer than two children returns 1
  // without storing a piece.
  if (!root || root->GetEventId() != 15 || !m_pPosition || !m_pOwner) return 0;
  ResetSplitOffset();
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  const int track = conductor->GetTrackNumber(1, staff);
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (!children || children->GetCount() < 2) return 1;
  ECBase* firstNote = children->GetHead();
  ECBase* lastNote = children->GetTail();
  auto* first = dynamic_cast<DCsvNote*>(GlissandoDataOf(firstNote));
  auto* last = dynamic_cast<DCsvNote*>(GlissandoDataOf(lastNote));
  if (!first || !last || !firstNote->GetTime() || !lastNote->GetTime()) return 0;
  MCTime startTime, endTime;
  if (!GlissandoTimeOf(firstNote, first, startTime) || !GlissandoTimeOf(lastNote, last, endTime)) return 0;
  MCTime through = endTime, length;
  length.SetTicks(last->GetTickDuration(0), 256);
  // The range runs to the end of the last note's duration, not just to its start, when the
  // measures are collected.
  through += length;
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, startTime, through, measures);
  PositionChildren(layout, measures, conductor, staff, nullptr);
  const int split = IsSplit(measures);
  ECMeasure* fm = conductor->GetMeasure(track, startTime, 0, 1);
  ECMeasure* lm = conductor->GetMeasure(track, endTime, 0, 1);
  DCsvBase* fmData = GlissandoDataOf(fm);
  DCsvBase* lmData = GlissandoDataOf(lm);
  if (!fmData || !lmData) return 0;
  // The end points are computed from the notes' own positions just below, so a note still marked
  // dirty has to be placed first.
  if (first->PositionDirty() && first->Position(conductor, staff, fm, nullptr, layout) == 1) first->SetPositionDirty(0);
  if (last->PositionDirty() && last->Position(conductor, staff, lm, nullptr, layout) == 1) last->SetPositionDirty(0);
  const CPoint fp = first->GetPosition(0, 0, 0, 0), lp = last->GetPosition(0, 0, 0, 0);
  const CPoint S = fp + fmData->GetPosition(0, 0, 0, 0);
  const CPoint E = lp + lmData->GetPosition(0, 0, 0, 0);
  const int R = last->GetY(layout, 1, 0, 0);
  const int before = GetSplitSize();
  int stored = 0;
  if (split) {
    // The slope as if the last measure followed the first directly.
    const double slope = LineSlope(fp.x, fp.y, fmData->GetWidth() + lp.x, lp.y);
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint P, Q;
      GetSystemEndPoints(run, P, Q);
      // The first piece runs from the first note to the end of its system, middle pieces lie level
      // at height R, and the last comes in from its system's start to E. That last start height is
      // found by mirroring through E: with E at (500, 100), P.x 300 and slope 0.1, the line at x
      // 700 is 120, and 200 - 120 = 80.
      if (stored == 0)
        AddSplitOffset(S, CPoint(Q.x, LineYAt(S.x, S.y, Q.x, slope)), stored);
      else if (pos)
        AddSplitOffset(CPoint(P.x, P.y + R), CPoint(Q.x, Q.y + R), stored);
      else
        AddSplitOffset(CPoint(P.x, 2 * E.y - LineYAt(E.x, E.y, 2 * E.x - P.x, slope)), E, stored);
      ++stored;
    }
  } else {
    AddSplitOffset(S, E, 0);
    stored = 1;
  }
  // When the line now crosses fewer systems than before, the leftover pieces are cut off; Draw
  // loops up to the split size and would paint them too.
  if (before > stored) m_pPosition->SetSplitSize(stored);
  // Has to follow the storing of the pieces, since it reads their count and positions back and
  // adjusts them.
  PositionGlissandoEnds(layout, S, E, first, last);
  // Cleared before UpdateFrame, which returns at once while the position is dirty.
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// Shifts the ends clear of the noteheads and adds the notes' own offsets. With H 40 and W 50 the
// start moves right by 20 + 50 = 70 and the end left by 10, before offsets.
void DCsvGlissando::PositionGlissandoEnds(BYTE layout, CPoint start, CPoint end, DCsvNote* first, DCsvNote* last) {
  const CPoint f = first->GetOffset(layout, 0, 0), l = last->GetOffset(layout, 0, 0);
  const int H = GlissandoH(), W = GlissandoW();
  start += CPoint(f.x + H / 2 + W, f.y);
  end += CPoint(l.x - H / 4, l.y);
  const int pieces = GetSplitSize();
  if (pieces < 2) {
    SetPosition(start, 0, 0);
    SetPosition(end, 1, 0);
    return;
  }
  // A note's offset moves only the end that touches it: the pieces between
  // keep the line's slope.
  const int d0 = GetPosition(layout, 0, 0, 0).y - (start.y - f.y);
  const int d1 = GetPosition(layout, 0, 1, pieces - 1).y - (end.y - l.y);
  for (int piece = 0; piece < pieces; ++piece) {
    const CPoint s = GetPosition(layout, 0, 0, piece), e = GetPosition(layout, 0, 1, piece);
    m_pPosition->SetPosition(CPoint(s.x, s.y - d0), 0, piece);
    m_pPosition->SetPosition(CPoint(e.x, e.y - d1), 1, piece);
  }
  // Written after the loop, which has just rewritten these two points without the shift past the
  // noteheads.
  m_pPosition->SetPosition(start, 0, 0);
  m_pPosition->SetPosition(end, 1, pieces - 1);
}

// ---------------------------------------------------------------------------
// Frame and geometry

void DCsvGlissando::UpdateFrame(CDC*, BYTE layout) {
  // Measures the first piece alone. The height is at least one notehead, so a level line still has
  // a frame with some thickness.
  if (PositionDirty() || !FrameDirty() || GetSplitSize() == 0) return;
  const CPoint s = GetPosition(layout, 1, 0, 0), e = GetPosition(layout, 1, 1, 0);
  const int d = std::abs(e.y - s.y);
  m_frame.SetWidth(e.x - s.x);
  m_frame.SetHeight(std::max(d, GlissandoH()));
  // A piece rising from y 100 to 160 gets a height offset of 60, putting the frame's top at the
  // higher end; a falling or level piece starts at its top already.
  m_frame.SetHeightOffset(s.y < e.y ? d : 0);
  SetFrameDirty(0);
}

// Gives the angle in tenths of a degree, rounded to whole degrees and negative for a line whose y
// increases to the right. For dx 100 and dy 50, 26.57 degrees rounds to 27 and the result is -270.
int DCsvGlissando::CalculateAngle(BYTE layout, BYTE piece) {
  const CPoint s = GetPosition(layout, 1, 0, piece), e = GetPosition(layout, 1, 1, piece);
  const int dx = e.x - s.x, dy = e.y - s.y;
  if (dx == 0 && dy == 0) return 0;
  // In floating point with the quadrant of the line: an integer quotient
  // truncates, and a vertical piece has no quotient at all. Leftward pieces
  // fold back onto the same line.
  double a = std::atan2((double)dy, (double)dx);
  // For dx -100 and dy 50, 153.43 degrees becomes -26.57, so the text stays upright; a level
  // leftward piece comes out as 0.
  if (dx < 0) a = a > 0 ? a - 3.141592653589793 : a + 3.141592653589793;
  const float degrees = (float)a * 180.0f / 3.1414999961853027f;
  // Half away from zero (for a rightward piece: by the sign of dy).
  const int whole = (int)(degrees > 0 ? degrees + 0.5f : degrees - 0.5f);
  return -10 * whole;
}

int DCsvGlissando::CalculateLength(BYTE layout, BYTE piece) {
  const CPoint s = GetPosition(layout, 1, 0, piece), e = GetPosition(layout, 1, 1, piece);
  return LineLength(e.x, e.y, s.x, s.y);
}

// ---------------------------------------------------------------------------
// Drawing and hit tests

int DCsvGlissando::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow() || !dc) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const BYTE size = GetFontSize();
  const COLORREF color = GetColor(dc);
  // A nonzero type draws plain lines at barline width; zero falls through to the wave.
  if (GetGlissandoType()) {
    DrawLine line;
    for (int piece = 0; piece < GetSplitSize(); ++piece)
      line.Draw(dc, GetPosition(layout, 1, 0, piece) + origin, GetPosition(layout, 1, 1, piece) + origin,
                font->GetBarlineWidth(3), color, 0, 0);
    return 128;
  }
  int w = font->GetMusicMetrics('~', size).GetWidth();
  // Guards the division below against a font that reports no width.
  if (w <= 0) w = 1;
  font->SetFontColor(color);
  // The piece number is cast to BYTE for the angle and length, so an index of 256 would wrap round
  // to piece 0.
  for (int piece = 0; piece < GetSplitSize() && piece < 256; ++piece) {
    // Whole characters that fit: a length of 250 with 60-wide characters gives 4, ending 10 short
    // of the end point. A piece shorter than one character is skipped.
    const int n = CalculateLength(layout, (BYTE)piece) / w;
    if (n <= 0) continue;
    const CString wave('~', n);
    CFont rotated;
    CFont* previous = font->SelectTemporaryEscapementFont(
        dc, &rotated, DeviceEscapement(dc, CalculateAngle(layout, (BYTE)piece)), size);
    const CPoint at = GetPosition(layout, 1, 0, piece) + origin;
    dc->TextOut(at.x, at.y, wave);
    // The rotated font must leave the device context before it is deleted, as GDI objects
    // shouldn't be deleted while selected.
    font->DeselectTemporaryFont(dc, previous);
    rotated.DeleteObject();
  }
  return 128;
}

int DCsvGlissando::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  // A base result with bit 1 set is narrowed to the line itself: 1 when the point lies within a
  // notehead's height of the selected piece, otherwise 2.
  if (allPieces || !(result & 1)) return result;
  const int piece = GetSelectedSplit();
  const CPoint a = GetPosition(layout, 1, 0, piece) + origin, b = GetPosition(layout, 1, 1, piece) + origin;
  return HitTestLine(a.x, a.y, b.x, b.y, point.x, point.y, GlissandoH()) ? 1 : 2;
}

int DCsvGlissando::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (allPieces || !(result & 1) || !target) return result;
  const int piece = GetSelectedSplit();
  const CPoint a = GetPosition(layout, 1, 0, piece) + origin, b = GetPosition(layout, 1, 1, piece) + origin;
  const CPoint c = target->CenterPoint();
  // The rectangle is tested by its centre, with its height added to the tolerance: top 100, bottom
  // 130 and a notehead height of 40 allow 70.
  return HitTestLine(a.x, a.y, b.x, b.y, c.x, c.y, target->bottom - target->top + GlissandoH()) ? 1 : 2;
}

int DCsvGlissando::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The height set below changes the shared font, so its state is saved here and restored at the
  // end; the early return comes before the save.
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForSmallFont(rect->top - rect->bottom));
  font->SetFontColor(GetPermanentColor());
  font->SelectFont(dc, 0);
  // Measured while the font is selected in the device context, so the width matches the height
  // just set.
  int w = font->GetMusicExtent(dc, '~').GetWidth();
  font->DeselectFont(dc);
  if (w <= 0) w = 1;
  // Replaces this object's own end points with a diagonal from the rectangle's bottom left to its
  // top right, which the length and angle calls below then read.
  SetEndPoints(CPoint(rect->left, rect->bottom), CPoint(rect->right, rect->top));
  const int n = CalculateLength(0, 0) / w;
  if (n > 0) {
    const CString wave('~', n);
    CFont rotated;
    CFont* previous = font->SelectTemporaryEscapementFont(dc, &rotated, DeviceEscapement(dc, CalculateAngle(0, 0)), 0);
    const CPoint at = GetPosition(0, 1, 0, 0);
    dc->TextOut(at.x, at.y, wave);
    font->DeselectTemporaryFont(dc, previous);
    rotated.DeleteObject();
  }
  font->RestoreLogFont(lf, nm);
  return 1;
}
