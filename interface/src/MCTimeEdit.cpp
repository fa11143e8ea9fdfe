/*
 * Converts times to zero-padded text and back for an edit field, and tells that field how each
 * format's text divides into groups. One table, indexed by format number 0 to 5, answers the
 * layout questions, while the two conversions branch on the same numbers, so a changed format has
 * to be changed in both places. For bar-based formats the formatter has a sequence place the time
 * in bars, and the parser builds a bar, beat and tick position that the sequence normalises.
 * Durations bypass the format and are written as quarters and ticks.
 */
#include "interface/MCTimeEdit.h"

#include <math.h>
#include <stdio.h>

#include "interface/MCOpusDoc.h"
#include "platform/profile.h"
#include "sequencer/CSequence.h"

int MCTimeEdit::s_nFormat = 1;

namespace {

// Each entry of groups is a start and an exclusive end position in the text. A format with two
// groups repeats its first range as the third, so group index 2 can be looked up in every row.
struct FormatInfo {
  const char* pattern;
  const char* placeholder;
  int limit;
  int groups[3][2];
  int kinds[3];
};

const FormatInfo kFormats[MCTimeEdit::kFormatCount] = {
    {"%03d:%02d", "---:--", 6, {{0, 3}, {4, 6}, {0, 3}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinBar}},
    {"%03d:%02d:%03d", "---:--:---", 10, {{0, 3}, {4, 6}, {7, 10}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinTick}},
    {"%03d:%02d.%03d", "---:--.---", 11, {{0, 3}, {4, 6}, {7, 11}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinThousandths}},
    {"%02d.%03d", "--.---", 7, {{0, 2}, {3, 8}, {0, 2}},
     {MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinThousandths, MCTimeEdit::kSpinBar}},
    {"%01d:%02d:%02d.%03d", "-:--:--:--", 11, {{0, 1}, {2, 4}, {5, 11}},
     {MCTimeEdit::kSpinHours, MCTimeEdit::kSpinMinutes, MCTimeEdit::kSpinSeconds}},
    {"%04d:%03d", "---:--", 8, {{0, 4}, {5, 8}, {0, 4}},
     {MCTimeEdit::kSpinQuarters, MCTimeEdit::kSpinTick, MCTimeEdit::kSpinBar}},
};

// Quarter notes as whole quarters and ticks; a fraction that rounds up to a
// whole quarter carries into the quarters.
void QuartersAndTicks(double value, long& quarters, long& ticks) {
  const long ppq = MCTime::GlobalPPQ;
  const double whole = floor(value);
  quarters = (long)whole;
  ticks = lround((value - whole) * ppq);
  // With a ppq of 480, 2.9995 gives 479.76 ticks, which round to 480; the carry makes that 3
  // quarters and 0 ticks instead of 2 and 480.
  if (ticks >= ppq) {
    ++quarters;
    ticks -= ppq;
  }
}

}  // namespace

int MCTimeEdit::ResolveFormat(int format) {
  // -1 asks for the stored setting, with 1 as the default. The stored number is not range-checked
  // here, so callers must do that before indexing kFormats.
  if (format == -1) return (int)PfGetProfileInt("Settings\\Interface\\TimeEdit", "Format", 1);
  return format;
}

const char* MCTimeEdit::Placeholder(int format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].placeholder : "";
}

int MCTimeEdit::TextLimit(int format) { return format >= 0 && format < kFormatCount ? kFormats[format].limit : 0; }

// A bad group leaves start and end untouched, while an unknown format sets them to 0 and 3; both
// return FALSE.
BOOL MCTimeEdit::GroupRange(int format, int group, int& start, int& end) {
  if (group < 0 || group > 2) return FALSE;
  if (format < 0 || format >= kFormatCount) {
    start = 0;
    end = 3;
    return FALSE;
  }
  start = kFormats[format].groups[group][0];
  end = kFormats[format].groups[group][1];
  return TRUE;
}

// The end counts as inside, so a caret just behind a group's last digit still belongs to it: in
// format 1, position 3 gives group 0 and position 4 gives group 1. A position past the last end
// gives group 0.
int MCTimeEdit::GroupAt(int format, int charIndex) {
  if (format < 0 || format >= kFormatCount) return 0;
  for (int g = 0; g < 3; ++g)
    if (kFormats[format].groups[g][1] >= charIndex) return g;
  return 0;
}

int MCTimeEdit::SpinKind(int format, int group) {
  if (format < 0 || format >= kFormatCount || group < 0 || group > 2) return kSpinBar;
  return kFormats[format].kinds[group];
}

BOOL MCTimeEdit::IsCharAccepted(int format, int group, char ch) {
  if (ch >= '0' && ch <= '9') return TRUE;
  if (ch != '.') return FALSE;
  return ((format == 2 || format == 3) && SpinKind(format, group) == kSpinThousandths) ||
         (format == 4 && group == 2);
}

int MCTimeEdit::FormatTimeString(CString& text, MCTime& time, int format, BOOL duration, BOOL indeterminate) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  return FormatTimeString(text, time, format, duration, indeterminate, doc ? doc->GetSequence() : nullptr);
}

