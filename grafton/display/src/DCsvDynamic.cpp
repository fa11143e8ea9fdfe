/*
 * Places, measures, draws and hit-tests dynamic marks in three shapes: a single glyph, a text with
 * a dotted line, and a hairpin. The type is read from the owner when needed and decides how many
 * control points the position record holds, so the record is replaced when the owner or the kind
 * of type changes. Position stores the end points, with one piece per system for a split mark, and
 * UpdateFrame derives the hairpin's opening from them. Draw and HitTest build on those points, so
 * positioning has to come first.
 */
#include "grafton/DCsvDynamic.h"

#include <algorithm>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DrawLine.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvDynamic, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

// Staff distances held by the system are counts of this height; the code below multiplies them by
// it.
int DynamicSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Bits 4-14 of the voice/track word; 2047 unassigned.
int DynamicTrackOf(ECBase* element) {
  MCVoiceTrack* word = element ? element->GetVoiceTrack() : nullptr;
  if (!word || word->IsConverted()) return 2047;
  // For example 0x35 gives track 3. A field with all eleven bits set is 2047 and so reads as
  // unassigned too.
  return (word->GetValue() >> 4) & 0x7FF;
}

DCsvBase* DynamicDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// Control points a type's record holds: 2 gradual, 4 hairpin, 1 single.
int DynamicPointsFor(int type) { return DCsvDynamic::IsGradual(type) ? 2 : DCsvDynamic::IsHairpin(type) ? 4 : 1; }

// Every call here passes the result straight to SetPositionRecord; nothing in this code deletes
// it.
MCPosition* NewDynamicRecord(int points) {
  if (points == 2) return new MCSplitPosition2;
  if (points == 4) return new MCSplitPosition4;
  return new MCPosition;
}

}  // namespace

DCsvDynamic::DCsvDynamic() {
  SetDisplayDashedLine(1);
  SetBit(22, 0);
  // No owner is known yet, so the record is the plain one-point kind until SetOwner chooses again.
  SetPositionRecord(new MCPosition);
}

DCsvDynamic::DCsvDynamic(const DCsvDynamic& other) : DCsvDynamic() { *this = other; }

DCsvDynamic::~DCsvDynamic() = default;

DCsvDynamic& DCsvDynamic::operator=(const DCsvDynamic& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  m_location = other.m_location;
  SetBit(21, other.Bit(21));
  SetBit(22, other.Bit(22));
  return *this;
}

// A source of another class can still give its shared data through DCsvSplit::Copy.
DCBase* DCsvDynamic::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvDynamic*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

// Without a dynamic as owner the type is 16, for which GetFontFromType gives no glyph.
BYTE DCsvDynamic::GetType() {
  ECDynamic* dynamic = dynamic_cast<ECDynamic*>(m_pOwner);
  return dynamic ? dynamic->GetDynamicType() : 16;
}

CString DCsvDynamic::GetExpression(int) {
  ECDynamic* dynamic = dynamic_cast<ECDynamic*>(m_pOwner);
  return dynamic ? dynamic->GetText() : CString();
}

UINT DCsvDynamic::GetFontFromType() {
  static const UINT kGlyphs[11] = {175, 184, 185, 112, 80, 70, 102, 196, 236, 235, 234};
  const BYTE type = GetType();
  // Types above 10 lie outside the table and give 0.
  return type <= 10 ? kGlyphs[type] : 0;
}

// ---------------------------------------------------------------------------
// Archive and record kind

void DCsvDynamic::Serialize(CArchive& ar) {
  DCsvSplit::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_location;
    return;
  }
  // The location is read right after the base data, where the storing branch wrote it.
  ar >> m_location;
  if (ECPerformance::GetActiveVersion() < 3 && IsGradual(GetType())) SetDisplayDashedLine(1);
}

void DCsvDynamic::PostSerialize(CArchive& ar) {
  DCsvSplit::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  const BYTE type = GetType();
  // The owner may be attached only after reading: the dotted line again.
  if (IsGradual(type)) SetDisplayDashedLine(1);
  // The fresh record holds none of the points that were read, so the mark has to be positioned
  // again before it is drawn.
  if (IsGradual(type) || IsHairpin(type)) SetPositionRecord(NewDynamicRecord(DynamicPointsFor(type)));
}

