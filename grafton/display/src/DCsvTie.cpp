/*
 * Lays out, draws and hit-tests the curve that joins two notes, as a single arc or as one piece
 * per system when the notes fall on different systems. Position settles the side, stores the
 * pieces, has PositionTieEnds move the ends off the noteheads, and then lets UpdateFrame rebuild
 * the arcs that Draw and HitTest rely on. A piece keeps its ends in points 0 and 3 of the position
 * record. Bit 22 holds the side, set for below, and bit 23 marks a side chosen by the user, which
 * a calculated side cannot replace.
 */
#include "grafton/DCsvTie.h"

#include "grafton/DCsvChord.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvSlur.h"
#include "grafton/KindCast.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"

// With VERSIONABLE_SCHEMA, MFC hands objects stored under another schema number to Serialize;
// without it, loading them would throw a CArchiveException.
IMPLEMENT_SERIAL(DCsvTie, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvBase* TieDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
DCsvNote* TieNoteOf(ECBase* e) { return e ? dynamic_cast<DCsvNote*>(e->GetData(2, 0)) : nullptr; }
int TieH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int TieW() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

// A note at its measure's start takes the measure's time when that is later;
// 0 when such a note has no measure.
int TieTimeOf(ECBase* note, MCTime& t) {
  t = *note->GetTime();
  DCsvNotate* data = TieNoteOf(note);
  if (!data || data->GetTickStart(1) != 0) return 1;
  ECBase* measure = note->GetAncestor(32, -1);
  if (!measure) return 0;
  // A note at 960 in a measure that starts at 1024 yields 1024, so the lookups in Position find
  // the measure that holds the note.
  if (measure->GetTime() && *measure->GetTime() > t) t = *measure->GetTime();
  return 1;
}

}  // namespace

DCsvTie::DCsvTie() {
  for (int bit = 21; bit <= 23; ++bit) SetBit(bit, 0);
  SetPositionRecord(new MCSplitPosition4);
}

// Delegating to the default constructor puts a four-point position record in place before the
// assignment runs.
DCsvTie::DCsvTie(const DCsvTie& other) : DCsvTie() { *this = other; }

DCsvTie::~DCsvTie() = default;

DCsvTie& DCsvTie::operator=(const DCsvTie& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  // The bits are written directly because SetTieDirection would refuse a calculated side from the
  // source when this tie already has a user side.
  for (int bit = 21; bit <= 23; ++bit) SetBit(bit, other.Bit(bit));
  return *this;
}

// A source that is also a tie goes through operator= and brings its side bits along; for another
// type only the base class decides what is taken over.
DCBase* DCsvTie::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvTie*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvTie::Serialize(CArchive& ar) { DCsvSplit::Serialize(ar); }

// A call with user other than 1 has no effect once the user bit is set, so layout code can call
// this freely without losing the user's choice. A call with user 1 replaces the side and sets that
// bit.
void DCsvTie::SetTieDirection(int below, int user) {
  if (user != 1 && IsTieDirectionUser()) return;
  SetBit(22, below);
  SetBit(23, user == 1);
}

// ---------------------------------------------------------------------------
// Side

