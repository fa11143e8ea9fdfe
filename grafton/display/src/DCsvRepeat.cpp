#include "grafton/DCsvRepeat.h"

#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECRepeat.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvRepeat, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvRepeat::DCsvRepeat() { SetPositionRecord(new MCPosition); }

DCsvRepeat::DCsvRepeat(const DCsvRepeat& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvRepeat::~DCsvRepeat() = default;

DCBase* DCsvRepeat::Copy(CObject* other) {
  if (DCsvRepeat* source = dynamic_cast<DCsvRepeat*>(other))
    DCsvBase::operator=(*source);
  else
    DCsvBase::Copy(other);
  return this;
}

int DCsvRepeat::GetType() {
  auto* repeat = dynamic_cast<ECRepeat*>(m_pOwner);
  return repeat ? repeat->GetRepeatType() : 0;
}

int DCsvRepeat::Copies() {
  const int type = GetType();
  return type == 1 ? 2 : type == 2 ? 3 : 1;
}

UINT DCsvRepeat::RepeatGlyph(int type) {
  switch (type) {
    case 0:
    case 1:
    case 2: return 213;
    case 3: return 199;
    case 4: return 212;
    case 5: return 34;
    default: return 0;
  }
}

UINT DCsvRepeat::GetFontFromType() { return RepeatGlyph(GetType()); }

int DCsvRepeat::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase*, BYTE) {
  if (!root || !m_pOwner) return 0;
  if (!measure) measure = dynamic_cast<ECMeasure*>(m_pOwner->GetAncestor(32, -1));
  if (!measure) return 0;
  const int type = GetType();
  if (MCRulerRuler* ruler = GetRulerMgr(root, measure->GetTime())) {
    if (type == 4 || type == 5) {
      SetX(ruler->GetBarlineX() / 2, 0, 0);
    } else if (m_pOwner->GetTime() && measure->GetTime()) {
      const int offset = m_pOwner->GetTime()->GetTicks(256) - measure->GetTime()->GetTicks(256);
      SetX(ruler->GetXPositionForTick2(offset, 0x4000, 0x4000), 0, 0);
    }
  }
  auto* measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
  if (!measureData) return 0;
  const int s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int voice = m_pOwner->GetVoiceTrack() ? (m_pOwner->GetVoice() & 15) : 15;
  SetY(voice > 3 && voice != 15 ? measureData->GetLeftHandOffset() - 3 * s : -3 * s, 0, 0);
  // The sign stands for the rests of its measure: suppressed, not hidden,
  // so that they come back when it goes.
  ACFindEvents rests(1);
  rests.AddEvtType(51);
  rests.Apply(measure);
  CTypedPtrList<MCEventList, ECBase*>& list = rests.GetEvents();
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* rest = list.GetNext(pos);
    if (auto* data = dynamic_cast<DCsvRest*>(rest->GetData(2, 0))) data->SetSuppressed(1);
  }
  return 1;
}

void DCsvRepeat::UpdateFrame(CDC* dc, BYTE layout) {
  if (Copies() == 1) {
    DCsvBase::UpdateFrame(FrameDC(dc), layout);
    return;
  }
  if (!FrameDirty()) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  m_frame = font->GetMusicMetrics(GetFontFromType(), GetFontSize());
  m_frame.SetWidth(m_frame.GetWidth() + (Copies() - 1) * font->GetNoteheadHeight(3));
  SetFrameDirty(0);
}

int DCsvRepeat::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  if (Copies() == 1) return DCsvBase::Draw(dc, origin, layout, clip);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  dc->LPtoDP(&p, 1);
  dc->DPtoLP(&p, 1);
  const int s = font->GetNoteheadHeight(3);
  const char glyph = (char)(GetFontFromType() & 0xFF);
  for (int i = 0; i < Copies(); ++i, p.x += s) dc->TextOut(p.x, p.y, &glyph, 1);
  font->DeselectFont(dc);
  return 1;
}

int DCsvRepeat::DrawInRect(CDC* dc, CRect* rect) {
  if (Copies() == 1 || !dc || !rect) return DCsvBase::DrawInRect(dc, rect);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  CFont* before = dc->GetCurrentFont();
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(1, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, GetFontFromType());
  m_frame.SetWidth(m_frame.GetWidth() + (Copies() - 1) * font->GetNoteheadHeight(3));
  SetFrameDirty(0);
  SetAssembleDirty(1);
  CenterPosition(dc, rect);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
  dc->SetTextAlign(beforeAlign);
  return 1;
}
