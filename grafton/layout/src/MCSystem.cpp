/*
 * Describes one system of staves: for each track its visibility, its ledger space and its distance
 * from the staff above, plus the system's size, place and measure count. Distances are stored as
 * deltas and summed on demand by GetStaffOffset, so moving one staff carries those below it along.
 * A delta of 0xFFFF marks a track whose distance has not been set; InitTracks fills these in from
 * measured staff heights. In systems of type 1 the functions that set distances do nothing.
 */
#include "grafton/MCSystem.h"

#include <algorithm>

#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/archive.h"

// Both hooks start out null. Until they are set, StaffHeight reports -1 and UpdateMeasures does
// nothing.
MCSystem::StaffHeightFn MCSystem::s_pfnStaffHeight = nullptr;
MCSystem::MeasureLedgersFn MCSystem::s_pfnMeasureLedgers = nullptr;

MCSystem::MCSystem() : m_size(0, 0), m_pt(0, 0), m_nMeasures(0), m_byFlags(0x10), m_time(MCTime::TimeNull()) {}

// Unlike assignment, copy construction takes over all flag bits, 0x10 included.
MCSystem::MCSystem(const MCSystem& o)
    : m_size(o.m_size), m_pt(o.m_pt), m_nMeasures(o.m_nMeasures), m_byFlags(o.m_byFlags), m_time(o.m_time) {
  m_aTracks.Copy(o.m_aTracks);
}

MCSystem& MCSystem::operator=(const MCSystem& o) {
  if (this == &o) return *this;
  m_aTracks.SetSize(o.m_aTracks.GetSize());
  for (int i = 0; i < (int)o.m_aTracks.GetSize(); ++i) m_aTracks[i] = o.m_aTracks[i];
  m_size = o.m_size;
  m_pt = o.m_pt;
  m_nMeasures = o.m_nMeasures;
  // Bit 0x10 belongs to the target and survives assignment; the other bits come from the source. A
  // source of 0x21 assigned to flags 0x10 gives 0x31.
  m_byFlags = (BYTE)((o.m_byFlags & ~0x10) | (m_byFlags & 0x10));
  m_time = o.m_time;
  return *this;
}

MCSystem& MCSystem::operator=(MCSystem&& o) noexcept {
  if (this == &o) return *this;
  *this = static_cast<const MCSystem&>(o);
  // The copy assignment before this kept the target's 0x10 bit; a move takes the source's as well.
  // The source's tracks are copied, not taken away.
  m_byFlags = o.m_byFlags;
  return *this;
}

MCSystem::~MCSystem() { m_aTracks.RemoveAll(); }

void MCSystem::SetSystemType(BYTE type) {
  m_byFlags = (BYTE)((m_byFlags & 0xF0) | (type & 0x0F));
  // Type 1 also moves the time to the maximum. Switching back to another type does not restore the
  // earlier time.
  if ((type & 0x0F) == 1) m_time = MCTime::TimeMax();
}

void MCSystem::SetNumberOfMeasures(int count, int override) {
  // Compared before the count is narrowed to short, so that flag 7 records a real change of the
  // number.
  if (count != m_nMeasures) SetFlag(7, 1);
  m_nMeasures = (short)count;
  if (override == 1) SetFlag(5, 1);
}

// ---- tracks ---------------------------------------------------------------

void MCSystem::SetVisibleTracks(CArray<int, int&>& flags) {
  // The list also sets the number of tracks. Only the lowest bit of each flag counts, so 2 hides a
  // track.
  m_aTracks.SetSize(flags.GetSize());
  for (int i = 0; i < (int)flags.GetSize(); ++i) m_aTracks[i].Set(1, 30, 1, flags[i] & 1);
}

void MCSystem::GetVisibleTracks(CArray<int, int&>& flags) const {
  flags.SetSize(m_aTracks.GetSize());
  for (int i = 0; i < (int)m_aTracks.GetSize(); ++i) flags[i] = m_aTracks[i].Visible();
}

int MCSystem::IsTrackVisible(int track) const {
  return track >= 0 && track < GetNumberOfTracks() ? m_aTracks[track].Visible() : 0;
}

int MCSystem::IsExtracting() const {
  int n = 0;
  for (int i = 0; i < GetNumberOfTracks(); ++i) n += m_aTracks[i].Visible();
  // Exactly one visible track counts as extracting; none does not.
  return n == 1;
}

int MCSystem::GetFirstVisibleTrack() const {
  for (int i = 0; i < GetNumberOfTracks(); ++i)
    if (m_aTracks[i].Visible()) return i;
  // No visible track gives 0 as well, so this result does not prove that track 0 is visible. The
  // next and previous searches return -1 instead.
  return 0;
}