// With always set, the record is replaced whatever it holds; otherwise it stays when its point
// count and kind still fit. A hairpin turned into a gradual mark has 4 points where 2 are needed,
// so it gets a new record and loses its old points.
void DCsvDynamic::ReplaceRecord(int always) {
  const int points = DynamicPointsFor(GetType());
  if (!always && m_pPosition && m_pPosition->GetControlSize() == points) {
    // A plain record is one of ids 0 and 1 (not a measure's two-point kind).
    const BYTE id = m_pPosition->GetPositionID();
    if (points != 1 || id <= 1) return;
  }
  SetPositionRecord(NewDynamicRecord(points));
}

void DCsvDynamic::SetOwner(ECBase* owner) {
  DCsvSplit::SetOwner(owner);
  // The type comes from the owner, so a new owner means a new record; clearing the owner keeps the
  // present one.
  if (owner) ReplaceRecord(1);
}

void DCsvDynamic::SetLocation(BYTE location, int user) {
  // An automatic choice does not override one made by the user. A call with user 1 gets through
  // and sets bit 22.
  if (IsLocationUser() && user != 1) return;
  m_location = location;
  SetBit(22, user == 1);
}

// ---------------------------------------------------------------------------
// Hairpin widths and end offsets

int DCsvDynamic::GetHairpinWidth(BYTE layout, int piece, BYTE) {
  if (!IsHairpin(GetType())) return 0;
  // Control point 2 carries half the width as its y offset. Because the setter divides by 2, an
  // odd width of 25 is stored as 12 and read back as 24.
  return 2 * GetOffset(layout, 2, piece).y;
}

void DCsvDynamic::SetHairpinWidth(BYTE layout, int width, int piece, BYTE) {
  SetOffset(0, width / 2, layout, 2, piece);
}

int DCsvDynamic::GetHairpinEndYOffset(BYTE layout, int piece, BYTE point) {
  if (!IsHairpin(GetType())) return 0;
  return GetOffset(layout, point, piece).y;
}

void DCsvDynamic::SetHairpinEndYOffset(BYTE layout, int y, int piece, BYTE point) {
  SetOffset(0, y, layout, point, piece);
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvDynamic::GetDynamicYAdjust(ECConductor* conductor, ECStaff* staff, ECMeasure* staffMeasure) {
  if (!conductor || !staff || !staffMeasure || !m_pOwner || !m_pOwner->GetTime()) return 0;
  ECTrack* conductorStaff = conductor->GetTrack(1, 0, 0);
  auto* staffData = conductorStaff ? dynamic_cast<DCsvConductorStaff*>(conductorStaff->GetData(2, 0)) : nullptr;
  MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  // The system is looked up by the mark's own start time, whichever measure was passed in, so
  // later pieces take the staff distances of the first system.
  MCTime time = *m_pOwner->GetTime();
  MCPage* page = layout ? layout->GetPage(time, nullptr) : nullptr;
  MCSystem* system = page ? page->GetSystem(time, nullptr) : nullptr;
  auto* measureData = dynamic_cast<DCsvMeasure*>(staffMeasure->GetData(2, 0));
  const int track = conductor->GetTrackNumber(1, staff);
  // Track numbers start at 1 while the system counts from 0, hence the track - 1 below.
  if (!system || !measureData || track < 1) return 0;
  const int h = DynamicSpace();
  const int staffType = staff->GetStaffType();
  // These two staff types ask for a place of their own, which SetLocation ignores once the user
  // has chosen.
  if (staffType == 6) SetLocation(kAbove, 0);
  if (staffType == 1) SetLocation(kBetween, 0);
  if (m_location == kAbove) return h * system->GetAboveStaffDelta(track - 1);
  // Between the staves is half the height down: -100 for a height of 200.
  if (m_location == kBetween && staffType == 1) return -(measureData->GetHeight() / 2);
  // What is left, including a between place on another staff type, becomes below. The assignment
  // bypasses SetLocation, so the user bit does not change. With h 10, a delta of 5 and a height of
  // 40 the result is -90.
  m_location = kBelow;
  return -h * system->GetBelowStaffDelta(track - 1) - measureData->GetHeight();
}

CPoint DCsvDynamic::GetDynamicPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime time) {
  if (!conductor) return CPoint(0, 0);
  ECMeasure* column = nullptr;
  ECMeasure* staffMeasure = nullptr;
  const MCTime end = conductor->GetMaxMeasureEndTime();
  // A time at or past the end of the score uses the last measure and is pulled back to the end.
  if (time >= end) {
    column = conductor->GetMeasure(0, conductor->GetMaxMeasureNumber());
    if (column && column->GetTime()) staffMeasure = conductor->GetMeasure(track, *column->GetTime(), 0, 1);
    time = end;
  } else {
    column = conductor->GetMeasure(0, time, 0, 1);
    staffMeasure = conductor->GetMeasure(track, time, 0, 1);
  }
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  DCsvBase* measureData = DynamicDataOf(staffMeasure);
  if (!columnData || !measureData || !column->GetTime()) return CPoint(0, 0);
  // Ticks count from the column's start: a time one quarter later gives 256.
  const int ticks = (int)(time.GetTicks(256) - column->GetTime()->GetTicks(256));
  const int x = columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000);
  const int y = measureData->GetY(0, 0, 0, 0) + GetDynamicYAdjust(conductor, staff, staffMeasure);
  return CPoint(x, y);
}

