/*
 * Places and draws arpeggio signs beside chords, and braces, brackets and lines beside groups of
 * staves. An arpeggio takes its extent from the chord's outer notes through SetPoints, and Draw
 * later recovers that length from the frame height. A group sign instead works out its extent in
 * Draw, from the selected layout's system and the group's first and last staves. There the height
 * must be set before the frame is updated, and the frame before x, because each step uses the one
 * before. Vertical coordinates grow upward throughout.
 */
#include "grafton/DCsvArpeggio.h"

#include <cstdlib>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCStaffSpan.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/states/SCBase.h"

IMPLEMENT_SERIAL(DCsvArpeggio, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvBrac, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

ECBase* SpanParentWithId(ECBase* e, int id) {
  if (!e) return nullptr;
  for (POSITION pos = e->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = e->GetParents().GetNext(pos);
    if (parent->GetEventId() == id) return parent;
  }
  return nullptr;
}

// The brace is one em of the music font high: the span is asked for as
// the character height (negative), not as the cell, whose ascent and
// descent reach far beyond the em. The width follows the height, so the
// glyph keeps its proportions at any span.
int BraceEm(int span) { return -std::abs(span); }

}  // namespace

// ---------------------------------------------------------------------------
// Arpeggios

DCsvArpeggio::DCsvArpeggio() { SetPositionRecord(new MCPosition); }

DCsvArpeggio::DCsvArpeggio(const DCsvArpeggio& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvArpeggio::~DCsvArpeggio() = default;

DCsvArpeggio& DCsvArpeggio::operator=(const DCsvArpeggio& other) {
  DCsvBase::operator=(other);
  return *this;
}

DCBase* DCsvArpeggio::Copy(CObject* other) {
  if (DCsvArpeggio* source = dynamic_cast<DCsvArpeggio*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

BYTE DCsvArpeggio::GetType() {
  ECArpeggio* e = dynamic_cast<ECArpeggio*>(m_pOwner);
  return e ? e->GetArpeggioType() : 0;
}

UINT DCsvArpeggio::GetFontFromType() {
  switch (GetType()) {
    case 1: return 134;
    case 2: return 133;
    default: return 103;
  }
}

// Stores the span in the frame height with two notehead heights added, which Draw takes off again.
// With top 40, bottom 0 and a notehead height of 8 the frame is 56 high. Changing the allowance
// here means changing it in Draw too.
void DCsvArpeggio::SetPoints(CPoint top, CPoint bottom) {
  SetPosition(top.x, top.y, 0, 0);
  m_frame.SetHeight(top.y + 2 * MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) - bottom.y);
}

int DCsvArpeggio::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) {
  // A chord passed as context is used directly; otherwise the owner's parents are searched for
  // one.
  ECBase* chord = context && context->GetEventId() == 12 ? context : SpanParentWithId(m_pOwner, 12);
  DCsvChord* data = chord ? dynamic_cast<DCsvChord*>(chord->GetData(2, 0)) : nullptr;
  if (!data) return 0;
  DCsvNote* top = data->GetTopNote(1);
  DCsvNote* bottom = data->GetBottomNote(1);
  if (!top || !bottom) return 0;
  // The coordinates read below would be stale if the chord or an outer note still waited to be
  // placed.
  for (DCsvBase* d : {static_cast<DCsvBase*>(data), static_cast<DCsvBase*>(top), static_cast<DCsvBase*>(bottom)}) {
    if (d->PositionDirty()) d->Position(root, staff, measure, context, layout);
  }
  const int w = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  // Keeps clear of whatever the chord extends to its left, plus three quarters of a notehead.
  const int x = top->GetX(layout, 1, 0, 0) - (data->GetTotalWidthLeft(layout) + w * 3 / 4);
  SetPoints(CPoint(x, top->GetY(layout, 1, 0, 0)), CPoint(x, bottom->GetY(layout, 1, 0, 0)));
  return 1;
}

// Sets width and vertical offset but leaves the height alone, as that belongs to SetPoints. The
// offset of one and a half noteheads matches the shift Draw applies.
void DCsvArpeggio::UpdateFrame(CDC*, BYTE) {
  if (!FrameDirty()) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const MCMusicFont::MusicFontMetrics glyph = font->GetMusicMetrics(GetFontFromType(), 3);
  m_frame.SetWidth(glyph.GetWidth());
  m_frame.SetHeightOffset(glyph.GetHeightOffset() - font->GetNoteheadHeight(3) * 3 / 2);
  SetFrameDirty(0);
}

int DCsvArpeggio::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  const int h = font->GetNoteheadHeight(3);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  p.y -= h * 3 / 2;
  // Undoes the allowance added by SetPoints, leaving the distance between the outer notes.
  const int length = m_frame.GetHeight() - 2 * h;
  const char plain = 103;
  const BYTE type = GetType();
  if (type == 2) {
    // Type 2 is built from the bottom up, so its special first glyph lands at the lower end; the
    // other types run from the top down. The test on h stops the loop from running forever when
    // the notehead height is 0. A length of 40 and h = 8 give five glyphs.
    for (int y = p.y - length, first = 1; y < p.y && h > 0; y += h, first = 0) {
      const char glyph = first ? (char)133 : plain;
      dc->TextOut(p.x, y, &glyph, 1);
    }
  } else {
    for (int y = p.y, first = 1; y > p.y - length && h > 0; y -= h, first = 0) {
      const char glyph = type == 1 && first ? (char)134 : plain;
      dc->TextOut(p.x, y, &glyph, 1);
    }
  }
  font->DeselectFont(dc);
  return 1;
}

