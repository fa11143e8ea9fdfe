/*
 * Keeps the onset times and x positions at which one verse of lyrics can stand in a measure, with
 * the lyric already found at each. InitRuler supplies the conductor staff, without which
 * UpdateRuler does nothing. UpdateRuler rebuilds the point array, sorted by time with one point
 * for each onset time, and the lookups search that array. The pointers they return lead into it,
 * so they end with the next update, reset or assignment.
 */
#include "grafton/CLyricRuler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"

// m_pPoints has to be null before ResetRuler runs, because that deletes the array. The copy
// constructor delegates here for the same reason.
CLyricRuler::CLyricRuler() : m_pConductorStaff(nullptr), m_nLayout(0), m_pPoints(nullptr), m_nCount(0) { ResetRuler(); }

CLyricRuler::~CLyricRuler() { delete[] m_pPoints; }

CLyricRuler::CLyricRuler(const CLyricRuler& other) : CLyricRuler() { *this = other; }

CLyricRuler& CLyricRuler::operator=(const CLyricRuler& other) {
  if (this == &other) return *this;
  m_pConductorStaff = other.m_pConductorStaff;
  m_pMeasure = other.m_pMeasure;
  m_nVerse = other.m_nVerse;
  m_nLyricLine = other.m_nLyricLine;
  m_nActive = other.m_nActive;
  m_nLayout = other.m_nLayout;
  // The array is duplicated, so each ruler deletes its own, while the staff and measure pointers
  // stay shared with the source.
  delete[] m_pPoints;
  m_pPoints = other.m_nCount ? new CLyricPoint[other.m_nCount] : nullptr;
  m_nCount = other.m_nCount;
  std::copy(other.m_pPoints, other.m_pPoints + other.m_nCount, m_pPoints);
  return *this;
}

void CLyricRuler::InitRuler(ECConductorStaff* conductorStaff, unsigned char layout) {
  m_pConductorStaff = conductorStaff;
  m_nLayout = layout;
}

void CLyricRuler::ResetRuler() {
  m_pMeasure = nullptr;
  m_nVerse = -1;
  m_nLyricLine = 0;
  m_nActive = -1;
  delete[] m_pPoints;
  m_pPoints = nullptr;
  m_nCount = 0;
}

void CLyricRuler::UpdateRuler(ECMeasure* measure, int verse, unsigned char location, unsigned char type) {
  if (!m_pConductorStaff) return;
  if (!measure || !measure->GetTime()) {
    ResetRuler();
    return;
  }
  m_pMeasure = measure;
  m_nVerse = verse;
  m_nLyricLine = 0;
  // Verses count from 1 here and the lookup takes one less, so verse 1 asks for 0. Without column
  // data the line stays 0.
  if (ECMeasure* column = m_pConductorStaff->GetMeasure(0, *measure->GetTime(), 0, 1))
    if (auto* data = dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)))
      m_nLyricLine = data->GetLyricPosition(verse - 1, measure->GetTrack(), location, type);

  ACFindEvents find(2);
  find.AddEvtType(37);
  find.AddEvtType(12);
  find.ClipEvtType(12);
  find.Apply(measure);
  std::vector<ECBase*> onsets;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = find.GetEvents().GetNext(pos);
    if (e != measure && e->GetTime() && *e->GetTime() != MCTime::TimeNull()) onsets.push_back(e);
  }
  // Sorting comes first because unique drops only neighbours. The sort is stable, so of several
  // events at one time the first found stays: onsets at 0, 1, 1, 2 become 0, 1, 2.
  std::stable_sort(onsets.begin(), onsets.end(), [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); });
  onsets.erase(
      std::unique(onsets.begin(), onsets.end(), [](ECBase* a, ECBase* b) { return *a->GetTime() == *b->GetTime(); }),
      onsets.end());

  delete[] m_pPoints;
  m_nCount = onsets.size();
  m_pPoints = m_nCount ? new CLyricPoint[m_nCount] : nullptr;
  // With no onsets the active index is dropped. Otherwise it is kept as it was, and
  // GetActiveLyricPoint returns null if it now lies past the end.
  if (!m_nCount) {
    m_nActive = -1;
    m_nVerse = -1;
    return;
  }
  for (size_t i = 0; i < m_nCount; ++i) {
    ECBase* e = onsets[i];
    CLyricPoint& p = m_pPoints[i];
    ECBase* placed = e;
    // For event 12 only the x comes from a descendant of id 37; the time and the bases still come
    // from the event itself.
    if (e->GetEventId() == 12)
      if (ECBase* first = e->GetDescendant(37, -1)) placed = first;
    if (auto* data = dynamic_cast<DCsvBase*>(placed->GetData(2, 1)))
      p.m_x = data->GetVirtualPosition(m_nLayout, 0, 0, 0).x;
    p.m_time = *e->GetTime();
    p.m_pLyric = FindLyric(p.m_time);
    if (auto* notate = dynamic_cast<DCsvNotate*>(e->GetData(2, 1))) {
      p.m_nBorrowedBase = notate->GetBase(1);
      p.m_nBase = notate->GetBase(0);
    }
  }
}

