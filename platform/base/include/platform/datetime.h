// CTime (seconds since 1970, shown in local time) and CTimeSpan.
#pragma once

#include <ctime>

#include "platform/cstring.h"

// Both types hold one whole number of seconds and work out everything else when asked. No calendar
// field is cached in a CTime: its calendar getters convert m_time through Local() again on every
// call. Subtracting two times gives a CTimeSpan, and adding or subtracting a span gives a CTime
// again.
class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(time_t seconds) : m_span(seconds) {}  // NOLINT
  // The parts may exceed their usual ranges because they are simply summed: (1, 30, 0, 5) becomes
  // 194405 seconds, which reads back as 2 days and 6 hours. The casts widen before multiplying, so
  // large parts don't overflow an int.
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(((time_t)days * 24 * 3600) + (time_t)hours * 3600 + (time_t)minutes * 60 + seconds) {}
  LONGLONG GetDays() const { return m_span / (24 * 3600); }
  LONGLONG GetTotalHours() const { return m_span / 3600; }
  LONGLONG GetTotalMinutes() const { return m_span / 60; }
  LONGLONG GetTotalSeconds() const { return m_span; }
  // What is left after the whole days. Division truncates toward zero, so a negative span has
  // negative parts: -90 seconds gives -1 minute and -30 seconds.
  int GetHours() const { return (int)(GetTotalHours() - GetDays() * 24); }
  int GetMinutes() const { return (int)(GetTotalMinutes() - GetTotalHours() * 60); }
  int GetSeconds() const { return (int)(GetTotalSeconds() - GetTotalMinutes() * 60); }
  time_t GetTimeSpan() const { return m_span; }
  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  time_t m_span = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(time_t t) : m_time(t) {}  // NOLINT
  // Local time; dst -1 lets the library decide.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  static CTime GetCurrentTime();
  time_t GetTime() const { return m_time; }
  int GetYear() const { return Local().tm_year + 1900; }
  int GetMonth() const { return Local().tm_mon + 1; }
  int GetDay() const { return Local().tm_mday; }
  int GetHour() const { return Local().tm_hour; }
  int GetMinute() const { return Local().tm_min; }
  int GetSecond() const { return Local().tm_sec; }
  int GetDayOfWeek() const { return Local().tm_wday + 1; }  // 1 = Sunday
  // strftime formats, in local time and in UTC.
  CString Format(const char* format) const;
  CString FormatGmt(const char* format) const;

  // Works on the second count, so a one-day span adds exactly 86400 seconds and the local hour can
  // differ after a daylight-saving change.
  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
  auto operator<=>(const CTime&) const = default;

 private:
  struct tm Local() const;
  time_t m_time = 0;
};
