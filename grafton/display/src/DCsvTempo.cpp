/*
 * Places, measures and draws tempo marks, which come in three kinds: pauses shown as one music
 * glyph, ranges with text and a dotted line that may run over several systems, and plain marks
 * with text, a metronome figure or both. The owner's tempo type decides the kind, and the kind
 * decides the position record: two control points for a range, one for the rest. Position finds
 * the points from the conductor's measures, UpdateFrame measures the mark, and Draw relies on
 * both. Fonts are shared objects, so each routine that selects one also deselects it. Logical y
 * grows upwards throughout.
 */
#include "grafton/DCsvTempo.h"

#include <algorithm>
#include <cmath>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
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
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvTempo, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

// One staff space, the unit for the vertical offsets and for the gap between text and metronome
// mark.
int TempoSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Walks the metronome string as it is drawn from point, with its music font
// selected in dc: at(character, x, y) for each character's baseline point.
// The string sits a little above the point, parentheses lower and dots and
// whole notes higher than the rest.
template <class At>
void WalkBeatEquals(CDC* dc, const CString& beat, CPoint point, At at) {
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  // Offsets scale with the character height. With a height of 50 and internal leading of 10, d is
  // 10 and e is 7, so from y 0 most characters stand at 7, parentheses at 2, dots and whole notes
  // at 12.
  const int d = (tm.tmHeight - tm.tmInternalLeading) / 4;
  const int e = 3 * d / 4;
  int x = point.x;
  const int y = point.y + e;
  for (int i = 0; i < beat.GetLength(); ++i) {
    const char c = beat[i];
    const int dy = c == '(' || c == ')' ? -d / 2 : c == 'k' || c == 'w' ? d / 2 : 0;
    at(c, x, y + dy);
    // The advance is measured with the font selected in dc, so measuring and drawing agree only if
    // both callers select the same font size.
    x += dc->GetTextExtent(&c, 1).cx;
  }
}

// The box of the glyphs of the metronome string drawn from (0, 0), as music
// font metrics: offsets from that point, width and height. Empty when no
// glyph has ink.
MCMusicFont::MusicFontMetrics BeatEqualsBox(CDC* dc, const CString& beat) {
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  int left = 0, right = 0, low = 0, high = 0;
  bool any = false;
  WalkBeatEquals(dc, beat, CPoint(0, 0), [&](char c, int x, int y) {
    // The codes for the digits and the equals sign lie above 127 and may be negative as char; the
    // cast brings back the glyph code.
    const MCMusicFont::MusicFontMetrics m = music->GetMusicExtent(dc, (BYTE)c);
    // A glyph without ink still advances x in the walk but must not stretch the box.
    if (m.GetWidth() == 0 || m.GetHeight() == 0) return;
    // y upwards: the glyph's top lies its height offset above the baseline.
    const int l = x + m.GetWidthOffset(), t = y + m.GetHeightOffset();
    // The first inked glyph sets the edges outright. Starting from the zeros instead would always
    // draw the origin into the box.
    left = any ? std::min(left, l) : l;
    right = any ? std::max(right, l + m.GetWidth()) : l + m.GetWidth();
    high = any ? std::max(high, t) : t;
    low = any ? std::min(low, t - m.GetHeight()) : t - m.GetHeight();
    any = true;
  });
  MCMusicFont::MusicFontMetrics out;
  if (!any) return out;
  out.SetWidthOffset(left);
  out.SetWidth(right - left);
  // The height offset is the top edge: a top of 30 and a low of -10 give offset 30 and height 40.
  out.SetHeightOffset(high);
  out.SetHeight(high - low);
  return out;
}

}  // namespace

DCsvTempo::DCsvTempo() {
  SetBit(21, 0);
  SetBit(22, 0);
  SetBit(23, 1);
  // A one-point record serves until SetOwner supplies the tempo type, because without an owner
  // GetType gives 0.
  SetPositionRecord(new MCPosition);
}

// Delegating to the default constructor first puts a position record in place before the
// assignment runs.
DCsvTempo::DCsvTempo(const DCsvTempo& other) : DCsvTempo() { *this = other; }

DCsvTempo::~DCsvTempo() = default;

DCsvTempo& DCsvTempo::operator=(const DCsvTempo& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  for (int bit : {21, 22, 23}) SetBit(bit, other.Bit(bit));
  return *this;
}

