/*
 * Keeps the display data of one conductor measure, the column formed by the staff measures that
 * sound together, and places, widens and labels that column. MediateRulers merges the staves'
 * rulers into m_ruler, TuckSigns then takes back room that signs do not need, and SetWidth settles
 * a width which UpdateWidth hands down to the staves. Vertical positions go the other way:
 * FindSystem climbs from the owner through the conductor staff and its selected layout to the
 * system, whose staff offsets place the tracks below the column's own y. Tracks count from 1 here
 * but from 0 in MCSystem, and logical y grows upwards. Draw itself paints nothing but the measure
 * number; clefs, keys and other signs are hung into the staff measures as mirrors.
 */
#include "grafton/DCsvConductorMeasure.h"

#include <algorithm>
#include <charconv>

#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/KindCast.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvConductorMeasure, DCsvBase, VERSIONABLE_SCHEMA | 2)

int DCsvConductorMeasure::s_nMeasureNum = 0;
// Passed to GetMeasureNumberText as its option: 0 numbers the measures that head a system, 1
// numbers every measure, and a larger n numbers the multiples of n.
int DCsvConductorMeasure::s_nMeasureNumOpt = 0;

// Index -1 means that no number is shown, 0x4000 in both borrowed slots is the state
// SetRulerBorrowed returns to when switched off, and m_mediate starts at 1 so that the first
// MediateRulers does its work.
DCsvConductorMeasure::DCsvConductorMeasure()
    : m_measureIndex(-1), m_borrowed{0x4000, 0x4000}, m_headOfSystem(0), m_mediate(1) {
  SetPositionRecord(new MCPosition);
}

// The measure index is not among the fields the assignment takes over, so a copy stays at -1 and
// shows no number until it is given an index.
DCsvConductorMeasure::DCsvConductorMeasure(const DCsvConductorMeasure& other)
    : DCsvBase(), m_measureIndex(-1), m_borrowed{0x4000, 0x4000}, m_headOfSystem(0), m_mediate(1) {
  *this = other;
}

DCsvConductorMeasure::~DCsvConductorMeasure() = default;

DCsvConductorMeasure& DCsvConductorMeasure::operator=(const DCsvConductorMeasure& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  // Id 1 marks a record that also holds widths, which is what makes the cast valid. A new record
  // is built from it so that a later width change in one measure does not reach the other.
  if (MCPosition* record = other.GetPositionRecord(); record && record->GetPositionID() == 1)
    SetPositionRecord(new MCMeasurePositionAndWidth(*static_cast<MCMeasurePositionAndWidth*>(record)));
  m_borrowed[0] = other.m_borrowed[0];
  m_borrowed[1] = other.m_borrowed[1];
  m_headOfSystem = other.m_headOfSystem;
  m_mediate = other.m_mediate;
  m_ruler = other.m_ruler;
  return *this;
}

DCBase* DCsvConductorMeasure::Copy(CObject* other) {
  // A source of another class, or a null one, fails the cast and is left to the base class.
  if (auto* source = dynamic_cast<DCsvConductorMeasure*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvConductorMeasure::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) return;
  // Without an active performance the version is unknown: nothing follows.
  ECPerformance* active = ECPerformance::GetActivePerformance();
  // Performances before version 3 hold one more DWORD ahead of the ruler. It has to be read even
  // though its value is discarded, or the ruler would start reading four bytes too early.
  if (active && active->GetVersion() < 3) {
    DWORD dropped;
    ar >> dropped;
  }
  m_ruler.Serialize(ar);
}

// ---- position and frame ---------------------------------------------------

CPoint DCsvConductorMeasure::GetPosition(BYTE, int, int, int) { return DCsvBase::GetPosition(0, 0, 0, 0); }

CPoint DCsvConductorMeasure::GetVirtualPosition(BYTE, int, int, int) {
  return DCsvBase::GetVirtualPosition(0, 0, 0, 0);
}

// The first two arguments are ignored and go to the base as zeros; point and piece are passed on.
int DCsvConductorMeasure::GetX(BYTE, int, int point, int piece) { return DCsvBase::GetX(0, 0, point, piece); }

int DCsvConductorMeasure::GetY(BYTE, int, int point, int piece) { return DCsvBase::GetY(0, 0, point, piece); }

// Refreshes the height alone, since the frame's width is set in SetWidth.
void DCsvConductorMeasure::UpdateFrame(CDC*, BYTE) {
  m_frame.SetHeight(m_ruler.GetHeight());
  SetFrameDirty(0);
}

