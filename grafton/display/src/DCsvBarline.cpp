/*
 * Places, measures and draws the barline of one measure column. Position works out an x relative
 * to the column from the barline's kind, its place code and its tick start, and stores it in the
 * position record. UpdateFrame gives the frame its width by kind. Draw later reads that record,
 * finds the system that shows the column's time, and hands DrawBarline one vertical span at a
 * time: for the whole system, a staff group or a single staff. DrawInRect uses the same
 * DrawBarline for a free-standing picture, with no system needed. The y axis points up, so a
 * bottom edge is top minus height.
 */
#include "grafton/DCsvBarline.h"

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCStaffSpan.h"
#include "grafton/MCSystem.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"
#include "platform/mapping.h"

IMPLEMENT_SERIAL(DCsvBarline, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// Looks only one level up and returns the first parent of the wanted kind in list order. A null
// element gives null, so calls can be nested without a check between them.
ECBase* BarlineDirectParent(ECBase* e, int id) {
  if (!e) return nullptr;
  for (POSITION pos = e->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = e->GetParents().GetNext(pos);
    if (parent->GetEventId() == id) return parent;
  }
  return nullptr;
}

}  // namespace

DCsvBarline::DCsvBarline() : m_tickStart(kNoTickStart) { SetPositionRecord(new MCPosition); }