DCBase* DCsvTempo::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvTempo*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

ECTempo* DCsvTempo::Tempo() const { return dynamic_cast<ECTempo*>(m_pOwner); }

BYTE DCsvTempo::GetType() const {
  ECTempo* tempo = Tempo();
  return tempo ? (BYTE)tempo->GetTempoType() : 0;
}

CString DCsvTempo::GetExpression(BYTE) {
  ECTempo* tempo = Tempo();
  return tempo ? tempo->GetText() : CString();
}

// A pause never counts as an expression, even if its tempo carries text, so the two kinds cannot
// overlap.
int DCsvTempo::IsExpression(BYTE type) { return !IsPause(type) && !GetExpression(type).IsEmpty(); }

UINT DCsvTempo::GetFontFromType() {
  const BYTE type = GetType();
  // A nonzero location means below the staff, which takes the other form of the glyph.
  if (type == 24) return GetLocation() ? 'u' : 'U';
  if (type == 29) return '"';
  return 'e';
}

ECBase* DCsvTempo::FindStaffParent() { return m_pOwner ? m_pOwner->GetAncestor(17, -1) : nullptr; }

// ---------------------------------------------------------------------------
// Record and archive

void DCsvTempo::InstallRecord() {
  // The new record starts without the old one's coordinates, so the mark has to be positioned
  // again afterwards.
  if (IsRange(GetType()))
    SetPositionRecord(new MCSplitPosition2);
  else
    SetPositionRecord(new MCPosition);
}

void DCsvTempo::SetOwner(ECBase* owner) {
  DCsvSplit::SetOwner(owner);
  if (owner) InstallRecord();
}

void DCsvTempo::Serialize(CArchive& ar) {
  DCsvSplit::Serialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  // Archives before version 3 kept one bit where there are now two, so its value goes to both.
  // PostSerialize then corrects bit 22 by type.
  const int old = Bit(20);
  SetBit(21, old);
  SetBit(22, old);
  SetBit(23, 1);
}

void DCsvTempo::PostSerialize(CArchive& ar) {
  DCsvSplit::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  // The type is read from the owner, which is why this part is done here and not in Serialize.
  const BYTE type = GetType();
  if (IsRange(type)) {
    SetBit(23, 1);
    SetPositionRecord(new MCSplitPosition2);
  }
  // Only pauses keep the value that Serialize copied into bit 22.
  if (!IsPause(type)) SetBit(22, 0);
}

// ---------------------------------------------------------------------------
// The metronome mark

// The music font's em at which a metronome mark's digits stand as tall as
// the expression font's capitals: the mark takes the text's size.
int DCsvTempo::GetMetronomeEm(CDC* dc) {
  MCExpressionFont* text = MCExpressionFont::GetExpressionFont();
  text->SelectFont(dc);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  text->DeselectFont(dc);
  // Ascent without internal leading approximates the capital height. The floor of 1 keeps the
  // probe size above zero.
  const int cap = std::max(1, (int)std::abs(tm.tmAscent - tm.tmInternalLeading));
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  // Measuring at four times the size loses less to whole-unit rounding. With a capital height of
  // 20 the probe is 80; if the digit then measures 50, the result is 80 * 20 / 50 = 32.
  const int probe = 4 * cap;
  CFont font;
  CFont* previous = music->SelectTemporaryFont(dc, &font, -probe, 0);
  const int digit = std::abs(music->GetMusicExtent(dc, 193).GetHeight());
  // A font still selected in a device context must not be deleted, so it is deselected first.
  music->DeselectTemporaryFont(dc, previous);
  font.DeleteObject();
  // If the digit has no measurable height the probe size itself is returned, which avoids a
  // division by zero.
  return digit > 0 ? MulDiv(probe, cap, digit) : probe;
}

