/*
 * Lets the user enter a MIDI note as a number, as a name with sharps or flats, or by picking a
 * percussion name from a list. The edit, its spin and a drop-down list created over the same place
 * share one value, and SetNoteFormat decides whether the list or the edit with its spin is
 * visible. User input goes through OnChange, which passes the note to the spin and the list and
 * then notifies the parent. SetValue fills the spin, the list and the text. The menu's choices are
 * kept in the profile.
 */
#include "interface/controls/MCNoteEdit.h"

#include <ctype.h>
#include <stdlib.h>

#include "interface/controls/MCProgramTree.h"
#include "platform/profile.h"

namespace {

bool IsBlackKey(int pitchClass) {
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

}  // namespace

// A format of -1 is replaced by the one stored in the profile. Note 61 gives octave 61 / 12 - 1 =
// 4 and pitch class 1, so it reads "Db4" with flats and "C#4" with sharps. An unknown format
// returns FALSE and leaves the text empty.
BOOL MCNoteEdit::FormatNoteString(CString& text, int note, int format) {
  if (format == -1) format = (int)PfGetProfileInt("Settings\\Interface\\NoteEdit", "Format", 2);
  text.Empty();
  const int octave = note / 12 - 1;
  // In C++ the remainder of a negative note is negative or zero; adding 12 keeps the index into
  // the name tables within 0 to 11.
  const int pc = ((note % 12) + 12) % 12;
  switch (format) {
    case kNumber: text.Format("%d", note); return TRUE;
    case kFlats:
      if (IsBlackKey(pc))
        text.Format("%cb%d", "CDDEEFGGAABB"[pc], octave);
      else
        text.Format("%c%d", "CDDEEFGGAABB"[pc], octave);
      return TRUE;
    case kSharps:
      if (IsBlackKey(pc))
        text.Format("%c#%d", "CCDDEFFGGAAB"[pc], octave);
      else
        text.Format("%c%d", "CCDDEFFGGAAB"[pc], octave);
      return TRUE;
    case kDrums:
      // One table of percussion names for the edit's text and the drums box.
      text = MCDrumsBox::GetDrumName(note);
      return TRUE;
    default: return FALSE;
  }
}

// Reads a number or a name and brings the result into 0 to 127. Text that starts with neither a
// digit nor a letter from A to G gives 0. Because strtol stops at the first character that is not
// part of a number, "C4 (60)" as written by OnSpin reads back as 60.
int MCNoteEdit::GetNoteFromString(CString text) {
  text.Trim();
  text.MakeUpper();
  if (text.IsEmpty()) return 0;
  const char* s = text.c_str();
  auto limit = [](long v, long lo, long hi) { return (int)(v < lo ? lo : v > hi ? hi : v); };
  if (isdigit((unsigned char)s[0])) return limit(strtol(s, nullptr, 10), 0, 127);
  if (text.GetLength() < 2 || s[0] < 'A' || s[0] > 'G') return 0;
  static const int kPitch[] = {9, 11, 0, 2, 4, 5, 7};
  int pc = kPitch[s[0] - 'A'];
  int i = 1;
  if (s[i] == '#') {
    ++pc;
    ++i;
  } else if (s[i] == 'B') {
    // The text is in upper case, so a flat sign is a B: "Bb3" arrives as "BB3" and gives 11 - 1 +
    // 12 * 4 = 58.
    --pc;
    ++i;
  }
  // Octave 9 holds the names shown for notes 120 to 127 (G9 is 127); a name
  // above it ("A9") is the highest note, and octave 10 counts as 9 (as C-2
  // counts as C-1).
  const long octave = strtol(s + i, nullptr, 10);
  return limit(pc + 12 * (limit(octave, -1, 9) + 1), 0, 127);
}

// ---------------------------------------------------------------------------
// The list of percussion names.

namespace {

const char kNoteSection[] = "Settings\\Interface\\NoteEdit";

}  // namespace

BEGIN_MESSAGE_MAP(MCNoteDrumsBox, CComboBox)
ON_CONTROL_REFLECT(CBN_SELENDOK, OnSelEndOk)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

MCNoteDrumsBox::MCNoteDrumsBox() : m_bShowNoteNumber(PfGetProfileInt(kNoteSection, "ShowNoteNumber", 0) != 0) {}

BOOL MCNoteDrumsBox::Create(const RECT& rect, CWnd* parent, UINT id) {
  CRect r(rect);
  r.bottom += 100;  // room for the list when dropped
  if (!CComboBox::Create(WS_CHILD | WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST, r, parent, id))
    return FALSE;
  if (parent) {
    if (HFONT font = (HFONT)parent->SendMessage(WM_GETFONT)) SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
  }
  SetDroppedWidth(160);
  LoadDrumNames();
  return TRUE;
}

void MCNoteDrumsBox::LoadDrumNames() {
  if (!m_hWnd) return;
  ResetContent();
  for (int note = 0; note < 128; ++note) {
    CString name;
    MCNoteEdit::FormatNoteString(name, note, MCNoteEdit::kDrums);
    if (m_bShowNoteNumber) {
      CString number;
      number.Format(" (%d)", note);
      name += number;
    }
    int i = AddString(name);
    // The note travels as item data, so GetValue and SetValue do not depend on the position of a
    // name in the list.
    if (i >= 0) SetItemData(i, (DWORD_PTR)note);
  }
}

void MCNoteDrumsBox::SetShowNoteNumber(int show) {
  m_bShowNoteNumber = show ? TRUE : FALSE;
  if (!m_hWnd) return;
  // Reloading empties the list and loses the selection, so the note is remembered and chosen
  // again; -1 for no selection matches no item and leaves none.
  int note = GetValue();
  LoadDrumNames();
  SetValue(note);
}

int MCNoteDrumsBox::GetValue() const {
  if (!m_hWnd) return -1;
  int i = GetCurSel();
  return i < 0 ? -1 : (int)GetItemData(i);
}

void MCNoteDrumsBox::SetValue(int note) {
  if (!m_hWnd) return;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    if ((int)GetItemData(i) == note) {
      SetCurSel(i);
      return;
    }
  }
  SetCurSel(-1);
}