// The ruler's box stands on the column's position and reaches upwards. At position (100, 500) with
// width 300 and height 40 it is left 100, top 540, right 400, bottom 500. Option 1 lowers the
// bottom by the system height, so with 200 it becomes 300 and the frame takes in the staves.
void DCsvConductorMeasure::GetFrame(BYTE, CRect* out, int option, int, int) {
  if (!out) return;
  const int w = m_ruler.GetWidth(), h = m_ruler.GetHeight();
  // The frame counts as empty when both sizes are zero; a ruler with a width but no height still
  // gives a flat rectangle.
  if (w == 0 && h == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetPosition(0, 0, 0, 0);
  *out = CRect(p.x, p.y + h, p.x + w, p.y);
  if (option == 1) out->bottom -= GetSystemHeight();
}

void DCsvConductorMeasure::GetVirtualFrame(BYTE, CRect* out, int, int, int) {
  if (!out) return;
  const int w = m_ruler.GetWidth(), h = m_ruler.GetHeight();
  if (w == 0 && h == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetVirtualPosition(0, 0, 0, 0);
  *out = CRect(p.x, p.y + h, p.x + w, p.y);
}

CPoint DCsvConductorMeasure::GetEndPosition() {
  const CPoint p = GetPosition(0, 0, 0, 0);
  return CPoint(p.x + m_ruler.GetWidth(), p.y);
}

// ---- staff measures -----------------------------------------------------------

int DCsvConductorMeasure::GetNumberOfStaffMeasures() {
  // Slot 0 of the array is not a staff measure, so five entries mean four staves, on tracks 1 to
  // 4. The max keeps an empty array from giving -1.
  auto* cm = KindCast<ECConductorMeasure>(GetOwner());
  return cm ? std::max(0, (int)cm->GetMeasures().GetSize() - 1) : 0;
}

// Track 0 and negative tracks give null here. The special values 0 and -1 must go through
// ResolveTrack first.
ECMeasure* DCsvConductorMeasure::GetStaffMeasure(int track) {
  auto* cm = KindCast<ECConductorMeasure>(GetOwner());
  return cm && track >= 1 ? cm->GetMeasureOnTrack(track) : nullptr;
}

DCsvMeasure* DCsvConductorMeasure::GetStaffData(int track) {
  ECMeasure* m = GetStaffMeasure(track);
  return m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
}

// An element can have several parents; the first with event id 17 is the conductor staff, and
// callers cast it to that.
ECBase* DCsvConductorMeasure::FindStaffParent() {
  ECBase* owner = GetOwner();
  if (!owner) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = owner->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent && parent->GetEventId() == 17) return parent;
  }
  return nullptr;
}

// Walks from the conductor staff to its selected layout, then to the page and the system at the
// owner's time. A missing link gives null, which callers treat as a column outside any system.
// Methods that need the system more than once look it up once and pass it along.
MCSystem* DCsvConductorMeasure::FindSystem() {
  ECBase* staff = FindStaffParent();
  auto* data = staff ? KindCast<DCsvConductorStaff>(staff->GetData(2, 0)) : nullptr;
  MCLayout* layout = data ? data->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  ECBase* owner = GetOwner();
  if (!layout || !owner || !owner->GetTime()) return nullptr;
  MCTime time = *owner->GetTime();
  MCPage* page = layout->GetPage(time, nullptr);
  return page ? page->GetSystem(time, nullptr) : nullptr;
}

int DCsvConductorMeasure::GetSystemHeight() {
  MCSystem* system = FindSystem();
  // The system's cy is negated so that callers can subtract the result from a y to go down.
  // Without a system the height is 0, which leaves their frames unchanged.
  return system ? -system->GetSystemSize().cy : 0;
}

// Event id 32 is a staff measure; AddSignsToMeasures compares the result with one to see whether a
// sign belongs to it.
ECBase* DCsvConductorMeasure::FindMeasureParent(ECBase* element) {
  return element ? element->GetAncestor(32, -1) : nullptr;
}

// ---- staff and lyric positions ---------------------------------------------

namespace {

// The unit by which ledger counts and lyric deltas are multiplied to become logical distances.
int NoteheadHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// The staff (event id 55) a staff measure belongs to.
ECStaff* StaffOf(ECBase* measure) {
  CTypedPtrList<MCEventList, ECBase*>& parents = measure->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent && parent->GetEventId() == 55) return KindCast<ECStaff>(parent);
  }
  return nullptr;
}

// Bits 4-14 of the voice/track word; 2047 for a word that holds a device.
int TrackOf(ECBase* element) {
  MCVoiceTrack* word = element ? element->GetVoiceTrack() : nullptr;
  if (!word || word->IsConverted()) return 2047;
  // The low four bits are shifted out and bit 15 is masked off: a word of 0x0035 gives track 3.
  return (word->GetValue() >> 4) & 0x7FF;
}

}  // namespace

// Turns the shorthands 0 (first visible staff) and -1 (last visible staff) into a track. The
// system counts from 0, so a first visible index of 2 becomes track 3. Without a system the result
// is 0, which GetStaffMeasure refuses.
int DCsvConductorMeasure::ResolveTrack(int track, MCSystem* system) {
  if (!system) return 0;
  if (track == 0) return system->GetFirstVisibleTrack() + 1;
  if (track == -1) return system->GetLastVisibleTrack() + 1;
  return track;
}

// Gives a staff's distance from the column's y, negative for downwards. On failure it returns
// false and leaves offset untouched, so callers set their own default before the call.
bool DCsvConductorMeasure::StaffOffset(int track, MCSystem* system, int& offset) {
  const int t = ResolveTrack(track, system);
  ECMeasure* m = system ? GetStaffMeasure(t) : nullptr;
  auto* data = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
  if (!data) return false;
  // The ledger space above the staff pushes it further down: a staff offset of 600 with 2 ledgers
  // and a notehead height of 20 gives -640.
  offset = -system->GetStaffOffset(t - 1) - data->GetLedgersAboveStaff() * NoteheadHeight();
  return true;
}

int DCsvConductorMeasure::GetYPositionForMeasure(ECMeasure* measure) {
  MCSystem* system = FindSystem();
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!system || !data) return 0;
  int index = 0;
  // The measure does not tell its place in the column, so the tracks are searched for it; the loop
  // ends as soon as index is set.
  for (int t = 1; t <= GetNumberOfStaffMeasures() && !index; ++t)
    if (GetStaffMeasure(t) == measure) index = t;
  return GetY(0, 0, 0, 0) - system->GetStaffOffset(index - 1) - data->GetLedgersAboveStaff() * NoteheadHeight();
}

int DCsvConductorMeasure::GetYOffsetForMeasure(int track) {
  int offset = 0;
  return StaffOffset(track, FindSystem(), offset) ? offset : 0;
}

