// The suite's one text form of a time: six formats, their groups, and the
// reading of typed text back into a time.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"

class CSequence;

class MCTimeEdit {
 public:
  enum { kFormatCount = 6 };
  // Spin kinds of a group.
  enum { kSpinBar, kSpinBeat, kSpinTick, kSpinThousandths, kSpinQuarters, kSpinHours, kSpinMinutes, kSpinSeconds };

  // Default format, read by other parts as the default of their own settings.
  static int s_nFormat;

  // Text of a time in a format (-1: the user's setting). Indeterminate gives an
  // empty text. Without an active document, or for the null time, the format's
  // placeholder. FALSE only for a format outside 0..5 when a time could be shown.
  static int FormatTimeString(CString& text, MCTime& time, int format, BOOL duration, BOOL indeterminate);
  // As above with the given engine in place of the active document's.
  static int FormatTimeString(CString& text, MCTime& time, int format, BOOL duration, BOOL indeterminate,
                              CSequence* sequence);
  // The time typed in a format; unreadable text gives the start of the piece
  // (or zero without a sequence).
  static MCTime GetTimeFromString(const CString& text, CSequence* sequence, int format, BOOL duration);

  // The format a number stands for: -1 is the user's setting.
  static int ResolveFormat(int format);
  static const char* Placeholder(int format);
  static int TextLimit(int format);
  // Character range [start, end) of a group; FALSE when the format has no such group.
  static BOOL GroupRange(int format, int group, int& start, int& end);
  // The first group whose range ends at or after the character (0 beyond all).
  static int GroupAt(int format, int charIndex);
  // The spin kind of a group (including the groups that fall back to the bar).
  static int SpinKind(int format, int group);
  // Whether a typed character is taken in that group: digits everywhere, the
  // point only where a fraction is typed.
  static BOOL IsCharAccepted(int format, int group, char ch);
};