// Returns 1 once the mark is placed and 0 when the staff, the owner's time or the measure cannot
// be found. Single marks get one point; range marks get one piece for each system they cross, up
// to kMaxPieces.
int DCsvDynamic::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  // A type changed since the owner was set needs a record of its own kind.
  ReplaceRecord(0);
  ResetSplitOffset();
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  // The static_cast below depends on the event id 15 test.
  if (!staff || !root || root->GetEventId() != 15 || !m_pOwner || !m_pOwner->GetTime()) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  int track = DynamicTrackOf(staff);
  if (track == 2047) track = conductor->GetTrackNumber(1, staff);
  const MCTime start = *m_pOwner->GetTime();
  if (!measure) measure = conductor->GetMeasure(track, start, 0, 1);
  // A mark at or after the score's end belongs to the last measure.
  if (!measure && start >= conductor->GetMaxMeasureEndTime())
    measure = conductor->GetMeasure(track, conductor->GetMaxMeasureNumber());
  if (!measure) return 0;
  const BYTE type = GetType();
  if (!IsRange()) {
    DCsvBase* measureData = DynamicDataOf(measure);
    if (!measureData) return 0;
    // The mark's y is taken from the measure, so a measure that is not placed yet must be
    // positioned first.
    if (measureData->PositionDirty()) measureData->Position(conductor, staff, measure, nullptr, layout);
    SetPosition(GetDynamicPosition(conductor, staff, track, start), 0, 0);
    SetFrameDirty(1);
    UpdateFrame(nullptr, layout);
    return 1;
  }
  const int before = GetSplitSize();
  MCTime end = start;
  // A mark without a duration ends where it starts.
  if (MCTime* duration = m_pOwner->GetDuration()) end += *duration;
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, start, end, measures);
  PositionChildren(layout, measures, conductor, staff, measure);
  int stored = 0;
  if (IsSplit(measures)) {
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint p1, p2;
      GetSystemEndPoints(run, p1, p2);
      CPoint from, to;
      // Over three systems the first piece runs from the mark's start to the system's end, the
      // second across its whole system, and the third from its system's left to the mark's end.
      if (stored == 0) {
        from = GetDynamicPosition(conductor, staff, track, start);
        to = CPoint(p2.x, from.y);
      } else if (pos && stored < kMaxPieces - 1) {
        auto* first = dynamic_cast<ECMeasure*>(run.GetHead());
        const int adjust = GetDynamicYAdjust(conductor, staff, first);
        from = p1 + CPoint(0, adjust);
        to = p2 + CPoint(0, adjust);
      } else {
        // Reached for the last system, or for the last free piece when the mark crosses more
        // systems than kMaxPieces.
        const CPoint e = GetDynamicPosition(conductor, staff, track, end);
        from = CPoint(p1.x, e.y);
        to = e;
      }
      AddSplitOffset(from, to, stored++);
    }
  } else {
    const CPoint from = GetDynamicPosition(conductor, staff, track, start);
    CPoint to = GetDynamicPosition(conductor, staff, track, end);
    // A mark ending on the barline that closes its system ends at that
    // system's end, not at the next system's start.
    ECMeasure* after = measures.IsEmpty() ? nullptr : conductor->GetMeasure(track, end, 0, 1);
    DCsvBase* afterData = after && !measures.Find(after) ? DynamicDataOf(after) : nullptr;
    DCsvBase* lastData = measures.IsEmpty() ? nullptr : DynamicDataOf(measures.GetTail());
    // Two y values more than 20 apart count as different systems: 1000 against 700 moves the end
    // back to the right edge, 1000 against 990 does not.
    if (afterData && lastData && std::abs(afterData->GetY(0, 0, 0, 0) - lastData->GetY(0, 0, 0, 0)) > 20) {
      CPoint p1, p2;
      GetSystemEndPoints(measures, p1, p2);
      to = CPoint(p2.x, from.y);
    }
    AddSplitOffset(from, to, 0);
    stored = 1;
  }
  // New pieces take over the width of the last old one: going from 1 piece to 3 gives pieces 1 and
  // 2 the width of piece 0. When there are fewer pieces, the record is cut to the new count.
  if (before < stored && IsHairpin(type) && before >= 1) {
    const int width = GetHairpinWidth(layout, before - 1);
    for (int piece = before; piece < stored; ++piece) SetHairpinWidth(layout, width, piece);
  } else if (before > stored && m_pPosition) {
    m_pPosition->SetSplitSize(stored);
  }
  SetFrameDirty(1);
  // Runs without a device context: hairpin points need none, while a gradual text keeps its last
  // measured size.
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvDynamic::UpdateFrame(CDC* dc, BYTE layout) {
  if (!FrameDirty()) return;
  const BYTE type = GetType();
  if (!IsRange()) {
    DCsvSplit::UpdateFrame(FrameDC(dc), layout);
    SetFrameDirty(0);
    return;
  }
  const int h = DynamicSpace();
  if (IsHairpin(type)) {
    const int pieces = GetSplitSize();
    // With no piece there is nothing to measure; the frame stays dirty and is tried again later.
    if (pieces == 0) return;
    for (int piece = 0; piece < pieces; ++piece) {
      int w = GetHairpinWidth(layout, piece);
      // A width of 0 counts as not set and is filled from the engraver's wedge height: 8 with h 10
      // gives 80 / 4 = 20, halved to 10.
      if (w == 0) {
        w = (MCEngraverSettings::GetEngraverSettings().GetWedgeHeight() * h / 4) / 2;
        SetHairpinWidth(layout, w, piece);
      }
      const CPoint s = GetPosition(layout, 1, 0, piece);
      const CPoint e = GetPosition(layout, 1, 3, piece);
      CPoint wide;
      // Type 14 opens toward its end, so its wide point sits there; otherwise the hairpin is wide
      // at its start and closes toward the end.
      if (type == 14) {
        if (s.y == e.y) {
          wide = CPoint(e.x, e.y + w);
        } else {
          POINT in = {LineLength(s.x, s.y, e.x, e.y), w}, out;
          // On a sloping axis the opening is turned with the line, so that it stays square to it.
          RotatePoints(LineSlope(s.x, s.y, e.x, e.y), &in, &out, 1);
          wide = CPoint(s.x + out.x, s.y + out.y);
        }
        m_pPosition->SetPosition(wide, 2, piece);
        // Pieces after the first start a quarter of the width off the axis, 5 for a width of 20,
        // to show that the hairpin goes on from the system before.
        m_pPosition->SetPosition(piece == 0 ? s : CPoint(s.x, s.y + w / 4), 1, piece);
      } else {
        if (s.y == e.y) {
          wide = CPoint(s.x, s.y + w);
        } else {
          POINT in = {0, w}, out;
          RotatePoints(LineSlope(s.x, s.y, e.x, e.y), &in, &out, 1);
          wide = CPoint(s.x + out.x, s.y + out.y);
        }
        m_pPosition->SetPosition(wide, 2, piece);
        // In the same way a closing hairpin meets at a point in its last piece and stays slightly
        // open before that.
        const int closes = piece == pieces - 1 || !GetSplit();
        m_pPosition->SetPosition(closes ? e : CPoint(e.x, e.y + w / 4), 1, piece);
      }
    }
    m_frame.SetWidth(GetPosition(layout, 1, 3, 0).x - GetPosition(layout, 1, 0, 0).x);
    m_frame.SetHeight(2 * h);
    m_frame.SetHeightOffset(h);
    SetFrameDirty(0);
    return;
  }
  // Gradual: the text, widened to the first piece's span.
  const int span = GetSplitSize() > 0 ? GetPosition(layout, 1, 1, 0).x - GetPosition(layout, 1, 0, 0).x : 0;
  if (dc) {
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    font->SelectFont(dc);
    const CSize extent = dc->GetTextExtent(GetExpression());
    font->DeselectFont(dc);
    m_frame.SetWidth(extent.cx);
    m_frame.SetHeight(extent.cy);
    m_frame.SetHeightOffset(extent.cy);
  }
  // Where the dotted line reaches past the text, the frame is widened to take it in.
  if (GetSplitSize() > 0 && span > m_frame.GetWidth()) m_frame.SetWidth(span);
  SetFrameDirty(0);
}