int DCsvConductorMeasure::GetYPositionForMeasure(int track) { return YPositionForMeasure(track, FindSystem()); }

// Does the work for the public overload with a system already at hand. A result of 0 also stands
// for a track that has no display data or no system.
int DCsvConductorMeasure::YPositionForMeasure(int track, MCSystem* system) {
  int offset = 0;
  return StaffOffset(track, system, offset) ? GetY(0, 0, 0, 0) + offset : 0;
}

ECMeasure* DCsvConductorMeasure::GetMeasureForTrack(int track) {
  MCSystem* system = FindSystem();
  return system ? GetStaffMeasure(ResolveTrack(track, system)) : nullptr;
}

int DCsvConductorMeasure::GetHeightOfStaves(int a, int b) { return HeightOfStaves(a, b, FindSystem()); }

// Measures from the top of staff a to the bottom of staff b, with a the upper one. Tops at 500 and
// 200 and a height of 80 for b give 300 + 80 = 380.
int DCsvConductorMeasure::HeightOfStaves(int a, int b, MCSystem* system) {
  ECMeasure* last = system ? GetStaffMeasure(ResolveTrack(b, system)) : nullptr;
  auto* data = last ? KindCast<DCsvMeasure>(last->GetData(2, 0)) : nullptr;
  if (!data) return 0;
  return YPositionForMeasure(a, system) - YPositionForMeasure(b, system) + data->GetHeight();
}

int DCsvConductorMeasure::GetTopToBottomStaffHeight() { return GetHeightOfStaves(0, -1); }

void DCsvConductorMeasure::GetStavesSpan(int& height, int& offset) {
  // One lookup serves both results, as finding the system means walking parents, layout and page.
  MCSystem* system = FindSystem();
  height = HeightOfStaves(0, -1, system);
  int staff = 0;
  offset = StaffOffset(1, system, staff) ? staff : 0;
}

// The offset counts from the staff measure's own y. Kind 0 sets the lyrics above the staff, kind 2
// between it and the next one, and other kinds below it. A missing system, conductor staff, time
// or display data gives 0.
int DCsvConductorMeasure::GetYOffsetForLyric(int track, int kind, int centred) {
  MCSystem* system = FindSystem();
  auto* cs = KindCast<ECConductorStaff>(FindStaffParent());
  ECBase* owner = GetOwner();
  if (!system || !cs || !owner || !owner->GetTime()) return 0;
  ECMeasure* m = cs->GetMeasure(track, *owner->GetTime(), 0, 1);
  auto* d = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
  if (!d) return 0;
  const int h = NoteheadHeight();
  // Worked out before the kind is tested because kind 2 falls back on it too. A delta of 3, a
  // notehead height of 20 and a staff height of 80 give -60 - 80 = -140.
  const int below = -system->GetLyricDeltaBelow(track - 1) * h - d->GetHeight();
  if (kind == 0) return system->GetLyricDeltaAbove(track - 1) * h;
  if (kind != 2) return below;
  // Between this staff and the next: the verses centre in the band.
  ECStaff* staff = cs->GetStaff(track, 0);
  int top, bottom;
  // Staff type 1 is a grand staff. Its band lies inside the staff itself, from the foot of the
  // upper half to the offset of the left hand, so no neighbouring track is consulted.
  if (staff && staff->GetStaffType() == 1) {
    top = -d->GetHeightUpperStaff();
    bottom = d->GetLeftHandOffset();
  } else {
    // The system takes and returns indices from 0 while GetStaff takes tracks from 1, hence the -1
    // and +1. Below the last visible staff there is no band, and the lyrics go below as usual.
    const int next = system->GetNextVisibleTrack(track - 1);
    if (next < 0 || !cs->GetStaff(next + 1, 0)) return below;
    top = -d->GetHeight();
    // The band is as deep as the ledger space below this staff and above the next one together.
    bottom = top - (system->GetLedgersBelowStaff(track - 1) + system->GetLedgersAboveStaff(next)) * h;
  }
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  // Centres a single verse. With top -80, bottom -160 and a verse height of 30 the result is -40 -
  // 80 - 15 = -135.
  if (centred) return (bottom - top) / 2 + top - v / 2;
  int verses = 1;
  if (auto* staffData = staff ? KindCast<DCsvStaff>(staff->GetData(2, 0)) : nullptr)
    verses = std::max(1, (int)staffData->GetNumberOfVerses());
  // Raises the first verse by half the height of the others so that the whole block is centred.
  // With the same band and three verses it starts at -105, and GetLyricPosition then steps down to
  // -135 and -165. The max above keeps a staff without verses from shifting the line the other
  // way.
  return (bottom - top) / 2 + top + (verses - 1) * v / 2 - v / 2;
}

int DCsvConductorMeasure::GetYOffsetForLyric(ECMeasure* measure, int kind, int centred) {
  return GetYOffsetForLyric(TrackOf(measure), kind, centred);
}

// Verses count from 0 here and run downwards, one verse height apart; a negative verse is taken as
// 0.
int DCsvConductorMeasure::GetLyricPosition(int verse, int track, int kind, int centred) {
  auto* cs = KindCast<ECConductorStaff>(FindStaffParent());
  ECBase* owner = GetOwner();
  if (!cs || !owner || !owner->GetTime()) return 0;
  ECMeasure* m = cs->GetMeasure(track, *owner->GetTime(), 0, 1);
  auto* d = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
  if (!d) return 0;
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  return d->GetY(0, 1, 0, 0) + GetYOffsetForLyric(track, kind, centred) - std::max(0, verse) * v;
}

