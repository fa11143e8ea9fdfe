/*
 * Places and draws a mark over or under a stretch of staff: a glyph followed, when the mark has a
 * duration, by a dotted line with a hook at its end. Position finds the notes in the time span,
 * works out how far the mark must clear them, and stores one piece per system, with the ends in
 * points 0 and 1. Draw reads those pieces and does nothing visible until at least one exists. The
 * type taken from the owning element selects the glyph, and type 1 is the one placed below the
 * staff.
 */
#include "grafton/DCsvTranspose.h"

#include "grafton/DCsvChord.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"

IMPLEMENT_SERIAL(DCsvTranspose, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvBase* TransposeDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
int TransposeSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

DCsvTranspose::DCsvTranspose() { SetPositionRecord(new MCSplitPosition2); }

DCsvTranspose::DCsvTranspose(const DCsvTranspose& other) : DCsvTranspose() { *this = other; }

DCsvTranspose::~DCsvTranspose() = default;

DCsvTranspose& DCsvTranspose::operator=(const DCsvTranspose& other) {
  if (this != &other) DCsvSplit::operator=(other);
  return *this;
}

DCBase* DCsvTranspose::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvTranspose*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvTranspose::Serialize(CArchive& ar) { DCsvSplit::Serialize(ar); }

// Returns 255 when the owner is not an ECTranspose. GetFontFromType turns that into glyph 0, which
// makes the drawing methods return early.
BYTE DCsvTranspose::GetType() {
  auto* mark = dynamic_cast<ECTranspose*>(m_pOwner);
  return mark ? mark->GetTransposeType() : 255;
}

UINT DCsvTranspose::GetFontFromType() {
  switch (GetType()) {
    case 0: return 195;
    case 1: return 215;
    case 2: return 219;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Positioning

CPoint DCsvTranspose::GetTransposePosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time) {
  // Takes x from the track 0 measure and its ruler, and y from the staff's own measure at the same
  // time. A failed lookup gives (0, 0), which callers cannot tell from a real point.
  ECMeasure* column;
  MCTime at = time;
  const MCTime last = conductor->GetMaxMeasureEndTime();
  // A time at or past the end of the music is pulled back to that end and measured within the last
  // measure, as no measure starts there.
  if (at >= last) {
    column = conductor->GetMeasure(0, conductor->GetMaxMeasureNumber());
    at = last;
  } else {
    column = conductor->GetMeasure(0, at, 0, 1);
  }
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  if (!columnData || !column->GetTime()) return CPoint(0, 0);
  ECMeasure* measure = conductor->GetMeasure(track, *column->GetTime(), 0, 1);
  DCsvBase* measureData = TransposeDataOf(measure);
  if (!measureData) return CPoint(0, 0);
  int y = measureData->GetY(0, 0, 0, 0) + GetTransposeYAdjust(staff, measure);
  if (GetType() == 1) y -= measureData->GetHeight();
  // The ruler wants ticks from the start of the measure: a time of 1152 in a measure that starts
  // at 1024 passes 128.
  const int ticks = (int)(at.GetTicks(256) - column->GetTime()->GetTicks(256));
  return CPoint(columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000), y);
}

int DCsvTranspose::GetYAdjust(BYTE layout, CTypedPtrList<MCEventList, ECBase*>& items) {
  // The result is the height the mark needs to clear the outermost note or chord in its span, or 0
  // when there is nothing to clear.
  if (items.IsEmpty()) return 0;
  const int below = GetType() == 1;
  MCPitchUtils utils;
  ECBase* extreme = utils.GetExtreme(items, 1, below, 0);
  auto* data = extreme ? dynamic_cast<DCsvNotate*>(extreme->GetData(2, 0)) : nullptr;
  if (!data) return 0;
  DCsvNotate* head = data;
  if (extreme->GetEventId() == 12) {
    auto* chord = dynamic_cast<DCsvChord*>(data);
    // A chord supplies the stem direction, but the heights are read from its anchor note.
    head = chord ? chord->GetAnchorNote(1) : nullptr;
    if (!head) return 0;
  }
  const int down = data->GetStemDirection() != 0;
  // The outer edge is the stem end when the stem points towards the mark, otherwise the notehead.
  // Marks above get one extra notehead height of room.
  if (below) return down ? head->GetStemPosition(layout).y : head->GetY(layout, 1, 0, 0);
  return (down ? head->GetY(layout, 1, 0, 0) : head->GetStemPosition(layout).y) + TransposeSpace();
}

int DCsvTranspose::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!root || root->GetEventId() != 15 || !m_pPosition || !m_pOwner || !m_pOwner->GetTime()) return 0;
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff) return 0;
  ResetSplitOffset();
  auto* conductor = static_cast<ECConductor*>(root);
  const int track = conductor->GetTrackNumber(1, staff);
  MCTime start = *m_pOwner->GetTime(), end = start;
  // Without a duration, start and end coincide and the mark is just its glyph.
  if (MCTime* duration = m_pOwner->GetDuration()) end += *duration;
  ACFindTime find(start, end, 3);
  find.AddEvtType(37);
  find.AddEvtType(12);
  find.Apply(staff);
  int adjust = GetYAdjust(layout, find.GetEvents());
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, start, end, measures);
  PositionChildren(layout, measures, conductor, staff, measure);
  // The notes' heights count from the top line; a mark below the staff
  // counts from the bottom line.
  if (GetType() == 1 && !find.GetEvents().IsEmpty()) {
    // GetTransposePosition already lowers a type 1 mark by the staff height, so that height is
    // added back here. With a height of 32 and a lowest note at -40, adjust becomes -8, and -32 -
    // 8 lands on -40 again.
    ECMeasure* at = conductor->GetMeasure(track, start, 0, 1);
    if (DCsvBase* m = TransposeDataOf(at)) adjust += m->GetHeight();
  }
  const CPoint from = GetTransposePosition(conductor, staff, track, start) + CPoint(0, adjust);
  const CPoint to = GetTransposePosition(conductor, staff, track, end) + CPoint(0, adjust);
  const int before = GetSplitSize();
  int stored = 0;
  if (!IsSplit(measures)) {
    AddSplitOffset(from, to, 0);
    stored = 1;
  } else {
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint P, Q;
      GetSystemEndPoints(run, P, Q);
      // The first piece keeps the height of its start and the last that of its end; pieces between
      // them take the system's own end points plus the adjustment.
      if (stored == 0)
        AddSplitOffset(from, CPoint(Q.x, from.y), stored);
      else if (pos) {
        // From the staff line the mark keeps: the bottom one below.
        DCsvBase* first = TransposeDataOf(run.GetHead());
        const int line = GetType() == 1 && first ? -first->GetHeight() : 0;
        AddSplitOffset(P + CPoint(0, line + adjust), Q + CPoint(0, line + adjust), stored);
      } else
        AddSplitOffset(CPoint(P.x, to.y), to, stored);
      ++stored;
    }
  }
  // Pieces left from a longer earlier layout are dropped, or Draw would still go through them.
  if (before > stored) m_pPosition->SetSplitSize(stored);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame and drawing