DCsvBarline::DCsvBarline(const DCsvBarline& other) : DCsvBase(other), m_tickStart(other.m_tickStart) {
  // The base copy takes over a record only if the source has one of a class it can duplicate.
  // Without this line SetPosition would silently do nothing on the copy.
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvBarline::~DCsvBarline() = default;

DCsvBarline& DCsvBarline::operator=(const DCsvBarline& other) {
  if (this == &other) return *this;
  // The base assignment leaves this object's own position record in place when the source has none
  // that can be copied.
  DCsvBase::operator=(other);
  m_tickStart = other.m_tickStart;
  return *this;
}

// A source of this class brings its tick start along. Any other source goes to the base copy,
// which leaves m_tickStart as it was.
DCBase* DCsvBarline::Copy(CObject* other) {
  if (DCsvBarline* source = KindCast<DCsvBarline>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvBarline::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    // One 16-bit word follows the base data. The reading branch must take the same width at the
    // same point, or everything after it in the archive shifts.
    ar << (WORD)m_tickStart;
    return;
  }
  // With no performance active the version reads as the newest form: the
  // word the writer stored is read back.
  if (ECPerformance::GetActiveVersion() >= 3) {
    WORD t;
    ar >> t;
    m_tickStart = t;
  } else {
    // Data before version 3 holds no word here, and reading one would eat into the next item.
    // Position then puts an inner barline at the column's start.
    m_tickStart = kNoTickStart;
  }
}

BYTE DCsvBarline::GetType() {
  ECBarline* e = KindCast<ECBarline>(m_pOwner);
  // Without a barline as owner the answer is 0, which is also a real kind: UpdateFrame and
  // DrawBarline then treat it as one thin stroke.
  return e ? e->GetBarlineType() : 0;
}

BYTE DCsvBarline::GetBarlinePos() {
  ECBarline* e = KindCast<ECBarline>(m_pOwner);
  return e ? e->GetBarlinePos() : 0;
}

ECBase* DCsvBarline::FindMeasureParent() {
  // The direct parent wins; the wider ancestor search runs only when no measure column holds the
  // barline directly.
  if (ECBase* parent = BarlineDirectParent(m_pOwner, 16)) return parent;
  return m_pOwner ? m_pOwner->GetAncestor(16, -1) : nullptr;
}

ECBase* DCsvBarline::FindStaffParent() {
  // Goes up through the barline's own column first, so that the staff found is one that holds that
  // column.
  if (ECBase* staff = BarlineDirectParent(BarlineDirectParent(m_pOwner, 16), 17)) return staff;
  return m_pOwner ? m_pOwner->GetAncestor(17, -1) : nullptr;
}

// Returns 0, leaving position and frame untouched, when the staff, the column, its time or a
// needed ruler is missing. The staff and measure passed in count only if they are of the
// conductor's kinds (17 and 16); otherwise the barline looks up its own.
int DCsvBarline::Position(ECBase*, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  ECBase* cs = staff && staff->GetEventId() == 17 ? staff : FindStaffParent();
  ECBase* column = measure && measure->GetEventId() == 16 ? measure : FindMeasureParent();
  if (!cs || !column || !column->GetTime()) return 0;
  MCRulerRuler* ruler = GetRulerMgr(cs, column->GetTime());
  const BYTE type = GetType();
  // Kind 4 stands at x 0 whatever the ruler says, so it alone can be placed without one.
  if (type != 4 && !ruler) return 0;
  int x = 0;
  const BYTE pos = GetBarlinePos();
  if (type == 4 || pos == 0 || (pos != 1 && m_tickStart == kNoTickStart)) {
    // The column's start; a barline inside it without a tick start has no
    // place of its own and stands there too.
    x = 0;
  } else if (pos == 1) {
    x = ruler->GetBarlineX();
  } else {
    MCRuler::RulerGroup* main = ruler->GetPulseGroup(0);
    const int pulse = main ? main->m_pulse : 0;
    // One pulse back, or the column's first tick when that lies before it.
    const int before = m_tickStart >= pulse ? m_tickStart - pulse : 0;
    const int d = (WORD)ruler->GetXPositionForTick2(before, 0x4000, 0x4000);
    const int e = (WORD)ruler->GetXPositionForTick2(m_tickStart, 0x4000, 0x4000);
    // Halfway between the tick start and one pulse earlier. With a pulse of 240 and a tick start
    // of 480, ticks 240 and 480 at x 100 and 140 give 100 + 40 / 2 = 120.
    x = d + (e - d) / 2;
  }
  SetPosition(x, 0, 0, 0);
  // The frame's height comes from the column's staves span and is set here, because UpdateFrame
  // changes widths only.
  if (DCsvConductorMeasure* data = KindCast<DCsvConductorMeasure>(column->GetData(2, 0))) {
    int height, offset;
    data->GetStavesSpan(height, offset);
    m_frame.SetHeight(height);
    m_frame.SetHeightOffset(offset);
  }
  SetFrameDirty(0);
  UpdateFrame(nullptr, layout);
  return 1;
}

void DCsvBarline::UpdateFrame(CDC*, BYTE) {
  if (!FrameDirty()) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(3);
  const int line = font->GetBarlineWidth(3);
  switch (GetType()) {
    case 0:
      m_frame.SetWidth(line);
      m_frame.SetWidthOffset(-line);
      break;
    case 1:
      m_frame.SetWidth(h / 2 + line);
      m_frame.SetWidthOffset(-(h / 2 + line));
      break;
    case 2: {
      const int w = font->GetMusicMetrics(107, 3).GetWidth();
      m_frame.SetWidth(w);
      m_frame.SetWidthOffset(-w / 2);
      break;
    }
    case 3:
      m_frame.SetWidth(h + line);
      m_frame.SetWidthOffset(-(h + line));
      break;
    default: break;
  }
  SetFrameDirty(0);
}

// Widens the base frame equally on both sides, which gives the base hit tests a broader target
// than the thin stroke. A frame without size gains no height, so it still counts as empty there.
void DCsvBarline::GetFrame(BYTE layout, CRect* out, int option, int point, int piece) {
  DCsvBase::GetFrame(layout, out, option, point, piece);
  if (!out) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int widen = option ? font->GetBarlineWidth(3) : font->GetNoteheadHeight(3) / 4;
  out->left -= widen;
  out->right += widen;
}

// Adds only the column's place to the barline's own, where the base version sums over all
// ancestors. Any missing link on the way to the system gives (0, 0).
CPoint DCsvBarline::GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) {
  ECBase* column = BarlineDirectParent(m_pOwner, 16);
  ECConductorStaff* cs = KindCast<ECConductorStaff>(FindStaffParent());
  if (!m_pPosition || !column || !column->GetTime() || !cs) return CPoint(0, 0);
  DCsvConductorStaff* staffData = KindCast<DCsvConductorStaff>(cs->GetData(2, 0));
  MCLayout* selected = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCTime time = *column->GetTime();
  MCPage* page = selected ? selected->GetPage(time, nullptr) : nullptr;
  MCSystem* system = page ? page->GetSystem(time, nullptr) : nullptr;
  if (!system) return CPoint(0, 0);
  // Track numbers from the system start at 0 and staff measures at 1, hence the + 1. The measure
  // is only checked for display data; its place is not added.
  ECMeasure* first = cs->GetMeasure(system->GetFirstVisibleTrack() + 1, time, 0, 1);
  DCsvBase* columnData = KindCast<DCsvBase>(column->GetData(2, 0));
  if (!first || !first->GetData(2, 0) || !columnData) return CPoint(0, 0);
  return GetPosition(layout, withOffset, point, piece) +
         CPoint(columnData->GetX(0, 0, 0, 0), columnData->GetY(0, 0, 0, 0));
}