CString DCsvTempo::GetBeatEquals() {
  ECTempo* tempo = Tempo();
  if (!tempo) return CString();
  const float beat = tempo->GetBeat();
  struct Note {
    float beat;
    const char* glyphs;
  } static const kNotes[] = {{0.25f, "x"}, {0.375f, "xk"}, {0.5f, "e"},  {0.75f, "ek"}, {1.0f, "q"},
                             {1.5f, "qk"}, {2.0f, "h"},    {3.0f, "hk"}, {4.0f, "w"},   {6.0f, "wk"}};
  const char* note = nullptr;
  // Exact comparison works because these beat values have exact binary forms. A beat that is not
  // in the table gives an empty string, and callers then show no metronome mark.
  for (const Note& n : kNotes)
    if (beat == n.beat) note = n.glyphs;
  if (!note) return CString();
  CString result(note);
  result += (char)200;
  // The number: beats a minute rounded to whole ones, 0 to 999; anything else
  // (beyond an int, not a number) shows no digits.
  const float value = tempo->GetTempo(beat);
  // The limit is 999.5 and not 1000 because 0.5 is added before truncation: 119.6 becomes 120,
  // while 999.5 would become a fourth digit.
  if (value >= 0.0f && value < 999.5f) {
    static const unsigned char kDigits[10] = {188, 193, 170, 163, 162, 176, 164, 166, 165, 187};
    char buffer[8];
    snprintf(buffer, sizeof buffer, "%d", (int)(value + 0.5f));
    // Each decimal digit is replaced by the music font's code for it, so "120" becomes 193, 170,
    // 188.
    for (const char* p = buffer; *p; ++p) result += (char)kDigits[*p - '0'];
  }
  // Parentheses appear when the mark follows a text.
  if (GetExpressionWithBeatEquals()) result = CString("(") + result + CString(")");
  return result;
}

// ---------------------------------------------------------------------------
// Positioning

MCSystem* DCsvTempo::GetCurrentSystem(DCsvConductorStaff* staffData, MCTime& time) {
  // Each step may fail, and the result is then null; callers have to test for it.
  MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  MCPage* page = layout ? layout->GetPage(time, nullptr) : nullptr;
  return page ? page->GetSystem(time, nullptr) : nullptr;
}

int DCsvTempo::GetTempoYAdjust(MCSystem* system, int track, DCsvMeasure* measure) {
  const int s = TempoSpace();
  // This type hangs one space below the measure's top whatever its location, and needs no system.
  if (GetType() == 29) return -s;
  if (!system) return 0;
  if (!GetLocation()) return system->GetAboveStaffDelta(track) * s;
  // Below the staff the measure's height is taken off too, since y is counted from its top. With a
  // space of 10, a delta of 3 and a height of 40 the result is -70.
  return -system->GetBelowStaffDelta(track) * s - (measure ? measure->GetHeight() : 0);
}

CPoint DCsvTempo::GetTempoPosition(ECConductor* conductor, DCsvConductorStaff* staffData, MCTime& time) {
  MCSystem* system = GetCurrentSystem(staffData, time);
  if (!system || !conductor) return CPoint(0, 0);
  const int track = GetLocation() ? system->GetLastVisibleTrack() : system->GetFirstVisibleTrack();
  if (track < 0) return CPoint(0, 0);
  // The system counts staves from 0, while the conductor's track 0 is the measure column, hence
  // the + 1. The staff's measure supplies y, and the column with its ruler supplies x.
  ECMeasure* measure = conductor->GetMeasure(track + 1, time, 0, 1);
  auto* measureData = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  if (!measureData || !columnData || !column->GetTime()) return CPoint(0, 0);
  const int y = measureData->GetY(0, 0, 0, 0) + GetTempoYAdjust(system, track, measureData);
  // Ticks count from the column's start: a time at 1280 in a column starting at 1024 gives 256.
  // The clamp comes before the cast to int, so a distant time cannot overflow it.
  const long long ticks = time.GetTicks(256) - column->GetTime()->GetTicks(256);
  const int x = columnData->GetX(0, 0, 0, 0) + columnData->GetRuler()->GetXPositionForTick2(
                                                   (int)std::clamp<long long>(ticks, 0, 0x7FFF), 0x4000, 0x4000);
  return CPoint(x, y);
}

namespace {

// Whether the staff measure a tempo at time stands on (the system's first
// visible staff, or its last when below) has no place yet: on opening the
// conductor's marks are reached before the paginator places the measures,
// and a mark placed then stays at the page's top edge (y 0) off the page.
int MeasureUnplaced(ECConductor* conductor, MCSystem* system, MCTime& time, int below) {
  if (!system || !conductor) return 0;
  const int track = below ? system->GetLastVisibleTrack() : system->GetFirstVisibleTrack();
  if (track < 0) return 0;
  ECMeasure* measure = conductor->GetMeasure(track + 1, time, 0, 1);
  auto* data = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  // Zero is also the answer when something is missing, so only a measure that was found and is
  // still unplaced holds Position back.
  return data && data->PositionDirty();
}

}  // namespace

