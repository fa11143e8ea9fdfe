#include "interface/controls/MCTimeEdit.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/profile.h"
#include "sequencer/CSequence.h"

int MCTimeEdit::s_nFormat = 1;

namespace {

struct FormatInfo {
  const char* pattern;
  const char* placeholder;
  int limit;
  int groups[3][2];
  int kinds[3];
  int digits[3];  // the digits a group's number is written with
};

const FormatInfo kFormats[MCTimeEdit::kFormatCount] = {
    {"%03d:%02d",
     "---:--",
     6,
     {{0, 3}, {4, 6}, {0, 3}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinBar},
     {3, 2, 3}},
    {"%03d:%02d:%03d",
     "---:--:---",
     10,
     {{0, 3}, {4, 6}, {7, 10}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinTick},
     {3, 2, 3}},
    {"%03d:%02d.%03d",
     "---:--.---",
     11,
     {{0, 3}, {4, 6}, {7, 11}},
     {MCTimeEdit::kSpinBar, MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinThousandths},
     {3, 2, 3}},
    {"%02d.%03d",
     "--.---",
     7,
     {{0, 2}, {3, 8}, {0, 2}},
     {MCTimeEdit::kSpinBeat, MCTimeEdit::kSpinThousandths, MCTimeEdit::kSpinBar},
     {2, 3, 2}},
    {"%01d:%02d:%02d.%03d",
     "-:--:--:--",
     11,
     {{0, 1}, {2, 4}, {5, 11}},
     {MCTimeEdit::kSpinHours, MCTimeEdit::kSpinMinutes, MCTimeEdit::kSpinSeconds},
     {1, 2, 2}},
    {"%04d:%03d",
     "---:--",
     8,
     {{0, 4}, {5, 8}, {0, 4}},
     {MCTimeEdit::kSpinQuarters, MCTimeEdit::kSpinTick, MCTimeEdit::kSpinBar},
     {4, 3, 4}},
};

// The separators between a format's groups, one fewer than it has groups.
const char* const kSeparators[MCTimeEdit::kFormatCount] = {":", "::", ":.", ".", "::", ":"};

int FieldCount(int format) { return (int)strlen(kSeparators[format]) + 1; }

// A shown text cut at the format's separators; false when it lacks one.
bool SplitFields(int format, const CString& text, std::vector<CString>& fields) {
  fields.clear();
  int from = 0;
  for (const char* sep = kSeparators[format]; *sep; ++sep) {
    const int at = text.Find(*sep, from);
    if (at < 0) return false;
    fields.push_back(text.Mid(from, at - from));
    from = at + 1;
  }
  fields.push_back(text.Mid(from));
  return true;
}

// Whether a key closes the field typed in the group: ':' anywhere, or the
// separator the format writes after that group ("." after the beat of
// "003:02.500").
bool IsFieldSeparator(int format, int group, char ch) {
  if (ch == ':') return true;
  if (format < 0 || format >= MCTimeEdit::kFormatCount) return false;
  const int count = FieldCount(format);
  if (group >= count) group = 0;  // the third group of a two-group format is the first
  return group < count - 1 && ch == kSeparators[format][group];
}

// Reads up to `count` whole numbers as the C library's "%d" would, each
// after its separator (seps[i - 1] before number i): blanks before a number
// are skipped, a sign is taken, and reading stops at the first character
// that does not fit (s is left there). A number too large for any place
// saturates at kHuge instead of wrapping round. Returns how many were read.
constexpr long long kHuge = 1000000000;
constexpr long long kMaxBeat = 999;
int ReadNumbers(const char*& s, const char* seps, long long* out, int count) {
  int n = 0;
  while (n < count) {
    const char* at = s;
    if (n > 0) {
      if (*at != seps[n - 1]) break;
      ++at;
    }
    while (*at == ' ' || *at == '\t' || *at == '\n') ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    if (*at < '0' || *at > '9') break;
    long long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) value = std::min(kHuge, value * 10 + (*at - '0'));
    out[n++] = negative ? -value : value;
    s = at;
  }
  return n;
}