HWND MCNoteDrumsBox::Target() const {
  if (m_pBuddy && m_pBuddy->m_hWnd) return m_pBuddy->m_hWnd;
  return ::GetParent(m_hWnd);
}

void MCNoteDrumsBox::OnSelEndOk() {
  if (HWND target = Target()) ::SendMessage(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kConfirmed), (LPARAM)m_hWnd);
}

// With drum names shown the edit is hidden, so a right click lands on the list and has to be sent
// on for the edit to open its menu.
void MCNoteDrumsBox::OnContextMenu(CWnd* wnd, CPoint point) {
  if (HWND target = Target())
    ::SendMessage(target, WM_CONTEXTMENU, (WPARAM)(wnd ? wnd->m_hWnd : m_hWnd), MAKELPARAM(point.x, point.y));
}

// ---------------------------------------------------------------------------
// The note edit.

MCNoteDrumsBox* (*MCNoteEdit::s_pfnNewDrumsBox)() = nullptr;

BEGIN_MESSAGE_MAP(MCNoteEdit, MCSpinEdit)
ON_WM_CHAR()
ON_WM_CONTEXTMENU()
ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
ON_COMMAND_RANGE(MCNoteEdit::kCmdNumbers, MCNoteEdit::kCmdDrums, OnChangeFormat)
ON_COMMAND(MCNoteEdit::kCmdShowNumber, OnShowNoteNumber)
END_MESSAGE_MAP()

MCNoteEdit::MCNoteEdit() {
  m_bShowNoteNumber = PfGetProfileInt(kNoteSection, "ShowNoteNumber", 0) ? 1 : 0;
  int format = (int)PfGetProfileInt(kNoteSection, "Format", kSharps);
  m_nNoteFormat = (unsigned)(format >= kNumber && format <= kDrums ? format : kSharps);
}

MCNoteEdit::~MCNoteEdit() {
  delete m_pDrums;  // its window goes with it
  m_pDrums = nullptr;
}

BOOL MCNoteEdit::SubclassNoteEdit(UINT id, CWnd* parent, int options) { return SubclassSpinEdit(id, parent, options); }