int DCsvArpeggio::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The shared music font is resized for this rectangle, so its settings are saved here and put
  // back after drawing.
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(m_color);
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  // Must come before SetPoints, which writes its height into this frame; assigned later, it would
  // overwrite the span.
  m_frame = font->GetMusicExtent(dc, GetFontFromType());
  SetFrameDirty(0);
  SetAssembleDirty(1);
  const int x = rect->left + (rect->Width() - m_frame.GetWidth()) / 2;
  // The sign covers the middle third: with rect top 90 and bottom 0 the points are 60 and 30.
  SetPoints(CPoint(x, rect->top + (rect->bottom - rect->top) / 3),
            CPoint(x, rect->bottom + (rect->top - rect->bottom) / 3));
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  return 1;
}

// ---------------------------------------------------------------------------
// Braces, brackets and group lines

DCsvBrac::DCsvBrac() {
  SetBit(21, 0);
  SetPositionRecord(new MCPosition);
}

DCsvBrac::DCsvBrac(const DCsvBrac& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvBrac::~DCsvBrac() = default;

DCsvBrac& DCsvBrac::operator=(const DCsvBrac& other) {
  DCsvBase::operator=(other);
  return *this;
}

DCBase* DCsvBrac::Copy(CObject* other) {
  if (DCsvBrac* source = dynamic_cast<DCsvBrac*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

BYTE DCsvBrac::GetType() {
  ECBrac* e = dynamic_cast<ECBrac*>(m_pOwner);
  return e ? e->GetBracType() : 0;
}

void DCsvBrac::SetHeight(int height) {
  // The height is held in a short, so larger spans are clamped instead of wrapping round: 40000
  // becomes 32767.
  m_height = (short)(height < -32768 ? -32768 : height > 32767 ? 32767 : height);
  SetFrameDirty(1);
}

// The order gives priority: printing overrides ghosting and selection, so neither state shows on
// paper.
COLORREF DCsvBrac::GetColor(CDC* dc) {
  if (dc && dc->IsPrinting()) return GetSysColor(COLOR_WINDOWTEXT);
  if (IsGhosted()) return GetSysColor(COLOR_GRAYTEXT);
  if (IsSelected()) return SCSelection::s_color;
  return DCsvStaff::s_staffColor;
}

void DCsvBrac::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty()) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  switch (GetType()) {
    case 0: {
      // A brace can be measured only in a font scaled to its height, which takes a device context.
      // Without one the frame stays dirty, and a later call that has one does the work.
      if (!dc) return;
      CFont temporary;
      CFont* previous = font->SelectTemporaryFont(dc, &temporary, BraceEm(m_height), 0);
      m_frame.SetWidth(font->GetMusicExtent(dc, 132).GetWidth());
      // The old font must be selected back first, because GDI does not delete a font properly
      // while it is selected into a device context.
      font->DeselectTemporaryFont(dc, previous);
      temporary.DeleteObject();
      // The brace is positioned by its middle, hence half the height as offset.
      m_frame.SetHeightOffset(m_height / 2);
      m_frame.SetHeight(m_height);
      break;
    }
    case 1: {
      const MCMusicFont::MusicFontMetrics hookTop = font->GetMusicMetrics(154, 3);
      const MCMusicFont::MusicFontMetrics hookBottom = font->GetMusicMetrics(155, 3);
      m_frame.SetWidth(hookTop.GetWidth());
      // For a bracket m_height is the stroke alone, and the two hooks add to it.
      m_frame.SetHeight(hookTop.GetHeight() + hookBottom.GetHeight() + m_height);
      m_frame.SetHeightOffset(hookTop.GetHeight());
      break;
    }
    default:
      m_frame.SetWidth(font->GetMusicMetrics(153, 3).GetWidth());
      m_frame.SetHeight(m_height);
      m_frame.SetHeightOffset(0);
      break;
  }
  SetFrameDirty(0);
}

// Returns 128 when hidden, 64 when the layout context cannot be resolved, and 1 otherwise, even if
// nothing is drawn because an outer staff is not visible.
int DCsvBrac::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  ECBase* column = SpanParentWithId(m_pOwner, 16);
  ECConductorStaff* cs = m_pOwner ? dynamic_cast<ECConductorStaff*>(m_pOwner->GetAncestor(17, -1)) : nullptr;
  DCsvConductorStaff* staffData = cs ? dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0)) : nullptr;
  MCLayout* selected = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  // A missing conductor staff also ends here, since it leaves selected null, so cs can be used
  // below without another check.
  if (!column || !column->GetTime() || !selected) return 64;
  MCTime time = *column->GetTime();
  MCPage* page = selected->GetPage(time, nullptr);
  MCSystem* system = page ? page->GetSystem(time, nullptr) : nullptr;
  // Not placed: the result codes have no other answer for a missing context.
  if (!system) return 64;
  ECBrac* brac = dynamic_cast<ECBrac*>(m_pOwner);
  int first = 1, last = 1, kind = 0;
  // Group tracks count from 1, while the system's staves count from 0, hence the - 1 below. If the
  // group lookup fails, the sign spans the first track alone.
  if (!brac || !cs->GetGroup().GetGroupInfo(brac->GetGroupID(), first, last, kind)) first = last = 1;
  if (!system->IsTrackVisible(first - 1) || !system->IsTrackVisible(last - 1)) return 1;
  ECMeasure* lastMeasure = cs->GetMeasure(last, time, 0, 1);
  DCsvMeasure* lastData = lastMeasure ? dynamic_cast<DCsvMeasure*>(lastMeasure->GetData(2, 0)) : nullptr;
  if (!lastData) return 64;
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  // Staff offsets grow downward, so they are negated. Room for ledger lines is added to the
  // offset, which puts top at the staff itself rather than above its ledgers.
  const int top = -(system->GetStaffOffset(first - 1) + h * system->GetLedgersAboveStaff(first - 1));
  const int lastTop = -(system->GetStaffOffset(last - 1) + h * system->GetLedgersAboveStaff(last - 1));
  // The last measure's height extends the span to the bottom of the last staff: top -20, lastTop
  // -120 and a height of 32 give 132.
  SetHeight(top - lastTop + lastData->GetHeight());
  UpdateFrame(FrameDC(dc), layout);
  const int w = m_frame.GetWidth();
  const int primary = brac->GetPrimary();
  const BYTE type = GetType();
  int x = 0;
  // A primary sign stands further left, leaving room for a second one beside it. Halving w before
  // doubling keeps the bracket's primary offset at exactly twice the other: w = 7 gives -6 and -3.
  if (type == 0)
    x = primary ? -2 * w : -w;
  else if (type == 1)
    x = primary ? -(w / 2) * 2 : -(w / 2);
  else
    x = primary ? -w : 0;
  SetX(x, 0, 0);
  // A brace is drawn from its middle, the other signs from their top.
  SetY(type == 0 ? top - m_height / 2 : top, 0, 0);
  if (type == 0)
    DrawBrace(dc, origin, layout, clip);
  else if (type == 1)
    DrawBracket(dc, origin, layout, clip);
  else
    DrawBracket1(dc, origin, layout, clip);
  return 1;
}

