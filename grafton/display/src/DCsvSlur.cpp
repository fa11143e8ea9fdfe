/*
 * Lays out, draws and hit-tests slurs as Bezier curves, one piece for each system that holds
 * slurred notes. Position gathers the slurred children and their measures, chooses the side and
 * the attachments, and stores the end points of each piece. UpdateFrame then derives the two inner
 * control points and the frame from those ends, and drawing and hit tests read the stored points.
 * The order matters: the side decides which chord note an end uses, and the ends must be stored
 * before the arcs. Grace note slurs branch off to PositionGrace, which always stores a single
 * piece.
 */
#include "grafton/DCsvSlur.h"

#include <algorithm>
#include <cstdlib>

#include "grafton/ACPosition.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvSlur, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

enum { kSlurChord = 12, kSlurGrace = 27, kSlurMeasure = 32, kSlurNote = 37 };

// Null elements and elements without display data of the wanted type both give null, so callers
// need only one check on the result.
DCsvBase* SlurDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
DCsvNotate* SlurNotateOf(ECBase* e) { return e ? dynamic_cast<DCsvNotate*>(e->GetData(2, 0)) : nullptr; }
int SlurH(BYTE size) { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(size); }
int SlurW(BYTE size) { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(size); }
int IsGraceElement(ECBase* e) { return e && e->GetEventId() == kSlurGrace; }

// A note at its measure's start takes the measure's time when that is
// later: a note's time can lie before its measure's.
void MeasureStartAtLeast(ECBase* element, MCTime& t) {
  DCsvNotate* data = SlurNotateOf(element);
  // Only an element at tick 0 is adjusted, and t can only move later, never earlier.
  if (!data || data->GetTickStart(1) != 0) return;
  ECBase* measure = element->GetAncestor(kSlurMeasure, -1);
  if (measure && measure->GetTime() && *measure->GetTime() > t) t = *measure->GetTime();
}

}  // namespace

// ---------------------------------------------------------------------------
// Curve pieces

void MCSplitCurve::UpdateArcs(DCsvSplit& item, int arc, int below) {
  MCPosition* record = item.GetPositionRecord();
  // Needs a record with four control points whose ends, 0 and 3, are already stored. Only points 1
  // and 2 are written here.
  if (!record || record->GetControlSize() != 4) return;
  const int h = SlurH(3);
  MCCurve curve;
  for (int piece = 0; piece < record->GetSplitSize(); ++piece) {
    const CPoint p0 = item.GetPosition(0, 0, 0, piece), p3 = item.GetPosition(0, 0, 3, piece);
    const int length = LineLength(p0.x, p0.y, p3.x, p3.y);
    int height = arc;
    // Pieces shorter than ten notehead heights are flattened in proportion to their length. With
    // arc 15, h 10 and length 50 the height is (750 + 50) / 100 = 8 instead of 15. The test on h
    // also keeps the divisor from being zero.
    if (h > 0 && length < 10 * h) {
      // Rounded to the nearest, as the halves of a product over a quotient.
      const long long num = (long long)arc * length, den = 10LL * h;
      height = (int)((num + (num >= 0 ? den / 2 : -den / 2)) / den);
    }
    // y grows upward, so a slur below its notes bulges by a negative height.
    if (below) height = -height;
    Buffer<CPoint, 4> points;
    curve.CalculateSimpleBezierCurve(p0, p3, height, points);
    record->SetPosition(points[1], 1, piece);
    record->SetPosition(points[2], 2, piece);
  }
}

