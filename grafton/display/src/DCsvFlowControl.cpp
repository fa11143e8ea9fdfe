/*
 * Places, measures, draws and hit-tests the repeat and navigation marks of a conductor staff:
 * repeat bars, ending brackets, corner marks, glyphs and texts. The type is asked of the owner and
 * its family picks the branch; an ending alone has a two-point record, which can be split over
 * systems. GetTime and GetBracketLocation decide whether a mark on a barline belongs to the
 * measure before or after it, and Position turns that into a point. Draw works from the stored
 * point, looking up systems and staves again for repeat bars, so positioning has to come first.
 */
#include "grafton/DCsvFlowControl.h"

#include <algorithm>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCStaffSpan.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvFlowControl, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

// Distances from the staves are multiples of this height, as are the hook of an ending and the
// size of a corner mark.
int FlowSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

DCsvBase* FlowDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

DCsvConductorMeasure* FlowColumnData(ECBase* column) {
  return column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
}

// The x of a time in its column: the column's x plus the ruler's x of the
// time's offset at 256 ticks to the quarter.
int FlowColumnX(ECMeasure* column, DCsvConductorMeasure* data, MCTime time) {
  // One quarter after the column's start gives 256 ticks. Callers must have checked that the
  // column, its time and its data exist.
  const int ticks = (int)(time.GetTicks(256) - column->GetTime()->GetTicks(256));
  return data->GetX(0, 0, 0, 0) + data->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000);
}

// For example 40000 becomes 32767. DrawEnding compares the result with the input to notice a point
// off the range.
short Clamp16(int v) { return (short)std::clamp(v, -32768, 32767); }

}  // namespace

DCsvFlowControl::DCsvFlowControl() {
  SetBit(21, 1);
  SetBit(22, 0);
  // Bit 23 says that the ending's right side is open and bit 24 that the user chose so; SetEndOpen
  // writes both.
  SetBit(23, 1);
  SetBit(24, 0);
  SetPositionRecord(new MCPosition);
}

// The default constructor runs first, so that a position record exists before the assignment.
DCsvFlowControl::DCsvFlowControl(const DCsvFlowControl& other) : DCsvFlowControl() { *this = other; }

DCsvFlowControl::~DCsvFlowControl() = default;

DCsvFlowControl& DCsvFlowControl::operator=(const DCsvFlowControl& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  SetBit(21, other.Bit(21));
  SetBit(23, other.Bit(23));
  SetBit(24, other.Bit(24));
  return *this;
}

// Another class of source goes through DCsvSplit::Copy, which leaves the bits of this class alone
// to handle.
DCBase* DCsvFlowControl::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvFlowControl*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

// The type is 13 when the owner is absent or not a flow control.
BYTE DCsvFlowControl::GetType() {
  auto* flow = dynamic_cast<ECFlowControl*>(m_pOwner);
  return flow ? flow->GetFlowControlType() : 13;
}

int DCsvFlowControl::GetEndingNumber() {
  auto* flow = dynamic_cast<ECFlowControl*>(m_pOwner);
  return flow ? flow->GetEndingNumber() : 1;
}

CString DCsvFlowControl::GetExpression() {
  auto* flow = dynamic_cast<ECFlowControl*>(m_pOwner);
  return flow ? flow->GetText() : CString();
}

// Types other than 3 and 4 have no glyph and give 0.
UINT DCsvFlowControl::GetFontFromType() {
  const BYTE type = GetType();
  return type == 3 ? 37 : type == 4 ? 222 : 0;
}

// The tests go by rank. Printing ignores ghosting, selection and override, so a selected mark
// prints in the plain text colour; ghosted beats selected, and selected beats an override. Without
// a device context the printing test is passed over.
COLORREF DCsvFlowControl::GetColor(CDC* dc) {
  if (dc && dc->IsPrinting()) return GetSysColor(COLOR_WINDOWTEXT);
  if (IsGhosted()) return GetSysColor(COLOR_GRAYTEXT);
  if (IsSelected()) return SCSelection::s_color;
  if (IsColorOverride()) return m_color;
  return DCsvStaff::s_staffColor;
}

void DCsvFlowControl::SetEndOpen(int open, int user) {
  // An automatic value is dropped once the user has chosen. PositionEnding calls this with user 0,
  // so the user's choice survives positioning.
  if (user != 1 && IsEndOpenUser()) return;
  SetBit(23, open);
  SetBit(24, user == 1);
}

// Direct parents are tried before the wider search through the ancestors. DrawBracket takes a null
// result to mean a palette sample.
ECConductorStaff* DCsvFlowControl::FindStaffParent() {
  if (!m_pOwner) return nullptr;
  for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = m_pOwner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 17) return dynamic_cast<ECConductorStaff*>(parent);
  }
  return dynamic_cast<ECConductorStaff*>(m_pOwner->GetAncestor(17, -1));
}

// ---------------------------------------------------------------------------
// Archive and record kind

void DCsvFlowControl::Serialize(CArchive& ar) {
  DCsvSplit::Serialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  // For versions below 3, bits 21 and 22 are both set from bit 20 once the base data has been
  // read.
  const int below = Bit(20);
  SetBit(21, below);
  SetBit(22, below);
}

