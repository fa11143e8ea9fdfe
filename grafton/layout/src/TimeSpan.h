// Finding the page or system whose span of time holds a time. Positioning
// asks this for every measure and barline, so the walk compares each item's
// time once, and plain times without a call.
#pragma once

#include <cmath>

#include "kernwood/spine/MCTime.h"

namespace timespan {

// MCTime::operator==, with two plain (non-NaN) times compared here.
inline bool Same(const MCTime& a, const MCTime& b) {
  if (a.GetMode() != MCTime::kBarPulseTick && b.GetMode() != MCTime::kBarPulseTick) {
    const float x = a.GetSeconds(), y = b.GetSeconds();
    if (!std::isnan(x) && !std::isnan(y)) return x == y;
  }
  return a == b;
}

// Of count items with times timeAt(i): the first when the time comes before
// it; else the first whose next one's time the time has not reached (or the
// next one has no time yet): the time has reached each item's up to there;
// else the last. -1 without items.
template <class TimeAt>
int Find(const MCTime& time, int count, TimeAt timeAt) {
  if (count <= 0) return -1;
  if (MCTime::Compare(time, timeAt(0)) < 0) return 0;
  const MCTime& none = MCTime::TimeNull();
  for (int i = 0; i + 1 < count; ++i) {
    const MCTime& next = timeAt(i + 1);
    if (MCTime::Compare(time, next) < 0 || Same(next, none)) return i;
  }
  return count - 1;
}

// Find's answer for items whose times, from item 1 up to untimed (the first
// item after item 0 without a time, or the count), never go down: the first
// of them the time comes before is found by halving.
template <class TimeAt>
int FindOrdered(const MCTime& time, int untimed, TimeAt timeAt) {
  if (MCTime::Compare(time, timeAt(0)) < 0) return 0;
  int low = 1, high = untimed;  // the first later time lies in [low, high]
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (MCTime::Compare(time, timeAt(mid)) < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low - 1;
}

}  // namespace timespan