// The number of leading digits of a text.
int LeadingDigits(const CString& text) {
  int n = 0;
  while (n < text.GetLength() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

// Quarter notes as whole quarters and ticks; a fraction that rounds up to a
// whole quarter carries into the quarters.
void QuartersAndTicks(double value, long& quarters, long& ticks) {
  const long ppq = MCTime::GlobalPPQ;
  const double whole = floor(value);
  quarters = (long)whole;
  ticks = lround((value - whole) * ppq);
  if (ticks >= ppq) {
    ++quarters;
    ticks -= ppq;
  }
}

}  // namespace

int MCTimeEdit::ResolveFormat(int format) {
  if (format == -1) return (int)PfGetProfileInt("Settings\\Interface\\TimeEdit", "Format", 1);
  return format;
}

const char* MCTimeEdit::Placeholder(int format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].placeholder : "";
}

int MCTimeEdit::TextLimit(int format) { return format >= 0 && format < kFormatCount ? kFormats[format].limit : 0; }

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
  return ((format == 2 || format == 3) && SpinKind(format, group) == kSpinThousandths) || (format == 4 && group == 2);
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
    const long long secs = ms / 1000;
    text.Format("%01lld:%02lld:%02lld.%03lld", secs / 3600, secs % 3600 / 60, secs % 60, ms % 1000);
    return TRUE;
  }
  if (format == 5) {
    QuartersAndTicks(time.GetSeconds(), quarters, ticks);
    text.Format("%04ld:%03ld", quarters, ticks);
    return TRUE;
  }
  MCTime copy(time);
  sequence->BarPulseTickTime(copy);
  const BPTTime* bpt = copy.GetBarPulseTick();
  if (!bpt) {  // a time the engine cannot place in bars
    text = Placeholder(format);
    return TRUE;
  }
  const long ppq = bpt->ppq > 0 ? bpt->ppq : MCTime::GlobalPPQ;
  const int thousandths = (int)lround((double)bpt->tick / ppq * 1000.0);
  // Counted from 1 in a wider type, so that no place shows a negative bar.
  const long long bar = (long long)bpt->bar + 1, beat = (long long)bpt->pulse + 1;
  switch (format) {
    case 0: text.Format("%03lld:%02lld", bar, beat); break;
    case 1: text.Format("%03lld:%02lld:%03d", bar, beat, (int)bpt->tick); break;
    case 2: text.Format("%03lld:%02lld.%03d", bar, beat, thousandths); break;
    default: text.Format("%02lld.%03d", beat, thousandths); break;
  }
  return TRUE;
}

MCTime MCTimeEdit::GetTimeFromString(const CString& text, CSequence* sequence, int format, BOOL duration) {
  MCTime result = MCTime::TimeZero();
  format = ResolveFormat(format);
  const char* s = text.c_str();
  long long n[3] = {0, 0, 0};
  // Whole quarters and ticks, as durations and format 5 show them.
  auto quarters = [&]() {
    const int read = ReadNumbers(s, ":", n, 2);
    const long long whole = std::clamp(n[0], 0LL, (long long)kMaxQuarters);
    const long long ticks = std::clamp(n[1], 0LL, kHuge);
    if (read == 1) result = (float)whole;
    if (read == 2) result = (float)((double)whole + (double)ticks / (double)MCTime::GlobalPPQ);
    return result;
  };
  if (duration) return quarters();
  if (!sequence) return result;
  if (format == 5) return quarters();
  if (format == 4) {
    float seconds = 0.0f;
    if (ReadNumbers(s, ":", n, 2) == 2 && *s == ':') sscanf(s + 1, "%f", &seconds);
    const double value =
        (double)std::max(0LL, n[0]) * 3600.0 + (double)std::max(0LL, n[1]) * 60.0 + (seconds > 0.0f ? seconds : 0.0f);
    result = (float)value;
    result.SetMode(MCTime::kClock);
    return result;
  }
  if (format < 0 || format > 3) return result;
  long long bar = 1, beat = 1, tick = 0, thousandths = 0;
  int read = 0;
  switch (format) {
    case 0: read = ReadNumbers(s, ":", n, 2); break;
    case 1:
      read = ReadNumbers(s, "::", n, 3);
      if (read > 2) tick = n[2];
      break;
    case 2:
      read = ReadNumbers(s, ":.", n, 3);
      if (read > 2) thousandths = n[2];
      break;
    default:
      read = ReadNumbers(s, ".", n, 2);
      if (read > 0) beat = n[0];
      if (read > 1) thousandths = n[1];
      break;
  }
  if (format <= 2) {
    if (read > 0) bar = n[0];
    if (read > 1) beat = n[1];
  }
  // Bars and beats are typed from 1; nothing below the first is a place,
  // and nothing beyond the last bar the edit shows.
  bar = std::clamp(bar, 1LL, (long long)kMaxBar);
  beat = std::clamp(beat, 1LL, kMaxBeat);
  tick = std::clamp(tick, 0LL, kMaxBeat * MCTime::GlobalPPQ);
  thousandths = std::clamp(thousandths, 0LL, kMaxBeat * 1000);
  if (format >= 2) tick = llround((double)thousandths / 1000.0 * MCTime::GlobalPPQ);
  MCTime bpt(0, 0, 0, (int)MCTime::GlobalPPQ);
  bpt.SetBarPulseTick((LONG)bar - 1, (LONG)beat - 1, (LONG)tick, (int)MCTime::GlobalPPQ);
  sequence->NormalizeTime(bpt);
  // Beats and ticks that carry past the last bar stop at its start.
  MCTime check(bpt);
  sequence->BarPulseTickTime(check);
  if (const BPTTime* place = check.GetBarPulseTick(); place && place->bar >= kMaxBar) {
    bpt = MCTime(0, 0, 0, (int)MCTime::GlobalPPQ);
    bpt.SetBarPulseTick(kMaxBar - 1, 0, 0, (int)MCTime::GlobalPPQ);
    sequence->NormalizeTime(bpt);
  }
  return bpt;
}