void DCsvFlowControl::PostSerialize(CArchive& ar) {
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) {
    DCsvSplit::PostSerialize(ar);
    return;
  }
  if (!IsEnding(GetType())) return;
  DCsvSplit::PostSerialize(ar);
  // The new record comes after the base step and drops the points that were read, so the ending
  // has to be positioned again.
  SetPositionRecord(new MCSplitPosition2);
  SetBit(21, 0);
  // Endings after the first start out open, the same default that PositionEnding uses.
  if (GetEndingNumber() > 1) SetBit(23, 1);
}

// An ending needs two points and the other types one; a one-point record must also have id 0 or 1
// to be kept. Replacing the record loses the stored points, and for an ending or a corner mark it
// clears bit 21 as well.
void DCsvFlowControl::ReplaceRecord(int always) {
  const BYTE type = GetType();
  const int points = IsEnding(type) ? 2 : 1;
  if (!always && m_pPosition && m_pPosition->GetControlSize() == points &&
      (points == 2 || m_pPosition->GetPositionID() <= 1))
    return;
  SetPositionRecord(points == 2 ? (MCPosition*)new MCSplitPosition2 : new MCPosition);
  if (IsEnding(type) || IsIntro(type)) SetBit(21, 0);
}

void DCsvFlowControl::SetOwner(ECBase* owner) {
  DCsvSplit::SetOwner(owner);
  // A new owner can bring a new type, so the record is made afresh.
  if (owner) ReplaceRecord(1);
}

// ---------------------------------------------------------------------------
// Times and places

MCTime DCsvFlowControl::GetTime(ECConductorStaff* staff, int* atEnd) {
  // Gives the time whose measure the mark is attached to. A closing repeat, a type 20 corner or a
  // text standing on a barline belongs to the measure that ends there. With measures starting at
  // quarters 0, 4 and 8, a closing repeat at 8 gives 4 and atEnd 1; the same mark at 6 gives 6 and
  // atEnd 0.
  if (atEnd) *atEnd = 0;
  if (!m_pOwner || !m_pOwner->GetTime()) return MCTime();
  MCTime time = *m_pOwner->GetTime();
  const BYTE type = GetType();
  if (!staff || !(type == 1 || type == 20 || IsExpression(type))) return time;
  ECMeasure* column = staff->GetMeasure(0, time, 0, 1);
  const int atStart = column && column->GetTime() && *column->GetTime() == time;
  if (!atStart && !(time == staff->GetMaxMeasureEndTime())) return time;
  const int number = staff->GetMeasureNumberBeforeTime(time);
  ECMeasure* before = staff->GetMeasure(0, number);
  // When no measure comes before, the mark keeps its own time and atEnd stays 0.
  if (!before || !before->GetTime()) return time;
  if (atEnd) *atEnd = 1;
  return *before->GetTime();
}

// Answers 0 for the start of a measure, 1 for inside it and 2 for the end of the one before. On a
// barline types 0 and 19 look forward and the others back; the end of the score counts as a
// barline too.
int DCsvFlowControl::GetBracketLocation(ECConductor* conductor) {
  if (!m_pOwner || !m_pOwner->GetTime() || !conductor) return 0;
  MCTime time = *m_pOwner->GetTime();
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  const int atStart = column && column->GetTime() && *column->GetTime() == time;
  if (atStart || time == conductor->GetMaxMeasureEndTime()) {
    const BYTE type = GetType();
    return type == 0 || type == 19 ? 0 : 2;
  }
  return 1;
}

// The x is the barline's when atEnd is set, otherwise the ruler's for the time. The y is the top
// of the first staff, or with below set the bottom of the last: y 1000 less height 40 gives 960.
// Anything not found gives (0, 0).
CPoint DCsvFlowControl::GetPositionForTime(ECConductor* conductor, MCTime time, int below, int atEnd) {
  ECMeasure* column = conductor ? conductor->GetMeasure(0, time, 0, 1) : nullptr;
  DCsvConductorMeasure* data = FlowColumnData(column);
  if (!data || !column->GetTime()) return CPoint(0, 0);
  const int x = atEnd ? data->GetX(0, 0, 0, 0) + data->GetBarlineX() : FlowColumnX(column, data, time);
  const int track = below ? conductor->GetMaxTrackNumber(1) : 1;
  auto* measureData = dynamic_cast<DCsvMeasure*>(FlowDataOf(conductor->GetMeasure(track, time, 0, 1)));
  if (!measureData) return CPoint(0, 0);
  const int y = measureData->GetY(0, 0, 0, 0) - (below ? measureData->GetHeight() : 0);
  return CPoint(x, y);
}

// Follows the selected layout to the page and then the system that hold the time, and gives null
// at the first step that fails.
MCSystem* DCsvFlowControl::GetCurrentSystem(DCsvConductorStaff* staffData, MCTime time) {
  MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCPage* page = layout ? layout->GetPage(time, nullptr) : nullptr;
  return page ? page->GetSystem(time, nullptr) : nullptr;
}

