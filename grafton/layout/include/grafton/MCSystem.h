// One line of music on a page: its start time, number of measures, size and
// place on the page (relative to the page's margin rectangle, y negative
// downwards), and one TRACK_INFO per track of the layout. A lyric-block
// system (type 1) carries the verse blocks after the music and ignores the
// staff operations.
#pragma once

#include "grafton/MCLayout.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/geometry.h"

class CArchive;
class ECBase;
class ECConductorStaff;
class MCEventList;
class ECMeasure;

class MCSystem {
 public:
  // The record of archives before file version 4, converted on reading:
  // word 0 staff delta (0-15), lyric below (16-22), above-staff delta
  // (23-29); word 1 below-staff delta (0-6), ledgers above (7-13), below
  // (14-20), between (21-27), visible (28); word 2 reserved.
  struct DUMMY_TRACK_INFO {
    DWORD w[3] = {0xFFFFu, 1u << 28, 0};
  };

  MCSystem();
  MCSystem(const MCSystem& other);
  // Every field but the unused flag, which the target keeps.
  MCSystem& operator=(const MCSystem& other);
  // Moving (arrays growing or closing up) keeps every field.
  MCSystem(MCSystem&& other) noexcept : MCSystem(static_cast<const MCSystem&>(other)) {}
  MCSystem& operator=(MCSystem&& other) noexcept;
  ~MCSystem();
  void Serialize(CArchive& ar);

  void SetSystemType(BYTE type);
  BYTE GetSystemType() const { return m_byFlags & 0x0F; }
  void SetSystemSize(CSize size) { m_size = size; }
  const CSize& GetSystemSize() const { return m_size; }
  void SetPosition(CPoint pt) { m_pt = pt; }
  const CPoint& GetPosition() const { return m_pt; }
  void SetTime(MCTime& time) { m_time = time; }
  const MCTime* GetTime() const { return &m_time; }
  int GetNumberOfMeasures() const { return m_nMeasures; }
  void SetNumberOfMeasures(int count, int override);
  void SetNumberOfMeasuresOverride(int on) { SetFlag(5, on); }
  int IsNumberOfMeasuresOverride() const { return Flag(5); }
  void SetMeasureWidthOverride(int on) { SetFlag(6, on); }
  int IsMeasureWidthOverride() const { return Flag(6); }
  void RemoveMeasureWidthOverride(int on) { SetFlag(7, on); }
  int IsRemoveMeasureWidthOverride() const { return Flag(7); }
  void SetUnused(int on) { SetFlag(4, on); }
  int IsUnused() const { return Flag(4); }
  BYTE GetFlags() const { return m_byFlags; }

  void SetVisibleTracks(CArray<int, int&>& flags);
  void GetVisibleTracks(CArray<int, int&>& flags) const;
  int GetNumberOfTracks() const { return (int)m_aTracks.GetSize(); }
  int IsTrackVisible(int track) const;
  int IsExtracting() const;
  int GetFirstVisibleTrack() const;
  int GetLastVisibleTrack() const;
  int GetNextVisibleTrack(int track) const;
  int GetPrevVisibleTrack(int track) const;
  int IsTrackInit(int track) const;
  void AddStaff(int index, int count, int visible);
  void RemoveStaff(int index);
  // Record i moves to place order[i]; the records the order does not name
  // fill the places left, in their order. An order with an entry outside
  // the tracks, or two entries naming one place, is refused whole: 0,
  // nothing moved; else 1.
  int OrderStaves(CUIntArray& order);
  // Where each of n records goes under such an order; 0 when refused.
  static int OrderTargets(CUIntArray& order, int n, CArray<int, int>& target);
  const MCLayout::TRACK_INFO* GetTrackInfo(int track) const {
    return track >= 0 && track < GetNumberOfTracks() ? &m_aTracks[track] : nullptr;
  }

  void SetAboveStaffDelta(int track, BYTE v) { SetField(track, 0, 16, 7, v); }
  BYTE GetAboveStaffDelta(int track) const { return GetField(track, 0, 16, 7); }
  void SetBelowStaffDelta(int track, BYTE v) { SetField(track, 0, 23, 7, v); }
  BYTE GetBelowStaffDelta(int track) const { return GetField(track, 0, 23, 7); }
  void SetLedgersAboveStaff(int track, BYTE v) { SetField(track, 1, 0, 6, v); }
  BYTE GetLedgersAboveStaff(int track) const { return GetField(track, 1, 0, 6); }
  void SetLedgersBelowStaff(int track, BYTE v) { SetField(track, 1, 6, 6, v); }
  BYTE GetLedgersBelowStaff(int track) const { return GetField(track, 1, 6, 6); }
  void SetLedgersBetweenStaff(int track, BYTE v) { SetField(track, 1, 12, 6, v); }
  BYTE GetLedgersBetweenStaff(int track) const { return GetField(track, 1, 12, 6); }
  void SetLyricDeltaAbove(int track, BYTE v) { SetField(track, 1, 18, 6, v); }
  BYTE GetLyricDeltaAbove(int track) const { return GetField(track, 1, 18, 6); }
  void SetLyricDeltaBelow(int track, BYTE v) { SetField(track, 1, 24, 6, v); }
  BYTE GetLyricDeltaBelow(int track) const { return GetField(track, 1, 24, 6); }

  int GetStaffOffset(int track) const;
  // The delta is kept in 0..0xFFFE: 0xFFFF means "not set", and a negative
  // or oversized delta must not wrap into it.
  void SetStaffOffset(int track, UINT offset);
  void SetStaffDelta(int track, UINT delta);

  // Staff heights come from the display data of a track's measure; the seam
  // answers a measure's staff height in twips, or -1 when it has no display
  // data. Null: no measure has any.
  typedef int (*StaffHeightFn)(ECMeasure* measure);
  static StaffHeightFn s_pfnStaffHeight;
  // Gives a measure's display data the ledger room of a track: -1 when it
  // has none, 1 when its between-staff count changed (its frame is then
  // marked dirty, and with updateFrame 1 recomputed), else 0. Null: no
  // measure has display data.
  typedef int (*MeasureLedgersFn)(ECMeasure* measure, BYTE above, BYTE below, BYTE between, int updateFrame);
  static MeasureLedgersFn s_pfnMeasureLedgers;
  void UpdateStaffOffsets(ECConductorStaff* staff);
  int UpdateSystemSize(ECConductorStaff* staff);
  void InitTracks(ECConductorStaff* staff, MCLayout::TRACK_INFO& info);
  // The list holds conductor measures (anything else is passed over); the
  // measure of staff i takes the ledger room of track i - 1. 1 when any
  // between-staff count changed.
  int UpdateMeasures(CTypedPtrList<MCEventList, ECBase*>& list);

 private:
  int Flag(int bit) const { return (m_byFlags >> bit) & 1; }
  void SetFlag(int bit, int on) { m_byFlags = (BYTE)(on ? m_byFlags | (1 << bit) : m_byFlags & ~(1 << bit)); }
  void SetField(int track, int word, int bit, int width, BYTE v);
  BYTE GetField(int track, int word, int bit, int width) const;
  static UINT Saturated(long long delta);
  int StaffHeight(ECMeasure* measure) const;
  static int NoteheadHeight();

  CArray<MCLayout::TRACK_INFO, MCLayout::TRACK_INFO&> m_aTracks;
  CSize m_size;
  CPoint m_pt;
  short m_nMeasures;
  BYTE m_byFlags;
  MCTime m_time;
};