void MCNoteEdit::InitWindow(int options) {
  MCSpinEdit::InitWindow(options);
  // Every MIDI note, not the spin's own range of 0 to 100.
  SetRange(0, 127);
  if (!m_pDrums) m_pDrums = s_pfnNewDrumsBox ? s_pfnNewDrumsBox() : new MCNoteDrumsBox;
  if (m_pDrums && !m_pDrums->m_hWnd) {
    // Over the edit and its spin.
    CRect edit, spin;
    GetWindowRect(&edit);
    if (m_wndSpin.m_hWnd) m_wndSpin.GetWindowRect(&spin);
    CWnd* parent = GetParent();
    // The list will be a child of the same parent, so its rectangle has to be in that window's
    // client coordinates.
    if (parent) parent->ScreenToClient(&edit);
    edit.right += spin.Width() - 2;
    edit.bottom += spin.Height() + 3;
    // The list gets the same control id as the edit, which DDX_MCNoteEdit has to allow for.
    m_pDrums->Create(edit, parent, GetDlgCtrlID());
  }
  if (m_pDrums && m_pDrums->m_hWnd) {
    m_pDrums->SetBuddy(this);
    m_pDrums->SetShowNoteNumber(m_bShowNoteNumber);
    m_pDrums->EnableWindow(!m_bIndeterminate);
  }
  SetNoteFormat(m_nNoteFormat);
}

void MCNoteEdit::SetNoteFormat(int format) {
  m_nNoteFormat = (unsigned)(format & 7);
  if (!m_hWnd) return;
  const bool drums = m_nNoteFormat == kDrums;
  HWND list = m_pDrums ? m_pDrums->m_hWnd : nullptr;
  HWND spin = m_wndSpin.m_hWnd;
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // The windows swap in one batch. DeferWindowPos returns null when it fails and the batch is then
  // lost, so each step tests it again.
  HDWP batch = ::BeginDeferWindowPos(3);
  if (batch && list)
    batch = ::DeferWindowPos(batch, list, nullptr, 0, 0, 0, 0, flags | (drums ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  if (batch)
    batch = ::DeferWindowPos(batch, m_hWnd, nullptr, 0, 0, 0, 0, flags | (drums ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  if (batch && spin)
    batch = ::DeferWindowPos(batch, spin, nullptr, 0, 0, 0, 0, flags | (drums ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  if (batch) ::EndDeferWindowPos(batch);
  if (spin) ::EnableWindow(spin, !drums && !m_bIndeterminate);
  // Writes the same note again so that the text takes on the new format.
  SetValue(GetValue());
}

void MCNoteEdit::SetShowNoteNumber(BOOL show) {
  m_bShowNoteNumber = show ? 1 : 0;
  if (m_pDrums) m_pDrums->SetShowNoteNumber(m_bShowNoteNumber);
  if (m_hWnd) SetValue(GetValue());
}

BOOL MCNoteEdit::EnableWindow(BOOL enable) {
  BOOL previous = ::EnableWindow(m_hWnd, enable);
  if (m_pDrums && m_pDrums->m_hWnd) ::EnableWindow(m_pDrums->m_hWnd, enable);
  if (m_wndSpin.m_hWnd) ::EnableWindow(m_wndSpin.m_hWnd, enable);
  return previous;
}

void MCNoteEdit::SetIndeterminate(BOOL indeterminate) {
  MCSpinEdit::SetIndeterminate(indeterminate);
  if (!m_pDrums || !m_pDrums->m_hWnd) return;
  if (indeterminate)
    m_pDrums->SetCurSel(-1);
  else
    m_pDrums->SetValue(GetValue());
  m_pDrums->EnableWindow(!indeterminate);
}

void MCNoteEdit::SetValue(int value) {
  // While the control is indeterminate a new value is dropped, not kept for later.
  if (m_bIndeterminate) return;
  if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)value, 0));
  if (m_pDrums) m_pDrums->SetValue(value);
  OnSpin(value);
}

// Note 60 reads "C4 (60)" with sharps and the number option on. In the number format the suffix is
// left out, as it would repeat the text.
void MCNoteEdit::OnSpin(int value) {
  if (!m_hWnd) return;
  CString text;
  if (m_nNoteFormat != kDrums) FormatNoteString(text, value, (int)m_nNoteFormat);
  if (m_bShowNoteNumber && m_nNoteFormat != kNumber) {
    CString number;
    number.Format(" (%d)", value);
    text += number;
  }
  SetWindowText(text);
  SetSel(0, -1);
}

// Takes the note from the control the user works with and does not rewrite the text, so typing is
// not disturbed.
void MCNoteEdit::OnChange() {
  int note = 0;
  if (m_nNoteFormat == kDrums) {
    int chosen = m_pDrums ? m_pDrums->GetValue() : -1;
    note = chosen < 0 ? 0 : chosen;
  } else {
    CString text;
    GetWindowText(text);
    note = GetNoteFromString(text);
  }
  if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)note, 0));
  if (m_pDrums) m_pDrums->SetValue(note);
  NotifyParent(kChanged);
}