// The track counts from 0 here. With h 10 and a delta of 3, a mark above gets +30; below a staff
// of height 40 it gets -70.
int DCsvFlowControl::GetFlowControlYAdjust(MCSystem* system, int track, DCsvMeasure* measureData) {
  if (!system) return 0;
  const int h = FlowSpace();
  if (!GetLocation()) return h * system->GetAboveStaffDelta(track);
  return -h * system->GetBelowStaffDelta(track) - (measureData ? measureData->GetHeight() : 0);
}

// byTick puts the mark at the exact time and takes precedence over atEnd. With atEnd alone, x is
// the barline of the measure before the time; with neither, x is the column's left edge.
CPoint DCsvFlowControl::GetFlowControlPosition(ECConductor* conductor, DCsvConductorStaff* staffData, MCTime time,
                                               int byTick, int atEnd) {
  if (!conductor) return CPoint(0, 0);
  if (atEnd && !byTick) {
    // At a system break the measure before lies on the earlier system, so the time has to step
    // back before the system is looked up.
    ECMeasure* before = conductor->GetMeasure(0, conductor->GetMeasureNumberBeforeTime(time));
    if (before && before->GetTime()) time = *before->GetTime();
  }
  MCSystem* system = GetCurrentSystem(staffData, time);
  if (!system) return CPoint(0, 0);
  // Visible tracks count from 0 and the conductor's measure tracks from 1, hence track + 1 below.
  const int track = GetLocation() ? system->GetLastVisibleTrack() : system->GetFirstVisibleTrack();
  auto* measureData = dynamic_cast<DCsvMeasure*>(FlowDataOf(conductor->GetMeasure(track + 1, time, 0, 1)));
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  DCsvConductorMeasure* columnData = FlowColumnData(column);
  if (!measureData || !columnData || !column->GetTime()) return CPoint(0, 0);
  const int y = measureData->GetY(0, 0, 0, 0) + GetFlowControlYAdjust(system, track, measureData);
  int x = columnData->GetX(0, 0, 0, 0);
  if (byTick)
    x = FlowColumnX(column, columnData, time);
  else if (atEnd)
    x += columnData->GetBarlineX();
  return CPoint(x, y);
}

