// ANTimeCorrect: the first notation pass. It gives every note and chord of a
// staff measure, and every rest the user placed, a notated start and length
// on the grid, finds tuplets among played notes and keeps existing tuplets
// in order. Only the notation display data is written; the elements' own
// times and durations stay as played.
//
// Quantisation is table driven: per measure length a table of thresholds
// for starts and one for durations, built so that weighted positions (a
// sixteenth, an eighth, a quarter, a half, by the bias flags) attract a
// played time from further away than the plain grid points between them.
// The same pair at the borrowed rate of the tuplet being looked for decides
// whether notes fit tuplet time better.
//
// Ticks are at 256 to the quarter ("normal") unless said otherwise; tuplet
// time has its own rate, borrowed pulse x 256 / tuplet span. Arithmetic is
// in 32 bits; the display data hold 16 bits, so lengths stored there stop at
// 65535.
#pragma once

#include <vector>

#include "grafton/ANBase.h"
#include "kernwood/spine/MCLists.h"
#include "platform/collections.h"

class ECConductor;
class ECMeter;
class MCRuler;

class ANTimeCorrect : public ANBase {
 public:
  // One note weighed by the tuplet guess.
  struct tag_tuplet {
    unsigned char kind;  // 1 normal time fits better, 0 tuplet time, 2 equal
    unsigned int borrowedError;
    unsigned int normalError;
    unsigned int start;     // in the time of its kind
    unsigned int duration;  // the same
    unsigned short base1;   // the borrowed base (the normal base for kind 1)
    unsigned short base0;
    ECBase* note;
  };
  typedef CTypedPtrList<MCPtrList, tag_tuplet*> TupletList;
  typedef CArray<unsigned int, unsigned int> Table;

  // Grid 64; biases and levels from "Settings\Notation"; triplets of eighths
  // looked for.
  ANTimeCorrect();
  ~ANTimeCorrect() override;
  ANTimeCorrect(const ANTimeCorrect&) = delete;
  ANTimeCorrect& operator=(const ANTimeCorrect&) = delete;

  void SetResolution(unsigned short ticks) { m_resolution = ticks; }
  void SetQuantizeStartBias(unsigned short flags) { m_startBias = flags; }
  void SetQuantizeDurationBias(unsigned short flags) { m_durationBias = flags; }
  void SetQuantizeStartLevel(unsigned char level) { m_startLevel = level; }
  void SetQuantizeDurationLevel(unsigned char level) { m_durationLevel = level; }
  // look 1: tuplets of count notes of the unit (code 0 whole ... 7 a 128th)
  // in the time of the largest power of two not above count; 0: none.
  void SetLookForBorrowed(int look, int count, int unitCode);
  void SetSplit(unsigned char pitch) { m_split = pitch; }
  unsigned char GetSplit() const { return m_split; }
  // The settings and tables of another pass, for a pass that works on
  // other staves at the same time; nothing of a measure in progress.
  void TakeSettings(const ANTimeCorrect& other);

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;
  // Corrects the notes of the list that lie in the measure; nothing moves
  // to another measure.
  void DoSelection(ECConductor* conductor, ECBase* measure, EventList& list);

  // Read by the tests and the controller.
  int IsLookForBorrowed() const { return m_lookForBorrowed; }
  unsigned short GetTupletCount() const { return m_tupletCount; }
  unsigned short GetTupletNormalCount() const { return m_tupletNormal; }
  unsigned short GetTupletUnit() const { return m_tupletUnit; }
  unsigned short GetQuantizeStartBias() const { return m_startBias; }
  // 100 - (100 - level) / 2: 75 gives 88, 0 gives 50.
  static unsigned int EffectiveLevel(unsigned char level);

 protected:
  // Quantisation.
  void SetBase(ECMeter* meter, MCRuler& ruler);
  int IsUpdateQuantizeTables(ECMeter* meter);
  void UpdateQuantizeTables(ECMeter* meter);
  void SetupQuantizeTable(unsigned int startLevel, unsigned int durationLevel, unsigned int measureTicks,
                          unsigned short startFlags, unsigned short durationFlags, Table& starts, Table& durations);
  static int IsWeightTick(unsigned int tick, unsigned short flags);
  unsigned int QuantizeTick(unsigned int t, Table& table, unsigned int* error);
  unsigned int QuantizeStart(MCTime offset, int rate, int useTables, unsigned int* error = nullptr);
  unsigned int QuantizeDuration(ECBase* element, MCTime duration, unsigned short base1, unsigned short base0, int rate,
                                unsigned int measureTicks, int useTables);
  unsigned int TimeCorrectStart(unsigned int ticks, unsigned int* error);
  unsigned int TimeCorrectDuration(MCTime duration, int rate);
  static unsigned int RoundToResolution(unsigned int a, unsigned int r, unsigned int* error = nullptr);
  void TimeCorrectValues(ECBase* element, ECMeasure* measure, ECMeter* meter, int rate, unsigned short base1,
                         unsigned short base0, int useTables, unsigned int& start, unsigned int& duration);
  void TimeCorrectNote(ECBase* element, ECMeasure* measure, ECMeter* meter, int rate, unsigned short base1,
                       unsigned short base0, int useTables);
  void TimeCorrectRest(ECBase* rest, ECMeasure* measure, ECMeter* meter, int rate, unsigned short base1,
                       unsigned short base0);
  MCTime GetDuration(ECBase* element);
  static unsigned int GetRestTickDuration(ECBase* rest);
  void WeightStartAndDuration(ECBase* note, ECMeasure* measure, unsigned int& e1, unsigned int& e2, unsigned int& e3,
                              unsigned int& e4);
  static void SetTimeDirty(ECBase* element, int on);
  // After the grid: a note that took the step of a note played before it
  // moves on to the next free step, and rounding carries no note past the
  // bar line or the next onset where it was played to end before them.
  // The fresh ones (just put on the grid) are among the work, by address,
  // each with its heard length in notation ticks when the grid read it
  // (-1 when not).
  void SettleOnsets(const std::vector<const ECBase*>& fresh, const std::vector<int>& heard, EventList& work,
                    ECMeasure* measure, ECMeter* meter);
  int GetBorrowedPPQ() const;
  static int GetBorrowedPPQ(unsigned int span, unsigned int pulse);

