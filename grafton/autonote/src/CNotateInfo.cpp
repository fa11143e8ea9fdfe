/*
 * Keeps the record of what must be notated and paginated again: the touched tracks with their time
 * spans, verses per track, the ranges and the state flags. Spans enter through AddTrack or
 * AddRecordTrack and are merged by _AddTrack into one entry per track. For edits the time getters
 * compute their answer from the track list when asked; otherwise they mostly return the stored
 * time. The normal and the recorded list have separate counts, and a list and its count must
 * change together. The resets differ in which flags and lists they leave standing.
 */
#include "grafton/CNotateInfo.h"

#include "platform/exceptions.h"

namespace {

// The style bits and paginate range of the preset codes; range 0: no preset.
struct Preset {
  WORD style;
  BYTE range;
};

// A code outside the table gives range 0, which SetPaginateRange reads as "store the code itself".
// Code 8 gives range 15 with its style bits, code 4 gives no preset.
Preset PresetOf(unsigned char code) {
  switch (code) {
    case 3: return {0x0001 | 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x1000, 3};
    case 5:
    case 6: return {0x0001 | 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x0400 | 0x0800 | 0x1000, 15};
    case 8: return {0x0002 | 0x0020 | 0x0040 | 0x0400, 15};
    case 9: return {0x0001 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0200 | 0x0400 | 0x1000, 15};
    case 10: return {0x0004 | 0x0010 | 0x0020 | 0x0080 | 0x0200, 15};
    case 11: return {0x0004 | 0x0020 | 0x0040 | 0x1000 | 0x2000, 15};
    case 12: return {0x0004 | 0x0020 | 0x0040 | 0x0200 | 0x0800 | 0x1000 | 0x4000, 15};
    default: return {0, 0};
  }
}

// The used entries lie at the front: the scan ends at the first free one.
template <class Field, class Better>
MCTime Scan(CNotateInfo::StaffInfoArray& tracks, const MCTime& from, Field field, Better better) {
  // With no used entry the start value comes back unchanged: TimeMax from Earliest, TimeNull from
  // Latest. Callers see those values when the list is empty.
  MCTime result = from;
  for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i)
    if (better(tracks[i].*field, result)) result = tracks[i].*field;
  return result;
}

MCTime Earliest(CNotateInfo::StaffInfoArray& tracks, MCTime CNotateInfo::StaffInfo::*field) {
  return Scan(tracks, MCTime::TimeMax(), field, [](const MCTime& a, const MCTime& b) { return a < b; });
}

MCTime Latest(CNotateInfo::StaffInfoArray& tracks, MCTime CNotateInfo::StaffInfo::*field) {
  return Scan(tracks, MCTime::TimeNull(), field, [](const MCTime& a, const MCTime& b) { return a > b; });
}

// Merges a span into the entry, each field on its own. TimeNull means not set yet, so a field
// holding it takes the new time without comparing. An entry of 256 to 512 ticks widened by 384 to
// 768 becomes 256 to 768.
void Widen(CNotateInfo::StaffInfo& entry, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
           const MCTime& measureEnd) {
  auto early = [](MCTime& field, const MCTime& t) {
    if (field == MCTime::TimeNull() || t < field) field = t;
  };
  auto late = [](MCTime& field, const MCTime& t) {
    if (field == MCTime::TimeNull() || t > field) field = t;
  };
  early(entry.timeStart, timeStart);
  late(entry.timeEnd, timeEnd);
  early(entry.measureStart, measureStart);
  late(entry.measureEnd, measureEnd);
}

}  // namespace

CNotateInfo::CNotateInfo() = default;
CNotateInfo::~CNotateInfo() = default;

void CNotateInfo::KeepEarliest(MCTime& field, const MCTime& t) {
  if (field == MCTime::TimeNull() || field > t) field = t;
}

void CNotateInfo::KeepLatest(MCTime& field, const MCTime& t) {
  if (field == MCTime::TimeNull() || field < t) field = t;
}

// Added measures win over later, narrower requests. Only ClearNotation, which writes the field
// directly, gets out of that state.
void CNotateInfo::SetNotateRange(unsigned char range) {
  if (m_notateRange != kNotateAddedMeasures) m_notateRange = range;
}

void CNotateInfo::SetPaginateRange(unsigned char code) {
  // Without a window the range drops to 0, but the style keeps its last value.
  if (!IsWindowVisible()) {
    m_paginateRange = 0;
    return;
  }
  const Preset preset = PresetOf(code);
  // A preset replaces whatever range was set. A plain code gives way to a range of 1 or 3: at
  // range 3, code 4 changes nothing, while code 8 sets range 15.
  if (preset.range) {
    SetPaginateStyle(preset.style);
    m_paginateRange = preset.range;
  } else if (m_paginateRange != 1 && m_paginateRange != 3) {
    m_paginateRange = code;
  }
}

// Bits add up while the window is visible. Without one, earlier bits are dropped and the value is
// exactly 1.
void CNotateInfo::SetRange(unsigned char bits) { m_range = IsWindowVisible() ? (BYTE)(m_range | bits) : (BYTE)1; }

// The start is computed for added tracks too, while the other three getters compute for edits
// only. The result overwrites the stored time, and the returned reference follows later changes.
const MCTime& CNotateInfo::GetTimeStart() {
  if (m_notateRange == kNotateAddedTracks || m_notateRange == kNotateEdits)
    m_timeStart = Earliest(m_tracks, &StaffInfo::timeStart);
  return m_timeStart;
}