// Finds where an ending stops. Flag 1 looks for the next repeat bar, flag 2 for the next final
// barline, and with both the earlier one wins. The result is 1 when a mark was found; without one
// the end is a measure's length after the start. If there is no measure or meter at the start, the
// result is 0 and end is not narrowed to that length.
int DCsvFlowControl::GetEndingRange(ECConductorStaff* staff, MCTime start, MCTime& end, int flags) {
  if (!staff) return 0;
  end = MCTime::TimeMax();
  int found = 0;
  if (flags & 1) {
    // The next repeat bar after the start: the right repeat that closes
    // the section before stands at the ending's own start.
    ACFindTime find(start, end, 2);
    find.AddEvtType(24);
    find.Apply(staff);
    CTypedPtrList<MCEventList, ECBase*>& marks = find.GetEvents();
    for (POSITION pos = marks.GetHeadPosition(); pos;) {
      auto* mark = dynamic_cast<ECFlowControl*>(marks.GetNext(pos));
      // Marks of event type 24 that are not repeat bars are passed over; the first repeat bar in
      // the list decides.
      if (mark && IsBracket(mark->GetFlowControlType()) && mark->GetTime()) {
        end = *mark->GetTime();
        found = 1;
        break;
      }
    }
  }
  ECMeasure* first = staff->GetMeasure(0, start, 0, 1);
  if (!first) return 0;
  ECMeter* meter = nullptr;
  if (auto* conductor = dynamic_cast<ECConductor*>(staff->GetAncestor(15, -1)))
    meter = conductor->GetMeterAtTime(start);
  if (!meter) return 0;
  // The length is taken from the meter at the start and is used for the final measure as well.
  const MCTime length(meter->GetMeasureLength());
  if (flags & 2) {
    for (int n = staff->GetMeasureNumberBeforeTime(start) + 1; n <= staff->GetMaxMeasureNumber(); ++n) {
      ECMeasure* column = staff->GetMeasure(0, n);
      CTypedPtrList<MCEventList, ECBase*>* children = column ? column->GetChildren() : nullptr;
      int final = 0;
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos && !final;) {
        auto* barline = dynamic_cast<ECBarline*>(children->GetNext(pos));
        final = barline && barline->GetBarlineType() == 3;
      }
      if (!final || !column->GetTime()) continue;
      const MCTime measureEnd = *column->GetTime() + length;
      // With a repeat at quarter 12 and a final measure from 16 to 20, 20 is not earlier, so 12
      // stays.
      if (measureEnd < end) {
        end = measureEnd;
        found = 1;
      }
      break;
    }
  }
  if (!found) end = start + length;
  return found;
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvFlowControl::Position(ECBase* root, ECStaff*, ECMeasure*, ECBase*, BYTE layout) {
  // A type changed since the owner was set needs a record of its own kind.
  ReplaceRecord(0);
  if (!root || root->GetEventId() != 15 || !m_pOwner || !m_pOwner->GetTime()) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  const BYTE type = GetType();
  const int h = FlowSpace();
  int atEnd = 0;
  const MCTime anchor = GetTime(conductor->GetConductorStaff(), &atEnd);
  if (IsSymbol(type)) {
    SetFrameDirty(1);
    // The glyph is measured first, because its width is needed to centre it on the time.
    DCsvSplit::UpdateFrame(nullptr, layout);
    CPoint p = GetPositionForTime(conductor, anchor, 0, 0);
    p.y += h;
    p.x -= m_frame.GetWidth() / 2;
    SetPosition(p, 0, 0);
    return 1;
  }
  if (IsIntro(type)) {
    ECConductorStaff* staff = FindStaffParent();
    auto* staffData = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
    if (!staffData) return 0;
    // Location 2 asks for the barline of the measure before. Locations 0 and 1 are placed by time;
    // for 1, atEnd is passed as 1 too but has no effect, as byTick takes precedence.
    const int location = GetBracketLocation(conductor);
    SetPosition(
        GetFlowControlPosition(conductor, staffData, *m_pOwner->GetTime(), location != 2, location == 2 ? 1 : location),
        0, 0);
    SetFrameDirty(1);
    UpdateFrame(nullptr, layout);
    return 1;
  }
  if (IsBracket(type)) {
    const int location = GetBracketLocation(conductor);
    ECMeasure* column = conductor->GetMeasure(0, anchor, 0, 1);
    DCsvConductorMeasure* data = FlowColumnData(column);
    if (!data || !column->GetTime()) return 0;
    int x;
    // An opening repeat on a barline stands at the ruler's prolog position, with bit 15 masked
    // off, and a closing one at the barline of the measure before. Inside a measure both are
    // placed by time.
    if (type == 0 && location == 0)
      x = data->GetX(0, 0, 0, 0) + (data->GetRuler()->GetPrologX(3) & 0x7fff);
    else if (type == 1 && location == 2)
      x = data->GetX(0, 0, 0, 0) + data->GetBarlineX();
    else
      x = FlowColumnX(column, data, anchor);
    int height, offset;
    // The height comes from the staves here; the width needs a font and is left to UpdateFrame.
    data->GetStavesSpan(height, offset);
    m_frame.SetHeight(height);
    m_frame.SetHeightOffset(offset);
    SetPosition(x, data->GetY(0, 0, 0, 0), 0, 0);
    return 1;
  }
  if (IsEnding(type)) return PositionEnding(conductor, layout);
  if (IsExpression(type)) {
    CPoint p;
    if (GetLocation()) {
      p = GetPositionForTime(conductor, anchor, 1, atEnd);
      p.y -= h;
    } else {
      p = GetPositionForTime(conductor, anchor, 0, atEnd);
      // Text hangs down from its point, so above the staff the point is raised by the text's
      // height as well: height 20 and h 10 give 30.
      p.y += m_frame.GetHeight() + h;
    }
    // The text's frame does not follow the place: marked dirty here, after
    // the frames were measured, it kept the mark out of the view's drawing
    // (which passes over dirty frames) until something measured it again.
    SetPosition(p, 0, 0);
    return 1;
  }
  return 1;
}

