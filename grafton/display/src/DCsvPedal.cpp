#include "grafton/DCsvPedal.h"

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DrawLine.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"

IMPLEMENT_SERIAL(DCsvPedal, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvBase* PedalDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }
int PedalH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

DCsvPedal::DCsvPedal() { SetPositionRecord(new MCSplitPosition2); }

DCsvPedal::DCsvPedal(const DCsvPedal& other) : DCsvPedal() { *this = other; }

DCsvPedal::~DCsvPedal() = default;

DCsvPedal& DCsvPedal::operator=(const DCsvPedal& other) {
  if (this != &other) DCsvSplit::operator=(other);
  return *this;
}

DCBase* DCsvPedal::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvPedal*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

void DCsvPedal::Serialize(CArchive& ar) {
  DCsvSplit::Serialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() > 2) return;
  const CPoint offset = GetOffset(0, 0, 0);
  if (offset != CPoint(0, 0)) SetOffset(offset, 0, 1, 0);
}

BYTE DCsvPedal::GetType() {
  auto* pedal = dynamic_cast<ECPedal*>(m_pOwner);
  return pedal ? pedal->GetPedalType() : 0;
}

UINT DCsvPedal::GetFontFromType() { return GetType() <= 2 ? 161 : 0; }

// ---------------------------------------------------------------------------
// Positioning

int DCsvPedal::GetPedalYAdjust(ECConductor* conductor, ECStaff* staff, ECMeasure* measure) {
  if (!conductor || !staff || !measure || !m_pOwner || !m_pOwner->GetTime()) return 0;
  const int track = conductor->GetTrackNumber(1, staff);
  ECTrack* conductorStaff = conductor->GetTrack(1, 0, 0);
  auto* staffData = conductorStaff ? dynamic_cast<DCsvConductorStaff*>(conductorStaff->GetData(2, 0)) : nullptr;
  MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCTime time = *m_pOwner->GetTime();
  MCPage* page = layout ? layout->GetPage(time, nullptr) : nullptr;
  MCSystem* system = page ? page->GetSystem(time, nullptr) : nullptr;
  DCsvBase* measureData = PedalDataOf(measure);
  if (!system || !measureData || track < 1) return 0;
  return -system->GetBelowStaffDelta(track - 1) * PedalH() - measureData->GetHeight();
}

CPoint DCsvPedal::GetPedalPosition(ECConductor* conductor, ECStaff* staff, int track, MCTime& time) {
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  if (column) {
    auto* columnData = dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0));
    ECMeasure* measure = conductor->GetMeasure(track, time, 0, 1);
    DCsvBase* measureData = PedalDataOf(measure);
    if (!columnData || !measureData || !column->GetTime()) return CPoint(0, 0);
    const int ticks = (int)(time.GetTicks(256) - column->GetTime()->GetTicks(256));
    return CPoint(columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000),
                  measureData->GetY(0, 0, 0, 0) + GetPedalYAdjust(conductor, staff, measure));
  }
  // After the last measure: at its barline.
  column = conductor->GetMeasure(0, conductor->GetMaxMeasureNumber());
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  ECMeasure* measure = column && column->GetTime() ? conductor->GetMeasure(track, *column->GetTime(), 0, 1) : nullptr;
  DCsvBase* measureData = PedalDataOf(measure);
  if (!columnData || !measureData) return CPoint(0, 0);
  return CPoint(columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetBarlineX(),
                measureData->GetY(0, 0, 0, 0) + GetPedalYAdjust(conductor, staff, measure));
}