int MCTimeEdit::FormatTimeString(CString& text, MCTime& time, int format, BOOL duration, BOOL indeterminate,
                                 CSequence* sequence) {
  text.Empty();
  if (indeterminate) return TRUE;
  format = ResolveFormat(format);
  long quarters = 0, ticks = 0;
  // Handled before the sequence check because a duration needs no place in bars. The value is
  // taken as quarter notes: 2.5 at a ppq of 480 becomes 0002:240.
  if (duration) {
    QuartersAndTicks(time.GetSeconds(), quarters, ticks);
    text.Format("%04ld:%03ld", quarters, ticks);
    return TRUE;
  }
  if (!sequence || time == MCTime::TimeNull()) {
    text = Placeholder(format);
    return TRUE;
  }
  if (format < 0 || format >= kFormatCount) return FALSE;
  if (format == 4) {
    // Rounded to the millisecond so that a value like 90.1 s shows .100.
    long long ms = llround((double)time.GetSeconds() * 1000.0);
    if (ms < 0) ms = 0;
    // All fields are cut from the one rounded count, so rounding carries through: 59.9996 s is
    // 60000 ms and shows as 0:01:00.000.
    const long long secs = ms / 1000;
    text.Format("%01lld:%02lld:%02lld.%03lld", secs / 3600, secs % 3600 / 60, secs % 60, ms % 1000);
    return TRUE;
  }
  if (format == 5) {
    QuartersAndTicks(time.GetSeconds(), quarters, ticks);
    text.Format("%04ld:%03ld", quarters, ticks);
    return TRUE;
  }
  // The conversion gets a copy so that the caller's time, passed by reference, keeps its form.
  MCTime copy(time);
  sequence->BarPulseTickTime(copy);
  const BPTTime* bpt = copy.GetBarPulseTick();
  if (!bpt) {  // a time the engine cannot place in bars
    text = Placeholder(format);
    return TRUE;
  }
  const long ppq = bpt->ppq > 0 ? bpt->ppq : MCTime::GlobalPPQ;
  const int thousandths = (int)lround((double)bpt->tick / ppq * 1000.0);
  switch (format) {
    // Bars and pulses are stored from 0 and shown from 1, so bar 2, pulse 1 prints as 003:02.
    case 0: text.Format("%03d:%02d", (int)bpt->bar + 1, (int)bpt->pulse + 1); break;
    case 1: text.Format("%03d:%02d:%03d", (int)bpt->bar + 1, (int)bpt->pulse + 1, (int)bpt->tick); break;
    case 2: text.Format("%03d:%02d.%03d", (int)bpt->bar + 1, (int)bpt->pulse + 1, thousandths); break;
    default: text.Format("%02d.%03d", (int)bpt->pulse + 1, thousandths); break;
  }
  return TRUE;
}

MCTime MCTimeEdit::GetTimeFromString(const CString& text, CSequence* sequence, int format, BOOL duration) {
  MCTime result = MCTime::TimeZero();
  format = ResolveFormat(format);
  const char* s = text.c_str();
  if (duration) {
    int whole = 0, ticks = 0;
    const int n = sscanf(s, "%d:%d", &whole, &ticks);
    if (whole < 0) whole = 0;
    if (ticks < 0) ticks = 0;
    // n is the number of fields read: "2" is two quarters, "2:240" is 2.5 at a ppq of 480, and
    // unreadable text stays at zero.
    if (n == 1) result = (float)whole;
    if (n == 2) result = (float)whole + (float)ticks / (float)MCTime::GlobalPPQ;
    return result;
  }
  if (!sequence) return result;
  if (format == 4) {
    int hours = 0, minutes = 0;
    float seconds = 0.0f;
    sscanf(s, "%d:%d:%f", &hours, &minutes, &seconds);
    // Negative fields count as zero, but large ones are not refused: 0:90:00 gives 5400 seconds.
    double value = (double)(hours > 0 ? hours : 0) * 3600.0 + (minutes > 0 ? minutes : 0) * 60.0 +
                   (seconds > 0.0f ? seconds : 0.0f);
    result = (float)value;
    result.SetMode(MCTime::kClock);
    return result;
  }
  if (format < 0 || format > 3) return result;
  // A field the text lacks keeps its default, so "5" in format 0 means bar 5, beat 1, and format 3
  // stays in the first bar.
  int bar = 1, beat = 1, tick = 0, thousandths = 0;
  switch (format) {
    case 0: sscanf(s, "%d:%d", &bar, &beat); break;
    case 1: sscanf(s, "%d:%d:%d", &bar, &beat, &tick); break;
    case 2: sscanf(s, "%d:%d.%d", &bar, &beat, &thousandths); break;
    default: sscanf(s, "%d.%d", &beat, &thousandths); break;
  }
  // Bars and beats are typed from 1; nothing below the first is a place.
  if (bar < 1) bar = 1;
  if (beat < 1) beat = 1;
  if (tick < 0) tick = 0;
  if (thousandths < 0) thousandths = 0;
  // Reverses the formatter's scaling: 250 thousandths are 120 ticks at a ppq of 480.
  if (format >= 2) tick = (int)lround(thousandths / 1000.0 * MCTime::GlobalPPQ);
  MCTime bpt(0, 0, 0, (int)MCTime::GlobalPPQ);
  bpt.SetBarPulseTick(bar - 1, beat - 1, tick, (int)MCTime::GlobalPPQ);
  sequence->NormalizeTime(bpt);
  return bpt;
}