COLORREF DCsvBarline::GetColor(CDC* dc) {
  // Printing is tested first, so ghosting, selection and colour overrides never reach paper.
  if (dc && dc->IsPrinting()) return GetSysColor(COLOR_WINDOWTEXT);
  if (IsGhosted()) return GetSysColor(COLOR_GRAYTEXT);
  if (IsSelected()) return SCSelection::s_color;
  if (IsColorOverride()) return m_color;
  return DCsvStaff::s_staffColor;
}

void DCsvBarline::DrawBarline(CDC* dc, int x, int top, int height, int lineWidth, int space, COLORREF color) {
  MCGdiObj& gdi = MCGdiObj::GetGdiObj();
  // Switched off again at the end of the method; an early return in between would leave it on.
  gdi.SetOptimize(dc, 1);
  MCStaffSpan::ClampStroke(top, height);
  // The spans are worked out from the layout's places, which fall between
  // this device's pixels: the stroke starts on the pixel row the staff's top
  // line is drawn on, so that it meets the bottom line too.
  CPoint start(x, top);
  ::PfSnapToDevice(dc->m_hAttribDC, &start, 1);
  top = start.y;
  DrawLine line;
  const BYTE type = GetType();
  if (type == 0 || type == 1 || type == 4)
    line.Draw(dc, CPoint(x, top), CPoint(x, top - height), lineWidth, color, 2, 0);
  // The second stroke stands half a space to the left, matching the width UpdateFrame gives this
  // kind.
  if (type == 1) {
    line.Draw(dc, CPoint(x - space / 2, top), CPoint(x - space / 2, top - height), lineWidth, color, 2, 0);
  }
  if (type == 3) {
    const int thick = MCMusicFont::GetMusicFont()->GetMusicMetrics(153, 3).GetWidth();
    line.Draw(dc, CPoint(x, top), CPoint(x, top - height), thick, color, 2, 0);
    // The thin stroke's centre line lies one and a half thick widths to the left: a thick stroke
    // of 10 puts it at x - 15.
    const int thin = x - thick * 3 / 2;
    line.Draw(dc, CPoint(thin, top), CPoint(thin, top - height), lineWidth, color, 2, 0);
  }
  // One glyph per space, each half a space below its step: height 160 and space 40 give glyphs 20,
  // 60, 100 and 140 below top. A space of 0 would never end the loop.
  if (type == 2 && space > 0) {
    const char glyph = 107;
    for (int m = 0; m < height; m += space) dc->TextOut(x - m_frame.GetWidth() / 2, top - m - space / 2, &glyph, 1);
  }
  gdi.SetOptimize(dc, 0);
}