void DCsvDynamic::GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  // Range marks have frames for their pieces; a single glyph uses the plain base frame.
  if (IsRange())
    DCsvSplit::GetFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetFrame(layout, out, allPieces, point, piece);
}

void DCsvDynamic::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  if (IsRange())
    DCsvSplit::GetVirtualFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetVirtualFrame(layout, out, allPieces, point, piece);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvDynamic::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  // A record of another kind would draw wrongly: drawn once positioned.
  const BYTE type = GetType();
  if (!m_pPosition || m_pPosition->GetControlSize() != DynamicPointsFor(type)) return 64;
  // Has to run before the drawing calls, since it fills in the hairpin's control points 1 and 2.
  UpdateFrame(FrameDC(dc), layout);
  if (IsGradual(type))
    DrawExpression(dc, origin, layout);
  else if (IsHairpin(type))
    DrawHairpin(dc, origin, layout);
  else
    DCsvBase::Draw(dc, origin, layout, clip);
  return 1;
}

// The record stores the upper line; the lower one is its mirror image through the axis end points.
// With the end at y 100 and the wide point at 110, the lower line ends at 90. Where the upper
// point lies on the axis, both lines meet.
void DCsvDynamic::HairpinLines(BYTE layout, int piece, CPoint upper[2], CPoint lower[2]) {
  const CPoint a = GetPosition(layout, 1, 0, piece);
  const CPoint b = GetPosition(layout, 0, 1, piece);
  const CPoint c = GetPosition(layout, 0, 2, piece);
  const CPoint d = GetPosition(layout, 1, 3, piece);
  if (GetType() == 14) {
    upper[0] = b;
    upper[1] = c;
    lower[0] = a == b ? a : CPoint(2 * a.x - b.x, 2 * a.y - b.y);
    lower[1] = CPoint(2 * d.x - c.x, 2 * d.y - c.y);
  } else {
    upper[0] = c;
    upper[1] = b;
    lower[0] = CPoint(2 * a.x - c.x, 2 * a.y - c.y);
    lower[1] = d == b ? d : CPoint(2 * d.x - b.x, 2 * d.y - b.y);
  }
}