void DCsvTie::CalculateTieDirection(CTypedPtrList<MCEventList, ECBase*>& notes, ECStaff* staff,
                                    CTypedPtrList<MCEventList, ECBase*>& measures) {
  // The tests below run in order of precedence: several voices in a measure, then a side both
  // notes share, then the first note's pitch against the clef's middle line. When the data for a
  // test is missing, the old side stays.
  if (IsTieDirectionUser() || notes.IsEmpty()) return;
  ECBase* firstNote = notes.GetHead();
  const int v = firstNote->GetVoice();
  int multi = 0, below = 0;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    auto* m = dynamic_cast<DCsvMeasure*>(TieDataOf(measures.GetNext(pos)));
    if (!m) return;
    // Voices 0 to 3 and voices from 4 up are asked about separately. If the voice is not alone, an
    // odd one goes below and an even one above: voice 5 ends the scan at once with below, voice 4
    // scans on and ends with above.
    if (m->IsSingleVoice(v >= 4)) continue;
    multi = 1;
    if (v & 1) {
      below = 1;
      break;
    }
  }
  if (multi) {
    SetTieDirection(below, 0);
    return;
  }
  DCsvNote* f = TieNoteOf(firstNote);
  DCsvNote* l = TieNoteOf(notes.GetTail());
  if (!f || !l) return;
  if (f->GetTieDirection() == l->GetTieDirection()) {
    SetTieDirection(f->GetTieDirection(), 0);
    return;
  }
  if (!staff || !m_pOwner || !m_pOwner->GetTime()) return;
  MCTime t = *m_pOwner->GetTime();
  // The middle line comes from the clef in force at the tie's own time; only voices from 4 up on a
  // staff of type 1 ask with the flag set.
  ECClef* clef = staff->GetClefAtTime(t, (unsigned char)(staff->GetStaffType() == 1 && v >= 4));
  auto* clefData = clef ? dynamic_cast<DCsvClef*>(clef->GetData(2, 0)) : nullptr;
  if (!clefData) return;
  // The signed distance: the clef's own distance is never negative, so it
  // cannot tell the sides apart.
  MCPitch middle;
  middle.SetPitch(clefData->GetMiddleLineMidiPitch(), 0, 1);
  MCPitchUtils utils;
  SetTieDirection(utils.OrderedDiatonic(middle, f->GetSpelling()) < 0, 0);
}

// ---------------------------------------------------------------------------
// Ends