// Returns 0 before the stored pieces are reset when the staff, the system or the measures are not
// found, so those pieces are left alone in that case.
int DCsvFlowControl::PositionEnding(ECConductor* conductor, BYTE layout) {
  const int before = GetSplitSize();
  ECConductorStaff* staff = conductor->GetConductorStaff();
  auto* staffData = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  const MCTime start = *m_pOwner->GetTime();
  ECMeasure* column = conductor->GetMeasure(0, start, 0, 1);
  if (!staffData || !FlowColumnData(column)) return 0;
  const int number = GetEndingNumber();
  SetEndOpen(number > 1 ? 1 : 0, 0);
  // A first ending looks for the next repeat bar. A later closed one stops at the next repeat bar
  // or final barline, whichever is earlier, and a later open one lasts a single measure.
  const int flags = number <= 1 ? 1 : GetEndOpen() ? 0 : 3;
  MCTime end;
  GetEndingRange(staff, start, end, flags);
  MCSystem* system = GetCurrentSystem(staffData, start);
  if (!system) return 0;
  const int track = system->GetFirstVisibleTrack();
  CTypedPtrList<MCEventList, ECBase*> measures;
  // For an empty range the measure at the start is taken directly, so that the ending still has
  // one to stand on.
  if (start == end) {
    if (ECMeasure* m = conductor->GetMeasure(track + 1, start, 0, 1)) measures.AddTail(m);
  } else {
    conductor->GetMeasures(track + 1, start, end, measures);
  }
  if (measures.IsEmpty()) return 0;
  ResetSplitOffset();
  const int h = FlowSpace();
  int stored = 0;
  if (IsSplit(measures)) {
    SetSplit(1);
    // Pieces that span a whole system take their staff distance from the system where the ending
    // stops.
    MCSystem* endSystem = GetCurrentSystem(staffData, end);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint p1, p2;
      GetSystemEndPoints(run, p1, p2);
      CPoint from, to;
      // The first piece runs from the ending's start to its system's end, and those in the middle
      // span their system. The last one, or the last free one when there are more systems than
      // kMaxPieces, takes its right end and its y from the ending's end.
      if (stored == 0) {
        from = GetFlowControlPosition(conductor, staffData, start, 0, 0);
        to = CPoint(p2.x, from.y);
      } else if (pos && stored < kMaxPieces - 1) {
        const int adjust =
            GetFlowControlYAdjust(endSystem, track, dynamic_cast<DCsvMeasure*>(FlowDataOf(run.GetHead())));
        from = p1 + CPoint(0, adjust);
        to = p2 + CPoint(0, adjust);
      } else {
        const CPoint e = GetFlowControlPosition(conductor, staffData, end, 0, 1);
        from = CPoint(p1.x, e.y);
        // Half a notehead height is left free before the barline, 5 for h 10, which keeps the hook
        // clear of it.
        to = CPoint(e.x - h / 2, e.y);
      }
      AddSplitOffset(from, to, stored++);
    }
  } else {
    const CPoint from = GetFlowControlPosition(conductor, staffData, start, 0, 0);
    const CPoint e = GetFlowControlPosition(conductor, staffData, end, 0, 1);
    AddSplitOffset(from, CPoint(e.x - h / 2, e.y), 0);
    stored = 1;
  }
  // With fewer pieces than before, the record is cut so that drawing does not run on into old
  // ones.
  if (before > stored && m_pPosition) m_pPosition->SetSplitSize(stored);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvFlowControl::UpdateFrame(CDC* dc, BYTE layout) {
  if (!FrameDirty()) return;
  const BYTE type = GetType();
  const int h = FlowSpace();
  if (IsSymbol(type)) {
    DCsvSplit::UpdateFrame(FrameDC(dc), layout);
    SetFrameDirty(0);
  } else if (IsIntro(type)) {
    m_frame.SetWidth(h);
    m_frame.SetHeight(h);
    m_frame.SetHeightOffset(h);
    // A type 20 corner reaches to the left of its point, a type 19 corner to the right.
    m_frame.SetWidthOffset(type == 20 ? -h : 0);
    SetFrameDirty(0);
  } else if (IsBracket(type)) {
    // Measured in the font: without a device context the frame stays dirty.
    if (!dc) return;
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SelectFont(dc, 0);
    const int w153 = font->GetMusicMetrics(153, 3).GetWidth();
    const int w107 = font->GetMusicMetrics(107, 3).GetWidth();
    font->DeselectFont(dc);
    // With w153 10 and w107 6 the width is 26. A type 0 bar covers -10 to 16 around its point and
    // a type 1 bar -26 to 0, which agrees with where DrawBracket puts the dots.
    const int width = w107 + 2 * w153;
    m_frame.SetWidth(width);
    m_frame.SetWidthOffset(type == 0 ? -w153 : -width);
    SetFrameDirty(0);
  } else if (IsEnding(type)) {
    // Without pieces there is no span yet, and the frame stays dirty until the ending has been
    // positioned.
    if (GetSplitSize() == 0) return;
    m_frame.SetWidth(GetPosition(layout, 1, 1, 0).x - GetPosition(layout, 1, 0, 0).x);
    // This height is also the length of the hooks in DrawEnding and the rise of the line in
    // HitTest, so the three change together.
    m_frame.SetHeight(3 * h);
    m_frame.SetHeightOffset(3 * h);
    SetFrameDirty(0);
  } else if (IsExpression(type)) {
    if (dc) {
      MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
      font->SetFontColor(GetColor(dc));
      font->SelectFont(dc);
      const CSize extent = dc->GetTextExtent(GetExpression());
      font->DeselectFont(dc);
      m_frame.SetWidth(extent.cx);
      m_frame.SetHeight(extent.cy);
      // The negative offset puts the text to the left of its point, so that it ends there.
      m_frame.SetWidthOffset(-extent.cx);
    }
    SetFrameDirty(0);
  }
}

void DCsvFlowControl::GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  // An ending alone can have several pieces; the other types use the plain base frame.
  if (IsEnding(GetType()))
    DCsvSplit::GetFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetFrame(layout, out, allPieces, point, piece);
}

void DCsvFlowControl::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  if (IsEnding(GetType()))
    DCsvSplit::GetVirtualFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetVirtualFrame(layout, out, allPieces, point, piece);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvFlowControl::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  const BYTE type = GetType();
  // A record of another kind would draw wrongly: drawn once positioned.
  if (!m_pPosition || m_pPosition->GetControlSize() != (IsEnding(type) ? 2 : 1)) return 64;
  // Endings take their hook length and texts their offset from the frame, so it is brought up to
  // date before drawing.
  UpdateFrame(FrameDC(dc), layout);
  if (IsSymbol(type))
    DCsvBase::Draw(dc, origin, layout, clip);
  else if (IsBracket(type))
    DrawBracket(dc, origin, layout);
  else if (IsEnding(type))
    DrawEnding(dc, origin, layout);
  else if (IsExpression(type))
    DrawExpression(dc, origin, layout);
  else if (IsIntro(type))
    DrawIntro(dc, origin, layout);
  return 1;
}