void DCsvDynamic::DrawHairpin(CDC* dc, CPoint origin, BYTE layout) {
  DrawLine line;
  const int width = MCMusicFont::GetMusicFont()->GetStemWidth(3);
  const COLORREF color = GetColor(dc);
  for (int piece = 0; piece < GetSplitSize(); ++piece) {
    CPoint upper[2], lower[2];
    HairpinLines(layout, piece, upper, lower);
    line.Draw(dc, upper[0] + origin, upper[1] + origin, width, color, 1, 0);
    line.Draw(dc, lower[0] + origin, lower[1] + origin, width, color, 1, 0);
  }
}

void DCsvDynamic::DrawExpression(CDC* dc, CPoint origin, BYTE layout) {
  if (GetSplitSize() == 0) return;
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc);
  const CString text = GetExpression();
  const int height = m_frame.GetHeight();
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // The mark's point is the foot of the text and y grows upward, so the text's top is a full
  // height higher.
  dc->TextOut(p.x, p.y + height, text);
  // Width and metrics must be read while the font is still selected.
  const int textWidth = dc->GetTextExtent(text).cx;
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  font->DeselectFont(dc);
  if (!GetDisplayDashedLine()) return;
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  cache.SelectPen(dc, PS_DOT, 1, color);
  // Raises the dotted line to the text's baseline: height 20 less ascent 15 puts it 5 above the
  // foot.
  const int lift = height - tm.tmAscent;
  for (int piece = 0; piece < GetSplitSize(); ++piece) {
    CPoint from = GetPosition(layout, 1, 0, piece) + origin + CPoint(0, lift);
    const CPoint to = GetPosition(layout, 1, 1, piece) + origin + CPoint(0, lift);
    // In the first piece the line begins after the text; a piece with no room left gets no line.
    if (piece == 0) from.x += textWidth;
    if (from.x >= to.x) continue;
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
  }
  cache.DeselectPen(dc);
}