// Finds the verse a point falls on, counted from 1 unlike in GetLyricPosition, and falls back to
// count when no row matches.
int DCsvConductorMeasure::CalcLyricVerse(CPoint point, int count, int kind, int centred) {
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) continue;
    auto* d = KindCast<DCsvMeasure>(m->GetData(2, 0));
    if (!d) return 0;
    const int hit = d->HitTest(nullptr, 0, point, CPoint(0, 0), 1);
    if (hit == 1) {
      const int y0 = GetLyricPosition(0, t, kind, centred);
      // Row j covers the heights above y0 - v*j up to and including one verse height more. With y0
      // 100, v 30 and count 2, a y of 101 to 130 gives verse 1 and 71 to 100 gives verse 2. One
      // extra row is tested below the last, and min folds it into verse 2.
      for (int j = 0; j <= count; ++j)
        if (y0 - v * j < point.y && point.y <= y0 + v - v * j) return std::min(j + 1, count);
    }
    if (hit != 1 && (hit & 8)) break;  // this staff and the later ones lie below the point
  }
  return count;
}

// ---- cursor and time ----------------------------------------------------------

void DCsvConductorMeasure::CalcCursorPosition(CPoint point, MCLine* line, int snap, int* last, int* part) {
  int pulse, borrowed;
  if (!line || !m_ruler.GetGroupPulse2(MCRuler::kActive, pulse, borrowed)) return;
  const int x0 = GetX(0, 0, 0, 0);
  int x = point.x;
  if (snap == 1) {
    // The ruler measures from the column's left edge, so x0 is taken off before the search for the
    // nearest division and added again afterwards.
    const int div = m_ruler.GetClosestDivMark2(point.x - x0, pulse, borrowed);
    x = x0 + m_ruler.GetXPositionForDiv2(div, pulse, borrowed);
    if (last) *last = m_ruler.IsLastDiv2(div, MCRuler::kActive);
  } else if (last) {
    *last = 0;
  }
  // x is set even when the point hits no staff. In that case the line keeps the y values it came
  // with and part stays 0.
  line->Top().x = line->Bottom().x = x;
  if (part) *part = 0;
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    auto* d = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
    if (!d || d->HitTest(nullptr, 0, point, CPoint(0, 0), 1) != 1) continue;
    CRect frame;
    d->GetFrame(0, &frame, 1, 0, 0);
    line->Top().y = frame.top;
    line->Bottom().y = frame.bottom;
    if (part) {
      const int y = d->GetY(0, 1, 0, 0);
      ECStaff* staff = StaffOf(m);
      // On a grand staff the halves meet at the middle of each staff. With y 500, both staves 80
      // high and a left hand offset of -200, points above 460 are part 1, points above 260 are
      // part 2 and the rest part 3. A single staff has no part 2.
      if (staff && staff->GetStaffType() == 1)
        *part = point.y > y - d->GetHeightUpperStaff() / 2                            ? 1
                : point.y > y + d->GetLeftHandOffset() - d->GetHeightLowerStaff() / 2 ? 2
                                                                                      : 3;
      else
        *part = point.y > y - d->GetHeight() / 2 ? 1 : 3;
    }
    return;
  }
}

// For a given tick the line spans the whole system height instead of one staff, so no hit test is
// made and part is always 0. The snap argument is ignored.
void DCsvConductorMeasure::CalcCursorPosition(int tick, MCLine* line, int, int* last, int* part) {
  int pulse, borrowed;
  if (!line || !m_ruler.GetGroupPulse2(MCRuler::kActive, pulse, borrowed)) return;
  const CPoint p = GetPosition(0, 0, 0, 0);
  const int x = p.x + m_ruler.GetXPositionForTick2(tick, pulse, borrowed);
  *line = MCLine(x, p.y, x, p.y - GetSystemHeight());
  if (last) *last = m_ruler.IsLastDiv2(m_ruler.GetDivMarkForTick2(tick, pulse, borrowed), MCRuler::kActive);
  if (part) *part = 0;
}

MCTime DCsvConductorMeasure::GetTimeForXPosition(int x, int snap) {
  int pulse, borrowed;
  ECBase* owner = GetOwner();
  // Without a start time or an active ruler group the answer is time zero rather than the
  // measure's start.
  if (!owner || !owner->GetTime() || !m_ruler.GetGroupPulse2(MCRuler::kActive, pulse, borrowed)) return MCTime(0.0f);
  return *owner->GetTime() + m_ruler.GetTime2(x - GetX(0, 0, 0, 0), snap, pulse, borrowed);
}

// ---- ruler display ------------------------------------------------------------

void DCsvConductorMeasure::SetRulerBorrowed(int show, MCTime&, int irregular, int normal, int units) {
  // A value other than 1 switches the borrowed divisions off and puts both slots back to their
  // initial 0x4000. The time argument is unused, as the meter is looked up at the measure's own
  // start.
  if (show != 1) {
    m_borrowed[0] = m_borrowed[1] = 0x4000;
    m_ruler.SetDisplayBorrowed2(0, 0x4000, 0x4000);
    return;
  }
  ECBase* owner = GetOwner();
  ECMeter* meter = nullptr;
  if (owner && owner->GetTime()) {
    MCTime at = *owner->GetTime();
    meter = GetMeterAtTime(GetStaffParent(), at);
  }
  // Without a meter in force the column reads as 4/4.
  ECMeter* common = nullptr;
  if (!meter) {
    common = new ECMeter(4, 4, ECMeter::kCommonTime);
    common->Ref();
    meter = common;
  }
  // Serves just to describe the division to the ruler. The reference taken here is given back
  // after use, whether or not the marks could be added.
  auto* tuplet = new ECTuplet((BYTE)irregular, (BYTE)normal, (BYTE)units);
  tuplet->Ref();
  if (m_ruler.AddBorrowedDivMarks2(meter, tuplet)) {
    const int pulse = MCRuler::GetBorrowedPulse2(meter, tuplet);
    // The length is the space the tuplet fills, not its number of notes: 3 in the place of 2 with
    // a unit of 240 ticks lasts 480 ticks.
    const int length = DCsvTuplet::GetUnitTickDuration(tuplet) * tuplet->GetNormal();
    m_ruler.SetDisplayBorrowed2(1, pulse, length);
    const int group = m_ruler.GetGroupIndex(pulse, length);
    // A negative index means that the ruler has no such group, and the slot then keeps its earlier
    // value.
    if (group >= 0) m_borrowed[1] = (WORD)group;
  }
  tuplet->Unref(1);
  if (common) common->Unref(1);
}