// ---------------------------------------------------------------------------
// The control.

BEGIN_MESSAGE_MAP(MCTimeEdit, MCSpinEdit)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_CONTEXTMENU()
ON_CONTROL_REFLECT(EN_SETFOCUS, OnSetFocusReflect)
ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

BOOL MCTimeEdit::SubclassTimeEdit(UINT id, CWnd* parent, int format, int options) {
  if (!SubclassSpinEdit(id, parent, options)) return FALSE;
  SetTimeFormat(format);
  return TRUE;
}

void MCTimeEdit::InitWindow(int options) {
  MCSpinEdit::InitWindow(options);
  // The control is taken over once it exists, after its WM_CREATE: the value
  // is shown here instead.
  UpdateTextLimit(0);
  UpdateFromTime();
}

int MCTimeEdit::OnCreate(LPCREATESTRUCT cs) {
  int result = MCSpinEdit::OnCreate(cs);
  if (result != -1) UpdateFromTime();
  return result;
}

void MCTimeEdit::SetTimeFormat(int format) {
  m_nTimeFormat = ResolveFormat(format);
  UpdateTextLimit(0);
}

int MCTimeEdit::DocumentTextLimit(int format, CSequence* sequence, ECConductor* conductor) {
  format = ResolveFormat(format);
  int limit = TextLimit(format);
  if (limit == 0 || !sequence || !conductor) return limit;
  // The end of the last measure: the start of the bar after it, where the
  // next entry goes.
  MCTime end = conductor->GetMaxMeasureEndTime();
  CString text;
  FormatTimeString(text, end, format, FALSE, FALSE, sequence);
  return std::max(limit, text.GetLength());
}

void MCTimeEdit::UpdateTextLimit(int shown) {
  if (!m_hWnd) return;
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECConductor* conductor = doc && doc->GetBaseEvent() ? doc->GetBaseEvent()->GetConductor() : nullptr;
  int limit = DocumentTextLimit(m_nTimeFormat, doc ? doc->GetSequence() : nullptr, conductor);
  // A text shown is never cut: what is read back is what the edit shows.
  if (limit != 0 && shown > limit) limit = shown;
  m_nTextLimit = limit;
  SendMessage(EM_LIMITTEXT, (WPARAM)limit);
}

int MCTimeEdit::FirstFieldShift() const {
  if (m_nTimeFormat < 0 || m_nTimeFormat >= kFormatCount || !m_hWnd) return 0;
  CString text;
  GetWindowText(text);
  return std::max(0, LeadingDigits(text) - kFormats[m_nTimeFormat].digits[0]);
}

