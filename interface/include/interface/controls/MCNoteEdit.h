// The edit of a MIDI note (0..127) and the suite's text form of a note: a
// number, a name with flats or sharps, or a percussion name chosen from a
// drop-down list. The user switches between them with the context menu; the
// choice is kept for every note edit made afterwards. Every change is told
// to the parent as WM_COMMAND(id, kChanged).
#pragma once

#include "interface/controls/MCSpinEdit.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The drop-down list of the 128 percussion key names that a note edit shows
// in its drums format; item data is the note. It tells its buddy (or, without
// one, its parent) of a confirmed choice with WM_COMMAND(id, kConfirmed) and
// hands it its context-menu requests.
class MCNoteDrumsBox : public CComboBox {
 public:
  enum { kConfirmed = 0x30D0 };

  MCNoteDrumsBox();
  ~MCNoteDrumsBox() override = default;
  virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  virtual CWnd* GetBuddy() const { return m_pBuddy; }
  virtual void SetBuddy(CWnd* buddy) { m_pBuddy = buddy; }
  virtual int GetShowNoteNumber() const { return m_bShowNoteNumber; }
  virtual void SetShowNoteNumber(int show);
  // The selected note, -1 when nothing is selected.
  virtual int GetValue() const;
  // Selects the note's item, or nothing for a note not listed.
  virtual void SetValue(int note);
  virtual void LoadDrumNames();

 protected:
  afx_msg void OnSelEndOk();
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  DECLARE_MESSAGE_MAP()

  HWND Target() const;

  CWnd* m_pBuddy = nullptr;
  BOOL m_bShowNoteNumber = FALSE;
};

class MCNoteEdit : public MCSpinEdit {
 public:
  enum { kNumber = 0, kFlats = 1, kSharps = 2, kDrums = 3 };
  enum { kChanged = 0x30E0 };
  // Commands of the context menu.
  enum { kCmdNumbers = 11611, kCmdSharps = 11612, kCmdFlats = 11613, kCmdDrums = 11614, kCmdShowNumber = 11615 };

  // Text of a note (0..127) in a format (-1: the user's setting). FALSE for a
  // format outside 0..3.
  static BOOL FormatNoteString(CString& text, int note, int format);
  // The note typed: a number, or a name with an optional sign and octave.
  // Anything else reads as 0.
  static int GetNoteFromString(CString text);

  // Makes the drop-down list of a note edit; null makes an MCNoteDrumsBox. A
  // library with a list of its own (a derived class) puts its maker here.
  static MCNoteDrumsBox* (*s_pfnNewDrumsBox)();

  // The control. Format and number display start from the user's last choice.
  MCNoteEdit();
  ~MCNoteEdit() override;
  virtual BOOL SubclassNoteEdit(UINT id, CWnd* parent, int options);
  virtual int GetNoteFormat() const { return m_nNoteFormat; }
  virtual void SetNoteFormat(int format);
  virtual BOOL GetShowNoteNumber() const { return m_bShowNoteNumber; }
  virtual void SetShowNoteNumber(BOOL show);
  virtual BOOL IsContextMenuEnabled() const { return m_bContextMenu; }
  virtual void EnableContextMenu(BOOL enable) { m_bContextMenu = enable ? 1 : 0; }
  // Enables the edit, its list and its spin together.
  virtual BOOL EnableWindow(BOOL enable = TRUE);
  void SetIndeterminate(BOOL indeterminate) override;
  void SetValue(int value) override;
  void OnSpin(int value) override;
  void OnChange() override;
  MCNoteDrumsBox* GetDrumsBox() { return m_pDrums; }

 protected:
  void InitWindow(int options) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnKillFocusReflect();
  afx_msg void OnChangeFormat(UINT id);
  afx_msg void OnShowNoteNumber();
  DECLARE_MESSAGE_MAP()

  MCNoteDrumsBox* m_pDrums = nullptr;
  unsigned m_bContextMenu : 1 = 1;
  unsigned m_bShowNoteNumber : 1 = 0;
  unsigned m_nNoteFormat : 3 = kSharps;
};

// Data exchange with a note edit of the dialog (GetValue / SetValue).
void DDX_MCNoteEdit(CDataExchange* pDX, int nIDC, int& value);
void DDX_MCNoteEdit(CDataExchange* pDX, int nIDC, BYTE& value);
