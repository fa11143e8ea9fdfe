// The measure ruler: the horizontal layout of one measure column across the
// staves of a system. The staff rulers of the visible staves are merged into
// it (mediation), its divisions are spaced by duration at one of seven
// compression levels (0 widest to 6 tightest), overlapping symbols are pushed
// apart, the result is justified to the width the system gives, and display
// objects ask it for the x of a time and the time of an x.
#pragma once

#include "grafton/MCRuler.h"
#include "kernwood/spine/MCTime.h"
#include "platform/geometry.h"

class CDC;
class ECTuplet;

class MCRulerRuler : public MCRuler {
 public:
  MCRulerRuler();
  MCRulerRuler(const MCRulerRuler& other);
  ~MCRulerRuler() override;
  MCRulerRuler& operator=(const MCRulerRuler& other);
  // The staff-ruler part; the display group becomes 1.
  MCRulerRuler& operator=(const MCRuler& other);

  void Serialize(CArchive& ar) override;
  // Clears the five entries (no barline gap) and takes the old end off the
  // width.
  void ResetProlog() override;
  virtual int GetMinimumWidth() { return m_minimumWidth; }
  // Barlines of type 1, tempi, flow-control marks of type 0 or 1 and texts of
  // type 14 or 15 set or clear their marks; a meter takes the prolog's meter
  // entry. 0 for those, 1 for any other kind.
  int UpdateRuler(ECBase* element, int remove, int edit) override;

  // Mediation.
  void MediateRulers(MCRuler& staff);
  void MediateProlog(MCRuler& staff);
  void MediatePostlog(MCRuler& staff);
  // Recomputes the empty flag and harmonises tuplet divisions with the main
  // divisions at the same time.
  void MediateCommonDivs();

  // Spacing at a level (0-6; others space as 1); level 6 stores the minimum
  // width. Justification to a width; always 1.
  void SetOptimumWidth(int level);
  int SetWidth(int width, int);
  int GetStress() const { return m_level; }
  // Percent per division of a duration at the active group's resolution,
  // reduced by the level's factor.
  int PercentageForDuration(int ticks, int level);
  static int ConvertToDuration(int code);
  // Pushes overlapping symbols apart; 1 when anything moved.
  int ResolveCollisions();
  // Moves the main group's division at a tick (or the first after it; the
  // end past the last) and all that follows in every group right by an
  // amount, after a spacing: the measure widens by it.
  void Widen(int tick, int amount);

  // Lookup.
  int GetXPositionForTick2(int tick, int pulse, int borrowed);
  int GetXPositionForDiv2(int div, int pulse, int borrowed);
  int GetClosestDivMark2(int x, int pulse, int borrowed);
  void GetClosestDivMarks2(int x, int& nearest, int& before, int& after, int group);
  MCTime GetTime2(int x, int snap, int pulse, int borrowed);
  // x of a clef of a width placed at a tick (active group): left of the
  // division's x; at the measure's end tick, the barline x less the width.
  int GetMidClefX(int tick, int clefWidth);
  int GetHeight();
  // Tick marks of the display group at origin: type 0 h * 1.68 long, type 1
  // h, type 2 h * 0.37, whole device pixels; with a clip, only the marks
  // whose x is within its x range (logical units); in the staff's colour,
  // black unless given.
  void Draw(CDC* dc, CPoint origin, CRect* clip, COLORREF color = 0);
  // Flag 0: display and active group 0; the active pair: the display group
  // becomes the active one; other keys: every group with them in turn.
  void SetDisplayBorrowed2(int flag, int pulse, int borrowed);
  void SetDisplayBorrowed2(int, ECTuplet*) {}
  // The last group whose counts and real length match the tuplet becomes
  // active; group 0 without a tuplet.
  void SetActiveRuler(ECTuplet* tuplet);
  // x of the division nearest a real-time tick.
  int GetXPositionForScaledTick(int tick, int pulse, int borrowed);
  void AddRulerInfo(MCRuler&) {}
  // Each tuplet division at a main division's time takes its x.
  void UpdateCommonDivs();
  int GetActiveDivSize();
  int GetXForActiveDiv(int index);
  int GetTypeForActiveDiv(int index);

  // Column-wide marks that decide collapsing.
  void SetBarlineMark(int on) { m_barlineMark = on ? 1 : 0; }
  void SetTempoMark(int on) { m_tempoMark = on ? 1 : 0; }
  void SetFlowControlMark(int on) { m_flowMark = on ? 1 : 0; }
  void SetTextMark(int on) { m_textMark = on ? 1 : 0; }
  void SetCollapseCount(int n) { m_collapseCount = (WORD)n; }
  int GetCollapseCount() const { return m_collapseCount; }
  int StartCollapse();
  int ContinueCollapse();
  int EndCollapse();

 protected:
  void CleanUpRuler();
  static void Harmonise(RulerDiv& p, int rp, RulerDiv& q, int rq);
  void ScaleDivSection(int s, int e, int percent, int group, int level);
  static int LevelGap(int level, int h);
  static int LevelFactor(int level);
  int AnyMark() const { return m_barlineMark || m_tempoMark || m_flowMark || m_textMark; }
  int DisplayGroup() const;

  WORD m_minimumWidth = 0xFFFF;
  WORD m_displayGroup = 1;
  WORD m_collapseCount = 0;
  BYTE m_level = 0;
  BYTE m_barlineMark = 0;
  BYTE m_tempoMark = 0;
  BYTE m_flowMark = 0;
  BYTE m_textMark = 0;
};
