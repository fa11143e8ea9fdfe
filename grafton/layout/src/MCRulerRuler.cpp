/*
 * Spaces the musical divisions of a measure horizontally and answers which x belongs to which
 * tick. MediateRulers folds staff rulers into this one: group 0 holds the main divisions, later
 * groups the tuplets, with prolog and postlog widths on either side. CleanUpRuler then turns
 * durations into positions, pushes collisions apart and records the total in m_width, after which
 * SetWidth can stretch the result to a wanted width. The lookups read those positions, so spacing
 * has to run first. Division positions are relative to the end of the prolog, while m_width
 * includes it.
 */
#include "grafton/MCRulerRuler.h"

#include <algorithm>

#include "grafton/DrawLine.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECBase.h"
#include "platform/cdc.h"

namespace {

// Positions are kept in 16 bits; saturating stops a very wide ruler from wrapping round to a small
// x.
WORD ClampTwips(long long v) { return (WORD)(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

const int kPercent[14] = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 75, 85, 100};

// The longer the note and the finer the divisions, the smaller the share of a full step that each
// division gets. At resolution 64, 256 ticks give base 5 and offset 4, so index 9 and 60 percent;
// a factor of 90 makes that 54. Below 8 ticks the index stays 13, a full step.
int PercentFor(int ticks, int level, int resolution, int factor) {
  int index = 13;
  if (ticks >= 8) {
    int base;
    switch (resolution) {
      case 8: base = 0; break;
      case 16: base = 1; break;
      case 32: base = 3; break;
      case 64: base = 5; break;
      case 128: base = 7; break;
      default: base = 9;
    }
    static const int kBounds[14] = {1024, 768, 512, 384, 256, 192, 128, 96, 64, 48, 32, 24, 16, 8};
    int offset = 13;
    for (int i = 0; i < 14; ++i)
      if (ticks >= kBounds[i]) {
        offset = i;
        break;
      }
    index = std::min(13, base + offset);
  }
  (void)level;
  const int p = kPercent[index];
  // A full 100 escapes the factor, so notes at the end of the table keep their whole step at every
  // level.
  return p == 100 ? p : p * factor / 100;
}

}  // namespace

MCRulerRuler::MCRulerRuler() = default;

MCRulerRuler::MCRulerRuler(const MCRulerRuler& other) : MCRulerRuler() { *this = other; }

MCRulerRuler::~MCRulerRuler() = default;

MCRulerRuler& MCRulerRuler::operator=(const MCRulerRuler& other) {
  if (this == &other) return *this;
  MCRuler::operator=(other);
  m_displayGroup = other.m_displayGroup;
  return *this;
}

// A plain ruler brings no display group, so 1 is preset; DisplayGroup falls back to 0 when there
// is no second group.
MCRulerRuler& MCRulerRuler::operator=(const MCRuler& other) {
  MCRuler::operator=(other);
  m_displayGroup = 1;
  return *this;
}

void MCRulerRuler::Serialize(CArchive&) {}

void MCRulerRuler::ResetProlog() {
  // The old prolog end must be read before the entries are cleared, since m_width still contains
  // it.
  const int oldEnd = m_prolog[4].GetX();
  for (int i = 0; i < 5; ++i) m_prolog[i] = PrologDiv();
  m_width = ClampTwips((long long)m_width - oldEnd);
}

// ---------------------------------------------------------------------------
// Mediation

void MCRulerRuler::MediateProlog(MCRuler& staff) {
  for (int e = 0; e < 5; ++e)
    if (m_prolog[e].GetX() < staff.GetPrologX(e)) SetPrologX(e, staff.GetPrologX(e));
  for (int e = 0; e < 3; ++e)
    if (staff.IsPrologPresent(e)) m_prolog[e].SetPresent(1);
  const int endX = m_groups.GetSize() ? m_groups[0].m_endX : 0;
  // The postlog is left out here; MediatePostlog runs next and rebuilds the width with it.
  m_width = ClampTwips((long long)endX + m_prolog[4].GetX());
}

void MCRulerRuler::MediatePostlog(MCRuler& staff) {
  if (MCByteSizedArray<PrologDiv>* theirs = staff.GetPostlog()) {
    // AddPostlog has to come before any access through m_pPostlog, which can be null until a staff
    // with a postlog arrives.
    AddPostlog();
    for (int e = 0; e < 3; ++e)
      if ((*m_pPostlog)[e].GetX() < (*theirs)[e].GetX()) SetPostlogX(e, (*theirs)[e].GetX());
    for (int e = 0; e < 2; ++e)
      if ((*theirs)[e].IsPresent()) (*m_pPostlog)[e].SetPresent(1);
  }
  const int endX = m_groups.GetSize() ? m_groups[0].m_endX : 0;
  // Computed even when the staff has no postlog, because MediateProlog has just dropped an
  // existing one from the width.
  m_width = ClampTwips((long long)endX + m_prolog[4].GetX() + (m_pPostlog ? (*m_pPostlog)[2].GetX() : 0));
}

// Merges one staff into this ruler. The staff is not read-only here: its own groups may be refined
// to match.
void MCRulerRuler::MediateRulers(MCRuler& staff) {
  if (staff.GetNumberOfRulerGroups() == 0) return;
  // Once a staff with content has been merged, m_empty stays 0 through later merges.
  if (m_empty) m_empty = staff.IsEmpty() ? 1 : 0;
  if (staff.IsEventAdded()) m_eventAdded = 1;
  if (staff.IsEventRemoved()) m_eventRemoved = 1;
  MediateProlog(staff);
  MediatePostlog(staff);
  MCByteSizedArray<RulerGroup>& theirs = staff.GetRulerGroup();
  // Groups not yet known are copied first, as far as there is room; one that did not fit is passed
  // over by the null check below.
  for (int g = 0; g < theirs.GetSize(); ++g)
    if (!FindPulseGroup2(theirs[g].m_pulse, theirs[g].m_borrowed) &&
        m_groups.GetSize() < MCByteSizedArray<RulerGroup>::kMaxSize)
      m_groups.Add(theirs[g]);
  for (int g = 0; g < theirs.GetSize(); ++g) {
    RulerGroup* mine = FindPulseGroup2(theirs[g].m_pulse, theirs[g].m_borrowed);
    if (!mine) continue;
    const int pulse = theirs[g].m_pulse, borrowed = theirs[g].m_borrowed;
    // The coarser group is brought to the finer resolution, so that division j means the same time
    // on both sides.
    if (mine->GetCount() < theirs[g].GetCount())
      SetResolution2(theirs[g].GetResolution(), pulse, borrowed);
    else if (theirs[g].GetCount() < mine->GetCount())
      staff.SetResolution2(mine->GetResolution(), pulse, borrowed);
    const int n = std::min(mine->GetCount(), theirs[g].GetCount());
    for (int j = 0; j < n; ++j) {
      RulerDiv& m = mine->m_divs[j];
      const RulerDiv& s = theirs[g].m_divs[j];
      // An unoccupied division takes the staff's values whole. An occupied one keeps the larger
      // width on each side and the shorter non-zero duration: codes 8 and 6 leave 6, which is 64
      // ticks instead of 128.
      if (!m.GetOccupied()) {
        m.SetOccupied(s.GetOccupied());
        m.SetLeftWidth(s.GetLeftWidth());
        m.SetRightWidth(s.GetRightWidth());
        m.SetDuration(s.GetDuration());
      } else {
        m.SetRightWidth(std::max(m.GetRightWidth(), s.GetRightWidth()));
        m.SetLeftWidth(std::max(m.GetLeftWidth(), s.GetLeftWidth()));
        if (s.GetDuration() && (m.GetDuration() == 0 || s.GetDuration() < m.GetDuration()))
          m.SetDuration(s.GetDuration());
      }
    }
  }
  m_minWidthLeft = std::max<WORD>(m_minWidthLeft, (WORD)staff.GetMinWidthLeft());
  // Makes the next SetWidth do its work even if the width asked for is the current one.
  m_dirty = 1;
}

void MCRulerRuler::MediateCommonDivs() {
  int occupied = 0;
  for (int g = 0; g < m_groups.GetSize() && !occupied; ++g)
    for (int i = 0; i < m_groups[g].GetCount() && !occupied; ++i) occupied = m_groups[g].m_divs[i].GetOccupied() != 0;
  // Replaces what MediateRulers gathered from the staves: from here on only an occupied division
  // makes the ruler non-empty.
  m_empty = occupied ? 0 : 1;
  // A tuplet division and a main division at the same time share what
  // occupies them; twice, so that a second tuplet group sees the first's.
  for (int pass = 0; pass < 2; ++pass)
    for (int gi = 1; gi < m_groups.GetSize(); ++gi) {
      RulerGroup& g = m_groups[gi];
      RulerGroup& main = m_groups[0];
      for (int j = 0, k = 0; j < g.GetCount(); ++j) {
        // ScaleTick puts division j on the main group's time scale. Both sides run in tick order,
        // so k never has to go back, and past the last main division nothing can match.
        const int tick = ScaleTick(j, gi);
        while (k < main.GetCount() && main.m_divs[k].GetTick() < tick) ++k;
        if (k >= main.GetCount()) break;
        if (main.m_divs[k].GetTick() == tick)
          Harmonise(g.m_divs[j], g.GetResolution(), main.m_divs[k], main.GetResolution());
      }
    }
}

// Copies positions one way, from the main group to tuplet divisions on the same tick; the other
// tuplet divisions keep their x.
void MCRulerRuler::UpdateCommonDivs() {
  for (int gi = 1; gi < m_groups.GetSize(); ++gi) {
    RulerGroup& g = m_groups[gi];
    const RulerGroup& main = m_groups[0];
    for (int j = 0, k = 0; j < g.GetCount(); ++j) {
      const int tick = ScaleTick(j, gi);
      while (k < main.GetCount() && main.m_divs[k].GetTick() < tick) ++k;
      if (k >= main.GetCount()) break;
      if (main.m_divs[k].GetTick() == tick) g.m_divs[j].m_x = main.m_divs[k].m_x;
    }
  }
}

void MCRulerRuler::Harmonise(RulerDiv& p, int rp, RulerDiv& q, int rq) {
  // A code shorter than the receiving group's resolution becomes that
  // resolution's.
  auto give = [](RulerDiv& to, int code, int resolution) {
    // Code 4 is 32 ticks; given to a group of resolution 64 it becomes the code for 64, as a
    // duration there cannot be shorter than one division. Code 0 means no duration and passes
    // unchanged.
    if (code && ConvertToDuration(code) < resolution) code = ConvertDuration(resolution);
    to.SetDuration(code);
  };
  // The negations reduce both values to yes or no, so this branch runs when exactly one side is
  // occupied. The right width is not handed over.
  if (!p.GetOccupied() != !q.GetOccupied()) {
    RulerDiv& from = p.GetOccupied() ? p : q;
    RulerDiv& to = p.GetOccupied() ? q : p;
    const int resolution = &to == &p ? rp : rq;
    to.SetOccupied(from.GetOccupied());
    to.SetLeftWidth(from.GetLeftWidth());
    give(to, from.GetDuration(), resolution);
    return;
  }
  const int left = std::max(p.GetLeftWidth(), q.GetLeftWidth());
  p.SetLeftWidth(left);
  q.SetLeftWidth(left);
  // Two differing durations settle on the shorter one, raised to the receiving group's resolution
  // where needed.
  if (p.GetDuration() && q.GetDuration() && p.GetDuration() != q.GetDuration()) {
    if (p.GetDuration() > q.GetDuration())
      give(p, q.GetDuration(), rp);
    else
      give(q, p.GetDuration(), rq);
  }
}

// ---------------------------------------------------------------------------
// Spacing

int MCRulerRuler::ConvertToDuration(int code) {
  // Ticks rise with the code, which is what lets Harmonise and MediateRulers compare codes
  // directly as lengths.
  static const int kTicks[16] = {0, 8, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536};
  return code >= 0 && code < 16 ? kTicks[code] : 0;
}

// The gap is added to the notehead width in ScaleDivSection. Levels 4 to 6 share one gap and
// differ only through LevelFactor.
int MCRulerRuler::LevelGap(int level, int h) {
  switch (level) {
    case 0: return h * 3 / 2;
    case 2: return h * 3 / 4;
    case 3: return h / 2;
    case 4:
    case 5:
    case 6: return h / 4;
    default: return h;
  }
}

int MCRulerRuler::LevelFactor(int level) {
  switch (level) {
    case 3: return 90;
    case 4: return 80;
    case 5: return 65;
    case 6: return 45;
    default: return 100;
  }
}

int MCRulerRuler::PercentageForDuration(int ticks, int level) {
  const int g = ResolveIndex(kActive);
  // With no active group a resolution of 64 is assumed.
  const int r = g < 0 ? 64 : m_groups[g].GetResolution();
  return PercentFor(ticks, level, r, LevelFactor(level));
}

// Places the divisions after s up to and including e, each one step from its predecessor. Division
// s must therefore be placed already, and sections must run from left to right.
void MCRulerRuler::ScaleDivSection(int s, int e, int percent, int group, int level) {
  RulerGroup& g = m_groups[group];
  const int count = g.GetCount();
  if (s < 0 || s >= count) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(3);
  long long step = (long long)(font->GetNoteheadWidth(3) + LevelGap(level, h)) * percent / 100;
  const long long pulse = g.m_pulse, borrowed = g.m_borrowed;
  // A tuplet that borrows less than its pulse is squeezed only halfway: a step of 240 with pulse
  // 384 and borrowed 256 becomes 240 * 640 / 768 = 200, where the plain ratio would give 160. One
  // that borrows more is widened by the full ratio.
  if (pulse != borrowed && pulse > 0)
    step = borrowed < pulse ? step * (pulse + borrowed) / (2 * pulse) : step * borrowed / pulse;
  // The last division has no successor, so its step only sets the end of the group.
  if (s == count - 1) {
    g.m_endX = ClampTwips(g.m_divs[s].m_x + step);
    return;
  }
  for (int j = s + 1; j <= e && j < count; ++j) {
    g.m_divs[j].m_x = ClampTwips(g.m_divs[j - 1].m_x + step);
    if (j == count - 1) g.m_endX = ClampTwips(g.m_divs[j].m_x + step);
  }
}

void MCRulerRuler::CleanUpRuler() {
  for (int gi = 0; gi < m_groups.GetSize(); ++gi) {
    RulerGroup& g = m_groups[gi];
    const int r = g.GetResolution();
    const int count = g.GetCount();
    // Even spacing is the starting state, and it is what remains for a group without a usable
    // resolution. Division 0 lands on 0, the anchor for the steps below.
    for (int i = 0; i < count; ++i) g.m_divs[i].m_x = ClampTwips((long long)i * m_divWidth);
    g.m_endX = ClampTwips((long long)count * m_divWidth);
    if (count == 0 || r <= 0) continue;
    const int b = ConvertToDuration(g.m_divs[0].GetDuration());
    for (int i = 1; i < count; ++i)
      if (g.m_divs[i].GetOccupied() && g.m_divs[i].GetTick() < b)
        g.m_divs[i - 1].SetDuration(ConvertDuration(b - g.m_divs[i].GetTick()));
    for (int i = 0; i < count;) {
      const RulerDiv& d = g.m_divs[i];
      if (d.GetOccupied() || (i == 0 && d.GetDuration())) {
        // A note of 256 ticks at resolution 64 starting at i = 0 gives e = 4: divisions 1 to 4 get
        // its step and the next section starts at 4. A note shorter than one division still
        // advances i by 1, or the loop would not end.
        const int ticks = ConvertToDuration(d.GetDuration());
        const int e = i + ticks / r;
        ScaleDivSection(i, e, PercentFor(ticks, m_level, r, LevelFactor(m_level)), gi, m_level);
        i = e > i ? e : i + 1;
      } else {
        // An empty division is spaced like part of a 1024-tick note, which has the smallest
        // percentage for its resolution.
        ScaleDivSection(i, i + 1, PercentFor(1024, m_level, r, LevelFactor(m_level)), gi, m_level);
        ++i;
      }
    }
  }
  MergeRulers2();
  ResolveCollisions();
  const int endX = m_groups.GetSize() ? m_groups[0].m_endX : 0;
  // Resolving collisions can push the group's end outwards, so the width is taken only afterwards.
  m_width = ClampTwips((long long)endX + m_prolog[4].GetX() + (m_pPostlog ? (*m_pPostlog)[2].GetX() : 0));
  m_dirty = 0;
}

void MCRulerRuler::Widen(int tick, int amount) {
  if (amount <= 0 || m_groups.GetSize() == 0) return;
  RulerGroup& main = m_groups[0];
  // If no division lies at or after the tick, div stays at the count, the index ResolveCollisions
  // also passes to push out the end of a group.
  int div = main.GetCount();
  for (int i = 0; i < main.GetCount(); ++i)
    if (main.m_divs[i].GetTick() >= tick) {
      div = i;
      break;
    }
  AdjustDiv2(div, amount, 0);
  m_width = ClampTwips((long long)main.m_endX + m_prolog[4].GetX() + (m_pPostlog ? (*m_pPostlog)[2].GetX() : 0));
}

void MCRulerRuler::SetOptimumWidth(int level) {
  m_level = (BYTE)level;
  CleanUpRuler();
  // Level 6 has the smallest gap and factor, so its width serves as the minimum.
  if (level == 6) m_minimumWidth = m_width;
}

int MCRulerRuler::ResolveCollisions() {
  const int n =
      MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * MCEngraverSettings::GetEngraverSettings().GetNoteSpace() / 4;
  int moved = 0;
  for (int gi = 0; gi < m_groups.GetSize(); ++gi) {
    long long edge = 0;
    for (int j = 0; j < m_groups[gi].GetCount(); ++j) {
      const RulerDiv& d = m_groups[gi].m_divs[j];
      if (!d.GetOccupied()) continue;
      // edge is the right side of the last occupied division. With edge 300, x 350, left width 80
      // and n 40 the overlap is 300 - 230 = 70, the distance to shift. Division 0 needs room for
      // its left width but no gap before it.
      const long long overlap = edge - ((long long)d.m_x - d.GetLeftWidth() - (j == 0 ? 0 : n));
      if (overlap > 0) {
        AdjustDiv2(j, (int)std::min<long long>(overlap, 0xFFFF), gi);
        moved = 1;
      }
      // Read again, because AdjustDiv2 may have moved the division.
      const RulerDiv& after = m_groups[gi].m_divs[j];
      edge = (long long)after.m_x + after.GetRightWidth();
    }
    // Behind the last note two gaps and m_minWidthLeft must fit before the group's end; any
    // shortfall moves that end.
    const long long need = edge + 2 * n + m_minWidthLeft - m_groups[gi].m_endX;
    if (need > 0) {
      AdjustDiv2(m_groups[gi].GetCount(), (int)std::min<long long>(need, 0xFFFF), gi);
      moved = 1;
    }
  }
  return moved;
}

int MCRulerRuler::SetWidth(int width, int) {
  if (m_groups.GetSize() == 0) {
    m_width = ClampTwips(width);
    return 1;
  }
  if (width == m_width && !m_dirty) return 1;
  // Only the space after the first main division stretches; b, the prolog and the postlog keep
  // their size. With width 1000, b 50, c 200 and post 50 the extent is 700; asking for 1350 makes
  // wanted 1050, so a division 200 past the origin moves to 300 past it.
  const long long b = m_groups[0].GetCount() ? m_groups[0].m_divs[0].m_x : 0;
  const long long c = m_prolog[4].GetX();
  const long long post = m_pPostlog ? (*m_pPostlog)[2].GetX() : 0;
  const long long extent = (long long)m_width - b - c - post;
  const long long wanted = std::max(0LL, (long long)width - b - c - post);
  // A zero extent has nothing to stretch: the divisions stay.
  if (extent > 0) {
    for (int gi = 0; gi < m_groups.GetSize(); ++gi) {
      RulerGroup& g = m_groups[gi];
      if (g.GetCount() == 0) continue;
      const long long origin = g.m_divs[0].m_x;
      for (int i = 0; i < g.GetCount(); ++i)
        g.m_divs[i].m_x = ClampTwips(origin + Scale((long long)g.m_divs[i].m_x - origin, extent, wanted));
      g.m_endX = ClampTwips(origin + Scale((long long)g.m_endX - origin, extent, wanted));
    }
  }
  // A request smaller than the fixed parts leaves wanted at 0, and the width becomes their sum,
  // not the requested value.
  m_width = ClampTwips(b + c + wanted + post);
  m_dirty = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Lookup

int MCRulerRuler::GetXPositionForTick2(int tick, int pulse, int borrowed) {
  const int gi = ResolveKeys(pulse, borrowed);
  if (gi < 0) return 0;
  const RulerGroup& g = m_groups[gi];
  const int count = g.GetCount();
  const int c = m_prolog[4].GetX();
  const int endTick = GetTickForDivMark2(count, pulse, borrowed, 0);
  // The end tick maps to the full width, postlog included, and not to the group's m_endX.
  if (tick == endTick) return m_width;
  for (int i = 0; i < count; ++i) {
    const int t = g.m_divs[i].GetTick();
    if (t == tick) return g.m_divs[i].m_x + c;
    // Interpolates from tick 0 to the next division: tick 96 before a division at tick 128 and x
    // 300 gives 225, plus the prolog.
    if (t > tick) return (int)Scale(tick, t, g.m_divs[i].m_x) + c;
  }
  return endTick > 0 ? (int)Scale(tick, endTick, (long long)m_width - c) + c : c;
}

int MCRulerRuler::GetXPositionForDiv2(int div, int pulse, int borrowed) {
  const int gi = ResolveKeys(pulse, borrowed);
  if (gi < 0) return 0;
  if (div < 0 || div >= m_groups[gi].GetCount()) return m_width;
  return m_groups[gi].m_divs[div].m_x + m_prolog[4].GetX();
}

void MCRulerRuler::GetClosestDivMarks2(int x, int& nearest, int& before, int& after, int group) {
  nearest = before = after = 0;
  const int gi = ResolveIndex(group);
  if (gi < 0) return;
  const RulerGroup& g = m_groups[gi];
  const int count = g.GetCount();
  const int c = m_prolog[4].GetX();
  // A point inside the prolog or beyond the width gives 0 for all three results.
  if (count == 0 || x < c || x > m_width) return;
  x -= c;
  if (x < g.m_divs[0].m_x) return;  // the first division, before and after alike
  for (int i = 1; i < count; ++i) {
    const int x0 = g.m_divs[i - 1].m_x, x1 = g.m_divs[i].m_x;
    if (x < x1) {
      before = i - 1;
      after = i;
      // A tie goes left: 150 between marks at 100 and 200 picks the one at 100.
      nearest = x - x0 <= x1 - x ? i - 1 : i;
      return;
    }
  }
  // Equal before and after tell GetTime2 that the point lies past the last division.
  nearest = before = after = count - 1;
}

int MCRulerRuler::GetClosestDivMark2(int x, int pulse, int borrowed) {
  const int gi = ResolveKeys(pulse, borrowed);
  if (gi < 0) return 0;
  int nearest, before, after;
  GetClosestDivMarks2(x, nearest, before, after, gi);
  return nearest;
}

MCTime MCRulerRuler::GetTime2(int x, int snap, int pulse, int borrowed) {
  MCTime result;
  const int gi = ResolveKeys(pulse, borrowed);
  if (gi < 0) return result;
  const RulerGroup& g = m_groups[gi];
  long long ticks = 0;
  int nearest, before, after;
  GetClosestDivMarks2(x, nearest, before, after, gi);
  if (snap) {
    ticks = GetTickForDivMark2(nearest, pulse, borrowed, 1);
  } else if (g.GetCount() > 0 && (before || after)) {
    const long long x0 = (long long)g.m_divs[0].m_x + m_prolog[4].GetX();
    // Time runs linearly from the first division, not from the mark before: with the next mark at
    // tick 256 and 400 units from x0, a point 100 units from x0 gives 64.
    if (before != after) {
      const long long t = GetTickForDivMark2(after, pulse, borrowed, 1);
      const long long xa = (long long)g.m_divs[after].m_x + m_prolog[4].GetX();
      ticks = xa > x0 ? t * (x - x0) / (xa - x0) : t;
    } else {
      // Past the last division the far point is the group's end tick, placed at m_width.
      const long long t = GetTickForDivMark2(after + 1, pulse, borrowed, 0);
      ticks = m_width > x0 ? t * (x - x0) / (m_width - x0) : t;
    }
  }
  // 256 ruler ticks make a quarter, so 128 ticks become half of GlobalPPQ.
  result.SetTicks((LONG)(std::max(0LL, ticks) * MCTime::GlobalPPQ / 256), MCTime::GlobalPPQ);
  return result;
}

int MCRulerRuler::GetMidClefX(int tick, int clefWidth) {
  int pulse, borrowed;
  if (!GetGroupPulse2(kActive, pulse, borrowed)) return 0;
  const int g = ResolveIndex(kActive);
  // At or after the end the clef goes in front of the barline; GetXPositionForTick2 would answer
  // with m_width there.
  if (tick >= GetTickForDivMark2(m_groups[g].GetCount(), pulse, borrowed, 0))
    return std::max(0, GetBarlineX() - clefWidth);
  return std::max(0, GetXPositionForTick2(tick, pulse, borrowed) - clefWidth);
}

int MCRulerRuler::GetHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * 225 / 100; }

// The stored index can be preset to 1 or exceed the groups present, so it is checked on each use.
// A caller that indexes with the result still needs at least one group.
int MCRulerRuler::DisplayGroup() const {
  return m_displayGroup == 0 || m_displayGroup >= m_groups.GetSize() ? 0 : m_displayGroup;
}

int MCRulerRuler::GetActiveDivSize() { return m_groups.GetSize() ? m_groups[DisplayGroup()].GetCount() : 0; }

// Reads the display group, not m_activeGroup, and leaves out the prolog, unlike
// GetXPositionForDiv2.
int MCRulerRuler::GetXForActiveDiv(int index) {
  if (index < 0 || index >= GetActiveDivSize()) return 0;
  return m_groups[DisplayGroup()].m_divs[index].m_x;
}

int MCRulerRuler::GetTypeForActiveDiv(int index) {
  if (index < 0 || index >= GetActiveDivSize()) return 0;
  return m_groups[DisplayGroup()].m_divs[index].GetType();
}

void MCRulerRuler::Draw(CDC* dc, CPoint origin, CRect* clip, COLORREF color) {
  if (!dc || m_groups.GetSize() == 0) return;
  const RulerGroup& g = m_groups[DisplayGroup()];
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int lengths[3] = {h * 168 / 100, h, h * 37 / 100};
  int snapped[3];
  for (int t = 0; t < 3; ++t) {
    // The round trip through device units rounds each length to whole pixels, so marks of one type
    // come out equally long.
    POINT p[2] = {{0, 0}, {0, lengths[t]}};
    dc->LPtoDP(p, 2);
    dc->DPtoLP(p, 2);
    snapped[t] = std::abs(p[1].y - p[0].y);
  }
  DrawLine line;
  CRect within;
  if (clip) {
    within = *clip;
    // The caller's rectangle may have left and right swapped, and the x test below needs them in
    // order.
    within.NormalizeRect();
  }
  for (int i = 0; i < g.GetCount(); ++i) {
    const int x = origin.x + g.m_divs[i].m_x + m_prolog[4].GetX();
    if (clip && (x < within.left || x > within.right)) continue;
    const int type = std::min(2, g.m_divs[i].GetType());
    line.Draw(dc, CPoint(x, origin.y), CPoint(x, origin.y - snapped[type]), 1, color, 0, 0);
  }
}

// ---------------------------------------------------------------------------
// Collapse

int MCRulerRuler::StartCollapse() {
  // Of StartCollapse, ContinueCollapse and EndCollapse exactly one gives 1 for a given ruler: End
  // when it has content, Start when it is empty but shows a key, meter or mark, Continue when it
  // is empty and plain.
  if (!m_empty) return 0;
  return IsKeyInProlog() || IsMeterInProlog() || AnyMark() ? 1 : 0;
}

int MCRulerRuler::ContinueCollapse() { return m_empty && !IsKeyInProlog() && !IsMeterInProlog() && !AnyMark() ? 1 : 0; }

int MCRulerRuler::EndCollapse() { return m_empty ? 0 : 1; }

// ---------------------------------------------------------------------------
// Feeding

int MCRulerRuler::UpdateRuler(ECBase* element, int remove, int) {
  // A result of 1 means that no case took the element. Ids with a case give 0 even if the
  // element's subtype changes no mark.
  if (!element) return 1;
  const int on = remove ? 0 : 1;
  switch (element->GetEventId()) {
    case 5:
      if (ECBarline* barline = dynamic_cast<ECBarline*>(element))
        if (barline->GetBarlineType() == 1) m_barlineMark = (BYTE)on;
      return 0;
    case 24:
      if (ECFlowControl* flow = dynamic_cast<ECFlowControl*>(element))
        if (flow->GetFlowControlType() <= 1) m_flowMark = (BYTE)on;
      return 0;
    case 33:
      if (s_pfnFeed) s_pfnFeed(*this, element, remove, 0);
      return 0;
    case 57: m_tempoMark = (BYTE)on; return 0;
    case 59:
      if (ECText* text = dynamic_cast<ECText*>(element))
        if (text->GetTextType() == 14 || text->GetTextType() == 15) m_textMark = (BYTE)on;
      return 0;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Display and active groups

void MCRulerRuler::SetDisplayBorrowed2(int flag, int pulse, int borrowed) {
  if (flag == 0) {
    m_displayGroup = 0;
    m_activeGroup = 0;
    return;
  }
  if (pulse == kActive && borrowed == kActive) {
    m_displayGroup = m_activeGroup;
    return;
  }
  // Without a match both groups stay as they were; if several match, the last one wins.
  for (int g = 0; g < m_groups.GetSize(); ++g)
    if (m_groups[g].m_pulse == pulse && m_groups[g].m_borrowed == borrowed) {
      m_displayGroup = (WORD)g;
      m_activeGroup = (BYTE)g;
    }
}

void MCRulerRuler::SetActiveRuler(ECTuplet* tuplet) {
  m_activeGroup = 0;
  if (!tuplet) return;
  // The length tells apart tuplets of equal ratio but different units: two units of 128 ticks
  // borrow 256, two of 64 only 128. Without a match the main group stays active.
  const int length = TupletUnitTicks(tuplet) * tuplet->GetNormal();
  for (int g = 0; g < m_groups.GetSize(); ++g)
    if (m_groups[g].GetNormal() == tuplet->GetNormal() && m_groups[g].GetIrregular() == tuplet->GetIrregular() &&
        m_groups[g].m_borrowed == length)
      m_activeGroup = (BYTE)g;
}

int MCRulerRuler::GetXPositionForScaledTick(int tick, int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  if (g < 0 || m_groups[g].m_pulse == 0 || m_groups[g].GetCount() == 0) return 0;
  // The division's own x is returned, with no interpolation such as GetXPositionForTick2 does.
  const int div = GetDivMarkForTranslatedTick(tick, pulse, borrowed, 0);
  return m_groups[g].m_divs[div].m_x + m_prolog[4].GetX();
}