int DCsvTempo::Position(ECBase* root, ECStaff*, ECMeasure*, ECBase* context, BYTE layout) {
  // Event id 15 is what allows the static_cast to ECConductor below.
  if (!root || root->GetEventId() != 15 || !m_pOwner || !m_pOwner->GetTime()) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  ECBase* staff = context && context->GetEventId() == 17 ? context : FindStaffParent();
  auto* staffData = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  if (!staffData) return 0;
  // Left marked for the pass after the measures are placed.
  MCTime at = *m_pOwner->GetTime();
  if (MeasureUnplaced(conductor, GetCurrentSystem(staffData, at), at, GetLocation())) return 0;
  ResetSplitOffset();
  const BYTE type = GetType();
  const int wantSplit = IsRange(type);
  // The tempo's type may have changed since the record was installed. The comparison needs IsRange
  // to yield exactly 0 or 1.
  if (!m_pPosition || (m_pPosition->GetControlSize() == 2) != wantSplit) InstallRecord();
  MCTime start = *m_pOwner->GetTime();
  if (!wantSplit) {
    CPoint p = GetTempoPosition(conductor, staffData, start);
    if (IsPause(type)) {
      // The width must be known before centring. A pause can be measured without a device context,
      // so null is enough here.
      SetFrameDirty(1);
      UpdateFrame(nullptr, layout);
      p.x -= m_frame.GetWidth() / 2;
      // Type 24 is centred on the notehead rather than on its left edge: x 100, frame width 30 and
      // notehead width 12 give 100 - 15 + 6 = 91.
      if (type == 24) p.x += MCMusicFont::GetMusicFont()->GetNoteheadWidth(3) / 2;
    }
    SetPosition(p, 0, 0);
    return 1;
  }
  const int before = GetSplitSize();
  MCTime end = start;
  // Without a duration the range ends where it starts.
  if (MCTime* duration = m_pOwner->GetDuration()) end += *duration;
  MCSystem* system = GetCurrentSystem(staffData, start);
  const int track = !system ? 0 : GetLocation() ? system->GetLastVisibleTrack() : system->GetFirstVisibleTrack();
  CTypedPtrList<MCEventList, ECBase*> measures;
  conductor->GetMeasures(std::max(track, 0) + 1, start, end, measures);
  int stored = 0;
  if (IsSplit(measures)) {
    SetSplit(1);
    MCSystem* endSystem = GetCurrentSystem(staffData, end);
    POSITION pos = measures.GetHeadPosition();
    while (pos && stored < kMaxPieces) {
      CTypedPtrList<MCEventList, ECBase*> run;
      // Takes the measures of one system and moves pos past them; the loop ends through this.
      GetNextSystem(run, measures, pos);
      CPoint p1, p2;
      GetSystemEndPoints(run, p1, p2);
      CPoint from, to;
      // The first piece runs from the tempo's start to the end of its system, middle pieces cover
      // a whole system, and the last runs from its system's start to the tempo's end. When
      // kMaxPieces is nearly reached, the last slot is used for that closing piece even if systems
      // remain.
      if (stored == 0) {
        from = GetTempoPosition(conductor, staffData, start);
        to = CPoint(p2.x, from.y);
      } else if (pos && stored < kMaxPieces - 1) {
        ECBase* first = run.GetHead();
        auto* data = first ? dynamic_cast<DCsvMeasure*>(first->GetData(2, 0)) : nullptr;
        const int adjust = data ? GetTempoYAdjust(endSystem, std::max(track, 0), data) : 0;
        from = p1 + CPoint(0, adjust);
        to = p2 + CPoint(0, adjust);
      } else {
        to = GetTempoPosition(conductor, staffData, end);
        from = CPoint(p1.x, to.y);
      }
      AddSplitOffset(from, to, stored++);
    }
  } else {
    AddSplitOffset(GetTempoPosition(conductor, staffData, start), GetTempoPosition(conductor, staffData, end), 0);
    stored = 1;
  }
  // Drops pieces left from an earlier layout that had more systems.
  if (before > stored && m_pPosition) m_pPosition->SetSplitSize(stored);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvTempo::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty()) return;
  const BYTE type = GetType();
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  if (IsPause(type)) {
    m_frame = music->GetMusicMetrics(GetFontFromType(), 3);
    SetFrameDirty(0);
    return;
  }
  if (IsRange(type)) {
    if (dc) {
      MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
      font->SelectFont(dc);
      const CSize extent = dc->GetTextExtent(GetExpression(type));
      font->DeselectFont(dc);
      m_frame.SetWidth(extent.cx);
      m_frame.SetHeight(extent.cy);
      m_frame.SetHeightOffset(extent.cy);
    }
    if (GetSplitSize() > 0) {
      // The frame reaches at least across the first piece: a text 60 wide on a span of 200 gives
      // 200, while a longer text keeps its own width.
      const int span = GetPosition(0, 1, 1, 0).x - GetPosition(0, 1, 0, 0).x;
      if (span > m_frame.GetWidth()) m_frame.SetWidth(span);
    }
    SetFrameDirty(0);
    return;
  }
  // The frame stays marked as dirty, so the next call that brings a device context measures it.
  if (!dc) return;
  const CString beat = GetBeatEquals();
  // The metronome mark's glyphs as they are drawn, in their own font.
  MCMusicFont::MusicFontMetrics mark;
  {
    CFont font;
    CFont* previous = music->SelectTemporaryFont(dc, &font, -GetMetronomeEm(dc), 0);
    mark = beat.IsEmpty() ? music->GetMusicExtent(dc, 'e') : BeatEqualsBox(dc, beat);
    // With no figure to show, the mark keeps a nominal glyph height but takes no width.
    if (beat.IsEmpty()) mark.SetWidth(0);
    music->DeselectTemporaryFont(dc, previous);
  }
  if (IsExpression(type)) {
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    font->SelectFont(dc);
    const CSize extent = dc->GetTextExtent(GetExpression(type));
    font->DeselectFont(dc);
    m_frame.SetWidthOffset(0);
    m_frame.SetWidth(extent.cx);
    m_frame.SetHeight(extent.cy);
    m_frame.SetHeightOffset(extent.cy);
    // The mark follows the text after half a staff space: the frame holds
    // both.
    if (GetExpressionWithBeatEquals() && mark.GetWidth() > 0) {
      // Example: a text 100 by 20, a space of 10 and a mark with offset 2, width 40, top 25 and
      // height 30. Then x is 107, the frame is 147 wide, its top is 25 and its bottom -5, which
      // makes it 30 high.
      const int x = extent.cx + TempoSpace() / 2 + mark.GetWidthOffset();
      const int top = std::max((int)extent.cy, mark.GetHeightOffset());
      const int bottom = std::min(0, mark.GetHeightOffset() - mark.GetHeight());
      m_frame.SetWidthOffset(std::min(0, x));
      m_frame.SetWidth(std::max((int)extent.cx, x + mark.GetWidth()) - std::min(0, x));
      m_frame.SetHeightOffset(top);
      m_frame.SetHeight(top - bottom);
    }
  } else {
    m_frame = mark;
  }
  SetFrameDirty(0);
}