void DCsvFlowControl::DrawExpression(CDC* dc, CPoint origin, BYTE layout) {
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc);
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  dc->TextOut(p.x + m_frame.GetWidthOffset(), p.y, GetExpression());
  font->DeselectFont(dc);
}

void DCsvFlowControl::DrawIntro(CDC* dc, CPoint origin, BYTE layout) {
  const int h = FlowSpace();
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // With p at (100, 50) and h 10, type 19 draws (100, 50), (100, 60), (110, 60); type 20 ends at
  // (90, 60) instead.
  const POINT corner[3] = {{p.x, p.y}, {p.x, p.y + h}, {GetType() == 19 ? p.x + h : p.x - h, p.y + h}};
  DrawLine().Draw(dc, corner, 3, MCMusicFont::GetMusicFont()->GetBarlineWidth(3), 0, GetColor(dc));
}

void DCsvFlowControl::DrawEnding(CDC* dc, CPoint origin, BYTE layout) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc, 0);
  const int width = font->GetBarlineWidth(3);
  const int hook = m_frame.GetHeight();
  const int pieces = GetSplitSize();
  const int open = GetEndOpen();
  DrawLine line;
  for (int i = 0; i < pieces; ++i) {
    const CPoint a = GetPosition(layout, 1, 0, i) + origin;
    const CPoint b = GetPosition(layout, 1, 1, i) + origin;
    POINT p0 = {Clamp16(a.x), Clamp16(a.y)}, p3 = {Clamp16(b.x), Clamp16(b.y)};
    // A start or end off the coordinate range loses its hook.
    if (p0.x != a.x) p0.y = Clamp16(p0.y + hook);
    if (p3.x != b.x) p3.y = Clamp16(p3.y + hook);
    const POINT p1 = {p0.x, Clamp16(a.y + hook)}, p2 = {p3.x, Clamp16(b.y + hook)};
    POINT pts[4];
    int count = 0;
    const int first = i == 0, last = i == pieces - 1;
    // The path runs foot, top left, top right, foot. A closed ending in one piece has all 4
    // points; split in two, the first piece has the left hook and the second the right one, 3
    // points each. An open ending leaves out the right hook.
    if (first) pts[count++] = p0;
    pts[count++] = p1;
    pts[count++] = p2;
    if (last && !open) pts[count++] = p3;
    line.Draw(dc, pts, count, width, 0, color);
    if (first) {
      // The number stands in the first piece alone, a notehead's width in from the hook.
      CString digits;
      NumberToMusicDigitString(GetEndingNumber(), digits);
      CString number;
      number.Format("%s%c", digits.c_str(), '.');
      dc->TextOut(p0.x + font->GetNoteheadWidth(3), p0.y, number);
    }
  }
  font->DeselectFont(dc);
}

// The thin bar stands on the side of the repeated music. With p.x 100 and w 10, type 0 has the
// thick bar at 90 and the thin one at 105; otherwise the thick one is at 100 and the thin one at
// 85. The stroke runs down from top, since y grows upward.
void DCsvFlowControl::DrawRepeatBar(CDC* dc, CPoint p, int w, int top, int height) {
  const int bottom = top - height;
  const int thin = MCMusicFont::GetMusicFont()->GetBarlineWidth(3);
  const COLORREF color = GetColor(dc);
  DrawLine line;
  if (GetType() == 0) {
    line.Draw(dc, CPoint(p.x - w, top), CPoint(p.x - w, bottom), w, color, 1, 0);
    line.Draw(dc, CPoint(p.x + w / 2, top), CPoint(p.x + w / 2, bottom), thin, color, 0, 0);
  } else {
    line.Draw(dc, CPoint(p.x, top), CPoint(p.x, bottom), w, color, 2, 0);
    line.Draw(dc, CPoint(p.x - 3 * w / 2, top), CPoint(p.x - 3 * w / 2, bottom), thin, color, 2, 0);
  }
}

