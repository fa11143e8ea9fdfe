/*
 * Lays out and draws a trill sign with an optional accidental and, over tied notes, a wavy line
 * that may run across several systems. Position turns the trill's times into points and stores a
 * start and an end for each piece, with all pieces sharing one anchor. UpdateFrame then measures
 * the sign, and Draw walks the stored pieces, so nothing is drawn until at least one piece exists.
 * DrawInRect replaces the stored layout with a single piece centred in a rectangle and reuses
 * Draw.
 */
#include "grafton/DCsvTrill.h"

#include <algorithm>

#include "grafton/CTie.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"

IMPLEMENT_SERIAL(DCsvTrill, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvBase* TrillDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
int TrillH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

DCsvTrill::DCsvTrill() {
  SetSplit(1);
  SetBit(21, 0);
  // Bit 22 is worked out by Position from the ties, and operator= does not name it among the bits
  // it copies.
  SetBit(22, 0);
  SetPositionRecord(new MCSplitPosition2);
}

// Running the default constructor first means the assignment starts from an object that already
// has its split position record.
DCsvTrill::DCsvTrill(const DCsvTrill& other) : DCsvTrill() { *this = other; }

DCsvTrill::~DCsvTrill() = default;

DCsvTrill& DCsvTrill::operator=(const DCsvTrill& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  SetBit(20, other.Bit(20));
  SetBit(21, other.Bit(21));
  return *this;
}

DCBase* DCsvTrill::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvTrill*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvTrill::Serialize(CArchive& ar) { DCsvSplit::Serialize(ar); }

BYTE DCsvTrill::GetType() {
  auto* trill = dynamic_cast<ECTrill*>(m_pOwner);
  return trill ? trill->GetTrillType() : 0;
}

// A result of 0 means no accidental, and Draw tests for exactly that.
UINT DCsvTrill::GetAccidentalFromType() {
  switch (GetType()) {
    case 1: return 73;
    case 2: return 233;
    case 3: return 105;
    default: return 0;
  }
}

CPoint DCsvTrill::GetAnchor(BYTE layout) {
  // The qualified call reads the plain anchor point, not the point of a piece that the split
  // record's own GetPosition would give.
  return m_pPosition ? m_pPosition->MCPosition::GetPosition(layout, 1, 0, 0) : CPoint(0, 0);
}

ECBase* DCsvTrill::FindTrillParent() {
  if (!m_pOwner) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = m_pOwner->GetParents();
  // The whole list is searched for id 37 before id 12 is tried, so a note wins over a chord
  // whatever their order among the parents.
  for (int id : {37, 12})
    for (POSITION pos = parents.GetHeadPosition(); pos;) {
      ECBase* p = parents.GetNext(pos);
      if (p->GetEventId() == id) return p;
    }
  return nullptr;
}

int DCsvTrill::IsWave(ECBase* parent) {
  ECBase* note = nullptr;
  if (parent && parent->GetEventId() == 37) {
    note = parent;
  } else if (parent && parent->GetChildren()) {
    CTypedPtrList<MCEventList, ECBase*>* children = parent->GetChildren();
    // The first child with id 37 stands for the whole chord; the loop ends as soon as it is found.
    for (POSITION pos = children->GetHeadPosition(); pos && !note;) {
      ECBase* c = children->GetNext(pos);
      if (c->GetEventId() == 37) note = c;
    }
  }
  if (!note) return 0;
  CTie tie;
  return tie.FindTieParent(static_cast<ECNote*>(note), 0) != nullptr;
}

// Takes x from the conductor's column on track 0 and y from the measure on the given track, so
// both must already be positioned. If either is missing, the result is (0, 0), which a caller
// cannot tell from a real point.
CPoint DCsvTrill::GetTrillPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time) {
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  ECMeasure* measure = conductor->GetMeasure(track, time, 0, 1);
  auto* measureData = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  if (!columnData || !measureData || !column->GetTime()) return CPoint(0, 0);
  int y = measureData->GetY(0, 0, 0, 0);
  if (staff && staff->GetStaffType() == 1 && m_pOwner && m_pOwner->GetVoice() > 3)
    y += (short)measureData->GetLeftHandOffset();
  // The ruler wants ticks from the start of the column: a time at 1536 in a column starting at
  // 1024 gives 512. The cast limits the distance to a signed 16-bit value.
  const int ticks = (short)(time.GetTicks(256) - column->GetTime()->GetTicks(256));
  const int x = columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000);
  return CPoint(x, y);
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvTrill::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) {
  // The static_cast below relies on this test that the root has id 15.
  if (!root || root->GetEventId() != 15 || !m_pPosition || !m_pOwner) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!measure) measure = dynamic_cast<ECMeasure*>(m_pOwner->GetAncestor(32, -1));
  ECBase* parent = FindTrillParent();
  if (!staff || !measure || !m_pOwner->GetTime() || !parent) return 0;
  MCTime time = *m_pOwner->GetTime();
  const int track = conductor->GetTrackNumber(1, staff);
  ResetSplitOffset();
  auto* parentData = dynamic_cast<DCsvNotate*>(TrillDataOf(parent));
  if (!parentData) return 0;
  DCsvNotate* anchor = parentData;
  // A chord is measured from its anchor note, though the stem direction is still read from the
  // chord itself.
  if (parent->GetEventId() == 12) {
    auto* chord = dynamic_cast<DCsvChord*>(parentData);
    anchor = chord ? chord->GetAnchorNote(1) : nullptr;
    if (!anchor) return 0;
  }
  const int H = TrillH();
  // Starts at the stem tip when the stem points up, otherwise at the anchor note, then adds one
  // and a half noteheads. With H 20, a base of 30 gives 60, while a base of -10 gives 20 and is
  // raised to the minimum of 40.
  int h = (parentData->GetStemDirection() == 0 ? anchor->GetStemPosition(layout).y : anchor->GetY(layout, 1, 0, 0)) +
          H * 3 / 2;
  h = std::max(h, 2 * H);
  if (parent->GetEventId() == 37) {
    const CPoint page = parentData->GetVirtualPosition(layout, 1, 0, 0);
    m_pPosition->MCPosition::SetPosition(page.x, page.y, 0, 0);
  } else {
    DCsvBase* measureData = TrillDataOf(measure);
    if (!measureData) return 0;
    // The measure has to be placed before its position is used as the anchor.
    if (measureData->PositionDirty()) measureData->Position(root, staff, measure, context, layout);
    const CPoint origin = measureData->GetPosition(layout, 1, 0, 0);
    m_pPosition->MCPosition::SetPosition(origin.x, origin.y, 0, 0);
  }
  // Remembers the number of pieces from the last layout so that leftover ones can be cut off at
  // the end.
  const int before = GetSplitSize();
  int stored = 0;
  if (!IsWave(parent)) {
    SetBit(22, 0);
    // Start and end coincide here; UpdateFrame later moves the end by the width of the sign.
    const CPoint p = GetTrillPosition(conductor, staff, track, time) + CPoint(0, h);
    AddSplitOffset(p, p, 0);
    stored = 1;
  } else {
    SetBit(22, 1);
    ECBase* note = anchor->GetOwner();
    if (!note || note->GetEventId() != 37) return 0;
    CTie tie;
    MCTime rangeStart, rangeEnd;
    tie.GetTieRange(static_cast<ECNote*>(note), rangeStart, rangeEnd);
    ECNote* head = tie.GetHeadOfTie(static_cast<ECNote*>(note));
    ECNote* tail = tie.GetTailOfTie(static_cast<ECNote*>(note));
    if (!head || !tail || !tail->GetTime()) return 0;
    MCTime endTime = *tail->GetTime();
    // A tie that began in an earlier measure is cut to the start of this one.
    if (measure->GetTime() && rangeStart < *measure->GetTime()) rangeStart = *measure->GetTime();
    CTypedPtrList<MCEventList, ECBase*> measures;
    conductor->GetMeasures(track, rangeStart, rangeEnd, measures);
    // GetTrillPosition reads coordinates from these measures, so any stale one is placed first.
    for (POSITION pos = measures.GetHeadPosition(); pos;) {
      ECBase* m = measures.GetNext(pos);
      DCsvBase* data = TrillDataOf(m);
      if (!data) return 0;
      if (data->PositionDirty()) data->Position(root, staff, static_cast<ECMeasure*>(m), context, layout);
    }
    const CPoint from = GetTrillPosition(conductor, staff, track, rangeStart) + CPoint(0, h);
    const CPoint to = GetTrillPosition(conductor, staff, track, endTime) + CPoint(0, h);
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
        // The first piece runs from the trill's start to the end of its system, middle pieces span
        // their whole system, and the last runs from the system's start to the tail. pos is null
        // once the last run has been taken. Both ends of the first and last pieces share one y,
        // which keeps those lines level.
        if (stored == 0)
          AddSplitOffset(from, CPoint(Q.x, from.y), stored);
        else if (pos)
          AddSplitOffset(P + CPoint(0, h), Q + CPoint(0, h), stored);
        else
          AddSplitOffset(CPoint(P.x, to.y), to, stored);
        ++stored;
      }
    }
  }
  // If the last layout had three pieces and this one has one, the two surplus pieces would
  // otherwise still be drawn.
  if (before > stored) m_pPosition->SetSplitSize(stored);
  // UpdateFrame returns at once on a clean frame, so the flag is set first.
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvTrill::UpdateFrame(CDC*, BYTE) {
  if (!FrameDirty()) return;
  m_frame = MCMusicFont::GetMusicFont()->GetMusicMetrics(217, 3);
  // Leaves the frame dirty, so the work is done again once Position has stored a piece.
  if (GetSplitSize() == 0) return;
  // The sign alone spans its own width.
  if (!IsWaveShown()) m_pPosition->SetPosition(GetPosition(0, 0, 0, 0) + CPoint(m_frame.GetWidth(), 0), 1, 0);
  SetFrameDirty(0);
}

