// CNotateInfo: the notation state of one notation view, what the automatic
// notation must notate and the paginator must re-paginate after a batch, a
// recording or a file load, with the flags that say whether notation or
// pagination is running and whether a recording is under way.
//
// Times are score times; MCTime::TimeNull() means "not set" and is the lowest
// time, so a start keeps the earliest and an end the latest value given.
// Track entries: the used ones always lie at the front of their array, the
// rest are free (track -1), and the count equals the number of used ones, so
// a walk from the first entry to the first free one meets every track.
#pragma once

#include "grafton/MCByteSizedArray.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/types.h"

class CNotateInfo {
 public:
  // Flag bits.
  enum : WORD {
    kAutoNotating = 0x0001,
    kPaginating = 0x0002,
    kRealTimeRecording = 0x0004,
    kStepRecording = 0x0008,
    kCopyTrack = 0x0010,
    kMergeTrack = 0x0020,
    kUpdateNumbers = 0x0040,
    kTransposeTrack = 0x0080,
    kWindowVisible = 0x0100,
    kDelayNotate = 0x0200,
    kRemoveLyric = 0x0400,
    kAddTrack = 0x0800,
  };
  // Notate range codes.
  enum : BYTE {
    kNotateAll = 0,
    kNotateTranspose = 1,
    kNotateRemovedMeasures = 2,
    kNotateAddedMeasures = 3,
    kNotateAddedTracks = 4,
    kNotateEditedTracks = 5,
    kNotateEdits = 6,
    kNotateNothing = 7,
  };

  // The pending span of one track; track -1 marks a free entry.
  struct StaffInfo {
    int track = -1;
    MCTime timeStart = MCTime::TimeNull();
    MCTime timeEnd = MCTime::TimeNull();
    MCTime measureStart = MCTime::TimeNull();
    MCTime measureEnd = MCTime::TimeNull();
  };
  // The lyric verses removed on one track.
  struct VERSE_TRACK {
    int track = 0;
    MCByteSizedArray<unsigned char, unsigned char> verses;
  };
  typedef CArray<StaffInfo, StaffInfo&> StaffInfoArray;
  typedef MCByteSizedArray<VERSE_TRACK, VERSE_TRACK&> VerseTrackArray;

  // Nothing to notate (range 7), paginate range 4, every flag clear: the
  // window counts as hidden until SetWindowVisible(1).
  CNotateInfo();
  virtual ~CNotateInfo();
  CNotateInfo(const CNotateInfo&) = delete;
  CNotateInfo& operator=(const CNotateInfo&) = delete;

  // Plain flags; each setter keeps the lowest bit of its argument.
  int IsAutoNotating() const { return Flag(kAutoNotating); }
  void SetAutoNotating(int on) { SetFlag(kAutoNotating, on); }
  int IsPaginating() const { return Flag(kPaginating); }
  void SetPaginating(int on) { SetFlag(kPaginating, on); }
  void SetRealTimeRecording(int on) { SetFlag(kRealTimeRecording, on); }
  int IsStepRecording() const { return Flag(kStepRecording); }
  void SetStepRecording(int on) { SetFlag(kStepRecording, on); }
  int IsUpdateNumbers() const { return Flag(kUpdateNumbers); }
  void SetUpdateNumbers(int on) { SetFlag(kUpdateNumbers, on); }
  int IsAddTrack() const { return Flag(kAddTrack); }
  void SetAddTrack(int on) { SetFlag(kAddTrack, on); }
  int IsWindowVisible() const { return Flag(kWindowVisible); }
  void SetWindowVisible(int on) { SetFlag(kWindowVisible, on); }
  int IsDelayNotate() const { return Flag(kDelayNotate); }
  void SetDelayNotate(int on) { SetFlag(kDelayNotate, on); }
  int IsRemoveLyric() const { return Flag(kRemoveLyric); }
  void SetRemoveLyric(int on) { SetFlag(kRemoveLyric, on); }
  // Copy, merge and transpose each clear the add-track flag.
  int IsCopyTrack() const { return Flag(kCopyTrack); }
  void SetCopyTrack(int on) { SetEditFlag(kCopyTrack, on); }
  int IsMergeTrack() const { return Flag(kMergeTrack); }
  void SetMergeTrack(int on) { SetEditFlag(kMergeTrack, on); }
  int IsTransposeTrack() const { return Flag(kTransposeTrack); }
  void SetTransposeTrack(int on) { SetEditFlag(kTransposeTrack, on); }
  // Real time only while not step recording.
  int IsRealTimeRecording() const { return Flag(kRealTimeRecording) && !Flag(kStepRecording); }
  int IsRecording() const { return (m_flags & (kRealTimeRecording | kStepRecording)) ? 1 : 0; }

