// LCsqQuantize: moves the times of recorded messages and of selected elements
// toward a grid of note values. Two grids may be active at once (say
// sixteenths and triplet eighths); when neither contains the other, each event
// takes the grid whose nearest line is closer, and a memory per voice and
// track keeps that choice for the rest of a beat, so that a run of notes in
// one beat is quantised alike. In the play chain it lets every event pass.
#pragma once

#include <vector>

#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCTime.h"
#include "sequencer/LCsqBase.h"

class ECBase;

class LCsqQuantize : public LCsqBase {
  DECLARE_SERIAL(LCsqQuantize)
 public:
  // Mode bits.
  enum : unsigned { kStarts = 0x1, kEnds = 0x2, kOthers = 0x4, kModeMask = 0xF };
  // Grid usage bits of the flags.
  enum : unsigned { kUsageMask = 0xF000, kAlwaysSecondary = 0x4000, kAlwaysPrimary = 0x8000 };

  // One line of a grid, in thousandths of a quarter note: the upper bound of
  // the zone of times it captures, and the line itself.
  struct CQPoint {
    int bound;
    int line;
  };

  // Sixteenths, no second grid, 100 %, mode 0 (so disabled).
  LCsqQuantize();
  LCsqQuantize(const LCsqQuantize& other);
  LCsqQuantize& operator=(const LCsqQuantize& other);
  ~LCsqQuantize() override;

  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterQuantize; }
  // Lets the event pass.
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;

  // Lines per quarter note (negative values store 0, which grids whole quarters).
  void SetPrimaryDivision(int division);
  void SetSecondaryDivision(int division);
  int GetPrimaryDivision() const { return m_nPrimaryDivision; }
  int GetSecondaryDivision() const { return m_nSecondaryDivision; }
  // Percent of the way to the line; strength acts within 0 to 100.
  void SetQuantizationPercent(int percent);
  int GetQuantizationPercent() const { return m_nPercent; }
  void SetQuantizationMode(unsigned mode);
  unsigned GetQuantizationMode() const { return m_flags & kModeMask; }
  unsigned GetGridUsage() const { return m_flags & kUsageMask; }

  // Forgets every grid choice; before a new pass over a selection.
  void PrepareQuantization();
  // The recorder's entry: moves time in place; 1 when it was quantised.
  int QuantizeEvent(FCMidi& message, MCTime& time, MCVoiceTrack& word);
  // The effect's entry: the element's new start and duration, each
  // MCTime::TimeNull() when not quantised; 1 when either was made.
  int QuantizeEvent(ECBase* element, MCTime& newStart, MCTime& newDuration);

  // Grid table of a division, for those who show it.
  const std::vector<CQPoint>& GetPrimaryList() const { return m_primaryList; }
  const std::vector<CQPoint>& GetSecondaryList() const { return m_secondaryList; }
  // Closeness of a position 0 to 999 to the nearest line: 255 on a line, 0 midway.
  BYTE GetCloseness(int secondary, int position) const;

  int operator==(const LCsqQuantize& other) const;
  int operator!=(const LCsqQuantize& other) const { return !(*this == other); }

 protected:
  struct Memory {
    int beat;
    int primary;
  };
  static const int kMemoryStep = 50;
  static const int kVoices = 8;

  // Quantises time in place; 0 (time unchanged) when the event cannot be
  // placed: a voice outside the memory while the grid is chosen per event.
  int _Quantize(MCTime& time, MCVoiceTrack& word, int endKey, int isEnd);
  static void _BuildQList(std::vector<CQPoint>& list, int division);
  static void _BuildQArray(BYTE* table, const std::vector<CQPoint>& list);
  static void _CleanQList(std::vector<CQPoint>& list) { list.clear(); }
  void _SetListUsage();
  void _UpdateEnabled();
  Memory* _MemoryOf(unsigned voice, unsigned track);

  std::vector<CQPoint> m_primaryList;
  std::vector<CQPoint> m_secondaryList;
  std::vector<Memory> m_memories[kVoices];
  BYTE m_primaryCloseness[1000];
  BYTE m_secondaryCloseness[1000];
  float m_fStrength;
  int m_nPrimaryDivision;
  int m_nSecondaryDivision;
  int m_nPercent;
  unsigned m_flags;
};