void DCsvTempo::GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  // The split frame applies to ranges; the other kinds go past DCsvSplit straight to DCsvBase.
  if (IsRange(GetType()))
    DCsvSplit::GetFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetFrame(layout, out, allPieces, point, piece);
}

void DCsvTempo::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  if (IsRange(GetType()))
    DCsvSplit::GetVirtualFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetVirtualFrame(layout, out, allPieces, point, piece);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvTempo::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  const BYTE type = GetType();
  // The type changed after the last Position call. Nothing is drawn until the record has the
  // matching number of points.
  if (!m_pPosition || (m_pPosition->GetControlSize() == 2) != IsRange(type)) return 64;
  UpdateFrame(FrameDC(dc), layout);
  if (IsPause(type))
    DCsvSplit::Draw(dc, origin, layout, clip);
  else if (IsRange(type))
    DrawRangeTempo(dc, origin, layout, clip);
  else
    DrawTempo(dc, origin, layout, clip);
  return 1;
}

void DCsvTempo::DrawTempo(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  CPoint point = GetPosition(layout, 1, 0, 0) + origin;
  const BYTE type = GetType();
  if (IsExpression(type)) {
    MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
    font->SetFontColor(GetColor(dc));
    font->SelectFont(dc);
    const UINT previous = dc->SetTextAlign(TA_BOTTOM | TA_LEFT);
    const CString text = GetExpression(type);
    dc->TextOut(point.x, point.y, text);
    // Has to be measured while the text font is still selected. The half-space gap must match the
    // one in UpdateFrame, or the frame no longer covers the mark.
    point.x += dc->GetTextExtent(text).cx + TempoSpace() / 2;
    dc->SetTextAlign(previous);
    font->DeselectFont(dc);
  }
  if (GetExpressionWithBeatEquals() || type == 1) DrawBeatEquals(dc, point, 0);
}