void DCsvTie::PositionTieEnds(BYTE layout, CPoint start, CPoint end, DCsvNote* first, DCsvNote* last) {
  // Expects start and end as the bare note positions and the pieces already stored by Position. It
  // may still change the side, so the offsets are chosen only after that.
  if (!first || !last || !m_pPosition) return;
  int beams = 0;
  for (DCsvNote* n : {first, last}) {
    ECBase* e = n->GetOwner();
    if (!e) continue;
    // Counts the parents with event id 7 over both notes, so one such parent for each note gives
    // 2.
    for (POSITION pos = e->GetParents().GetHeadPosition(); pos;)
      if (e->GetParents().GetNext(pos)->GetEventId() == 7) ++beams;
  }
  const int fDown = first->GetStemDirection() == 1, lDown = last->GetStemDirection() == 1;
  // Two beamed notes with equal stems put the tie opposite the stems: both down gives 0 (above),
  // both up gives 1 (below). Passing user as 0 leaves a user side in force.
  if (beams == 2 && fDown == lDown) SetTieDirection(fDown ? 0 : 1, 0);
  ECBase* fChordElement = FindChordParent(first->GetOwner());
  ECBase* lChordElement = FindChordParent(last->GetOwner());
  auto* fChord = fChordElement ? dynamic_cast<DCsvChord*>(fChordElement->GetData(2, 0)) : nullptr;
  auto* lChord = lChordElement ? dynamic_cast<DCsvChord*>(lChordElement->GetData(2, 0)) : nullptr;
  start += first->GetOffset(layout, 0, 0);
  end += last->GetOffset(layout, 0, 0);
  const int W = TieW(), half = W / 2;
  // Multiplying before dividing keeps precision: a connection of 3 and a notehead height of 10
  // give 7, while dividing first in integers would give 6.
  const int dy = MCEngraverSettings::GetEngraverSettings().GetTieConnection() * TieH() / 4;
  const int fp = first->GetNoteheadPosition(), lp = last->GetNoteheadPosition();
  // The horizontal shift depends on side, stem and the note's place in its chord. With a notehead
  // width of 12, a tie above from a single stem-up note starts at x + 12, clear of the stem, and
  // from a stem-down note at x + 6. Heights grow upward, so a tie above adds dy and one below
  // subtracts it.
  if (!GetTieDirection()) {
    if (!fDown)
      start.x += fChord && fp == 2 ? half : W;
    else
      start.x += fChord && fp == 1 ? W : half;
    if (!lDown)
      end.x += lChord && lp == 2 ? -half : half;
    else
      end.x += lChord && lChord->GetTopNote(1) != last ? -half : half;
    start.y += dy;
    end.y += dy;
  } else {
    if (!fDown)
      start.x += fChord && fChord->GetBottomNote(1) != first && fp != 2 ? W : half;
    else
      start.x += fChord && fp == 1 ? W : half;
    if (!lDown)
      end.x += lp == 2 ? -half : half;
    else
      end.x += lp == 1 ? half : -half;
    start.y -= dy;
    end.y -= dy;
  }
  const int pieces = GetSplitSize();
  if (pieces < 2) {
    SetPosition(start, 0, 0);
    SetPosition(end, 3, 0);
    return;
  }
  // The gap moves every piece's ends; a note's own offset only the end that
  // touches it.
  const int d0 = GetPosition(layout, 0, 0, 0).y - (start.y - first->GetOffset(layout, 0, 0).y);
  const int d3 = GetPosition(layout, 0, 3, pieces - 1).y - (end.y - last->GetOffset(layout, 0, 0).y);
  for (int piece = 0; piece < pieces; ++piece) {
    const CPoint s = GetPosition(layout, 0, 0, piece), e = GetPosition(layout, 0, 3, piece);
    m_pPosition->SetPosition(CPoint(s.x, s.y - d0), 0, piece);
    m_pPosition->SetPosition(CPoint(e.x, e.y - d3), 3, piece);
  }
  // These two ends touch the notes, so they are written last, with the horizontal shift and the
  // note's own offset included.
  m_pPosition->SetPosition(start, 0, 0);
  m_pPosition->SetPosition(end, 3, pieces - 1);
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvTie::Position(ECBase* root, ECStaff* staff, ECMeasure*, ECBase*, BYTE layout) {
  // Event id 15 is what makes the static_cast to ECConductor below valid. A return of 0 means the
  // tie was not laid out and its position stays as dirty as it was.
  if (!root || root->GetEventId() != 15 || !m_pPosition || !m_pOwner) return 0;
  ResetSplitOffset();
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  const int track = conductor->GetTrackNumber(1, staff);
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (!children || children->IsEmpty()) return 0;
  ECBase* firstNote = children->GetHead();
  ECBase* lastNote = children->GetTail();
  DCsvNote* first = TieNoteOf(firstNote);
  DCsvNote* last = TieNoteOf(lastNote);
  if (!first || !last || !firstNote->GetTime() || !lastNote->GetTime()) return 0;
  MCTime startTime, endTime;
  if (!TieTimeOf(firstNote, startTime) || !TieTimeOf(lastNote, endTime)) return 0;
  MCTime through = endTime;
  MCTime length;
  // The range reaches past the last note's start by that note's duration, so the measures it
  // sounds through are also weighed for the side and the split.
  length.SetTicks(last->GetTickDuration(0), 256);
  through += length;
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, startTime, through, measures);
  if (measures.IsEmpty()) return 0;
  PositionChildren(layout, measures, conductor, staff, nullptr);
  CTypedPtrList<MCEventList, ECBase*> notes;
  notes.AddTail(firstNote);
  notes.AddTail(lastNote);
  CalculateTieDirection(notes, staff, measures);
  const int split = IsSplit(measures);
  // Each note in its own measure, relative to it.
  ECMeasure* fm = conductor->GetMeasure(track, startTime, 0, 1);
  ECMeasure* lm = conductor->GetMeasure(track, endTime, 0, 1);
  DCsvBase* fmData = TieDataOf(fm);
  DCsvBase* lmData = TieDataOf(lm);
  if (!fmData || !lmData) return 0;
  // Note positions are read just below, so a note still marked dirty is placed first. Its flag is
  // cleared only when that succeeds.
  if (first->PositionDirty() && first->Position(conductor, staff, fm, nullptr, layout) == 1) first->SetPositionDirty(0);
  if (last->PositionDirty() && last->Position(conductor, staff, lm, nullptr, layout) == 1) last->SetPositionDirty(0);
  const CPoint S = first->GetPosition(0, 0, 0, 0) + fmData->GetPosition(0, 0, 0, 0);
  const CPoint E = last->GetPosition(0, 0, 0, 0) + lmData->GetPosition(0, 0, 0, 0);
  const int yf = first->GetY(layout, 1, 0, 0), yl = last->GetY(layout, 1, 0, 0);
  // The piece count of the previous layout, taken before new pieces are stored, so that leftovers
  // can be cut off afterwards.
  const int before = GetSplitSize();
  int stored = 0;
  if (split) {
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    ECBase* lastSystemStart = nullptr;
    // Where a piece continued on a system starts, from the system's start:
    // just after the clef, key and meter drawn there.
    int prologEnd = 0;
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint P, Q;
      GetSystemEndPoints(run, P, Q);
      lastSystemStart = run.GetHead();
      if (stored > 0) {
        auto* start = KindCast<ECMeasure>(lastSystemStart);
        DCsvBase* startData = TieDataOf(lastSystemStart);
        MCRulerRuler* ruler = start ? GetMeasureRuler(conductor, start) : nullptr;
        prologEnd = startData && ruler
                        ? DCsvMeasure::GetPrologSignsEnd(start, GetMeterAtTime(conductor, *start->GetTime()), ruler)
                        : 0;
        if (prologEnd > 0) P.x = startData->GetPosition(0, 0, 0, 0).x + prologEnd + TieW() / 4;
      }
      // Over three systems the pieces run from the first note to the right edge, from edge to
      // edge, and from the left edge to the last note. The first open end keeps the first note's
      // height and the later ones the last note's; pos is null once the final system has been
      // taken.
      if (stored == 0)
        AddSplitOffset(S, CPoint(Q.x, Q.y + yf), stored);
      else if (pos)
        AddSplitOffset(CPoint(P.x, P.y + yl), CPoint(Q.x, Q.y + yl), stored);
      else
        AddSplitOffset(CPoint(P.x, P.y + yl), E, stored);
      ++stored;
    }
    // The clip position is taken from the track 0 measure at the start of the last system reached;
    // Draw passes it on to the curve.
    ECMeasure* column = lastSystemStart && lastSystemStart->GetTime()
                            ? conductor->GetMeasure(0, *lastSystemStart->GetTime(), 0, 1)
                            : nullptr;
    auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
    if (columnData)
      SetClipX(columnData->GetX(0, 0, 0, 0) +
               (prologEnd > 0 ? prologEnd : columnData->GetRuler()->GetPrologX(4) - TieW() * 3 / 2));
  } else {
    AddSplitOffset(S, E, 0);
    stored = 1;
  }
  // Going from three pieces to two, the third would otherwise still be drawn and hit.
  if (before > stored) m_pPosition->SetSplitSize(stored);
  PositionTieEnds(layout, S, E, first, last);
  // UpdateFrame does nothing while the position is dirty or the frame is not, so both flags must
  // be set before the call.
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame, drawing, hit tests