int MCSystem::GetLastVisibleTrack() const {
  for (int i = GetNumberOfTracks() - 1; i >= 0; --i)
    if (m_aTracks[i].Visible()) return i;
  return 0;
}

int MCSystem::GetNextVisibleTrack(int track) const {
  // A negative track starts the search at 0, so -1 finds the first visible one.
  for (int i = std::max(track + 1, 0); i < GetNumberOfTracks(); ++i)
    if (m_aTracks[i].Visible()) return i;
  return -1;
}

int MCSystem::GetPrevVisibleTrack(int track) const {
  for (int i = std::min(track - 1, GetNumberOfTracks() - 1); i >= 0; --i)
    if (m_aTracks[i].Visible()) return i;
  return -1;
}

int MCSystem::IsTrackInit(int track) const {
  // Type 1 uses no distances, so every index passes, even one outside the range.
  if (GetSystemType() == 1) return 1;
  if (track < 0 || track >= GetNumberOfTracks()) return 0;
  return m_aTracks[track].StaffDelta() != 0xFFFF;
}

void MCSystem::AddStaff(int index, int count, int visible) {
  if (count <= 0) return;
  MCLayout::TRACK_INFO info;
  info.Set(1, 30, 1, visible & 1);
  const int n = GetNumberOfTracks();
  m_aTracks.InsertAt(std::clamp(index, 0, n), info, count);
}

void MCSystem::RemoveStaff(int index) {
  if (index < 0 || index >= GetNumberOfTracks()) return;
  // The staff below inherits the removed delta and so moves up into the freed place: deltas 0,
  // 500, 700 without track 1 become 0, 500. A new first staff gets 0. Unset deltas are neither
  // passed on nor overwritten.
  if (GetSystemType() != 1 && index + 1 < GetNumberOfTracks()) {
    MCLayout::TRACK_INFO& next = m_aTracks[index + 1];
    const UINT removed = m_aTracks[index].StaffDelta();
    if (index == 0) {
      if (next.StaffDelta() != 0xFFFF) next.SetStaffDelta(0);
    } else if (next.StaffDelta() != 0xFFFF && removed != 0xFFFF) {
      next.SetStaffDelta(removed);
    }
  }
  m_aTracks.RemoveAt(index);
}

// Computes the new index for every track. The order may name only the first tracks; the rest fill
// the lowest free places in turn: for n = 4 and order 2, 0 the targets are 2, 0, 1, 3. Indices out
// of range or used twice are refused, and target may then be partly filled.
int MCSystem::OrderTargets(CUIntArray& order, int n, CArray<int, int>& target) {
  const int k = (int)order.GetSize();
  if (k > n) return 0;
  CArray<int, int> taken;
  taken.SetSize(n);
  for (int i = 0; i < n; ++i) taken[i] = 0;
  target.SetSize(n);
  for (int i = 0; i < k; ++i) {
    if (order[i] >= (UINT)n || taken[order[i]]) return 0;
    taken[order[i]] = 1;
    target[i] = (int)order[i];
  }
  int free = 0;
  for (int i = k; i < n; ++i) {
    while (taken[free]) ++free;
    taken[free] = 1;
    target[i] = free;
  }
  return 1;
}

int MCSystem::OrderStaves(CUIntArray& order) {
  const int n = GetNumberOfTracks();
  CArray<int, int> target;
  if (!OrderTargets(order, n, target)) return 0;
  CArray<MCLayout::TRACK_INFO, MCLayout::TRACK_INFO&> old;
  // The moves overwrite tracks that are still to be read, so they work from a copy. A refused
  // order returns before anything has changed.
  old.Copy(m_aTracks);
  for (int i = 0; i < n; ++i) m_aTracks[target[i]] = old[i];
  return 1;
}

void MCSystem::SetField(int track, int word, int bit, int width, BYTE v) {
  // Track -1 writes the field on every track; other indices out of range are ignored.
  if (track == -1) {
    for (int i = 0; i < GetNumberOfTracks(); ++i) m_aTracks[i].Set(word, bit, width, v);
  } else if (track >= 0 && track < GetNumberOfTracks()) {
    m_aTracks[track].Set(word, bit, width, v);
  }
}

BYTE MCSystem::GetField(int track, int word, int bit, int width) const {
  return track >= 0 && track < GetNumberOfTracks() ? (BYTE)m_aTracks[track].Get(word, bit, width) : 0;
}

// ---- staff offsets --------------------------------------------------------

int MCSystem::GetStaffOffset(int track) const {
  if (track < 0 || track >= GetNumberOfTracks()) return 0;
  // The delta of staff i spans the staff above it, so it counts only if that one is visible. With
  // deltas 0, 500, 700 and track 1 hidden, track 2 lies at 500, in the place of the hidden staff.
  int offset = (int)m_aTracks[0].StaffDelta();
  for (int i = 1; i <= track; ++i)
    if (m_aTracks[i - 1].Visible()) offset += (int)m_aTracks[i].StaffDelta();
  return offset;
}

