// The onsets of one staff measure for typing lyrics: one point per distinct
// note or chord time, in time order, with the x of its note, the lyric of
// the chosen verse already there and the note's base pair; one of them is
// active. The lyric tool keeps two, the lyric move effect uses them too.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/cdc.h"

class ECConductorStaff;
class ECLyric;
class ECMeasure;

class CLyricPoint {
 public:
  CLyricPoint() = default;
  CLyricPoint(const CLyricPoint& other) = default;
  CLyricPoint& operator=(const CLyricPoint& other) = default;

  MCTime m_time = MCTime::TimeNull();
  int m_x = 0;
  ECLyric* m_pLyric = nullptr;  // not owned
  unsigned short m_nBorrowedBase = 0;
  unsigned short m_nBase = 0;
};

class CLyricRuler {
 public:
  CLyricRuler();
  ~CLyricRuler();
  CLyricRuler(const CLyricRuler& other);
  CLyricRuler& operator=(const CLyricRuler& other);

  void InitRuler(ECConductorStaff* conductorStaff, unsigned char layout);
  // Gathers the measure's onsets for the verse (0 the chorus, 1-15); the
  // lyric line is the measure column's for that verse, location and type.
  void UpdateRuler(ECMeasure* measure, int verse, unsigned char location, unsigned char type);
  void ResetRuler();

  int GetNumLyricPoints() const { return (int)m_nCount; }
  int GetVerse() const { return m_nVerse; }
  ECMeasure* GetMeasure() const { return m_pMeasure; }
  int GetLyricLine() const { return m_nLyricLine; }
  // Null out of range.
  CLyricPoint* GetLyricPoint(int index);
  // exact: the first point at that time, else null; otherwise the nearest
  // point, the earlier on a tie; null on an empty ruler.
  CLyricPoint* GetLyricPoint(MCTime& time, int exact);
  // The index of the first point of the same time; -1 for none.
  int GetIndex(CLyricPoint* point);
  // (x, lyric line); (0, 0) for none.
  CPoint GetPoint(CLyricPoint* point);
  CLyricPoint* GetActiveLyricPoint();
  void SetActiveLyricPoint(CLyricPoint* point) { m_nActive = GetIndex(point); }
  int GetActiveIndex() const { return m_nActive; }
  // Kept to the last point (-1 on an empty ruler).
  void SetActiveIndex(int index);

 protected:
  // The lyric of the ruler's verse at exactly that time, verse numbers aside.
  ECLyric* FindLyric(MCTime& time);

  ECConductorStaff* m_pConductorStaff;
  ECMeasure* m_pMeasure;
  int m_nVerse;
  int m_nLyricLine;
  int m_nActive;
  unsigned char m_nLayout;
  CLyricPoint* m_pPoints;  // owned, m_nCount of them
  size_t m_nCount;
};
