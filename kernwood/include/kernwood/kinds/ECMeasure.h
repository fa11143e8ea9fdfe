// Measures and the conductor staff. The conductor staff (ECConductorStaff)
// carries what is global in time: the measure grid, the tempo and meter
// envelopes, flow control and the staff groups. It keeps the staff table
// (staff number to staff) and the measure table (measure index to conductor
// measure); each conductor measure (ECConductorMeasure) keeps the measures of
// all staves at its place (staff number to measure), so the measure of staff
// s at measure n is two array look-ups away.
//
// Measures are numbered from 1 in the look-ups; measure n sits at index n - 1.
// Staff 2046 in the look-ups means every staff, the conductor staff (0)
// included.
#pragma once

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/MCStaffGroup.h"

class ECMeterEnv;
class ECTempoEnv;

class ECMeasure : public ECWithTimeChild {
  DECLARE_SERIAL(ECMeasure)
 public:
  // Voice 14, track 2047; the staff's number once the conductor staff placed it.
  ECMeasure();
  ECMeasure(const ECMeasure& other) : ECWithTimeChild(other) {}
  ~ECMeasure() override;
  ECMeasure& operator=(const ECMeasure& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Clefs and keys added or removed are cached or uncached in the staff above.
  int AddChild(ECBase* child, int sorted) override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
  // AddChild for a new child placed before the child at `before`, and
  // RemoveChild for the child at `at`: positions in this measure's list,
  // used with no search.
  int InsertNewChildBefore(ECBase* child, POSITION before);
  int RemoveChildAt(POSITION at, int recurse);

 protected:
  // Caches (1) or uncaches (0) a clef or key child in the staff above.
  void CacheSign(ECBase* sign, int cache);
};

class ECConductorMeasure : public ECMeasure {
  DECLARE_SERIAL(ECConductorMeasure)
 public:
  // Voice 14, track 0; entry 0 of the table is the measure itself.
  ECConductorMeasure();
  explicit ECConductorMeasure(MCTime& time);
  // The timed part only; the copy's table holds just itself.
  ECConductorMeasure(const ECConductorMeasure& other);
  ~ECConductorMeasure() override;
  ECConductorMeasure& operator=(const ECConductorMeasure& other);

  // The timed part and the last entry index; the table follows in PostSerialize.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  void PostSerialize(CArchive& ar) override;

  // The measure of a staff here; null for a staff outside the table.
  ECMeasure* GetMeasureOnTrack(int staff);
  // Empties the list and appends what the find action collects below the
  // staff's measure (the measure first); staff 2046 does so for every entry.
  // Non-zero when the list is not empty.
  int GetMeasureEvents(int staff, CTypedPtrList<MCEventList, ECBase*>& list);
  // Sets the time of every entry (this measure's included).
  void SetMeasureTime(MCTime* time);
  int GetLastEntryIndex() const { return m_nLastIndex; }
  CTypedPtrArray<CObArray, ECMeasure*>& GetMeasures() { return m_measures; }

  int operator==(const ECConductorMeasure& other) const { return this == &other; }
  int operator!=(const ECConductorMeasure& other) const { return this != &other; }

 protected:
  // Inserts at entry staff (later entries move up; beyond the end appends);
  // returns the new last entry index.
  int AddMeasureOnTrack(ECMeasure* measure, int staff);
  // Removes and returns entry staff; null when out of range (and for entry 0).
  ECMeasure* RemoveMeasureOnTrack(int staff);
  // Empties the table: entry 0 stays this measure.
  void RemoveMeasures();
  // Sorts entries 1..last by track number.
  void OrderMeasures();

  CTypedPtrArray<CObArray, ECMeasure*> m_measures;
  int m_nLastIndex;