int MCTimeEdit::GetGroup(int charIndex) const {
  // A first number wider than the format's (bar 1000 and on) moves the
  // other groups to the right.
  const int shift = FirstFieldShift();
  if (shift > 0 && m_nTimeFormat >= 0 && m_nTimeFormat < kFormatCount) {
    const int firstEnd = kFormats[m_nTimeFormat].groups[0][1];
    if (charIndex > firstEnd) charIndex = std::max(firstEnd, charIndex - shift);
  }
  return GroupAt(m_nTimeFormat, charIndex);
}

void MCTimeEdit::SetTimeValue(MCTime& time, BOOL redraw) {
  m_time = time;
  if (!m_hWnd) return;
  UpdateFromTime();
  if (redraw) Invalidate();
}

void MCTimeEdit::UpdateFromTime() {
  EndTyping();
  if (!m_hWnd) return;
  CString text;
  FormatTimeString(text, m_time, m_nTimeFormat, m_bShowDuration, m_bIndeterminate);
  UpdateTextLimit(text.GetLength());
  SetWindowText(text);
}

void MCTimeEdit::UpdateFromText() {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !m_hWnd) return;
  CString text;
  GetWindowText(text);
  m_time = GetTimeFromString(text, doc->GetSequence(), m_nTimeFormat, m_bShowDuration);
}

void MCTimeEdit::UpdateSpinCtrl(int kind) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !m_wndSpin.m_hWnd) return;
  int lower = 0, upper = 0, pos = 0;
  // The first number may take as many digits as the text limit leaves it.
  int firstDigits = 0;
  if (m_nTimeFormat >= 0 && m_nTimeFormat < kFormatCount)
    firstDigits = kFormats[m_nTimeFormat].digits[0] + std::max(0, m_nTextLimit - TextLimit(m_nTimeFormat));
  auto widest = [&](int nominal, int most) {
    long long value = 1;
    for (int i = 0; i < std::max(nominal, firstDigits) && value <= most; ++i) value *= 10;
    return (int)std::min<long long>(value - 1, most);
  };
  if (kind == kSpinQuarters) {
    lower = 0;
    upper = widest(4, kMaxQuarters);
    pos = (int)floor(m_time.GetSeconds());
  } else if (kind == kSpinHours || kind == kSpinMinutes || kind == kSpinSeconds) {
    // Clock time, as it is shown (whole seconds of the value rounded to the
    // millisecond). Like the beat in its bar, minutes and seconds stop at 0
    // and 59 without carrying into the group before; hours take what the
    // first group's digits can show.
    const long long ms = std::max(0LL, llround((double)m_time.GetSeconds() * 1000.0));
    const long long secs = ms / 1000;
    lower = 0;
    if (kind == kSpinHours) {
      upper = widest(1, 99);
      pos = (int)std::min<long long>(secs / 3600, upper);
    } else {
      upper = 59;
      pos = (int)(kind == kSpinMinutes ? secs % 3600 / 60 : secs % 60);
    }
  } else {
    MCTime copy(m_time);
    doc->GetSequence()->BarPulseTickTime(copy);
    const BPTTime* bpt = copy.GetBarPulseTick();
    if (!bpt) return;
    const long ppq = bpt->ppq > 0 ? bpt->ppq : MCTime::GlobalPPQ;
    switch (kind) {
      case kSpinBar:
        lower = 1;
        upper = widest(3, kMaxBar);
        pos = (int)std::min<long long>((long long)bpt->bar + 1, upper);
        break;
      case kSpinBeat: {
        lower = 1;
        upper = 4;
        ECConductor* conductor = doc->GetBaseEvent() ? doc->GetBaseEvent()->GetConductor() : nullptr;
        MCTime at(m_time);
        if (ECMeter* meter = conductor ? conductor->GetMeterAtTime(at) : nullptr)
          if (meter->GetNumerator() > 0) upper = meter->GetNumerator();
        pos = (int)bpt->pulse + 1;
        break;
      }
      case kSpinTick:
        lower = 0;
        upper = (int)MCTime::GlobalPPQ;
        pos = (int)bpt->tick;
        break;
      case kSpinThousandths:
        // A range that holds every position the group can show.
        lower = 0;
        upper = 999;
        pos = (int)lround((double)bpt->tick / ppq * 1000.0);
        break;
      default: return;
    }
  }
  SetRange(lower, upper);
  m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)pos, 0));
}