BOOL MCNoteEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  // lParam is the sender's window and is zero for a menu command, so the menu's ids fall through
  // to the base class.
  if (lParam && code == MCSpin::kSpinChanged) {
    // Outside the drum format the text has to be rewritten first, because OnChange reads the note
    // back from it.
    OnSpin(GetValue());
    OnChange();
    return TRUE;
  }
  if (lParam && code == MCNoteDrumsBox::kConfirmed) {
    int chosen = m_pDrums ? m_pDrums->GetValue() : -1;
    if (m_wndSpin.m_hWnd) m_wndSpin.SendMessage(UDM_SETPOS, 0, MAKELPARAM((WORD)(chosen < 0 ? 0 : chosen), 0));
    OnSpin(GetValue());
    OnChange();
    return TRUE;
  }
  return MCSpinEdit::OnCommand(wParam, lParam);
}

void MCNoteEdit::OnChar(UINT ch, UINT, UINT) {
  // The edit must take in the character first, so that OnChange sees the new text.
  Default();
  // Other keys, such as '#', '-' or Backspace, wait for OnKillFocusReflect, which looks at the
  // modify flag.
  if (ch < 0x80 && isalnum((int)ch)) {
    OnChange();
    if (m_bIndeterminate) {
      HideCaret();
      SetIndeterminate(FALSE);
    }
  }
}

void MCNoteEdit::OnKillFocusReflect() {
  if (!GetModify()) return;
  OnChange();
  SetModify(FALSE);
}

void MCNoteEdit::OnContextMenu(CWnd*, CPoint point) {
  if (!m_bContextMenu) {
    Default();
    return;
  }
  // The choice comes back to this window as WM_COMMAND and reaches OnChangeFormat or
  // OnShowNoteNumber.
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  auto radio = [&](UINT id, const char* text, bool on) {
    ::AppendMenu(menu, MF_STRING | (on ? MF_CHECKED : MF_UNCHECKED), id, text);
  };
  radio(kCmdNumbers, "&Note Numbers", m_nNoteFormat == kNumber);
  radio(kCmdSharps, "Note Names (&Sharps)", m_nNoteFormat == kSharps);
  radio(kCmdFlats, "Note Names (&Flats)", m_nNoteFormat == kFlats);
  radio(kCmdDrums, "&Drum Names", m_nNoteFormat == kDrums);
  ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenu(menu, MF_STRING | (m_bShowNoteNumber ? MF_CHECKED : MF_UNCHECKED), kCmdShowNumber, "Show Note Nu&mber");
  if (point.x == -1 && point.y == -1) {  // from the keyboard: at the control
    CRect r;
    GetWindowRect(&r);
    point = r.TopLeft();
  }
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void MCNoteEdit::OnChangeFormat(UINT id) {
  int format = id == kCmdNumbers ? kNumber : id == kCmdSharps ? kSharps : id == kCmdFlats ? kFlats : kDrums;
  SetNoteFormat(format);
  PfWriteProfileInt(kNoteSection, "Format", format);
}

void MCNoteEdit::OnShowNoteNumber() {
  SetShowNoteNumber(!m_bShowNoteNumber);
  PfWriteProfileInt(kNoteSection, "ShowNoteNumber", m_bShowNoteNumber ? 1 : 0);
}

void DDX_MCNoteEdit(CDataExchange* pDX, int nIDC, int& value) {
  if (!pDX || !pDX->m_pDlgWnd) return;
  // The drums list is a sibling with the same id, so GetDlgItem may return it first; the walk goes
  // on until a window with that id is an MCNoteEdit.
  for (HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(h) != nIDC) continue;
    auto* edit = dynamic_cast<MCNoteEdit*>(CWnd::FromHandlePermanent(h));
    if (!edit) continue;
    pDX->m_hWndLastControl = h;
    pDX->m_idLastControl = nIDC;
    pDX->m_bEditLastControl = TRUE;
    if (pDX->m_bSaveAndValidate)
      value = edit->GetValue();
    else
      edit->SetValue(value);
    return;
  }
}

// When no edit is found, v still holds the old value, so the byte comes back unchanged.
void DDX_MCNoteEdit(CDataExchange* pDX, int nIDC, BYTE& value) {
  int v = value;
  DDX_MCNoteEdit(pDX, nIDC, v);
  if (pDX && pDX->m_bSaveAndValidate) value = (BYTE)v;
}
