// ANBase: the base of every notation pass (and of the clef and key
// guessers): the performance, the parent that owns the staves and measures
// (the conductor, or a group holding a fragment of notation), the
// quantisation grid, the time range being notated and the dirty list to
// report changes to; and the queries the passes share.
//
// Ticks are notation ticks, 256 to the quarter (a whole note 1024), held in
// 16 bits and counted from the measure's start. The voice of an element is
// 15 while its voice/track word is unassigned, else the word's bits 0-3.
// The object owns none of the performance, the staff parent or the dirty
// list.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class DirtyRect;
class ECBase;
class ECConductor;
class ECMeasure;
class ECMeter;
class ECPerformance;
class ECStaff;
class ECTuplet;

class ACFindEvents;

class ANBase {
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> EventList;

  // Resolution 64 (a sixteenth), no range, nothing attached.
  ANBase();
  ANBase(const ANBase& other);
  ANBase& operator=(const ANBase& other);
  virtual ~ANBase();

  // The performance, with its conductor as the staff parent.
  void Attach(ECPerformance* performance);
  // A conductor or a group.
  void SetStaffParent(ECBase* parent) { m_pStaffParent = parent; }
  void SetTimeRange(MCTime start, MCTime end);
  void GetTimeRange(MCTime& start, MCTime& end);
  void SetUpdateRect(DirtyRect* dirty) { m_pUpdateRect = dirty; }
  DirtyRect* GetUpdateRect() const { return m_pUpdateRect; }
  unsigned short GetResolution() const { return m_resolution; }
  void SetResolution(unsigned short ticks) { m_resolution = ticks; }

  // The work of a pass on one measure of a staff under the meter in force;
  // nothing here.
  virtual void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter);

 protected:
  ECPerformance* GetBaseEvent() { return m_pPerformance; }
  // The staff parent when it is a conductor, else null.
  ECConductor* GetConductor();
  // The staff of a track: of a conductor by number, of a group its first.
  ECStaff* GetStaff(ECBase* parent, int track);
  // The notes a clef or key guess reads into find: the first few of the
  // staff, or without a staff those of the measure, whose staff the
  // conductor gives. The staff, or null when there is none.
  ECStaff* FindNotesToGuessFrom(ECStaff* staff, ECMeasure* measure, ACFindEvents& find);
  // The measure of a track that holds the time; in a group the last measure
  // at or before it.
  ECMeasure* GetMeasure(ECBase* parent, int track, MCTime& time);
  // The meter in force at the time. A group without one gives, with create
  // 1, a new 4/4 meter handed over in made (the caller releases it).
  ECMeter* GetMeterAtTime(ECBase* parent, MCTime& time, ECMeter*& made, int create);
  // The beat in ticks: 4/4 256, 2/2 512, 6/8 384, 5/8 128; a meter of parts
  // its stress when all are equal, else its pulse.
  unsigned short GetBase(ECMeter* meter);
  // The tuplet's unit in ticks: codes 0 to 7 give 1024 down to 8, any other
  // code 128.
  unsigned short GetTupletUnitDuration(ECTuplet* tuplet);
  // Refills out with the notes, chords, rests, tuplets and grace notes of
  // in whose voice is the voice; with byTieHead 1 a note counts in the voice
  // of its chain's head.
  void GetDataByVoice(EventList& out, EventList& in, unsigned voice, int byTieHead);
  // The same for the voices first to last.
  void GetDataByVoice(EventList& out, EventList& in, unsigned first, unsigned last, int unused);
  // Appends the elements of in (in time order) whose tick start lies in
  // [from, to); the walk ends at the first element without notation data or
  // at or past to. kind is passed to the tick start (1: as stored).
  void GetDataByTimeSlice(EventList& out, EventList& in, unsigned short from, unsigned short to, int kind);

  // The voice of an element as the passes read it.
  static unsigned VoiceOf(ECBase* event);

  ECPerformance* m_pPerformance;
  ECBase* m_pStaffParent;
  unsigned short m_resolution;
  MCTime m_rangeStart;
  MCTime m_rangeEnd;
  DirtyRect* m_pUpdateRect;
};