void DCsvConductorMeasure::GetRulerFrame(CRect* out, int track) {
  if (!out) return;
  out->SetRectEmpty();
  ECMeasure* m = GetStaffMeasure(track);
  auto* d = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
  if (!d) return;
  out->left = GetX(0, 0, 0, 0);
  // The ruler's top edge lies above the staff measure's y by the ledger space, and the ruler hangs
  // down from there by its own height.
  out->top = d->GetY(0, 1, 0, 0) + d->GetLedgersAboveStaff() * NoteheadHeight();
  out->right = out->left + GetWidth();
  out->bottom = out->top - m_ruler.GetHeight();
}

void DCsvConductorMeasure::DrawRuler(CDC* dc, CPoint origin, int track, CRect* clip) {
  ECMeasure* m = GetStaffMeasure(track);
  auto* d = m ? KindCast<DCsvMeasure>(m->GetData(2, 0)) : nullptr;
  if (!dc || !d) return;
  CPoint at(GetX(0, 0, 0, 0) + origin.x, d->GetY(0, 1, 0, 0) + d->GetLedgersAboveStaff() * NoteheadHeight() + origin.y);
  // Going to device units and back rounds the point to a whole pixel, so that what is drawn from
  // it starts on the pixel grid.
  dc->LPtoDP(&at);
  dc->DPtoLP(&at);
  m_ruler.Draw(dc, at, clip, DCsvStaff::s_staffColor);
}

// ---- rulers and widths ------------------------------------------------------

void DCsvConductorMeasure::MediateRulers(CArray<int, int>& tracks, BYTE, int) {
  // Merging runs once and is then skipped until m_mediate is set again. Entry i of tracks stands
  // for track i + 1 and takes part when it is 1.
  if (!m_mediate) return;
  m_ruler.ResetRuler(nullptr);
  bool first = true;
  std::vector<MCRuler*> staves;
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1) continue;
    ECMeasure* m = GetStaffMeasure(i + 1);
    if (!m) continue;
    auto* data = KindCast<DCsvMeasure>(m->GetData(2, 0));
    // Leaves m_mediate set, so the next call starts over from a reset ruler instead of keeping a
    // half-merged one.
    if (!data) return;
    // The pointers are borrowed from the staves' display data and serve for this call alone. An
    // entry set to null below makes TuckSigns leave the whole column as it is.
    staves.push_back(data->GetRuler());
    // A clef inside the bar claims room at its time as a sign before the
    // notes does; the staff's reaches are kept whole there.
    if (CTypedPtrList<MCEventList, ECBase*>* children = m->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (child->GetEventId() == 14 && child->GetTime() && m->GetTime() && *m->GetTime() < *child->GetTime())
          staves.back() = nullptr;
      }
    if (first) {
      // The copy takes the divisions, not the edit flags: they are kept as
      // the other staves' are.
      m_ruler = *data->GetRuler();
      if (data->GetRuler()->IsEventAdded()) m_ruler.SetEventAdded(1);
      if (data->GetRuler()->IsEventRemoved()) m_ruler.SetEventRemoved(1);
      first = false;
    } else {
      m_ruler.MediateRulers(*data->GetRuler());
    }
  }
  m_ruler.MediateCommonDivs();
  // Must follow the merging, because it compares the finished column with the separate staff
  // rulers and lowers reaches in the column only.
  TuckSigns(staves);
  m_mediate = 0;
}