const MCTime& CNotateInfo::GetTimeEnd() {
  if (m_notateRange == kNotateEdits) m_timeEnd = Latest(m_tracks, &StaffInfo::timeEnd);
  return m_timeEnd;
}

const MCTime& CNotateInfo::GetMeasureStart() {
  if (m_notateRange == kNotateEdits) m_measureStart = Earliest(m_tracks, &StaffInfo::measureStart);
  return m_measureStart;
}

const MCTime& CNotateInfo::GetMeasureEnd() {
  if (m_notateRange == kNotateEdits) m_measureEnd = Latest(m_tracks, &StaffInfo::measureEnd);
  return m_measureEnd;
}

// The list and the count passed in must belong together, with the count no larger than the array.
void CNotateInfo::_AddTrack(int track, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
                            const MCTime& measureEnd, StaffInfoArray& tracks, int* count) {
  // The used entries are the first *count ones: the track's entry is among
  // them, or the entry at *count is the first free one.
  INT_PTR at = 0;
  while (at < *count && tracks[at].track != track) ++at;
  if (at == *count) {
    // Grows five entries at a time: the first track makes the size 5, the sixth (at == 5) makes it
    // 10. The spare entries are not counted as used.
    if (at >= tracks.GetSize()) tracks.SetSize(at + 5);
    tracks[at].track = track;
    ++*count;
  }
  Widen(tracks[at], timeStart, timeEnd, measureStart, measureEnd);
  // The span also goes to the times of the whole record, even when the entry is in the recorded
  // list.
  SetTimeStart(timeStart);
  SetTimeEnd(timeEnd);
  SetMeasureStart(measureStart);
  SetMeasureEnd(measureEnd);
}

void CNotateInfo::AddTrack(int track, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
                           const MCTime& measureEnd) {
  _AddTrack(track, timeStart, timeEnd, measureStart, measureEnd, m_tracks, &m_trackCount);
  if (IsAddTrack()) _AddTrack(track, timeStart, timeEnd, measureStart, measureEnd, m_recordTracks, &m_recordTrackCount);
}

// The end of a recording is not known yet, so both ends are TimeMax and later calls can only move
// the starts back.
void CNotateInfo::AddRecordTrack(int track, const MCTime& time) {
  _AddTrack(track, time, MCTime::TimeMax(), time, MCTime::TimeMax(), m_recordTracks, &m_recordTrackCount);
}

// One entry per track is the rule, so the first match is enough. RemoveAt closes the gap and keeps
// the used entries at the front, as Scan needs. The recorded list and the stored times stay as
// they are.
void CNotateInfo::RemoveTrack(int track) {
  for (int i = 0; i < m_trackCount; ++i)
    if (m_tracks[i].track == track) {
      m_tracks.RemoveAt(i);
      --m_trackCount;  // the count follows the used entries
      return;
    }
}

// Replaces the track list instead of merging into it. The count must be copied before it is set to
// 0.
void CNotateInfo::CopyRecordTracks() {
  m_tracks.Copy(m_recordTracks);
  m_trackCount = m_recordTrackCount;
  m_recordTracks.RemoveAll();
  m_recordTrackCount = 0;
}

// Notes the verse under its track and deletes nothing itself. A verse already listed is not added
// twice, and one that finds its track's list full is dropped without a report.
void CNotateInfo::RemoveLyric(int track, int verse) {
  const unsigned char v = (unsigned char)verse;
  for (int i = 0; i < m_verseTracks.GetSize(); ++i) {
    VERSE_TRACK& entry = m_verseTracks[i];
    if (entry.track != track) continue;
    for (int k = 0; k < entry.verses.GetSize(); ++k)
      if (entry.verses[k] == v) return;
    if (entry.verses.GetSize() < entry.verses.kMaxSize) entry.verses.Add(v);
    return;
  }
  if (m_verseTracks.GetSize() >= m_verseTracks.kMaxSize) return;  // full: refused
  VERSE_TRACK entry;
  entry.track = track;
  entry.verses.Add(v);
  m_verseTracks.Add(entry);
}

void CNotateInfo::ClearNotation() {
  // Written directly, because SetNotateRange would hold on to kNotateAddedMeasures.
  m_notateRange = kNotateNothing;
  m_timeStart = m_timeEnd = m_measureStart = m_measureEnd = MCTime::TimeNull();
  m_tracks.RemoveAll();
  m_trackCount = 0;
  m_verseTracks.RemoveAll();
}

// Also clears kAddTrack, which ResetNotationInfo keeps. The recording flags and recorded tracks
// survive until ResetRecordInfo, and without a window the pagination state survives as well.
void CNotateInfo::Reset() {
  ClearNotation();
  m_flags = (WORD)(m_flags & ~(kAutoNotating | kCopyTrack | kMergeTrack | kTransposeTrack | kAddTrack | kRemoveLyric));
  if (IsWindowVisible()) {
    // Being neither 1 nor 3, this value lets the next SetPaginateRange call store any code.
    m_paginateRange = 4;
    m_paginateStart = m_paginateEnd = MCTime::TimeNull();
    m_flags = (WORD)(m_flags & ~(kPaginating | kUpdateNumbers));
    m_paginateStyle = 0;
    m_range = 0;
  }
}

void CNotateInfo::ResetNotationInfo() {
  ClearNotation();
  m_flags = (WORD)(m_flags & ~(kAutoNotating | kCopyTrack | kMergeTrack | kTransposeTrack | kRemoveLyric));
}

void CNotateInfo::ResetRecordInfo() {
  m_recordTracks.RemoveAll();
  m_recordTrackCount = 0;
  m_flags = (WORD)(m_flags & ~(kRealTimeRecording | kStepRecording));
}