int DCsvPedal::Position(ECBase* root, ECStaff* staff, ECMeasure*, ECBase*, BYTE layout) {
  if (!root || root->GetEventId() != 15 || !m_pPosition || !m_pOwner || !m_pOwner->GetTime()) return 0;
  if (!staff) staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff) return 0;
  ResetSplitOffset();
  auto* conductor = static_cast<ECConductor*>(root);
  MCTime start = *m_pOwner->GetTime(), end = start;
  if (MCTime* duration = m_pOwner->GetDuration()) end += *duration;
  const MCTime last = conductor->GetMaxMeasureEndTime();
  if (end > last) end = last;
  const int track = conductor->GetTrackNumber(1, staff);
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, start, end, measures);
  PositionChildren(layout, measures, conductor, staff, nullptr);
  const CPoint Ps = GetPedalPosition(conductor, staff, track, start);
  const CPoint Pe = GetPedalPosition(conductor, staff, track, end);
  const int before = GetSplitSize();
  int stored = 0;
  if (!IsSplit(measures)) {
    AddSplitOffset(Ps, Pe, 0);
    stored = 1;
  } else {
    SetSplit(1);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      GetNextSystem(run, measures, pos);
      CPoint P, Q;
      GetSystemEndPoints(run, P, Q);
      if (stored == 0) {
        AddSplitOffset(Ps, CPoint(Q.x, Ps.y), stored);
      } else if (pos) {
        const int a = GetPedalYAdjust(conductor, staff, static_cast<ECMeasure*>(run.GetHead()));
        AddSplitOffset(P + CPoint(0, a), Q + CPoint(0, a), stored);
      } else {
        AddSplitOffset(CPoint(P.x, Pe.y), Pe, stored);
      }
      ++stored;
    }
  }
  if (before > stored) m_pPosition->SetSplitSize(stored);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvPedal::UpdateFrame(CDC*, BYTE layout) {
  if (GetFontFromType() == 0 || !FrameDirty() || GetSplitSize() == 0) return;
  const CPoint s = GetPosition(layout, 1, 0, 0), e = GetPosition(layout, 1, 1, 0);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  if (GetType() == 2) {
    m_frame.SetWidth(e.x - s.x);
    m_frame.SetHeight(PedalH());
    m_frame.SetHeightOffset(PedalH());
  } else {
    m_frame = font->GetMusicMetrics(161, 3);
    m_frame.SetWidth(e.x + font->GetMusicMetrics(222, 3).GetWidth() - s.x);
  }
  SetFrameDirty(0);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvPedal::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  if (GetType() == 2)
    DrawGraphic(dc, origin, layout, clip);
  else
    DrawSymbol(dc, origin, layout, clip);
  font->DeselectFont(dc);
  return 1;
}

void DCsvPedal::DrawSymbol(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  const int pieces = GetSplitSize();
  if (pieces == 0 || GetFontFromType() == 0) return;
  const CPoint s = GetPosition(layout, 1, 0, 0) + origin;
  const CPoint e = GetPosition(layout, 1, 1, pieces - 1) + origin;
  const char press = (char)161, release = (char)(GetType() == 0 ? 42 : 222);
  dc->TextOut(s.x, s.y, &press, 1);
  dc->TextOut(e.x, e.y, &release, 1);
}

void DCsvPedal::DrawGraphic(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  DrawLine line;
  const int H = PedalH(), width = MCMusicFont::GetMusicFont()->GetBarlineWidth(3);
  const COLORREF color = GetColor(dc);
  const int pieces = GetSplitSize();
  for (int piece = 0; piece < pieces; ++piece) {
    const CPoint p = GetPosition(layout, 1, 0, piece) + origin, q = GetPosition(layout, 1, 1, piece) + origin;
    POINT points[4];
    int n = 0;
    if (!GetSplit() || pieces == 1) {
      points[n++] = {p.x, p.y + H};
      points[n++] = {p.x, p.y};
      points[n++] = {q.x, q.y + H};
      points[n++] = {q.x, q.y};
    } else if (piece == 0) {
      points[n++] = {p.x, p.y + H};
      points[n++] = {p.x, p.y};
      points[n++] = {q.x, q.y + H - H / 8};
    } else if (piece < pieces - 1) {
      points[n++] = {p.x, p.y + H / 8};
      points[n++] = {q.x, q.y + H - H / 8};
    } else {
      points[n++] = {p.x, p.y + H / 8};
      points[n++] = {q.x, q.y + H};
      points[n++] = {q.x, q.y};
    }
    line.Draw(dc, points, n, width, 0, color);
  }
}

