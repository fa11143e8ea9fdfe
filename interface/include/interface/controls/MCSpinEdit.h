// The numeric edit with its own spin arrows, the spin that steps it, and
// the text field that looks like a label until it is clicked.
#pragma once

#include "platform/framework.h"

// The up-down control of a spin edit: it steps its position itself (within
// the range, or around it) and tells its buddy.
class MCSpin : public CSpinButtonCtrl {
 public:
  enum { kSpinChanged = 0x30A0 };

  MCSpin() = default;
  ~MCSpin() override = default;
  BOOL IsWrapAround() const { return m_bWrapAround; }
  void SetWrapAround(BOOL wrap) { m_bWrapAround = wrap ? 1 : 0; }

 protected:
  afx_msg void OnDeltaPos(NMHDR* hdr, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  unsigned m_bWrapAround : 1 = 0;
};

class MCSpinEdit : public CEdit {
 public:
  // Options of Create and SubclassSpinEdit.
  enum { kShowSpin = 1, kWrapAround = 2, kLargeFont = 4 };
  enum { kChanged = 0x30B0 };

  MCSpinEdit() = default;
  ~MCSpinEdit() override;

  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int options);
  virtual BOOL SubclassSpinEdit(UINT id, CWnd* parent, int options);
  virtual BOOL GetIndeterminate() const { return m_bIndeterminate; }
  virtual void SetIndeterminate(BOOL indeterminate);
  // The value is the spin's 16-bit position; one above the range's upper
  // bound reads back negative.
  virtual int GetValue() const;
  virtual void SetValue(int value);
  virtual void GetRange(int& lower, int& upper) const;
  virtual void SetRange(int lower, int upper);
  // Shows a value the spin arrived at.
  virtual void OnSpin(int value);
  // Reads the text into the value and tells the parent.
  virtual void OnChange();

  MCSpin* GetSpin() { return &m_wndSpin; }

 protected:
  virtual void InitWindow(int options);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  // Tells the parent with WM_COMMAND(id, code) from this window.
  void NotifyParent(UINT code);

  BOOL m_bIndeterminate = FALSE;
  MCSpin m_wndSpin;
  CFont* m_pFont = nullptr;
};

// A text that shows as a label and edits in place once clicked: Enter or
// leaving the field ends the edit, Escape takes back what was typed.
class MCStaticEdit : public CEdit {
 public:
  enum { kEnded = 0x30F0, kBegan = 0x30F1 };

  MCStaticEdit();
  ~MCStaticEdit() override = default;

  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL SubclassStaticEdit(UINT id, CWnd* parent);
  BOOL PreTranslateMessage(MSG* msg) override;

  BOOL HasFrame() const { return m_bHasFrame; }
  void SetHasFrame(BOOL frame) { m_bHasFrame = frame ? 1 : 0; }
  BOOL IsEditEnabled() const { return m_bEditEnabled; }
  void SetEditEnabled(BOOL enabled) { m_bEditEnabled = enabled ? 1 : 0; }
  BOOL IsEditing() const { return m_bEditing; }
  void SetEditing(BOOL editing);
  COLORREF GetTextColor() const { return m_crText; }
  void SetTextColor(COLORREF color) { m_crText = color; }
  COLORREF GetBkgndColor() const { return m_crBkgnd; }
  void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
  void InitWindow();

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
  afx_msg void OnNcPaint();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void NotifyParent(UINT code);

  unsigned m_bHasFrame : 1 = 1;
  unsigned m_bEditEnabled : 1 = 1;
  unsigned m_bEditing : 1 = 0;
  CString m_strSaved;
  COLORREF m_crText;
  COLORREF m_crBkgnd;
};

// Data exchange with a spin edit of the dialog (GetValue / SetValue); an id
// that is not a spin edit's leaves the variable and the control alone.
void DDX_MCSpinEdit(CDataExchange* pDX, int nIDC, int& value);
void DDX_MCSpinEdit(CDataExchange* pDX, int nIDC, BYTE& value);
