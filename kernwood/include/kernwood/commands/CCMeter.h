// Meter changes and re-barring. CCAddMeter puts a meter into the conductor's
// meter map and CCRemoveMeter takes one out; since every measure is as long
// as the meter in force, the measures the change governs get the new length,
// the music after them moves by the difference, and a nested
// CCAdjustMeasureChildren moves every element that now lies in another
// measure into it. Both commands also remove a following meter that the
// change made redundant, and record the meters they touched (index 0 the
// command's meter, 1 the meter in force around it, 2 the one after) for the
// command handlers.
#pragma once

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/MCTime.h"

class ECConductorStaff;
class ECMeter;

// One meter a command touched: the meter (held), its time and measure length
// when the record was made, and whether the command takes it out.
class CCMeterInfo {
 public:
  explicit CCMeterInfo(ECMeter* meter);
  ~CCMeterInfo();
  CCMeterInfo(const CCMeterInfo&) = delete;
  CCMeterInfo& operator=(const CCMeterInfo&) = delete;

  ECMeter* GetMeter() const { return m_pMeter; }
  const MCTime& GetTime() const { return m_Time; }
  const MCTime& GetDuration() const { return m_Duration; }
  int IsRemoved() const { return m_bRemoved; }
  void SetRemove(int removed) { m_bRemoved = removed; }

  ECMeter* m_pMeter;
  MCTime m_Time;
  MCTime m_Duration;
  int m_bRemoved;
};

class CCAddMeter : public CCAdd {
  DECLARE_DYNCREATE(CCAddMeter)
 public:
  CCAddMeter();
  explicit CCAddMeter(ECMeter* meter);
  ~CCAddMeter() override;

  int GetCommandId() override { return 6; }
  // Records the meter in force at the new meter's time and the one after it.
  int Prepare() override;
  // Adds the meter, re-barring the measures it governs when it changes the
  // measure length.
  int Process() override;
  // Removes a following meter equal to the new one.
  int Finish() override;
  // Puts back what the command removed and takes its meter out again.
  void Undo() override;
  // Only the first call counts; the meter's time must be set. The parent is
  // not used: meters go into the meter map.
  CCAddItem* Add(ECBase* meter, ECBase* parent, const FCMidi& midiData) override;

  CCMeterInfo* GetMeterInfo(int index) const;
  ECMeter* GetMeter(int index) const;
  MCTime GetMeterTime(int index) const;
  MCTime GetMeterDuration(int index) const;

  // Appended by the re-barring (valid after Process when the count is above 0).
  int m_nFirstNewMeasure;
  int m_nNewMeasureCount;

 protected:
  void DoAddMeter();
  void DeleteRecords(int from);

  CCMeterInfo* m_pInfo[3];
  ECConductorStaff* m_pConductorStaff;

 private:
  void InitCCAddMeter();
};

class CCRemoveMeter : public CCRemove {
  DECLARE_DYNCREATE(CCRemoveMeter)
 public:
  CCRemoveMeter();
  explicit CCRemoveMeter(ECMeter* meter);
  ~CCRemoveMeter() override;

  int GetCommandId() override { return 41; }
  // Fails for the first meter of the performance.
  int Prepare() override;
  int Process() override;
  int Finish() override;
  // Adds back what the command removed, the meter's mirrors included.
  void Undo() override;
  void Remove(MCEventList* events) override { CCRemove::Remove(events); }
  // For a meter only the first call counts: it is recorded and its mirrors
  // become the items (null is returned). Other elements as CCRemove.
  CCRemoveItem* Remove(ECBase* event) override;

  CCMeterInfo* GetMeterInfo(int index) const;
  ECMeter* GetMeter(int index) const;
  MCTime GetMeterTime(int index) const;
  MCTime GetMeterDuration(int index) const;

  int m_nFirstNewMeasure;
  int m_nNewMeasureCount;

 protected:
  void DoRemoveMeter();
  void DeleteRecords(int from);

  CCMeterInfo* m_pInfo[3];
  ECConductorStaff* m_pConductorStaff;

 private:
  void InitCCRemoveMeter();
};

// Moves the children of the measures of a time range and a range of tracks
// into the measures that contain their times, appending measures where an
// element lies beyond the last one. Applied inside the meter commands only.
class CCAdjustMeasureChildren : public CCBase {
 public:
  CCAdjustMeasureChildren();
  ~CCAdjustMeasureChildren() override;

  int GetCommandId() override { return 14; }
  int Apply(ECPerformance* performance) override { return CCBase::Apply(performance); }
  // Clamps the tracks to the staves and the range to the measures.
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Abort() override { CCBase::Abort(); }

  // Measures and their children are walked from last to first.
  void SetReverse(int reverse) { m_bFlags = (BYTE)((m_bFlags & ~1) | (reverse & 1)); }
  int GetReverse() const { return m_bFlags & 1; }
  void SetTimeRange(MCTime& start, MCTime& end) {
    m_start = start;
    m_end = end;
  }
  void GetTimeRange(MCTime& start, MCTime& end) const {
    start = m_start;
    end = m_end;
  }
  void SetTrackRange(int& first, int& last) {
    m_nFirstTrack = first;
    m_nLastTrack = last;
  }
  void GetTrackRange(int& first, int& last) const {
    first = m_nFirstTrack;
    last = m_nLastTrack;
  }

  int m_nFirstNewMeasure;
  int m_nNewMeasureCount;

 protected:
  // Takes out the measures from number `first` on that a re-barring
  // appended, from the last back, as long as they are empty on every staff.
  static void DropAppendedMeasures(ECConductorStaff* staff, int first, int count);

  BYTE m_bFlags;
  int m_nFirstTrack;
  int m_nLastTrack;
  MCTime m_start;
  MCTime m_end;

  friend class CCAddMeter;
  friend class CCRemoveMeter;
};