int DCsvPedal::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  ResetSplitOffset();
  const int dx = rect->Width() / 4;
  if (GetType() == 2) {
    const int dy = (rect->bottom - rect->top) / 4;
    const int y = (rect->top + dy + rect->bottom - dy) / 2 - PedalH() / 2;
    SetEndPoints(CPoint(rect->left + dx, y), CPoint(rect->right - dx, y));
  } else {
    const MCMusicFont::MusicFontMetrics star = font->GetMusicExtent(dc, 42);
    const int y = rect->top + (rect->bottom - rect->top - star.GetHeight()) / 2;
    SetEndPoints(CPoint(rect->left + dx, y), CPoint(rect->right - dx - star.GetWidth(), y));
  }
  if (GetSplitSize() > 1) m_pPosition->SetSplitSize(1);
  font->DeselectFont(dc);
  SetFrameDirty(0);
  SetAssembleDirty(1);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->RestoreLogFont(lf, nm);
  return 1;
}

// ---------------------------------------------------------------------------
// Hit tests

int DCsvPedal::HitGlyph(BYTE layout, CPoint origin, const CPoint* point, CRect* rect) {
  const MCMusicFont::MusicFontMetrics glyph = MCMusicFont::GetMusicFont()->GetMusicMetrics(161, 3);
  const int selected = GetSelectedSplit(), last = GetSplitSize() - 1;
  CPoint anchor(0, 0);
  if (selected == 0)
    anchor = GetPosition(layout, 1, 0, 0);
  else if (selected == last)
    anchor = GetPosition(layout, 1, 1, last);
  CRect box(anchor.x, anchor.y, anchor.x + glyph.GetWidth(), anchor.y - glyph.GetHeight());
  box.OffsetRect(glyph.GetWidthOffset() + origin.x, glyph.GetHeightOffset() + origin.y);
  box.NormalizeRect();
  if (point)
    return box.left <= point->x && point->x <= box.right && box.top <= point->y && point->y <= box.bottom ? 1 : 2;
  CRect r = *rect, meet;
  r.NormalizeRect();
  return meet.IntersectRect(&box, &r) ? 1 : 2;
}

int DCsvPedal::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) {
  if (PositionDirty()) return 2;
  const int result = DCsvSplit::HitTest(dc, layout, point, origin, allPieces);
  if (GetType() == 2 && !allPieces && (result & 1)) {
    const int piece = GetSelectedSplit();
    const CPoint a = GetPosition(layout, 1, 0, piece) + origin;
    const CPoint b = GetPosition(layout, 1, 1, piece) + origin + CPoint(0, PedalH());
    return HitTestLine(a.x, a.y, b.x, b.y, point.x, point.y, PedalH() / 2) ? 1 : 2;
  }
  return HitGlyph(layout, origin, &point, nullptr);
}

int DCsvPedal::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) {
  if (PositionDirty() || !target) return 2;
  const int result = DCsvSplit::HitTest(dc, layout, target, origin, allPieces);
  if (GetType() == 2 && !allPieces && (result & 1)) {
    const int piece = GetSelectedSplit();
    const CPoint a = GetPosition(layout, 1, 0, piece) + origin;
    const CPoint b = GetPosition(layout, 1, 1, piece) + origin + CPoint(0, PedalH());
    const CPoint c = target->CenterPoint();
    return HitTestLine(a.x, a.y, b.x, b.y, c.x, c.y, target->bottom - target->top + PedalH() / 2) ? 1 : 2;
  }
  return HitGlyph(layout, origin, nullptr, target);
}