void MCTimeEdit::SetGroup(int group, BOOL select) {
  m_nGroup = group;
  int start = 0, end = 3;
  GroupRange(m_nTimeFormat, group, start, end);
  // A first number wider than the format's moves the groups after it.
  const int shift = FirstFieldShift();
  if (start > 0) start += shift;
  end += shift;
  m_nGroupStart = start;
  m_nGroupEnd = end;
  if (!select || !m_hWnd) return;
  SetSel(start, end);
  UpdateSpinCtrl(SpinKind(m_nTimeFormat, group));
}

void MCTimeEdit::OnSpin(int value) {
  EndTyping();
  if (!m_hWnd) return;
  // The value replaces the number at the start of the selected group,
  // zero-padded to the format's digits for it ("02.500" spun up is
  // "02.501"); the separators and the rest of the group stay.
  CString text;
  GetWindowText(text);
  int width = 3;
  if (m_nTimeFormat >= 0 && m_nTimeFormat < kFormatCount) width = kFormats[m_nTimeFormat].digits[m_nGroup % 3];
  int end = std::min(m_nGroupStart, text.GetLength());
  while (end < text.GetLength() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == m_nGroupStart) end = std::min(m_nGroupEnd, text.GetLength());
  CString digits;
  digits.Format("%0*d", width, value);
  const int group = m_nGroup;
  SetRedraw(FALSE);
  SetSel(m_nGroupStart, end);
  ReplaceSel(digits);
  m_nGroup = group;
  SetSel(m_nGroupStart, m_nGroupEnd);
  m_nGroup = group;
  SetRedraw(TRUE);
  Invalidate();
}

void MCTimeEdit::OnChange() {
  UpdateFromText();
  NotifyChanged();
}

void MCTimeEdit::NotifyChanged() {
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kChanged), (LPARAM)m_hWnd);
}

LRESULT MCTimeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == EM_SETSEL) {
    // Selecting everything would lose the group: refused. Any other
    // selection makes the group at its start the current one.
    if ((int)(INT_PTR)wParam == 0 && (int)lParam == -1) return 0;
    m_nGroup = GetGroup((int)(INT_PTR)wParam);
  }
  return MCSpinEdit::WindowProc(message, wParam, lParam);
}

void MCTimeEdit::OnLButtonDown(UINT, CPoint point) {
  EndTyping();
  UpdateFromText();
  SetTimeValue(m_time, TRUE);
  SetFocus();
  int at = CharFromPos(point);
  m_nClickChar = at == -1 ? 0 : (int)LOWORD(at);
  SetGroup(GetGroup(m_nClickChar), TRUE);
}

void MCTimeEdit::MoveGroup(int next) {
  UpdateFromText();
  SetTimeValue(m_time, TRUE);
  SetGroup(next, TRUE);
}

void MCTimeEdit::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_SPACE || key == VK_RIGHT || key == 0x3A) {
    MoveGroup((m_nGroup + 1) % 3);
  } else if (key == VK_LEFT) {
    MoveGroup(m_nGroup > 0 ? m_nGroup - 1 : 0);
  } else {
    // Keys that edit the text or move the caret end the typing by fields.
    if (key == VK_DELETE || key == VK_BACK || key == VK_HOME || key == VK_END) EndTyping();
    Default();
  }
}

void MCTimeEdit::OnChar(UINT ch, UINT, UINT) {
  if (!m_bIndeterminate && ch < 0x80) {
    const bool separator = IsFieldSeparator(m_nTimeFormat, m_nGroup, (char)ch);
    // A separator before anything is typed moves on to the next group, as
    // Space does (no key of the keyboard sends the key code of ':').
    if (separator && m_nTypedGroup < 0) {
      MoveGroup((m_nGroup + 1) % 3);
      return;
    }
    if ((separator || IsCharAccepted(m_nTimeFormat, m_nGroup, (char)ch)) && TypeField((char)ch)) return;
    if (separator) {
      MoveGroup((m_nGroup + 1) % 3);
      return;
    }
  }
  const BOOL wasIndeterminate = m_bIndeterminate;
  if (ch < 0x80 && IsCharAccepted(m_nTimeFormat, m_nGroup, (char)ch)) {
    Default();
    OnChange();
  }
  if (wasIndeterminate) {
    HideCaret();
    SetIndeterminate(FALSE);
    UpdateFromText();
    SetTimeValue(m_time, TRUE);
    SetGroup(0, TRUE);
  }
}