void MCSplitCurve::Draw(DCsvSplit& item, CDC* dc, CPoint origin, BYTE layout, CRect* clip, int clipX, int dashed) {
  if (!dc) return;
  MCCurve curve;
  const int thickness = 2 * MCMusicFont::GetMusicFont()->GetStemWidth(3);
  const COLORREF color = item.GetColor(dc);
  for (int piece = 0; piece < item.GetSplitSize(); ++piece) {
    int saved = 0;
    // Only a split slur is clipped. Its first piece is cut at its own right end, and later pieces
    // begin at clipX, past the signs that open their system.
    if (clip && item.GetSplit()) {
      CRect r = *clip;
      if (piece == 0)
        r.right = item.GetPosition(layout, 0, 3, 0).x + origin.x;
      else
        r.left = clipX + origin.x;
      CPoint corners[2] = {r.TopLeft(), r.BottomRight()};
      // Clip regions are in device units, so the corners are converted first. Normalising is
      // needed because the mapping can turn top and bottom round.
      dc->LPtoDP(corners, 2);
      CRect device(corners[0], corners[1]);
      device.NormalizeRect();
      saved = dc->SaveDC();
      CRgn region;
      region.CreateRectRgnIndirect(&device);
      // The region is intersected with the clip already in the DC. Restoring the DC after each
      // piece keeps one piece's clip from cutting the next.
      dc->SelectClipRgn(&region, RGN_AND);
    }
    Buffer<CPoint, 4> points;
    // The points stay without the origin because DrawBezierCurve receives it separately; HitTest
    // below adds it to the points itself.
    for (int i = 0; i < 4; ++i) points[i] = item.GetPosition(layout, 1, i, piece);
    curve.DrawBezierCurve(dc, origin, points, thickness, color, (BYTE)(dashed ? 1 : 0));
    if (saved) dc->RestoreDC(saved);
  }
}

int MCSplitCurve::HitTest(DCsvSplit& item, CDC* dc, BYTE layout, const CPoint* point, CRect* rect, CPoint origin) {
  MCCurve curve;
  for (int piece = 0; piece < item.GetSplitSize(); ++piece) {
    Buffer<CPoint, 4> points;
    for (int i = 0; i < 4; ++i) points[i] = item.GetPosition(layout, 1, i, piece) + origin;
    // A non-null point selects the point test, otherwise the rectangle is tested. The first piece
    // hit ends the search with 1, and 2 means no piece was hit.
    if (point ? curve.HitTestCurve(dc, points, *point) : curve.HitTestCurve(dc, points, rect)) return 1;
  }
  return 2;
}

// ---------------------------------------------------------------------------
// Construction and archive

DCsvSlur::DCsvSlur() {
  for (int bit = 21; bit <= 27; ++bit) SetBit(bit, 0);
  // Four control points for each piece, which UpdateArcs requires.
  SetPositionRecord(new MCSplitPosition4);
}

// The default constructor runs first, so the position record exists before the assignment.
DCsvSlur::DCsvSlur(const DCsvSlur& other) : DCsvSlur() { *this = other; }

DCsvSlur::~DCsvSlur() = default;

DCsvSlur& DCsvSlur::operator=(const DCsvSlur& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  // These bits hold automatic choices together with their user flags, so a copied slur keeps what
  // the user fixed.
  for (int bit = 21; bit <= 27; ++bit) SetBit(bit, other.Bit(bit));
  m_arc = other.m_arc;
  return *this;
}

DCBase* DCsvSlur::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvSlur*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvSlur::Serialize(CArchive& ar) {
  DCsvSplit::Serialize(ar);
  if (ar.IsStoring()) {
    // The cast to WORD and back keeps negative arcs: -5 is stored as 65531 and read back as -5.
    ar << (WORD)m_arc;
    return;
  }
  // Archives of a version below 3 hold no arc value, so nothing may be read for them; the arc
  // becomes 15.
  if (ECPerformance::GetActiveVersion() >= 3) {
    WORD arc = 0;
    ar >> arc;
    m_arc = (short)arc;
  } else {
    m_arc = 15;
  }
}

void DCsvSlur::SetChoice(int bit, int value, int user) {
  // The bit after each choice records that the user made it. An automatic call leaves such a
  // choice alone, while a user call always writes the value and sets the flag. For the left end,
  // bit 24 holds the choice and bit 25 the flag.
  if (user != 1 && Bit(bit + 1)) return;
  SetBit(bit, value);
  SetBit(bit + 1, user == 1);
}

// ---------------------------------------------------------------------------
// Children

