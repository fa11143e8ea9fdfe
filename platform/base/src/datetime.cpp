/*
 * Builds a time stamp from local calendar fields and formats it as local time or GMT through the C
 * library.
 */
#include "platform/datetime.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  struct tm t = {};
  // mktime counts years from 1900 and months from 0, and carries fields out of range: month 13 of
  // 2023 becomes January 2024. A negative dst lets it decide on summer time.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  m_time = mktime(&t);
}

CTime CTime::GetCurrentTime() { return CTime(time(nullptr)); }

struct tm CTime::Local() const {
  struct tm t = {};
  localtime_r(&m_time, &t);
  return t;
}

static CString FormatTm(const struct tm& t, const char* format) {
  if (!format || !*format) return CString();
  char buffer[512];
  // strftime returns 0 when the result does not fit, which gives an empty string.
  size_t n = strftime(buffer, sizeof buffer, format, &t);
  return CString(buffer, (int)n);
}

CString CTime::Format(const char* format) const { return FormatTm(Local(), format); }

CString CTime::FormatGmt(const char* format) const {
  struct tm t = {};
  gmtime_r(&m_time, &t);
  return FormatTm(t, format);
}