// Relies on m_pMeasure and m_nVerse, which UpdateRuler sets before it fills the points.
ECLyric* CLyricRuler::FindLyric(MCTime& time) {
  if (!m_pMeasure) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pMeasure->GetChildren();
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    auto* lyric = dynamic_cast<ECLyric*>(children->GetNext(pos));
    if (lyric && lyric->GetEventId() == 30 && lyric->GetAuxType() != 3 && lyric->GetTime() &&
        *lyric->GetTime() == time && lyric->GetVerse() == m_nVerse)
      return lyric;
  }
  return nullptr;
}

CLyricPoint* CLyricRuler::GetLyricPoint(int index) {
  return index >= 0 && index < (int)m_nCount ? &m_pPoints[index] : nullptr;
}

CLyricPoint* CLyricRuler::GetLyricPoint(MCTime& time, int exact) {
  if (exact) {
    for (size_t i = 0; i < m_nCount; ++i)
      if (m_pPoints[i].m_time == time) return &m_pPoints[i];
    return nullptr;
  }
  // The distance falls and then rises over sorted times, so the search stops once it no longer
  // shrinks. With points at 1, 2 and 3 seconds, 2.2 gives distances 1.2, 0.2 and 0.8 and returns
  // the second; at 2.5 the tie goes to the earlier point. A null time counts as distance 0.
  CLyricPoint* best = nullptr;
  float bestDistance = 3.4e38f;
  for (size_t i = 0; i < m_nCount; ++i) {
    const float d = (m_pPoints[i].m_time == MCTime::TimeNull() || time == MCTime::TimeNull())
                        ? 0.0f
                        : std::abs(m_pPoints[i].m_time.GetSeconds() - time.GetSeconds());
    if (d >= bestDistance) break;
    bestDistance = d;
    best = &m_pPoints[i];
  }
  return best;
}

// Matches by time and not by address, so a point taken from a copy of this ruler is found too.
int CLyricRuler::GetIndex(CLyricPoint* point) {
  if (!point) return -1;
  for (size_t i = 0; i < m_nCount; ++i)
    if (m_pPoints[i].m_time == point->m_time) return (int)i;
  return -1;
}

CPoint CLyricRuler::GetPoint(CLyricPoint* point) { return point ? CPoint(point->m_x, m_nLyricLine) : CPoint(0, 0); }

CLyricPoint* CLyricRuler::GetActiveLyricPoint() { return m_nActive < 0 ? nullptr : GetLyricPoint(m_nActive); }

// Only the upper end is clamped: with 4 points, 9 becomes 3. With no points 0 becomes -1, and a
// negative index means that no point is active.
void CLyricRuler::SetActiveIndex(int index) { m_nActive = std::min(index, (int)m_nCount - 1); }
