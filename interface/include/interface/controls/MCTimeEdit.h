// The edit of a point in time or a duration in the active document, and the
// suite's one text form of a time: six formats, their groups, and the
// reading of typed text back into a time.
//
// The text is divided into up to three groups (bar, beat and tick, for
// example); one is selected at a time, chosen by the mouse or by Space, Left
// and Right, and the spin arrows (or Up and Down) step it within the limits
// the document's meters give it. Every change is told to the parent as
// WM_COMMAND(id, kChanged).
#pragma once

#include "interface/controls/MCSpinEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"

class CSequence;
class ECConductor;

class MCTimeEdit : public MCSpinEdit {
 public:
  enum { kFormatCount = 6 };
  // The last bar a text is read as, and the most whole quarters: a larger
  // number typed stands for these.
  enum { kMaxBar = 9999, kMaxQuarters = 99999 };
  enum { kChanged = 0x30C0 };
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
  // The text limit in a document: the format's, or longer when the end of
  // the document's last measure takes more characters (bar 1000 and on).
  static int DocumentTextLimit(int format, CSequence* sequence, ECConductor* conductor);
  // Character range [start, end) of a group; FALSE when the format has no such group.
  static BOOL GroupRange(int format, int group, int& start, int& end);
  // The first group whose range ends at or after the character (0 beyond all).
  static int GroupAt(int format, int charIndex);
  // The spin kind of a group (including the groups that fall back to the bar).
  static int SpinKind(int format, int group);
  // Whether a typed character is taken in that group: digits everywhere, the
  // point only where a fraction is typed.
  static BOOL IsCharAccepted(int format, int group, char ch);

  // The control.
  MCTimeEdit() = default;
  ~MCTimeEdit() override = default;
  virtual BOOL SubclassTimeEdit(UINT id, CWnd* parent, int format, int options);
  void SetTimeFormat(int format);
  int GetTimeFormatA() const { return m_nTimeFormat; }
  void SetTimeValue(MCTime& time, BOOL redraw);
  MCTime GetTimeValue() const { return m_time; }
  BOOL IsShowDuration() const { return m_bShowDuration; }
  void SetShowDuration(BOOL duration) { m_bShowDuration = duration ? TRUE : FALSE; }
  int GetGroupIndex() const { return m_nGroup; }

  void OnSpin(int value) override;
  void OnChange() override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow(int options) override;
  void UpdateFromText();
  void UpdateFromTime();
  void UpdateSpinCtrl(int kind);
  int GetGroup(int charIndex) const;
  void SetGroup(int group, BOOL select);

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnSetFocusReflect();
  afx_msg void OnKillFocusReflect();
  DECLARE_MESSAGE_MAP()

  BOOL m_bShowDuration = FALSE;
  int m_nTimeFormat = 1;
  int m_nClickChar = 0;
  int m_nGroup = 0;
  int m_nGroupStart = 0;
  int m_nGroupEnd = 3;
  MCTime m_time = MCTime::TimeZero();
  int m_nTextLimit = 0;

 private:
  void NotifyChanged();
  // Sets the text limit for the active document, at least `shown` characters.
  void UpdateTextLimit(int shown);
  // How many digits the first number of the text has beyond the format's.
  int FirstFieldShift() const;
  // Reads and re-shows the value, then selects the group.
  void MoveGroup(int group);
  // Typing: the characters typed since a group was chosen are read field by
  // field from that group, a separator closing a field. FALSE when the text
  // does not hold the format's fields (the key is then taken as it stands).
  BOOL TypeField(char ch);
  void EndTyping() { m_nTypedGroup = -1; }

  int m_nTypedGroup = -1;  // the group the typing began in; -1 none
  int m_nTypedWidth = 0;   // the most characters a typed field takes
  CString m_strTypedBase;  // the text before the typing
  CString m_strTyped;      // the fields typed, ':' between them
};

// Data exchange with a time edit of the dialog (GetTimeValue / SetTimeValue).
void DDX_MCTimeEdit(CDataExchange* pDX, int nIDC, MCTime& value);