  friend class ECConductorStaff;
};

class ECConductorStaff : public ECStaff {
  DECLARE_SERIAL(ECConductorStaff)
 public:
  ECConductorStaff();
  ECConductorStaff(ECConductor* conductor, ECPerformance* performance);
  ~ECConductorStaff() override;
  // The staff part only.
  ECConductorStaff& operator=(const ECConductorStaff& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // A tempo envelope (58) or meter envelope (34) added becomes the staff's.
  int AddChild(ECBase* child, int sorted) override;
  // A removed envelope is forgotten; a conductor measure still in the measure
  // table leaves the table first.
  int RemoveChild(ECBase* child, int recurse) override;
  // Forgets the envelopes and the measure table.
  int RemoveChildren(int recurse) override;
  // The staff table, the measure table and the group tables.
  void PostSerialize(CArchive& ar) override;

  // The envelopes, made on first need through a synchronous add command.
  ECTempoEnv* GetTempoEnv();
  ECMeterEnv* GetMeterEnv();

  ECConductor* GetConductor() const { return m_pConductor; }
  ECPerformance* GetPerformance();

  // Staff 0..count; with create, a missing staff (number above 0) is
  // appended as staff count + 1 and returned.
  ECStaff* GetStaff(int number, int create);
  // The staff's number (0 for this staff), -1 when absent.
  int GetStaffNumber(ECStaff* staff);
  int GetMaxStaffNumber() const { return m_nStaffCount; }
  // Inserts a staff at a number (below 1 or above count + 1: appended) with
  // one measure per conductor measure; the staves from there on move up.
  // Returns the number, -1 when refused (null, or already in the table).
  int InsertStaff(ECStaff* staff, int position);
  // Takes one of the staves out; the later ones move down.
  void RemoveStaff(ECStaff* staff);
  // Sorts the staff table and every conductor measure's table by track number.
  void OrderStaves();
  // Rebuilds every staff's cache from its clefs and keys.
  void RebuildStaffCaches();

  // Staff groups.
  MCGroup& GetGroup() { return m_group; }
  int GroupStaves(int first, int last, int kind, int& id);
  void RemoveGroup(int id);
  int GetGroupInfo(int id, int& first, int& last, int& kind);

  // Measures.
  int GetMeasureNumberAtTime(MCTime& t);
  // The number of the last measure that starts strictly before t.
  int GetMeasureNumberBeforeTime(MCTime& t);
  ECMeasure* GetMeasure(int staff, MCTime time, int create, int count);
  ECMeasure* GetMeasure(int staff, int number);
  int GetMeasures(int staff, int first, int last, CTypedPtrList<MCEventList, ECBase*>& list);
  // The measures that overlap [start, end).
  int GetMeasures(int staff, MCTime start, MCTime end, CTypedPtrList<MCEventList, ECBase*>& list);
  int GetMaxMeasureNumber() const { return m_nLastMeasure + 1; }
  MCTime GetMaxMeasureEndTime() const { return m_endTime; }
  ECConductorMeasure* GetConductorMeasure(int index);

  int operator==(const ECConductorStaff& other) const { return this == &other; }
  int operator!=(const ECConductorStaff& other) const { return this != &other; }

 protected:
  // The conductor measure containing t; at or after the end time, with
  // create, measures are appended in runs of max(count, 1) until t is inside.
  ECConductorMeasure* GetConductorMeasureAtTime(MCTime& t, int create, int count);
  // Blank measures: one conductor measure and one measure per staff each, of
  // the meter's length (4.0 without a meter), from the time on. An index
  // below 0 or beyond the last appends. Later measures are not moved.
  int InsertMeasures(int index, int count, MCTime time, ECMeter* meter);
  // The measures of the list (sorted by time; the list itself is left as it
  // is): one run per conductor measure in it, each taking the supplied
  // conductor measure (with its barlines and brackets) and, per staff, the
  // first supplied measure of that track, or new ones where none is given.
  int InsertMeasures(int index, CTypedPtrList<MCEventList, ECBase*>& list, MCTime time, ECMeter* meter);
  // Takes measures out of the tables (the caller removes the elements). An
  // index outside the measures removes nothing; a count running past the
  // last measure stops there.
  int RemoveMeasures(int index, int count);
  // Search of the measure table from the cursor; the table is not empty and
  // t lies before the end time.
  int SearchMeasure(MCTime& t);
  // Puts a measure of each staff into a new conductor measure's table.
  void FillMeasureTable(ECConductorMeasure* measure, int index, MCTime& t);
  // Renumbers by delta every staff of the performance whose track is not 0
  // and satisfies the test against the number.
  void RenumberStaves(int number, int inclusive, int delta);
  // The staves and measures of the tables must be elements read with the
  // tree; throws an archive exception otherwise.
  void CheckLoadedTables(CArchive& ar);

  ECConductor* m_pConductor;
  ECPerformance* m_pPerformance;
  int m_nStaffCount;
  CTypedPtrArray<CObArray, ECStaff*> m_staves;
  int m_nMeasureCursor;
  int m_nLastMeasure;
  MCTime m_endTime;
  CTypedPtrArray<CObArray, ECConductorMeasure*> m_measureTable;
  MCGroup m_group;
  ECTempoEnv* m_pTempoEnv;
  ECMeterEnv* m_pMeterEnv;
  // While loading: the counts read, which hold once the tables are read too.
  int m_nLoadedStaffCount;
  int m_nLoadedLastMeasure;

  // The measure and meter commands change the measures.
  friend class CCAddMeasure;
  friend class CCRemoveMeasure;
  friend class CCAddMeter;
  friend class CCRemoveMeter;
  friend class CCAdjustMeasureChildren;
  friend class ECConductor;
};
