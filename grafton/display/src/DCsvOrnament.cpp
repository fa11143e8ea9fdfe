#include "grafton/DCsvOrnament.h"

#include <algorithm>

#include "grafton/CTie.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvOrnament, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

const int kShake = 4;
const UINT kShakeGlyph = 216;

DCsvBase* OrnamentDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

}  // namespace

DCsvOrnament::DCsvOrnament() { SetPositionRecord(new MCSplitPosition2); }

DCsvOrnament::DCsvOrnament(const DCsvOrnament& other) : DCsvSplit(other) {
  if (!m_pPosition) SetPositionRecord(new MCSplitPosition2);
}

DCsvOrnament::~DCsvOrnament() = default;

DCsvOrnament& DCsvOrnament::operator=(const DCsvOrnament& other) {
  if (this != &other) DCsvSplit::operator=(other);
  return *this;
}

void DCsvOrnament::Serialize(CArchive& ar) { DCsvSplit::Serialize(ar); }

DCBase* DCsvOrnament::Copy(CObject* other) {
  if (DCsvOrnament* source = dynamic_cast<DCsvOrnament*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

int DCsvOrnament::GetType() {
  auto* ornament = dynamic_cast<ECOrnament*>(m_pOwner);
  return ornament ? ornament->GetOrnamentType() : 0;
}

UINT DCsvOrnament::GetFontFromType() {
  static const UINT kGlyphs[7] = {127, 100, 128, 128, kShakeGlyph, 135, 230};
  const int type = GetType();
  return type >= 0 && type <= 6 ? kGlyphs[type] : 0;
}

int DCsvOrnament::GetSplitType() {
  switch (GetType()) {
    case 1:
    case 2:
    case 5: return 1;
    case kShake: return 2;
    default: return 0;
  }
}

CPoint DCsvOrnament::GetOrnamentPosition(ECConductor* conductor, ECStaff*, int track, MCTime& time) {
  if (!conductor) return CPoint(0, 0);
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  ECMeasure* staffMeasure = conductor->GetMeasure(track, time, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  DCsvBase* measureData = OrnamentDataOf(staffMeasure);
  if (!columnData || !measureData || !column->GetTime() || !columnData->GetRuler()) return CPoint(0, 0);
  const int ticks = (int)(time.GetTicks(256) - column->GetTime()->GetTicks(256));
  const int x = columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(ticks, 0x4000, 0x4000);
  return CPoint(x, measureData->GetY(0, 0, 0, 0));
}

int DCsvOrnament::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!root || root->GetEventId() != 15 || !m_pOwner) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  auto* note = dynamic_cast<ECNote*>(m_pOwner->GetAncestor(37, -1));
  if (!note) return 0;
  ResetSplitOffset();

  CTie ties;
  MCTime start, end;
  ties.GetTieRange(note, start, end);
  ECNote* head = ties.GetHeadOfTie(note);
  ECNote* tail = ties.GetTailOfTie(note);
  if (!head || !tail || !tail->GetTime()) return 0;
  if (!measure) measure = dynamic_cast<ECMeasure*>(head->GetAncestor(32, -1));
  if (!staff) staff = dynamic_cast<ECStaff*>(head->GetAncestor(55, -1));
  if (!measure || !staff || !measure->GetTime() || start < *measure->GetTime()) return 0;
  auto* headData = dynamic_cast<DCsvNotate*>(head->GetData(2, 0));
  if (!headData) return 0;
  m_basePosition = headData->GetVirtualPosition(layout, 1, 0, 0);

  const int type = GetType(), splitType = GetSplitType();
  auto* reference = dynamic_cast<DCsvNotate*>((splitType == 1 ? tail : head)->GetData(2, 0));
  if (!reference) return 0;
  UpdateFrame(nullptr, layout);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  const int w = GetWidth(), y = reference->GetY(layout, 1, 0, 0);
  const int down = reference->GetStemDirection();
  CPoint d;
  switch (type) {
    case 0:
    case kShake:
      d.y = down ? y + 3 * s3 / 2 : reference->GetStemPosition(layout).y + 3 * s3 / 2;
      d.x = type == 0 ? (reference->GetWidth() - w) / 2 : 0;
      break;
    case 1: d = CPoint(w3 + w3 / 2, y - 2 * s3); break;
    case 3: d = CPoint(-w - w3 / 2, y - 2 * s3); break;
    case 6: d = CPoint(-w - w3 / 2, y); break;
    default: d = CPoint(w3 + w3 / 2, y);
  }

  const int track = conductor->GetTrackNumber(1, staff);
  MCTime tailTime = *tail->GetTime();
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(track, start, tailTime, measures);
  PositionChildren(layout, measures, conductor, staff, nullptr);

  const int before = GetSplitSize();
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
      if (stored == 0) {
        from = GetOrnamentPosition(conductor, staff, track, start) + d;
        to = CPoint(p2.x, from.y);
      } else if (pos && stored < kMaxPieces - 1) {
        from = p1 + d;
        to = p2 + d;
      } else {
        to = GetOrnamentPosition(conductor, staff, track, tailTime) + d;
        from = CPoint(p1.x, to.y);
      }
      AddSplitOffset(from, to, stored++);
    }
  } else {
    AddSplitOffset(GetOrnamentPosition(conductor, staff, track, start) + d,
                   GetOrnamentPosition(conductor, staff, track, tailTime) + d, 0);
    stored = 1;
  }
  if (before > stored && m_pPosition) m_pPosition->SetSplitSize(stored);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