void DCsvSlur::FindSlurChildren(CTypedPtrList<MCEventList, ECBase*>& out) {
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    // Other kinds of children are passed over. Matches are appended in child order, and out is not
    // cleared first.
    if (id == kSlurNote || id == kSlurChord || id == kSlurGrace) out.AddTail(child);
  }
}

void DCsvSlur::FindSlurChildrenInSystem(CTypedPtrList<MCEventList, ECBase*>& out,
                                        CTypedPtrList<MCEventList, ECBase*>& system,
                                        CTypedPtrList<MCEventList, ECBase*>& children) {
  // Measure by measure, each child once, in the order of the system.
  CTypedPtrList<MCEventList, ECBase*> left;
  // Works on a copy of the list, so that taking out matched children leaves the caller's list
  // whole.
  left.AddTail(&children);
  for (POSITION m = system.GetHeadPosition(); m;) {
    ECBase* measure = system.GetNext(m);
    for (POSITION pos = left.GetHeadPosition(); pos;) {
      POSITION here = pos;
      // GetNext moves pos on before the node at here is removed, so the walk stays valid.
      ECBase* child = left.GetNext(pos);
      if (child->GetAncestor(kSlurMeasure, -1) != measure) continue;
      out.AddTail(child);
      left.RemoveAt(here);
    }
  }
}

// Picks the chord note that a slur end belongs to. A slur below takes the bottom note if the stem
// is up or the end sits at the notehead, otherwise the anchor note; a slur above mirrors this with
// the top note. The chord itself is returned if the note found has no owner. Side and end bits
// must be settled first.
ECBase* DCsvSlur::GetNoteFromChord(ECBase* chord, int left) {
  auto* data = chord ? dynamic_cast<DCsvChord*>(chord->GetData(2, 0)) : nullptr;
  if (!data) return nullptr;
  const int down = data->GetStemDirection();
  const int atHead = Bit(left ? 24 : 26);
  DCsvNote* note;
  if (GetSlurDirection())
    note = (!down || atHead) ? data->GetBottomNote(1) : data->GetAnchorNote(1);
  else
    note = (down || atHead) ? data->GetTopNote(1) : data->GetAnchorNote(1);
  return note && note->GetOwner() ? note->GetOwner() : chord;
}

ECBase* DCsvSlur::FindFirstSlurChild(CTypedPtrList<MCEventList, ECBase*>& list) {
  if (list.IsEmpty()) return nullptr;
  ECBase* e = list.GetHead();
  // A note inside a chord is exchanged for the chord note on the slur's side. An element without a
  // chord parent is used as it is.
  ECBase* chord = FindChordParent(e);
  return chord ? GetNoteFromChord(chord, 1) : e;
}

ECBase* DCsvSlur::FindLastSlurChild(CTypedPtrList<MCEventList, ECBase*>& list) {
  if (list.IsEmpty()) return nullptr;
  ECBase* e = list.GetTail();
  ECBase* chord = FindChordParent(e);
  return chord ? GetNoteFromChord(chord, 0) : e;
}

// ---------------------------------------------------------------------------
// Side and attachments

void DCsvSlur::CalculateNoteheadAttend(CTypedPtrList<MCEventList, ECBase*>& list, int pair, int graceAtEnd) {
  if (list.IsEmpty()) return;
  ECBase* first = list.GetHead();
  ECBase* last = list.GetTail();
  // Two elements joined as a pair get both ends at the noteheads, unless they share the same
  // ancestor of kind 7; then both settings stay as they were.
  if (pair && list.GetCount() == 2) {
    ECBase* b1 = first->GetAncestor(7, 3);
    ECBase* b2 = last->GetAncestor(7, 3);
    if (b1 && b1 == b2) return;
    SetLeftEndAtNotehead(1, 0);
    SetRightEndAtNotehead(1, 0);
    return;
  }
  DCsvNotate* f = SlurNotateOf(first);
  DCsvNotate* l = SlurNotateOf(last);
  if (!f || !l) return;
  // An end goes to the notehead when the stem points away from the slur, and to the stem end
  // otherwise. For a slur above, a first note with its stem down attaches at the head and a last
  // note with its stem up attaches at the stem.
  if (!GetSlurDirection()) {
    SetLeftEndAtNotehead(f->GetStemDirection() == 1, 0);
    SetRightEndAtNotehead(l->GetStemDirection() == 1, 0);
  } else {
    SetLeftEndAtNotehead(f->GetStemDirection() == 0, 0);
    // With graceAtEnd a slur below ends at the notehead whatever the stem does.
    SetRightEndAtNotehead(l->GetStemDirection() == 0 || graceAtEnd == 1, 0);
  }
}