  // Tuplets.
  void DoExistingTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler);
  void DoTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler);
  void TimeCorrectTuplet(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler& ruler, int useTables);
  void TimeCorrectTupletChildren(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler& ruler, int useTables);
  void TimeCorrectTupletNote(ECBase* element, ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, int rate,
                             unsigned short base1, unsigned short base0, int useTables);
  void TimeCorrectTupletAndChildren(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler& ruler,
                                    unsigned int from, unsigned int to);
  ECTuplet* AddToTuplet(ECTuplet* tuplet, EventList& list, ECMeasure* measure, ECMeter* meter, POSITION& pos,
                        MCRuler& ruler);
  void MoveNoteToTuplet(ECTuplet* tuplet, ECBase* note, ECBase* oldParent, int);
  void MoveTupletChildren(ECTuplet* to, ECTuplet* from);
  void GuessTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler);
  void _GuessTuplet(TupletList& candidates, ECMeasure* measure, ECMeter* meter, MCRuler& ruler);
  void FillTupletList(EventList& list, TupletList& candidates, ECMeasure* measure, ECMeter* meter);
  static void GetTupletListInRange(TupletList& candidates, TupletList& out, unsigned int from, unsigned int to);
  static void DeleteTupletList(TupletList& candidates);
  void TupletRange(TupletList& collected, ECMeasure* measure, ECMeter* meter, MCRuler& ruler, unsigned int p,
                   unsigned int q);
  void NormalRange(TupletList& collected, ECMeasure* measure, ECMeter* meter, unsigned int from, unsigned int to);
  ECTuplet* SplitTupletByPitch(TupletList& collected, ECMeasure* measure, ECTuplet* tuplet);
  int FilterTuplet(TupletList& collected);
  int FilterTuplet(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter);
  int GetNormalFromBorrowed() const;
  // The tuplet's range from the measure's start in ticks at 256 to the
  // quarter, real (notated 0) or in borrowed terms (1); 0 when unknown.
  static int TupletRangeTicks(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, int notated, unsigned int& start,
                              unsigned int& end);
  void Report(ECBase* element);

  Table m_startTable;
  Table m_borrowedStartTable;
  Table m_durationTable;
  Table m_borrowedDurationTable;
  // The measure length and grid the tables were made for: tables of as
  // many steps made for another length or grid are made again.
  unsigned int m_tableTicks = 0;
  unsigned int m_tableResolution = 0;
  unsigned short m_startBias;
  unsigned short m_durationBias;
  unsigned char m_startLevel;
  unsigned char m_durationLevel;
  unsigned char m_borrowedStartLevel;
  unsigned char m_borrowedDurationLevel;
  unsigned short m_base = 0;
  unsigned short m_borrowedPulse = 0;
  unsigned short m_tupletSpan = 0;
  int m_lookForBorrowed = 1;
  unsigned short m_tupletCount = 3;
  unsigned short m_tupletNormal = 2;
  unsigned short m_tupletUnit = 128;
  unsigned char m_split = 255;
  EventList m_overflow;
  // The notes a measure put on the grid afresh, by address (the measure's
  // work list holds them); kept for its room.
  std::vector<const ECBase*> m_fresh;
  // Each fresh note's heard length in notation ticks, as the grid read it
  // (m_heard, -1 when it read none): the note's played length is not
  // changed by the pass, so the settling reads it from here.
  std::vector<int> m_freshHeard;
  int m_heard = -1;
  // A measure's children while they are put on the grid; kept for its room.
  std::vector<ECBase*> m_children;
  // The borrowed pulse last worked out, for a meter of the same content
  // (a copy of its own) and the same tuplet: working it out makes a
  // tuplet and a meter, and SetBase asks for every measure.
  ECMeter* m_pulseMeter = nullptr;
  unsigned short m_pulseKey[3] = {0, 0, 0};
  unsigned short m_pulseAnswer = 0;
};