// The merged ruler keeps for each time the widest reach left of the notes
// over all staves (accidentals, grace notes), and its collision pass puts
// that time at least the reach and the note space after the right edge of
// whatever stands at the time before, on any staff. A copyist lets an
// accidental stand under another staff's note: it need only clear the
// notes of its own staff. Each time keeps the reaches of the staves whose
// own note stands at the time before (or that have none before it in the
// measure); a staff whose note before stands further back is given only
// what the times between leave short of clearing that note, counting for
// each time between no less than the collision pass keeps: the edge of the
// time before it, the note space and its own reach. Measures with tuplets
// keep their reaches.
void DCsvConductorMeasure::TuckSigns(const std::vector<MCRuler*>& staves) {
  if (m_ruler.GetNumberOfRulerGroups() != 1) return;
  // A null entry stands for a staff with a clef inside the bar; more than one ruler group stands
  // for tuplets. Either one stops the work before a reach is changed.
  for (MCRuler* staff : staves)
    if (!staff || staff->GetNumberOfRulerGroups() > 1) return;
  MCRuler::RulerGroup& group = m_ruler.GetRulerGroup()[0];
  const int count = group.GetCount();
  // Multiplies before dividing so that the quarter steps are not lost: a height of 20 and a note
  // space of 6 give 30.
  const int n = NoteheadHeight() * MCEngraverSettings::GetEngraverSettings().GetNoteSpace() / 4;
  // The occupied times of the column: index, and the least distance from
  // the first to each.
  std::vector<int> occupied;
  std::vector<long long> least;
  for (int i = 0; i < count; ++i) {
    MCRuler::RulerDiv& div = group.m_divs[i];
    if (!div.GetOccupied()) continue;
    // The first occupied time is the origin of the distances, and its reach stays as merged since
    // no note stands before it here.
    if (occupied.empty()) {
      occupied.push_back(i);
      least.push_back(0);
      continue;
    }
    const int tick = div.GetTick();
    const int previous = occupied.back();
    // Where this time would stand if it had no reach at all: after the right edge of the time
    // before it, plus the note space.
    const long long step = least.back() + group.m_divs[previous].GetRightWidth() + n;
    long long need = 0;
    for (MCRuler* staff : staves) {
      if (staff->GetNumberOfRulerGroups() == 0) continue;
      const MCRuler::RulerGroup& own = staff->GetRulerGroup()[0];
      // This staff's claim at the time and its note before.
      int left = -1, before = -1;
      for (int k = 0; k < own.GetCount(); ++k) {
        const MCRuler::RulerDiv& d = own.m_divs[k];
        if (!d.GetOccupied()) continue;
        if (d.GetTick() >= tick) {
          if (d.GetTick() == tick) left = d.GetLeftWidth();
          break;
        }
        before = k;
      }
      if (left <= 0) continue;
      // The size of the list serves as the mark for not found; the search then maps the staff's
      // previous note to its place in the column by tick.
      size_t at = occupied.size();
      if (before >= 0)
        for (size_t j = 0; j < occupied.size(); ++j)
          if (group.m_divs[occupied[j]].GetTick() == own.m_divs[before].GetTick()) at = j;
      // With no earlier note, or with it at the time directly before, nothing lies between to give
      // room, so the full reach counts.
      if (at == occupied.size() || occupied[at] == previous) {
        need = std::max<long long>(need, left);
        continue;
      }
      // The times between stand at least `step` plus this time's reach
      // after the first; the sign clears the staff's note before when that
      // reaches its right edge, the note space and the sign.
      const long long clear = least[at] + own.m_divs[before].GetRightWidth() + n + left;
      need = std::max(need, clear - step);
    }
    // Reaches are only ever lowered, never raised above the merged value.
    if (need < div.GetLeftWidth()) div.SetLeftWidth((int)need);
    occupied.push_back(i);
    // Uses the reach just lowered, so later times are judged by where this one will really stand.
    // That is why the times must be handled from left to right.
    least.push_back(step + div.GetLeftWidth());
  }
}

// Not guarded by m_mediate, so it merges again on each call. It stops at the first chosen staff
// without display data and keeps what was merged before that.
void DCsvConductorMeasure::MediateProlog(CArray<int, int>& tracks) {
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1 || !GetStaffMeasure(i + 1)) continue;
    DCsvMeasure* data = GetStaffData(i + 1);
    if (!data) return;
    m_ruler.MediateProlog(*data->GetRuler());
  }
}

void DCsvConductorMeasure::MediatePostlog(CArray<int, int>& tracks) {
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1 || !GetStaffMeasure(i + 1)) continue;
    DCsvMeasure* data = GetStaffData(i + 1);
    if (!data) return;
    m_ruler.MediatePostlog(*data->GetRuler());
  }
}

// Marks the staves' own rulers; the column's merged ruler is not touched.
void DCsvConductorMeasure::SetRulersDirty(int on) {
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t)
    if (DCsvMeasure* data = GetStaffData(t)) data->GetRuler()->SetDirty(on);
}

int DCsvConductorMeasure::GetRulersDirty() {
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t)
    if (DCsvMeasure* data = GetStaffData(t); data && data->GetRuler()->IsDirty()) return 1;
  return 0;
}

int DCsvConductorMeasure::SetWidth(int width, BYTE layout, int) {
  const int r = m_ruler.SetWidth(width, 0);
  // The frame takes the width the ruler reports after the change, while the layout record keeps
  // the width that was asked for.
  m_frame.SetWidth(m_ruler.GetWidth());
  SetWidthForLayout(width, layout);
  // The staves are updated only when the ruler returns nonzero, so a call that returns 0 leaves
  // their widths and edit flags alone.
  if (r) UpdateWidth();
  return r;
}

void DCsvConductorMeasure::UpdateWidth() {
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    if (!GetStaffMeasure(t)) continue;
    DCsvMeasure* data = GetStaffData(t);
    if (!data) break;
    data->SetWidth(m_ruler.GetWidth());
    // The edit state is cleared once the staff has its new width; the column's own ruler follows
    // after the loop.
    data->GetRuler()->ResetEdit();
  }
  m_ruler.ResetEdit();
}

// Widths need the larger record type, so a plain one (id 0) is exchanged the first time a width or
// an override is stored. The new record is built from the old one before it replaces it, which
// carries the position over.
void DCsvConductorMeasure::MakeWidthRecord() {
  MCPosition* record = GetPositionRecord();
  if (record && record->GetPositionID() == 0) SetPositionRecord(new MCMeasurePositionAndWidth(*record));
}

void DCsvConductorMeasure::SetWidthForLayout(int width, BYTE layout) {
  if (!GetPositionRecord()) return;
  MakeWidthRecord();
  GetPositionRecord()->SetOffset(width, 0, layout, 0, 0);
}