  BYTE GetNotateRange() const { return m_notateRange; }
  // Range 3 (added measures, meter changes) stays until Reset.
  void SetNotateRange(unsigned char range);
  BYTE GetPaginateRange() const { return m_paginateRange; }
  // Hidden window: 0. Codes 3, 5, 6 and 8 to 12 add their style bits and
  // store 3 or 15; any other code is stored unless the range is 1 or 3.
  void SetPaginateRange(unsigned char code);
  WORD GetPaginateStyle() const { return m_paginateStyle; }
  void SetPaginateStyle(unsigned short bits) { m_paginateStyle = (WORD)(m_paginateStyle | bits); }
  BYTE GetRange() const { return m_range; }
  // Visible window: ORs the bits in; hidden: the range becomes 1.
  void SetRange(unsigned char bits);

  // Starts keep the earliest time, ends the latest.
  void SetTimeStart(const MCTime& t) { KeepEarliest(m_timeStart, t); }
  void SetTimeEnd(const MCTime& t) { KeepLatest(m_timeEnd, t); }
  void SetMeasureStart(const MCTime& t) { KeepEarliest(m_measureStart, t); }
  void SetMeasureEnd(const MCTime& t) { KeepLatest(m_measureEnd, t); }
  void SetPaginateStart(const MCTime& t) { KeepEarliest(m_paginateStart, t); }
  void SetPaginateEnd(const MCTime& t) { KeepLatest(m_paginateEnd, t); }
  // Under notate range 4 or 6 the start is first taken from the track
  // entries; under 6 the end and the measure span too.
  const MCTime& GetTimeStart();
  const MCTime& GetTimeEnd();
  const MCTime& GetMeasureStart();
  const MCTime& GetMeasureEnd();
  const MCTime& GetPaginateStart() const { return m_paginateStart; }
  const MCTime& GetPaginateEnd() const { return m_paginateEnd; }

  StaffInfoArray& GetTracks() { return m_tracks; }
  StaffInfoArray& GetRecordTracks() { return m_recordTracks; }
  VerseTrackArray& GetLyricVerseTracks() { return m_verseTracks; }

  // Adds or widens the track's entry and widens the record's own times;
  // while adding a track, the record tracks too.
  void AddTrack(int track, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
                const MCTime& measureEnd);
  // A recorded track from the time to the end of the score.
  void AddRecordTrack(int track, const MCTime& time);
  // Drops the track's entry; the later ones move down.
  void RemoveTrack(int track);
  // The record tracks become the tracks; the record tracks are emptied.
  void CopyRecordTracks();
  // Records a removed verse once per track. A track or verse beyond what the
  // list can hold (1023 entries) is refused and the record stays as it was.
  void RemoveLyric(int track, int verse);

  // After a batch: nothing to notate, no tracks, the edit flags clear, and
  // while the window is shown the pagination request cleared too.
  void Reset();
  // The notation half of Reset; the add-track flag and the pagination stay.
  void ResetNotationInfo();
  // No record tracks, not recording.
  void ResetRecordInfo();

 protected:
  void _AddTrack(int track, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
                 const MCTime& measureEnd, StaffInfoArray& tracks, int* count);

 private:
  int Flag(WORD bit) const { return (m_flags & bit) ? 1 : 0; }
  void SetFlag(WORD bit, int on) { m_flags = (WORD)((on & 1) ? (m_flags | bit) : (m_flags & ~bit)); }
  void SetEditFlag(WORD bit, int on) {
    SetFlag(bit, on);
    SetFlag(kAddTrack, 0);
  }
  static void KeepEarliest(MCTime& field, const MCTime& t);
  static void KeepLatest(MCTime& field, const MCTime& t);
  void ClearNotation();

  WORD m_flags = 0;
  StaffInfoArray m_tracks;
  int m_trackCount = 0;
  MCTime m_timeStart = MCTime::TimeNull();
  MCTime m_timeEnd = MCTime::TimeNull();
  MCTime m_measureStart = MCTime::TimeNull();
  MCTime m_measureEnd = MCTime::TimeNull();
  MCTime m_paginateStart = MCTime::TimeNull();
  MCTime m_paginateEnd = MCTime::TimeNull();
  StaffInfoArray m_recordTracks;
  int m_recordTrackCount = 0;
  BYTE m_notateRange = kNotateNothing;
  BYTE m_paginateRange = 4;
  WORD m_paginateStyle = 0;
  BYTE m_range = 0;
  VerseTrackArray m_verseTracks;
};