void DCsvFlowControl::DrawBracket(CDC* dc, CPoint origin, BYTE layout) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // Going to device units and back rounds the point to a whole device pixel, from which both the
  // bars and the dots are then placed.
  dc->LPtoDP(&p, 1);
  dc->DPtoLP(&p, 1);
  const int h = FlowSpace();
  const char dot = 107;
  if (!FindStaffParent()) {
    // A palette sample: one bar of the frame's height with two dots.
    const int w153 = font->GetMusicExtent(dc, 153).GetWidth();
    const int w107 = font->GetMusicExtent(dc, 107).GetWidth();
    const int height = m_frame.GetHeight();
    DrawRepeatBar(dc, p, w153, p.y, height);
    // The dots go to the right of a type 0 bar and to the left of the other, beyond the thin bar.
    const int dotX = GetType() == 0 ? p.x + w153 : p.x - 2 * w153 - w107;
    dc->TextOut(dotX, p.y - height / 2 + h / 2, &dot, 1);
    dc->TextOut(dotX, p.y - height / 2 - h / 2, &dot, 1);
    font->DeselectFont(dc);
    return;
  }
  ECConductorStaff* staff = FindStaffParent();
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0));
  int atEnd = 0;
  MCTime anchor = GetTime(staff, &atEnd);
  MCSystem* system = staffData ? GetCurrentSystem(staffData, anchor) : nullptr;
  ECMeasure* column = staff->GetMeasure(0, anchor, 0, 1);
  DCsvBase* columnData = FlowColumnData(column);
  // The font is selected by now, so each way out deselects it first; a new return must do the
  // same.
  if (!system || !columnData) {
    font->DeselectFont(dc);
    return;
  }
  const int w153 = font->GetMusicMetrics(153, 3).GetWidth();
  const int w = dc->GetTextExtent(&dot, 1).cx;
  const int dotX = GetType() == 0 ? p.x + w153 : p.x - 2 * w153 - w;
  // The shared spans measure whole groups from the column's y; this mark
  // stands at the column's y itself.
  const int groupY = origin.y + columnData->GetY(0, 0, 0, 0);
  const int first = system->GetFirstVisibleTrack(), last = system->GetLastVisibleTrack();
  int top = 0, height = 0;
  // While extracting, one bar covers the visible tracks without regard to groups, and the dots go
  // to the first visible track.
  if (system->IsExtracting()) {
    if (MCStaffSpan::GetCurrentAndHeightForExtracting(first, last, staff, column, anchor, system, h, groupY, top,
                                                      height)) {
      MCStaffSpan::ClampStroke(top, height);
      DrawRepeatBar(dc, p, w153, top, height);
    }
    DrawDotsForMeasure(dc, origin, dotX, staff->GetMeasure(first + 1, anchor, 0, 1), staff);
    font->DeselectFont(dc);
    return;
  }
  MCGroup::GroupTable& table = staff->GetGroup().GetPrimaryGroup();
  for (INT_PTR i = 0; i < table.GetSize(); ++i) {
    const MCGroup::tag_group entry = table[i];
    if (!entry.IsInUse()) continue;
    int g1 = entry.GetFirst(), g2 = entry.GetLast();
    // Groups count tracks from 1. Those outside the visible range are skipped, and hidden tracks
    // are trimmed from both ends: a group 2 to 5 with tracks 2 and 5 hidden is drawn as 3 to 4.
    if (g2 < first + 1 || g1 > last + 1) continue;
    while (g1 <= g2 && !system->IsTrackVisible(g1 - 1)) ++g1;
    while (g2 >= g1 && !system->IsTrackVisible(g2 - 1)) --g2;
    if (g1 > g2) continue;
    // A group barred as a whole gets one stroke through all its staves; otherwise each staff has a
    // stroke of its own.
    if (entry.IsBarEntireGroup()) {
      if (MCStaffSpan::GetCurrentAndHeightForSystem(g1 - 1, g2 - 1, staff, column, anchor, system, h, groupY, top,
                                                    height)) {
        MCStaffSpan::ClampStroke(top, height);
        DrawRepeatBar(dc, p, w153, top, height);
      }
      continue;
    }
    for (int k = g1; k <= g2; ++k) {
      // A staff for which no span is found is left without a bar, and the loop goes on with the
      // next.
      if (!MCStaffSpan::GetCurrentAndHeight(k - 1, k - 1, staff, anchor, system, h, p.y, top, height)) continue;
      MCStaffSpan::ClampStroke(top, height);
      DrawRepeatBar(dc, p, w153, top, height);
    }
  }
  // Dots on every staff the system shows, up to the first track without a
  // measure; a hidden staff gets none.
  auto* conductorMeasure = dynamic_cast<ECConductorMeasure*>(column);
  for (int track = 1; conductorMeasure; ++track) {
    ECMeasure* measure = conductorMeasure->GetMeasureOnTrack(track);
    if (!measure) break;
    if (system->IsTrackVisible(track - 1)) DrawDotsForMeasure(dc, origin, dotX, measure, staff);
  }
  font->DeselectFont(dc);
}

void DCsvFlowControl::DrawDotsForMeasure(CDC* dc, CPoint origin, int dotX, ECMeasure* measure,
                                         ECConductorStaff* staff) {
  auto* data = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  if (!data) return;
  const int h = FlowSpace();
  const char dot = 107;
  const int y = origin.y + data->GetY(0, 0, 0, 0);
  // The dots go one and a half and two and a half notehead heights below the staff's top: 15 and
  // 25 for h 10.
  dc->TextOut(dotX, y - 3 * h / 2, &dot, 1);
  dc->TextOut(dotX, y - 5 * h / 2, &dot, 1);
  MCVoiceTrack* word = measure->GetVoiceTrack();
  // Without a usable track word the track is 0, and the measure is treated as having one staff.
  const int track = word && !word->IsConverted() ? (word->GetValue() >> 4) & 0x7FF : 0;
  ECStaff* owner = staff && track ? staff->GetStaff(track, 0) : nullptr;
  if (!owner || owner->GetStaffType() != 1) return;
  // The lower staff of a two-staff instrument.
  const int lower = y + data->GetLeftHandOffset();
  dc->TextOut(dotX, lower - 3 * h / 2, &dot, 1);
  dc->TextOut(dotX, lower - 5 * h / 2, &dot, 1);
}