int DCsvConductorMeasure::GetWidthForLayout(BYTE layout) {
  MCPosition* record = GetPositionRecord();
  if (record && record->GetPositionID() != 0) {
    // Widths are stored as the x of the layout's offset. An x of 0 means that none was set, and
    // the ruler's current width is used instead.
    const int x = record->GetOffset(layout, 0, 0).x;
    if (x != 0) return x;
  }
  return m_ruler.GetWidth();
}

void DCsvConductorMeasure::SetWidthOverride(BYTE layout, int on) {
  if (!GetPositionRecord()) return;
  MakeWidthRecord();
  GetPositionRecord()->SetOverride(layout, on);
}

int DCsvConductorMeasure::IsWidthOverride(BYTE layout) {
  MCPosition* record = GetPositionRecord();
  return record ? record->IsOverride(layout) : 0;
}

// ---- collapsing -------------------------------------------------------------

namespace {

// Every rest below an element (rests may sit in chords and tuplets).
void CollapseRests(ECBase* parent, int on, int depth = 0) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
  // The depth limit ends the descent after eight levels of nesting.
  if (!children || depth > 8) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 51) {
      if (auto* rest = KindCast<DCsvRest>(child->GetData(2, 0))) rest->SetCollapsed(on);
    } else {
      CollapseRests(child, on, depth + 1);
    }
  }
}

}  // namespace

// Mode 0 shows the measures, 1 hides them and 2 collapses them. Hiding leaves the collapsed flag
// as it was; mode 2 sets it only if the ruler has a collapse count. The rests are collapsed in
// both nonzero modes.
void DCsvConductorMeasure::HideMeasures(int mode) {
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) break;
    auto* data = KindCast<DCsvMeasure>(m->GetData(2, 0));
    if (!data) continue;
    data->SetHidden(mode == 1);
    if (mode != 1) data->SetCollapsedMeasure(mode == 2 && m_ruler.GetCollapseCount() != 0);
    CollapseRests(m, mode != 0);
  }
}

// ---- mirrors ------------------------------------------------------------------

namespace {

// A mirror of the element as a child of the staff measure, its display data
// framed; location -1 keeps the data's own. Null when it has no data.
ECMirror* NewMirror(ECMeasure* m, ECBase* element, int prolog, int location, CDC* dc) {
  // Timed before it joins the element's list, which keeps time order: a
  // mirror without its time would be searched for from the end to the head.
  auto* mirror = new ECMirror;
  mirror->SetTime(m->GetTime());
  mirror->SetVoiceTrack(m->GetVoiceTrack());
  mirror->SetMirrorEvent(element, 1);
  m->AddChild(mirror, 1);
  auto* data = KindCast<DCsvMirror>(mirror->GetData(2, 1));
  if (!data) return nullptr;
  data->SetProlog(prolog);
  // Location 0 is the lower staff of a grand staff and 1 the upper one.
  if (location >= 0) data->SetLocation(location);
  data->UpdateFrame(DCsvBase::FrameDC(dc), 0);
  return mirror;
}

// Whether the measure's prolog shows the sign.
bool HasPrologMirror(ECMeasure* m, ECBase* sign) {
  CTypedPtrList<MCEventList, ECBase*>* children = m->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    auto* mirror = KindCast<ECMirror>(children->GetNext(pos));
    auto* data = mirror ? KindCast<DCsvMirror>(mirror->GetData(2, 0)) : nullptr;
    // Compares the element itself, not its kind, so a mirror of another clef or key does not
    // count.
    if (data && data->IsProlog() && mirror->GetMirrorEvent() == sign) return true;
  }
  return false;
}

// Holds the score's performance locked for a scope.
class PerformanceLock {
 public:
  explicit PerformanceLock(ECPerformance* perf) : m_perf(perf) { m_perf->Lock(); }
  ~PerformanceLock() { m_perf->Unlock(); }
  PerformanceLock(const PerformanceLock&) = delete;
  PerformanceLock& operator=(const PerformanceLock&) = delete;

 private:
  ECPerformance* m_perf;
};

}  // namespace

int DCsvConductorMeasure::AddMirror(ECBase* element, int prolog, CDC* dc) {
  // The score's own performance, whichever document is active.
  auto* perf = dynamic_cast<ECPerformance*>(GetBaseEvent());
  if (!perf || !element) return 0;
  PerformanceLock lock(perf);
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) break;
    ECStaff* staff = StaffOf(m);
    auto* ruler = KindCast<DCsvMeasure>(m->GetData(2, 0));
    if (!staff || !ruler) return 0;
    ECMirror* first = NewMirror(m, element, prolog, -1, dc);
    if (!first) return 0;
    // A grand staff shows the copy on its lower staff too.
    if (staff->GetStaffType() == 1 && !NewMirror(m, element, prolog, 0, dc)) return 0;
    // Just the first copy is reported to the ruler; the one on the lower staff stands at the same
    // time.
    ruler->GetRuler()->UpdateRuler(first, 0, 0);
  }
  return 1;
}

int DCsvConductorMeasure::AddClefToMeasures(CDC* dc) { return AddSignsToMeasures(0, dc); }

int DCsvConductorMeasure::AddKeyToMeasures(CDC* dc) { return AddSignsToMeasures(1, dc); }

