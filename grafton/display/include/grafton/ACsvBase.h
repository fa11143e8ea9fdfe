// The notation view's range-limited walks: ACsvBase keeps a time range per
// track and the walking position (the conductor or group above the staves,
// the staff and the measure being walked); ACCreateData gives every element
// it passes its display data (view code 2) and primes measure rulers, keys,
// meters and drum staves.
//
// Ranges: track 0-2047 (2047 an unassigned voice/track word) or -1 for every
// track; a null start is MCTime::TimeZero, a null end MCTime::TimeMax. Range
// type 1 makes the end exclusive, any other value inclusive. The range is in
// use exactly while the range list is not empty.
//
// Results of the range tests: 0 the element ends before the range (descend,
// act on nothing here), 3 it starts after the range (stop this level), 1 a
// staff whose track has no range (skip it and its children), 13 go on.
#pragma once

#include "kernwood/commands/ACBase.h"
#include "platform/collections.h"

class ECConductor;

// The element whose action a walk runs, with the kind the walk asked it;
// forgotten when that element's walk ends, also by an exception.
struct KindAsked {
  ECBase* element = nullptr;
  int kind = 0;
  // The kind asked of event, or asked now.
  int Of(ECBase* event) const { return event == element ? kind : event->GetEventId(); }
  struct Scope {
    KindAsked& asked;
    Scope(KindAsked& a, ECBase* event, int id) : asked(a) {
      a.element = event;
      a.kind = id;
    }
    ~Scope() { asked.element = nullptr; }
  };
};

class ACsvBase : public ACBase {
 public:
  struct RangeInfo {
    int track;
    MCTime start;
    MCTime end;
  };
  enum : BYTE { kBefore = 0, kSkip = 1, kAfter = 3, kInRange = 13 };

  // Walks down to the children with ACBase's clip and bypass lists.
  ACsvBase();
  ~ACsvBase() override;

  // Adds the track's range, or widens the one it has.
  virtual void AddTrack(int track, MCTime* start, MCTime* end);
  virtual void RemoveTrack(int track);
  virtual void SetRangeType(unsigned char type) { m_rangeType = type; }
  // A range for every track, which also becomes the current one.
  virtual void SetTimeRange(MCTime& start, MCTime& end, unsigned char type);
  virtual void SetStaffParent(ECBase* parent) { m_pStaffParent = parent; }
  // 1: conductor and staff measures, and what they hold, are passed over
  // (a walk of what lies outside the measures).
  void SkipMeasures(int on) { m_bSkipMeasures = on & 1; }

  using ACBase::Apply;
  // Records the walking position, then walks.
  int Apply(ECBase* event) override;

  int UseTime() const { return m_ranges.GetSize() > 0 ? 1 : 0; }
  ECBase* GetStaffParent() const { return m_pStaffParent; }
  ECBase* GetCurrentStaff() const { return m_pCurStaff; }
  ECBase* GetCurrentMeasure() const { return m_pCurMeasure; }
  const MCTime& GetStart() const { return m_start; }
  const MCTime& GetEnd() const { return m_end; }
  CArray<RangeInfo, RangeInfo&>& GetRanges() { return m_ranges; }

  // The time test on a range: beams, slurs and ties reach to the end of
  // their last note, an ending (flow control of type 2) to the time under
  // its laid-out end. An element without time is judged by its first parent
  // when checkParent is 1, else it is in range. Also used by the positioning
  // walk on its own range.
  static BYTE TestTime(ECBase* event, int checkParent, const MCTime& start, const MCTime& end, BYTE rangeType,
                       ECConductor* conductor);

 protected:
  virtual BYTE IsTimeRange(ECBase* event, int checkParent);
  virtual BYTE IsTrackRange(ECBase* event);
  // The staff parent when it is a conductor, else null.
  ECConductor* GetConductor();
  // The range tests every DoAction begins with: -1 for a null element, the
  // time test's 0 or 3, the track test's 1; 13 when the action may act.
  // Without ranges every element is in range, untested.
  int TestRanges(ECBase* event, int checkParent) {
    if (m_ranges.GetSize() == 0) return event ? kInRange : -1;
    return TestRangesOf(event, checkParent);
  }

  // The element's event id: the one the walk asked, while the element's own
  // Apply runs, else asked now.
  int KindOf(ECBase* event) const { return m_asked.Of(event); }

  CArray<RangeInfo, RangeInfo&> m_ranges;
  MCTime m_start;
  MCTime m_end;
  BYTE m_rangeType;
  ECBase* m_pStaffParent;  // not counted, like the walking position
  ECBase* m_pCurStaff;
  ECBase* m_pCurMeasure;
  int m_bSkipMeasures = 0;

 private:
  // Apply for the kinds that move the walking position.
  [[gnu::noinline]] int ApplyPositioned(ECBase* event, int id);
  // The walking position entering a staff, with its track's range.
  void EnterStaff(ECBase* staff);
  int TestRangesOf(ECBase* event, int checkParent);

  KindAsked m_asked;  // the element of the Apply running
};

// Makes the display data of what the notation view draws and primes what
// cannot wait: the division marks of measure rulers (from the meter in force,
// or 4/4 in a fragment without one), the key and meter glyph data, and the
// drum type of a staff whose first note plays on MIDI channel 10.
class ACCreateData : public ACsvBase {
 public:
  ACCreateData() : m_resolution(64), m_bCreateAll(0) {}
  void SetResolution(unsigned short resolution) { m_resolution = resolution; }
  // Bit 0: every element in range gets display data, not only the drawn kinds.
  void CreateAll(int on) { m_bCreateAll = on & 1; }
  // 0 for every element that passes the range tests.
  int DoAction(ECBase* event) override;

 protected:
  void PrimeMeasure(ECBase* measure);
  void PrimeGroup(ECBase* group);
  void PrimeStaff(ECBase* staff);
  void PrimeKey(ECBase* key);
  void PrimeMeter(ECBase* meter);

  unsigned short m_resolution;
  int m_bCreateAll;
};