void DCsvTranspose::UpdateFrame(CDC*, BYTE) {
  const UINT glyph = GetFontFromType();
  if (glyph == 0 || !FrameDirty()) return;
  m_frame = MCMusicFont::GetMusicFont()->GetMusicMetrics(glyph, 3);
  // The frame stays dirty until a piece is stored, so a later call measures it again.
  if (GetSplitSize() > 0) SetFrameDirty(0);
}

int DCsvTranspose::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  const UINT glyph = GetFontFromType();
  if (!dc || glyph == 0 || GetSplitSize() == 0) return 1;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  Assemble();
  CPoint at = GetPosition(layout, 1, 0, 0) + origin;
  // The round trip through device units snaps the glyph's origin to a whole pixel.
  dc->LPtoDP(&at, 1);
  dc->DPtoLP(&at, 1);
  const char text = (char)glyph;
  dc->TextOut(at.x, at.y, &text, 1);
  int w = dc->GetTextExtent(&text, 1).cx;
  MCTime* duration = m_pOwner ? m_pOwner->GetDuration() : nullptr;
  if (duration && *duration != MCTime()) {
    const int s2 = 2 * TransposeSpace();
    // The hook turns towards the staff: up for a mark below, down for the others.
    const int hook = GetType() == 1 ? s2 : -s2;
    MCGdiObj& gdi = MCGdiObj::GetGdiObj();
    gdi.SelectPen(dc, PS_DOT, 1, color);
    const int pieces = GetSplitSize();
    for (int piece = 0; piece < pieces; ++piece) {
      const CPoint s = GetPosition(layout, 1, 0, piece) + origin + CPoint(0, s2);
      const CPoint e = GetPosition(layout, 1, 1, piece) + origin + CPoint(0, s2);
      // Only the first piece leaves room for the glyph. With a start at 100, a glyph width of 20
      // and an end at 110, nothing is left to draw, so the piece is skipped together with its
      // hook.
      if (piece > 0) w = 0;
      if (s.x + w >= e.x) continue;
      dc->MoveTo(s.x + w, s.y);
      dc->LineTo(e.x, e.y);
      if (piece == pieces - 1) dc->LineTo(e.x, e.y + hook);
    }
    gdi.DeselectPen(dc);
  }
  font->DeselectFont(dc);
  return 1;
}

int DCsvTranspose::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect || GetFontFromType() == 0) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetPermanentColor());
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, GetFontFromType());
  font->DeselectFont(dc);
  // The frame was just measured at the sample's font size; clearing the flag keeps UpdateFrame
  // inside Draw from replacing it with the layout metrics.
  SetFrameDirty(0);
  SetAssembleDirty(1);
  const CPoint at(rect->left + (rect->Width() - m_frame.GetWidth()) / 2,
                  rect->top + (rect->bottom - rect->top - m_frame.GetHeight()) / 2);
  // The sample must be a single piece. Its two ends are the same point, so the line test in Draw
  // fails and only the glyph appears, even for a mark with a duration.
  if (GetSplitSize() > 1) m_pPosition->SetSplitSize(1);
  AddSplitOffset(at, at, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->RestoreLogFont(lf, nm);
  return 1;
}