void DCsvTempo::DrawBeatEquals(CDC* dc, CPoint point, int) {
  if (MCLayoutMgr::GetPixelsPerInch() == 0) return;
  const CString beat = GetBeatEquals();
  if (beat.IsEmpty()) return;
  // Computed before the temporary font is selected, because it selects and deselects fonts of its
  // own in dc.
  const int em = GetMetronomeEm(dc);
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  music->SetFontColor(GetColor(dc));
  CFont temporary;
  CFont* previous = music->SelectTemporaryFont(dc, &temporary, -em, 0);
  // The walk delivers baseline points.
  dc->SetTextAlign(TA_BASELINE | TA_LEFT);
  WalkBeatEquals(dc, beat, point, [dc](char c, int x, int y) { dc->TextOut(x, y, &c, 1); });
  music->DeselectTemporaryFont(dc, previous);
}

void DCsvTempo::DrawRangeTempo(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (GetSplitSize() == 0) return;
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc);
  const CString text = GetExpression(GetType());
  const int height = m_frame.GetHeight();
  const CPoint at = GetPosition(layout, 1, 0, 0) + origin;
  const UINT previous = dc->SetTextAlign(TA_TOP | TA_LEFT);
  // The position is the text's lower edge. With top alignment the text hangs from at.y + height
  // down to it.
  dc->TextOut(at.x, at.y + height, text);
  dc->SetTextAlign(previous);
  // Width and metrics are needed for the line and must be read before the font is deselected.
  const int textWidth = dc->GetTextExtent(text).cx;
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  font->DeselectFont(dc);
  if (!GetDisplayDashedLine()) return;
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  cache.SelectPen(dc, PS_DOT, 1, color);
  for (int piece = 0; piece < GetSplitSize(); ++piece) {
    CPoint from = GetPosition(layout, 1, 0, piece) + origin + CPoint(0, height - tm.tmAscent);
    const CPoint to = GetPosition(layout, 1, 1, piece) + origin + CPoint(0, height - tm.tmAscent);
    if (piece == 0) from.x += textWidth;
    // A text that fills or overruns the piece leaves no room for a line.
    if (from.x >= to.x) continue;
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
  }
  cache.DeselectPen(dc);
}

int DCsvTempo::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  const BYTE type = GetType();
  if (!IsRange(type) && !IsExpression(type)) return DCsvSplit::DrawInRect(dc, rect);
  MCExpressionFont* font = MCExpressionFont::GetExpressionFont();
  LOGFONT saved;
  // The expression font is shared with the score, so its settings are saved here and put back
  // after drawing.
  font->SaveLogFont(&saved);
  font->SetFontHeight(AdjustForTextFont(rect->top - rect->bottom));
  if (IsRange(type)) {
    InstallRecord();
    font->SelectFont(dc);
    const CSize extent = dc->GetTextExtent(GetExpression(type));
    font->DeselectFont(dc);
    m_frame.SetWidth(extent.cx);
    m_frame.SetHeight(extent.cy);
    m_frame.SetHeightOffset(extent.cy);
    // In a rectangle from left 0 to right 200 and top 100 to bottom 0, a text 60 by 20 gets x 70
    // and y 40, and so covers 40 to 60.
    const CPoint at(rect->left + (rect->right - rect->left - extent.cx) / 2,
                    rect->top + (rect->bottom - rect->top - extent.cy) / 2);
    ResetSplitOffset();
    // Both ends coincide, so DrawRangeTempo finds no length left after the text and draws no line.
    SetEndPoints(at, at);
    SetFrameDirty(0);
  } else {
    SetFrameDirty(1);
    UpdateFrame(FrameDC(dc), 0);
    CenterPosition(dc, rect);
  }
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->RestoreLogFont(saved);
  // The frame now holds the sample's size and has to be measured again for the score.
  SetFrameDirty(1);
  return 1;
}