// ---------------------------------------------------------------------------
// Hit tests

int DCsvFlowControl::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  // A frame hit is refined for endings: 1 for the number or the top line, 2 for elsewhere in the
  // frame.
  if (!(result & 1) || allPieces || !IsEnding(GetType())) return result;
  const int h = FlowSpace(), piece = GetSelectedSplit();
  const CPoint a = GetPosition(layout, 1, 0, piece) + origin, b = GetPosition(layout, 1, 1, piece) + origin;
  // The number's area is a square of 2 * h at the start of the piece: 100 to 120 by 50 to 70 for a
  // start at (100, 50) and h 10.
  if (point.x >= a.x && point.x <= a.x + 2 * h && point.y >= a.y && point.y <= a.y + 2 * h) return 1;
  const int rise = m_frame.GetHeight();
  // The stored points are the feet of the hooks, so the line to test lies a frame height above
  // them.
  return HitTestLine(a.x, a.y + rise, b.x, b.y + rise, point.x, point.y, h / 2) ? 1 : 2;
}

int DCsvFlowControl::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (!target || !(result & 1) || allPieces || !IsEnding(GetType())) return result;
  const int h = FlowSpace(), piece = GetSelectedSplit();
  const CPoint a = GetPosition(layout, 1, 0, piece) + origin, b = GetPosition(layout, 1, 1, piece) + origin;
  CRect square(a.x, a.y, a.x + 2 * h, a.y + 2 * h), meet, t = *target;
  // IntersectRect needs a top that is smaller than the bottom, and a rectangle with y growing
  // upward has them the other way round.
  t.NormalizeRect();
  if (meet.IntersectRect(&square, &t)) return 1;
  const int rise = m_frame.GetHeight();
  const CPoint centre = t.CenterPoint();
  // The centre is tested, with the target's height added to the tolerance: h 10 and a height of 8
  // give 13.
  return HitTestLine(a.x, a.y + rise, b.x, b.y + rise, centre.x, centre.y, h / 2 + (t.bottom - t.top)) ? 1 : 2;
}

// ---------------------------------------------------------------------------
// Palette

int DCsvFlowControl::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  ReplaceRecord(0);
  const BYTE type = GetType();
  if (IsSymbol(type)) return DCsvBase::DrawInRect(dc, rect);
  if (IsEnding(type)) {
    const int h = FlowSpace();
    const int dx = (rect->right - rect->left) / 8;
    // The hook height of 3 * h is centred: top 100, bottom 0 and h 10 give y 35, and the bracket
    // fills 35 to 65. An eighth of the width stays free on each side.
    const int y = (rect->top + rect->bottom - 3 * h) / 2;
    ResetSplitOffset();
    SetEndPoints(CPoint(rect->left + dx, y), CPoint(rect->right - dx, y));
    SetFrameDirty(1);
    UpdateFrame(FrameDC(dc), 0);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    return 1;
  }
  if (IsExpression(type)) {
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    LOGFONT lf;
    font->SaveLogFont(&lf);
    font->SetFontHeight(AdjustForTextFont(rect->top - rect->bottom));
    SetFrameDirty(1);
    // The text has to be measured at the palette size before CenterPosition can use the frame.
    UpdateFrame(FrameDC(dc), 0);
    CenterPosition(dc, rect);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    // The font is shared, so leaving the palette size in place would change texts drawn later.
    font->RestoreLogFont(lf);
    return 1;
  }
  if (IsBracket(type) || IsIntro(type)) {
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    LOGFONT lf;
    MCMusicFont::NoteMetrics nm;
    // The music font is shared too; its size and its note metrics are both saved and go back
    // together at the end.
    font->SaveLogFont(&lf, &nm);
    font->SetFontHeight(IsBracket(type) ? AdjustForLargeFont(rect->top - rect->bottom)
                                        : AdjustForSmallFont(rect->top - rect->bottom));
    font->SetExtentDirty(0, 4);
    font->SelectFont(dc, 0);
    if (IsBracket(type)) {
      const int w153 = font->GetMusicExtent(dc, 153).GetWidth();
      const int w107 = font->GetMusicExtent(dc, 107).GetWidth();
      m_frame.SetWidth(w107 + 2 * w153);
      // The sample bar takes three fifths of the height: 60 for a rectangle 100 high.
      m_frame.SetHeight((rect->top - rect->bottom) * 3 / 5);
      m_frame.SetWidthOffset(type == 0 ? -w153 : -(w107 + 2 * w153));
      m_frame.SetHeightOffset(0);
      // Marked clean so that Draw does not measure again and replace the sizes set here.
      SetFrameDirty(0);
    } else {
      SetFrameDirty(1);
      UpdateFrame(FrameDC(dc), 0);
    }
    CenterPosition(dc, rect);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    font->DeselectFont(dc);
    font->RestoreLogFont(lf, nm);
    return 1;
  }
  // A type outside these families draws nothing but still reports 1.
  return 1;
}