int DCsvOrnament::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  const char glyph = (char)(GetFontFromType() & 0xFF);
  const char shake = (char)kShakeGlyph;
  const int step = dc->GetTextExtent(&shake, 1).cx;
  const CPoint shift = origin - m_basePosition;
  const int pieces = GetSplitSize(), splitType = GetSplitType();
  for (int piece = 0; glyph && piece < pieces; ++piece) {
    const CPoint s = GetPosition(layout, 1, 0, piece) + shift;
    const CPoint e = GetPosition(layout, 1, 1, piece) + shift;
    if (splitType == 0) {
      dc->TextOut(s.x, s.y, &glyph, 1);
      break;
    }
    if (splitType == 1) {
      if (piece == pieces - 1) dc->TextOut(e.x, s.y, &glyph, 1);
      continue;
    }
    // A glyph without width (a view zoomed far out) would never reach the
    // end: it is drawn once.
    if (s.x == e.x || step <= 0) {
      dc->TextOut(s.x, s.y, &glyph, 1);
      if (s.x == e.x) break;
      continue;
    }
    for (int x = s.x; x < e.x; x += step) dc->TextOut(x, s.y, &glyph, 1);
  }
  font->DeselectFont(dc);
  return 128;
}

void DCsvOrnament::GetFrame(BYTE layout, CRect* out, int allPieces, int, int piece) {
  if (!out) return;
  out->SetRectEmpty();
  const int count = GetSplitSize();
  const int from = allPieces ? 0 : piece, to = allPieces ? count - 1 : piece;
  const int type = GetType(), w = GetWidth();
  int any = 0;
  for (int p = std::max(from, 0); p <= to && p < count; ++p) {
    const CPoint s = GetPosition(layout, 1, 0, p), e = GetPosition(layout, 1, 1, p);
    CRect r(s.x, s.y + m_frame.GetHeightOffset(), e.x, s.y + m_frame.GetHeightOffset() - m_frame.GetHeight());
    if (type == 3 || type == 6) r.left -= w;
    if (type == 1 || type == 2 || type == 5) r.right += w;
    if (s.x == e.x) r.right += w;
    r.NormalizeRect();
    if (!any)
      *out = r;
    else
      out->UnionRect(out, &r);
    any = 1;
  }
  if (!any) return;
  if (out->top < out->bottom) std::swap(out->top, out->bottom);
  out->OffsetRect(-m_basePosition);
}

void DCsvOrnament::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  GetFrame(layout, out, allPieces, point, piece);
  if (out && !out->IsRectNull()) out->OffsetRect(m_basePosition);
}

int DCsvOrnament::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  CFont* before = dc->GetCurrentFont();
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, GetFontFromType());
  SetFrameDirty(0);
  SetAssembleDirty(1);
  // The point that centres the glyph, as a plain item would be centred.
  const int x = rect->left - m_frame.GetWidthOffset() + ((rect->right - rect->left) - m_frame.GetWidth()) / 2;
  const int y = rect->top - m_frame.GetHeightOffset() + ((rect->bottom - rect->top) + m_frame.GetHeight()) / 2;
  const CPoint start(x, y);
  const CPoint end =
      GetType() == kShake ? CPoint(rect->right - ((rect->right - rect->left) - m_frame.GetWidth()) / 2, y) : start;
  m_basePosition = CPoint(0, 0);
  if (m_pPosition) m_pPosition->SetSplitSize(1);
  AddSplitOffset(start, end, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
  dc->SetTextAlign(beforeAlign);
  return 1;
}