// The first rule that applies wins: the user's side, a leading grace note on staff type 3,
// measures with several voices, any grace note, and last the stems. Each rule also sets the
// attachments, since they depend on the side just chosen.
void DCsvSlur::CalculateSlurDirection(CTypedPtrList<MCEventList, ECBase*>& children, ECStaff* staff,
                                      CTypedPtrList<MCEventList, ECBase*>& measures) {
  if (children.IsEmpty()) return;
  ECBase* firstChild = children.GetHead();
  const int graceFirst = IsGraceElement(firstChild);
  // The user's side stays, and only the attachments are worked out again.
  if (IsSlurDirectionUser()) {
    CalculateNoteheadAttend(children, graceFirst, 0);
    return;
  }
  const int v = firstChild->GetVoice();
  if (staff && staff->GetStaffType() == 3 && graceFirst) {
    SetSlurDirection(1, 0);
    CalculateNoteheadAttend(children, 0, 1);
    return;
  }
  int multi = 0, below = 0;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    // A measure without display data ends the whole calculation and leaves side and attachments
    // unchanged.
    auto* m = dynamic_cast<DCsvMeasure*>(SlurDataOf(measures.GetNext(pos)));
    if (!m) return;
    if (m->IsSingleVoice(v >= 4)) continue;
    multi = 1;
    // With several voices the slur goes to the voice's own side: odd voices below, even ones
    // above. One such measure is enough; voice 1 gives below and voice 2 above, even if the other
    // measures hold a single voice.
    if (v & 1) {
      below = 1;
      break;
    }
  }
  if (multi) {
    SetSlurDirection(below, 0);
    CalculateNoteheadAttend(children, 1, graceFirst);
    return;
  }
  int reference = -1, mixed = 0;
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    ECBase* child = children.GetNext(pos);
    if (IsGraceElement(child)) {
      SetSlurDirection(1, 0);
      CalculateNoteheadAttend(children, 0, 1);
      return;
    }
    DCsvNotate* data = SlurNotateOf(child);
    if (!data) continue;
    const int stem = data->GetStemDirection();
    // The first stem found is the reference, and -1 means none has been seen yet.
    if (reference < 0)
      reference = stem;
    else if (stem != reference)
      mixed = 1;
  }
  // Mixed stems put the slur above. Stems that are all up (0) put it below, and all down put it
  // above, on the notehead side. Without any stem the side is left alone.
  if (mixed)
    SetSlurDirection(0, 0);
  else if (reference >= 0)
    SetSlurDirection(reference == 0, 0);
  CalculateNoteheadAttend(children, graceFirst, 0);
}

