// The notation state record: ranges and their presets, the hidden window,
// track entries (with the walk that the notation runs over them), flags,
// the resets and the verse list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grafton/CNotateInfo.h"

namespace notate_info_test {

namespace {

typedef CNotateInfo::StaffInfoArray Tracks;

// The tracks a notation walk meets: from the first entry to the first free one.
std::vector<int> Walk(Tracks& tracks) {
  std::vector<int> met;
  // The size test has to come before the entry is read: an array whose entries are all used has no
  // -1 behind them, and the walk then ends on the bound. A -1 in the middle would end it early, so
  // a gap among the entries shows up here as missing tracks.
  for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i) met.push_back(tracks[i].track);
  return met;
}

MCTime T(float quarters) { return MCTime(quarters); }

// Returns the record it was given, so that the first setter can be chained to the call. Visibility
// has to be set before the ranges are: while hidden, the record stores 0 for a paginate range and
// 1 for a range, whatever was asked.
CNotateInfo* Visible(CNotateInfo& info) {
  info.SetWindowVisible(1);
  return &info;
}

TEST(NotateInfo, RequestsAccumulateAsTheyShould) {
  struct Case {
    const char* name;
    std::function<void(CNotateInfo&)> act;
    std::function<void(CNotateInfo&)> check;
  };
  // Each case pairs the calls made on a new record with what the record must then hold.
  const Case cases[] = {
      {"a new record", [](CNotateInfo&) {},
       [](CNotateInfo& i) {
         EXPECT_EQ(7, i.GetNotateRange());
         EXPECT_EQ(4, i.GetPaginateRange());
         EXPECT_EQ(0, i.GetPaginateStyle());
         EXPECT_TRUE(i.GetTimeStart() == MCTime::TimeNull());
         EXPECT_EQ(0, i.IsWindowVisible());
       }},
      {"notate range 3 sticks",
       [](CNotateInfo& i) {
         // Neither the higher 6 nor the lower 0 that follow may replace the 3.
         i.SetNotateRange(3);
         i.SetNotateRange(6);
         i.SetNotateRange(0);
       },
       [](CNotateInfo& i) { EXPECT_EQ(3, i.GetNotateRange()); }},
      {"hidden window",
       [](CNotateInfo& i) {
         // The window is never made visible here, and a new record counts as hidden. So 15 and 5
         // both end as paginate range 0, 16 is reduced to range 1, and 5, a preset that sets style
         // bits in a visible record, sets none.
         i.SetPaginateRange(15);
         i.SetRange(16);
         i.SetPaginateRange(5);
       },
       [](CNotateInfo& i) {
         EXPECT_EQ(0, i.GetPaginateRange());
         EXPECT_EQ(1, i.GetRange());
         EXPECT_EQ(0, i.GetPaginateStyle());
       }},
      {"range bits add up while visible",
       [](CNotateInfo& i) {
         Visible(i)->SetRange(0x10);
         i.SetRange(0x02);
       },
       [](CNotateInfo& i) { EXPECT_EQ(0x12, i.GetRange()); }},
      {"4 after 3 keeps 3",
       [](CNotateInfo& i) {
         Visible(i)->SetPaginateRange(3);
         i.SetPaginateRange(4);
       },
       [](CNotateInfo& i) { EXPECT_EQ(3, i.GetPaginateRange()); }},
      {"1 stays against a plain code",
       [](CNotateInfo& i) {
         // 14 has no preset style, so it cannot displace the 1; compare the next case, where a
         // preset does displace a 3.
         Visible(i)->SetPaginateRange(1);
         i.SetPaginateRange(14);
       },
       [](CNotateInfo& i) { EXPECT_EQ(1, i.GetPaginateRange()); }},
      {"a preset after 3 still sets 15",
       [](CNotateInfo& i) {
         Visible(i)->SetPaginateRange(3);
         i.SetPaginateRange(8);
       },
       [](CNotateInfo& i) {
         EXPECT_EQ(15, i.GetPaginateRange());
         // The union of two presets: 3 gives 0x0001, 0x0010, 0x0020, 0x0080, 0x0100, 0x0200 and
         // 0x1000, and 8 adds 0x0002, 0x0040 and 0x0400 to them (0x0020 is in both). A later
         // preset adds to the style and does not replace it.
         EXPECT_EQ(0x1000 | 0x0200 | 0x0100 | 0x0080 | 0x0020 | 0x0010 | 0x0001 | 0x0002 | 0x0040 | 0x0400,
                   i.GetPaginateStyle());
       }},
      {"the earliest start and the latest end",
       [](CNotateInfo& i) {
         // The extreme value is the second of three, for the start and for the end, so keeping
         // simply the first or the last value would fail.
         i.SetPaginateStart(T(8));
         i.SetPaginateStart(T(4));
         i.SetPaginateStart(T(6));
         i.SetPaginateEnd(T(2));
         i.SetPaginateEnd(T(9));
         i.SetPaginateEnd(T(5));
       },
       [](CNotateInfo& i) {
         EXPECT_EQ(4.0f, i.GetPaginateStart().GetSeconds());
         EXPECT_EQ(9.0f, i.GetPaginateEnd().GetSeconds());
       }},
      {"copy, merge and transpose clear add-track",
       [](CNotateInfo& i) {
         // Add-track is switched on again before each of the three setters. Set only once, it
         // would be cleared by the copy, and the merge and the transpose would prove nothing.
         i.SetAddTrack(1);
         i.SetCopyTrack(1);
         i.SetAddTrack(1);
         i.SetMergeTrack(1);
         i.SetAddTrack(1);
         i.SetTransposeTrack(1);
       },
       [](CNotateInfo& i) {
         EXPECT_EQ(0, i.IsAddTrack());
         EXPECT_EQ(1, i.IsCopyTrack());
         EXPECT_EQ(1, i.IsMergeTrack());
         EXPECT_EQ(1, i.IsTransposeTrack());
       }},
      {"step recording is not real time",
       [](CNotateInfo& i) {
         i.SetRealTimeRecording(1);
         i.SetStepRecording(1);
       },
       [](CNotateInfo& i) {
         EXPECT_EQ(0, i.IsRealTimeRecording());
         EXPECT_EQ(1, i.IsRecording());
       }},
      {"setters keep the lowest bit", [](CNotateInfo& i) { i.SetAutoNotating(2); },
       [](CNotateInfo& i) { EXPECT_EQ(0, i.IsAutoNotating()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, since ranges and styles build on what earlier calls left.
    CNotateInfo info;
    c.act(info);
    c.check(info);
  }
}

// Codes 3, 5, 6 and 8 to 12 are the presets: each sets style bits, and all but 3 store 15 as the
// range in place of the code. The other codes listed are stored as they are and leave the style at
// 0.
TEST(NotateInfo, PresetCodesSetTheirStyleBits) {
  const struct {
    int code;
    WORD style;
    int range;
  } cases[] = {
      {3, 0x0001 | 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x1000, 3},
      {5, 0x0001 | 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x0400 | 0x0800 | 0x1000, 15},
      {6, 0x0001 | 0x0010 | 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x0400 | 0x0800 | 0x1000, 15},
      {8, 0x0002 | 0x0020 | 0x0040 | 0x0400, 15},
      {9, 0x0001 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0200 | 0x0400 | 0x1000, 15},
      {10, 0x0004 | 0x0010 | 0x0020 | 0x0080 | 0x0200, 15},
      {11, 0x0004 | 0x0020 | 0x0040 | 0x1000 | 0x2000, 15},
      {12, 0x0004 | 0x0020 | 0x0040 | 0x0200 | 0x0800 | 0x1000 | 0x4000, 15},
      {0, 0, 0},
      {2, 0, 2},
      {7, 0, 7},
      {13, 0, 13},
      {15, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CNotateInfo info;
    Visible(info)->SetPaginateRange((unsigned char)c.code);
    EXPECT_EQ(c.style, info.GetPaginateStyle());
    EXPECT_EQ(c.range, info.GetPaginateRange());
  }
}

TEST(NotateInfo, AddTrackWidensOneEntryAndTheRecord) {
  CNotateInfo info;
  info.AddTrack(2, T(4), T(6), T(4), T(8));
  // The second call for track 2 widens its entry instead of adding one: the start goes from 4 to 1
  // and the measure start from 4 to 0, while the end stays 6 because 5 is earlier.
  info.AddTrack(2, T(1), T(5), T(0), T(8));
  info.AddTrack(3, T(10), T(11), T(8), T(12));
  Tracks& tracks = info.GetTracks();
  EXPECT_EQ((std::vector<int>{2, 3}), Walk(tracks));
  EXPECT_EQ(1.0f, tracks[0].timeStart.GetSeconds());
  EXPECT_EQ(6.0f, tracks[0].timeEnd.GetSeconds());
  EXPECT_EQ(0.0f, tracks[0].measureStart.GetSeconds());
  EXPECT_EQ(1.0f, info.GetTimeStart().GetSeconds());
  EXPECT_EQ(11.0f, info.GetTimeEnd().GetSeconds());
  EXPECT_EQ(12.0f, info.GetMeasureEnd().GetSeconds());
  EXPECT_TRUE(Walk(info.GetRecordTracks()).empty()) << "not while adding a track";
  // From here on an added track is also entered among the recorded tracks. Tracks 2 and 3 came
  // before the flag and are not entered afterwards, which leaves 5 alone.
  info.SetAddTrack(1);
  info.AddTrack(5, T(2), T(3), T(0), T(4));
  EXPECT_EQ((std::vector<int>{5}), Walk(info.GetRecordTracks()));
}

// Ranges 4 and 6 take the start from the entries (the earliest), 6 also the
// end and the measure span; the stored start is overwritten by the scan.
TEST(NotateInfo, TimeStartComesFromTheEntriesUnderRanges4And6) {
  const struct {
    int range;
    float start, end, measureStart;
  } cases[] = {{4, 2, 20, 0}, {6, 2, 9, 1}, {5, 0, 20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    CNotateInfo info;
    info.AddTrack(1, T(3), T(9), T(2), T(12));
    info.AddTrack(2, T(2), T(7), T(1), T(8));
    // The stored times are set after the entries, because AddTrack widens them. 0 and 20 lie
    // outside both entries, so each result tells its source: under range 6 the end is 9, the later
    // of 9 and 7, and under 4 and 5 it is the stored 20.
    info.SetTimeStart(T(0));
    info.SetTimeEnd(T(20));
    info.SetMeasureStart(T(0));
    info.SetNotateRange((unsigned char)c.range);
    EXPECT_EQ(c.start, info.GetTimeStart().GetSeconds());
    EXPECT_EQ(c.end, info.GetTimeEnd().GetSeconds());
    EXPECT_EQ(c.measureStart, info.GetMeasureStart().GetSeconds());
  }
}

// Used entries stay at the front with the counts equal to them, so the walk
// meets every track after removals and copies.
TEST(NotateInfo, TheWalkMeetsEveryTrackAfterRemovalsAndCopies) {
  CNotateInfo info;
  info.AddTrack(3, T(0), T(1), T(0), T(4));
  info.AddTrack(5, T(0), T(1), T(0), T(4));
  // Frees the first entry. Track 5 has to move up into it, or the walk would stop at once and meet
  // neither 5 nor 7.
  info.RemoveTrack(3);
  info.AddTrack(7, T(0), T(1), T(0), T(4));
  EXPECT_EQ((std::vector<int>{5, 7}), Walk(info.GetTracks()));

  // A full block: five tracks, one removed, one added.
  CNotateInfo full;
  for (int t = 1; t <= 5; ++t) full.AddTrack(t, T(0), T(1), T(0), T(4));
  full.RemoveTrack(1);
  full.RemoveTrack(9);  // not there: nothing changes
  full.AddTrack(7, T(0), T(1), T(0), T(4));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 7}), Walk(full.GetTracks()));

  // Recorded tracks become the tracks; recording again starts afresh.
  CNotateInfo rec;
  rec.AddRecordTrack(4, T(8));
  rec.AddRecordTrack(6, T(2));
  // A second start for track 4 makes no new entry; the earlier time wins, so 8 becomes 6.
  rec.AddRecordTrack(4, T(6));
  rec.CopyRecordTracks();
  EXPECT_EQ((std::vector<int>{4, 6}), Walk(rec.GetTracks()));
  EXPECT_EQ(6.0f, rec.GetTracks()[0].timeStart.GetSeconds());
  EXPECT_TRUE(rec.GetTracks()[0].timeEnd == MCTime::TimeMax());
  rec.AddRecordTrack(9, T(0));
  EXPECT_EQ((std::vector<int>{9}), Walk(rec.GetRecordTracks()));
  // The new track must land right behind the two copied ones, which works only if the copy brought
  // the count along with the entries. Track 9, recorded after the copy, does not appear.
  rec.AddTrack(8, T(0), T(1), T(0), T(4));
  EXPECT_EQ((std::vector<int>{4, 6, 8}), Walk(rec.GetTracks()));
}

TEST(NotateInfo, ResetsClearWhatTheyOwn) {
  // Puts something in each group of fields that the resets treat differently. The visibility comes
  // first because it decides what the range setters store.
  auto filled = [](CNotateInfo& info, int visible) {
    info.SetWindowVisible(visible);
    info.SetNotateRange(6);
    info.AddTrack(1, T(0), T(1), T(0), T(4));
    info.SetPaginateRange(6);
    info.SetRange(0x10);
    info.SetPaginateStart(T(4));
    info.SetAutoNotating(1);
    info.SetPaginating(1);
    info.SetUpdateNumbers(1);
    // Has to follow AddTrack: set earlier, it would enter track 1 among the recorded tracks too,
    // and the check below for track 2 alone would fail.
    info.SetAddTrack(1);
    info.SetRemoveLyric(1);
    info.RemoveLyric(1, 2);
    info.AddRecordTrack(2, T(0));
    info.SetStepRecording(1);
  };
  for (int visible : {1, 0}) {
    SCOPED_TRACE(visible ? "visible" : "hidden");
    CNotateInfo info;
    filled(info, visible);
    const BYTE paginateRange = info.GetPaginateRange();
    info.Reset();
    EXPECT_EQ(7, info.GetNotateRange());
    EXPECT_TRUE(Walk(info.GetTracks()).empty());
    EXPECT_TRUE(info.GetMeasureStart() == MCTime::TimeNull());
    // The flags hold 0 or 1, so a sum of 0 means that each of them is clear.
    EXPECT_EQ(0, info.IsAutoNotating() + info.IsAddTrack() + info.IsRemoveLyric());
    EXPECT_EQ(0, info.GetLyricVerseTracks().GetSize());
    EXPECT_EQ(1, info.IsRecording()) << "recording is the record reset's";
    EXPECT_EQ((std::vector<int>{2}), Walk(info.GetRecordTracks()));
    if (visible) {
      EXPECT_EQ(4, info.GetPaginateRange());
      EXPECT_EQ(0, info.GetPaginateStyle() + info.GetRange() + info.IsPaginating() + info.IsUpdateNumbers());
      EXPECT_TRUE(info.GetPaginateStart() == MCTime::TimeNull());
    } else {  // kept for the view to catch up when shown
      EXPECT_EQ(paginateRange, info.GetPaginateRange());
      // The 1 that the hidden record stored in place of 0x10, not a value the reset put there.
      EXPECT_EQ(1, info.GetRange());
      EXPECT_EQ(1, info.IsPaginating());
      EXPECT_EQ(4.0f, info.GetPaginateStart().GetSeconds());
    }
  }
  CNotateInfo info;
  filled(info, 1);
  // Narrower than Reset: even with the window visible it leaves the paginate range, the range bits
  // and add-track alone.
  info.ResetNotationInfo();
  EXPECT_EQ(7, info.GetNotateRange());
  EXPECT_TRUE(Walk(info.GetTracks()).empty());
  EXPECT_EQ(1, info.IsAddTrack()) << "kept";
  EXPECT_EQ(0, info.IsAutoNotating() + info.IsRemoveLyric());
  EXPECT_EQ(15, info.GetPaginateRange());
  EXPECT_EQ(0x10, info.GetRange());
  info.ResetRecordInfo();
  EXPECT_TRUE(Walk(info.GetRecordTracks()).empty());
  EXPECT_EQ(0, info.IsRecording());
}

TEST(NotateInfo, VerseListRecordsEachVerseOnce) {
  CNotateInfo info;
  info.RemoveLyric(3, 1);
  info.RemoveLyric(3, 1);
  info.RemoveLyric(3, 4);
  info.RemoveLyric(1, 2);
  CNotateInfo::VerseTrackArray& list = info.GetLyricVerseTracks();
  std::vector<std::string> read;
  for (int i = 0; i < list.GetSize(); ++i) {
    std::string verses;
    for (int k = 0; k < list[i].verses.GetSize(); ++k) verses += std::to_string(list[i].verses[k]);
    read.push_back(std::to_string(list[i].track) + ":" + verses);
  }
  // Each text is a track, a colon and its verses: "3:14" is track 3 with verses 1 and 4. The
  // repeated verse 1 is listed once, and tracks stay in the order of their first request, 3 before
  // 1.
  EXPECT_EQ((std::vector<std::string>{"3:14", "1:2"}), read);

  // The list holds 1023 tracks: one more is refused and nothing changes.
  CNotateInfo full;
  for (int t = 0; t < 1023; ++t) full.RemoveLyric(t, 1);
  EXPECT_NO_THROW(full.RemoveLyric(5000, 1));
  EXPECT_EQ(1023, full.GetLyricVerseTracks().GetSize());
  // The last entry still belongs to track 1022, so the refused track has not overwritten it.
  EXPECT_EQ(1022, full.GetLyricVerseTracks()[1022].track);
  // The full list must be searched for the track before it refuses. Tracks were added from 0
  // upwards, so track 7 is at index 7 and now has verses 1 and 3.
  full.RemoveLyric(7, 3);  // an existing track still takes verses
  EXPECT_EQ(2, full.GetLyricVerseTracks()[7].verses.GetSize());
}

}  // namespace

}  // namespace notate_info_test