int DCsvConductorMeasure::AddSignsToMeasures(int key, CDC* dc) {
  // The score's own performance: another document may be the active one.
  auto* perf = dynamic_cast<ECPerformance*>(GetBaseEvent());
  ECBase* owner = GetOwner();
  if (!perf || !owner || !owner->GetTime()) return 0;
  PerformanceLock lock(perf);
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) break;
    ECStaff* staff = StaffOf(m);
    auto* data = KindCast<DCsvMeasure>(m->GetData(2, 0));
    if (!staff || !data || !m->GetTime()) return 0;
    MCTime time = *m->GetTime();
    // Hand 0 is looked up for the upper staff and hand 1 for the lower one, so the location passed
    // below is the reverse of the hand.
    for (int hand = 0; hand < 2; ++hand) {
      ECBase* sign = key ? static_cast<ECBase*>(staff->GetKeyAtTime(time, (unsigned char)hand))
                         : static_cast<ECBase*>(staff->GetClefAtTime(time, (unsigned char)hand));
      // A sign of this very measure is drawn by the measure itself; one
      // the measure's prolog shows already is not added twice (a line laid
      // out again from its page adds its signs again).
      if (!sign || FindMeasureParent(sign) == m || HasPrologMirror(m, sign)) continue;
      ECMirror* mirror = NewMirror(m, sign, 1, hand == 0 ? 1 : 0, dc);
      if (!mirror) return 0;
      data->GetRuler()->UpdateRuler(mirror, 0, 0);
    }
  }
  return 1;
}

// ---- measure number -----------------------------------------------------------

CString DCsvConductorMeasure::GetMeasureNumberText(int option) {
  CString text;
  if (m_measureIndex == -1) return text;
  // Option 0 is tested first and so never reaches the remainder. With option 5, measure 10 is
  // numbered and measure 12 is not.
  const bool drawn = option == 0 ? m_headOfSystem == 1 : option == 1 ? true : m_measureIndex % option == 0;
  if (!drawn) return text;
  // Written out directly: the layout and every drawing of a page ask for it.
  char buffer[32];
  char* end = buffer;
  // The index is that of the last measure in a collapsed run: index 12 with a count of 4 reads "9
  // - 12". The first number is held to 16 characters, which leaves room for the dash and the
  // second.
  if (m_ruler.IsCollapsedHead()) {
    end = std::to_chars(end, buffer + 16, m_measureIndex - m_ruler.GetCollapseCount() + 1).ptr;
    *end++ = ' ';
    *end++ = '-';
    *end++ = ' ';
  }
  end = std::to_chars(end, buffer + sizeof buffer, m_measureIndex).ptr;
  // to_chars writes no terminating zero, so the length has to be passed.
  return CString(buffer, (int)(end - buffer));
}

// Gives an empty box when numbers are off (s_nMeasureNum 0), inside a collapsed run, or when the
// text is empty. The first two returns leave out untouched, so Draw can rely on its string still
// being empty.
CRect DCsvConductorMeasure::GetMeasureNumberBox(CDC* dc, CString* out) {
  if (s_nMeasureNum == 0 || !dc) return CRect();
  if (m_ruler.IsCollapsed() && !m_ruler.IsCollapsedHead()) return CRect();
  const CString text = GetMeasureNumberText(s_nMeasureNumOpt);
  if (out) *out = text;
  if (text.IsEmpty()) return CRect();
  const CPoint p = GetPosition(0, 0, 0, 0);
  // The extent depends on the selected font, so the number font must be in the device context
  // before measuring.
  MCNumberFont::GetNumberFont()->SelectFont(dc);
  const CSize size = dc->GetTextExtent(text);
  MCNumberFont::GetNumberFont()->DeselectFont(dc);
  int dx = -size.cx / 2;
  // Above the first visible staff or below the last, by the engraver's gap
  // in half staff spaces; a column outside any system keeps its own y.
  const int gap = NoteheadHeight() / 2 * MCEngraverSettings::GetEngraverSettings().GetMeasureNumber();
  MCSystem* system = FindSystem();
  const bool placed = system != nullptr;
  const int top = placed ? YPositionForMeasure(0, system) : p.y;
  // Value 1 sets the number above the staves, other nonzero values below. With the first staff at
  // 500, a text height of 24 and a gap of 20, the box above runs from 544 down to 520. With staves
  // 300 high, the box below starts at 180.
  const int y = (s_nMeasureNum == 1 ? top + size.cy + gap : top - (placed ? HeightOfStaves(0, -1, system) : 0) - gap) +
                m_numberShift;
  // With no prolog width between these two marks the number is centred on the column's left edge.
  // Otherwise it is centred on mark 2 when above, and starts at mark 1 when below.
  if (m_ruler.GetPrologX(0) != m_ruler.GetPrologX(1))
    dx = s_nMeasureNum == 1 ? dx + m_ruler.GetPrologX(2) : m_ruler.GetPrologX(1);
  return CRect(p.x + dx, y, p.x + dx + size.cx, y - size.cy);
}

// Returns 128 for a measure that is hidden or swallowed by a collapsed run, and 1 otherwise, even
// when there is no number to draw.
int DCsvConductorMeasure::Draw(CDC* dc, CPoint origin, BYTE, CRect*) {
  if (IsHiddenNow()) return 128;
  if (m_ruler.IsCollapsed() && !m_ruler.IsCollapsedHead()) return 128;
  UpdateFrame(FrameDC(dc), 0);
  CString text;
  const CRect box = GetMeasureNumberBox(dc, &text);
  if (text.IsEmpty()) return 1;
  MCNumberFont::GetNumberFont()->SelectFont(dc);
  // The box's top left corner is used as the text origin, which holds only under this alignment.
  // The old alignment and colour are kept and put back for whoever draws next.
  const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
  const COLORREF color = dc->SetTextColor(GetColor(dc));
  CPoint at = box.TopLeft() + origin;
  dc->LPtoDP(&at);
  dc->DPtoLP(&at);
  dc->TextOut(at.x, at.y, text);
  dc->SetTextColor(color);
  dc->SetTextAlign(align);
  MCNumberFont::GetNumberFont()->DeselectFont(dc);
  return 1;
}
