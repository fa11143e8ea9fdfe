// The automatic notation's range record, as far as the paginator reads and
// sets it: the edited span, the paginate range and style, the range bits,
// the span to repaint, the track lists and the edit flags. A stand-in with
// exactly these operations until the automatic notation is built.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/types.h"

class CNotateInfo {
 public:
  struct StaffInfo {
    int track = -1;  // -1 ends a list
    MCTime time[4];
  };
  enum { kMaxTracks = 64 };

  CNotateInfo() {
    m_tracks[0].track = -1;
    m_recordTracks[0].track = -1;
  }

  MCTime& GetMeasureStart() { return m_measureStart; }
  MCTime& GetMeasureEnd() { return m_measureEnd; }
  void SetMeasureStart(const MCTime& t) { m_measureStart = t; }
  void SetMeasureEnd(const MCTime& t) { m_measureEnd = t; }

  BYTE GetPaginateRange() const { return m_paginateRange; }
  BYTE GetNotateRange() const { return m_notateRange; }
  BYTE GetRange() const { return m_range; }
  WORD GetPaginateStyle() const { return m_style; }
  // 15 also adds the style bits of a plain edit (refit, braces, pages).
  void SetPaginateRange(BYTE range) {
    m_paginateRange = range;
    if (range == 15) SetPaginateStyle(0x0001 | 0x0010 | 0x0020);
  }
  void SetNotateRange(BYTE range) { m_notateRange = range; }
  void SetPaginateStyle(WORD bits) { m_style = (WORD)(m_style | bits); }
  void SetRange(BYTE bits) { m_range = m_visible ? (BYTE)(m_range | bits) : (BYTE)1; }

  MCTime& GetPaginateStart() { return m_paginateStart; }
  MCTime& GetPaginateEnd() { return m_paginateEnd; }
  // Keeps the earlier time; a null stored time takes the given one.
  void SetPaginateStart(const MCTime& t) {
    if (m_paginateStart == MCTime::TimeNull() || t < m_paginateStart) m_paginateStart = t;
  }
  // Keeps the later time.
  void SetPaginateEnd(const MCTime& t) {
    if (m_paginateEnd == MCTime::TimeNull() || m_paginateEnd < t) m_paginateEnd = t;
  }

  StaffInfo* GetTracks() { return m_tracks; }
  StaffInfo* GetRecordTracks() { return m_recordTracks; }

  int IsAutoNotating() const { return m_autoNotating; }
  void SetAutoNotating(int on) { m_autoNotating = on ? 1 : 0; }
  int IsPaginating() const { return m_paginating; }
  void SetPaginating(int on) { m_paginating = on ? 1 : 0; }
  int IsRealTimeRecording() const { return m_realTime; }
  void SetRealTimeRecording(int on) { m_realTime = on ? 1 : 0; }
  int IsRecording() const { return m_recording; }
  void SetRecording(int on) { m_recording = on ? 1 : 0; }
  int IsUpdateNumbers() const { return m_updateNumbers; }
  void SetUpdateNumbers(int on) { m_updateNumbers = on ? 1 : 0; }
  int IsMergeTrack() const { return m_mergeTrack; }
  int IsAddTrack() const { return m_addTrack; }
  // Whether the view's window is shown (the view keeps it).
  void SetVisible(int on) { m_visible = on ? 1 : 0; }

  // The notate range becomes 7 and the edit is forgotten; while the window is
  // shown the paginate range becomes 4 and the repaint span, style, range
  // and the paginating and numbering flags are cleared.
  void Reset() {
    m_notateRange = 7;
    m_measureStart = m_measureEnd = MCTime::TimeNull();
    m_tracks[0].track = -1;
    m_recordTracks[0].track = -1;
    m_mergeTrack = m_addTrack = 0;
    if (!m_visible) return;
    m_paginateRange = 4;
    m_paginateStart = m_paginateEnd = MCTime::TimeNull();
    m_paginating = m_updateNumbers = 0;
    m_style = 0;
    m_range = 0;
  }

 private:
  MCTime m_measureStart = MCTime::TimeNull();
  MCTime m_measureEnd = MCTime::TimeNull();
  MCTime m_paginateStart = MCTime::TimeNull();
  MCTime m_paginateEnd = MCTime::TimeNull();
  StaffInfo m_tracks[kMaxTracks];
  StaffInfo m_recordTracks[kMaxTracks];
  BYTE m_paginateRange = 0;
  BYTE m_notateRange = 7;
  BYTE m_range = 0;
  WORD m_style = 0;
  int m_autoNotating = 0, m_paginating = 0, m_realTime = 0, m_recording = 0;
  int m_updateNumbers = 0, m_mergeTrack = 0, m_addTrack = 0, m_visible = 1;
};