// Returns how far the most extreme note stands out beyond the ends, which PositionSlurEnds adds to
// both. Above, ends at 10 and 14 with an extreme of 30 give 30 - 14 = 16. Below, ends at -10 and
// -14 with an extreme of -30 give -16. Anything that lacks display data gives 0.
int DCsvSlur::GetYAdjust(CTypedPtrList<MCEventList, ECBase*>& list, BYTE layout) {
  ECBase* first = FindFirstSlurChild(list);
  ECBase* last = FindLastSlurChild(list);
  DCsvNotate* f = SlurNotateOf(first);
  DCsvNotate* l = SlurNotateOf(last);
  if (!f || !l) return 0;
  const int below = GetSlurDirection();
  MCPitchUtils utils;
  ECBase* extreme = utils.GetExtreme(list, 1, below, 0);
  if (!extreme) return 0;
  // A chord is reduced to one note. At either end of the list it is the same note the slur end
  // uses, so an extreme that is itself an end is measured alike on both sides of the subtraction;
  // in between it is the anchor note.
  if (ECBase* chord = extreme->GetEventId() == kSlurChord ? extreme : nullptr) {
    if (chord == list.GetHead())
      extreme = GetNoteFromChord(chord, 1);
    else if (chord == list.GetTail())
      extreme = GetNoteFromChord(chord, 0);
    else if (auto* c = dynamic_cast<DCsvChord*>(SlurDataOf(chord)))
      extreme = c->GetAnchorNote(1) ? c->GetAnchorNote(1)->GetOwner() : nullptr;
  }
  DCsvNotate* e = SlurNotateOf(extreme);
  if (!e) return 0;
  // Above: the stem end of an up stem, else the notehead; below the other
  // way round.
  auto height = [&](DCsvNotate* n) -> short {
    const int toward = below ? n->GetStemDirection() == 1 : n->GetStemDirection() == 0;
    return (short)(toward && n->HasStem() ? n->GetStemPosition(layout).y : n->GetY(0, 0, 0, 0));
  };
  short fy = height(f), ly = height(l), ey = height(e);
  // A grace note's y is counted from the last note, so that note's y is added before heights are
  // compared.
  if (IsGraceElement(list.GetHead())) fy = (short)(fy + l->GetY(0, 0, 0, 0));
  if (IsGraceElement(extreme)) ey = (short)(ey + l->GetY(0, 0, 0, 0));
  return below ? ey - std::min(fy, ly) : ey - std::max(fy, ly);
}