void DCsvTie::UpdateFrame(CDC*, BYTE) {
  if (PositionDirty() || !FrameDirty() || GetSplitSize() == 0) return;
  const int H = TieH();
  MCSplitCurve::UpdateArcs(*this, H, GetTieDirection());
  m_frame.SetWidth(0);
  m_frame.SetHeight(H);
  // A tie above is given a height offset of one notehead height, a tie below none.
  m_frame.SetHeightOffset(GetTieDirection() ? 0 : H);
  SetFrameDirty(0);
}

int DCsvTie::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  MCSplitCurve::Draw(*this, dc, origin, layout, clip, m_clipX, GetTieType());
  return 128;
}

int DCsvTie::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  // The base class test acts as a coarse filter; only a hit on a single piece, with bit 1 set, is
  // checked against the curve itself.
  if (allPieces || !(result & 1)) return result;
  return MCSplitCurve::HitTest(*this, dc, layout, &point, nullptr, origin);
}

int DCsvTie::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (allPieces || !(result & 1) || !target) return result;
  return MCSplitCurve::HitTest(*this, dc, layout, nullptr, target, origin);
}

int DCsvTie::DrawInRect(CDC* dc, CRect* rect) {
  // Draws a sample across the middle of the rectangle by borrowing this object's own position and
  // the shared music font. With left 0, right 100 and a notehead width of 12, the ends lie at x 6
  // and 94.
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontColor(GetPermanentColor());
  font->SetFontHeight(AdjustForSmallFont(rect->top - rect->bottom));
  font->SelectFont(dc, 0);
  const int W = TieW(), y = (rect->top + rect->bottom) / 2;
  ResetSplitOffset();
  SetEndPoints(CPoint(rect->left + W / 2, y), CPoint(rect->right - W / 2, y));
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  // The sample has overwritten the real end points, so the tie is marked for a new layout.
  SetPositionDirty(1);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  return 1;
}