BOOL MCTimeEdit::TypeField(char ch) {
  const int format = m_nTimeFormat;
  if (format < 0 || format >= kFormatCount || !m_hWnd) return FALSE;
  const int count = FieldCount(format);
  std::vector<CString> base;
  if (m_nTypedGroup < 0) {
    CString text;
    GetWindowText(text);
    if (!SplitFields(format, text, base)) return FALSE;
    m_strTypedBase = text;
    m_strTyped.Empty();
    m_nTypedGroup = m_nGroup < count ? m_nGroup : 0;
    // Every field takes as much as the widest the first may be, so that
    // fields typed from a later group still fit when they move to the first.
    int width = kFormats[format].digits[0] + std::max(0, m_nTextLimit - TextLimit(format));
    for (const CString& field : base) width = std::max(width, field.GetLength());
    m_nTypedWidth = width;
  } else if (!SplitFields(format, m_strTypedBase, base)) {
    EndTyping();
    return FALSE;
  }
  std::vector<CString> typed(1);
  for (int i = 0; i < m_strTyped.GetLength(); ++i) {
    if (m_strTyped[i] == ':')
      typed.emplace_back();
    else
      typed.back() += m_strTyped[i];
  }
  int first = m_nTypedGroup;
  const int current = first + (int)typed.size() - 1;
  if (IsFieldSeparator(format, current, ch)) {
    if ((int)typed.size() >= count) {  // more fields than the format has
      MessageBeep(MB_OK);
      return TRUE;
    }
    typed.emplace_back();
    // A separator after the last group: what was typed is a whole time,
    // read from the first field on.
    if (first + (int)typed.size() > count) first = 0;
  } else {
    if (typed.back().GetLength() >= m_nTypedWidth) {
      MessageBeep(MB_OK);
      return TRUE;
    }
    typed.back() += ch;
  }
  m_nTypedGroup = first;
  m_strTyped.Empty();
  for (size_t i = 0; i < typed.size(); ++i) {
    if (i > 0) m_strTyped += ':';
    m_strTyped += typed[i];
  }
  // The typed fields over the shown ones; the field being typed keeps the
  // caret at its end, or is selected while nothing is typed in it yet.
  const int last = first + (int)typed.size() - 1;
  CString text;
  int fieldStart = 0, fieldEnd = 0;
  bool typing = false;
  for (int g = 0; g < count; ++g) {
    if (g > 0) text += kSeparators[format][g - 1];
    const bool own = g >= first && g <= last && !typed[g - first].IsEmpty();
    const CString& field = own ? typed[g - first] : base[g];
    if (g == last) {
      fieldStart = text.GetLength();
      fieldEnd = fieldStart + field.GetLength();
      typing = own;
    }
    text += field;
  }
  UpdateTextLimit(text.GetLength());
  SetWindowText(text);
  SetModify(TRUE);  // typed by the user, though set as a whole
  SetSel(typing ? fieldEnd : fieldStart, fieldEnd);
  m_nGroup = last;
  m_nGroupStart = fieldStart;
  m_nGroupEnd = fieldEnd;
  OnChange();
  return TRUE;
}

void MCTimeEdit::OnContextMenu(CWnd*, CPoint) { Default(); }

void MCTimeEdit::OnSetFocusReflect() {
  EndTyping();
  if (!m_bIndeterminate) HideCaret();
  SetGroup(m_nGroup, TRUE);
}

void MCTimeEdit::OnKillFocusReflect() {
  UpdateFromText();
  SetTimeValue(m_time, TRUE);
}

void DDX_MCTimeEdit(CDataExchange* pDX, int nIDC, MCTime& value) {
  if (!pDX || !pDX->m_pDlgWnd) return;
  for (HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(h) != nIDC) continue;
    auto* edit = dynamic_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(h));
    if (!edit) continue;
    pDX->m_hWndLastControl = h;
    pDX->m_idLastControl = nIDC;
    pDX->m_bEditLastControl = TRUE;
    if (pDX->m_bSaveAndValidate)
      value = edit->GetTimeValue();
    else
      edit->SetTimeValue(value, TRUE);
    return;
  }
}