// Adds the attachment offsets to start and end, which must arrive holding the base positions. In
// continuation, bit 1 marks a piece that comes from the previous system and bit 2 one that goes on
// to the next; such ends ignore the notehead settings and follow the stems alone.
void DCsvSlur::PositionSlurEnds(BYTE layout, CPoint& start, CPoint& end, DCsvNotate* first, DCsvNotate* last,
                                short lift, BYTE continuation) {
  if (!first || !last) return;
  // C scales the gap between note and slur in fractions of a notehead height. With C at 2 and a
  // height of 10 the gap is 5 at a notehead, and 2 where the divisor is 8.
  const int C = MCEngraverSettings::GetEngraverSettings().GetSlurConnection();
  const int g = IsGraceElement(first->GetOwner());
  const int H = SlurH(3), W = SlurW(3);
  // A leading grace note uses the small notehead size for the start only; the end is always
  // measured at full size.
  const int hs = g ? SlurH(1) : H, ws = g ? SlurW(1) : W, half = ws / 2;
  const int fDown = first->GetStemDirection() == 1, lDown = last->GetStemDirection() == 1;
  const CPoint fHead = first->GetPosition(layout, 1, 0, 0), lHead = last->GetPosition(layout, 1, 0, 0);
  const CPoint fStem = first->GetStemPosition(layout), lStem = last->GetStemPosition(layout);
  if (GetSlurDirection()) {
    if (continuation & 1)
      start += fDown ? fStem + CPoint(-half, -C * hs / 8) : fHead + CPoint(half, -C * hs / 4);
    else if (IsLeftEndAtNotehead())
      start += fHead + CPoint(half, -C * hs / 4);
    else
      start += fStem + CPoint(fDown ? half : -half, -C * hs / 8);
    if (continuation & 2)
      end += lDown ? (g ? lHead : lStem) + CPoint(-H / 2, -C * H / 4) : lHead + CPoint(W / 2, -C * H / 4);
    else if (IsRightEndAtNotehead())
      end += lHead + CPoint(lDown ? -W / 2 : W / 2, -C * H / 4);
    else
      end += lStem + CPoint(-H / 2, -C * H / 4);
  } else {
    // Above, y offsets are added instead of subtracted. A start at the head of a note with its
    // stem up moves one and a half widths right instead of half a width, which takes it past the
    // stem: 18 instead of 6 for a width of 12.
    if (continuation & 1)
      start += fDown ? fHead + CPoint(half, C * hs / 4) : fStem + CPoint(half, C * hs / 8);
    else if (IsLeftEndAtNotehead())
      start += fHead + CPoint(fDown ? half : ws * 3 / 2, C * hs / 4);
    else
      start += fStem + CPoint(fDown ? -half : half, C * hs / 8);
    if (continuation & 2)
      end += lDown ? lHead + CPoint(W / 2, C * H / 4) : lStem + CPoint(-W / 2, C * H / 8);
    else if (IsRightEndAtNotehead())
      end += lHead + CPoint(W / 2, C * H / 4);
    else
      end += lStem + CPoint(lDown ? half : -half, C * H / 8);
  }
  // Both ends get the same lift, so the slope between them is kept.
  start.y += lift;
  end.y += lift;
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvSlur::PositionGrace(ECConductor*, ECStaff*, ECMeasure* measure, CTypedPtrList<MCEventList, ECBase*>& list,
                            BYTE layout) {
  if (list.IsEmpty()) return 0;
  const int lift = GetYAdjust(list, layout);
  DCsvNotate* f = SlurNotateOf(list.GetHead());
  DCsvNotate* l = SlurNotateOf(list.GetTail());
  DCsvBase* m = SlurDataOf(measure);
  if (!f || !l || !m) return 0;
  const CPoint M = m->GetPosition(0, 0, 0, 0);
  // The grace note's own position counts from the note it leads to, so the start begins at that
  // note. With the measure at 100, the note at 40 and the grace note at -15, the grace head lies
  // at x 125 and the end's head at 140.
  CPoint start = M + l->GetPosition(0, 0, 0, 0), end = M;
  PositionSlurEnds(layout, start, end, f, l, (short)lift, 0);
  const int before = GetSplitSize();
  AddSplitOffset(start, end, 0);
  // Pieces left from an earlier split layout are dropped.
  if (before > 1) m_pPosition->SetSplitSize(1);
  // UpdateFrame returns at once while the position is dirty or the frame is clean, so both flags
  // must be set before the call.
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

int DCsvSlur::Position(ECBase* root, ECStaff* staff, ECMeasure*, ECBase*, BYTE layout) {
  // The check on kind 15 is what the static cast to ECConductor further down relies on.
  if (!root || root->GetEventId() != 15 || !m_pPosition) return 0;
  ResetSplitOffset();
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  const int track = conductor->GetTrackNumber(1, staff);
  CTypedPtrList<MCEventList, ECBase*> children;
  FindSlurChildren(children);
  // A slur needs two ends; with fewer children nothing is placed.
  if (children.GetCount() < 2) return 0;
  ECBase* firstChild = children.GetHead();
  ECBase* lastChild = children.GetTail();
  if (!firstChild->GetTime() || !lastChild->GetTime()) return 0;
  MCTime startTime = *firstChild->GetTime(), endTime = *lastChild->GetTime();
  // A slur led by a grace note is looked up at the time of its last child, which leads to a single
  // measure.
  if (IsGraceElement(firstChild)) startTime = endTime;
  if (!SlurDataOf(firstChild) || !SlurDataOf(lastChild)) return 0;
  MeasureStartAtLeast(firstChild, startTime);
  // Moving the start to its measure can take it past the end, so the end is raised to keep the
  // range in order.
  if (startTime > endTime) endTime = startTime;
  MeasureStartAtLeast(lastChild, endTime);

  CTypedPtrList<MCEventList, ECBase*> measures;
  if (startTime != endTime) {
    conductor->GetMeasures(track, startTime, endTime, measures);
    // A last note on the first tick of a measure lies in the measure that begins exactly at
    // endTime. That measure is added if the range did not already finish with it.
    ECMeasure* atEnd = conductor->GetMeasure(track, endTime, 0, 1);
    if (atEnd && atEnd->GetTime() && *atEnd->GetTime() == endTime &&
        (measures.IsEmpty() || measures.GetTail() != atEnd))
      measures.AddTail(atEnd);
  } else {
    ECMeasure* at = conductor->GetMeasure(track, startTime, 0, 1);
    if (!at) return 0;
    measures.AddTail(at);
  }
  if (measures.IsEmpty()) return 0;
  // Measures are placed before the notes, and both before the side is chosen. FindFirstSlurChild
  // and FindLastSlurChild come after that, because the chord note they return depends on side and
  // attachments.
  PositionChildren(layout, measures, conductor, staff, nullptr);
  PositionChildren(layout, children, conductor, staff, nullptr);
  CalculateSlurDirection(children, staff, measures);
  ECBase* first = FindFirstSlurChild(children);
  ECBase* last = FindLastSlurChild(children);
  auto* firstMeasure = static_cast<ECMeasure*>(measures.GetHead());
  if (IsGraceElement(first)) return PositionGrace(conductor, staff, firstMeasure, children, layout);
  if (IsGraceElement(last)) {
    // The last grace note and the note it leads to.
    CTypedPtrList<MCEventList, ECBase*> pair;
    ECBase* grace = nullptr;
    for (POSITION pos = children.GetTailPosition(); pos && !grace;) {
      // The backward walk finds the last grace note, the forward one the first child that is a
      // plain note rather than a chord. Without both, nothing is placed.
      ECBase* e = children.GetPrev(pos);
      if (IsGraceElement(e)) grace = e;
    }
    ECBase* note = nullptr;
    for (POSITION pos = children.GetHeadPosition(); pos && !note;) {
      ECBase* e = children.GetNext(pos);
      if (e->GetEventId() == kSlurNote) note = e;
    }
    if (!grace || !note) return 0;
    pair.AddTail(grace);
    pair.AddTail(note);
    return PositionGrace(conductor, staff, firstMeasure, pair, layout);
  }

  const int before = GetSplitSize();
  int stored = 0;
  if (IsSplit(measures)) {
    SetSplit(1);
    ECBase* lastSystemStart = nullptr;
    POSITION pos = measures.GetHeadPosition();
    // Each pass takes the measures of one system off the list and stores at most one piece for
    // them.
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint S, E;
      GetSystemEndPoints(run, S, E);
      lastSystemStart = run.GetHead();
      CTypedPtrList<MCEventList, ECBase*> sys;
      FindSlurChildrenInSystem(sys, run, children);
      // A system without slurred notes takes no piece and does not advance stored, so the pieces
      // are numbered without gaps.
      if (sys.IsEmpty()) continue;
      const int lift = GetYAdjust(sys, layout);
      DCsvNotate* f = SlurNotateOf(FindFirstSlurChild(sys));
      DCsvNotate* l = SlurNotateOf(FindLastSlurChild(sys));
      DCsvBase* m0 = SlurDataOf(run.GetHead());
      DCsvBase* m1 = SlurDataOf(run.GetTail());
      if (!f || !l || !m0 || !m1) return 0;
      CPoint start = m0->GetPosition(0, 0, 0, 0), end = m1->GetPosition(0, 0, 0, 0);
      // A null pos means that this is the last system. A slur over three systems, each holding
      // slurred notes, gets 2, 3 and 1.
      const BYTE continuation = stored == 0 ? 2 : pos ? 3 : 1;
      PositionSlurEnds(layout, start, end, f, l, (short)lift, continuation);
      // At a break, x comes from the edge of the system and y from the nearest slurred note. Only
      // the start of the first piece and the end of the last keep their note's x.
      if (stored == 0)
        AddSplitOffset(start, CPoint(E.x, end.y), stored);
      else if (pos)
        AddSplitOffset(CPoint(S.x, start.y), CPoint(E.x, end.y), stored);
      else
        AddSplitOffset(CPoint(S.x, start.y), end, stored);
      ++stored;
    }
    // Pieces after the first start after the clef, key and meter of their
    // system.
    ECMeasure* column = lastSystemStart && lastSystemStart->GetTime()
                            ? conductor->GetMeasure(0, *lastSystemStart->GetTime(), 0, 1)
                            : nullptr;
    auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
    // Later pieces are clipped from one and a half notehead widths left of the prolog's end: a
    // width of 12 leaves 18 units of room.
    if (columnData) SetClipX(columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetPrologX(4) - SlurW(3) * 3 / 2);
  } else {
    const int lift = GetYAdjust(children, layout);
    DCsvNotate* f = SlurNotateOf(first);
    DCsvNotate* l = SlurNotateOf(last);
    DCsvBase* m0 = SlurDataOf(measures.GetHead());
    DCsvBase* m1 = SlurDataOf(measures.GetTail());
    if (!f || !l || !m0 || !m1) return 0;
    // The positions of both end notes are read just below, so a note that is still dirty is placed
    // now. Its flag is cleared only if the placement reports 1.
    if (f->PositionDirty() &&
        ACPosition::PlaceNow(f, conductor, staff, static_cast<ECMeasure*>(measures.GetHead()), nullptr, layout) == 1)
      f->SetPositionDirty(0);
    if (l->PositionDirty() &&
        ACPosition::PlaceNow(l, conductor, staff, static_cast<ECMeasure*>(measures.GetTail()), nullptr, layout) == 1)
      l->SetPositionDirty(0);
    CPoint start = m0->GetPosition(0, 0, 0, 0), end = m1->GetPosition(0, 0, 0, 0);
    PositionSlurEnds(layout, start, end, f, l, (short)lift, 0);
    AddSplitOffset(start, end, 0);
    stored = 1;
  }
  // No system held a slurred note: nothing to place.
  if (stored == 0) return 0;
  // If the last layout had three pieces and this one has two, the third would still be drawn
  // unless the record is cut.
  if (before > stored) m_pPosition->SetSplitSize(stored);
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame, drawing, hit tests

void DCsvSlur::UpdateFrame(CDC*, BYTE layout) {
  // Runs only with valid positions and an outdated frame, and with at least one piece to read.
  if (PositionDirty() || !FrameDirty() || GetSplitSize() == 0) return;
  // The arc is in whole tenths of a notehead height, with the division done first: arc 15 and a
  // height of 23 give 15 * 2 = 30.
  const int arc = m_arc * (SlurH(3) / 10);
  const int below = GetSlurDirection();
  MCSplitCurve::UpdateArcs(*this, arc, below);
  const CPoint p0 = GetPosition(layout, 1, 0, 0), p3 = GetPosition(layout, 1, 3, 0);
  const int d = std::abs(p3.y - p0.y);
  // The frame stores no width because GetFrame takes the horizontal extent from the end points of
  // each piece.
  m_frame.SetWidth(0);
  m_frame.SetHeight(d + arc);
  // The offset leads from the start point up to the frame's top. With the start at 0, the end at
  // 20 and an arc of 30 the height is 50: below, the offset of 20 gives a frame from 20 down to
  // -30; above, the offset of 50 gives one from 50 down to 0.
  if (below)
    m_frame.SetHeightOffset(p0.y < p3.y ? d : 0);
  else
    m_frame.SetHeightOffset(p3.y < p0.y ? arc : d + arc);
  SetFrameDirty(0);
}

int DCsvSlur::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  MCSplitCurve::Draw(*this, dc, origin, layout, clip, m_clipX, GetSlurType());
  return 128;
}

int DCsvSlur::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  // The frame test comes first, and only a hit there is checked against the curve itself. With
  // allPieces the frame result is final.
  if (allPieces || !(result & 1)) return result;
  return MCSplitCurve::HitTest(*this, dc, layout, &point, nullptr, origin);
}

int DCsvSlur::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (allPieces || !(result & 1) || !target) return result;
  return MCSplitCurve::HitTest(*this, dc, layout, nullptr, target, origin);
}

int DCsvSlur::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The music font is shared, so its settings are saved here and put back at the end.
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForLargeFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  const int H = SlurH(3), W = SlurW(3);
  ResetSplitOffset();
  // The sample slur is set in from the rectangle, whose top is the larger y. For 0 to 100 across
  // and 0 to 60 up, with W 12 and H 10, it runs from (12, 20) to (88, 40).
  SetEndPoints(CPoint(rect->left + W, rect->bottom + 2 * H), CPoint(rect->right - W, rect->top - 2 * H));
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  // The sample has overwritten the real end points, so the position is marked dirty for the next
  // layout to restore them.
  SetPositionDirty(1);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  return 1;
}