// The two halves are separate glyphs drawn at the same point. They use the same scaled font that
// UpdateFrame measured, so the width used for x matches what is drawn.
void DCsvBrac::DrawBrace(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  const COLORREF color = GetColor(dc);
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  UpdateFrame(FrameDC(dc), layout);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(color);
  CFont temporary;
  CFont* previous = font->SelectTemporaryFont(dc, &temporary, BraceEm(m_height), 0);
  const char upper = (char)132, lower = (char)131;
  dc->TextOut(p.x, p.y, &upper, 1);
  dc->TextOut(p.x, p.y, &lower, 1);
  font->DeselectTemporaryFont(dc, previous);
  temporary.DeleteObject();
}

// The stroke runs downward from p. Clamping works on local copies, so m_height and the frame keep
// the full span even if a shorter line is drawn.
void DCsvBrac::DrawStroke(CDC* dc, CPoint p, COLORREF color) {
  int top = p.y, height = m_height;
  MCStaffSpan::ClampStroke(top, height);
  DrawLine line;
  line.Draw(dc, CPoint(p.x, top), CPoint(p.x, top - height),
            MCMusicFont::GetMusicFont()->GetMusicMetrics(153, 3).GetWidth(), color, 1, 0);
}

// The hooks mark both ends of the stroke, so the lower one is placed m_height below the upper one.
void DCsvBrac::DrawBracket(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  const COLORREF color = GetColor(dc);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(color);
  font->SelectFont(dc, 0);
  UpdateFrame(FrameDC(dc), layout);
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  const char hookTop = (char)154, hookBottom = (char)155;
  dc->TextOut(p.x, p.y, &hookTop, 1);
  dc->TextOut(p.x, p.y - m_height, &hookBottom, 1);
  DrawStroke(dc, p, color);
  font->DeselectFont(dc);
}

// Draws the bare stroke without hooks, and so needs no allowance for them in its frame.
void DCsvBrac::DrawBracket1(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  const COLORREF color = GetColor(dc);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(color);
  font->SelectFont(dc, 0);
  UpdateFrame(FrameDC(dc), layout);
  DrawStroke(dc, GetPosition(layout, 1, 0, 0) + origin, color);
  font->DeselectFont(dc);
}

int DCsvBrac::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(rect->bottom - rect->top);
  font->SetFontColor(GetColor(dc));
  font->RestoreLogFont(lf, nm);
  font->SetExtentDirty(0, 4);
  m_frame = font->GetMusicExtent(dc, 0);
  SetFrameDirty(0);
  SetAssembleDirty(1);
  SetHeight((rect->top - rect->bottom) * 2 / 3);
  SetPosition(rect->left + rect->Width() / 2, rect->top + (rect->bottom - rect->top) / 6, 0, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  return 1;
}
