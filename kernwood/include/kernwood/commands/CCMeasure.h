// Measure insertion and removal. CCAddMeasure inserts blank measures in the
// meter in force at a position (or measures the caller supplies); CCRemoveMeasure
// removes a run of measures with everything in them. Both move every later
// element by the length inserted or removed, keep the signs and settings at
// time zero, and rebuild the staves' clef and key caches.
//
// A clef that changes at a barline belongs to the measure that ends there, a
// key to the measure that starts there (at time zero both to the first).
// Removal never enters the undo history; undoing an insertion removes the
// inserted measures.
#pragma once

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class ECConductorStaff;
class ECMeter;

class CCAddMeasure : public CCAdd {
  DECLARE_DYNCREATE(CCAddMeasure)
 public:
  CCAddMeasure();
  CCAddMeasure(int count, int index);
  ~CCAddMeasure() override;

  int GetCommandId() override { return 5; }
  // Clamps the index (out of range appends), finds the insert time and the
  // meter in force there; fails without a meter.
  int Prepare() override;
  int Process() override;
  // Removes the inserted measures.
  void Undo() override;
  // Supplies a ready-made conductor measure or measure in place of blank ones.
  CCAddItem* Add(ECBase* child, ECBase* parent, const FCMidi& midiData) override {
    return CCAdd::Add(child, parent, midiData);
  }

  void SetInsertCount(int count) { m_nInsertCount = count; }
  int GetInsertCount() const { return m_nInsertCount; }
  void SetInsertIndex(int index) { m_nInsertIndex = index; }
  int GetInsertIndex() const { return m_nInsertIndex; }
  // Held; not used by the insertion.
  void SetAddMeter(ECMeter* meter);
  ECMeter* GetAddMeter() const { return m_pAddMeter; }

 protected:
  void PrepareAdd();
  void DoAdd();
  int CheckMeter();

  int m_nInsertCount;
  int m_nInsertIndex;
  MCTime m_insertTime;
  ECMeter* m_pMeter;     // in force at the insertion, not held
  ECMeter* m_pAddMeter;  // held
  ECConductorStaff* m_pConductorStaff;
  MCEventList m_timeZeroSigns;
  CTypedPtrList<MCEventList, ECBase*> m_suppliedMeasures;

 private:
  void InitCCAddMeasure();
};

class CCRemoveMeasure : public CCRemove {
  DECLARE_DYNCREATE(CCRemoveMeasure)
 public:
  // Both clear the undoable flag.
  CCRemoveMeasure();
  CCRemoveMeasure(int count, int index);
  ~CCRemoveMeasure() override;

  int GetCommandId() override { return 40; }
  // Clamps index and count (every measure asked for keeps the last one),
  // corrects the meter after the region, and lists what goes.
  int Prepare() override;
  int Process() override;
  // Takes the temporary meter of the correction out again.
  int Finish() override;
  void Undo() override {}
  // The command collects its own removals: calls from outside are ignored.
  void Remove(MCEventList*) override {}
  CCRemoveItem* Remove(ECBase*) override { return nullptr; }

  // The removed region [start, end), valid from the end of Prepare.
  void GetRemoveRegion(MCTime& start, MCTime& end) const {
    start = m_regionStart;
    end = m_regionEnd;
  }
  void SetRemoveCount(int count) { m_nRemoveCount = count; }
  void SetRemoveIndex(int index) { m_nRemoveIndex = index; }
  int GetRemoveCount() const { return m_nRemoveCount; }

  int m_nRemoveCount;
  int m_nRemoveIndex;

 protected:
  void PrepareRemoveMeasure();
  // 1 when an element met in the region goes, 0 when it stays (the state at
  // time zero that nothing at the region's end replaces).
  int CheckTimeZeroEvent(ECBase* event);
  void DoRemoveMeasure();
  void CheckMeterAdd();
  void CheckMeterRemove();
  void RemoveOne(ECBase* event);

  int m_nLastIndex;
  MCTime m_regionStart;
  MCTime m_regionEnd;
  ECConductorStaff* m_pConductorStaff;
  ECMeter* m_pTempMeter;  // held
  MCEventList m_signsToRehome;

 private:
  void InitCCRemoveMeasure();
};