void DCsvTrill::GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  DCsvSplit::GetFrame(layout, out, allPieces, point, piece);
  if (!out || out->IsRectNull()) return;
  const CPoint anchor = GetAnchor(layout);
  // Makes the frame relative to the anchor; GetVirtualFrame reverses this shift.
  out->OffsetRect(-anchor.x, -anchor.y);
  if (IsWaveShown()) out->right += 2 * TrillH();
}

// The frame from the anchor put back at the anchor: score coordinates.
void DCsvTrill::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  GetFrame(layout, out, allPieces, point, piece);
  if (out && !out->IsRectNull()) out->OffsetRect(GetAnchor(layout));
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvTrill::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc || GetSplitSize() == 0) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const BYTE size = GetFontSize();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, size);
  // Shifts stored points so that the anchor falls on origin.
  const CPoint D = origin - GetAnchor(layout);
  const CPoint start = GetPosition(layout, 1, 0, 0) + D;
  const char sign = (char)217;
  dc->TextOut(start.x, start.y, &sign, 1);
  const int signWidth = font->GetMusicMetrics(217, size).GetWidth();
  // lead is where the wave may begin: a sign 30 wide with an accidental 12 wide beside it gives
  // 42.
  int lead = signWidth;
  if (const UINT a = GetAccidentalFromType()) {
    const char accidental = (char)a;
    const int aw = font->GetMusicMetrics(a, size).GetWidth();
    if (IsAccidentalBeside()) {
      dc->TextOut(start.x + signWidth, start.y, &accidental, 1);
      lead += aw;
    } else {
      // Centred above the sign: widths 30 and 12 give an indent of 9.
      dc->TextOut(start.x + (signWidth - aw) / 2, start.y + 2 * TrillH(), &accidental, 1);
    }
  }
  // A font without "~" has no width to advance by: no wave then.
  const int w = font->GetMusicMetrics('~', size).GetWidth();
  if (IsWaveShown() && w > 0) {
    for (int piece = 0; piece < GetSplitSize(); ++piece) {
      const CPoint s = GetPosition(layout, 1, 0, piece) + D, e = GetPosition(layout, 1, 1, piece) + D;
      // Only the first piece leaves room for the sign. Whole glyphs are laid while x is short of
      // the end, so the last may pass it: from 42 in steps of 10 to an end at 60, glyphs go at 42
      // and 52 and reach 62.
      for (int x = s.x + (piece == 0 ? lead : 0); x < e.x; x += w) dc->TextOut(x, s.y, "~", 1);
    }
  }
  font->DeselectFont(dc);
  return 128;
}

int DCsvTrill::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The music font is shared, so its size is saved here and put back only after Draw has used the
  // changed one.
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, 217);
  font->DeselectFont(dc);
  SetFrameDirty(0);
  SetAssembleDirty(1);
  const CPoint at(rect->left + (rect->Width() - m_frame.GetWidth()) / 2,
                  rect->top + (rect->bottom - rect->top - m_frame.GetHeight()) / 2);
  m_pPosition->MCPosition::SetPosition(0, 0, 0, 0);
  if (GetSplitSize() > 1) m_pPosition->SetSplitSize(1);
  // With start and end equal, the wave loop in Draw has nothing to fill, even if bit 22 is still
  // set.
  AddSplitOffset(at, at, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->RestoreLogFont(lf, nm);
  return 1;
}
