// Bars built from dialog templates: MCDialogBar, the base of the tool bars
// made of dialog controls, and MCToolWnd, the base of the floating tool
// windows that remember their place and hand system keys to their owner.
// Both keep their template's size whatever their dock asks.
//
// Tool tips of child controls come from the string table: the string whose
// id is the control's id, the part after its first newline when it has one
// (the part before is the status-bar prompt), shown only when it is at most
// 79 characters long. The page and form bases answer tips the same way
// through MCToolTipHitTest and MCToolTipNeedText.
#pragma once

#include "platform/framework.h"

// The first visible child of wnd under point (wnd's client coordinates)
// whose id is not -1; its id, or -1. Fills pTI (when given) with wnd as the
// owner and the child's handle as the tool, its text asked for by callback.
INT_PTR MCToolTipHitTest(const CWnd* wnd, CPoint point, TOOLINFO* pTI);
// The text of a tip, for TTN_NEEDTEXT of a tool named by window handle;
// FALSE when there is none.
BOOL MCToolTipNeedText(NMHDR* pNMHDR, LRESULT* pResult);
// The tip text of a control id by the rule above; FALSE when none is shown.
BOOL MCToolTipText(UINT id, CString& text);

// Context help numbers of bars and dialogs: this plus the template id.
#define MC_HELP_CONTEXT_BASE 0x20000

class MCDialogBar : public CDialogBar {
  DECLARE_DYNAMIC(MCDialogBar)
  DECLARE_MESSAGE_MAP()

 public:
  MCDialogBar();
  ~MCDialogBar() override = default;

  virtual BOOL OnToolTipNotify(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  // Creates the bar from template id (control id id), then InitBar, and takes
  // string id as its caption.
  virtual BOOL Create(CWnd* parent, UINT id);
  using CDialogBar::Create;
  virtual void InitBar() {}
  void DrawBorders(CDC* pDC, CRect& rect) override;
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
  void DoPaint(CDC* pDC) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  // Shows every child without activating it.
  void ShowChildren(BOOL show);

 protected:
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  static BOOL CALLBACK ShowChildProc(HWND child, LPARAM lParam);
};

class MCToolWnd : public CDialogBar {
  DECLARE_DYNCREATE(MCToolWnd)

 public:
  MCToolWnd();
  explicit MCToolWnd(CWnd* owner);
  ~MCToolWnd() override = default;

  // Creates the bar from template id (control id id), floating only, with
  // string id as its caption.
  virtual BOOL InitToolLayout(CWnd* parent, UINT id);
  // The stored "x" and "y" of section, or the owner's top-right corner
  // inside its frame, or (0, 0) without an owner.
  virtual CPoint GetDefaultPosition(LPCSTR section);
  // Hides the window and floats it at GetDefaultPosition.
  virtual void LoadPrefs(LPCSTR section);
  // Stores the floating frame's top-left corner.
  virtual void SavePrefs(LPCSTR section);

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PostNcDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  CWnd* m_pOwnerWnd = nullptr;

 protected:
  // Cleared while a failed creation takes its window down again: the object
  // is still its owner's then.
  BOOL m_bDeleteOnDestroy = TRUE;
  // The frame the window floats in or was made in.
  CFrameWnd* HomeFrame() const;
  // The small frame it floats in, or null.
  CWnd* FloatingFrame() const;
};