// Returns 128 when hidden, 64 when no system shows the column, and otherwise 1, even if no span
// was found to draw.
int DCsvBarline::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc, 0);
  UpdateFrame(FrameDC(dc), layout);
  ECBase* column = BarlineDirectParent(m_pOwner, 16);
  ECConductorStaff* cs = KindCast<ECConductorStaff>(FindStaffParent());
  DCsvConductorStaff* staffData = cs ? KindCast<DCsvConductorStaff>(cs->GetData(2, 0)) : nullptr;
  MCLayout* selected = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCTime time;
  if (column && column->GetTime()) time = *column->GetTime();
  MCPage* page = selected && column && column->GetTime() ? selected->GetPage(time, nullptr) : nullptr;
  MCSystem* system = page ? page->GetSystem(time, nullptr) : nullptr;
  if (!system) {
    // Not placed: the result codes have no other answer for a missing
    // context.
    font->DeselectFont(dc);
    // The font is already selected at this point, so this exit has to deselect it as the normal
    // one does.
    return 64;
  }
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  ::PfSnapToDevice(dc->m_hAttribDC, &p, 1);
  const int space = font->GetNoteheadHeight(3);
  const int lineWidth = font->GetBarlineWidth(3);
  const int first = system->GetFirstVisibleTrack(), last = system->GetLastVisibleTrack();
  int top = 0, height = 0;
  // Kind 4 ignores the group table and runs as one stroke from the first to the last visible
  // track.
  if (GetType() == 4) {
    if (MCStaffSpan::GetCurrentAndHeightForSystem(first, last, cs, column, time, system, space, origin.y, top, height))
      DrawBarline(dc, p.x, top, height, lineWidth, space, color);
  } else if (system->IsExtracting()) {
    if (MCStaffSpan::GetCurrentAndHeightForExtracting(first, last, cs, column, time, system, space, origin.y, top,
                                                      height))
      DrawBarline(dc, p.x, top, height, lineWidth, space, color);
  } else {
    MCGroup::GroupTable& table = cs->GetGroup().GetPrimaryGroup();
    for (INT_PTR i = 0; i < table.GetSize(); ++i) {
      const MCGroup::tag_group entry = table[i];
      if (!entry.IsInUse()) continue;
      int g1 = entry.GetFirst(), g2 = entry.GetLast();
      // Group entries count staves from 1, the system's tracks from 0. With tracks 2 to 5 visible,
      // staves 3 to 6 count: a group 1 to 4 stays and is trimmed to its visible ends, a group 7 to
      // 8 is skipped.
      if (g2 < first + 1 || g1 > last + 1) continue;
      while (g1 <= g2 && !system->IsTrackVisible(g1 - 1)) ++g1;
      while (g2 >= g1 && !system->IsTrackVisible(g2 - 1)) --g2;
      if (g1 > g2) continue;
      if (entry.IsBarEntireGroup()) {
        if (MCStaffSpan::GetCurrentAndHeightForSystem(g1 - 1, g2 - 1, cs, column, time, system, space, origin.y, top,
                                                      height))
          DrawBarline(dc, p.x, top, height, lineWidth, space, color);
        continue;
      }
      // Separate strokes leave the gaps between staves open. A staff that no entry in use covers
      // gets no barline from this loop.
      for (int k = g1; k <= g2; ++k) {
        if (MCStaffSpan::GetCurrentAndHeight(k - 1, k - 1, cs, time, system, space, p.y, top, height))
          DrawBarline(dc, p.x, top, height, lineWidth, space, color);
      }
    }
  }
  font->DeselectFont(dc);
  return 1;
}

// Overwrites both the frame and the stored position, so data drawn this way must go through
// Position again before Draw can place it in a score.
int DCsvBarline::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, 0);
  const int rectHeight = rect->bottom - rect->top;
  // Seven eighths of the rectangle, whichever way up it is: heights of 80 and -80 both give 70. It
  // must be set before CenterPosition, which reads the frame.
  m_frame.SetHeight(std::abs(rectHeight - rectHeight / 8));
  SetFrameDirty(0);
  SetAssembleDirty(1);
  CenterPosition(dc, rect);
  const CPoint p = GetPosition(0, 1, 0, 0);
  DrawBarline(dc, p.x, p.y, m_frame.GetHeight(), font->GetBarlineWidth(3), font->GetNoteheadHeight(3), color);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  return 1;
}