// Stops at 0xFFFE, because 0xFFFF would mark the track as unset.
UINT MCSystem::Saturated(long long delta) { return (UINT)std::clamp<long long>(delta, 0, 0xFFFE); }

void MCSystem::SetStaffOffset(int track, UINT offset) {
  if (GetSystemType() == 1 || track < 0 || track >= GetNumberOfTracks()) return;
  // An offset above that of the previous staff gives a negative difference, which is stored as 0.
  const long long delta = track == 0 ? (long long)offset : (long long)offset - GetStaffOffset(track - 1);
  m_aTracks[track].SetStaffDelta(Saturated(delta));
}

void MCSystem::SetStaffDelta(int track, UINT delta) {
  const int n = GetNumberOfTracks();
  if (GetSystemType() == 1 || track < 0 || track >= n) return;
  if (track == 0) {
    m_aTracks[0].SetStaffDelta(0);
    if (n > 1) m_aTracks[1].SetStaffDelta(delta & 0xFFFF);
  } else if (track < n - 1) {
    // The given delta is the distance to the next staff, so it is stored there, while this track
    // takes over the next one's old delta. For 0, unset, 500 and a delta of 400 on track 1 the
    // result is 0, 500, 400: the total grows by 400.
    m_aTracks[track].SetStaffDelta(m_aTracks[track + 1].StaffDelta());
    m_aTracks[track + 1].SetStaffDelta(delta & 0xFFFF);
  } else {
    m_aTracks[track].SetStaffDelta(delta & 0xFFFF);
  }
}

// The normal size, not the one last selected: systems are also laid out by
// the zoom worker while the interface thread draws cue and grace notes.
int MCSystem::NoteheadHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(0); }

int MCSystem::StaffHeight(ECMeasure* measure) const {
  return measure && s_pfnStaffHeight ? s_pfnStaffHeight(measure) : -1;
}

void MCSystem::UpdateStaffOffsets(ECConductorStaff* staff) {
  if (GetSystemType() == 1 || !staff) return;
  const int g = NoteheadHeight();
  long long delta = 0;
  for (int i = 0; i < GetNumberOfTracks(); ++i) {
    // Each staff stores the height of the one above it, ledger space included, and the first
    // stores 0. If a height is unknown, the previous value is used again. Hidden staves are
    // measured too, as GetStaffOffset leaves them out when reading.
    m_aTracks[i].SetStaffDelta(Saturated(delta));
    // Measure index 0 is the conductor's, so track i is found at i + 1.
    const int h = StaffHeight(staff->GetMeasure(i + 1, 1));
    if (h >= 0) delta = h + (long long)g * (m_aTracks[i].LedgersAbove() + m_aTracks[i].LedgersBelow());
  }
}

int MCSystem::UpdateSystemSize(ECConductorStaff* staff) {
  if (GetSystemType() == 1) return 1;
  // The time selects the measure to be measured, so a system without one cannot be sized.
  if (!staff || m_time == MCTime::TimeNull()) return 0;
  auto* conductor = dynamic_cast<ECConductorMeasure*>(staff->GetMeasure(0, m_time, 0, 1));
  if (!conductor) return 0;
  const int g = NoteheadHeight();
  long long total = 0;
  for (int i = 0; i < GetNumberOfTracks(); ++i) {
    if (!m_aTracks[i].Visible()) continue;
    const int h = StaffHeight(conductor->GetMeasureOnTrack(i + 1));
    if (h < 0) continue;
    total += h + (long long)g * (m_aTracks[i].LedgersAbove() + m_aTracks[i].LedgersBelow());
  }
  // The height is stored as a negative number, and the sum is capped to fit an int.
  m_size.cy = (int)-std::min<long long>(total, 0x7FFFFFFF);
  return 1;
}