// ---------------------------------------------------------------------------
// Hit tests

int DCsvDynamic::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  // A hit on the frame is refined for hairpins: 1 means on one of the two lines, 2 inside the
  // frame but off the lines.
  if (!(result & 1) || allPieces || !IsHairpin(GetType())) return result;
  CPoint upper[2], lower[2];
  HairpinLines(layout, GetSelectedSplit(), upper, lower);
  const int thickness = DynamicSpace() / 2;
  for (const CPoint* l : {upper, lower}) {
    const CPoint a = l[0] + origin, b = l[1] + origin;
    if (HitTestLine(a.x, a.y, b.x, b.y, point.x, point.y, thickness)) return 1;
  }
  return 2;
}

int DCsvDynamic::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (!target || !(result & 1) || allPieces || !IsHairpin(GetType())) return result;
  CPoint upper[2], lower[2];
  HairpinLines(layout, GetSelectedSplit(), upper, lower);
  // The rectangle is judged by its centre, not by its edges.
  const CPoint centre = target->CenterPoint();
  const int thickness = DynamicSpace() / 2 + (target->bottom - target->top);
  for (const CPoint* l : {upper, lower}) {
    const CPoint a = l[0] + origin, b = l[1] + origin;
    if (HitTestLine(a.x, a.y, b.x, b.y, centre.x, centre.y, thickness)) return 1;
  }
  return 2;
}

// ---------------------------------------------------------------------------
// Palette

int DCsvDynamic::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  const BYTE type = GetType();
  ReplaceRecord(0);
  if (IsHairpin(type)) {
    // A quarter of the width is left free on each side: a rectangle from 0 to 80 gives a hairpin
    // from 20 to 60.
    const int dx = (rect->right - rect->left) / 4;
    const int middle = (rect->top + rect->bottom) / 2;
    ResetSplitOffset();
    SetEndPoints(CPoint(rect->left + dx, middle), CPoint(rect->right - dx, middle));
    SetFrameDirty(1);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    return 1;
  }
  if (IsGradual(type)) {
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    LOGFONT lf;
    // The expression font is shared, so its settings are saved here and put back after drawing.
    font->SaveLogFont(&lf);
    font->SetFontHeight(AdjustForTextFont(rect->top - rect->bottom));
    font->SetFontColor(GetColor(dc));
    font->SelectFont(dc);
    const CSize extent = dc->GetTextExtent(GetExpression());
    font->DeselectFont(dc);
    m_frame.SetWidth(extent.cx);
    m_frame.SetHeight(extent.cy);
    m_frame.SetHeightOffset(extent.cy);
    ResetSplitOffset();
    // With top 100, bottom 0 and a text height of 20 the foot is at 40 and the text fills 40 to
    // 60.
    const CPoint at(rect->left + (rect->right - rect->left - extent.cx) / 2,
                    rect->top + (rect->bottom - rect->top - extent.cy) / 2);
    // Both ends coincide, so DrawExpression finds no room for a dotted line and paints the text
    // alone.
    SetEndPoints(at, at);
    m_frame.SetWidth(extent.cx);
    // Marked clean so that Draw keeps the size set here.
    SetFrameDirty(0);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    font->RestoreLogFont(lf);
    return 1;
  }
  return DCsvBase::DrawInRect(dc, rect);
}