void MCSystem::InitTracks(ECConductorStaff* staff, MCLayout::TRACK_INFO& info) {
  if (GetSystemType() == 1 || !staff) return;
  const int g = NoteheadHeight();
  const long long room = (long long)g * (info.LedgersAbove() + info.LedgersBelow());
  const int n = GetNumberOfTracks();
  // Runs from the bottom up, because an unset track takes over the delta of the track below, which
  // must be settled by then. Three unset tracks each end up with the height of the staff above
  // plus room, and the first with 0.
  for (int i = n - 1; i >= 0; --i) {
    MCLayout::TRACK_INFO& t = m_aTracks[i];
    if (t.StaffDelta() != 0xFFFF) continue;
    const int h = StaffHeight(staff->GetMeasure(i + 1, 1));
    // A track without a known height stays unset, so a later call can still fill it in.
    if (h < 0) continue;
    const UINT a = Saturated(h + room);
    if (i == 0) {
      t.SetStaffDelta(0);
      if (n > 1) m_aTracks[1].SetStaffDelta(a);
    } else if (i < n - 1) {
      t.SetStaffDelta(m_aTracks[i + 1].StaffDelta());
      m_aTracks[i + 1].SetStaffDelta(a);
    } else {
      // The last track has none below to take a delta from, so it measures the staff above it;
      // index i is that staff, as measures count from 1.
      const int above = StaffHeight(staff->GetMeasure(i, 1));
      if (above < 0) continue;
      t.SetStaffDelta(Saturated(above + room));
    }
    t.Set(0, 16, 7, info.AboveDelta());
    t.Set(0, 23, 7, info.BelowDelta());
    t.Set(1, 18, 6, info.LyricAbove());
    t.Set(1, 24, 6, info.LyricBelow());
    t.Set(1, 0, 6, info.LedgersAbove());
    t.Set(1, 6, 6, info.LedgersBelow());
    t.Set(1, 12, 6, info.LedgersBetween());
  }
}

int MCSystem::UpdateMeasures(CTypedPtrList<MCEventList, ECBase*>& list) {
  if (!s_pfnMeasureLedgers) return 0;
  int changed = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* conductor = dynamic_cast<ECConductorMeasure*>(list.GetNext(pos));
    if (!conductor) continue;
    const int n = (int)conductor->GetMeasures().GetSize();
    for (int i = 1; i < n; ++i) {
      // Measures count from 1 and tracks from 0, hence i - 1. Measures beyond the known tracks are
      // skipped.
      const MCLayout::TRACK_INFO* t = GetTrackInfo(i - 1);
      ECMeasure* measure = conductor->GetMeasureOnTrack(i);
      if (!t || !measure) continue;
      if (s_pfnMeasureLedgers(measure, t->LedgersAbove(), t->LedgersBelow(), t->LedgersBetween(), 0) == 1) changed = 1;
    }
  }
  return changed;
}

// ---- archive --------------------------------------------------------------

void MCSystem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_aTracks.GetSize());
    for (int i = 0; i < GetNumberOfTracks(); ++i) ar << m_aTracks[i].w[0] << m_aTracks[i].w[1] << m_aTracks[i].w[2];
    // m_time is not stored, so loading leaves it as it was.
    ar << (LONG)m_size.cx << (LONG)m_size.cy << (LONG)m_pt.x << (LONG)m_pt.y << m_byFlags << (WORD)m_nMeasures;
    return;
  }
  const DWORD_PTR n = ar.ReadCount();
  // Each track takes three DWORDs, 12 bytes; the count is checked against that before memory is
  // set aside.
  ar.CheckCount(n, 12);
  const bool old = ECPerformance::GetActiveVersion() < 4;
  m_aTracks.SetSize((INT_PTR)n);
  for (DWORD_PTR i = 0; i < n; ++i) {
    DWORD w[3];
    ar >> w[0] >> w[1] >> w[2];
    MCLayout::TRACK_INFO& t = m_aTracks[(INT_PTR)i];
    if (!old) {
      t.w[0] = w[0], t.w[1] = w[1], t.w[2] = w[2];
      continue;
    }
    // The old record: ledger counts had 7 bits; above 63 they keep the most
    // the 6-bit fields hold.
    auto ledger = [](DWORD v) { return (UINT)(v < 64 ? v : 63); };
    // Clearing first matters, because the old record has no source for the lyric space above,
    // which thus stays 0.
    t.w[0] = 0, t.w[1] = 0, t.w[2] = w[2];
    t.SetStaffDelta(w[0] & 0xFFFF);
    t.Set(0, 16, 7, (w[0] >> 23) & 0x7F);
    t.Set(0, 23, 7, w[1] & 0x7F);
    // A count of 70 in the old 7-bit field becomes 63; simply cutting it to 6 bits would leave 6.
    t.Set(1, 0, 6, ledger((w[1] >> 7) & 0x7F));
    t.Set(1, 6, 6, ledger((w[1] >> 14) & 0x7F));
    t.Set(1, 12, 6, ledger((w[1] >> 21) & 0x7F));
    t.Set(1, 24, 6, ((w[0] >> 16) & 0x7F) & 0x3F);
    t.Set(1, 30, 1, (w[1] >> 28) & 1);
  }
  LONG cx, cy, x, y;
  WORD measures;
  // This closing part is the same for old and new records, so it is read after either kind of
  // track data.
  ar >> cx >> cy >> x >> y >> m_byFlags >> measures;
  m_size = CSize(cx, cy);
  m_pt = CPoint(x, y);
  m_nMeasures = (short)measures;
}
